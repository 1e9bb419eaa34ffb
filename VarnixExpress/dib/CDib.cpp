/*
 * Turns a TransformMap into Windows bitmap headers and a colour table, and locates lines in
 * bottom-up pixel storage. The map's type fixes the number of table entries through
 * NumColorEntriesNeeded; that count sizes the table, steers how it is filled and becomes
 * biClrUsed, from which the file header's pixel offset follows. CDibBase holds no data and reaches
 * bits, header and table through virtual getters, where null means the part is absent. CDibHeader
 * supplies a header and a table but no pixels.
 */
#include "VarnixExpress/dib/CDib.h"

#include <cstring>

#include "VarnixExpress/dib/ThtPalette.h"

namespace {

// Saturates instead of wrapping, because the 64-bit sizes computed below can exceed a 32-bit
// field.
DWORD clampToDword(std::int64_t v) {
  if (v < 0) return 0;
  if (v > 0xFFFFFFFFll) return 0xFFFFFFFFu;
  return static_cast<DWORD>(v);
}

// Row bytes padded to 32 bits, as the size fields count them.
std::int64_t paddedRow(std::int64_t bitsPerPixel, std::int64_t width) { return (bitsPerPixel * width + 31) / 32 * 4; }

}  // namespace

CDibBase::~CDibBase() = default;

unsigned char* CDibBase::GetLine(int y) {
  unsigned char* bits = GetBits();
  BITMAPINFOHEADER* h = GetBitmapInfoHeader();
  if (!bits || !h) return nullptr;
  return bits + (static_cast<std::int64_t>(h->biHeight) - y - 1) * BytesPerLine();
}

int CDibBase::NumColorEntriesNeeded(TransformMap const& map) const {
  switch (static_cast<int>(map.m_type)) {
    case 13: case 20: case 21: return 256;
    case 14: case 15: return 16;
    case 23: case 24: case 25: return 2;
    default: return 0;
  }
}

void CDibBase::InitColorTable(TransformMap const& map, RGBQUAD* table, ThtPalette* palette) const {
  const int n = NumColorEntriesNeeded(map);
  if (n == 0 || !table) return;
  // Two-entry tables are fixed black and white, even when a palette is given.
  if (n == 2) {
    table[0] = RGBQUAD{0, 0, 0, 0};
    table[1] = RGBQUAD{255, 255, 255, 0};
    return;
  }
  if (palette) {
    // Never more entries than the table holds, whatever the count says.
    int used = palette->usedEntries();
    if (used > n) used = n;
    for (int i = 0; i < used; ++i) {
      const ThtPaletteEntry& e = palette->m_entries[i];
      table[i] = RGBQUAD{static_cast<BYTE>(e.blue & 0xFF), static_cast<BYTE>(e.green & 0xFF),
                         static_cast<BYTE>(e.red & 0xFF), 0};
    }
    for (int i = used; i < n; ++i) table[i] = RGBQUAD{0, 0, 0, 0};
    return;
  }
  // 16 entries step by 17 so that the last one reaches 15 * 17 = 255.
  const int step = n == 256 ? 1 : 17;
  for (int i = 0; i < n; ++i) {
    const BYTE v = static_cast<BYTE>(i * step);
    table[i] = RGBQUAD{v, v, v, 0};
  }
}

void CDibBase::InitInfo(TransformMap const& map, BITMAPINFOHEADER* header, RGBQUAD* table,
                        ThtPalette* palette) const {
  if (header) {
    const int bpp = map.m_bitsPerPixel;
    header->biSize = 40;
    header->biWidth = map.m_width;
    header->biHeight = map.m_height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bpp);
    header->biCompression = 0;
    // At 24 bits per pixel and width 5 a row is 15 bytes, counted here as 16.
    header->biSizeImage = clampToDword(paddedRow(bpp, map.m_width) * map.m_height);
    const LONG ppm = static_cast<LONG>(map.m_xRes * 39.37 + 0.5);
    header->biXPelsPerMeter = ppm;
    header->biYPelsPerMeter = ppm;
    // The colours used are the entries the table really holds: an 8-bit
    // gray map without a table claims none.
    const DWORD colours = static_cast<DWORD>(NumColorEntriesNeeded(map));
    header->biClrUsed = colours;
    header->biClrImportant = colours;
  }
  if (table) InitColorTable(map, table, palette);
}

void CDibBase::InitInfo(TransformMap const& map, BITMAPFILEHEADER* file, BITMAPINFOHEADER* header, RGBQUAD* table,
                        ThtPalette* palette) {
  InitInfo(map, header, table, palette);
  if (!file) return;
  // The offset follows the header just filled (the object's own header may
  // describe another image); without a header, the object's own is used.
  const BITMAPINFOHEADER* h = header ? header : GetBitmapInfoHeader();
  BITMAPINFOHEADER own{};
  if (!h) {
    InitInfo(map, &own, nullptr, nullptr);
    h = &own;
  }
  // With 256 colours the pixels start at 54 + 4 * 256 = 1078.
  const std::int64_t colours = h->biClrUsed;
  file->bfType = 0x4D42;
  file->bfOffBits = static_cast<DWORD>(54 + 4 * colours);
  file->bfSize = clampToDword(static_cast<std::int64_t>(file->bfOffBits) +
                              static_cast<std::int64_t>(map.m_height) * map.m_bytesPerRow);
  file->bfReserved1 = 0;
  file->bfReserved2 = 0;
}

int CDibBase::BytesPerLine() const {
  const BITMAPINFOHEADER* h = const_cast<CDibBase*>(this)->GetBitmapInfoHeader();
  if (!h) return 0;
  const std::int64_t bpp = h->biBitCount;
  const std::int64_t w = h->biWidth;
  // Rows of these depths are counted without padding: width 5 at 48 bits gives 30 bytes, where
  // paddedRow would give 32.
  if (bpp == 48 || bpp == 16) return static_cast<int>(bpp / 8 * w);
  return static_cast<int>(paddedRow(bpp, w));
}

CDibHeader::CDibHeader() : m_header{} {}

CDibHeader::CDibHeader(CDibHeader const& other) : CDibBase(), m_header(other.m_header), m_colors(other.m_colors) {}

CDibHeader& CDibHeader::operator=(CDibHeader const& other) {
  if (this != &other) {
    m_header = other.m_header;
    m_colors = other.m_colors;
  }
  return *this;
}

CDibHeader::~CDibHeader() = default;

int CDibHeader::Create(TransformMap const& map) {
  // The table is sized first, because InitColorTable writes as many entries as the map needs
  // without seeing the vector's size. For a type without entries GetColorTable returns null and
  // only the header is filled.
  m_colors.assign(static_cast<std::size_t>(NumColorEntriesNeeded(map)), RGBQUAD{0, 0, 0, 0});
  InitInfo(map, &m_header, GetColorTable(), map.m_palette);
  return 1;
}
