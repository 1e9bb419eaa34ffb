// Text printed over photos and drawings: each image region is cut into gray
// bands at thresholds of its own histogram, the pixels of a band are smeared
// into blobs, and a blob whose stroke, gap and interior grays, projection
// profile and figure of merit look like lines of text becomes a foreground
// text region lying on that image. Overlapping candidates merge; text
// regions already found on an image are added. The list holds at most 500.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/scanbed/ScanBedTracedRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The pointer array is allocated once at this size and never grows, so the list must be tested
// against it before an entry is taken.
constexpr int kListCapacity = 500;

// The added 1 rounds a half upward: 300 and 301 give 602 / 2 = 301.
int MeanResolution(int x, int y) { return (x + y + 1) / 2; }

// True for 0 and 180 degrees, false for 90 and 270; a half turn leaves the direction of the lines
// unchanged.
bool LinesAlongX(int orientation) { return orientation % 180 == 0; }

// Mean and deviation (root of the mean squared difference) of the gray of
// the pixels `take` accepts; both 0 without pixels.
struct GrayStatistics {
  // The sums must be complete before the squares are gathered, since those are taken about the
  // finished mean.
  std::int64_t count = 0;
  double sum = 0.0;
  double squares = 0.0;  // about the mean, filled by the second pass
  double Mean() const { return count > 0 ? sum / static_cast<double>(count) : 0.0; }
  double Deviation() const { return count > 0 ? std::sqrt(squares / static_cast<double>(count)) : 0.0; }
};

// The records the step builds for the length of one band; destroyed with
// the step.
struct OwnedBlobs {
  // These pointers are owned, which is why copying is deleted: two holders would destroy the same
  // blobs twice.
  std::vector<ForegroundTextRegion*> blobs;
  OwnedBlobs() = default;
  OwnedBlobs(const OwnedBlobs&) = delete;
  OwnedBlobs& operator=(const OwnedBlobs&) = delete;
  ~OwnedBlobs() { Clear(); }
  void Clear() {
    for (ForegroundTextRegion* b : blobs) AnalysisDestroy(b);
    blobs.clear();
  }
};

// A copy of n ints; null when memory runs out (or n < 1, `failed` unset).
int32_t* CopyInts(const int32_t* from, std::size_t n, bool& failed) {
  // The flag is set on failure but never cleared here, so a caller can make several copies with
  // one flag and test it once at the end.
  if (from == nullptr || n < 1) return nullptr;
  int32_t* to = AnalysisNew<int32_t>(n);
  if (to == nullptr) {
    failed = true;
    return nullptr;
  }
  std::memcpy(to, from, n * sizeof(int32_t));
  return to;
}

}  // namespace

// ---- The figure of merit ----------------------------------------------------

