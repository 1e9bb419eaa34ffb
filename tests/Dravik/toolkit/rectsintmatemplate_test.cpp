/*
 * Tests the large-format frame finder at two levels. A probe fills its maps and profiles by hand
 * and runs single private steps, so thresholds can be hit exactly; other tests call FindRects on
 * whole images. Lengths depend on the analysis resolution slot, which the fixture sets to 20 dpi
 * and some tests raise to 75 before they create the finder. Rectangles are given in pixels.
 */
#include "Dravik/toolkit/RectsInTmaTemplate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/fixtures/BedPainter.h"

// Reaches the private steps of the large-format finder over a blank image
// whose maps and profiles a test fills by hand.
class TmaTemplateProbe {
 public:
  // The finder keeps a raw pointer into m_image and the probe keeps a reference to the finder, so
  // the two must be used together while both exist. The row profile is not sized here; a test that
  // needs it assigns it.
  TmaTemplateProbe(cFindRectsInTmaTemplate& f, int width, int height, bool negatives)
      : m_f(f), m_image(static_cast<std::size_t>(width) * height * 3, 0) {
    f.m_width = static_cast<std::uint16_t>(width);
    f.m_height = static_cast<std::uint16_t>(height);
    f.m_image = m_image.data();
    f.m_pixelCount = width * height;
    f.m_negatives = negatives ? 1 : 0;
    f.m_content = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(width) * height);
    std::fill(f.m_content.get(), f.m_content.get() + width * height, 0);
    f.m_columnProfile.assign(width, 0);
  }
  // Marks cells row by row from the top left until the count is used up. In a rectangle 32 wide,
  // 40 cells fill the first row and 8 cells of the second. An empty or inverted rectangle marks
  // nothing.
  void Content(int left, int top, int right, int bottom, int cells) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right && cells > 0; ++x, --cells) m_f.m_content[y * m_f.m_width + x] = 255;
  }
  std::vector<unsigned int>& Columns() { return m_f.m_columnProfile; }
  std::vector<unsigned int>& Rows() { return m_f.m_rowProfile; }
  // Clears the list first, so a probe can be asked repeatedly and returns the regions of the
  // latest call alone.
  std::vector<tagRECT> Frames(tagRECT band) {
    m_f.m_finalRegions.clear();
    m_f.m_negatives ? m_f.create_final_negatives_regions(band) : m_f.create_final_regions(band);
    return m_f.m_finalRegions;
  }
  std::vector<tagRECT> FromHint(tagRECT hint) {
    m_f.m_finalRegions.clear();
    m_f.create_final_regions_from_hints(hint);
    return m_f.m_finalRegions;
  }
  std::vector<tagRECT> Bands() {
    m_f.m_superRegions.clear();
    m_f.create_superRegions();
    return m_f.m_superRegions;
  }
  // Takes the vector by value because smooth_array works in place.
  static std::vector<unsigned int> Smooth(std::vector<unsigned int> v) {
    cFindRectsInTmaTemplate::smooth_array(v.data(), static_cast<int>(v.size()), 4);
    return v;
  }
  // The reference points into the finder and is valid only as long as it lives.
  static const std::vector<tagRECT>& SuperRegions(const cFindRectsInTmaTemplate& f) { return f.m_superRegions; }

 private:
  cFindRectsInTmaTemplate& m_f;
  std::vector<unsigned char> m_image;
};

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;
namespace S = AnalysisSlot;

bool Same(const tagRECT& a, const tagRECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class RectsInTmaTemplateTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    cDataCollab::CoPutValue(S::analysisResolution, 20);  // minimum frame 15, shrink margin 4
    cDataCollab::CoPutValue(S::depth, 24);
    cDataCollab::CoPutValue(S::templateBrightness, 80);
  }
};

TEST_F(RectsInTmaTemplateTest, SmoothingSeesItsOwnEarlierValues) {
  // The 6 is (5 + 20) / 4 and the 7 is (5 + 6 + 20) / 4, both rounded down, so averages already
  // written go into later sums. A version working on a separate copy would give 5 in both places.
  EXPECT_EQ(TmaTemplateProbe::Smooth({0, 0, 20, 0, 0, 0}), (std::vector<unsigned int>{5, 6, 7, 3, 4, 5}));
}

