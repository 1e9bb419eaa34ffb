// Building blocks of the text clusters: the parallel-compatibility test, the
// recomputation of a cluster's row measures from its members, the row step
// that adds the words standing beside a cluster on its rows, and the check
// that gives a seed of one row the pitch of the rows around it. Each has a
// portrait and a landscape form over one routine.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedTextMeasures.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_text::kSkewTolerance;
using scanbed_text::kTiny;
using scanbed_text::RelativeDifference;
using scanbed_text::Resolution;

namespace {

// Grows and measures clusters of text regions from parallel per-region arrays, all indexed like
// the analysis's region primitives. The routines know no page direction: the member functions at
// the end choose which axis plays which part, so portrait and landscape share the same arithmetic.
// Cluster membership lives in the caller's arrays, which the row step changes in place and puts
// back if it rejects its own result. The other routines leave those arrays alone and answer
// through reference parameters, which keep their old values where no answer is found, except for
// flags reset on entry.
bool SpansOverlap(double s0, double e0, double s1, double e1) { return s0 < e1 && e0 > s1; }

// The cluster-variable update along one stacking axis. `weightExtents` is
// the extent across the rows, `stackExtents` the one along them.
int UpdateClusterVariables(int n, int cluster, const int* clusterOf, const double* meanSize, int** starts,
                           int** ends, const int* counts, const double* origins, const int* weightExtents,
                           const int* stackExtents, double& mean, double& pitch, int& count, double& start) {
  if (clusterOf == nullptr || meanSize == nullptr || counts == nullptr || origins == nullptr ||
      weightExtents == nullptr || stackExtents == nullptr)
    return 0;
  int first = -1;
  for (int j = 0; j < n && first < 0; ++j)
    if (clusterOf[j] == cluster) first = j;
  if (first < 0) return 0;

  AnalysisBuffer<bool> before = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(n));
  AnalysisBuffer<bool> after = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(n));
  if (!before || !after) return -1;

  // The mean row size is weighted by extent times row count, so long text outweighs a stray word.
  // A member 200 wide with 3 rows of size 10 and one 100 wide with 2 rows of size 16 give (6000 +
  // 3200) / 800 = 11.5.
  double weights = 0.0, weighted = 0.0;
  for (int j = first; j < n; ++j) {
    if (clusterOf[j] != cluster) continue;
    const double w = static_cast<double>(weightExtents[j]) * counts[j];
    weights += w;
    weighted += w * meanSize[j];
  }
  if (weights > kTiny) mean = weighted / weights;

  int rows = counts[first];
  double s = origins[first];
  double e = s + stackExtents[first];
  // Candidates are chosen against the first member's span, before it grows, and must stick out by
  // more than one mean row size. A member reaching past both ends is listed in both sets.
  for (int j = 0; j < n; ++j) {
    const bool member = j > first && clusterOf[j] == cluster;
    before[j] = member && origins[j] < s - mean;
    after[j] = member && origins[j] + stackExtents[j] > e + mean;
  }
  // A region without row positions counts as having no rows here, so it cannot extend the stack.
  auto rowsOf = [&](int j) { return starts != nullptr && ends != nullptr && starts[j] != nullptr && ends[j] != nullptr
                                        ? counts[j]
                                        : 0; };
  // Leading rows of j that end before the current start extend the stack.
  auto addLeading = [&](int j) {
    // The test is repeated because the start may have moved since the candidate was listed. With s
    // at 100 and a mean of 10, a region starting at 60 whose rows end at 70, 85 and 102 adds two
    // rows and moves s to 60; the third row reaches into the stack and counts as already there.
    if (!(origins[j] < s - mean)) return;
    int k = 0;
    while (k < rowsOf(j) && origins[j] + ends[j][k] < s) ++k;
    if (k > 0) {
      rows += k;
      s = origins[j];
    }
  };
  for (;;) {
    // The candidate ending nearest the stack goes first, so the rows are counted outwards. Taking
    // a farther one first could move the start past the nearer one's rows and lose them.
    int pick = -1;
    for (int j = 0; j < n; ++j)
      if (before[j] && (pick < 0 || origins[j] + stackExtents[j] > origins[pick] + stackExtents[pick])) pick = j;
    if (pick < 0) break;
    addLeading(pick);
    before[pick] = false;
  }
  for (;;) {
    // The same walk at the other end, where the smallest origin is the nearest.
    int pick = -1;
    for (int j = 0; j < n; ++j)
      if (after[j] && (pick < 0 || origins[j] < origins[pick])) pick = j;
    if (pick < 0) break;
    addLeading(pick);
    const double end = origins[pick] + stackExtents[pick];
    if (end > e + mean) {
      int k = 0;
      // Rows are counted from the last one back while they start beyond the current end; the first
      // that does not stops the count. The end moves only if at least one row was new.
      for (int r = rowsOf(pick) - 1; r >= 0 && origins[pick] + starts[pick][r] > e; --r) ++k;
      if (k > 0) {
        rows += k;
        e = end;
      }
    }
    after[pick] = false;
  }
  count = rows;
  start = s;
  // The pitch is the mean row size plus the average white gap. Six rows of size 10 over a span of
  // 100 leave 40 for five gaps, so the pitch is 10 + 8 = 18. A single row has no gap, and the
  // caller's pitch stands.
  if (e - s > kTiny && rows > 1) pitch = mean + ((e - s) - rows * mean) / (rows - 1);
  return 0;
}

