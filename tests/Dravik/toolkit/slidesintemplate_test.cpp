/*
 * Drives the slide finder with painted images and hand-made layout records, checking positions,
 * orientation, edge repair and the final rectangles. The fixture publishes the resolution and the
 * address of a record list in shared slots, which the finder reads, so both must be set before
 * positions are laid out. The probe runs single steps in the order they depend on: layout, cleared
 * table, hand-set edges, repair. The last test runs the whole search and reads back its log.
 */
#include "Dravik/toolkit/SlidesInTemplate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/fixtures/BedPainter.h"

// Reaches the private steps of the slide finder.
class FindSlidesProbe {
 public:
  // Holds a reference only, so the finder must outlive the probe; the tests declare the finder
  // first.
  explicit FindSlidesProbe(CFindSlidesInTemplate& f) : m_f(f) {}
  int LayOut() { return m_f.LayOutPositions(); }
  CSlide& Slide(int i) { return m_f.m_slides[i]; }
  void SetCount(int n) { m_f.m_count = n; }
  // Takes its size from m_tableSize, so it must follow LayOut: with 25 columns it makes 2 × 25 × 4
  // = 200 zeroed entries. It also wipes whatever SetBest stored.
  void ClearTable() { m_f.m_best.assign(static_cast<std::size_t>(2) * m_f.m_tableSize * 4, {}); }
  void SetBest(const CSlide& s, int edge, int strength, int offset) { *m_f.Best(s, edge) = {strength, offset}; }
  // The statistics must come first: they yield m_deltaMinor, which the repair adds to or subtracts
  // from an opposite edge.
  void Repair() {
    m_f.SizeStatistics();
    m_f.RepairEdges();
  }
  // Works on slide 0 without a layout. Rows are taken as packed, three bytes a pixel, so a width
  // of 300 gives a stride of 900; the stride must fit 16 bits, which limits w to 21845.
  int OrientationOf(unsigned char* image, int w, int h, int x, int y) {
    m_f.m_image = image;
    m_f.m_width = static_cast<std::uint16_t>(w);
    m_f.m_height = static_cast<std::uint16_t>(h);
    m_f.m_stride = static_cast<std::uint16_t>(w * 3);
    CSlide& s = m_f.m_slides[0];
    s.SetLoc(x, y);
    m_f.OrientationTest(s);
    return s.m_orientation;
  }
  int DeltaMinor() const { return m_f.m_deltaMinor; }
  int TableSize() const { return m_f.m_tableSize; }

 private:
  CFindSlidesInTemplate& m_f;
};

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;
namespace S = AnalysisSlot;

constexpr int kRes = 75;  // slide window 72 × 102 pixels

// Lengths are in inches and the column count comes before the row count. Field numbers start at 1,
// after the kind letter.
STMALayoutDescr Grid(float x0, float y0, float dx, float dy, int columns, int rows, int type = 1) {
  STMALayoutDescr r{};
  r.kind = 'G';
  r.SetInt(1, type);
  r.SetFloat(2, x0);
  r.SetFloat(3, y0);
  r.SetFloat(4, dx);
  r.SetFloat(5, dy);
  r.SetInt(6, columns);
  r.SetInt(7, rows);
  return r;
}
STMALayoutDescr Position(float x, float y, int type = 1) {
  STMALayoutDescr r{};
  r.kind = 'P';
  r.SetInt(1, type);
  r.SetFloat(2, x);
  r.SetFloat(3, y);
  return r;
}

class SlidesInTemplateTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    cDataCollab::CoPutValue(S::analysisResolution, kRes);
  }
  // The slot keeps only the address of m_records, so the list lives in the fixture. A further call
  // refills the same vector, and a finder already built sees the new records at its next layout.
  void Records(std::vector<STMALayoutDescr> records) {
    m_records = std::move(records);
    cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&m_records));
  }
  // Sets the four edges (strength, measured offset) of a measured slide.
  static void Edges(CSlide& s, std::vector<std::pair<int, int>> e) {
    s.m_empty = 0;
    s.m_edgesMeasured = 1;
    // Expects four pairs, in the order left, top, right, bottom. The last value marks an edge as
    // strong from the start: 61 gets 1, while 60 still gets 0.
    for (int k = 0; k < 4; ++k) s.m_edges[k] = {e[k].first, e[k].second, 0, e[k].first > 60 ? 1 : 0};
  }
  std::vector<STMALayoutDescr> m_records;
};

