// The geometry and byte layout of the lines a stage receives or delivers.
//
// A map is a plain value, copied whole from stage to stage. Setting the type,
// format, width or height recomputes the derived fields: the format may force
// a type, and the type decides samples, bits and the bytes of each row.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/ImageLevels.h"

// Pixel layouts (w = width, "padded" = row rounded up to 4 bytes):
//   0, 2, 6, 7  RGB 8-bit, 3w          1       RGB 8-bit, 3w padded (DIB rows)
//   3, 4        4 x 8-bit, 4w          5, 8, 9 RGB 10/12/16-bit in 16, 6w
//   11          4 x 16-bit, 8w         12, 19  gray 8-bit, w
//   13          gray 8-bit, w padded   20 / 21 indexed 8-bit, w / w padded
//   14          4-bit, (w+1)/2         15      4-bit, padded
//   16, 17, 18  gray 10/12/16 in 16    22, 24  1-bit, (w+7)/8 (24: thresholded)
//   23, 25      1-bit, padded
// Type 10 and types above 25 have no layout.
enum IMAGE_TYPE : std::int32_t {};

// Requested output formats: 0, 1 and values above 10 force nothing; 2, 8 and
// 10 are the 16-bit working formats; 3 and 4 the padded (bitmap) layouts;
// 5 to 7 the 8-bit layouts; 9 plain 8-bit gray or colour.
enum IMAGE_FORMAT : std::int32_t {};

class ThtPalette;

class TransformMap {
 public:
  TransformMap();

  // Setters: store the field, then calcDependencies().
  void type(IMAGE_TYPE t);
  void format(IMAGE_FORMAT f);
  void width(int w);
  void height(int h);

  IMAGE_TYPE type() const { return m_type; }
  IMAGE_FORMAT format() const { return m_format; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  int samplesPerPixel() const { return m_samplesPerPixel; }
  int bitsPerSample() const { return m_bitsPerSample; }
  int bitsPerPixel() const { return m_bitsPerPixel; }
  int bytesPerPixel() const { return m_bytesPerPixel; }
  int bytesPerRow() const { return m_bytesPerRow; }
  int bytesPerSample() const { return m_bytesPerSample; }
  int xRes() const { return m_xRes; }
  int yRes() const { return m_yRes; }

  // Applies the format table, then the layout of the resulting type.
  void calcDependencies();
  // The format table alone: the type the current format forces.
  void calcTypeFromFormat();

  // Bytes at the end of each row that carry no pixels.
  std::int16_t endRowPadBytes() const;

  // Type, format, width and height only.
  bool operator==(const TransformMap& other) const;
  bool operator!=(const TransformMap& other) const { return !(*this == other); }

  // Fields, in their fixed order. Stages read and set the non-derived ones
  // directly (resolutions, resolution level, scale, palette).
  IMAGE_TYPE m_type;
  IMAGE_FORMAT m_format;
  std::int32_t m_samplesPerPixel;
  std::int32_t m_bitsPerSample;
  std::int32_t m_bitsPerPixel;
  std::int32_t m_width;
  std::int32_t m_height;
  std::int32_t m_xRes;
  std::int32_t m_yRes;
  IM_RESLEVEL m_resLevel;
  // Two values carried for the stages that set and read them.
  std::int32_t m_value1;
  std::int32_t m_value2;
  std::int32_t m_bytesPerPixel;
  std::int32_t m_bytesPerRow;
  std::int32_t m_bytesPerSample;
  std::uint8_t m_scaled;
  // A flag carried for the stages that set and read it; 1 by default.
  std::uint8_t m_flag2;
  double m_scale;
  ThtPalette* m_palette;  // not owned; the palette of an indexed map
};

// The layout of one type as the layout table gives it; false for a type
// without a layout. Exposed so that tests and tools can print the table.
struct TransformMapLayout {
  int samples;
  int bitsPerSample;
  int bitsPerPixel;
  int bytesPerPixel;
  int bytesPerSample;
};
bool TransformMapLayoutOf(IMAGE_TYPE type, TransformMapLayout* out);
