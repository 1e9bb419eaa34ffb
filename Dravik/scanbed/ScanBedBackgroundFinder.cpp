// The background finder, the last finder of classification. Background
// regions are scored as plain, photo-like or drawing-like; a background
// that fills its rotated box and holds other regions becomes one photo or
// drawing; a background and the regions touching it, grown step by step,
// may be absorbed into one photo, drawing or background; and a lone region
// whose strongest type is junk becomes a background.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The weight that makes a framed or absorbed region's new type dominant.
constexpr double kCompositeWeight = 0.05;

// Score sets in type order: junk, text, photo, drawing, handwriting,
// cartoon, table, graph, business graphic, background, equation.
constexpr double kPlainBackground[kRegionTypeCount] = {0.1, 0, 0.1, 0, 0, 0.1, 0.1, 0.1, 0.1, 1.0, 0};
// The entries follow the type order given above. The background score drops to 0.5 here and in the
// drawing-like set, so background stays the runner-up behind the 1.0 of photo or drawing.
constexpr double kPhotoLikeBackground[kRegionTypeCount] = {0.1, 0, 1.0, 0.1, 0, 0.1, 0.1, 0.1, 0.1, 0.5, 0};
constexpr double kDrawingLikeBackground[kRegionTypeCount] = {0.1, 0, 0.1, 1.0, 0, 0.1, 0.1, 0.1, 0.1, 0.5, 0};

// Callers test this before handing the vertex arrays to a polygon routine. A region without an
// outline simply fails the inside test and stops nothing.
bool HasOutline(const ScanBedRegion& r) { return r.vertexCount > 0 && r.xVertices != nullptr && r.yVertices != nullptr; }
bool HasSegments(const ScanBedRegion& r) { return r.scanLineRowEnds != nullptr && r.scanLineXValues != nullptr; }

// Pixels over box area; 1.0 for an empty box.
double Fill(const ScanBedRegion& r) {
  const double area = static_cast<double>(r.xMax - r.xMin) * static_cast<double>(r.yMax - r.yMin);
  // The 1.0 for an empty box means such a region counts as fully filled in MeanFill, with its own
  // pixel count as weight.
  return area <= 0.0 ? 1.0 : r.sizeInPixels / area;
}

// The area of the outline's box turned by the region's own skew, taken
// through the tangent: u = x + t·y, v = y - t·x.
double RotatedArea(const ScanBedRegion& r) {
  if (!HasOutline(r)) return 0.0;
  // The skew is an angle in radians. The turned axes are not rescaled, so the product is the true
  // box area times 1 + t²: with t = 0.1, a rectangle that fills its box exactly gives a fill of 1
  // / 1.01, about 0.99.
  const double t = std::tan(r.skew);
  double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
  for (int k = 0; k < r.vertexCount; ++k) {
    const double x = r.xVertices[k], y = r.yVertices[k], u = x + t * y, v = y - t * x;
    // The first vertex seeds all four limits. Without the k == 0 tests the starting zeros would
    // pull the box towards the origin.
    if (k == 0 || u < uMin) uMin = u;
    if (k == 0 || u > uMax) uMax = u;
    if (k == 0 || v < vMin) vMin = v;
    if (k == 0 || v > vMax) vMax = v;
  }
  return (uMax - uMin) * (vMax - vMin);
}

// Σ(fill × size) / Σ size over the regions `take` accepts; 0 when they
// hold no pixels.
template <typename Take>
double MeanFill(ScanBedRegion** list, const std::vector<int>& set, Take&& take) {
  double weighted = 0.0, size = 0.0;
  for (int i : set)
    if (take(*list[i])) {
      // Weighting by size keeps specks from swaying the mean. A region of 100 pixels at fill 0.5
      // and one of 300 at fill 1.0 give (50 + 300) / 400 = 0.875.
      weighted += Fill(*list[i]) * list[i]->sizeInPixels;
      size += list[i]->sizeInPixels;
    }
  return size <= 0.000001 ? 0.0 : weighted / size;
}

// The size sums and shares of a group of regions that the framing and
// absorbing decisions read.
struct GroupFigures {
  // The upper row holds pixel sums, the lower one their shares of T, except fDN, which is the
  // drawings' share of what is not background. Background 800, drawing 150 and two-line text 50
  // give T = 1000, fB = 0.8, fD = 0.15, fBD = 0.95, fT2 = 0.05 and fDN = 150 / 200 = 0.75.
  double T = 0, text2 = 0, textMany = 0, photoBg = 0, bg = 0, drawing = 0, bgDrawing = 0, page = 0;
  double fPB = 0, fT2 = 0, fTM = 0, fB = 0, fD = 0, fDN = 0, fBD = 0;

