// The clicked-region mode of the region-clustering tuning: one region a user
// picked is merged with the neighbours that belong with it (what overlaps
// its convex outline or its box, a chain of like text lines, the regions on
// its background, or what a box growing from it meets) into one new region,
// built from their pixels less the regions cut out of the shape, classified
// and regionalized on its own and appended to the list, its constituents
// hidden.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedHostEntries.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/scanbed/ScanBedTracedRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::CopyProbabilities;
using scanbed_detail::CopyReadingDirection;
using scanbed_detail::OwnedRows;
using scanbed_detail::RegenerateHistograms;
using scanbed_detail::ShapedOutline;
using scanbed_detail::TracedRegion;
using scanbed_detail::TraceRegions;
using scanbed_detail::TraceWindowOutline;
using scanbed_detail::UnionBox;

namespace {

// Half a degree in radians, 0.5 * pi / 180, the unit `skew` is in where std::tan takes it below.
constexpr double kHalfDegree = 0.008726646259972222;
// Step 8 follows a chain for this many links, step 7 for one more, so 11.
constexpr int kBackgroundLinks = 10;

// A null entry counts as not visible, so callers may dereference a region once this has returned
// true.
bool Visible(const ScanBedRegion* r) { return r != nullptr && r->hidden != 1; }

// Whether region j's chain of background links reaches `target` within
// `links` links.
bool ReachesWithin(ScanBedRegion* const* list, int n, int j, int target, int links) {
  // The limit on links also ends a chain that runs in a circle, and a region that names itself as
  // its background ends it at once. j itself is not compared with `target`, so a caller that wants
  // the target included has to add it.
  for (int at = j, k = 0; k < links; ++k) {
    const int next = list[at]->parentRegionIndex;
    if (next < 0 || next >= n || next == at || list[next] == nullptr) return false;
    if (next == target) return true;
    at = next;
  }
  return false;
}

// The tuning flag, the content box and the cluster arrays of the outer list
// are the object's own: the merged region's classification and
// regionalization, run on a list holding it alone, must not leave theirs.
struct OuterState {
  // The content box is saved on construction and put back in every case; the cluster fields are
  // touched only after SetClustersAside.
  ScanBedAnalysis& a;
  int contentXMin, contentXMax, contentYMin, contentYMax;
  int32_t* clusterIds = nullptr;
  int clusteredCount = 0, clusters = 0;
  int32_t assigned = 0;
  bool clustersSetAside = false;

  explicit OuterState(ScanBedAnalysis& analysis)
      : a(analysis),
        contentXMin(analysis.contentXMin),
        contentXMax(analysis.contentXMax),
        contentYMin(analysis.contentYMin),
        contentYMax(analysis.contentYMax) {}
  OuterState(const OuterState&) = delete;
  OuterState& operator=(const OuterState&) = delete;
  void SetClustersAside() {
    // Each field is left empty, so the nested run builds its own cluster array and can neither
    // write into the outer one nor free it.
    clusterIds = std::exchange(a.regionClusterIds, nullptr);
    clusteredCount = std::exchange(a.clusteredRegionCount, 0);
    clusters = std::exchange(a.clusterCount, 0);
    assigned = std::exchange(a.clustersAssigned, 0);
    clustersSetAside = true;
  }
  ~OuterState() {
    a.contentXMin = contentXMin, a.contentXMax = contentXMax;
    a.contentYMin = contentYMin, a.contentYMax = contentYMax;
    if (!clustersSetAside) return;
    // By now the field holds whatever the nested run allocated. It has to be freed before the
    // outer pointer overwrites it, or it would leak.
    AnalysisFree(a.regionClusterIds);
    a.regionClusterIds = clusterIds;
    a.clusteredRegionCount = clusteredCount;
    a.clusterCount = clusters;
    a.clustersAssigned = assigned;
  }
};

// The list set aside while the merged region is built and analysed on its
// own: every region pointer moves to the side, the list holds the merged
// region alone. Unless the merged region is appended, the list gets its
// regions back on every way out.
struct HeldList {
  ScanBedAnalysis& a;
  ScanBedRegion** held = nullptr;
  int count = 0;
  bool holding = false;

  explicit HeldList(ScanBedAnalysis& analysis) : a(analysis) {}
  HeldList(const HeldList&) = delete;
  HeldList& operator=(const HeldList&) = delete;
  ~HeldList() { Restore(); }