TEST_F(SlidesInTemplateTest, PositionsFromGridAndSingleRecords) {
  CFindSlidesInTemplate f;
  FindSlidesProbe probe(f);
  std::vector<tagRECT> rects;
  int count = -1;
  BedPainter bed(300, 300, 20);
  Records({});
  // Without any position the search returns 0; the next test shows that positions without slides
  // return 1.
  EXPECT_EQ(f.FindSlides(bed.Data(), 300, 300, count, rects), 0);
  // Records of another template type, or grids of no size, give no position.
  Records({Grid(1, 1, 1, 1, 2, 2, 2), Position(1, 1, 3), Grid(1, 1, 1, 1, 0, 5)});
  EXPECT_EQ(probe.LayOut(), 0);
  // A 6 × 5 grid fills 25 positions row by row; single positions come after
  // and find no room.
  Records({Grid(1, 1, 1, 2, 6, 5), Position(3, 3)});
  // The grid would give 30 positions, but 25 is the limit. Index 24 is therefore row 24 / 6 = 4,
  // column 0, and index 7 is row 1, column 1.
  ASSERT_EQ(probe.LayOut(), 25);
  EXPECT_EQ(probe.Slide(24).m_row, 4);
  EXPECT_EQ(probe.Slide(24).m_column, 0);
  EXPECT_EQ(probe.Slide(24).m_x, 75);
  EXPECT_EQ(probe.Slide(24).m_y, 75 + 4 * 150);
  EXPECT_EQ(probe.Slide(7).m_column, 1);
  // A 1 × 25 grid has 25 columns: the best-edge table grows to hold them.
  Records({Grid(1, 1, 1, 1, 25, 1), Position(3, 3)});
  ASSERT_EQ(probe.LayOut(), 25);
  EXPECT_EQ(probe.TableSize(), 25);
  // Huge grids stop at 25; single positions carry no row or column.
  Records({Grid(1, 1, 1, 1, 2000000000, 2000000000)});
  // The product of these counts, 4 × 10^18, does not fit a 32-bit int, so the limit has to hold
  // without relying on such a product.
  EXPECT_EQ(probe.LayOut(), 25);
  Records({Position(2, 3)});
  ASSERT_EQ(probe.LayOut(), 1);
  EXPECT_EQ(probe.Slide(0).m_x, 150);
  EXPECT_EQ(probe.Slide(0).m_row, -1);
}

TEST_F(SlidesInTemplateTest, EmptyTemplateAndPositionsOffTheImage) {
  BedPainter bed(400, 300, 20);
  Records({Grid(1, 1, 1.5f, 1.5f, 2, 2), Position(-1, 1), Position(10, 10)});
  CFindSlidesInTemplate f;
  // Starts with a stale rectangle and a count of -1 to show that the search overwrites both even
  // when it finds nothing.
  std::vector<tagRECT> rects{{1, 2, 3, 4}};
  int count = -1;
  EXPECT_EQ(f.FindSlides(bed.Data(), bed.Width(), bed.Height(), count, rects), 1);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(rects.empty());
}

TEST_F(SlidesInTemplateTest, OrientationFromBrightness) {
  CFindSlidesInTemplate f;
  FindSlidesProbe probe(f);
  BedPainter flat(300, 300, 100);
  EXPECT_EQ(probe.OrientationOf(flat.Data(), 300, 300, 150, 150), 0);  // equal: upright
  BedPainter wide(300, 300, 20);
  // A bright area of 108 × 72 pixels about the tested centre (150, 150) reads as a lying slide, 1;
  // the same area turned to 72 × 108 reads as upright, 0.
  wide.Rect(96, 114, 204, 186, {200, 200, 200});
  EXPECT_EQ(probe.OrientationOf(wide.Data(), 300, 300, 150, 150), 1);
  BedPainter tall(300, 300, 20);
  tall.Rect(114, 96, 186, 204, {200, 200, 200});
  EXPECT_EQ(probe.OrientationOf(tall.Data(), 300, 300, 150, 150), 0);
  // A slide hanging over the border is summed inside the image only.
  EXPECT_EQ(probe.OrientationOf(wide.Data(), 300, 300, 5, 295), 0);
}

