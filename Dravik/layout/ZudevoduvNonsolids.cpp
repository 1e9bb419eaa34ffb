// Phase 4 of the zoning: thin pieces on one line rebuilt as the rules they
// belong to, the text statistics of every non-solid region, and large
// regions with inner white space split along it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Removes entry `index` of the eight per-region arrays of the rule search,
// as RegionPolygon::Remove does with the regions: the later entries move
// down one.
void RemoveRuleEntry(int index, int count, double* uMin, double* uMax, double* vMin, double* vMax,
                     bool* horizontalCandidate, bool* verticalCandidate, bool* inSet, bool* overlapping) {
  // The caller lowers its own count afterwards. Removing entry 1 of 4 moves entries 2 and 3 to
  // places 1 and 2, and the old last place keeps a stale copy.
  for (int i = index; i + 1 < count; ++i) {
    uMin[i] = uMin[i + 1];
    uMax[i] = uMax[i + 1];
    vMin[i] = vMin[i + 1];
    vMax[i] = vMax[i + 1];
    horizontalCandidate[i] = horizontalCandidate[i + 1];
    verticalCandidate[i] = verticalCandidate[i + 1];
    inSet[i] = inSet[i + 1];
    overlapping[i] = overlapping[i + 1];
  }
}

// A closed outline of the four corners, rounded and clamped to the image,
// given a region's new outline with its segments, size and bounds.
int ReplaceOutline(ZudevoduvAnalysis& a, int index, const double* x, const double* y) {
  int xs[5], ys[5];
  for (int k = 0; k < 4; ++k) {
    xs[k] = std::clamp(a.ZudevoduvRoundedValue(x[k]), 0, a.m_width);
    ys[k] = std::clamp(a.ZudevoduvRoundedValue(y[k]), 0, a.m_height);
  }
  // The fifth point repeats the first, which closes the outline.
  xs[4] = xs[0];
  ys[4] = ys[0];
  return layout::ReplaceRegionOutline(a, index, xs, ys, 5);
}

}  // namespace

// Rules are rebuilt first because that can remove regions; statistics and splitting then run over
// the regions that remain. Returns 0 when done or when there are no regions, and -1 when memory or
// one of the steps fails.
int ZudevoduvAnalysis::ZudevoduvFindNonsolids() {
  const int n = m_number_of_polygon_regions;
  if (n < 1 || m_polygon_regions == nullptr) return 0;
  const std::size_t count = static_cast<std::size_t>(n);
  AnalysisBuffer<double> uMin = MakeAnalysisBuffer<double>(count), uMax = MakeAnalysisBuffer<double>(count);
  AnalysisBuffer<double> vMin = MakeAnalysisBuffer<double>(count), vMax = MakeAnalysisBuffer<double>(count);
  AnalysisBuffer<bool> horizontal = MakeAnalysisBuffer<bool>(count), vertical = MakeAnalysisBuffer<bool>(count);
  AnalysisBuffer<bool> inSet = MakeAnalysisBuffer<bool>(count), overlapping = MakeAnalysisBuffer<bool>(count);
  if (!uMin || !uMax || !vMin || !vMax || !horizontal || !vertical || !inSet || !overlapping) return -1;
  for (std::size_t i = 0; i < count; ++i) {
    uMin[i] = uMax[i] = vMin[i] = vMax[i] = 0.0;
    horizontal[i] = vertical[i] = inSet[i] = overlapping[i] = false;
  }
  ZudevoduvComputeBackProjectionsPolygonRegions(uMin.get(), uMax.get(), vMin.get(), vMax.get());
  for (int i = 0; i < n; ++i) {
    // Solid regions keep both candidate flags false, so they never join a rule, but they can still
    // interrupt one as overlapping regions.
    if (m_polygon_regions[i]->m_Solidflag) continue;
    double width = 0, height = 0, aspect = 0;
    ZudevoduvComputeBackProjectionStatistics(uMin[i], uMax[i], vMin[i], vMax[i], width, height, aspect);
    ZudevoduvDetermineHVRuleCandidateStatus(width, height, horizontal[i], vertical[i]);
  }

  // The bound is read again on each pass because handling a set can remove regions. The per-region
  // arrays are shifted along with them, so one index serves both.
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    const int current = m_number_of_polygon_regions;
    for (int k = 0; k < current; ++k) inSet[k] = overlapping[k] = false;
    // A speck that is thin both ways is treated as a horizontal candidate only.
    const bool isHorizontal = horizontal[i];
    if (!isHorizontal && !vertical[i]) continue;
    const bool* candidate = isHorizontal ? horizontal.get() : vertical.get();
    const double* lo = isHorizontal ? vMin.get() : uMin.get();
    const double* hi = isHorizontal ? vMax.get() : uMax.get();
    inSet[i] = true;
    int setSize = 1;
    // Only later regions are gathered, as earlier ones have had their own turn. Each is compared
    // with region i alone, not with the growing set: if i spans 100 to 104, a piece at 103 to 108
    // joins, but one at 107 to 110 does not.
    for (int j = i + 1; j < current; ++j) {
      if (candidate[j] && lo[j] <= hi[i] && hi[j] >= lo[i]) {
        inSet[j] = true;
        ++setSize;
      }
    }
    // Regions that are not candidates in this direction but reach into the band are noted, since
    // they separate the pieces on either side of them.
    for (int k = 0; k < current; ++k)
      if (!candidate[k] && lo[k] <= hi[i] && hi[k] >= lo[i]) overlapping[k] = true;
    if (setSize > 1 &&
        ZudevoduvHandleSetOfRuleCandidates(isHorizontal, horizontal.get(), vertical.get(), uMin.get(), uMax.get(),
                                           vMin.get(), vMax.get(), inSet.get(), overlapping.get(), current,
                                           setSize) != 0)
      return -1;
  }

  for (int i = 0; i < m_number_of_polygon_regions; ++i)
    if (!m_polygon_regions[i]->m_Solidflag && ZudevoduvDetermineTextStatistics(i) == -1) return -1;

  // The smallest size worth splitting grows with the square of the resolution: 180000 pixels at a
  // resolution of 300. The floor of 1 covers a resolution of zero.
  int limit = ZudevoduvRoundedValue(2.0 * m_resolution * m_resolution);
  if (limit < 1) limit = 1;
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    const RegionPolygon& r = *m_polygon_regions[i];
    if (r.m_Solidflag || r.m_Sizeinpixels < limit || r.m_Regionmodality != 2) continue;
    int areas = 0;
    if (ZudevoduvFindWhitespaceRegionsWithinRegion(i, areas) != 0) return -1;
    // The split runs only when the search just before it reported at least one area.
    if (areas > 0 && ZudevoduvCreateWhitespaceRegionsWithinRegion(i) != 0) return -1;
  }
  return 0;
}

