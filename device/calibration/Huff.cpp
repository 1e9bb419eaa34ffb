/*
 * Turns a prefix-coded block into plain text, read from a file or from memory. Both entry points
 * wrap their input in a small byte source and run the same Decode, which checks the header, fills
 * the two child tables from the node records and then walks down from the root, bit by bit, for
 * each output byte. Text and size are stored as the last step, so a failed call leaves the object
 * empty.
 */
#include "device/calibration/Huff.h"

#include <cstring>
#include <new>

#include "device/log/DeviceLog.h"

namespace {

// Built by shifts, so neither the host's byte order nor the alignment of p matters: bytes 01 02 00
// 00 give 513.
DWORD le32(const BYTE* p) {
  return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// Byte sources the decoder reads from: a file stream or a memory block.
struct FileSource {
  FILE* f;
  bool read(BYTE* dst, std::size_t n) { return std::fread(dst, 1, n, f) == n; }
  int next() { return std::getc(f); }  // EOF at the end or on error
};

struct MemorySource {
  const BYTE* p;
  std::size_t left;
  bool read(BYTE* dst, std::size_t n) {
    if (n > left) return false;
    std::memcpy(dst, p, n);
    p += n;
    left -= n;
    return true;
  }
  // A data byte comes back as 0..255, so 0xFF is never mistaken for the negative EOF.
  int next() {
    if (left == 0) return EOF;
    --left;
    return *p++;
  }
};

void logBadTree(const char* what, std::size_t offset, DWORD value) {
  theLog.LogPrintf(static_cast<LONG>(LOG_CLASS_ERROR),
                   "SPF: %s at offset %zu (value %u), file rejected", what, offset,
                   static_cast<unsigned>(value));
}

}  // namespace

CHuff::CHuff() { Clear(); }

CHuff::~CHuff() { delete[] m_text; }

void CHuff::Clear() {
  std::memset(m_left, 0, sizeof m_left);
  std::memset(m_right, 0, sizeof m_right);
  delete[] m_text;
  m_text = nullptr;
  m_size = 0;
}

int CHuff::CopyBytes(char* dst, DWORD n) const {
  DWORD size = GetSize();
  DWORD k = n < size ? n : size;
  if (k && dst) std::memcpy(dst, m_text, k);
  return 1;
}

template <class Source>
int CHuff::Decode(Source& src) {
  Clear();
  BYTE header[kHeaderSize];
  if (!src.read(header, kHeaderSize) || std::memcmp(header, "!@#$%", 5) != 0)
    return kDecodeBadHeader;
  const DWORD root = le32(header + 6);
  const DWORD leaves = le32(header + 10);
  const DWORD size = le32(header + 14);

  // The tree has at most 511 nodes: the root is an internal node (256..510)
  // and there are at most 256 leaves, so the record count stays in the table.
  if (root < 256 || root >= DWORD(kNodeCount)) {
    logBadTree("root node index outside the code tree", 6, root);
    return kDecodeBadTree;
  }
  if (leaves > 256) {
    logBadTree("leaf count above 256", 10, leaves);
    return kDecodeBadTree;
  }
  if (size > kMaxDecodedSize) {
    logBadTree("decoded size above the limit", 14, size);
    return kDecodeBadTree;
  }
  const DWORD nodeCount = root + 1;  // nodes 0..root
  // There are root - 255 internal nodes plus the leaves: root 258 with 4 leaves makes 7 records.
  // At the limits, 510 and 256, it makes 511.
  const DWORD records = root + leaves - 255;
  for (DWORD i = 0; i < records; ++i) {
    BYTE rec[kRecordSize];
    if (!src.read(rec, kRecordSize)) return kDecodeBadRecords;
    const std::size_t offset = kHeaderSize + std::size_t(i) * kRecordSize;
    const DWORD node = le32(rec), left = le32(rec + 4), right = le32(rec + 8);
    if (node >= DWORD(kNodeCount)) {
      logBadTree("node index past the table", offset, node);
      return kDecodeBadTree;
    }
    // Nodes 0..255 need no child check, because the walk stops on reaching them.
    if (left == kLeafMark) {
      if (node >= 256) {
        logBadTree("leaf record for an internal node", offset, node);
        return kDecodeBadTree;
      }
    } else if (node >= 256 && (left >= nodeCount || right >= nodeCount)) {
      logBadTree("child index not below the node count", offset + 4,
                 left >= nodeCount ? left : right);
      return kDecodeBadTree;
    }
    m_left[node] = left;
    m_right[node] = right;
  }

  char* text = new (std::nothrow) char[std::size_t(size) + 1];
  if (!text) return kDecodeBadTree;
  std::memset(text, 0, std::size_t(size) + 1);

  int byte = 0;
  int bit = 0;  // bits left in `byte`
  // The root is internal, so each output byte uses at least one bit, and a loop among internal
  // nodes ends when the input runs out. A byte 0xA0 steers right, left, right, then left five
  // times. Bits left over from one symbol start the next.
  for (DWORD out = 0; out < size; ++out) {
    DWORD node = root;
    while (node >= 256) {
      if (bit == 0) {
        byte = src.next();
        if (byte == EOF) {
          delete[] text;
          return kDecodeShortInput;
        }
        bit = 8;
      }
      --bit;
      // Every internal node's children were checked to lie below the node
      // count; an internal node without a record has children 0 and 0.
      node = ((byte >> bit) & 1) ? m_right[node] : m_left[node];
    }
    text[out] = static_cast<char>(node);
  }
  m_text = text;
  m_size = size;
  return kDecodeOk;
}

// Takes over the stream: unless f is null it is closed here whatever the result, so the caller
// must not touch it again.
int CHuff::HuffDecode(FILE* f) {
  if (!f) return kDecodeBadHeader;
  FileSource src{f};
  int rc = Decode(src);
  std::fclose(f);
  return rc;
}

int CHuff::HuffDecodeBytes(const BYTE* data, std::size_t size) {
  if (!data) return kDecodeBadHeader;
  MemorySource src{data, size};
  return Decode(src);
}
