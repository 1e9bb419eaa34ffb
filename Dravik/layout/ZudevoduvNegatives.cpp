// Negative film strips in the transparency adapter: the dark holder, the
// bright light past the strips and the medium gray of the frames. The strip
// openings of the holder are closed, the enclosed medium pixels boxed, the
// frame rows and columns of each box decided from their medium-pixel
// counts, and the frames cleaned, regularised on the lattice and ordered.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Dravik/layout/FilmFinding.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Classes of a border line: open somewhere, wholly dark, one opening of a
// strip's width.
constexpr int kOpen = 0, kDark = 2, kStripOpening = 3;

// Reads one row or column of a gray map through a stride: step 1 walks a row, a step of the map's
// width walks a column, so the same tests serve all four borders. The index is not checked and
// must stay within 0 to length - 1.
struct BorderLine {
  const unsigned char* gray;
  std::size_t origin, step;
  int length;
  int at(int i) const { return gray[origin + step * static_cast<std::size_t>(i)]; }
};

// Measures the span from the first to the last pixel at or above the threshold; dark gaps inside
// the span count as part of it. With g = 110, a span of 110 pixels can still be a strip opening,
// one of 111 makes the line open.
int ClassOf(const BorderLine& line, int threshold, int g, int frameLength) {
  int first = -1, last = -1;
  for (int i = 0; i < line.length; ++i)
    if (line.at(i) >= threshold) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return kDark;
  const int half = line.length / 2;
  // On a line longer than two frame lengths the opening must also reach the middle. With length
  // 1000 and frameLength 100, light on 450 to 540 is a strip opening, while the same 91 pixels at
  // 600 to 690 leave the line open. Shorter lines accept the opening anywhere.
  if (last - first + 1 <= g && (line.length <= 2 * frameLength || (first <= half && half <= last + 1)))
    return kStripOpening;
  return kOpen;
}

// Tests the indices from a quarter to three quarters of the line, in integer division: a line of
// 10 pixels checks 2 to 6. Light near the corners is thus tolerated, which the stricter kDark
// class does not allow.
bool MiddleHalfDark(const BorderLine& line, int threshold) {
  for (int i = line.length / 4; i < 3 * line.length / 4; ++i)
    if (line.at(i) >= threshold) return false;
  return true;
}

}  // namespace

namespace layout {
// Gives the pixels to leave out at both ends of each row (rowMargin) and each column
// (columnMargin) when medium pixels are counted. Neither result falls below 3.
void NegativeBoxMargins(const FilmConstants& c, int bw, int bh, int& rowMargin, int& columnMargin) {
  const int L = c.L, S = c.S, M = c.M;
  rowMargin = 3;
  if (bh > M && bw > M) {
    const int k = bw / L;
    // Shares what is left after k whole lengths L among the k lengths, rounded: with L = 100 and
    // bw = 330, k is 3 and the margin (30 + 1) / 3 = 10.
    rowMargin = k >= 1 ? (bw % L + k / 2) / k : 3;
  } else if (bh > M) {
    // Half of the width beyond S, rounded up. It turns negative for a box narrower than S, which
    // the lower bound of 3 below catches.
    rowMargin = (bw - S + 1) / 2;
  }
  rowMargin = std::max(rowMargin, 3);
  // Boxes with bw up to M keep this copy, so it has to follow the lower bound on rowMargin.
  columnMargin = rowMargin;
  if (bw > M) {
    if (bh > M) {
      const int k = bh / L;
      if (k > 0) columnMargin = (bh - k * L + k / 2) / k;
    } else {
      columnMargin = (bh - S + 1) / 2;
    }
    columnMargin = std::max(columnMargin, 3);
  }
}
}  // namespace layout

