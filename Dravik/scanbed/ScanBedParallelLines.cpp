// Peaks beside a starting row judged as neighbouring text lines, and their
// unwrapping into parallel-line records: a peak standing for two lines gets
// a predicted line inside it, and one more line is predicted beyond the
// last peak of each side.
#include <algorithm>
#include <cstdlib>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedTextRowProfile.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Turns the peaks found on both sides of a starting row into records of neighbouring text lines.
// The work runs in three steps that pass their counts on: judging the peaks, settling the counts
// and flags, and writing the records. Peak positions are offsets from the row's edge and grow
// outward on both sides, so the same tests serve above and below. Mean pitch and thickness are
// taken over both sides together, which lets a side with good peaks support a weaker one.
constexpr double kPitchRatio = 0.27;
constexpr double kGapToThickness = 2.46;

// 1 - smaller / larger; 0 for equal values or a larger one not positive.
double Ratio(double a, double b) {
  // 100 against 75 gives 0.25, which kPitchRatio accepts; 100 against 70 gives 0.3, which it does
  // not.
  const double hi = std::max(a, b);
  return a != b && hi > 0 ? 1.0 - std::min(a, b) / hi : 0.0;
}

// The peaks of one side, nearest the row first.
struct PeakSide {
  int n = 0;
  const int* start = nullptr;
  const int* end = nullptr;
  int legit = 0;
  bool open = false;

  // A missing array counts as no peaks, so the loops bounded by n never touch a null pointer.
  PeakSide(int count, const int* s, const int* e) : n(s != nullptr && e != nullptr ? std::max(count, 0) : 0), start(s), end(e) {}
  int Thickness(int i) const { return end[i] - start[i]; }
  // The row's edge is offset 0, so the first gap is simply start[0]. Peaks 10 ... 30 and 42 ... 62
  // have gaps 10 and 12 and pitches 30 and 32, the pitch running from far edge to far edge.
  int Gap(int i) const { return i == 0 ? start[0] : start[i] - end[i - 1]; }
  int Pitch(int i) const { return i == 0 ? end[0] : end[i] - end[i - 1]; }
  // The peak count n is kept, so ExtendSide can still measure these peaks against a mean pitch
  // that comes from the other side.
  void Fail() { legit = 0, open = false; }
};

// gap / T, or 0 when T is not positive (the test is then skipped).
double GapShare(double gap, int T) { return T > 0 ? gap / T : 0.0; }

// The first two peaks of a side against the row.
void FirstPeakTest(PeakSide& side, int T, int tol) {
  // An open side goes on to LegitimateRun. A failed one has no legitimate peak, and a closed one
  // with legit = 1 keeps its first peak only.
  side.open = side.n > 0;
  if (side.n <= 0) return;
  if (std::abs(side.Thickness(0) - T) > tol) return side.Fail();
  if (side.n == 1) return;
  const int p0 = side.Pitch(0), p1 = side.Pitch(1);
  const double r = Ratio(p0, p1);
  // A first pitch well above the second, or a first gap wider than the second pitch, speaks
  // against the first peak itself.
  if ((p0 > p1 && r > kPitchRatio) || p1 < side.Gap(0)) return side.Fail();
  // Here the second peak is the odd one, so the first still counts but the run ends with it.
  if (std::abs(side.Thickness(1) - T) > tol || (p0 < p1 && r > kPitchRatio) || side.Gap(1) > p0) {
    side.legit = 1;
    side.open = false;
  }
}

// Peaks of an open side, outward, while they keep thickness, pitch and gap.
void LegitimateRun(PeakSide& side, int T, int tol) {
  if (!side.open) return;
  side.legit = 1;
  for (int i = 1; i < side.n; ++i) {
    if (std::abs(side.Thickness(i) - T) > tol) break;
    // Only a growing pitch ends the run; a shrinking one is let through.
    if (side.Pitch(i) > side.Pitch(i - 1) && Ratio(side.Pitch(i - 1), side.Pitch(i)) > kPitchRatio) break;
    if (side.Gap(i) > side.Pitch(i - 1)) break;
    if (T > 0 && GapShare(side.Gap(i), T) > kGapToThickness) break;
    ++side.legit;
  }
  side.open = false;
}

