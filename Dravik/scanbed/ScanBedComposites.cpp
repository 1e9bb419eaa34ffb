// The composite step that opens classification. Every outlining region (a
// frame) and every background is settled together with the regions lying
// on it: a frame whose members reach outside it first takes them in; then a
// frame is dissolved (its members leave the list), kept as a composite
// whose own segments become a representative (after a re-analysis of its
// box when its members are few and small), or merely stops being a frame;
// a background dominated by one member absorbs its members and becomes a
// composite. Nothing is appended here except what a re-analysis finds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Limits of (largest member's share of the background, its share of the
// direct members' area) at which a background converts, by the number of
// bed edges it touches.
struct ConversionPair {
  double largestShare, areaShare;
};
constexpr ConversionPair kNoEdge[] = {{0.5, 0.95}, {0.4, 0.975}, {0.3, 0.99}, {0.2, 0.995}};
constexpr ConversionPair kOneEdge[] = {{0.55, 0.975}, {0.5, 0.99}, {0.4, 0.995}};
constexpr ConversionPair kTwoEdges[] = {{0.6, 0.99}, {0.55, 0.995}};
constexpr ConversionPair kMoreEdges[] = {{0.9, 0.995}};

template <std::size_t N>
bool MeetsAPair(const ConversionPair (&pairs)[N], double lf, double sh) {
  for (const ConversionPair& p : pairs)
    if (lf >= p.largestShare && sh >= p.areaShare) return true;
  return false;
}

bool ConversionPairHolds(int edges, double lf, double sh) {
  switch (edges) {
    case 0: return MeetsAPair(kNoEdge, lf, sh);
    case 1: return MeetsAPair(kOneEdge, lf, sh);
    case 2: return MeetsAPair(kTwoEdges, lf, sh);
    default: return MeetsAPair(kMoreEdges, lf, sh);
  }
}

// The sum of histogram bins x ... y - 1 (0 without a histogram).
double BinSum(const int32_t* histogram, int x, int y) {
  if (histogram == nullptr) return 0.0;
  double sum = 0.0;
  for (int k = std::max(x, 0); k < std::min(y, 256); ++k) sum += histogram[k];
  return sum;
}

// One call of Composites: the mark array (one entry per region, grown when
// a re-analysis appends regions) and the area unit.
class CompositeStep {
 public:
  CompositeStep(ScanBedAnalysis& a, double unit) : a(a), unit(unit) {}

  int Run() {
    if (Marks() == -1) return -1;
    if (FirstPass() == -1) return -1;
    return SecondPass();
  }

 private:
  ScanBedAnalysis& a;
  double unit;  // pixels in a square inch
  AnalysisBuffer<int32_t> marks;
  int capacity = 0;

  ScanBedRegion& R(int i) const { return *a.regions[i]; }

