// Skew and orientation of related primitives: the border pixels of a
// primitive, and the test that keeps a small disagreeing primitive in its
// cluster when nearby primitives of its kind that agree with the cluster
// outweigh it.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The widest spread of skews that one cluster averages as a whole. It is also the width of the
// window chosen when the spread is larger, and the first margin outside that window within which
// an outlier can be taken back.
constexpr double kWindow = 0.04363323129986111;  // 2.5 degrees
// The outer margin for taking an outlier back. SkewOfNonsolidPrimitive also uses it as the largest
// gap at which its two skew estimates are still blended.
constexpr double kOuter = 0.08726646259972222;   // 5 degrees

}  // namespace

// Counts the primitive's pixels on the bed's border, which pass 1 takes off the perimeter weight
// because they follow the bed's edge and not the primitive's skew. A rectangle filling a 100 x 80
// bed counts 100 + 100 + 2 * 78 = 356 of its perimeter of 360, so a weight of only 4 is left.
// Unusable input counts 0.
int ScanBedAnalysis::CountNumberOfPixelsInRegionPrimitiveAgainstTheEdgeOfTheScanBed(int index, int& count) {
  count = 0;
  if (regionPrimitives == nullptr || index < 0 || index >= regionPrimitiveCount || columns <= 0 || rows <= 0)
    return 0;
  const RegionPrimitive* p = regionPrimitives[index];
  if (p == nullptr || p->scanLineRowEnds == nullptr || p->scanLineXValues == nullptr) return 0;
  // The row ends are running indexes into the x values, one for each row of the bed and not of the
  // box, so a row starts where the one before it ended and row 0 starts at 0.
  auto first = [&](int row) { return row == 0 ? 0 : p->scanLineRowEnds[row - 1]; };
  auto rowLength = [&](int row) {
    // The x values come in pairs of start and exclusive end, so a segment's length is the plain
    // difference.
    int length = 0;
    for (int k = first(row); k + 1 < p->scanLineRowEnds[row]; k += 2)
      length += p->scanLineXValues[k + 1] - p->scanLineXValues[k];
    return length;
  };
  if (p->yMin == 0) count += rowLength(0);
  // yMax is exclusive, so a primitive on the last row has yMax equal to rows. On a bed of one row,
  // the test of rows keeps row 0 from being counted twice.
  if (p->yMax == rows && rows > 1) count += rowLength(rows - 1);
  // The first and last rows are left out because their whole length is counted above; including
  // them would count the corners twice.
  for (int row = 1; row <= rows - 2; ++row) {
    const int a = first(row), b = p->scanLineRowEnds[row];
    if (b - a < 2) continue;
    // The segments of a row run from left to right, so only its first start can lie on the left
    // border and only its last end on the right one.
    if (p->xMin == 0 && p->scanLineXValues[a] == 0) ++count;
    if (p->xMax == columns && p->scanLineXValues[b - 1] == columns) ++count;
  }
  return 0;
}

// Marks the eligible primitives of the same solidity whose boxes meet a search box around
// primitive `index`. The search box keeps the primitive's extent along its lines and is widened
// across them to the same length, so a line of text looks at the lines above and below it.
int ScanBedAnalysis::DetermineNearbyLikeRegionPrimitives(int index, int n, RegionPrimitive** primitives,
                                                         bool* nearby, int& nearbyCount, bool* eligible) {
  if (primitives == nullptr || nearby == nullptr || eligible == nullptr || index < 0 || index >= n) return 0;
  nearbyCount = 0;
  const RegionPrimitive* p = primitives[index];
  const int w = p->xMax - p->xMin, h = p->yMax - p->yMin;
  // A decided orientation goes before the shape of the box: a short word in a portrait primitive
  // can be taller than wide and is still searched up and down.
  const bool horizontal = p->orientationDecided == 1 ? p->portrait == 1 : w >= h;
  // A band of `length` centred on `centre`, kept on the bed.
  auto band = [](int centre, int length, int limit, int& low, int& high) {
    // The two parts add up to `length` however the half is rounded, so an odd length loses no
    // pixel.
    low = centre - (length - RoundedValue(0.5 * length));
    high = centre + RoundedValue(0.5 * length);
    // A band over the bed's edge is slid back, not cut. With a centre of 60 and a length of 200 it
    // would run from -40 to 160 and becomes 0 to 200. Only a band longer than the bed is
    // shortened.
    if (high > limit) {
      low -= high - limit;
      high = limit;
    }
    if (low < 0) {
      low = 0;
      high = std::min(length, limit);
    }
  };
  int x0 = p->xMin, x1 = p->xMax, y0 = p->yMin, y1 = p->yMax;
  if (horizontal)
    band((p->yMin + p->yMax + 1) / 2, w, rows, y0, y1);
  else
    band((p->xMin + p->xMax + 1) / 2, h, columns, x0, x1);
  for (int j = 0; j < n; ++j) {
    nearby[j] = false;
    if (j == index || !eligible[j] || primitives[j] == nullptr) continue;
    const RegionPrimitive* o = primitives[j];
    if (CanRegionsOverlap(o->xMin, o->xMax, o->yMin, o->yMax, x0, x1, y0, y1) == 1 && o->solid == p->solid) {
      nearby[j] = true;
      ++nearbyCount;
    }
  }
  return 0;
}