TEST_F(RectsInTmaTemplateTest, BandsFromTheRowProfile) {
  cFindRectsInTmaTemplate f;
  TmaTemplateProbe probe(f, 50, 12, false);
  // A band starts at the first row above 15 and ends at the first row below 15, so the 15 in row 0
  // starts nothing and those in rows 2 and 3 end nothing. The last band is still open at the end
  // and closes at row 11, the last index.
  probe.Rows() = {15, 16, 15, 15, 14, 0, 20, 20, 3, 15, 30, 30};
  const auto bands = probe.Bands();
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_TRUE(Same(bands[0], {0, 1, 49, 4}));
  EXPECT_TRUE(Same(bands[1], {0, 6, 49, 8}));
  EXPECT_TRUE(Same(bands[2], {0, 10, 49, 11}));
}

// The right edge lies one past the column that drops below 10, which is to + tail + 2: 30 + 4 + 2
// = 36. A last column of 23 gives width 25 - 10 = 15, the minimum, and 22 gives 14. For the
// content limit the frame is 40 by 40 pixels or 4 square inches, so 40 cells pass and 39 do not.
TEST_F(RectsInTmaTemplateTest, PositiveFrames) {
  struct Case {
    const char* what;
    int from, to;       // columns of value 11
    int tail;           // columns of exactly 10 after them
    int content;        // content cells inside the shrunk frame
    int bandHeight;
    int expectedRight;  // 0: no frame
  };
  // A 40-row band: frame of w × 40 pixels, 2 inches high at 20 dpi.
  const Case cases[] = {
      {"a profile never above 10", 0, 0, 0, 1000, 40, 0},
      {"exactly 10 neither starts nor ends a frame", 10, 30, 4, 1000, 40, 36},
      {"under 0.75 inch, rejected before content", 10, 22, 0, 1000, 40, 0},
      {"0.75 inch", 10, 23, 0, 1000, 40, 25},
      {"9 cells per square inch", 10, 48, 0, 39, 40, 0},
      {"10 cells per square inch", 10, 48, 0, 40, 40, 50},
      {"a band lower than 0.75 inch", 10, 48, 0, 1000, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cFindRectsInTmaTemplate f;
    TmaTemplateProbe probe(f, 100, 60, false);
    auto& p = probe.Columns();
    std::fill(p.begin(), p.end(), 10);
    if (c.to) {
      for (int x = c.from; x <= c.to; ++x) p[x] = 11;
      for (int x = c.to + 1; x <= c.to + c.tail; ++x) p[x] = 10;
      p[c.to + c.tail + 1] = 0;
      for (int x = c.to + c.tail + 2; x < 100; ++x) p[x] = 0;
    }
    // The cells go inside the frame shrunk by the margin of 4 on each side, since cells in the
    // margin would not count.
    probe.Content(c.from + 4, 4, c.to + c.tail + 2 - 4, c.bandHeight - 4, c.content);
    const auto frames = probe.Frames({0, 0, 100, c.bandHeight});
    if (!c.expectedRight) {
      EXPECT_TRUE(frames.empty());
      continue;
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(Same(frames[0], {c.from, 0, c.expectedRight, c.bandHeight}));
  }
}

TEST_F(RectsInTmaTemplateTest, HintsAreTestedWholeAndNarrowOnesHaveNoCells) {
  cFindRectsInTmaTemplate f;
  TmaTemplateProbe probe(f, 100, 60, false);
  probe.Content(0, 0, 100, 60, 6000);
  // Columns 14 to 14 remain of 10 to 18 after a margin of 4 on both sides, which is nothing. One
  // pixel more leaves one column, and its 32 cells are enough. The hint passes although 9 is below
  // the minimum width of 15.
  EXPECT_EQ(probe.FromHint({10, 10, 18, 50}).size(), 0u);  // 8 wide: no cell inside the margins
  ASSERT_EQ(probe.FromHint({10, 10, 19, 50}).size(), 1u);
}

TEST_F(RectsInTmaTemplateTest, NegativesAtSeventyFiveDpiEndOnlyAtZeroGaps) {
  cDataCollab::CoPutValue(S::analysisResolution, 75);  // minimum 56, margin 15
  cFindRectsInTmaTemplate f;
  TmaTemplateProbe probe(f, 200, 80, true);
  auto& p = probe.Columns();
  // Columns 61 and 62 are zero but still have a filled column two places to the left, so the gap
  // counts from 63. Columns 31, 150 and 151 have filled columns two places away and split nothing.
  for (int x = 3; x < 61; ++x) p[x] = 75;
  p[31] = 0;  // a lone zero column inside the frame
  for (int x = 90; x < 200; ++x) p[x] = 75;
  p[150] = p[151] = 0;  // two zero columns: not a gap of five
  probe.Content(0, 0, 200, 80, 16000);
  const auto frames = probe.Frames({0, 0, 200, 80});
  ASSERT_EQ(frames.size(), 2u);
  // The gap starts where a zero column has zeros two columns either side.
  EXPECT_TRUE(Same(frames[0], {3, 0, 63, 80}));
  EXPECT_TRUE(Same(frames[1], {90, 0, 200, 80}));
}

TEST_F(RectsInTmaTemplateTest, LayoutHintsBecomeTheBands) {
  BedPainter bed(100, 100, 20);
  std::vector<STMALayoutDescr> records(3);
  auto hint = [](STMALayoutDescr& r, int type, float x, float y, float w, float h) {
    r.kind = 'W';
    r.SetInt(1, type);
    r.SetFloat(2, x);
    r.SetFloat(3, y);
    r.SetFloat(4, w);
    r.SetFloat(5, h);
  };
  // Positions and sizes are in inches: at 20 dpi this is left 10, top 10, right 10 + 60 = 70 and
  // bottom 10 + 20 = 30. The third record would reach 170 by 210 and is cut at 100.
  hint(records[0], 3, 0.5f, 0.5f, 3, 1);
  hint(records[1], 2, 0, 0, 1, 1);  // another template type
  hint(records[2], 3, 0.5f, 2.5f, 8, 8);  // clipped to the image
  // The slot holds the address of the vector itself, so it has to live until FindRects returns.
  cDataCollab::CoPutPtr(S::layoutRecords, reinterpret_cast<long long>(&records));
  cFindRectsInTmaTemplate f;
  std::vector<tagRECT> rects;
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int count = -1;
  EXPECT_EQ(f.FindRects(bed.Data(), 100, 100, count, rects), 0);
  EXPECT_EQ(count, 0);  // a flat bed holds no content
  const auto& bands = TmaTemplateProbe::SuperRegions(f);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_TRUE(Same(bands[0], {10, 10, 70, 30}));
  EXPECT_TRUE(Same(bands[1], {10, 50, 100, 100}));
}

TEST_F(RectsInTmaTemplateTest, FindsPaintedFramesInTwoBands) {
  cDataCollab::CoPutValue(S::analysisResolution, 75);
  BedPainter bed(400, 300, 20, 7);
  for (int band = 0; band < 2; ++band)
    for (int i = 0; i < 2; ++i) {
      // Frames of 160 by 110 pixels stand 30 pixels apart in both directions, which separates the
      // bands as well as the frames within a band.
      const int left = 20 + i * 190, top = 20 + band * 140;
      bed.Rect(left, top, left + 160, top + 110, {140, 140, 140}).Texture(left, top, left + 160, top + 110, 60);
    }
  cFindRectsInTmaTemplate f;
  std::vector<tagRECT> rects;
  int count = 0;
  f.FindRects(bed.Data(), bed.Width(), bed.Height(), count, rects);
  ASSERT_EQ(count, 4);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // The frames are expected band by band from the top and left to right within a band, so k = 2
    // is the lower left one at (20, 160).
    const int left = 20 + (k % 2) * 190, top = 20 + (k / 2) * 140;
    EXPECT_LE(std::abs(rects[k].left - left), 3);
    EXPECT_LE(std::abs(rects[k].top - top), 3);
    EXPECT_LE(std::abs(rects[k].right - (left + 160)), 3);
    EXPECT_LE(std::abs(rects[k].bottom - (top + 110)), 3);
  }
}

TEST_F(RectsInTmaTemplateTest, GrayImagesAreCopiedToColour) {
  cDataCollab::CoPutValue(S::depth, 8);
  // One byte per pixel, as the depth slot of 8 announces; a depth of 24 would make the finder read
  // three times as much.
  std::vector<unsigned char> gray(100 * 100, 20);
  cFindRectsInTmaTemplate f;
  std::vector<tagRECT> rects;
  int count = -1;
  f.FindRects(gray.data(), 100, 100, count, rects);
  EXPECT_EQ(count, 0);
}

}  // namespace