  int Hold() {
    // Both allocations are made before any member changes, so a failure returns -1 with the list
    // untouched and `holding` still false.
    ScanBedRegion** alone = ::AnalysisNew<ScanBedRegion*>(1);
    ScanBedRegion* merged = AnalysisCreate<ScanBedRegion>();
    if (alone == nullptr || merged == nullptr) {
      AnalysisFree(alone);
      AnalysisDestroy(merged);
      return -1;
    }
    alone[0] = merged;
    // Only the array pointer moves. The regions and the array stay at their addresses, which keeps
    // pointers taken before the call usable.
    held = std::exchange(a.regions, alone);
    count = std::exchange(a.regionCount, 1);
    holding = true;
    return 0;
  }
  // The list as it was; what it held meanwhile is destroyed.
  void Restore() {
    // Does nothing after an earlier Restore or a successful Append, so the destructor can call it
    // on every way out.
    if (!holding) return;
    DropNested();
    a.regions = held;
    a.regionCount = count;
    holding = false;
  }
  // The held regions with the merged region (the list's first) appended.
  int Append() {
    // Every failure in here returns while `holding` is still true, so the destructor then destroys
    // the merged region and gives the old list back.
    if (a.regionCount < 1 || a.regions[0] == nullptr) return -1;
    ScanBedRegion** list = ::AnalysisNew<ScanBedRegion*>(static_cast<std::size_t>(count) + 1);
    if (list == nullptr) return -1;
    std::copy(held, held + count, list);
    // The slot is nulled as the merged region leaves it. DropNested would otherwise destroy the
    // region that was just put in the new list.
    list[count] = std::exchange(a.regions[0], nullptr);
    DropNested();
    // Frees the old array but not its regions, which the new array now owns. Pointers to the old
    // array are dead from here on.
    AnalysisFree(held);
    a.regions = list;
    a.regionCount = count + 1;
    holding = false;
    return 0;
  }

 private:
  void DropNested() {
    // Takes every entry up to the current count, since the nested run may have changed both the
    // array and its length.
    for (int k = 0; k < a.regionCount; ++k) AnalysisDestroy(a.regions[k]);
    AnalysisFree(a.regions);
  }
};

}  // namespace

