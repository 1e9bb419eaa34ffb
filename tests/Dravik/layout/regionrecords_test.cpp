/*
 * Exercises the region records on small rectangles whose results can be worked out by hand.
 * SetRectangle gives a record a closed outline of five vertices and its scan-line arrays; the
 * upper bounds are exclusive, so 3 to 9 means columns 3 to 8. The records hold their arrays
 * through plain pointers from the analysis allocator, and the tests compare those pointers to see
 * whether contents were moved, kept or dropped. Methods that allocate are also run with their
 * allocations failing one after another, and must answer -1 until a run gets through.
 */
#include "Dravik/layout/RegionRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapDump.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

using dravik_test::SetRectangle;

TEST(RegionRecords, FreshRecords) {
  RegionFull r;
  // The six values are joined bit by bit, so the result is 0 only if each of them is 0.
  EXPECT_EQ(r.getXmin() | r.getXmax() | r.getYmin() | r.getYmax() | r.getNvertices() | r.getNxcoordinates(), 0);
  EXPECT_EQ(r.getXvertices(), nullptr);
  EXPECT_EQ(r.getPyrange(), nullptr);
  EXPECT_FALSE(r.getSolidflag());
  EXPECT_FALSE(r.getHiddenflag());
  EXPECT_FALSE(r.getColorflag());
  EXPECT_EQ(r.getRegiontype(), FULL_TEXT);
  EXPECT_EQ(r.getCost(), 0.0);
  EXPECT_EQ(r.getSkew(), 0.0);
  EXPECT_EQ(r.m_Nbins, 0);
  EXPECT_EQ(r.m_Histogram, nullptr);
  EXPECT_EQ(r.getTableprobability(), 0.0);

  // The array setters copy into the arrays that are there, and only those.
  const int values[3] = {7, 8, 9};
  r.setXvertices(values, 3);  // no array: nothing
  r.m_Xvertices = AnalysisNew<int>(3);
  r.setXvertices(values, 3);
  EXPECT_EQ(std::vector<int>(r.getXvertices(), r.getXvertices() + 3), (std::vector<int>{7, 8, 9}));
  // A count of 0 copies nothing even though the array is there: the first element stays 7 and does
  // not become 9.
  r.setXvertices(values + 2, 0);
  EXPECT_EQ(r.getXvertices()[0], 7);

  EXPECT_STREQ(FullRegionTypeName(FULL_JUNK), "JUNK  ");
  EXPECT_STREQ(FullRegionTypeName(FULL_DRAWING), "DRAWING  ");
  // A value without a name gets a text too, not a null pointer. The two trailing blanks belong to
  // the names, and the comparison is exact.
  EXPECT_STREQ(FullRegionTypeName(9), "UNKNOWN  ");

  // Declared, deletable, never built by the analysis.
  RegionSignature* s = AnalysisCreate<RegionSignature>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_Nelements, 0);
  for (double* a : s->m_Arrays) EXPECT_EQ(a, nullptr);
  // One of the arrays is filled and not freed here, so that destroying the signature has something
  // to release.
  s->m_Arrays[18] = AnalysisNew<double>(4);
  AnalysisDestroy(s);
}

TEST(RegionRecords, TypeAndNormalisation) {
  struct Case {
    double p[5];
    FULL_REGION_TYPE type;
    double normalised[5];
  };
  const Case cases[] = {
      {{0.5, 0.5, 0, 0, 0}, FULL_JUNK, {0.5, 0.5, 0, 0, 0}},
      {{0, 0, 0, 0, 0}, FULL_TEXT, {0.2, 0.2, 0.2, 0.2, 0.2}},
      {{0, 0, 0, 0, 1e-7}, FULL_TABLE, {0.2, 0.2, 0.2, 0.2, 0.2}},
      {{2, 0, 0, 0, 2}, FULL_JUNK, {0.5, 0, 0, 0, 0.5}},
      {{0.1, 0.3, 0.3, 0.2, 0.1}, FULL_TEXT, {0.1, 0.3, 0.3, 0.2, 0.1}},
      {{0, 0, 0.1, 0.4, 0.5}, FULL_TABLE, {0, 0, 0.1, 0.4, 0.5}},
  };
  for (const Case& c : cases) {
    RegionFull r;
    r.setJunkprobability(c.p[0]);
    r.setTextprobability(c.p[1]);
    r.setPhotoprobability(c.p[2]);
    r.setDrawingprobability(c.p[3]);
    r.setTableprobability(c.p[4]);
    // The type is chosen before the normalisation. Afterwards the 1e-7 case would hold five equal
    // values of 0.2, and its lead for the table would be gone.
    r.setRegiontype();
    EXPECT_EQ(r.getRegiontype(), c.type) << c.p[0] << " " << c.p[4];
    EXPECT_EQ(r.EnsureUnityPValueAssigned(), 0);
    const double got[5] = {r.getJunkprobability(), r.getTextprobability(), r.getPhotoprobability(),
                           r.getDrawingprobability(), r.getTableprobability()};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(got[k], c.normalised[k], 1e-12) << k;
  }
  // No probability above 0: the type stays what it was.
  RegionFull r;
  r.setRegiontype(FULL_PHOTO);
  r.setRegiontype();
  EXPECT_EQ(r.getRegiontype(), FULL_PHOTO);
}