int ScanBedAnalysis::GenerateForegroundTextRegionFigureOfMerit(double adjustedShare, int pitch, int lineCount,
                                                               double interiorDeviation, double strokeDeviation,
                                                               int interiorCount, int bandLow, int bandHigh,
                                                               int* histogram, int bins, bool linesAreRows, int W,
                                                               int H, int blobPixels, double& merit,
                                                               int regionIndex) {
  // The adjusted share is the starting value; all later steps only scale it, so a share of 0 stays
  // 0 whatever the other measures say.
  merit = adjustedShare;
  const int R = MeanResolution(xResolution, yResolution);
  const double r = R <= 0 ? 1.0 : R;
  // The area in squared resolution units guards the division: a blob of no pixels gives an
  // interior share of 0.
  const double a = static_cast<double>(blobPixels) / (r * r) < 0.000001
                       ? 0.0
                       : static_cast<double>(interiorCount) / static_cast<double>(blobPixels);
  // A ratio below 1 means the stroke interiors are more even in gray than the strokes as a whole.
  // Perfectly flat strokes give 0, not a division by zero.
  const double x = strokeDeviation < 0.000001 ? 0.0 : interiorDeviation / strokeDeviation;
  const int P = pitch, L = lineCount;
  const double rootL = L >= 1 ? std::sqrt(static_cast<double>(L)) : 1.0;
  // Pitches of 30 and more are neither small nor middle and take the last alternative in the
  // choices below.
  const bool small = P <= 7, middle = P >= 8 && P <= 29;
  const bool moderate = a >= 0.05 && a < 0.5;

  // By the interior share and the pitch.
  if (a < 0.01) {
    // With hardly any interior, more lines lower the merit. For x = 0.25, a pitch of 10 and 4
    // lines the factor is 0.5 / 2 = 0.25.
    merit *= small ? x : (middle ? std::sqrt(x) / rootL : x / rootL);
  } else if (!moderate) {
    // Reached for shares from 0.01 up to 0.05 and from 0.5 upward. The roots soften the penalty:
    // at a middle pitch x = 0.0625 counts as 0.5 before the division by the line root.
    merit *= small ? std::sqrt(x) : (middle ? std::sqrt(std::sqrt(x)) / rootL : x / rootL);
  } else {
    // Here even interiors raise the merit, and so do more lines: 4 lines give 2 - 1/2 = 1.5,
    // applied twice at a middle pitch for 2.25.
    if (x < 1.0) merit *= middle ? 2.0 - x : std::sqrt(2.0 - x);
    if (L >= 1) {
      merit *= 2.0 - 1.0 / rootL;
      if (middle) merit *= 2.0 - 1.0 / rootL;
    }
  }

  // The band's share of the region's histogram.
  double b = 0.0;
  // Without a histogram, or with an empty one, the band share stays 0 and costs nothing.
  if (histogram != nullptr && bins > 0) {
    double inBand = 0.0, all = 0.0;
    for (int k = 0; k < bins; ++k) all += histogram[k];
    // bandHigh belongs to the band, hence the + 1; the limits are cut to the bins so that no index
    // falls outside the histogram.
    for (int k = std::max(bandLow, 0); k < std::min(bandHigh + 1, bins); ++k) inBand += histogram[k];
    b = all > 0.0 ? inBand / all : 0.0;
  }
  // A band holding much of the image is more likely ground than print. At 0.5 the factor is still
  // 1, at 0.8 it is 0.7, and at 0.9 the root makes it about 0.77.
  if (b > 0.85)
    merit *= std::sqrt(1.5 - b);
  else if (b > 0.5)
    merit *= 1.5 - b;

  // The shape: far more across the lines than they explain.
  const int along = linesAreRows ? W : H, across = linesAreRows ? H : W;
  // For rows of text with W = 400, H = 100 and 2 lines this is 100 / (400 * 2) = 0.125. No lines,
  // or no length along them, count as 0.5, which the first test below leaves alone.
  const double shape = along < 1 || L < 1 ? 0.5 : static_cast<double>(across) / (static_cast<double>(along) * L);
  if (shape > 1.0) merit /= shape;

  if (moderate) {
    // A single long, thin line is favoured: a shape of 0.25 divides by 0.5 and doubles the merit.
    // The lower bound keeps the root away from zero.
    if (L == 1 && b < 0.5 && shape > 0.000001 && shape <= 0.3) merit /= std::sqrt(shape);
    // A pitch of 36 divides by 1.2; from 45 upward the divisor stays at 1.5.
    if (P > 30 && shape > 0.3 && P / 30.0 > 0.000001) merit /= std::min(P / 30.0, 1.5);
  }

  // A blob that is most of its image is less likely text on it. A blob
  // larger than half again its image scores nothing rather than a NaN.
  if (regions != nullptr && regionIndex >= 0 && regionIndex < regionCount && regions[regionIndex] != nullptr &&
      regions[regionIndex]->sizeInPixels >= 1) {
    // A blob of half its image keeps its merit, and one as large as the image keeps about 0.71 of
    // it.
    const double f = static_cast<double>(blobPixels) / regions[regionIndex]->sizeInPixels;
    if (f >= 0.5) merit *= std::sqrt(std::max(0.0, 1.5 - f));
  }
  return 0;
}

// ---- Blob statistics --------------------------------------------------------

int ScanBedAnalysis::CreateNeighborMap(ForegroundTextRegion* blob, unsigned char* map, int W, int H,
                                       unsigned char* smeared, unsigned char* band, unsigned char* /*gray*/,
                                       int /*bandLow*/, int /*bandHigh*/) {
  // Missing input leaves the map as it was and still reports success. Pixels are only ever set
  // here, so the caller has to clear the map first.
  if (blob == nullptr || map == nullptr || smeared == nullptr || band == nullptr || W < 1 || H < 1) return 0;
  auto both = [&](std::size_t p) { return smeared[p] == dataLabel && band[p] == dataLabel; };
  // The first and last rows are left out because the test below reads the pixels directly above
  // and below.
  scanbed_detail::ForEachSegment(blob->scanLineRowEnds, blob->scanLineXValues, 1, H - 1, [&](int y, int s, int e) {
    // Both end pixels of a segment are dropped: from s = 10 and e = 20 only 11 to 18 are tested.
    // The outer limits keep p - 1 and p + 1 in the same row.
    for (int x = std::max(s + 1, 1); x < std::min(e - 1, W - 1); ++x) {
      const std::size_t p = scanbed_detail::PixelAt(x, y, W);
      // A pixel is interior when it and its four direct neighbours are all in the band. A vertical
      // stroke two pixels wide therefore leaves nothing, and one three pixels wide leaves its
      // middle column.
      if (!both(p) || band[p - 1] != dataLabel || band[p + 1] != dataLabel) continue;
      if (!both(p - static_cast<std::size_t>(W)) || !both(p + static_cast<std::size_t>(W))) continue;
      map[p] = dataLabel;
    }
  });
  return 0;
}

