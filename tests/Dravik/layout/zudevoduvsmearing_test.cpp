/*
 * Pins down how small white gaps in a label map are filled, how a page is cut into tiles, and how
 * thin bands along the image border are erased. Each test sets plain fields on a
 * ZudevoduvAnalysis, hands it a small map and looks at the pixels afterwards, since the routines
 * change the map in place. In these maps 1 is black, 0 white and 2 a fill that can be told from
 * black. The first smear length works along rows and the second down columns; a length of 0 leaves
 * that direction alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

using dravik_test::MapPainter;

// A row written as text: '#' black, '.' white, '+' fill.
std::vector<unsigned char> Row(const std::string& s) {
  // A character other than '#' and '+' counts as white.
  std::vector<unsigned char> v;
  for (char c : s) v.push_back(c == '#' ? 1 : c == '+' ? 2 : 0);
  return v;
}

TEST(ZudevoduvSmear, RowTable) {
  struct Case {
    std::string in;
    int smear;
    std::string full;
    std::string within;
  };
  // A gap closes up to and including the smear length: with 5, the gap of 5 is filled and the gap
  // of 6 stays whole, not filled in part. The two expected strings differ where a gap ends at the
  // border, which the within variant leaves open.
  const Case cases[] = {
      {"#.....#", 5, "#+++++#", "#+++++#"},
      {"#......#", 5, "#......#", "#......#"},
      {"..##...", 3, "..##+++", "..##..."},  // gap to the right border
      {"...#", 5, "...#", "...#"},           // before the first black pixel
      {"#+.#", 2, "#++#", "#++#"},           // fill already there counts as gap
  };
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    for (bool within : {false, true}) {
      // Smearing overwrites the row, so each variant starts from a new one.
      std::vector<unsigned char> row = Row(c.in);
      const int w = static_cast<int>(row.size());
      if (within)
        a.ZudevoduvSmearWithinMap(row.data(), w, 1, c.smear, 0, 2);
      else
        a.ZudevoduvSmearMap(row.data(), w, 1, c.smear, 0, 2);
      EXPECT_EQ(row, Row(within ? c.within : c.full)) << c.in << (within ? " within" : "");
    }
  }
}

TEST(ZudevoduvSmear, VerticalPassRunsOnTheHorizontalResult) {
  // Column 0 has black at rows 0 and 3; filled with black label so the
  // vertical pass sees the horizontal fill as black.
  MapPainter p(3, 4);
  p.At(0, 0) = 1;
  p.At(0, 3) = 1;
  // The last black of column 2 is at row 1, so rows 2 and 3 form a gap of 2 that ends at the
  // border; a smear of 2 still fills it.
  p.At(2, 1) = 1;
  ZudevoduvAnalysis a;
  a.ZudevoduvSmearMap(p.Data(), 3, 4, 0, 2, 1);
  EXPECT_EQ(p.At(0, 1), 1);
  EXPECT_EQ(p.At(0, 2), 1);
  EXPECT_EQ(p.At(2, 2), 1);  // to the bottom border
  EXPECT_EQ(p.At(1, 0), 0);
}

// The vertical pass takes all columns together, row by row; each column
// must come out as the row table's rule makes a line, whether the fill is
// the black label or another, to the border or within, on maps narrow and
// wider than the pass's own room (4096 columns).
TEST(ZudevoduvSmear, ColumnsMatchTheLineRule) {
  // The rule on one column, as RowTable pins it for a line.
  auto reference = [](std::vector<unsigned char> map, int w, int h, int smear, unsigned char fill, bool toBorder) {
    for (int x = 0; x < w; ++x) {
      // White above the first black pixel is no gap, so it is passed over before the runs are
      // measured.
      int y = 0;
      while (y < h && map[static_cast<std::size_t>(y) * w + x] != 1) ++y;
      while (y < h) {
        while (y < h && map[static_cast<std::size_t>(y) * w + x] == 1) ++y;
        // From here to the next black pixel, or to h, lies one gap. It is measured in full before
        // it is filled, so a black fill cannot change the run being looked at. With smear 4, black
        // at rows 2 and 7 gives start 3 and y 7: a gap of 4, which is filled.
        const int start = y;
        while (y < h && map[static_cast<std::size_t>(y) * w + x] != 1) ++y;
        if (y - start > 0 && y - start <= smear && (y < h || toBorder))
          for (int k = start; k < y; ++k) map[static_cast<std::size_t>(k) * w + x] = fill;
      }
    }
    return map;
  };
  struct Case {
    int w, h, smear;
    double ink;
  };
  // The map of 4100 columns exceeds the 4096 by four. The map one row high has no room for a gap
  // below a black pixel, so it must come back unchanged.
  for (const Case& c : {Case{37, 60, 4, 0.2}, Case{5, 300, 9, 0.02}, Case{4100, 12, 3, 0.3}, Case{64, 1, 2, 0.5}}) {
    MapPainter p(c.w, c.h, 11);
    p.Noise(c.ink);
    for (unsigned char fill : {1, 2})
      for (bool within : {false, true}) {
        SCOPED_TRACE(std::to_string(c.w) + (within ? " within " : " full ") + std::to_string(fill));
        // Each combination of fill and variant smears its own copy; p stays as painted, so the
        // reference starts from the same picture.
        std::vector<unsigned char> map = p.Map();
        ZudevoduvAnalysis a;
        if (within)
          a.ZudevoduvSmearWithinMap(map.data(), c.w, c.h, 0, c.smear, fill);
        else
          a.ZudevoduvSmearMap(map.data(), c.w, c.h, 0, c.smear, fill);
        EXPECT_EQ(map, reference(p.Map(), c.w, c.h, c.smear, fill, !within));
      }
  }
}

// The expected values fit a twentieth of the resolution, rounded down: 300 / 20 = 15, and 150 / 20
// = 7.5 gives 7. Each direction follows its own resolution.
TEST(ZudevoduvSmear, SmearingFactors) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = 300;
  a.m_y_resolution = 150;
  a.ZudevoduvDetermineSmearingFactors();
  EXPECT_EQ(a.m_horizontal_smear, 15);
  EXPECT_EQ(a.m_vertical_smear, 7);
}

TEST(ZudevoduvSmear, ConvexSmearOfAWindow) {
  MapPainter p(6, 5);
  p.At(1, 1) = 1;
  p.At(4, 1) = 1;
  p.At(1, 3) = 1;
  ZudevoduvAnalysis a;
  a.ZudevoduvConvexSmearScratchpad(p.Data(), 6, 5, 2, 0, 6, 0, 5);
  EXPECT_EQ(p.At(2, 1), 2);
  EXPECT_EQ(p.At(3, 1), 2);
  EXPECT_EQ(p.At(1, 2), 2);  // column pass
  // Row 3 has black only to the left of this pixel and column 4 only above it, so no pair of black
  // pixels encloses it.
  EXPECT_EQ(p.At(4, 3), 0);
  EXPECT_EQ(p.At(0, 0), 0);
}

// Tiles measure a tenth of an inch, 30 pixels here: 1000 = 33 × 30 + 10 and 95 = 3 × 30 + 5. The
// remainders make no tiles of their own but widen the last column to 40 and carry the last row
// down to 95.
TEST(ZudevoduvTiles, GridAt300Dpi) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;
  a.m_width = 1000;
  a.m_height = 95;
  int nx, ny, tw, th, rx, ry;
  a.ZudevoduvComputeTileValues(nx, ny, tw, th, rx, ry);
  EXPECT_EQ(tw, 30);
  EXPECT_EQ(nx, 33);
  EXPECT_EQ(rx, 10);
  EXPECT_EQ(ny, 3);
  EXPECT_EQ(ry, 5);
  std::vector<std::vector<int>> store(4, std::vector<int>(nx * ny));
  // The tables are indexed [column][row], so each column pointer steps ny entries further into one
  // block.
  std::vector<int*> cols[4];
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < nx; ++i) cols[k].push_back(store[k].data() + i * ny);
  a.ZudevoduvComputeTileBBoxValues(nx, ny, tw, th, rx, ry, cols[0].data(), cols[1].data(), cols[2].data(),
                                   cols[3].data());
  EXPECT_EQ(cols[1][32][0] - cols[0][32][0], 40);
  EXPECT_EQ(cols[1][31][0] - cols[0][31][0], 30);
  EXPECT_EQ(cols[3][0][2], 95);

  // Blackness: the first tile half black.
  std::vector<unsigned char> map(1000 * 95, 0);
  // 15 of the tile's 30 rows are black: 450 / 900 = 0.5.
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 30; ++x) map[y * 1000 + x] = 1;
  // The vector owns the map; the analysis borrows it for one call and gives it up directly
  // afterwards.
  a.m_threshold_map = map.data();
  std::vector<double> fstore(nx * ny);
  std::vector<double*> f;
  for (int i = 0; i < nx; ++i) f.push_back(fstore.data() + i * ny);
  a.ZudevoduvComputeTilePctBlack(nx, ny, cols[0].data(), cols[1].data(), cols[2].data(), cols[3].data(), f.data());
  a.m_threshold_map = nullptr;
  EXPECT_DOUBLE_EQ(f[0][0], 0.5);
  EXPECT_DOUBLE_EQ(f[1][0], 0.0);

  // A few dpi: tiles stay at least one pixel.
  a.m_x_resolution = 2;
  a.m_y_resolution = 0;
  // At 2 dpi a tenth of an inch is 0.2 pixels, so the width is raised to 1. A resolution of 0
  // gives no rows, and the full height becomes the remainder.
  a.ZudevoduvComputeTileValues(nx, ny, tw, th, rx, ry);
  EXPECT_EQ(tw, 1);
  EXPECT_EQ(nx, 1000);
  EXPECT_EQ(ny, 0);
  EXPECT_EQ(ry, 95);
}

struct EdgeCase {
  const char* name;
  int size;
  int left, top, right, bottom;  // one painted block
  bool removed;
};

TEST(ZudevoduvEdgeCleanUp, Table) {
  // The limits themselves are kept: at 300 dpi a band along the whole border goes at 59 pixels and
  // stays at 60, one in mid border goes at 19 and stays at 20. On the 200-pixel pad the first
  // limit drops to 10.
  const EdgeCase cases[] = {
      {"3-pixel line along the whole left border", 2000, 0, 0, 3, 2000, true},
      {"block wider than the strip", 2000, 0, 500, 100, 700, false},
      {"59-pixel band along the whole border (strip 60)", 2000, 0, 0, 59, 2000, true},
      {"60-pixel band along the whole border", 2000, 0, 0, 60, 2000, false},
      {"20-pixel band in mid border (minimum 20)", 2000, 0, 100, 20, 200, false},
      {"19-pixel band in mid border", 2000, 0, 100, 19, 200, true},
      {"small pad: strip lowered to 10", 200, 0, 0, 10, 200, false},
      {"small pad: 9-pixel band", 200, 0, 0, 9, 200, true},
  };
  for (const EdgeCase& c : cases) {
    MapPainter p(c.size, c.size);
    p.Rect(c.left, c.top, c.right, c.bottom);
    ZudevoduvAnalysis a;
    a.m_resolution = 300;
    ASSERT_EQ(a.ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(p.Data(), c.size, c.size), 0) << c.name;
    // Probes the block's innermost column and its border column, so a block that is merely cut
    // back fails.
    EXPECT_EQ(p.At(c.right - 1, (c.top + c.bottom) / 2), c.removed ? 0 : 1) << c.name;
    EXPECT_EQ(p.At(0, (c.top + c.bottom) / 2), c.removed ? 0 : 1) << c.name;
  }
}

// Unusable sizes and resolutions return 0, not an error. One map serves all the calls, because
// each must leave it as painted.
TEST(ZudevoduvEdgeCleanUp, BadInputTouchesNothing) {
  MapPainter p(50, 50);
  p.Rect(0, 0, 3, 50);
  const std::vector<unsigned char> before = p.Map();
  ZudevoduvAnalysis a;
  a.m_resolution = 0;
  EXPECT_EQ(a.ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(p.Data(), 50, 50), 0);
  a.m_resolution = 300;
  EXPECT_EQ(a.ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(p.Data(), 0, 50), 0);
  EXPECT_EQ(a.ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(p.Data(), 50, -1), 0);
  a.m_resolution = 2;  // strip rounds to 0
  EXPECT_EQ(a.ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(p.Data(), 50, 50), 0);
  EXPECT_EQ(p.Map(), before);
}

TEST(ZudevoduvEdgeCleanUp, AllocationFailure) {
  MapPainter p(400, 400);
  p.Rect(0, 0, 3, 400);
  const std::vector<unsigned char> before = p.Map();
  ZudevoduvAnalysis a;
  a.m_resolution = 300;
  dravik_test::FailEachAllocationInTurn([&](int) {
    const int r = a.ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(p.Data(), 400, 400);
    // A failed run must leave the picture whole, as the next run works on the same map; the line
    // is gone once a run gets through.
    if (r == -1) {
      EXPECT_EQ(p.Map(), before);
      EXPECT_EQ(a.m_status, -1);
    }
    return r;
  });
  EXPECT_EQ(p.At(1, 200), 0);
}

}  // namespace
