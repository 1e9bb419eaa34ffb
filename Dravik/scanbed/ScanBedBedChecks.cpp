// Two checks a host runs on an analysed bed: whether the gray image is
// under-exposed, and where the four patches of an MTF test pattern lie.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedHostEntries.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::FreshRegion;
using scanbed_detail::HoldsAnalysedBed;
using scanbed_detail::RegenerateHistograms;
using scanbed_detail::ShapedOutline;
using scanbed_detail::UnionBox;

namespace {

// Both histograms have one bin per 8-bit gray value, and the bin thresholds 64, 85 and 128 further
// down are counts out of these 256.
constexpr int kBins = 256;

// The strip an MTF pattern lies in, in inches and square inches.
constexpr double kStripMinHeight = 0.969;
constexpr double kStripMinWidth = 3.476;
constexpr double kStripMaxWidth = 4.345;
// No maximum height is given because the area limits it: at the minimum width of 3.476 a strip may
// be about 1.40 high, at the maximum width of 4.345 only about 1.12.
constexpr double kStripMinArea = 3.6261;
constexpr double kStripMaxArea = 4.87509;

// Both ends count as inside.
bool Within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// The threshold-map code of the pixels of threshold level k.
unsigned char LevelCode(int k, int levels) {
  // Level 1 gives 0xff, level 3 gives 0x3f and level 8 gives 0x01. A level outside 1 to 8 or above
  // the number of levels gives 0, as does any map of nine or more levels.
  if (levels >= 9 || k < 1 || k > 8 || k > levels) return 0;
  return static_cast<unsigned char>(0xff >> (k - 1));
}

// The union box of the selected regions and the first of them (-1 when
// none is selected).
UnionBox SelectionBox(const ScanBedAnalysis& a, const bool* selected, int& first) {
  UnionBox box;
  first = -1;
  for (int i = 0; i < a.regionCount; ++i) {
    // Null slots in the region list are passed over even when selected, so they affect neither the
    // box nor the first index.
    if (!selected[i] || a.regions[i] == nullptr) continue;
    if (first < 0) first = i;
    box.Add(*a.regions[i]);
  }
  return box;
}

// Labels a traced piece as a photo region. The caller must have set its outline, scan lines, box
// and pixel count, and index must be the slot the region will take in the region list.
void SetUpPatch(ScanBedRegion& r, int level, int index) {
  // Everything but the geometry starts fresh.
  r.regionType = PHOTO;
  r.zoned = 1;
  r.textLineCount = 1;
  r.blackAndWhite = 1;
  r.backgroundLevel = level;
  r.sourceIndex = index;
  // The eleven class probabilities add up to 1, with photo the largest to agree with the region
  // type; keep the sum when changing one of them.
  r.textPValue = 0.1, r.junkPValue = 0.05, r.photoPValue = 0.3, r.drawingPValue = 0.1;
  r.handwritingPValue = 0.1, r.cartoonPValue = 0.05, r.tablePValue = 0.1, r.graphPValue = 0.05;
  r.businessGraphicPValue = 0.05, r.backgroundPValue = 0.05, r.equationPValue = 0.05;
  r.nonsolid = r.isBackground = r.isOutlining = r.isEnclosed = r.phaseWord6 = r.hidden = r.color = 0;
  r.parentRegionIndex = r.enclosingRegionIndex = r.outerRegionIndex = 0;
}

}  // namespace