// The lines beyond the legitimate run at the mean pitch P, single or
// double, and the predicted line beyond.
void ExtendSide(const PeakSide& side, int T, int tol, int P, int L, int& lines, int& doubles) {
  doubles = 0;
  // With nothing beyond the run, or no legitimate peak on either side to give a pitch, only the
  // predicted line is added.
  if (side.n <= side.legit || L <= 0) {
    lines = side.legit + 1;
    return;
  }
  lines = side.legit;
  for (int i = side.legit; i < side.n; ++i) {
    if (std::abs(side.Thickness(i) - T) > tol) break;
    // Takes one mean pitch away to see whether a skipped line explains the distance. With P = 30
    // and T = 20, a gap of 40 and a pitch of 60 leave 10 and 30, a normal neighbour, so the peak
    // stands for two lines.
    const int g = side.Gap(i) - P, p = side.Pitch(i) - P;
    if (p > 0 && g > 0 && Ratio(P, p) <= kPitchRatio && g <= P && GapShare(g, T) <= kGapToThickness) {
      ++doubles;
      lines += 2;
    } else if (side.Pitch(i) > 0 && side.Gap(i) > 0 && Ratio(P, side.Pitch(i)) <= kPitchRatio && side.Gap(i) <= P &&
               GapShare(side.Gap(i), T) <= kGapToThickness) {
      ++lines;
    } else {
      break;
    }
  }
  // The total is now the legitimate and single peaks, twice the doubles, and one predicted line.
  ++lines;
}

}  // namespace

int ScanBedAnalysis::DetermineLegitimatePeaksAboveAndBelow(DIRECTIONAL_STATUS* row, int nA, int* startA, int* endA,
                                                           int nB, int* startB, int* endB, int& legitA, int& legitB,
                                                           int& linesA, int& linesB, int& doublesA, int& doublesB) {
  legitA = legitB = linesA = linesB = doublesA = doublesB = 0;
  if (row == nullptr) return 0;
  PeakSide above(nA, startA, endA), below(nB, startB, endB);
  if (above.n <= 0 && below.n <= 0) return 0;
  const int T = row->thickness;
  const int dpi = (xResolution + yResolution + 1) / 2;
  // At 300 dpi and T = 40 the candidates are 4, 30 and 11, so thicknesses may differ by 30.
  const int tol = std::max({4, RoundedValue(0.1 * dpi), RoundedValue(0.27 * T)});

  FirstPeakTest(above, T, tol);
  FirstPeakTest(below, T, tol);
  // The nearest peaks of the two sides are compared, and the side whose peak lies too far out
  // loses its standing. At most one side fails here.
  if (above.n > 0 && below.n > 0) {
    const int pA = above.end[0], pB = below.end[0];
    const double r = Ratio(pA, pB);
    if (pA < pB && r > kPitchRatio)
      below.Fail();
    else if (pA < below.start[0])
      below.Fail();
    else if (pA > pB && r > kPitchRatio)
      above.Fail();
    else if (above.start[0] > pB)
      above.Fail();
  }
  // With T = 20 a first gap of 50 is too wide, since 2.46 · 20 is 49.2.
  if (T > 0)
    for (PeakSide* side : {&above, &below})
      if (side->n > 0 && GapShare(side->Gap(0), T) > kGapToThickness) side->Fail();
  LegitimateRun(above, T, tol);
  LegitimateRun(below, T, tol);

  // Both runs must be finished before this point, because P averages the pitches of both and
  // ExtendSide relies on it.
  const int L = above.legit + below.legit;
  int P = 0;
  if (L > 0) {
    double sum = 0.0;
    for (int i = 0; i < above.legit; ++i) sum += above.Pitch(i);
    for (int i = 0; i < below.legit; ++i) sum += below.Pitch(i);
    P = RoundedValue(sum / L);
  }
  legitA = above.legit;
  legitB = below.legit;
  ExtendSide(above, T, tol, P, L, linesA, doublesA);
  ExtendSide(below, T, tol, P, L, linesB, doublesB);
  return 0;
}

