// The photo finder: for every region that is neither bilevel nor a
// background, the peak structure of its gray histogram weighs junk, text,
// photo, drawing and the four graphic types; on colour input the
// channel-difference histograms, a test for two populations of neighbouring
// gray differences, the region's size and the concentration of its pixels
// add to the weights and decide whether the region is in colour; the share
// of the region off its background band leans away from text. The weights
// become one probability set added to the region.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedColorMeasures.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::PixelAt;

namespace {

// Scores each eligible region by adding up small integer-like weights and dividing them by their
// sum at the end. FindPhoto selects the regions and owns the scratch buffer for the channel
// differences; ScorePhotoRegion does the scoring. The order of its steps matters, because later
// ones compare the photo and drawing weights reached so far and may reverse their order. A region
// left to text returns early and gets no score set, and allocation or analysis failures come back
// as -1.
constexpr double kTiny = 0.000001;

// The eight weights of the photo finder; the four graphic types share K.
struct PhotoWeights {
  double J = 0, X = 0, Ph = 0, Dr = 0, K = 0;
  // Set when the base weights already favour drawing clearly; ScorePhotoRegion then skips its
  // general bonus, which would lean towards photo.
  bool strongDrawing = false;
  void Set(double jxk, double ph, double dr, bool strong) {
    J = X = K = jxk;
    Ph = ph;
    Dr = dr;
    strongDrawing = strong;
  }
};

// The base weights from the peak fraction m1, the tail sum m5, the peak
// count N and the area in square inches.
PhotoWeights BaseWeights(double m1, double m5, int N, double area) {
  PhotoWeights w;
  if (m1 >= 0.85) {
    w.Set(1, 1, 6, true);
  } else if (m1 >= 0.80) {
    // With m1 = 0.82 and three peaks, a tail sum of 0.10 gives drawing 5 against 1, while 0.12
    // leaves all weights equal.
    if (N >= 2 && m5 <= 0.11) w.Set(1, 1, 5, true);
    else w.Set(1, 1, 1, false);
  } else if (m1 >= 0.75) {
    // Above 12 square inches the drawing case is not considered, and photo gains more the lower m1
    // falls, from 2 here to 4 in the last band.
    if (area > 12) w.Set(1, 2, 1, false);
    else if ((N >= 2 && N <= 4 && m5 <= 0.09) || (N >= 5 && m5 <= 0.07)) w.Set(1, 1, 5, true);
    else w.Set(1, 1, 1, false);
  } else if (m1 >= 0.70) {
    if (area > 12) w.Set(1, 3, 1, false);
    else if (N >= 2 && m5 <= 0.07) w.Set(1, 1, 3, true);
    else w.Set(1, 1, 1, false);
  } else if (m1 >= 0.60) {
    if (area > 12) w.Set(1, 4, 1, false);
    else if ((N == 2 || N == 3) && m5 <= 0.06) w.Set(1, 1, 2, true);
    else w.Set(1, 1, 1, false);
  } else {
    // All zero is fine here, because strongDrawing is false and the caller then adds at least 1 to
    // each weight.
    w.Set(0, 0, 0, false);
  }
  return w;
}

// Statistics of one histogram for the two-population test.
struct DifferenceShape {
  double c = 0.0, q = 0.0, f = 0.0;
};

// Measures how far the differences split into a low and a high group. Without pairs all three
// values stay 0.
DifferenceShape ShapeOfDifferences(int* h, int pairs) {
  DifferenceShape d;
  int mean = 0, spread = 0, median = 0, mode = 0;
  ScanBedAnalysis::CalculateHistogramStatistics(h, mean, spread, median, mode, 256, pairs);
  auto weightedMean = [&](int from, int to) {
    double sum = 0.0, count = 0.0;
    for (int v = std::max(from, 0); v <= std::min(to, 255); ++v) sum += static_cast<double>(v) * h[v], count += h[v];
    return count > 0.0 ? sum / count : 0.0;
  };
  const double lowMean = weightedMean(0, mean), highMean = weightedMean(mean + 1, 255);
  // One percent of the pairs, at least one, is cut from each end so that stray values do not
  // stretch the range.
  const int p = std::max(1, pairs / 100);
  int pLow = 256, pHigh = 0;
  for (int v = 0, run = 0; v < 256; ++v)
    if ((run += h[v]) >= p) {
      pLow = v;
      break;
    }
  for (int v = 255, run = 0; v >= 0; --v)
    if ((run += h[v]) >= p) {
      pHigh = v + 1;
      break;
    }
  // The distance between the two group means, relative to the trimmed range: means of 5 and 85
  // within 0 ... 100 give 0.8.
  d.c = pLow < pHigh ? (highMean - lowMean) / (pHigh - pLow) : 0.0;
  d.q = mean >= 1 ? static_cast<double>(spread) / mean : 0.0;
  if (pairs >= 1) {
    // Bins 0 ... 3 count twice: once alone, once among bins 0 ... 7.
    double first4 = 0.0, next4 = 0.0;
    for (int v = 0; v < 8; ++v) (v < 4 ? first4 : next4) += h[v];
    // Runs from 0 to 2: all pairs in bins 0 ... 3 give 2, all in bins 4 ... 7 give 1.
    d.f = (2 * first4 + next4) / pairs;
  }
  return d;
}

}  // namespace