// Judges by how narrow the populated part of a 256-bin histogram is. A histogram with many empty
// or sparse bins is underexposed when its longest populated run holds the mode and over half the
// pixels, or when 99 % of the pixels fit in a window of at most 64 bins around the mode.
bool ScanBedAnalysis::SmoothedHistogramIsUnderexposed(const int* s) {
  if (s == nullptr) return false;
  std::int64_t total = 0;
  int empty = 0;
  for (int i = 0; i < kBins; ++i) {
    total += s[i];
    empty += s[i] == 0 ? 1 : 0;
  }
  int mean = 0, spread = 0, median = 0, mode = 0;
  // Only the mode is used afterwards. The total is summed in 64 bits and capped here because the
  // call takes an int.
  CalculateHistogramStatistics(const_cast<int*>(s), mean, spread, median, mode, kBins,
                               static_cast<int>(std::min<std::int64_t>(total, INT32_MAX)));

  int sparse = 0;  // bins at or below the low level; 0 once the run test ran
  bool runTest = empty >= 128;
  if (!runTest) {
    // The low level is 1 % of the average bin population: a total of 2,560,000 averages 10,000 per
    // bin, so bins holding 100 or fewer count as sparse.
    const int low = RoundedValue(static_cast<double>(total) * 0.01 * 0.00390625);
    for (int i = 0; i < kBins; ++i) sparse += s[i] <= low ? 1 : 0;
    runTest = sparse >= 128;
  }
  if (runTest) {
    // The longest run of populated bins, the first of equal ones.
    int bestStart = 0, bestLength = 0;
    // Each pass either skips one unpopulated bin or jumps past a whole run, so every bin is
    // visited once. The strict comparison below keeps the earlier of two equally long runs.
    for (int i = 0; i < kBins;) {
      if (s[i] <= 0) {
        ++i;
        continue;
      }
      int j = i;
      while (j < kBins && s[j] > 0) ++j;
      if (j - i > bestLength) bestStart = i, bestLength = j - i;
      i = j;
    }
    std::int64_t held = 0;
    for (int i = bestStart; i < bestStart + bestLength; ++i) held += s[i];
    // The run must hold strictly more than half of the population. Failing here is not a verdict
    // yet, since the window test below can still answer true.
    if (bestLength > 0 && mode >= bestStart && mode < bestStart + bestLength && total < 2 * held) return true;
    if (empty >= 128) sparse = 0;
  }
  // The histogram is spread widely enough to be judged well exposed here. With 10 empty and 100
  // sparse bins the run test is skipped, yet the window test still decides.
  if (empty < 64 && sparse < 85) return false;

  // The window grown from the mode towards the larger neighbour until it
  // holds 99 % of the population.
  const std::int64_t target = RoundedValue(0.99 * static_cast<double>(total));
  // The window starts as the mode's bin alone, so the mode must be a valid bin index.
  int lo = mode, hi = mode;
  std::int64_t held = s[mode];
  while (held < target) {
    const bool left = lo > 0, right = hi < kBins - 1;
    if (!left && !right) break;
    // Equal neighbours extend the window towards the lower bin. At either end of the histogram
    // only the other side can grow.
    if (left && (!right || s[lo - 1] >= s[hi + 1]))
      held += s[--lo];
    else
      held += s[++hi];
  }
  // A window from bin 20 to bin 83 spans 64 bins and passes; one reaching bin 84 does not.
  return hi - lo + 1 <= 64;
}

// Builds the gray histogram, smooths it and passes the smoothed one to the test above. Status 0 is
// also returned for a bed without a usable gray plane, so it does not by itself mean that the test
// ran; on -1 the flag stays false.
int ScanBedAnalysis::AnalysisTestForUnderexposedScanbed(bool& underexposed) {
  underexposed = false;
  if (grayPlane == nullptr || (bitsPerPixel != 8 && bitsPerPixel != 24) || columns <= 0 || rows <= 0 ||
      pixelCount <= 0)
    return status = 0;
  // The bed's histograms are built afresh for the test and freed after it;
  // the full-bed threshold builds the plain one again when it needs it.
  ReleaseAnalysisArray(grayHistogram);
  ReleaseAnalysisArray(smoothedGrayHistogram);
  grayHistogram = ::AnalysisNew<int32_t>(kBins);
  smoothedGrayHistogram = ::AnalysisNew<int32_t>(kBins);
  if (grayHistogram != nullptr && smoothedGrayHistogram != nullptr) {
    GenerateHistogram(grayHistogram, kBins, grayPlane, pixelCount);
    GenerateSmoothedHistogram(grayHistogram, smoothedGrayHistogram, kBins, 4);
    underexposed = SmoothedHistogramIsUnderexposed(smoothedGrayHistogram);
    status = 0;
  } else {
    status = -1;
  }
  // Both arrays are released on either branch, so when only one allocation succeeded that one is
  // not leaked.
  ReleaseAnalysisArray(grayHistogram);
  ReleaseAnalysisArray(smoothedGrayHistogram);
  return status;
}

