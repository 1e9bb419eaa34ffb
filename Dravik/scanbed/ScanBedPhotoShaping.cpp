// Drawings and photos squared off to their rotated bounding rectangles, and
// clusters that are essentially photo made one photo composite. A photo's
// rectangle is judged by how well the photo and the regions inside it cover
// it, or else by whether what none of them covers differs in colour from the
// photo's background.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::HasShapeGeometry;
using scanbed_detail::ShapedOutline;

namespace {

// Replaces uneven drawing and photo outlines by rectangles and merges clusters of mostly photo,
// editing the shared region list in place. RectangularizeAppropriatePhotoRegions drives the
// passes, and clusters are assigned only once the outlines have settled. When coverage leaves a
// photo undecided, DeterminePhotoRectangularizabilityBasedOnColor paints two scratchpads, has
// ComputeHistogramsForOffsetScratchpadPixels count the pixels under them and hands the grades to
// PhotoColourGradesDiffer. Regions refer to each other by index, so a removal must keep the
// contained flags and regionClusterIds in step with the list. Failures come back as -1, with
// earlier changes kept.
constexpr int kBins = 256;
// How many background links the root walk follows at most.
constexpr int kRootWalkLinks = 11;

// Three lines or more count as multi-line. Such text can veto a photo's rectangle, and once the
// rectangle is taken it is hidden rather than removed.
bool IsMultiLineText(const ScanBedRegion& r) { return r.regionType == TEXT && r.textLineCount > 2; }

// The candidate rectangle of one region: its outline with segments over the
// bed rows (ShapedOutline's box is that of the rectangle), and the union box
// U of the region's box and the rectangle.
struct Candidate {
  // Holds the new vertices and segments until replace moves them into the region, so a refused
  // candidate leaves the region's outline as it was.
  ShapedOutline rectangle;
  int uxMin = 0, uxMax = 0, uyMin = 0, uyMax = 0;
};

// Grade of one standardised difference.
int Grade(double score) {
  // Limits are tested from the highest down and are inclusive: 2.58 gives 2, 2.5 gives 1 and 2.3
  // gives 0.
  if (score >= 3.09) return 3;
  if (score >= 2.58) return 2;
  if (score >= 2.33) return 1;
  return 0;
}

// Tolerance on the share of the contained regions lying outside the
// rectangle, by the row of the coverage C and the column of the own fill F;
// a negative value means "below 0.000001 and no multi-line text inside".
double ContainedOutsideTolerance(double C, double F) {
  // The tolerance tightens as either share drops: C = 0.96 with F = 0.85 reads row 0, column 2,
  // which is 0.05, while C = 0.85 with F = 0.7 reads the negative corner. Row 2 takes whatever is
  // below 0.9, but the caller asks only when C is at least 0.8.
  static const double table[3][4] = {{0.2, 0.1, 0.05, 0.025}, {0.1, 0.05, 0.025, 0.01}, {0.05, 0.025, 0.01, -1.0}};
  const int row = C >= 0.95 ? 0 : C >= 0.9 ? 1 : 2;
  const int column = F >= 0.95 ? 0 : F >= 0.9 ? 1 : F >= 0.8 ? 2 : 3;
  return table[row][column];
}

}  // namespace

// Says yes when the three sums together exceed 6 and at least two of them exceed 2. A plane adds
// at most 3 to a sum, so a gray bed needs the top grade in two measures: 3, 3, 1 passes, while 3,
// 2, 2 fails although it also totals 7.
bool ScanBedAnalysis::PhotoColourGradesDiffer(int meanGrades, int medianGrades, int modeGrades) {
  const int total = meanGrades + medianGrades + modeGrades;
  if (total <= 6) return false;
  if (meanGrades > 2) return medianGrades >= 3 || modeGrades > 2;
  return medianGrades > 2 && modeGrades > 2;
}