  GroupFigures(ScanBedRegion** list, const std::vector<int>& set) {
    for (int i : set) {
      const ScanBedRegion& r = *list[i];
      const double s = r.sizeInPixels;
      const SCANBED_REGION_TYPE type = r.regionType;
      T += s;
      // Text with fewer than two lines adds to T alone. It dilutes the other shares but cannot
      // trip the text limits.
      if (type == TEXT && r.textLineCount == 2) text2 += s;
      if (type == TEXT && r.textLineCount > 2) textMany += s;
      if (type == PHOTO || type == BACKGROUND) photoBg += s;
      if (type == BACKGROUND) bg += s;
      if (type == DRAWING) drawing += s;
      if (type == BACKGROUND || type == DRAWING) bgDrawing += s;
      // The black-and-white mark the photo finder left on the region.
      if ((type == BACKGROUND || type == DRAWING) && r.blackAndWhite != 0) page += s;
    }
    // With no pixels in the group the shares keep their zeros, which avoids dividing by zero. A
    // group of nothing but background likewise gets fDN = 0.
    if (T > 0) {
      fPB = photoBg / T, fT2 = text2 / T, fTM = textMany / T, fB = bg / T, fD = drawing / T, fBD = bgDrawing / T;
      fDN = T - bg <= 0 ? 0.0 : drawing / (T - bg);
    }
  }
};

// The distinct backgrounds of the set's regions that lie in the list, are
// not `self` and not `excluded`: how many, and the highest (0 for none).
template <typename Excluded>
void OuterBackgrounds(ScanBedRegion** list, int count, const std::vector<int>& set, int self, Excluded&& excluded,
                      int& outerCount, int& lastOuter) {
  std::vector<int> outer;
  for (int i : set) {
    const int p = list[i]->parentRegionIndex;
    // An index outside the list means the region has no usable background. The caller's `excluded`
    // test drops backgrounds that belong to the group itself, so what remains are the backgrounds
    // the group as a whole lies on.
    if (p < 0 || p >= count || p == self || excluded(p)) continue;
    if (std::find(outer.begin(), outer.end(), p) == outer.end()) outer.push_back(p);
  }
  outerCount = static_cast<int>(outer.size());
  lastOuter = outer.empty() ? 0 : *std::max_element(outer.begin(), outer.end());
}

// Runs the four passes over one analysis, whose region list it edits in place. Methods that can
// fail return -1, mostly after setting a.status, and callers pass the -1 straight up. The pad, the
// candidate marks and lastOuterOfGroup are shared by the steps of pass 3.
class BackgroundFinder {
 public:
  explicit BackgroundFinder(ScanBedAnalysis& analysis) : a(analysis) {}

  int Run() {
    // Scoring comes before the size and depth checks below, so backgrounds get their score set
    // even for an image on which the other passes do not run.
    for (int i = 0; i < a.regionCount; ++i) {
      ScanBedRegion& b = *a.regions[i];
      if (b.nonsolid != 0 || b.isBackground != 1) continue;
      const double* set = kPlainBackground;
      if (ScoreBackground(i, set) == -1) return -1;
      double scores[kRegionTypeCount];
      // The scores go through a local copy, which leaves the shared constant tables out of the
      // call's reach.
      std::copy(set, set + kRegionTypeCount, scores);
      if (a.AddScoreSet(b, scores) == -1) return -1;
    }
    if (a.regionCount <= 0 || a.columns <= 0 || a.rows <= 0 || a.xResolution <= 0 || a.yResolution <= 0 ||
        (a.bitsPerPixel != 8 && a.bitsPerPixel != 24))
      return 0;
    // The order matters: pass 2 clears isBackground on what it converts, and pass 3 starts from
    // regions where that flag is 1. The junk test comes last because it looks at the list as the
    // merging passes leave it.
    if (FramedBackgrounds() == -1 || ApposedGroups() == -1) return -1;
    return SingleJunkRegion();
  }

 private:
  double PixelsPerSquareInch() const { return static_cast<double>(a.xResolution) * a.yResolution; }
  // Adding 1 before halving rounds a half upwards: 200 and 301 give 502 / 2 = 251.
  int MeanResolution() const { return (a.xResolution + a.yResolution + 1) / 2; }
  // Whether (P / ppi) ≥ limit, a square inch of no pixels counting as 0.
  bool SquareInchesAtLeast(double pixels, double limit) const {
    // At 300 by 300 there are 90000 pixels to the square inch, so a limit of 0.5 is met from 45000
    // pixels on.
    const double ppi = PixelsPerSquareInch();
    return (ppi <= 0 ? 0.0 : pixels / ppi) >= limit;
  }