// Classifies the four borders of the gray image and paints either the first and last rows or the
// first and last columns of the map black, or leaves the map alone. Both buffers hold one byte per
// pixel at the same width and height. Invalid input returns 0 with the map untouched; -1 comes
// from a failed allocation in the fallback.
int ZudevoduvAnalysis::ZudevoduvCleanUpBlackScratchpadForNegatives(unsigned char* map, int darkThreshold, int width,
                                                                   int height, unsigned char* gray, int frameLength) {
  if (map == nullptr || gray == nullptr || width < 1 || height < 1) return 0;
  const int g = static_cast<int>(1.1 * frameLength + 0.5);
  const std::size_t w = static_cast<std::size_t>(width);
  const BorderLine top{gray, 0, 1, width}, bottom{gray, (height - 1) * w, 1, width};
  const BorderLine left{gray, 0, w, height}, right{gray, w - 1, w, height};
  const int T = ClassOf(top, darkThreshold, g, frameLength), B = ClassOf(bottom, darkThreshold, g, frameLength);
  const int Lf = ClassOf(left, darkThreshold, g, frameLength), R = ClassOf(right, darkThreshold, g, frameLength);
  auto closeRows = [&] {
    std::fill(map, map + w, m_black_label);
    std::fill(map + (height - 1) * w, map + height * w, m_black_label);
  };
  auto closeColumns = [&] {
    for (int y = 0; y < height; ++y) map[y * w] = map[y * w + w - 1] = m_black_label;
  };
  // Decides from the map itself when the border classes do not settle the direction. A line counts
  // as full when at least 97.5% of it is black, so small breaks do not disqualify it.
  auto fallback = [&] {
    const int needColumn = ZudevoduvRoundedValue(height * 0.975), needRow = ZudevoduvRoundedValue(width * 0.975);
    AnalysisBuffer<int> columns = MakeAnalysisBuffer<int>(w);
    if (columns == nullptr) return -1;
    std::fill(columns.get(), columns.get() + width, 0);
    int fullRows = 0;
    for (int y = 0; y < height; ++y) {
      int black = 0;
      for (int x = 0; x < width; ++x)
        if (map[y * w + x] == m_black_label) ++black, ++columns[x];
      fullRows += black >= needRow ? 1 : 0;
    }
    int fullColumns = 0;
    for (int x = 0; x < width; ++x) fullColumns += columns[x] >= needColumn ? 1 : 0;
    if (static_cast<double>(fullRows) / width < static_cast<double>(fullColumns) / height)
      closeRows();
    else
      closeColumns();
    return 0;
  };
  // Openings at top and bottom with dark side middles mean a strip running vertically through the
  // holder, so its two ends are closed. The comma expression is there because closeRows returns
  // nothing and the method must return 0.
  if (B == kStripOpening && T == kStripOpening) {
    if (MiddleHalfDark(left, darkThreshold) && MiddleHalfDark(right, darkThreshold)) return closeRows(), 0;
  }
  if (Lf == kStripOpening && R == kStripOpening && MiddleHalfDark(top, darkThreshold) &&
      MiddleHalfDark(bottom, darkThreshold))
    return closeColumns(), 0;
  if (B == kStripOpening && T == kStripOpening) {
    if (Lf == kDark && R == kDark) return closeRows(), 0;
    return fallback();
  }
  if (B == kDark) {
    if (T == kDark) {
      if (Lf == kStripOpening && R == kStripOpening) return closeColumns(), 0;
      // When light reaches both sides and at least one of them is more than a strip opening, no
      // line is painted. If one side is wholly dark, the count of black lines decides instead.
      if (Lf == kStripOpening && R == kOpen) return 0;
      if (Lf == kOpen && R != kDark) return 0;
    }
    return fallback();
  }
  // The bottom is open, or an opening with the top not.
  if (T != kDark && Lf == kDark && R == kDark) return 0;
  return fallback();
}

// Turns a pad of labels into a pad of gray values in place: pixels labelled white become 255, the
// others take the page's gray at the same position. The labels are gone afterwards, so a second
// call on the same pad would misread gray values as labels.
int ZudevoduvAnalysis::ZudevoduvSubstituteMapValuesIntoOffsetScratchpad(unsigned char* gray, int grayWidth,
                                                                        int grayHeight, unsigned char* pad,
                                                                        int xOffset, int yOffset, int padWidth,
                                                                        int padHeight) {
  if (gray == nullptr || pad == nullptr || xOffset < 0 || yOffset < 0 || padWidth < 1 || padHeight < 1) return 0;
  // The box must lie wholly inside the page. Otherwise the pad keeps its labels, and the return
  // value is 0 just as on success.
  if (xOffset + padWidth > grayWidth || yOffset + padHeight > grayHeight) return 0;
  for (int y = 0; y < padHeight; ++y)
    for (int x = 0; x < padWidth; ++x) {
      unsigned char& p = pad[static_cast<std::size_t>(y) * padWidth + x];
      p = p == m_white_label ? 255
                             : gray[static_cast<std::size_t>(y + yOffset) * grayWidth + static_cast<std::size_t>(x + xOffset)];
    }
  return 0;
}