// Clears skewStands when the nearby primitives together hold at least `factor` times the pixels of
// primitive `index`. At 100 pixels and a factor of 5, they need 500. With nothing nearby the sum
// is 0, so the skew of a primitive that has pixels stands.
int ScanBedAnalysis::DetermineIfRegionSkewIsOverwhelmedByNearbyLikeRegionPrimitives(int index, int n,
                                                                                    RegionPrimitive** primitives,
                                                                                    bool* nearby, int nearbyCount,
                                                                                    double factor, bool& skewStands) {
  skewStands = true;
  if (primitives == nullptr || nearby == nullptr || index < 0 || index >= n) return 0;
  int count = 0;
  long long pixels = 0;
  for (int j = 0; j < n; ++j) {
    if (j == index || !nearby[j] || primitives[j] == nullptr) continue;
    ++count;
    pixels += primitives[j]->sizeInPixels;
  }
  // The count must match the one that came with the flags; when the two disagree, the skew is left
  // standing.
  if (count == nearbyCount && RoundedValue(factor * primitives[index]->sizeInPixels) <= pixels) skewStands = false;
  return 0;
}

// Marks the weighted members of the cluster outside the window as outliers, then takes back those
// outweighed by nearby primitives inside it. outliersLeft gets the number that remain. When the
// arguments do not fit together, it returns 0 with `outliers` and `outliersLeft` as the caller set
// them.
int ScanBedAnalysis::FullyEvaluateSkewOutliersBasedOnTypingAndGrouping(int n, bool* inWindow, bool* outliers,
                                                                       int cluster, int* clusterOf, int* weights,
                                                                       double windowLow, double windowHigh,
                                                                       int weightedMembers, int& outliersLeft) {
  if (n != regionPrimitiveCount || n <= 0 || cluster < 0 || cluster >= n || inWindow == nullptr ||
      outliers == nullptr || clusterOf == nullptr || weights == nullptr || regionPrimitives == nullptr)
    return 0;
  int weighted = 0;
  for (int i = 0; i < n; ++i) weighted += clusterOf[i] == cluster && weights[i] > 0;
  if (weighted != weightedMembers) return 0;
  // Members without weight are not outliers, since they have no skew of their own that could
  // disagree.
  for (int i = 0; i < n; ++i) outliers[i] = clusterOf[i] == cluster && weights[i] > 0 && !inWindow[i];
  bool* nearby = new (std::nothrow) bool[static_cast<std::size_t>(n)];
  if (nearby == nullptr) return status = -1;
  // Takes back outliers less than `margin` outside the window, except those less than `inner`
  // outside it, which an earlier round has judged. Only primitives in the window vouch for an
  // outlier: inWindow is not changed here, so one that was taken back cannot help to take back the
  // next.
  auto withdraw = [&](double margin, double inner, double factor) {
    for (int i = 0; i < n; ++i) {
      if (!outliers[i]) continue;
      const double s = regionPrimitives[i]->skew;
      const bool inBand = s > windowLow - margin && s < windowHigh + margin;
      const bool inInner = inner > 0.0 && s > windowLow - inner && s < windowHigh + inner;
      if (!inBand || inInner) continue;
      int nearbyCount = 0;
      DetermineNearbyLikeRegionPrimitives(i, n, regionPrimitives, nearby, nearbyCount, inWindow);
      bool stands = true;
      DetermineIfRegionSkewIsOverwhelmedByNearbyLikeRegionPrimitives(i, n, regionPrimitives, nearby, nearbyCount,
                                                                     factor, stands);
      if (!stands) outliers[i] = false;
    }
  };
  // The further out the skew, the more support is needed. With a window from 0 to 2.5 degrees, a
  // primitive at 4 degrees needs five times its pixels nearby and one at 6 degrees ten times,
  // while one at 8 degrees remains an outlier.
  withdraw(kWindow, 0.0, 5.0);
  withdraw(kOuter, kWindow, 10.0);
  delete[] nearby;
  outliersLeft = 0;
  for (int i = 0; i < n; ++i) outliersLeft += outliers[i];
  return status = 0;
}

namespace {

// Skews smaller than this either way are set to 0 by ReconcileClusterSkews.
constexpr double kHalfDegree = 0.008726646259972222;
// Clusters whose skews differ by no more than this are given one common skew.
constexpr double kMergeSpan = 0.021816615649930555;  // 1.25 degrees
// The width of the window from which the document's skew is averaged.
constexpr double kBedWindow = 0.004363323129986111;  // 0.25 degree

// The member whose window [skew - 1e-6, skew - 1e-6 + span] holds the most
// weight (the first on ties); -1 when no entry is weighted.
int DominantWindow(const std::vector<double>& skews, const std::vector<int>& weights, double span) {
  int best = -1;
  long long bestSupport = -1;
  for (std::size_t m = 0; m < skews.size(); ++m) {
    if (weights[m] <= 0) continue;
    // The small slack keeps members with practically the same skew in the window despite rounding.
    // Each window reaches only upward from its member: for skews of 0, 1 and 3 degrees with
    // weights 10, 20 and 25 and a span of 2.5 degrees, the supports are 30, 45 and 25, and the
    // member at 1 degree wins.
    const double low = skews[m] - 0.000001;
    long long support = 0;
    for (std::size_t o = 0; o < skews.size(); ++o)
      if (weights[o] > 0 && (o == m || (skews[o] >= low && skews[o] <= low + span))) support += weights[o];
    if (support > bestSupport) {
      bestSupport = support;
      best = static_cast<int>(m);
    }
  }
  return best;
}

}  // namespace

