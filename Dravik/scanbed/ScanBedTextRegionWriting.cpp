// The text region of a starting row and its legitimate rows, written into an
// output pad: the row bands, the smears that join consecutive rows, the rows
// dropped from the first pair that does not join, then growth, column cuts,
// expansion into whitespace and the fill turned into data.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"

namespace {

// Row-major index into a pad. The widening comes before the product, so a large pad does not
// overflow int; x and y must already be inside the pad, as a negative value would wrap to a huge
// index.
std::size_t At(int x, int y, int width) { return static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x); }

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

}  // namespace

// Labels the row's band pixel by pixel: source ink becomes dataLabel and the rest of the band
// secondLabel, the fill. Pixels outside the band keep their labels, so rows can be added to one
// pad in turn.
int ScanBedAnalysis::WriteTextRowToScratchpad(DIRECTIONAL_STATUS* row, unsigned char* source, unsigned char* output,
                                              int width, int height, double slope) {
  if (row == nullptr || source == nullptr || output == nullptr) return 0;
  const int result = VisitRowBand(row, width, height, slope, [&](int x, int y, int) {
    const std::size_t i = At(x, y, width);
    output[i] = source[i] == dataLabel ? dataLabel : secondLabel;
  });
  if (result == -1) return status = -1;
  return 0;
}

// Clears the whole band, ink and fill alike, including what a neighbouring row or a smear wrote
// inside it.
int ScanBedAnalysis::ScrubTextRowFromScratchpad(DIRECTIONAL_STATUS* row, unsigned char* pad, int width, int height,
                                                double slope) {
  if (row == nullptr || pad == nullptr) return 0;
  const int result =
      VisitRowBand(row, width, height, slope, [&](int x, int y, int) { pad[At(x, y, width)] = clearLabel; });
  if (result == -1) return status = -1;
  return 0;
}

// Joins two rows by filling between them along paths at right angles to the text. The lower row
// must be the one with the smaller across coordinates, since each path runs from its start to the
// end of the upper one. Both rows must already be in the output, because the paths look for
// labelled pixels there. One path that is long enough sets joined.
int ScanBedAnalysis::SmearTogetherConsecutiveRows(DIRECTIONAL_STATUS* lower, DIRECTIONAL_STATUS* upper,
                                                  unsigned char* source, unsigned char* output, int width, int height,
                                                  double slope, bool& joined) {
  joined = false;
  if (lower == nullptr || upper == nullptr || source == nullptr || output == nullptr || width < 1 || height < 1)
    return 0;
  const bool vertical = lower->IsVertical();
  // Along is x for horizontal rows and y for vertical ones; across the other.
  const int along = vertical ? height : width, across = vertical ? width : height;
  const int64_t lowerStart = vertical ? lower->xstart : lower->ystart;
  const int64_t lowerEnd = vertical ? lower->xend : lower->yend;
  const int64_t upperStart = vertical ? upper->xstart : upper->ystart;
  const int64_t upperEnd = vertical ? upper->xend : upper->yend;
  // The gap plus the mean thickness, rounded up, so that a path through one row alone normally
  // falls short. With a lower end of 40, an upper start of 50 and thicknesses 20 and 21 it is 10 +
  // 21 = 31. Overlapping rows make the gap negative, hence the floor of 3.
  const int64_t minimumRun =
      std::max<int64_t>(upperStart - lowerEnd + (static_cast<int64_t>(lower->thickness) + upper->thickness + 1) / 2, 3);
  // The upper row's extent along, moved onto the lower row's line: a row d
  // further across starts slope·d later along (earlier for vertical rows).
  const double shift = (vertical ? -slope : slope) * static_cast<double>(upperStart - lowerStart);
  const double lowAlong =
      std::max<double>(vertical ? lower->ystart : lower->xstart, (vertical ? upper->ystart : upper->xstart) + shift);
  const double highAlong =
      std::min<double>(vertical ? lower->yend : lower->xend, (vertical ? upper->yend : upper->xend) + shift);
  const int from = std::max(RoundedValue(lowAlong), 0);
  const int to = std::min(RoundedValue(highAlong), along);
  // Rows that share no stretch along the text stay unjoined.
  if (from >= to) return 0;
  const int64_t reach = upperEnd - lowerStart;
  // Across position c of the path at along position a, and the pixel there.
  const double lean = vertical ? slope : -slope;
  // The row's across start counts as its position at along 0, so the line is advanced to the first
  // path here: start 100, slope 0.02 and from 50 give 101.
  double base = static_cast<double>(lowerStart) + (vertical ? -slope : slope) * from;
  for (int a = from; a < to; ++a, base += vertical ? -slope : slope) {
    const int c0 = RoundedValue(base);
    const int top = std::max(c0, 0);
    const int bottom = ClampToInt(std::min<int64_t>(static_cast<int64_t>(c0) + reach, across));
    if (top >= bottom) continue;
    // Only the along position needs a check, as c is kept within the pad by top and bottom. A
    // leaning path can leave the pad sideways; i is then left unset and must not be used.
    auto pixel = [&](int c, std::size_t& i) {
      const int64_t p = RoundedValue(a + lean * (c - top));
      if (p < 0 || p >= along) return false;
      i = vertical ? At(c, static_cast<int>(p), width) : At(static_cast<int>(p), c, width);
      return true;
    };
    std::size_t i = 0;
    int first = bottom;
    for (int c = top; c < bottom; ++c)
      if (pixel(c, i) && output[i] != clearLabel) {
        first = c;
        break;
      }
    int last = top;
    for (int c = bottom - 1; c >= top; --c)
      if (pixel(c, i) && output[i] != clearLabel) {
        last = c + 1;
        break;
      }
    // A path that met no label still has first at bottom and last at top, so the difference is
    // negative and it is skipped here.
    if (static_cast<int64_t>(last) - first < minimumRun) continue;
    for (int c = first; c < last; ++c)
      if (pixel(c, i)) output[i] = source[i] == dataLabel ? dataLabel : secondLabel;
    joined = true;
  }
  return 0;
}