// The row-cluster step. The band runs along `band` (the row axis in
// portrait), the regions of one band line up along `line`.
struct RowClusterAxes {
  // The arrays are borrowed from the caller. Origins and extents of one axis must stay paired,
  // since an end is computed as their sum.
  double* bandOrigin;
  int* bandExtent;
  double* lineOrigin;
  int* lineExtent;
  // Serves to refuse regions whose decided orientation differs from the one being clustered.
  bool portrait;
};

// Repeats four moves until nothing more joins: mark the regions in the band, cut the row at
// obstacles, drop what lies beyond too wide a gap, and accept the rest. The finished row is then
// vetted and may be undone as a whole. The four bounds must hold the cluster's current box on
// entry, because the search starts from them and widens them. A seed out of range returns 0 with
// nothing added; a missing array or buffer returns -1 before membership changes.
int FormRowCluster(ScanBedAnalysis& a, const RowClusterAxes& ax, int seed, int cluster, int* clusterOf,
                   bool* eligible, double* meanSize, int* counts, int* maxSize, int* minSize, int memberCount,
                   int& added, double& lineStart, double& lineEnd, double& bandStart, double& bandEnd) {
  added = 0;
  const int n = a.regionPrimitiveCount;
  if (n < 1 || seed < 0 || seed >= n) return 0;
  if (a.regionPrimitives == nullptr || clusterOf == nullptr || eligible == nullptr || meanSize == nullptr ||
      counts == nullptr || maxSize == nullptr || minSize == nullptr || ax.bandOrigin == nullptr ||
      ax.bandExtent == nullptr || ax.lineOrigin == nullptr || ax.lineExtent == nullptr)
    return -1;
  for (int j = 0; j < n; ++j)
    if (a.regionPrimitives[j] == nullptr) return -1;

  // The bounds and the membership are kept so that a failed vetting can return the caller's state.
  const double saved[4] = {lineStart, lineEnd, bandStart, bandEnd};
  AnalysisBuffer<int> savedClusterOf = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  AnalysisBuffer<int> rowMarks = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  AnalysisBuffer<bool> rowMembers = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(n));
  AnalysisBuffer<bool> obstacle = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(n));
  if (!savedClusterOf || !rowMarks || !rowMembers || !obstacle) return -1;
  std::memcpy(savedClusterOf.get(), clusterOf, sizeof(int) * static_cast<std::size_t>(n));
  std::fill_n(rowMarks.get(), n, 0);
  std::fill_n(rowMembers.get(), n, false);

  const Resolution res(a);
  RegionPrimitive** prims = a.regionPrimitives;
  auto bandEndOf = [&](int j) { return ax.bandOrigin[j] + ax.bandExtent[j]; };
  auto lineEndOf = [&](int j) { return ax.lineOrigin[j] + ax.lineExtent[j]; };

  // The reference height and the band of heights a joining region may have.
  double ref = 0.0, lo = 0.0, hi = 0.0;
  // A cluster without further members takes its height from the seed. If the seed has two rows of
  // very unlike size, say 10 and 15, where 5 / 10 exceeds 0.4, the split into rows is not relied
  // on and the seed's whole extent across the band is used.
  if (memberCount < 2) {
    double h = meanSize[seed];
    if (counts[seed] == 2 && minSize[seed] > 0 &&
        static_cast<double>(maxSize[seed] - minSize[seed]) / minSize[seed] > 0.4)
      h = ax.bandExtent[seed];
    hi = 1.4 * h;
    lo = 0.6 * h;
  } else {
    double weights = 0.0, weighted = 0.0;
    for (int j = 0; j < n; ++j) {
      // The seed is weighed in even if its cluster entry does not name this cluster yet. A mean of
      // 20 admits heights from 12 to 28.
      if (j != seed && clusterOf[j] != cluster) continue;
      const double w = static_cast<double>(ax.lineExtent[j]) * counts[j];
      weights += w;
      weighted += w * meanSize[j];
    }
    if (weights > kTiny) {
      ref = weighted / weights;
      hi = 1.4 * ref;
      lo = 0.6 * ref;
    }
  }
  if (lo < 1.0) lo = 1.0;
  const int r = ScanBedAnalysis::RoundedValue(lo);
  // The widest gap a row may bridge follows from the lowest admitted height. For lo = 12, g is 4
  // and maxGap is 2 * (12 - 4) = 16; for lo = 4, g is 1 and maxGap is 6. The floor of 1 on lo
  // keeps maxGap above zero.
  const int g = r <= 2 ? r - 1 : (r <= 5 ? 1 : ScanBedAnalysis::RoundedValue(lo / 3.0));
  const double maxGap = 2.0 * (lo - g);

  const double seedSkew = prims[seed]->skew;
  const int group = prims[seed]->parentIndex;
  const int seedCount = counts[seed];
  // An accepted region can widen the band and bring new regions into reach, hence another pass.
  // The loop ends because accepting a region takes away its eligibility, so a pass must at last
  // accept none.
  for (;;) {
    // Marking: 1 may join, 2 blocks (refused or an obstacle).
    int joinable = 0;
    for (int j = 0; j < n; ++j) {
      const bool inBand = SpansOverlap(ax.bandOrigin[j], bandEndOf(j), bandStart, bandEnd);
      if (!inBand) continue;
      const RegionPrimitive& p = *prims[j];
      // An eligible region with another parent or skew gets no mark: it neither joins nor blocks.
      // A region that is no longer eligible and belongs elsewhere does block.
      if (eligible[j] && j != seed && p.parentIndex == group && std::fabs(p.skew - seedSkew) <= kSkewTolerance) {
        const bool otherOrientation = p.orientationDecided == 1 && (p.portrait == 1) != ax.portrait;
        // The tallest row must lie within the limits. The shortest one is tested just for regions
        // with many more rows than the seed, from 4 rows on for a seed of one row.
        const bool refused = maxSize[j] > hi || maxSize[j] < lo || otherOrientation ||
                             (counts[j] >= 2 * seedCount + 2 && minSize[j] < lo);
        rowMarks[j] = refused ? 2 : 1;
      } else if (!eligible[j] && clusterOf[j] != cluster) {
        rowMarks[j] = 2;
      }
    }
    for (int j = 0; j < n; ++j) {
      if (rowMarks[j] != 1) continue;
      // A joining region must share at least 0.7 of its mean row size with the band. For a band
      // from 100 to 120, a region from 112 to 132 with a mean of 20 shares 8, less than 14, and
      // becomes an obstacle.
      const double overlap = std::min(bandEnd, bandEndOf(j)) - std::max(bandStart, ax.bandOrigin[j]);
      if (meanSize[j] > kTiny && overlap >= 0.7 * meanSize[j])
        ++joinable;
      else
        rowMarks[j] = 2;
    }
    if (joinable > 0) {
      // The stretch from cL to cR spans all candidates. An obstacle outside it separates nothing
      // and is passed over.
      double cL = 0.0, cR = 0.0;
      bool any = false;
      for (int j = 0; j < n; ++j) {
        if (rowMarks[j] != 1) continue;
        cL = any ? std::min(cL, ax.lineOrigin[j]) : ax.lineOrigin[j];
        cR = any ? std::max(cR, lineEndOf(j)) : lineEndOf(j);
        any = true;
      }
      // Obstacles standing in the band cut the row at their centre, on the
      // side of the cluster's middle where they stand. The obstacles are
      // those marked before any cut.
      for (int k = 0; k < n; ++k) obstacle[k] = rowMarks[k] == 2;
      const double middle = (lineStart + lineEnd) / 2.0;
      for (int k = 0; k < n; ++k) {
        if (!obstacle[k] || !SpansOverlap(ax.lineOrigin[k], lineEndOf(k), cL, cR)) continue;
        if (!SpansOverlap(ax.bandOrigin[k], bandEndOf(k), bandStart, bandEnd) || ax.bandExtent[k] <= 0) continue;
        const double overlap = std::min(bandEnd, bandEndOf(k)) - std::max(bandStart, ax.bandOrigin[k]);
        // An obstacle must have at least half its own extent in the band. One 40 high that dips 15
        // into it gives 0.375 and does not cut the row.
        if (overlap / ax.bandExtent[k] < 0.5) continue;
        const double c = ax.lineOrigin[k] + 0.5 * ax.lineExtent[k];
        for (int j = 0; j < n; ++j) {
          if (rowMarks[j] != 1 || !SpansOverlap(ax.bandOrigin[j], bandEndOf(j), ax.bandOrigin[k], bandEndOf(k)))
            continue;
          // Candidates on the far side of the obstacle's centre are dropped, those between it and
          // the cluster stay. With the middle at 300 and an obstacle from 100 to 140, the cut is
          // at 120: a region from 50 to 90 goes, one from 130 to 200 stays. Regions sharing no
          // band with the obstacle are left alone.
          if (c <= middle ? ax.lineOrigin[j] <= c : lineEndOf(j) >= c) rowMarks[j] = 2;
        }
      }
      // Gap chaining: a region farther than maxGap from the cluster and the
      // regions between stops the row, and so does everything beyond it.
      for (bool changed = true; changed;) {
        // Dropping a region can open a gap in front of another, so the test runs again until a
        // full round drops nothing.
        changed = false;
        for (int j = 0; j < n; ++j) {
          if (rowMarks[j] != 1) continue;
          // The reach is the nearest support on each side: the cluster's own edge or a candidate
          // standing nearer to j. With the cluster ending at 200, maxGap 16 and candidates at 210
          // to 250, 260 to 300 and 330 to 360, the third is 30 away from 300 and is dropped. For a
          // candidate left of the cluster the first gap comes out negative, so just the second
          // test can drop it.
          double leftReach = lineEnd, rightReach = lineStart;
          for (int k = 0; k < n; ++k) {
            if (k == j || rowMarks[k] != 1) continue;
            if (ax.lineOrigin[k] < ax.lineOrigin[j]) leftReach = std::max(leftReach, lineEndOf(k));
            if (lineEndOf(k) > lineEndOf(j)) rightReach = std::min(rightReach, ax.lineOrigin[k]);
          }
          if (ax.lineOrigin[j] - leftReach > maxGap) {
            rowMarks[j] = 2;
            for (int k = 0; k < n; ++k)
              if (rowMarks[k] == 1 && ax.lineOrigin[k] > leftReach) rowMarks[k] = 2;
            changed = true;
          } else if (rightReach - lineEndOf(j) > maxGap) {
            rowMarks[j] = 2;
            for (int k = 0; k < n; ++k)
              if (rowMarks[k] == 1 && ax.lineOrigin[k] < rightReach) rowMarks[k] = 2;
            changed = true;
          }
        }
      }
    }
    int accepted = 0;
    for (int j = 0; j < n; ++j) {
      // Marks left at 1 have passed every test. Such a region joins at once and widens the box,
      // and all marks return to 0 so that the next pass judges from the new band.
      if (rowMarks[j] == 1) {
        ++accepted;
        rowMembers[j] = true;
        clusterOf[j] = cluster;
        eligible[j] = false;
        lineStart = std::min(lineStart, ax.lineOrigin[j]);
        lineEnd = std::max(lineEnd, lineEndOf(j));
        bandStart = std::min(bandStart, ax.bandOrigin[j]);
        bandEnd = std::max(bandEnd, bandEndOf(j));
      }
      rowMarks[j] = 0;
    }
    added += accepted;
    if (accepted == 0) break;
  }
  if (added == 0) return 0;

  // Vetting: a thin member between two wide groups is a separator between
  // two blocks of text, not a word of their line.
  const double tol = std::max(0.05 * res.mean, 1.0);
  // The seed takes part in the vetting as a neighbour or as the thin member itself. As something
  // was added, there are at least two row members here and p is always found.
  rowMembers[seed] = true;
  int p = -1;
  for (int j = 0; j < n; ++j)
    if (rowMembers[j] && (p < 0 || ax.lineExtent[j] < ax.lineExtent[p])) p = j;
  const double pS = ax.lineOrigin[p], pE = lineEndOf(p), pW = ax.lineExtent[p];
  bool left = false, right = false;
  double LS = 0, LE = 0, RS = 0, RE = 0;
  for (int j = 0; j < n; ++j) {
    if (!rowMembers[j] || j == p) continue;
    // No member can fall into both groups: it would have to lie strictly inside p, which is the
    // narrowest. A member that covers p falls into neither.
    if (lineEndOf(j) < pE) {
      LS = left ? std::min(LS, ax.lineOrigin[j]) : ax.lineOrigin[j];
      LE = left ? std::max(LE, lineEndOf(j)) : lineEndOf(j);
      left = true;
    }
    if (ax.lineOrigin[j] > pS) {
      RS = right ? std::min(RS, ax.lineOrigin[j]) : ax.lineOrigin[j];
      RE = right ? std::max(RE, lineEndOf(j)) : lineEndOf(j);
      right = true;
    }
  }
  // Both sides must be occupied and clear of p, apart from a tiny tolerance, and p must be narrow.
  if (left && LE <= pS + kTiny && right && RS >= pE - kTiny && pW <= tol + 2.0 * a.spacingMargin) {
    const double LW = LE - LS, RW = RE - RS;
    double q = 0.0;
    bool wide = false;
    // The narrower group is the measure: q is how much the wider one exceeds it, and it must
    // itself be more than 25 times as wide as p.
    if (LW < RW) {
      q = LW <= 0 ? 0.0 : RW / LW - 1.0;
      wide = LW > 25.0 * pW;
    } else {
      q = RW <= 0 ? 0.0 : LW / RW - 1.0;
      wide = RW > 25.0 * pW;
    }
    // This makes a ratio near 2 count like a ratio near 1. Groups of 300 and 615 give 1.05, then
    // 0.05, and pass the 0.1 test just as 300 and 315 do.
    if (q > 0.5) q -= 1.0;
    const int f = res.TextSize(ref);
    // A small text size is enough together with the wide groups; a larger one also needs group
    // widths in a ratio near 1 or 2.
    if (wide && (f <= 17 || std::fabs(q) < 0.1)) {
      // The whole row is undone, not just the thin member. All row members, the seed included,
      // become eligible again, and the caller sees nothing added.
      added = 0;
      for (int j = 0; j < n; ++j)
        if (rowMembers[j]) eligible[j] = true;
      std::memcpy(clusterOf, savedClusterOf.get(), sizeof(int) * static_cast<std::size_t>(n));
      lineStart = saved[0];
      lineEnd = saved[1];
      bandStart = saved[2];
      bandEnd = saved[3];
    }
  }
  return 0;
}

