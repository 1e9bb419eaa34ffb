// Text that segmentation cut into pieces (a paragraph broken around an
// initial, a column split into runs of lines, text over a small drawing)
// made one region again: every visible TEXT seed gathers the regions its
// convexed outline meets, and when their line measures are of one kind and
// they are not separate columns the seed takes the convex union of them
// all, with the type and attributes of the largest; the others leave the
// list.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedHostEntries.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

using scanbed_detail::CopyReadingDirection;

// The range of a region's vertices along its lines, w = x + t·y for rows
// (w = y - t·x for columns) with its own skew.
void LineRange(const ScanBedRegion& r, bool rows, double& low, double& high) {
  double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
  r.TurnedVertexExtents(std::tan(r.skew), uMin, uMax, vMin, vMax);
  low = rows ? uMin : vMin;
  high = rows ? uMax : vMax;
}

// Two blocks of several lines each belong together only when they overlap
// along their lines and differ in length there: blocks of nearly one
// length are columns or paragraphs of their own.
bool BlocksMayJoin(const ScanBedRegion& seed, const ScanBedRegion& k, int shared) {
  const bool rows = seed.orientation % 180 == 0;
  double sa = 0.0, sb = 0.0, ka = 0.0, kb = 0.0;
  LineRange(seed, rows, sa, sb);
  LineRange(k, rows, ka, kb);
  const double ls = sb - sa, lk = kb - ka;
  double overlap = 0.0;
  if (sb < kb && sb > ka)
    overlap = sb - ka;
  else if (sb >= kb && sa < kb)
    overlap = kb - sa;
  const double smaller = std::min(seed.sizeInPixels, k.sizeInPixels);
  const double r = seed.sizeInPixels > 0 && k.sizeInPixels > 0 ? shared / smaller : 0.0;
  double p = 0.0, q = 0.0, s = 0.0;
  if (ls > 0.000001 && lk > 0.000001) {
    const double longer = ls > lk ? ls : lk, shorter = ls > lk ? lk : ls;
    p = overlap / shorter;
    q = (longer - shorter) / shorter;
    s = p + q;
  }
  return !(r < 0.005 || q < 0.05 || p < 0.02 || s < 0.06);
}

// The set's outline as segments over the bed rows.
struct SetSegments {
  int32_t* rowEnds = nullptr;
  int32_t* xValues = nullptr;
  SetSegments() = default;
  SetSegments(const SetSegments&) = delete;
  SetSegments& operator=(const SetSegments&) = delete;
  ~SetSegments() { Replace(nullptr, nullptr); }
  void Replace(int32_t* e, int32_t* x) {
    AnalysisFree(rowEnds);
    AnalysisFree(xValues);
    rowEnds = e;
    xValues = x;
  }
};

}  // namespace