// Groups the primitives by the background they lie on, gives each group one skew from its weighted
// members, reconciles the groups, and writes the result over the skew of every grouped primitive.
// A weight of 0 means that the primitive's own skew does not count and that it follows its group.
int ScanBedAnalysis::AssignSkewUsingBackgroundsAndPrioritizedClusters(int* weights) {
  const int n = regionPrimitiveCount;
  if (regionPrimitives == nullptr || weights == nullptr || n <= 0) return 0;
  RegionPrimitive** p = regionPrimitives;
  auto container = [&](int i) { return p[i]->isBackground == 1 || p[i]->isOutlining == 1; };
  std::vector<int> depth(static_cast<std::size_t>(n), -1), clusterOf(static_cast<std::size_t>(n), -1);
  std::vector<double> clusterSkew;
  std::vector<int> clusterWeight;
  auto newCluster = [&]() {
    clusterSkew.push_back(0.0);
    clusterWeight.push_back(0);
    return static_cast<int>(clusterSkew.size()) - 1;
  };
  auto valid = [&](int b) { return b >= 0 && b < n; };

  // Roots of the background hierarchy.
  bool anyRoot = false, anyContainer = false;
  for (int i = 0; i < n; ++i) {
    anyContainer = anyContainer || container(i);
    anyRoot = anyRoot || (container(i) && p[i]->parentIndex == i);
  }
  // With no background or outline there is no hierarchy, and all primitives form one cluster at
  // depth 0.
  if (!anyContainer) {
    const int c = newCluster();
    std::fill(depth.begin(), depth.end(), 0);
    std::fill(clusterOf.begin(), clusterOf.end(), c);
  }
  // Roots are containers that are their own parent. When there is none, as when the links form a
  // ring, every container starts as a root, so that the placing below has somewhere to begin.
  for (int i = 0; i < n && anyContainer; ++i)
    if (container(i) && (!anyRoot || p[i]->parentIndex == i)) {
      depth[static_cast<std::size_t>(i)] = 0;
      clusterOf[static_cast<std::size_t>(i)] = newCluster();
    }
  // Children in one cluster per background, then nested containers.
  for (bool placed = true; placed;) {
    for (int i = 0; i < n; ++i) {
      const int b = p[i]->parentIndex;
      if (depth[static_cast<std::size_t>(i)] >= 0 || container(i) || !valid(b) || b == i ||
          depth[static_cast<std::size_t>(b)] < 0)
        continue;
      // One new cluster takes the unplaced siblings from i on, so they do not get a cluster each.
      const int c = newCluster();
      for (int j = i; j < n; ++j)
        if (depth[static_cast<std::size_t>(j)] < 0 && !container(j) && p[j]->parentIndex == b) {
          depth[static_cast<std::size_t>(j)] = depth[static_cast<std::size_t>(b)] + 1;
          clusterOf[static_cast<std::size_t>(j)] = c;
        }
    }
    placed = false;
    for (int i = 0; i < n; ++i) {
      const int b = p[i]->parentIndex;
      if (depth[static_cast<std::size_t>(i)] >= 0 || !container(i) || !valid(b) || b == i ||
          depth[static_cast<std::size_t>(b)] < 0)
        continue;
      depth[static_cast<std::size_t>(i)] = depth[static_cast<std::size_t>(b)] + 1;
      // A nested container gets a cluster of its own, apart from its siblings, because a tilted
      // picture or box can differ in skew from the text around it.
      clusterOf[static_cast<std::size_t>(i)] = newCluster();
      placed = true;
    }
  }

  // Each cluster's skew, from its dominant window; outliers split off into
  // clusters appended to the list and met later in the same walk.
  std::vector<char> inWindowStore(static_cast<std::size_t>(n)), outlierStore(static_cast<std::size_t>(n));
  // Both arrays are indexed by primitive number, not by position in `members`, as the evaluation
  // of outliers expects.
  bool* inWindow = reinterpret_cast<bool*>(inWindowStore.data());
  bool* outliers = reinterpret_cast<bool*>(outlierStore.data());
  // The size is read again each round because splits append clusters, and c advances only at the
  // end of the body because removing a cluster moves the next one into its place.
  for (int c = 0; c < static_cast<int>(clusterSkew.size());) {
    std::vector<int> members;
    for (int i = 0; i < n; ++i)
      if (clusterOf[static_cast<std::size_t>(i)] == c) members.push_back(i);
    if (members.empty()) {
      // The higher numbers move down with the erased entries, so clusterOf still indexes both
      // lists.
      for (int& k : clusterOf)
        if (k > c) --k;
      clusterSkew.erase(clusterSkew.begin() + c);
      clusterWeight.erase(clusterWeight.begin() + c);
      continue;
    }
    std::vector<double> skews;
    std::vector<int> w;
    for (int i : members) {
      skews.push_back(p[i]->skew);
      w.push_back(std::max(weights[i], 0));
    }
    double lo = 0.0, hi = 0.0;
    bool anyWeighted = false;
    for (std::size_t m = 0; m < members.size(); ++m) {
      if (w[m] <= 0) continue;
      lo = anyWeighted ? std::min(lo, skews[m]) : skews[m];
      hi = anyWeighted ? std::max(hi, skews[m]) : skews[m];
      anyWeighted = true;
    }
    // Sets the cluster's skew to the weighted mean of the members taken and its weight to their
    // sum, held to the range of int. Skews of 0.01 and 0.02 with weights 300 and 100 give 5 / 400
    // = 0.0125.
    auto weightedMean = [&](auto&& take) {
      double sum = 0.0;
      long long total = 0;
      for (std::size_t m = 0; m < members.size(); ++m)
        if (w[m] > 0 && take(m)) {
          sum += skews[m] * w[m];
          total += w[m];
        }
      clusterSkew[static_cast<std::size_t>(c)] = total > 0 ? sum / static_cast<double>(total) : 0.0;
      clusterWeight[static_cast<std::size_t>(c)] = static_cast<int>(std::min<long long>(total, INT32_MAX));
    };
    // A weight of 0 tells ReconcileClusterSkews that this skew is a placeholder to be filled from
    // other clusters.
    if (!anyWeighted) {
      clusterSkew[static_cast<std::size_t>(c)] = 0.0;
      clusterWeight[static_cast<std::size_t>(c)] = 0;
    } else if (hi - lo <= kWindow) {
      weightedMean([](std::size_t) { return true; });
    } else {
      // The members spread too widely for one mean, so the window with the most weight decides
      // which of them speak for the cluster.
      const int winner = DominantWindow(skews, w, kWindow);
      const double low = skews[static_cast<std::size_t>(winner)] - 0.000001, high = low + kWindow;
      std::fill(inWindow, inWindow + n, false);
      std::fill(outliers, outliers + n, false);
      int weighted = 0, left = 0;
      for (std::size_t m = 0; m < members.size(); ++m) {
        if (w[m] <= 0) continue;
        ++weighted;
        const bool in = skews[m] >= low && skews[m] <= high;
        inWindow[members[m]] = in;
        outliers[members[m]] = !in;
        left += !in;
      }
      // `low`, `high` and the count must come from the same members and weights as the flags,
      // since the call checks the count before it changes anything.
      if (FullyEvaluateSkewOutliersBasedOnTypingAndGrouping(n, inWindow, outliers, c, clusterOf.data(), weights, low,
                                                            high, weighted, left) != 0)
        return -1;
      // The remaining outliers go into one cluster at the end of the list, which this loop reaches
      // later and may split again. This ends because the winner of the window stays behind, so
      // each split is smaller than the cluster it came from.
      if (left > 0) {
        const int split = newCluster();
        for (int i : members) {
          if (!outliers[i]) continue;
          clusterOf[static_cast<std::size_t>(i)] = split;
          ScanBedRegion* box = nullptr;
          if (SkewAlignedBox(p[i], box) != 0) return -1;
          for (int j : members) {
            // Members without weight go along with an outlier whose skewed box they overlap. They
            // have no skew of their own and would otherwise take that of the cluster the outlier
            // has just left.
            if (weights[j] > 0 || clusterOf[static_cast<std::size_t>(j)] != c) continue;
            // Comparing the bounding boxes is cheap and spares most pairs the test on segments.
            if (CanRegionsOverlap(p[j]->xMin, p[j]->xMax, p[j]->yMin, p[j]->yMax, box->xMin, box->xMax, box->yMin,
                                  box->yMax) != 1)
              continue;
            bool overlap = false;
            status = DoesRegionPrimitiveOverlapScanBedRegion(box, p[j], overlap);
            if (status == -1) {
              // SkewAlignedBox hands the box over, so it must be destroyed on this exit as well as
              // at the end of the round.
              AnalysisDestroy(box);
              return -1;
            }
            if (overlap) clusterOf[static_cast<std::size_t>(j)] = split;
          }
          AnalysisDestroy(box);
        }
      }
      // An outlier that was taken back stays in the cluster and receives its skew, but it does not
      // enter the mean because inWindow is still false for it.
      weightedMean([&](std::size_t m) { return inWindow[members[m]]; });
    }
    ++c;
  }

  // This must come after all the splits, since it reads the final cluster numbers and may change
  // every cluster's skew. It also sets documentSkew.
  ReconcileClusterSkews(clusterOf, depth, clusterSkew, clusterWeight);
  for (int i = 0; i < n; ++i) {
    const int c = clusterOf[static_cast<std::size_t>(i)];
    if (c < 0 || c >= static_cast<int>(clusterSkew.size())) continue;
    p[i]->skew = clusterSkew[static_cast<std::size_t>(c)];
    p[i]->skewAssigned = 1;
  }
  return status = 0;
}

