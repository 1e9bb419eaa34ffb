// Painted strips of 35 mm film at 75 dpi for the negative and positive
// finders. The finders measure with the nominal frame, 103 × 69 here; real
// frames are 36 × 24 mm (106 × 71) at a pitch of about 38 mm (112), and the
// spacing varies from camera to camera. Each case is painted at two offsets
// with two seeds, and every frame must be found where it was painted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace dravik_test {

struct FilmStripCase {
  const char* what;
  bool down;             // the strip runs down y (upright frames), else along x
  int count, len, side;  // frames, their side along the strip and across it
  int gap;
};

inline const FilmStripCase kFilmStripCases[] = {
    {"nominal frames along x", false, 3, 103, 69, 15},
    {"real frames along x", false, 3, 106, 71, 6},
    {"real frames along x, wider apart", false, 4, 106, 71, 12},
    {"nominal frames down y, close together", true, 3, 103, 69, 6},
    {"real frames down y", true, 4, 106, 71, 6},
    {"real frames down y, wider apart", true, 6, 106, 71, 12},
    {"long frames down y", true, 4, 108, 72, 8},
};

// Runs `find` on every case painted as film of base gray `base` on a bed of
// gray `bed` (negatives: bright base in a dark holder; positives: black
// base in open light) and checks each frame to within `slack` pixels.
template <typename Find>
void ExpectPaintedFramesFound(std::uint8_t bedGray, std::uint8_t base, int slack, Find find) {
  for (const FilmStripCase& c : kFilmStripCases)
    for (int at : {40, 67})
      for (std::uint32_t seed : {3u, 8u}) {
        SCOPED_TRACE(testing::Message() << c.what << ", at " << at << ", seed " << seed);
        const int length = c.count * c.len + (c.count - 1) * c.gap + 2 * at;
        BedPainter bed(c.down ? 240 : length, c.down ? length : 240, bedGray, seed);
        const int w = c.down ? c.side : c.len, h = c.down ? c.len : c.side;
        if (c.down)
          bed.FilmStripDown(90, at, c.count, w, h, c.gap, 20, base);
        else
          bed.FilmStrip(at, 90, c.count, w, h, c.gap, 20, base);
        bed.Noise(2);
        ZudevoduvAnalysis a;
        ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 75, 75, bed.Data()), 0);
        ASSERT_EQ(find(a), 0);
        ASSERT_EQ(a.m_number_of_full_regions, c.count);
        for (int k = 0; k < c.count; ++k) {
          const RegionFull& r = *a.m_full_regions[k];
          const int start = at + k * (c.len + c.gap);
          EXPECT_NEAR(c.down ? r.m_Ymin : r.m_Xmin, start, slack) << k;
          EXPECT_NEAR(c.down ? r.m_Ymax : r.m_Xmax, start + c.len, slack) << k;
          EXPECT_NEAR(c.down ? r.m_Xmin : r.m_Ymin, 90, slack) << k;
          EXPECT_NEAR(c.down ? r.m_Xmax : r.m_Ymax, 90 + c.side, slack) << k;
        }
      }
}

}  // namespace dravik_test
