// One picture made into a complete icon family ("icns"): rendered at 128, 48,
// 32 and 16 pixels, each rendering turned into the family's element data
// (32-bit colour, 8-bit palette colour, 8-bit alpha mask, 1-bit mask), kept
// in memory and written as an icns container. An element can be read back
// as a bitmap with alpha.
//
// A bitmap is a QImage whose format gives its samples: RGB888 (3 samples),
// RGBA8888_Premultiplied (4), Grayscale8 (1 of 8 bits), Mono (1 of 1 bit).
#pragma once

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using IconElementType = std::uint32_t;

// The element types, by their four-character codes.
constexpr IconElementType IconElementCode(const char (&c)[5]) {
  return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
         (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

// Rectangles of the icon drawing have their origin at the lower left; Qt's
// at the upper left. The one conversion between them, for a canvas of
// height `canvasHeight`.
QRectF IconCanvasRect(double x, double y, double w, double h, double canvasHeight);

class IconImageSet {
 public:
  // Image interpolation: 1 none, anything else smooth scaling (3 is the
  // high one the family is built with by default).
  static constexpr int kHighInterpolation = 3;

  // An empty family.
  static std::unique_ptr<IconImageSet> iconImageSet();
  // A family with all fourteen elements made from `image` (see
  // initWithImage); none when the image is empty.
  static std::unique_ptr<IconImageSet> icnsWithImage(const QImage& image,
                                                     int interpolation = kHighInterpolation);

  IconImageSet() = default;
  // Builds the elements: `image` resampled to 128 gives it32 and t8mk, and
  // that rendering, resampled to 48, 32 and 16, the elements of those sizes.
  bool initWithImage(const QImage& image, int interpolation = kHighInterpolation);

  // Stores the element made from `bitmap`; NO for a type outside the
  // family's table or a bitmap its converter does not accept.
  bool setIconFamilyElement(IconElementType type, const QImage& bitmap);
  // The 32-bit colour element `type` (it32, ih32, il32, is32) as an RGBA
  // bitmap whose alpha is the matching 8-bit mask (255 without one); none
  // for other types or an element not stored.
  std::optional<QImage> bitmapImageRepWithAlphaForIconFamilyElement(IconElementType type) const;
  // The family's bytes read back as an image (empty when no reader for the
  // format is installed or the family is empty).
  QImage imageWithAllReps() const;
  // Writes the family's bytes to `path`, atomically; NO (and a log line)
  // on failure.
  bool writeToFile(const std::string& path) const;
  // There are no resource files here: answers NO and logs.
  bool addResourceType(IconElementType type, int resID) const;

  // The element's raw data as stored (32-bit colour uncompressed), or none.
  std::optional<std::string> elementData(IconElementType type) const;
  // The container: "icns", its big-endian length, then each element as its
  // type, big-endian length and data, 32-bit colour run-length packed.
  std::string familyBytes() const;

  // The element converters: data for an n-pixel element, or none when the
  // bitmap is not n × n or not of an accepted format.
  static std::optional<std::string> make32BitDataFromBitmapImageRep(const QImage& bitmap, int n);
  static std::optional<std::string> make8BitDataFromBitmapImageRep(const QImage& bitmap, int n);
  static std::optional<std::string> make8BitMaskFromBitmapImageRep(const QImage& bitmap, int n);
  static std::optional<std::string> make1BitMaskFromBitmapImageRep(const QImage& bitmap, int n);
  // `image` fitted into n × n keeping its aspect ratio, centred on a clear
  // canvas (RGBA8888_Premultiplied).
  static QImage resampleImage(const QImage& image, int n, int interpolation);

  // The index of the nearest colour in the family's 256-colour palette.
  static std::uint8_t paletteIndexForColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);

 private:
  std::vector<std::pair<IconElementType, std::string>> elements_;
};