// One search of the neighbour-row check: the first qualifying row of every
// candidate reaching past `line` in the search direction; the nearest one
// wins (after: the smallest start; before: the largest end).
struct NeighborSearch {
  // Borrowed, like the arrays below, so a search must not outlive the call that set it up.
  const Resolution& res;
  int n;
  const int* marks;
  const double* origin;
  const int* extent;
  int** starts;
  int** ends;
  const int* count;
  const int* maxSize;
  const int* minSize;
  double m;

  // Takes one row per candidate, the first that qualifies when walking away from the line, which
  // is the nearest if the rows are stored in rising order. The position is left untouched when
  // nothing is found.
  bool Find(double line, bool afterward, double& position) const {
    bool found = false;
    for (int j = 0; j < n; ++j) {
      if (marks[j] != 2) continue;
      if (afterward ? !(origin[j] + extent[j] > line) : !(origin[j] < line)) continue;
      // Both extremes of the region must resemble m, so a region of mixed row sizes cannot vouch
      // for the seed's pitch.
      if (!res.Similar(m, maxSize[j]) || !res.Similar(m, minSize[j])) continue;
      if (starts[j] == nullptr || ends[j] == nullptr) continue;
      const int rows = count[j];
      for (int t = 0; t < rows; ++t) {
        const int k = afterward ? t : rows - 1 - t;
        const double s = origin[j] + starts[j][k];
        const double e = origin[j] + ends[j][k];
        if (afterward ? !(e > line) : !(s < line)) continue;
        if (!res.Similar(m, ends[j][k] - starts[j][k])) continue;
        const bool straddles = afterward ? s < line : e > line;
        double overlap = 0.0;
        // A row lying mostly behind the line stands beside the seed rather than next to it. With
        // the line at 120 and a smallest row of 20, a row from 110 to 130 has 0.5 behind it and
        // counts, one from 104 to 124 has 0.8 and is skipped. A smallest size of zero or less
        // rules the row out.
        if (straddles) overlap = minSize[j] <= 0 ? 1.0 : (afterward ? line - s : e - line) / minSize[j];
        if (overlap >= 0.7) continue;
        const double at = afterward ? s : e;
        if (!found || (afterward ? at < position : at > position)) position = at;
        found = true;
        break;
      }
    }
    return found;
  }
};