// Takes the skew out of the vertices, so that a line running along the skew gets one constant v.
// With t = 0.01 the points (0, 100) and (1000, 110) both give v = 100. The values are not scaled
// by the cosine, which lets the later steps invert them simply as y = v + t * x and x = u - t * y.
int ZudevoduvAnalysis::ZudevoduvComputeBackProjectionsPolygonRegions(double* uMin, double* uMax, double* vMin,
                                                                     double* vMax) {
  if (m_polygon_regions == nullptr || !uMin || !uMax || !vMin || !vMax) return 0;
  const double t = std::tan(m_Skew);
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    const RegionPolygon& r = *m_polygon_regions[i];
    uMin[i] = uMax[i] = vMin[i] = vMax[i] = 0.0;
    if (r.m_Xvertices == nullptr || r.m_Yvertices == nullptr) continue;
    for (int k = 0; k < r.m_Nvertices; ++k) {
      const double u = r.m_Xvertices[k] + t * r.m_Yvertices[k];
      const double v = r.m_Yvertices[k] - t * r.m_Xvertices[k];
      // The first vertex seeds all four extremes; the zeros set above remain only for a region
      // without vertices.
      if (k == 0 || u < uMin[i]) uMin[i] = u;
      if (k == 0 || u > uMax[i]) uMax[i] = u;
      if (k == 0 || v < vMin[i]) vMin[i] = v;
      if (k == 0 || v > vMax[i]) vMax[i] = v;
    }
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvComputeBackProjectionStatistics(double uMin, double uMax, double vMin, double vMax,
                                                                double& width, double& height, double& aspect) {
  // A floor of 1 keeps the aspect division defined for a region whose projection has no extent.
  width = std::max(uMax - uMin, 1.0);
  height = std::max(vMax - vMin, 1.0);
  aspect = std::max(width, height) / std::min(width, height);
  return 0;
}

// Flags are only ever raised here, so the caller must clear them first. At a resolution of 300 the
// limit is 15 pixels. Since the sizes passed in are at least 1, a resolution below 20 yields no
// candidates at all.
int ZudevoduvAnalysis::ZudevoduvDetermineHVRuleCandidateStatus(double width, double height, bool& horizontal,
                                                               bool& vertical) {
  if (width <= 0.05 * m_resolution) vertical = true;
  if (height <= 0.05 * m_resolution) horizontal = true;
  return 0;
}

// Paints the band of one set into a scratchpad, reduces it to a one-dimensional status array along
// the rule, and counts the black runs there. If there are fewer runs than pieces, the first pieces
// become the rules and the others are removed. Returns -1 on failure, otherwise 0, even when
// nothing was changed.
int ZudevoduvAnalysis::ZudevoduvHandleSetOfRuleCandidates(bool horizontal, bool* horizontalCandidate,
                                                          bool* verticalCandidate, double* uMin, double* uMax,
                                                          double* vMin, double* vMax, bool* inSet, bool* overlapping,
                                                          int n, int setSize) {
  if (inSet == nullptr || overlapping == nullptr || m_polygon_regions == nullptr) return 0;
  n = std::min(n, m_number_of_polygon_regions);
  int members = 0, first = -1;
  for (int k = 0; k < n; ++k) {
    if (!inSet[k]) continue;
    if (first < 0) first = k;
    ++members;
  }
  if (members < 2 || members != setSize) return 0;
  // The band takes its extent across the rule from the first member only, which is the region the
  // set was gathered around.
  const double lo = horizontal ? vMin[first] : uMin[first];
  const double hi = horizontal ? vMax[first] : uMax[first];
  const double W = m_width, H = m_height;
  const double t = std::tan(m_Skew);
  // Without skew the slanted edges cannot be solved for the other coordinate, as that would divide
  // by almost zero.
  const bool flat = std::fabs(t) <= 1e-6;
  double x[4], y[4];
  if (horizontal) {
    const double vs[4] = {hi, hi, lo, lo};
    const double xs[4] = {0.0, W, W, 0.0};
    for (int k = 0; k < 4; ++k) {
      x[k] = xs[k];
      y[k] = vs[k] + t * xs[k];
      // A corner beyond the image slides along its slanted edge to the border instead of being cut
      // straight. With t = 0.01, H = 1000 and v = 990, the corner at x = 2000 has y = 1010 and
      // moves to x = 1000, y = 1000.
      if (y[k] > H) {
        y[k] = H;
        if (!flat) x[k] = (H - vs[k]) / t;
      } else if (y[k] < 0.0) {
        y[k] = 0.0;
        if (!flat) x[k] = (0.0 - vs[k]) / t;
      }
    }
  } else {
    const double us[4] = {lo, hi, hi, lo};
    const double ys[4] = {H, H, 0.0, 0.0};
    for (int k = 0; k < 4; ++k) {
      y[k] = ys[k];
      x[k] = us[k] - t * ys[k];
      if (x[k] > W) {
        x[k] = W;
        // The same sliding for a vertical band, from x = u - t * y solved for y at x = W, and
        // below at x = 0.
        if (!flat) y[k] = (us[k] - W) / t;
      } else if (x[k] < 0.0) {
        x[k] = 0.0;
        if (!flat) y[k] = us[k] / t;
      }
    }
  }
  int bx[5], by[5];
  for (int k = 0; k < 4; ++k) {
    bx[k] = std::clamp(ZudevoduvRoundedValue(x[k]), 0, m_width);
    by[k] = std::clamp(ZudevoduvRoundedValue(y[k]), 0, m_height);
  }
  bx[4] = bx[0];
  by[4] = by[0];
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  if (mapkit::ScanConvertOutline(bx, by, 5, m_height, rows, values, nx) != 0) return -1;
  // The buffers take ownership of the scan line arrays, so every return below releases them; the
  // raw pointers stay usable until the method ends.
  AnalysisBuffer<int> bandRows(rows), bandValues(values);
  int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  ZudevoduvCalculateBBoxFromVertices(bx, by, 5, xmin, xmax, ymin, ymax);
  const int padWidth = xmax - xmin, padHeight = ymax - ymin;
  if (padWidth < 1 || padHeight < 1) return 0;

  const std::size_t padSize = static_cast<std::size_t>(padWidth) * padHeight;
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(padSize);
  const int length = horizontal ? padWidth : padHeight;
  AnalysisBuffer<unsigned char> status = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(length));
  if (pad == nullptr || status == nullptr) return -1;
  // The pad starts white and the band is then filled with the mark label, which stands for
  // "nothing known here". Members are painted black and overlapping regions white on top, so the
  // band has to be written before them.
  std::memset(pad.get(), m_white_label, padSize);
  std::memset(status.get(), m_mark_label, static_cast<std::size_t>(length));
  ZudevoduvWriteToScratchpadFromScanLineSegments(pad.get(), rows, values, padWidth, padHeight, xmin, ymin,
                                                 m_mark_label);
  // Regions are painted in index order, so where a member and an overlapping region share pixels,
  // the later index decides.
  for (int k = 0; k < n; ++k) {
    const RegionPolygon& r = *m_polygon_regions[k];
    if (inSet[k])
      ZudevoduvWriteToScratchpadFromScanLineSegments(pad.get(), r.m_Pyrange, r.m_Xcoordinates, padWidth, padHeight,
                                                     xmin, ymin, m_black_label);
    else if (overlapping[k])
      ZudevoduvWriteToScratchpadFromScanLineSegments(pad.get(), r.m_Pyrange, r.m_Xcoordinates, padWidth, padHeight,
                                                     xmin, ymin, m_white_label);
  }
  ZudevoduvFillInStatusArrayForRuleCandidate(horizontal, pad.get(), rows, values, padWidth, padHeight, xmin, ymin,
                                             status.get());
  ZudevoduvCleanUpStatusArrayForRuleCandidate(horizontal, padWidth, padHeight, status.get());
  int nRules = 0;
  ZudevoduvCountRulesInStatusArrayForRuleCandidate(horizontal, padWidth, padHeight, status.get(), nRules);
  m_status = 0;
  // Five pieces forming two runs shrink to two regions, while two pieces forming two runs are left
  // untouched.
  if (setSize <= nRules) return 0;
  if (ZudevoduvOverwriteFirstNRulesPClusterRegions(horizontal, lo, hi, padWidth, padHeight, status.get(), nRules,
                                                   inSet, n) != 0)
    return -1;
  int count = n;
  // The rebuilt regions had their inSet flag cleared, so the flags still set mark the leftovers.
  // After a removal k stays put, because the next entry has moved into its place.
  for (int k = 0; k < count;) {
    if (!inSet[k]) {
      ++k;
      continue;
    }
    RemoveRuleEntry(k, count, uMin, uMax, vMin, vMax, horizontalCandidate, verticalCandidate, inSet, overlapping);
    RegionPolygon::Remove(m_polygon_regions, k, m_number_of_polygon_regions);
    --count;
  }
  return 0;
}