// Adds the region's pixels to whatever the arrays hold, so the caller clears them first. Each
// needs 511 bins, because differences of -255 ... 255 are shifted by 255. A pixel of 200, 180, 100
// raises bins 275, 335 and 155; a pure gray one raises bin 255 in all three.
int ScanBedAnalysis::GenerateSubtractionHistograms(unsigned char* red, unsigned char* green, unsigned char* blue,
                                                   int* rg, int* gb, int* br, int regionIndex) {
  if (columns < 1 || rows < 1 || bitsPerPixel != 24 || red == nullptr || green == nullptr || blue == nullptr ||
      rg == nullptr || gb == nullptr || br == nullptr || regions == nullptr || regionIndex < 0 ||
      regionIndex >= regionCount || regions[regionIndex] == nullptr)
    return 0;
  const ScanBedRegion& r = *regions[regionIndex];
  ForEachClippedSegment(r.scanLineRowEnds, r.scanLineXValues, 0, rows, 0, columns, [&](int y, int s, int e) {
    for (std::size_t k = PixelAt(s, y, columns); k < PixelAt(e, y, columns); ++k) {
      ++rg[red[k] - green[k] + 255];
      ++gb[green[k] - blue[k] + 255];
      ++br[blue[k] - red[k] + 255];
    }
  });
  return 0;
}

