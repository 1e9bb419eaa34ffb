// Device-independent bitmaps: the Windows bitmap headers, the colour table
// and the DIB classes that build them from a TransformMap.
//
// The structures keep host byte order; DibFileForm.h turns them into the
// little-endian bytes of a BMP file.
#pragma once

#include <cstdint>
#include <vector>

#include "VarnixExpress/foundation/WinTypes.h"
#include "VarnixExpress/transform/TransformMap.h"

class ThtPalette;

struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows stored bottom-up
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;  // 0 = uncompressed
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
using BITMAPINFOHEADER = tagBITMAPINFOHEADER;
static_assert(sizeof(tagBITMAPINFOHEADER) == 40);

// In memory the 32-bit fields are aligned; the file form (14 bytes) is
// written field by field.
struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
using BITMAPFILEHEADER = tagBITMAPFILEHEADER;
constexpr int kBitmapFileHeaderBytes = 14;
constexpr int kBitmapInfoHeaderBytes = 40;

class CDibBase {
 public:
  CDibBase() = default;
  virtual ~CDibBase();

  // Line y counted from the top; line 0 is stored last.
  virtual unsigned char* GetLine(int y);
  virtual unsigned char* GetBits() = 0;
  virtual BITMAPINFOHEADER* GetBitmapInfoHeader() = 0;
  virtual RGBQUAD* GetColorTable() = 0;

  // Colour-table entries an image type needs (256, 16, 2 or none).
  int NumColorEntriesNeeded(TransformMap const& map) const;
  // Fills `table` (sized by NumColorEntriesNeeded) from `palette`, or with a
  // gray ramp / black and white.
  void InitColorTable(TransformMap const& map, RGBQUAD* table, ThtPalette* palette) const;
  // Fills whichever of the header and table are given.
  void InitInfo(TransformMap const& map, BITMAPINFOHEADER* header, RGBQUAD* table, ThtPalette* palette) const;
  // The same, plus the BMP file header describing the result.
  void InitInfo(TransformMap const& map, BITMAPFILEHEADER* file, BITMAPINFOHEADER* header, RGBQUAD* table,
                ThtPalette* palette);
  // Bytes of one stored row, from the object's own header.
  int BytesPerLine() const;
};

// The header-only DIB that travels with image blocks to the host.
class CDibHeader : public CDibBase {
 public:
  CDibHeader();
  CDibHeader(CDibHeader const& other);
  CDibHeader& operator=(CDibHeader const& other);
  ~CDibHeader() override;

  unsigned char* GetBits() override { return nullptr; }
  BITMAPINFOHEADER* GetBitmapInfoHeader() override { return &m_header; }
  RGBQUAD* GetColorTable() override { return m_colors.empty() ? nullptr : m_colors.data(); }

  // Sizes the table for the map and fills header and table; returns 1.
  int Create(TransformMap const& map);

  int colorCount() const { return static_cast<int>(m_colors.size()); }

 private:
  BITMAPINFOHEADER m_header;
  std::vector<RGBQUAD> m_colors;
};
