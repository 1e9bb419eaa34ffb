// Horizontal and vertical rules: thin bilevel regions whose ink runs evenly
// along their skew are rules or pieces of rules. Each rule is stretched
// along its direction across the bed, the pieces on that band between the
// nearest obstacles join it, and the rule takes the band trimmed to their
// span; it becomes a drawing where it is large enough and carries the rule
// mark (`blackAndWhite` 2).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::HasShapeGeometry;
using scanbed_detail::ShapedOutline;

namespace {


// These types can enter the candidate set of stage 1. A region of another type, such as
// BACKGROUND, is left out as a piece but can still block a rule as an obstacle in stage 2.
bool MayBeLinePiece(SCANBED_REGION_TYPE type) {
  return type == JUNK || type == TEXT || type == DRAWING || type == HANDWRITING || type == EQUATION;
}

// The first start and last end of a region's segments on row y (0, 0 for
// none).
void RowExtent(const int* rowEnds, const int* xValues, int y, int& first, int& last) {
  first = last = 0;
  if (rowEnds == nullptr || xValues == nullptr) return;
  // rowEnds holds running end indices into xValues, so a row begins where the one above ended and
  // row 0 begins at index 0.
  const int from = y == 0 ? 0 : rowEnds[y - 1], to = rowEnds[y];
  if (to - from < 2) return;
  first = xValues[from];
  // Values come in start and end pairs, and an odd trailing value is ignored: with from 4 and to
  // 9, five values round down to four and the last end is xValues[7].
  last = xValues[from + ((to - from) & ~1) - 1];
}

// Per-region working state of the rule search.
struct RuleState {
  // A rule is also a candidate. The `horizontal` flag has meaning for rules, while `obstacle` and
  // `inBand` are rewritten for each rule that stage 2 handles.
  AnalysisBuffer<unsigned char> candidate, rule, horizontal, obstacle, inBand;
  // Extents in the region's turned axes, where u = x + t * y and v = y - t * x for the tangent t
  // of its skew. Stage 1 fills them and stage 2 builds the band from them.
  AnalysisBuffer<double> uMin, uMax, vMin, vMax;
  // Makes one entry per region and gives it a starting value, so entries that stage 1 skips still
  // read as no candidate and no rule. False means that at least one buffer could not be had.
  bool Allocate(int n) {
    const std::size_t s = static_cast<std::size_t>(n);
    candidate = MakeAnalysisBuffer<unsigned char>(s);
    rule = MakeAnalysisBuffer<unsigned char>(s);
    horizontal = MakeAnalysisBuffer<unsigned char>(s);
    obstacle = MakeAnalysisBuffer<unsigned char>(s);
    inBand = MakeAnalysisBuffer<unsigned char>(s);
    uMin = MakeAnalysisBuffer<double>(s);
    uMax = MakeAnalysisBuffer<double>(s);
    vMin = MakeAnalysisBuffer<double>(s);
    vMax = MakeAnalysisBuffer<double>(s);
    if (!candidate || !rule || !horizontal || !obstacle || !inBand || !uMin || !uMax || !vMin || !vMax) return false;
    for (unsigned char* f : {candidate.get(), rule.get(), obstacle.get(), inBand.get()}) std::fill(f, f + s, 0);
    std::fill(horizontal.get(), horizontal.get() + s, 1);
    std::fill(uMin.get(), uMin.get() + s, 0.0);
    std::fill(uMax.get(), uMax.get() + s, 0.0);
    std::fill(vMin.get(), vMin.get() + s, 0.0);
    std::fill(vMax.get(), vMax.get() + s, 0.0);
    return true;
  }
};

}  // namespace

// Mean step in ink between neighbouring profile lines, used as a measure of evenness. Ink counts
// 4, 4, 5, 5 give 1 / 3 = 0.33. With fewer than two lines the mean stays 0, which the rule search
// takes as even.
int ScanBedAnalysis::CalculateMeanBlackPixelDifferenceInProjectionArray(PROJECTION_LINE* lines, int n, double& mean) {
  mean = 0.0;
  if (lines == nullptr || n < 2) return 0;
  double sum = 0.0;
  for (int j = 1; j < n; ++j) sum += std::abs(lines[j].nblackpixels - lines[j - 1].nblackpixels);
  mean = sum / (n - 1);
  return 0;
}

