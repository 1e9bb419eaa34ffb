// Colour detection over every region of a 24-bit bed: whole-region
// statistics, then for regions whose colour is still open the subregion,
// tail, out-of-band share, background-less and subtractive tests, and last
// the outlier and containment passes over the whole list.
//
// `colorMeasure` says how far a region's colour is settled: below 1 the
// region gets the whole-region statistics and then 1; at 1 (set here or by
// the photo finder) a region not yet coloured gets the further tests; above
// 1 (colour given elsewhere) it is left to the two passes. `color` is only
// ever set to 1 here, except that a weak tail decision is taken back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedColorMeasures.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ColourSizes;
using scanbed_detail::ColourStatistics;
using scanbed_detail::HasSegments;
using scanbed_detail::kDifferenceBins;

namespace {

// The three difference histograms of the driver, one block.
struct DifferenceHistograms {
  AnalysisBuffer<int> block = MakeAnalysisBuffer<int>(3 * kDifferenceBins);
  int* rg() const { return block.get(); }
  int* gb() const { return block.get() + kDifferenceBins; }
  int* br() const { return block.get() + 2 * kDifferenceBins; }
  int* at(int k) const { return block.get() + k * kDifferenceBins; }
  void Clear() const { std::fill(block.get(), block.get() + 3 * kDifferenceBins, 0); }
  std::int64_t Counted() const {
    std::int64_t n = 0;
    for (int b = 0; b < kDifferenceBins; ++b) n += rg()[b];
    return n;
  }
};

int Build(ScanBedAnalysis& a, const DifferenceHistograms& d, int index) {
  d.Clear();
  return a.status = a.GenerateSubtractionHistograms(a.redPlane, a.greenPlane, a.bluePlane, d.rg(), d.gb(), d.br(),
                                                    index);
}

// The vertices an outline walk may read: none without both arrays.
int OutlineLength(const ScanBedRegion& r) {
  return r.xVertices != nullptr && r.yVertices != nullptr ? std::max(r.vertexCount, 0) : 0;
}

}  // namespace