// Builds the smallest box around the primitive's outline that is turned by the primitive's skew,
// as a closed outline of five vertices. On success the caller owns the box; on failure `box` is
// null and status is -1.
int ScanBedAnalysis::SkewAlignedBox(RegionPrimitive* primitive, ScanBedRegion*& box) {
  box = AnalysisCreate<ScanBedRegion>();
  if (box == nullptr) return status = -1;
  box->xVertices = ::AnalysisNew<int32_t>(5);
  box->yVertices = ::AnalysisNew<int32_t>(5);
  if (box->xVertices == nullptr || box->yVertices == nullptr) {
    AnalysisDestroy(box);
    box = nullptr;
    return status = -1;
  }
  box->vertexCount = 5;
  const double t = std::tan(primitive->skew);
  double aMin = 0, aMax = 0, bMin = 0, bMax = 0;
  for (int v = 0; v < primitive->vertexCount; ++v) {
    const double x = primitive->xVertices[v], y = primitive->yVertices[v];
    // a runs along the skewed lines and b across them, both stretched by the same factor, which
    // the division by 1 + t * t undoes. With t = 0.1 the point (10, 20) gives a = 12 and b = 19,
    // and back again (12 - 1.9) / 1.01 = 10 and (19 + 1.2) / 1.01 = 20.
    const double a = x + t * y, b = y - t * x;
    aMin = v == 0 ? a : std::min(aMin, a);
    aMax = v == 0 ? a : std::max(aMax, a);
    bMin = v == 0 ? b : std::min(bMin, b);
    bMax = v == 0 ? b : std::max(bMax, b);
  }
  const double d = 1.0 + t * t;
  const double corners[4][2] = {{aMin, bMax}, {aMax, bMax}, {aMax, bMin}, {aMin, bMin}};
  for (int k = 0; k < 5; ++k) {
    // The index wraps at 4, so the fifth vertex repeats the first and closes the outline.
    const double a = corners[k % 4][0], b = corners[k % 4][1];
    // Corners beyond the bed are moved onto its border, so a box near the edge may lose its right
    // angles.
    box->xVertices[k] = std::clamp(RoundedValue((a - b * t) / d), 0, columns);
    box->yVertices[k] = std::clamp(RoundedValue((b + a * t) / d), 0, rows);
  }
  // The caller compares the bounding box, so it has to be computed once the vertices are final.
  box->CalculateBBoxFromVertices();
  return 0;
}