namespace {

// The row-ranking step of one axis: `at(line, k)` is the k-th inner pixel
// of a line.
template <typename At>
int Rankings(ZudevoduvAnalysis& a, int lines, int inner, int T, int B, int L, int* counts, At at) {
  // Works on the medium-pixel counts in place. When more than L consecutive lines are full, the
  // counts alone cannot show where one frame ends, so each line also gets the deviation of its
  // gray values. A flat line gains nothing and a busy one stands out.
  if (lines < 1 || inner < 1 || counts == nullptr) return 0;
  int run = 0;
  bool found = false;
  for (int i = 0; i < lines && !found; ++i) {
    // Full means every inner pixel was medium, so `inner` must come from the same margin the
    // counts were made with. With L = 100, the 101st full line in a row sets `found`.
    run = counts[i] == inner ? run + 1 : 0;
    found = run > L;
  }
  if (!found) return 0;
  (void)T, (void)B;
  // The deviation is added to all lines, not just to the full run, which keeps them comparable. A
  // line of 500 medium pixels, half gray 100 and half 140, has mean 120 and deviation 20, and its
  // count becomes 520; counts may therefore exceed `inner`.
  for (int i = 0; i < lines; ++i) {
    long long sum = 0;
    for (int k = 0; k < inner; ++k) sum += at(i, k);
    const int mean = a.ZudevoduvRoundedValue(static_cast<double>(sum) / inner);
    double sq = 0.0;
    for (int k = 0; k < inner; ++k) sq += double(at(i, k) - mean) * (at(i, k) - mean);
    counts[i] += a.ZudevoduvRoundedValue(std::sqrt(sq / inner));
  }
  return 0;
}

}  // namespace

// Expects the pad to hold gray values already and rowCounts to hold one count per row, made with
// this same margin.
int ZudevoduvAnalysis::ZudevoduvCheckHorizontalRowRankings(unsigned char* pad, int padWidth, int padHeight,
                                                           int margin, int darkThreshold, int brightThreshold,
                                                           int* rowCounts) {
  if (pad == nullptr) return 0;
  const int L = layout::FilmConstantsFor(*this).L;
  return Rankings(*this, padHeight, padWidth - 2 * margin, darkThreshold, brightThreshold, L, rowCounts,
                  [&](int y, int k) { return int(pad[static_cast<std::size_t>(y) * padWidth + margin + k]); });
}

// Column counterpart: the margin is taken off the top and bottom, and a line's pixels lie padWidth
// bytes apart.
int ZudevoduvAnalysis::ZudevoduvCheckVerticalRowRankings(unsigned char* pad, int padWidth, int padHeight, int margin,
                                                         int darkThreshold, int brightThreshold, int* columnCounts) {
  if (pad == nullptr) return 0;
  const int L = layout::FilmConstantsFor(*this).L;
  return Rankings(*this, padWidth, padHeight - 2 * margin, darkThreshold, brightThreshold, L, columnCounts,
                  [&](int x, int k) { return int(pad[static_cast<std::size_t>(margin + k) * padWidth + x]); });
}

