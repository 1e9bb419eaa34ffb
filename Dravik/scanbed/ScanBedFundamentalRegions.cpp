// The end of segmentation: the background each primitive lies on, the
// nesting inside outlining primitives, the default skew, the orientations of
// the primitives and the bed, and one region per primitive.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

bool HasOutline(const RegionPrimitive* p) {
  return p->vertexCount > 0 && p->xVertices != nullptr && p->yVertices != nullptr;
}

// Whether `inner` lies in `outer`: its box in the other's box and every
// vertex of its outline inside or on the other's outline.
bool Encloses(ScanBedAnalysis& a, const RegionPrimitive* outer, const RegionPrimitive* inner) {
  if (outer == nullptr || inner == nullptr) return false;
  return a.BBoxIsInsideBBox(inner->xMin, inner->xMax, inner->yMin, inner->yMax, outer->xMin, outer->xMax,
                            outer->yMin, outer->yMax) != 0 &&
         a.PolygonMayFullyOverlapPolygon(inner->xVertices, inner->yVertices, inner->vertexCount, outer->xVertices,
                                         outer->yVertices, outer->vertexCount) != 0;
}

bool Decided(const RegionPrimitive* p) { return p->orientationDecided == 1; }

void AssignPortrait(RegionPrimitive* p) { p->orientationDecided = 1, p->portrait = 1; }
void AssignLandscape(RegionPrimitive* p) { p->orientationDecided = 1, p->portrait = 0; }
void AssignOrientation(RegionPrimitive* p, bool landscape) { landscape ? AssignLandscape(p) : AssignPortrait(p); }

// Orientation evidence of decided primitives, in pixels: text-like
// (non-solid) and solid, each portrait and landscape.
struct OrientationEvidence {
  double pn = 0, ps = 0, ln = 0, ls = 0;
  void Add(const RegionPrimitive* p) {
    if (p == nullptr || !Decided(p) || p->isBackground == 1) return;
    const double size = p->sizeInPixels;
    if (p->portrait != 0)
      (p->solid != 0 ? ps : pn) += size;
    else
      (p->solid != 0 ? ls : ln) += size;
  }
  bool TextEvidence() const { return pn > 0 || ln > 0; }
  bool SolidEvidence() const { return ps > 0 || ls > 0; }
};

}  // namespace

// ---- The driver -----------------------------------------------------------------

