// Projection profiles of the crop's edge map along two families of lines
// tilted by a candidate skew (portrait lines across the page, landscape
// lines down it), and the few strong edges among them: lines whose share of
// edge pixels stands out from the rest and from their neighbours.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Dravik/layout/StrongEdgeThreshold.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// One bin per whole percent of edge share, so a bin number and a truncated percentage can be
// compared directly.
constexpr int kShareBins = 100;

// The line-constant range of one family over the image corners.
void FamilyRange(int width, int height, double t, bool portrait, double& cmin, double& cmax) {
  // A portrait line is y = c + t * x and a landscape line is x = c - t * y, so c is y - t * x or x
  // + t * y at each corner. For a 100 by 50 image and t = 0.1 the portrait constants run from -10
  // to 50 and the landscape ones from 0 to 105.
  const double w = width, h = height;
  const double c[4] = {0.0, portrait ? -t * w : w, portrait ? h - t * w : w + t * h, portrait ? h : t * h};
  cmin = *std::min_element(c, c + 4);
  cmax = *std::max_element(c, c + 4);
}

// The ends are rounded before they are subtracted, so the count is a whole number that a second
// call with the same range repeats. ObtainStatistics relies on that to check the caller's array
// size. The range -10 to 50 gives 60 lines.
int FamilyLines(ZudevoduvAnalysis& a, double cmin, double cmax) {
  return a.ZudevoduvRoundedValue(cmax) - a.ZudevoduvRoundedValue(cmin);
}

// Counts the image pixels and edge pixels of every line of the family into
// `profile` (`lines` records, cleared here).
void BuildProfile(const unsigned char* map, int width, int height, double t, bool portrait, double cmin,
                  unsigned char black, ZUDEVODUV_PROJ* profile, int lines) {
  // The loops below only increment, so a reused array must be cleared first.
  std::memset(profile, 0, sizeof(ZUDEVODUV_PROJ) * static_cast<size_t>(lines));
  // Portrait: across every column x the line k is on row base + k; landscape:
  // down every row y the line k is on column base + k.
  const int outer = portrait ? width : height;
  const int inner = portrait ? height : width;
  // The two families are perpendicular, hence the opposite signs: portrait rows grow by t per
  // column, landscape columns shrink by t per row.
  const double advance = portrait ? t : -t;
  double v = cmin + 0.5 + advance * 0.5;
  for (int o = 0; o < outer; ++o, v += advance) {
    const long long base = static_cast<long long>(std::trunc(v));
    // Clipping to the image and to base + lines keeps both the map index and i - base in range.
    // Lines that leave the image at this column or row simply get no pixel here, so npixels
    // differs from line to line.
    const long long from = std::max<long long>(0, base);
    const long long to = std::min<long long>(inner, base + lines);
    for (long long i = from; i < to; ++i) {
      ZUDEVODUV_PROJ& line = profile[i - base];
      ++line.npixels;
      // The map is row-major with a stride of `width`. Portrait steps down the rows of column o,
      // landscape along the columns of row o.
      const long long at = portrait ? i * width + o : static_cast<long long>(o) * width + i;
      if (map[at] == black) ++line.nblackpixels;
    }
  }
  // Shares need the final counts, so they are computed last. A line that crosses no pixel gets 0
  // instead of a division by zero.
  for (int k = 0; k < lines; ++k)
    profile[k].pctblackpixels =
        profile[k].npixels > 0 ? static_cast<double>(profile[k].nblackpixels) / profile[k].npixels : 0.0;
}

// Lines crossing at least this many pixels count: an inch of image, or half
// the longest line on small images.
int MinimumLinePixels(const ZudevoduvAnalysis& a, const ZUDEVODUV_PROJ* profile, int lines) {
  int longest = 0;
  for (int k = 0; k < lines; ++k) longest = std::max(longest, profile[k].npixels);
  // The inch is the rounded mean of both resolutions, at least 1. At 300 by 300 with a longest
  // line of 401 pixels, the result is min(300, 201) = 201.
  const int r = std::max((a.m_x_resolution + a.m_y_resolution + 1) / 2, 1);
  return std::min(r, (longest + 1) / 2);
}