int ScanBedAnalysis::DetermineSetOfNonBackgroundNonJunkRegionsInCurrentComposite(int32_t* member, int seed,
                                                                               ScanBedRegion** list, int n,
                                                                               int& count) {
  count = 0;
  if (member == nullptr || list == nullptr || n <= 0 || seed < 0 || seed >= n || list[seed] == nullptr)
    return status = 0;
  ScanBedRegion& s = *list[seed];
  if (s.scanLineXValues == nullptr || s.scanLineRowEnds == nullptr || s.scanLineXCount <= 0) return status = 0;
  count = 1;
  member[seed] = 1;
  int bx0 = std::max(s.xMin, 0), bx1 = std::min(s.xMax, columns);
  int by0 = std::max(s.yMin, 0), by1 = std::min(s.yMax, rows);

  // The set starts as the seed's convexed outline.
  if (s.vertexCount < 1 || s.xVertices == nullptr || s.yVertices == nullptr) return status = 0;
  int kept = 0;
  if (CountMinNumberVerticesConvexedPolygon(s.xVertices, s.yVertices, s.vertexCount, kept) == -1) return status = -1;
  if (kept <= 4) return status = 0;
  AnalysisBuffer<int> hullX = MakeAnalysisBuffer<int>(static_cast<std::size_t>(kept));
  AnalysisBuffer<int> hullY = MakeAnalysisBuffer<int>(static_cast<std::size_t>(kept));
  if (!hullX || !hullY) return status = -1;
  if (AllocateMinNumberVerticesConvexedPolygon(s.xVertices, s.yVertices, s.vertexCount, kept, hullX.get(),
                                               hullY.get()) == -1)
    return status = -1;
  if (kept <= 4) return status = 0;
  SetSegments set;
  {
    int* e = nullptr;
    int* x = nullptr;
    int nx = 0;
    if (mapkit::ScanConvertOutline(hullX.get(), hullY.get(), kept, rows, e, x, nx) != 0) return status = -1;
    set.Replace(e, x);
  }

  // Passes over the list while the last merge of the previous pass took.
  bool lastTook = true;
  while (lastTook) {
    lastTook = false;
    for (int k = 0; k < n; ++k) {
      ScanBedRegion* r = list[k];
      // A table is no piece of text: the text around it does not take it in.
      if (k == seed || member[k] != 0 || r == nullptr || r->hidden == 1 || r->regionType == BACKGROUND ||
          r->regionType == JUNK || r->regionType == TABLE || r->scanLineXValues == nullptr ||
          r->scanLineRowEnds == nullptr || r->scanLineXCount <= 0)
        continue;
      const bool boxesMeet = CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, bx0, bx1, by0, by1) == 1;
      if (!boxesMeet) continue;
      bool overlap = false;
      int shared = 0;
      if (DoScanLineSegmentedRegionsOverlap(r->scanLineRowEnds, r->scanLineXValues, r->xMin, r->xMax, r->yMin,
                                            r->yMax, set.rowEnds, set.xValues, bx0, bx1, by0, by1, overlap,
                                            shared) == -1)
        return status = -1;
      // A region on another background joins only wholly inside the set.
      if (r->parentRegionIndex != s.parentRegionIndex && shared < r->sizeInPixels) continue;
      if (!overlap) continue;
      if (s.textLineCount > 2 && r->textLineCount > 2 && (shared <= 0 || !BlocksMayJoin(s, *r, shared))) continue;

      // Merged: the set's segments become the union.
      member[k] = 1;
      ++count;
      int total = 0;
      if (CountNumberOfCombinedScanLineSegmentsInTwoRegions(set.rowEnds, set.xValues, bx0, bx1, by0, by1,
                                                            r->scanLineRowEnds, r->scanLineXValues, r->xMin, r->xMax,
                                                            r->yMin, r->yMax, columns, rows, total) == -1)
        return status = -1;
      int result = -2;
      int32_t* e = nullptr;
      int32_t* x = nullptr;
      if (total > 0) {
        e = ::AnalysisNew<int32_t>(static_cast<std::size_t>(rows));
        x = ::AnalysisNew<int32_t>(static_cast<std::size_t>(total));
        if (e == nullptr || x == nullptr) {
          AnalysisFree(e);
          AnalysisFree(x);
          return status = -1;
        }
        result = CombineTwoScanLineSegmentsIntoThird(set.rowEnds, set.xValues, 0, bx0, bx1, by0, by1,
                                                     r->scanLineRowEnds, r->scanLineXValues, r->xMin, r->xMax,
                                                     r->yMin, r->yMax, columns, rows, e, x, total);
        if (result == -1) {
          AnalysisFree(e);
          AnalysisFree(x);
          return status = -1;
        }
      }
      if (result != 0) {
        AnalysisFree(e);
        AnalysisFree(x);
        member[k] = 0;
        --count;
        lastTook = false;
        continue;
      }
      set.Replace(e, x);
      bx0 = std::max(std::min(bx0, r->xMin), 0);
      bx1 = std::min(std::max(bx1, r->xMax), columns);
      by0 = std::max(std::min(by0, r->yMin), 0);
      by1 = std::min(std::max(by1, r->yMax), rows);
      lastTook = true;
    }
  }
  return status = 0;
}