int ScanBedAnalysis::GenerateFundamentalRegions() {
  auto failed = [this](int result) {
    status = result;
    return result == -1;
  };
  if (regionPrimitives == nullptr) regionPrimitiveCount = 0;
  if (regionPrimitiveCount > 0 && failed(GenerateSolidClusteredRegions())) return -1;
  for (int i = 0; i < regionPrimitiveCount; ++i)
    if (failed(DeterminePredominantBackgroundForTheRegion(backgroundPrimitiveIndex, i))) return -1;
  if (failed(DetermineEnclosedRegionsOfOutliningPrimitives(backgroundPrimitiveIndex))) return -1;
  if (failed(AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives())) return -1;
  if (failed(AssignSkewToAllUnassignedRegionPrimitives())) return -1;
  if (failed(ReassessRegionPrimitiveOrientations())) return -1;
  if (regionPrimitiveCount <= 0) return failed(AssignOrientationToAllRegions()) ? -1 : (status = 0);

  if (failed(GenerateNonsolidClusteredRegions())) return -1;
  const int n = regionPrimitiveCount;
  if (n > 0) {
    DeleteAllFontSizeAndLineInfoRegionPrimitives();
    status = 0;
  }

  // One region per primitive, region i from primitive i, so that the index
  // links mean the same in both lists. The list only ever counts the regions
  // actually made: a failure half way leaves a shorter list whose links all
  // stay inside it.
  ReleaseAnalysisList(regions, regionCount);
  if (n <= 0) return failed(AssignOrientationToAllRegions()) ? -1 : (status = 0);
  regions = ::AnalysisNew<ScanBedRegion*>(static_cast<std::size_t>(n));
  if (regions == nullptr) return status = -1;
  std::fill(regions, regions + n, nullptr);
  for (int i = 0; i < n; ++i) {
    RegionPrimitive* p = regionPrimitives[i];
    ScanBedRegion* r = AnalysisCreate<ScanBedRegion>();
    if (r == nullptr || CopyRegionPrimitiveToScanBedRegion(r, p) == -1) {
      AnalysisDestroy(r);
      for (int j = 0; j < regionCount; ++j) {
        ScanBedRegion* kept = regions[j];
        for (int32_t* link : {&kept->parentRegionIndex, &kept->enclosingRegionIndex, &kept->outerRegionIndex})
          if (*link >= regionCount) *link = -1;
      }
      return status = -1;
    }
    r->isOutlining = p != nullptr && p->isOutlining == 1 ? 1 : 0;
    r->nonsolid = r->regionType == TEXT ? 1 : 0;
    regions[i] = r;
    regionCount = i + 1;
  }

  // Regions lying on an outlining region are enclosed by it.
  for (int i = 0; i < n; ++i) {
    if (regions[i]->isOutlining != 1) continue;
    for (int j = 0; j < n; ++j) {
      if (j == i || regionPrimitives[j] == nullptr || regionPrimitives[j]->parentIndex != i) continue;
      ScanBedRegion* r = regions[j];
      r->isEnclosed = 1;
      r->enclosingRegionIndex = i;
      r->outerRegionIndex = i;
      r->parentRegionIndex = i;
    }
  }

  // A region without a level takes that of the region it lies on, along the
  // chain; what no chain reaches is the lightest band.
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < n; ++i) {
      ScanBedRegion* r = regions[i];
      const int b = r->parentRegionIndex;
      if (r->backgroundLevel != -1 || b < 0 || b >= n || regions[b]->backgroundLevel == -1) continue;
      r->backgroundLevel = regions[b]->backgroundLevel;
      changed = true;
    }
  }
  for (int i = 0; i < n; ++i)
    if (regions[i]->backgroundLevel == -1) regions[i]->backgroundLevel = 0;

  if (failed(AssignOrientationToAllRegions())) return -1;
  // Only a primitive decided landscape turns its region: one no rule reached
  // counts as portrait.
  for (int i = 0; i < n; ++i)
    if (const RegionPrimitive* p = regionPrimitives[i]; p != nullptr && Decided(p) && p->portrait == 0)
      regions[i]->orientation = 90;
  return status = 0;
}

// ---- The background a primitive lies on ---------------------------------------------

