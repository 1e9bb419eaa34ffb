/*
 * Checks how negative frames are sorted into row and column bands and how an uneven strip is put
 * on a regular lattice. The helper tests cover band counting, band assignment, medians and marker
 * distances on plain arrays; the lattice test feeds such counts into the structure step; the later
 * tests run the whole adjustment on an analysis object that holds one region per frame. In those,
 * the image size is set first, the boxes are added, and the adjusted bounds are read back from the
 * same regions. Upper bounds are exclusive, so a frame from 10 to 102 is 92 wide.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "Dravik/layout/FilmFinding.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"

namespace {

void AddBox(ZudevoduvAnalysis& a, int x0, int x1, int y0, int y1) {
  // The list is rebuilt one entry longer for each box. Only the old pointer array is freed; the
  // regions themselves carry on in the new one, so their indices follow the order of the calls.
  RegionPolygon** list = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(a.m_number_of_polygon_regions + 1));
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i) list[i] = a.m_polygon_regions[i];
  AnalysisFree(a.m_polygon_regions);
  a.m_polygon_regions = list;
  const int i = a.m_number_of_polygon_regions++;
  list[i] = AnalysisCreate<RegionPolygon>();
  ASSERT_EQ(a.ZudevoduvRectangularizePolygonRegionFromBBox(list, i, x0, x1, y0, y1), 0);
  // The bounds are written out explicitly, so that the tests start from exactly the numbers given.
  list[i]->m_Xmin = x0, list[i]->m_Xmax = x1, list[i]->m_Ymin = y0, list[i]->m_Ymax = y1;
}

ZudevoduvAnalysis* Sized(ZudevoduvAnalysis& a, int w, int h) {
  a.m_width = w, a.m_height = h;
  return &a;
}

TEST(ZudevoduvNegativeLattice, BandsAndMedians) {
  ZudevoduvAnalysis a;
  int lo[] = {0, 5, 12}, hi[] = {10, 15, 20};
  // The second segment overlaps both others, but the first ends at 10 and the third starts at 12,
  // so two bands can be told apart.
  EXPECT_EQ(a.ZudevoduvComputeNumberOfNonoverlappingSegments(lo, hi, 3), 2);
  int bandOf[3], bl[2], bh[2];
  // Assigning by position: the third overlaps only the second.
  EXPECT_EQ(a.ZudevoduvAssignRegionsToConsecutiveNonoverlappingSegments(lo, hi, bandOf, bl, bh, 3, 2), 2);
  EXPECT_EQ(bandOf[2], 1);
  // Asking for three bands where only two can be formed gives 0.
  EXPECT_EQ(a.ZudevoduvAssignRegionsToConsecutiveNonoverlappingSegments(lo, hi, bandOf, bl, bh, 3, 3), 0);
  // The input is not sorted. Bands are numbered by position while bandOf follows the input order,
  // so the segment from 0 to 10, second in the list, gets band 0. Band 1 spans both its members,
  // 50 to 61.
  int lo2[] = {50, 0, 52}, hi2[] = {60, 10, 61};
  EXPECT_EQ(a.ZudevoduvAssignRegionsToConsecutiveNonoverlappingSegments(lo2, hi2, bandOf, bl, bh, 3, 2), 2);
  EXPECT_EQ(bandOf[0], 1);
  EXPECT_EQ(bandOf[1], 0);
  EXPECT_EQ(bandOf[2], 1);
  EXPECT_EQ(bl[1], 50);
  EXPECT_EQ(bh[1], 61);
  EXPECT_EQ(a.ZudevoduvDetermineMedianSpan(lo2, hi2, bandOf, 3), 9);
  EXPECT_EQ(a.ZudevoduvDetermineMedianSpacing(lo2, hi2, bandOf, 3), 50);

  // Marker 1 sits at 1 and 5, marker 2 at 3. A marker that does not occur gives the array length,
  // 6, and a position past the end is still measured: from 9 back to 5 is 4.
  int markers[] = {0, 1, 0, 2, 0, 1};
  struct Case {
    int position, marker, distance;
  } cases[] = {{0, 1, 1}, {4, 1, 1}, {4, 2, 1}, {2, 3, 6}, {9, 1, 4}};
  for (const Case& k : cases)
    EXPECT_EQ(a.ZudevoduvDistanceToNearestMarker(k.position, markers, 6, k.marker), k.distance) << k.position;

  // The common first-frame start: the median of the implied starts that are
  // not negative, the search's start when there is none.
  struct Start {
    std::vector<int> implied;
    // In the second case -2 is dropped and the rest, 3, 4, 4, 9 once sorted, has median 4. With
    // nothing left, or an empty list, the fallback is returned.
    int fallback, start;
  } starts[] = {{{3, 4, 4, 9}, 0, 4}, {{9, -2, 3, 4, 4}, 0, 4}, {{-3, -1}, 7, 7}, {{}, 5, 5}, {{6}, 0, 6}};
  for (const Start& s : starts)
    EXPECT_EQ(layout::CommonFirstFrameStart(s.implied.data(), static_cast<int>(s.implied.size()), s.fallback),
              s.start);
}

// Frames of one strip, given as (x0, x1, y0, y1).
struct Frames {
  // The order is both x bounds, then both y bounds, not two corner points.
  std::vector<int> xl, xh, yl, yh;
  Frames(std::initializer_list<std::array<int, 4>> boxes) {
    for (const auto& b : boxes) xl.push_back(b[0]), xh.push_back(b[1]), yl.push_back(b[2]), yh.push_back(b[3]);
  }
  int n() const { return static_cast<int>(xl.size()); }
};

TEST(ZudevoduvNegativeLattice, LatticeStructure) {
  ZudevoduvAnalysis a;
  struct Case {
    const char* name;
    Frames f;
    // Only the four-frame portrait strip qualifies. Two frames are too few, a short side of 106
    // against 92 is 15 % too long, and the landscape strip runs along x.
    bool spaced;  // the row bands become length L, equally spaced
  } cases[] = {
      {"four portrait", {{10, 102, 5, 141}, {11, 103, 150, 290}, {10, 102, 298, 436}, {9, 101, 446, 584}}, true},
      {"two portrait", {{10, 102, 5, 141}, {11, 103, 150, 290}}, false},
      {"short side 15 % off", {{10, 116, 5, 141}, {10, 116, 150, 290}, {10, 116, 298, 436}}, false},
      {"landscape", {{5, 141, 10, 102}, {150, 290, 11, 103}, {298, 436, 10, 102}}, false},
  };
  for (Case& k : cases) {
    Frames& f = k.f;
    const int n = f.n();
    // The band counts come first because they size the output arrays and are passed on to the
    // structure step.
    const int nRows = a.ZudevoduvComputeNumberOfNonoverlappingSegments(f.yl.data(), f.yh.data(), n);
    const int nColumns = a.ZudevoduvComputeNumberOfNonoverlappingSegments(f.xl.data(), f.xh.data(), n);
    std::vector<int> rl(nRows), rh(nRows), rowOf(n), cl(nColumns), ch(nColumns), columnOf(n);
    ASSERT_EQ(a.ZudevoduvDetermineLatticeStructure(f.xl.data(), f.xh.data(), f.yl.data(), f.yh.data(), n, 92, 138,
                                                   nRows, nColumns, rl.data(), rh.data(), rowOf.data(), cl.data(),
                                                   ch.data(), columnOf.data()),
              0)
        << k.name;
    if (k.spaced) {
      ASSERT_EQ(nColumns, 1);
      ASSERT_EQ(nRows, 4);
      for (int b = 0; b < 4; ++b) EXPECT_EQ(rh[b] - rl[b], 138) << k.name << b;
      for (int b = 1; b < 4; ++b) EXPECT_EQ(rl[b] - rl[b - 1], rl[1] - rl[0]) << k.name << b;
      // The tops 5, 150, 298 and 446 lie 145, 148 and 148 apart; one common pitch has to replace
      // these.
      EXPECT_NEAR(rl[1] - rl[0], 146, 2);
    } else {
      // Banded by position with each band's own member bounds.
      const std::vector<int>& lo = nRows >= nColumns ? f.yl : f.xl;
      const std::vector<int>& hi = nRows >= nColumns ? f.yh : f.xh;
      const std::vector<int>& bl = nRows >= nColumns ? rl : cl;
      const std::vector<int>& bh = nRows >= nColumns ? rh : ch;
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(bl[i], lo[i]) << k.name << i;
        EXPECT_EQ(bh[i], hi[i]) << k.name << i;
      }
    }
  }
}

TEST(ZudevoduvNegativeLattice, RegularColumns) {
  // A strip of four portrait frames, the third 12 rows short at its top:
  // the column becomes frames of one length at one pitch.
  ZudevoduvAnalysis a;
  Sized(a, 300, 700);
  AddBox(a, 10, 102, 10, 148);
  AddBox(a, 10, 102, 160, 298);
  // At a pitch of 150 this frame would start at 310; starting at 322 it has 126 rows instead of
  // 138.
  AddBox(a, 10, 102, 322, 448);
  AddBox(a, 10, 102, 460, 598);
  ASSERT_EQ(a.ZudevoduvRationalizeNegativeRegions(92, 138), 0);
  // The pitch is measured from the result and may differ a little from 150, but the loop then
  // requires every frame to sit at an exact multiple of it.
  const int pitch = a.m_polygon_regions[1]->m_Ymin - a.m_polygon_regions[0]->m_Ymin;
  EXPECT_GE(pitch, 150);
  EXPECT_LE(pitch, 152);
  for (int k = 0; k < 4; ++k) {
    const RegionPolygon& r = *a.m_polygon_regions[k];
    EXPECT_EQ(r.m_Ymin, a.m_polygon_regions[0]->m_Ymin + k * pitch) << k;
    EXPECT_EQ(r.m_Ymax - r.m_Ymin, 138) << k;
    EXPECT_NEAR(r.m_Ymin, 10 + k * 150, 7) << k;
    EXPECT_EQ(r.m_Xmin, 10);
    // The pixel count has to follow the new bounds: the short frame began with 92 × 126.
    EXPECT_EQ(r.m_Sizeinpixels, 92 * 138);
  }

  // Members sharing a row band, and a landscape strip: nothing changes.
  ZudevoduvAnalysis b;
  Sized(b, 700, 300);
  AddBox(b, 10, 148, 10, 102);
  AddBox(b, 160, 298, 22, 102);
  AddBox(b, 310, 448, 10, 102);
  ASSERT_EQ(b.ZudevoduvRationalizeNegativeRegions(92, 138), 0);
  EXPECT_EQ(b.m_polygon_regions[1]->m_Ymin, 22);
  EXPECT_EQ(b.m_polygon_regions[1]->m_Xmin, 160);
  // The bands are given by hand: the first two frames overlap in y and share row band 0, so the
  // column is not a plain sequence of frames. The other arrays are null, so the call has to finish
  // without reading them.
  int columnOf[3] = {0, 0, 0}, rowOf[3] = {0, 0, 1};
  ZudevoduvAnalysis c;
  Sized(c, 300, 700);
  AddBox(c, 10, 102, 10, 148);
  AddBox(c, 10, 102, 100, 238);
  AddBox(c, 10, 102, 330, 468);
  ASSERT_EQ(c.ZudevoduvRationalizeNegativeColumns(columnOf, rowOf, nullptr, nullptr, nullptr, 1, nullptr, nullptr, 0,
                                                  92, 138),
            0);
  EXPECT_EQ(c.m_polygon_regions[1]->m_Ymin, 100);
  EXPECT_EQ(c.m_polygon_regions[2]->m_Ymin, 330);
  // An index outside the list changes nothing.
  EXPECT_EQ(c.ZudevoduvAlterPolygonRegionBounds(3, 0, 10), 0);
  EXPECT_EQ(c.ZudevoduvAlterPolygonRegionBounds(-1, 0, 10), 0);
}

TEST(ZudevoduvNegativeLattice, EvenColumnsKeepTheirPitch) {
  // Upright frames at 75 dpi (S 69, L 103), equally long and equally
  // spaced: nominal and real (36 mm, 106) frames, from frames almost
  // touching to pitches wider than L + 10 %.
  for (int len : {103, 106})
    for (int pitch : {107, 109, 112, 113, 114, 118, 124})
      for (int count : {3, 6}) {
        SCOPED_TRACE(testing::Message() << len << " long, pitch " << pitch << ", " << count << " frames");
        ZudevoduvAnalysis a;
        Sized(a, 200, 900);
        // The width of 71 is 24 mm at 75 dpi, a little over the nominal 69. The longest column
        // ends at 30 + 5 × 124 + 106 = 756, inside the image height of 900.
        for (int k = 0; k < count; ++k) AddBox(a, 20, 91, 30 + k * pitch, 30 + k * pitch + len);
        ASSERT_EQ(a.ZudevoduvRationalizeNegativeRegions(69, 103), 0);
        for (int k = 0; k < count; ++k) {
          // The bounds must come back unchanged to the pixel: frames of 106 are not cut to the
          // nominal 103, and no rounding of the pitch may build up over six frames.
          EXPECT_EQ(a.m_polygon_regions[k]->m_Ymin, 30 + k * pitch) << k;
          EXPECT_EQ(a.m_polygon_regions[k]->m_Ymax, 30 + k * pitch + len) << k;
        }
      }
}

TEST(ZudevoduvNegativeLattice, AShortFrameJoinsItsColumnsPitch) {
  // Four upright frames at 75 dpi, the third 12 rows short at its top: it
  // is made whole at the column's pitch, up to L + 10 %; a column spaced
  // wider than that keeps its frames as found.
  struct Case {
    int len, pitch;
    // The limit is 103 × 1.1 = 113.3, so pitches of 112 and 113 are mended while 114 and 118 are
    // not.
    bool mended;
  } cases[] = {{106, 112, true}, {103, 113, true}, {106, 114, false}, {106, 118, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.len << " long, pitch " << c.pitch);
    ZudevoduvAnalysis a;
    Sized(a, 200, 700);
    // Only the top of the third frame moves; its bottom stays where a whole frame would end.
    for (int k = 0; k < 4; ++k) AddBox(a, 10, 81, 10 + k * c.pitch + (k == 2 ? 12 : 0), 10 + k * c.pitch + c.len);
    ASSERT_EQ(a.ZudevoduvRationalizeNegativeRegions(69, 103), 0);
    for (int k = 0; k < 4; ++k) {
      // At pitch 112 the mended top is 10 + 2 × 112 = 234, where 246 was found. With the bottom at
      // 340 the frame regains the column's own length of 106, not the nominal 103.
      const int top = 10 + k * c.pitch + (k == 2 && !c.mended ? 12 : 0);
      EXPECT_EQ(a.m_polygon_regions[k]->m_Ymin, top) << k;
      EXPECT_EQ(a.m_polygon_regions[k]->m_Ymax, 10 + k * c.pitch + c.len) << k;
    }
  }
}

}  // namespace