// Looks up to two rows outwards on both sides of the seed and derives a pitch from the gaps. The
// pitch is written just when the seed is accepted; unusable input returns 0 with the seed not
// accepted.
int CheckNeighborRows(ScanBedAnalysis& a, int seed, int* marks, double* origin, int* extent, int** starts,
                      int** ends, int* count, int* maxSize, int* minSize, double m, bool& accepted, double& pitch) {
  accepted = false;
  const int n = a.regionPrimitiveCount;
  if (n < 1 || seed < 0 || seed >= n || marks == nullptr || origin == nullptr || extent == nullptr ||
      starts == nullptr || ends == nullptr || count == nullptr || maxSize == nullptr || minSize == nullptr)
    return 0;
  const Resolution res(a);
  const NeighborSearch search{res, n, marks, origin, extent, starts, ends, count, maxSize, minSize, m};
  const double S = origin[seed], E = origin[seed] + extent[seed];

  // Each side: the gap to its nearest row, corrected by the pitch to the
  // row beyond when there is one; a side holds when it is at most 2.46 m.
  double A = 0, A2 = 0, B = 0, B2 = 0;
  // The second search starts one row size beyond the first find, at that row's expected far edge.
  // The seed needs no exclusion, as it does not reach past either of its own edges.
  const bool foundA = search.Find(E, true, A);
  const bool foundA2 = foundA && search.Find(A + m, true, A2);
  const bool foundB = search.Find(S, false, B);
  const bool foundB2 = foundB && search.Find(B - m, false, B2);
  bool afterHolds = false, beforeHolds = false;
  double gapAfter = 0, gapBefore = 0;
  if (foundA) {
    bool ok = true;
    if (foundA2) {
      // Both values are pitches, one between the two neighbour rows and one between the seed and
      // the nearer row, so even spacing makes them alike. With E = 120, m = 20, A = 130 and A2 =
      // 160 both are 30, and the gap is the average of 10 and 10.
      const double p = A2 - A, g = (A + m) - E;
      double d = 0;
      ok = RelativeDifference(g, p, d) && d < 0.27;
      gapAfter = ((A - E) + (p - m)) / 2.0;
    } else {
      gapAfter = A - E;
    }
    afterHolds = ok && gapAfter <= 2.46 * m;
  }
  if (foundB) {
    bool ok = true;
    if (foundB2) {
      // Mirrored: B and B2 are row ends, so the pitch between neighbours is taken from end to end
      // and the one to the seed from start to start.
      const double p = B - B2, g = S - (B - m);
      double d = 0;
      ok = RelativeDifference(g, p, d) && d < 0.27;
      gapBefore = ((S - B) + ((B - m) - B2)) / 2.0;
    } else {
      gapBefore = S - B;
    }
    beforeHolds = ok && gapBefore <= 2.46 * m;
  }
  if (afterHolds && beforeHolds) {
    const double pA = gapAfter + m, pB = gapBefore + m;
    double d = 0;
    // Pitches that agree are averaged, so 30 and 32 give 31. Otherwise the smaller is taken, so 30
    // and 60 give 30, since the larger gap may skip a row.
    pitch = RelativeDifference(pA, pB, d) && d < 0.27 ? (pA + pB) / 2.0 : std::min(pA, pB);
    accepted = true;
  } else if (afterHolds || beforeHolds) {
    const double gap = afterHolds ? gapAfter : gapBefore;
    const bool second = afterHolds ? foundA2 : foundB2;
    // One side alone must be closer than the 2.46 m allowed above, and closer still without a
    // second row to confirm it. For m = 20 the limits are 34.8 and 24.6, so a gap of 30 needs the
    // second row.
    if (gap < (second ? 1.74 : 1.23) * m) {
      pitch = gap + m;
      accepted = true;
    }
  }
  return 0;
}

}  // namespace