int ScanBedAnalysis::DeterminePredominantBackgroundForTheRegion(int candidateCount, int primitiveIndex) {
  if (regionPrimitives == nullptr || primitiveIndex < 0 || primitiveIndex >= regionPrimitiveCount ||
      regionPrimitives[primitiveIndex] == nullptr)
    return status = 0;
  RegionPrimitive* t = regionPrimitives[primitiveIndex];
  t->parentIndex = 0;
  if (candidateCount <= 0) {
    t->parentIndex = -1;
    return status = 0;
  }
  const int m = std::min(candidateCount, regionPrimitiveCount);
  auto isCandidate = [&](int j) {
    return j != primitiveIndex && regionPrimitives[j] != nullptr && regionPrimitives[j]->isBackground != 0;
  };
  auto mayHold = [&](const RegionPrimitive* inner, const RegionPrimitive* outer) {
    return PolygonMayFullyOverlapPolygon(inner->xVertices, inner->yVertices, inner->vertexCount, outer->xVertices,
                                         outer->yVertices, outer->vertexCount) != 0;
  };
  auto boxInside = [&](const RegionPrimitive* inner, const RegionPrimitive* outer) {
    return BBoxIsInsideBBox(inner->xMin, inner->xMax, inner->yMin, inner->yMax, outer->xMin, outer->xMax, outer->yMin,
                            outer->yMax) != 0;
  };
  auto encloses = [&](const RegionPrimitive* outer, const RegionPrimitive* inner) {
    return Encloses(*this, outer, inner);
  };
  auto answer = [&](int j) {
    t->parentIndex = j;
    return status = 0;
  };

  AnalysisBuffer<unsigned char> marked = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(m));
  if (marked == nullptr) return status = -1;
  int markedCount = 0, lastMarked = -1;
  for (int j = 0; j < m; ++j) {
    marked[j] = isCandidate(j) && encloses(regionPrimitives[j], t) ? 1 : 0;
    if (marked[j]) ++markedCount, lastMarked = j;
  }
  if (markedCount == 1) return answer(lastMarked);

  if (markedCount == 0) {
    if (t->isBackground == 1) return answer(primitiveIndex);
    // Not inside any background: the one its box meets, the one whose box
    // holds it, the one sharing most pixels, else the largest.
    int found = 0, lastFound = -1;
    for (int j = 0; j < m; ++j) {
      const RegionPrimitive* b = regionPrimitives[j];
      if (isCandidate(j) &&
          BBoxOverlapsPolygon(t->xMin, t->xMax, t->yMin, t->yMax, b->xVertices, b->yVertices, b->vertexCount) != 0)
        ++found, lastFound = j;
    }
    if (found == 1) return answer(lastFound);
    for (int j = 0; j < m; ++j)
      if (isCandidate(j) && boxInside(t, regionPrimitives[j])) ++found, lastFound = j;
    if (found == 1) return answer(lastFound);
    int mostShared = 0, mostSharedAt = -1;
    for (int j = 0; j < m; ++j) {
      const RegionPrimitive* b = regionPrimitives[j];
      if (!isCandidate(j) || !(b->xMax > t->xMin && b->xMin < t->xMax && b->yMax > t->yMin && b->yMin < t->yMax))
        continue;
      // A primitive without an outline shares no pixel with anything.
      if (!HasOutline(t) || !HasOutline(b)) continue;
      int shared = 0;
      if (DetermineOverlappingPixels(columns, rows, shared, t->xVertices, t->yVertices, t->vertexCount, b->xVertices,
                                     b->yVertices, b->vertexCount) != 0)
        return status = -1;
      if (mostSharedAt < 0 || shared > mostShared) mostShared = shared, mostSharedAt = j;
    }
    if (mostSharedAt >= 0 && mostShared >= 1) return answer(mostSharedAt);
    int largestAt = -1;
    for (int j = 0; j < m; ++j)
      if (isCandidate(j) &&
          (largestAt < 0 || regionPrimitives[j]->sizeInPixels > regionPrimitives[largestAt]->sizeInPixels))
        largestAt = j;
    return largestAt >= 0 ? answer(largestAt) : (status = 0);
  }

  // Several enclosing backgrounds: the innermost ones, then the level, then
  // the fill ratio; failing those, the smallest one that may hold it.
  auto fallback = [&]() {
    int smallestAt = -1;
    for (int j = 0; j < m; ++j)
      if (isCandidate(j) && mayHold(t, regionPrimitives[j]) &&
          (smallestAt < 0 || regionPrimitives[j]->sizeInPixels < regionPrimitives[smallestAt]->sizeInPixels))
        smallestAt = j;
    return smallestAt >= 0 ? answer(smallestAt) : (status = 0);
  };
  for (int a = 0; a < m; ++a) {
    if (!marked[a]) continue;
    for (int b = 0; b < m; ++b)
      if (b != a && marked[b] && encloses(regionPrimitives[a], regionPrimitives[b])) {
        marked[a] = 0;
        break;
      }
  }
  int left = 0, lastLeft = -1;
  for (int j = 0; j < m; ++j)
    if (marked[j]) ++left, lastLeft = j;
  if (left == 1) return answer(lastLeft);
  if (left == 0) return fallback();

  bool levelZero = false;
  int highest = 1;
  auto effectiveLevel = [&](int j) { return std::max(regionPrimitives[j]->backgroundLevel, 1); };
  for (int j = 0; j < m; ++j)
    if (marked[j]) {
      levelZero = levelZero || regionPrimitives[j]->backgroundLevel == 0;
      highest = std::max(highest, effectiveLevel(j));
    }
  auto hasPreferredLevel = [&](int j) {
    return levelZero ? regionPrimitives[j]->backgroundLevel == 0 : effectiveLevel(j) == highest;
  };
  int preferred = 0, lastPreferred = -1;
  for (int j = 0; j < m; ++j)
    if (marked[j] && hasPreferredLevel(j)) ++preferred, lastPreferred = j;
  if (preferred == 1) return answer(lastPreferred);
  if (preferred == 0) return fallback();
  double bestFill = 0.0;
  int bestFillAt = -1;
  bool primitiveZeroAmong = false;
  for (int j = 0; j < m; ++j) {
    if (!marked[j] || !hasPreferredLevel(j)) continue;
    primitiveZeroAmong = primitiveZeroAmong || j == 0;
    const RegionPrimitive* b = regionPrimitives[j];
    const double w = static_cast<double>(b->xMax) - b->xMin, h = static_cast<double>(b->yMax) - b->yMin;
    if (w <= 0 || h <= 0) continue;
    const double fill = b->sizeInPixels / (w * h);
    if (fill > bestFill) bestFill = fill, bestFillAt = j;
  }
  if (bestFillAt >= 0) return answer(bestFillAt);
  if (primitiveZeroAmong) return answer(0);
  return fallback();
}

