/*
 * Measures the black run at both ends of each row and column and removes those judged to be a
 * border strip. All four class arrays are filled from the untouched map, then turned into keep or
 * remove decisions. Only after that does the map change, one border after another: left, right,
 * top, bottom.
 */
#include "Dravik/mapkit/EdgeStrips.h"

#include <cstddef>

#include "Dravik/toolkit/AnalysisAlloc.h"

namespace mapkit {

namespace {

constexpr int kRemove = 3;
constexpr int kKeep = 4;

// A border line: `count` pixels from map[origin] on, `step` apart.
struct Line {
  unsigned char* map;
  std::ptrdiff_t origin;
  std::ptrdiff_t step;
  unsigned char& at(int i) const { return map[origin + step * i]; }
};

// Length of the black run at the start of the line, over at most `limit`
// pixels.
int BlackRun(const Line& line, int limit, unsigned char black) {
  int k = 0;
  while (k < limit && line.at(k) == black) ++k;
  return k;
}

int Classify(const Line& line, int strip, int minimum, unsigned char black) {
  const int run = BlackRun(line, strip, black);
  // The count stops at `strip`, so class 2 means that long or longer. With strip 8 and minimum 3,
  // runs of 2, 5 and 8 pixels give 0, 1 and 2.
  if (run >= strip) return 2;
  return run >= minimum ? 1 : 0;
}

void Apply(const Line& line, int strip, MapLabels labels, EdgeStripAction action) {
  // The run is measured again because an earlier border may have altered pixels near a corner; if
  // it is now empty or reaches `strip`, the line is left alone.
  const int run = BlackRun(line, strip, labels.black);
  if (run >= strip || run == 0) return;
  for (int i = 0; i < run; ++i) line.at(i) = labels.white;
  // Here `run` is below `strip`, which the caller has limited to the line length, so this pixel
  // still lies on the line.
  if (action == EdgeStripAction::Toggle) line.at(run) = labels.black;
}

}  // namespace

// Entries must be 0, 1 or 2 on entry, since the run-by-run loop advances only over 1 and 2.
void DecideEdgeStripClasses(int* classes, int n, int strip) {
  int s = 0;
  while (s < n) {
    if (classes[s] == 0) {
      ++s;
      continue;
    }
    int e = s;
    while (e < n && classes[e] != 0) ++e;
    if (s > 0 && e < n) {
      for (int i = s; i < e; ++i) classes[i] = kKeep;
    } else {
      int a = s;
      while (a < e) {
        if (classes[a] == 2) {
          classes[a++] = kKeep;
          continue;
        }
        int b = a;
        while (b < e && classes[b] == 1) ++b;
        const int length = b - a;
        const bool inside = a > s && b < e;
        // Lengths are counted along the border. With strip 10, a class 1 run of 30 at a corner is
        // kept, while one of 8 or 60 goes; between two class 2 entries it goes at any length.
        const int decision = inside || length > 5 * strip || length < strip ? kRemove : kKeep;
        for (int i = a; i < b; ++i) classes[i] = decision;
        a = b;
      }
    }
    s = e;
  }
  // Runs below the minimum go too; where the border pixel is not black, Apply finds an empty run
  // and changes nothing.
  for (int i = 0; i < n; ++i)
    if (classes[i] == 0) classes[i] = kRemove;
}

int RemoveNarrowRegionsAlongEdge(unsigned char* map, int width, int height, int strip, int minimum, MapLabels labels,
                                 EdgeStripAction action, EdgeStripBorders borders) {
  if (map == nullptr || width < 1 || height < 1 || strip < 1) return 0;
  // A strip can never be longer than the line it lies on.
  const int rowStrip = strip < width ? strip : width;
  const int columnStrip = strip < height ? strip : height;
  AnalysisBuffer<int> left = MakeAnalysisBuffer<int>(static_cast<std::size_t>(height));
  AnalysisBuffer<int> right = MakeAnalysisBuffer<int>(static_cast<std::size_t>(height));
  AnalysisBuffer<int> top = MakeAnalysisBuffer<int>(static_cast<std::size_t>(width));
  AnalysisBuffer<int> bottom = MakeAnalysisBuffer<int>(static_cast<std::size_t>(width));
  if (!left || !right || !top || !bottom) return -1;
  const std::ptrdiff_t w = width;
  auto leftLine = [&](int y) { return Line{map, y * w, 1}; };
  // The right and bottom lines start on the outermost pixel and step inwards, so index 0 is the
  // border pixel on all four sides.
  auto rightLine = [&](int y) { return Line{map, y * w + width - 1, -1}; };
  auto topLine = [&](int x) { return Line{map, x, w}; };
  auto bottomLine = [&](int x) { return Line{map, (height - 1) * w + x, -w}; };
  for (int y = 0; y < height; ++y) {
    left[y] = Classify(leftLine(y), rowStrip, minimum, labels.black);
    right[y] = Classify(rightLine(y), rowStrip, minimum, labels.black);
  }
  for (int x = 0; x < width; ++x) {
    top[x] = Classify(topLine(x), columnStrip, minimum, labels.black);
    bottom[x] = Classify(bottomLine(x), columnStrip, minimum, labels.black);
  }
  DecideEdgeStripClasses(left.get(), height, strip);
  DecideEdgeStripClasses(right.get(), height, strip);
  DecideEdgeStripClasses(top.get(), width, strip);
  DecideEdgeStripClasses(bottom.get(), width, strip);
  if (borders.left)
    for (int y = 0; y < height; ++y)
      if (left[y] == kRemove) Apply(leftLine(y), rowStrip, labels, action);
  if (borders.right)
    for (int y = 0; y < height; ++y)
      if (right[y] == kRemove) Apply(rightLine(y), rowStrip, labels, action);
  if (borders.top)
    for (int x = 0; x < width; ++x)
      if (top[x] == kRemove) Apply(topLine(x), columnStrip, labels, action);
  if (borders.bottom)
    for (int x = 0; x < width; ++x)
      if (bottom[x] == kRemove) Apply(bottomLine(x), columnStrip, labels, action);
  return 0;
}

}  // namespace mapkit