// Lets clusters with weight pass their skews to those without, merges skews that nearly agree, and
// sets documentSkew. No weighted cluster makes everything level; a single one, or several close
// together, settle all clusters at once; otherwise skews are settled between parent and child
// clusters from the deepest level up.
void ScanBedAnalysis::ReconcileClusterSkews(const std::vector<int>& clusterOf, const std::vector<int>& depth,
                                            std::vector<double>& skew, std::vector<int>& weight) {
  const int n = regionPrimitiveCount;
  const int k = std::min(static_cast<int>(skew.size()), n);
  documentSkew = 0.0;
  if (k <= 0) return;
  auto weighted = [&](int c) { return weight[static_cast<std::size_t>(c)] > 0; };
  std::vector<int> heavy;
  for (int c = 0; c < k; ++c)
    if (weighted(c)) heavy.push_back(c);
  auto mean = [&](const std::vector<int>& cs) {
    double sum = 0.0;
    long long total = 0;
    for (int c : cs) {
      sum += skew[static_cast<std::size_t>(c)] * weight[static_cast<std::size_t>(c)];
      total += weight[static_cast<std::size_t>(c)];
    }
    return total > 0 ? sum / static_cast<double>(total) : 0.0;
  };
  auto small = [](double s) { return std::fabs(s) < kHalfDegree ? 0.0 : s; };
  if (heavy.empty()) {
    documentSkew = 0.0;
    for (int c = 0; c < k; ++c) skew[static_cast<std::size_t>(c)] = 0.0;
    return;
  }
  if (heavy.size() == 1) {
    const int only = heavy[0];
    for (int c = 0; c < k; ++c)
      if (c != only) skew[static_cast<std::size_t>(c)] = skew[static_cast<std::size_t>(only)];
    skew[static_cast<std::size_t>(only)] = small(skew[static_cast<std::size_t>(only)]);
    documentSkew = skew[static_cast<std::size_t>(only)];
    return;
  }
  double lo = skew[static_cast<std::size_t>(heavy[0])], hi = lo;
  for (int c : heavy) {
    lo = std::min(lo, skew[static_cast<std::size_t>(c)]);
    hi = std::max(hi, skew[static_cast<std::size_t>(c)]);
  }
  // When all weighted clusters nearly agree, the whole bed gets one skew: 1 degree with weight 300
  // and 2 degrees with weight 100 give 1.25 degrees for every cluster.
  if (hi - lo <= kMergeSpan) {
    const double m = small(mean(heavy));
    for (int c = 0; c < k; ++c) skew[static_cast<std::size_t>(c)] = m;
    documentSkew = m;
    return;
  }
  // Along the hierarchy: a cluster's parent is the cluster whose
  // representative (lowest member) is the background under its own.
  std::vector<int> rep(static_cast<std::size_t>(k), -1), level(static_cast<std::size_t>(k), 0);
  // Walking downward leaves the lowest member of each cluster as its representative.
  for (int i = n - 1; i >= 0; --i) {
    const int c = clusterOf[static_cast<std::size_t>(i)];
    if (c >= 0 && c < k) rep[static_cast<std::size_t>(c)] = i;
  }
  // A root is its own parent, and since its own cluster is excluded from the search it gets -1, as
  // does a cluster whose background represents no other cluster.
  auto parentOf = [&](int c, int r) {
    if (r < 0) return -1;
    const int b = regionPrimitives[r]->parentIndex;
    for (int o = 0; o < k; ++o)
      if (o != c && rep[static_cast<std::size_t>(o)] == b && b >= 0) return o;
    return -1;
  };
  std::vector<int> parent(static_cast<std::size_t>(k), -1), at(rep);
  int deepest = 0;
  for (int c = 0; c < k; ++c) {
    parent[static_cast<std::size_t>(c)] = parentOf(c, rep[static_cast<std::size_t>(c)]);
    if (rep[static_cast<std::size_t>(c)] >= 0)
      level[static_cast<std::size_t>(c)] = depth[static_cast<std::size_t>(rep[static_cast<std::size_t>(c)])];
    deepest = std::max(deepest, level[static_cast<std::size_t>(c)]);
  }
  std::vector<char> done(static_cast<std::size_t>(k), 0);
  // Going from the deepest level up lets a skew found far down reach the containers above it
  // before they are compared with their own parents.
  for (int d = deepest; d >= 1; --d)
    for (int c = 0; c < k; ++c) {
      const int pc = parent[static_cast<std::size_t>(c)];
      if (level[static_cast<std::size_t>(c)] != d || pc < 0) continue;
      const std::size_t cu = static_cast<std::size_t>(c), pu = static_cast<std::size_t>(pc);
      if (!weighted(c) && weighted(pc)) {
        skew[cu] = skew[pu];
      } else if (!weighted(c) && !weighted(pc)) {
        // Neither has a skew to give, so the child is hung under its grandparent and met again one
        // level up. If it reaches level 0 this way, the last loop gives it a skew.
        parent[cu] = parent[pu];
        at[cu] = at[pu];
        level[cu] = d - 1;
        continue;
      } else if (weighted(c) && !weighted(pc)) {
        // The parent's weight stays 0, so another weighted child of the same parent, met later,
        // overwrites this skew.
        skew[pu] = skew[cu];
      } else if (std::fabs(skew[cu] - skew[pu]) <= kMergeSpan) {
        skew[cu] = skew[pu] = mean({c, pc});
      }
      done[cu] = done[pu] = 1;
    }
  // Small skews are levelled only now, so that the comparisons and means above work on the
  // measured values.
  for (int c = 0; c < k; ++c) skew[static_cast<std::size_t>(c)] = small(skew[static_cast<std::size_t>(c)]);
  std::vector<double> heavySkews;
  std::vector<int> heavyWeights;
  for (int c : heavy) {
    heavySkews.push_back(skew[static_cast<std::size_t>(c)]);
    heavyWeights.push_back(weight[static_cast<std::size_t>(c)]);
  }
  // At least two clusters have weight here, so a window is always found. The narrow window keeps a
  // lighter cluster at another angle from pulling the document's skew away from the main one.
  const int best = DominantWindow(heavySkews, heavyWeights, kBedWindow);
  std::vector<int> window;
  const double low = heavySkews[static_cast<std::size_t>(best)] - 0.000001;
  for (std::size_t m = 0; m < heavy.size(); ++m)
    if (heavySkews[m] >= low && heavySkews[m] <= low + kBedWindow) window.push_back(heavy[m]);
  documentSkew = mean(window);
  int heaviest = heavy[0];
  for (int c : heavy)
    if (weight[static_cast<std::size_t>(c)] > weight[static_cast<std::size_t>(heaviest)]) heaviest = c;
  // What is left has no weight and no relative to take a skew from: a background is made level,
  // anything else follows the heaviest cluster.
  for (int c = 0; c < k; ++c) {
    if (done[static_cast<std::size_t>(c)] || weighted(c)) continue;
    const int r = rep[static_cast<std::size_t>(c)];
    skew[static_cast<std::size_t>(c)] =
        r >= 0 && regionPrimitives[r]->isBackground == 1 ? 0.0 : skew[static_cast<std::size_t>(heaviest)];
  }
}

