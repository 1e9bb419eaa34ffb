// Assignment of the non-solid primitives (mostly words and lines of text) to
// text clusters. Every primitive is first screened for the orientations it
// may take; then each eligible primitive in index order seeds a cluster that
// grows by the regions sharing its rows and by those continuing its stack of
// rows at the same pitch, first in portrait and, when that forms nothing,
// in landscape. A seed that gains no member is released and may join a later
// seed's cluster. The first primitive of each cluster records its text size,
// row count and orientation.
#include <cmath>
#include <cstddef>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedTextMeasures.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_text::AxisMeasures;
using scanbed_text::kSkewTolerance;
using scanbed_text::kTiny;
using scanbed_text::RelativeDifference;
using scanbed_text::Resolution;

namespace {

// The values must stay 0 and 1: they index paired arrays, and the other axis is worked out as 1 -
// stack. Stacking on the row axis is portrait, on the column axis landscape.
constexpr int kRowAxis = 0;
constexpr int kColumnAxis = 1;

bool SpansOverlap(double s0, double e0, double s1, double e1) { return s0 < e1 && e0 > s1; }

// The sizes on one axis are even: their spread is small against the
// smallest, or small in pixels.
bool Even(int maxSize, int minSize) {
  // A smallest size of zero or less counts as even, which also avoids dividing by zero. Sizes 2
  // and 5 differ by 150 percent but by just 3 pixels, so the last test accepts them; 10 and 20
  // fail both.
  return minSize <= 0 || static_cast<double>(maxSize) / minSize - 1.0 <= 0.4 || maxSize - minSize <= 4;
}

// (1 - spread) × (count - 1): how strongly a primitive looks like a stack of
// even rows (or columns).
double StackScore(int maxSize, int minSize, int count) {
  // Eight rows between 10 and 12 pixels score (1 - 0.2) × 7 = 5.6. One row scores 0, and several
  // rows whose largest is above twice the smallest score below zero.
  if (count < 1) return 0.0;
  const double r = minSize <= 0 ? 0.0 : static_cast<double>(maxSize) / minSize - 1.0;
  return (1.0 - r) * (count - 1);
}

// Spread of a pair of sizes: the difference and its share of the smaller.
struct Spread {
  int delta;
  double ratio;
  Spread(int maxSize, int minSize)
      : delta(maxSize - minSize), ratio(minSize <= 0 ? 0.0 : static_cast<double>(maxSize - minSize) / minSize) {}
};

// The state of the cluster grown from one seed; index 0 is the row axis,
// 1 the column axis.
struct Cluster {
  double spanStart[2];
  double spanEnd[2];
  double mean[2];   // mean row height / mean column width
  double pitch[2];  // row pitch / column pitch
  int count[2];     // row count / column count
  int group = 0;
  // 0 while the seed is not placed, 1 when it stands alone in a tentative cluster, more once
  // something has joined. RowStep reads this to know whether Attempt has already closed the
  // cluster.
  int members = 0;
  double Extent(int axis) const { return spanEnd[axis] - spanStart[axis]; }
};

// Run drives the work: Screen settles the allowed orientations, then for a seed Barrier holds back
// what lies behind a rule or block, Attempt grows and closes the cluster, and Fallback covers
// seeds tried in neither orientation. The methods share the marks, the cluster state c_ and the
// caller's eligible and clusterOf arrays, so their order matters.
class Assignment {
 public:
  Assignment(ScanBedAnalysis& a, bool* eligible, int* clusterOf, int& clusterCount, const AxisMeasures& rows,
             const AxisMeasures& columns)
      : a_(a), res_(a), n_(a.regionPrimitiveCount), eligible_(eligible), clusterOf_(clusterOf),
        clusterCount_(clusterCount), axis_{rows, columns} {}

  int Run();

 private:
  RegionPrimitive& Prim(int j) { return *a_.regionPrimitives[j]; }
  void Screen(int j);
  void Release();
  void MarkCandidates(int seed, int stack);
  bool PassesTests(int j, int stack, bool& compatible);
  int Join(int j, int stack);
  int Barrier(int seed, int stack);
  int Attempt(int seed, int stack, bool regular, int& p, int& l);
  int RowStep(int seed, int stack);
  void Record(int stack);
  void Fallback(int seed);