// Gives 0 to 5 votes for two populations of differences between neighbouring gray values. When the
// input is unusable, votes keeps the caller's value.
int ScanBedAnalysis::CalculateBiomodalityOfIntensityDifferences(int regionIndex, int& votes) {
  if ((bitsPerPixel != 8 && bitsPerPixel != 24) || grayPlane == nullptr || regions == nullptr || regionIndex < 0 ||
      regionIndex >= regionCount || regions[regionIndex] == nullptr)
    return 0;
  const ScanBedRegion& r = *regions[regionIndex];
  const int x0 = std::max(r.xMin, 0), x1 = std::min(r.xMax, columns);
  const int y0 = std::max(r.yMin, 0), y1 = std::min(r.yMax, rows);
  if (x0 >= x1 || y0 >= y1) return 0;
  const int W = x1 - x0, H = y1 - y0;
  // The mask covers the clipped bounding box and marks the region's own pixels, so that no
  // difference is taken across the region's border.
  AnalysisBuffer<unsigned char> mask = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(W) * H);
  AnalysisBuffer<int> histograms = MakeAnalysisBuffer<int>(3 * 256);
  if (mask == nullptr || histograms == nullptr) return status = -1;
  std::fill(mask.get(), mask.get() + static_cast<std::size_t>(W) * H, 0);
  ForEachClippedSegment(r.scanLineRowEnds, r.scanLineXValues, y0, y1, x0, x1, [&](int y, int s, int e) {
    std::fill(mask.get() + PixelAt(s - x0, y - y0, W), mask.get() + PixelAt(e - x0, y - y0, W), 1);
  });
  auto masked = [&](int x, int y) { return mask[PixelAt(x - x0, y - y0, W)] != 0; };
  auto grayAt = [&](int x, int y) { return static_cast<int>(grayPlane[PixelAt(x, y, columns)]); };

  DifferenceShape shape[3];
  // The step grows from 1 to 3 pixels, and each step has its own histogram.
  for (int s = 1; s <= 3; ++s) {
    int* h = histograms.get() + (s - 1) * 256;
    std::fill(h, h + 256, 0);
    int pairs = 0;
    for (int y = y0; y < y1; y += s) {
      ForEachClippedSegment(r.scanLineRowEnds, r.scanLineXValues, y, y + 1, x0, x1, [&](int, int a, int e) {
        for (int x = a; x < e; x += s) {
          const int v = grayAt(x, y);
          // Looking only back in y and forward in x counts each pair once. The bounds tests come
          // first because the mask has no cells outside the box.
          if (y - s >= y0 && masked(x, y - s)) ++h[std::abs(v - grayAt(x, y - s))], ++pairs;
          if (x + s < x1 && masked(x + s, y)) ++h[std::abs(v - grayAt(x + s, y))], ++pairs;
        }
      });
    }
    shape[s - 1] = ShapeOfDifferences(h, pairs);
  }
  const double c1 = shape[0].c, c2 = shape[1].c, c3 = shape[2].c;
  // Looks for a split that widens with the step or is large overall. With c1 = 0.3, c2 = 0.5 and
  // c3 = 0.6 the growth is 0.5, which gives one vote; c2 and c3 add one each below, making 3.
  votes = c2 + c3 - 2 * c1 >= 0.3 || c1 + c2 + c3 >= 1.5 ? 1 : 0;
  bool flat = true;
  // This vote needs all three steps to have mostly tiny differences and a spread well above the
  // mean.
  for (const DifferenceShape& d : shape) flat = flat && d.f >= 1.3 && d.q >= 1.645;
  if (flat) ++votes;
  votes += (c1 >= 0.45 ? 1 : 0) + (c2 >= 0.5 ? 1 : 0) + (c3 >= 0.55 ? 1 : 0);
  return 0;
}

// A clear sigma decides alone; between 19 and 45 the channel gap decides, and between 14 and 30 of
// that the last gap does. Values 30, 20 and 42 count as colour, 30, 20 and 41 do not.
bool ScanBedAnalysis::IsColourFromChannelDifferences(int sigma, int channelMeanGap, int differenceMeanGap) {
  if (sigma <= 19) return false;
  if (sigma > 45) return true;
  if (channelMeanGap <= 14) return false;
  if (channelMeanGap > 30) return true;
  return differenceMeanGap > 41;
}

// Each result lies between 1 and 5. S1 = 0.82 with S5 = 0.10 gives drawing 5 and photo 1; with
// many peaks drawing stays at 1.
void ScanBedAnalysis::ColourRegionVotes(double S1, double S5, bool manyPeaks, int& drawing, int& photo) {
  drawing = manyPeaks ? 1 : 1 + (S1 > 0.675 ? 1 : 0) + (S1 > 0.8 ? 1 : 0) + (S5 < 0.205 ? 1 : 0) + (S5 < 0.11 ? 1 : 0);
  photo = 1 + (S1 <= 0.675 ? 1 : 0) + (S1 < 0.56 ? 1 : 0) + (S5 >= 0.205 ? 1 : 0) + (S5 > 0.27 ? 1 : 0);
}