int ScanBedAnalysis::DetermineForegroundAndBackgroundStatisticsOfForegroundTextRegion(
    ForegroundTextRegion* blob, int bandLow, int bandHigh, unsigned char* smeared, unsigned char* band,
    unsigned char* gray, int W, int H, double& strokeDeviation, double& interiorDeviation, double& gapDeviation,
    int& strokeCount, int& interiorCount) {
  // Results are zeroed first, so the early returns with status 0 hand back zero deviations and
  // counts, not stale values.
  strokeDeviation = interiorDeviation = gapDeviation = 0.0;
  strokeCount = interiorCount = 0;
  if (W <= 0 || H <= 0 || (bitsPerPixel != 8 && bitsPerPixel != 24)) return status = 0;
  if (blob == nullptr || smeared == nullptr || band == nullptr || gray == nullptr) return status = 0;
  const std::size_t cells = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);

  GrayStatistics stroke, gap, interior;
  // Two passes over the blob's pixels: the sums, then the squares about the
  // means.
  auto overBlob = [&](auto visit) {
    // Clipping to the window keeps the pixel index inside the maps, which all share the W by H
    // layout.
    scanbed_detail::ForEachClippedSegment(blob->scanLineRowEnds, blob->scanLineXValues, 0, H, 0, W,
                                          [&](int y, int s, int e) {
                                            for (int x = s; x < e; ++x) visit(scanbed_detail::PixelAt(x, y, W));
                                          });
  };
  overBlob([&](std::size_t p) {
    // Band pixels are strokes, and pixels only the smearing added are gaps. Pixels of the blob
    // that are clear in the smeared map count as neither.
    if (smeared[p] != dataLabel) return;
    GrayStatistics& g = band[p] == dataLabel ? stroke : gap;
    ++g.count;
    g.sum += gray[p];
  });
  // The means are fixed between the passes; the second pass must visit the same pixels under the
  // same test for the deviations to hold.
  const double strokeMean = stroke.Mean(), gapMean = gap.Mean();
  overBlob([&](std::size_t p) {
    if (smeared[p] != dataLabel) return;
    const bool isStroke = band[p] == dataLabel;
    const double d = gray[p] - (isStroke ? strokeMean : gapMean);
    (isStroke ? stroke : gap).squares += d * d;
  });

  AnalysisBuffer<unsigned char> neighbors = MakeAnalysisBuffer<unsigned char>(cells);
  if (neighbors == nullptr) return status = -1;
  // The neighbor map has to start clear because CreateNeighborMap sets pixels but does not erase
  // any.
  std::memset(neighbors.get(), clearLabel, cells);
  status = CreateNeighborMap(blob, neighbors.get(), W, H, smeared, band, gray, bandLow, bandHigh);
  if (status == -1) return -1;
  // Interior pixels are a subset of the stroke pixels and are measured again on their own, so that
  // the stroke edges, where gray blends into the ground, do not widen their deviation.
  overBlob([&](std::size_t p) {
    if (neighbors[p] != dataLabel) return;
    ++interior.count;
    interior.sum += gray[p];
  });
  const double interiorMean = interior.Mean();
  overBlob([&](std::size_t p) {
    if (neighbors[p] != dataLabel) return;
    const double d = gray[p] - interiorMean;
    interior.squares += d * d;
  });

  strokeDeviation = stroke.Deviation();
  gapDeviation = gap.Deviation();
  interiorDeviation = interior.Deviation();
  strokeCount = static_cast<int>(stroke.count);
  interiorCount = static_cast<int>(interior.count);
  return status = 0;
}

// ---- The projection profile of a blob ---------------------------------------