// Mean and deviation of the shares of the counting lines, over one more than
// their number.
void ShareStatistics(const ZUDEVODUV_PROJ* profile, int lines, int minPixels, double& mean, double& deviation) {
  // Starting q at 1 avoids a division by zero when no line counts, and pulls both figures down a
  // little. Shares 0.2 and 0.4 give a mean of 0.6 / 3 = 0.2 and a deviation of sqrt(0.04 / 3),
  // about 0.115.
  double q = 1.0, sum = 0.0;
  for (int k = 0; k < lines; ++k)
    if (profile[k].npixels >= minPixels) sum += profile[k].pctblackpixels, q += 1.0;
  mean = sum / q;
  double sq = 0.0;
  for (int k = 0; k < lines; ++k)
    if (profile[k].npixels >= minPixels) sq += (profile[k].pctblackpixels - mean) * (profile[k].pctblackpixels - mean);
  deviation = std::sqrt(sq / q);
}

// A share of 0.375 falls in bin 37. A full share of 1.0 would give 100, one past the end, and is
// clamped to 99.
int ShareBin(double share) { return std::clamp(static_cast<int>(std::trunc(share * 100.0)), 0, kShareBins - 1); }

// The strong edges allowed for a skew candidate: fewer for lower-ranked
// candidates.
int MaxStrongEdges(int candidate) { return candidate > 5 ? std::max(10 - (candidate - 4) / 2, 2) : 10; }

// Outcome of one FlagStrongEdges run, apart from the flags themselves, which go to the caller's
// array. The other fields are to be used only when `done` is true.
struct LearnResult {
  // Mean ratio of highest to lowest share around the strong edges, or the value passed in when no
  // window produced a cost.
  double contrast;
  // Neighbourhood width in lines that gave the best cost: 3, 5 or 7, with 3 as the default.
  int window;
  // How far the share threshold lies above the mean, in deviations.
  double thresholdZ;
  bool zSet;  // only with a deviation to measure it against
  int strongEdges;
  bool done;  // false: too few lines or no histogram; nothing decided
};

