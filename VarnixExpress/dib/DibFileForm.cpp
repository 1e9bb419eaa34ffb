/*
 * Converts bitmap headers and colour tables to and from little-endian bytes and assembles a
 * complete BMP in memory. Everything goes through put16/put32 and get16/get32, which work byte by
 * byte, so neither the host's byte order nor the padding inside the structures reaches the file.
 * buildBmp checks its arguments first, then appends file header, information header, colour table
 * and rows in that order.
 */
#include "VarnixExpress/dib/DibFileForm.h"

#include <cstring>

namespace vxdib {

namespace {

// Low byte first: the type 0x4D42 is written as 0x42, 0x4D, the letters "BM".
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::uint32_t get16(std::uint8_t const* p) { return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8); }
std::uint32_t get32(std::uint8_t const* p) { return get16(p) | (get16(p + 2) << 16); }

}  // namespace

void appendFileHeader(std::vector<std::uint8_t>& out, BITMAPFILEHEADER const& h) {
  put16(out, h.bfType);
  put32(out, h.bfSize);
  put16(out, h.bfReserved1);
  put16(out, h.bfReserved2);
  put32(out, h.bfOffBits);
}

void appendInfoHeader(std::vector<std::uint8_t>& out, BITMAPINFOHEADER const& h) {
  put32(out, h.biSize);
  put32(out, static_cast<std::uint32_t>(h.biWidth));
  put32(out, static_cast<std::uint32_t>(h.biHeight));
  put16(out, h.biPlanes);
  put16(out, h.biBitCount);
  put32(out, h.biCompression);
  put32(out, h.biSizeImage);
  put32(out, static_cast<std::uint32_t>(h.biXPelsPerMeter));
  put32(out, static_cast<std::uint32_t>(h.biYPelsPerMeter));
  put32(out, h.biClrUsed);
  put32(out, h.biClrImportant);
}

void appendColorTable(std::vector<std::uint8_t>& out, RGBQUAD const* table, int count) {
  if (!table) return;
  for (int i = 0; i < count; ++i) {
    out.push_back(table[i].rgbBlue);
    out.push_back(table[i].rgbGreen);
    out.push_back(table[i].rgbRed);
    out.push_back(table[i].rgbReserved);
  }
}

// The size is checked before any read, so the offsets up to byte 13 stay inside the data. With a
// wrong type the result is false, but the fields have been filled all the same.
bool parseFileHeader(std::uint8_t const* data, std::size_t size, BITMAPFILEHEADER* out) {
  if (!data || !out || size < static_cast<std::size_t>(kBitmapFileHeaderBytes)) return false;
  out->bfType = static_cast<WORD>(get16(data));
  out->bfSize = get32(data + 2);
  out->bfReserved1 = static_cast<WORD>(get16(data + 6));
  out->bfReserved2 = static_cast<WORD>(get16(data + 8));
  out->bfOffBits = get32(data + 10);
  return out->bfType == 0x4D42;
}

// Checks only that 40 bytes are there; judging the values read, such as biSize or a negative
// height, is left to the caller.
bool parseInfoHeader(std::uint8_t const* data, std::size_t size, BITMAPINFOHEADER* out) {
  if (!data || !out || size < static_cast<std::size_t>(kBitmapInfoHeaderBytes)) return false;
  out->biSize = get32(data);
  out->biWidth = static_cast<LONG>(get32(data + 4));
  out->biHeight = static_cast<LONG>(get32(data + 8));
  out->biPlanes = static_cast<WORD>(get16(data + 12));
  out->biBitCount = static_cast<WORD>(get16(data + 14));
  out->biCompression = get32(data + 16);
  out->biSizeImage = get32(data + 20);
  out->biXPelsPerMeter = static_cast<LONG>(get32(data + 24));
  out->biYPelsPerMeter = static_cast<LONG>(get32(data + 28));
  out->biClrUsed = get32(data + 32);
  out->biClrImportant = get32(data + 36);
  return true;
}

std::vector<std::uint8_t> buildBmp(BITMAPFILEHEADER const& file, BITMAPINFOHEADER const& info, RGBQUAD const* table,
                                   int colours, std::uint8_t const* rows, std::size_t rowBytes, std::size_t rowsSize) {
  std::vector<std::uint8_t> out;
  if (info.biWidth < 0 || info.biHeight < 0 || colours < 0 || colours > 256 || (colours > 0 && !table)) return out;
  const std::size_t height = static_cast<std::size_t>(info.biHeight);
  // The file's row is padded to 4 bytes: 24 bits at width 5 is 15 bytes of pixels in a row of 16.
  const std::size_t fileRow =
      (static_cast<std::size_t>(info.biBitCount) * static_cast<std::size_t>(info.biWidth) + 31) / 32 * 4;
  if (rowBytes > fileRow || (height > 0 && (!rows || rowsSize < (height - 1) * rowBytes + rowBytes))) return out;
  // The pixels will start right after the table, so an offset that says otherwise is refused.
  if (file.bfOffBits != static_cast<DWORD>(54 + 4 * colours)) return out;
  out.reserve(file.bfOffBits + height * fileRow);
  appendFileHeader(out, file);
  appendInfoHeader(out, info);
  appendColorTable(out, table, colours);
  // Walks from the last row to the first, since the source is top-down and the file bottom-up. The
  // test before the decrement ends the loop at 0 without the unsigned y wrapping into the body.
  for (std::size_t y = height; y-- > 0;) {
    const std::uint8_t* src = rows + y * rowBytes;
    out.insert(out.end(), src, src + rowBytes);
    out.insert(out.end(), fileRow - rowBytes, 0);
  }
  return out;
}

}  // namespace vxdib
