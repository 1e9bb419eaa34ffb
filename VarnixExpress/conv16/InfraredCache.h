// What the 16-bit conversion needs of the image buffer that keeps the
// infrared plane of a scan: the conversion asks the bus for the image
// buffer of the image (CM_IMAGE_BUFFER, buffer kind IM_BUFFER_IR, the
// resolution level and the image id), switches its caching on, appends one
// gray 16-bit line per converted line to its cache and, at the end of the
// scan, tells the buffer that its cache is complete.
#pragma once

#include "VarnixExpress/transform/TransformMap.h"

// A line store for the infrared plane. The interfaces are header-only, so
// the image store can implement them without linking this stage.
class TinfraredCache {
 public:
  virtual ~TinfraredCache() = default;
  // Lays the store out for `map`; `layout` 0 keeps the lines as they are.
  virtual void setMap(TransformMap& map, int layout) = 0;
  // Appends `count` lines of the map's bytes per row; 0 or an engine error.
  virtual int WriteLines(unsigned char* lines, unsigned long count) = 0;
};

// The image buffer the bus hands out for CM_IMAGE_BUFFER.
class TinfraredDest {
 public:
  virtual ~TinfraredDest() = default;
  // Switches the caching of the lines it is given on (1) or off (0).
  virtual void setCaching(unsigned char on) = 0;
  // The store of the buffer; null when it has none.
  virtual TinfraredCache* Cache() = 0;
  // The store holds everything it will get.
  virtual int CacheComplete() = 0;
};