TEST(RegionRecords, MoveAssignment) {
  RegionFull a, b;
  SetRectangle(a, 1, 1, 4, 3, 10, 10);
  SetRectangle(b, 5, 5, 9, 9, 10, 10);  // the destination owns arrays: freed, not lost
  a.setCost(2.5);
  a.m_Histogram = AnalysisNew<int>(256);
  a.m_Nbins = 256;
  // The addresses are noted before the move; finding them in the destination proves that the
  // arrays changed hands and were not copied.
  int* xs = a.m_Xvertices;
  int* hist = a.m_Histogram;
  b = std::move(a);
  EXPECT_EQ(b.m_Xvertices, xs);
  EXPECT_EQ(b.m_Histogram, hist);
  EXPECT_EQ(b.getXmin(), 1);
  EXPECT_EQ(b.getCost(), 2.5);
  EXPECT_EQ(a.m_Xvertices, nullptr);
  EXPECT_EQ(a.m_Pyrange, nullptr);
  EXPECT_EQ(a.m_Histogram, nullptr);
  // A moved-from record still reports five vertices while its arrays are null, so whoever looks at
  // one must test the pointers, not the counts.
  EXPECT_EQ(a.getNvertices(), 5);  // the source keeps its counts
  EXPECT_EQ(a.m_Nbins, 256);
  RegionFull& self = b;
  // The assignment yields a status, 0, and not a reference to the record. Source and destination
  // are the same object here, so freeing the destination's arrays first would destroy what is to
  // be moved.
  EXPECT_EQ(b = std::move(self), 0);
  EXPECT_EQ(b.m_Xvertices, xs);

  RegionPolygon p, q;
  SetRectangle(p, 0, 0, 2, 2, 4, 4);
  SetRectangle(q, 1, 1, 3, 3, 4, 4);
  q = std::move(p);
  EXPECT_EQ(q.getXmin(), 0);
  EXPECT_EQ(p.getXcoordinates(), nullptr);
}