// Measures how far two spans are shifted against each other. If one contains the other, both
// overhangs stay 0 and the spans are compatible.
int ScanBedAnalysis::VerifyAppropriatePortraitParallelCompatibility(double a1, double a2, double b1, double b2,
                                                                    bool& compatible, int nA, int nB) {
  double oA = 0.0, oB = 0.0;
  if (a1 <= b1 && a2 <= b2) {
    oA = b1 - a1;
    oB = b2 - a2;
  } else if (a1 >= b1 && a2 >= b2) {
    oA = a2 - b2;
    oB = a1 - b1;
  }
  // Overhangs are taken relative to their own span, and a span without length counts as having
  // none. Spans from 0 to 100 and 40 to 140 give 0.4 each and are refused; 0 to 100 and 20 to 120
  // give 0.2 each and pass.
  const double fA = a2 - a1 > kTiny ? oA / (a2 - a1) : 0.0;
  const double fB = b2 - b1 > kTiny ? oB / (b2 - b1) : 0.0;
  // Normally both overhangs must be large to refuse. If nA is above 1, a large overhang of the
  // second span is enough, and likewise the other way round for nB.
  compatible = !((fA > 0.25 && fB > 0.25) || (nA > 1 && fB > 0.25) || (nB > 1 && fA > 0.25));
  return 0;
}