int ScanBedAnalysis::ColorDetectionAndAssignment() {
  if (!scanbed_detail::ColourBedHeld(*this) || regions == nullptr || regionCount < 1) return 0;
  const int n = regionCount;
  const ColourSizes sizes(*this);
  DifferenceHistograms d;
  AnalysisBuffer<int> means = MakeAnalysisBuffer<int>(3 * static_cast<std::size_t>(n));
  AnalysisBuffer<int> work = MakeAnalysisBuffer<int>(kDifferenceBins);
  if (d.block == nullptr || means == nullptr || work == nullptr) return status = -1;
  std::fill(means.get(), means.get() + 3 * static_cast<std::size_t>(n), 255);

  for (int j = 0; j < n; ++j) {
    ScanBedRegion* r = regions[j];
    if (r == nullptr) continue;
    // Without segments or pixels a region is empty: no means, no tests.
    bool empty = !HasSegments(*r);
    bool built = false;

    // 1. Whole-region statistics.
    if (r->colorMeasure < 1) {
      r->colorMeasure = 1;
      if (!empty && EnsureRegionHistograms(*r) == -1) return status = -1;
      empty = empty || r->sizeInPixels < 1;
      if (!empty) {
        Build(*this, d, j);
        built = true;
        if (d.Counted() > 0) {
          ColourStatistics s;
          scanbed_detail::ChannelMeans(r->redHistogram, r->greenHistogram, r->blueHistogram, r->sizeInPixels, s);
          scanbed_detail::DifferenceStatistics(d.rg(), d.gb(), d.br(), r->sizeInPixels, s);
          for (int k = 0; k < 3; ++k) means[3 * static_cast<std::size_t>(j) + k] = s.differenceMean[k];
          if (s.ThreeWayColour()) r->color = 1;
        }
      }
    }
    if (r->colorMeasure != 1 || r->color != 0 || empty || r->sizeInPixels < 1) continue;

    // 2. Subregions, then the gray band about the difference means.
    if (DetermineColorFromSubregions(j) == -1) return status = -1;
    if (r->color != 0) continue;
    if (!built) Build(*this, d, j);
    ColourStatistics s;
    scanbed_detail::DifferenceStatistics(d.rg(), d.gb(), d.br(), r->sizeInPixels, s);
    const int* m = s.differenceMean;
    int lo = std::max(std::max({m[0], m[1], m[2]}) - 30, 0);
    int hi = std::min(std::min({m[0], m[1], m[2]}) + 31, kDifferenceBins);

    // 3. Tails: strong separate peaks away from the gray band.
    if (r->sizeInPixels >= sizes.minPixels) {
      double share[6] = {};
      for (int k = 0; k < 3; ++k) {
        std::int64_t high = 0, low = 0;
        for (int b = hi; b < kDifferenceBins; ++b) high += d.at(k)[b];
        for (int b = 0; b < lo; ++b) low += d.at(k)[b];
        if (r->sizeInPixels > 0) {
          share[2 * k] = static_cast<double>(high) / r->sizeInPixels;
          share[2 * k + 1] = static_cast<double>(low) / r->sizeInPixels;
        }
      }
      bool weak = false;
      for (int t = 0; t < 6 && r->color == 0; ++t) {
        const bool highTail = t % 2 == 0;
        const int* h = d.at(t / 2);
        if (share[t] < 0.05 || (highTail ? hi > kDifferenceBins - 1 : lo <= 0)) continue;
        const int bins = highTail ? kDifferenceBins - hi : lo;
        std::copy(h + (highTail ? hi : 0), h + (highTail ? hi : 0) + bins, work.get());
        int pLo = 0, pHi = 0;
        double strength = 0.0;
        status = FindSingleLargestPeakInHistogram(work.get(), bins, pLo, pHi, strength);
        if (status < 0) return status;
        const bool apart = highTail ? pLo >= 1 : pHi < lo;
        if (strength >= 0.4 && apart) {
          r->color = 1;
        } else if (pHi - pLo >= 40 && r->nonsolid == 0) {
          r->color = 1;
          weak = true;
        }
      }
      if (weak && share[0] + share[1] + share[2] + share[3] + share[4] + share[5] < 0.1) r->color = 0;
    }

    // 4. The share of the counts outside the widened band.
    if (r->color == 0) {
      lo = std::max(lo - 10, 0);
      hi = std::min(hi + 10, kDifferenceBins);
      std::int64_t outside = 0, inside = 0;
      for (int k = 0; k < 3; ++k)
        for (int b = 0; b < kDifferenceBins; ++b) (b < lo || b >= hi ? outside : inside) += d.at(k)[b];
      const double share =
          outside > 0 && inside > 0 ? static_cast<double>(outside) / static_cast<double>(outside + inside) : 0.0;
      bool ran = false;
      if (share > 0.4) {
        r->color = 1;
      } else if (share > 0.1) {
        ran = true;
        bool colored = false;
        if (DetermineHighlyColoredRegionStatistics(j, colored, share, lo, hi, r->sizeInPixels) == -1)
          return status = -1;
        if (colored) r->color = 1;
      }
      // The same test with the same arguments once more when it has not
      // run and many pixels lie outside the band.
      if (r->color == 0 && !ran && outside > sizes.minColorPixels) {
        bool colored = false;
        if (DetermineHighlyColoredRegionStatistics(j, colored, share, lo, hi, r->sizeInPixels) == -1)
          return status = -1;
        if (colored) r->color = 1;
      }
    }

    // 5. The pixels off the background's band.
    if (r->color == 0) {
      bool colored = false;
      if (DetermineBackgroundLessColor(j, colored) == -1) return status = -1;
      if (colored) r->color = 1;
    }

    // 6. Blobs off the modal colour.
    if (r->color == 0 && r->sizeInPixels >= sizes.minPixels && r->nonsolid == 0) {
      bool colored = false;
      if (DetermineColorBasedOnSubtractiveScratchpadDifferentials(j, colored) == -1) return status = -1;
      if (colored) r->color = 1;
    }
  }

  // 7. Outliers: a gray region whose mean differences stand out from the
  // average of the other gray regions is coloured, and the walk starts
  // again. The sums over the gray regions make each walk one pass.
  for (bool restart = true; restart;) {
    restart = false;
    std::int64_t sum[3] = {};
    int gray = 0;
    for (int i = 0; i < n; ++i)
      if (regions[i] != nullptr && regions[i]->color == 0) {
        ++gray;
        for (int k = 0; k < 3; ++k) sum[k] += means[3 * static_cast<std::size_t>(i) + k];
      }
    for (int i = 0; i < n && !restart; ++i) {
      ScanBedRegion* r = regions[i];
      if (r == nullptr || r->color != 0 || gray - 1 < 1) continue;
      int deviation = 0;
      for (int k = 0; k < 3; ++k) {
        const int own = means[3 * static_cast<std::size_t>(i) + k];
        const int average = RoundedValue(static_cast<double>(sum[k] - own) / (gray - 1));
        deviation = std::max(deviation, std::abs(own - average));
      }
      if (deviation > 20) {
        r->color = 1;
        restart = true;
      }
    }
  }

  // 8. Containment: a region holding a coloured region is coloured.
  for (int i = 0; i < n; ++i) {
    ScanBedRegion* r = regions[i];
    if (r == nullptr || r->color != 0) continue;
    for (int k = 0; k < n && r->color == 0; ++k) {
      const ScanBedRegion* inner = regions[k];
      if (k == i || inner == nullptr || inner->color == 0) continue;
      if (BBoxIsInsideBBox(inner->xMin, inner->xMax, inner->yMin, inner->yMax, r->xMin, r->xMax, r->yMin, r->yMax) &&
          PolygonMayFullyOverlapPolygon(inner->xVertices, inner->yVertices, OutlineLength(*inner), r->xVertices,
                                        r->yVertices, OutlineLength(*r)))
        r->color = 1;
    }
  }
  return status = 0;
}
