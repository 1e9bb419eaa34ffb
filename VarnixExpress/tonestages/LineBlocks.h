// Bounds of the line memory a stage works on. A stage walks its lines with
// its own map's row length; these make sure it never walks past what the
// buffer holds, whatever the maps claim.
#pragma once

#include <algorithm>
#include <cstddef>

#include "VarnixExpress/transform/Tbuffer.h"

namespace vxtone {

// The row length the buffer was laid out with: its own when it sized itself,
// else (memory lent by a caller) its map's, else `fallback`.
inline int bufferRowBytes(const Tbuffer* buffer, int fallback) {
  if (buffer->bytesPerRow() > 0) return buffer->bytesPerRow();
  if (buffer->map() && buffer->map()->m_bytesPerRow > 0) return buffer->map()->m_bytesPerRow;
  return fallback;
}

// Bytes of line memory the buffer holds; 0 without data.
inline std::size_t heldBytes(const Tbuffer* buffer, int fallbackRowBytes) {
  if (!buffer || !buffer->data() || buffer->lines() <= 0) return 0;
  const int row = bufferRowBytes(buffer, fallbackRowBytes);
  if (row <= 0) return 0;
  return static_cast<std::size_t>(buffer->lines()) * static_cast<std::size_t>(row);
}

// How many of `lines` lines of `rowBytes` bytes each lie wholly inside the
// buffer.
inline int heldLines(const Tbuffer* buffer, int lines, int rowBytes) {
  if (lines <= 0 || rowBytes <= 0) return 0;
  const std::size_t held = heldBytes(buffer, rowBytes) / static_cast<std::size_t>(rowBytes);
  return static_cast<int>(std::min(static_cast<std::size_t>(lines), held));
}

}  // namespace vxtone
