// Small randomly painted beds (fixed seeds) through the whole scan-bed
// analysis and its post-zoning presentation: every run ends with 0 or -1 and leaves a region list whose
// records and links hold together; the sanitiser builds judge the memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::Rgb;

struct RandomBed {
  BedPainter bed;
  int dpi;
};

// A bed of 24 to 280 pixels a side at 16 to 200 dpi on light or dark lid,
// with up to a dozen shapes of any colour: rectangles, turned rectangles,
// discs, gradients, text rows, ruled grids, textures, and noise.
RandomBed PaintRandomBed(std::uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const int width = pick(24, 280), height = pick(24, 280);
  const int dpis[] = {16, 30, 50, 75, 100, 150, 200};
  RandomBed out{BedPainter(width, height, static_cast<std::uint8_t>(pick(0, 1) ? pick(200, 255) : pick(0, 80)), seed),
                dpis[pick(0, 6)]};
  BedPainter& b = out.bed;
  auto colour = [&] {
    if (pick(0, 2) == 0) {
      const auto g = static_cast<std::uint8_t>(pick(0, 255));
      return Rgb{g, g, g};
    }
    return Rgb{static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 255)),
               static_cast<std::uint8_t>(pick(0, 255))};
  };
  for (int shapes = pick(0, 12); shapes > 0; --shapes) {
    const int x0 = pick(-10, width), y0 = pick(-10, height), x1 = x0 + pick(1, width), y1 = y0 + pick(1, height);
    switch (pick(0, 7)) {
      case 0: b.Rect(x0, y0, x1, y1, colour()); break;
      case 1: b.TurnedRect(x0, y0, pick(2, width), pick(2, height), pick(-45, 45), colour()); break;
      case 2: b.Disc(x0, y0, pick(1, 60), colour()); break;
      case 3: b.Gradient(x0, y0, x1, y1, colour(), colour(), colour()); break;
      case 4:
        for (int row = 0, h = pick(2, 12), pitch = h + pick(1, 10); row < pick(1, 8); ++row)
          b.TextRow(x0, y0 + row * pitch, pick(1, 30), pick(1, 8), h, pick(1, 5), colour());
        break;
      case 5: b.Grid(x0, y0, x1, y1, pick(4, 60), pick(1, 4), colour()); break;
      case 6: b.Texture(x0, y0, x1, y1, pick(1, 60)); break;
      default: b.Noise(pick(1, 30)); break;
    }
  }
  return out;
}

TEST(ScanBedRandomBeds, WholeAnalysisEndsWithZeroOrMinusOne) {
  int analysed = 0;
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    RandomBed r = PaintRandomBed(seed);
    std::vector<unsigned char> pixels = r.bed.Pixels();
    ScanBedAnalysis a;
    if (a.InternalizeScannerData(r.dpi, r.bed.Width(), r.bed.Height(), pixels.data()) != 0) continue;
    bool done = false;
    const int result = a.AnalysisNew(2047, done);
    EXPECT_TRUE(result == 0 || result == -1) << result;
    if (result != 0) continue;
    EXPECT_TRUE(done);
    bool presented = false, altered = false;
    const int shown = a.AnalysisAlterRegionPresentationAfterZoning(2047, presented, altered, true, true, true);
    EXPECT_TRUE(shown == 0 || shown == -1) << shown;
    if (shown != 0) continue;
    ++analysed;
    EXPECT_TRUE(presented);
    ASSERT_TRUE(a.regionCount == 0 || a.regions != nullptr);
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion* g = a.regions[i];
      ASSERT_NE(g, nullptr) << i;
      EXPECT_TRUE(g->parentRegionIndex >= -1 && g->parentRegionIndex < a.regionCount) << i;
      EXPECT_TRUE(g->regionType >= JUNK && g->regionType <= EQUATION) << i;
      EXPECT_TRUE(g->xMin <= g->xMax && g->yMin <= g->yMax) << i;
      EXPECT_TRUE(g->xMin >= 0 && g->yMin >= 0 && g->xMax <= a.columns && g->yMax <= a.rows) << i;
    }
  }
  EXPECT_GT(analysed, 50);
}

}  // namespace