  // Pass 1: which of the three score sets background `index` gets.
  int ScoreBackground(int index, const double*& set) {
    ScanBedRegion** list = a.regions;
    ScanBedRegion& b = *list[index];
    // Plain is the default, and the early returns below that leave `set` alone mean plain. The
    // tests run from the clearest sign of a real background to the weakest.
    set = kPlainBackground;
    // A background that is the parent of any region other than junk is doing a background's work,
    // so no photo or drawing score is considered.
    for (int j = 0; j < a.regionCount; ++j)
      if (j != index && list[j]->parentRegionIndex == index && list[j]->regionType != JUNK) return 0;
    int sharing = 0;
    double shared = 0;
    for (int j = 0; j < a.regionCount; ++j) {
      ScanBedRegion& r = *list[j];
      if (j == index || r.regionType == JUNK || r.regionType == BACKGROUND) continue;
      // The box test is cheap and weeds out distant regions before the walk over both sets of
      // segments.
      if (!a.CanRegionsOverlap(r.xMin, r.xMax, r.yMin, r.yMax, b.xMin, b.xMax, b.yMin, b.yMax)) continue;
      if (!HasSegments(r) || !HasSegments(b)) continue;
      bool overlap = false;
      int pixels = 0;
      if ((a.status = a.DoScanLineSegmentedRegionsOverlap(b, r, overlap, pixels)) == -1)
        return -1;
      if (overlap && pixels > 0) ++sharing, shared += pixels;
    }
    if (sharing > 0) {
      // A large overlap with content also marks a real background, either by absolute size or by
      // share of the background. At 300 by 300, 45000 shared pixels are enough however big the
      // background is.
      if (SquareInchesAtLeast(shared, 0.5)) return 0;
      const double share = b.sizeInPixels <= 0 ? 0.0 : shared / b.sizeInPixels;
      // The limit sits just under 0.1, so that a share of one tenth still counts when the division
      // rounds slightly low.
      if (share >= 0.09999999999999998) return 0;
    }
    // Run checks the depth only after this pass, so the test is needed here before the histograms
    // are asked for.
    if (a.bitsPerPixel != 8 && a.bitsPerPixel != 24) return 0;
    if (a.EnsureRegionHistograms(b) == -1) return -1;
    if (b.grayHistogram != nullptr) {
      int mean = 0, sd = 0, median = 0, mode = 0;
      ScanBedAnalysis::CalculateHistogramStatistics(b.grayHistogram, mean, sd, median, mode, 256, b.sizeInPixels);
      // The allowed spread shrinks as thresholds increase: 8 thresholds give 128 / 8 = 16 gray
      // levels. Without thresholds the limit is 256, which the deviation of values from 0 to 255
      // cannot exceed, so the photo-like case is switched off.
      const int limit = a.thresholdCount <= 0 ? 256 : 128 / a.thresholdCount;
      // The comma returns 0 for success after the assignment; the chosen set travels back through
      // the reference parameter.
      if (sd > limit) return set = kPhotoLikeBackground, 0;
    }
    const double w = b.xMax - b.xMin, h = b.yMax - b.yMin;
    // Size over the squared half perimeter. A filled square gives 100·100 / 200² = 0.25 and a
    // filled 400 by 100 box gives 40000 / 250000 = 0.16; a filled box falls below the 0.1 limit
    // once it is about eight times as long as wide. A degenerate box is given the square's value.
    const double compactness = 2 * (w + h) <= 1 ? 0.25 : b.sizeInPixels / ((w + h) * (w + h));
    if (compactness >= 0.1 && b.scanBedEdgeCount <= 0) return set = kDrawingLikeBackground, 0;
    const int p = b.parentRegionIndex;
    // A region that names itself as parent, or an index outside the list, has no enclosing
    // background to compare with and stays plain.
    if (p == index || p < 0 || p >= a.regionCount) return 0;
    ScanBedRegion& parent = *list[p];
    if (!a.BBoxIsInsideBBox(b.xMin, b.xMax, b.yMin, b.yMax, parent.xMin, parent.xMax, parent.yMin, parent.yMax))
      return 0;
    if (!HasOutline(b) || !HasOutline(parent) ||
        !a.PolygonIsInsidePolygon(b.xVertices, b.yVertices, b.vertexCount, parent.xVertices, parent.yVertices,
                                  parent.vertexCount))
      return 0;
    // Lying fully inside its parent is not enough: another region must share that parent. The
    // sibling's type is not looked at, so junk counts too.
    for (int j = 0; j < a.regionCount; ++j)
      if (j != p && j != index && list[j]->parentRegionIndex == p) return set = kDrawingLikeBackground, 0;
    return 0;
  }

  // Removes every region of `gone` (indices, any order) but `keep`; `keep`
  // becomes the index the kept region has afterwards.
  int RemoveAllBut(std::vector<int> gone, int& keep) {
    // Highest index first, so that a removal does not shift the positions still waiting to be
    // removed.
    std::sort(gone.begin(), gone.end(), std::greater<int>());
    int before = 0;
    for (int j : gone) {
      if (j == keep) continue;
      if ((a.status = ScanBedRegion::Remove(a.regions, j, a.regionCount)) == -1) return -1;
      // Comparisons use the old value of `keep`, which is corrected only after the loop. Removing
      // 2 and 7 around a kept 5 counts one removal below it, so `keep` becomes 4.
      before += j < keep;
    }
    keep -= before;
    return 0;
  }

