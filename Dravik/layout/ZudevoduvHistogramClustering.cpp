// Colour clusters of a region for the photo discrimination: peaks of the
// 2-D chroma histogram found by plateau labelling and seeded growth, then,
// per chroma cluster, peaks of the 1-D intensity histogram that stand apart
// from the clusters found before by a dip on both sides.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

constexpr int kBins = 256;
constexpr int kLabelSlots = 100;
// A provisional label may not reach this number in one peak-finding call.
constexpr int kProvisionalLimit = 99;
// The first chroma label that means too many clusters.
constexpr int kChromaLimit = 14;
constexpr int kDiscarded = -16;
// 2 × 255²: farther than any two chroma bins.
constexpr double kFarthest = 130050.0;

// The bins a pass has to visit: the box of the bins it may change.
struct BinBox {
  int r0 = kBins, r1 = -1, c0 = kBins, c1 = -1;
  void Add(int r, int c) {
    r0 = std::min(r0, r);
    r1 = std::max(r1, r);
    c0 = std::min(c0, c);
    c1 = std::max(c1, c);
  }
  bool Empty() const { return r1 < r0; }
};

// The whole histogram.
constexpr BinBox kAllBins{0, kBins - 1, 0, kBins - 1};

// Every bin of the box labelled `from` becomes `to`.
void Relabel(int** labels, const BinBox& box, int from, int to) {
  for (int r = box.r0; r <= box.r1; ++r)
    for (int c = box.c0; c <= box.c1; ++c)
      if (labels[r][c] == from) labels[r][c] = to;
}

// Merging and the growth step over the bins of `box`, which holds every bin
// of the labels concerned: the peak search keeps the box of its
// provisional labels, so that it need not look at the whole histogram.
void Combine(const BinBox& box, int keep, int drop, int** labels, double* rowSums, double* columnSums, int* counts) {
  if (keep == drop) return;
  Relabel(labels, box, drop, keep);
  counts[keep] += counts[drop];
  rowSums[keep] += rowSums[drop];
  columnSums[keep] += columnSums[drop];
  counts[drop] = 0;
  rowSums[drop] = 0.0;
  columnSums[drop] = 0.0;
}

int CheckNeighbourIn(const BinBox& box, int row, int column, int neighbourRow, int neighbourColumn, int** labels,
                     int firstLabel, double* rowSums, double* columnSums, int* counts) {
  const int own = labels[row][column];
  int& other = labels[neighbourRow][neighbourColumn];
  if (other == 0 || other == kDiscarded) {
    other = own;
    return 1;
  }
  if (other >= firstLabel) {
    Combine(box, own, other, labels, rowSums, columnSums, counts);
    return 0;
  }
  if (other >= 1) {
    // The peak runs into an older cluster: it is not a peak of its own.
    counts[own] = 0;
    Relabel(labels, box, own, kDiscarded);
    return -1;
  }
  return 0;
}

double SquaredDistance(int r, int c, const double* rowCentres, const double* columnCentres, int k) {
  const double dr = r - rowCentres[k], dc = c - columnCentres[k];
  return dr * dr + dc * dc;
}

}  // namespace

int ZudevoduvAnalysis::Zudevoduv_SH_FindHmax(int** labels, int** histogram, int** smoothed) {
  int best = 0;
  for (int r = 0; r < kBins; ++r)
    for (int c = 0; c < kBins; ++c)
      if (labels[r][c] == 0 && histogram[r][c] > 0) best = std::max(best, smoothed[r][c]);
  return best;
}

void ZudevoduvAnalysis::Zudevoduv_SH_CombineLabels(int keep, int drop, int** labels, double* rowSums,
                                                   double* columnSums, int* counts) {
  Combine(kAllBins, keep, drop, labels, rowSums, columnSums, counts);
}

int ZudevoduvAnalysis::Zudevoduv_SH_CheckNeighbour(int row, int column, int neighbourRow, int neighbourColumn,
                                                   int** labels, int firstLabel, double* rowSums, double* columnSums,
                                                   int* counts) {
  return CheckNeighbourIn(kAllBins, row, column, neighbourRow, neighbourColumn, labels, firstLabel, rowSums,
                          columnSums, counts);
}

