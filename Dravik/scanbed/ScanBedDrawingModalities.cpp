// The black-and-white modality of the regions and the clean-up of rules:
// short rules that only sit at the edge of the page content, or stand free
// on a clean background, become junk; every region but a rule is then
// judged black-and-white or not from the peak structure of its gray (and,
// on colour input, red, green and blue) histograms, and a drawing in thin
// strokes of the text's ink also from its gray two-peak share weighed by
// how little of its box it fills.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/scanbed/ScanBedStrokeInk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::PixelAt;
using scanbed_detail::StrokesOfTheTextsInk;
using scanbed_detail::TextInk;

namespace {

bool IsRule(const ScanBedRegion& r) { return r.regionType == DRAWING && r.blackAndWhite == 2; }

// Votes for one or two narrow peaks that hold most of the population.
int PeakLocationVotes(const ScanBedAnalysis::HistogramPeakAnalysis& r, int nbins) {
  const PEAK* peaks = r.peaks.get();
  const int npeaks = r.npeaks, count = r.significant;
  const double m7 = r.m[6];
  if ((count != 1 && count != 2) || m7 >= 0.8 || peaks == nullptr) return 0;
  int width = 0;
  if (count == 1) {
    for (int k = 0; k < npeaks; ++k)
      if (peaks[k].significant != 0) {
        width = peaks[k].n_bins;
        break;
      }
  } else {
    for (int k = 0; k < std::min(npeaks, 2); ++k) width += peaks[k].n_bins;
  }
  const double inner = width > 0 ? m7 / width : m7;
  const double outer = nbins - width > 0 ? (1.0 - m7) / (nbins - width) : 1.0 - m7;
  const double ratio = outer > 0.0 ? inner / outer : 0.0;
  const double x = m7 + (ratio >= 25.0 ? ratio / 25.0 * 0.025 : 0.0);
  static constexpr double kOne[4] = {0.8, 0.825, 0.875, 0.95};
  static constexpr double kTwo[4] = {0.8, 0.85, 0.9, 0.975};
  const double* thresholds = count == 1 ? kOne : kTwo;
  int votes = 0;
  for (int k = 0; k < 4; ++k)
    if (x >= thresholds[k]) ++votes;
  return votes;
}

// The mean length of a region's runs down its columns, in pixels (0 for a
// region without segments); -1 when memory runs out.
double MeanColumnRun(const ScanBedRegion& region, int rows) {
  const int w = region.xMax - region.xMin, y0 = std::max(region.yMin, 0), y1 = std::min(region.yMax, rows);
  if (w <= 0 || y1 <= y0 || region.scanLineRowEnds == nullptr || region.scanLineXValues == nullptr) return 0.0;
  AnalysisBuffer<unsigned char> above = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w));
  AnalysisBuffer<unsigned char> here = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w));
  if (!above || !here) return -1.0;
  std::fill(above.get(), above.get() + w, 0);
  long long pixels = 0, runs = 0;
  for (int y = y0; y < y1; ++y) {
    std::fill(here.get(), here.get() + w, 0);
    const int begin = y == 0 ? 0 : region.scanLineRowEnds[y - 1];
    for (int k = begin; k + 1 < region.scanLineRowEnds[y]; k += 2)
      for (int x = std::max(region.scanLineXValues[k], region.xMin); x < std::min(region.scanLineXValues[k + 1], region.xMax);
           ++x)
        here[x - region.xMin] = 1;
    for (int x = 0; x < w; ++x) {
      pixels += here[x];
      runs += here[x] != 0 && above[x] == 0;
    }
    std::swap(above, here);
  }
  return runs > 0 ? static_cast<double>(pixels) / static_cast<double>(runs) : 0.0;
}