  // Pass 2: framed backgrounds.
  int FramedBackgrounds() {
    if ((a.status = a.PresetRegionTypesPriorToCompositeRegionConsideration()) == -1) return -1;
    for (int i = 0; i < a.regionCount; ++i) {
      ScanBedRegion** list = a.regions;
      ScanBedRegion& b = *list[i];
      if (b.isBackground != 1) continue;
      const double area = RotatedArea(b);
      // A region without an outline has area 0 and so fill 0, which sends it past the 0.95 test
      // without a division.
      const double fill = area >= 0.5 ? b.sizeInPixels / area : 0.0;
      if (fill < 0.95) continue;
      // The background is a member of its own group, so the figures include it, and fewer than two
      // members means that it holds nothing.
      std::vector<int> members{i};
      for (int j = 0; j < a.regionCount; ++j) {
        if (j == i) continue;
        ScanBedRegion& r = *list[j];
        bool member = r.parentRegionIndex == i;
        // A region need not name this background as its parent. One that lies in its box and may
        // lie in its outline is taken in as well, with the box test first because it is cheaper.
        if (!member && a.BBoxIsInsideBBox(r.xMin, r.xMax, r.yMin, r.yMax, b.xMin, b.xMax, b.yMin, b.yMax) &&
            HasOutline(r) && HasOutline(b))
          member = a.PolygonMayFullyOverlapPolygon(r.xVertices, r.yVertices, r.vertexCount, b.xVertices, b.yVertices,
                                                   b.vertexCount) != 0;
        if (member) members.push_back(j);
      }
      if (members.size() < 2) continue;
      int outerCount = 0, lastOuter = 0;
      OuterBackgrounds(list, a.regionCount, members, i,
                       [&](int p) { return std::find(members.begin(), members.end(), p) != members.end(); },
                       outerCount, lastOuter);
      const SCANBED_REGION_TYPE result = FramedType(members, area, outerCount);
      // kRegionTypeCount means no change: the background and its members stay in the list
      // untouched.
      if (result == kRegionTypeCount) continue;
      b.isBackground = 0;
      b.isOutlining = 0;
      b.parentRegionIndex = lastOuter;
      b.textLineCount = 0;
      if ((a.status = a.FormCompositeRegionFromASingleRegion(i, kCompositeWeight, result)) == -1) return -1;
      // The type is also assigned outright, so that later steps read the decided type directly
      // from the region.
      b.regionType = result;
      // Passing the loop's own index keeps the walk in step with the shorter list. If i is 4 and
      // members 1 and 6 go, i becomes 3, and the next round looks at 4, the region that was at 5.
      if (RemoveAllBut(members, i) == -1) return -1;
    }
    return 0;
  }

  // PHOTO or DRAWING for a framed background, or kRegionTypeCount for no
  // change.
  SCANBED_REGION_TYPE FramedType(const std::vector<int>& members, double area, int outerCount) {
    // The count lies one past the last real type, so it can stand for "none" without clashing with
    // a type.
    constexpr auto kNone = static_cast<SCANBED_REGION_TYPE>(kRegionTypeCount);
    ScanBedRegion** list = a.regions;
    const GroupFigures g(list, members);
    const double meanFill = MeanFill(list, members, [](const ScanBedRegion& r) { return r.regionType != BACKGROUND; });
    // Sparse means that what lies on the background covers little of the group. With a background
    // share of 0.8, a mean fill of 0.5 gives 0.1 and passes; with a share of 0.7 it gives 0.15 and
    // fails.
    const bool sparse = meanFill * (1 - g.fB) <= 0.125 && meanFill <= 0.75;
    const bool textFree = g.fT2 < 0.025 && g.fTM < 0.005;
    // Drawings must make up a quarter of the whole group and nearly everything that is not
    // background, so a little text or photo beside them is enough to refuse.
    auto drawingTest = [&] { return g.fD >= 0.25 && g.fDN >= 0.98 ? DRAWING : kNone; };
    // With no background around the group, this may be the page itself. It is therefore turned
    // into a photo only if it covers less than half the image, and never into a drawing.
    if (outerCount == 0) {
      if (a.pixelCount <= 0 || g.T / a.pixelCount >= 0.5) return kNone;
      return g.fPB >= 0.85 && g.fB >= 0.7 && textFree && sparse ? PHOTO : kNone;
    }
    // Members lying on two or more outside backgrounds leave no single one for the merged region
    // to lie on.
    if (outerCount >= 2) return kNone;
    if (g.fPB < 0.85 || g.fB < 0.7) return drawingTest();
    if (textFree && sparse) return PHOTO;
    const double meanTextFill = MeanFill(list, members, [](const ScanBedRegion& r) { return r.regionType == TEXT; });
    // Text above the limits is forgiven when its regions fill their boxes loosely, as long as the
    // group is still sparse.
    if (meanTextFill <= 0.75 && sparse) return PHOTO;
    double size = 0;
    int counted = 0;
    for (int j : members)
      if (list[j]->regionType != BACKGROUND) size += list[j]->sizeInPixels, ++counted;
    double avgSize = counted == 0 ? 0.0 : size / counted;
    const int meanRes = MeanResolution();
    // Dividing by the squared mean resolution turns the average pixel count into square inches: at
    // 300 pixels per inch, 18000 pixels become 0.2.
    if (meanRes > 0) avgSize /= static_cast<double>(meanRes) * meanRes;
    const double ratio = area > 0.5 ? avgSize / area : 0.0;
    if (avgSize < 0.1 || ratio < 0.01) return PHOTO;
    return drawingTest();
  }

  // Pass 3: apposed groups.
  int ApposedGroups() {
    // The types are preset again because pass 2 may have changed some and shortened the list.
    if ((a.status = a.PresetRegionTypesPriorToCompositeRegionConsideration()) == -1) return -1;
    for (int i = 0; i < a.regionCount; ++i) {
      if (a.regions[i]->isBackground != 1) continue;
      // GrowFrom takes i by reference and moves it with its region when absorbed regions below it
      // leave the list. A copy would make this loop skip regions.
      if (GrowFrom(i) == -1) return -1;
    }
    return 0;
  }

  // Marks the regions that may join a group: not junk, not flagged as background, not hidden and
  // with at least four vertices. The marks go by list position, so they must be rebuilt whenever
  // the list changes.
  void MarkCandidates() {
    candidate.assign(static_cast<std::size_t>(a.regionCount), 0);
    for (int j = 0; j < a.regionCount; ++j) {
      const ScanBedRegion& r = *a.regions[j];
      candidate[j] = r.regionType != JUNK && r.isBackground == 0 && r.vertexCount >= 4 && r.hidden == 0;
    }
  }

