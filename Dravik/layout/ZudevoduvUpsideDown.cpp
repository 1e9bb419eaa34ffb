// After a document zoning: the text rows of every text region profiled
// along the reading direction, the ink on the two sides of each row's body
// compared, and from the votes of all rows the page turned round when its
// text reads the other way; text regions whose rows are all large become
// drawings. Nothing in the zoning runs this; a caller may.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Dravik/layout/ProgenyLines.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/TextLineVotes.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// A region box smaller than this neither counts as text to test nor votes.
constexpr long long kMinVotingArea = 2250;
constexpr int kMinResolution = 15;
constexpr int kFeatures = mapkit::kTextLineComparisons;
constexpr int kLevels = 6;

// The twelve before/after pairs of a row: body, core, edge, sharp edge,
// each as sum, transitions, maximum.
void Features(const ProgenyTextRow& row, float before[kFeatures], float after[kFeatures]) {
  for (int s = 0; s < kProgenySplits; ++s) {
    const ProgenySplitSides& d = row.sides[s];
    before[3 * s] = d.beforeSum, after[3 * s] = d.afterSum;
    before[3 * s + 1] = d.beforeTransitions, after[3 * s + 1] = d.afterTransitions;
    before[3 * s + 2] = d.beforeMaximum, after[3 * s + 2] = d.afterMaximum;
  }
}