int ScanBedAnalysis::SettleParallelLineCounts(int nA, int* endA, int nB, int* endB, int possA, int possB,
                                              int& legitA, int& legitB, int& linesA, int& linesB, int& doublesA,
                                              int& doublesB, AnalysisBuffer<bool>& flagsA,
                                              AnalysisBuffer<bool>& flagsB, int& uA, int& uB, int& recA, int& recB) {
  flagsA.reset();
  flagsB.reset();
  uA = uB = recA = recB = 0;
  // A predicted line needs a legitimate peak on at least one side; otherwise all line counts drop
  // to zero. It runs again further down because the tests between may clear a side.
  auto clearWhenNoneLegitimate = [&] {
    if (legitA == 0 && legitB == 0) linesA = linesB = doublesA = doublesB = 0;
  };
  clearWhenNoneLegitimate();
  if (doublesA - 1 > linesA - doublesA) legitA = linesA = doublesA = 0;
  if (doublesB - 1 > linesB - doublesB) legitB = linesB = doublesB = 0;
  clearWhenNoneLegitimate();

  // The peaks of largest pitch among the first m are taken as the doubles.
  auto flag = [this](int n, const int* end, int legit, int lines, int doubles, AnalysisBuffer<bool>& flags,
                     int& m) {
    // Recovers the number of peaks behind the lines: two legitimate peaks and one double make 2 +
    // 2 + 1 = 5 lines, and 5 - 1 - 1 = 3 peaks.
    m = lines - doubles - 1;
    if (!(lines > legit && m > 0 && doubles > 0)) {
      m = 0;
      return 0;
    }
    flags = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(m));
    if (!flags) return status = -1;
    std::fill(flags.get(), flags.get() + m, false);
    const int usable = end != nullptr ? std::min(m, std::max(n, 0)) : 0;
    auto pitch = [end](int i) { return i == 0 ? end[0] : end[i] - end[i - 1]; };
    for (int d = 0; d < doubles; ++d) {
      int best = -1;
      // On equal pitches the peak nearer the row is flagged first.
      for (int i = 0; i < usable; ++i)
        if (!flags[i] && (best < 0 || pitch(i) > pitch(best))) best = i;
      if (best < 0 || pitch(best) <= 0) break;
      flags[best] = true;
    }
    return 0;
  };
  int mA = 0, mB = 0;
  if (flag(nA, endA, legitA, linesA, doublesA, flagsA, mA) == -1) return -1;
  if (flag(nB, endB, legitB, linesB, doublesB, flagsB, mB) == -1) {
    // A failure on the second side also drops the first side's flags, so the caller gets none.
    flagsA.reset();
    return -1;
  }
  uA = std::min(mA, std::max(nA, 0));
  uB = std::min(mB, std::max(nB, 0));
  // The caller's limit cuts the number of records, and a negative limit gives none.
  recA = std::max(std::min(linesA, possA), 0);
  recB = std::max(std::min(linesB, possB), 0);
  return 0;
}