int ScanBedAnalysis::MTFTestPatternPatchClass(double w, double h) {
  const double area = w * h;
  if (Within(w, 0.432, 0.576) && Within(h, 0.432, 0.576) && Within(area, 0.186624, 0.331776)) return 1;
  if (Within(w, 0.432, 0.576) && Within(h, 0.918, 1.224) && Within(area, 0.396576, 0.705024)) return 2;
  if (Within(w, kStripMinWidth, kStripMaxWidth) && h >= kStripMinHeight && Within(area, kStripMinArea, kStripMaxArea))
    return 3;
  return 0;
}

// Grows a cluster from the seed by adding nearby regions until its box is wide and tall enough for
// a strip. The caller marks the seed as selected beforehand. The outcome is in ok, as the status
// is 0 on each path; regions taken stay selected even when ok ends up false.
int ScanBedAnalysis::ClusterPossibleMTFTestPatternRegions(int seed, bool* selected, double minHeight,
                                                          double minWidth, double maxWidth, double minArea,
                                                          double maxArea, bool& ok) {
  ok = false;
  if (regions == nullptr || selected == nullptr || seed < 0 || seed >= regionCount || regions[seed] == nullptr ||
      xResolution < 0.000001 || yResolution < 0.000001)
    return status = 0;
  const double xr = xResolution, yr = yResolution;
  UnionBox box;
  box.Add(*regions[seed]);
  double W = (box.x1 - box.x0) / xr, H = (box.y1 - box.y0) / yr;
  // Both flags only ever turn from false to true, which is sound because the box never shrinks.
  bool wide = W >= minWidth, tall = H >= minHeight;
  if (W > maxWidth) return status = 0;

  // Takes region j into the cluster; false when the cluster grew too wide.
  auto take = [&](int j) {
    selected[j] = true;
    box.Add(*regions[j]);
    W = (box.x1 - box.x0) / xr, H = (box.y1 - box.y0) / yr;
    if (W >= minWidth) wide = true;
    return W <= maxWidth;
  };
  auto candidate = [&](int j) { return !selected[j] && regions[j] != nullptr && regions[j]->regionType != BACKGROUND; };

  // Repeats until a pass adds nothing, because each added region enlarges the box and may bring a
  // region rejected earlier within reach.
  for (bool added = true; added;) {
    added = false;
    bool verticalAdded = false;
    if (!tall) {
      for (int j = 0; j < regionCount && !tall; ++j) {
        if (!candidate(j)) continue;
        const ScanBedRegion& r = *regions[j];
        // The region must share part of the box's x range; the tiny tolerance lets edges that
        // merely touch count as well.
        if (!(r.xMax + 0.000001 > box.x0 && r.xMin - 0.000001 < box.x1)) continue;
        const int gap = std::max({0, r.yMin - box.y1, box.y0 - r.yMax});
        // The gap is 0 when the y ranges overlap. At 300 pixels per inch a gap of 20 rows passes
        // and one of 22 does not.
        if (gap / yr > 0.07) continue;
        if (!take(j)) return status = 0;
        verticalAdded = added = true;
        if (H >= minHeight) tall = true;
      }
    }
    // Sideways growth waits for a pass in which nothing was added vertically, so the row range it
    // tests against has settled first.
    if (!wide && !verticalAdded) {
      for (int j = 0; j < regionCount; ++j) {
        if (!candidate(j)) continue;
        const ScanBedRegion& r = *regions[j];
        if (!(r.yMax + 0.000001 > box.y0 && r.yMin - 0.000001 < box.y1)) continue;
        const int gap = std::max({0, r.xMin - box.x1, box.x0 - r.xMax});
        // The reach sideways is ten times the vertical one: at 300 pixels per inch a gap of 200
        // columns passes and one of 220 does not.
        if (gap / xr > 0.7) continue;
        if (!take(j)) return status = 0;
        added = true;
        // A cluster that became tall ends the pass; one that became wide
        // starts the passes again.
        if (H >= minHeight) tall = true;
        if (H >= minHeight || wide) break;
      }
    }
  }
  // The flags alone are not enough, since growth can overshoot: a box of 4.0 by 1.3 is wide and
  // tall but exceeds the maximum area.
  ok = wide && tall && W >= minWidth && W <= maxWidth && H >= minHeight && W * H >= minArea && W * H <= maxArea;
  return status = 0;
}