// Relies on the caller for a valid index and a non-null region. The differences buffer is used on
// colour input only and may be null otherwise.
int ScanBedAnalysis::ScorePhotoRegion(int index, int* differences) {
  ScanBedRegion& region = *regions[index];
  const int r = std::max(1, (xResolution + yResolution + 1) / 2);
  const int size = region.sizeInPixels;
  const double area = size / (static_cast<double>(r) * r);
  const int w = region.xMax - region.xMin, h = region.yMax - region.yMin;
  const bool colourInput = bitsPerPixel == 24;

  // A single text line that text already claims is left alone when it is
  // long along its reading direction, or large, sparse and concentrated.
  if (region.textLineCount == 1) {
    const double T = region.textPValue, P = region.photoPValue, D = region.drawingPValue;
    const bool textLeads = T > P && T > D;
    const double other = std::max(P, D);
    if (region.fontSize >= 6 && region.fontSize <= 18) {
      const int along = region.orientation % 180 == 0 ? w : h, across = region.orientation % 180 == 0 ? h : w;
      double E = across > 0 ? static_cast<double>(along) / across : 0.0;
      if (textLeads) E *= other > kTiny ? T / other : T > kTiny ? 2.0 : 1.0;
      if (E >= 4.0) return 0;
    }
    if (region.fontSize >= 18 && area < 0.1 && textLeads) {
      // With neither photo nor drawing above nothing, text leads by a
      // factor of 2, whatever its own value.
      double F = other > kTiny ? T / other : 2.0;
      // Box area over pixel count grows for sparse regions, and the next factor grows as the area
      // shrinks: 1.5 from text, 1.5 from the box and 0.1 / 0.05 = 2 make 4.5, past the limit of 4.
      if (size > 0) F *= static_cast<double>(w) * h / size;
      if (area >= kTiny) F *= 0.1 / area;
      if (F >= 4.0) {
        if (EnsureRegionHistograms(region) == -1) return -1;
        if (region.histogramBins != 0) {
          double m[7] = {};
          int count = 0;
          status = PerformHistogramAnalysis(region.grayHistogram, 256, size, m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                                            count);
          if (status == -1) return -1;
          // The measures so far are not enough alone; the gray histogram must be concentrated as
          // well.
          if (m[0] >= 0.8) return 0;
        }
      }
    }
  }

  double p[kRegionTypeCount] = {};
  if (EnsureRegionHistograms(region) == -1) return -1;
  // Without a histogram the all-zero set is still handed to AddScoreSet.
  if (region.histogramBins == 0 || region.grayHistogram == nullptr) return AddScoreSet(region, p);

  double m[7] = {};
  int N = 0;
  status = PerformHistogramAnalysis(region.grayHistogram, 256, size, m[0], m[1], m[2], m[3], m[4], m[5], m[6], N);
  if (status == -1) return -1;
  const double m1 = m[0], m3 = m[2], m5 = m[4], m6 = m[5], m7 = m[6];
  PhotoWeights wt = BaseWeights(m1, m5, N, area);
  if (!wt.strongDrawing) {
    wt.J += 1, wt.X += 1, wt.K += 1, wt.Dr += 1, wt.Ph += 2;
    // The steps add up: m1 = 0.5 brings photo 2 more here, m1 = 0.4 brings 4.
    wt.Ph += (m1 < 0.7 ? 1 : 0) + (m1 < 0.6 ? 1 : 0) + (m1 < 0.45 ? 2 : 0);
  }
  // With m6 = 0.62 photo gains 2 and then 3 for the thresholds passed, while the others gain 1.
  if (m6 > 0.4) {
    wt.J += 1, wt.X += 1, wt.K += 1, wt.Dr += 1, wt.Ph += 2;
    for (double at : {0.5, 0.55, 0.6, 0.65})
      if (m6 > at) wt.Ph += 1;
  }

  if (colourInput) {
    int* rg = differences;
    int* gb = differences + 511;
    int* br = differences + 2 * 511;
    // The buffer is shared by all regions, so the counts of the previous one must go first.
    std::fill(differences, differences + 3 * 511, 0);
    GenerateSubtractionHistograms(redPlane, greenPlane, bluePlane, rg, gb, br, index);
    double S1 = 0.0, S5 = 0.0;
    bool manyPeaks = false;
    int* arrays[3] = {rg, gb, br};
    for (int k = 0; k < 3; ++k) {
      double d[6] = {};
      int peaks = 0;
      status = PerformSubtractionHistogramAnalysis(arrays[k], 511, size, d[0], d[1], d[2], d[3], d[4], d[5], peaks);
      if (status == -1) return -1;
      // S1 and S5 are means over the three differences, but a single histogram with more than 8
      // peaks sets manyPeaks.
      S1 += d[0] / 3;
      S5 += d[4] / 3;
      manyPeaks = manyPeaks || peaks > 8;
    }
    scanbed_detail::ColourStatistics stats;
    scanbed_detail::DifferenceStatistics(rg, gb, br, size, stats);
    scanbed_detail::ChannelMeans(region.redHistogram, region.greenHistogram, region.blueHistogram, size, stats);
    const bool colour =
        IsColourFromChannelDifferences(stats.MaxSpread(), stats.MaxChannelMeanGap(), stats.MaxDifferenceMeanGap());
    region.color = colour ? 1 : 0;
    region.colorMeasure = 1;
    if (colour) {
      int vd = 0, vp = 0;
      ColourRegionVotes(S1, S5, manyPeaks, vd, vp);
      wt.J += 1, wt.X += 1, wt.K += 1, wt.Dr += vd, wt.Ph += vp;
    }

    // Two populations of neighbouring differences speak for line art.
    int v = 0;
    // The votes count in full only while photo is level or leads by up to 3. Photo 5 against
    // drawing 3 with three votes ends at 5 against 6.
    if (wt.Dr <= wt.Ph + kTiny && wt.Ph - kTiny - wt.Dr <= 3) {
      if (CalculateBiomodalityOfIntensityDifferences(index, v) == -1) return -1;
      wt.Dr += v;
    } else if (area <= 1.0) {
      if (CalculateBiomodalityOfIntensityDifferences(index, v) == -1) return -1;
      // Outside a close contest only a small region with at least 3 votes is changed.
      if (v >= 3) {
        if (wt.Dr <= wt.Ph + kTiny) {
          wt.Dr = wt.Ph + 1;
        } else {
          // Drawing already leads here. As v is 3 to 5, photo gains at most 2 and drawing at least
          // 3, so the lead widens.
          wt.Ph += 5 - v;
          wt.Dr += v;
        }
      }
    }
    // A very large region goes to photo even on a tie. The next test comes after it and can still
    // turn the result to drawing when the gray values are strongly concentrated.
    if (area >= 15.84 && wt.Ph <= wt.Dr + kTiny) wt.Ph = wt.Dr + 1;
    if (wt.Ph > wt.Dr && m1 + m3 >= 0.98 && ((m1 >= kTiny && m7 / m1 >= 0.9) || m7 >= 0.7)) wt.Dr = wt.Ph + 1;
  }

  // The share of the region off its background band.
  int lo = 0, hi = 256;
  OwnGrayBand(region.backgroundLevel, lo, hi);
  std::int64_t inBand = 0;
  for (int v = lo; v < hi; ++v) inBand += region.grayHistogram[v];
  // An empty region counts as wholly off its background, which also avoids dividing by zero.
  const double Fg = size > 0 ? 1.0 - static_cast<double>(inBand) / size : 1.0;
  // A share of 0.92 passes two thresholds and adds 2 to drawing, junk and photo. Text gets
  // nothing, so its part of the sum shrinks.
  for (double at : {0.8, 0.9, 0.95})
    if (Fg >= at) wt.Dr += 1, wt.J += 1, wt.Ph += 1;
  region.blackAndWhite = N <= 2 ? 1 : 0;

  // K is counted four times because four types receive it, which makes the probabilities add up to
  // 1. Weights of 1 with drawing at 6 sum to 13, giving drawing 6 / 13 and the others 1 / 13 each.
  const double sum = wt.J + wt.X + wt.Ph + wt.Dr + 4 * wt.K;
  if (sum > 0.0) {
    p[JUNK] = wt.J / sum;
    p[TEXT] = wt.X / sum;
    p[PHOTO] = wt.Ph / sum;
    p[DRAWING] = wt.Dr / sum;
    p[CARTOON] = p[TABLE] = p[GRAPH] = p[BUSINESSGRAPHIC] = wt.K / sum;
  }
  return AddScoreSet(region, p);
}

// Stops at the first region that fails; regions scored before it keep their sets.
int ScanBedAnalysis::FindPhoto() {
  if ((bitsPerPixel != 8 && bitsPerPixel != 24) || regions == nullptr) return 0;
  AnalysisBuffer<int> differences;
  if (bitsPerPixel == 24) {
    differences = MakeAnalysisBuffer<int>(3 * 511);
    if (differences == nullptr) return status = -1;
  }
  for (int i = 0; i < regionCount; ++i) {
    const ScanBedRegion* r = regions[i];
    if (r == nullptr || r->nonsolid != 0 || r->isBackground != 0) continue;
    if (ScorePhotoRegion(i, differences.get()) == -1) return status = -1;
  }
  return status = 0;
}