// ---- Nesting inside outlining primitives ---------------------------------------------

int ScanBedAnalysis::DetermineEnclosedRegionsOfOutliningPrimitives(int tracedCount) {
  const int n = regionPrimitives == nullptr ? 0 : regionPrimitiveCount;
  if (n < 2) return status = 0;
  RegionPrimitive** p = regionPrimitives;
  auto encloses = [&](int outer, int inner) { return Encloses(*this, p[outer], p[inner]); };
  auto outlining = [&](int k) { return k >= tracedCount && p[k] != nullptr && p[k]->isOutlining == 1; };
  const int traced = std::clamp(tracedCount, 0, n);

  AnalysisBuffer<unsigned char> mark = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(n));
  if (mark == nullptr) return status = -1;

  // What an outlining primitive encloses lies on it, unless it lies on a
  // background that the outlining primitive encloses too.
  for (int o = 0; o < n; ++o) {
    if (!outlining(o)) continue;
    for (int k = 0; k < traced; ++k) mark[k] = encloses(o, k) ? 1 : 0;
    for (int q = std::max(tracedCount, 0); q < n; ++q) {
      if (q == o || !encloses(o, q)) continue;
      const int b = p[q]->parentIndex;
      if (tracedCount <= 0 || (b >= 0 && b < traced && !mark[b])) p[q]->parentIndex = o;
    }
  }

  // Then, outwards in: a primitive inside an outlining one passes its own
  // place on to what it encloses once the primitive it lies on is settled.
  for (int j = 0; j < n; ++j) {
    bool settled = j < tracedCount || outlining(j);
    if (!settled) {
      bool insideOutlining = false;
      for (int k = std::max(tracedCount, 0); k < n && !insideOutlining; ++k)
        insideOutlining = k != j && p[k] != nullptr && p[k]->isOutlining != 0 && encloses(k, j);
      settled = !insideOutlining;
    }
    mark[j] = settled ? 1 : 0;
  }
  for (bool waited = true; waited;) {
    waited = false;
    bool progress = false;
    for (int j = 0; j < n; ++j) {
      if (mark[j]) continue;
      const int b = p[j] == nullptr ? -1 : p[j]->parentIndex;
      if (b < 0 || b >= n) {
        mark[j] = 1, progress = true;
      } else if (mark[b]) {
        for (int k = 0; k < n; ++k)
          if (k != j && encloses(j, k)) p[k]->parentIndex = j;
        mark[j] = 1, progress = true;
      } else {
        waited = true;
      }
    }
    // A primitive lying on itself, a ring of primitives lying on each other
    // and whatever waits on them never settle: release them as they are.
    if (waited && !progress) break;
  }
  return status = 0;
}

