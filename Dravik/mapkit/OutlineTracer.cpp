#include "Dravik/mapkit/OutlineTracer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace mapkit {

namespace {

// A map seen by the tracer: outside the map, and above the trace's first
// row, nothing is black.
struct TraceView {
  const unsigned char* map;
  int width;
  int height;
  int topRow;
  unsigned char black;

  bool Black(int x, int y) const {
    if (x < 0 || x >= width || y < topRow || y >= height) return false;
    return map[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] == black;
  }
};

// The first row at or below `from` with a black pixel, and its leftmost
// black column; false when there is none.
bool FindStart(const unsigned char* map, int width, int height, unsigned char black, int from, int& row, int& col) {
  for (int y = std::max(from, 0); y < height; ++y) {
    const unsigned char* line = map + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const void* hit = std::memchr(line, black, static_cast<std::size_t>(width));
    if (hit != nullptr) {
      row = y;
      col = static_cast<int>(static_cast<const unsigned char*>(hit) - line);
      return true;
    }
  }
  return false;
}

// Directions clockwise on the screen: east, south, west, north.
constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, 1, 0, -1};

// Walks the outer boundary from the top-left corner of the start pixel with
// the region on the right, recording a vertex at every turn; writes at most
// `room` vertices into xs, ys and returns how many the outline has (closing
// vertex included).
std::int64_t Trace(const TraceView& v, int startX, int startY, int* xs, int* ys, int room) {
  std::int64_t n = 0;
  auto record = [&](int x, int y) {
    if (n < room && xs != nullptr && ys != nullptr) {
      xs[n] = x;
      ys[n] = y;
    }
    ++n;
  };
  int cx = startX, cy = startY, dir = 0;
  record(cx, cy);
  // A boundary has at most four edges per pixel; the bound only guards the
  // loop, a sound map never reaches it.
  const std::int64_t limit = 4 * static_cast<std::int64_t>(v.width) * v.height + 8;
  for (std::int64_t step = 0; step < limit; ++step) {
    cx += kDx[dir];
    cy += kDy[dir];
    // The two pixels ahead of the corner, right and left of the travel.
    int rx, ry, lx, ly;
    switch (dir) {
      case 0:
        rx = cx;
        ry = cy;
        lx = cx;
        ly = cy - 1;
        break;
      case 1:
        rx = cx - 1;
        ry = cy;
        lx = cx;
        ly = cy;
        break;
      case 2:
        rx = cx - 1;
        ry = cy - 1;
        lx = cx - 1;
        ly = cy;
        break;
      default:
        rx = cx;
        ry = cy - 1;
        lx = cx - 1;
        ly = cy - 1;
        break;
    }
    int next = dir;
    if (!v.Black(rx, ry))
      next = (dir + 1) & 3;
    else if (v.Black(lx, ly))
      next = (dir + 3) & 3;
    if (next != dir) {
      record(cx, cy);
      if (cx == startX && cy == startY) return n;
      dir = next;
    }
  }
  return 0;
}

int TraceFrom(int& startRow, const unsigned char* map, int width, int height, unsigned char black, int* xs, int* ys,
              int room, bool& found) {
  found = false;
  if (map == nullptr || width < 1 || height < 1) return 0;
  int row = 0, col = 0;
  if (!FindStart(map, width, height, black, startRow, row, col)) return 0;
  found = true;
  startRow = row;
  const TraceView v{map, width, height, row, black};
  const std::int64_t n = Trace(v, col, row, xs, ys, room);
  return n > 0x7fffffff ? 0 : static_cast<int>(n);
}

}  // namespace

int CountVerticesInMap(int& startRow, const unsigned char* map, int width, int height, const MapLabels& labels,
                       int& nVertices) {
  bool found = false;
  nVertices = TraceFrom(startRow, map, width, height, labels.black, nullptr, nullptr, 0, found);
  return 0;
}

int MakeVerticesFromMap(int startRow, const unsigned char* map, int width, int height, const MapLabels& labels,
                        int nVertices, int* xs, int* ys) {
  bool found = false;
  const int n = TraceFrom(startRow, map, width, height, labels.black, xs, ys, std::max(nVertices, 0), found);
  return found && n == nVertices ? 0 : -1;
}

int CountMapRegions(const unsigned char* map, int width, int height, const MapLabels& labels, int& count) {
  count = 0;
  if (width < 1 || height < 1 || static_cast<std::int64_t>(width) * height < 1 || map == nullptr) return -2;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  AnalysisBuffer<unsigned char> copy = MakeAnalysisBuffer<unsigned char>(pixels);
  if (copy == nullptr) return -1;
  std::memcpy(copy.get(), map, pixels);
  return CountAndScrubMapRegions(copy.get(), width, height, labels, count);
}

int CountAndScrubMapRegions(unsigned char* map, int width, int height, const MapLabels& labels, int& count,
                            int limit) {
  count = 0;
  if (width < 1 || height < 1 || map == nullptr) return -2;
  // Buffers grown as the regions need, kept for the whole count.
  CounterRow xs, ys, rows, values;
  int startRow = 0;
  for (;;) {
    int n = 0;
    CountVerticesInMap(startRow, map, width, height, labels, n);
    if (n < 5) break;
    ++count;
    // The region that reaches the limit is found; it need not be traced.
    if (limit >= 1 && count >= limit) break;
    if (!xs.Reserve(n) || !ys.Reserve(n)) return -1;
    if (MakeVerticesFromMap(startRow, map, width, height, labels, n, xs.Data(), ys.Data()) != 0) return -1;
    if (ScrubOutlineFromMap(xs.Data(), ys.Data(), n, map, width, height, labels, rows, values) != 0) return -1;
  }
  return count == 0 ? -2 : 0;
}

}  // namespace mapkit