namespace {

struct UnwrapSums {
  double thickness = 0.0, pitch = 0.0;
  int thicknessCount = 0, pitchCount = 0;
};

bool IsDouble(const bool* flags, int i) { return flags != nullptr && flags[i]; }

// A double peak's pitch spans two lines and is counted twice: pitches 62 (double) and 30 give 92 /
// 3, about 31. A peak whose lines no longer fit into rec ends the sum.
void AddSideToSums(UnwrapSums& sums, int rec, const bool* flags, int u, int lines, const int* start,
                   const int* end) {
  if (start == nullptr || end == nullptr) return;
  auto add = [&](int i, int pitchWeight) {
    sums.thickness += end[i] - start[i];
    ++sums.thicknessCount;
    sums.pitch += i == 0 ? end[0] : end[i] - end[i - 1];
    sums.pitchCount += pitchWeight;
  };
  if (u > 0) {
    int running = 0;
    for (int i = 0; i < u; ++i) {
      const int weight = IsDouble(flags, i) ? 2 : 1;
      if (running + weight > rec) break;
      running += weight;
      add(i, weight);
    }
  } else if (rec > 1) {
    // The last record is the predicted one and has no peak, hence rec - 2. If the limit cut the
    // lines short, the next peak does exist and is measured too.
    for (int i = 0; i <= rec - 2; ++i) add(i, 1);
    if (rec < lines) add(rec - 1, 1);
  }
}

// The records of one side; `outward` is +1 above (offsets added to the
// row's far edge) and -1 below (subtracted from its near edge).
void UnwrapSide(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* records, int rec, const bool* flags, int u,
                const int* start, const int* end, int mT, int mP, int outward) {
  if (records == nullptr || rec <= 0) return;
  const int base = outward > 0 ? scanbed_rows::AcrossEnd(*row) : scanbed_rows::AcrossStart(*row);
  // A record from offsets near ... far outward of the edge.
  auto put = [&](int k, int near, int far) {
    if (k < 0 || k >= rec) return;
    int32_t& lo = scanbed_rows::AcrossStart(records[k]);
    int32_t& hi = scanbed_rows::AcrossEnd(records[k]);
    if (outward > 0) {
      lo = base + near;
      hi = base + far;
    } else {
      lo = base - far;
      hi = base - near;
    }
  };
  int written = 0;
  const bool peaks = start != nullptr && end != nullptr;
  if (u > 0 && peaks) {
    int k = -1;
    for (int i = 0; i < u; ++i) {
      if (IsDouble(flags, i)) {
        // The line inside a double ends one mean pitch beyond the previous peak, or beyond the
        // row's edge for the first. With mP = 30, mT = 20 and a previous end of 30 it covers 40
        // ... 60.
        const int far = mP + (i == 0 ? 0 : end[i - 1]);
        put(k + 1, far - mT, far);
      }
      k += IsDouble(flags, i) ? 2 : 1;
      put(k, start[i], end[i]);
    }
    written = std::min(k + 1, rec);
  } else if (u <= 0 && rec > 1 && peaks) {
    for (int i = 0; i <= rec - 2; ++i) put(i, start[i], end[i]);
    written = rec - 1;
  }
  // If a record is left, it is predicted one pitch beyond the last one written, or beyond the row
  // itself when none was.
  if (written < rec) {
    DIRECTIONAL_STATUS& r = records[written];
    if (outward > 0) {
      const int far = (written == 0 ? base : scanbed_rows::AcrossEnd(records[written - 1])) + mP;
      scanbed_rows::AcrossEnd(r) = far;
      scanbed_rows::AcrossStart(r) = far - mT;
    } else {
      const int far = (written == 0 ? base : scanbed_rows::AcrossStart(records[written - 1])) - mP;
      scanbed_rows::AcrossStart(r) = far;
      scanbed_rows::AcrossEnd(r) = far + mT;
    }
  }
}

}  // namespace

int ScanBedAnalysis::UnwrapPeakArraysIntoParallelLineArrays(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* above,
                                                            DIRECTIONAL_STATUS* below, int recA, int recB,
                                                            bool* doublesA, bool* doublesB, int uA, int uB,
                                                            int linesA, int linesB, int* startA, int* endA,
                                                            int* startB, int* endB) {
  if (row == nullptr) return 0;
  UnwrapSums sums;
  AddSideToSums(sums, recA, doublesA, uA, linesA, startA, endA);
  AddSideToSums(sums, recB, doublesB, uB, linesB, startB, endB);
  // Both sides are summed before either is written, because they share these means. With nothing
  // measured the means are 0.
  const int mT = sums.thicknessCount > 0 ? RoundedValue(sums.thickness / sums.thicknessCount) : 0;
  const int mP = sums.pitchCount > 0 ? RoundedValue(sums.pitch / sums.pitchCount) : 0;
  UnwrapSide(row, above, recA, doublesA, uA, startA, endA, mT, mP, +1);
  UnwrapSide(row, below, recB, doublesB, uB, startB, endB, mT, mP, -1);
  return 0;
}