// Adds the bed pixels under the pad's data label to the histograms handed in. It does not zero
// them, so the caller must. Pad pixel (x, y) stands for bed pixel (x + xOffset, y + yOffset). A
// null histogram is skipped; the others need 256 entries whatever nbins says, as that limits only
// the final sum. Unusable input returns 0 rather than an error and leaves total untouched, so the
// caller must preset that too.
int ScanBedAnalysis::ComputeHistogramsForOffsetScratchpadPixels(unsigned char* scratchpad, int xOffset, int yOffset,
                                                                int width, int height, int nbins, int* gray, int* red,
                                                                int* green, int* blue, int& total) {
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return 0;
  // The offsets are compared with a difference, so a large one cannot overflow a sum: with 100
  // columns and a width of 30, offsets up to 70 fit.
  if (scratchpad == nullptr || grayPlane == nullptr || width < 1 || height < 1 || xOffset < 0 || yOffset < 0 ||
      xOffset > columns - width || yOffset > rows - height)
    return 0;
  const bool colour = bitsPerPixel == 24 && redPlane != nullptr && greenPlane != nullptr && bluePlane != nullptr;
  for (int y = 0; y < height; ++y) {
    const unsigned char* pad = scratchpad + static_cast<std::size_t>(y) * width;
    const std::size_t bed = static_cast<std::size_t>(y + yOffset) * columns + xOffset;
    for (int x = 0; x < width; ++x) {
      if (pad[x] != dataLabel) continue;
      const std::size_t p = bed + x;
      if (gray != nullptr) ++gray[grayPlane[p]];
      if (!colour) continue;
      if (red != nullptr) ++red[redPlane[p]];
      if (green != nullptr) ++green[greenPlane[p]];
      if (blue != nullptr) ++blue[bluePlane[p]];
    }
  }
  // The total is read back from the gray histogram, so it is 0 without one and includes counts
  // that were there before the call.
  total = 0;
  for (int k = 0; gray != nullptr && k < std::min(nbins, kBins); ++k) total += gray[k];
  return 0;
}

