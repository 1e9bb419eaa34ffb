// The film base of a scan of negatives, measured on the film itself: the
// brightest of the pixels that are film. Light that passes beside the film
// or through its sprocket holes is the open lamp, which the scanner's
// calibration puts at full scale in every channel; no film passes that much
// light, since even the clearest mask holds back a tenth of it in red. The
// pixels within two of the lamp are its blend with the film at an edge,
// lighter than the base in every channel, and are no film base either.
//
// Rows of 16-bit pixels go in one after another, top to bottom; a row is
// judged when the two below it have been seen (the last two of a scan stay
// unjudged).
#pragma once

#include <cstdint>
#include <vector>

#include "VarnixExpress/analysis/TrgbList.h"

class TfilmBase {
 public:
  // The lamp: every channel within one step of the negative curves'
  // density grid (0.069) of full scale, 65535 / 10^0.069.
  static constexpr std::uint16_t kLampLevel = 55909;
  // How far the lamp's blend with the film reaches, in pixels.
  static constexpr int kBlendReach = 2;
  // The brightest film pixels kept, as the brightest-pixel list keeps.
  static constexpr int kCapacity = 10;

  TfilmBase() : m_list(kCapacity) {}

  static bool isLamp(const std::uint16_t* p) { return p[0] >= kLampLevel && p[1] >= kLampLevel && p[2] >= kLampLevel; }

  // Forgets everything seen.
  void init();
  // One row of `width` pixels of `samples` 16-bit samples (3 or more; the
  // first three are red, green and blue).
  void row(const std::uint16_t* pixels, int samples, int width);
  // The average of the brightest film pixels; false when none was seen.
  bool base(double* r, double* g, double* b);
  int count() { return m_list.count(); }

 private:
  static constexpr int kRows = 2 * kBlendReach + 1;
  void judge(int row);

  TrgbMaxList m_list;
  int m_width = 0;
  int m_seen = 0;  // rows seen
  // The last rows' pixels (red, green, blue) and, per pixel, whether the
  // lamp lies within reach along the row; rings indexed by row % kRows.
  std::vector<std::uint16_t> m_pixels[kRows];
  std::vector<std::uint8_t> m_nearLamp[kRows];
};
