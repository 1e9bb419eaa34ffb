// Whether a drawing's thin strokes are printed in the ink of the bed's
// text. The two-peak share of a drawing in thin strokes is weighed by how
// little of its box it fills, for strokes a pixel or two wide are blends of
// black ink and paper whose own pixels hold no two clear peaks; that stands
// only for strokes of the text's ink. A pencil sketch in soft grays blends
// the same way, but its strokes never get as dark as the type. A bed
// without text holds its strokes to the middle of the gray scale.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace scanbed_detail {

// The value below which `share` of a 256-bin histogram's pixels lie (the
// first at which the running count reaches it); 256 for an empty one.
inline int LevelOfShare(const int32_t* h, double share) {
  long long total = 0;
  for (int v = 0; v < 256; ++v) total += h[v] > 0 ? h[v] : 0;
  if (total <= 0) return 256;
  long long seen = 0;
  for (int v = 0; v < 256; ++v) {
    seen += h[v] > 0 ? h[v] : 0;
    if (static_cast<double>(seen) >= share * static_cast<double>(total)) return v;
  }
  return 255;
}

// The ink of the bed's text per channel (gray, then red, green and blue on
// colour input): the value the darkest twentieth of the visible text
// regions' pixels reach, the cores of the type's stems; mid-gray (128)
// without text. Measured once, on first use.
struct TextInk {
  bool measured = false;
  int level[4] = {128, 128, 128, 128};
};

inline int MeasureTextInk(ScanBedAnalysis& a, TextInk& ink) {
  ink = TextInk{};
  ink.measured = true;
  const int channels = a.bitsPerPixel == 24 ? 4 : 1;
  AnalysisBuffer<long long> sums = MakeAnalysisBuffer<long long>(4 * 256);
  if (!sums) return -1;
  std::fill(sums.get(), sums.get() + 4 * 256, 0LL);
  for (int i = 0; a.regions != nullptr && i < a.regionCount; ++i) {
    ScanBedRegion* t = a.regions[i];
    if (t == nullptr || t->regionType != TEXT || t->hidden == 1) continue;
    if (t->histogramBins == 0 || t->grayHistogram == nullptr) {
      if (t->GenerateHistograms(a.grayPlane, a.redPlane, a.greenPlane, a.bluePlane, a.columns, a.rows,
                                a.bitsPerPixel) == -1)
        return -1;
      if (t->histogramBins == 0 || t->grayHistogram == nullptr) continue;
    }
    const int32_t* h[4] = {t->grayHistogram, t->redHistogram, t->greenHistogram, t->blueHistogram};
    for (int c = 0; c < channels; ++c)
      if (h[c] != nullptr)
        for (int v = 0; v < 256; ++v) sums[c * 256 + v] += h[c][v] > 0 ? h[c][v] : 0;
  }
  for (int c = 0; c < channels; ++c) {
    long long total = 0;
    for (int v = 0; v < 256; ++v) total += sums[c * 256 + v];
    if (total <= 0) return 0;  // no text: mid-gray
    long long seen = 0;
    int v = 0;
    for (; v < 255; ++v) {
      seen += sums[c * 256 + v];
      if (20 * seen >= total) break;
    }
    ink.level[c] = v;
  }
  return 0;
}

// `inked`: the darkest hundredth of the region's pixels reaches the text's
// ink in every channel, so the strokes are of the text's ink; false without
// the region's histograms. -1 when memory runs out.
inline int StrokesOfTheTextsInk(ScanBedAnalysis& a, const ScanBedRegion& region, TextInk& ink, bool& inked) {
  inked = false;
  if (!ink.measured && MeasureTextInk(a, ink) == -1) return -1;
  if (region.histogramBins == 0) return 0;
  const int32_t* h[4] = {region.grayHistogram, region.redHistogram, region.greenHistogram, region.blueHistogram};
  const int channels = a.bitsPerPixel == 24 ? 4 : 1;
  for (int c = 0; c < channels; ++c)
    if (h[c] == nullptr || LevelOfShare(h[c], 0.01) > ink.level[c]) return 0;
  inked = true;
  return 0;
}

}  // namespace scanbed_detail
