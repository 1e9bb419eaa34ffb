// The little-endian file form of the bitmap headers and colour table, and a
// small writer that lays out a whole BMP from headers and top-down rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VarnixExpress/dib/CDib.h"

namespace vxdib {

// Appends the 14-byte file header, the 40-byte information header and the
// colour entries in the order the file holds them.
void appendFileHeader(std::vector<std::uint8_t>& out, BITMAPFILEHEADER const& h);
void appendInfoHeader(std::vector<std::uint8_t>& out, BITMAPINFOHEADER const& h);
void appendColorTable(std::vector<std::uint8_t>& out, RGBQUAD const* table, int count);

// Reads the headers back; false when the bytes are too short or the file
// type is not "BM".
bool parseFileHeader(std::uint8_t const* data, std::size_t size, BITMAPFILEHEADER* out);
bool parseInfoHeader(std::uint8_t const* data, std::size_t size, BITMAPINFOHEADER* out);

// A whole BMP: file header, information header, `colours` table entries,
// then the rows bottom-up, each padded to the DIB row length of the header.
// `rows` holds the image top-down, `rowBytes` apart. Empty when the headers
// and rows disagree (a row longer than the file's row, a short row block).
std::vector<std::uint8_t> buildBmp(BITMAPFILEHEADER const& file, BITMAPINFOHEADER const& info, RGBQUAD const* table,
                                   int colours, std::uint8_t const* rows, std::size_t rowBytes, std::size_t rowsSize);

}  // namespace vxdib