int ScanBedAnalysis::FindAndCreateRationalizableTextComposites() {
  if (regions == nullptr || regionCount <= 0) return status = 0;
  const int D = (xResolution + yResolution + 1) / 2;
  AnalysisBuffer<int32_t> member = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(regionCount));
  if (!member) return status = -1;

  for (int i = 0; i < regionCount;) {
    ScanBedRegion* seedRegion = regions[i];
    if (seedRegion == nullptr || seedRegion->regionType != TEXT || seedRegion->hidden == 1) {
      ++i;
      continue;
    }
    ScanBedRegion& seed = *seedRegion;
    std::fill(member.get(), member.get() + regionCount, 0);
    int count = 0;
    if (DetermineSetOfNonBackgroundNonJunkRegionsInCurrentComposite(member.get(), i, regions, regionCount, count) ==
        -1)
      return status = -1;
    const int m = seed.fontSize;
    if (count <= 1 || m <= 0) {
      ++i;
      continue;
    }
    auto isMember = [&](int k) { return k == i || member[k] != 0; };

    // Line measures of one kind.
    const int hi = RoundedValue(1.4 * m), lo = RoundedValue(0.6 * m);
    bool alike = true;
    for (int k = 0; k < regionCount && alike; ++k) {
      if (!isMember(k)) continue;
      const ScanBedRegion& r = *regions[k];
      alike = r.regionType == TEXT ? r.fontSize <= hi : r.fontSize >= lo && r.fontSize <= hi;
    }
    if (!alike) {
      ++i;
      continue;
    }

    // The largest member, and no member beside it along its lines that
    // looks like a column of its own.
    int largest = i;
    for (int k = 0; k < regionCount; ++k)
      if (isMember(k) && regions[k]->sizeInPixels > regions[largest]->sizeInPixels) largest = k;
    const ScanBedRegion& g = *regions[largest];
    const bool across = g.orientation % 180 == 0;
    const int gFrom = across ? g.xMin : g.yMin, gTo = across ? g.xMax : g.yMax;
    const int L = gTo - gFrom;
    bool columnsApart = false;
    for (int k = 0; k < regionCount && !columnsApart; ++k) {
      if (!isMember(k) || k == largest) continue;
      const ScanBedRegion& r = *regions[k];
      const int from = across ? r.xMin : r.yMin, to = across ? r.xMax : r.yMax;
      if (!(to < gFrom || from > gTo)) continue;
      const int gap = to < gFrom ? gFrom - to : from - gTo;
      const double sizeRatio = L > 0 ? static_cast<double>(to - from) / L - 1.0 : 0.0;
      const double gapRatio = L > 0 ? static_cast<double>(gap) / L - 1.0 : 0.0;
      columnsApart = std::fabs(sizeRatio) <= 0.05 || std::fabs(gapRatio) <= 0.1;
    }
    if (columnsApart) {
      ++i;
      continue;
    }

    // The merged shape: the members' convex union less the other regions
    // in its box.
    int ux0 = seed.xMin, ux1 = seed.xMax, uy0 = seed.yMin, uy1 = seed.yMax;
    for (int k = 0; k < regionCount; ++k) {
      if (!isMember(k)) continue;
      const ScanBedRegion& r = *regions[k];
      ux0 = std::min(ux0, r.xMin);
      ux1 = std::max(ux1, r.xMax);
      uy0 = std::min(uy0, r.yMin);
      uy1 = std::max(uy1, r.yMax);
    }
    ux0 = std::max(ux0, 0);
    uy0 = std::max(uy0, 0);
    ux1 = std::min(ux1, columns);
    uy1 = std::min(uy1, rows);
    const int w = ux1 - ux0, h = uy1 - uy0;
    if (w <= 0 || h <= 0) {
      ++i;
      continue;
    }
    const std::size_t padSize = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(padSize);
    if (!pad) return status = -1;
    std::fill(pad.get(), pad.get() + padSize, clearLabel);
    for (int k = 0; k < regionCount; ++k) {
      if (!isMember(k)) continue;
      ScanBedRegion& r = *regions[k];
      if (CreateOffsetScratchpadFromScanLineSegments(pad.get(), r.scanLineRowEnds, r.scanLineXValues, w, h, ux0, uy0,
                                                     dataLabel) == -1)
        return status = -1;
    }
    if (ConvexSmearScratchpad(dataLabel, pad.get(), w, h, 0, w, 0, h) == -1) return status = -1;
    // A table in the way, which the text around it does not take in, keeps
    // the text apart: no composite is made over it.
    bool tableInTheWay = false;
    for (int k = 0; k < regionCount && !tableInTheWay; ++k) {
      const ScanBedRegion* r = regions[k];
      if (isMember(k) || r == nullptr || r->hidden == 1 || r->regionType != TABLE ||
          CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, ux0, ux1, uy0, uy1) != 1)
        continue;
      scanbed_detail::ForEachClippedSegment(r->scanLineRowEnds, r->scanLineXValues, uy0, uy1, ux0, ux1,
                                            [&](int y, int s, int e) {
                                              for (int x = s; x < e && !tableInTheWay; ++x)
                                                tableInTheWay = pad[static_cast<std::size_t>(y - uy0) * w + x - ux0] ==
                                                                dataLabel;
                                            });
    }
    if (tableInTheWay) {
      ++i;
      continue;
    }
    for (int k = 0; k < regionCount; ++k) {
      ScanBedRegion* r = regions[k];
      if (isMember(k) || r == nullptr || r->hidden == 1 || r->regionType == BACKGROUND || r->regionType == JUNK ||
          CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, ux0, ux1, uy0, uy1) != 1)
        continue;
      if (WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(pad.get(), r->scanLineRowEnds,
                                                                     r->scanLineXValues, w, h, ux0, uy0, clearLabel,
                                                                     clearLabel) == -1)
        return status = -1;
    }

    // The seed takes the traced outline.
    scanbed_detail::ShapedOutline outline;
    const int traced = scanbed_detail::TraceWindowOutline(*this, pad.get(), w, h, ux0, uy0, outline);
    if (traced != 0) return status = -1;  // memory, the tracer, or 4 vertices or fewer
    pad.reset();
    if (outline.Complete(*this) != 0) return status = -1;
    outline.MoveInto(seed);
    if ((status = scanbed_detail::RegenerateHistograms(*this, seed)) == -1) return status = -1;

    int z = seed.zOrder;
    bool zFound = false;
    for (int k = 0; k < regionCount; ++k) {
      if (k == i || member[k] == 0) continue;
      const ScanBedRegion& r = *regions[k];
      if (r.color == 1) seed.color = 1;
      z = zFound ? std::max(z, r.zOrder) : r.zOrder;
      zFound = true;
    }
    seed.zOrder = z;

    // Its lines: from its own profile, the members standing aside so that
    // their ink counts as the seed's; else the members' measures weighed
    // by their sizes.
    int maxExtent = 0, minExtent = 0, lines = 0, longestRun = 0, transitions = 0;
    double meanExtent = 0.0, dataFraction = 0.0, meanRun = 0.0;
    auto membersHidden = [&](int32_t hidden) {
      for (int k = 0; k < regionCount; ++k)
        if (k != i && member[k] != 0) regions[k]->hidden = hidden;
    };
    membersHidden(1);
    const int profiled = CalculateProjectionProfileInformation(maxExtent, minExtent, meanExtent, lines, dataFraction,
                                                               longestRun, meanRun, transitions, i);
    membersHidden(0);
    if (profiled == -1) return status = -1;
    if (lines > 0 && lines >= seed.textLineCount - count + 1) {
      seed.textLineCount = lines;
      if (D > 0) seed.fontSize = RoundedValue(100.0 * meanExtent / D);
    } else {
      double sizes = 0.0, weighted = 0.0;
      for (int k = 0; k < regionCount; ++k) {
        if (!isMember(k)) continue;
        sizes += regions[k]->sizeInPixels;
        weighted += static_cast<double>(regions[k]->sizeInPixels) * regions[k]->fontSize;
      }
      if (sizes > 0.000001) seed.fontSize = RoundedValue(weighted / sizes);
    }

    if (largest != i) {
      seed.regionType = g.regionType;
      seed.nonsolid = g.nonsolid;
      CopyReadingDirection(seed, g);
      seed.isBackground = g.isBackground;
      seed.isOutlining = g.isOutlining;
      seed.isEnclosed = g.isEnclosed;
      seed.enclosingRegionIndex = g.enclosingRegionIndex;
      seed.parentRegionIndex = g.parentRegionIndex;
      seed.composite = g.composite;
      seed.hasOwnerRegion() = g.hasOwnerRegion();
      seed.outerRegionIndex = g.outerRegionIndex;
      seed.colorMeasure = g.colorMeasure;
      seed.fontSize = g.fontSize;
      seed.backgroundLevel = g.backgroundLevel;
      seed.zoned = g.zoned;
      for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(seed, t) = TypedProbability(g, t);
    }

    // The other members leave the list; their flags move down with it.
    for (int k = 0; k < regionCount;) {
      if (k == i || member[k] == 0) {
        ++k;
        continue;
      }
      const int before = regionCount;
      ScanBedRegion::Remove(regions, k, regionCount);
      std::copy(member.get() + k + 1, member.get() + before, member.get() + k);
      if (k < i) --i;
    }
    // The same seed again: its set may now grow further.
  }
  return status = 0;
}