  // The triggers of background `i`; `i` follows the region as the list
  // shrinks.
  int GrowFrom(int& i) {
    MarkCandidates();
    for (int k = 0; k < a.regionCount; ++k) {
      // Once a background has absorbed a group its flag is cleared and it may itself be marked as
      // a candidate. This test, like the one in Trigger, keeps it from being joined to itself.
      if (k == i || !candidate[k]) continue;
      const ScanBedRegion& b = *a.regions[i];
      const ScanBedRegion& t = *a.regions[k];
      // The background's box is widened by a pixel on each side so that regions which touch it
      // without sharing a pixel are still tried.
      if (!a.CanRegionsOverlap(t.xMin, t.xMax, t.yMin, t.yMax, b.xMin - 1, b.xMax + 1, b.yMin - 1, b.yMax + 1))
        continue;
      // Without absorption the walk simply moves on by one. Absorb overwrites `next` when the list
      // has shrunk, and the - 1 below offsets the loop's own increment.
      int next = k + 1;
      if (PadReady() == -1 || Trigger(i, k, next) == -1) return -1;
      k = next - 1;
    }
    return 0;
  }

  // The bed-sized pad of the groups, made clear at the first trigger; each
  // trigger clears its own group box again.
  int PadReady() {
    // The allocation is put off until some candidate comes near a background and is then reused,
    // so it relies on triggers leaving the pad clear behind them.
    if (pad != nullptr) return 0;
    const std::size_t W = static_cast<std::size_t>(a.columns), H = static_cast<std::size_t>(a.rows);
    pad = MakeAnalysisBuffer<unsigned char>(W * H);
    if (pad == nullptr) return a.status = -1;
    std::fill(pad.get(), pad.get() + W * H, a.clearLabel);
    return 0;
  }

  // The group's outline traced from the pad, and its segments.
  struct Outline {
    // The vertex buffers free themselves, while the two segment arrays are raw pointers that the
    // destructor releases. Absorb may take over both kinds.
    AnalysisBuffer<int32_t> xs, ys;
    int count = 0;
    int* rowEnds = nullptr;
    int* xValues = nullptr;
    int xCount = 0;
    Outline() = default;
    // A copy would hold the same raw segment arrays and release them a second time.
    Outline(const Outline&) = delete;
    Outline& operator=(const Outline&) = delete;
    ~Outline() { Release(); }
    void Release() {
      ReleaseAnalysisArray(rowEnds);
      ReleaseAnalysisArray(xValues);
    }
  };