int ScanBedAnalysis::DetermineProjectionProfileStatisticsForTextOverImage(int regionIndex, unsigned char* regionMap,
                                                                          unsigned char* bandMap, int W, int H,
                                                                          int x0, int x1, int y0, int y1,
                                                                          bool& coherent, int& lineCount,
                                                                          int& pitch) {
  // The early returns do not write coherent, lineCount or pitch, so the caller must set them to
  // false and 0 beforehand.
  if (W < 1 || H < 1 || regionMap == nullptr || bandMap == nullptr) return status = 0;
  if (regions == nullptr || regionIndex < 0 || regionIndex >= regionCount || regions[regionIndex] == nullptr)
    return status = 0;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, W);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, H);
  const ScanBedRegion& image = *regions[regionIndex];
  // The slope is the skew itself: close to its tangent for small skews.
  const double slope = image.skew;
  if (!std::isfinite(slope)) return status = 0;
  const bool rowsOfText = LinesAlongX(image.orientation);
  // v is the position across the lines with the skew taken out, and the box corners bound it. For
  // rows with slope 0.1, x from 0 to 100 and y from 20 to 40, the corners give 20, 10, 40 and 30,
  // so 30 profile lines are needed.
  double vMin = 0.0, vMax = 0.0;
  const int cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
  for (int k = 0; k < 4; ++k) {
    const double v = rowsOfText ? cy[k] - slope * cx[k] : cx[k] + slope * cy[k];
    if (k == 0 || v < vMin) vMin = v;
    if (k == 0 || v > vMax) vMax = v;
  }
  // Written as a negated comparison so that a NaN is refused too; it also bounds n before the
  // profile is allocated.
  if (!(vMax - vMin < 1.0e8)) return status = 0;
  const int n = RoundedValue(vMax) - RoundedValue(vMin);
  if (n < 1) return status = 0;

  std::vector<PROJECTION_LINE> lines(static_cast<std::size_t>(n), PROJECTION_LINE{0, 0, 0.0});
  const int from = rowsOfText ? x0 : y0, to = rowsOfText ? x1 : y1;
  const int across = rowsOfText ? H : W;
  double offset = RoundedValue(vMin) + 0.5 + (rowsOfText ? 0.5 * slope : -0.5 * slope);
  for (int step = from; step < to; ++step, offset += rowsOfText ? slope : -slope) {
    // Converting a double outside the range of int is undefined, so the offset is clamped first.
    // The limit also leaves room for adding k without overflow.
    const int base = static_cast<int>(std::clamp(offset, -4.0e8, 4.0e8));
    for (int k = 0; k < n; ++k) {
      const int c = base + k;
      // A slanted line can leave the window at either side; those positions are skipped and count
      // in neither total.
      if (c < 0 || c >= across) continue;
      const std::size_t p = rowsOfText ? scanbed_detail::PixelAt(step, c, W) : scanbed_detail::PixelAt(c, step, W);
      // Only pixels of the image region itself count, so a line crossing the region's ragged
      // border is judged by the part that lies on it.
      if (regionMap[p] != dataLabel) continue;
      PROJECTION_LINE& line = lines[static_cast<std::size_t>(k)];
      ++line.npixels;
      if (bandMap[p] == dataLabel) ++line.nblackpixels;
    }
  }
  // The share makes lines of different length comparable: 10 band pixels of 40 give 0.25. Lines
  // without pixels keep 0 and avoid the division.
  for (PROJECTION_LINE& line : lines)
    if (line.npixels > 0) line.pctblackpixels = static_cast<double>(line.nblackpixels) / line.npixels;

  int peaks = 0, mean = 0;
  bool regular = false;
  status = DetermineCountMeanAndCoherencyofPeaksInProjectionArray(lines.data(), n, peaks, mean, true, regular,
                                                                  rowsOfText ? H : W, rowsOfText ? W : H);
  if (status == -1) return -1;
  coherent = regular;
  // An irregular profile reports no lines and no pitch, so peaks that do not repeat cannot be
  // taken for text lines.
  lineCount = regular ? peaks : 0;
  // The mean is stored in hundredths of the resolution, which makes it independent of the scan: 50
  // pixels at 300 give 16.7, rounded to 17.
  pitch = regular ? RoundedValue(mean * 100.0 / std::max(MeanResolution(xResolution, yResolution), 1)) : 0;
  return status = 0;
}

// ---- The definition ---------------------------------------------------------

