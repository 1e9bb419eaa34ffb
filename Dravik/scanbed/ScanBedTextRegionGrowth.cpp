// Growth of a text region: the growth distance from the emptiest lines
// beyond the outermost rows, ascenders and descenders grown along rows and
// columns without cutting into other ink, and the expansion into the
// whitespace around the region.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

constexpr double kTiny = 0.000001;

// One row or column of a pad: n pixels `stride` apart from `base`.
struct PadLine {
  unsigned char* base;
  std::ptrdiff_t stride;
  int n;
  unsigned char& operator[](int p) const { return base[p * stride]; }
};

// Runs `pass` over every row of the pads, then over every column.
template <typename Pass>
void RowsThenColumns(unsigned char* source, unsigned char* output, int width, int height, Pass&& pass) {
  const std::ptrdiff_t w = width;
  for (int y = 0; y < height; ++y) pass(PadLine{source + y * w, 1, width}, PadLine{output + y * w, 1, width});
  for (int x = 0; x < width; ++x) pass(PadLine{source + x, w, height}, PadLine{output + x, w, height});
}

// Calls fn(p, end) for every run [p, end) of the line's pixels that are not
// `clear`, from the start of the line; fn returns where the search goes on.
template <typename Fn>
void ForEachOutputRun(PadLine out, unsigned char clear, Fn&& fn) {
  int p = 0;
  while (p < out.n) {
    if (out[p] == clear) {
      ++p;
      continue;
    }
    int end = p + 1;
    while (end < out.n && out[end] != clear) ++end;
    p = fn(p, end);
  }
}

}  // namespace

int ScanBedAnalysis::FindMinimumProjectionProfileInSearchSpaceApposingATextRow(bool aboveSide, int span, int& lo,
                                                                               int& hi, DIRECTIONAL_STATUS* row,
                                                                               unsigned char* source, int width,
                                                                               int height, double slope) {
  lo = 0;
  hi = 1;
  if (span < 1) return 0;
  AnalysisBuffer<PROJECTION_LINE> lines = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(span));
  if (!lines) return status = -1;
  std::fill(lines.get(), lines.get() + span, PROJECTION_LINE{0, 0, 0.0});
  status = aboveSide ? GenerateProjectionArrayAbove(row, span, lines.get(), source, width, height, slope)
                     : GenerateProjectionArrayBelow(row, span, lines.get(), source, width, height, slope);
  if (status == -1) return -1;
  int best = 0;
  for (int k = 1; k < span; ++k)
    if (lines[k].pctblackpixels < lines[best].pctblackpixels) best = k;
  const double threshold = lines[best].pctblackpixels + kTiny;
  lo = best;
  hi = best + 1;
  while (lo > 0 && lines[lo - 1].pctblackpixels <= threshold) --lo;
  while (hi < span && lines[hi].pctblackpixels <= threshold) ++hi;
  return 0;
}

int ScanBedAnalysis::DetermineOptimumExpansionThickness(int& expansion, DIRECTIONAL_STATUS* start,
                                                        DIRECTIONAL_STATUS* above, DIRECTIONAL_STATUS* below,
                                                        int& nAbove, int& nBelow, int& nRows, unsigned char* source,
                                                        int width, int height, double slope) {
  double T = 0.0, G = 0.0;
  status = DetermineMeanThicknessAndMeanGap(start, above, below, nAbove, nBelow, nRows, T, G);
  const double base = 0.03 * ((xResolution + yResolution + 1) / 2);
  const int span = std::max({RoundedValue(G), RoundedValue(2.0 * base), RoundedValue(T)});
  DIRECTIONAL_STATUS* outerAbove = nAbove > 0 && above != nullptr ? &above[nAbove - 1] : start;
  DIRECTIONAL_STATUS* outerBelow = nBelow > 0 && below != nullptr ? &below[nBelow - 1] : start;
  int aLo = 0, aHi = 1, bLo = 0, bHi = 1;
  status = FindMinimumProjectionProfileInSearchSpaceApposingATextRow(true, span, aLo, aHi, outerAbove, source, width,
                                                                     height, slope);
  if (status == -1) return -1;
  status = FindMinimumProjectionProfileInSearchSpaceApposingATextRow(false, span, bLo, bHi, outerBelow, source, width,
                                                                     height, slope);
  if (status == -1) return -1;
  const int L = std::max(aLo, bLo), H = std::min(aHi, bHi);
  const int halfGap = RoundedValue(0.5 * G), halfThickness = RoundedValue(0.5 * T);
  if (L < H)
    expansion = L + 1;
  else if (L < halfGap && L < halfThickness)
    expansion = std::max(L + 1, RoundedValue(base));
  else
    expansion = G > T ? halfGap : halfThickness;
  return 0;
}

int ScanBedAnalysis::GrowAscendersAndDescendersOfTextRegion(int& expansion, unsigned char* source,
                                                            unsigned char* output, int width, int height) {
  const int E = expansion;
  if (E < 1 || source == nullptr || output == nullptr || width < 1 || height < 1) return 0;
  RowsThenColumns(source, output, width, height, [&](PadLine src, PadLine out) {
    const int n = src.n;
    // Copies source positions [a, b) into the output: ink stays ink, the
    // rest becomes fill.
    auto copy = [&](int a, int b) {
      for (int p = a; p < b; ++p) out[p] = src[p] == dataLabel ? dataLabel : secondLabel;
    };
    auto clear = [&](int p) { return src[p] == clearLabel; };
    ForEachOutputRun(out, clearLabel, [&](int p, int end) {
      // Before the run: up to E pixels, never starting inside source ink
      // that continues below the limit.
      const int64_t l = static_cast<int64_t>(p) - E;
      if (l <= 0) {
        copy(0, p);
      } else {
        const int li = static_cast<int>(l);
        int from = li;
        if (!clear(li) && !clear(li - 1))
          while (from < p && !clear(from)) ++from;
        copy(from, p);
      }

      // After the run: likewise, never ending inside ink that continues
      // past the limit.
      const int64_t r = static_cast<int64_t>(end) + E;
      if (r >= n) {
        copy(end, n);
        return n;
      }
      const int ri = static_cast<int>(r);
      if (clear(ri - 1) || clear(ri)) {
        copy(end, ri);
        return ri;
      }
      int q = ri - 1;
      while (q >= end && !clear(q)) --q;
      if (q >= end) {
        copy(end, q + 1);
        return q + 1;
      }
      return end;
    });
  });
  return 0;
}

int ScanBedAnalysis::ExpandTextRegionIntoWhitespace(unsigned char* source, unsigned char* output, int width,
                                                    int height) {
  const int margin = std::max(RoundedValue(0.03 * ((xResolution + yResolution + 1) / 2)), 1);
  if (source == nullptr || output == nullptr || width < 1 || height < 1) return 0;
  RowsThenColumns(source, output, width, height, [&](PadLine src, PadLine out) {
    const int n = src.n;
    ForEachOutputRun(out, clearLabel, [&](int p, int end) {
      for (int q = p - 1; q >= std::max(p - margin, 0) && src[q] == clearLabel; --q) out[q] = secondLabel;
      const int stop = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(end) + margin, n));
      int q = end;
      while (q < stop && src[q] == clearLabel) out[q++] = secondLabel;
      return q;
    });
  });
  return 0;
}
