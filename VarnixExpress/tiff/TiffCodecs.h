// Strip codecs of cTiffLibrary: the decoders that continue a strip where the
// last read stopped, and the LZW encoder whose stream stays open until the
// strip's last row is written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VarnixExpress/tiff/TiffLibrary.h"

namespace vxtiff {

// Bytes of one strip, read through a private buffer and bounded by the
// strip's end (its byte count, or the end of the file).
class StripInput {
 public:
  StripInput(cTiffLibrary* lib, DWORD offset, DWORD end) : m_lib(lib), m_pos(offset), m_end(end) {}
  // Next byte, or -1 at the strip's end; *m_error is set on a read failure.
  int get() {
    if (m_index < m_fill) return m_buf[m_index++];
    return refill();
  }
  bool failed() const { return m_failed; }

 private:
  int refill();
  cTiffLibrary* m_lib;
  DWORD m_pos;
  DWORD m_end;
  unsigned char m_buf[4096];
  int m_fill = 0;
  int m_index = 0;
  bool m_failed = false;
};

class StripDecoder {
 public:
  StripDecoder(cTiffLibrary* lib, DWORD offset, DWORD end, int bytesPerLine)
      : m_in(lib, offset, end), m_bytesPerLine(bytesPerLine) {}
  virtual ~StripDecoder() = default;
  // Decodes the next row of bytes-per-line bytes. Status 0 or 4; `ended` is
  // set when the data ends early by its own end code (the row is then left
  // as it was from that point on).
  virtual SHORT row(unsigned char* out) = 0;

  int plane = 0;
  int strip = 0;
  int nextRow = 0;  // row within the strip that the next call decodes
  bool ended = false;

 protected:
  StripInput m_in;
  int m_bytesPerLine;
};

// Makes the decoder for a Compression value (null for unsupported ones;
// uncompressed strips are read directly).
std::unique_ptr<StripDecoder> MakeDecoder(cTiffLibrary* lib, int compression, DWORD offset, DWORD end,
                                          int bytesPerLine, int width, int photometric);

class LzwEncoder {
 public:
  explicit LzwEncoder(cTiffLibrary* lib);
  void begin();
  void feed(const unsigned char* data, std::size_t n);
  void finish();
  DWORD produced() const { return m_produced; }
  bool failed() const { return m_failed; }
  void resetCount() { m_produced = 0; }

 private:
  void resetTable();
  void putCode(unsigned code) {
    m_bits = (m_bits << m_width) | code;
    m_bitCount += m_width;
    while (m_bitCount >= 8) {
      m_bitCount -= 8;
      put(static_cast<unsigned char>(m_bits >> m_bitCount));
    }
  }
  void put(unsigned char b) {
    m_out[m_outFill++] = b;
    ++m_produced;
    if (m_outFill == kOutSize) flush();
  }
  void flush();

  cTiffLibrary* m_lib;
  static constexpr int kHashBits = 13;
  std::vector<std::uint32_t> m_keys;   // generation << 20 | prefix << 8 | byte
  std::vector<std::uint16_t> m_codes;
  std::uint32_t m_generation = 0;
  int m_prefix = -1;
  unsigned m_next = 258;
  int m_width = 9;
  std::uint64_t m_bits = 0;
  int m_bitCount = 0;
  DWORD m_produced = 0;
  bool m_failed = false;
  // The encoder's own output buffer, written at the end of the file.
  static constexpr int kOutSize = 512;
  unsigned char m_out[kOutSize];
  int m_outFill = 0;
};

// The modified Huffman code tables (ITU-T T.4), left-justified in 16 bits.
struct HuffCode {
  WORD code;
  BYTE length;
};
const HuffCode& WhiteCode(int run);  // run 0..63, or a make-up multiple of 64 up to 2560
const HuffCode& BlackCode(int run);

}  // namespace vxtiff