TEST_F(SlidesInTemplateTest, EdgeRepair) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> edges;  // left, top, right, bottom: strength, offset
    int bestLeft;                            // strength of the column's best left edge (offset 9)
    // Expected origin of each edge: 1 strong and kept, 2 opposite edge moved by DeltaMinor, 3 mean
    // shift with half of DeltaMinor to each side, 4 the column's best edge, 5 its own weaker
    // measurement, 0 none. For source 2, a right offset of 5 gives a left of 5 + 4 = 9, and a left
    // of 5 gives a right of 5 - 4 = 1.
    int sources[4];
    int left, right;                         // chosen or measured offsets of left and right
  };
  // A second slide with four strong edges measures the window 4 pixels
  // narrower (DeltaMinor 4) and Nominal X 0.
  const Case cases[] = {
      {"four strong edges", {{100, 3}, {100, -2}, {100, 4}, {100, 1}}, 0, {1, 1, 1, 1}, 3, 4},
      {"weak left from the strong right", {{20, 0}, {100, 0}, {100, 5}, {100, 0}}, 0, {2, 1, 1, 1}, 9, 5},
      {"strong left, weak right", {{100, 5}, {100, 0}, {20, 0}, {100, 0}}, 0, {1, 1, 2, 1}, 5, 1},
      {"both weak: mean shift", {{20, 7}, {100, 0}, {10, 7}, {100, 0}}, 0, {3, 1, 3, 1}, 2, -2},
      {"60 is not strong", {{20, 0}, {100, 0}, {60, 5}, {100, 0}}, 0, {5, 1, 5, 1}, 0, 5},
      {"30 takes the opposite edge", {{30, 0}, {100, 0}, {100, 5}, {100, 0}}, 0, {2, 1, 1, 1}, 9, 5},
      {"30 is not taken from the column", {{30, 1}, {100, 0}, {40, 2}, {100, 0}}, 100, {5, 1, 5, 1}, 1, 2},
      {"29 is taken from the column", {{29, 1}, {100, 0}, {40, 2}, {100, 0}}, 100, {4, 1, 5, 1}, 9, 2},
      {"14 stays unused", {{14, 1}, {100, 0}, {40, 2}, {100, 0}}, 0, {0, 1, 5, 1}, 0, 2},
  };
  Records({Grid(1, 1, 1.5f, 1.5f, 2, 1)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFindSlidesInTemplate f;
    FindSlidesProbe probe(f);
    ASSERT_EQ(probe.LayOut(), 2);
    probe.ClearTable();
    CSlide& s = probe.Slide(0);
    CSlide& other = probe.Slide(1);
    Edges(s, c.edges);
    Edges(other, {{100, 2}, {100, 0}, {100, -2}, {100, 0}});
    // Zero means the column offers no best edge, and the cleared table stays as it is.
    if (c.bestLeft) probe.SetBest(s, CSlide::kLeft, c.bestLeft, 9);
    probe.Repair();
    // Only the first case, picked by the 'f' of its name, has four strong edges on slide 0 too.
    // Its width 72 + 4 - 3 = 73 is averaged with the other's 68 to 70 in whole numbers, so the
    // difference is 2; elsewhere 72 - 68 = 4.
    EXPECT_EQ(probe.DeltaMinor(), c.what[0] == 'f' ? 72 - (72 + 4 - 3 + 68) / 2 : 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.m_edges[k].source, c.sources[k]) << k;
    const tagRECT nominal = s.m_nominal;
    const tagRECT r = s.EdgeRect();
    EXPECT_EQ(r.left - nominal.left, c.left);
    EXPECT_EQ(r.right - nominal.right, c.right);
  }
}

// No slide is strong enough to supply a size or a shift, so source 3 yields offset 0 and the
// measured 3 is dropped.
TEST_F(SlidesInTemplateTest, BothSidesWeakWithoutAnyStrongSlideKeepTheNominalEdges) {
  Records({Position(2, 2)});
  CFindSlidesInTemplate f;
  FindSlidesProbe probe(f);
  ASSERT_EQ(probe.LayOut(), 1);
  probe.ClearTable();
  CSlide& s = probe.Slide(0);
  Edges(s, {{5, 3}, {5, 3}, {5, 3}, {5, 3}});
  probe.Repair();
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(s.m_edges[k].source, 3);
    EXPECT_EQ(s.m_edges[k].chosenOffset, 0);
  }
  const tagRECT r = s.EdgeRect();
  EXPECT_EQ(r.left, s.m_nominal.left);
  EXPECT_EQ(r.bottom, s.m_nominal.bottom);
}

TEST_F(SlidesInTemplateTest, FindsPaintedSlidesAndLogsTheResults) {
  // Four mounts of 2 inches on a dark holder; the third position is empty.
  BedPainter bed(450, 450, 20);
  bed.SlideHolder({{0, 0}, {225, 0}, {225, 225}}, 150, 72, 102);
  // Centres fall at 75 and 300 pixels. Row by row the third is (75, 300), where nothing is
  // painted, so the last mount becomes the third rectangle.
  Records({Grid(1, 1, 3, 3, 2, 2)});
  cDataCollab::CoPutValue(S::logStyle, 2);
  Prefs({{"DebugLog", 1}, {"DravikResults", 1}});
  ::unlink(Tmp("_DravikResults.txt").c_str());
  CFindSlidesInTemplate f;
  std::vector<tagRECT> rects;
  int count = 0;
  ASSERT_EQ(f.FindSlides(bed.Data(), bed.Width(), bed.Height(), count, rects), 1);
  ASSERT_EQ(count, 3);
  // The window is centred in its 150-pixel mount: (150 - 72) / 2 = 39 and (150 - 102) / 2 = 24,
  // plus 225 for the second column or row.
  const int expectedLeft[3] = {39, 264, 264}, expectedTop[3] = {24, 24, 249};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(std::abs(rects[i].left - expectedLeft[i]), 2);
    EXPECT_LE(std::abs(rects[i].top - expectedTop[i]), 2);
    EXPECT_LE(std::abs(rects[i].right - (expectedLeft[i] + 72)), 2);
    EXPECT_LE(std::abs(rects[i].bottom - (expectedTop[i] + 102)), 2);
  }
  const std::string log = vxtest::readFile(Tmp("_DravikResults.txt"));
  EXPECT_NE(log.find("DeltaMajor "), std::string::npos);
  EXPECT_NE(log.find("># 3\n>T "), std::string::npos);
  EXPECT_NE(log.find("\nLft  "), std::string::npos);
  EXPECT_NE(log.find(">>\n># 0\n"), std::string::npos);
}

}  // namespace