// Returns 0 with the output untouched when nRows is 0. Otherwise the three counts are updated to
// the rows kept, and the starting row is never dropped. A return of -1 can leave the output partly
// written.
int ScanBedAnalysis::WriteTextRegionToScratchpadFromLegitimateRows(DIRECTIONAL_STATUS* start, DIRECTIONAL_STATUS* above,
                                                                   DIRECTIONAL_STATUS* below, int& nAbove, int& nBelow,
                                                                   int& nRows, unsigned char* source,
                                                                   unsigned char* output, int width, int height,
                                                                   double slope) {
  if (nRows == 0) return 0;
  if (start == nullptr || source == nullptr || output == nullptr || width < 1 || height < 1) return 0;
  if (above == nullptr || nAbove < 0) nAbove = 0;
  if (below == nullptr || nBelow < 0) nBelow = 0;

  status = ClearScratchpad(output, width, height);
  // All rows are written before any pair is joined, because a smear needs both of its rows in the
  // output.
  if ((status = WriteTextRowToScratchpad(start, source, output, width, height, slope)) == -1) return -1;
  for (int k = 0; k < nAbove; ++k)
    if ((status = WriteTextRowToScratchpad(&above[k], source, output, width, height, slope)) == -1) return -1;
  for (int k = 0; k < nBelow; ++k)
    if ((status = WriteTextRowToScratchpad(&below[k], source, output, width, height, slope)) == -1) return -1;

  // Each side is joined outward pair by pair; from the first pair that does
  // not join, the rest of that side is dropped.
  auto joinSide = [&](DIRECTIONAL_STATUS* rows, int& count, bool isAbove) {
    for (int k = 0; k < count; ++k) {
      DIRECTIONAL_STATUS* inner = k == 0 ? start : &rows[k - 1];
      DIRECTIONAL_STATUS* outer = &rows[k];
      bool joined = false;
      // Above rows lie at larger across coordinates than the start and below rows at smaller ones,
      // so the inner row is passed first on one side and second on the other.
      status = isAbove ? SmearTogetherConsecutiveRows(inner, outer, source, output, width, height, slope, joined)
                       : SmearTogetherConsecutiveRows(outer, inner, source, output, width, height, slope, joined);
      if (status == -1) return -1;
      if (joined) continue;
      // With five rows and the pair at k = 2 failing, rows 2, 3 and 4 are cleared and the count
      // becomes 2. A failure at k = 0 empties the side.
      for (int d = k; d < count; ++d)
        if ((status = ScrubTextRowFromScratchpad(&rows[d], output, width, height, slope)) == -1) return -1;
      count = k;
      break;
    }
    return 0;
  };
  if (joinSide(above, nAbove, true) == -1) return -1;
  if (joinSide(below, nBelow, false) == -1) return -1;
  // Recounted before the measurements below, so that dropped rows do not enter the mean thickness
  // and gap.
  nRows = nAbove + nBelow + 1;

  int expansion = 0;
  status = DetermineOptimumExpansionThickness(expansion, start, above, below, nAbove, nBelow, nRows, source, width,
                                              height, slope);
  if (status == -1) return -1;
  // An expansion below 1 leaves the output as it is.
  if ((status = GrowAscendersAndDescendersOfTextRegion(expansion, source, output, width, height)) == -1) return -1;
  double meanThickness = 0.0, meanGap = 0.0;
  status = DetermineMeanThicknessAndMeanGap(start, above, below, nAbove, nBelow, nRows, meanThickness, meanGap);
  if (nRows > 1) {
    // Here the output pad comes before the source, the reverse of the other calls. A single row
    // skips this step.
    status =
        CheckScratchpadForColumnDelimiters(start, output, source, width, height, slope, meanThickness, meanGap, nRows);
    if (status == -1) return -1;
  }
  status = ExpandTextRegionIntoWhitespace(source, output, width, height);
  // Must come last: the steps before it still write secondLabel, and afterwards fill and ink can
  // no longer be told apart in the output.
  status = ConvertScratchpad(secondLabel, dataLabel, output, width, height);
  return 0;
}