// Marks the lines that belong to frames with 1 and the rest with 0. Each run of lines with a
// positive count is split while it is too long, then compared with the nearer nominal length and
// trimmed at either end where the counts support it. The counts are not changed, and the four
// flags come back false.
int ZudevoduvAnalysis::ZudevoduvAssignProjectionStatus(int* c, std::int32_t* status, int n, bool& fa, bool& fb,
                                                       bool& fc, bool& fd, int longLength, int shortLength) {
  fa = fb = fc = fd = false;
  if (c == nullptr || status == nullptr || n < 1 || longLength < 1 || shortLength < 1) return 0;
  // Halfway between the two nominal lengths, rounded up; it separates runs judged as short sides
  // from those judged as long sides. Lengths 150 and 100 give 125.
  const int mid = (longLength + shortLength + 1) / 2;
  for (int i = 0; i < n; ++i) status[i] = c[i] > 0 ? 1 : 0;
  auto mean = [&](int from, int to) {  // rounded mean count of lines from ... to - 1
    if (to <= from) return 0;
    long long s = 0;
    for (int i = from; i < to; ++i) s += c[i];
    return ZudevoduvRoundedValue(static_cast<double>(s) / (to - from));
  };
  int i = 0;
  while (i < n) {
    if (status[i] != 1) {
      ++i;
      continue;
    }
    const int a = i;
    int b = a;
    while (b < n && status[b] == 1) ++b;
    const int len = b - a;
    // A run below half the short length is left as it stands, with status 1 on its lines, since no
    // nominal length fits it.
    if (len <= mid && len < shortLength / 2.0) {
      i = b;
      continue;
    }
    // Such a run holds more than one frame. Its lowest line is set to 0 and the scan restarts at
    // the run's start, so cutting repeats until the pieces fit. With lengths 150 and 100 the limit
    // is 275: a run of 320 whose lowest line is at offset 160 becomes runs of 160 and 159. Each
    // cut clears a line, so the loop ends.
    if (len > longLength + mid) {
      int weakest = a;
      for (int k = a + 1; k < b; ++k)
        if (c[k] < c[weakest]) weakest = k;
      status[weakest] = 0;
      i = a;
      continue;
    }
    // Example with lengths 150 and 100: a run of 160 exceeds 125, so the nominal length is 150 and
    // the excess 10. The window starts 5 lines in and ends 5 lines before the run does. A run
    // shorter than nominal keeps its full extent as the window.
    const int nominal = len <= mid ? shortLength : longLength;
    const int excess = len - nominal;
    int w0 = a, w1 = b;
    if (excess >= 0) {
      w0 = a + (excess + 1) / 2;
      w1 = std::min(w0 + nominal, b);
    }
    // Width of the strip just inside each window end whose mean count is compared with the mean of
    // the lines outside.
    const int spread = 2 * std::abs(excess);
    {  // the window's start
      int jump = 0, pj = -1;
      // Finds the largest step between neighbouring counts in the part outside the window; pj is
      // the line just before that step.
      for (int k = a; k < w0 && k + 1 < n; ++k)
        if (std::abs(c[k] - c[k + 1]) > jump) jump = std::abs(c[k] - c[k + 1]), pj = k;
      const int outMean = mean(a, w0);
      // A zero mean keeps both ratios at 0, so neither the jump test nor the flatness test below
      // can move the window when there is nothing to compare.
      const int inMean = excess == 0 ? 0 : mean(w0, std::min(w0 + spread, n - 1));
      const double jumpRatio = inMean > 0 ? double(jump) / inMean : 0.0;
      const double meanRatio =
          outMean > 0 && inMean > 0 ? double(std::min(outMean, inMean)) / std::max(outMean, inMean) : 0.0;
      if (a > 0) {
        // After a line with count 0 the run's own start is taken. The later test therefore matters
        // where the run begins behind a cut made at a weakest line, whose count is above 0.
        if (jump < std::abs(c[a] - c[a - 1]) || c[a - 1] == 0)
          w0 = a;
        else if (jumpRatio > 1.0 - meanRatio && pj >= 0 && pj < w0)
          w0 = pj;
      } else {
        // The run touches the box's edge, so no line before it can be compared. A step larger than
        // the relative difference of the means moves the start: with means 40 outside and 80
        // inside, the step must exceed 40.
        if (jumpRatio > 1.0 - meanRatio && pj >= 0 && pj < w0) w0 = pj;
        if (jumpRatio < 0.15 && 1.0 - meanRatio < 0.3) w0 = 0;
      }
    }
    {  // the window's end
      int jump = 0, pj = -1;
      // Mirror of the start: here pj is the line just after the step, and as w1 is exclusive, that
      // line falls outside the frame.
      for (int k = std::max(w1, 1); k < b; ++k)
        if (std::abs(c[k] - c[k - 1]) > jump) jump = std::abs(c[k] - c[k - 1]), pj = k;
      const int outMean = mean(w1, b);
      const int inMean = excess == 0 ? 0 : mean(std::max(w1 - spread, 1), w1);
      const double jumpRatio = inMean > 0 ? double(jump) / inMean : 0.0;
      const double meanRatio =
          outMean > 0 && inMean > 0 ? double(std::min(outMean, inMean)) / std::max(outMean, inMean) : 0.0;
      if (b < n) {
        if (jump < std::abs(c[b] - c[b - 1]) || c[b] == 0)
          w1 = b;
        else if (jumpRatio > 1.0 - meanRatio && pj > w1)
          w1 = pj;
      } else {
        if (jumpRatio > 1.0 - meanRatio && pj > w1) w1 = pj;
        if (jumpRatio < 0.15 && 1.0 - meanRatio < 0.3) w1 = n;
      }
    }
    // Keeps the window inside its run and the end from preceding the start, so neighbouring runs
    // are not touched.
    w0 = std::clamp(w0, a, b);
    w1 = std::clamp(w1, w0, b);
    for (int k = a; k < b; ++k) status[k] = k >= w0 && k < w1 ? 1 : 0;
    i = b;
  }
  return 0;
}