namespace {

// Length threshold of the edges named by `mask` on a w x h pad.
int LengthThreshold(int length, int minWeight) {
  // The share of the length that must be supported falls in steps as edges get longer. With a
  // minWeight of 300, a length of 1000 needs 700, 2500 needs 1575 instead of 1750, 5000 needs 2800
  // instead of 3500, and 10000 needs 5250 instead of 7000. A length of 0 gives 0.
  int t = ScanBedAnalysis::RoundedValue(0.7 * length);
  if (t >= ScanBedAnalysis::RoundedValue(20.0 * minWeight))
    t = ScanBedAnalysis::RoundedValue(0.75 * t);
  else if (t >= ScanBedAnalysis::RoundedValue(10.0 * minWeight))
    t = ScanBedAnalysis::RoundedValue(0.8 * t);
  else if (t >= ScanBedAnalysis::RoundedValue(5.0 * minWeight))
    t = ScanBedAnalysis::RoundedValue(0.9 * t);
  return t;
}

int MaskLength(int mask, int w, int h) {
  // Bits 8 and 4 stand for the bottom and top edges, 2 and 1 for the left and right. A mask of 10
  // on a 200 x 100 pad is bottom and left, 300 in all.
  return ((mask & 8) ? w : 0) + ((mask & 4) ? w : 0) + ((mask & 2) ? h : 0) + ((mask & 1) ? h : 0);
}

// The result of one edge estimate. Horizontal() and Vertical() add up only the edges named in the
// mask, as the evidence for and against portrait.
struct Edges {
  double skew = 0.0;
  int weight = 0, mask = 0, bottom = 0, top = 0, left = 0, right = 0;
  int Horizontal() const { return ((mask & 8) ? bottom : 0) + ((mask & 4) ? top : 0); }
  int Vertical() const { return ((mask & 2) ? left : 0) + ((mask & 1) ? right : 0); }
};

// Portrait when the horizontal evidence leads by both margins, landscape
// when the vertical does; true when it decided.
bool OrientationRule(RegionPrimitive* p, int hz, int vt, int m1, int m2) {
  // With margins of 300 and 450, evidence of 900 against 400 decides, while 800 against 400 does
  // not. An undecided primitive is left unchanged, so an earlier decision stands.
  if (hz < vt && vt - hz >= m1 && vt - hz >= m2) {
    p->portrait = 0;
    p->orientationDecided = 1;
    return true;
  }
  if (hz >= vt && hz - vt >= m1 && hz - vt >= m2) {
    p->portrait = 1;
    p->orientationDecided = 1;
    return true;
  }
  return false;
}

}  // namespace