  // Cleared marks for the whole list.
  int Marks() {
    if (a.regionCount > capacity) {
      marks = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(a.regionCount));
      if (marks == nullptr) return a.status = -1;
      capacity = a.regionCount;
    }
    std::fill(marks.get(), marks.get() + capacity, 0);
    return 0;
  }

  // Removes every marked region, the marks moving down with the list; i
  // follows its region and n drops for each region removed below it.
  void RemoveMarked(int& i, int& n) {
    for (int j = 0; j < a.regionCount;) {
      if (marks[j] != 1 || j == i) {
        ++j;
        continue;
      }
      a.status = ScanBedRegion::Remove(a.regions, j, a.regionCount);
      std::memmove(marks.get() + j, marks.get() + j + 1, sizeof(int32_t) * static_cast<std::size_t>(capacity - j - 1));
      marks[capacity - 1] = 0;
      if (j < i) --i;
      if (j < n) --n;
    }
  }

  // Whether member j shares pixels with i and reaches outside it.
  int ReachesOutside(int j, int i, bool& reaches) {
    const ScanBedRegion &m = R(j), &c = R(i);
    bool overlap = false;
    int shared = 0;
    if ((a.status = a.DoScanLineSegmentedRegionsOverlap(m, c, overlap, shared)) == -1)
      return -1;
    reaches = overlap && m.sizeInPixels > shared;
    return 0;
  }

  // Outlining regions whose members reach outside them take those members
  // in and stop being frames; every member goes.
  int FirstPass() {
    for (int i = 0; i < a.regionCount; ++i) {
      if (R(i).isOutlining != 1) continue;
      if (Marks() == -1) return -1;
      int members = 0;
      double direct = 0.0;
      a.status = a.MarkMembersOfComposite(i, marks.get(), members, direct);
      bool any = false;
      for (int j = 0; j < a.regionCount && !any; ++j)
        if (marks[j] == 1 && ReachesOutside(j, i, any) == -1) return -1;
      if (!any) continue;
      for (int j = 0; j < a.regionCount; ++j) {
        if (marks[j] != 1) continue;
        bool reaches = false;
        if (ReachesOutside(j, i, reaches) == -1) return -1;
        if (reaches && Absorb(i, j) == -1) return -1;
      }
      R(i).isOutlining = 0;
      int n = a.regionCount;
      RemoveMarked(i, n);
    }
    return 0;
  }

  // Frame i takes member j's pixels; its outline is traced again from the
  // union and its segments rebuilt from the outline.
  int Absorb(int i, int j) {
    ScanBedRegion &c = R(i), &m = R(j);
    if ((a.status = a.CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(
             &c, c.xMin, c.xMax, c.yMin, c.yMax, &m, m.xMin, m.xMax, m.yMin, m.yMax, a.columns, a.rows)) == -1)
      return -1;
    c.xMin = std::min(c.xMin, m.xMin), c.xMax = std::max(c.xMax, m.xMax);
    c.yMin = std::min(c.yMin, m.yMin), c.yMax = std::max(c.yMax, m.yMax);
    const int w = c.xMax - c.xMin, h = c.yMax - c.yMin;
    if (w <= 0 || h <= 0) return 0;
    const std::size_t area = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(area);
    if (pad == nullptr) return a.status = -1;
    std::fill(pad.get(), pad.get() + area, a.clearLabel);
    a.status = a.CreateOffsetScratchpadFromScanLineSegments(pad.get(), c.scanLineRowEnds, c.scanLineXValues, w, h,
                                                            c.xMin, c.yMin, a.dataLabel);
    if (TraceInto(c, pad.get(), w, h, 0, c.xMin, c.yMin) == -1) return -1;
    pad.reset();
    a.status = c.CalculateSizeInPixels(c.scanLineRowEnds, a.columns, a.rows, c.scanLineXValues, c.sizeInPixels);
    // An outline of four vertices or fewer keeps no vertex arrays and so
    // gives no crossings.
    if (c.xVertices == nullptr || c.yVertices == nullptr) return a.status = -1;
    int* rowEnds = nullptr;
    int* xValues = nullptr;
    int nx = 0;
    if ((a.status =
             mapkit::ScanConvertOutline(c.xVertices, c.yVertices, c.vertexCount, a.rows, rowEnds, xValues, nx)) != 0)
      return a.status = -1;
    AnalysisFree(c.scanLineRowEnds);
    AnalysisFree(c.scanLineXValues);
    c.scanLineRowEnds = rowEnds;
    c.scanLineXValues = xValues;
    c.scanLineXCount = nx;
    return Histograms(c);
  }

  // The outline of the pad's region from `startRow` on, moved by (dx, dy),
  // replaces the region's; with four vertices or fewer it keeps none.
  int TraceInto(ScanBedRegion& r, unsigned char* pad, int w, int h, int startRow, int dx, int dy) {
    int count = 0;
    if ((a.status = a.CountVerticesInScratchpad(startRow, pad, w, h, count)) == -1) return -1;
    AnalysisBuffer<int32_t> xs, ys;
    if (count > 4) {
      xs = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(count));
      ys = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(count));
      if (xs == nullptr || ys == nullptr) return a.status = -1;
      if ((a.status = a.MakeVerticesFromScratchpad(startRow, pad, w, h, count, xs.get(), ys.get())) == -1) return -1;
      for (int k = 0; k < count; ++k) xs[k] += dx, ys[k] += dy;
    }
    ReleaseAnalysisArray(r.xVertices);
    ReleaseAnalysisArray(r.yVertices);
    r.xVertices = xs.release();
    r.yVertices = ys.release();
    r.vertexCount = count;
    return 0;
  }

  int Histograms(ScanBedRegion& r) {
    return (a.status = r.GenerateHistograms(a.grayPlane, a.redPlane, a.greenPlane, a.bluePlane, a.columns, a.rows,
                                            a.bitsPerPixel)) == -1
               ? -1
               : 0;
  }

  // The decision for every outlining region and every background present
  // now; regions a re-analysis appends are not visited.
  int SecondPass() {
    int n = a.regionCount;
    for (int i = 0; i < n; ++i) {
      if (Marks() == -1) return -1;
      if (R(i).isOutlining == 1) {
        if (Frame(i, n) == -1) return -1;
      } else if (R(i).isBackground == 1) {
        if (Background(i, n) == -1) return -1;
      }
    }
    return 0;
  }

  // The gray band of the threshold level the region was found at: bins
  // lo ... hi - 1.
  void Band(const ScanBedRegion& r, int& lo, int& hi) const {
    const int levels = a.grayThresholds == nullptr ? 0 : a.thresholdCount;
    const int t = r.backgroundLevel;
    if (levels < 1) {
      lo = 0, hi = 256;
    } else if (t >= 2 && t <= levels) {
      lo = a.grayThresholds[t - 2], hi = a.grayThresholds[t - 1];
    } else if (t == 1) {
      lo = 0, hi = a.grayThresholds[0];
    } else {
      lo = a.grayThresholds[levels - 1], hi = 256;
    }
    hi = std::min(hi, 256);
  }

  int Frame(int& i, int& n) {
    int members = 0;
    double directPixels = 0.0;
    a.status = a.MarkMembersOfComposite(i, marks.get(), members, directPixels);
    if ((R(i).histogramBins == 0 || R(i).grayHistogram == nullptr) && Histograms(R(i)) == -1) return -1;
    const double area = R(i).sizeInPixels / unit, direct = directPixels / unit;
    int lo = 0, hi = 0, plo = 0, phi = 0;
    Band(R(i), lo, hi);
    double strength = 0.0;
    if ((a.status = a.FindSingleLargestPeakInHistogram(R(i).grayHistogram, 256, plo, phi, strength)) == -1) return -1;

    if (R(i).textLineCount > 2) {
      int unlike = 0;
      const int measure = R(i).fontSize;
      for (int j = 0; j < a.regionCount; ++j) {
        if (marks[j] != 1) continue;
        const ScanBedRegion& m = R(j);
        if (m.nonsolid == 0 ||
            (m.fontSize > 0 && measure > 0 && std::fabs(double(m.fontSize) - measure) / measure > 0.4))
          ++unlike;
      }
      if (unlike == 0 && members > 0) return Dissolve(i, n);
      return (a.status = a.FormTextScanLineSegmentRepresentativeOfComposite(i)) == -1 ? -1 : 0;
    }

    const int32_t* histogram = R(i).grayHistogram;
    bool agree = false;
    if (lo < phi && hi > plo) {
      const double shared = BinSum(histogram, std::max(plo, lo), std::min(phi, hi));
      const double peak = BinSum(histogram, plo, phi), band = BinSum(histogram, lo, hi);
      agree = (peak > 0 && shared / peak >= 0.8) || (band > 0 && shared / band >= 0.8);
    }
    if (!agree || area < 0.5) return Dissolve(i, n);
    if (members == 0) {
      R(i).isOutlining = 0;
      return 0;
    }
    const double size = R(i).sizeInPixels;
    double largest = 0.0, total = 0.0;
    for (int j = 0; j < a.regionCount; ++j)
      if (marks[j] == 1) {
        largest = std::max(largest, double(R(j).sizeInPixels));
        total += R(j).sizeInPixels;
      }
    const double lf = size > 0 ? largest / size : 0.0;
    const double sh = area > 0.000001 ? direct / area : 0.0;
    const bool wanted =
        sh < 0.5 && lf < 0.4 && !(largest / unit >= 1.0 && sh >= 0.4) && size > 0 && total / size >= 0.05;
    if (wanted && Reanalyse(i, n) == -1) return -1;
    return (a.status = a.FormScanLineSegmentRepresentativeOfComposite(i, lo, hi, plo, phi)) == -1 ? -1 : 0;
  }

  int Dissolve(int& i, int& n) {
    R(i).isOutlining = 0;
    RemoveMarked(i, n);
    return 0;
  }

  // The frame's members give way to what a nested analysis of its box
  // finds; those of the found regions that touch the box's border go too.
  int Reanalyse(int& i, int& n) {
    RemoveMarked(i, n);
    const int before = a.regionCount;
    const int32_t entry = a.retuningRegionClustering;
    a.retuningRegionClustering = 1;
    bool done = false, proceed = true;
    const int result = a.AnalysisTuneRegionClustering(a.regionTypeMask, done, proceed, i, false, false);
    a.retuningRegionClustering = entry;
    a.status = result;
    if (result == -1 || !done) return a.status = -1;
    R(i).hidden = 0;
    for (int j = before; j < a.regionCount;) {
      if (R(j).scanBedEdgeCount > 0)
        a.status = ScanBedRegion::Remove(a.regions, j, a.regionCount);
      else
        ++j;
    }
    return 0;
  }

  int Background(int& i, int& n) {
    ScanBedRegion& b = R(i);
    b.againstLeftEdge = b.xMin == 0;
    b.againstRightEdge = b.xMax == a.columns;
    b.againstTopEdge = b.yMin == 0;
    b.againstBottomEdge = b.yMax == a.rows;
    b.scanBedEdgeCount = b.againstLeftEdge + b.againstRightEdge + b.againstTopEdge + b.againstBottomEdge;
    int members = 0;
    double directPixels = 0.0;
    a.status = a.MarkMembersOfComposite(i, marks.get(), members, directPixels);
    int largest = -1;
    for (int j = 0; j < a.regionCount; ++j)
      if (marks[j] == 1 && (largest < 0 || R(j).sizeInPixels > R(largest).sizeInPixels)) largest = j;
    if (largest < 0 || R(largest).nonsolid == 1 || R(largest).textLineCount > 1) return 0;
    const double size = b.sizeInPixels, area = size / unit, direct = directPixels / unit;
    const double lf = size > 0 ? R(largest).sizeInPixels / size : 0.0;
    const double sh = direct > 0.000001 ? (R(largest).sizeInPixels / unit) / direct : 0.0;
    if (area >= 0.5 && !ConversionPairHolds(b.scanBedEdgeCount, lf, sh)) return 0;
    return Convert(i, n);
  }

  // The background takes in all its members and becomes a composite; its
  // segments stay the united ones.
  int Convert(int& i, int& n) {
    ScanBedRegion& b = R(i);
    for (int j = 0; j < a.regionCount; ++j) {
      if (marks[j] != 1 || j == i) continue;
      ScanBedRegion& m = R(j);
      if ((a.status = a.CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(
               &b, b.xMin, b.xMax, b.yMin, b.yMax, &m, m.xMin, m.xMax, m.yMin, m.yMax, a.columns, a.rows)) == -1)
        return -1;
      b.xMin = std::min(b.xMin, m.xMin), b.xMax = std::max(b.xMax, m.xMax);
      b.yMin = std::min(b.yMin, m.yMin), b.yMax = std::max(b.yMax, m.yMax);
    }
    const std::size_t area =
        static_cast<std::size_t>(std::max(a.columns, 0)) * static_cast<std::size_t>(std::max(a.rows, 0));
    AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(std::max<std::size_t>(area, 1));
    if (pad == nullptr) return a.status = -1;
    std::fill(pad.get(), pad.get() + area, a.clearLabel);
    a.status =
        a.WriteRegionToScratchpad(b.scanLineRowEnds, b.scanLineXValues, pad.get(), a.columns, a.rows, b.yMin, b.yMax);
    if (TraceInto(b, pad.get(), a.columns, a.rows, b.yMin, 0, 0) == -1) return -1;
    a.status = b.CalculateBBoxFromVertices();
    a.status = a.CountPixelsInScratchpad(pad.get(), a.columns, a.rows, b.scanLineRowEnds, b.scanLineXValues, b.yMin,
                                         b.yMax, b.sizeInPixels);
    if (Histograms(b) == -1) return -1;
    pad.reset();
    b.isBackground = 0;
    b.isOutlining = 1;
    RemoveMarked(i, n);
    return 0;
  }
};

}  // namespace

int ScanBedAnalysis::Composites() {
  const int d = (xResolution + yResolution + 1) / 2;
  if (regions == nullptr || regionCount <= 0 || d <= 0) return status = 0;
  CompositeStep step(*this, static_cast<double>(d) * d);
  if (step.Run() == -1) return status = -1;
  return status = 0;
}