// Decides the frame rows and the frame columns of one box separately from their medium-pixel
// counts. The pad must already hold gray values. Returns -1 when a count buffer cannot be
// allocated.
int ZudevoduvAnalysis::ZudevoduvAssignStatusToScratchpadForNegatives(unsigned char* pad, int bw, int bh,
                                                                     std::int32_t* rowStatus,
                                                                     std::int32_t* columnStatus, int T, int B) {
  if (pad == nullptr || rowStatus == nullptr || columnStatus == nullptr || bw < 1 || bh < 1) return 0;
  m_resolution = (m_x_resolution + m_y_resolution + 1) / 2;
  const layout::FilmConstants c = layout::FilmConstantsFor(*this);
  if (c.L < 1 || c.S < 1 || c.M < 1) return 0;
  std::fill(rowStatus, rowStatus + bh, 0);
  std::fill(columnStatus, columnStatus + bw, 0);
  // A box no larger than M in both directions keeps its zeroed status, so the residual map shows
  // no frame for it.
  if (bw <= c.M && bh <= c.M) return 0;
  int rowMargin = 3, columnMargin = 3;
  layout::NegativeBoxMargins(c, bw, bh, rowMargin, columnMargin);
  AnalysisBuffer<int> rows = MakeAnalysisBuffer<int>(static_cast<std::size_t>(bh));
  AnalysisBuffer<int> columns = MakeAnalysisBuffer<int>(static_cast<std::size_t>(bw));
  if (rows == nullptr || columns == nullptr) return -1;
  auto medium = [&](int x, int y) {
    // The dark threshold itself counts as medium, the bright one does not. Pixels outside the
    // region hold 255 and stay out as long as B is at most 255.
    const int v = pad[static_cast<std::size_t>(y) * bw + x];
    return v >= T && v < B;
  };
  // If the margins use up the whole width, the inner loop does not run and the count stays 0.
  for (int y = 0; y < bh; ++y) {
    rows[y] = 0;
    for (int x = rowMargin; x < bw - rowMargin; ++x) rows[y] += medium(x, y) ? 1 : 0;
  }
  // Has to run between counting and the status assignment: it needs the plain counts, and the
  // assignment needs the adjusted ones.
  ZudevoduvCheckHorizontalRowRankings(pad, bw, bh, rowMargin, T, B, rows.get());
  for (int x = 0; x < bw; ++x) {
    columns[x] = 0;
    for (int y = columnMargin; y < bh - columnMargin; ++y) columns[x] += medium(x, y) ? 1 : 0;
  }
  ZudevoduvCheckVerticalRowRankings(pad, bw, bh, columnMargin, T, B, columns.get());
  bool f1, f2, f3, f4;
  ZudevoduvAssignProjectionStatus(rows.get(), rowStatus, bh, f1, f2, f3, f4, c.L, c.S);
  ZudevoduvAssignProjectionStatus(columns.get(), columnStatus, bw, f1, f2, f3, f4, c.L, c.S);
  return 0;
}

// Paints the box black where a frame row crosses a frame column and white elsewhere. One row run
// and four column runs thus give four separate rectangles. The white is written too, so where
// boxes overlap the one written last decides.
int ZudevoduvAnalysis::ZudevoduvWriteStatusToResidualScratchpad(unsigned char* residual, int width, int height,
                                                                int xOffset, int yOffset, int boxWidth, int boxHeight,
                                                                std::int32_t* rowStatus, std::int32_t* columnStatus) {
  if (residual == nullptr || rowStatus == nullptr || columnStatus == nullptr) return 0;
  // The box is clipped to the map, but the status arrays are still indexed from the unclipped
  // offset, so a box starting at -2 reads its status from index 2.
  const int x0 = std::max(xOffset, 0), x1 = std::min(xOffset + boxWidth, width);
  const int y0 = std::max(yOffset, 0), y1 = std::min(yOffset + boxHeight, height);
  for (int y = y0; y < y1; ++y) {
    unsigned char* row = residual + static_cast<std::size_t>(y) * width;
    const bool frameRow = rowStatus[y - yOffset] == 1;
    for (int x = x0; x < x1; ++x)
      row[x] = frameRow && columnStatus[x - xOffset] == 1 ? m_black_label : m_white_label;
  }
  return 0;
}