// ---- Skews and orientations --------------------------------------------------------

int ScanBedAnalysis::AssignSkewToAllUnassignedRegionPrimitives() {
  for (int i = 0; regionPrimitives != nullptr && i < regionPrimitiveCount; ++i) {
    RegionPrimitive* p = regionPrimitives[i];
    if (p == nullptr || p->skewAssigned != 0) continue;
    p->skew = 0.0;
    p->skewAssigned = 1;
  }
  return status = 0;
}

int ScanBedAnalysis::ReassessRegionPrimitiveOrientations() {
  const int n = regionPrimitives == nullptr ? 0 : regionPrimitiveCount;
  double portrait = 0, landscape = 0;
  for (int i = 0; i < n; ++i) {
    const RegionPrimitive* p = regionPrimitives[i];
    if (p == nullptr || !Decided(p)) continue;
    (p->portrait != 0 ? portrait : landscape) += p->sizeInPixels;
  }
  auto every = [&](bool undecidedOnly, bool landscapeToo) {
    for (int i = 0; i < n; ++i) {
      RegionPrimitive* p = regionPrimitives[i];
      if (p != nullptr && !(undecidedOnly && Decided(p))) AssignOrientation(p, landscapeToo);
    }
  };
  if (portrait == 0 && landscape > 0) {
    every(false, true);
  } else if (portrait > 0 && landscape == 0) {
    every(false, false);
  } else if (portrait + landscape > 0) {
    const double fp = portrait / (portrait + landscape), fl = landscape / (portrait + landscape);
    if (fp >= 10 * fl)
      every(true, false);
    else if (fl >= 10 * fp)
      every(true, true);
  }
  return status = 0;
}

