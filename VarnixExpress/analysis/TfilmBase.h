// What of a scan of negatives is film, and the film base measured on it.
// Light that passes beside the film or through its sprocket holes is the
// open lamp, which the scanner's calibration puts at full scale in every
// channel; no film passes that much light, since even the clearest mask
// holds back a tenth of it in red. The pixels within two of the lamp are its
// blend with the film at an edge, lighter than the base in every channel
// and more so in the channels the mask holds back most: they are no film
// either. The film base is the brightest of the film pixels.
//
// Rows of 16-bit pixels go in one after another, top to bottom; a row is
// judged when the two below it have been seen, or when the scan ends
// (finish), and is kept until take() hands it out.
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

  // Whether a pixel is the lamp, at the levels the lamp has now.
  bool isLamp(const std::uint16_t* p) const {
    return p[0] >= m_lamp[0] && p[1] >= m_lamp[1] && p[2] >= m_lamp[2];
  }
  // The lamp's levels in the samples the rows bring: the scanner's lamp
  // level passed through what the samples passed (a linearisation that
  // lifts a dense mask toward full scale lifts the level with it).
  void lampLevels(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    m_lamp[0] = r;
    m_lamp[1] = g;
    m_lamp[2] = b;
  }

  // Forgets everything seen; the lamp's levels stay.
  void init();
  // Row `line` of `width` pixels of `samples` 16-bit samples (3 or more;
  // the first three are red, green and blue). A row that does not follow
  // the last one, or of another width, starts the rows over.
  void row(const std::uint16_t* pixels, int samples, int width, int line);
  // Judges the rows still waiting for the rows below them.
  void finish();
  // Hands out the rows judged since the last call, in order:
  // f(line, rgb, film, width) with rgb the row's red, green and blue and
  // film[x] nonzero where pixel x is film.
  template <class F>
  void take(F f) {
    for (int i = 0; i < m_judgedCount; ++i) {
      const Judged& j = m_judged[static_cast<std::size_t>(i)];
      f(j.line, j.rgb.data(), j.film.data(), static_cast<int>(j.film.size()));
    }
    m_judgedCount = 0;
  }
  // The average of the brightest film pixels; false when none was judged.
  bool base(double* r, double* g, double* b);
  int count() { return m_list.count(); }

 private:
  static constexpr int kRows = 2 * kBlendReach + 1;
  struct Judged {
    int line = 0;
    std::vector<std::uint16_t> rgb;
    std::vector<std::uint8_t> film;
  };
  void judge(int row);

  TrgbMaxList m_list;
  std::uint16_t m_lamp[3] = {kLampLevel, kLampLevel, kLampLevel};
  int m_width = 0;
  int m_seen = 0;     // rows seen since the rows started
  int m_judgedTo = 0;  // rows judged since then
  // The last rows' line numbers, pixels (red, green, blue) and whether the
  // lamp lies within reach along the row: rings indexed by row % kRows.
  int m_line[kRows] = {};
  std::vector<std::uint16_t> m_pixels[kRows];
  std::vector<std::uint8_t> m_nearLamp[kRows];
  // The rows judged and not yet taken (the first m_judgedCount).
  std::vector<Judged> m_judged;
  int m_judgedCount = 0;
};