// Compares the uncovered part of the rectangle with the visible part of the photo's background.
// The return value reports failure alone: unusable input, a missing background or a side without
// pixels gives 0 with yes left false. The maxima of the box are exclusive, since width and height
// are taken as plain differences.
int ScanBedAnalysis::DeterminePhotoRectangularizabilityBasedOnColor(int region, int xMin, int xMax, int yMin,
                                                                    int yMax, int* /*rectXs*/, int* /*rectYs*/,
                                                                    int /*rectCount*/, int* rectRowEnds,
                                                                    int* rectXValues, bool& yes) {
  yes = false;
  if (rectRowEnds == nullptr || rectXValues == nullptr || (bitsPerPixel != 8 && bitsPerPixel != 24)) return status = 0;
  if (xMin < 0 || xMax > columns || yMin < 0 || yMax > rows || xMin >= xMax || yMin >= yMax) return status = 0;
  if (regions == nullptr || region < 0 || region >= regionCount || regions[region] == nullptr) return status = 0;
  const int b = regions[region]->parentRegionIndex;
  if (b < 0 || b >= regionCount || !HasShapeGeometry(regions[b])) return status = 0;
  const ScanBedRegion& background = *regions[b];

  const bool colour = bitsPerPixel == 24;
  const int planes = colour ? 4 : 1;  // gray, red, green, blue
  AnalysisBuffer<int> histograms = MakeAnalysisBuffer<int>(static_cast<std::size_t>(2 * 4 * kBins));
  if (!histograms) return status = -1;
  std::fill(histograms.get(), histograms.get() + 2 * 4 * kBins, 0);
  // One block serves both sides, with room for four planes each even on a gray bed. Side 1, plane
  // 2 starts at (4 + 2) * 256 = 1536.
  auto histogram = [&](int side, int plane) { return histograms.get() + (side * 4 + plane) * kBins; };
  // Preset to 0 because the counting leaves its total alone when it rejects a box; that side then
  // reads as having no pixels.
  int totals[2] = {0, 0};

  // One side: the pad of the box holds `rowEnds` as data, less every region
  // that `clears` names among those overlapping it.
  auto side = [&](int which, int x0, int x1, int y0, int y1, int* rowEnds, int* xValues, auto&& clears) {
    const int w = x1 - x0, h = y1 - y0;
    AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w) * h);
    if (!pad) return -1;
    std::fill(pad.get(), pad.get() + static_cast<std::size_t>(w) * h, clearLabel);
    // Data goes in first and the clearing follows; a region cleared earlier would be painted over
    // again.
    CreateOffsetScratchpadFromScanLineSegments(pad.get(), rowEnds, xValues, w, h, x0, y0, dataLabel);
    for (int k = 0; k < regionCount; ++k) {
      const ScanBedRegion* o = regions[k];
      // The predicate is asked before the null test, so one that looks into regions[k] must check
      // the pointer itself.
      if (!clears(k) || o == nullptr || o->scanLineRowEnds == nullptr || o->scanLineXValues == nullptr) continue;
      // The plain box test spares distant regions the comparison of segments.
      if (CanRegionsOverlap(o->xMin, o->xMax, o->yMin, o->yMax, x0, x1, y0, y1) != 1) continue;
      bool overlap = false;
      int shared = 0;
      if (DoScanLineSegmentedRegionsOverlap(o->scanLineRowEnds, o->scanLineXValues, o->xMin, o->xMax, o->yMin,
                                            o->yMax, rowEnds, xValues, x0, x1, y0, y1, overlap, shared) == -1)
        return -1;
      if (overlap)
        WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(pad.get(), o->scanLineRowEnds, o->scanLineXValues,
                                                                   w, h, x0, y0, clearLabel, clearLabel);
    }
    return ComputeHistogramsForOffsetScratchpadPixels(pad.get(), x0, y0, w, h, kBins, histogram(which, 0),
                                                      histogram(which, 1), histogram(which, 2), histogram(which, 3),
                                                      totals[which]);
  };
  // The rectangle less what any region but a background covers (the first
  // entry, the visible area, never clears it).
  if (side(0, xMin, xMax, yMin, yMax, rectRowEnds, rectXValues,
           [&](int k) { return k >= 1 && regions[k] != nullptr && regions[k]->regionType != BACKGROUND; }) == -1)
    return status = -1;
  // The background less everything lying over it.
  if (side(1, background.xMin, background.xMax, background.yMin, background.yMax, background.scanLineRowEnds,
           background.scanLineXValues, [&](int k) { return k != b; }) == -1)
    return status = -1;

  // Without pixels on either side there is nothing to compare.
  if (totals[0] <= 0 || totals[1] <= 0) return status = 0;
  // Grades add up over the planes, so a measure can reach 3 on a gray bed and 12 on a colour one.
  int meanGrades = 0, medianGrades = 0, modeGrades = 0;
  for (int plane = 0; plane < planes; ++plane) {
    int mean[2], deviation[2], median[2], mode[2];
    for (int s = 0; s < 2; ++s)
      CalculateHistogramStatistics(histogram(s, plane), mean[s], deviation[s], median[s], mode[s], kBins, totals[s]);
    // The scale is the root mean square of both deviations: 6 and 8 give the root of 50, about
    // 7.07, so means 20 apart score 2.83 and earn grade 2.
    const double pooled =
        std::sqrt((static_cast<double>(deviation[0]) * deviation[0] + static_cast<double>(deviation[1]) * deviation[1]) /
                  2.0);
    // Two flat histograms offer no spread to divide by, so the plane adds no grades.
    if (pooled <= 0.000001) continue;
    meanGrades += Grade(std::abs(mean[0] - mean[1]) / pooled);
    medianGrades += Grade(std::abs(median[0] - median[1]) / pooled);
    modeGrades += Grade(std::abs(mode[0] - mode[1]) / pooled);
  }
  yes = PhotoColourGradesDiffer(meanGrades, medianGrades, modeGrades);
  return status = 0;
}

