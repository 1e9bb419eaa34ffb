/*
 * Builds ground-truth XML documents as strings, has ScanBedAnalysis read them against a held 64 ×
 * 48 scan and compares the regions and return codes. Truth rows pass through RegionElement and
 * Document to Read, and With replaces a piece of a valid document, so a case departs from a good
 * one in a known way. After a full read, region 0 is the visible area and the listed regions
 * follow in document order. Other tests cover unusable paths, failing allocations and stored
 * seeds.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/RegionDocuments.h"
#include "tests/Dravik/fixtures/ZoningChecks.h"
#include "tests/support/TestEnv.h"

namespace {

using dravik_test::HoldScan;
using dravik_test::With;

// One region of a ground-truth document: a rectangle, its type and modality
// words (null: the element is left out).
struct Truth {
  // Two opposite corners, with x1 and y1 exclusive: corners 10, 5, 20, 15 read back as a size of
  // 10 × 10 = 100 pixels.
  int x0, y0, x1, y1;
  const char* type;
  const char* modality;
};

// The content goes in unescaped, so cases can pass blanks or broken text. Replacement patterns
// that span two elements contain the newline added here and depend on it.
std::string Leaf(const std::string& tag, const std::string& content) {
  return "<" + tag + ">" + content + "</" + tag + ">\n";
}

// Writes the corners twice, once as the box and once as the polygon. The two are independent in
// the document, which lets a case alter one and leave the other alone.
std::string RegionElement(const Truth& t) {
  std::string out = "<GroundTruthingRegion>\n<bbox>\n";
  out += Leaf("xmin", std::to_string(t.x0)) + Leaf("xmax", std::to_string(t.x1)) + Leaf("ymin", std::to_string(t.y0)) +
         Leaf("ymax", std::to_string(t.y1));
  out += "</bbox>\n<polygon>\n" + Leaf("n_vertices", "5");
  // The fifth vertex repeats the first to close the outline. The open outline case breaks exactly
  // this.
  const int xs[] = {t.x0, t.x1, t.x1, t.x0, t.x0}, ys[] = {t.y0, t.y0, t.y1, t.y1, t.y0};
  for (int k = 0; k < 5; ++k)
    out += "<vertex>" + Leaf("xcoord", std::to_string(xs[k])) + Leaf("ycoord", std::to_string(ys[k])) + "</vertex>\n";
  out += "</polygon>\n";
  if (t.type) out += Leaf("region_type", t.type);
  if (t.modality) out += Leaf("region_modality", t.modality);
  return out + "</GroundTruthingRegion>\n";
}

// The bottom value is the smaller row: it is read back as yMin 1, and top as yMax 47.
const std::string kVisible = "<VisibleArea>\n" + Leaf("left", "2") + Leaf("right", "62") + Leaf("bottom", "1") +
                             Leaf("top", "47") + "</VisibleArea>\n";

// A document of the held 64 × 48 scan at 75 dpi with the visible area
// (2, 1) ... (62, 47).
std::string Document(const std::vector<Truth>& regions, const std::string& visible = kVisible,
                     const std::string& count = "") {
  // An empty count means the real number of regions. Cases pass their own text to announce a
  // number that differs from the regions that follow.
  std::string out = "<?xml version=\"1.0\"?>\n<GroundTruthing>\n" + Leaf("name", "hand made") + Leaf("version", "1") +
                    Leaf("xres", "75") + Leaf("yres", "75") + Leaf("width", "64") + Leaf("height", "48") + visible +
                    Leaf("n_regions", count.empty() ? std::to_string(regions.size()) : count);
  for (const Truth& t : regions) out += RegionElement(t);
  return out + "</GroundTruthing>\n";
}

// Hands the document over from memory, so cases need no file on disk. The result is the reader's
// return code.
int Read(ScanBedAnalysis& a, const std::string& doc) {
  return dravik_test::ReadThrough(a, &ScanBedAnalysis::AnalysisGenerateRegionsFromXMLBuffer, doc);
}

// The three differ in type, modality and size: 10 × 10 = 100, 20 × 20 = 400 and 10 × 14 = 140
// pixels. They lie inside the visible area, and the one COLOR entry is what makes the visible area
// count as coloured.
const std::vector<Truth> kThree = {
    {10, 5, 20, 15, "TEXT", "BW"}, {30, 20, 50, 40, "PHOTO", "COLOR"}, {4, 30, 14, 44, "DRAWING", "GRAY"}};

// The eleven probabilities of a region, in type order.
std::vector<double> Probabilities(const ScanBedRegion& r) {
  return {r.junkPValue,    r.textPValue,  r.photoPValue, r.drawingPValue,         r.handwritingPValue,
          r.cartoonPValue, r.tablePValue, r.graphPValue, r.businessGraphicPValue, r.backgroundPValue,
          r.equationPValue};
}

// Uses the type's numeric value as the index, so the list built by Probabilities has to stay in
// the order of the type values.
std::vector<double> OnlyOne(int type) {
  std::vector<double> p(11, 0.0);
  p[static_cast<std::size_t>(type)] = 1.0;
  return p;
}

TEST(GroundTruth, ThreeRegionsAfterTheVisibleArea) {
  const std::string dir = vxtest::makeTempDir("groundtruth");
  const std::string path = dir + "truth.xml";
  dravik_test::PutDocument(path, Document(kThree));
  dravik_test::ExpectXmllintAccepts(path);
  ScanBedAnalysis a;
  HoldScan(a);
  // The reader takes a writable char pointer, so it gets the buffer of a temporary copy, which
  // lives until the call has returned.
  ASSERT_EQ(0, a.AnalysisGenerateRegionsFromXMLInput(&std::string(path)[0]));
  // The visible area is added in front of the three listed regions, which makes four.
  ASSERT_EQ(4, a.regionCount);

  const ScanBedRegion& area = *a.regions[0];
  EXPECT_EQ(BACKGROUND, area.regionType);
  ASSERT_EQ(5, area.vertexCount);
  EXPECT_EQ(std::vector<int>({2, 62, 62, 2, 2}), std::vector<int>(area.xVertices, area.xVertices + 5));
  EXPECT_EQ(std::vector<int>({1, 1, 47, 47, 1}), std::vector<int>(area.yVertices, area.yVertices + 5));
  EXPECT_EQ(std::vector<int>({2, 62, 1, 47}), std::vector<int>({area.xMin, area.xMax, area.yMin, area.yMax}));
  EXPECT_EQ(OnlyOne(BACKGROUND), Probabilities(area));
  EXPECT_EQ(60 * 46, area.sizeInPixels);
  EXPECT_EQ(1, area.isBackground);
  EXPECT_EQ(1, area.blackAndWhite);
  EXPECT_EQ(1, area.color);  // the photo is in colour
  EXPECT_EQ(0, area.zOrder);

  const struct {
    SCANBED_REGION_TYPE type;
    int nonsolid, color, size, xMin;
  } expected[] = {{TEXT, 1, 0, 100, 10}, {PHOTO, 0, 1, 400, 30}, {DRAWING, 0, 0, 140, 4}};
  // Begins at 1 to pass over the visible area, hence the i - 1 for the expected row.
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const ScanBedRegion& r = *a.regions[i];
    const auto& e = expected[i - 1];
    EXPECT_EQ(e.type, r.regionType);
    EXPECT_EQ(OnlyOne(e.type), Probabilities(r));
    EXPECT_EQ(e.nonsolid, r.nonsolid);
    EXPECT_EQ(e.color, r.color);
    EXPECT_EQ(e.size, r.sizeInPixels);
    EXPECT_EQ(e.xMin, r.xMin);
    EXPECT_EQ(2, r.colorMeasure);
    EXPECT_EQ(-1, r.fontSize);
    EXPECT_EQ(1, r.zOrder);
    EXPECT_EQ(1, r.zoned);
    EXPECT_NE(nullptr, r.scanLineRowEnds);
  }
}

TEST(GroundTruth, DocumentTable) {
  using Check = std::function<void(const ScanBedAnalysis&)>;
  const std::string three = Document(kThree);
  const auto typed = [](const char* type, const char* modality) { return Document({{10, 5, 20, 15, type, modality}}); };
  // Wraps a check on the single listed region, which sits at index 1 behind the visible area. If
  // the count is wrong, the assertion leaves the wrapper before regions[1] is touched.
  const auto region1 = [](std::function<void(const ScanBedRegion&)> f) {
    return [f](const ScanBedAnalysis& a) {
      ASSERT_EQ(2, a.regionCount);
      f(*a.regions[1]);
    };
  };
  // A region count that cannot be used is not an error: the read returns 0 but leaves no regions
  // at all, not even the visible area.
  const Check none = [](const ScanBedAnalysis& a) { EXPECT_EQ(0, dravik_test::RegionCountOf(a)); };
  // In the case about the largest maximum, the middle of three regions ends at x = 63, past the
  // visible edge 62, while the last ends at 8. The -5 shows that the largest end is tested, not
  // the latest.
  const struct {
    const char* what;
    // The literal with byte 255 is split in pieces because the a of the following text is a hex
    // digit and would be taken into the escape.
    std::string doc;
    // Broken tags give -4, and values that are missing, unknown or out of range give -5. A flat or
    // missing polygon and the byte 255 give -1, and an empty document gives -2.
    int result;
    // Null when the return code is all that matters, so the loop tests it before calling.
    Check check;
  } cases[] = {
      {"drawing BW", typed("DRAWING", "BW"), 0, region1([](const ScanBedRegion& r) { EXPECT_EQ(1, r.nonsolid); })},
      {"drawing GRAY", typed("DRAWING", "GRAY"), 0, region1([](const ScanBedRegion& r) { EXPECT_EQ(0, r.nonsolid); })},
      {"blanks round the word", typed(" TEXT ", "\nBW\t"), 0,
       region1([](const ScanBedRegion& r) { EXPECT_EQ(TEXT, r.regionType); })},
      {"table", typed("TABLE", nullptr), 0,
       region1([](const ScanBedRegion& r) { EXPECT_EQ(OnlyOne(TABLE), Probabilities(r)); })},
      {"no type keeps junk", typed(nullptr, nullptr), 0, region1([](const ScanBedRegion& r) {
         // Without a type element the region stays JUNK with no probability set, not even the junk
         // one. The word JUNK itself is refused in the case further down.
         EXPECT_EQ(JUNK, r.regionType);
         EXPECT_EQ(std::vector<double>(11, 0.0), Probabilities(r));
       })},
      {"Text", typed("Text", "BW"), -5, nullptr},
      {"JUNK", typed("JUNK", "BW"), -5, nullptr},
      {"unknown modality", typed("TEXT", "RGB"), -5, nullptr},
      {"empty type", With(typed("TEXT", nullptr), "<region_type>TEXT<", "<region_type><"), -5, nullptr},
      {"n_regions 0", Document(kThree, kVisible, "0"), 0, none},
      {"n_regions 5000", Document(kThree, kVisible, "5000"), 0, none},
      {"a second n_regions drops the list",
       With(three, "<GroundTruthingRegion>", "<n_regions>1</n_regions>\n<GroundTruthingRegion>"), 0, none},
      {"the largest maximum is compared",
       Document({{10, 5, 20, 15, "TEXT", "BW"}, {30, 5, 63, 15, "TEXT", "BW"}, {3, 5, 8, 15, "TEXT", "BW"}}), -5,
       nullptr},
      {"no visible area, box at zero", Document(kThree, ""), -5, nullptr},
      {"visible area outside the image", Document(kThree, With(kVisible, ">62<", ">65<")), -5, nullptr},
      {"y before x moves x on",
       With(typed("TEXT", "BW"),
            "<vertex><xcoord>10</xcoord>\n<ycoord>5</ycoord>\n</vertex>\n<vertex><xcoord>20</xcoord>\n",
            "<vertex><ycoord>5</ycoord>\n<xcoord>10</xcoord>\n</vertex>\n<vertex>\n"),
       -5, region1([](const ScanBedRegion& r) {
         // The y value moves on to the next vertex, so an x that follows it lands in slot 1 and
         // slot 0 keeps 0. The replacement also removes the second vertex's x of 20, which would
         // otherwise take the place of the 10. The region can be inspected even though the read
         // gave -5.
         EXPECT_EQ(0, r.xVertices[0]);
         EXPECT_EQ(10, r.xVertices[1]);
         EXPECT_EQ(5, r.yVertices[0]);
       })},
      {"flat polygon", Document({{10, 5, 20, 5, "TEXT", "BW"}}), -1, nullptr},
      {"no polygon", With(typed("TEXT", "BW"), "<n_vertices>5<", "<n_vertices>0<"), -1, nullptr},
      {"mismatched end tag", With(three, "</bbox>", "</box>"), -4, nullptr},
      {"empty tag", With(three, "<VisibleArea>", "<>"), -4, nullptr},
      {"missing content", With(three, "<xres>75<", "<xres><"), -5, nullptr},
      {"byte 255",
       With(three, "hand",
            "h\xff"
            "and"),
       -1, nullptr},
      {"empty", "", -2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    HoldScan(a);
    EXPECT_EQ(c.result, Read(a, c.doc));
    if (c.check) c.check(a);
  }

  // An object that holds regions already takes none and drops its own.
  ScanBedAnalysis a;
  HoldScan(a);
  // One region is enough to make the object count as filled. The read still returns 0, but
  // afterwards the count is 0, so a second read does not add to the first.
  a.regions = AnalysisNew<ScanBedRegion*>(1);
  a.regions[0] = AnalysisCreate<ScanBedRegion>();
  a.regionCount = 1;
  EXPECT_EQ(0, Read(a, three));
  EXPECT_EQ(0, dravik_test::RegionCountOf(a));
}

TEST(GroundTruth, DocumentsThatDoNotFitTheScanOrTheVisibleArea) {
  const std::string one = Document({{10, 5, 20, 15, "TEXT", "BW"}});
  const struct {
    const char* what;
    // The oversized integer is 2^32 + 20, which would wrap to the valid 20 if cut to 32 bits, so
    // the reader must notice the overflow itself. The open outline ends at x = 11 where it began
    // at 10.
    std::string doc;
  } cases[] = {
      {"width", With(one, "<width>64<", "<width>65<")},
      {"height", With(one, "<height>48<", "<height>4800000<")},
      {"vertex outside the visible area",
       With(one, "<xcoord>20</xcoord>\n<ycoord>5<", "<xcoord>63</xcoord>\n<ycoord>5<")},
      {"negative vertex", With(one, "<xcoord>20</xcoord>\n<ycoord>5<", "<xcoord>-20</xcoord>\n<ycoord>5<")},
      {"open outline", With(one, "<xcoord>10</xcoord>\n<ycoord>5</ycoord>\n</vertex>\n</polygon>",
                            "<xcoord>11</xcoord>\n<ycoord>5</ycoord>\n</vertex>\n</polygon>")},
      {"vertex count past the file size", With(one, "<n_vertices>5<", "<n_vertices>100000<")},
      {"integer past the int range", With(one, "<xcoord>20<", "<xcoord>4294967316<")},
      {"the int minimum", With(one, "<xmax>20<", "<xmax>-2147483648<")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    HoldScan(a);
    EXPECT_EQ(-5, Read(a, c.doc));
    // Region records may be left behind by a refused read, but none has row ends yet: the checks
    // come before any scan-line data is built.
    for (int i = 0; a.regions != nullptr && i < a.regionCount; ++i) EXPECT_EQ(nullptr, a.regions[i]->scanLineRowEnds);
  }
  // This analysis holds no scan, so even the valid document has nothing to match and is refused.
  ScanBedAnalysis empty;
  EXPECT_EQ(-5, Read(empty, one));
}

TEST(GroundTruth, PathsThatCannotBeReadGiveMinusTwo) {
  const std::string dir = vxtest::makeTempDir("groundtruth");
  dravik_test::PutDocument(dir + "empty.xml", "");
  // Opening a pipe that has no writer normally blocks, so a reader that simply opened it would
  // hang this test. Mode 0600 lets the owner read it, which rules out permissions as the cause of
  // the failure.
  ASSERT_EQ(0, mkfifo((dir + "fifo").c_str(), 0600));
  for (const std::string& path : {dir + "missing.xml", dir + "empty.xml", dir + "fifo", dir}) {
    SCOPED_TRACE(path);
    ScanBedAnalysis a;
    HoldScan(a);
    // The loop variable is const and the reader takes a writable pointer, hence the copy.
    std::string p = path;
    EXPECT_EQ(-2, a.AnalysisGenerateRegionsFromXMLInput(&p[0]));
  }
  ScanBedAnalysis a;
  EXPECT_EQ(-2, a.AnalysisGenerateRegionsFromXMLInput(nullptr));
}

TEST(GroundTruth, RunningOutOfMemoryAnywhereGivesMinusOne) {
  // With several regions in the document, an allocation can also fail when earlier regions are
  // already in place.
  const std::string doc = Document(kThree);
  EXPECT_EQ(0, dravik_test::FailEachAllocationOfARead([&](ScanBedAnalysis& a) { return Read(a, doc); },
                                                      dravik_test::ExpectRegionsInsideScan));
}

// The fuzz program's seeds are the table cases; each gives its case's result.
TEST(GroundTruth, FuzzSeedsGiveTheirCasesResults) {
  // The codes repeat those expected for the same documents in the tests above, such as 0 for a
  // count of 5000 and -1 for the flat polygon, so a change to one has to be made in both places.
  dravik_test::ExpectSeedResults("groundtruth",
                                 {{"three.xml", 0},
                                  {"drawing-bw.xml", 0},
                                  {"table-equation.xml", 0},
                                  {"text-blanks.xml", 0},
                                  {"text-mixed-case.xml", -5},
                                  {"junk.xml", -5},
                                  {"no-type.xml", 0},
                                  {"n-regions-0.xml", 0},
                                  {"n-regions-5000.xml", 0},
                                  {"past-visible.xml", -5},
                                  {"no-visible-area.xml", -5},
                                  {"y-before-x.xml", -5},
                                  {"flat.xml", -1},
                                  {"wrong-width.xml", -5},
                                  {"deep.xml", -4},
                                  {"mismatch.xml", -4}},
                                 Read);
}

}  // namespace