namespace {

// The gray histogram of polygon region `index`; false when the region or
// the image cannot give one.
bool RegionHistogram(ZudevoduvAnalysis& a, int index, long long* histogram) {
  // Cleared before any check, so a caller that gets false still holds an all-zero histogram.
  std::fill(histogram, histogram + 256, 0LL);
  if (a.m_polygon_regions == nullptr || index < 0 || index >= a.m_number_of_polygon_regions) return false;
  if (a.m_width < 1 || a.m_height < 1 || a.m_gray == nullptr || (a.m_bits_per_pixel != 8 && a.m_bits_per_pixel != 24))
    return false;
  const RegionPolygon* r = a.m_polygon_regions[index];
  if (r == nullptr || r->m_Nvertices < 5 || r->m_Pyrange == nullptr || r->m_Xcoordinates == nullptr) return false;
  for (int y = 0; y < a.m_height; ++y) {
    const unsigned char* row = a.m_gray + static_cast<std::size_t>(y) * a.m_width;
    // m_Pyrange[y] is the end of row y's entries in m_Xcoordinates, and the previous row's value
    // is their start. Entries come in pairs of a first column and an exclusive end column, clipped
    // here to the image.
    for (int k = y == 0 ? 0 : r->m_Pyrange[y - 1]; k + 1 < r->m_Pyrange[y]; k += 2)
      for (int x = std::max(r->m_Xcoordinates[k], 0); x < std::min(r->m_Xcoordinates[k + 1], a.m_width); ++x)
        ++histogram[row[x]];
  }
  return true;
}

// sqrt(Σ (v − m)² / count) / 256 about the rounded mean of bins from ... 255;
// 0.0 for an empty histogram.
double Spread(ZudevoduvAnalysis& a, const long long* h, int from) {
  long long count = 0, sum = 0;
  for (int v = from; v < 256; ++v) count += h[v], sum += h[v] * v;
  if (count < 1) return 0.0;
  const int m = a.ZudevoduvRoundedValue(static_cast<double>(sum) / count);
  double sq = 0.0;
  for (int v = from; v < 256; ++v) sq += static_cast<double>(h[v]) * (v - m) * (v - m);
  // The factor is 1 / 256. A region half gray 64 and half gray 192 has mean 128 and deviation 64,
  // which gives 0.25.
  return std::sqrt(sq / count) * 0.00390625;
}

}  // namespace

// The return value is 0 even when no histogram could be made; the spread is then 0.0, which reads
// the same as a perfectly flat region.
int ZudevoduvAnalysis::ZudevoduvComputePolygonRegionPctStd(int index, double& spread) {
  spread = 0.0;
  long long h[256];
  if (RegionHistogram(*this, index, h)) spread = Spread(*this, h, 0);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvComputeNonblackPolygonRegionPctStd(int index, int darkThreshold, double& spread,
                                                                   double& nonDarkShare) {
  spread = 0.0;
  nonDarkShare = 0.0;
  long long h[256];
  if (!RegionHistogram(*this, index, h)) return 0;
  // The first bin kept is the dark threshold, but never above 64: a threshold of 40 drops grays 0
  // to 39, one of 90 drops 0 to 63.
  const int from = std::clamp(std::min(darkThreshold, 64), 0, 256);
  long long all = 0, kept = 0;
  // The share is taken over all pixels of the region, while the spread below uses the kept bins
  // alone.
  for (int v = 0; v < 256; ++v) all += h[v], kept += v >= from ? h[v] : 0;
  spread = Spread(*this, h, from);
  if (all > 0) nonDarkShare = static_cast<double>(kept) / all;
  return 0;
}

// Extends frames that came out too short so that they line up with neighbours of about nominal
// size. Regions are changed in place and in index order, so later ones are compared with
// neighbours already extended.
int ZudevoduvAnalysis::ZudevoduvAlignNegativesRegions() {
  const double D24 = m_resolution * 0.9645669153543308, D36 = m_resolution * 1.4468503937007875;
  RegionPolygon** r = m_polygon_regions;
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    const int w = r[i]->m_Xmax - r[i]->m_Xmin, h = r[i]->m_Ymax - r[i]->m_Ymin;
    if (w < 1 || h < 1) continue;
    bool changed = false;
    // One axis: x when `alongX`, with its nominal length.
    auto align = [&](bool alongX, double nominal) {
      int& lo = alongX ? r[i]->m_Xmin : r[i]->m_Ymin;
      int& hi = alongX ? r[i]->m_Xmax : r[i]->m_Ymax;
      const int side = hi - lo;
      if (side >= nominal) return;
      // The overlap is measured against the interval as it was on entry, so a region extended by
      // one neighbour does not thereby reach further ones.
      const int lo0 = lo, hi0 = hi;
      for (int j = 0; j < m_number_of_polygon_regions; ++j) {
        if (j == i) continue;
        const int jl = alongX ? r[j]->m_Xmin : r[j]->m_Ymin, jh = alongX ? r[j]->m_Xmax : r[j]->m_Ymax;
        const int overlap = std::min(hi0, jh) - std::max(lo0, jl);
        if (overlap < 1) continue;
        const double extent = jh - jl;
        // The shorter the side, the less overlap it needs. With nominal 289 and side 250 the ratio
        // is about 0.865, so the overlap must exceed about 216 pixels. The neighbour's own extent
        // must also be within a factor 1.2 of nominal, so a merged or broken box is not copied.
        if (side / nominal < static_cast<double>(overlap) / side && extent / nominal <= 1.2 &&
            nominal / extent <= 1.2) {
          lo = std::min(lo, jl);
          hi = std::max(hi, jh);
          changed = changed || lo != lo0 || hi != hi0;
        }
      }
    };
    // Fixed before either axis is changed, so extending the first side cannot swap the roles for
    // the second call. A square treats x as its short side.
    const bool shortIsX = w <= h;
    align(shortIsX, D24);
    align(!shortIsX, D36);
    // The box has changed but the outline has not; the polygon is rebuilt as a rectangle from the
    // new box so that both agree.
    if (changed &&
        ZudevoduvRectangularizePolygonRegionFromBBox(r, i, r[i]->m_Xmin, r[i]->m_Xmax, r[i]->m_Ymin, r[i]->m_Ymax) != 0)
      return -1;
  }
  return 0;
}

