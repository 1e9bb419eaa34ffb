// Solid clustered primitives: the traced backgrounds absorb the solid
// pieces of a photograph that overlap them on the same background, and the
// solid primitives with a detailed outline gather the fragments that touch
// them. Each merge rebuilds the surviving primitive from one bed-sized
// scratchpad, made once per call; only the boxes a merge used are cleared
// again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedPrimitiveBox.h"
#include "Dravik/scanbed/ScanBedTracedRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

using Box = scanbed_detail::PrimitiveBox;

// Removes the marked primitives in index order; returns how many of them lay
// below `below`.
int RemoveMarked(RegionPrimitive** list, int& count, const std::vector<char>& marks, int below) {
  // Each removal moves the later primitives down one place, so a primitive's current place is its
  // original index less the removals so far. With marks at 1 and 3 and `below` 3, it removes at 1,
  // then at 3 - 1 = 2, and returns 1.
  int removed = 0, removedBelow = 0;
  for (int original = 0; original < static_cast<int>(marks.size()); ++original) {
    if (marks[static_cast<std::size_t>(original)] == 0) continue;
    RegionPrimitive::Remove(list, original - removed, count);
    ++removed;
    // The comparison is strict: a marked primitive at `below` itself is not counted, so an index
    // lowered by the result lands on the first survivor that followed it.
    if (original < below) ++removedBelow;
  }
  return removedBelow;
}

}  // namespace

// Derives the primitive's row segments and pixel count from its vertices. An outline that covers
// nothing still succeeds: it gets a table of zero row ends and a size of 0, which the size tests
// of the clustering passes then recognise.
int ScanBedAnalysis::StoreRegionPrimitiveOutlineSegments(RegionPrimitive* p) {
  if (p == nullptr) return status = -1;
  // An outline that crosses fewer than two rows' edges covers nothing.
  int crossings = 0;
  if (p->vertexCount > 4 && p->xVertices != nullptr && p->yVertices != nullptr) {
    std::vector<int32_t> perRow(static_cast<std::size_t>(rows), 0);
    crossings = NumberOfScanLineSegments(perRow.data(), rows, p->yVertices, p->vertexCount);
  }
  if (crossings >= 2) {
    if (scanbed_detail::StoreRowSegments(*p, rows) != 0) return status = -1;
    status = CalculateSizeInPixels(p->scanLineRowEnds, columns, rows, p->scanLineXValues, p->sizeInPixels);
    return status == -1 ? -1 : (status = 0);
  }
  // The new table is allocated before the old arrays are released, so a failed allocation here
  // leaves the primitive's segments as they were.
  int32_t* rowEnds = ::AnalysisNew<int32_t>(static_cast<std::size_t>(rows));
  if (rowEnds == nullptr) return status = -1;
  std::fill(rowEnds, rowEnds + rows, 0);
  ReleaseAnalysisArray(p->scanLineRowEnds);
  ReleaseAnalysisArray(p->scanLineXValues);
  p->scanLineRowEnds = rowEnds;
  p->scanLineXCount = 0;
  p->sizeInPixels = 0;
  return status = 0;
}

// Replaces the primitive's outline, box, segments and size with those of the shape on the pad.
// Both callers pass the top row of the merged box as `startRow`. The old vertices go first, so
// after a failure the primitive no longer has its former outline.
int ScanBedAnalysis::RebuildRegionPrimitiveFromScratchpad(RegionPrimitive* p, unsigned char* pad, int startRow) {
  if (p == nullptr || pad == nullptr) return status = -1;
  ReleaseAnalysisArray(p->xVertices);
  ReleaseAnalysisArray(p->yVertices);
  int count = 0;
  // Tracing takes two passes, one to count and one to fill. The arrays are sized exactly by the
  // first, so the pad and the start row must not change in between.
  status = CountVerticesInScratchpad(startRow, pad, columns, rows, count);
  if (status == -1) return -1;
  // Too small an outline keeps no vertices (and covers nothing).
  p->vertexCount = std::max(count, 0);
  // With four vertices or fewer the box stays as the caller left it, and the segment step below
  // takes its empty branch.
  if (p->vertexCount > 4) {
    p->xVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(p->vertexCount));
    p->yVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(p->vertexCount));
    if (p->xVertices == nullptr || p->yVertices == nullptr) return status = -1;
    status = MakeVerticesFromScratchpad(startRow, pad, columns, rows, p->vertexCount, p->xVertices, p->yVertices);
    if (status == -1) return -1;
    p->CalculateBBoxFromVertices();
  }
  return StoreRegionPrimitiveOutlineSegments(p);
}

