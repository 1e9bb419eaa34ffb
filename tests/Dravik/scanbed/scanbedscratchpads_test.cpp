/*
 * Checks ScanBedAnalysis's pad operations on byte grids small enough to work out by hand. A pad is
 * a row-major array of width × height bytes where 0 is clear and other values are labels; windows
 * are half-open, so 0 to 4 means columns 0 to 3. The early tests mostly build pads from digit
 * strings, run an operation in place and compare the digits or a pixel count. Later ones paint
 * larger pads, keep the region belonging to a point, and fail allocations in turn. Many steps
 * start from the pad the previous step left, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::MapPainter;
using dravik_test::Segments;
using dravik_test::SetRectangle;

// A one-row pad from a string of digits.
std::vector<unsigned char> RowOf(const std::string& digits) {
  // Stores the value of a digit, '1' as 1 and not as its character code, because the operations
  // compare pixels with small labels.
  std::vector<unsigned char> row;
  for (char c : digits) row.push_back(static_cast<unsigned char>(c - '0'));
  return row;
}

// Inverse of RowOf for labels 0 to 9. A larger label would come out as some other character, so
// tests using it keep to one-digit labels.
std::string DigitsOf(const std::vector<unsigned char>& row) {
  std::string s;
  for (unsigned char p : row) s += static_cast<char>('0' + p);
  return s;
}

// A pad of n × 1 and a pad of 1 × n have the same bytes in the same order, so one input string and
// one expected string serve both the X and the Y form.
TEST(ScanBedScratchpads, SmearingAndFattening) {
  ScanBedAnalysis a;
  struct Case {
    const char* in;
    int maxGap;
    const char* out;
  };
  // A gap is filled when its length is at most maxGap: the two clear pixels of 1001 close at 2 but
  // not at 1. Clear pixels with a mark on one side only stay clear, as in 0100. In 10201 the 2
  // counts as part of a gap of three between the 1s and is overwritten.
  const Case smears[] = {{"1001", 2, "1111"}, {"1001", 1, "1001"}, {"0100", 5, "0100"}, {"10201", 3, "11111"},
                         {"1000100001", 3, "1111100001"}};
  for (const Case& c : smears) {
    std::vector<unsigned char> row = RowOf(c.in);
    a.SmearScratchpadXDirection(row.data(), static_cast<int>(row.size()), 1, c.maxGap);
    EXPECT_EQ(DigitsOf(row), c.out) << c.in << " gap " << c.maxGap;
    // The same line as a column.
    std::vector<unsigned char> column = RowOf(c.in);
    a.SmearScratchpadYDirection(column.data(), 1, static_cast<int>(column.size()), c.maxGap);
    EXPECT_EQ(DigitsOf(column), c.out) << c.in;
  }
  // The label form bridges clear gaps between any marks with the label.
  std::vector<unsigned char> row = RowOf("203003");
  // With maxGap 2 and label 7, the gaps of one and two pixels both close. The marks 2 and 3 at
  // their ends keep their own values, unlike the 2 in the plain form above.
  a.SmearScratchpadXDirection(row.data(), 6, 1, 2, 7);
  EXPECT_EQ(DigitsOf(row), "273773");
  // The window form leaves what lies outside the window.
  row = RowOf("1001001");
  // The window covers columns 0 to 3 of row 0. Both gaps are two pixels long, but the second lies
  // in columns 4 and 5 and so stays open.
  a.SmearScratchpadXDirection(row.data(), 7, 1, 0, 4, 0, 1, 2);
  EXPECT_EQ(DigitsOf(row), "1111001");

  // Fattening adds a neighbour on both sides of a lone mark, 00100 to 01110. A mark in the last
  // pixel grows inwards only, and a pad of one pixel has no room to grow. The maxGap column is not
  // read in this loop.
  const Case fattens[] = {{"10100", 0, "11100"}, {"00100", 0, "01110"}, {"00001", 0, "00011"}, {"1", 0, "1"}};
  for (const Case& c : fattens) {
    std::vector<unsigned char> line = RowOf(c.in);
    a.FattenScratchpadXDirection(line.data(), static_cast<int>(line.size()), 1, 9);
    EXPECT_EQ(DigitsOf(line), c.out) << c.in;
    line = RowOf(c.in);
    a.FattenScratchpadYDirection(line.data(), 1, static_cast<int>(line.size()), 9);
    EXPECT_EQ(DigitsOf(line), c.out) << c.in;
  }

  // Thinning a 5 × 5 block leaves its 3 × 3 centre.
  MapPainter block(7, 7);
  block.Rect(1, 1, 6, 6);
  a.ThinBlackPixelsInScratchpadByOnePixel(block.Data(), 7, 7, 1, 5);
  int left = 0;
  // Counting the centre window and then the whole pad, with 9 both times, shows that the remaining
  // 1s are exactly the centre and that none is left on the rim.
  a.CountPixelsInScratchpad(block.Data(), 7, 7, 2, 5, 2, 5, left);
  EXPECT_EQ(left, 9);
  a.CountPixelsInScratchpad(block.Data(), 7, 7, left);
  EXPECT_EQ(left, 9);
  row = RowOf("1101100");
  // Both runs are two pixels long, under the limit of 3, and are relabelled to 4 instead of being
  // cleared.
  a.RemoveSmallRunsXDirectionScratchpad(row.data(), 7, 1, 4, 3);
  EXPECT_EQ(DigitsOf(row), "4404400");
  std::vector<unsigned char> edges(7, 0);
  std::vector<unsigned char> source = RowOf("0110111");
  // The edges go to a second pad and the source is only read. The run in columns 1 and 2 is marked
  // at both ends with label 9.
  a.FindEdgesWithinScratchpad(source.data(), edges.data(), 7, 1, 1, 9);
  EXPECT_EQ(DigitsOf(edges), "0990900");  // the run reaching the last column keeps its end unmarked
}

TEST(ScanBedScratchpads, CopyingCoarsePadsUp) {
  ScanBedAnalysis a;
  std::vector<unsigned char> large(30 * 30, 0), small(2 * 2, 0);
  small[0] = 1;
  // One coarse cell stands for 20 × 20 pixels, but this form fills only 19 × 19 of them. The
  // windowed count below gives the same number, so the filled square starts at the origin.
  a.CopySmallerScratchpadToLargerScratchpad(large.data(), 30, 30, small.data(), 2, 2, 20, 20);
  int count = 0;
  a.CountPixelsInScratchpad(large.data(), 30, 30, count);
  EXPECT_EQ(count, 19 * 19);
  a.CountPixelsInScratchpad(large.data(), 30, 30, 0, 19, 0, 19, count);
  EXPECT_EQ(count, 19 * 19);

  std::fill(large.begin(), large.end(), 0);
  small[0] = 0;
  small[3] = 1;  // cell (1, 1): columns and rows 20 ... 39, clipped to 29
  // The solid form fills cell (1, 1) up to the pad's edge: columns and rows 20 to 29 make 10 × 10
  // = 100 pixels. The count over the whole pad shows that nothing was written elsewhere.
  a.CopySolidSmallerScratchpadToLargerScratchpad(large.data(), 30, 30, small.data(), 2, 2, 20, 20);
  a.CountPixelsInScratchpad(large.data(), 30, 30, 20, 30, 20, 30, count);
  EXPECT_EQ(count, 100);
  a.CountPixelsInScratchpad(large.data(), 30, 30, count);
  EXPECT_EQ(count, 100);

  // A box of the large pad into a small one, and scrubbed back.
  std::vector<unsigned char> box(5 * 5, 7);
  // The box starts at (18, 18), so its pixel (2, 2) is the large pad's (20, 20), the first pixel
  // of the solid square.
  a.WriteBBoxInLargerScratchpadToSmallerScratchpad(large.data(), 30, 30, box.data(), 18, 23, 18, 23);
  EXPECT_EQ(box[0], 0);
  EXPECT_EQ(box[2 * 5 + 2], 1);
  // Clears large-pad pixels where the box holds 1. The box reaches column and row 22, so it
  // overlaps the square in 3 × 3 = 9 pixels.
  a.ScrubRegionInSmallerScratchpadFromLargerScratchpad(large.data(), 30, 30, box.data(), 18, 23, 18, 23, 1);
  a.CountPixelsInScratchpad(large.data(), 30, 30, count);
  EXPECT_EQ(count, 100 - 9);
  a.ScrubRegionInSmallerScratchpadFromLargerScratchpad(large.data(), 30, 30, box.data(), 28, 33, 18, 23, 1);
  a.CountPixelsInScratchpad(large.data(), 30, 30, count);
  EXPECT_EQ(count, 100 - 9);  // a box leaving the large pad does nothing
}

TEST(ScanBedScratchpads, CountingUnderSegments) {
  ScanBedAnalysis a;
  std::vector<unsigned char> pad(10 * 5, 0);
  pad[2 * 10 + 3] = 1;
  pad[2 * 10 + 4] = 2;
  // Each triple is a row, a first column and an end column that is not included. The last segment
  // runs to 14 on a pad 10 wide, so only columns 8 and 9 count.
  Segments s(5, {{1, 0, 4}, {2, 2, 6}, {3, 8, 14}});
  int count = -1;
  a.CountPixelsInScratchpad(pad.data(), 10, 5, s.Rows(), s.Values(), 0, 5, count);
  EXPECT_EQ(count, 4 + 4 + 2);  // pixels, whatever the pad holds; the row past the width is clipped
  // Only a pixel holding 1 is data here; the 2 beside it is not.
  a.CountEnclosedDataPixelsInScratchpad(pad.data(), 10, 5, s.Rows(), s.Values(), 0, 5, count);
  EXPECT_EQ(count, 1);
  // Row 2 alone has four covered pixels, columns 2 to 5. One holds 1, so the other three count as
  // nondata, the one holding 2 among them.
  a.CountEnclosedNondataPixelsInScratchpad(pad.data(), 10, 5, s.Rows(), s.Values(), 2, 3, count);
  EXPECT_EQ(count, 3);
  // Without segments nothing is enclosed, and the count is set to 0 instead of keeping the earlier
  // 3.
  a.CountEnclosedDataPixelsInScratchpad(pad.data(), 10, 5, nullptr, nullptr, 0, 5, count);
  EXPECT_EQ(count, 0);
  int size = 0;
  a.CalculateSizeInPixels(s.Rows(), 10, 5, s.Values(), size);
  EXPECT_EQ(size, 10);

  // Writes 3 into the covered nondata pixels of row 2. The 1 in column 3 survives while the 2 in
  // column 4 is overwritten.
  a.FillInEnclosedNondataPixelsInScratchpad(pad.data(), 10, 5, s.Rows(), s.Values(), 2, 3, 3);
  EXPECT_EQ(DigitsOf(std::vector<unsigned char>(pad.begin() + 20, pad.begin() + 30)), "0031330000");
  int xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  // The box comes from the segments alone, so the pad may be null. Its maxima are exclusive, and
  // xMax is clipped from 14 to the pad's width of 10.
  a.FindBBoxOfScratchpadUsingScanLineSegmentInformation(nullptr, s.Rows(), s.Values(), 10, 5, xMin, xMax, yMin, yMax);
  EXPECT_EQ(xMin, 0);
  EXPECT_EQ(xMax, 10);
  EXPECT_EQ(yMin, 1);
  EXPECT_EQ(yMax, 4);
  Segments none(5, {});
  // Starts at 9 so that the -2 reported for a region without segments must have been written by
  // the call.
  yMin = 9;
  a.FindBBoxOfScratchpadUsingScanLineSegmentInformation(nullptr, none.Rows(), nullptr, 10, 5, xMin, xMax, yMin, yMax);
  EXPECT_EQ(yMin, -2);

  int sum = 5;
  std::vector<unsigned char> other(10 * 5, 1);
  // The pad now holds one 1 and three 3s. Only the pixel holding 1 contributes, so the sum goes
  // from 5 to 6.
  a.ComputeSumOfDataPixelsInScratchpadUsingThresholdMap(pad.data(), other.data(), 10, 5, 0, 10, 0, 5, sum);
  EXPECT_EQ(sum, 6);  // added to what it held
}

TEST(ScanBedScratchpads, WindowsPastTheEdgesAreClamped) {
  ScanBedAnalysis a;
  struct Case {
    int window[4];
    int cleared;
  };
  // Windows are x start, x end, y start, y end on a 6 × 4 pad. The first is clamped to columns 0
  // to 2 and rows 0 and 1, which makes 6 pixels. The last three begin at the far edge or end
  // before column 0, so no pixel remains.
  const Case cases[] = {
      {{-2, 3, -1, 2}, 6},  {{4, 10, 2, 9}, 4},     {{-5, 20, -5, 20}, 24},
      {{6, 9, 0, 4}, 0},    {{0, 6, 4, 8}, 0},      {{-3, -1, 0, 4}, 0},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> pad(6 * 4, 1);
    a.ClearScratchpad(pad.data(), 6, 4, c.window[0], c.window[1], c.window[2], c.window[3]);
    int left = 0;
    a.CountPixelsInScratchpad(pad.data(), 6, 4, left);
    EXPECT_EQ(24 - left, c.cleared) << c.window[0] << "," << c.window[1];
    pad.assign(24, 1);
    // Turns 1 into 5 inside the window. The count takes pixels holding 1 and passes over the 5s,
    // so 24 - left is again the number of pixels the window reached.
    a.ConvertScratchpad(1, 5, pad.data(), 6, 4, c.window[0], c.window[1], c.window[2], c.window[3]);
    a.CountPixelsInScratchpad(pad.data(), 6, 4, left);
    EXPECT_EQ(24 - left, c.cleared);
  }
  // A region at the corner counted through a window reaching past it; a
  // window wholly outside holds nothing.
  std::vector<unsigned char> pad(6 * 6, 0);
  for (int y = 4; y < 6; ++y)
    for (int x = 4; x < 6; ++x) pad[y * 6 + x] = 1;
  int count = -1;
  // The window is cut to columns and rows 3 to 5 and still holds the whole 2 × 2 corner region. An
  // empty window, like one outside the pad, is answered with -2 and not with a count of 0.
  EXPECT_EQ(a.CountNumberOfScratchpadRegions(pad.data(), 6, 6, 3, 9, 3, 9, count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(a.CountNumberOfScratchpadRegions(pad.data(), 6, 6, 10, 12, 10, 12, count), -2);
  EXPECT_EQ(a.CountNumberOfScratchpadRegions(pad.data(), 6, 6, 3, 3, 0, 6, count), -2);
}

TEST(ScanBedScratchpads, CountingRegions) {
  ScanBedAnalysis a;
  MapPainter p(40, 20);
  p.Rect(2, 2, 8, 8).Rect(12, 2, 18, 8).Rect(22, 2, 28, 8);
  p.At(30, 15) = 2;  // other labels are no region
  int count = -1;
  EXPECT_EQ(a.CountNumberOfScratchpadRegions(p.Data(), 40, 20, 0, 40, 0, 20, count), 0);
  EXPECT_EQ(count, 3);
  // This form tells none, one and several apart: it reports 2 for the three squares. The narrower
  // windows then give 1 for the first square alone and 0 where only the pixel labelled 2 lies.
  EXPECT_EQ(a.FindIfMultiplicityOfScratchpadRegions(p.Data(), 40, 20, 0, 40, 0, 20, count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(a.FindIfMultiplicityOfScratchpadRegions(p.Data(), 40, 20, 0, 10, 0, 20, count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(a.FindIfMultiplicityOfScratchpadRegions(p.Data(), 40, 20, 30, 40, 10, 20, count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(a.FindIfMultiplicityOfScratchpadRegions(p.Data(), 40, 20, 5, 5, 0, 20, count), -2);

  int start = 0, n = 0;
  // Sets start and n, which the next call needs. The start is a coordinate of the first square and
  // not a flat offset, which would be 2 × 40 + 2 = 82. The outline has 5 vertices, one more than
  // the square has corners, and the two arrays must hold that many.
  a.CountVerticesInScratchpad(start, p.Data(), 40, 20, n);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(n, 5);
  std::vector<int> xs(5), ys(5);
  EXPECT_EQ(a.MakeVerticesFromScratchpad(start, p.Data(), 40, 20, n, xs.data(), ys.data()), 0);
  EXPECT_EQ(xs[0], 2);
}

TEST(ScanBedScratchpads, WritingSegmentsIntoPads) {
  ScanBedAnalysis a;
  // The bed's size is set by hand because no scan is loaded. The offset calls below take no bed
  // size, so they depend on these two fields to tell whether a pad leaves the bed.
  a.columns = 10;
  a.rows = 6;
  Segments s(6, {{1, 2, 5}, {2, 2, 9}, {4, 0, 3}});
  std::vector<unsigned char> pad(10 * 6, 0);
  a.CreateScratchpadFromScanLineSegments(pad.data(), s.Rows(), s.Values(), 10, 6);
  int count = 0;
  a.CountPixelsInScratchpad(pad.data(), 10, 6, count);
  EXPECT_EQ(count, 3 + 7 + 3);
  a.ScrubRegionFromScratchpad(pad.data(), 10, 6, s.Rows(), s.Values());
  a.CountPixelsInScratchpad(pad.data(), 10, 6, count);
  EXPECT_EQ(count, 0);
  // Only rows from 2 up to but not including 3 are written, which is the segment of 7 pixels.
  a.WriteRegionToScratchpad(s.Rows(), s.Values(), pad.data(), 10, 6, 2, 3);
  a.CountPixelsInScratchpad(pad.data(), 10, 6, count);
  EXPECT_EQ(count, 7);

  // Offset pads: a 4 × 3 window at (2, 1); one column past the bed's right
  // edge writes nothing.
  std::vector<unsigned char> window(4 * 3, 0);
  // The window shows bed columns 2 to 5 of rows 1 to 3. Row 1 is covered up to column 4, giving
  // 5550, row 2 throughout, giving 5555, and row 3 not at all.
  a.CreateOffsetScratchpadFromScanLineSegments(window.data(), s.Rows(), s.Values(), 4, 3, 2, 1, 5);
  EXPECT_EQ(DigitsOf(window), "555055550000");
  std::vector<unsigned char> past(4 * 3, 0);
  a.CreateOffsetScratchpadFromScanLineSegments(past.data(), s.Rows(), s.Values(), 4, 3, 7, 1, 5);
  EXPECT_EQ(DigitsOf(past), "000000000000");
  std::vector<unsigned char> inset(4 * 3, 0);
  // The insets 1, 0, 1, 0 hold back one column on the left and one row at the top, so row 1
  // disappears and row 2 becomes 0555.
  a.CreateInsetOffsetScratchpadFromScanLineSegments(inset.data(), s.Rows(), s.Values(), 4, 3, 2, 1, 5, 1, 0, 1, 0);
  EXPECT_EQ(DigitsOf(inset), "000005550000");
  // Covered pixels already holding data get one label, the others another.
  window = RowOf("100000000000");
  a.WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(window.data(), s.Rows(), s.Values(), 4, 3, 2, 1, 6, 7);
  EXPECT_EQ(DigitsOf(window), "766066660000");

  // Pad pixels over bed bytes other than the value are marked.
  std::vector<unsigned char> map(10 * 6, 4);
  map[1 * 10 + 3] = 9;
  window = RowOf("660066660000");
  // Window pixel (1, 0) lies over bed pixel (3, 1), the only byte that is not 4, and turns into 3.
  // Clear window pixels stay clear.
  a.WriteBlackPixelsToOffsetScratchpad(window.data(), 4, 3, 2, 1, 3, 4, map.data());
  EXPECT_EQ(DigitsOf(window), "630066660000");
  a.WriteBlackPixelsToOffsetScratchpad(window.data(), 4, 3, 7, 1, 3, 9, map.data());  // leaves the bed
  EXPECT_EQ(DigitsOf(window), "630066660000");

  ScanBedRegion r;
  SetRectangle(r, 1, 1, 4, 3, 6, 10);
  std::fill(pad.begin(), pad.end(), 0);
  EXPECT_EQ(a.WriteRegionToScratchpad(&r, pad.data(), 10, 6), 0);
  a.CountPixelsInScratchpad(pad.data(), 10, 6, count);
  EXPECT_EQ(count, 6);
  // One vertex makes no area, so the call fails. The count is put back afterwards to match the
  // outline r still holds.
  r.vertexCount = 1;
  EXPECT_EQ(a.WriteRegionToScratchpad(&r, pad.data(), 10, 6), -1);
  r.vertexCount = 5;
}

TEST(ScanBedScratchpads, CutsAndCleanUps) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 50;  // gaps below 2 are bridged
  std::vector<unsigned char> pad = RowOf("2021002");
  // The single pixel between the first two 2s is bridged. From column 2 to column 6 the gap is
  // three pixels, so it stays, along with the 1 inside it.
  a.CleanUpSolidRegionInScratchpad(pad.data(), 2, 7, 1, 0, 7, 0, 1);
  EXPECT_EQ(DigitsOf(pad), "2221002");

  pad = RowOf("11011101");
  int x0 = -4, x1 = 20, y0 = 0, y1 = 1;
  // Horizontal runs shorter than 3 are cut, which removes the runs of two and one and keeps the
  // run of three. The window is passed by reference and comes back clamped to the pad.
  a.MakeHorizontalAndVerticalCutsInScratchpad(pad.data(), 8, 1, 3, 0, x0, x1, y0, y1);
  EXPECT_EQ(DigitsOf(pad), "00011100");
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 8);

  pad = RowOf("1111");
  std::vector<unsigned char> levels = {0x81, 0x01, 0x80, 0x00};
  // Pixels over 0x81 and 0x80 stay, those over 0x01 and 0x00 are cleared. The window's end of 9 is
  // cut to the width of 4.
  a.CleanUpScratchpadUsingThresholdedMap(pad.data(), 4, 1, 0x80, levels.data(), 0, 9, 0, 1);
  EXPECT_EQ(DigitsOf(pad), "1010");
  std::vector<unsigned char> second = RowOf("3333");
  // Where the first pad is marked inside the window, both pads are cleared: that is column 2 only.
  // Column 0 is marked but lies outside, and columns 1 and 3 are clear in the first pad, so the
  // second keeps its 3s there.
  a.ClearTwoScratchpadsFromFirst(pad.data(), second.data(), 4, 1, 1, 4, 0, 1);
  EXPECT_EQ(DigitsOf(pad), "1000");
  EXPECT_EQ(DigitsOf(second), "3303");
  pad = RowOf("10201");
  // Fills every clear pixel between the outermost marks with 4, with no gap limit, and leaves the
  // marks 1, 2 and 1 as they are.
  a.ConvexSmearScratchpad(4, pad.data(), 5, 1, 0, 5, 0, 1);
  EXPECT_EQ(DigitsOf(pad), "14241");
}

// Regions on a 200 × 200 pad at 100 dpi: strips of up to 10 pixels at the
// border go; the region belonging to the point stays alone.
class PointKeepingEdgeRemoval : public ::testing::Test {
 protected:
  PointKeepingEdgeRemoval() : p(200, 200) {
    a.xResolution = a.yResolution = 100;
    a.foxelWidth = a.foxelHeight = 5;  // 2 × the mean foxel size is 10
    p.Rect(0, 50, 5, 60);              // a strip on the left border
  }
  // Runs the removal for the point; true when the pad was changed.
  bool Keep(int px, int py) {
    bool removed = false;
    EXPECT_EQ(a.RemoveNarrowRegionsAlongEdgeOfScratchpad(p.Data(), 200, 200, px, py, removed), 0);
    return removed;
  }
  int PixelsIn(int x0, int x1, int y0, int y1) {
    int n = 0;
    a.CountPixelsInScratchpad(p.Data(), 200, 200, x0, x1, y0, y1, n);
    return n;
  }
  int Pixels() { return PixelsIn(0, 200, 0, 200); }
  ScanBedAnalysis a;
  MapPainter p;
};

// The strip of 50 pixels and the 80 × 80 square both go, leaving 30 × 30 = 900 pixels. The count
// inside the box shows that the survivor is the square around the point.
TEST_F(PointKeepingEdgeRemoval, TheRegionWhoseBoxHoldsThePoint) {
  p.Rect(30, 30, 60, 60).Rect(100, 100, 180, 180);
  EXPECT_TRUE(Keep(40, 40));
  EXPECT_EQ(Pixels(), 900);
  EXPECT_EQ(PixelsIn(30, 60, 30, 60), 900);
}

TEST_F(PointKeepingEdgeRemoval, TheOutlineHoldingThePoint) {
  // An L whose box also holds the square in its notch.
  p.Rect(20, 20, 50, 100).Rect(50, 70, 100, 100).Rect(60, 30, 90, 60);
  // The point is inside both boxes but only inside the square's outline. Keeping the L instead
  // would leave 2400 + 1500 = 3900 pixels.
  EXPECT_TRUE(Keep(70, 40));
  EXPECT_EQ(Pixels(), 900);
}

TEST_F(PointKeepingEdgeRemoval, TheLargestOfSeveralOutlines) {
  // Two regions meeting only at the corner (110, 110): the point lies on
  // both outlines and in both boxes.
  p.Rect(100, 100, 110, 110).Rect(100, 100, 130, 102).Rect(100, 100, 102, 130);
  p.Rect(110, 110, 120, 120);
  // The region with the two arms has 100 + 40 + 40 = 180 pixels against 100 for the plain square,
  // so it is the one kept.
  EXPECT_TRUE(Keep(110, 110));
  EXPECT_EQ(Pixels(), 100 + 2 * 2 * 20);
  EXPECT_EQ(PixelsIn(110, 120, 110, 120), 0);
}

TEST_F(PointKeepingEdgeRemoval, TheNearestWithinReach) {
  p.Rect(30, 30, 60, 60).Rect(100, 100, 180, 180);
  EXPECT_TRUE(Keep(68, 45));  // 8 columns right of the first box
  EXPECT_EQ(Pixels(), 900);
}

TEST_F(PointKeepingEdgeRemoval, TwiceTheReachThenNothing) {
  p.Rect(30, 30, 60, 60).Rect(100, 100, 180, 180);
  EXPECT_TRUE(Keep(75, 45));  // 15 away: only within twice the reach
  EXPECT_EQ(Pixels(), 900);
  MapPainter again(200, 200);
  again.Rect(0, 50, 5, 60).Rect(30, 30, 60, 60).Rect(100, 100, 180, 180);
  bool removed = false;
  // The point is 30 columns right of the first box and 80 rows above the second, too far from both
  // even at twice the reach.
  a.RemoveNarrowRegionsAlongEdgeOfScratchpad(again.Data(), 200, 200, 90, 20, removed);
  EXPECT_TRUE(removed);
  int n = 0;
  a.CountPixelsInScratchpad(again.Data(), 200, 200, n);
  EXPECT_EQ(n, 900 + 6400);  // no region belongs to the point: only the strip went
}

TEST_F(PointKeepingEdgeRemoval, NothingAtTheBorderNothingDone) {
  MapPainter clean(200, 200);
  clean.Rect(30, 30, 60, 60).Rect(100, 100, 180, 180);
  // Starts as true so that the call has to write false. Without a strip to remove, the second
  // square stays too, although the point lies in the first.
  bool removed = true;
  EXPECT_EQ(a.RemoveNarrowRegionsAlongEdgeOfScratchpad(clean.Data(), 200, 200, 40, 40, removed), 0);
  EXPECT_FALSE(removed);
  int n = 0;
  a.CountPixelsInScratchpad(clean.Data(), 200, 200, n);
  EXPECT_EQ(n, 900 + 6400);
}

TEST(ScanBedScratchpads, EveryFailurePathReturnsMinusOne) {
  MapPainter p(200, 200);
  p.Rect(0, 50, 5, 60).Rect(30, 30, 60, 60).Rect(100, 100, 180, 180);
  ScanBedRegion r;
  SetRectangle(r, 1, 1, 4, 3, 6, 10);
  std::vector<unsigned char> small(10 * 6, 0);
  // Builds a fresh analysis for each pass, so a pass that failed halfway leaves no state to the
  // next. The helper's result must exceed 1, so a call that hardly allocates would not satisfy the
  // test.
  auto run = [&](auto call) {
    EXPECT_GT(FailEachAllocationInTurn([&](int) {
                ScanBedAnalysis a;
                a.xResolution = a.yResolution = 100;
                return call(a);
              }),
              1);
  };
  run([&](ScanBedAnalysis& a) { return a.WriteRegionToScratchpad(&r, small.data(), 10, 6); });
  run([&](ScanBedAnalysis& a) {
    int c;
    return a.CountNumberOfScratchpadRegions(p.Data(), 200, 200, 0, 200, 0, 200, c);
  });
  run([&](ScanBedAnalysis& a) {
    int c;
    return a.FindIfMultiplicityOfScratchpadRegions(p.Data(), 200, 200, 0, 200, 0, 200, c);
  });
  run([&](ScanBedAnalysis& a) {
    // The removal changes the pad, so each pass works on its own copy and finds the border strip
    // still there.
    std::vector<unsigned char> copy = p.Map();
    return a.RemoveNarrowRegionsAlongEdgeOfScratchpad(copy.data(), 200, 200);
  });
  run([&](ScanBedAnalysis& a) {
    std::vector<unsigned char> copy = p.Map();
    bool removed = false;
    return a.RemoveNarrowRegionsAlongEdgeOfScratchpad(copy.data(), 200, 200, 40, 40, removed);
  });
}

}  // namespace
