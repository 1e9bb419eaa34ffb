/*
 * Runs the zoning driver end to end: pixels go in through ZudevoduvInternalizeScannerData,
 * ZudevoduvPerformAnalysis does the work, and the tests read its return value and the fields it
 * leaves on the analysis. The order matters, since a driver run with nothing internalised returns
 * -3. One test covers which inputs let the driver run, one compares the regions of a painted page
 * with the painted boxes by overlap, and one makes memory run out at successive allocations.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/DocumentPage.h"
#include "tests/Dravik/fixtures/MapDump.h"

namespace {

using dravik_test::BoxIoU;
using dravik_test::DocumentPage;
using dravik_test::PageBox;

// The edges are copied without adjustment, so comparisons rely on both types counting right and
// bottom edges alike.
PageBox BoxOf(const RegionFull& r) { return {r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax}; }

// Hidden regions are listed too, and the leading index matches the `<< i` printed by a failing
// check.
std::string Describe(const ZudevoduvAnalysis& a) {
  std::string out;
  for (int i = 0; i < a.m_number_of_full_regions; ++i) {
    const RegionFull& r = *a.m_full_regions[i];
    out += std::to_string(i) + ": " + FullRegionTypeName(r.m_Regiontype) + (r.m_Hiddenflag ? " hidden" : "") + " " +
           std::to_string(r.m_Xmin) + "," + std::to_string(r.m_Ymin) + " - " + std::to_string(r.m_Xmax) + "," +
           std::to_string(r.m_Ymax) + "\n";
  }
  return out;
}

TEST(ZudevoduvDocumentZoning, ResolutionAndDepthDecideWhetherTheDriverRuns) {
  // One byte per pixel, 1200 in all. The 16-bit case shares this buffer, which holds only half the
  // bytes that depth would take, so it relies on the pixels not being read.
  std::vector<unsigned char> gray(static_cast<std::size_t>(40) * 30, 235);
  for (int x = 5; x < 35; ++x) gray[static_cast<std::size_t>(15) * 40 + x] = 20;
  struct Case {
    const char* name;
    int bits, xResolution, yResolution;
    bool internalise;
    int result;
  };
  // Resolutions 1 and 0 must come out as 1, where halving their sum in integers would give 0 and
  // look like no resolution at all.
  const Case cases[] = {
      {"resolutions 1 and 0 give 1", 8, 1, 0, true, 0},
      {"resolutions 0 and 0", 8, 0, 0, true, -3},
      {"negative resolutions", 8, -100, -100, true, -3},
      {"16-bit input stores nothing", 16, 150, 150, true, -3},
      {"nothing internalised", 8, 150, 150, false, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZudevoduvAnalysis a;
    if (c.internalise) {
      // Storing reports 0 even for unusable resolutions and 16-bit input; the refusal is expected
      // from the driver alone.
      ASSERT_EQ(a.ZudevoduvInternalizeScannerData(c.bits, 40, 30, c.xResolution, c.yResolution, gray.data()), 0);
    }
    // Both values differ from the 0 a finished run leaves, so an untouched field can be told from
    // a reset one.
    a.m_status = 7;
    a.m_solids_mode = 1;
    EXPECT_EQ(a.ZudevoduvPerformAnalysis(), c.result);
    if (c.result == -3) {
      // Nothing is touched.
      EXPECT_EQ(a.m_status, 7);
      EXPECT_EQ(a.m_resolution, 0);
      EXPECT_EQ(a.m_solids_mode, 1);
      EXPECT_EQ(a.m_threshold_map, nullptr);
    } else {
      EXPECT_EQ(a.m_resolution, 1);
      EXPECT_EQ(a.m_solids_mode, 0);
      EXPECT_NE(a.m_threshold_map, nullptr);
      // The regionalization ran last and its result is the status.
      EXPECT_EQ(a.m_status, 0);
    }
  }
}

TEST(ZudevoduvDocumentZoning, PaintedPageGivesARegionOfItsClassForEveryElement) {
  static const DocumentPage page = dravik_test::PaintDocumentPage();
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, page.width, page.height, 150, 150, page.pixels.data()), 0);
  ASSERT_EQ(a.ZudevoduvPerformAnalysis(), 0);
  EXPECT_EQ(a.m_status, 0);
  EXPECT_EQ(a.m_resolution, 150);

  std::vector<PageBox> found;
  for (int i = 0; i < a.m_number_of_full_regions; ++i) found.push_back(BoxOf(*a.m_full_regions[i]));
  // Declared before `dump` and so destroyed after it, which keeps the pixels alive for as long as
  // `dump` exists.
  const std::vector<unsigned char> marked = dravik_test::DrawBoxes(page, found);
  dravik_test::DumpOnFailure dump;
  dump.Image("page", page.pixels.data(), page.width, page.height);
  dump.Image("regions", marked.data(), page.width, page.height);
  SCOPED_TRACE(Describe(a));

  // The visible regions of `type` that cover the painted box.
  auto matches = [&](const PageBox& box, FULL_REGION_TYPE type) {
    std::vector<int> hits;
    for (int i = 0; i < a.m_number_of_full_regions; ++i) {
      const RegionFull& r = *a.m_full_regions[i];
      // At 0.85 the two boxes must nearly coincide. One region spanning two equal columns would
      // score at most 0.5 against either, so merged columns count as no match.
      if (!r.m_Hiddenflag && r.m_Regiontype == type && BoxIoU(BoxOf(r), box) >= 0.85) hits.push_back(i);
    }
    return hits;
  };
  EXPECT_EQ(matches(page.columns[0], FULL_TEXT).size(), 1u);
  EXPECT_EQ(matches(page.columns[1], FULL_TEXT).size(), 1u);
  EXPECT_EQ(matches(page.photo, FULL_PHOTO).size(), 1u);
  // The table's frame holds white space with content of its own, so the
  // non-solid phase makes that content a region beside the framed one; both
  // are examined and both are tables.
  const std::vector<int> tables = matches(page.table, FULL_TABLE);
  ASSERT_GE(tables.size(), 1u);
  EXPECT_LE(tables.size(), 2u);
  for (int i : tables) {
    const RegionFull& r = *a.m_full_regions[i];
    // The overlap score alone would accept a region that sticks out a little; these bounds rule
    // out any spill past the frame.
    EXPECT_GE(r.m_Xmin, page.table.left);
    EXPECT_LE(r.m_Xmax, page.table.right);
    EXPECT_GE(r.m_Ymin, page.table.top);
    EXPECT_LE(r.m_Ymax, page.table.bottom);
  }
  // No visible region of another class stands over the table or the photo.
  for (int i = 0; i < a.m_number_of_full_regions; ++i) {
    const RegionFull& r = *a.m_full_regions[i];
    if (r.m_Hiddenflag) continue;
    // Any overlap counts here, so even a small stray region fails.
    if (BoxIoU(BoxOf(r), page.table) > 0.0) {
      EXPECT_EQ(r.m_Regiontype, FULL_TABLE) << i;
    }
    if (BoxIoU(BoxOf(r), page.photo) > 0.0) {
      EXPECT_EQ(r.m_Regiontype, FULL_PHOTO) << i;
    }
  }
  // Every speck is hidden junk.
  for (const PageBox& speck : page.specks) {
    int seen = 0;
    for (int i = 0; i < a.m_number_of_full_regions; ++i) {
      const RegionFull& r = *a.m_full_regions[i];
      // Hidden regions are not skipped, because the flag itself is under test. The count of 1
      // fails both for a lost speck and for a second region over it.
      if (BoxIoU(BoxOf(r), speck) <= 0.0) continue;
      ++seen;
      EXPECT_EQ(r.m_Regiontype, FULL_JUNK) << i;
      EXPECT_TRUE(r.m_Hiddenflag) << i;
    }
    EXPECT_EQ(seen, 1) << speck.left << "," << speck.top;
  }
  EXPECT_GT(a.m_Skew, -0.002);
  EXPECT_LT(a.m_Skew, 0.002);
  EXPECT_EQ(a.m_orientation, 0);
}

// A small page at 50 dpi that the driver zones into three words, a photo
// and a ruled table of 2 × 2 cells, plus a speck.
std::vector<unsigned char> SmallPage(int& width, int& height) {
  width = 200;
  height = 160;
  dravik_test::BedPainter bed(width, height, 235, 5);
  const dravik_test::Rgb ink{25, 25, 25};
  // Words stand 6 pixels apart (29 to 35) but lines only 3 (15 to 18), so a word is nearer to the
  // one below it than to its neighbour in the line.
  for (int line = 0; line < 3; ++line)
    for (int word = 0; word < 3; ++word)
      for (int glyph = 0; glyph < 4; ++glyph) {
        const int x = 10 + 25 * word + 5 * glyph, y = 10 + 8 * line;
        bed.Rect(x, y, x + 4, y + 5, ink);
      }
  bed.Gradient(10, 50, 70, 110, {40, 70, 160}, {200, 150, 60}, {90, 30, 70});
  bed.Texture(10, 50, 70, 110, 20);
  // Rules start at x 100, 140, 180 and y 50, 80, 110. Ending at 181 and 111 lets the last ones
  // meet in the corner.
  for (int k = 0; k < 3; ++k) {
    bed.Rect(100, 50 + 30 * k, 181, 51 + 30 * k, ink);
    bed.Rect(100 + 40 * k, 50, 101 + 40 * k, 111, ink);
  }
  // Each bar keeps clear of the rules: the first spans x 106 to 134 in a cell between 101 and 140.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) bed.Rect(106 + 40 * c, 60 + 30 * r, 134 + 40 * c, 64 + 30 * r, ink);
  bed.Rect(190, 150, 193, 153, {60, 60, 60});
  return bed.Pixels();
}

TEST(ZudevoduvDocumentZoning, EveryMemoryFailureStopsTheDriverWithMinusOne) {
  int width = 0, height = 0;
  const std::vector<unsigned char> page = SmallPage(width, height);
  // The page is painted beforehand, so only the analysis meets the failures. The bound on `k`
  // below keeps the test from passing on a page that needs few allocations.
  const int k = dravik_test::FailEachAllocationInTurn([&](int) {
    // A new analysis for each run keeps the remains of an aborted one out of the next.
    auto a = std::make_unique<ZudevoduvAnalysis>();
    if (a->ZudevoduvInternalizeScannerData(24, width, height, 50, 50, page.data()) != 0) return -1;
    const int result = a->ZudevoduvPerformAnalysis();
    // Running out of memory must not be reported as -3, the answer for unusable input.
    EXPECT_TRUE(result == 0 || result == -1) << result;
    if (result == -1) {
      EXPECT_EQ(a->m_status, -1);
    }
    return result;
  });
  // The run that got through allocated everything the page needs.
  EXPECT_GT(k, 50);
}

}  // namespace
