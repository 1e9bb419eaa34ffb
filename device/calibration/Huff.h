// Decoder of compressed scanner profile files (".spf").
//
// File layout, every number 32-bit little-endian:
//   0   5  magic "!@#$%"
//   5   1  ignored
//   6   4  root: index of the root node of the code tree
//   10  4  leaf count
//   14  4  decoded size in bytes
//   18  12 * (root + leaf count - 255) node records: index, left, right
//   then   the coded bits, most significant bit of each byte first
// Nodes 0..255 are the leaves (one per byte value), internal nodes are
// numbered from 256 up to the root; a record whose left child is 0xFFFFFFFF
// marks a leaf.
#pragma once

#include <cstddef>
#include <cstdio>

#include "VarnixExpress/foundation/WinTypes.h"

class CHuff {
 public:
  static constexpr int kNodeCount = 511;
  static constexpr int kHeaderSize = 18;
  static constexpr int kRecordSize = 12;
  static constexpr DWORD kLeafMark = 0xFFFFFFFFu;
  // Profiles are a few hundred kilobytes at most; a larger decoded size is a
  // damaged header, not a profile.
  static constexpr DWORD kMaxDecodedSize = 16u * 1024u * 1024u;

  // HuffDecode results.
  enum : int {
    kDecodeOk = 0,
    kDecodeBadHeader = 1,   // short header, read error or wrong magic
    kDecodeBadRecords = 2,  // node records could not be read
    kDecodeShortInput = 3,  // the coded bits ended before the decoded size
    kDecodeBadTree = 4,     // a node or child index outside the tree, or a
                            // decoded size above kMaxDecodedSize
  };

  CHuff();
  virtual ~CHuff();
  CHuff(const CHuff&) = delete;
  CHuff& operator=(const CHuff&) = delete;

  // Decodes the whole file and closes it (also on failure). 0 on success.
  int HuffDecode(FILE* f);
  // The same over bytes in memory (the file is not needed).
  int HuffDecodeBytes(const BYTE* data, std::size_t size);

  // The decoded size (0 unless a decode succeeded).
  DWORD GetSize() const { return m_text ? m_size : 0; }
  // Copies min(n, size) decoded bytes; returns 1.
  int CopyBytes(char* dst, DWORD n) const;
  // The decoded text, zero-terminated; null unless a decode succeeded.
  const char* Text() const { return m_text; }

 private:
  template <class Source>
  int Decode(Source& src);
  void Clear();

  DWORD m_left[kNodeCount];
  DWORD m_right[kNodeCount];
  DWORD m_size = 0;
  char* m_text = nullptr;
};