int ScanBedAnalysis::AssignOrientationToAllRegions() {
  const int n = regionPrimitives == nullptr ? 0 : regionPrimitiveCount;
  if (n <= 0) return status = 0;
  RegionPrimitive** prims = regionPrimitives;
  const double squareInch = std::max(RoundedValue(static_cast<double>(xResolution) * yResolution), 1);

  // The bed: the text of each orientation, else a landscape photo clear of
  // the border.
  double pn = 0, ln = 0, solid = 0;
  for (int i = 0; i < n; ++i) {
    const RegionPrimitive* p = prims[i];
    if (p == nullptr || !Decided(p)) continue;
    if (p->solid == 0) {
      (p->portrait != 0 ? pn : ln) += p->sizeInPixels;
    } else if (p->portrait == 0 && p->isBackground == 0 && p->xMin > 0 && p->xMax < columns && p->yMin > 0 &&
               p->yMax < rows) {
      solid += p->sizeInPixels;
    }
  }
  if (pn + ln > squareInch)
    pageOrientation = pn < ln - squareInch ? 90 : 0;
  else
    pageOrientation = solid > squareInch ? 90 : 0;

  // Groups: the primitives lying on the same primitive (its root).
  AnalysisBuffer<int> parent = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  AnalysisBuffer<int> roots = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  AnalysisBuffer<unsigned char> isRoot = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(n));
  if (parent == nullptr || roots == nullptr || isRoot == nullptr) return status = -1;
  std::fill(isRoot.get(), isRoot.get() + n, 0);
  int groups = 0;
  for (int i = 0; i < n; ++i) {
    const int b = prims[i] == nullptr ? 0 : prims[i]->parentIndex;
    parent[i] = b >= 0 && b < n ? b : 0;
    if (!isRoot[parent[i]]) isRoot[parent[i]] = 1, roots[groups++] = parent[i];
  }
  auto undecided = [&](int i) { return prims[i] != nullptr && !Decided(prims[i]); };
  auto membersEvidence = [&](int root) {
    OrientationEvidence e;
    for (int i = 0; i < n; ++i)
      if (i != root && parent[i] == root) e.Add(prims[i]);
    return e;
  };
  // The choice the evidence makes: by the text, else by the solids; false
  // when there is none.
  auto choose = [](const OrientationEvidence& e, bool& landscape) {
    if (e.TextEvidence()) return landscape = e.pn < e.ln, true;
    if (e.SolidEvidence()) return landscape = e.ps < e.ls, true;
    return false;
  };
  auto assignUndecided = [&](int root, bool membersOnly, bool landscape) {
    for (int i = 0; i < n; ++i)
      if (undecided(i) && (!membersOnly || (i != root && parent[i] == root))) AssignOrientation(prims[i], landscape);
  };

  if (groups == 1) {
    int reference = roots[0];
    OrientationEvidence e;
    for (int i = 0; i < n; ++i) {
      if (prims[i] != nullptr && prims[i]->isBackground == 1) reference = i;
      e.Add(prims[i]);
    }
    bool landscape = false;
    if (!choose(e, landscape)) {
      const RegionPrimitive* r = prims[reference];
      landscape = r != nullptr && Decided(r) && r->portrait == 0;
    }
    assignUndecided(-1, false, landscape);
    return status = 0;
  }

  // Several groups along the background hierarchy: leaves first, each by its
  // own members; a group with nothing to go by follows its root or is handed
  // up; when only inner groups are left, the first decides for the rest.
  AnalysisBuffer<unsigned char> hasParent = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(groups));
  AnalysisBuffer<unsigned char> hasChildren = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(groups));
  AnalysisBuffer<unsigned char> settled = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(groups));
  if (hasParent == nullptr || hasChildren == nullptr || settled == nullptr) return status = -1;
  for (int g = 0; g < groups; ++g) hasParent[g] = hasChildren[g] = settled[g] = 0;
  for (int g = 0; g < groups; ++g)
    for (int h = 0; h < groups; ++h)
      if (g != h && parent[roots[g]] == roots[h]) hasParent[g] = 1, hasChildren[h] = 1;
  auto isLeaf = [&](int g) { return hasParent[g] && !hasChildren[g] && !settled[g]; };

  for (;;) {
    int g = 0;
    while (g < groups && !isLeaf(g)) ++g;
    if (g < groups) {
      const int root = roots[g];
      const OrientationEvidence e = membersEvidence(root);
      bool landscape = false;
      if (choose(e, landscape)) {
        assignUndecided(root, true, landscape);
      } else if (prims[root] != nullptr && Decided(prims[root])) {
        assignUndecided(root, true, prims[root]->portrait == 0);
      } else {
        for (int i = 0; i < n; ++i)
          if (i != root && parent[i] == root) parent[i] = parent[root];
      }
      hasParent[g] = 0;
      settled[g] = 1;
      for (int p = 0; p < groups; ++p) {
        if (roots[p] != parent[root]) continue;
        hasChildren[p] = 0;
        for (int h = 0; h < groups; ++h)
          if (h != g && isLeaf(h) && parent[roots[h]] == roots[p]) hasChildren[p] = 1;
      }
      continue;
    }
    g = 0;
    while (g < groups && !(hasChildren[g] && !settled[g])) ++g;
    if (g == groups) break;
    const int root = roots[g];
    bool landscape = false;
    if (!choose(membersEvidence(root), landscape))
      landscape = prims[root] != nullptr && Decided(prims[root]) && prims[root]->portrait == 0;
    assignUndecided(root, false, landscape);
    hasParent[g] = hasChildren[g] = 0;
    settled[g] = 1;
  }
  return status = 0;
}