int ScanBedAnalysis::VerifyAppropriateLandscapeParallelCompatibility(double a1, double a2, double b1, double b2,
                                                                     bool& compatible, int nA, int nB) {
  return VerifyAppropriatePortraitParallelCompatibility(a1, a2, b1, b2, compatible, nA, nB);
}

int ScanBedAnalysis::UpdatePortraitClusterVariables(int cluster, int* clusterOf, double* meanSize, int** starts,
                                                    int** ends, int* counts, double* origins, int* columnExtents,
                                                    int* rowExtents, double& mean, double& pitch, int& count,
                                                    double& start) {
  // In portrait the rows are weighted by their column extent and stacked along the row axis, so
  // origins, starts and ends must be row positions.
  return UpdateClusterVariables(regionPrimitiveCount, cluster, clusterOf, meanSize, starts, ends, counts, origins,
                                columnExtents, rowExtents, mean, pitch, count, start);
}

int ScanBedAnalysis::UpdateLandscapeClusterVariables(int cluster, int* clusterOf, double* meanSize, int** starts,
                                                     int** ends, int* counts, double* origins, int* columnExtents,
                                                     int* rowExtents, double& mean, double& pitch, int& count,
                                                     double& start) {
  // The two extent arrays trade places here, and the origins, starts and ends must be column
  // positions.
  return UpdateClusterVariables(regionPrimitiveCount, cluster, clusterOf, meanSize, starts, ends, counts, origins,
                                rowExtents, columnExtents, mean, pitch, count, start);
}