namespace {

// Removes the candidate far from all others when it is blank.
int RemoveIsolatedFrame(ZudevoduvAnalysis& a, int T, double A) {
  const int n = a.m_number_of_polygon_regions;
  // With two candidates both have the same gap, so neither could be called isolated.
  if (n < 3) return 0;
  RegionPolygon** r = a.m_polygon_regions;
  AnalysisBuffer<int> gap = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  if (gap == nullptr) return -1;
  for (int i = 0; i < n; ++i) {
    gap[i] = a.m_width + a.m_height;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      // Distance along each axis, 0 where the boxes overlap or touch on it. The two are added, and
      // each candidate keeps the sum to its nearest neighbour.
      const int gx = std::max({0, r[j]->m_Xmin - r[i]->m_Xmax, r[i]->m_Xmin - r[j]->m_Xmax});
      const int gy = std::max({0, r[j]->m_Ymin - r[i]->m_Ymax, r[i]->m_Ymin - r[j]->m_Ymax});
      gap[i] = std::min(gap[i], gx + gy);
    }
  }
  int isolated = 0;
  for (int i = 1; i < n; ++i)
    if (gap[i] > gap[isolated]) isolated = i;
  if (gap[isolated] <= 0) isolated = 0;
  const int g1 = gap[isolated];
  int g2 = 0;
  for (int i = 0; i < n; ++i)
    if (i != isolated) g2 = std::max(g2, gap[i]);
  // Only a candidate at least five times further from the rest than any
  // other is isolated; no frame of an evenly spaced strip is, whatever its
  // size. An isolated candidate goes when it is flat, or, when only the
  // holder's dark pixels in it make it look busy, when its non-dark part is
  // flat and it is off the nominal size or lies very far out.
  if (5LL * g2 > g1) return 0;
  double spread = 0.0;
  a.ZudevoduvComputePolygonRegionPctStd(isolated, spread);
  bool remove = spread <= 0.1;
  if (!remove) {
    double share = 0.0;
    a.ZudevoduvComputeNonblackPolygonRegionPctStd(isolated, T, spread, share);
    // Relative size difference in steps of a tenth, rounded: 4% off gives 0, 6% off gives 1, so
    // the size test starts at about 5%.
    const int deviation = A > 0.0 ? a.ZudevoduvRoundedValue(std::fabs(r[isolated]->m_Sizeinpixels - A) / A / 0.1) : 0;
    remove = spread <= 0.1 && share >= 0.5 && (deviation >= 1 || g1 >= 10LL * g2);
  }
  if (remove) RegionPolygon::Remove(r, isolated, a.m_number_of_polygon_regions);
  return 0;
}

}  // namespace