  ScanBedAnalysis& a_;
  Resolution res_;
  int n_;
  bool* eligible_;
  int* clusterOf_;
  // Doubles as the id of the cluster being built. It is raised when that cluster is closed, so
  // until then the clusterOf_ entries equal to it are the open cluster's members.
  int& clusterCount_;
  AxisMeasures axis_[2];
  // Values: 0 not considered, 1 the seed, 2 a candidate, 3 a candidate that also overlaps the
  // cluster along the stack.
  AnalysisBuffer<int> marks_;
  AnalysisBuffer<bool> allowed_[2];  // portrait (stacking rows), landscape
  // Remembers which primitives Barrier made ineligible, so that Release gives back those and not
  // the ones Screen or Join ruled out.
  AnalysisBuffer<bool> heldBack_;
  Cluster c_{};
};

// Which orientations primitive j may take, and whether it is a rule.
void Assignment::Screen(int j) {
  const AxisMeasures& R = axis_[kRowAxis];
  const AxisMeasures& C = axis_[kColumnAxis];
  bool& portrait = allowed_[kRowAxis][j];
  bool& landscape = allowed_[kColumnAxis][j];
  const long long W = C.extent[j], H = R.extent[j];
  const long long rows = R.count[j], cols = C.count[j];
  const double rowScore = StackScore(R.maxSize[j], R.minSize[j], R.count[j]);
  const double colScore = StackScore(C.maxSize[j], C.minSize[j], C.count[j]);
  if (rowScore >= colScore) {
    if (rowScore >= 5 && rowScore - colScore >= 5) {
      landscape = false;
      // This compares W / cols with H / rows without dividing by a count that may be 0. When a
      // column's share of the width is smaller than a row's share of the height and the widths are
      // even, landscape stays possible.
      if (W * rows < H * cols && Even(C.maxSize[j], C.minSize[j])) landscape = true;
    }
  } else if (colScore >= 5 && colScore - rowScore >= 5) {
    portrait = false;
    if (H * cols < W * rows && Even(R.maxSize[j], R.minSize[j])) portrait = true;
  }
  // Long thin strips of one row are rules.
  const double rule = res_.ruleThickness;
  // A strip 2 pixels thick, below the rule thickness, loses the across orientation from a length
  // of 10; from 50 it loses both and can no longer seed or join. At the rule thickness itself,
  // within kTiny, the limits are 25 and 50 times the thickness.
  auto rules = [&](long long count, long long length, long long thickness, bool& across, bool& along) {
    if (!(count <= 1 && length >= 5 * thickness)) return;
    if (thickness < rule - kTiny) {
      across = false;
      if (length >= 25 * thickness) {
        along = false;
        eligible_[j] = false;
      }
    } else if (std::fabs(thickness - rule) <= kTiny && length >= 25 * thickness) {
      across = false;
      if (length >= 50 * thickness) {
        along = false;
        eligible_[j] = false;
      }
    }
  };
  rules(rows, W, H, landscape, portrait);
  rules(cols, H, W, portrait, landscape);
  const RegionPrimitive& p = Prim(j);
  if (p.orientationDecided == 1) {
    if (p.portrait == 0)
      portrait = false;
    else
      landscape = false;
  }
  // A primitive that has already lost both orientations skips this block and keeps its eligibility
  // as it was; an eligible one then ends in Fallback when it is the seed. Losing both here makes
  // it ineligible instead.
  if (portrait || landscape) {
    const double rowCover = rows * R.meanSize[j];
    const double colCover = cols * C.meanSize[j];
    // Two rows of mean height 10 in an extent of 100 cover 20, and 100 / 20 = 5 is above 4.92, so
    // the rows are too sparse for a stack. A cover near zero is not divided by.
    if (rowCover >= kTiny && H / rowCover > 4.92) portrait = false;
    if (colCover >= kTiny && W / colCover > 4.92) landscape = false;
    if (!portrait && !landscape) eligible_[j] = false;
  }
}

// Held-back primitives still unassigned become eligible again.
void Assignment::Release() {
  // Runs at the start of a seed and again between its two attempts, because a barrier applies to
  // one seed and one orientation. The clusterOf_ test keeps a clustered primitive from being
  // offered again.
  for (int j = 0; j < n_; ++j) {
    if (heldBack_[j] && clusterOf_[j] == -1) eligible_[j] = true;
    heldBack_[j] = false;
  }
}

// Mark 2 on every eligible primitive of the seed's group and skew that
// crosses the cluster's span across the stack and may take the orientation.
void Assignment::MarkCandidates(int seed, int stack) {
  const int cross = 1 - stack;
  const AxisMeasures& X = axis_[cross];
  const bool portrait = stack == kRowAxis;
  const double seedSkew = Prim(seed).skew;
  for (int j = 0; j < n_; ++j) {
    if (j == seed) continue;
    const RegionPrimitive& p = Prim(j);
    // The cross span widens as members join, so a primitive refused here may qualify in a later
    // call. Members drop out because Join cleared their eligibility.
    bool candidate = eligible_[j] && p.parentIndex == c_.group &&
                     SpansOverlap(X.origin[j], X.End(j), c_.spanStart[cross], c_.spanEnd[cross]);
    if (candidate && (std::fabs(p.skew - seedSkew) > kSkewTolerance ||
                      (p.orientationDecided == 1 && (p.portrait == 1) != portrait) || !allowed_[stack][j]))
      candidate = false;
    marks_[j] = candidate ? 2 : 0;
  }
}

// Rows of the cluster's height and pitch, lined up with it across the stack.
bool Assignment::PassesTests(int j, int stack, bool& compatible) {
  const int cross = 1 - stack;
  const AxisMeasures& S = axis_[stack];
  const AxisMeasures& X = axis_[cross];
  compatible = false;
  // Both extremes must match the mean, so a single row of a different height is enough to refuse a
  // primitive of many rows.
  if (!res_.Similar(c_.mean[stack], S.maxSize[j]) || !res_.Similar(c_.mean[stack], S.minSize[j])) return false;
  if (S.count[j] > 1) {
    double d = 0.0;
    if (!RelativeDifference(c_.pitch[stack], S.meanPitch[j], d) || d > 0.27) return false;
  }
  a_.status = a_.VerifyAppropriatePortraitParallelCompatibility(c_.spanStart[cross], c_.spanEnd[cross],
                                                               X.origin[j], X.End(j), compatible,
                                                               c_.count[stack], S.count[j]);
  return compatible;
}

// Adds j to the open cluster and refreshes its measures at once, so the next primitive in
// Attempt's loop is judged against the enlarged cluster. The clusterOf_ entry must be set before
// the update call, which works from that array and the id.
int Assignment::Join(int j, int stack) {
  clusterOf_[j] = clusterCount_;
  marks_[j] = 0;
  eligible_[j] = false;
  ++c_.members;
  for (int axis = 0; axis < 2; ++axis) {
    c_.spanStart[axis] = std::fmin(c_.spanStart[axis], axis_[axis].origin[j]);
    c_.spanEnd[axis] = std::fmax(c_.spanEnd[axis], axis_[axis].End(j));
  }
  const AxisMeasures& S = axis_[stack];
  double start = 0.0;
  int* columnExtents = axis_[kColumnAxis].extent;
  int* rowExtents = axis_[kRowAxis].extent;
  a_.status = stack == kRowAxis
                  ? a_.UpdatePortraitClusterVariables(clusterCount_, clusterOf_, S.meanSize, S.starts, S.ends,
                                                      S.count, S.origin, columnExtents, rowExtents, c_.mean[stack],
                                                      c_.pitch[stack], c_.count[stack], start)
                  : a_.UpdateLandscapeClusterVariables(clusterCount_, clusterOf_, S.meanSize, S.starts, S.ends,
                                                       S.count, S.origin, columnExtents, rowExtents,
                                                       c_.mean[stack], c_.pitch[stack], c_.count[stack], start);
  return a_.status == -1 ? -1 : 0;
}

int Assignment::Barrier(int seed, int stack) {
  const AxisMeasures& R = axis_[kRowAxis];
  const AxisMeasures& C = axis_[kColumnAxis];
  a_.status = a_.ExcludeIneligibleRegionsFromClusterConsideration(
      seed, n_, R.origin, R.extent, C.origin, C.extent, c_.spanStart[kColumnAxis], c_.spanEnd[kColumnAxis],
      c_.spanStart[kRowAxis], c_.spanEnd[kRowAxis], c_.group, eligible_, heldBack_.get(), marks_.get(),
      stack == kRowAxis, R.meanSize, R.count, C.meanSize, C.count);
  return a_.status < 0 ? -1 : 0;
}

// The text size, line count and orientation on the cluster's first primitive.
void Assignment::Record(int stack) {
  // The lowest index need not be the seed's: a primitive released as an earlier seed can have
  // joined this cluster.
  int first = -1;
  for (int j = 0; j < n_ && first < 0; ++j)
    if (clusterOf_[j] == clusterCount_) first = j;
  if (first < 0) return;
  RegionPrimitive& p = Prim(first);
  p.fontSize = res_.TextSize(c_.mean[stack]);
  p.textLineCount = c_.count[stack];
  p.portrait = stack == kRowAxis ? 1 : 0;
  p.orientationDecided = 1;
  // Several rows taller than the cluster is wide: the orientation is not
  // plausible, so it stays open.
  const int cross = 1 - stack;
  // Three rows of mean height 40 in a cluster 30 wide give 40 > 30: the orientation is turned
  // round and left undecided, while text size and row count keep the values of the attempt.
  if (c_.count[stack] > 1 && ScanBedAnalysis::RoundedValue(c_.mean[stack]) > c_.Extent(cross)) {
    p.portrait = stack == kRowAxis ? 0 : 1;
    p.orientationDecided = 0;
  }
}

// The row step after an attempt: the words beside the cluster on its rows.
int Assignment::RowStep(int seed, int stack) {
  const int cross = 1 - stack;
  const AxisMeasures& S = axis_[stack];
  const AxisMeasures& X = axis_[cross];
  const double crossExtent = c_.Extent(cross), stackExtent = c_.Extent(stack);
  // Small text that already runs at least three mean sizes across the stack gets no row step: with
  // a mean of 20, an extent of 60 or more and a text size up to 17.
  if (crossExtent >= 3.0 * c_.mean[stack] && res_.TextSize(c_.mean[stack]) <= 17) return 0;
  // Attempt has already raised the count for a formed cluster. Stepping back makes its id the
  // current one again, so that additions go into it; the two successful exits below raise the
  // count again.
  if (c_.members > 1) --clusterCount_;
  // The square root of the cross count, times smallest over largest cross size, times the
  // cluster's proportions. In portrait, four columns 10 to 20 wide in a cluster 30 high and 60
  // wide give 2 × 0.5 × 0.5 = 0.5, well under the limit of 3.
  double s = X.count[seed] <= 1 ? 1.0 : std::sqrt(static_cast<double>(X.count[seed]));
  if (X.minSize[seed] > 0 && X.maxSize[seed] > 0) s *= static_cast<double>(X.minSize[seed]) / X.maxSize[seed];
  if (stackExtent > kTiny && crossExtent > kTiny) s *= stackExtent / crossExtent;
  int added = 0;
  if (stackExtent < 3.0 * crossExtent && s < 3.0) {
    const AxisMeasures& R = axis_[kRowAxis];
    const AxisMeasures& C = axis_[kColumnAxis];
    double& cs = c_.spanStart[kColumnAxis];
    double& ce = c_.spanEnd[kColumnAxis];
    double& rs = c_.spanStart[kRowAxis];
    double& re = c_.spanEnd[kRowAxis];
    a_.status = stack == kRowAxis
                    ? a_.FormPortraitRowCluster(seed, clusterCount_, clusterOf_, eligible_, S.meanSize, S.count,
                                                S.maxSize, S.minSize, R.origin, C.origin, C.extent, R.extent,
                                                c_.members, added, cs, ce, rs, re)
                    : a_.FormLandscapeRowCluster(seed, clusterCount_, clusterOf_, eligible_, S.meanSize, S.count,
                                                 S.maxSize, S.minSize, R.origin, C.origin, C.extent, R.extent,
                                                 c_.members, added, cs, ce, rs, re);
    if (a_.status == -1) return -1;
  }
  if (added > 0) {
    // A seed that stood alone joins the line it found before the measures
    // are taken, so that the first primitive is the cluster's lowest.
    if (c_.members == 0) {
      clusterOf_[seed] = clusterCount_;
      marks_[seed] = 0;
      eligible_[seed] = false;
    }
    double start = 0.0;
    int* columnExtents = axis_[kColumnAxis].extent;
    int* rowExtents = axis_[kRowAxis].extent;
    a_.status = stack == kRowAxis
                    ? a_.UpdatePortraitClusterVariables(clusterCount_, clusterOf_, S.meanSize, S.starts, S.ends,
                                                        S.count, S.origin, columnExtents, rowExtents,
                                                        c_.mean[stack], c_.pitch[stack], c_.count[stack], start)
                    : a_.UpdateLandscapeClusterVariables(clusterCount_, clusterOf_, S.meanSize, S.starts, S.ends,
                                                         S.count, S.origin, columnExtents, rowExtents,
                                                         c_.mean[stack], c_.pitch[stack], c_.count[stack], start);
    if (a_.status == -1) return -1;
    int first = -1;
    for (int j = 0; j < n_ && first < 0; ++j)
      if (clusterOf_[j] == clusterCount_) first = j;
    if (first >= 0) {
      RegionPrimitive& p = Prim(first);
      p.fontSize = res_.TextSize(c_.mean[stack]);
      p.textLineCount = c_.count[stack];
      p.portrait = stack == kRowAxis ? 1 : 0;
      p.orientationDecided = c_.count[stack] <= 1 ? 0 : 1;
    }
    // Closes the id, either the one stepped back to above or a new one for a seed that stood
    // alone. The result 1 makes Attempt clear the other orientation.
    ++clusterCount_;
    return 1;
  }
  if (c_.members > 1) ++clusterCount_;
  return 0;
}

// One orientation's attempt for a seed: growth, closing and the row step.
// `own` ends 1 (the attempt was made); `other`, the other orientation's
// flag, is cleared when a cluster forms.
int Assignment::Attempt(int seed, int stack, bool regular, int& own, int& other) {
  const AxisMeasures& S = axis_[stack];
  c_.members = 0;
  bool grow = true;
  // An irregular seed, such as a single row, has no stack of its own to go by. It grows only if
  // the neighbour check accepts it, and the pitch from that check then becomes the cluster's. A
  // refused seed is not placed, but the row step below still runs for it.
  if (!regular) {
    MarkCandidates(seed, stack);
    bool accepted = false;
    double pitch = c_.pitch[stack];
    a_.status = stack == kRowAxis
                    ? a_.VerifyPortraitNeighborRowsOfSingleRowSeed(seed, marks_.get(), S.origin, S.extent, S.starts,
                                                                   S.ends, S.count, S.maxSize, S.minSize,
                                                                   c_.mean[stack], accepted, pitch)
                    : a_.VerifyLandscapeNeighborColumnsOfSingleColumnSeed(seed, marks_.get(), S.origin, S.extent,
                                                                          S.starts, S.ends, S.count, S.maxSize,
                                                                          S.minSize, c_.mean[stack], accepted,
                                                                          pitch);
    grow = accepted;
    if (accepted) c_.pitch[stack] = pitch;
  }
  if (grow) {
    clusterOf_[seed] = clusterCount_;
    c_.members = 1;
    marks_[seed] = 0;
    eligible_[seed] = false;
    // Repeats until a round adds nothing. It must end, because growth means that Join has run, and
    // Join makes its primitive ineligible.
    for (bool grew = true; grew;) {
      grew = false;
      MarkCandidates(seed, stack);
      // Those beside the cluster on its rows come first. They are picked against the span as it
      // stands before the pass, while PassesTests uses the measures as they change during it.
      for (int j = 0; j < n_; ++j)
        if (marks_[j] == 2 && SpansOverlap(S.origin[j], S.End(j), c_.spanStart[stack], c_.spanEnd[stack]))
          marks_[j] = 3;
      bool parallel = false;
      for (int j = 0; j < n_; ++j) {
        if (marks_[j] != 3) continue;
        bool compatible = false;
        if (!PassesTests(j, stack, compatible)) continue;
        if (Join(j, stack) < 0) return -1;
        parallel = grew = true;
      }
      // The cluster has widened, so candidates are marked anew; those refused above return to 2 if
      // they still qualify and get a second test below.
      if (parallel) MarkCandidates(seed, stack);
      for (int j = 0; j < n_; ++j) {
        if (marks_[j] != 2) continue;
        // With a pitch of 30 and a mean of 20 the reach is 20: the next row, 10 pixels away, is
        // within it and the one after, 40 away, is not. It is worked out per primitive because a
        // join may change both values.
        const double reach = c_.pitch[stack] - 0.5 * c_.mean[stack];
        if (!(S.origin[j] <= c_.spanEnd[stack] + reach && S.End(j) >= c_.spanStart[stack] - reach)) continue;
        bool compatible = false;
        if (!PassesTests(j, stack, compatible)) continue;
        if (Join(j, stack) < 0) return -1;
        grew = true;
      }
    }
  }
  // The tentative cluster is undone. The count was not raised, so the id is used again, and the
  // seed stays available to later seeds.
  if (c_.members <= 1) {
    clusterOf_[seed] = -1;
    marks_[seed] = 0;
    eligible_[seed] = true;
    c_.members = 0;
  } else {
    // Record finds the members by the current id, so it has to run before the count is raised.
    Record(stack);
    other = 0;
    ++clusterCount_;
  }
  const int step = RowStep(seed, stack);
  if (step < 0) return -1;
  if (step > 0) other = 0;
  own = 1;
  return 0;
}

// A seed tried in neither orientation records its own measures.
void Assignment::Fallback(int seed) {
  const AxisMeasures& R = axis_[kRowAxis];
  const AxisMeasures& C = axis_[kColumnAxis];
  RegionPrimitive& p = Prim(seed);
  const long long W = C.extent[seed], H = R.extent[seed];
  // A 240 by 20 primitive is decided as portrait, since 240 >= 12 × 20, and a 20 by 240 one as
  // landscape. Shapes in between are set to portrait with a line count of 0, and their
  // orientationDecided stays as it was.
  if (W >= 12 * H) {
    p.fontSize = res_.TextSize(R.meanSize[seed]);
    p.textLineCount = R.count[seed];
    p.portrait = 1;
    p.orientationDecided = 1;
  } else if (H >= 12 * W) {
    p.fontSize = res_.TextSize(C.meanSize[seed]);
    p.textLineCount = C.count[seed];
    p.portrait = 0;
    p.orientationDecided = 1;
  } else {
    p.fontSize = res_.TextSize(R.meanSize[seed]);
    p.textLineCount = 0;
    p.portrait = 1;
  }
}

int Assignment::Run() {
  const auto count = static_cast<std::size_t>(n_);
  marks_ = MakeAnalysisBuffer<int>(count);
  allowed_[0] = MakeAnalysisBuffer<bool>(count);
  allowed_[1] = MakeAnalysisBuffer<bool>(count);
  heldBack_ = MakeAnalysisBuffer<bool>(count);
  if (!marks_ || !allowed_[0] || !allowed_[1] || !heldBack_) return -1;
  for (int j = 0; j < n_; ++j) {
    marks_[j] = 0;
    allowed_[0][j] = allowed_[1][j] = true;
    heldBack_[j] = false;
  }
  // Screening is finished for the whole list before seeding starts, because growth from one seed
  // asks for the allowed orientations of the others.
  for (int j = 0; j < n_; ++j) Screen(j);

  const AxisMeasures& R = axis_[kRowAxis];
  const AxisMeasures& C = axis_[kColumnAxis];
  const int tol = res_.sizeTolerance;
  for (int seed = 0; seed < n_; ++seed) {
    // Comes before the eligibility test, so that a primitive held back for the previous seed can
    // itself be a seed.
    Release();
    if (!eligible_[seed]) continue;
    for (int j = 0; j < n_; ++j) marks_[j] = 0;
    marks_[seed] = 1;
    for (int axis = 0; axis < 2; ++axis) {
      const AxisMeasures& A = axis_[axis];
      c_.spanStart[axis] = A.origin[seed];
      c_.spanEnd[axis] = A.End(seed);
      c_.mean[axis] = A.meanSize[seed];
      c_.pitch[axis] = A.meanPitch[seed];
      c_.count[axis] = A.count[seed];
    }
    c_.group = Prim(seed).parentIndex;
    c_.members = 0;

    // Seed classification: which orientations its shape allows.
    const int rows = R.count[seed], cols = C.count[seed];
    const long long W = C.extent[seed], H = R.extent[seed];
    const Spread h(R.maxSize[seed], R.minSize[seed]), pr(R.maxPitch[seed], R.minPitch[seed]);
    const Spread w(C.maxSize[seed], C.minSize[seed]), pc(C.maxPitch[seed], C.minPitch[seed]);
    const bool rowsFew = rows == 1 || rows == 2, colsFew = cols == 1 || cols == 2;
    int P = 1, L = 1;
    // One line, two words or two short rows offer no stack to judge, so the shape decides: twelve
    // to one or more leaves one orientation, anything less leaves both open.
    if ((rows == 1 && colsFew) || (rows == 2 && cols == 1)) {
      if (W >= 12 * H) {
        P = 1;
        L = 0;
      } else if (H >= 12 * W) {
        P = 0;
        L = 1;
      }
    } else if (!rowsFew && rows > 0) {
      P = (h.ratio <= 0.4 || h.delta <= tol) ? 1 : 0;
      if (pr.ratio > 0.27 && pr.delta > tol) P = 0;
      L = 1;
    }
    if (cols >= 3) {
      if (w.ratio > 0.4 && w.delta > tol) L = 0;
      if (pc.ratio > 0.27 && pc.delta > tol) L = 0;
    }
    // Stricter than for longer stacks, where ratio and tolerance must both be exceeded: here one
    // is enough. Heights 10 and 15 differ by 0.5 of the smaller and are uneven even if 5 pixels
    // lie within the tolerance.
    const bool twoRowsUneven = rows == 2 && ((R.minSize[seed] > 0 && h.ratio > 0.4) || h.delta > tol);
    if (twoRowsUneven) P = 0;
    const bool twoColsUneven = cols == 2 && ((C.minSize[seed] > 0 && w.ratio > 0.4) || w.delta > tol);
    if (twoColsUneven) L = 0;
    if (rows == 0) {
      P = 0;
      if (W >= 12 * H) {
        P = 1;
        L = 0;
      }
    }
    // With neither rows nor columns found, a shape twelve times as wide as high keeps portrait,
    // the reverse keeps landscape, and other shapes lose both and go to Fallback.
    if (cols == 0) {
      L = 0;
      if (H >= 12 * W) {
        P = 0;
        L = 1;
      }
    }
    // A regular seed uses its own measured pitch and grows at once; one row, or two uneven ones,
    // must first pass the neighbour check in Attempt.
    const bool rowsRegular = !rowsFew || (rows == 2 && !twoRowsUneven);
    const bool colsRegular = !colsFew || (cols == 2 && !twoColsUneven);

    if (P == 1 && Barrier(seed, kRowAxis) < 0) return -1;
    if (!allowed_[kRowAxis][seed]) P = 0;
    // P and L go in by reference: a cluster formed here sets L to 0, and the landscape part below
    // is then skipped.
    if (P == 1 && Attempt(seed, kRowAxis, rowsRegular, P, L) < 0) return -1;

    for (int j = 0; j < n_; ++j) marks_[j] = 0;
    marks_[seed] = 1;
    Release();
    if (L == 1 && Barrier(seed, kColumnAxis) < 0) return -1;
    if (!allowed_[kColumnAxis][seed]) L = 0;
    if (L == 1 && Attempt(seed, kColumnAxis, colsRegular, L, P) < 0) return -1;

    if (P != 1 && L != 1) Fallback(seed);
  }
  return 0;
}

}  // namespace