int ScanBedAnalysis::FormPortraitRowCluster(int seed, int cluster, int* clusterOf, bool* eligible, double* meanSize,
                                            int* counts, int* maxSize, int* minSize, double* rowAxisOrigin,
                                            double* columnAxisOrigin, int* columnAxisExtent, int* rowAxisExtent,
                                            int memberCount, int& added, double& clusterColumnStart,
                                            double& clusterColumnEnd, double& clusterRowStart,
                                            double& clusterRowEnd) {
  const RowClusterAxes axes{rowAxisOrigin, rowAxisExtent, columnAxisOrigin, columnAxisExtent, true};
  return FormRowCluster(*this, axes, seed, cluster, clusterOf, eligible, meanSize, counts, maxSize, minSize,
                        memberCount, added, clusterColumnStart, clusterColumnEnd, clusterRowStart, clusterRowEnd);
}

int ScanBedAnalysis::FormLandscapeRowCluster(int seed, int cluster, int* clusterOf, bool* eligible,
                                             double* meanSize, int* counts, int* maxSize, int* minSize,
                                             double* rowAxisOrigin, double* columnAxisOrigin, int* columnAxisExtent,
                                             int* rowAxisExtent, int memberCount, int& added,
                                             double& clusterColumnStart, double& clusterColumnEnd,
                                             double& clusterRowStart, double& clusterRowEnd) {
  // The axes and the four bounds must be swapped together. Swapping one alone would compare and
  // widen row bounds with column positions.
  const RowClusterAxes axes{columnAxisOrigin, columnAxisExtent, rowAxisOrigin, rowAxisExtent, false};
  return FormRowCluster(*this, axes, seed, cluster, clusterOf, eligible, meanSize, counts, maxSize, minSize,
                        memberCount, added, clusterRowStart, clusterRowEnd, clusterColumnStart, clusterColumnEnd);
}

