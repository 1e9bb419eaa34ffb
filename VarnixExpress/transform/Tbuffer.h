// A block of lines laid out as a TransformMap says: the memory in which
// lines travel between stages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VarnixExpress/transform/TransformMap.h"

class Tbuffer {
 public:
  // Empty: no data, not external, 0 lines.
  explicit Tbuffer(TransformMap* map);
  // Lies over `lines` lines of the caller's memory, which the buffer never
  // frees or replaces.
  Tbuffer(TransformMap* map, int lines, unsigned char* data);
  ~Tbuffer();

  Tbuffer(const Tbuffer&) = delete;
  Tbuffer& operator=(const Tbuffer&) = delete;

  // Sizes the buffer for `lines` lines of the map's current bytes per row
  // plus `extra` bytes behind them. A buffer that already has that size is
  // kept as it is. Refused (false) for a negative count, an external buffer,
  // a size that does not fit in memory, or when the memory cannot be had (the
  // buffer is then empty). 0 lines frees the data. New lines are filled with
  // 0xFF. Callers answer a refusal with the memory error (2).
  bool resize(int lines, int extra);
  bool resize(int lines) { return resize(lines, 0); }

  // Address of the 16-bit sample of pixel x on line y, both clamped into the
  // buffer; null while the buffer holds no data.
  std::uint16_t* buf16(int x, int y) const;
  // Address of the byte holding pixel x on line y, clamped the same way
  // (1-bit rows hold eight pixels per byte, 4-bit rows two).
  unsigned char* buf8(int x, int y) const;

  TransformMap* map() const { return m_map; }
  unsigned char* data() const { return m_data; }
  int lines() const { return m_lines; }
  int bytesPerRow() const { return m_bytesPerRow; }
  bool external() const { return m_external != 0; }

  // lines x bytesPerRow + extra in bytes, computed without wrapping; false
  // when a count is negative or the size passes the buffer byte limit.
  static bool byteSize(int lines, int bytesPerRow, int extra, std::size_t* bytes);

  // The largest block one buffer may allocate (default 1 TiB). Tests lower
  // it to drive the out-of-memory paths; 0 restores the default.
  static void setByteLimit(std::size_t bytes);
  static std::size_t byteLimit();

  // Fields, in their fixed order.
  TransformMap* m_map;      // not owned
  unsigned char* m_data;    // the first line
  std::uint8_t m_external;  // 1: m_data belongs to somebody else
  std::int32_t m_lines;
  std::int32_t m_bytesPerRow;  // the map's bytes per row when sized

 private:
  std::size_t m_extra = 0;  // extra bytes allocated behind the lines
  void release();
  std::size_t rowStride() const;
};