// Measures a skew and a weight for each primitive in three passes, then hands the weights to the
// clustering, which replaces the single skews by those of the clusters. The weight is a length of
// supporting edge in pixels, so long straight edges count for more than short ones.
int ScanBedAnalysis::AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives() {
  const int n = regionPrimitiveCount;
  if (regionPrimitives == nullptr || n <= 0 || columns <= 0 || rows <= 0) return 0;
  const int res = (xResolution + yResolution + 1) / 2;
  // The least evidence accepted is one inch of edge at the mean resolution, and at least 10 pixels
  // at very low resolutions.
  const int minWeight = std::max(res, 10);
  std::vector<int> weights(static_cast<std::size_t>(n), 0);
  std::vector<unsigned char> pad;
  // The primitive painted with dataLabel into its own box; false when the
  // box is empty.
  auto paint = [&](RegionPrimitive* p) -> int {
    const int w = p->xMax - p->xMin, h = p->yMax - p->yMin;
    if (w < 1 || h < 1 || p->scanLineRowEnds == nullptr) return 0;
    // One pad serves all primitives. Assigning it resizes it and wipes the previous primitive, so
    // paint() must come directly before the estimate for the same primitive.
    pad.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), clearLabel);
    status = CreateOffsetScratchpadFromScanLineSegments(pad.data(), p->scanLineRowEnds, p->scanLineXValues, w, h,
                                                        p->xMin, p->yMin, dataLabel);
    return status == -1 ? -1 : 1;
  };
  auto estimate = [&](RegionPrimitive* p, int mask, bool usedOnly, Edges& e) -> int {
    e = Edges{};
    e.mask = mask;
    status = DeterminePrioritizedSkewAngleOfScratchpad(pad.data(), p->xMax - p->xMin, p->yMax - p->yMin, e.skew,
                                                       e.weight, e.mask, e.bottom, e.top, e.left, e.right, usedOnly);
    return status == -1 ? -1 : 0;
  };

  // Pass 1: solid rectangles by their perimeter, assigned solids by edges.
  for (int i = 0; i < n; ++i) {
    RegionPrimitive* p = regionPrimitives[i];
    if (p == nullptr) continue;
    if (p->solid != 1) {
      if (p->isBackground != 1) p->skewAssigned = 0;
      continue;
    }
    if (p->vertexCount == 5 && p->xVertices != nullptr && p->yVertices != nullptr) {
      double perimeter = 0.0;
      for (int v = 0; v < 4; ++v)
        perimeter += std::hypot(static_cast<double>(p->xVertices[v + 1] - p->xVertices[v]),
                                static_cast<double>(p->yVertices[v + 1] - p->yVertices[v]));
      const int weight = RoundedValue(perimeter);
      // A rectangle with a shorter perimeter gets no weight here; if no skew is assigned to it,
      // pass 2 still measures its edges.
      if (weight < 2 * minWeight) continue;
      p->skewAssigned = 1;
      int border = 0;
      CountNumberOfPixelsInRegionPrimitiveAgainstTheEdgeOfTheScanBed(i, border);
      // The perimeter is measured between vertices and the border in pixels, so the difference
      // could drop below 0 and is held there.
      weights[static_cast<std::size_t>(i)] = std::max(weight - border, 0);
    } else if (p->skewAssigned == 1) {
      const int painted = paint(p);
      if (painted == -1) return -1;
      if (painted == 0) continue;
      Edges e;
      // The skew assigned earlier is kept. The estimate supplies only the weight and, when it is
      // strong enough, the orientation.
      if (estimate(p, 0, true, e) != 0) return -1;
      weights[static_cast<std::size_t>(i)] = e.weight;
      const int t = LengthThreshold(MaskLength(e.mask, p->xMax - p->xMin, p->yMax - p->yMin), minWeight);
      if (e.weight >= minWeight && e.weight >= t) OrientationRule(p, e.Horizontal(), e.Vertical(), minWeight, t);
    } else if (p->isBackground != 1) {
      p->skewAssigned = 0;
    }
  }
  // Pass 2: the other solids by their edges.
  for (int i = 0; i < n; ++i) {
    RegionPrimitive* p = regionPrimitives[i];
    if (p == nullptr || p->solid != 1 || p->skewAssigned != 0) continue;
    const int painted = paint(p);
    if (painted == -1) return -1;
    if (painted == 0) continue;
    Edges e;
    if (estimate(p, 0, true, e) != 0) return -1;
    const int t = LengthThreshold(MaskLength(e.mask, p->xMax - p->xMin, p->yMax - p->yMin), minWeight);
    if (e.weight < minWeight || e.weight < t) {
      // Edges too weak to trust leave the primitive without a skew or weight, so it takes the skew
      // of its cluster.
      p->skewAssigned = 0;
      p->skew = 0.0;
      weights[static_cast<std::size_t>(i)] = 0;
    } else {
      p->skewAssigned = 1;
      p->skew = e.skew;
      weights[static_cast<std::size_t>(i)] = e.weight;
      OrientationRule(p, e.Horizontal(), e.Vertical(), minWeight, t);
    }
  }
  // Pass 3: non-solid primitives by their edges and their blob pairs.
  for (int i = 0; i < n; ++i) {
    RegionPrimitive* p = regionPrimitives[i];
    if (p == nullptr || p->solid != 0) continue;
    const int painted = paint(p);
    if (painted == -1) return -1;
    if (painted == 0) continue;
    // The pad still holds the primitive just painted; the call works on it and changes it.
    if (SkewOfNonsolidPrimitive(i, pad, minWeight, weights[static_cast<std::size_t>(i)]) != 0) return -1;
  }
  return AssignSkewUsingBackgroundsAndPrioritizedClusters(weights.data()) == -1 ? -1 : 0;
}

// Follows the parent links up to the nearest background and returns its level, or 0 when none is
// found. The limit on links also ends the walk when the links form a ring.
int ScanBedAnalysis::BackgroundLevelUnderPrimitive(int index) const {
  auto valid = [&](int b) { return b >= 0 && b < regionPrimitiveCount && regionPrimitives[b] != nullptr; };
  if (regionPrimitives == nullptr || !valid(index)) return 0;
  // The first link leads to the primitive's own background; at most 10
  // more lead on through primitives that are not backgrounds.
  int b = regionPrimitives[index]->parentIndex;
  for (int links = 1; valid(b) && regionPrimitives[b]->isBackground != 1 && links < 11; ++links)
    b = regionPrimitives[b]->parentIndex;
  return valid(b) && regionPrimitives[b]->isBackground == 1 ? regionPrimitives[b]->backgroundLevel : 0;
}

