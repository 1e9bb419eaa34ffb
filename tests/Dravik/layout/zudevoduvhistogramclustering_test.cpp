/*
 * Exercises the cluster search on chroma histograms of 256 × 256 bins and on intensity histograms
 * of 256 bins. Peak finding labels bins at the exact peak height and records centres; the growth
 * calls read those labels and centres to claim free neighbours above a threshold, and the
 * remaining-growth calls repeat that at falling thresholds. Labels, centres, widths and heights
 * sit in arrays owned by the caller, the last three indexed by label, and carry state from one
 * call to the next. Tests that skip peak finding therefore fill them by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"

namespace {

// The chroma arrays of one discrimination: histogram A, smoothed B, labels
// C, and the cluster centres.
struct Chroma {
  std::vector<int> a = std::vector<int>(256 * 256), b = std::vector<int>(256 * 256), c = std::vector<int>(256 * 256);
  // One pointer table serves all three planes: entries 0 to 255 are the rows of A, 256 to 511
  // those of B, 512 to 767 those of C. The pointers lead into this object's own vectors, so a
  // member-wise copy would still address the source's bins; pass it by reference.
  std::vector<int*> rows = std::vector<int*>(3 * 256);
  std::vector<double> rowCentres = std::vector<double>(100), columnCentres = std::vector<double>(100);
  int** A;
  int** B;
  int** C;
  Chroma() {
    for (int r = 0; r < 256; ++r) {
      rows[r] = a.data() + 256 * r;
      rows[256 + r] = b.data() + 256 * r;
      rows[512 + r] = c.data() + 256 * r;
    }
    A = rows.data();
    B = A + 256;
    C = B + 256;
  }
  // An occupied bin of smoothed height `height`.
  void Peak(int r, int c, int height) {
    // The count in A is what lets a bin start a plateau. Cases that write only B make a bin that
    // growth can claim but that cannot seed a cluster.
    A[r][c] = 1;
    B[r][c] = height;
  }
  int FindPeaks(ZudevoduvAnalysis& z, int firstLabel, double height, double lower = 2.0) {
    return z.Zudevoduv_SH_FindPeaks(firstLabel, height, A, B, C, rowCentres.data(), columnCentres.data(), lower);
  }
};

struct ChromaCase {
  const char* name;
  std::function<void(Chroma&)> setUp;
  int firstLabel;
  double height;
  // Clusters added, or a negative code on failure. It does not depend on firstLabel: labels 3 and
  // 4 give 2.
  int result;
  std::vector<std::pair<std::pair<int, int>, int>> labels;  // bin, label afterwards
  std::vector<std::pair<double, double>> centres;         // of labels firstLabel, ...
};

TEST(ZudevoduvHistogramClustering, ChromaPeakTable) {
  const std::vector<ChromaCase> cases = {
      {"single bin: its neighbours above half its height are claimed",
       [](Chroma& h) {
         // Half of 10 is 5 and the comparison is strict, so the 6s are claimed and the 5 at (99,
         // 120) is not. Bin (100, 122) is reached only through (100, 121). The centre stays at
         // (100, 120), because bins won by growth do not shift it.
         h.Peak(100, 120, 10);
         h.B[100][121] = 6;
         h.B[100][122] = 6;
         h.B[99][120] = 5;
         h.B[101][120] = 6;
         h.B[101][119] = 6;
       },
       1, 10, 1,
       {{{100, 120}, 1}, {{100, 121}, 1}, {{100, 122}, 1}, {{99, 120}, 0}, {{101, 120}, 1}, {{101, 119}, 1}},
       {{100, 120}}},
      {"two plateau bins touching diagonally are one cluster",
       [](Chroma& h) {
         h.Peak(50, 50, 8);
         h.Peak(51, 51, 8);
       },
       1, 8, 1, {{{50, 50}, 1}, {{51, 51}, 1}}, {{50.5, 50.5}}},
      {"two plateau bins touching only up-right are one cluster",
       [](Chroma& h) {
         h.Peak(50, 52, 8);
         h.Peak(51, 51, 8);
       },
       1, 8, 1, {{{50, 52}, 1}, {{51, 51}, 1}}, {{50.5, 51.5}}},
      {"a lower bin between them makes two",
       [](Chroma& h) {
         // The bin between holds exactly half of 8, which is not above the limit, so neither
         // plateau grows into the other and each takes its own label.
         h.Peak(50, 50, 8);
         h.Peak(50, 52, 8);
         h.B[50][51] = 4;
       },
       3, 8, 2, {{{50, 50}, 3}, {{50, 51}, 0}, {{50, 52}, 4}}, {{50, 50}, {50, 52}}},
      {"unless the growth of the first reaches the second",
       [](Chroma& h) {
         // Here 5 is above the limit of 4, so growth crosses the gap and takes in the second
         // plateau before it can get a label; the centre column becomes 51, midway between 50 and
         // 52.
         h.Peak(50, 50, 8);
         h.Peak(50, 52, 8);
         h.B[50][51] = 5;
       },
       1, 8, 1, {{{50, 50}, 1}, {{50, 51}, 1}, {{50, 52}, 1}}, {{50, 51}}},
      {"growth meeting an older cluster discards the plateau",
       [](Chroma& h) {
         // Label 1 is planted directly in C as if an earlier call had made it. Growth from (60,
         // 62) passes (60, 61), since 6 > 4, and meets it: the new bins become -16, the older
         // label survives and no cluster is counted.
         h.C[60][60] = 1;
         h.B[60][60] = 8;
         h.Peak(60, 62, 8);
         h.B[60][61] = 6;
       },
       2, 8, 0, {{{60, 60}, 1}, {{60, 61}, -16}, {{60, 62}, -16}}, {}},
      {"a low growth threshold falls to a quarter of the height",
       [](Chroma& h) {
         // With the lower limit at 6, the half height 4 is replaced by 8 / 4 = 2. The neighbour of
         // 3 tells the two apart: it is above 2 but not above 4.
         h.Peak(10, 10, 8);
         h.B[10][11] = 3;
       },
       1, 8, 1, {{{10, 11}, 1}}, {{10, 10}}},
      {"only bins of the exact height with counts start plateaus",
       [](Chroma& h) {
         h.Peak(10, 10, 7);
         h.B[30][30] = 8;
       },
       1, 8, 0, {{{10, 10}, 0}, {{30, 30}, 0}}, {}},
      {"thirteen clusters fit",
       [](Chroma& h) {
         // A step of 3 leaves two empty rows between peaks, so not even diagonal contact joins
         // them. The last peak is at row 10 + 3 × 12 = 46 and gets label 13.
         for (int k = 0; k < 13; ++k) h.Peak(10 + 3 * k, 10, 8);
       },
       1, 8, 13, {{{10, 10}, 1}, {{46, 10}, 13}}, {}},
      {"the fourteenth is too many",
       [](Chroma& h) {
         // One cluster more turns the whole result into -5, and even the first peak's bin ends as
         // -16 instead of keeping its label.
         for (int k = 0; k < 14; ++k) h.Peak(10 + 3 * k, 10, 8);
       },
       1, 8, -5, {{{10, 10}, -16}}, {}},
      {"a 99th provisional label fails the call",
       [](Chroma& h) {
         // Sixty peaks go in row 0 and thirty-nine in row 3, all apart. The result is -4, not -5,
         // so running out of labels is reported ahead of the limit on clusters.
         for (int k = 0; k < 99; ++k) h.Peak(3 * (k / 60), 3 * (k % 60), 8);
       },
       1, 8, -4, {}, {}},
  };
  for (const ChromaCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The search writes labels and centres into the arrays, so each case needs fresh ones.
    Chroma h;
    c.setUp(h);
    ZudevoduvAnalysis z;
    // The lower limit of 6 makes half of 8 too low: the growth uses 2.
    const double lower = std::string(c.name).find("quarter") != std::string::npos ? 6.0 : 2.0;
    EXPECT_EQ(h.FindPeaks(z, c.firstLabel, c.height, lower), c.result);
    for (const auto& [bin, label] : c.labels) EXPECT_EQ(h.C[bin.first][bin.second], label) << bin.first << "," << bin.second;
    for (std::size_t k = 0; k < c.centres.size(); ++k) {
      EXPECT_DOUBLE_EQ(h.rowCentres[c.firstLabel + k], c.centres[k].first);
      EXPECT_DOUBLE_EQ(h.columnCentres[c.firstLabel + k], c.centres[k].second);
    }
  }
}

TEST(ZudevoduvHistogramClustering, DiscardedBinsAreClaimedByLaterGrowth) {
  Chroma h;
  // Cluster 1 is planted without peak finding, so its centre has to be set as well: growth weighs
  // distances to centres.
  h.C[60][60] = 1;
  h.B[60][60] = 8;
  h.rowCentres[1] = 60;
  h.columnCentres[1] = 60;
  h.Peak(60, 62, 8);
  h.B[60][61] = 6;
  ZudevoduvAnalysis z;
  ASSERT_EQ(h.FindPeaks(z, 2, 8), 0);
  z.Zudevoduv_SH_AddPoints(4.0, h.B, h.C, h.rowCentres.data(), h.columnCentres.data());
  // The -16 left by the failed plateau counts as free. At threshold 4, the 6 at column 61 and the
  // 8 at column 62 both qualify, and column 62 is reached only through 61, so a single call
  // carries growth onward from a bin it has just labelled.
  EXPECT_EQ(h.C[60][61], 1);
  EXPECT_EQ(h.C[60][62], 1);
  EXPECT_EQ(h.C[60][63], 0);
}

TEST(ZudevoduvHistogramClustering, ChromaGrowthTakesTheNearestCentreAndTheEarlierOnTies) {
  ZudevoduvAnalysis z;
  // Cluster 1 left of the bin (20, 21) at distance² 4, cluster 2 below it
  // at distance² (20 - centre row)²: a tie goes to the left, seen first.
  for (auto [centre2, expected] : {std::pair{20.0, 2}, std::pair{22.0, 1}, std::pair{21.0, 2}}) {
    Chroma h;
    h.C[20][20] = 1;
    h.C[21][21] = 2;
    h.rowCentres[1] = 20;
    h.columnCentres[1] = 19;
    // The labelled bin (21, 21) stays put while its stored centre moves, which shows that the
    // choice rests on the centre and not on the neighbouring bin. The distances² are 0, 4 and 1
    // against the 4 of cluster 1.
    h.rowCentres[2] = centre2;
    h.columnCentres[2] = 21;
    h.A[20][21] = 3;
    z.Zudevoduv_SH_AddPoints(1.0, h.A, h.C, h.rowCentres.data(), h.columnCentres.data());
    EXPECT_EQ(h.C[20][21], expected) << centre2;
  }
}

TEST(ZudevoduvHistogramClustering, RemainingGrowthEndsAtOneForChromaAndZeroForIntensity) {
  ZudevoduvAnalysis z;
  // Chroma: a row of counts 4, 3, 1, 0 right of a cluster bin; from 5 the
  // passes at 5, 2.5, 1.25 and 1.0 claim every occupied bin, never the
  // empty one.
  for (auto [start, claimed] : {std::pair{5.0, 4}, std::pair{0.6, 4}, std::pair{0.4, 1}}) {
    Chroma h;
    h.C[40][40] = 1;
    h.rowCentres[1] = 40;
    h.columnCentres[1] = 40;
    // Counts fall away from the cluster, so each bin is reached only through the one before it.
    // The tally includes the bin labelled beforehand: 4 means all occupied bins, 1 means no growth
    // at all.
    const int counts[] = {9, 4, 3, 1, 0};
    for (int k = 0; k < 5; ++k) h.A[40][40 + k] = counts[k];
    z.Zudevoduv_SH_AddRemaining(h.A, h.C, h.rowCentres.data(), h.columnCentres.data(), start);
    int labelled = 0;
    for (int k = 0; k < 5; ++k) labelled += h.C[40][40 + k] == 1;
    EXPECT_EQ(labelled, claimed) << start;
  }
  // Intensity: after 5, 2.5, 1.25 a last pass at 0 joins empty bins in
  // reach too.
  std::vector<int> values(256), labels(256), widths(100), heights(100);
  std::vector<double> centres(100);
  labels[100] = 1;
  centres[1] = 100;
  // Width 4 gives a reach of 2.5 × 4 = 10, exclusive, so bins 91 to 109 can join and 90 and 110
  // cannot.
  widths[1] = 4;
  heights[1] = 50;
  values[100] = 50;
  values[101] = 3;
  z.Zudevoduv_SH_IAddRemaining(5.0, values.data(), labels.data(), centres.data(), widths.data(), heights.data());
  for (int i = 99; i >= 91; --i) EXPECT_EQ(labels[i], 1) << i;  // 9 < 2.5 × 4
  EXPECT_EQ(labels[90], 0);
  EXPECT_EQ(labels[101], 1);
  EXPECT_EQ(labels[109], 1);
  EXPECT_EQ(labels[110], 0);
}

TEST(ZudevoduvHistogramClustering, OneSmoothedPeakHasItsDipsAtHalfItsHeight) {
  ZudevoduvAnalysis z;
  std::vector<int> r(256), s(256), labels(256), widths(100), heights(100);
  std::vector<double> centres(100);
  r[100] = 500;
  // The slope drops 4 a bin, so the value is 20, half of 40, at bins 95 and 105, and 24 one bin
  // nearer the peak.
  for (int i = 0; i < 256; ++i) s[i] = std::max(0, 40 - 4 * std::abs(i - 100));
  int left = -1, right = -1;
  EXPECT_EQ(z.Zudevoduv_SH_CheckLeftDip(100, &left, s.data(), labels.data(), centres.data(), widths.data()), 1);
  EXPECT_EQ(z.Zudevoduv_SH_CheckRightDip(100, &right, s.data(), labels.data(), centres.data(), widths.data()), 1);
  EXPECT_EQ(left, 95);
  EXPECT_EQ(right, 105);
  EXPECT_EQ(z.Zudevoduv_SH_IFindHmax(labels.data(), r.data(), s.data(), centres.data(), widths.data()), 40);
  // Unlike the chroma search, this returns the next free label: one cluster starting from label 1
  // gives 2.
  EXPECT_EQ(z.Zudevoduv_SH_IFindPeaks(1, 40, r.data(), s.data(), labels.data(), centres.data(), widths.data(),
                                      heights.data()),
            2);
  EXPECT_EQ(labels[100], 1);
  EXPECT_DOUBLE_EQ(centres[1], 100);
  // The distance between the two dips, 105 - 95.
  EXPECT_EQ(widths[1], 10);
  EXPECT_EQ(heights[1], 40);
  // A second bump close by: walking left, the first cluster's bins come
  // before the smoothed values fall to a quarter of the bump (ratio 0.25 at
  // one width from that centre), so there is no dip; a deep valley gives one.
  r[110] = 5;
  s[109] = 10;
  s[110] = 12;
  left = -1;
  EXPECT_EQ(z.Zudevoduv_SH_CheckLeftDip(110, &left, s.data(), labels.data(), centres.data(), widths.data()), 0);
  // A quarter of 12 is 3. Before this line bin 108 held 40 - 4 × 8 = 8, too high for a dip. The
  // check relies on the label, centre and width that the peak search stored for cluster 1.
  s[108] = 3;
  EXPECT_EQ(z.Zudevoduv_SH_CheckLeftDip(110, &left, s.data(), labels.data(), centres.data(), widths.data()), 1);
  EXPECT_EQ(left, 108);
}

TEST(ZudevoduvHistogramClustering, EdgeBinsAndPlateausOfIntensityPeaks) {
  ZudevoduvAnalysis z;
  std::vector<int> r(256), s(256), labels(256), widths(100), heights(100);
  std::vector<double> centres(100);
  // A plateau at bin 0 ... 2, falling to half at 6; a peak at 255.
  r[0] = 30;
  // Bins 0 to 2 share the peak height and form one plateau with centre 1, although only bin 0 has
  // a count in r. Bin 3 stays unlabelled because peak finding marks the plateau alone. With no
  // bins on the far side of an edge peak, the width is twice the distance on the open side.
  const int low[] = {20, 20, 20, 15, 12, 11, 10, 0};
  for (int i = 0; i < 8; ++i) s[i] = low[i];
  r[255] = 30;
  s[255] = 20;
  s[254] = 14;
  s[253] = 9;
  EXPECT_EQ(z.Zudevoduv_SH_IFindPeaks(1, 20, r.data(), s.data(), labels.data(), centres.data(), widths.data(),
                                      heights.data()),
            3);
  EXPECT_EQ(labels[2], 1);
  EXPECT_EQ(labels[3], 0);
  EXPECT_DOUBLE_EQ(centres[1], 1.0);
  EXPECT_EQ(widths[1], 12);  // 2 × the right dip at 6
  EXPECT_EQ(labels[255], 2);
  EXPECT_EQ(widths[2], 4);   // (255 - 253) × 2
}

TEST(ZudevoduvHistogramClustering, IntensityGrowthTable) {
  struct Case {
    const char* name;
    double centreA, centreB;
    int widthA, widthB;
    // A cluster takes the bin only if its height is not below the bin's value: 99 passes for the
    // value 5, 2 does not.
    int heightA;
    int expected;
  };
  // Bin 11 between cluster a (bins ≤ 10) and cluster b (bins ≥ 12).
  const Case cases[] = {
      {"equidistant joins the left", 10, 12, 4, 4, 99, 1},
      {"the nearer right one", 8, 12, 4, 4, 99, 2},
      {"the nearer out of reach: nothing", 8, 13, 4, 0, 99, 0},
      {"a tie with the left out of reach goes right", 10, 12, 0, 4, 99, 2},
      {"left too low for the bin: only the right counts", 10, 12, 4, 4, 2, 2},
  };
  ZudevoduvAnalysis z;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> values(256), labels(256), widths(100), heights(100);
    std::vector<double> centres(100);
    // Bin 11 is left as the only free bin, so the result depends on its two neighbours alone. A
    // width of 0 puts a cluster out of reach; a nearer cluster out of reach does not hand the bin
    // to the farther one, but in a tie the other side may take it.
    for (int i = 0; i <= 10; ++i) labels[i] = 1;
    for (int i = 12; i < 256; ++i) labels[i] = 2;
    centres[1] = c.centreA;
    centres[2] = c.centreB;
    widths[1] = c.widthA;
    widths[2] = c.widthB;
    heights[1] = c.heightA;
    heights[2] = 99;
    values[11] = 5;
    z.Zudevoduv_SH_IAddPoints(1.0, values.data(), labels.data(), centres.data(), widths.data(), heights.data());
    EXPECT_EQ(labels[11], c.expected);
  }
}

TEST(ZudevoduvHistogramClustering, NinetyNinthIntensityLabelFailsTheCall) {
  ZudevoduvAnalysis z;
  // Peaks of 10 at every even bin with empty bins between: each stands
  // apart, so every one becomes a cluster until the 99th.
  for (auto [peaks, expected] : {std::pair{98, 99}, std::pair{99, -4}}) {
    std::vector<int> r(256), s(256), labels(256), widths(100), heights(100);
    std::vector<double> centres(100);
    // The 98 peaks end at bin 194 and return 99, the next free label; one more peak gives -4.
    for (int k = 0; k < peaks; ++k) r[2 * k] = s[2 * k] = 10;
    EXPECT_EQ(z.Zudevoduv_SH_IFindPeaks(1, 10, r.data(), s.data(), labels.data(), centres.data(), widths.data(),
                                        heights.data()),
              expected);
  }
}

}  // namespace