// Whether a region is drawn in thin strokes: it fills less than 0.64 of its
// box and its runs, along its rows or down its columns whichever are the
// shorter on average, run at most half an inch (r pixels an inch); a long
// line across the box is thin across it. Its gray two-peak share m7 is then
// weighed: divided by its fill (runs up to a quarter inch) or by the root
// of its fill, capped at 1. Strokes a pixel or two wide at the scan
// resolution are all blends of ink and paper, so their own pixels hold no
// two clear peaks; the weighing measures the share over the area the
// strokes span instead. -1 when memory runs out.
int ThinStrokeWeighedShare(const ScanBedRegion& region, double m7, int r, int rows, bool& thin, double& weighed) {
  thin = false;
  const double size = region.sizeInPixels;
  const double area = static_cast<double>(region.xMax - region.xMin) * static_cast<double>(region.yMax - region.yMin);
  const double fill = area > 0 ? size / area : 0.0;
  if (fill >= 0.64 || r <= 0) return 0;
  double meanRun = region.scanLineXCount > 0 ? size / (0.5 * region.scanLineXCount) : size;
  const double down = MeanColumnRun(region, rows);
  if (down < 0.0) return -1;
  if (down > 0.0) meanRun = std::min(meanRun, down);
  const double inches = meanRun / r;
  if (inches > 0.5) return 0;
  const double divisor = inches <= 0.25 ? fill : std::sqrt(fill);
  weighed = divisor < 0.000001 ? 1.0 : std::min(m7 / divisor, 1.0);
  thin = true;
  return 0;
}

// The two-peak share that a region of 3 ... 9 significant peaks must reach
// for a vote.
constexpr double kManyPeaksShare[7] = {0.825, 0.85, 0.875, 0.9, 0.925, 0.95, 0.975};

// Overhangs of the content regions past one side of a rule.
struct Overhangs {
  int number = 0, sum = 0, largest = 0;
  void Add(int v) {
    ++number;
    sum += v;
    largest = std::max(largest, v);
  }
  bool Slight(int far, int mean) const { return number >= 1 && largest <= far && sum / number <= mean; }
};

}  // namespace

int ScanBedAnalysis::FindCartoon() { return 0; }

int ScanBedAnalysis::DeterminePeakLocationDependentModalityVotes(int* histogram, int nbins, int total, double& m1,
                                                                 double& m2, double& m3, double& m4, double& m5,
                                                                 double& m6, double& m7, int& count, int& votes) {
  HistogramPeakAnalysis r;
  const int result = AnalyseHistogramPeaks(false, histogram, nbins, total, r);
  if (result != 0 || !r.analysed) return result;
  m1 = r.m[0], m2 = r.m[1], m3 = r.m[2], m4 = r.m[3], m5 = r.m[4], m6 = r.m[5], m7 = r.m[6];
  count = r.significant;
  votes = PeakLocationVotes(r, nbins);
  return 0;
}

int ScanBedAnalysis::ComputeEdgeParametersForRegionWithRespectToItsBackground(int regionIndex, int backgroundIndex,
                                                                             double& meanDistance, int& maxDistance,
                                                                             int band, double& withinBand,
                                                                             double& reached) {
  const int farAway = columns + rows - 2;
  meanDistance = farAway;
  maxDistance = farAway;
  withinBand = reached = 0.0;
  if (regions == nullptr || regionIndex < 0 || regionIndex >= regionCount || backgroundIndex < 0 ||
      backgroundIndex >= regionCount || regions[regionIndex] == nullptr || regions[backgroundIndex] == nullptr)
    return 0;
  const ScanBedRegion& r = *regions[regionIndex];
  const ScanBedRegion& b = *regions[backgroundIndex];
  const int x0 = std::max(r.xMin - band, 0), x1 = std::min(r.xMax + band, columns);
  const int y0 = std::max(r.yMin - band, 0), y1 = std::min(r.yMax + band, rows);
  const int W = x1 - x0, H = y1 - y0;
  if (W <= 0 || H <= 0) return 0;
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(W) * H);
  if (pad == nullptr) return status = -1;
  unsigned char* p = pad.get();
  std::fill(p, p + static_cast<std::size_t>(W) * H, clearLabel);
  // Mark: the region; data: the region on its background; third label:
  // the background alone.
  ForEachClippedSegment(r.scanLineRowEnds, r.scanLineXValues, y0, y1, x0, x1, [&](int y, int s, int e) {
    std::fill(p + PixelAt(s - x0, y - y0, W), p + PixelAt(e - x0, y - y0, W), secondLabel);
  });
  ForEachClippedSegment(b.scanLineRowEnds, b.scanLineXValues, y0, y1, x0, x1, [&](int y, int s, int e) {
    for (int x = s; x < e; ++x) {
      unsigned char& v = p[PixelAt(x - x0, y - y0, W)];
      v = v == secondLabel ? dataLabel : v == clearLabel ? thirdLabel : v;
    }
  });

  const int sx = W > 40 ? W / 40 + 1 : 1, sy = H > 40 ? H / 40 + 1 : 1;
  const bool leftBorder = x0 == 0, rightBorder = x1 == columns, topBorder = y0 == 0, bottomBorder = y1 == rows;
  maxDistance = 0;
  int samples = 0, reachedSamples = 0, within = 0;
  double sum = 0.0;
  for (int y = 0; y < H; y += sy)
    for (int x = 0; x < W; x += sx) {
      const unsigned char v = p[PixelAt(x, y, W)];
      if (v != dataLabel && v != secondLabel) continue;
      ++samples;
      const bool data = v == dataLabel;
      auto opposite = [&](int xx, int yy) {
        const unsigned char o = p[PixelAt(xx, yy, W)];
        return data ? (o == clearLabel || o == secondLabel) : (o == dataLabel || o == thirdLabel);
      };
      // The nearest pixel of the opposite kind along the row or the column.
      int distance = -1;
      const int reach = std::max(W, H);
      for (int d = 1; d < reach && distance < 0; ++d)
        if ((x - d >= 0 && opposite(x - d, y)) || (x + d < W && opposite(x + d, y)) ||
            (y - d >= 0 && opposite(x, y - d)) || (y + d < H && opposite(x, y + d)))
          distance = d;
      if (data) {
        // The bed's border ends the region's ground as well.
        auto cap = [&](bool border, int d) {
          if (border && (distance < 0 || d < distance)) distance = d;
        };
        cap(leftBorder, x);
        cap(rightBorder, W - x);
        cap(topBorder, y);
        cap(bottomBorder, H - y);
      }
      if (distance < 0) continue;
      ++reachedSamples;
      sum += distance;
      maxDistance = std::max(maxDistance, distance);
      if (distance <= band) ++within;
    }
  if (samples > 0) reached = static_cast<double>(reachedSamples) / samples;
  if (reachedSamples > 0) {
    meanDistance = sum / reachedSamples;
    withinBand = static_cast<double>(within) / reachedSamples;
  } else {
    maxDistance = farAway;
  }
  return 0;
}