// Gives each column of a horizontal band, or each row of a vertical one, the label found there.
// Columns take the last labelled pixel from top to bottom; rows take the first from the left.
// Places with only band pixels keep the mark label.
int ZudevoduvAnalysis::ZudevoduvFillInStatusArrayForRuleCandidate(bool horizontal, unsigned char* pad,
                                                                  int* bandRowRange, int* bandXValues, int padWidth,
                                                                  int padHeight, int xOffset, int yOffset,
                                                                  unsigned char* status) {
  if (pad == nullptr || bandRowRange == nullptr || bandXValues == nullptr || status == nullptr) return 0;
  if (xOffset < 0 || yOffset < 0 || padWidth < 1 || padHeight < 1) return 0;
  if (xOffset + padWidth > m_width || yOffset + padHeight > m_height) return 0;
  if (horizontal) std::memset(status, m_mark_label, static_cast<std::size_t>(padWidth));
  for (int y = yOffset; y < yOffset + padHeight; ++y) {
    const int py = y - yOffset;
    if (!horizontal) status[py] = m_mark_label;
    bool decided = false;
    // bandRowRange holds the end index of each row, so a row starts where the previous one ended.
    // Ends of 6 and then 8 mean that the row owns values 6 and 7, one run whose right end is
    // exclusive.
    const int from = y == 0 ? 0 : bandRowRange[y - 1];
    for (int k = from; k + 1 < bandRowRange[y] && !decided; k += 2) {
      const int x0 = std::max(bandXValues[k], xOffset);
      const int x1 = std::min(bandXValues[k + 1], xOffset + padWidth);
      for (int x = x0; x < x1; ++x) {
        const unsigned char label = pad[static_cast<std::size_t>(py) * padWidth + (x - xOffset)];
        if (label != m_black_label && label != m_white_label) continue;
        if (horizontal) {
          status[x - xOffset] = label;
        } else {
          status[py] = label;
          decided = true;
          break;
        }
      }
    }
  }
  return 0;
}

