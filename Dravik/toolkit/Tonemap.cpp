/*
 * Builds a 256-entry byte table from a gamma curve whose steep dark end is swapped for a straight
 * line, then runs image bytes through it in place. MakeManualTonemap and MakeCurrentTonemap also
 * set the line size; MakeTonemap alone leaves it as it was, and while it is 0 ApplyTonemap does
 * nothing.
 */
#include "Dravik/toolkit/Tonemap.h"

#include <cmath>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/toolkit/ModelTable.h"

namespace {

// A table value: limited to 0..255, NaN (from a broken gamma) as 0.
int ToByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<int>(v);
}

}  // namespace

void CTonemap::MakeTonemap(double gamma, double maxSlope) {
  for (int i = 0; i < 256; ++i)
    m_table[i] = static_cast<unsigned char>(ToByte(255.0 * std::pow(i / 255.0, 1.0 / gamma) + 0.5));
  // The junction: the first value whose slope through 0 is at most maxSlope.
  int i = 1;
  double slope = m_table[1];
  // With gamma 2.2 and a limit of 4, entry 19 holds 78 (slope 4.1) and entry 20 holds 80 (slope
  // 4.0), so the line ends at 20 and entry 10 becomes 40.
  for (; i < 255; ++i) {
    slope = static_cast<double>(m_table[i]) / i;
    if (slope <= maxSlope) break;
  }
  if (i == 255) slope = m_table[255] / 255.0;
  for (int j = i; j >= 0; --j) m_table[j] = static_cast<unsigned char>(ToByte(j * slope));
  WriteLogFmt("Gamma = %f", gamma);
}

void CTonemap::MakeManualTonemap(double gamma, int width) {
  MakeTonemap(gamma, 4.0);
  m_bytesPerLine = static_cast<std::int32_t>(static_cast<std::int64_t>(width) * 3);
}

void CTonemap::MakeCurrentTonemap() {
  double gamma = 2.2;
  if (CoGetValue(AnalysisSlot::photoNegative) != 0 &&
      IsListedModel(AnalysisModelList::kNegativeGamma16, CoGetText(AnalysisSlot::modelString),
                    CoGetText(AnalysisSlot::modelString2)))
    gamma = 1.6;
  const bool plainFeeder = CoGetValue(AnalysisSlot::adfAvailable) != 0 && CoGetValue(AnalysisSlot::adfType) == 0;
  // A limit of 1000 is beyond the 255 that entry 1 can reach, so the search stops at once and the
  // curve stays whole.
  MakeTonemap(gamma, plainFeeder ? 1000.0 : 4.0);
  m_bytesPerLine = static_cast<std::int32_t>(static_cast<std::int64_t>(CoGetValue(AnalysisSlot::analysisWidth)) *
                                             (CoGetValue(AnalysisSlot::depth) / 8));
}

void CTonemap::ApplyTonemap(unsigned char* image, int lines) const {
  if (!image || lines <= 0 || m_bytesPerLine <= 0) return;
  const std::int64_t samples = static_cast<std::int64_t>(lines) * (m_bytesPerLine / 3) * 3;
  for (std::int64_t i = 0; i < samples; ++i) image[i] = m_table[image[i]];
}