// Returns 0 or -1, and `done` tells the two kinds of 0 apart: true when the call has settled the
// matter, including a cancel or nothing to merge, false when there is no gray plane or the
// region's box is empty. A failure leaves it false.
int ScanBedAnalysis::MergeClickedRegionWithNeighbours(int index, bool& done) {
  done = false;
  struct FlagGuard {
    int32_t& flag;
    const int32_t entry;
    // The flag is set to 1 late in step 10 and must not stay so for the caller. As the guard lives
    // in the function's scope, step 11 still runs with the changed value.
    ~FlagGuard() { flag = entry; }
  } flagGuard{retuningRegionClustering, retuningRegionClustering};

  // What the common start of the tuning settles, held here as well since
  // the member is public.
  if (grayPlane == nullptr) return status = 0;
  // A bad index, a null entry or an analysis level of 2 or lower counts as settled, unlike the
  // empty box below.
  if (regions == nullptr || index < 0 || index >= regionCount || regions[index] == nullptr || analysisLevel <= 2) {
    done = true;
    return status = 0;
  }
  if (regions[index]->xMax <= regions[index]->xMin || regions[index]->yMax <= regions[index]->yMin)
    return status = 0;

  const int n = regionCount;
  // Steps 9 and 10 reach the outer regions through this pointer while `regions` holds the merged
  // one alone. It is valid until Append frees the array.
  ScanBedRegion** const list = regions;  // the regions stay where they are while held aside
  ScanBedRegion& ri = *list[index];
  // True when the host asks to stop: the call ends with done set.
  auto cancelled = [&](float percent) {
    // The percentage is stored even without a callback; without one the call cannot be cancelled
    // here.
    progressPercent = percent;
    if (progressCallback == nullptr) return false;
    progressCallback(percent, &cancelRequested);
    return cancelRequested == 1;
  };
  auto finish = [&]() {
    done = true;
    return status = 0;
  };

  // 1. A region others still lie on is not merged.
  for (int j = 0; j < n; ++j)
    if (j != index && Visible(list[j]) && list[j]->parentRegionIndex == index) return finish();

  // 2. Hull candidates, box candidates, text chain and selection.
  const std::size_t size = static_cast<std::size_t>(n);
  // Four arrays of marks, one entry per region: what meets the convex outline, what meets the box,
  // the text chain, and the selection that gets merged.
  AnalysisBuffer<int> hull = MakeAnalysisBuffer<int>(size), boxed = MakeAnalysisBuffer<int>(size),
                      chain = MakeAnalysisBuffer<int>(size), selected = MakeAnalysisBuffer<int>(size);
  if (hull == nullptr || boxed == nullptr || chain == nullptr || selected == nullptr) return status = -1;
  for (int* a : {hull.get(), boxed.get(), chain.get(), selected.get()}) std::fill(a, a + n, 0);
  selected[static_cast<std::size_t>(index)] = 1;
  if (cancelled(10.0f)) return finish();

  // 3.-4. Candidates: visible regions sharing pixels with an outline of i.
  const bool backgroundsToo = (regionTypeMask & RegionTypeMaskBit(BACKGROUND)) != 0 && ri.regionType == BACKGROUND;
  // Marks in `marks` what shares pixels with the given outline and returns how many it marked, or
  // -1. Backgrounds count only if the clicked region is one itself and the type mask admits them.
  auto findCandidates = [&](const int* xs, const int* ys, int count, int* marks) -> int {
    OwnedRows outline;
    if (outline.Build(xs, ys, count, rows) != 0) return -1;
    int ox0 = 0, ox1 = 0, oy0 = 0, oy1 = 0;
    mapkit::CalculateBBoxFromVertices(xs, ys, count, ox0, ox1, oy0, oy1);
    int found = 0;
    for (int j = 0; j < n; ++j) {
      ScanBedRegion* r = list[j];
      if (j == index || !Visible(r) || (r->regionType == BACKGROUND && !backgroundsToo)) continue;
      // A cheap test of the boxes ahead of the row by row comparison. The clicked region's own box
      // will do, because neither its convex outline nor its box reaches beyond it.
      if (!CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, ri.xMin, ri.xMax, ri.yMin, ri.yMax)) continue;
      bool overlap = false;
      int shared = 0;
      if (DoScanLineSegmentedRegionsOverlap(r->scanLineRowEnds, r->scanLineXValues, r->xMin, r->xMax, r->yMin,
                                            r->yMax, outline.rowEnds, outline.xValues, ox0, ox1, oy0, oy1, overlap,
                                            shared) == -1)
        return -1;
      if (overlap) marks[j] = 1, ++found;
    }
    return found;
  };
  int hullFound = 0, boxFound = 0;
  bool boxSearched = false;
  int convexCount = 0;
  if (CountMinNumberVerticesConvexedPolygon(ri.xVertices, ri.yVertices, ri.vertexCount, convexCount) == -1)
    return status = -1;
  // With fewer than five vertices the convex outline is skipped, hullFound stays 0 and the box is
  // searched instead. The same happens if the second call makes another number of vertices than
  // was counted.
  if (convexCount >= 5) {
    AnalysisBuffer<int> cx = MakeAnalysisBuffer<int>(static_cast<std::size_t>(convexCount));
    AnalysisBuffer<int> cy = MakeAnalysisBuffer<int>(static_cast<std::size_t>(convexCount));
    if (cx == nullptr || cy == nullptr) return status = -1;
    int made = convexCount;
    if (AllocateMinNumberVerticesConvexedPolygon(ri.xVertices, ri.yVertices, ri.vertexCount, made, cx.get(),
                                                 cy.get()) == -1)
      return status = -1;
    if (made == convexCount && (hullFound = findCandidates(cx.get(), cy.get(), made, hull.get())) == -1)
      return status = -1;
  }
  auto searchBox = [&]() -> int {
    boxSearched = true;
    int bx[5], by[5], count = 5;
    if (AllocateBBoxVertices(index, count, bx, by) == -1) return -1;
    if (count != 5) return 0;  // i has no outline to box
    return boxFound = findCandidates(bx, by, 5, boxed.get());
  };
  // The box is the second choice: it covers at least as much as the convex outline and so can pick
  // up neighbours that merely stand near a corner.
  if (hullFound == 0 && searchBox() == -1) return status = -1;

  // 5. Candidates all of i's type join as they are; mixed ones need a new
  // classification, except around text, which tries its box instead.
  auto allOfType = [&](const int* marks) {
    for (int j = 0; j < n; ++j)
      if (marks[j] != 0 && list[j]->regionType != ri.regionType) return false;
    return true;
  };
  auto selectMarked = [&](const int* marks) {
    for (int j = 0; j < n; ++j)
      if (marks[j] != 0) selected[static_cast<std::size_t>(j)] = 1;
  };
  // `classify` is set only when candidates of mixed types join; if all share the clicked type, the
  // merged region keeps that type without a new classification.
  bool candidatesSelected = false, classify = false;
  if (hullFound > 0 || boxFound > 0) {
    const int* marks = hullFound > 0 ? hull.get() : boxed.get();
    if (allOfType(marks)) {
      selectMarked(marks);
      candidatesSelected = true;
    } else if (ri.regionType == TEXT) {
      // For text, mixed candidates are not selected as they are. If the box does not yield text
      // alone either, candidatesSelected stays false and step 6 looks for a chain of lines.
      if (hullFound > 0) {
        if (!boxSearched && searchBox() == -1) return status = -1;
        if (boxFound > 0 && allOfType(boxed.get())) {
          selectMarked(boxed.get());
          candidatesSelected = true;
        }
      }
    } else {
      selectMarked(marks);
      candidatesSelected = classify = true;
    }
  }
  if (cancelled(20.0f)) return finish();

  // 6. A text region without candidates gathers the like text lines above
  // and below it (beside it for vertical text).
  bool chainAdded = false;
  if (ri.regionType == TEXT && !candidatesSelected) {
    // The slope straightens the skew: positions are measured along the text line rather than along
    // the bed's axis. At skew 0 the slope is 0 and the extent is the plain range of x, or of y for
    // vertical text.
    const double t = std::tan(ri.skew);
    const bool byRows = ri.orientation % 180 == 0;
    auto extent = [&](const ScanBedRegion& r, double& lo, double& hi) {
      // A region without vertices keeps lo at plus and hi at minus infinity. Its length is then
      // negative, and overlapWithI returns 0 for it.
      lo = std::numeric_limits<double>::infinity(), hi = -lo;
      for (int v = 0; v < r.vertexCount && r.xVertices != nullptr && r.yVertices != nullptr; ++v) {
        const double e = byRows ? r.xVertices[v] + t * r.yVertices[v] : r.yVertices[v] - t * r.xVertices[v];
        lo = std::min(lo, e), hi = std::max(hi, e);
      }
    };
    auto centre = [&](const ScanBedRegion& r) { return byRows ? (r.yMin + r.yMax) * 0.5 : (r.xMin + r.xMax) * 0.5; };
    double iLo = 0, iHi = 0;
    extent(ri, iLo, iHi);
    const double iExtent = iHi - iLo, iCentre = centre(ri);
    auto overlapWithI = [&](const ScanBedRegion& r) {
      double lo = 0, hi = 0;
      extent(r, lo, hi);
      // The common length is taken as a share of the longer of the two. With i at 100 to 300, a
      // line at 120 to 300 gives min(180/180, 180/200) = 0.9 and can join; one at 250 to 350 gives
      // min(50/100, 50/200) = 0.25 and cannot.
      const double common = std::min(hi, iHi) - std::max(lo, iLo), own = hi - lo;
      if (!(common > 0.5) || !(own > 0.5)) return 0.0;
      double share = common / own;
      if (iExtent > 0.5) share = std::min(share, common / iExtent);
      return share;
    };
    auto joins = [&](int j) {
      const ScanBedRegion* r = list[j];
      // The test for chain == 0 keeps a line from being added twice, so extendSide finds a new one
      // each time and the loop below comes to an end.
      return j != index && chain[static_cast<std::size_t>(j)] == 0 && Visible(r) &&
             (r->regionType == TEXT || r->nonsolid != 0) && r->parentRegionIndex == ri.parentRegionIndex &&
             r->parentRegionIndex != j && r->orientation == ri.orientation &&
             std::fabs(r->skew - ri.skew) <= kHalfDegree && overlapWithI(*r) >= 0.666667;
    };
    auto alike = [&](const ScanBedRegion& r) {
      // An unset size matches any other. Otherwise the difference may be up to 40% of the larger
      // size: 10 and 16 give 6/16 = 0.375 and match, 10 and 17 give 7/17 = 0.41 and do not.
      const double a = ri.fontSize, b = r.fontSize;
      return a <= 0 || b <= 0 || std::fabs(a - b) / std::max(a, b) <= 0.4;
    };
    auto extendSide = [&](bool after) {
      int nearest = -1;
      double distance = 0.0;
      for (int j = 0; j < n; ++j) {
        if (!joins(j)) continue;
        // Distances run from the clicked region's centre, not from the last line added. A region
        // with the same centre lies on neither side.
        const double d = after ? centre(*list[j]) - iCentre : iCentre - centre(*list[j]);
        if (d > 0 && (nearest < 0 || d < distance)) nearest = j, distance = d;
      }
      // If the nearest line differs in size, the side is closed for good: that line stays
      // unchained and is found as the nearest again in each later round, so like lines beyond it
      // are not reached.
      if (nearest < 0 || !alike(*list[nearest])) return false;
      chain[static_cast<std::size_t>(nearest)] = 1;
      return true;
    };
    for (;;) {
      // Both calls are made before the test, so the chain grows on both sides in one round even
      // when one side has nothing more to give.
      const bool after = extendSide(true), before = extendSide(false);
      if (!after && !before) break;
      chainAdded = true;
    }
    selectMarked(chain.get());
  }

  // 7. The selection settles on i's background.
  const int p = ri.parentRegionIndex;
  // A region without a background, or with an index outside the list, skips step 7 and has its
  // candidates in step 8 limited by type alone.
  const bool pValid = p >= 0 && p < n && list[p] != nullptr;
  auto liesOn = [&](int j, int b) { return j != index && list[j] != nullptr && list[j]->parentRegionIndex == b; };
  std::vector<int> textSelection;
  if ((candidatesSelected || chainAdded) && ri.regionType != BACKGROUND && pValid) {
    bool onI = false, onP = false;
    for (int j = 0; j < n; ++j) {
      if (selected[static_cast<std::size_t>(j)] == 0) continue;
      onI |= liesOn(j, index);
      onP |= liesOn(j, p) && Visible(list[j]);
    }
    if (onI) {
      for (int j = 0; j < n; ++j)
        if (selected[static_cast<std::size_t>(j)] != 0 && liesOn(j, index)) list[j]->hidden = 1;
    } else if (onP) {
      // One selected region lying directly on the same background is enough to drop all that do
      // not, so the merge does not reach across backgrounds.
      for (int j = 0; j < n; ++j)
        if (j != index && !(liesOn(j, p) && Visible(list[j]))) selected[static_cast<std::size_t>(j)] = 0;
    } else {
      for (int j = 0; j < n; ++j) {
        const bool member = j != index && Visible(list[j]) &&
                            (liesOn(j, p) || ReachesWithin(list, n, j, p, kBackgroundLinks + 1));
        // Nothing selected shares the background, so the selection is replaced by the background
        // itself and all visible regions on it, directly or through other regions.
        selected[static_cast<std::size_t>(j)] = j == index || j == p || member ? 1 : 0;
      }
      if (ri.regionType == TEXT) {
        // For text that wide selection is only kept in reserve. The selection goes back to the
        // clicked region alone, so the growing box is tried first, and step 8 falls back on this
        // copy if the box meets nothing.
        textSelection.assign(selected.get(), selected.get() + n);
        std::fill(selected.get(), selected.get() + n, 0);
        selected[static_cast<std::size_t>(index)] = 1;
      }
    }
  }
  if (cancelled(30.0f)) return finish();

  // 8. A box growing from i's collects what it meets.
  auto othersSelected = [&]() {
    for (int j = 0; j < n; ++j)
      if (j != index && selected[static_cast<std::size_t>(j)] != 0) return true;
    return false;
  };
  if (!othersSelected() || !textSelection.empty()) {
    bool directlyOnP = false;
    // Once any visible region lies directly on the background, only such regions are candidates;
    // chains of links count only when there is none.
    for (int j = 0; j < n && pValid && p != index; ++j) directlyOnP |= liesOn(j, p) && Visible(list[j]);
    auto candidate = [&](int j) {
      const ScanBedRegion* r = list[j];
      if (j == index || !Visible(r)) return false;
      if (ri.regionType == BACKGROUND) return true;
      if (r->regionType == BACKGROUND) return false;
      if (!pValid || p == index) return true;
      return directlyOnP ? liesOn(j, p) : ReachesWithin(list, n, j, p, kBackgroundLinks);
    };
    // Tells which find stops the growth: text for text, anything for a background, and anything
    // but text for the other types, whose box grows on past the text it collects.
    auto endsSearch = [&](const ScanBedRegion& r) {
      if (ri.regionType == TEXT) return r.regionType == TEXT;
      if (ri.regionType == BACKGROUND) return true;
      return r.regionType != TEXT;
    };
    // A step is a hundredth of the room left on both sides. With 2550 columns and a region from
    // 500 to 1550 that is (500 + 1000) / 100 = 15. The minimum of 1 keeps the box growing when the
    // room is small, without which the loop might not end.
    const int dx = std::max(1, RoundedValue((ri.xMin + (columns - ri.xMax)) / 100.0));
    const int dy = std::max(1, RoundedValue((ri.yMin + (rows - ri.yMax)) / 100.0));
    int gx0 = ri.xMin, gx1 = ri.xMax, gy0 = ri.yMin, gy1 = ri.yMax;
    std::vector<char> collected(size, 0);
    bool any = false;
    for (;;) {
      bool ends = false;
      for (int j = 0; j < n; ++j) {
        const ScanBedRegion* r = list[j];
        if (collected[static_cast<std::size_t>(j)] != 0 || !candidate(j)) continue;
        // The first round tests the region's own box, before any growth. The comparisons are
        // strict, so boxes that merely share an edge do not meet.
        if (!(r->xMin < gx1 && r->xMax > gx0 && r->yMin < gy1 && r->yMax > gy0)) continue;
        collected[static_cast<std::size_t>(j)] = 1;
        any = true;
        // The round goes on through the whole list after a find that ends the search, so all
        // regions met at the same size are collected, whatever their order.
        ends |= endsSearch(*r);
      }
      if (ends || (gx0 <= 0 && gx1 >= columns && gy0 <= 0 && gy1 >= rows)) break;
      gx0 -= dx, gx1 += dx, gy0 -= dy, gy1 += dy;
    }
    bool text = false, other = false;
    for (int j = 0; j < n; ++j)
      if (collected[static_cast<std::size_t>(j)] != 0) (list[j]->regionType == TEXT ? text : other) = true;
    if (text && other)
      for (int j = 0; j < n; ++j) {
        if (collected[static_cast<std::size_t>(j)] == 0) continue;
        const ScanBedRegion& r = *list[j];
        // Only a mixed collection is thinned out: text keeps text and nonsolid regions, other
        // types lose the text. A photo that met text alone keeps it.
        const bool drop = ri.regionType == TEXT ? r.regionType != TEXT && r.nonsolid == 0 : r.regionType == TEXT;
        if (drop) collected[static_cast<std::size_t>(j)] = 0;
      }
    any = std::find(collected.begin(), collected.end(), 1) != collected.end();
    if (any) {
      for (int j = 0; j < n; ++j) selected[static_cast<std::size_t>(j)] = j == index || collected[static_cast<std::size_t>(j)] != 0;
    } else if (!textSelection.empty()) {
      std::copy(textSelection.begin(), textSelection.end(), selected.get());
    } else {
      // The last resort, when the box met nothing and no selection is in reserve: all visible
      // regions, backgrounds included.
      for (int j = 0; j < n; ++j) selected[static_cast<std::size_t>(j)] = j == index || Visible(list[j]);
    }
  }
  if (cancelled(40.0f)) return finish();

  // 9. The merge: the selection's convex shape less the regions cut out of
  // it, built while the list holds the merged region alone.
  if (!othersSelected()) {
    cancelled(97.5f);
    return finish();
  }
  auto isSelected = [&](int j) { return j == index || selected[static_cast<std::size_t>(j)] != 0; };
  UnionBox u;
  for (int j = 0; j < n; ++j)
    if (isSelected(j)) u.Add(*list[j]);
  // The work area below is sized by this box, so it is cut to the bed first; if nothing is left
  // there is nothing to merge.
  u.ClampTo(columns, rows);
  if (u.Empty()) return finish();
  const int W = u.x1 - u.x0, H = u.y1 - u.y0;

  // From here on every return puts the outer list back through the destructor, until Append has
  // succeeded.
  HeldList held(*this);
  if (held.Hold() != 0) return status = -1;
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(W) * H);
  if (pad == nullptr) return status = -1;
  std::fill(pad.get(), pad.get() + static_cast<std::size_t>(W) * H, clearLabel);
  for (int j = 0; j < n; ++j)
    if (isSelected(j))
      CreateOffsetScratchpadFromScanLineSegments(pad.get(), list[j]->scanLineRowEnds, list[j]->scanLineXValues, W, H,
                                                 u.x0, u.y0, dataLabel);
  // The smear fills the gaps between the selected regions, which makes one shape of them. It also
  // covers regions that were not selected, and the loop below deals with those.
  ConvexSmearScratchpad(dataLabel, pad.get(), W, H, 0, W, 0, H);

  bool abandoned = false;
  for (int j = 0; j < n && ri.regionType != BACKGROUND && !abandoned; ++j) {
    ScanBedRegion* r = list[j];
    if (isSelected(j) || !Visible(r) || r->regionType == BACKGROUND) continue;
    if (!CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, u.x0, u.x1, u.y0, u.y1)) continue;
    WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(pad.get(), r->scanLineRowEnds, r->scanLineXValues, W, H,
                                                               u.x0, u.y0, thirdLabel, secondLabel);
    int pieces = 0;
    if (FindIfMultiplicityOfScratchpadRegions(pad.get(), W, H, 0, W, 0, H, pieces) == -1) return status = -1;
    if (pieces == 0) continue;  // nothing left: j's pixels return to the shape
    if (pieces == 1) {
      ConvertScratchpad(secondLabel, clearLabel, pad.get(), W, H);
      ConvertScratchpad(thirdLabel, clearLabel, pad.get(), W, H);
      continue;
    }
    // Cutting j out would split the shape: j stays in it, and of the pieces
    // only the largest one meeting i (the last traced of equals) is kept.
    int all = 0;
    if (CountNumberOfScratchpadRegions(pad.get(), W, H, 0, W, 0, H, all) == -1) return status = -1;
    std::vector<TracedRegion> traced;
    if (TraceRegions(*this, pad.get(), W, H, all, traced) != 0) return status = -1;
    int kept = -1;
    for (std::size_t k = 0; k < traced.size(); ++k) {
      const TracedRegion& piece = traced[k];
      std::vector<int> xs(piece.outline.xs.get(), piece.outline.xs.get() + piece.outline.n);
      std::vector<int> ys(piece.outline.ys.get(), piece.outline.ys.get() + piece.outline.n);
      // The pieces are traced in window coordinates, while the clicked region's segments are in
      // bed coordinates. With u.x0 = 300, column 12 of the window is column 312 of the bed.
      for (std::size_t v = 0; v < xs.size(); ++v) xs[v] += u.x0, ys[v] += u.y0;
      OwnedRows onBed;
      if (onBed.Build(xs.data(), ys.data(), piece.outline.n, rows) != 0) return status = -1;
      bool overlap = false;
      int shared = 0;
      if (DoScanLineSegmentedRegionsOverlap(onBed.rowEnds, onBed.xValues, piece.xMin + u.x0, piece.xMax + u.x0,
                                            piece.yMin + u.y0, piece.yMax + u.y0, ri.scanLineRowEnds,
                                            ri.scanLineXValues, ri.xMin, ri.xMax, ri.yMin, ri.yMax, overlap,
                                            shared) == -1)
        return status = -1;
      if (overlap && (kept < 0 || piece.size >= traced[static_cast<std::size_t>(kept)].size))
        kept = static_cast<int>(k);
    }
    // No piece meets the clicked region, so there is no shape left that could stand for it, and
    // the whole merge is given up.
    if (kept < 0) {
      abandoned = true;
      break;
    }
    const TracedRegion& piece = traced[static_cast<std::size_t>(kept)];
    ConvertScratchpadScanLineSegments(pad.get(), W, H, dataLabel, piece.segments.rowEnds, piece.segments.xValues);
  }
  if (cancelled(65.0f)) return finish();
  if (abandoned) {
    // Restored by hand, ahead of the destructor, so that the progress callback runs with the full
    // list in place.
    held.Restore();
    cancelled(97.5f);
    return finish();
  }

  // 10. The merged region: the shape's outline and what i and the selected
  // regions bring, then its own classification and regionalization.
  ConvertScratchpad(secondLabel, dataLabel, pad.get(), W, H);
  ShapedOutline outline;
  if (TraceWindowOutline(*this, pad.get(), W, H, u.x0, u.y0, outline) != 0 || outline.Complete(*this) != 0)
    return status = -1;
  pad.reset();
  ScanBedRegion& m = *regions[0];
  outline.MoveInto(m);
  m.regionType = ri.regionType;
  m.nonsolid = ri.nonsolid;
  CopyReadingDirection(m, ri);
  CopyProbabilities(m, ri);
  m.textLineCount = ri.textLineCount;
  m.isBackground = ri.isBackground, m.isOutlining = ri.isOutlining, m.isEnclosed = ri.isEnclosed;
  m.composite = ri.composite, m.hasOwnerRegion() = ri.hasOwnerRegion(), m.blackAndWhite = ri.blackAndWhite;
  m.parentRegionIndex = ri.parentRegionIndex, m.enclosingRegionIndex = ri.enclosingRegionIndex;
  m.outerRegionIndex = ri.outerRegionIndex;
  m.color = ri.color;
  m.colorMeasure = ri.colorMeasure;
  m.fontSize = ri.fontSize;
  m.backgroundLevel = ri.backgroundLevel;
  m.zOrder = ri.zOrder;
  double weighted = static_cast<double>(ri.sizeInPixels) * ri.fontSize, total = ri.sizeInPixels;
  for (int j = 0; j < n; ++j) {
    if (j == index || !isSelected(j)) continue;
    const ScanBedRegion& r = *list[j];
    // One solid region makes the merged one solid, just as one coloured region makes it coloured
    // further down.
    if (r.nonsolid == 0) m.nonsolid = 0;
    // The probabilities are added up, not averaged: 0.9 and 0.8 for a type give 1.7 at this point.
    for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(m, t) += TypedProbability(r, t);
    m.textLineCount += r.textLineCount;
    if (r.color != 0) m.color = 1;
    m.zOrder = std::max(m.zOrder, r.zOrder);
    weighted += static_cast<double>(r.sizeInPixels) * r.fontSize;
    total += r.sizeInPixels;
  }
  // The font size is the mean weighted by pixels: 3000 pixels of size 10 and 1000 of size 14 give
  // 44000 / 4000 = 11. The test avoids a division by zero.
  if (total > 0.000001) m.fontSize = RoundedValue(weighted / total);
  m.TestIfRegionIsAgainstScanbedEdges(columns, rows);
  if (RegenerateHistograms(*this, m) == -1) return status = -1;
  if (cancelled(70.0f)) return finish();
  {
    // The block ends before Append, so the outer content box and clusters are back in place before
    // the outer list is.
    OuterState outer(*this);
    outer.SetClustersAside();
    // The flag still has its entry value here. If that is 0, PerformClassification also assigns
    // clusters and runs the finders that need them, which is why the outer cluster arrays are set
    // aside first.
    if (classify && PerformClassification() == -1) return status = -1;
    if (cancelled(90.0f)) return finish();
    retuningRegionClustering = 1;
    if (Regionalization() == -1) return status = -1;
  }

  // 11. The merged region joins the list last; what it took in is hidden.
  if (regionCount >= 1 && regions[0] != nullptr) {
    ScanBedRegion& merged = *regions[0];
    // The nested run knew a list of one region, so the links are set again to indices of the outer
    // list. The merged region's own index will be n, as it goes in last.
    merged.parentRegionIndex = ri.parentRegionIndex;
    merged.enclosingRegionIndex = ri.enclosingRegionIndex;
    merged.outerRegionIndex = ri.outerRegionIndex;
    merged.sourceIndex = n;
  }
  if (held.Append() != 0) return status = -1;
  ScanBedRegion& merged = *regions[n];
  for (int j = 0; j < n; ++j) {
    // Goes through `regions`, as Append has freed the array `list` points to. The clicked region
    // itself still exists, being owned by the new array.
    ScanBedRegion& r = *regions[j];
    if (isSelected(j)) {
      r.hidden = 1;
      continue;
    }
    // An empty region is passed over: with 0 pixels, a shared count of 0 would equal its size and
    // hide it.
    if (r.sizeInPixels <= 0 ||
        !CanRegionsOverlap(r.xMin, r.xMax, r.yMin, r.yMax, merged.xMin, merged.xMax, merged.yMin, merged.yMax))
      continue;
    bool overlap = false;
    int shared = 0;
    if (DoScanLineSegmentedRegionsOverlap(r, merged, overlap, shared) == -1)
      return status = -1;
    // Hidden only if covered entirely: with 400 pixels of its own, 400 shared ones hide it and 399
    // leave it visible.
    if (shared == r.sizeInPixels) r.hidden = 1;
  }
  // These run after the hiding, on the list with the merged region in it. A failure here returns
  // -1 but does not take the merge back.
  if (RectangularizeAppropriatePhotoRegions() == -1 || AssignDrawingRegionModalities() == -1 ||
      AssignRegionSpecificVariables() == -1)
    return status = -1;

  // 12.
  cancelled(97.5f);
  return finish();
}