int ScanBedAnalysis::VerifyPortraitNeighborRowsOfSingleRowSeed(int seed, int* clusterMarks, double* rowAxisOrigin,
                                                               int* rowAxisExtent, int** rowStarts, int** rowEnds,
                                                               int* rowCount, int* maxRowHeight, int* minRowHeight,
                                                               double meanRowHeight, bool& accepted, double& pitch) {
  return CheckNeighborRows(*this, seed, clusterMarks, rowAxisOrigin, rowAxisExtent, rowStarts, rowEnds, rowCount,
                           maxRowHeight, minRowHeight, meanRowHeight, accepted, pitch);
}

int ScanBedAnalysis::VerifyLandscapeNeighborColumnsOfSingleColumnSeed(
    int seed, int* clusterMarks, double* columnAxisOrigin, int* columnAxisExtent, int** columnStarts,
    int** columnEnds, int* columnCount, int* maxColumnWidth, int* minColumnWidth, double meanColumnWidth,
    bool& accepted, double& pitch) {
  // Columns take the place of rows, so the positions, sizes and the resulting pitch all run along
  // the column axis.
  return CheckNeighborRows(*this, seed, clusterMarks, columnAxisOrigin, columnAxisExtent, columnStarts, columnEnds,
                           columnCount, maxColumnWidth, minColumnWidth, meanColumnWidth, accepted, pitch);
}