// Runs the search in two traces: the first boxes the medium areas, the second picks the frames out
// of the residual map built from those boxes. Returns 0 also when the input cannot be prepared or
// no frame remains, and a negative value on failure.
int ZudevoduvAnalysis::ZudevoduvFindNegatives() {
  if (!layout::PrepareFilmInput(*this)) return 0;
  const layout::FilmConstants c = layout::FilmConstantsFor(*this);
  if (c.L < 1 || c.S < 1 || c.M < 1) return 0;
  int smoothed[256];
  int hi = 0;
  const int peak = layout::DarkPeak(*this, smoothed, hi);
  if (peak != 0) return peak;
  const int T = layout::NegativeDarkThreshold(smoothed, hi);

  // Releases the region list on each return from here on, success included. The final call's
  // result is evaluated before the destructor runs, so the regions still exist while it works.
  struct ListGuard {
    ZudevoduvAnalysis& a;
    ~ListGuard() { layout::ReleasePolygons(a); }
  } guard{*this};
  // Film whose rebates show is cut at its own base, between its holes.
  if (const int rebates = layout::FindRebateStripFrames(*this); rebates != 0) return rebates < 0 ? -1 : 0;
  const std::size_t pixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
  AnalysisBuffer<unsigned char> residual;
  {
    layout::FilmMaps maps;
    if (maps.Make(*this, T) != 0) return -1;
    // Works on the map before the bright pixels are turned white, so its black-line counts see the
    // map as it was first made.
    if (ZudevoduvCleanUpBlackScratchpadForNegatives(maps.work.get(), T, m_width, m_height, m_gray, c.L) != 0)
      return -1;
    if (layout::DarkRegionsToHoles(*this, maps.dark.get(), maps.work.get()) != 0) return -1;
    const int B = layout::BrightThreshold(*this, smoothed, T, c.A);
    // With dark areas handled above, whitening the bright pixels leaves the medium ones for the
    // trace.
    for (std::size_t i = 0; i < pixels; ++i)
      if (m_gray[i] >= B) maps.work[i] = m_white_label;
    maps.dark.reset();
    if (layout::TraceCandidateBoxes(*this, maps.work.get()) != 0) return -1;
    maps.work.reset();

    residual = MakeAnalysisBuffer<unsigned char>(pixels);
    if (residual == nullptr) return -1;
    std::fill(residual.get(), residual.get() + pixels, m_white_label);
    for (int i = 0; i < m_number_of_polygon_regions; ++i) {
      const RegionPolygon& r = *m_polygon_regions[i];
      const int bw = r.m_Xmax - r.m_Xmin, bh = r.m_Ymax - r.m_Ymin;
      if (bw < 1 || bh < 1) continue;
      const std::size_t n = static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh);
      AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(n);
      AnalysisBuffer<std::int32_t> rows = MakeAnalysisBuffer<std::int32_t>(static_cast<std::size_t>(bh));
      AnalysisBuffer<std::int32_t> columns = MakeAnalysisBuffer<std::int32_t>(static_cast<std::size_t>(bw));
      if (pad == nullptr || rows == nullptr || columns == nullptr) return -1;
      // The pad passes through three states: all white, then black inside the region's scan-line
      // segments, then gray values there and 255 outside. The fill must come first because the
      // segments write just the region's own pixels.
      std::fill(pad.get(), pad.get() + n, m_white_label);
      // The status arrays start at 0 because the assignment returns early on some input without
      // writing them, and 0 means no frame.
      std::fill(rows.get(), rows.get() + bh, 0);
      std::fill(columns.get(), columns.get() + bw, 0);
      ZudevoduvWriteToScratchpadFromScanLineSegments(pad.get(), r.m_Pyrange, r.m_Xcoordinates, bw, bh, r.m_Xmin,
                                                     r.m_Ymin, m_black_label);
      ZudevoduvSubstituteMapValuesIntoOffsetScratchpad(m_gray, m_width, m_height, pad.get(), r.m_Xmin, r.m_Ymin, bw,
                                                       bh);
      if (ZudevoduvAssignStatusToScratchpadForNegatives(pad.get(), bw, bh, rows.get(), columns.get(), T, B) != 0)
        return -1;
      ZudevoduvWriteStatusToResidualScratchpad(residual.get(), m_width, m_height, r.m_Xmin, r.m_Ymin, bw, bh,
                                               rows.get(), columns.get());
    }
    // The boxes have been transferred to the residual map; the list is emptied before the second
    // trace builds the frame candidates.
    layout::ReleasePolygons(*this);
  }
  if (layout::TraceCandidateBoxes(*this, residual.get()) != 0) return -1;
  residual.reset();
  for (int i = 0; i < m_number_of_polygon_regions; ++i) m_polygon_regions[i]->m_Photoprobability = 1.0;
  layout::RemoveSmallCandidates(*this, c.minimumArea);
  if (layout::ResolveOverlaps(*this, c.A) != 0) return -1;
  const int lattice = ZudevoduvRationalizeNegativeRegions(c.S, c.L);
  if (lattice < 0) return lattice;
  layout::RemoveLowScores(*this, c.A);
  if (layout::RemoveEmptyHoles(*this) != 0) return -1;
  if (RemoveIsolatedFrame(*this, T, c.A) != 0) return -1;
  // A stricter limit than the first pass, four times the minimum area, applied once overlaps, the
  // lattice and the removals have settled the candidates.
  layout::RemoveSmallCandidates(*this, 4 * c.minimumArea);
  if (m_number_of_polygon_regions < 1) return 0;
  // Runs after the last removal, so a rejected candidate cannot serve as the neighbour a frame is
  // extended to.
  if (ZudevoduvAlignNegativesRegions() != 0) return -1;
  if (ZudevoduvOrganizeNegatives() != 0) return -1;
  return ZudevoduvSlidesNegativesPerformRegionalization();
}