// Runs the three passes in order, each working on the outlines left by the one before. The list
// may come out shorter, as photos absorb regions inside them and clusters give way to their
// composite. An empty list or bed returns 0 with nothing done.
int ScanBedAnalysis::RectangularizeAppropriatePhotoRegions() {
  if (regions == nullptr || regionCount <= 0 || rows <= 0 || columns <= 0) return status = 0;

  // The rectangle of region i; built false when the region is not a
  // rectangle, its box gives no 5-vertex rectangle or it crosses fewer than
  // two rows.
  auto build = [&](int i, Candidate& c, bool& built) {
    // False with a return of 0 is a plain refusal, while -1 is a failure; callers have to test
    // both.
    built = false;
    ScanBedRegion& r = *regions[i];
    if (!c.rectangle.Allocate(5)) return -1;
    int count = 5;
    AllocateBBoxVertices(i, count, c.rectangle.xs.get(), c.rectangle.ys.get());
    // The test also rewrites the region's skew (0 when it says no).
    bool ok = false;
    // This runs before the vertex count is checked, so the skew is rewritten even when the box
    // gave no usable rectangle.
    if ((status = ClickedRegionRectangularizable(&r, ok)) == -1) return -1;
    if (count != 5 || !ok) return 0;
    AnalysisBuffer<int32_t> rowCounts = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(rows));
    if (!rowCounts) return -1;
    std::fill(rowCounts.get(), rowCounts.get() + rows, 0);
    const int crossings = NumberOfScanLineSegments(rowCounts.get(), rows, c.rectangle.ys.get(), 5);
    if (crossings <= 1) return 0;
    // The conversion below fills the row ends and x values anew, so any segments already held are
    // let go first.
    c.rectangle.ReleaseSegments();
    if (mapkit::ScanConvertOutline(c.rectangle.xs.get(), c.rectangle.ys.get(), 5, rows, c.rectangle.rowEnds,
                                   c.rectangle.xValues, c.rectangle.nx) != 0)
      return -1;
    mapkit::CalculateSizeInPixels(c.rectangle.rowEnds, columns, rows, c.rectangle.xValues, c.rectangle.size);
    mapkit::CalculateBBoxFromVertices(c.rectangle.xs.get(), c.rectangle.ys.get(), 5, c.rectangle.xMin,
                                      c.rectangle.xMax, c.rectangle.yMin, c.rectangle.yMax);
    // The union keeps both the old outline and the rectangle inside the box: an old range of 10 to
    // 100 and a rectangle from 5 to 95 give 5 to 100.
    c.uxMin = std::min(r.xMin, c.rectangle.xMin);
    c.uxMax = std::max(r.xMax, c.rectangle.xMax);
    c.uyMin = std::min(r.yMin, c.rectangle.yMin);
    c.uyMax = std::max(r.yMax, c.rectangle.yMax);
    built = true;
    return 0;
  };
  // Pixels region k shares with the rectangle; -1 when the counters fail.
  auto sharedWith = [&](int k, const Candidate& c, bool& overlap, int& shared) {
    const ScanBedRegion& o = *regions[k];
    // The rectangle goes in with the union box, the same one the box tests use and the region
    // later takes over.
    return DoScanLineSegmentedRegionsOverlap(o.scanLineRowEnds, o.scanLineXValues, o.xMin, o.xMax, o.yMin, o.yMax,
                                             c.rectangle.rowEnds, c.rectangle.xValues, c.uxMin, c.uxMax, c.uyMin,
                                             c.uyMax, overlap, shared);
  };
  // Whether the rectangle of region i touches another region (those flagged
  // in `contained` excepted).
  auto touchesOther = [&](int i, const Candidate& c, const int* contained, bool& touches) {
    touches = false;
    const int background = regions[i]->parentRegionIndex;
    // The search ends at the first touch, because sharedWith writes its overlap result straight
    // into touches.
    for (int k = 0; k < regionCount && !touches; ++k) {
      const ScanBedRegion* o = regions[k];
      // The region's own background lies beneath it and would otherwise count as touched.
      if (k == i || !HasShapeGeometry(o) || o->hidden == 1 || o->regionType == JUNK || o->regionType == BACKGROUND ||
          k == background || o->isOutlining == 1 || (contained != nullptr && contained[k] != 0))
        continue;
      if (CanRegionsOverlap(o->xMin, o->xMax, o->yMin, o->yMax, c.uxMin, c.uxMax, c.uyMin, c.uyMax) != 1) continue;
      int shared = 0;
      if ((status = sharedWith(k, c, touches, shared)) == -1) return -1;
    }
    return 0;
  };
  // Region i takes the rectangle, with the union box.
  auto replace = [&](int i, Candidate& c) {
    ScanBedRegion& r = *regions[i];
    // The candidate gives up its outline here, so c.rectangle must not be relied on afterwards.
    // The box limits are plain numbers and stay usable. Histograms are rebuilt since the region
    // now covers other pixels.
    c.rectangle.MoveInto(r);
    r.xMin = c.uxMin, r.xMax = c.uxMax, r.yMin = c.uyMin, r.yMax = c.uyMax;
    return status = scanbed_detail::RegenerateHistograms(*this, r);
  };
  auto candidate = [&](int i, SCANBED_REGION_TYPE type) {
    // Regions with five vertices are left out, as they already have the vertex count of the
    // rectangle they would get.
    const ScanBedRegion* r = regions[i];
    return r != nullptr && r->regionType == type && r->hidden != 1 && r->vertexCount != 5 && HasShapeGeometry(r);
  };

  // Pass 1: drawings that fill their rectangle well.
  for (int i = 0; i < regionCount; ++i) {
    if (!candidate(i, DRAWING) || regions[i]->blackAndWhite == 2) continue;
    Candidate c;
    bool built = false;
    if (build(i, c, built) == -1) return status = -1;
    if (!built) continue;
    const ScanBedRegion& r = *regions[i];
    // Filling 0.6 of the rectangle brings the score to 0.8, and from there it is lifted past the
    // 0.95 limit. So 700 of 1000 pixels gives 0.85, then 0.975, and goes on, while 500 of 1000
    // gives 0.75 and is refused. An empty rectangle scores 0.5 and is refused too.
    double score = c.rectangle.size > 0 ? 0.5 * (static_cast<double>(r.sizeInPixels) / c.rectangle.size + 1.0) : 0.5;
    if (score >= 0.8) score = 0.975;
    if (score < 0.95) continue;
    bool touches = false;
    // No region is excepted here: a drawing does not absorb what lies inside its rectangle, so an
    // eligible region there blocks it.
    if (touchesOther(i, c, nullptr, touches) == -1) return status = -1;
    if (!touches && replace(i, c) == -1) return -1;
  }

  // Pass 2: photos covered well by themselves and what lies inside their
  // rectangle, or set off from their background by colour.
  AnalysisBuffer<int> contained = MakeAnalysisBuffer<int>(static_cast<std::size_t>(regionCount));
  // Sized for the starting count, which is enough because this pass only removes regions.
  if (!contained) return status = -1;
  for (int i = 0; i < regionCount; ++i) {
    if (!candidate(i, PHOTO)) continue;
    Candidate c;
    bool built = false;
    if (build(i, c, built) == -1) return status = -1;
    if (!built) continue;
    const ScanBedRegion& r = *regions[i];
    const int R = c.rectangle.size;
    const double F = R > 0 ? static_cast<double>(r.sizeInPixels) / R : 0.0;

    std::fill(contained.get(), contained.get() + regionCount, 0);
    // A sums the pixels that contained regions have inside the rectangle, B those they have
    // outside it.
    double A = 0.0, B = 0.0;
    bool multiLineText = false;
    for (int k = 0; k < regionCount; ++k) {
      const ScanBedRegion* o = regions[k];
      // A region larger than the photo is not absorbed, but touchesOther still sees it and can
      // refuse the rectangle.
      if (k == i || !HasShapeGeometry(o) || o->hidden == 1 || o->regionType == JUNK || o->regionType == BACKGROUND ||
          o->sizeInPixels > r.sizeInPixels)
        continue;
      if (BBoxIsInsideBBox(o->xMin, o->xMax, o->yMin, o->yMax, c.uxMin, c.uxMax, c.uyMin, c.uyMax) != 1 ||
          PolygonMayFullyOverlapPolygon(o->xVertices, o->yVertices, o->vertexCount, c.rectangle.xs.get(),
                                        c.rectangle.ys.get(), 5) != 1)
        continue;
      contained[k] = 1;
      multiLineText = multiLineText || IsMultiLineText(*o);
      bool overlap = false;
      int shared = 0;
      if ((status = sharedWith(k, c, overlap, shared)) == -1) return -1;
      A += shared;
      B += o->sizeInPixels - shared;
    }
    double C = F, E = 0.0;
    // Take F = 0.85 of 10000 pixels and contained regions with 1100 pixels inside and 20 outside:
    // C becomes 0.96 and E is 20 / 1120, about 0.018, within the tolerance of 0.05. With no
    // contained pixels C stays at F and E at 0, and nothing is divided by zero.
    if (A + B > 0 && R > 0) {
      C = F + A / R;
      E = B / (A + B);
    }

    bool pass = false;
    const bool textCheck = !multiLineText;
    if (C >= 0.8) {
      const double tolerance = ContainedOutsideTolerance(C, F);
      // On this branch, multi-line text inside is accepted only if the photo by itself fills 0.8
      // of the rectangle.
      pass = tolerance < 0 ? E < 0.000001 && textCheck : E <= tolerance && (F >= 0.8 || textCheck);
    } else if (E < 0.000001) {
      pass = textCheck;
    } else {
      // Colour is consulted only when coverage is below 0.8 and some contained region sticks out
      // of the rectangle.
      bool yes = false;
      if (DeterminePhotoRectangularizabilityBasedOnColor(i, c.uxMin, c.uxMax, c.uyMin, c.uyMax, c.rectangle.xs.get(),
                                                         c.rectangle.ys.get(), 5, c.rectangle.rowEnds,
                                                         c.rectangle.xValues, yes) == -1)
        return status = -1;
      const double own = r.sizeInPixels;
      // A colour difference is not enough by itself; the photo must also hold three quarters of
      // the pixels counted with it. With 6000 of its own, 1500 contained ones give 0.8 and pass,
      // while 2500 give 0.71 and fail.
      pass = yes && own + A > 0 && own / (own + A) >= 0.75;
    }
    if (!pass) continue;
    bool touches = false;
    // Contained regions are excepted because they are about to be absorbed; a touch by another
    // eligible region refuses the rectangle.
    if (touchesOther(i, c, contained.get(), touches) == -1) return status = -1;
    if (touches) continue;
    if (replace(i, c) == -1) return -1;

    // Multi-line text inside stays, hidden, as part of the photo; the rest
    // inside goes, its flag and cluster entry moving down with the list.
    for (int k = 0; k < regionCount;) {
      if (contained[k] == 0) {
        ++k;
        continue;
      }
      ScanBedRegion& o = *regions[k];
      if (IsMultiLineText(o)) {
        o.hidden = 1;
        o.parentRegionIndex = o.enclosingRegionIndex = o.outerRegionIndex = i;
        o.isEnclosed = 1;
        ++k;
        continue;
      }
      // The old count is kept because Remove lowers regionCount while the flags still span the old
      // length. Flags 0, 1, 1, 0 with k = 1 become 0, 1, 0, 0. The next region has moved into
      // place k, so k is not advanced.
      const int before = regionCount;
      if ((status = ScanBedRegion::Remove(regions, k, regionCount)) == -1) return -1;
      std::copy(contained.get() + k + 1, contained.get() + before, contained.get() + k);
      contained[before - 1] = 0;
      // The cluster ids may cover fewer entries than the list, so they shift only when the removed
      // index lies within them.
      if (regionClusterIds != nullptr && k < clusteredRegionCount) {
        std::copy(regionClusterIds + k + 1, regionClusterIds + clusteredRegionCount, regionClusterIds + k);
        regionClusterIds[--clusteredRegionCount] = -1;
      }
      // The photo itself has moved down one place, and i has to follow it or the outer loop would
      // skip a region.
      if (k < i) --i;
    }
  }

  // Pass 3: clusters that are essentially photo become one photo composite.
  if ((status = AssignScanBedRegionsToClusters()) == -1) return -1;
  // Evaluated afresh at each use, since this pass both adds and removes regions. Without cluster
  // ids it gives 0 and the pass ends at once.
  auto clustered = [&] { return regionClusterIds == nullptr ? 0 : std::min(regionCount, clusteredRegionCount); };
  for (int i = 0; i < clustered();) {
    const int cluster = regionClusterIds[i];
    if (cluster == -1 || regions[i] == nullptr) {
      ++i;
      continue;
    }
    const int limit = clustered();
    // Looking from i onwards is enough, because a cluster handled earlier has had its ids set to
    // -1 or its regions removed.
    auto isMember = [&](int j) { return j == i || (j > i && regionClusterIds[j] == cluster && regions[j] != nullptr); };
    // Pixel sums over the members: T for all, P for photos, D for photos and drawings, X for text.
    // L is the highest line count of a text member.
    double T = 0, P = 0, D = 0, X = 0;
    int L = 0, members = 0;
    int bxMin = 0, bxMax = 0, byMin = 0, byMax = 0;
    for (int j = i; j < limit; ++j) {
      if (!isMember(j)) continue;
      const ScanBedRegion& m = *regions[j];
      const double size = m.sizeInPixels;
      T += size;
      if (m.regionType == PHOTO) P += size;
      if (m.regionType == PHOTO || m.regionType == DRAWING) D += size;
      if (m.regionType == TEXT) {
        X += size;
        L = std::max(L, m.textLineCount);
      }
      if (members++ == 0) {
        bxMin = m.xMin, bxMax = m.xMax, byMin = m.yMin, byMax = m.yMax;
      } else {
        bxMin = std::min(bxMin, m.xMin), bxMax = std::max(bxMax, m.xMax);
        byMin = std::min(byMin, m.yMin), byMax = std::max(byMax, m.yMax);
      }
    }
    if (members == 1 && regions[i]->vertexCount == 5) {
      regionClusterIds[i] = -1;
      ++i;
      continue;
    }
    const double Q = static_cast<double>(bxMax - bxMin) * (byMax - byMin);
    const double fill = Q > 0 ? T / Q : 0.0;
    const double p = T > 0 ? P / T : 0.0, d = T > 0 ? D / T : 0.0, t = T > 0 ? X / T : 0.0;
    // Clears the id on all entries, so that the remaining members are not judged again as a
    // smaller cluster.
    auto dropCluster = [&] {
      for (int j = 0; j < limit; ++j)
        if (regionClusterIds[j] == cluster) regionClusterIds[j] = -1;
    };
    // With T = 10000, P = 7000, D = 9500 and X = 300 in a well filled box, p is 0.7 but d is 0.95,
    // 1.9 does not exceed 2.1, and text is only 0.03, so the cluster goes on. With P = 6000, 1.9
    // exceeds 1.8 and it is dropped: photo must make up at least two thirds of the photo and
    // drawing pixels.
    if (fill < 0.8 || (p < 0.8 && d < 0.9) || 2 * d > 3 * p || 1 - t < 0.95 || L > 3) {
      dropCluster();
      ++i;
      continue;
    }

    // The background: the last valid region met along the links, up to the
    // first background; none when region i names no valid region.
    int background = -1;
    // The fixed number of links also ends the walk when parent indices form a loop.
    for (int at = i, links = 0; links < kRootWalkLinks; ++links) {
      const int next = regions[at]->parentRegionIndex;
      if (next < 0 || next >= regionCount || regions[next] == nullptr) break;
      background = at = next;
      if (regions[next]->isBackground == 1) break;
    }
    double weighted = 0, sizes = 0, across = 0, along = 0;
    for (int j = i; j < limit; ++j) {
      if (!isMember(j)) continue;
      const ScanBedRegion& m = *regions[j];
      // Skew is averaged by size: 3000 pixels at 0.02 and 1000 at 0.06 give 0.03. Orientation is
      // decided by pixels as well, with 90 and 270 counted together and a tie giving 0.
      weighted += m.sizeInPixels * m.skew;
      sizes += m.sizeInPixels;
      (m.orientation == 90 || m.orientation == 270 ? across : along) += m.sizeInPixels;
    }
    const double skew = sizes > 0 ? weighted / sizes : 0.0, slope = std::tan(skew);
    const int orientation = across > along ? 90 : 0;
    double wMin = 0, wMax = 0, uMin = 0, uMax = 0;
    bool first = true;
    for (int j = i; j < limit; ++j) {
      if (!isMember(j)) continue;
      const ScanBedRegion& m = *regions[j];
      for (int v = 0; m.xVertices != nullptr && m.yVertices != nullptr && v < m.vertexCount; ++v) {
        // Coordinates along the skewed axes, so the extents follow the tilt of the cluster. With
        // slope 0.1 the vertex (100, 50) gives w = 105 and u = 40; with slope 0 they are plain x
        // and y.
        const double w = m.xVertices[v] + slope * m.yVertices[v], u = m.yVertices[v] - slope * m.xVertices[v];
        if (first) {
          wMin = wMax = w, uMin = uMax = u;
          first = false;
        }
        wMin = std::min(wMin, w), wMax = std::max(wMax, w);
        uMin = std::min(uMin, u), uMax = std::max(uMax, u);
      }
    }

    // A lone region is converted under its own index, so it is read again through regions[i] after
    // the call.
    if (members == 1) {
      if (FormCompositeRegionFromASingleRegion(i, 0.05, PHOTO) == -1) return -1;
      regions[i]->textLineCount = 0;
      regionClusterIds[i] = -1;
      ++i;
      continue;
    }
    // A return other than -1 does not tell whether a composite was made, so the count before the
    // call is kept for comparison.
    const int before = regionCount;
    if (FormCompositeRegionFromAClusterOfRegions(0, 0, limit, i, 0.05, PHOTO, skew, orientation, background, wMin,
                                                 wMax, uMin, uMax) == -1)
      return -1;
    if (regionCount == before) {  // nothing was made: the members stay
      dropCluster();
      ++i;
      continue;
    }
    // The composite is the last entry at this point and must be reached now, before the removals
    // below move it down.
    regions[regionCount - 1]->textLineCount = 0;
    for (int j = 0; j < clustered();) {
      if (regionClusterIds[j] != cluster) {
        ++j;
        continue;
      }
      if ((status = ScanBedRegion::Remove(regions, j, regionCount)) == -1) return -1;
      // The ids move down with the list, and j stays to look at the entry that moved in. The outer
      // i is not advanced either: its region was a member, so another one now stands at that
      // index.
      std::copy(regionClusterIds + j + 1, regionClusterIds + clusteredRegionCount, regionClusterIds + j);
      regionClusterIds[--clusteredRegionCount] = -1;
    }
  }
  return status = 0;
}
