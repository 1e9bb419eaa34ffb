// The margins of a block of text rows: every row's start and end along it
// in a frame without the skew, and the delimiting arrays redrawn as
// straight lines at the block's common start and end.
#include <algorithm>
#include <cmath>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedTextRowProfile.h"

namespace {

// Row i of the block in increasing order across it: the below lines from
// the farthest, the starting row, the above lines from the nearest.
DIRECTIONAL_STATUS& BlockRow(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* above, DIRECTIONAL_STATUS* below, int nB,
                             int i) {
  if (i < nB) return below[nB - 1 - i];
  if (i == nB) return *row;
  return above[i - nB - 1];
}

bool Consistent(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* above, DIRECTIONAL_STATUS* below, int nTotal, int nA,
                int nB) {
  return row != nullptr && nTotal > 0 && nA >= 0 && nB >= 0 && nA + nB + 1 == nTotal &&
         (nA == 0 || above != nullptr) && (nB == 0 || below != nullptr);
}

// A delimiting array redrawn from the margin value d.
void Redraw(int* entries, bool vertical, double d, double s, int width, int height) {
  if (entries == nullptr) return;
  const int n = vertical ? width : height, limit = vertical ? height : width;
  for (int i = 0; i < n; ++i)
    entries[i] = std::clamp(TruncatedStripPosition(vertical ? d + i * s : d - i * s), 0, limit);
}

// [q0, q1]: the skew-free across coordinates of the first and last entries
// that hold a value strictly inside the bed; [0, 0] without one.
void ValidExtent(const int* entries, bool vertical, double s, int width, int height, double& q0, double& q1) {
  q0 = q1 = 0.0;
  if (entries == nullptr) return;
  const int n = vertical ? width : height, limit = vertical ? height : width;
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i)
    if (entries[i] > 0 && entries[i] < limit) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return;
  auto map = [&](int i) { return vertical ? i + s * entries[i] : i - s * entries[i]; };
  q0 = map(first);
  q1 = map(last);
}

}  // namespace

int ScanBedAnalysis::DetermineBackprojectedValuesAllTextRows(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* above,
                                                             DIRECTIONAL_STATUS* below, double* lo, double* hi,
                                                             int nTotal, int nA, int nB, double s) {
  if (!Consistent(row, above, below, nTotal, nA, nB) || lo == nullptr || hi == nullptr) return 0;
  const bool vertical = row->IsVertical();
  for (int i = 0; i < nTotal; ++i) {
    const DIRECTIONAL_STATUS& r = BlockRow(row, above, below, nB, i);
    if (vertical) {
      lo[i] = r.ystart - s * (r.xstart - s * r.ystart);
      hi[i] = r.yend - s * (r.xstart - s * r.yend);
    } else {
      lo[i] = r.xstart + s * (r.ystart + s * r.xstart);
      hi[i] = r.xend + s * (r.ystart + s * r.xend);
    }
  }
  return 0;
}

int ScanBedAnalysis::ResetDelimitingArraysUsingBackprojections(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* above,
                                                               DIRECTIONAL_STATUS* below, double* lo, double* hi,
                                                               int nTotal, int nA, int nB, double s, int* lower,
                                                               int* upper, int width, int height, int legitA,
                                                               int legitB, double& d1, double& d2) {
  if (!Consistent(row, above, below, nTotal, nA, nB) || lo == nullptr || hi == nullptr) return 0;
  const bool vertical = row->IsVertical();
  const int a = std::max(std::min(nA, legitA), 0), b = std::max(std::min(nB, legitB), 0);
  int first = nB - b, count = a + b + 1;
  if (a + b == 0) first = 0, count = nTotal;
  const int dpi = (xResolution + yResolution + 1) / 2;
  const double tol = 0.025 * dpi * std::sqrt(static_cast<double>(count));

  double meanLo = 0.0, meanHi = 0.0;
  for (int i = first; i < first + count; ++i) meanLo += lo[i], meanHi += hi[i];
  meanLo /= count;
  meanHi /= count;
  double devLo = 0.0, devHi = 0.0;
  double windowLo = lo[first], windowHi = hi[first], allLo = lo[0], allHi = hi[0];
  for (int i = first; i < first + count; ++i) {
    devLo = std::max(devLo, std::fabs(lo[i] - meanLo));
    devHi = std::max(devHi, std::fabs(hi[i] - meanHi));
    windowLo = std::min(windowLo, lo[i]);
    windowHi = std::max(windowHi, hi[i]);
  }
  for (int i = 0; i < nTotal; ++i) allLo = std::min(allLo, lo[i]), allHi = std::max(allHi, hi[i]);

  double qLo0, qLo1, qHi0, qHi1;
  ValidExtent(lower, vertical, s, width, height, qLo0, qLo1);
  ValidExtent(upper, vertical, s, width, height, qHi0, qHi1);
  const double P0 = b == 0 ? scanbed_rows::AcrossStart(*row) : scanbed_rows::AcrossStart(below[b - 1]);
  const double P1 = a == 0 ? scanbed_rows::AcrossEnd(*row) : scanbed_rows::AcrossEnd(above[a - 1]);

  if (!(P0 >= qLo0 && P1 <= qLo1)) d1 = tol > devLo ? windowLo : allLo;
  Redraw(lower, vertical, d1, s, width, height);
  if (!(P0 >= qHi0 && P1 <= qHi1)) d2 = tol > devHi ? windowHi : allHi;
  Redraw(upper, vertical, d2, s, width, height);
  return 0;
}