// Finds the rules and large solid blocks that cut the seed off from part of its surroundings and
// holds back the primitives behind them. Unusable arguments return 0 with nothing changed; -1
// means the working buffer could not be allocated.
int ScanBedAnalysis::ExcludeIneligibleRegionsFromClusterConsideration(
    int seed, int n, double* rowAxisOrigin, int* rowAxisExtent, double* columnAxisOrigin, int* columnAxisExtent,
    double clusterColumnStart, double clusterColumnEnd, double clusterRowStart, double clusterRowEnd, int group,
    bool* eligible, bool* heldBack, int* clusterMarks, bool portrait, double* meanRowHeight, int* rowCount,
    double* meanColumnWidth, int* columnCount) {
  if (seed < 0 || seed >= n || n < 1 || rowAxisOrigin == nullptr || rowAxisExtent == nullptr ||
      columnAxisOrigin == nullptr || columnAxisExtent == nullptr || eligible == nullptr || heldBack == nullptr ||
      clusterMarks == nullptr || meanRowHeight == nullptr || rowCount == nullptr || meanColumnWidth == nullptr ||
      columnCount == nullptr || regionPrimitives == nullptr || n > regionPrimitiveCount)
    return 0;
  for (int j = 0; j < n; ++j)
    if (regionPrimitives[j] == nullptr) return 0;
  // Along the stack (rows in portrait) and across it.
  double* origin = portrait ? rowAxisOrigin : columnAxisOrigin;
  int* extent = portrait ? rowAxisExtent : columnAxisExtent;
  double* crossOrigin = portrait ? columnAxisOrigin : rowAxisOrigin;
  int* crossExtent = portrait ? columnAxisExtent : rowAxisExtent;
  double* meanSize = portrait ? meanRowHeight : meanColumnWidth;
  int* count = portrait ? rowCount : columnCount;
  const double stackStart = portrait ? clusterRowStart : clusterColumnStart;
  const double stackEnd = portrait ? clusterRowEnd : clusterColumnEnd;
  const double crossStart = portrait ? clusterColumnStart : clusterRowStart;
  const double crossEnd = portrait ? clusterColumnEnd : clusterRowEnd;

  AnalysisBuffer<bool> barrier = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(n));
  if (!barrier) return -1;
  // The seed's mean size is the measure for both kinds of barrier. At 20, an object without rows
  // is one when thinner than 20; a solid one also from 40, by extent if it has no rows, otherwise
  // by mean size.
  const double m = meanSize[seed];
  auto endOf = [&](int j) { return origin[j] + extent[j]; };
  for (int j = 0; j < n; ++j) {
    barrier[j] = false;
    if (j == seed || clusterMarks[j] == 2 || regionPrimitives[j]->parentIndex != group) continue;
    // A thin strip without rows (a rule), or a solid block of twice the
    // seed's height.
    barrier[j] = count[j] == 0 && extent[j] < m;
    if (regionPrimitives[j]->solid == 1)
      barrier[j] = barrier[j] || (count[j] == 0 && extent[j] >= 2.0 * m) || (count[j] > 0 && meanSize[j] >= 2.0 * m);
  }
  for (int j = 0; j < n; ++j) {
    if (!barrier[j]) continue;
    // A barrier has to lie wholly beyond the cluster along the stack and cross its span the other
    // way; one that overlaps or touches the stack span is ignored.
    const bool after = origin[j] > stackEnd;
    const bool before = endOf(j) < stackStart;
    if ((!after && !before) || !SpansOverlap(crossOrigin[j], crossOrigin[j] + crossExtent[j], crossStart, crossEnd))
      continue;
    bool bridged = false;
    for (int k = 0; k < n && !bridged; ++k)
      bridged = clusterMarks[k] == 2 && origin[k] <= endOf(j) && origin[j] <= endOf(k);
    if (bridged) continue;
    for (int k = 0; k < n; ++k) {
      // For a cluster from 100 to 120 and a rule from 150 to 152, a primitive starting at 160 is
      // held back and one starting at 140 is not. Its group and its position across the stack play
      // no part.
      if (!eligible[k] || !(after ? origin[k] > endOf(j) : endOf(k) < origin[j])) continue;
      heldBack[k] = true;
      eligible[k] = false;
      clusterMarks[k] = 0;
    }
  }
  return 0;
}

