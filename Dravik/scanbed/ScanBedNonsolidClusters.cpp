// Non-solid clustered primitives: the text-like primitives are measured
// along their skew, grouped into text rows, and every cluster becomes one
// block primitive that takes in its specks, has the objects reaching into
// it cut out, may be divided, gets an orientation, settles slight overlaps
// with its neighbours and is squared off where nothing is in the way.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedPrimitiveBox.h"
#include "Dravik/scanbed/ScanBedTracedRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::OwnedOutline;
using scanbed_detail::TracedRegion;

namespace {

// Half a degree: a smaller skew counts as none.
constexpr double kSkewed = 0.008726646259972222;
// A rule's lines are at least this full.
constexpr double kRuleFill = 0.9128707466010728;
// Background chains are followed this far (they may form rings).
constexpr int kChainLinks = 11;

// At 300 by 300 the values are mean 300, inch 1/300, squareInch 90000, twoThirds 200, margin 9 and
// ruleUnit 15. Limits given in inches become pixels here, and pixel measures become inches when
// multiplied by inch.
struct Units {
  int mean = 0;
  double inch = 1.0;
  int squareInch = 0;
  int twoThirds = 0;
  int margin = 1;
  int ruleUnit = 1;
  explicit Units(const ScanBedAnalysis& a) {
    mean = (a.xResolution + a.yResolution + 1) / 2;
    inch = mean < 1 ? 1.0 : 1.0 / mean;
    squareInch = ScanBedAnalysis::RoundedValue(static_cast<double>(a.xResolution) * a.yResolution);
    twoThirds = ScanBedAnalysis::RoundedValue((a.xResolution + a.yResolution) * 0.5 * 0.666667);
    margin = std::max(ScanBedAnalysis::RoundedValue(mean * 0.03), 1);
    ruleUnit = std::max(ScanBedAnalysis::RoundedValue(mean * 0.05), 1);
  }
};

// The per-primitive working arrays of the step, compacted with the list.
struct Measures {
  // Index i in these vectors belongs to primitive i of the list. The match holds only while
  // removals go through removeAt, which takes the entry out of the list and calls Erase with the
  // same index.
  std::vector<char> eligible;
  std::vector<std::vector<int>> rowStartStore, rowEndStore, colStartStore, colEndStore;
  // Pointers into the stores' inner vectors, in the form the cluster assignment takes. They
  // survive Erase, because moving a vector along keeps its heap buffer; resizing an inner vector
  // could leave them dangling.
  std::vector<int*> rowStarts, rowEnds, colStarts, colEnds;
  std::vector<int> maxRowHeight, minRowHeight, maxRowPitch, minRowPitch, rowCount;
  std::vector<double> meanRowHeight, meanRowPitch, rowAxisOrigin;
  std::vector<int> maxColWidth, minColWidth, maxColPitch, minColPitch, colCount;
  std::vector<double> meanColWidth, meanColPitch, colAxisOrigin;
  std::vector<double> centroidX, centroidY;
  std::vector<int> clusterOf, colAxisExtent, rowAxisExtent, marks;

  explicit Measures(int n) {
    const std::size_t s = static_cast<std::size_t>(std::max(n, 1));
    eligible.assign(s, 0);
    for (auto* v : {&rowStartStore, &rowEndStore, &colStartStore, &colEndStore}) v->assign(s, {});
    for (auto* v : {&rowStarts, &rowEnds, &colStarts, &colEnds}) v->assign(s, nullptr);
    for (auto* v : Ints()) v->assign(s, 0);
    for (auto* v : Doubles()) v->assign(s, 0.0);
    clusterOf.assign(s, -1);
  }
  // Vectors named here are sized, zeroed and erased together; one left out would fall out of step
  // with the list.
  std::vector<std::vector<int>*> Ints() {
    return {&maxRowHeight, &minRowHeight, &maxRowPitch, &minRowPitch, &rowCount, &maxColWidth, &minColWidth,
            &maxColPitch,  &minColPitch,  &colCount,    &colAxisExtent, &rowAxisExtent, &marks};
  }
  std::vector<std::vector<double>*> Doubles() {
    return {&meanRowHeight, &meanRowPitch, &rowAxisOrigin, &meanColWidth, &meanColPitch,
            &colAxisOrigin, &centroidX,    &centroidY};
  }
  void Erase(int index) {
    const auto at = [index](auto& v) { v.erase(v.begin() + index); };
    at(eligible);
    for (auto* v : {&rowStartStore, &rowEndStore, &colStartStore, &colEndStore}) at(*v);
    for (auto* v : {&rowStarts, &rowEnds, &colStarts, &colEnds}) at(*v);
    for (auto* v : Ints()) at(*v);
    for (auto* v : Doubles()) at(*v);
    at(clusterOf);
  }
  // The statistics of one axis from its peaks.
  static void Fill(const std::vector<int>& s, const std::vector<int>& e, int& maxSize, int& minSize, int& maxPitch,
                   int& minPitch, double& meanSize, double& meanPitch) {
    // Peaks 0 to 10 and 20 to 32 give sizes 10 and 12 with mean 11. The pitch looks at starts and
    // ends separately, 20 and 22, for its smallest and largest, while the mean pitch runs between
    // the centres, 5 and 26, and is 21.
    const int n = static_cast<int>(s.size());
    maxSize = minSize = maxPitch = minPitch = 0;
    meanSize = meanPitch = 0.0;
    if (n == 0) return;
    double sumS = 0, sumE = 0, centres = 0;
    for (int k = 0; k < n; ++k) {
      const int h = e[k] - s[k];
      maxSize = k == 0 ? h : std::max(maxSize, h);
      minSize = k == 0 ? h : std::min(minSize, h);
      sumS += s[k];
      sumE += e[k];
      if (k == 0) continue;
      const int ds = s[k] - s[k - 1], de = e[k] - e[k - 1];
      maxPitch = k == 1 ? std::max(ds, de) : std::max({maxPitch, ds, de});
      minPitch = k == 1 ? std::min(ds, de) : std::min({minPitch, ds, de});
      centres += 0.5 * (s[k] + e[k]) - 0.5 * (s[k - 1] + e[k - 1]);
    }
    meanSize = (sumE - sumS) / n;
    if (n >= 2) meanPitch = centres / (n - 1);
  }
};

using Box = scanbed_detail::PrimitiveBox;

// A five-vertex outline.
struct Rectangle {
  // The fifth vertex repeats the first, so the outline is closed. Code further down takes a vertex
  // count of 5 as the sign of a rectangle.
  int xs[5] = {};
  int ys[5] = {};
  static Rectangle OfBox(const Box& b) {
    Rectangle r;
    const int x[5] = {b.xMin, b.xMax, b.xMax, b.xMin, b.xMin}, y[5] = {b.yMin, b.yMin, b.yMax, b.yMax, b.yMin};
    std::copy(x, x + 5, r.xs);
    std::copy(y, y + 5, r.ys);
    return r;
  }
  Box Bounds() const {
    Box b{xs[0], xs[0], ys[0], ys[0]};
    for (int i = 1; i < 5; ++i) {
      b.xMin = std::min(b.xMin, xs[i]);
      b.xMax = std::max(b.xMax, xs[i]);
      b.yMin = std::min(b.yMin, ys[i]);
      b.yMax = std::max(b.yMax, ys[i]);
    }
    return b;
  }
};

// The smallest rectangle in the frame of skew t holding the points, widened
// by `m` in that frame, mapped back, rounded and clamped to the bed.
struct SkewFrame {
  double t = 0.0;
  double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
  bool any = false;
  void Add(const int* xs, const int* ys, int n) {
    for (int i = 0; i < n; ++i) {
      // The frame turns and stretches: for t = 0.5 the point (2, 1) becomes u = 2.5, v = 0. Make
      // divides by 1 + t² = 1.25 to undo both and gets (2, 1) back.
      const double u = xs[i] + t * ys[i], v = ys[i] - t * xs[i];
      if (!any || u < uMin) uMin = u;
      if (!any || u > uMax) uMax = u;
      if (!any || v < vMin) vMin = v;
      if (!any || v > vMax) vMax = v;
      any = true;
    }
  }
  // Points must have been added before: without them the extents are 0 and the result would lie
  // around the origin. The callers check any or add an outline first.
  Rectangle Make(int m, int width, int height) const {
    const double d = 1.0 + t * t;
    const double us[5] = {uMin - m, uMax + m, uMax + m, uMin - m, uMin - m};
    const double vs[5] = {vMin - m, vMin - m, vMax + m, vMax + m, vMin - m};
    Rectangle r;
    for (int i = 0; i < 5; ++i) {
      r.xs[i] = std::clamp(ScanBedAnalysis::RoundedValue((us[i] - vs[i] * t) / d), 0, width);
      r.ys[i] = std::clamp(ScanBedAnalysis::RoundedValue((vs[i] + us[i] * t) / d), 0, height);
    }
    return r;
  }
};

// Copies the outline into the region (a temporary of the step) and drops
// its segments so that they are built from it again.
int SetRegionOutline(ScanBedRegion& region, const int* xs, const int* ys, int n) {
  // The old arrays go first, so after a failed allocation the region has no usable outline and the
  // caller has to give up. Dropping the scan line arrays keeps an overlap test from using segments
  // of the previous rectangle, as the same two regions serve one cluster after another.
  ReleaseAnalysisArray(region.xVertices);
  ReleaseAnalysisArray(region.yVertices);
  ReleaseAnalysisArray(region.scanLineRowEnds);
  ReleaseAnalysisArray(region.scanLineXValues);
  region.scanLineXCount = 0;
  region.xVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(n));
  region.yVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(n));
  if (region.xVertices == nullptr || region.yVertices == nullptr) return -1;
  std::copy(xs, xs + n, region.xVertices);
  std::copy(ys, ys + n, region.yVertices);
  region.vertexCount = n;
  region.CalculateBBoxFromVertices();
  return 0;
}