// Fills the selected regions out to a convex shape, turns its outline into a rectangularized one
// and selects each further non-background region that overlaps it. A selection that cannot be
// outlined is left as it was, with status 0.
int ScanBedAnalysis::AddOtherPossibleMTFTestPatternRegions(bool* selected) {
  if (regions == nullptr || selected == nullptr || columns <= 0 || rows <= 0) return status = 0;
  int first = -1;
  const UnionBox u = SelectionBox(*this, selected, first);
  if (first < 0 || regions[first]->xMin == 0 || !u.any || u.x1 <= u.x0 || u.y1 <= u.y0) return status = 0;
  const int W = u.x1 - u.x0, H = u.y1 - u.y0;
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(W) * H);
  if (pad == nullptr) return status = -1;
  std::fill(pad.get(), pad.get() + static_cast<std::size_t>(W) * H, clearLabel);
  for (int i = 0; i < regionCount; ++i)
    if (selected[i] && regions[i] != nullptr)
      CreateOffsetScratchpadFromScanLineSegments(pad.get(), regions[i]->scanLineRowEnds, regions[i]->scanLineXValues,
                                                 W, H, u.x0, u.y0, dataLabel);
  // The smear joins the separate regions into one shape, so the single outline traced below
  // encloses them all.
  ConvexSmearScratchpad(dataLabel, pad.get(), W, H, 0, W, 0, H);

  int start = 0, count = 0;
  if (CountVerticesInScratchpad(start, pad.get(), W, H, count) != 0) return status = -1;
  if (count < 4) return status = 0;
  ScanBedRegion hull;
  hull.xVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(count));
  hull.yVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(count));
  if (hull.xVertices == nullptr || hull.yVertices == nullptr) return status = -1;
  if (MakeVerticesFromScratchpad(start, pad.get(), W, H, count, hull.xVertices, hull.yVertices) != 0)
    return status = -1;
  // The outline was traced in pad coordinates; it moves to bed coordinates because the regions'
  // scan lines it is compared with are in those.
  for (int k = 0; k < count; ++k) hull.xVertices[k] += u.x0, hull.yVertices[k] += u.y0;
  hull.vertexCount = count;
  hull.CalculateBBoxFromVertices();
  if (RectangularizeClickedRegion(&hull) == -1) return status = -1;
  if (mapkit::ScanConvertOutline(hull.xVertices, hull.yVertices, hull.vertexCount, rows, hull.scanLineRowEnds,
                                 hull.scanLineXValues, hull.scanLineXCount) != 0)
    return status = -1;
  // The box is computed again because the rectangularizing step works on the outline after the
  // first computation.
  hull.CalculateBBoxFromVertices();

  for (int j = 0; j < regionCount; ++j) {
    ScanBedRegion* r = regions[j];
    if (selected[j] || r == nullptr || r->regionType == BACKGROUND) continue;
    // The cheap box test spares the scan-line comparison for regions that lie well away.
    if (!CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, u.x0, u.x1, u.y0, u.y1)) continue;
    bool overlap = false;
    int shared = 0;
    if (DoScanLineSegmentedRegionsOverlap(r->scanLineRowEnds, r->scanLineXValues, r->xMin, r->xMax, r->yMin, r->yMax,
                                          hull.scanLineRowEnds, hull.scanLineXValues, u.x0, u.x1, u.y0, u.y1,
                                          overlap, shared) == -1)
      return status = -1;
    // The hull is not rebuilt after an addition, so the result does not depend on the order of the
    // regions.
    if (overlap) selected[j] = true;
  }
  return status = 0;
}