int ZudevoduvAnalysis::Zudevoduv_SH_FindPeaks(int firstLabel, double height, int** histogram, int** smoothed,
                                              int** labels, double* rowCentres, double* columnCentres,
                                              double lowerLimit) {
  if (firstLabel < 1 || firstLabel >= kProvisionalLimit) return -4;
  AnalysisBuffer<int> countBuffer = MakeAnalysisBuffer<int>(kLabelSlots);
  if (!countBuffer) return -1;
  int* counts = countBuffer.get();
  std::memset(counts, 0, kLabelSlots * sizeof(int));
  // The centres of the provisional labels first hold their coordinate sums.
  for (int k = firstLabel; k < kLabelSlots; ++k) rowCentres[k] = columnCentres[k] = 0.0;

  // Plateaus at the height, 8-connected.
  int next = firstLabel;
  BinBox box;
  for (int r = 0; r < kBins; ++r)
    for (int c = 0; c < kBins; ++c) {
      if (histogram[r][c] <= 0 || smoothed[r][c] != height || labels[r][c] != 0) continue;
      int label = 0;
      const int seen[4][2] = {{r - 1, c}, {r - 1, c - 1}, {r - 1, c + 1}, {r, c - 1}};
      for (const auto& n : seen) {
        if (n[0] < 0 || n[1] < 0 || n[1] >= kBins) continue;
        const int v = labels[n[0]][n[1]];
        if (v < firstLabel) continue;
        if (label == 0)
          label = v;
        else if (v != label)
          Combine(box, label, v, labels, rowCentres, columnCentres, counts);
      }
      if (label == 0) {
        if (next >= kProvisionalLimit) return -4;
        label = next++;
      }
      labels[r][c] = label;
      rowCentres[label] += r;
      columnCentres[label] += c;
      ++counts[label];
      box.Add(r, c);
    }

  // Growth over the smoothed histogram; a claimed bin takes its label at
  // once and grows further in the same pass.
  double t = height / 2.0;
  if (t < lowerLimit) t = height / 4.0;
  for (bool grown = !box.Empty(); grown;) {
    grown = false;
    const BinBox pass = box;
    for (int r = pass.r0; r <= pass.r1; ++r)
      for (int c = pass.c0; c <= pass.c1; ++c) {
        if (labels[r][c] < firstLabel) continue;
        const int around[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
        for (const auto& n : around) {
          if (n[0] < 0 || n[0] >= kBins || n[1] < 0 || n[1] >= kBins) continue;
          if (labels[n[0]][n[1]] == labels[r][c] || smoothed[n[0]][n[1]] <= t) continue;
          // The claimed bin joins the box before anything relabels it.
          if (labels[n[0]][n[1]] == 0 || labels[n[0]][n[1]] == kDiscarded) box.Add(n[0], n[1]);
          const int result =
              CheckNeighbourIn(box, r, c, n[0], n[1], labels, firstLabel, rowCentres, columnCentres, counts);
          grown = grown || result == 1;
          if (result == -1) break;
        }
      }
  }

  // Centres, and the surviving labels renumbered from the first label on.
  int renumbered[kLabelSlots];
  int added = 0;
  for (int k = firstLabel; k < next; ++k) {
    renumbered[k] = kDiscarded;
    if (counts[k] <= 0) continue;
    const int to = firstLabel + added;
    if (to >= kChromaLimit) {
      // Too many clusters: the call's bins stay claimed, so that no later
      // search finds them again.
      for (int r = box.r0; r <= box.r1; ++r)
        for (int c = box.c0; c <= box.c1; ++c)
          if (labels[r][c] >= firstLabel) labels[r][c] = kDiscarded;
      return -5;
    }
    rowCentres[to] = rowCentres[k] / counts[k];
    columnCentres[to] = columnCentres[k] / counts[k];
    renumbered[k] = to;
    ++added;
  }
  if (!box.Empty())
    for (int r = box.r0; r <= box.r1; ++r)
      for (int c = box.c0; c <= box.c1; ++c)
        if (labels[r][c] >= firstLabel && labels[r][c] < next) labels[r][c] = renumbered[labels[r][c]];
  return added;
}

void ZudevoduvAnalysis::Zudevoduv_SH_AddPoints(double threshold, int** values, int** labels, double* rowCentres,
                                               double* columnCentres) {
  // Only bins at or above the threshold ever change.
  BinBox box;
  for (int r = 0; r < kBins; ++r)
    for (int c = 0; c < kBins; ++c)
      if (values[r][c] >= threshold) box.Add(r, c);
  if (box.Empty()) return;
  for (bool changed = true; changed;) {
    changed = false;
    for (int r = box.r0; r <= box.r1; ++r)
      for (int c = box.c0; c <= box.c1; ++c) {
        if (values[r][c] < threshold) continue;
        int& label = labels[r][c];
        if (label < 0 && label != kDiscarded) {
          label = -label;
          continue;
        }
        if (label != 0 && label != kDiscarded) continue;
        // Up and left were visited in this pass: a label they took in it is
        // still negative and does not count yet. Down and right were not.
        int candidates[4] = {0, 0, 0, 0};
        if (r > 0 && labels[r - 1][c] > 0) candidates[0] = labels[r - 1][c];
        if (c > 0 && labels[r][c - 1] > 0) candidates[1] = labels[r][c - 1];
        if (r + 1 < kBins) {
          const int v = labels[r + 1][c];
          candidates[2] = v > 0 ? v : (v < 0 && v != kDiscarded ? -v : 0);
        }
        if (c + 1 < kBins) {
          const int v = labels[r][c + 1];
          candidates[3] = v > 0 ? v : (v < 0 && v != kDiscarded ? -v : 0);
        }
        double nearest = kFarthest;
        int winner = 0;
        for (int k : candidates) {
          if (k <= 0) continue;
          const double d = SquaredDistance(r, c, rowCentres, columnCentres, k);
          if (d < nearest) {
            nearest = d;
            winner = k;
          }
        }
        if (winner > 0) {
          label = -winner;
          changed = true;
        }
      }
  }
}

void ZudevoduvAnalysis::Zudevoduv_SH_AddRemaining(int** values, int** labels, double* rowCentres,
                                                  double* columnCentres, double threshold) {
  for (; threshold >= 1.0; threshold /= 2.0)
    Zudevoduv_SH_AddPoints(threshold, values, labels, rowCentres, columnCentres);
  if (threshold > 0.5) Zudevoduv_SH_AddPoints(1.0, values, labels, rowCentres, columnCentres);
}

// ---- Intensity stage ----

namespace {

// The dip ratio against the nearest labelled bin on one side: d is the
// distance of the bin from that cluster's centre, toward the bin.
double DipRatio(int nearestLabel, double d, const int* widths) {
  if (nearestLabel <= 0) return 0.5;
  const double w = widths[nearestLabel];
  if (d < w) return 0.25;
  if (d < 2.0 * w) return 0.25 + 0.25 * (d - w) / w;
  return 0.5;
}

}  // namespace

int ZudevoduvAnalysis::Zudevoduv_SH_CheckLeftDip(int bin, int* dip, int* smoothed, int* labels, double* centres,
                                                 int* widths) {
  int nearest = 0;
  for (int j = bin; j >= 0 && nearest == 0; --j) nearest = labels[j];
  const double ratio = DipRatio(nearest, nearest > 0 ? bin - centres[nearest] : 0.0, widths);
  const double floor = ratio * smoothed[bin];
  for (int j = bin - 1; j >= 0; --j) {
    if (labels[j] != 0) return 0;
    if (smoothed[j] <= floor) {
      *dip = j;
      return 1;
    }
  }
  *dip = 0;
  return 1;
}

int ZudevoduvAnalysis::Zudevoduv_SH_CheckRightDip(int bin, int* dip, int* smoothed, int* labels, double* centres,
                                                  int* widths) {
  int nearest = 0;
  for (int j = bin; j < kBins && nearest == 0; ++j) nearest = labels[j];
  const double ratio = DipRatio(nearest, nearest > 0 ? centres[nearest] - bin : 0.0, widths);
  const double floor = ratio * smoothed[bin];
  for (int j = bin + 1; j < kBins; ++j) {
    if (labels[j] != 0) return 0;
    if (smoothed[j] <= floor) {
      *dip = j;
      return 1;
    }
  }
  *dip = kBins - 1;
  return 1;
}

int ZudevoduvAnalysis::Zudevoduv_SH_IFindHmax(int* labels, int* histogram, int* smoothed, double* centres,
                                              int* widths) {
  int best = 0;
  for (int i = 0; i < kBins; ++i) {
    if (labels[i] != 0 || histogram[i] <= 0 || smoothed[i] <= best) continue;
    int left = 0, right = 0;
    if (Zudevoduv_SH_CheckLeftDip(i, &left, smoothed, labels, centres, widths) == 1 &&
        Zudevoduv_SH_CheckRightDip(i, &right, smoothed, labels, centres, widths) == 1)
      best = smoothed[i];
  }
  return best;
}

int ZudevoduvAnalysis::Zudevoduv_SH_IFindPeaks(int firstLabel, double height, int* histogram, int* smoothed,
                                               int* labels, double* centres, int* widths, int* heights) {
  int next = firstLabel;
  for (int i = 0; i < kBins; ++i) {
    if (histogram[i] <= 0 || smoothed[i] < height || labels[i] != 0) continue;
    int left = 0, right = 0;
    const bool hasLeft = i == 0 || Zudevoduv_SH_CheckLeftDip(i, &left, smoothed, labels, centres, widths) == 1;
    const bool hasRight =
        i == kBins - 1 || Zudevoduv_SH_CheckRightDip(i, &right, smoothed, labels, centres, widths) == 1;
    if (!hasLeft || !hasRight) continue;
    if (next < 1 || next >= kProvisionalLimit) return -4;
    const int label = next++;
    if (i == 0)
      widths[label] = 2 * right;
    else if (i == kBins - 1)
      widths[label] = (kBins - 1 - left) * 2;
    else
      widths[label] = right - left;
    heights[label] = smoothed[i];
    // The plateau the peak starts joins it; the centre is its middle.
    labels[i] = label;
    double sum = i;
    int n = 1;
    for (int j = i + 1; j < kBins && labels[j] == 0 && smoothed[j] >= smoothed[i]; ++j) {
      labels[j] = label;
      sum += j;
      ++n;
    }
    centres[label] = sum / n;
  }
  return next;
}

void ZudevoduvAnalysis::Zudevoduv_SH_IAddPoints(double threshold, int* values, int* labels, double* centres,
                                                int* widths, int* heights) {
  // The centre of the nearest labelled bin on one side, as a distance from
  // i; -1 when there is none.
  auto nearestLeft = [&](int i) {
    for (int j = i; j >= 0; --j)
      if (labels[j] > 0) return std::fabs(i - centres[labels[j]]);
    return -1.0;
  };
  auto nearestRight = [&](int i) {
    for (int j = i; j < kBins; ++j)
      if (labels[j] > 0) return std::fabs(i - centres[labels[j]]);
    return -1.0;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < kBins; ++i) {
      if (labels[i] != 0 || values[i] < threshold) continue;
      const int a = i > 0 && labels[i - 1] > 0 && values[i] <= heights[labels[i - 1]] ? labels[i - 1] : 0;
      const int b = i + 1 < kBins && labels[i + 1] > 0 && values[i] <= heights[labels[i + 1]] ? labels[i + 1] : 0;
      const double da = a > 0 ? std::fabs(i - centres[a]) : 0.0;
      const double db = b > 0 ? std::fabs(i - centres[b]) : 0.0;
      const bool reachA = a > 0 && da < 2.5 * widths[a];
      const bool reachB = b > 0 && db < 2.5 * widths[b];
      int take = 0;
      if (a > 0 && b > 0) {
        if (da < db)
          take = reachA ? a : 0;
        else if (db < da)
          take = reachB ? b : 0;
        else
          take = reachA ? a : (reachB ? b : 0);
      } else if (b > 0) {
        const double other = nearestLeft(i);
        if (reachB && (other < 0.0 || other >= db)) take = b;
      } else if (a > 0) {
        const double other = nearestRight(i);
        if (reachA && (other < 0.0 || other >= da)) take = a;
      }
      if (take > 0) {
        labels[i] = take;
        changed = true;
      }
    }
  }
}

void ZudevoduvAnalysis::Zudevoduv_SH_IAddRemaining(double threshold, int* values, int* labels, double* centres,
                                                   int* widths, int* heights) {
  for (; threshold >= 1.0; threshold /= 2.0)
    Zudevoduv_SH_IAddPoints(threshold, values, labels, centres, widths, heights);
  Zudevoduv_SH_IAddPoints(0.0, values, labels, centres, widths, heights);
}