int ScanBedAnalysis::AnalysisDefineTextRegionsOverImages(bool& done, bool& attempted) {
  // attempted becomes true once the input qualifies, done only at the very end. A failure on the
  // way thus leaves attempted true and done false.
  done = attempted = false;
  if ((bitsPerPixel != 8 && bitsPerPixel != 24) || thresholdCount <= 1 || regionCount <= 0 || regions == nullptr)
    return status = 0;
  if (grayPlane == nullptr || columns < 1 || rows < 1) return status = 0;
  attempted = true;
  const int R = MeanResolution(xResolution, yResolution);
  // At a resolution of 300 a blob needs 0.05 * 90000 = 4500 pixels. The floor of 4 matters only at
  // very low resolutions.
  int minBlob = RoundedValue(0.05 * R * R);
  if (minBlob <= 3) minBlob = 4;

  // A fresh list; entries are made as they are filled, and whatever way the
  // step ends every slot beyond the count is null.
  ReleaseAnalysisList(foregroundTextRegions, foregroundTextRegionCount);
  foregroundTextRegions = ::AnalysisNew<ForegroundTextRegion*>(kListCapacity);
  if (foregroundTextRegions == nullptr) return status = -1;
  // The null slots tell nextEntry which records still have to be created.
  std::fill(foregroundTextRegions, foregroundTextRegions + kListCapacity, nullptr);
  // The count is held by reference, so the destructor sees its final value. An entry abandoned
  // half filled sits at index count and is destroyed here, because count is raised only after an
  // entry is complete.
  struct TrimList {
    ForegroundTextRegion** list;
    int& count;
    ~TrimList() {
      for (int k = count; k < kListCapacity; ++k) {
        AnalysisDestroy(list[k]);
        list[k] = nullptr;
      }
    }
  } trim{foregroundTextRegions, foregroundTextRegionCount};
  int& count = foregroundTextRegionCount;
  // Returns the slot at count without raising count, and null when memory runs out. Callers must
  // have checked that the list is not full.
  auto nextEntry = [&]() -> ForegroundTextRegion* {
    ForegroundTextRegion*& slot = foregroundTextRegions[count];
    if (slot == nullptr) slot = AnalysisCreate<ForegroundTextRegion>();
    return slot;
  };

  const int thresholds = thresholdCount;
  AnalysisBuffer<unsigned char> t = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(thresholds));
  if (t == nullptr) return status = -1;

  for (int index = 0; index < regionCount; ++index) {
    const ScanBedRegion* image = regions[index];
    if (image == nullptr) continue;
    // Drawings qualify only when they are not black and white, since the bands are cut from gray
    // values.
    if (image->regionType != PHOTO && !(image->regionType == DRAWING && image->blackAndWhite == 0)) continue;
    if (image->scanLineRowEnds == nullptr || image->scanLineXValues == nullptr || image->grayHistogram == nullptr)
      continue;
    // The window is the image's box cut to the bed. All maps below use coordinates relative to x0
    // and y0 until a candidate is stored.
    const int x0 = std::max(image->xMin, 0), x1 = std::min(image->xMax, columns);
    const int y0 = std::max(image->yMin, 0), y1 = std::min(image->yMax, rows);
    const int W = x1 - x0, H = y1 - y0;
    if (W <= 0 || H <= 0) continue;
    const std::size_t cells = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);

    AnalysisBuffer<unsigned char> regionMap = MakeAnalysisBuffer<unsigned char>(cells);
    AnalysisBuffer<unsigned char> smeared = MakeAnalysisBuffer<unsigned char>(cells);
    AnalysisBuffer<unsigned char> band = MakeAnalysisBuffer<unsigned char>(cells);
    AnalysisBuffer<unsigned char> saved = MakeAnalysisBuffer<unsigned char>(cells);
    AnalysisBuffer<unsigned char> gray = MakeAnalysisBuffer<unsigned char>(cells);
    if (!regionMap || !smeared || !band || !saved || !gray) return status = -1;
    // The saved and gray maps need no clearing because they are completely overwritten before they
    // are read.
    std::memset(regionMap.get(), clearLabel, cells);
    std::memset(smeared.get(), clearLabel, cells);
    std::memset(band.get(), clearLabel, cells);
    // The gray window is copied row by row so that one index p addresses the same pixel in all
    // five maps.
    for (int y = 0; y < H; ++y)
      std::memcpy(gray.get() + scanbed_detail::PixelAt(0, y, W), grayPlane + scanbed_detail::PixelAt(x0, y0 + y, columns),
                  static_cast<std::size_t>(W));
    status = WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(
        regionMap.get(), image->scanLineRowEnds, image->scanLineXValues, W, H, x0, y0, dataLabel, dataLabel);
    if (status == -1) return -1;

    int smoothed[256];
    status = GenerateSmoothedHistogram(image->grayHistogram, smoothed, 256, 4);
    if (status == -1) return -1;
    status = FindThresholdSet(smoothed, 256, t.get(), thresholds);
    if (status == -1) return -1;
    // A result of -2 passes over this image only; the remaining images are still examined.
    if (status == -2) continue;

    const bool rowsOfText = LinesAlongX(image->orientation);
    // At 300 these are 12 and 60 pixels. The long smear runs along the text to join letters into
    // lines, the short one across it.
    const int shortSmear = RoundedValue(0.04 * R), longSmear = RoundedValue(0.2 * R);
    // The thresholds cut one band more than their number: 100 and 180 give 0 to 99, 100 to 179 and
    // 180 to 255.
    for (int k = 0; k <= thresholds; ++k) {
      const int low = k == 0 ? 0 : t[k - 1];
      const int high = k == thresholds ? 255 : t[k] - 1;
      // Also skips a band of a single gray: thresholds 100 and 101 give low = high = 100.
      if (low >= high) continue;
      // Both band maps are clear again whichever way the band ends.
      struct ClearMaps {
        unsigned char* a;
        unsigned char* b;
        std::size_t n;
        unsigned char clear;
        ~ClearMaps() {
          std::memset(a, clear, n);
          std::memset(b, clear, n);
        }
      } clearMaps{smeared.get(), band.get(), cells, clearLabel};
      // Both maps start out equal. Only smeared is changed afterwards, so band keeps the true
      // strokes that the blobs are later measured against.
      for (std::size_t p = 0; p < cells; ++p)
        if (regionMap[p] == dataLabel && gray[p] >= low && gray[p] <= high) smeared[p] = band[p] = dataLabel;

      // When the short distance rounds to 0 there is no smearing at all, and the blobs are the
      // bare connected band pixels.
      if (shortSmear > 0) {
        SmearScratchpadXDirection(smeared.get(), W, H, rowsOfText ? longSmear : shortSmear);
        SmearScratchpadYDirection(smeared.get(), W, H, rowsOfText ? shortSmear : longSmear);
        if (RoundedValue(0.02 * R) >= 1) {
          FattenScratchpadXDirection(smeared.get(), W, H, 1);
          FattenScratchpadYDirection(smeared.get(), W, H, 1);
        }
      }

      int blobCount = 0;
      status = CountNumberOfScratchpadRegions(smeared.get(), W, H, 0, W, 0, H, blobCount);
      if (status == -1) return -1;
      if (status == -2 || blobCount <= 0) continue;
      // The tracing below works in the smeared map itself, while the statistics need it whole, so
      // a copy is kept.
      std::memcpy(saved.get(), smeared.get(), cells);
      OwnedBlobs blobs;
      for (int start = 0; static_cast<int>(blobs.blobs.size()) < blobCount;) {
        scanbed_detail::TracedRegion traced;
        const int got = scanbed_detail::TraceRegion(*this, smeared.get(), W, H, start, traced);
        if (got == -1) return status = -1;
        // A result of 1 ends the search even when fewer blobs were traced than counted.
        if (got == 1) break;
        ForegroundTextRegion* b = AnalysisCreate<ForegroundTextRegion>();
        if (b == nullptr) return status = -1;
        // The blob is handed to its owner before it is filled, so a later failure cannot leak it.
        blobs.blobs.push_back(b);
        b->vertexCount = traced.outline.n;
        b->xVertices = traced.outline.xs.release();
        b->yVertices = traced.outline.ys.release();
        b->xMin = traced.xMin;
        b->xMax = traced.xMax;
        b->yMin = traced.yMin;
        b->yMax = traced.yMax;
        b->scanLineRowEnds = traced.segments.rowEnds;
        b->scanLineXValues = traced.segments.xValues;
        b->scanLineXCount = traced.segments.count;
        // The segment arrays now belong to the blob; clearing these pointers leaves them with a
        // single owner.
        traced.segments.rowEnds = traced.segments.xValues = nullptr;
        b->sizeInPixels = traced.size;
      }
      // Must come before the statistics, which tell strokes from gaps by reading the smeared map.
      std::memcpy(smeared.get(), saved.get(), cells);

      for (ForegroundTextRegion* b : blobs.blobs) {
        // Since minBlob is at least 4, this also makes the divisions by sizeInPixels below valid.
        if (b->sizeInPixels < minBlob) continue;
        double s = 0.0, i = 0.0, g = 0.0;
        int c = 0, m = 0;
        status = DetermineForegroundAndBackgroundStatisticsOfForegroundTextRegion(
            b, low, high, smeared.get(), band.get(), gray.get(), W, H, s, i, g, c, m);
        if (status == -1) return -1;
        // Stroke interiors must be fairly even: with s = 10 an interior deviation of 20 exceeds
        // 19.6 and drops the blob. When either s or g is 0, any variation in the interior does.
        if (i > 1.96 * s || i > 1.96 * g) continue;
        const double strokeShare = static_cast<double>(c) / b->sizeInPixels;
        // Text fills part of its blob: 50 stroke pixels in 1000 are too sparse, 950 too solid.
        if (strokeShare < 0.1 || strokeShare > 0.9) continue;
        bool coherent = false;
        int L = 0, P = 0;
        // The profile takes the band map, not the smeared one, because smearing would fill the
        // spaces between lines that the peaks depend on.
        status = DetermineProjectionProfileStatisticsForTextOverImage(index, regionMap.get(), band.get(), W, H,
                                                                      b->xMin, b->xMax, b->yMin, b->yMax, coherent,
                                                                      L, P);
        if (status == -1) return -1;
        if (!coherent) continue;
        // Turns the pitch back into pixels: 17 at a resolution of 300 gives 51.
        const double p = R * P / 100.0;
        // With p = 51 this is 1 - 2/51, about 0.96. It turns negative for p below 2, which the
        // figure of merit call below answers with a share of 0.
        const double q = 2.0 * p * p < 0.000001 ? 0.0 : 1.0 - 2.0 / p;
        const double share = c <= 0 ? 0.0 : static_cast<double>(m) / c;
        // For p = 51 the interior must reach 0.255 + 0.288, about 0.54 of the stroke pixels; a
        // larger pitch demands more.
        if (share < 0.005 * p + 0.3 * q) continue;
        double merit = 0.0;
        status = GenerateForegroundTextRegionFigureOfMerit(q < 0.000001 ? 0.0 : share / q, P, L, i, s, m, low, high,
                                                           smoothed, 256, rowsOfText, W, H, b->sizeInPixels, merit,
                                                           index);
        if (status == -1) return -1;
        // The negated test drops a NaN merit as well. Once the list is full, further candidates
        // are passed over without failing the step.
        if (!(merit >= 0.9) || count > kListCapacity - 1) continue;

        // The candidate in scan-bed coordinates, its rows over the bed.
        ForegroundTextRegion* e = nextEntry();
        if (e == nullptr) return status = -1;
        // The slot may hold a record made earlier, so its values are reset before the new ones go
        // in.
        e->ResetAllValues();
        e->bandLow = 0;
        e->foregroundValue = 255;
        const std::size_t nv = static_cast<std::size_t>(b->vertexCount);
        const std::size_t nx = static_cast<std::size_t>(b->scanLineXCount);
        bool failed = false;
        e->xVertices = CopyInts(b->xVertices, nv, failed);
        e->yVertices = CopyInts(b->yVertices, nv, failed);
        e->scanLineXValues = CopyInts(b->scanLineXValues, nx, failed);
        // Blobs have row ends for the window only, while list entries need one for each row of the
        // bed, so this array is built new instead of copied.
        e->scanLineRowEnds = ::AnalysisNew<int32_t>(static_cast<std::size_t>(rows));
        if (failed || e->scanLineRowEnds == nullptr) return status = -1;
        e->vertexCount = b->vertexCount;
        for (std::size_t v = 0; v < nv; ++v) {
          e->xVertices[v] += x0;
          e->yVertices[v] += y0;
        }
        for (std::size_t v = 0; v < nx; ++v) e->scanLineXValues[v] += x0;
        // Row ends are running totals into the x values. With y0 = 100 and H = 50, row 99 ends at
        // 0, row 100 takes the blob's first total, and rows from 150 on repeat the last one, which
        // makes them empty.
        for (int y = 0; y < rows; ++y)
          e->scanLineRowEnds[y] = y < y0 ? 0 : b->scanLineRowEnds[std::min(y - y0, H - 1)];
        e->xMin = b->xMin + x0;
        e->xMax = b->xMax + x0;
        e->yMin = b->yMin + y0;
        e->yMax = b->yMax + y0;
        e->scanLineXCount = b->scanLineXCount;
        e->sizeInPixels = b->sizeInPixels;
        // Records which gray band the candidate came from, counted from 0 at the dark end.
        e->backgroundLevel = k;
        e->skew = image->skew;
        e->skewAssigned = 1;
        e->parentIndex = index;
        e->portrait = rowsOfText ? 1 : 0;
        e->orientationDecided = 1;
        e->bandLow = low;
        e->foregroundValue = high;
        e->fontSize = P;
        e->textLineCount = L;
        // Raised last, so that an entry counts only when it is complete.
        ++count;
      }
    }
  }

  // Candidates that overlap become one: the union of their pixels, the
  // wider gray range, and the line measures of the larger.
  for (int i = 0; i < count; ++i) {
    // j moves on only past entries that do not overlap. Each merge shortens the list, so starting
    // over behind i still comes to an end.
    for (int j = i + 1; j < count;) {
      ForegroundTextRegion& a = *foregroundTextRegions[i];
      ForegroundTextRegion& b = *foregroundTextRegions[j];
      bool overlap = false;
      int shared = 0;
      // The box test comes first because comparing the pixels of two regions costs far more; boxes
      // that are apart leave overlap false.
      if (CanRegionsOverlap(a.xMin, a.xMax, a.yMin, a.yMax, b.xMin, b.xMax, b.yMin, b.yMax) == 1) {
        status = DoScanLineSegmentedRegionsOverlap(a, b, overlap, shared);
        if (status == -1) return -1;
      }
      if (!overlap) {
        ++j;
        continue;
      }
      const int ux0 = std::min(a.xMin, b.xMin), ux1 = std::max(a.xMax, b.xMax);
      const int uy0 = std::min(a.yMin, b.yMin), uy1 = std::max(a.yMax, b.yMax);
      const int uw = ux1 - ux0, uh = uy1 - uy0;
      AnalysisBuffer<unsigned char> pad =
          MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(uw) * static_cast<std::size_t>(uh));
      if (pad == nullptr) return status = -1;
      std::memset(pad.get(), clearLabel, static_cast<std::size_t>(uw) * static_cast<std::size_t>(uh));
      // Both candidates are drawn into one pad with the same label, so shared pixels count once
      // and a single outline encloses the two.
      status = CreateOffsetScratchpadFromScanLineSegments(pad.get(), a.scanLineRowEnds, a.scanLineXValues, uw, uh, ux0,
                                                          uy0, dataLabel);
      if (status == -1) return -1;
      status = CreateOffsetScratchpadFromScanLineSegments(pad.get(), b.scanLineRowEnds, b.scanLineXValues, uw, uh, ux0,
                                                          uy0, dataLabel);
      if (status == -1) return -1;
      scanbed_detail::OwnedOutline outline;
      int start = 0;
      if (scanbed_detail::TraceOutline(*this, pad.get(), uw, uh, start, outline) != 0) return status = -1;
      // The union of two overlapping candidates always has more; fewer
      // vertices means the trace went wrong.
      if (outline.n <= 4) return status = -1;
      // The outline was traced in pad coordinates and has to return to the bed before it replaces
      // the old vertices.
      for (int v = 0; v < outline.n; ++v) {
        outline.xs[v] += ux0;
        outline.ys[v] += uy0;
      }
      AnalysisFree(a.xVertices);
      AnalysisFree(a.yVertices);
      a.xVertices = outline.xs.release();
      a.yVertices = outline.ys.release();
      a.vertexCount = outline.n;
      // The row segments must agree with the outline, so they are stored only after the new
      // vertices are in place.
      if (scanbed_detail::StoreRowSegments(a, rows) != 0) return status = -1;
      a.xMin = ux0;
      a.xMax = ux1;
      a.yMin = uy0;
      a.yMax = uy1;
      // Candidates from bands 100 to 179 and 180 to 255 end up as 100 to 255.
      a.bandLow = std::min(a.bandLow, b.bandLow);
      a.foregroundValue = std::max(a.foregroundValue, b.foregroundValue);
      // Must run before the size of a is calculated again, since the comparison is meant for the
      // two parts and not for the union.
      if (b.sizeInPixels > a.sizeInPixels) {
        a.textLineCount = b.textLineCount;
        a.fontSize = b.fontSize;
      }
      a.CalculateSizeInPixels(a.scanLineRowEnds, columns, rows, a.scanLineXValues, a.sizeInPixels);
      status = ForegroundTextRegion::Remove(foregroundTextRegions, j, count);
      // The same entry is examined again against all that follow it.
      j = i + 1;
    }
  }

  // Text regions already found on an image, or on a background, clear of
  // the bed's edges.
  for (int index = 0; index < regionCount && count <= kListCapacity - 1; ++index) {
    // These entries join after the merging, so they are not combined with the candidates found
    // above even where they overlap.
    const ScanBedRegion* text = regions[index];
    if (text == nullptr || text->regionType != TEXT || text->hidden == 1 || text->blackAndWhite != 0) continue;
    const int under = text->parentRegionIndex;
    if (under < 0 || under >= regionCount || regions[under] == nullptr) continue;
    const ScanBedRegion& ground = *regions[under];
    if (ground.regionType != BACKGROUND && ground.regionType != PHOTO && ground.regionType != DRAWING) continue;
    // The test is on the ground, not on the text: a photo or background that reaches any edge of
    // the bed contributes no text.
    if (ground.xMin == 0 || ground.xMax == columns || ground.yMin == 0 || ground.yMax == rows) continue;
    if (text->xVertices == nullptr || text->yVertices == nullptr || text->vertexCount < 1 ||
        text->scanLineRowEnds == nullptr || text->scanLineXValues == nullptr)
      continue;
    ForegroundTextRegion* e = nextEntry();
    if (e == nullptr) return status = -1;
    e->ResetAllValues();
    bool failed = false;
    e->xVertices = CopyInts(text->xVertices, static_cast<std::size_t>(text->vertexCount), failed);
    e->yVertices = CopyInts(text->yVertices, static_cast<std::size_t>(text->vertexCount), failed);
    // A region's row ends already span the bed and its coordinates are the bed's, so nothing is
    // shifted here.
    e->scanLineRowEnds = CopyInts(text->scanLineRowEnds, static_cast<std::size_t>(rows), failed);
    e->scanLineXValues = CopyInts(text->scanLineXValues, static_cast<std::size_t>(text->scanLineXCount), failed);
    if (failed) return status = -1;
    e->vertexCount = text->vertexCount;
    e->xMin = text->xMin;
    e->xMax = text->xMax;
    e->yMin = text->yMin;
    e->yMax = text->yMax;
    e->scanLineXCount = text->scanLineXCount;
    e->sizeInPixels = text->sizeInPixels;
    // Marks an entry that came from no gray band; candidates cut from an image carry 0 or more.
    e->backgroundLevel = -1;
    e->skew = text->skew;
    e->skewAssigned = 1;
    e->parentIndex = under;
    e->portrait = LinesAlongX(text->orientation) ? 1 : 0;
    e->orientationDecided = 1;
    // With no band of its own, the text is given the full gray range.
    e->bandLow = 0;
    e->foregroundValue = 255;
    e->fontSize = text->fontSize;
    e->textLineCount = text->textLineCount;
    ++count;
  }
  done = true;
  return status = 0;
}
