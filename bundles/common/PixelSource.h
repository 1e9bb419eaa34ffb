// Image data the stand-in bundles serve as scan data: a BMP file read from
// disk a row or a block of rows at a time (never held whole), or a generated
// test card.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxbundle {

class PixelSource {
 public:
  virtual ~PixelSource() = default;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // Resolution the image represents, dots per inch.
  virtual uint32_t dpi() const = 0;
  // Row y (0 = top) as width × 3 bytes R, G, B. False on a read error.
  virtual bool row(uint32_t y, uint8_t* rgb) = 0;
  // Pixels first … first + count − 1 of row y (all inside the row) as
  // count × 3 bytes R, G, B, each sample through its channel's 256-entry
  // table where `table` names one (null: the sample as it is). False on a
  // read error. The default looks up the samples of row(); a source keeping
  // its rows in another layout turns and looks them up in one pass.
  virtual bool span(uint32_t y, uint32_t first, uint32_t count, const uint8_t* const table[3], uint8_t* rgb);
  // Why the last row or span could not be read ("<path>: ..."); empty when
  // the source gives no reason.
  const std::string& failure() const { return failure_; }

 protected:
  std::string failure_;

 private:
  std::vector<uint8_t> whole_;  // the row the default span() reads
};

// True when a 256-entry table maps every sample to itself.
bool ChangesNothing(const uint8_t* table);

// The resolutions a bitmap may be served at, dots per inch.
inline constexpr uint32_t kLeastBitmapDpi = 10, kMostBitmapDpi = 19200;

// The resolution a bitmap is served at, from its pixels-per-metre fields:
// each as whole dots per inch (halves up), 0 meaning not given; the one
// given (across, else down), 300 when neither is. False, with `why` (a
// sentence without the file's name), when a field is negative, a given
// resolution lies outside kLeastBitmapDpi to kMostBitmapDpi, or the two
// differ (the device serves square pixels only). One rule for the device
// and for the front end that checks its input.
bool BitmapResolution(int32_t xPelsPerMeter, int32_t yPelsPerMeter, uint32_t* dpi, std::string* why);

// A Windows bitmap, uncompressed, 24-bit or 8-bit paletted, bottom-up or
// top-down, any width. Opens and validates the header; rows are read on
// demand. Returns null with `error` set when the file is not such a bitmap.
std::unique_ptr<PixelSource> OpenBmp(const std::string& path, std::string* error);

// A generated letter-size card (8.5 × 11 inch) at `dpi`: gradients and a
// checker pattern, computed per row.
std::unique_ptr<PixelSource> MakeTestCard(uint32_t dpi);

}  // namespace vxbundle