// Counts the pixels that two regions share and finds their box, row by row over the rows both
// cover. The limits come back with exclusive upper ends; without a shared pixel they are all 0 and
// `overlap` is false. Returns -1 when memory runs out.
int ScanBedAnalysis::FindLimitsOfScanLineSegmentedRegionsOverlap(int* rowEndsA, int* xValuesA, int /*xMinA*/,
                                                                 int xMaxA, int yMinA, int yMaxA, int* rowEndsB,
                                                                 int* xValuesB, int /*xMinB*/, int xMaxB, int yMinB,
                                                                 int yMaxB, bool& overlap, int& count, int& xlo,
                                                                 int& xhi, int& ylo, int& yhi) {
  overlap = false;
  count = xlo = xhi = ylo = yhi = 0;
  // No column at or past the smaller xMax can be shared, so the counters need not reach further.
  const int wc = std::min(xMaxA, xMaxB);
  if (wc < 1) return 0;
  // The rows both boxes cover, within the rows the segment arrays hold.
  const int y0 = std::max({yMinA, yMinB, 0}), y1 = std::min({yMaxA, yMaxB, rows});
  if (y0 >= y1 || rowEndsA == nullptr || xValuesA == nullptr || rowEndsB == nullptr || xValuesB == nullptr) return 0;
  AnalysisBuffer<int> counters = MakeAnalysisBuffer<int>(static_cast<std::size_t>(wc));
  if (!counters) return -1;
  auto add = [&](const int* rowEnds, const int* xValues, int y, int lo, int hi) {
    const int from = y == 0 ? 0 : rowEnds[y - 1], to = rowEnds[y];
    for (int k = from; k + 1 < to; k += 2) {
      // Clamping both ends turns a segment outside lo ... hi into an empty one. It also keeps the
      // writes inside the part of the counters that was zeroed for this row.
      const int s = std::clamp(xValues[k], lo, hi), e = std::clamp(xValues[k + 1], lo, hi);
      for (int x = s; x < e; ++x) ++counters[x];
    }
  };
  for (int y = y0; y < y1; ++y) {
    int firstA = 0, lastA = 0, firstB = 0, lastB = 0;
    RowExtent(rowEndsA, xValuesA, y, firstA, lastA);
    RowExtent(rowEndsB, xValuesB, y, firstB, lastB);
    // Skips rows whose extents cannot meet before any counter is touched. A row without segments
    // has the extent 0, 0 and drops out here or at the lo >= hi test.
    if (lastA <= firstB || firstA >= lastB) continue;
    const int lo = std::max({firstA, firstB, 0}), hi = std::min({lastA, lastB, wc});
    if (lo >= hi) continue;
    // Only this stretch is reset and read, so counts left by earlier rows elsewhere in the buffer
    // do no harm.
    std::fill(counters.get() + lo, counters.get() + hi, 0);
    add(rowEndsA, xValuesA, y, lo, hi);
    add(rowEndsB, xValuesB, y, lo, hi);
    for (int x = lo; x < hi; ++x) {
      // One count from A and one from B make 2. This rests on the segments of one region not
      // overlapping each other within a row.
      if (counters[x] != 2) continue;
      ++count;
      // The first shared pixel seeds the limits; starting the minima from their initial 0 would
      // pin them there.
      if (!overlap) {
        overlap = true;
        xlo = xhi = x;
        ylo = yhi = y;
      }
      xlo = std::min(xlo, x), xhi = std::max(xhi, x);
      ylo = std::min(ylo, y), yhi = std::max(yhi, y);
    }
  }
  // From last pixel to exclusive end: a single shared pixel at x 7, y 3 gives 7 ... 8 and 3 ... 4.
  if (overlap) ++xhi, ++yhi;
  return 0;
}