// Tries each region with a patch or strip size as a seed, gathers a selection around it, traces
// the dark pieces inside and looks for four square patches among them. The first seed that
// succeeds ends the search, with the four patches appended to the region list.
int ScanBedAnalysis::AnalysisDetermineMTFRegionsForTestPatternScanbed(bool& found, int& added, int& firstAdded,
                                                                      int& count) {
  found = false;
  added = 0;
  // Set before any early return, so a caller that finds nothing still gets the current region
  // count.
  firstAdded = count = regions == nullptr ? 0 : regionCount;
  if (!HoldsAnalysedBed(*this) || xResolution < 0.000001 || yResolution < 0.000001 || grayThresholdMap == nullptr)
    return status = 0;
  const double xr = xResolution, yr = yResolution;
  const int n = regionCount;
  std::vector<int> patchClass(static_cast<std::size_t>(n), 0);
  bool anyClassed = false;
  for (int i = 0; i < n; ++i) {
    const ScanBedRegion* r = regions[i];
    if (r == nullptr) continue;
    patchClass[static_cast<std::size_t>(i)] = MTFTestPatternPatchClass((r->xMax - r->xMin) / xr, (r->yMax - r->yMin) / yr);
    anyClassed |= patchClass[static_cast<std::size_t>(i)] != 0;
  }
  if (!anyClassed) return status = 0;
  // The smear distance is 1/75 inch at the mean resolution, at least one pixel: 4 at 300 pixels
  // per inch, 1 at 30.
  const int smear = std::max(RoundedValue((xr + yr) * 0.5 * 0.013333333333333334), 1);

  AnalysisBuffer<bool> selected = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(n));
  if (selected == nullptr) return status = -1;
  for (int seed = 0; seed < n; ++seed) {
    const int cls = patchClass[static_cast<std::size_t>(seed)];
    if (cls == 0) continue;
    std::fill(selected.get(), selected.get() + n, false);
    selected[static_cast<std::size_t>(seed)] = true;
    // A seed that already has the strip size needs no clustering. For other seeds a failed cluster
    // skips only the hull step; its selection is still traced below.
    bool grown = cls == 3;
    if (!grown && ClusterPossibleMTFTestPatternRegions(seed, selected.get(), kStripMinHeight, kStripMinWidth,
                                                        kStripMaxWidth, kStripMinArea, kStripMaxArea, grown) < 0)
      return status = -1;
    if (grown && AddOtherPossibleMTFTestPatternRegions(selected.get()) == -1) return status = -1;

    int first = -1;
    const UnionBox box = SelectionBox(*this, selected.get(), first);
    const int W = box.x1 - box.x0, H = box.y1 - box.y0;
    if (first < 0 || W < 1 || H < 1 || regions[first]->xMin == 0) continue;

    // The selection's dark pixels: those off the threshold level of its
    // largest region, smeared into patches.
    AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(W) * H);
    if (pad == nullptr) return status = -1;
    std::fill(pad.get(), pad.get() + static_cast<std::size_t>(W) * H, clearLabel);
    int largest = first;
    for (int i = 0; i < n; ++i) {
      if (!selected[static_cast<std::size_t>(i)]) continue;
      // No null test is needed: the seed has a nonzero class and both selecting methods mark only
      // non-null regions.
      ScanBedRegion& r = *regions[i];
      CreateOffsetScratchpadFromScanLineSegments(pad.get(), r.scanLineRowEnds, r.scanLineXValues, W, H, box.x0, box.y0,
                                                 secondLabel);
      // Of equally large regions the one with the lowest index supplies the level.
      if (r.sizeInPixels > regions[largest]->sizeInPixels) largest = i;
    }
    const int level = regions[largest]->backgroundLevel;
    WriteBlackPixelsToOffsetScratchpad(pad.get(), W, H, box.x0, box.y0, dataLabel, LevelCode(level, thresholdCount),
                                       grayThresholdMap);
    // Region area not marked as dark still carries secondLabel; clearing it leaves only the dark
    // pixels to be smeared and counted.
    ConvertScratchpad(secondLabel, clearLabel, pad.get(), W, H);
    SmearScratchpadXDirection(pad.get(), W, H, smear);
    SmearScratchpadYDirection(pad.get(), W, H, smear);
    int pieces = 0;
    const int counted = CountNumberOfScratchpadRegions(pad.get(), W, H, 0, W, 0, H, pieces);
    if (counted == -1) return status = -1;
    // Exactly four pieces are not enough: the pad must hold at least one piece besides the four
    // patches.
    if (counted != 0 || pieces <= 4) continue;

    std::vector<FreshRegion> traced;
    traced.reserve(static_cast<std::size_t>(pieces));
    // The start value carries over between pieces, so each search continues from the previous one.
    for (int k = 0, start = 0; k < pieces; ++k) {
      int vertices = 0;
      if (CountVerticesInScratchpad(start, pad.get(), W, H, vertices) != 0) return status = -1;
      if (vertices == 0) break;
      if (vertices < 5) return status = -1;
      traced.emplace_back();
      ScanBedRegion* r = traced.back().region;
      if (r == nullptr) return status = -1;
      r->xVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(vertices));
      r->yVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(vertices));
      if (r->xVertices == nullptr || r->yVertices == nullptr) return status = -1;
      if (MakeVerticesFromScratchpad(start, pad.get(), W, H, vertices, r->xVertices, r->yVertices) != 0)
        return status = -1;
      r->vertexCount = vertices;
      {
        // This first conversion is in pad coordinates and serves only to scrub the piece, without
        // which the next search would meet it again. The segments the region keeps are built below
        // in bed coordinates.
        int* windowRows = nullptr;
        int* windowXs = nullptr;
        int windowCount = 0;
        if (mapkit::ScanConvertOutline(r->xVertices, r->yVertices, vertices, H, windowRows, windowXs, windowCount) != 0)
          return status = -1;
        ScrubRegionFromScratchpad(pad.get(), W, H, windowRows, windowXs);
        AnalysisFree(windowRows);
        AnalysisFree(windowXs);
      }
      for (int v = 0; v < vertices; ++v) r->xVertices[v] += box.x0, r->yVertices[v] += box.y0;
      if (mapkit::ScanConvertOutline(r->xVertices, r->yVertices, vertices, rows, r->scanLineRowEnds,
                                     r->scanLineXValues, r->scanLineXCount) != 0)
        return status = -1;
      r->CalculateSizeInPixels(r->scanLineRowEnds, columns, rows, r->scanLineXValues, r->sizeInPixels);
      r->CalculateBBoxFromVertices();
    }

    // Four square patches in two columns of two inside a strip.
    std::vector<std::size_t> patches;
    UnionBox patchBox;
    for (std::size_t k = 0; k < traced.size(); ++k) {
      const ScanBedRegion& r = *traced[k].region;
      if (MTFTestPatternPatchClass((r.xMax - r.xMin) / xr, (r.yMax - r.yMin) / yr) != 1) continue;
      patches.push_back(k);
      patchBox.Add(r);
    }
    // A fifth square piece rules the selection out just as a missing one does.
    if (patches.size() != 4) continue;
    if (MTFTestPatternPatchClass((patchBox.x1 - patchBox.x0) / xr, (patchBox.y1 - patchBox.y0) / yr) != 3) continue;
    int columnPairs = 0;
    for (std::size_t p = 0; p < 4; ++p)
      for (std::size_t q = p + 1; q < 4; ++q) {
        const ScanBedRegion& a = *traced[patches[p]].region;
        const ScanBedRegion& b = *traced[patches[q]].region;
        // Counts pairs whose x ranges overlap. Two columns of two give 2, a row of four gives 0,
        // and a column of three with one patch apart gives 3.
        columnPairs += a.xMin < b.xMax && b.xMin < a.xMax ? 1 : 0;
      }
    if (columnPairs != 2) continue;

    for (std::size_t p = 0; p < 4; ++p) {
      ScanBedRegion& r = *traced[patches[p]].region;
      SetUpPatch(r, level, n + static_cast<int>(p));
      // Runs before the region list is touched, so a failure here leaves the bed's list and count
      // unchanged.
      if (RegenerateHistograms(*this, r) == -1) return status = -1;
    }
    ScanBedRegion** list = ::AnalysisNew<ScanBedRegion*>(static_cast<std::size_t>(n) + 4);
    if (list == nullptr) return status = -1;
    std::copy(regions, regions + n, list);
    // Taking the pointer out and leaving null behind hands the region to the list, so the traced
    // entry no longer refers to it.
    for (std::size_t p = 0; p < 4; ++p) list[n + static_cast<int>(p)] = std::exchange(traced[patches[p]].region, nullptr);
    // Frees only the old pointer array; the regions live on through the copied pointers and keep
    // their indices.
    AnalysisFree(regions);
    regions = list;
    regionCount = n + 4;
    found = true;
    added = 4;
    firstAdded = n;
    count = regionCount;
    return status = 0;
  }
  // No seed produced a pattern: found stays false and the region list is unchanged.
  return status = 0;
}