// Flags the strong edges of a profile into `flags` (one per line): long
// enough local maxima at or above the share threshold, pared down to the
// candidate's allowance.
LearnResult FlagStrongEdges(ZudevoduvAnalysis& a, ZUDEVODUV_PROJ* profile, int lines, int minPixels, double mean,
                            double deviation, int candidate, std::int32_t* flags, double contrast) {
  LearnResult out{contrast, 3, 0.0, false, 0, false};
  // Candidates 0 to 5 may keep 10 edges, 6 and 7 keep 9, 8 keeps 8, and from 20 on the allowance
  // stays at 2. This also bounds the number of rectangles built later, which grows with the
  // product of the edge pairs.
  const int maxStrong = MaxStrongEdges(candidate);
  // The mean as a truncated whole percentage, the same scale as the histogram bins.
  const int m = static_cast<int>(std::trunc(mean * 100.0));
  if (lines < 3) return out;
  for (int k = 0; k < lines; ++k) {
    const double s = profile[k].pctblackpixels;
    // A line too short to count can't be an edge itself, but its share still takes part in the
    // comparisons below and can knock out a longer neighbour.
    bool keep = profile[k].npixels >= minPixels;
    // Both comparisons are strict, so a plateau survives whole: shares 0.2, 0.5, 0.5, 0.1 flag
    // both middle lines. Flat stretches can therefore flag many lines, which the paring at the end
    // limits.
    if (k > 0 && s < profile[k - 1].pctblackpixels) keep = false;
    if (k + 1 < lines && s < profile[k + 1].pctblackpixels) keep = false;
    flags[k] = keep ? 1 : 0;
  }
  int flagged = 0;
  for (int k = 0; k < lines; ++k) flagged += flags[k];
  // No local maximum is a valid result, so `done` is set with zero strong edges and the default
  // window.
  if (flagged == 0) {
    out.done = true;
    return out;
  }
  AnalysisBuffer<int> histogram = MakeAnalysisBuffer<int>(kShareBins);
  if (!histogram) return out;
  // Only the flagged maxima enter the histogram, so the threshold separates strong peaks from weak
  // ones, not peaks from background.
  std::memset(histogram.get(), 0, sizeof(int) * kShareBins);
  for (int k = 0; k < lines; ++k)
    if (flags[k]) ++histogram[ShareBin(profile[k].pctblackpixels)];
  int t = 0;
  a.ZudevoduvFindHistogramStrongEdgeThreshold(histogram.get(), kShareBins, 0, t);
  // An edge must reach at least the mean. With five or fewer maxima the histogram gives 0, and the
  // mean alone becomes the threshold.
  t = std::max(t, m);
  // On a nearly flat profile the division would blow up, so zSet stays false and the caller's
  // thresholdZ is kept. With t = 30, m = 10 and a deviation of 0.05 the value is 20 / 5 = 4.
  if (deviation > 1e-06) {
    out.thresholdZ = (t - m) / (deviation * 100.0);
    out.zSet = true;
  }
  for (int k = 0; k < lines; ++k)
    if (flags[k] && static_cast<int>(std::trunc(profile[k].pctblackpixels * 100.0)) < t) flags[k] = 0;
  // The cost is the mean ratio divided by the window, so a wider window must earn its width: a
  // ratio of 6 at window 3 costs 2.0 and beats a ratio of 9 at window 5 with 1.8. Ties stay with
  // the narrower window. If the threshold cleared every flag, all costs are 0 and the defaults
  // remain.
  double bestCost = 0.0;
  for (int k = 3; k <= 7; k += 2) {
    double ratio = 0.0;
    const double cost = a.ZudevoduvComputeNeighborhoodCost(flags, profile, lines, k, ratio);
    if (cost > bestCost) {
      bestCost = cost;
      out.contrast = ratio;
      out.window = k;
    }
  }
  // Counted again, because the threshold pass may have cleared flags since the first count.
  flagged = 0;
  for (int k = 0; k < lines; ++k) flagged += flags[k];
  if (flagged > maxStrong) {
    a.ZudevoduvPareDownNumberOfStrongEdges(flags, profile, lines, maxStrong, out.window);
    flagged = 0;
    for (int k = 0; k < lines; ++k) flagged += flags[k];
  }
  // Taken from the flags as they finally stand, since callers size arrays by this number and then
  // walk the flags.
  out.strongEdges = flagged;
  out.done = true;
  return out;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvFindHistogramStrongEdgeThreshold(int* histogram, int bins, int /*start*/,
                                                                 int& threshold) {
  // An absent or empty histogram yields threshold 0, which the caller raises to the mean.
  if (histogram == nullptr || bins < 1) {
    threshold = 0;
    return 0;
  }
  long long total = 0;
  for (int i = 0; i < bins; ++i) total += histogram[i];
  // Too few entries to split into two groups, so no threshold is attempted.
  if (total <= 5) {
    threshold = 0;
    return 0;
  }
  // The order matters: the iterated threshold is the starting point that the adjustment works on.
  // The return value is 0 on every path, so the result is read from `threshold`.
  threshold = layout::AdjustStrongEdgeThreshold(histogram, bins, layout::IterateStrongEdgeThreshold(histogram, bins));
  return 0;
}

double ZudevoduvAnalysis::ZudevoduvComputeNeighborhoodCost(std::int32_t* flags, ZUDEVODUV_PROJ* profile, int lines,
                                                           int window, double& meanRatio) {
  meanRatio = 0.0;
  if (flags == nullptr || profile == nullptr || lines < 1 || window < 1) return 0.0;
  double sum = 0.0;
  int n = 0;
  for (int i = 0; i < lines; ++i) {
    if (!flags[i]) continue;
    const int from = std::max(i - window / 2, 0);
    const int to = std::min(i - window / 2 + window - 1, lines - 1);
    double hi = profile[from].pctblackpixels, lo = hi;
    for (int k = from; k <= to; ++k) {
      hi = std::max(hi, profile[k].pctblackpixels);
      lo = std::min(lo, profile[k].pctblackpixels);
    }
    // The floor of one percent keeps an empty neighbour from dividing by zero and caps the ratio
    // at 100 for shares up to 1.
    sum += hi / std::max(lo, 0.01);
    ++n;
  }
  if (n == 0) return 0.0;
  meanRatio = sum / n;
  return meanRatio / window;
}

int ZudevoduvAnalysis::ZudevoduvPareDownNumberOfStrongEdges(std::int32_t* flags, ZUDEVODUV_PROJ* profile, int lines,
                                                            int maxStrong, int /*window*/) {
  if (flags == nullptr || profile == nullptr || lines < 1) return 0;
  // The scores don't depend on the flags, so they are computed once, before any flag is removed.
  // If memory runs out the flags are left as they were.
  AnalysisBuffer<double> score = MakeAnalysisBuffer<double>(lines);
  if (!score) return -1;
  for (int i = 0; i < lines; ++i) {
    double lo = profile[i].pctblackpixels;
    // The lowest share is taken over two lines on either side, whatever window the caller learned.
    for (int k = std::max(i - 2, 0); k <= std::min(i + 2, lines - 1); ++k) lo = std::min(lo, profile[k].pctblackpixels);
    // Rewards lines that are long, dense and distinct at once. A line with 80 edge pixels, share
    // 0.4 and a lowest neighbour of 0.1 scores 80 * 0.4 / 0.1 = 320.
    score[i] = profile[i].nblackpixels * profile[i].pctblackpixels / std::max(lo, 0.01);
  }
  // Unflags the lowest score (the first of equals) until the allowance is
  // met. Equal scores are pared too: a flat profile (a blank map) flags
  // every line, and keeping them all would make the rectangle candidates
  // grow with the fourth power of the image size.
  const int keep = std::max(maxStrong, 0);
  // One flag goes per pass, and the flags are counted anew each time. Since keep is at least 0,
  // getting past the return means some line is flagged, so `low` is a valid index.
  for (;;) {
    int flagged = 0, low = -1;
    for (int i = 0; i < lines; ++i) {
      if (!flags[i]) continue;
      if (low < 0 || score[i] < score[low]) low = i;
      ++flagged;
    }
    if (flagged <= keep) return 0;
    flags[low] = 0;
  }
}

// Runs the flagging for its numbers alone and drops the flags. The strong edge count lets the
// caller allocate arrays, after which ZudevoduvAssignStrongEdges repeats the run to find the
// positions.
int ZudevoduvAnalysis::ZudevoduvLearnStrongEdgeParameters(ZUDEVODUV_PROJ* profile, int lines, int minPixels,
                                                          double mean, double deviation, double& contrast,
                                                          int& window, double& thresholdZ, int& strongEdges,
                                                          int candidate) {
  if (profile == nullptr || lines < 3) return 0;
  AnalysisBuffer<std::int32_t> flags = MakeAnalysisBuffer<std::int32_t>(lines);
  if (!flags) return -1;
  const LearnResult r = FlagStrongEdges(*this, profile, lines, minPixels, mean, deviation, candidate, flags.get(),
                                        contrast);
  // Nothing was decided, so the outputs keep the values the caller put in.
  if (!r.done) return 0;
  contrast = r.contrast;
  window = r.window;
  if (r.zSet) thresholdZ = r.thresholdZ;
  strongEdges = r.strongEdges;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvComputeProjectionProfileStatistics(ZUDEVODUV_PROJ* profile, int lines, int& maxBlack,
                                                                   double& deviation, int& strongEdges,
                                                                   double& contrast, int candidate) {
  // These three are reset before the first return, so an empty profile reports zeros. `contrast`
  // is not touched in that case.
  maxBlack = 0;
  deviation = 0.0;
  strongEdges = 0;
  if (profile == nullptr || lines < 1) return 0;
  // The maximum covers all lines, including those too short to count in the mean and deviation.
  for (int k = 0; k < lines; ++k) maxBlack = std::max(maxBlack, profile[k].nblackpixels);
  const int minPixels = MinimumLinePixels(*this, profile, lines);
  double mean = 0.0;
  ShareStatistics(profile, lines, minPixels, mean, deviation);
  // A contrast of 1 means a peak no higher than its surroundings, the neutral result when nothing
  // is learned.
  double learned = 1.0, thresholdZ = 0.0;
  int window = 3;
  const int status = ZudevoduvLearnStrongEdgeParameters(profile, lines, minPixels, mean, deviation, learned, window,
                                                        thresholdZ, strongEdges, candidate);
  contrast = learned;
  return status;
}

// Repeats the flagging with the inputs that produced the count and records the surviving lines in
// ascending order. The rectangle code needs that order, because it takes the earlier edge of a
// pair as the first side.
int ZudevoduvAnalysis::ZudevoduvAssignStrongEdges(ZUDEVODUV_PROJ* profile, int lines, int minPixels, double mean,
                                                  double deviation, int strongEdges, double* constants,
                                                  int* positions, int candidate) {
  if (profile == nullptr || constants == nullptr || positions == nullptr || lines < 3) return 0;
  AnalysisBuffer<std::int32_t> flags = MakeAnalysisBuffer<std::int32_t>(lines);
  if (!flags) return -1;
  // The starting contrast of 1.0 doesn't influence the flags, so this run selects the same lines
  // as the learning run given the same statistics.
  const LearnResult r = FlagStrongEdges(*this, profile, lines, minPixels, mean, deviation, candidate, flags.get(), 1.0);
  if (!r.done) return 0;
  int j = 0;
  // The bound on j protects `constants` and `positions`, which hold strongEdges entries.
  for (int k = 0; k < lines && j < strongEdges; ++k) {
    if (!flags[k]) continue;
    positions[j] = k;
    constants[j] += k;
    ++j;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvWriteProjectionProfileStrongEdgeStatistics(ZUDEVODUV_PROJ* profile, int lines,
                                                                           int strongEdges, double* constants,
                                                                           int* positions, int candidate) {
  if (profile == nullptr || lines < 1) return 0;
  // Same steps as in ZudevoduvComputeProjectionProfileStatistics. If the two diverge, the flags
  // and so the number of edges may no longer agree.
  const int minPixels = MinimumLinePixels(*this, profile, lines);
  double mean = 0.0, deviation = 0.0;
  ShareStatistics(profile, lines, minPixels, mean, deviation);
  return ZudevoduvAssignStrongEdges(profile, lines, minPixels, mean, deviation, strongEdges, constants, positions,
                                    candidate);
}

namespace {

// First of two passes: builds a temporary profile and reports only how many lines and strong edges
// there are, so the caller can allocate for ObtainStatistics.
int ObtainSizes(ZudevoduvAnalysis& a, bool portrait, int width, int height, unsigned char* map, double t,
                int& maxBlack, double& deviation, int& strongEdges, double& contrast, int& lines, int candidate) {
  if (map == nullptr || width < 1 || height < 1) return 0;
  double cmin = 0.0, cmax = 0.0;
  FamilyRange(width, height, t, portrait, cmin, cmax);
  const int n = FamilyLines(a, cmin, cmax);
  lines = std::max(n, 0);
  // A range that rounds to no lines still goes through the statistics call, which resets the
  // outputs to zero.
  if (n < 1) return a.ZudevoduvComputeProjectionProfileStatistics(nullptr, 0, maxBlack, deviation, strongEdges,
                                                                   contrast, candidate);
  AnalysisBuffer<ZUDEVODUV_PROJ> profile = MakeAnalysisBuffer<ZUDEVODUV_PROJ>(n);
  if (!profile) return -1;
  BuildProfile(map, width, height, t, portrait, cmin, a.m_black_label, profile.get(), n);
  return a.ZudevoduvComputeProjectionProfileStatistics(profile.get(), n, maxBlack, deviation, strongEdges, contrast,
                                                      candidate);
}

// Second pass: rebuilds the profile in the caller's array and writes the position and line
// constant of each strong edge.
int ObtainStatistics(ZudevoduvAnalysis& a, bool portrait, int width, int height, unsigned char* map, double t,
                     int& maxBlack, double& deviation, int strongEdges, double& contrast, double* constants,
                     int* positions, ZUDEVODUV_PROJ* profile, int lines, int candidate) {
  if (map == nullptr || profile == nullptr || width < 1 || height < 1 || lines < 1) return 0;
  double cmin = 0.0, cmax = 0.0;
  FamilyRange(width, height, t, portrait, cmin, cmax);
  // The array was sized by an earlier call. If size or tilt differ and give another line count,
  // writing could run past its end, so nothing is done.
  if (FamilyLines(a, cmin, cmax) != lines) return 0;
  BuildProfile(map, width, height, t, portrait, cmin, a.m_black_label, profile, lines);
  int found = 0;
  const int status =
      a.ZudevoduvComputeProjectionProfileStatistics(profile, lines, maxBlack, deviation, found, contrast, candidate);
  if (status < 0) return status;
  // The edge arrays were sized by the first pass, so they are filled only when this pass finds the
  // same number.
  if (found != strongEdges || constants == nullptr || positions == nullptr) return 0;
  for (int j = 0; j < strongEdges; ++j) {
    constants[j] = cmin + 0.5;
    positions[j] = 0;
  }
  return a.ZudevoduvWriteProjectionProfileStrongEdgeStatistics(profile, lines, strongEdges, constants, positions,
                                                               candidate);
}

}  // namespace

// Portrait side of the sizing pass; `lines` and `strongEdges` give the array lengths for the
// matching statistics call.
int ZudevoduvAnalysis::ZudevoduvObtainPortraitProjArraySizes(int width, int height, unsigned char* map, double t,
                                                             int& maxBlack, double& deviation, int& strongEdges,
                                                             double& contrast, int& lines, int candidate) {
  return ObtainSizes(*this, true, width, height, map, t, maxBlack, deviation, strongEdges, contrast, lines, candidate);
}

int ZudevoduvAnalysis::ZudevoduvObtainLandscapeProjArraySizes(int width, int height, unsigned char* map, double t,
                                                              int& maxBlack, double& deviation, int& strongEdges,
                                                              double& contrast, int& lines, int candidate) {
  return ObtainSizes(*this, false, width, height, map, t, maxBlack, deviation, strongEdges, contrast, lines,
                     candidate);
}

// Takes strongEdges by value: here it is the expected count from the sizing call, not a result.
int ZudevoduvAnalysis::ZudevoduvObtainPortraitProjectionProfileStatistics(
    int width, int height, unsigned char* map, double t, int& maxBlack, double& deviation, int strongEdges,
    double& contrast, double* constants, int* positions, ZUDEVODUV_PROJ* profile, int lines, int candidate) {
  return ObtainStatistics(*this, true, width, height, map, t, maxBlack, deviation, strongEdges, contrast, constants,
                          positions, profile, lines, candidate);
}

int ZudevoduvAnalysis::ZudevoduvObtainLandscapeProjectionProfileStatistics(
    int width, int height, unsigned char* map, double t, int& maxBlack, double& deviation, int strongEdges,
    double& contrast, double* constants, int* positions, ZUDEVODUV_PROJ* profile, int lines, int candidate) {
  return ObtainStatistics(*this, false, width, height, map, t, maxBlack, deviation, strongEdges, contrast, constants,
                          positions, profile, lines, candidate);
}

int ZudevoduvAnalysis::ZudevoduvAssignIndicesToRectangularCandidates(int portraitEdges, int landscapeEdges, int count,
                                                                     int* landscapeFirst, int* landscapeSecond,
                                                                     int* portraitFirst, int* portraitSecond) {
  // A rectangle needs two edges in each direction.
  if (portraitEdges < 2 || landscapeEdges < 2) return 0;
  // Pairs of one direction times pairs of the other: 4 portrait and 3 landscape edges give 6 * 3 =
  // 18. Each division by 2 follows a product of consecutive numbers or a multiple of one, so it is
  // exact.
  const long long n = static_cast<long long>(portraitEdges) * (portraitEdges - 1) / 2 * landscapeEdges *
                      (landscapeEdges - 1) / 2;
  // The index arrays hold `count` entries, so any other number leaves them untouched.
  if (count != n || !landscapeFirst || !landscapeSecond || !portraitFirst || !portraitSecond) return 0;
  int m = 0;
  for (int i = 0; i < portraitEdges; ++i)
    for (int j = i + 1; j < portraitEdges; ++j)
      for (int k = 0; k < landscapeEdges; ++k)
        for (int l = k + 1; l < landscapeEdges; ++l) {
          // The first index is below the second in both pairs, which keeps the sides in ascending
          // position order.
          portraitFirst[m] = i;
          portraitSecond[m] = j;
          landscapeFirst[m] = k;
          landscapeSecond[m] = l;
          ++m;
        }
  return 0;
}

namespace {

// The profile and strong edges of one direction for one skew candidate.
struct Direction {
  int maxBlack = 0;
  double deviation = 0.0;
  // Set by the sizing pass, then used as the length of `constants` and `positions`.
  int strongEdges = 0;
  double contrast = 0.0;
  int lines = 0;
  // The three buffers are allocated only when there is at least one line and one strong edge;
  // otherwise strongEdges is 0 and they stay unallocated.
  AnalysisBuffer<ZUDEVODUV_PROJ> profile;
  AnalysisBuffer<double> constants;
  AnalysisBuffer<int> positions;
};

// Runs the sizing pass, allocates by its counts, then runs the statistics pass on the same map and
// tilt.
int BuildDirection(ZudevoduvAnalysis& a, bool portrait, unsigned char* map, int width, int height, double t,
                   int candidate, Direction& d) {
  int status = portrait ? a.ZudevoduvObtainPortraitProjArraySizes(width, height, map, t, d.maxBlack, d.deviation,
                                                                  d.strongEdges, d.contrast, d.lines, candidate)
                        : a.ZudevoduvObtainLandscapeProjArraySizes(width, height, map, t, d.maxBlack, d.deviation,
                                                                   d.strongEdges, d.contrast, d.lines, candidate);
  if (status < 0) return status;
  // Nothing to record is no error: this direction just offers no edges, and the other one can
  // still supply border candidates.
  if (d.lines < 1 || d.strongEdges < 1) {
    d.strongEdges = 0;
    return 0;
  }
  d.profile = MakeAnalysisBuffer<ZUDEVODUV_PROJ>(d.lines);
  d.constants = MakeAnalysisBuffer<double>(d.strongEdges);
  d.positions = MakeAnalysisBuffer<int>(d.strongEdges);
  if (!d.profile || !d.constants || !d.positions) return -1;
  std::memset(d.profile.get(), 0, sizeof(ZUDEVODUV_PROJ) * d.lines);
  // Position -1 marks an unset edge. If the second pass returns early, the rectangle code rejects
  // these entries as invalid lines.
  for (int j = 0; j < d.strongEdges; ++j) d.constants[j] = 0.0, d.positions[j] = -1;
  status = portrait ? a.ZudevoduvObtainPortraitProjectionProfileStatistics(
                          width, height, map, t, d.maxBlack, d.deviation, d.strongEdges, d.contrast,
                          d.constants.get(), d.positions.get(), d.profile.get(), d.lines, candidate)
                    : a.ZudevoduvObtainLandscapeProjectionProfileStatistics(
                          width, height, map, t, d.maxBlack, d.deviation, d.strongEdges, d.contrast,
                          d.constants.get(), d.positions.get(), d.profile.get(), d.lines, candidate);
  return status;
}

int RectangleCandidates(ZudevoduvAnalysis& a, Direction& p, Direction& l, double skew, bool& standardSeen) {
  const int C = p.strongEdges, L = l.strongEdges;
  if (C < 2 || L < 2) return 0;
  // Must equal the count computed in ZudevoduvAssignIndicesToRectangularCandidates, or the index
  // arrays stay unfilled. Ten edges each way give 45 * 45 = 2025 rectangles.
  const long long n = static_cast<long long>(C) * (C - 1) * L * (L - 1) / 4;
  if (n < 1) return 0;
  AnalysisBuffer<int> lf = MakeAnalysisBuffer<int>(n), ls = MakeAnalysisBuffer<int>(n);
  AnalysisBuffer<int> pf = MakeAnalysisBuffer<int>(n), ps = MakeAnalysisBuffer<int>(n);
  AnalysisBuffer<double> widths = MakeAnalysisBuffer<double>(n), heights = MakeAnalysisBuffer<double>(n);
  AnalysisBuffer<double> areas = MakeAnalysisBuffer<double>(n), shares = MakeAnalysisBuffer<double>(n);
  if (!lf || !ls || !pf || !ps || !widths || !heights || !areas || !shares) return -1;
  const int count = static_cast<int>(n);
  for (int m = 0; m < count; ++m) widths[m] = heights[m] = areas[m] = shares[m] = 0.0;
  a.ZudevoduvAssignIndicesToRectangularCandidates(C, L, count, lf.get(), ls.get(), pf.get(), ps.get());
  double minCost = 1.8;
  // The required cost comes first, since the scoring call compares each rectangle with it. This
  // call may also set standardSeen for the skews that follow.
  int status = a.ZudevoduvDetermineMinimumRequiredCostForRectangularCandidates(
      C, L, p.positions.get(), l.positions.get(), p.profile.get(), p.lines, l.profile.get(), l.lines, minCost,
      standardSeen, false);
  if (status < 0) return status;
  return a.ZudevoduvGenerateStatisticsForRectangularCandidates(
      C, L, count, lf.get(), ls.get(), pf.get(), ps.get(), p.positions.get(), l.positions.get(), p.profile.get(),
      p.lines, l.profile.get(), l.lines, widths.get(), heights.get(), areas.get(), shares.get(), skew,
      p.constants.get(), l.constants.get(), minCost);
}

// Unlike RectangleCandidates this needs no pair of edges: the image border can supply the missing
// sides, so a direction may have no edges at all.
int ExtraCandidates(ZudevoduvAnalysis& a, Direction& p, Direction& l, bool& standardSeen) {
  double minCost = 1.8;
  int status = a.ZudevoduvDetermineMinimumRequiredCostForRectangularCandidates(
      p.strongEdges, l.strongEdges, p.positions.get(), l.positions.get(), p.profile.get(), p.lines, l.profile.get(),
      l.lines, minCost, standardSeen, true);
  if (status < 0) return status;
  int added = 0, first = 0, end = 0;
  return a.ZudevoduvGenerateStatisticsForExtraRectangularCandidates(
      p.strongEdges, l.strongEdges, p.positions.get(), l.positions.get(), p.profile.get(), p.lines, l.profile.get(),
      l.lines, added, first, end, minCost);
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvPerformIterativeProjectionProfiles(double* skews, double* /*weights*/, int count,
                                                                   unsigned char* map, int width, int height) {
  if (skews == nullptr || map == nullptr || count < 1 || width < 1 || height < 1) return 0;
  // Index of the skew closest to zero, the first one on a tie.
  int c0 = 0;
  for (int c = 1; c < count; ++c)
    if (std::fabs(skews[c]) < std::fabs(skews[c0])) c0 = c;
  // Both flags live across the loop: standardSeen fixes the required cost for later skews,
  // extraDone lets the border candidates run once.
  bool standardSeen = false, extraDone = false;
  // The index doubles as the candidate's rank and lowers the strong edge allowance for later
  // skews, so the order of `skews` matters.
  for (int c = 0; c < count; ++c) {
    const double t = std::tan(skews[c]);
    Direction portrait, landscape;
    // Each step runs only if the one before did not fail, so a failure reaches the check at the
    // bottom unchanged.
    int status = BuildDirection(*this, true, map, width, height, t, c, portrait);
    if (status >= 0) status = BuildDirection(*this, false, map, width, height, t, c, landscape);
    if (status >= 0) status = RectangleCandidates(*this, portrait, landscape, skews[c], standardSeen);
    // The border candidates, once, for the skew nearest upright.
    if (status >= 0 && std::fabs(skews[c]) <= 0.010471975511966667 && c == c0 && !extraDone) {
      // If even the nearest skew is more than about 0.0105 radians from zero, this point isn't
      // reached and no border candidates are tried.
      extraDone = true;
      status = ExtraCandidates(*this, portrait, landscape, standardSeen);
    }
    if (status < 0) {
      // The failure is kept in the object as well as returned. Regions added for earlier skews
      // stay in the list.
      m_status = status;
      return status;
    }
  }
  return 0;
}
