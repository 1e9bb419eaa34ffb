// The strip codecs: uncompressed rows, PackBits, CCITT modified Huffman
// (Group 3 one-dimensional, no EOL codes) and LZW with the early change of
// code width. Packers append at the end of the file through the library's
// 512-byte I/O buffer and report the bytes they produced.
#include "VarnixExpress/tiff/TiffCodecs.h"

#include <cstring>

#include "VarnixExpress/tiff/FileIO.h"

namespace vxtiff {
namespace {

// Codes are kept as text so they can be compared with the standard's tables; HuffTables turns them
// into bits.
struct CodeText {
  int run;
  const char* bits;
};

// ITU-T T.4 terminating codes (0..63) and make-up codes.
const CodeText kWhite[] = {
    {0, "00110101"}, {1, "000111"}, {2, "0111"}, {3, "1000"}, {4, "1011"}, {5, "1100"},
    {6, "1110"}, {7, "1111"}, {8, "10011"}, {9, "10100"}, {10, "00111"}, {11, "01000"},
    {12, "001000"}, {13, "000011"}, {14, "110100"}, {15, "110101"}, {16, "101010"},
    {17, "101011"}, {18, "0100111"}, {19, "0001100"}, {20, "0001000"}, {21, "0010111"},
    {22, "0000011"}, {23, "0000100"}, {24, "0101000"}, {25, "0101011"}, {26, "0010011"},
    {27, "0100100"}, {28, "0011000"}, {29, "00000010"}, {30, "00000011"}, {31, "00011010"},
    {32, "00011011"}, {33, "00010010"}, {34, "00010011"}, {35, "00010100"}, {36, "00010101"},
    {37, "00010110"}, {38, "00010111"}, {39, "00101000"}, {40, "00101001"}, {41, "00101010"},
    {42, "00101011"}, {43, "00101100"}, {44, "00101101"}, {45, "00000100"}, {46, "00000101"},
    {47, "00001010"}, {48, "00001011"}, {49, "01010010"}, {50, "01010011"}, {51, "01010100"},
    {52, "01010101"}, {53, "00100100"}, {54, "00100101"}, {55, "01011000"}, {56, "01011001"},
    {57, "01011010"}, {58, "01011011"}, {59, "01001010"}, {60, "01001011"}, {61, "00110010"},
    {62, "00110011"}, {63, "00110100"},
    {64, "11011"}, {128, "10010"}, {192, "010111"}, {256, "0110111"}, {320, "00110110"},
    {384, "00110111"}, {448, "01100100"}, {512, "01100101"}, {576, "01101000"},
    {640, "01100111"}, {704, "011001100"}, {768, "011001101"}, {832, "011010010"},
    {896, "011010011"}, {960, "011010100"}, {1024, "011010101"}, {1088, "011010110"},
    {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"},
    {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"},
    {1664, "011000"}, {1728, "010011011"},
};

const CodeText kBlack[] = {
    {0, "0000110111"}, {1, "010"}, {2, "11"}, {3, "10"}, {4, "011"}, {5, "0011"},
    {6, "0010"}, {7, "00011"}, {8, "000101"}, {9, "000100"}, {10, "0000100"},
    {11, "0000101"}, {12, "0000111"}, {13, "00000100"}, {14, "00000111"}, {15, "000011000"},
    {16, "0000010111"}, {17, "0000011000"}, {18, "0000001000"}, {19, "00001100111"},
    {20, "00001101000"}, {21, "00001101100"}, {22, "00000110111"}, {23, "00000101000"},
    {24, "00000010111"}, {25, "00000011000"}, {26, "000011001010"}, {27, "000011001011"},
    {28, "000011001100"}, {29, "000011001101"}, {30, "000001101000"}, {31, "000001101001"},
    {32, "000001101010"}, {33, "000001101011"}, {34, "000011010010"}, {35, "000011010011"},
    {36, "000011010100"}, {37, "000011010101"}, {38, "000011010110"}, {39, "000011010111"},
    {40, "000001101100"}, {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"},
    {44, "000001010100"}, {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"},
    {48, "000001100100"}, {49, "000001100101"}, {50, "000001010010"}, {51, "000001010011"},
    {52, "000000100100"}, {53, "000000110111"}, {54, "000000111000"}, {55, "000000100111"},
    {56, "000000101000"}, {57, "000001011000"}, {58, "000001011001"}, {59, "000000101011"},
    {60, "000000101100"}, {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
    {64, "0000001111"}, {128, "000011001000"}, {192, "000011001001"}, {256, "000001011011"},
    {320, "000000110011"}, {384, "000000110100"}, {448, "000000110101"},
    {512, "0000001101100"}, {576, "0000001101101"}, {640, "0000001001010"},
    {704, "0000001001011"}, {768, "0000001001100"}, {832, "0000001001101"},
    {896, "0000001110010"}, {960, "0000001110011"}, {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"},
    {1280, "0000001010010"}, {1344, "0000001010011"}, {1408, "0000001010100"},
    {1472, "0000001010101"}, {1536, "0000001011010"}, {1600, "0000001011011"},
    {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Extended make-up codes, common to both colours.
const CodeText kExtended[] = {
    {1792, "00000001000"}, {1856, "00000001100"}, {1920, "00000001101"},
    {1984, "000000010010"}, {2048, "000000010011"}, {2112, "000000010100"},
    {2176, "000000010101"}, {2240, "000000010110"}, {2304, "000000010111"},
    {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// The longest codes in the tables, such as black 512, have 13 bits, so one lookup with this many
// bits is enough to resolve a whole code.
constexpr int kPeekBits = 13;

struct DecodeEntry {
  std::int16_t run;  // -1: no code
  std::uint8_t length;
};

// Holds the code lists in both directions: by run length for packing, and by the next 13 input
// bits for unpacking. Bit patterns that start no code keep run -1, which the decoder reports as a
// read error.
struct HuffTables {
  // Encoding: index run for 0..63, 64 + run/64 - 1 for make-up codes.
  HuffCode white[64 + 40];
  HuffCode black[64 + 40];
  DecodeEntry whiteDecode[1 << kPeekBits];
  DecodeEntry blackDecode[1 << kPeekBits];

  // Maps 63 to 63, 64 to 64, 128 to 65 and 2560 to 103, the last of the 104 entries. From 64 up
  // the run must be a multiple of 64, otherwise it lands on the code of a shorter run.
  static int slot(int run) { return run < 64 ? run : 63 + run / 64; }

  // Packs the text from the top bit of a 16-bit word down, so codes of different lengths line up
  // on the left: "0111" becomes 0x7000 with length 4.
  static HuffCode parse(const char* bits) {
    HuffCode c{0, 0};
    for (const char* p = bits; *p; ++p) {
      c.code = static_cast<WORD>(c.code | ((*p == '1' ? 1u : 0u) << (15 - c.length)));
      ++c.length;
    }
    return c;
  }

  // Stores the code under every 13-bit index that begins with it, whatever bits follow. White 2,
  // "0111", starts at 0x7000 >> 3 = 3584 and fills 1 << 9 = 512 entries, up to 4095. No code is a
  // prefix of another in its colour, so the spans do not overlap.
  static void fill(DecodeEntry* table, const CodeText& t) {
    HuffCode c = parse(t.bits);
    unsigned first = static_cast<unsigned>(c.code) >> (16 - kPeekBits);
    unsigned span = 1u << (kPeekBits - c.length);
    for (unsigned i = 0; i < span; ++i) table[first + i] = {static_cast<std::int16_t>(t.run), c.length};
  }

  HuffTables() {
    for (auto& e : whiteDecode) e = {-1, 0};
    for (auto& e : blackDecode) e = {-1, 0};
    for (const auto& t : kWhite) {
      white[slot(t.run)] = parse(t.bits);
      fill(whiteDecode, t);
    }
    for (const auto& t : kBlack) {
      black[slot(t.run)] = parse(t.bits);
      fill(blackDecode, t);
    }
    for (const auto& t : kExtended) {
      white[slot(t.run)] = black[slot(t.run)] = parse(t.bits);
      fill(whiteDecode, t);
      fill(blackDecode, t);
    }
  }
};

// Built on the first call; the language guarantees a single construction even when threads race,
// and the tables are only read afterwards.
const HuffTables& Tables() {
  static const HuffTables tables;
  return tables;
}

// ---------------------------------------------------------------- PackBits
class PackBitsDecoder : public StripDecoder {
 public:
  using StripDecoder::StripDecoder;
  // Expands packets until the row is full. A header below 128 announces literal bytes, one above
  // 128 a repeated byte, and 128 itself is skipped as a packet without data.
  SHORT row(unsigned char* out) override {
    int o = 0;
    while (o < m_bytesPerLine) {
      int h = m_in.get();
      if (h < 0) return kTiffReadError;
      if (h < 128) {
        int n = h + 1;
        for (int i = 0; i < n; ++i) {
          int b = m_in.get();
          if (b < 0) return kTiffReadError;
          // Literals beyond the row's end are still read but dropped, so the input stays in step
          // with the packets.
          if (o < m_bytesPerLine) out[o++] = static_cast<unsigned char>(b);
        }
      } else if (h > 128) {
        // Header 254 means 257 - 254 = 3 copies; the count is then clipped to the room left in the
        // row.
        int n = 257 - h;
        int b = m_in.get();
        if (b < 0) return kTiffReadError;
        int take = n < m_bytesPerLine - o ? n : m_bytesPerLine - o;
        std::memset(out + o, b, static_cast<std::size_t>(take));
        o += take;
      }
    }
    return kTiffOK;
  }
};

// -------------------------------------------------------- modified Huffman
class HuffmanDecoder : public StripDecoder {
 public:
  HuffmanDecoder(cTiffLibrary* lib, DWORD offset, DWORD end, int bytesPerLine, int width, int photometric)
      : StripDecoder(lib, offset, end, bytesPerLine), m_width(width), m_whiteBit(photometric == 0 ? 0 : 1) {}

  // Decodes alternating runs, starting with white, until they add up to exactly the width. The row
  // is zeroed first, so only runs whose colour is stored as 1 need painting.
  SHORT row(unsigned char* out) override {
    std::memset(out, 0, static_cast<std::size_t>(m_bytesPerLine));
    const HuffTables& t = Tables();
    bool white = true;
    int pos = 0;
    for (;;) {
      // Tops the accumulator up bytewise to at most 64 bits. Running out of input is no error
      // here, since the bits already held may still finish the row.
      while (m_count <= 56) {
        int b = m_in.get();
        if (b < 0) break;
        m_acc = (m_acc << 8) | static_cast<unsigned>(b);
        m_count += 8;
      }
      if (m_in.failed() || m_count == 0) return kTiffReadError;
      // Takes the next 13 bits without consuming them. Near the end of the data fewer may be left,
      // and zeros are then appended on the right to complete the index.
      unsigned peek = m_count >= kPeekBits
                          ? static_cast<unsigned>(m_acc >> (m_count - kPeekBits)) & ((1u << kPeekBits) - 1)
                          : static_cast<unsigned>(m_acc << (kPeekBits - m_count)) & ((1u << kPeekBits) - 1);
      const DecodeEntry& e = (white ? t.whiteDecode : t.blackDecode)[peek];
      // The length test rejects a code that matched only with the help of the appended zeros.
      if (e.run < 0 || e.length > m_count) return kTiffReadError;
      m_count -= e.length;
      m_consumed += e.length;
      int run = e.run;
      // Checked before painting, so a damaged run cannot write past the row.
      if (pos + run > m_width) return kTiffReadError;
      int bit = white ? m_whiteBit : 1 - m_whiteBit;
      if (bit) setBits(out, pos, run);
      pos += run;
      // Runs of 64 or more are make-up codes and keep the colour; only a terminating code ends the
      // run. A white run of 128 therefore arrives as make-up 128 followed by white 0.
      if (run < 64) {
        if (pos == m_width) break;
        white = !white;
      }
    }
    // The next row starts on a byte boundary.
    int drop = static_cast<int>((8 - (m_consumed & 7)) & 7);
    // After 13 consumed bits, 3 are dropped. Input is loaded in whole bytes, so these padding bits
    // are already in the accumulator.
    m_count -= drop;
    m_consumed += static_cast<unsigned>(drop);
    return kTiffOK;
  }

 private:
  // Sets single bits up to a byte boundary, whole bytes with memset, then the remaining bits. The
  // bit order is most significant first, so pixel 0 is 0x80.
  static void setBits(unsigned char* out, int from, int n) {
    while (n > 0 && (from & 7)) {
      out[from >> 3] = static_cast<unsigned char>(out[from >> 3] | (0x80 >> (from & 7)));
      ++from;
      --n;
    }
    if (n >= 8) {
      std::memset(out + (from >> 3), 0xFF, static_cast<std::size_t>(n >> 3));
      from += n & ~7;
      n &= 7;
    }
    while (n-- > 0) {
      out[from >> 3] = static_cast<unsigned char>(out[from >> 3] | (0x80 >> (from & 7)));
      ++from;
    }
  }

  int m_width;
  int m_whiteBit;
  std::uint64_t m_acc = 0;
  int m_count = 0;
  // Bits used since the strip began; only the value modulo 8 matters, so wrapping is harmless.
  unsigned m_consumed = 0;
};

// --------------------------------------------------------------------- LZW
constexpr unsigned kClear = 256;
constexpr unsigned kEOI = 257;

// Each table entry is a prefix code plus one last byte, so a string is a chain that ends in a
// single-byte code. First byte and length are stored per entry, which spares walking the chain to
// learn them.
class LzwDecoder : public StripDecoder {
 public:
  using StripDecoder::StripDecoder;

  SHORT row(unsigned char* out) override {
    int o = 0;
    // Bytes of a string left over from the previous row.
    if (m_pendingLen > m_pendingAt) {
      // A long string may span several rows, so what remains beyond this row stays pending. The
      // loop below runs only when the row still has room, which means m_pending is used up and may
      // be overwritten.
      int take = m_pendingLen - m_pendingAt;
      if (take > m_bytesPerLine) take = m_bytesPerLine;
      std::memcpy(out, m_pending + m_pendingAt, static_cast<std::size_t>(take));
      m_pendingAt += take;
      o = take;
    }
    while (o < m_bytesPerLine) {
      if (ended) return kTiffOK;
      while (m_count < m_width) {
        int b = m_in.get();
        if (b < 0) return kTiffReadError;  // data ends without its end code
        m_acc = (m_acc << 8) | static_cast<unsigned>(b);
        m_count += 8;
      }
      m_count -= m_width;
      unsigned code = static_cast<unsigned>(m_acc >> m_count) & ((1u << m_width) - 1);
      if (code == kClear) {
        // Old entries need no erasing: codes at or above m_next are refused until they are added
        // again.
        m_next = 258;
        m_width = 9;
        m_old = -1;
        continue;
      }
      if (code == kEOI) {
        ended = true;
        return kTiffOK;
      }
      unsigned firstByte;
      if (m_old < 0) {
        // The first code after a clear has no predecessor, so it must be a plain byte and adds no
        // entry.
        if (code > 255) return kTiffReadError;
        firstByte = code;
      } else if (code < m_next) {
        firstByte = m_first[code];
        if (!add(static_cast<unsigned>(m_old), static_cast<unsigned char>(firstByte))) return kTiffReadError;
      } else if (code == m_next) {
        // The encoder may send the entry it has just made, which is not in this table yet. Such a
        // string is the previous one plus its own first byte: for "AAA" the codes are 65 and 258,
        // and 258 becomes "AA". It must be added before its length is read below.
        firstByte = m_first[m_old];
        if (!add(static_cast<unsigned>(m_old), static_cast<unsigned char>(firstByte))) return kTiffReadError;
      } else {
        return kTiffReadError;  // a code past the table
      }
      m_old = static_cast<int>(code);
      // Write the string backwards, into the row when it fits.
      int len = m_length[code];
      unsigned char* dst;
      if (len <= m_bytesPerLine - o) {
        dst = out + o;
      } else {
        dst = m_pending;
      }
      // The chain yields the last byte first, so the string is filled from its end towards its
      // start.
      unsigned c = code;
      for (int i = len - 1; i >= 0; --i) {
        dst[i] = m_suffix[c];
        c = m_prefix[c];
      }
      if (dst == m_pending) {
        int take = m_bytesPerLine - o;
        std::memcpy(out + o, m_pending, static_cast<std::size_t>(take));
        m_pendingLen = len;
        // The first part of the string completes this row; m_pendingAt marks where the next row
        // goes on.
        m_pendingAt = take;
        o += take;
      } else {
        o += len;
      }
    }
    return kTiffOK;
  }

  LzwDecoder(cTiffLibrary* lib, DWORD offset, DWORD end, int bytesPerLine) : StripDecoder(lib, offset, end, bytesPerLine) {
    for (unsigned i = 0; i < 256; ++i) {
      m_prefix[i] = 0;
      m_suffix[i] = static_cast<unsigned char>(i);
      m_first[i] = static_cast<unsigned char>(i);
      m_length[i] = 1;
    }
  }

 private:
  bool add(unsigned prefix, unsigned char byte) {
    if (m_next >= 4096) return false;  // the table cannot grow past 4096 entries
    m_prefix[m_next] = static_cast<std::uint16_t>(prefix);
    m_suffix[m_next] = byte;
    m_first[m_next] = m_first[prefix];
    m_length[m_next] = static_cast<std::uint16_t>(m_length[prefix] + 1);
    ++m_next;
    // The width grows one entry before the codes need it: when m_next reaches 511, the next code
    // is already read with 10 bits. The encoder's counter runs one ahead and widens at 512, so
    // both change at the same code.
    m_width = m_next <= 510 ? 9 : m_next <= 1022 ? 10 : m_next <= 2046 ? 11 : 12;
    return true;
  }

  std::uint16_t m_prefix[4096];
  unsigned char m_suffix[4096];
  unsigned char m_first[4096];
  std::uint16_t m_length[4096];
  // Large enough for a string of any length the 4096-entry table can form.
  unsigned char m_pending[4096];
  int m_pendingLen = 0;
  int m_pendingAt = 0;
  unsigned m_next = 258;
  int m_width = 9;
  int m_old = -1;
  std::uint64_t m_acc = 0;
  int m_count = 0;
};

}  // namespace

// The run must have a code of its own: 0 to 63, or a multiple of 64 up to 2560. PackCCITT() splits
// longer and uneven runs before asking.
const HuffCode& WhiteCode(int run) { return Tables().white[HuffTables::slot(run)]; }
const HuffCode& BlackCode(int run) { return Tables().black[HuffTables::slot(run)]; }

// Loads the next block and returns its first byte, hence the index of 1. It seeks each time, so
// other use of the file between two blocks does no harm. A failure is remembered, which lets a
// decoder tell it from the plain end of the strip.
int StripInput::refill() {
  if (m_failed || m_pos >= m_end) return -1;
  DWORD n = m_end - m_pos;
  if (n > sizeof m_buf) n = sizeof m_buf;
  if (!m_lib->seek(m_pos) || !m_lib->readBytes(m_buf, n)) {
    m_failed = true;
    return -1;
  }
  m_pos += n;
  m_fill = static_cast<int>(n);
  m_index = 1;
  return m_buf[0];
}

// Selects by the TIFF compression number. Values without a decoder here, uncompressed data among
// them, give null, so the caller must test the result.
std::unique_ptr<StripDecoder> MakeDecoder(cTiffLibrary* lib, int compression, DWORD offset, DWORD end,
                                          int bytesPerLine, int width, int photometric) {
  switch (compression) {
    case 2:
      return std::make_unique<HuffmanDecoder>(lib, offset, end, bytesPerLine, width, photometric);
    case 5:
      return std::make_unique<LzwDecoder>(lib, offset, end, bytesPerLine);
    case 32773:
      return std::make_unique<PackBitsDecoder>(lib, offset, end, bytesPerLine);
    default:
      return nullptr;
  }
}

// ------------------------------------------------------------- LZW encoder
LzwEncoder::LzwEncoder(cTiffLibrary* lib)
    : m_lib(lib), m_keys(1u << kHashBits, 0), m_codes(1u << kHashBits, 0) {}

// Empties the hash table by moving to a new generation instead of clearing the slots. The
// generation has 12 bits in a key, so at 4096 the slots are really cleared and counting restarts
// at 1; 0 stays the mark of a slot never used.
void LzwEncoder::resetTable() {
  m_next = 258;
  m_width = 9;
  if (++m_generation >= 4096) {
    std::fill(m_keys.begin(), m_keys.end(), 0u);
    m_generation = 1;
  }
}

// The fill count is reset even after a failed write, so the buffer cannot overrun; the failure
// stays in m_failed.
void LzwEncoder::flush() {
  if (m_outFill > 0 && !m_lib->writeBytes(m_out, static_cast<unsigned int>(m_outFill))) m_failed = true;
  m_outFill = 0;
}

void LzwEncoder::begin() {
  m_bits = 0;
  m_bitCount = 0;
  m_prefix = -1;
  m_width = 9;
  // The clear code goes out at 9 bits, the width a new decoder starts with.
  putCode(kClear);
  resetTable();
}

// Extends the current string while the table knows it, otherwise sends its code and adds the
// longer string. "ABABAB" gives 65, 66 and 258, and leaves 258 in m_prefix for the next call or
// finish(). Strings thus run on across calls, and begin() must come first.
void LzwEncoder::feed(const unsigned char* data, std::size_t n) {
  constexpr unsigned mask = (1u << kHashBits) - 1;
  int prefix = m_prefix;
  std::size_t i = 0;
  if (prefix < 0 && n > 0) prefix = data[i++];
  const std::uint32_t gen = m_generation << 20;
  std::uint32_t genNow = gen;
  for (; i < n; ++i) {
    unsigned c = data[i];
    // A prefix code needs 12 bits and the byte 8, so the key fills the low 20 bits and leaves the
    // top 12 to the generation. For "AB" the key is 65 << 8 | 66 = 0x4142.
    std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | c;
    unsigned h = ((key * 2654435761u) >> (32 - kHashBits)) & mask;
    std::uint32_t tag = genNow | key;
    for (;;) {
      std::uint32_t k = m_keys[h];
      if (k == tag) {
        prefix = m_codes[h];
        goto next;
      }
      // A slot of an older generation counts as empty. Nothing is removed within a generation, so
      // linear probing may stop at the first such slot.
      if ((k & 0xFFF00000u) != genNow) break;  // empty slot of this generation
      h = (h + 1) & mask;
    }
    putCode(static_cast<unsigned>(prefix));
    m_keys[h] = tag;
    m_codes[h] = static_cast<std::uint16_t>(m_next);
    ++m_next;
    // The clear code is sent before the table is reset, because the decoder still reads it at the
    // old width. The new generation must then be taken over, or old entries would match again.
    if (m_next == 4094) {
      putCode(kClear);
      resetTable();
      genNow = m_generation << 20;
    } else if (m_next > (1u << m_width) - 1) {
      ++m_width;
    }
    prefix = static_cast<int>(c);
  next:;
  }
  m_prefix = prefix;
}

// Sends the string still held, then the end code, and pads the last byte with zeros on the right.
// With no input at all, only the clear and end codes are written.
void LzwEncoder::finish() {
  if (m_prefix >= 0) {
    putCode(static_cast<unsigned>(m_prefix));
    m_prefix = -1;
    // The decoder adds one more entry on this code: follow its width.
    ++m_next;
    // The last data code can also bring the table to its limit; the end code then follows a clear
    // code and is written with 9 bits.
    if (m_next == 4094) {
      putCode(kClear);
      m_width = 9;
    } else if (m_next > (1u << m_width) - 1) {
      ++m_width;
    }
  }
  putCode(kEOI);
  if (m_bitCount > 0) {
    put(static_cast<unsigned char>(m_bits << (8 - m_bitCount)));
    m_bitCount = 0;
  }
  flush();
}

}  // namespace vxtiff

// ----------------------------------------------------------------- packers
using vxtiff::HuffCode;

// The buffer counts as empty afterwards even when the write failed, so the packers can run on and
// report the error at their end.
bool cTiffLibrary::flushOut() {
  if (m_ioFill == 0) return true;
  bool ok = writeBytes(m_io, static_cast<unsigned int>(m_ioFill));
  m_ioFill = 0;
  return ok;
}

// Flushes as soon as the buffer is full, so there is room for the next byte on every entry.
bool cTiffLibrary::putOut(unsigned char b) {
  m_io[m_ioFill++] = b;
  if (m_ioFill == kIOBufferSize) return flushOut();
  return true;
}

// Rows without padding go out in one write; otherwise each row is written alone so that the
// padding stays out of the file.
SHORT cTiffLibrary::PackTight(const unsigned char* rows, int count, int stride, DWORD* produced) {
  std::size_t bpl = static_cast<std::size_t>(m_bytesPerLine);
  if (stride == m_bytesPerLine) {
    if (!writeBytes(rows, static_cast<unsigned int>(bpl * static_cast<std::size_t>(count)))) return kTiffWriteError;
  } else {
    for (int r = 0; r < count; ++r)
      if (!writeBytes(rows + static_cast<std::ptrdiff_t>(r) * stride, static_cast<unsigned int>(bpl))) return kTiffWriteError;
  }
  *produced = static_cast<DWORD>(bpl * static_cast<std::size_t>(count));
  return kTiffOK;
}

// Packs each row by itself, so no packet crosses a row end. The row A A A B C becomes 254 A, then
// 1 B C: five bytes, the repeat count being stored as 1 - n.
SHORT cTiffLibrary::PackBITS(const unsigned char* rows, int count, int stride, DWORD* produced) {
  DWORD n0 = 0;
  bool ok = true;
  auto out = [&](unsigned char b) {
    // putOut() stands first so that it runs even after an earlier failure, and ok never returns to
    // true.
    ok = putOut(b) && ok;
    ++n0;
  };
  const int len = m_bytesPerLine;
  for (int r = 0; r < count; ++r) {
    const unsigned char* p = rows + static_cast<std::ptrdiff_t>(r) * stride;
    int i = 0;
    while (i < len) {
      if (i + 1 < len && p[i] == p[i + 1]) {
        int n = 2;
        while (i + n < len && n < 128 && p[i + n] == p[i]) ++n;
        out(static_cast<unsigned char>(1 - n));
        out(p[i]);
        i += n;
      } else {
        // A literal packet stops before the next pair of equal bytes, which then starts a repeat
        // packet, or at 128 bytes, the most a header can announce.
        int n = 1;
        while (i + n < len && n < 128 && !(i + n + 1 < len && p[i + n] == p[i + n + 1])) ++n;
        out(static_cast<unsigned char>(n - 1));
        for (int k = 0; k < n; ++k) out(p[i + k]);
        i += n;
      }
    }
  }
  if (!flushOut()) ok = false;
  *produced = n0;
  return ok ? kTiffOK : kTiffWriteError;
}

SHORT cTiffLibrary::PackCCITT(const unsigned char* rows, int count, int stride, DWORD* produced) {
  DWORD n0 = 0;
  bool ok = true;
  std::uint64_t acc = 0;
  int bits = 0;
  // Appends the left-aligned code to the accumulator and sends out whole bytes, so fewer than 8
  // bits remain between calls. Bits already sent stay above them and are cut off by the cast.
  auto code = [&](const HuffCode& c) {
    acc = (acc << c.length) | (static_cast<unsigned>(c.code) >> (16 - c.length));
    bits += c.length;
    while (bits >= 8) {
      bits -= 8;
      ok = putOut(static_cast<unsigned char>(acc >> bits)) && ok;
      ++n0;
    }
  };
  // Splits a run into make-up codes and one terminating code, which is sent even when it is 0. A
  // run of 5300 becomes 2560, 2560, 128 and 52.
  auto run = [&](int n, bool white) {
    const HuffCode& (*table)(int) = white ? vxtiff::WhiteCode : vxtiff::BlackCode;
    while (n > 2560) {
      code(table(2560));
      n -= 2560;
    }
    if (n >= 1792) {
      // A rest of 2000 gives 3 * 64 + 1792 = 1984, leaving 16 for the terminating code.
      int m = ((n - 1792) / 64) * 64 + 1792;
      code(table(m));
      n -= m;
    } else if (n >= 64) {
      int m = (n / 64) * 64;
      code(table(m));
      n -= m;
    }
    code(table(n));
  };
  const int width = static_cast<int>(ImageWidth);
  const int whiteBit = PhotometricInterpretation == 0 ? 0 : 1;
  for (int r = 0; r < count; ++r) {
    const unsigned char* p = rows + static_cast<std::ptrdiff_t>(r) * stride;
    int pos = 0;
    bool white = true;
    // Each row starts with a white run, so a row beginning in black first sends white 0, as the
    // decoder expects.
    do {
      int want = white ? whiteBit : 1 - whiteBit;
      int start = pos;
      while (pos < width && ((p[pos >> 3] >> (7 - (pos & 7))) & 1) == want) ++pos;
      run(pos - start, white);
      white = !white;
    } while (pos < width);
    // Pads the row to a byte boundary. With white stored as 0, eight pixels of 0x0F give white 4
    // "1011" and black 4 "011", and the seven bits are written as 0xB6.
    if (bits > 0) {
      ok = putOut(static_cast<unsigned char>(acc << (8 - bits))) && ok;
      ++n0;
      bits = 0;
    }
  }
  if (!flushOut()) ok = false;
  *produced = n0;
  return ok ? kTiffOK : kTiffWriteError;
}