// Stage 1 only reads the regions and fills RuleState; stage 2 changes outlines, types and hidden
// flags. A failure in stage 2 therefore returns -1 with the rules handled so far already changed.
int ScanBedAnalysis::HandleHorizontalAndVerticalRules() {
  if (regions == nullptr || regionCount <= 0) return status = 0;
  const int n = regionCount;
  const int meanResolution = (xResolution + yResolution + 1) / 2;
  // Lengths scale with resolution. At 300 in both directions `thin` is 45 pixels, `few` is 15
  // profile lines and `big` is 75 pixels; the lower bound of 1 keeps them usable at tiny
  // resolutions.
  const int thin = std::max(1, RoundedValue(0.15 * meanResolution));
  const int few = std::max(1, RoundedValue(0.05 * meanResolution));
  const int big = std::max(1, RoundedValue(0.25 * meanResolution));
  RuleState s;
  if (!s.Allocate(n)) return status = -1;

  // Stage 1: thin pieces and rules. Hidden regions stay out, so that no
  // region hidden by an earlier step is shown again as a rule.
  for (int i = 0; i < n; ++i) {
    const ScanBedRegion* r = regions[i];
    s.candidate[i] = HasShapeGeometry(r) && r->hidden != 1 && MayBeLinePiece(r->regionType) && r->nonsolid != 0 &&
                     r->textLineCount <= 1;
  }
  for (int i = 0; i < n; ++i) {
    if (s.candidate[i] == 0) continue;
    const ScanBedRegion& r = *regions[i];
    const double t = std::tan(r.skew);
    // A line turned by 45 degrees or more (or by no number) is no rule.
    if (!std::isfinite(t) || std::fabs(t) >= 1.0) {
      s.candidate[i] = 0;
      continue;
    }
    double& uMin = s.uMin[i];
    double& uMax = s.uMax[i];
    double& vMin = s.vMin[i];
    double& vMax = s.vMax[i];
    r.TurnedVertexExtents(t, uMin, uMax, vMin, vMax);
    const int W = r.xMax - r.xMin, V = r.yMax - r.yMin;
    const int nV = RoundedValue(vMax) - RoundedValue(vMin), nU = RoundedValue(uMax) - RoundedValue(uMin);
    const int background = r.parentRegionIndex;
    // A region fails on thickness only when both extents pass `thin`: with 45, a 400 by 6 piece
    // stays and a 60 by 50 one goes. The background index must be valid because its level is read
    // below.
    if ((nU > thin && nV > thin) || W < 1 || V < 1 || nV < 1 || nU < 1 || background < 0 || background >= n ||
        regions[background] == nullptr) {
      s.candidate[i] = 0;
      continue;
    }

    // Ink of the region: pixels off its background's threshold band.
    const std::size_t area = static_cast<std::size_t>(W) * V;
    AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(area);
    AnalysisBuffer<PROJECTION_LINE> rowProfile = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(nV));
    AnalysisBuffer<PROJECTION_LINE> columnProfile = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(nU));
    if (!pad || !rowProfile || !columnProfile) return status = -1;
    // The pad ends up with three states: clear outside the region, secondLabel inside it, and
    // dataLabel where the inside is ink. The profile counts depend on this order of fill, segments
    // and ink.
    std::fill(pad.get(), pad.get() + area, clearLabel);
    CreateOffsetScratchpadFromScanLineSegments(pad.get(), r.scanLineRowEnds, r.scanLineXValues, W, V, r.xMin, r.yMin,
                                               secondLabel);
    const int level = regions[background]->backgroundLevel;
    // The map byte that counts as background: level 1 gives 255 and level 3 gives 255 >> 2 = 63.
    // Pixels with another byte become ink. A level out of range gives 0, so there all nonzero
    // bytes are ink.
    const unsigned char code =
        thresholdCount <= 8 && level >= 1 && level <= thresholdCount ? static_cast<unsigned char>(255 >> (level - 1))
                                                                      : 0;
    WriteBlackPixelsToOffsetScratchpad(pad.get(), W, V, r.xMin, r.yMin, dataLabel, code, grayThresholdMap);

    // Profiles along and across the skew.
    std::fill(rowProfile.get(), rowProfile.get() + nV, PROJECTION_LINE{0, 0, 0.0});
    std::fill(columnProfile.get(), columnProfile.get() + nU, PROJECTION_LINE{0, 0, 0.0});
    auto count = [&](PROJECTION_LINE& line, int x, int y) {
      const unsigned char p = pad[static_cast<std::size_t>(y) * W + x];
      if (p == clearLabel) return;
      ++line.npixels;
      if (p == dataLabel) ++line.nblackpixels;
    };
    for (int x = 0; x < W; ++x) {
      // Row line j follows y = v + t * x with v = vMin + j, taken at the pixel's centre and
      // shifted into the pad. Following the skew keeps a slightly turned rule on a few lines
      // instead of smearing it over many.
      const int base = static_cast<int>(vMin - r.yMin + 0.5 + t * (r.xMin + x + 0.5));
      for (int j = 0; j < nV; ++j)
        if (const int y = base + j; y >= 0 && y < V) count(rowProfile[j], x, y);
    }
    for (int y = 0; y < V; ++y) {
      // The crosswise counterpart, x = u - t * y, so column line j runs at right angles to the row
      // lines.
      const int base = static_cast<int>(uMin - r.xMin + 0.5 - t * (r.yMin + y + 0.5));
      for (int j = 0; j < nU; ++j)
        if (const int x = base + j; x >= 0 && x < W) count(columnProfile[j], x, y);
    }
    for (PROJECTION_LINE* profile : {rowProfile.get(), columnProfile.get()})
      for (int j = 0; j < (profile == rowProfile.get() ? nV : nU); ++j)
        if (profile[j].npixels > 0)
          profile[j].pctblackpixels = static_cast<double>(profile[j].nblackpixels) / profile[j].npixels;

    int rowPeaks = 0, columnPeaks = 0;
    if ((status = CountPeaksInProjectionArray(rowProfile.get(), nV, rowPeaks, true)) == -1) return -1;
    if ((status = CountPeaksInProjectionArray(columnProfile.get(), nU, columnPeaks, true)) == -1) return -1;
    auto heavyLines = [](const PROJECTION_LINE* profile, int lines, int heavy) {
      int k = 0;
      for (int j = 0; j < lines; ++j) k += profile[j].nblackpixels >= heavy;
      return k;
    };
    // Candidacy is dropped here and has to be earned again from the profiles, in at least one
    // direction.
    s.candidate[i] = 0;
    if (rowPeaks < 2 || columnPeaks < 2) {
      // One direction must show fewer than two peaks and few heavy lines. With nU 400 a heavy line
      // has 40 ink pixels, so a piece six rows thick has about 6 of them, well within 15. Below nU
      // 5 the limit rounds to 0 and all lines count as heavy.
      if (rowPeaks < 2 && heavyLines(rowProfile.get(), nV, RoundedValue(0.1 * nU)) <= few) s.candidate[i] = 1;
      if (columnPeaks < 2 && heavyLines(columnProfile.get(), nU, RoundedValue(0.1 * nV)) <= few) s.candidate[i] = 1;
    }

    s.rule[i] = 0;
    s.horizontal[i] = 1;
    if (s.candidate[i] == 0) continue;
    int A = 0, B = 0;
    for (int j = 0; j < nV; ++j) A = std::max(A, rowProfile[j].nblackpixels);
    for (int j = 0; j < nU; ++j) B = std::max(B, columnProfile[j].nblackpixels);
    // A line without ink is no rule.
    if (A > 0 && A >= 5 * B) {
      s.rule[i] = 1;
    } else if (B > 0 && B >= 5 * A) {
      s.rule[i] = 1;
      s.horizontal[i] = 0;
    }
    // The ink must run evenly along the line.
    double mean = 0.0;
    // The profile across the line is measured, since for a horizontal rule it gives the thickness
    // at each column. Pieces that are no rules are judged as horizontal.
    if (s.horizontal[i] != 0)
      CalculateMeanBlackPixelDifferenceInProjectionArray(columnProfile.get(), nU, mean);
    else
      CalculateMeanBlackPixelDifferenceInProjectionArray(rowProfile.get(), nV, mean);
    // Losing both flags does more than end the search for this region: as a non-candidate it can
    // now stand as an obstacle to other rules.
    if (mean >= 0.5) s.candidate[i] = s.rule[i] = 0;
  }

  // Stage 2: every rule stretched, merged with its pieces and retyped.
  const int bedW = columns, bedH = rows;
  // Rules go in index order, and each result affects the next: a rule absorbed by an earlier one
  // has lost its flag and is passed over here.
  for (int i = 0; i < n; ++i) {
    if (s.rule[i] == 0) continue;
    ScanBedRegion& r = *regions[i];
    const bool horizontal = s.horizontal[i] != 0;
    for (int j = 0; j < n; ++j) {
      const ScanBedRegion* o = regions[j];
      bool obstacle = j != i && o != nullptr && o->hidden != 1 && o->scanLineRowEnds != nullptr &&
                      o->scanLineXValues != nullptr;
      // Candidates do not block a rule unless they are rules of the other direction; a crossing
      // vertical rule stops a horizontal one.
      if (obstacle && s.candidate[j] != 0) obstacle = s.rule[j] != 0 && s.horizontal[j] != s.horizontal[i];
      // A background whose box overlaps the rule's box is what the rule lies on and must not block
      // it. Other backgrounds still do.
      if (obstacle && o->regionType == BACKGROUND)
        obstacle = CanRegionsOverlap(o->xMin, o->xMax, o->yMin, o->yMax, r.xMin, r.xMax, r.yMin, r.yMax) != 1;
      s.obstacle[j] = obstacle;
      s.inBand[j] = 0;
    }

    // The band along the rule across the whole bed.
    const double t = std::tan(r.skew);
    const double uMin = s.uMin[i], uMax = s.uMax[i], vMin = s.vMin[i], vMax = s.vMax[i];
    ShapedOutline band;
    if (!band.Allocate(5)) return status = -1;
    int* bx = band.xs.get();
    int* by = band.ys.get();
    if (horizontal) {
      // Corners 0 and 1 lie on the vMax edge, 2 and 3 on the vMin edge, each with y = v + t * x
      // taken at x = 0 and at the bed's width.
      const int x[4] = {0, bedW, bedW, 0};
      const int y[4] = {RoundedValue(vMax), RoundedValue(t * bedW + vMax), RoundedValue(t * bedW + vMin),
                        RoundedValue(vMin)};
      for (int k = 0; k < 4; ++k) {
        bx[k] = x[k], by[k] = y[k];
        if (by[k] >= 0 && by[k] <= bedH) continue;
        // Onto the bed's top or bottom edge along the band's edge.
        const int edge = by[k] < 0 ? 0 : bedH;
        const double v = k < 2 ? vMax : vMin;
        by[k] = edge;
        // Solves edge = v + t * x for x. With t = 0.02 and v = -10, the corner at x = 0 has y =
        // -10 and moves to x = 500 on the top edge. A nearly level band keeps its x, which avoids
        // dividing by almost 0.
        if (std::fabs(t) > 1e-06) bx[k] = RoundedValue((edge - v) / t);
      }
    } else {
      // The vertical band uses x = u - t * y, so its corners at the bottom of the bed are shifted
      // by t * bedH.
      const int x[4] = {RoundedValue(uMin - t * bedH), RoundedValue(uMax - t * bedH), RoundedValue(uMax),
                        RoundedValue(uMin)};
      const int y[4] = {bedH, bedH, 0, 0};
      for (int k = 0; k < 4; ++k) {
        bx[k] = x[k], by[k] = y[k];
        if (bx[k] >= 0 && bx[k] <= bedW) continue;
        // Onto the bed's left or right edge along the band's edge.
        const int edge = bx[k] < 0 ? 0 : bedW;
        const double u = k == 0 || k == 3 ? uMin : uMax;
        bx[k] = edge;
        if (std::fabs(t) > 1e-06) by[k] = RoundedValue((u - edge) / t);
      }
    }
    auto closeBand = [&] {
      // Corners are clamped onto the bed and the first is repeated as the fifth to close the
      // outline. This runs again after trimming, because the band's segments and box must match
      // the moved corners.
      for (int k = 0; k < 4; ++k) bx[k] = std::clamp(bx[k], 0, bedW), by[k] = std::clamp(by[k], 0, bedH);
      bx[4] = bx[0], by[4] = by[0];
      return band.Complete(*this);
    };
    if (closeBand() != 0) return status = -1;

    // Pieces on the band.
    bool anyInBand = false;
    for (int j = 0; j < n; ++j) {
      if (j == i || s.candidate[j] == 0 || s.obstacle[j] != 0) continue;
      const ScanBedRegion& o = *regions[j];
      // The box test spares the comparison of segments for pieces that are nowhere near the band.
      if (CanRegionsOverlap(o.xMin, o.xMax, o.yMin, o.yMax, band.xMin, band.xMax, band.yMin, band.yMax) != 1)
        continue;
      bool overlap = false;
      int shared = 0;
      if ((status = DoScanLineSegmentedRegionsOverlap(o.scanLineRowEnds, o.scanLineXValues, o.xMin, o.xMax, o.yMin,
                                                      o.yMax, band.rowEnds, band.xValues, band.xMin, band.xMax,
                                                      band.yMin, band.yMax, overlap, shared)) == -1)
        return -1;
      s.inBand[j] = overlap;
      anyInBand = anyInBand || overlap;
    }

    // The free span between the nearest obstacles on the band, and the
    // pieces lying wholly inside it.
    int members = 1;
    int gMin = horizontal ? r.xMin : r.yMin, gMax = horizontal ? r.xMax : r.yMax;
    if (anyInBand) {
      const int ownMin = gMin, ownMax = gMax;
      int lo = 0, hi = horizontal ? bedW : bedH;
      for (int j = 0; j < n; ++j) {
        if (s.obstacle[j] == 0) continue;
        const ScanBedRegion& o = *regions[j];
        if (CanRegionsOverlap(o.xMin, o.xMax, o.yMin, o.yMax, band.xMin, band.xMax, band.yMin, band.yMax) != 1)
          continue;
        bool shares = false;
        int count = 0, oxlo = 0, oxhi = 0, oylo = 0, oyhi = 0;
        if ((status = FindLimitsOfScanLineSegmentedRegionsOverlap(
                 o.scanLineRowEnds, o.scanLineXValues, o.xMin, o.xMax, o.yMin, o.yMax, band.rowEnds, band.xValues,
                 band.xMin, band.xMax, band.yMin, band.yMax, shares, count, oxlo, oxhi, oylo, oyhi)) == -1)
          return -1;
        if (!shares) continue;
        const int oLo = horizontal ? oxlo : oylo, oHi = horizontal ? oxhi : oyhi;
        // For a rule at 300 ... 500, an obstacle at 100 ... 200 raises lo to 200, while one at 250
        // ... 320 reaches the rule and stops it at 300. Obstacles wholly within the rule's own
        // span change nothing.
        if (oLo < ownMin) lo = oHi < ownMin ? std::max(lo, oHi) : ownMin;
        if (oHi > ownMax) hi = oLo <= ownMax ? ownMax : std::min(hi, oLo);
      }
      for (int j = 0; j < n; ++j) {
        if (s.inBand[j] == 0) continue;
        const ScanBedRegion& o = *regions[j];
        const int oMin = horizontal ? o.xMin : o.yMin, oMax = horizontal ? o.xMax : o.yMax;
        // Pieces that stick out of the free span are dropped whole: with lo 200, one at 190 ...
        // 260 does not join.
        if (lo > oMin || oMax > hi) {
          s.inBand[j] = 0;
          continue;
        }
        ++members;
        gMin = std::min(gMin, oMin);
        gMax = std::max(gMax, oMax);
      }
    }

    // Two or more members: the rule takes the band trimmed to their span.
    if (members >= 2) {
      // Corners past the members' span slide back along the band's slope. With t = 0.02, a
      // horizontal corner moved from x 2000 to 1500 lowers its y by 10. The signs swap for a
      // vertical band because x falls as y grows.
      for (int k = 0; k < 4; ++k) {
        int& along = horizontal ? bx[k] : by[k];
        int& across = horizontal ? by[k] : bx[k];
        if (along > gMax) {
          across += horizontal ? -RoundedValue(t * (along - gMax)) : RoundedValue(t * (along - gMax));
          along = gMax;
        } else if (along < gMin) {
          across += horizontal ? RoundedValue(t * (gMin - along)) : -RoundedValue(t * (gMin - along));
          along = gMin;
        }
      }
      if (closeBand() != 0) return status = -1;
      band.MoveInto(r);
      // The region now covers the band's area, so histograms made for its old outline no longer
      // fit.
      if ((status = scanbed_detail::RegenerateHistograms(*this, r)) == -1) return -1;
      for (int j = 0; j < n; ++j) {
        if (s.inBand[j] == 0) continue;
        // Absorbed pieces leave the search as rules and as pieces, and hiding them keeps them from
        // blocking later rules.
        s.rule[j] = s.candidate[j] = 0;
        regions[j]->hidden = 1;
      }
    }

    // Retyping and the rule mark.
    if ((regionTypeMask & RegionTypeMaskBit(DRAWING)) != 0 &&
        (r.regionType != JUNK || r.xMax - r.xMin >= big || r.yMax - r.yMin >= big)) {
      if (FormCompositeRegionFromASingleRegion(i, 0.05, DRAWING) == -1) return -1;
      r.regionType = DRAWING;
    }
    // Without the candidate flag, a finished rule counts as an obstacle for the rules still to
    // come, even those of its own direction. The mark below is set whether or not the region was
    // retyped.
    s.rule[i] = s.candidate[i] = 0;
    r.blackAndWhite = 2;
    r.hidden = 0;
  }
  return status = 0;
}