// Estimates the skew from the primitive's edges and, when these leave the skew or the orientation
// open, from the ink inside it as well. `pad` must hold the primitive painted with dataLabel.
// `weight` comes back as 0 when the evidence is below the thresholds.
int ScanBedAnalysis::SkewOfNonsolidPrimitive(int index, std::vector<unsigned char>& pad, int minWeight,
                                             int& weight) {
  RegionPrimitive* p = regionPrimitives[index];
  const int w = p->xMax - p->xMin, h = p->yMax - p->yMin;
  const int res = (xResolution + yResolution + 1) / 2;
  Edges e;
  // Names the sides of the box that lie on the bed's border: a primitive in the top left corner
  // gives 4 + 2 = 6.
  e.mask = (p->yMax == rows ? 8 : 0) + (p->yMin == 0 ? 4 : 0) + (p->xMin == 0 ? 2 : 0) + (p->xMax == columns ? 1 : 0);
  status = DeterminePrioritizedSkewAngleOfScratchpad(pad.data(), w, h, e.skew, e.weight, e.mask, e.bottom, e.top,
                                                     e.left, e.right, false);
  if (status == -1) return -1;
  int t = LengthThreshold(MaskLength(e.mask, w, h), minWeight);
  const int eW = e.weight;
  const bool strong = eW >= minWeight && eW >= t;
  bool amorphous = true;
  if (strong) {
    weight = eW;
    p->skewAssigned = 1;
    p->skew = e.skew;
    // Strong edges that also decide the orientation make the second estimate unnecessary.
    amorphous = !OrientationRule(p, e.Horizontal(), e.Vertical(), minWeight, t);
  }
  if (amorphous) {
    // The band of the background under the primitive.
    const unsigned char value = BandValueOfBackgroundLevel(BackgroundLevelUnderPrimitive(index));
    // The painted shape must change to secondLabel before the black pixels are written with
    // dataLabel, or the two could not be told apart.
    ConvertScratchpad(dataLabel, secondLabel, pad.data(), w, h);
    if (grayThresholdMap != nullptr) {
      status = WriteBlackPixelsToOffsetScratchpad(pad.data(), w, h, p->xMin, p->yMin, dataLabel, value,
                                                  grayThresholdMap);
      if (status == -1) return -1;
    }
    const int g = res / 45;
    if (g > 0) {
      // Smearing joins nearby marks into blobs, a little further in large primitives. At a
      // resolution of 300, g is 6 and the length is 6 from 720000 pixels on, else 5. Below a
      // resolution of 45 nothing is smeared.
      const int length = p->sizeInPixels / (4 * g * g) > 4999 ? g : g - 1;
      if (length > 0) {
        SmearScratchpadXDirection(pad.data(), w, h, length);
        SmearScratchpadYDirection(pad.data(), w, h, length);
      }
    }
    // The threshold is 0 when the mask names no side; half the box's perimeter then takes its
    // place, so that the blob pairs have a real threshold to meet.
    if (t == 0) t = LengthThreshold(w + h, minWeight);
    double pairSkew = 0.0;
    int aW = 0, aH = 0, aV = 0;
    status = FindPrioritizedSkewForAmorphousNonsolidRegion(pad.data(), w, h, pairSkew, aW, aH, aV);
    if (status == -1) return -1;
    // In both cases the smaller weight lies below minWeight, so the check at the end turns it into
    // 0.
    if (aW < minWeight || (aW < t && eW < minWeight)) {
      p->skewAssigned = 0;
      p->skew = 0.0;
      weight = std::min(aW, eW);
    } else if (aW < t) {
      // The pairs fall short of the threshold alone, so the skew from the edges is left as it is
      // and both kinds of evidence together decide only the orientation, by a wider margin.
      const int hz = aH + e.Horizontal(), vt = aV + e.Vertical();
      if (aW + eW >= t) {
        OrientationRule(p, hz, vt, t + minWeight, t + minWeight);
      } else if (p->sizeInPixels >= RoundedValue(2.0 * res * res)) {
        if (OrientationFromProjectionProfiles(index) != 0) return -1;
      }
    } else {
      if (!strong) {
        p->skewAssigned = 1;
        p->skew = pairSkew;
        weight = aW;
      } else if (std::fabs(p->skew - pairSkew) < kOuter) {
        p->skew = (p->skew * eW + pairSkew * aW) / (eW + aW);
        p->skewAssigned = 1;
        weight = std::max(aW, eW);
      }
      OrientationRule(p, aH, aV, minWeight, t);
    }
  }
  // A primitive below the thresholds may keep an orientation, but with weight 0 it has no say in
  // its cluster's skew.
  if (weight < minWeight || weight < t) weight = 0;
  return 0;
}

// Compares the lines found in the projection profiles at 0 and 90 degrees. The direction with more
// lines wins if it has at least five; otherwise the orientation is left as it was.
int ScanBedAnalysis::OrientationFromProjectionProfiles(int index) {
  if (regionPrimitives == nullptr || index < 0 || index >= regionPrimitiveCount || regionPrimitives[index] == nullptr)
    return 0;
  int line[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    int largest = 0, smallest = 0, count = 0;
    double mean = 0.0, fraction = 0.0;
    if (CalculateRegionPrimitiveProjectionProfileInformation(largest, smallest, mean, count, fraction, index, 90 * k) ==
        -1)
      return -1;
    // Only lines of nearly even size count as text. With a smallest of 30 the largest may be 42; a
    // profile that is less even counts as having no lines.
    if (largest <= RoundedValue(1.4 * smallest)) line[k] = count;
  }
  RegionPrimitive* p = regionPrimitives[index];
  if (line[0] > line[1] && line[0] > 4) {
    p->portrait = 1;
    p->orientationDecided = 1;
  } else if (line[1] > line[0] && line[1] > 4) {
    p->portrait = 0;
    p->orientationDecided = 1;
  }
  return 0;
}