int ScanBedAnalysis::AssignDrawingRegionModalities() {
  if (regions == nullptr || regionCount <= 0) return 0;
  const int n = regionCount;
  const int r = (xResolution + yResolution + 1) / 2;
  const int far = std::max(1, RoundedValue(0.2 * r)), mean = std::max(1, RoundedValue(0.1 * r));
  const int k = RoundedValue(r * 0.02666666666666667);
  const int band = k <= 0 ? 3 : 2 * k + 1;

  // Content: visible regions that are neither background, junk nor rules.
  AnalysisBuffer<int> content = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  if (content == nullptr) return status = -1;
  bool anyContent = false;
  for (int j = 0; j < n; ++j) {
    const ScanBedRegion* o = regions[j];
    content[j] = o != nullptr && o->hidden == 0 && o->regionType != BACKGROUND && o->regionType != JUNK && !IsRule(*o);
    anyContent = anyContent || content[j] != 0;
  }

  for (int i = 0; anyContent && i < n; ++i) {
    ScanBedRegion* rule = regions[i];
    if (rule == nullptr || !IsRule(*rule)) continue;
    Overhangs left, right, top, bottom;
    for (int j = 0; j < n; ++j) {
      if (content[j] == 0) continue;
      const ScanBedRegion& o = *regions[j];
      if (o.xMin < rule->xMin) left.Add(rule->xMin - o.xMin);
      if (o.xMax > rule->xMax) right.Add(o.xMax - rule->xMax);
      if (o.yMin < rule->yMin) top.Add(rule->yMin - o.yMin);
      if (o.yMax > rule->yMax) bottom.Add(o.yMax - rule->yMax);
    }
    const int w = rule->xMax - rule->xMin, h = rule->yMax - rule->yMin;
    const bool vertical = w < h;
    Overhangs& before = vertical ? left : top;
    Overhangs& after = vertical ? right : bottom;

    if (before.number > 0 && after.number > 0) {
      // Slight overhangs on a side do not make it content.
      if (before.Slight(far, mean)) before = Overhangs{};
      if (after.Slight(far, mean)) after = Overhangs{};
      if (before.number > 0 && after.number > 0) continue;
      const int b = rule->parentRegionIndex;
      if (b < 0 || b >= n) continue;
      double meanDistance = 0.0, withinBand = 0.0, reached = 0.0;
      int maxDistance = 0;
      status = ComputeEdgeParametersForRegionWithRespectToItsBackground(i, b, meanDistance, maxDistance, band,
                                                                        withinBand, reached);
      if (status == -1) return -1;
      if (!(reached >= 0.75 && meanDistance <= band && withinBand >= 0.4)) continue;
    }

    // Length: a long rule, or one of two inches with text beside it, stays.
    if (r <= 0) continue;
    const int length = vertical ? h : w;
    const double inches = static_cast<double>(length) / r;
    const int halfBed = RoundedValue(0.5 * (vertical ? rows : columns));
    if (inches >= 1.0 && length >= halfBed) continue;
    if (inches >= 2.0 && rule->fontSize > 4) continue;
    status = FormCompositeRegionFromASingleRegion(i, 0.05, JUNK);
    if (status == -1) return -1;
    rule->regionType = JUNK;
  }

  if (bitsPerPixel != 8 && bitsPerPixel != 24) return 0;
  const bool colour = bitsPerPixel == 24;
  TextInk textInk;
  for (int i = 0; i < n; ++i) {
    ScanBedRegion* region = regions[i];
    if (region == nullptr || region->blackAndWhite == 2) continue;
    if (region->histogramBins == 0 || region->grayHistogram == nullptr) {
      status = region->GenerateHistograms(grayPlane, redPlane, greenPlane, bluePlane, columns, rows, bitsPerPixel);
      if (status == -1) return -1;
    }
    const bool built = region->histogramBins != 0;
    int32_t* histograms[4] = {region->grayHistogram, region->redHistogram, region->greenHistogram,
                              region->blueHistogram};
    const int channels = colour ? 4 : 1;
    int votes[4] = {}, grayCount = 0;
    double grayShare = 0.0;
    for (int c = 0; c < channels; ++c) {
      HistogramPeakAnalysis r;
      status = AnalyseHistogramPeaks(false, built ? histograms[c] : nullptr, 256, region->sizeInPixels, r);
      if (status == -1) return -1;
      // A histogram too small to analyse is judged with zeros.
      const double* m = r.m;
      const int significant = r.analysed ? r.significant : 0;
      if (c == 0) grayCount = significant, grayShare = r.analysed ? m[6] : 0.0;
      int v = grayCount <= 2 && r.analysed ? PeakLocationVotes(r, 256) : 0;
      if (significant <= 2) {
        v += (m[6] >= 0.8 ? 1 : 0) + (m[0] >= 0.8 ? 1 : 0);
      } else {
        v += m[0] >= 0.8 ? 1 : 0;
        if (significant <= 9 && m[6] >= kManyPeaksShare[significant - 3]) ++v;
      }
      votes[c] = v;
    }
    if (!colour) {
      region->blackAndWhite = votes[0] + region->textLineCount > 2 || votes[0] > 1 ? 1 : 0;
    } else {
      const int sum = votes[0] + votes[1] + votes[2] + votes[3] + region->textLineCount;
      if (sum <= 7)
        region->blackAndWhite = 0;
      else if (votes[0] > 2 || votes[1] > 2 || votes[2] > 2 || votes[3] > 2)
        region->blackAndWhite = 1;
    }
    // A drawing in thin strokes, with no line of text found in it, that the
    // votes leave gray is black-and-white when its weighed gray two-peak
    // share reaches 0.7 and its foreground fills at most half its box: the
    // rule and the gate the modality is judged by once the regions are
    // shaped. The weighing stands for strokes that blend black ink with the
    // paper, so the rule holds only for strokes of the text's ink: the
    // darkest hundredth of the drawing's pixels reaches the darkest
    // twentieth of the text's in every channel. A pencil sketch in grays, or
    // line art whose darkest strokes are coloured, stays as the votes left
    // it.
    double weighed = 0.0;
    bool thin = false;
    if (region->regionType == DRAWING && region->blackAndWhite == 0 && region->textLineCount == 0 && built &&
        ThinStrokeWeighedShare(*region, grayShare, r, rows, thin, weighed) == -1)
      return status = -1;
    if (thin && weighed >= 0.7) {
      int foreground = 0, backgrounds = 0;
      if ((status = CalculateNumberOfForegroundPixels(i, foreground, backgrounds)) == -1) return -1;
      const double area =
          static_cast<double>(region->xMax - region->xMin) * static_cast<double>(region->yMax - region->yMin);
      bool ink = false;
      if ((status = StrokesOfTheTextsInk(*this, *region, textInk, ink)) == -1) return -1;
      if (area > 0 && foreground <= 0.5 * area && ink) region->blackAndWhite = 1;
    }
  }
  return status = 0;
}