// Runs absorption first, then apposition, over one shared list that shrinks as primitives merge.
// Primitives below `backgroundPrimitiveIndex` are the traced backgrounds. Each merge expects a pad
// that is clear where it draws, so a new path that writes to the pad must clear its box before the
// next merge.
int ScanBedAnalysis::GenerateSolidClusteredRegions() {
  if (regionPrimitives == nullptr || regionPrimitiveCount < 2 || columns < 1 || rows < 1) return status = 0;
  const bool inchKnown = xResolution > 0 && yResolution > 0;
  const double squareInch = inchKnown ? static_cast<double>(xResolution) * yResolution : 0.0;
  // An overlap counts by area or by share. At 300 by 300 pixels per inch, 9000 shared pixels are a
  // tenth of a square inch and pass for a region of any positive size; below that, or without a
  // resolution, the share must reach 5 percent, as 50 of 1000 pixels do.
  auto substantial = [&](int shared, int size) {
    if (size <= 0) return false;
    if (inchKnown && shared / squareInch >= 0.1) return true;
    return static_cast<double>(shared) / size >= 0.05;
  };
  AnalysisBuffer<unsigned char> pad =
      MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  if (pad == nullptr) return status = -1;
  std::fill(pad.get(), pad.get() + static_cast<std::size_t>(columns) * rows, clearLabel);
  auto clearBox = [&](const Box& b) { ClearScratchpad(pad.get(), columns, rows, b.xMin, b.xMax, b.yMin, b.yMax); };
  auto write = [&](RegionPrimitive* p) {
    return WriteRegionToScratchpad(p->scanLineRowEnds, p->scanLineXValues, pad.get(), columns, rows, p->yMin,
                                   p->yMax);
  };
  RegionPrimitive** list = regionPrimitives;
  backgroundPrimitiveIndex = std::clamp(backgroundPrimitiveIndex, 0, regionPrimitiveCount);
  // This bound can stay fixed through the absorption, since only primitives at or above it are
  // marked for removal there.
  const int traced = backgroundPrimitiveIndex;

  // Absorption: each traced background takes in the solid pieces that
  // overlap it substantially and lie on its own background.
  for (int i = 0; i < traced; ++i) {
    // The loop has no step of its own: a rejected piece advances `j`, while a merge corrects `j`
    // for the primitives removed below it.
    for (int j = traced; j < regionPrimitiveCount;) {
      RegionPrimitive* pi = list[i];
      RegionPrimitive* pj = list[j];
      bool overlap = false;
      int shared = 0;
      if (pj->solid != 1 || pj->isBackground != 0 || pi->sizeInPixels <= 0 || pj->sizeInPixels <= 0 ||
          CanRegionsOverlap(pi->xMin, pi->xMax, pi->yMin, pi->yMax, pj->xMin, pj->xMax, pj->yMin, pj->yMax) != 1) {
        ++j;
        continue;
      }
      status = DoScanLineSegmentedRegionsOverlap(*pi, *pj, overlap, shared);
      if (status == -1) return -1;
      // A piece lying wholly in the overlap is left alone.
      if (!overlap || shared >= pj->sizeInPixels) {
        ++j;
        continue;
      }
      const bool large = substantial(shared, pi->sizeInPixels) || substantial(shared, pj->sizeInPixels);
      int bi = -1, bj = -1;
      if (DeterminePredominantBackgroundForTheRegion(traced, i, bi) == -1) return -1;
      if (DeterminePredominantBackgroundForTheRegion(traced, j, bj) == -1) return -1;
      // The overlap need only be substantial for one of the two. Even then the merge is refused
      // when the background comes out as its own background, or when the two lie on different
      // ones.
      if (i == bi || !large || bi != bj) {
        ++j;
        continue;
      }
      status = CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(pi, pi->xMin, pi->xMax, pi->yMin, pi->yMax, pj,
                                                                       pj->xMin, pj->xMax, pj->yMin, pj->yMax,
                                                                       columns, rows);
      if (status == -1) return -1;
      Box grown = Box::Of(pi);
      grown.Grow(pj);
      // The box is widened before drawing because `write` hands over only the rows from `yMin` to
      // `yMax`; with the old box, rows gained from the absorbed piece would be left out.
      pi->xMin = grown.xMin, pi->xMax = grown.xMax, pi->yMin = grown.yMin, pi->yMax = grown.yMax;
      if (write(pi) == -1) return status = -1;
      std::vector<char> marks(static_cast<std::size_t>(regionPrimitiveCount), 0);
      marks[static_cast<std::size_t>(j)] = 1;
      // Later primitives the merged shape covers substantially go with it;
      // one taken early makes later ones easier to reach.
      for (int k = traced; k < regionPrimitiveCount; ++k) {
        RegionPrimitive* pk = list[k];
        if (k == j || pk->sizeInPixels <= 0 ||
            CanRegionsOverlap(grown.xMin, grown.xMax, grown.yMin, grown.yMax, pk->xMin, pk->xMax, pk->yMin,
                              pk->yMax) != 1)
          continue;
        bool covered = false;
        int onData = 0;
        status = DoesScanLineSegmentedRegionOverlapScratchpad(pk->scanLineRowEnds, pk->scanLineXValues, pk->yMin,
                                                              pk->yMax, covered, onData, pad.get(), columns, rows);
        if (status == -1) return -1;
        // This test is looser than the one for the first piece: solidity, background flag and
        // underlying background play no part, and a wholly covered primitive goes too. For a
        // primitive of 400 pixels, 20 on the drawn shape are enough.
        if (!substantial(onData, pk->sizeInPixels)) continue;
        marks[static_cast<std::size_t>(k)] = 1;
        grown.Grow(pk);
        if (write(pk) == -1) return status = -1;
      }
      // The further primitives were drawn only on the pad, so the segments combined earlier lack
      // them; tracing the pad brings them into the survivor.
      if (RebuildRegionPrimitiveFromScratchpad(pi, pad.get(), grown.yMin) == -1) return -1;
      // With these flags the merged shape can also serve as a seed in the apposition pass, if its
      // outline has enough vertices.
      pi->isBackground = 0;
      pi->solid = 1;
      pi->isOutlining = 1;
      // Whatever lies inside the merged shape now lies on it.
      for (int k = 0; k < regionPrimitiveCount; ++k) {
        // `i` remains a valid parent index after the removal below, because everything marked lies
        // at or above `traced` and so after `i`.
        RegionPrimitive* pk = list[k];
        if (k == i || BBoxIsInsideBBox(pk->xMin, pk->xMax, pk->yMin, pk->yMax, grown.xMin, grown.xMax, grown.yMin,
                                       grown.yMax) == 0)
          continue;
        if (pk->vertexCount > 0 && pi->vertexCount > 0 &&
            PolygonIsInsidePolygon(pk->xVertices, pk->yVertices, pk->vertexCount, pi->xVertices, pi->yVertices,
                                   pi->vertexCount) != 0)
          pk->parentIndex = i;
      }
      if (bj < i) pi->backgroundLevel = list[bj]->backgroundLevel;
      clearBox(grown);
      // The scan goes on with the first later primitive not yet examined.
      j -= RemoveMarked(list, regionPrimitiveCount, marks, j);
    }
  }

  // Apposition: a detailed solid seed gathers what touches it.
  const int mean = (xResolution + yResolution + 1) / 2;
  // At 200 pixels per inch `d1` is 5, `d2` is 16 and `reach` is 4. Without a resolution both
  // distances fall to 1 and `reach` to 0.
  const int d1 = std::max(static_cast<int>(mean * 0.025 + 0.5), 1);
  const int d2 = std::max(static_cast<int>(mean * 0.08 + 0.5), 1);
  const int reach = d1 - 1;
  for (int c = 0; c < regionPrimitiveCount; ++c) {
    RegionPrimitive* pc = list[c];
    if (pc->solid != 1 || pc->isBackground != 0 || pc->vertexCount <= 5) continue;
    // Candidates are judged against the seed's box as it stood at the start, not against the
    // growing cluster, so a fragment that touches only another fragment is not gathered through
    // it.
    const Box own = Box::Of(pc);
    Box cluster = own;
    bool padMade = false;
    std::vector<char> members(static_cast<std::size_t>(regionPrimitiveCount), 0);
    int memberCount = 0;
    for (int k = 0; k < regionPrimitiveCount; ++k) {
      RegionPrimitive* pk = list[k];
      // The box test is a cheap filter, one pixel wider than the reach of the exact test that
      // follows. Backgrounds are never gathered, but pieces that are not solid may be.
      if (k == c || pk->isBackground == 1 ||
          CanRegionsOverlap(own.xMin - d1, own.xMax + d1, own.yMin - d1, own.yMax + d1, pk->xMin, pk->xMax, pk->yMin,
                            pk->yMax) != 1)
        continue;
      bool appose = false;
      status = DoRegionsAppose(pc->scanLineRowEnds, pc->scanLineXValues, pc->xMin, pc->xMax, pc->yMin, pc->yMax,
                               pk->scanLineRowEnds, pk->scanLineXValues, pk->xMin, pk->xMax, pk->yMin, pk->yMax, appose,
                               reach);
      if (status == -1) return -1;
      if (!appose) continue;
      // The seed is drawn only once a first neighbour touches it. Its convex fill carries a label
      // of its own, so that it can be erased again without harming the seed's pixels.
      if (!padMade) {
        if (write(pc) == -1) return status = -1;
        status = ConvexSmearScratchpad(thirdLabel, pad.get(), columns, rows, own.xMin, own.xMax, own.yMin, own.yMax);
        if (status == -1) return -1;
        padMade = true;
      }
      const double ratio =
          pc->sizeInPixels > 0 ? static_cast<double>(pk->sizeInPixels) / static_cast<double>(pc->sizeInPixels) : 0.0;
      // Specks are taken without further tests. At 200 pixels per inch, a piece 10 pixels across
      // with 90 pixels passes beside a seed of 10000, its ratio being 0.009; with 100 pixels the
      // ratio is 0.01 and it must pass a later test. An empty piece passes here as well.
      const bool small = (pk->xMax - pk->xMin < d2 && pk->yMax - pk->yMin < d2) || pk->sizeInPixels <= 0;
      bool taken = small && ratio < 0.01;
      if (!taken) {
        double convex = 0.0;
        status = DetermineConvexOverlapPercentage(pad.get(), columns, rows, pk->scanLineRowEnds, pk->scanLineXValues,
                                                  pk->yMin, pk->yMax, convex);
        if (status == -1) return -1;
        // A fifth of the piece within the seed's convex fill is enough, whatever its size.
        taken = convex >= 0.2;
      }
      if (!taken) {
        double apposition = 0.0;
        status = CalculatePercentApposition(pc->scanLineRowEnds, pc->scanLineXValues, pc->xMin, pc->xMax, pc->yMin,
                                            pc->yMax, pk->scanLineRowEnds, pk->scanLineXValues, pk->xMin, pk->xMax,
                                            pk->yMin, pk->yMax, apposition);
        if (status == -1) return -1;
        // The larger the piece is against the seed, the more contact it needs. An apposition of
        // 0.3 gives 0.2 at a ratio of 0.05 and passes, but 0 at a ratio of 0.15 and fails.
        const double v = apposition - 2.0 * ratio;
        // Contact alone settles it for a solid piece; any other must also have more than half of
        // itself within the seed's box.
        if (pk->solid == 1) {
          taken = v >= 0.1;
        } else if (v >= 0.1) {
          double inBox = 0.0;
          status = CalculatePercentBBoxOverlap(own.xMin, own.xMax, own.yMin, own.yMax, pk->scanLineRowEnds,
                                               pk->scanLineXValues, pk->yMin, pk->yMax, inBox);
          if (status == -1) return -1;
          taken = inBox > 0.5;
        }
      }
      if (!taken) continue;
      // The piece is only marked, not drawn yet: the pad must go on holding just the seed and its
      // fill, or the convex test of later candidates would measure against the members too.
      members[static_cast<std::size_t>(k)] = 1;
      ++memberCount;
      cluster.Grow(pk);
    }
    if (memberCount > 0) {
      // The convex fill served only for the tests and is erased before the members are drawn; left
      // in place, it could end up in the traced outline.
      status = ConvertScratchpad(thirdLabel, clearLabel, pad.get(), columns, rows, cluster.xMin, cluster.xMax,
                                 cluster.yMin, cluster.yMax);
      if (status == -1) return -1;
      for (int k = 0; k < regionPrimitiveCount; ++k)
        if (members[static_cast<std::size_t>(k)] != 0 && write(list[k]) == -1) return status = -1;
      // Members may stand off the seed by up to `reach`, so gaps of that size are closed along
      // rows and then columns before tracing, to let the pieces join into one outline.
      status = SmearScratchpadXDirection(pad.get(), columns, rows, cluster.xMin, cluster.xMax, cluster.yMin,
                                         cluster.yMax, reach);
      if (status == -1) return -1;
      status = SmearScratchpadYDirection(pad.get(), columns, rows, cluster.xMin, cluster.xMax, cluster.yMin,
                                         cluster.yMax, reach);
      if (status == -1) return -1;
      if (RebuildRegionPrimitiveFromScratchpad(pc, pad.get(), cluster.yMin) == -1) return -1;
      pc->isBackground = 0;
      pc->solid = 1;
      // The seed moves down by the members removed before it. With seed 5 and members 2 and 7, `c`
      // becomes 4, where the seed now stands, and the loop goes on at 5, the former 6.
      c -= RemoveMarked(list, regionPrimitiveCount, members, c);
      backgroundPrimitiveIndex = std::min(backgroundPrimitiveIndex, regionPrimitiveCount);
    }
    // The pad is cleared even when no candidate was taken, since the seed and its fill were drawn
    // for the tests; `cluster` is then still the seed's own box.
    if (padMade) clearBox(cluster);
  }
  backgroundPrimitiveIndex = std::min(backgroundPrimitiveIndex, regionPrimitiveCount);
  return status = 0;
}