// Remove closes the gap by moving contents down, not pointers. With A, B and C in objects 0, 1 and
// 2, removing index 0 leaves B in object 0 and C in object 1; the last object goes and its slot
// becomes null. A pointer to a record therefore stays usable for the remaining slots but may show
// another region afterwards.
template <typename R>
void CheckRemove() {
  R** list = AnalysisNew<R*>(3);
  R* objects[3];
  for (int i = 0; i < 3; ++i) {
    list[i] = objects[i] = AnalysisCreate<R>();
    SetRectangle(*list[i], i, i, i + 2, i + 3, 8, 8);
  }
  int* contentsB = objects[1]->m_Xvertices;
  int* contentsC = objects[2]->m_Xvertices;
  int count = 3;
  EXPECT_EQ(R::Remove(list, 3, count), 0);  // index = count: nothing
  EXPECT_EQ(R::Remove(list, -1, count), 0);
  EXPECT_EQ(R::Remove(nullptr, 0, count), 0);
  EXPECT_EQ(count, 3);
  // Remove is static, so the object it is called through plays no part; the list and the index
  // decide what goes.
  EXPECT_EQ(objects[0]->Remove(list, 0, count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list[0], objects[0]);
  EXPECT_EQ(list[1], objects[1]);
  EXPECT_EQ(list[2], nullptr);
  EXPECT_EQ(list[0]->getXmin(), 1);
  EXPECT_EQ(list[0]->m_Xvertices, contentsB);
  EXPECT_EQ(list[1]->getXmin(), 2);
  EXPECT_EQ(list[1]->m_Xvertices, contentsC);
  // Removing the last one leaves the first alone.
  EXPECT_EQ(R::Remove(list, 1, count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(list[0]->getXmin(), 1);
  EXPECT_EQ(R::Remove(list, 0, count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(R::Remove(list, 0, count), 0);
  // Remove gives up the records but not the list itself, which stays with the caller even at count
  // 0.
  AnalysisFree(list);
}

TEST(RegionRecords, RemoveKeepsObjectsInPlace) {
  CheckRemove<RegionPolygon>();
  CheckRemove<RegionFull>();
}

TEST(RegionRecords, GenerateHistograms) {
  // A 6 × 4 image; the region covers columns 3 ... 8 of rows 1 and 2, of
  // which only 3 ... 5 lie in the image.
  const int w = 6, h = 4;
  std::vector<unsigned char> gray(w * h), red(w * h), green(w * h), blue(w * h);
  for (int i = 0; i < w * h; ++i) {
    // Each gray value equals its pixel's index, so a histogram bin names one pixel: row 1 holds 9,
    // 10, 11 in columns 3 to 5, and row 2 holds 15, 16, 17.
    gray[i] = static_cast<unsigned char>(i);
    red[i] = 100;
    green[i] = static_cast<unsigned char>(200 + i % 2);
    blue[i] = 7;
  }
  RegionFull r;
  SetRectangle(r, 3, 1, 9, 3, h, w);
  // A wrong size is planted to show that building the histograms sets it anew, to the 6 pixels
  // inside the image and not the 12 of the whole region.
  r.setSizeinpixels(99);
  ASSERT_EQ(r.GenerateHistograms(gray.data(), red.data(), green.data(), blue.data(), w, h, 24), 0);
  EXPECT_EQ(r.m_Nbins, 256);
  EXPECT_EQ(r.getSizeinpixels(), 6);
  int total = 0;
  for (int v : {9, 10, 11, 15, 16, 17}) {
    EXPECT_EQ(r.m_Histogram[v], 1) << v;
    total += r.m_Histogram[v];
  }
  EXPECT_EQ(total, 6);
  EXPECT_EQ(r.m_RedHistogram[100], 6);
  EXPECT_EQ(r.m_GreenHistogram[200] + r.m_GreenHistogram[201], 6);
  EXPECT_EQ(r.m_BlueHistogram[7], 6);

  // 8-bit: gray only; built again, the old histograms go.
  ASSERT_EQ(r.GenerateHistograms(gray.data(), nullptr, nullptr, nullptr, w, h, 8), 0);
  EXPECT_EQ(r.m_RedHistogram, nullptr);
  EXPECT_EQ(r.m_Histogram[9], 1);

  // Nothing built: another depth, missing planes, a short outline, no segments.
  struct Case {
    const char* name;
    int depth;
    bool planes;
    int vertices;
  };
  for (const Case& c :
       {Case{"depth 16", 16, true, 5}, Case{"24 without planes", 24, false, 5}, Case{"4 vertices", 8, true, 4}}) {
    RegionFull q;
    SetRectangle(q, 0, 0, 2, 2, h, w);
    // Only the count is lowered; the arrays still hold five vertices. The refusal thus comes from
    // the count alone.
    q.m_Nvertices = c.vertices;
    // For the case without planes just the red one is null. A single absent plane is enough to
    // build nothing, and the answer is still 0, so callers tell the outcome by m_Nbins.
    EXPECT_EQ(
        q.GenerateHistograms(gray.data(), c.planes ? red.data() : nullptr, green.data(), blue.data(), w, h, c.depth), 0)
        << c.name;
    EXPECT_EQ(q.m_Nbins, 0) << c.name;
    EXPECT_EQ(q.m_Histogram, nullptr) << c.name;
  }
  RegionFull empty;
  EXPECT_EQ(empty.GenerateHistograms(gray.data(), nullptr, nullptr, nullptr, w, h, 8), 0);
  EXPECT_EQ(empty.m_Nbins, 0);

  // Every allocation failure returns -1 and leaves nothing behind.
  RegionFull f;
  SetRectangle(f, 0, 0, 2, 2, h, w);
  // The same record serves all runs, so each one starts from what the failed one before left. The
  // expected 5 is one more than the four histograms, gray, red, green and blue.
  EXPECT_EQ(dravik_test::FailEachAllocationInTurn([&](int k) {
              const int r = f.GenerateHistograms(gray.data(), red.data(), green.data(), blue.data(), w, h, 24);
              if (r == -1) {
                EXPECT_EQ(f.m_Nbins, 0) << k;
              }
              return r;
            }),
            5);
  EXPECT_EQ(f.m_Nbins, 256);
}

TEST(RegionRecords, PercentBorderEdges) {
  const int w = 20, h = 16;
  // An edge frame one pixel outside the rectangle 5 ... 12 × 4 ... 10.
  dravik_test::MapPainter edges(w, h);
  // Clearing the inner rectangle leaves a frame two pixels thick: columns 4, 5 and 12, 13, rows 3,
  // 4 and 10, 11. It covers the region's own border pixels and the ones just outside.
  edges.Ink(9).Rect(4, 3, 14, 12).Ink(0).Rect(6, 5, 12, 10);
  dravik_test::DumpOnFailure dump;
  dump.Map("edges", edges.Data(), w, h);
  RegionFull r;
  SetRectangle(r, 5, 4, 13, 11, h, w);
  double percent = -1;
  EXPECT_EQ(r.getPercentBorderEdges(percent, edges.Data(), 9, w, h, w, h), 0);
  // Despite the name, the result is a share from 0 to 1, not a number up to 100.
  EXPECT_DOUBLE_EQ(percent, 1.0);

  // No edge anywhere near: 0.
  dravik_test::MapPainter blank(w, h);
  EXPECT_EQ(r.getPercentBorderEdges(percent, blank.Data(), 9, w, h, w, h), 0);
  EXPECT_EQ(percent, 0.0);

  // Edges along the left and right sides only: the rows' ends hit, the
  // columns' ends miss (7 rows × 2 hits, 8 columns × 2 misses).
  dravik_test::MapPainter sides(w, h);
  // The lines stand in columns 4 and 13, one pixel outside the region, and still count as hits for
  // the row ends. That makes 14 of 30, about 0.47.
  sides.Ink(9).Rect(4, 0, 5, h).Rect(13, 0, 14, h);
  EXPECT_EQ(r.getPercentBorderEdges(percent, sides.Data(), 9, w, h, w, h), 0);
  EXPECT_DOUBLE_EQ(percent, 14.0 / 30.0);

  // A map of another size: 0.0 and result 0.
  percent = -1;
  EXPECT_EQ(r.getPercentBorderEdges(percent, edges.Data(), 9, w, h, w - 1, h), 0);
  EXPECT_EQ(percent, 0.0);

  // A region without an outline cannot be converted by columns.
  RegionFull bare;
  // A record without an outline is an error here, whereas GenerateHistograms answers 0 for it.
  EXPECT_EQ(bare.getPercentBorderEdges(percent, edges.Data(), 9, w, h, w, h), -1);

  EXPECT_EQ(dravik_test::FailEachAllocationInTurn(
                [&](int) { return r.getPercentBorderEdges(percent, edges.Data(), 9, w, h, w, h); }),
            3);
  EXPECT_DOUBLE_EQ(percent, 1.0);
}

TEST(RegionRecords, OwnTrioMatchesTheKernel) {
  RegionFull r;
  // The outline is the single pixel in column 3, row 2. Only row 2 is crossed, at x = 3 and x = 4;
  // the closing edge at y = 3 adds nothing, which is why x needs room for just two values.
  std::vector<int> xs{3, 4, 4, 3, 3}, ys{2, 2, 3, 3, 2}, rows(5, 0), x(2, -1);
  EXPECT_EQ(r.NumberOfScanLineSegments(rows.data(), 5, ys.data(), 5), 2);
  // The order is fixed: count the crossings of each row, sum them up into positions, then fill in
  // the x values at those positions and sort them within their rows.
  mapkit::MakeCumulative(rows.data(), 5);
  EXPECT_EQ(r.XValuesOfScanLineSegments(rows.data(), 5, xs.data(), ys.data(), 5, x.data(), 2), 2);
  EXPECT_EQ(r.SortXValuesOfScanLineSegments(rows.data(), 5, x.data()), 0);
  EXPECT_EQ(x, (std::vector<int>{3, 4}));
}

}  // namespace