// The primitive's outline becomes the given one (n vertices) and its box
// that of the outline.
int SetPrimitiveOutline(RegionPrimitive& p, const int* xs, const int* ys, int n) {
  // The new arrays are made before the old ones go, so a failure leaves the primitive unchanged.
  // The scan line segments are not touched: they describe the old outline until
  // StoreRegionPrimitiveOutlineSegments runs.
  int32_t* nx = ::AnalysisNew<int32_t>(static_cast<std::size_t>(n));
  int32_t* ny = ::AnalysisNew<int32_t>(static_cast<std::size_t>(n));
  if (nx == nullptr || ny == nullptr) {
    AnalysisFree(nx);
    AnalysisFree(ny);
    return -1;
  }
  std::copy(xs, xs + n, nx);
  std::copy(ys, ys + n, ny);
  ReleaseAnalysisArray(p.xVertices);
  ReleaseAnalysisArray(p.yVertices);
  p.xVertices = nx;
  p.yVertices = ny;
  p.vertexCount = n;
  p.CalculateBBoxFromVertices();
  return 0;
}

bool ValidIndex(int i, int n) { return i >= 0 && i < n; }

}  // namespace

// Judges how sparse the ink is for the object's size: a density that is below 0.1 and still below
// it after two corrections marks the object as not being text. Unusable sizes, no blobs or an ink
// share of 0.1 or more leave the result false.
int ScanBedAnalysis::DetermineIfNonsolidIsMasqueradingAsText(unsigned char* pad, int width, int height, int index,
                                                             int meanResolution, bool& masquerading) {
  masquerading = false;
  if (pad == nullptr || meanResolution <= 0 || width <= 0 || height <= 0) return status = 0;
  const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t ink = static_cast<std::size_t>(std::count(pad, pad + area, dataLabel));
  double d = static_cast<double>(ink) / static_cast<double>(area);
  if (d >= 0.1) return status = 0;
  int blobs = 0;
  status = CountNumberOfScratchpadRegions(pad, width, height, 0, width, 0, height, blobs);
  if (status == -1) return -1;
  if (blobs <= 0) return status = 0;
  AnalysisBuffer<unsigned char> copy = MakeAnalysisBuffer<unsigned char>(area);
  if (copy == nullptr) return status = -1;
  std::copy(pad, pad + area, copy.get());
  std::vector<TracedRegion> traced;
  if (scanbed_detail::TraceRegions(*this, copy.get(), width, height, blobs, traced) != 0) return status = -1;
  if (traced.empty()) return status = 0;
  const TracedRegion& largest = traced[scanbed_detail::LargestRegion(traced)];
  const double wl = largest.xMax - largest.xMin, hl = largest.yMax - largest.yMin;
  // Takes out the empty surroundings of the largest blob. A density of 0.02 with a blob half as
  // wide and half as high as the pad becomes 0.02 / 0.25 = 0.08.
  if (hl / height > 1e-6 && wl / width > 1e-6) d /= (wl / width) * (hl / height);
  const bool portrait = regionPrimitives != nullptr && ValidIndex(index, regionPrimitiveCount) &&
                        regionPrimitives[index] != nullptr && regionPrimitives[index]->portrait == 1;
  // The blob's height in portrait, otherwise its width, in hundredths of an inch over 18. A height
  // of 216 at 300 gives 72 / 18 = 4, so the density is halved and 0.08 falls to 0.04: a larger
  // object must be denser to pass as text.
  const double s = (portrait ? hl : wl) / meanResolution * 100.0 / 18.0;
  if (s > 1e-6 && std::sqrt(s) > 1e-6) d /= std::sqrt(s);
  masquerading = d < 0.1;
  return status = 0;
}

