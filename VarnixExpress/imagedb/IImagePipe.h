// What the image database needs of an image's pipe: it owns one per image
// id and destroys it with the image. The media pipes derive from this.
#pragma once

class IImagePipe {
 public:
  virtual ~IImagePipe() = default;
};