bool Bit(const unsigned char* mask, int bytesPerRow, int x, int y) {
  return (mask[static_cast<std::size_t>(y) * bytesPerRow + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}
void SetBit(unsigned char* mask, int bytesPerRow, int x, int y) {
  mask[static_cast<std::size_t>(y) * bytesPerRow + (x >> 3)] |= static_cast<unsigned char>(0x80 >> (x & 7));
}

}  // namespace

float ZudevoduvAnalysis::MinRatioOfPctBlackPixelsMiddleThirdTitle(PROJECTION_LINE_PROGENY* lines, int from, int to) {
  return ProgenyMinRatioOfPctBlackPixelsMiddleThird(lines, from, to);
}

int ZudevoduvAnalysis::ZudevoduvDetermineIfUpsideDownAndFindLargeText() {
  if (m_full_regions == nullptr || m_number_of_full_regions < 1) return 0;
  long long largest = 0;
  for (int i = 0; i < m_number_of_full_regions; ++i) {
    const RegionFull& r = *m_full_regions[i];
    if (r.m_Regiontype != FULL_TEXT) continue;
    const long long area = static_cast<long long>(r.m_Xmax - r.m_Xmin) * (r.m_Ymax - r.m_Ymin);
    if (area > largest) largest = area;
  }
  if (largest < kMinVotingArea) return 0;
  if (m_resolution < kMinResolution) return -16;

  mapkit::TextLineVote vote;
  const double t = std::tan(m_Skew);
  const bool portrait = m_orientation == 0;
  for (int i = 0; i < m_number_of_full_regions; ++i) {
    RegionFull& r = *m_full_regions[i];
    if (r.m_Regiontype != FULL_TEXT) continue;
    const int left = r.m_Xmin, top = r.m_Ymin;
    const int w = r.m_Xmax - r.m_Xmin, h = r.m_Ymax - r.m_Ymin;

    // The lines' constants over the box corners: y − t·x for lines along
    // the rows, x + t·y for lines along the columns.
    double least = 0.0, greatest = 0.0;
    for (int c = 0; c < 4; ++c) {
      const double x = (c & 1) ? r.m_Xmax : r.m_Xmin, y = (c & 2) ? r.m_Ymax : r.m_Ymin;
      const double k = portrait ? y - t * x : x + t * y;
      if (c == 0 || k < least) least = k;
      if (c == 0 || k > greatest) greatest = k;
    }
    const int lo = ZudevoduvRoundedValue(least), hi = ZudevoduvRoundedValue(greatest);
    if (hi <= lo) return -14;
    const int nLines = hi - lo;

    // Region and black masks, one bit a box pixel, most significant first;
    // only pixels inside the image and the box are ever set.
    const int bw = w > 0 ? (w + 7) / 8 : 0;
    const std::size_t maskBytes = static_cast<std::size_t>(bw) * (h > 0 ? h : 0);
    AnalysisBuffer<unsigned char> regionMask = MakeAnalysisBuffer<unsigned char>(maskBytes > 0 ? maskBytes : 1);
    if (!regionMask) return -1;
    std::memset(regionMask.get(), 0, maskBytes > 0 ? maskBytes : 1);
    const int rowFrom = top > 0 ? top : 0, rowTo = r.m_Ymax < m_height ? r.m_Ymax : m_height;
    const int colFrom = left > 0 ? left : 0, colTo = r.m_Xmax < m_width ? r.m_Xmax : m_width;
    if (r.m_Pyrange != nullptr && r.m_Xcoordinates != nullptr) {
      for (int y = rowFrom; y < rowTo; ++y) {
        const int first = y == 0 ? 0 : r.m_Pyrange[y - 1];
        for (int k = first < 0 ? 0 : first; k + 1 < r.m_Pyrange[y] && k + 1 < r.m_Nxcoordinates; k += 2) {
          const int x0 = r.m_Xcoordinates[k] > colFrom ? r.m_Xcoordinates[k] : colFrom;
          const int x1 = r.m_Xcoordinates[k + 1] < colTo ? r.m_Xcoordinates[k + 1] : colTo;
          for (int x = x0; x < x1; ++x) SetBit(regionMask.get(), bw, x - left, y - top);
        }
      }
    }
    if (m_bits_per_pixel != 24) return 0;
    AnalysisBuffer<unsigned char> blackMask = MakeAnalysisBuffer<unsigned char>(maskBytes > 0 ? maskBytes : 1);
    if (!blackMask) return -1;
    std::memset(blackMask.get(), 0, maskBytes > 0 ? maskBytes : 1);
    if (m_gray != nullptr)
      for (int y = rowFrom; y < rowTo; ++y)
        for (int x = colFrom; x < colTo; ++x)
          if (m_gray[static_cast<std::size_t>(y) * m_width + x] < m_gray_threshold)
            SetBit(blackMask.get(), bw, x - left, y - top);

    // Where line 0 crosses each box column (rows) or box row (columns),
    // carried along as a running position; line k lies k further on.
    const int along = portrait ? w : h;
    const int n = along > 0 ? along : 0;
    AnalysisBuffer<int> firsts = MakeAnalysisBuffer<int>(n > 0 ? n : 1);
    AnalysisBuffer<unsigned char> states = MakeAnalysisBuffer<unsigned char>(n > 0 ? n : 1);
    AnalysisBuffer<PROJECTION_LINE_PROGENY> lines = MakeAnalysisBuffer<PROJECTION_LINE_PROGENY>(nLines);
    if (!firsts || !states || !lines) return -1;
    double position = portrait ? t * left + lo + 0.5 + 0.5 * t : lo + 0.5 - t * top - 0.5 * t;
    for (int j = 0; j < n; ++j) {
      firsts[j] = static_cast<int>(position);
      position += portrait ? t : -t;
    }
    for (int k = 0; k < nLines; ++k) {
      for (int j = 0; j < n; ++j) {
        // (bx, by): the box pixel line k visits at step j.
        const int bx = portrait ? j : firsts[j] + k - left;
        const int by = portrait ? firsts[j] + k - top : j;
        unsigned char s = 0;
        if (bx >= 0 && bx < w && by >= 0 && by < h && Bit(regionMask.get(), bw, bx, by))
          s = Bit(blackMask.get(), bw, bx, by) ? 2 : 1;
        states[j] = s;
      }
      FillProgenyLine(states.get(), n, m_resolution, lines[k]);
    }

    // The lowest level, from 0.01 up by 0.01, at which every long row has
    // a clean middle third; the sixth when none has.
    float level = 0.01f;
    int counted = 0;
    for (int step = 0; step < kLevels; ++step) {
      if (step > 0) level += 0.01f;
      bool clean = true;
      counted = CountProgenyRows(lines.get(), nLines, level, clean);
      if (clean) break;
    }
    AnalysisBuffer<ProgenyTextRow> rows;
    if (counted > 0) {
      rows = MakeAnalysisBuffer<ProgenyTextRow>(static_cast<std::size_t>(counted));
      if (!rows) return -1;
    }
    if (FillProgenyRows(lines.get(), nLines, level, rows.get(), counted) != counted) return -13;

    // Large text: no split row, and every clean row 20 points or more.
    bool split = false;
    int clean = 0, large = 0;
    for (int k = 0; k < counted; ++k) {
      if (rows[k].rowClass == kSplitRow) split = true;
      if (rows[k].rowClass != kCleanRow) continue;
      ++clean;
      int size = static_cast<int>(static_cast<float>(rows[k].length) / static_cast<float>(m_resolution) * 93.36f);
      if (size % 2 != 0) ++size;
      if (size >= 20) ++large;
    }
    const bool largeText = !split && clean > 0 && large == clean;
    if (largeText) {
      r.m_Regiontype = FULL_DRAWING;
      r.m_Regionmodality = 2;
    }

    if (!largeText && static_cast<long long>(w) * h < kMinVotingArea) continue;
    for (int k = 0; k < counted; ++k) {
      const ProgenyTextRow& row = rows[k];
      if (row.rowClass == kShortRow) continue;
      const int weight = row.rowClass == kCleanRow ? row.width : row.width / 2;
      float before[kFeatures], after[kFeatures];
      Features(row, before, after);
      vote.Add(weight, before, after);
    }
  }

  // The decision: whether the ink lies before the bodies (as it does for
  // upright type, with its capitals and ascenders) or after them.
  m_orientation = mapkit::DecideTextLineOrientation(vote, m_orientation);
  return 0;
}