// Entries of clusterOf must be -1 on entry: that value means unassigned, and nothing here sets it
// first. The eligible array is changed in place, and members lose their flag. A failure returns -1
// and sets status.
int ScanBedAnalysis::AssignEligibleRegionsToNonsolidClusters(
    bool* eligible, int& clusterCount, int** rowStarts, int** rowEnds, int** columnStarts, int** columnEnds,
    int* maxRowHeight, int* minRowHeight, int* maxRowPitch, int* minRowPitch, double* meanRowHeight,
    double* meanRowPitch, int* rowCount, double* rowAxisOrigin, int* maxColumnWidth, int* minColumnWidth,
    int* maxColumnPitch, int* minColumnPitch, double* meanColumnWidth, double* meanColumnPitch, int* columnCount,
    double* columnAxisOrigin, double* centroidX, double* centroidY, int* clusterOf, int* columnAxisExtent,
    int* rowAxisExtent) {
  (void)centroidX;
  (void)centroidY;
  clusterCount = 0;
  const int n = regionPrimitiveCount;
  if (n <= 0) return 0;
  const void* required[] = {eligible,       rowStarts,       rowEnds,        columnStarts,   columnEnds,
                            maxRowHeight,   minRowHeight,    maxRowPitch,    minRowPitch,    meanRowHeight,
                            meanRowPitch,   rowCount,        rowAxisOrigin,  maxColumnWidth, minColumnWidth,
                            maxColumnPitch, minColumnPitch,  meanColumnWidth, meanColumnPitch, columnCount,
                            columnAxisOrigin, clusterOf,     columnAxisExtent, rowAxisExtent, regionPrimitives};
  for (const void* p : required)
    if (p == nullptr) return status = -1;
  for (int j = 0; j < n; ++j)
    if (regionPrimitives[j] == nullptr) return status = -1;

  AxisMeasures rows{rowStarts,    rowEnds,     maxRowHeight, minRowHeight,  maxRowPitch,  minRowPitch,
                    meanRowHeight, meanRowPitch, rowCount,    rowAxisOrigin, rowAxisExtent};
  AxisMeasures columns{columnStarts,    columnEnds,      maxColumnWidth, minColumnWidth,   maxColumnPitch,
                       minColumnPitch,  meanColumnWidth, meanColumnPitch, columnCount, columnAxisOrigin,
                       columnAxisExtent};
  Assignment step(*this, eligible, clusterOf, clusterCount, rows, columns);
  if (step.Run() < 0) return status = -1;
  return 0;
}
