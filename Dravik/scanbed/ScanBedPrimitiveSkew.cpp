// Skew and orientation of related primitives: the border pixels of a
// primitive, and the test that keeps a small disagreeing primitive in its
// cluster when nearby primitives of its kind that agree with the cluster
// outweigh it.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"

namespace {

constexpr double kWindow = 0.04363323129986111;  // 2.5 degrees
constexpr double kOuter = 0.08726646259972222;   // 5 degrees

}  // namespace

int ScanBedAnalysis::CountNumberOfPixelsInRegionPrimitiveAgainstTheEdgeOfTheScanBed(int index, int& count) {
  count = 0;
  if (regionPrimitives == nullptr || index < 0 || index >= regionPrimitiveCount || columns <= 0 || rows <= 0)
    return 0;
  const RegionPrimitive* p = regionPrimitives[index];
  if (p == nullptr || p->scanLineRowEnds == nullptr || p->scanLineXValues == nullptr) return 0;
  auto first = [&](int row) { return row == 0 ? 0 : p->scanLineRowEnds[row - 1]; };
  auto rowLength = [&](int row) {
    int length = 0;
    for (int k = first(row); k + 1 < p->scanLineRowEnds[row]; k += 2)
      length += p->scanLineXValues[k + 1] - p->scanLineXValues[k];
    return length;
  };
  if (p->yMin == 0) count += rowLength(0);
  if (p->yMax == rows && rows > 1) count += rowLength(rows - 1);
  for (int row = 1; row <= rows - 2; ++row) {
    const int a = first(row), b = p->scanLineRowEnds[row];
    if (b - a < 2) continue;
    if (p->xMin == 0 && p->scanLineXValues[a] == 0) ++count;
    if (p->xMax == columns && p->scanLineXValues[b - 1] == columns) ++count;
  }
  return 0;
}

int ScanBedAnalysis::DetermineNearbyLikeRegionPrimitives(int index, int n, RegionPrimitive** primitives,
                                                         bool* nearby, int& nearbyCount, bool* eligible) {
  if (primitives == nullptr || nearby == nullptr || eligible == nullptr || index < 0 || index >= n) return 0;
  nearbyCount = 0;
  const RegionPrimitive* p = primitives[index];
  const int w = p->xMax - p->xMin, h = p->yMax - p->yMin;
  const bool horizontal = p->orientationDecided == 1 ? p->portrait == 1 : w >= h;
  // A band of `length` centred on `centre`, kept on the bed.
  auto band = [](int centre, int length, int limit, int& low, int& high) {
    low = centre - (length - RoundedValue(0.5 * length));
    high = centre + RoundedValue(0.5 * length);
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
  if (count == nearbyCount && RoundedValue(factor * primitives[index]->sizeInPixels) <= pixels) skewStands = false;
  return 0;
}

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
  for (int i = 0; i < n; ++i) outliers[i] = clusterOf[i] == cluster && weights[i] > 0 && !inWindow[i];
  bool* nearby = new (std::nothrow) bool[static_cast<std::size_t>(n)];
  if (nearby == nullptr) return status = -1;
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
  withdraw(kWindow, 0.0, 5.0);
  withdraw(kOuter, kWindow, 10.0);
  delete[] nearby;
  outliersLeft = 0;
  for (int i = 0; i < n; ++i) outliersLeft += outliers[i];
  return status = 0;
}
