#include "VarnixExpress/engine/TransferObject.h"

#include <algorithm>
#include <cstring>

CTransferObject::CTransferObject(int imageId, CDibHeader const& header, int usage, int lines, Tbuffer* buffer)
    : m_imageId(imageId), m_header(header), m_usage(usage), m_lines(lines), m_buffer(buffer) {}

CTransferObject::~CTransferObject() { delete m_buffer; }

std::int64_t CTransferObject::DataBytes() const {
  if (!m_buffer || !m_buffer->data()) return 0;
  // Never more lines than the buffer holds, whatever the band record said.
  const std::int64_t lines = std::min<std::int64_t>(std::max(m_lines, 0), std::max(m_buffer->lines(), 0));
  return static_cast<std::int64_t>(std::max(m_buffer->bytesPerRow(), 0)) * lines;
}

namespace {

// No device-independent bitmap has more colour-table entries than a 16-bit
// image could use; a larger colours-used field is bad data, not a table.
constexpr std::uint32_t kMaxColorEntries = 65536;

template <typename T>
void put(std::vector<unsigned char>& out, std::size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);
}

}  // namespace

std::uint32_t DibInfoColorEntries(BITMAPINFOHEADER const& header) {
  if (header.biClrUsed != 0) return header.biClrUsed;
  if (header.biBitCount >= 1 && header.biBitCount <= 8) return 1u << header.biBitCount;
  return 0;
}

std::vector<unsigned char> PackDibInfo(CDibHeader& dib) {
  const BITMAPINFOHEADER* h = dib.GetBitmapInfoHeader();
  std::uint32_t n = DibInfoColorEntries(*h);
  const std::uint32_t have = static_cast<std::uint32_t>(std::max(dib.colorCount(), 0));
  if (n > kMaxColorEntries) n = have;
  std::vector<unsigned char> out(kBitmapInfoHeaderBytes + 4u * static_cast<std::size_t>(n), 0);
  // Field by field, in the layout of a bitmap information header.
  put(out, 0, h->biSize);
  put(out, 4, h->biWidth);
  put(out, 8, h->biHeight);
  put(out, 12, h->biPlanes);
  put(out, 14, h->biBitCount);
  put(out, 16, h->biCompression);
  put(out, 20, h->biSizeImage);
  put(out, 24, h->biXPelsPerMeter);
  put(out, 28, h->biYPelsPerMeter);
  put(out, 32, h->biClrUsed);
  put(out, 36, h->biClrImportant);
  const RGBQUAD* table = dib.GetColorTable();
  const std::uint32_t copy = table ? std::min(n, have) : 0;
  for (std::uint32_t i = 0; i < copy; ++i) {
    unsigned char* e = out.data() + kBitmapInfoHeaderBytes + 4u * static_cast<std::size_t>(i);
    e[0] = table[i].rgbBlue;
    e[1] = table[i].rgbGreen;
    e[2] = table[i].rgbRed;
    e[3] = table[i].rgbReserved;
  }
  if (copy == 0 && n > 1) {
    // A gray or black-and-white image without a table of its own: the table
    // its pixel values mean, a ramp from black to white.
    for (std::uint32_t i = 0; i < n; ++i) {
      unsigned char* e = out.data() + kBitmapInfoHeaderBytes + 4u * static_cast<std::size_t>(i);
      const auto v = static_cast<unsigned char>(static_cast<std::uint64_t>(i) * 255u / (n - 1));
      e[0] = e[1] = e[2] = v;
    }
  }
  return out;
}