// A bed without size or primitives returns 0 with nothing done. The steps depend on their order:
// the ink profiles yield the measures, the measures drive the cluster assignment, and the folding
// in step 5 goes by clusterOf.
int ScanBedAnalysis::GenerateNonsolidClusteredRegions() {
  if (columns < 1 || rows < 1 || regionPrimitives == nullptr || regionPrimitiveCount < 1) return status = 0;
  const Units u(*this);
  RegionPrimitive** list = regionPrimitives;
  Measures w(regionPrimitiveCount);
  auto count = [&] { return regionPrimitiveCount; };

  // The ink pad of a primitive over its box and its two skewed profiles.
  AnalysisBuffer<unsigned char> ink;
  std::vector<PROJECTION_LINE> rowLines, colLines;
  // Expects a primitive that passed measurable, since the parent is dereferenced and the box must
  // have an area. Three labels are laid down in turn: clear over the box, the second label for the
  // primitive's segments, the data label for black pixels.
  auto buildInk = [&](RegionPrimitive* p) -> int {
    const int width = p->xMax - p->xMin, height = p->yMax - p->yMin;
    ink = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (ink == nullptr) return status = -1;
    std::fill(ink.get(), ink.get() + static_cast<std::size_t>(width) * height, clearLabel);
    status = CreateOffsetScratchpadFromScanLineSegments(ink.get(), p->scanLineRowEnds, p->scanLineXValues, width,
                                                        height, p->xMin, p->yMin, secondLabel);
    if (status == -1) return -1;
    const int level = list[p->parentIndex]->backgroundLevel;
    // The threshold bits follow the parent's background level: level 1 gives 255, level 3 gives
    // 255 >> 2 = 63. With nine thresholds or more, or a level out of range, the mask is 0.
    const unsigned char mask =
        thresholdCount < 9 && level >= 1 && level <= thresholdCount ? static_cast<unsigned char>(255 >> (level - 1)) : 0;
    status = WriteBlackPixelsToOffsetScratchpad(ink.get(), width, height, p->xMin, p->yMin, dataLabel, mask,
                                                grayThresholdMap);
    return status == -1 ? -1 : 0;
  };
  auto profiles = [&](RegionPrimitive* p) -> int {
    const int width = p->xMax - p->xMin, height = p->yMax - p->yMin;
    if (ProjectScratchpad(p->xVertices, p->yVertices, p->vertexCount, p->xMin, p->yMin, ink.get(), width, height,
                          p->skew, true, rowLines, nullptr) == -1)
      return -1;
    return ProjectScratchpad(p->xVertices, p->yVertices, p->vertexCount, p->xMin, p->yMin, ink.get(), width, height,
                             p->skew, false, colLines, nullptr) == -1
               ? -1
               : 0;
  };
  auto peaks = [&](std::vector<PROJECTION_LINE>& lines, int& n) {
    n = 0;
    if (lines.empty()) return 0;
    return status = CountPeaksInProjectionArray(lines.data(), static_cast<int>(lines.size()), n, true);
  };
  auto measurable = [&](RegionPrimitive* p) {
    return p->xMax - p->xMin > 0 && p->yMax - p->yMin > 0 && p->vertexCount > 0 && p->xVertices != nullptr &&
           p->yVertices != nullptr && p->scanLineRowEnds != nullptr && ValidIndex(p->parentIndex, count()) &&
           list[p->parentIndex] != nullptr;
  };

  // Step 1: small solid primitives that look like one line of text.
  for (int i = 0; i < count(); ++i) {
    RegionPrimitive* p = list[i];
    const int width = p->xMax - p->xMin, height = p->yMax - p->yMin;
    // A candidate has at most one square inch of pixels and stays within two thirds of an inch on
    // at least one side; larger solids do not reach the profiles.
    if (p->solid != 1 || p->isBackground != 0 || p->sizeInPixels > u.squareInch || !measurable(p) ||
        (width > u.twoThirds && height > u.twoThirds))
      continue;
    if (buildInk(p) == -1 || profiles(p) == -1) return status = -1;
    int rp = 0, cp = 0;
    if (peaks(rowLines, rp) == -1 || peaks(colLines, cp) == -1) return status = -1;
    bool ok = false;
    // One peak on one axis and at most one on the other is accepted outright. With several on the
    // other axis, as in a line of words, the profile with the single peak may span at most two
    // thirds of an inch. Several on both axes, or none on either, are refused.
    if (rp == 1 && cp <= 1) ok = true;
    else if (rp == 1 && cp >= 2) ok = static_cast<int>(rowLines.size()) <= u.twoThirds;
    else if (rp >= 2 && cp == 1) ok = static_cast<int>(colLines.size()) <= u.twoThirds;
    else if (rp <= 0 && cp == 1) ok = true;
    w.eligible[static_cast<std::size_t>(i)] = ok ? 1 : 0;
  }

  // Step 2: measuring the eligible primitives.
  for (int i = 0; i < count(); ++i) {
    RegionPrimitive* p = list[i];
    const std::size_t si = static_cast<std::size_t>(i);
    if (p->isBackground != 0 || (p->solid != 0 && w.eligible[si] == 0)) continue;
    // Set before the measurable test: a primitive that cannot be measured stays eligible, with
    // counts and sizes of 0 and null peak pointers.
    w.eligible[si] = 1;
    if (!measurable(p)) continue;
    const int width = p->xMax - p->xMin, height = p->yMax - p->yMin;
    if (buildInk(p) == -1) return status = -1;
    bool masquerading = false;
    if (DetermineIfNonsolidIsMasqueradingAsText(ink.get(), width, height, i, u.mean, masquerading) == -1)
      return status = -1;
    // A sparse drawing leaves the text path before it is measured. If it is non-solid, step 4
    // decides whether it forms a cluster of its own.
    if (masquerading) {
      w.eligible[si] = 0;
      continue;
    }
    if (profiles(p) == -1) return status = -1;
    int rp = 0, cp = 0;
    if (peaks(rowLines, rp) == -1 || peaks(colLines, cp) == -1) return status = -1;
    std::vector<int> rs(static_cast<std::size_t>(rp)), re(rs.size()), cs(static_cast<std::size_t>(cp)), ce(cs.size());
    const int nRows = static_cast<int>(rowLines.size()), nCols = static_cast<int>(colLines.size());
    if (rp > 0 && DefinePeaksInProjectionArray(rowLines.data(), nRows, rp, rs.data(), re.data(), true) == -1)
      return status = -1;
    if (cp > 0 && DefinePeaksInProjectionArray(colLines.data(), nCols, cp, cs.data(), ce.data(), true) == -1)
      return status = -1;
    // Several peaks of a small primitive joined by moderately dark lines
    // are one.
    if (rp > 0 && cp > 0 && (rp > 1 || cp > 1) && nRows * u.inch <= 1.0 && nCols * u.inch <= 1.0) {
      auto collapse = [](const std::vector<PROJECTION_LINE>& lines, std::vector<int>& s, std::vector<int>& e) {
        if (s.size() < 2) return;
        for (int l = s.front(); l < e.back(); ++l)
          if (l < 0 || l >= static_cast<int>(lines.size()) || lines[static_cast<std::size_t>(l)].pctblackpixels < 0.1)
            return;
        e.front() = e.back();
        s.erase(s.begin() + 1, s.end());
        e.erase(e.begin() + 1, e.end());
      };
      collapse(rowLines, rs, re);
      collapse(colLines, cs, ce);
      rp = static_cast<int>(rs.size());
      cp = static_cast<int>(cs.size());
    }
    status = FindCentroidOfRegion(p->scanLineRowEnds, rows, p->scanLineXValues, p->yMin, p->yMax, w.centroidX[si],
                                  w.centroidY[si]);
    if (status == -1) return -1;
    Measures::Fill(rs, re, w.maxRowHeight[si], w.minRowHeight[si], w.maxRowPitch[si], w.minRowPitch[si],
                   w.meanRowHeight[si], w.meanRowPitch[si]);
    Measures::Fill(cs, ce, w.maxColWidth[si], w.minColWidth[si], w.maxColPitch[si], w.minColPitch[si],
                   w.meanColWidth[si], w.meanColPitch[si]);
    w.rowCount[si] = rp;
    w.colCount[si] = cp;
    // The primitive's origin in the skewed frame is the smallest row and the smallest column
    // coordinate over its vertices. With the profile lengths as extents this puts primitives of
    // like skew on common axes, where the assignment can compare them.
    const double t = std::tan(p->skew);
    for (int v = 0; v < p->vertexCount; ++v) {
      const double rowAt = p->yVertices[v] - p->xVertices[v] * t, colAt = p->xVertices[v] + p->yVertices[v] * t;
      w.rowAxisOrigin[si] = v == 0 ? rowAt : std::min(w.rowAxisOrigin[si], rowAt);
      w.colAxisOrigin[si] = v == 0 ? colAt : std::min(w.colAxisOrigin[si], colAt);
    }
    w.rowAxisExtent[si] = nRows;
    w.colAxisExtent[si] = nCols;
    // Moved into the stores first, because the pointers taken below must refer to the stores'
    // vectors and not to these locals.
    w.rowStartStore[si] = std::move(rs);
    w.rowEndStore[si] = std::move(re);
    w.colStartStore[si] = std::move(cs);
    w.colEndStore[si] = std::move(ce);
    w.rowStarts[si] = rp > 0 ? w.rowStartStore[si].data() : nullptr;
    w.rowEnds[si] = rp > 0 ? w.rowEndStore[si].data() : nullptr;
    w.colStarts[si] = cp > 0 ? w.colStartStore[si].data() : nullptr;
    w.colEnds[si] = cp > 0 ? w.colEndStore[si].data() : nullptr;
    // A long thin shape whose one line is nearly full for a stretch is a
    // rule, not text.
    if (rp == 1 && cp == 1) {
      auto isRule = [&](const std::vector<PROJECTION_LINE>& lines, int start, int end) {
        // At 300 the rule unit is 15: a peak of more than 45 lines is no rule, and a thinner one
        // is when its first full stretch counts at least 14 lines.
        if (end - start > 3 * u.ruleUnit) return false;
        const int n = static_cast<int>(lines.size());
        auto full = [&](int l) { return l >= 0 && l < n && lines[static_cast<std::size_t>(l)].pctblackpixels >= kRuleFill; };
        int run = 0;
        // The search for a full line advances by two, then the run is counted line by line. A run
        // that starts on a line stepped over is counted one short, and the limit of ruleUnit - 1
        // covers that. Later runs are not looked at.
        for (int l = start; l < end; l += 2) {
          if (!full(l)) continue;
          for (int r = l; r < end && full(r); ++r) ++run;
          break;
        }
        return run >= u.ruleUnit - 1;
      };
      bool rule = false;
      if (nCols >= 5 * nRows)
        rule = isRule(rowLines, w.rowStartStore[si][0], w.rowEndStore[si][0]);
      else if (nRows >= 5 * nCols)
        rule = isRule(colLines, w.colStartStore[si][0], w.colEndStore[si][0]);
      if (rule) w.eligible[si] = 0;
    }
  }
  ink.reset();

  // Step 3: the text-row clusters.
  int clusterCount = 0;
  {
    auto flags = std::make_unique<bool[]>(w.eligible.size());
    for (std::size_t k = 0; k < w.eligible.size(); ++k) flags[k] = w.eligible[k] != 0;
    status = AssignEligibleRegionsToNonsolidClusters(
        flags.get(), clusterCount, w.rowStarts.data(), w.rowEnds.data(), w.colStarts.data(), w.colEnds.data(),
        w.maxRowHeight.data(), w.minRowHeight.data(), w.maxRowPitch.data(), w.minRowPitch.data(),
        w.meanRowHeight.data(), w.meanRowPitch.data(), w.rowCount.data(), w.rowAxisOrigin.data(), w.maxColWidth.data(),
        w.minColWidth.data(), w.maxColPitch.data(), w.minColPitch.data(), w.meanColWidth.data(),
        w.meanColPitch.data(), w.colCount.data(), w.colAxisOrigin.data(), w.centroidX.data(), w.centroidY.data(),
        w.clusterOf.data(), w.colAxisExtent.data(), w.rowAxisExtent.data());
    if (status == -1) return -1;
    for (std::size_t k = 0; k < w.eligible.size(); ++k) w.eligible[k] = flags[k] ? 1 : 0;
  }

  // Step 4: every other non-solid primitive is a cluster of its own, but a
  // large sparse one stays as it is.
  for (int i = 0; i < count(); ++i) {
    RegionPrimitive* p = list[i];
    if (w.clusterOf[static_cast<std::size_t>(i)] != -1 || p->solid != 0 || p->isBackground != 0) continue;
    // Width and height of two inches or more together with less than a quarter filled, for example
    // 1.5 by 1 inches at 20 percent, leave the primitive without a cluster and its outline as it
    // is.
    double fill = 0.0;
    p->CalculatePctFilledness(columns, rows, fill);
    if (((p->xMax - p->xMin) + (p->yMax - p->yMin)) * u.inch >= 2.0 && fill < 0.25) continue;
    w.clusterOf[static_cast<std::size_t>(i)] = clusterCount++;
  }

  // Step 5: one primitive per cluster.
  AnalysisBuffer<unsigned char> bed;  // bed-sized, made when first needed, kept clear
  // Code that writes to this pad has to clear the same window afterwards, because the next user
  // expects it empty. A null result means the allocation failed, so callers check it.
  auto bedPad = [&]() -> unsigned char* {
    if (bed == nullptr) {
      bed = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
      if (bed != nullptr) std::fill(bed.get(), bed.get() + static_cast<std::size_t>(columns) * rows, clearLabel);
    }
    return bed.get();
  };
  // Keeps the list, the measures and the caller's two indexes in step. Removing index 3 turns f =
  // 5 into 4. An index equal to the removed one is not adjusted, so f itself must not be removed.
  auto removeAt = [&](int index, int& f, int& b) {
    RegionPrimitive::Remove(list, index, regionPrimitiveCount);
    w.Erase(index);
    if (f > index) --f;
    if (b > index) --b;
    backgroundPrimitiveIndex = std::min(backgroundPrimitiveIndex, regionPrimitiveCount);
  };
  auto segmentsOverlap = [&](RegionPrimitive* a, RegionPrimitive* b, bool& overlap, int& shared) {
    return DoScanLineSegmentedRegionsOverlap(*a, *b, overlap, shared);
  };
  auto boxesOverlap = [&](const Box& a, const RegionPrimitive* p) {
    return CanRegionsOverlap(a.xMin, a.xMax, a.yMin, a.yMax, p->xMin, p->xMax, p->yMin, p->yMax) == 1;
  };
  ScanBedRegion clusterRect, expandedRect;

  // clusterCount can rise inside the loop when an object divides a cluster; the same loop then
  // reaches the new id.
  for (int c = 0; c < clusterCount; ++c) {
    const int n = count();
    int f = -1;
    Box box;
    std::int64_t sizeSum = 0;
    int memberCount = 0;
    for (int j = 0; j < n; ++j) {
      if (w.clusterOf[static_cast<std::size_t>(j)] != c) continue;
      if (f < 0) {
        f = j;
        box = Box::Of(list[j]);
      } else {
        box.Grow(list[j]);
      }
      sizeSum += list[j]->sizeInPixels;
      ++memberCount;
    }
    // A cluster can be empty by now, as earlier ones may have taken its primitives in as specks or
    // by merging.
    if (f < 0) continue;
    RegionPrimitive* pf = list[f];
    // One percent of the members' pixels is the speck limit: 500 for members of 50000 pixels
    // together.
    const int m2 = RoundedValue(static_cast<double>(sizeSum) * 0.01);
    int b = pf->parentIndex;
    const bool skewed = std::fabs(pf->skew) > kSkewed;
    const int m = u.margin;

    // The cluster rectangle and the one widened by m.
    SkewFrame frame;
    frame.t = std::tan(pf->skew);
    Rectangle rect = Rectangle::OfBox(box), expanded = Rectangle::OfBox(box.Widened(m, columns, rows));
    if (skewed) {
      for (int j = 0; j < n; ++j)
        if (w.clusterOf[static_cast<std::size_t>(j)] == c && list[j]->xVertices != nullptr)
          frame.Add(list[j]->xVertices, list[j]->yVertices, list[j]->vertexCount);
      if (frame.any) {
        rect = frame.Make(0, columns, rows);
        expanded = frame.Make(m, columns, rows);
      }
    }
    if (SetRegionOutline(clusterRect, rect.xs, rect.ys, 5) == -1 ||
        SetRegionOutline(expandedRect, expanded.xs, expanded.ys, 5) == -1)
      return status = -1;
    Box expandedBox = expanded.Bounds();
    const Box rectBox = rect.Bounds();
    // A rectangle of no area meets nothing (and gives no segments).
    auto meetsRect = [&](ScanBedRegion& r, const Box& rb, RegionPrimitive* pj, bool& meets) {
      meets = false;
      if (rb.xMax <= rb.xMin || rb.yMax <= rb.yMin) return 0;
      return DoesRegionPrimitiveOverlapScanBedRegion(&r, pj, meets);
    };

    // Marking: specks to take in (2) and objects that affect the cluster (4).
    auto onChainOfB = [&](int j) {
      // Climbs from b through its background parents, at most kChainLinks steps, and tells whether
      // j is one of them. Such a background lies beneath the cluster's own parent and is not an
      // obstacle. A primitive that is its own parent ends the climb.
      for (int x = b, step = 0; step < kChainLinks; ++step) {
        if (!ValidIndex(x, n)) return false;
        const RegionPrimitive* q = list[x];
        if (q->isBackground == 0 || !ValidIndex(q->parentIndex, n) || q->parentIndex == x) return false;
        x = q->parentIndex;
        if (x == j) return true;
      }
      return false;
    };
    const int F = pf->fontSize;
    for (int j = 0; j < n; ++j) {
      std::size_t sj = static_cast<std::size_t>(j);
      w.marks[sj] = 0;
      if (w.clusterOf[sj] == c || j == b) continue;
      RegionPrimitive* pj = list[j];
      if (pj->isBackground != 0 && onChainOfB(j)) continue;
      if (!skewed && pj->isBackground != 0 && pj->solid != 0) continue;
      if (!boxesOverlap(expandedBox, pj)) continue;
      if (skewed) {
        bool meets = false;
        if (meetsRect(expandedRect, expandedBox, pj, meets) == -1) return -1;
        if (!meets) continue;
      }
      // A neighbour that meets the widened rectangle but not the cluster's own merely comes close.
      // It gets mark 4 at once, so that the margin gives way to it and it is not taken in.
      bool reaches = boxesOverlap(rectBox, pj);
      if (skewed && reaches && meetsRect(clusterRect, rectBox, pj, reaches) == -1) return -1;
      int& mark = w.marks[sj];
      if (!reaches) {
        mark = 4;
        continue;
      }
      const int Fj = pj->fontSize;
      // When a text size is unknown the pixels decide. For a limit of 500, an object of 300 pixels
      // filling half its box gives 0.5 × 300 = 150, at least 0.25 × 500 = 125, and counts as
      // affecting; filling 0.3 of it gives 90 and makes it a speck.
      if ((F == -1 || Fj == -1) && (skewed || pj->solid != 0)) {
        const std::int64_t area = static_cast<std::int64_t>(pj->xMax - pj->xMin) * (pj->yMax - pj->yMin);
        const double fillRatio = area > 0 ? static_cast<double>(pj->sizeInPixels) / static_cast<double>(area) : 0.0;
        mark = pj->sizeInPixels > m2 || fillRatio * pj->sizeInPixels >= 0.25 * m2 ? 4 : 2;
        continue;
      }
      // Text sizes 12 and 9 differ by 0.25 of the larger and go on to the next tests; 12 and 8
      // differ by 0.33 and give mark 4. A solid object or one with another parent is affecting
      // too, and what remains is a speck up to the limit m2.
      if (F > 0 && Fj > 0 && std::fabs(static_cast<double>(F - Fj)) / std::max(F, Fj) > 0.27) mark = 4;
      else if (pj->isBackground != 0 && pj->solid != 0) mark = 4;
      else if (pj->parentIndex != b) mark = 4;
      else if (pj->solid != 0) mark = 4;
      else if (pj->sizeInPixels <= m2) mark = 2;
      else if (pf->portrait == 1) {
        // In portrait an object of up to ten times the limit can still be taken in: its height, in
        // hundredths of an inch, must not exceed F, and its width not a quarter of the cluster's
        // or of what the joint width leaves beside it.
        const int jw = pj->xMax - pj->xMin;
        const int unionWidth = std::max(pj->xMax, expandedBox.xMax) - std::min(pj->xMin, expandedBox.xMin);
        if (RoundedValue(u.inch * w.rowAxisExtent[sj] * 100.0) > F) mark = 4;
        else if (pj->sizeInPixels > 10 * m2) mark = 4;
        else if (jw > 0.25 * (expandedBox.xMax - expandedBox.xMin)) mark = 4;
        else mark = jw <= 0.25 * (unionWidth - jw) ? 2 : 4;
      } else {
        const int jh = pj->yMax - pj->yMin;
        const int unionHeight = std::max(pj->yMax, expandedBox.yMax) - std::min(pj->yMin, expandedBox.yMin);
        if (RoundedValue(u.inch * w.colAxisExtent[sj] * 100.0) > F) mark = 4;
        else if (pj->sizeInPixels > 10 * m2) mark = 4;
        else if (jh > 0.25 * (expandedBox.yMax - expandedBox.yMin)) mark = 4;
        else mark = jh <= 0.25 * (unionHeight - jh) ? 2 : 4;
      }
    }
    // A speck must touch a member.
    for (int j = 0; j < n; ++j) {
      if (w.marks[static_cast<std::size_t>(j)] != 2) continue;
      RegionPrimitive* pj = list[j];
      bool touches = false;
      // Specks join the cluster in the next loop, so one that touches nothing but another speck
      // finds no member here and becomes affecting.
      for (int k = 0; k < n && !touches; ++k) {
        if (w.clusterOf[static_cast<std::size_t>(k)] != c || !boxesOverlap(Box::Of(pj), list[k])) continue;
        RegionPrimitive* pk = list[k];
        status = DoRegionsAppose(pj->scanLineRowEnds, pj->scanLineXValues, pj->xMin, pj->xMax, pj->yMin, pj->yMax,
                                 pk->scanLineRowEnds, pk->scanLineXValues, pk->xMin, pk->xMax, pk->yMin, pk->yMax,
                                 touches, 2);
        if (status == -1) return -1;
      }
      if (!touches) w.marks[static_cast<std::size_t>(j)] = 4;
    }
    int affecting = 0;
    for (int j = 0; j < n; ++j) {
      int& mark = w.marks[static_cast<std::size_t>(j)];
      if (mark == 2) {
        // A cluster of one primitive takes in no specks; they count as objects in its way.
        if (memberCount < 2) {
          mark = 4;
        } else {
          mark = 0;
          // This overwrites an id the speck may already have, so a later cluster can lose a
          // member. The box and its margin grow along, since the pad below is sized from them.
          w.clusterOf[static_cast<std::size_t>(j)] = c;
          box.Grow(list[j]);
          expandedBox = box.Widened(m, columns, rows);
          ++memberCount;
        }
      }
      if (mark == 4) ++affecting;
    }

    if (affecting == 0) {
      // Nothing in the way: the widened rectangle is the outline.
      const Rectangle outline = skewed && frame.any ? expanded : Rectangle::OfBox(expandedBox);
      if (SetPrimitiveOutline(*pf, outline.xs, outline.ys, 5) == -1) return status = -1;
    } else {
      // The members' area, row-convex and fattened, less the affecting
      // objects that do not split it.
      const int xOff = expandedBox.xMin, yOff = expandedBox.yMin;
      const int pw = expandedBox.xMax - expandedBox.xMin, ph = expandedBox.yMax - expandedBox.yMin;
      if (pw <= 0 || ph <= 0) continue;
      const std::size_t area = static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph);
      AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(area);
      if (pad == nullptr) return status = -1;
      std::fill(pad.get(), pad.get() + area, clearLabel);
      for (int j = 0; j < n; ++j)
        if (w.clusterOf[static_cast<std::size_t>(j)] == c &&
            CreateOffsetScratchpadFromScanLineSegments(pad.get(), list[j]->scanLineRowEnds,
                                                       list[j]->scanLineXValues, pw, ph, xOff, yOff, dataLabel) == -1)
          return status = -1;
      // Smearing comes before fattening: gaps along a line are closed first, then the shape is
      // widened by the same margin as the box, which leaves room for the growth in the pad.
      if (ConvexSmearScratchpad(dataLabel, pad.get(), pw, ph, 0, pw, 0, ph) == -1) return status = -1;
      if (m > 0) {
        FattenScratchpadXDirection(pad.get(), pw, ph, m);
        FattenScratchpadYDirection(pad.get(), pw, ph, m);
      }
      for (int j = 0; j < n; ++j) {
        int& mark = w.marks[static_cast<std::size_t>(j)];
        if (mark != 4) continue;
        RegionPrimitive* pj = list[j];
        bool meets = false;
        status = DoesRegionOverlapOffsetScratchpad(pj->scanLineRowEnds, pj->scanLineXValues, pj->xMin, pj->xMax,
                                                   pj->yMin, pj->yMax, pad.get(), xOff, yOff, pw, ph, columns, rows,
                                                   meets);
        if (status == -1) return -1;
        // The conversions below rely on this scheme: the third label stands where the object
        // covered clear pixels and the second where it covered the cluster, so the drawing can be
        // undone or made final by converting labels.
        status = WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(pad.get(), pj->scanLineRowEnds,
                                                                            pj->scanLineXValues, pw, ph, xOff, yOff,
                                                                            thirdLabel, secondLabel);
        if (status == -1) return -1;
        int pieces = 1;
        if (meets) {
          // Only -1 is a failure; -2 stands for an empty window.
          status = FindIfMultiplicityOfScratchpadRegions(pad.get(), pw, ph, 0, pw, 0, ph, pieces);
          if (status == -1) return -1;
          if (status == -2) pieces = 0;
        }
        auto restore = [&] {
          ConvertScratchpad(thirdLabel, clearLabel, pad.get(), pw, ph);
          ConvertScratchpad(secondLabel, dataLabel, pad.get(), pw, ph);
          mark = 0;
          --affecting;
        };
        // The object's pixels are cut out for good. Its mark stays 4, so that it can become a
        // child of the cluster after tracing if it lies inside the outline.
        if (!meets || pieces == 1) {
          ConvertScratchpad(thirdLabel, clearLabel, pad.get(), pw, ph);
          ConvertScratchpad(secondLabel, clearLabel, pad.get(), pw, ph);
        } else if (pieces == 0 || clusterCount >= count()) {
          // Either the cut would leave nothing, or there are already as many clusters as
          // primitives and no new one is opened. The pad is put back and the object no longer
          // counts as affecting.
          restore();
        } else {
          // The object divides the area: the largest piece stays with the
          // cluster, members off it go to a new one.
          ConvertScratchpad(thirdLabel, clearLabel, pad.get(), pw, ph);
          ConvertScratchpad(secondLabel, clearLabel, pad.get(), pw, ph);
          AnalysisBuffer<unsigned char> copy = MakeAnalysisBuffer<unsigned char>(area);
          if (copy == nullptr) return status = -1;
          std::copy(pad.get(), pad.get() + area, copy.get());
          std::vector<TracedRegion> traced;
          if (scanbed_detail::TraceRegions(*this, copy.get(), pw, ph, count() + 1, traced) != 0) return status = -1;
          const std::size_t kept = scanbed_detail::LargestRegion(traced);
          for (std::size_t k = 0; k < traced.size(); ++k)
            if (k != kept)
              ScrubRegionFromScratchpad(pad.get(), pw, ph, traced[k].segments.rowEnds, traced[k].segments.xValues);
          // Piece coordinates are relative to the pad; the offsets bring them to the bed, where
          // the members' boxes are. If nothing was traced the piece has no extent.
          Box piece{xOff, xOff, yOff, yOff};
          if (!traced.empty())
            piece = {traced[kept].xMin + xOff, traced[kept].xMax + xOff, traced[kept].yMin + yOff,
                     traced[kept].yMax + yOff};
          const int fresh = clusterCount;
          int moved = 0, lowestStayed = -1;
          for (int k = 0; k < n; ++k) {
            if (w.clusterOf[static_cast<std::size_t>(k)] != c) continue;
            RegionPrimitive* pk = list[k];
            bool on = boxesOverlap(piece, pk);
            if (on) {
              status = DoesRegionOverlapOffsetScratchpad(pk->scanLineRowEnds, pk->scanLineXValues, pk->xMin,
                                                         pk->xMax, pk->yMin, pk->yMax, pad.get(), xOff, yOff, pw, ph,
                                                         columns, rows, on);
              if (status == -1) return -1;
            }
            if (on) {
              if (lowestStayed < 0) lowestStayed = k;
            } else {
              w.clusterOf[static_cast<std::size_t>(k)] = fresh;
              ++moved;
            }
          }
          // When the kept piece touches all members the cluster is divided anyway: f stays and the
          // others go to the new id. With f as the sole member nothing moves and no id is used.
          if (moved == 0) {
            for (int k = 0; k < n; ++k)
              if (k != f && w.clusterOf[static_cast<std::size_t>(k)] == c) {
                w.clusterOf[static_cast<std::size_t>(k)] = fresh;
                ++moved;
              }
          } else if (lowestStayed >= 0) {
            // The first primitive may itself have moved away, so the lowest member that stayed
            // takes over as f.
            f = lowestStayed;
            pf = list[f];
          }
          if (moved > 0) ++clusterCount;
          mark = 0;
          --affecting;
        }
      }
      // Counted anew, as a division may have moved members away. A cluster left with one primitive
      // keeps that primitive's own outline.
      memberCount = 0;
      for (int j = 0; j < n; ++j) memberCount += w.clusterOf[static_cast<std::size_t>(j)] == c ? 1 : 0;
      if (memberCount > 1) {
        OwnedOutline outline;
        int start = 0;
        if (scanbed_detail::TraceOutline(*this, pad.get(), pw, ph, start, outline) != 0) return status = -1;
        if (outline.n < 5) {
          const Rectangle r = Rectangle::OfBox(expandedBox);
          if (SetPrimitiveOutline(*pf, r.xs, r.ys, 5) == -1) return status = -1;
        } else {
          for (int v = 0; v < outline.n; ++v) {
            outline.xs[v] += xOff;
            outline.ys[v] += yOff;
          }
          if (SetPrimitiveOutline(*pf, outline.xs.get(), outline.ys.get(), outline.n) == -1) return status = -1;
        }
        // Affecting objects wholly inside the new outline, such as those cut out as holes, become
        // children of f, which is flagged as outlining. The box test comes first, then the polygon
        // test.
        if (affecting > 0)
          for (int j = 0; j < n; ++j) {
            RegionPrimitive* pj = list[j];
            if (w.marks[static_cast<std::size_t>(j)] != 4 || pj->vertexCount <= 0 ||
                BBoxIsInsideBBox(pj->xMin, pj->xMax, pj->yMin, pj->yMax, pf->xMin, pf->xMax, pf->yMin, pf->yMax) ==
                    0 ||
                PolygonIsInsidePolygon(pj->xVertices, pj->yVertices, pj->vertexCount, pf->xVertices, pf->yVertices,
                                       pf->vertexCount) == 0)
              continue;
            pj->parentIndex = f;
            pf->isOutlining = 1;
          }
      }
    }

    // Orientation by the members' sizes.
    std::int64_t portraitSize = 0, landscapeSize = 0;
    // Members with a decided orientation vote with their pixels: 3000 portrait against 2000
    // landscape gives portrait. On a tie, also at 0 to 0, f keeps what it had.
    for (int j = 0; j < n; ++j) {
      const RegionPrimitive* pj = list[j];
      if (w.clusterOf[static_cast<std::size_t>(j)] != c || pj->orientationDecided == 0) continue;
      (pj->portrait == 1 ? portraitSize : landscapeSize) += pj->sizeInPixels;
    }
    if (landscapeSize < portraitSize) pf->portrait = 1, pf->orientationDecided = 1;
    else if (portraitSize < landscapeSize) pf->portrait = 0, pf->orientationDecided = 1;

    // The other members go; f is the cluster.
    for (int j = count() - 1; j >= 0; --j)
      if (j != f && w.clusterOf[static_cast<std::size_t>(j)] == c) removeAt(j, f, b);
    // Indexes have shifted, and removeAt kept f on the same primitive. The removal runs from the
    // end so that it does not move entries still to be visited.
    pf = list[f];
    pf->solid = 0;
    pf->isBackground = 0;
    // The outline may have been replaced above without its segments; the overlap tests below read
    // the segments, so they are rebuilt first.
    if (StoreRegionPrimitiveOutlineSegments(pf) == -1) return -1;

    // Slight overlaps with neighbours: cut them out of f when that leaves
    // it whole, or take in a neighbour that f lies inside.
    const double inchSquared = u.inch * u.inch;
    // j is advanced by hand, because after a merge the next neighbour slides into the same place.
    // The pointers are fetched again at each turn, as f may have shifted too.
    for (int j = 0; j < count();) {
      RegionPrimitive* pj = list[j];
      pf = list[f];
      if (j == f || pj->solid != 0 || pj->parentIndex == f || j == pf->parentIndex ||
          w.clusterOf[static_cast<std::size_t>(j)] == c || !boxesOverlap(Box::Of(pf), pj)) {
        ++j;
        continue;
      }
      bool overlap = false;
      int shared = 0;
      if (segmentsOverlap(pf, pj, overlap, shared) == -1) return -1;
      // When the shared pixels amount to all of f, neither a cut nor a merge is tried; a cut would
      // leave nothing of it.
      if (shared >= pf->sizeInPixels) {
        ++j;
        continue;
      }
      bool cut = false;
      // The larger of the two shares counts. With f of 10000 pixels, a neighbour of 2000 and 80
      // shared, they are 0.008 and 0.04, which passes the limit of 0.05 below; 120 shared would
      // give 0.06 and fail.
      const double part = std::max(pf->sizeInPixels > 0 ? static_cast<double>(shared) / pf->sizeInPixels : 0.0,
                                   pj->sizeInPixels > 0 ? static_cast<double>(shared) / pj->sizeInPixels : 0.0);
      const int jw = pj->xMax - pj->xMin, jh = pj->yMax - pj->yMin;
      // The part of the neighbour's width and height taken by the common box. A quarter or less on
      // one of them is enough, so an overlap along an edge qualifies and one deep in both
      // directions does not.
      const double xPart =
          jw > 0 ? static_cast<double>(std::min(pf->xMax, pj->xMax) - std::max(pf->xMin, pj->xMin)) / jw : 0.0;
      const double yPart =
          jh > 0 ? static_cast<double>(std::min(pf->yMax, pj->yMax) - std::max(pf->yMin, pj->yMin)) / jh : 0.0;
      if (part <= 0.05 && (xPart <= 0.25 || yPart <= 0.25)) {
        const int level = ValidIndex(pf->parentIndex, count()) ? list[pf->parentIndex]->backgroundLevel : 0;
        const unsigned char mask = thresholdCount < 9 && level >= 1 && level <= thresholdCount
                                       ? static_cast<unsigned char>(255 >> (level - 1))
                                       : 0;
        int inkShared = 0, inkCount = 0;
        bool any = false;
        status = CountBlackPixelsInScanLineSegmentedRegionsOverlap(
            pf->scanLineRowEnds, pf->scanLineXValues, pf->xMin, pf->xMax, pf->yMin, pf->yMax, pj->scanLineRowEnds,
            pj->scanLineXValues, pj->xMin, pj->xMax, pj->yMin, pj->yMax, any, inkShared, inkCount, dataLabel, mask,
            grayThresholdMap);
        if (status == -1) return -1;
        // Just a little ink may be lost to the cut: 0.015 square inches is 1350 pixels at 300 by
        // 300, and from there on no cut is tried.
        if (inkCount * inchSquared < 0.015) {
          unsigned char* pad = bedPad();
          if (pad == nullptr) return status = -1;
          const Box fb = Box::Of(pf);
          WriteRegionToScratchpad(pf->scanLineRowEnds, pf->scanLineXValues, pad, columns, rows, pf->yMin, pf->yMax);
          status = ScrubOverlappingPixelsFromScanBedSizedScratchpad(
              pad, pf->scanLineRowEnds, pf->scanLineXValues, pf->xMin, pf->xMax, pf->yMin, pf->yMax,
              pj->scanLineRowEnds, pj->scanLineXValues, pj->xMin, pj->xMax, pj->yMin, pj->yMax);
          if (status == -1) return -1;
          int pieces = 0;
          status = CountNumberOfScratchpadRegions(pad, columns, rows, fb.xMin, fb.xMax, fb.yMin, fb.yMax, pieces);
          if (status == -1) return -1;
          // The cut stands only if f remains in one piece. Otherwise f is unchanged, because the
          // scrubbing was done on the pad.
          if (pieces == 1) {
            if (RebuildRegionPrimitiveFromScratchpad(pf, pad, fb.yMin) == -1) return -1;
            cut = true;
          }
          ClearScratchpad(pad, columns, rows, fb.xMin, fb.xMax, fb.yMin, fb.yMax);
        }
      }
      // A neighbour that was not cut is merged only if f lies inside it by box and by polygon;
      // otherwise both stay as they are and the overlap remains.
      if (cut || BBoxIsInsideBBox(pf->xMin, pf->xMax, pf->yMin, pf->yMax, pj->xMin, pj->xMax, pj->yMin, pj->yMax) ==
                     0 ||
          pf->vertexCount <= 0 ||
          PolygonIsInsidePolygon(pf->xVertices, pf->yVertices, pf->vertexCount, pj->xVertices, pj->yVertices,
                                 pj->vertexCount) == 0) {
        ++j;
        continue;
      }
      // f lies inside j: j is merged into f.
      pf->parentIndex = pj->parentIndex == j ? f : pj->parentIndex;
      // Children of j are handed to f before j is removed, or their parent index would no longer
      // lead to the primitive that now stands for j.
      for (int k = 0; k < count(); ++k)
        if (k != j && list[k]->parentIndex == j) list[k]->parentIndex = f;
      if (pj->isBackground != 0) pf->isBackground = 1;
      if (pj->isOutlining != 0) pf->isOutlining = 1;
      w.clusterOf[static_cast<std::size_t>(j)] = c;
      unsigned char* pad = bedPad();
      if (pad == nullptr) return status = -1;
      // The joint window is taken before the rebuild changes f's box, since it gives the first row
      // and the area to clear afterwards.
      Box u2 = Box::Of(pf);
      u2.Grow(pj);
      WriteRegionToScratchpad(pf->scanLineRowEnds, pf->scanLineXValues, pad, columns, rows, pf->yMin, pf->yMax);
      WriteRegionToScratchpad(pj->scanLineRowEnds, pj->scanLineXValues, pad, columns, rows, pj->yMin, pj->yMax);
      if (RebuildRegionPrimitiveFromScratchpad(pf, pad, u2.yMin) == -1) return -1;
      if (pf->vertexCount < 5) {
        const Rectangle r = Rectangle::OfBox(u2);
        if (SetPrimitiveOutline(*pf, r.xs, r.ys, 5) == -1) return status = -1;
        if (StoreRegionPrimitiveOutlineSegments(pf) == -1) return -1;
      }
      ClearScratchpad(pad, columns, rows, u2.xMin, u2.xMax, u2.yMin, u2.yMax);
      const int gone = j;
      removeAt(gone, f, b);
      // The next neighbour now sits where j was.
      j = gone;
    }

    // Squaring off: the bounding rectangle when nothing else meets it.
    pf = list[f];
    if (pf->vertexCount != 5 && pf->vertexCount > 0) {
      Rectangle r = Rectangle::OfBox(Box::Of(pf));
      // A skewed cluster is squared in its own frame, without a margin, from the outline it has by
      // now and not from the former members.
      if (skewed) {
        SkewFrame own;
        own.t = std::tan(pf->skew);
        own.Add(pf->xVertices, pf->yVertices, pf->vertexCount);
        r = own.Make(0, columns, rows);
      }
      scanbed_detail::OwnedRows rectRows;
      const Box rb = r.Bounds();
      const bool usable = rb.xMax > rb.xMin && rb.yMax > rb.yMin;
      if (usable && rectRows.Build(r.xs, r.ys, 5, rows) != 0) return status = -1;
      if (usable) {
        bool blocked = false;
        for (int j = 0; j < count() && !blocked; ++j) {
          RegionPrimitive* pj = list[j];
          // Children of f, backgrounds and f's parent do not block the rectangle; other text and
          // solid objects do when they meet it.
          if (j == f || pj->parentIndex == f || pj->isBackground != 0 || j == pf->parentIndex ||
              !boxesOverlap(Box::Of(pf), pj))
            continue;
          int shared = 0;
          status = DoScanLineSegmentedRegionsOverlap(rectRows.rowEnds, rectRows.xValues, rb.xMin, rb.xMax, rb.yMin,
                                                     rb.yMax, pj->scanLineRowEnds, pj->scanLineXValues, pj->xMin,
                                                     pj->xMax, pj->yMin, pj->yMax, blocked, shared);
          if (status == -1) return -1;
        }
        // The segments are replaced together with the outline, so that clusters handled later test
        // against the squared shape.
        if (!blocked) {
          if (SetPrimitiveOutline(*pf, r.xs, r.ys, 5) == -1) return status = -1;
          if (StoreRegionPrimitiveOutlineSegments(pf) == -1) return -1;
        }
      }
    }
  }
  // The index must not point past the end of the shortened list; a value equal to the count is
  // allowed.
  backgroundPrimitiveIndex = std::min(backgroundPrimitiveIndex, regionPrimitiveCount);
  return status = 0;
}