// Resolves the marked gaps by their neighbours. With M for mark, MBBMBBMWMB becomes WBBBBBWWWB,
// which counts as two rules.
int ZudevoduvAnalysis::ZudevoduvCleanUpStatusArrayForRuleCandidate(bool horizontal, int padWidth, int padHeight,
                                                                   unsigned char* status) {
  const int length = horizontal ? padWidth : padHeight;
  if (status == nullptr || length < 1) return 0;
  enum { kNone, kWhite, kBlack } last = kNone;
  int lastEnd = 0;
  for (int start = 0; start < length;) {
    const unsigned char label = status[start];
    int end = start;
    while (end < length && status[end] == label) ++end;
    if (label == m_white_label) {
      if (last != kNone) std::memset(status + lastEnd, m_white_label, static_cast<std::size_t>(start - lastEnd));
      last = kWhite;
      lastEnd = end;
    } else if (label == m_black_label) {
      // A gap between two black runs is bridged however long it is; only a white run between them
      // keeps two rules apart.
      if (last != kNone)
        std::memset(status + lastEnd, last == kWhite ? m_white_label : m_black_label,
                    static_cast<std::size_t>(start - lastEnd));
      last = kBlack;
      lastEnd = end;
    }
    start = end;
  }
  // What is still marked lies before the first or after the last labelled run, so a rule is not
  // extended beyond its outermost pieces.
  for (int i = 0; i < length; ++i)
    if (status[i] == m_mark_label) status[i] = m_white_label;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvCountRulesInStatusArrayForRuleCandidate(bool horizontal, int padWidth, int padHeight,
                                                                        unsigned char* status, int& count) {
  count = 0;
  const int length = horizontal ? padWidth : padHeight;
  if (status == nullptr) return 0;
  // Counts the places where a black run begins; testing i == 0 first avoids reading before the
  // array.
  for (int i = 0; i < length; ++i)
    if (status[i] == m_black_label && (i == 0 || status[i - 1] != m_black_label)) ++count;
  return 0;
}

// Pairs the members in index order with the black runs in order of position, so a region may take
// over a run other than the one it lay in.
int ZudevoduvAnalysis::ZudevoduvOverwriteFirstNRulesPClusterRegions(bool horizontal, double lo, double hi,
                                                                    int padWidth, int padHeight,
                                                                    unsigned char* status, int nRules, bool* inSet,
                                                                    int n) {
  if (status == nullptr || inSet == nullptr || m_polygon_regions == nullptr) return 0;
  n = std::min(n, m_number_of_polygon_regions);
  const int length = horizontal ? padWidth : padHeight;
  // This comes to 60 pixels at a resolution of 300.
  const int ruleLength = ZudevoduvRoundedValue(4.0 * m_resolution * 0.05);
  const double t = std::tan(m_Skew);
  int position = 0, rules = 0;
  for (int k = 0; k < n && rules < nRules; ++k) {
    if (!inSet[k]) continue;
    while (position < length && status[position] != m_black_label) ++position;
    if (position >= length) break;
    // The run covers a up to but not including b.
    const int a = position;
    while (position < length && status[position] == m_black_label) ++position;
    const int b = position;
    double x[4], y[4];
    if (horizontal) {
      const double xs[4] = {double(a), double(b), double(b), double(a)};
      const double vs[4] = {hi, hi, lo, lo};
      for (int c = 0; c < 4; ++c) {
        x[c] = xs[c];
        // Puts the skew back, so the rebuilt outline slants with the page.
        y[c] = vs[c] + t * xs[c];
      }
    } else {
      const double ys[4] = {double(b), double(b), double(a), double(a)};
      const double us[4] = {lo, hi, hi, lo};
      for (int c = 0; c < 4; ++c) {
        y[c] = ys[c];
        x[c] = us[c] - t * ys[c];
      }
    }
    if (ReplaceOutline(*this, k, x, y) != 0) return -1;
    RegionPolygon& r = *m_polygon_regions[k];
    r.m_Solidflag = false;
    // Either side of the new bounds may reach the length. A shorter rule keeps the modality it had
    // before.
    if (r.m_Xmax - r.m_Xmin >= ruleLength || r.m_Ymax - r.m_Ymin >= ruleLength) r.m_Regionmodality = 1;
    // Clearing the flag spares this region from the removal that the caller does next.
    inSet[k] = false;
    ++rules;
  }
  return 0;
}