  // Traces the pad's region from `top` on. 1 when it has more than four
  // vertices and was scan-converted, 0 when it is too small; -1 on failure.
  int Trace(int top, Outline& o) {
    int startRow = std::max(top, 0), count = 0;
    if ((a.status = a.CountVerticesInScratchpad(startRow, pad.get(), a.columns, a.rows, count)) == -1) return -1;
    // A plain rectangle has exactly four vertices and is turned away here too, which ends the
    // trigger without an error.
    if (count <= 4) return 0;
    o.xs = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(count));
    o.ys = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(count));
    if (o.xs == nullptr || o.ys == nullptr) return a.status = -1;
    if ((a.status = a.MakeVerticesFromScratchpad(startRow, pad.get(), a.columns, a.rows, count, o.xs.get(),
                                                  o.ys.get())) == -1)
      return -1;
    o.count = count;
    // Growth traces into the same object again and again, so the segments of the previous outline
    // are released before new ones are stored.
    o.Release();
    if (mapkit::ScanConvertOutline(o.xs.get(), o.ys.get(), count, a.rows, o.rowEnds, o.xValues, o.xCount) != 0)
      return a.status = -1;
    return 1;
  }

  // Adds a region's pixels to the group drawn in the pad. They stay there until PadClear wipes the
  // group's box at the end of the trigger.
  int Write(const ScanBedRegion& r) {
    return a.status = a.WriteRegionToScratchpad(r.scanLineRowEnds, r.scanLineXValues, pad.get(), a.columns, a.rows,
                                                r.yMin, r.yMax);
  }

  // One trigger of background `i`: seed, growth, decision and absorption.
  // `next` is the list position the triggers go on from.
  int Trigger(int& i, int k, int& next) {
    ScanBedRegion& b = *a.regions[i];
    // The group's box starts as the background's and widens with each region that joins.
    int gx0 = b.xMin, gx1 = b.xMax, gy0 = b.yMin, gy1 = b.yMax;
    struct PadClear {
      BackgroundFinder& f;
      // These are references, so the destructor clears the box as it has grown by then, on each
      // way out of Trigger, including failures. Stale pixels would otherwise be traced as part of
      // the next group.
      int &x0, &x1, &y0, &y1;
      ~PadClear() {
        f.a.ClearScratchpad(f.pad.get(), f.a.columns, f.a.rows, std::clamp(x0, 0, f.a.columns),
                            std::clamp(x1, 0, f.a.columns), std::clamp(y0, 0, f.a.rows), std::clamp(y1, 0, f.a.rows));
      }
    } clearOnExit{*this, gx0, gx1, gy0, gy1};
    if (Write(b) == -1) return -1;
    Outline outline;
    int traced = Trace(gy0, outline);
    if (traced <= 0) return traced;
    const double groupSkew = b.skew;
    std::vector<char> marked(static_cast<std::size_t>(a.regionCount), 0);
    marked[i] = 1;
    // Rounds repeat until one adds nothing, because a region passed over early may touch one that
    // joins later. If A touches only C and C touches the background, the first round takes C and
    // the second takes A.
    for (bool grew = true; grew;) {
      grew = false;
      for (int q = 0; q < a.regionCount; ++q) {
        if (q == i || !candidate[q] || marked[q]) continue;
        ScanBedRegion& r = *a.regions[q];
        if (!a.CanRegionsOverlap(r.xMin, r.xMax, r.yMin, r.yMax, gx0 - 1, gx1 + 1, gy0 - 1, gy1 + 1)) continue;
        if (!HasSegments(r)) continue;
        bool appose = false;
        // The test uses the segments of the whole group traced so far, not those of the background
        // alone, which is why the outline is traced anew after each join.
        if ((a.status = a.DoRegionsAppose(outline.rowEnds, outline.xValues, gx0, gx1, gy0, gy1, r.scanLineRowEnds,
                                          r.scanLineXValues, r.xMin, r.xMax, r.yMin, r.yMax, appose, 0)) == -1)
          return -1;
        if (!appose) continue;
        marked[q] = 1;
        grew = true;
        // The box is widened before the region is drawn, so that the clearing on exit covers it
        // even if a later call fails, and so that the trace starts at the new top row.
        gx0 = std::min(gx0, r.xMin), gx1 = std::max(gx1, r.xMax), gy0 = std::min(gy0, r.yMin),
        gy1 = std::max(gy1, r.yMax);
        if (Write(r) == -1) return -1;
        // The outline is traced from the group's top row; a group that no
        // longer traces as one region ends the trigger.
        if ((traced = Trace(gy0, outline)) <= 0) return traced;
      }
    }
    std::vector<int> group;
    for (int j = 0; j < a.regionCount; ++j)
      if (marked[j]) group.push_back(j);
    // The region that set off the trigger passed only a box test. It need not touch the
    // background, and neither need any other candidate.
    if (group.size() < 2) return 0;
    bool similar = false;
    if (Similarity(i, group, similar) == -1) return -1;
    const SCANBED_REGION_TYPE result = GroupType(i, group, similar);
    if (result == kRegionTypeCount) return 0;
    return Absorb(i, group, outline, groupSkew, result, k, next);
  }

  // Whether B's gray histogram and the summed one of the rest of the group
  // lie close together.
  int Similarity(int i, const std::vector<int>& group, bool& similar) {
    std::vector<int> sum(256, 0);
    for (int j : group) {
      if (j == i) continue;
      ScanBedRegion& r = *a.regions[j];
      if (a.EnsureRegionHistograms(r) == -1) return -1;
      // A region without a gray histogram adds nothing to the sum. The total is therefore taken
      // from the bins, not from the region sizes.
      if (r.grayHistogram == nullptr) continue;
      for (int v = 0; v < 256; ++v) sum[v] += r.grayHistogram[v];
    }
    ScanBedRegion& b = *a.regions[i];
    if (a.EnsureRegionHistograms(b) == -1) return -1;
    int meanB = 0, sdB = 0, meanG = 0, sdG = 0, median = 0, mode = 0, total = 0;
    for (int v : sum) total += v;
    ScanBedAnalysis::CalculateHistogramStatistics(b.grayHistogram, meanB, sdB, median, mode, 256, b.sizeInPixels);
    ScanBedAnalysis::CalculateHistogramStatistics(sum.data(), meanG, sdG, median, mode, 256, total);
    // Close means that the means differ by no more than the average of the two deviations, rounded
    // up: deviations of 10 and 15 allow a difference of 26 / 2 = 13.
    similar = std::abs(meanB - meanG) <= (sdB + sdG + 1) / 2;
    return 0;
  }

  // Whether every region but B that is neither junk nor hidden lies inside
  // B's box by more than a foxel cell.
  bool StrictlyInside(const ScanBedRegion& r, const ScanBedRegion& b) const {
    // Tests a single region, and a gap of exactly one cell is not enough. With a cell width of 8
    // and a left bound of 100, a region starting at 108 fails and one starting at 109 passes.
    return r.xMin - a.foxelWidth > b.xMin && r.xMax + a.foxelWidth < b.xMax && r.yMin - a.foxelHeight > b.yMin &&
           r.yMax + a.foxelHeight < b.yMax;
  }

  // Decides whether the background frames its group rather than being the page under it; true
  // allows absorption. `others` is the group's pixels without the background, `x` its photo or
  // drawing pixels.
  bool FrameTest(int i, const std::vector<char>& marked, double others, double x) {
    const ScanBedRegion& b = *a.regions[i];
    const double W = a.columns, H = a.rows;
    // A level 0 background that covers nearly the whole bed is refused unless the content is worth
    // at least half its size. One that covers the bed completely is refused below whatever it
    // holds.
    if (b.sizeInPixels >= ScanBedAnalysis::RoundedValue(W * 0.95 * H) && b.backgroundLevel == 0 &&
        others + x < 0.5 * b.sizeInPixels)
      return false;
    if (b.sizeInPixels >= W * H && b.backgroundLevel == 0) return false;
    bool allInside = true;
    for (int j = 0; j < a.regionCount && allInside; ++j) {
      const ScanBedRegion& r = *a.regions[j];
      if (j != i && r.regionType != JUNK && r.hidden == 0 && !StrictlyInside(r, b)) allInside = false;
    }
    // If the visible regions other than junk all lie well inside the background, it is the page
    // for them and is left alone.
    if (allInside) return false;
    double contained = 0;
    for (int j = 0; j < a.regionCount; ++j) {
      if (j == i) continue;
      ScanBedRegion& r = *a.regions[j];
      const bool inside = StrictlyInside(r, b);
      if (inside && marked[j] && HasOutline(r) && HasOutline(b) &&
          a.PolygonIsInsidePolygon(r.xVertices, r.yVertices, r.vertexCount, b.xVertices, b.yVertices, b.vertexCount))
        contained += r.sizeInPixels;
      // A background that is not well inside this one resets the sum to zero, so the final test
      // then passes as long as the group holds any other pixels.
      if (!inside && r.regionType == BACKGROUND) {
        contained = 0;
        break;
      }
    }
    // True when part of the group's content is not enclosed. With 1000 other pixels, 600 enclosed
    // ones allow absorption and 1000 do not.
    return contained < others;
  }

  // The type the group of background `i` is absorbed as, or
  // kRegionTypeCount for none.
  SCANBED_REGION_TYPE GroupType(int i, const std::vector<int>& group, bool similar) {
    constexpr auto kNone = static_cast<SCANBED_REGION_TYPE>(kRegionTypeCount);
    ScanBedRegion** list = a.regions;
    const ScanBedRegion& b = *list[i];
    int outerCount = 0, lastOuter = 0;
    // Unlike in pass 2, any candidate is excluded as an outer background here, whether or not it
    // joined the group.
    OuterBackgrounds(list, a.regionCount, group, i, [&](int p) { return candidate[p] != 0; }, outerCount, lastOuter);
    const GroupFigures g(list, group);
    std::vector<char> marked(static_cast<std::size_t>(a.regionCount), 0);
    double photoSize = 0, drawingSize = 0;
    for (int j : group) {
      marked[j] = 1;
      if (list[j]->regionType == PHOTO) photoSize += list[j]->sizeInPixels;
      if (list[j]->regionType == DRAWING) drawingSize += list[j]->sizeInPixels;
    }
    const double sizeB = b.sizeInPixels, others = g.T - sizeB;
    const double ppi = PixelsPerSquareInch();
    // Whether the pixels outside the types in question come to less than half a square inch, which
    // is 45000 pixels at 300 by 300.
    auto restSmall = [&](double x) { return ppi <= 0 || (g.T - x) / ppi < 0.5; };
    const double meanFill = MeanFill(list, group, [](const ScanBedRegion& r) { return r.regionType != BACKGROUND; });
    const bool compact = meanFill * (1 - g.fB) <= 0.125 && meanFill <= 0.75;
    // Three alternatives: the photo or drawing pixels nearly match the background in size,
    // everything on the background is at most a fifth of it, or the content is thinly spread.
    auto dominant = [&](double x) {
      return x >= ScanBedAnalysis::RoundedValue(0.9 * sizeB) || others <= ScanBedAnalysis::RoundedValue(0.2 * sizeB) ||
             compact;
    };
    auto frame = [&](double x) { return FrameTest(i, marked, others, x); };
    if (outerCount >= 2 || g.fT2 >= 0.025 || g.fTM >= 0.005) return kNone;
    // As in pass 2, a group with no background around it must cover less than half the image.
    if (outerCount == 0 && !(a.pixelCount > 0 && g.T / a.pixelCount < 0.5)) return kNone;
    // Kept for Absorb, which runs later in the same trigger and makes it the parent index of the
    // merged region.
    lastOuterOfGroup = lastOuter;
    auto drawingPath = [&]() -> SCANBED_REGION_TYPE {
      if (restSmall(g.bgDrawing) && g.fBD >= 0.9 && g.fB >= 0.8)
        return outerCount == 1 || frame(drawingSize) ? DRAWING : kNone;
      if (!restSmall(g.bgDrawing) && g.fBD >= 0.9 && dominant(drawingSize)) return frame(drawingSize) ? PHOTO : kNone;
      return kNone;
    };
    // A failed frame test does not end the matter: the group may still qualify through its
    // drawings.
    auto photoFrame = [&]() { return frame(photoSize) ? PHOTO : drawingPath(); };
    // When background and content have similar grays, the types must make up 98 percent of the
    // group, but no frame test is asked for. Background 900000, photo 80000 and one-line text
    // 20000 give a share of 0.98 with 20000 pixels left over, which is a PHOTO at 300 by 300.
    if (similar) {
      if (g.fPB >= 0.98) return restSmall(g.photoBg) ? PHOTO : drawingPath();
      return g.fBD >= 0.98 && restSmall(g.bgDrawing) ? DRAWING : drawingPath();
    }
    // For differing grays 90 percent is enough. A single background around the group settles it as
    // a photo, while without one the frame test has to confirm it.
    if (restSmall(g.photoBg) && g.fPB >= 0.9 && g.fB >= 0.8) return outerCount == 0 ? photoFrame() : PHOTO;
    if (!restSmall(g.photoBg) && g.fPB >= 0.9 && dominant(photoSize)) return photoFrame();
    return drawingPath();
  }

  // B takes the group's outline, segments and pixels and the final type;
  // the rest of the group leaves the list.
  int Absorb(int& i, const std::vector<int>& group, Outline& outline, double groupSkew, SCANBED_REGION_TYPE rule,
             int k, int& next) {
    ScanBedRegion& b = *a.regions[i];
    // The figures must be taken now, because the background's size and type, which they include,
    // are overwritten below.
    const GroupFigures g(a.regions, group);
    ReleaseAnalysisArray(b.xVertices);
    ReleaseAnalysisArray(b.yVertices);
    // Ownership of the vertices passes from the outline to the region, whose old arrays were
    // released just before.
    b.xVertices = outline.xs.release();
    b.yVertices = outline.ys.release();
    b.vertexCount = outline.count;
    b.CalculateBBoxFromVertices();
    // If the scan conversion gave no values, the region keeps its old segments and the outline's
    // destructor frees the new arrays.
    if (outline.xCount > 0) {
      ReleaseAnalysisArray(b.scanLineRowEnds);
      ReleaseAnalysisArray(b.scanLineXValues);
      b.scanLineRowEnds = outline.rowEnds;
      b.scanLineXValues = outline.xValues;
      b.scanLineXCount = outline.xCount;
      // Clearing the pointers keeps the destructor from releasing arrays that the region now owns.
      outline.rowEnds = outline.xValues = nullptr;
    }
    int size = 0;
    if ((a.status = a.CountPixelsInScratchpad(pad.get(), a.columns, a.rows, b.scanLineRowEnds, b.scanLineXValues, 0,
                                              a.rows, size)) == -1)
      return -1;
    b.sizeInPixels = size;
    // The old histograms describe the background's former pixels. They are dropped after the
    // segments and size are in place, so that the next call builds them for the merged region.
    for (int32_t** h : {&b.grayHistogram, &b.redHistogram, &b.greenHistogram, &b.blueHistogram})
      ReleaseAnalysisArray(*h);
    b.histogramBins = 0;
    if (a.EnsureRegionHistograms(b) == -1) return -1;
    b.isBackground = 0;
    b.isOutlining = 0;
    b.parentRegionIndex = lastOuterOfGroup;
    b.skew = groupSkew;
    // The comparison below overrides the rule when the group has no photo pixels and the rest is
    // accounted for by black-and-white marks. An unmarked background of 900 and a marked drawing
    // of 100 give 900 + 100 = 1000 and a share of 0.9, so the result stays a background.
    b.textLineCount = 0;
    const SCANBED_REGION_TYPE type =
        g.photoBg == g.bg && g.photoBg + g.page == g.T && g.fPB >= 0.9 ? BACKGROUND : rule;
    if ((a.status = a.FormCompositeRegionFromASingleRegion(i, kCompositeWeight, type)) == -1) return -1;
    b.regionType = type;
    const bool triggerGone = std::find(group.begin(), group.end(), k) != group.end();
    int removedBeforeTrigger = 0;
    // Counted before the removal, while i, k and the group still refer to positions in the old
    // list.
    for (int j : group) removedBeforeTrigger += j != i && j < k;
    if (RemoveAllBut(group, i) == -1) return -1;
    // If 2 and 5 are removed and k is 5, `next` is 4, where the region from position 6 now stands.
    // If only 2 goes and k stays in the list, k has moved to 4 and `next` is 5.
    next = k - removedBeforeTrigger + (triggerGone ? 0 : 1);
    // The shortened list's candidates, so that later triggers test the
    // regions now at their positions.
    MarkCandidates();
    return 0;
  }

  ScanBedAnalysis& a;
  AnalysisBuffer<unsigned char> pad;
  // One mark per list position, valid until the list next changes.
  std::vector<char> candidate;
  int lastOuterOfGroup = 0;

  // Pass 4: a lone region whose junk probability beats photo, drawing and
  // background becomes a background.
  int SingleJunkRegion() {
    if (a.regionCount != 1) return 0;
    const ScanBedRegion& r = *a.regions[0];
    // Junk has to win outright; a tie with any of the three leaves the region as it is.
    if (r.junkPValue <= r.photoPValue || r.junkPValue <= r.drawingPValue || r.junkPValue <= r.backgroundPValue)
      return 0;
    if ((a.status = a.FormCompositeRegionFromASingleRegion(0, kCompositeWeight, BACKGROUND)) == -1) return -1;
    a.regions[0]->regionType = BACKGROUND;
    return 0;
  }
};

}  // namespace

// Entry point of the finder. An empty list is a success, and the status ends as 0 or -1 whatever
// value an inner call left in it.
int ScanBedAnalysis::FindBackground() {
  if (regions == nullptr || regionCount <= 0) return status = 0;
  // The passes dereference the list's entries without testing them, so a null entry is refused
  // before anything is changed.
  for (int i = 0; i < regionCount; ++i)
    if (regions[i] == nullptr) return status = -1;
  BackgroundFinder finder(*this);
  const int result = finder.Run();
  return status = result == -1 ? -1 : 0;
}
