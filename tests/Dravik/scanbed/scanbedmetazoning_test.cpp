/*
 * Exercises the reading of a zoning document into the region list of a ScanBedAnalysis, from a
 * memory buffer and from a file in the temp root. Most documents are built by the project's own
 * writer for one held scan of 64 × 48 pixels at 75 dpi, then altered by text replacement to reach
 * a single edge case. A read parses the statements, fills and types the regions, then runs a
 * series of refresh steps, which tests can replace through a global seam. Results tell the
 * outcomes apart: 0 for a read that went through, and different negative codes for refusals and
 * failures. Whatever the result, the regions left behind must lie inside the scan.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/ZoningDocument.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRefreshSeam.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/RegionDocuments.h"
#include "tests/Dravik/fixtures/ZoningChecks.h"
#include "tests/support/TestEnv.h"

namespace {

using dravik_test::HoldScan;
using dravik_test::With;

// The file reader takes no path, so tests put a document under this name in the overridden temp
// root. The name is appended to the folder string without a separator.
const char kFile[] = "MetaZoningOutput.xml";

// A region as a document gives it: a rectangle outline (or none) and the
// eleven statistics in the format's order.
struct Given {
  // Corners come in the order x0, y0, x1, y1, unlike the xMin, xMax, yMin, yMax order used
  // elsewhere. {10, 5, 20, 15} is 10 pixels wide and 10 high.
  int x0, y0, x1, y1;
  bool outline;
  int size;
  // May hold fewer than eleven values; the remaining statistics then keep the view's initial
  // values.
  std::vector<double> stats;
};

// The writer's form of a document of the held 64 × 48 scan at 75 dpi.
std::string Document(const std::vector<Given>& regions, int width = 64, int height = 48, int dpi = 75) {
  mapkit::ZoningDocumentHead head;
  head.name = "Outside Zoning";
  head.width = width, head.height = height, head.xResolution = head.yResolution = dpi;
  std::vector<mapkit::ZoningRegionView> views;
  std::vector<std::vector<int>> outlines;
  // The views hold raw pointers into these vertex lists, so the lists must live until the document
  // has been built. Two lists per region, x and y, are the most that can be added.
  outlines.reserve(2 * regions.size());
  for (const Given& g : regions) {
    mapkit::ZoningRegionView v;
    v.xMin = g.x0, v.xMax = g.x1, v.yMin = g.y0, v.yMax = g.y1;
    if (g.outline) {
      // The outline is closed by repeating its first corner, hence five vertices for four corners.
      // The reader refuses an outline whose ends differ.
      outlines.push_back({g.x0, g.x1, g.x1, g.x0, g.x0});
      v.xVertices = outlines.back().data();
      outlines.push_back({g.y0, g.y0, g.y1, g.y1, g.y0});
      v.yVertices = outlines.back().data();
      v.vertexCount = 5;
    }
    v.sizeInPixels = g.size;
    for (int t = 0; t < 11 && t < static_cast<int>(g.stats.size()); ++t) v.statistics[t] = g.stats[t];
    views.push_back(v);
  }
  return mapkit::BuildZoningDocument(head, views);
}

// One text-like region of the held scan.
std::string OneRegion() { return Document({{10, 5, 20, 15, true, 100, {0.1, 0.6, 0.3}}}); }

// Takes the buffer route, without the file checks. It has a plain function's form so that it can
// also be handed to the seed test as the reader to run.
int Read(ScanBedAnalysis& a, const std::string& doc) {
  return dravik_test::ReadThrough(a, &ScanBedAnalysis::GenerateRegionsFromMetaZoningXMLBuffer, doc);
}

// Gives `a` `n` plain regions, to tell a list left alone from one replaced.
void GiveRegions(ScanBedAnalysis& a, int n) {
  // Overwrites the pointer without releasing an earlier list, so call it only on an analysis that
  // has no regions yet.
  a.regions = AnalysisNew<ScanBedRegion*>(static_cast<std::size_t>(n));
  a.regionCount = n;
  for (int i = 0; i < n; ++i) a.regions[i] = AnalysisCreate<ScanBedRegion>();
}

// Step replacements are installed without naming an analysis, so they would carry over into later
// tests. Resetting them after each test also drops closures that refer to local variables of the
// finished test body.
class MetaZoning : public ::testing::Test {
 protected:
  void TearDown() override { ResetScanBedRefreshStepReplacementsForTests(); }
};

TEST_F(MetaZoning, WriterOutputReadsBackTypedByTheLargestProbability) {
  // The writer's document of three visible regions and a hidden one.
  ScanBedAnalysis written;
  HoldScan(written);
  GiveRegions(written, 4);
  // Each row's statistics add up to 1, so the scaling done on reading leaves them unchanged and
  // they can be compared directly. The third row is hidden and must not reach the document; the
  // fourth has no outline.
  const struct {
    int x0, y0, x1, y1, vertices, size, hidden;
    std::vector<double> stats;  // format order
    SCANBED_REGION_TYPE type;
  } rows[] = {
      {10, 5, 20, 15, 5, 100, 0, {0.1, 0.6, 0.3}, TEXT},
      {30, 20, 50, 40, 5, 400, 0, {0, 0, 0.875, 0.125}, PHOTO},
      {0, 0, 0, 0, 5, 1, 1, {1}, JUNK},
      {1, 2, 3, 4, 0, 7, 0, {0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0, 0.75}, EQUATION},
  };
  for (int i = 0; i < 4; ++i) {
    ScanBedRegion& r = *written.regions[i];
    r.xMin = rows[i].x0, r.yMin = rows[i].y0, r.xMax = rows[i].x1, r.yMax = rows[i].y1;
    r.hidden = rows[i].hidden;
    r.sizeInPixels = rows[i].size;
    if (rows[i].vertices == 5) {
      r.vertexCount = 5;
      r.xVertices = AnalysisNew<int32_t>(5);
      r.yVertices = AnalysisNew<int32_t>(5);
      const int32_t xs[] = {r.xMin, r.xMax, r.xMax, r.xMin, r.xMin}, ys[] = {r.yMin, r.yMin, r.yMax, r.yMax, r.yMin};
      for (int k = 0; k < 5; ++k) r.xVertices[k] = xs[k], r.yVertices[k] = ys[k];
    }
    // The order of these pointers is the format's order of statistics, which the stats lists
    // follow by position. Swapping two entries would give probabilities to the wrong types.
    double* p[] = {&r.junkPValue,    &r.textPValue,  &r.photoPValue, &r.drawingPValue,         &r.handwritingPValue,
                   &r.cartoonPValue, &r.tablePValue, &r.graphPValue, &r.businessGraphicPValue, &r.backgroundPValue,
                   &r.equationPValue};
    for (std::size_t t = 0; t < rows[i].stats.size(); ++t) *p[t] = rows[i].stats[t];
  }
  const std::string dir = vxtest::makeTempDir("metazoning");
  dravik_test::TempRootOverride root(dir);
  ASSERT_EQ(0, written.CreateScanBedAnalysisXMLZoningInterchangeStandards());
  // The writer and the reader use different file names, so the written document is copied to the
  // name the reader looks for.
  dravik_test::PutDocument(dir + kFile, vxtest::readFile(dir + "TesmiraZoningAnalysisXMLOutput.xml"));
  dravik_test::ExpectXmllintAccepts(dir + kFile);

  using T = ScanBedRegion;
  ScanBedAnalysis a;
  HoldScan(a);
  // Two regions are present beforehand, so the count of 3 below shows that the old list was
  // replaced and not extended to 5.
  GiveRegions(a, 2);  // replaced
  ASSERT_EQ(0, a.GenerateRegionsFromMetaZoningXMLFile());
  ASSERT_EQ(3, a.regionCount);
  // 2047 is 2^11 - 1: the low eleven bits set, as many as there are statistics in a region.
  EXPECT_EQ(2047u, a.regionTypeMask);
  // Maps each region read to the row it was written from. Index 2 is skipped because that region
  // is hidden.
  const int from[] = {0, 1, 3};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ScanBedRegion& w = *written.regions[from[i]];
    const ScanBedRegion& r = *a.regions[i];
    EXPECT_EQ(rows[from[i]].type, r.regionType);
    EXPECT_EQ(std::vector<int>({w.xMin, w.xMax, w.yMin, w.yMax}), std::vector<int>({r.xMin, r.xMax, r.yMin, r.yMax}));
    ASSERT_EQ(w.vertexCount, r.vertexCount);
    for (int k = 0; k < r.vertexCount; ++k) {
      EXPECT_EQ(w.xVertices[k], r.xVertices[k]);
      EXPECT_EQ(w.yVertices[k], r.yVertices[k]);
    }
    // The outlined regions get their size from the pixels they cover, which
    // the written sizes are.
    EXPECT_EQ(w.sizeInPixels, r.sizeInPixels);
    for (double T::*p : {&T::junkPValue, &T::textPValue, &T::photoPValue, &T::drawingPValue, &T::handwritingPValue,
                         &T::equationPValue, &T::backgroundPValue})
      EXPECT_NEAR(w.*p, r.*p, 1e-9);
    // The index is the position in the list just read, not in the writer's: the equation region
    // was number 3 there and is number 2 here.
    EXPECT_EQ(i, r.sourceIndex);
    // Histograms come only with an outline; the equation region, having none, keeps 0 bins.
    EXPECT_EQ(r.vertexCount == 5 ? 256 : 0, r.histogramBins);
  }
  // Read again into the same object: the list, maps and histograms are
  // replaced, not added to.
  ASSERT_EQ(0, a.GenerateRegionsFromMetaZoningXMLFile());
  EXPECT_EQ(3, a.regionCount);
  EXPECT_EQ(400, a.regions[1]->sizeInPixels);
}

TEST_F(MetaZoning, DocumentTable) {
  using Check = std::function<void(const ScanBedAnalysis&)>;
  const std::string one = OneRegion();
  const std::string two =
      Document({{10, 5, 20, 15, true, 100, {0.1, 0.6, 0.3}}, {30, 20, 50, 40, true, 400, {0, 0, 1}}});
  const std::string region = "<zoning_region>\n";
  const auto regionStart = one.find(region);
  // Malformed statements give -7, missing number content -8, an empty document -5 and byte 255 -1.
  // Several oddities still give 0: a count of 0, 500 or -1 leaves an empty list, and a document
  // cut off in the middle keeps what was read so far. Refused cases carry no check of their own.
  const struct {
    const char* what;
    std::string doc;
    int result;
    Check check;
  } cases[] = {
      {"one region", one, 0,
       [](const ScanBedAnalysis& a) {
         // The assertion guards the indexing below, but it returns only from this lambda; the loop
         // over the table goes on.
         ASSERT_EQ(1, a.regionCount);
         EXPECT_EQ(TEXT, a.regions[0]->regionType);
         EXPECT_NEAR(0.6, a.regions[0]->textPValue, 1e-9);
       }},
      {"nregions 0", With(one, "<nregions>\n1\n", "<nregions>\n0\n"), 0,
       [](const ScanBedAnalysis& a) { EXPECT_EQ(0, dravik_test::RegionCountOf(a)); }},
      {"nregions 500", With(two, "<nregions>\n2\n", "<nregions>\n500\n"), 0,
       [](const ScanBedAnalysis& a) { EXPECT_EQ(0, dravik_test::RegionCountOf(a)); }},
      {"nregions -1", With(one, "<nregions>\n1\n", "<nregions>\n-1\n"), 0,
       [](const ScanBedAnalysis& a) { EXPECT_EQ(0, dravik_test::RegionCountOf(a)); }},
      {"extra region ignored", With(two, "<nregions>\n2\n", "<nregions>\n1\n"), 0,
       [](const ScanBedAnalysis& a) {
         ASSERT_EQ(1, a.regionCount);
         EXPECT_EQ(20, a.regions[0]->xMax);
       }},
      {"missing region stays constructed", With(one, "<nregions>\n1\n", "<nregions>\n2\n"), 0,
       [](const ScanBedAnalysis& a) {
         // The count of 2 sets the length of the list although one region follows, so the second
         // entry must be a valid, empty region and not a null pointer.
         ASSERT_EQ(2, a.regionCount);
         const ScanBedRegion& r = *a.regions[1];
         EXPECT_EQ(0, r.vertexCount);
         EXPECT_EQ(0, r.xMax);
         EXPECT_EQ(JUNK, r.regionType);  // all probabilities 0
         // With all statistics at 0 there is no sum to divide by, yet junk ends at 1/12 and not at
         // 0, so the type is still well defined.
         EXPECT_NEAR(1.0 / 12.0, r.junkPValue, 1e-12);
         EXPECT_EQ(1, r.sourceIndex);
       }},
      {"signed, blank-wrapped bound",
       With(one, "<zoning_region_bounding_rectangle_xmin>\n10\n", "<zoning_region_bounding_rectangle_xmin>\n\n-12\n\n"),
       0, [](const ScanBedAnalysis& a) { EXPECT_EQ(12, a.regions[0]->xMin); }},
      {"empty nregions", With(one, "<nregions>\n1\n", "<nregions>"), -8, nullptr},
      {"blank inside a tag", With(one, "<nregions>", "<nregions >"), -7, nullptr},
      {"unknown element with end tag", With(one, "<flagset>", "<colour>red</colour>\n<flagset>"), -7, nullptr},
      {"end tag with none open", "</ZoningAnalysis>", -7, nullptr},
      {"empty tag", With(one, "<flagset>", "<>\n<flagset>"), -7, nullptr},
      {"mismatched end tag", With(one, "</bbox>", "</box>"), -7, nullptr},
      {"comment without end tag", With(one, "<flagset>", "<!-- from the outside tool -->\n<flagset>"), 0,
       [](const ScanBedAnalysis& a) { EXPECT_EQ(1, a.regionCount); }},
      {"file ends mid-region", one.substr(0, one.find("</bbox>")), 0,
       [](const ScanBedAnalysis& a) {
         ASSERT_EQ(1, a.regionCount);
         // The cut falls just before the end tag of the box, so the last bound has been stored
         // while the vertices, which come later, have not.
         EXPECT_EQ(15, a.regions[0]->yMax);
         EXPECT_EQ(0, a.regions[0]->vertexCount);
       }},
      {"ties go to the earlier type", Document({{10, 5, 20, 15, true, 100, {0.3, 0.3}}}), 0,
       [](const ScanBedAnalysis& a) { EXPECT_EQ(JUNK, a.regions[0]->regionType); }},
      {"scan-line elements accepted",
       With(one, "</zoning_region>",
            "<xlinesegment>\n<nyvalues>\n3\n</nyvalues>\n<xdelimiters>\n1 2\n</xdelimiters>\n"
            "</xlinesegment>\n</zoning_region>"),
       0, [](const ScanBedAnalysis& a) { EXPECT_EQ(1, a.regionCount); }},
      {"the region type name is not read", With(one, "<zoning_region_type>\n", "<zoning_region_type>\nPHOTO\n"), 0,
       [](const ScanBedAnalysis& a) { EXPECT_EQ(TEXT, a.regions[0]->regionType); }},
      {"byte 255", With(one, "Outside", "Out\xffside"), -1, nullptr},
      {"empty", "", -5, nullptr},
      {"no statement at all", "just text", 0, [](const ScanBedAnalysis& a) { EXPECT_EQ(0, a.regionCount); }},
  };
  ASSERT_NE(std::string::npos, regionStart);
  // The regions as read: junk regions (all probabilities 0) would go with
  // the refresh's junk step, which has tests of its own.
  ScanBedRefreshStepReplacements keepJunk;
  // Without this replacement the case with a missing region could lose its second, all-zero region
  // before the check counts it.
  keepJunk.handleJunkRegions = [](ScanBedAnalysis&) { return 0; };
  SetScanBedRefreshStepReplacementsForTests(keepJunk);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    HoldScan(a);
    EXPECT_EQ(c.result, Read(a, c.doc));
    if (c.check) c.check(a);
    // Runs after refusals too: a document rejected halfway must not leave a box or vertex outside
    // the scan.
    dravik_test::ExpectRegionsInsideScan(a);
  }
}

TEST_F(MetaZoning, StatementsAndVertexContent) {
  // A lone backslash keeps "<" and ">" from starting or ending a statement.
  const struct {
    const char* text;
    bool found;
    int start, end;
  } statements[] = {
      {"a\\<b>c", false, 0, 0}, {"a\\\\<b>c", true, 3, 6}, {"<a\\>b>", true, 0, 6},
      {"<open", false, 0, 0},   {"x<>", true, 1, 3},
  };
  for (const auto& s : statements) {
    // The parser takes a pointer to writable characters, so the literal is copied first.
    std::string text = s.text;
    int start = -1, end = -1;
    // Starting from the opposite value shows that the parser sets the flag in both outcomes.
    bool found = !s.found;
    EXPECT_EQ(0, ScanBedAnalysis::ParseNextXmlStatement(&text[0], static_cast<int>(text.size()), 0, start, end, found));
    EXPECT_EQ(s.found, found) << s.text;
    if (s.found) {
      EXPECT_EQ(std::make_pair(s.start, s.end), std::make_pair(start, end)) << s.text;
    }
  }

  // Vertex numbers are runs of digits: signs are skipped, extras ignored,
  // too few is -8.
  const struct {
    const char* content;
    int count, result;
    std::vector<int> stored;
  } vertices[] = {
      {"-12 7", 2, 0, {12, 7}}, {"\n3 4 5 \n", 2, 0, {3, 4}}, {"1x2", 2, 0, {1, 2}}, {"1 ", 2, -8, {1, 0}},
      {"", 1, -8, {0}},
  };
  for (const auto& v : vertices) {
    SCOPED_TRACE(v.content);
    ScanBedAnalysis a;
    HoldScan(a);
    GiveRegions(a, 1);
    // No document was read here, so its length is set by hand. A vertex count is checked against
    // that length, and 100 leaves room for the counts of 1 and 2 used here.
    a.inputDocumentLength = 100;
    int index = 0;
    std::string count = std::to_string(v.count), content = v.content;
    char nv[] = "n_vertices", xv[] = "xvertices";
    // The count has to come first: it makes the vertex arrays that the next tag fills. The 10 and
    // the 9 below are the lengths of the tag names.
    ASSERT_EQ(0, a.HandleCurrentXMLTag(nv, 10, 3, &count[0], static_cast<int>(count.size()), index));
    // Adds a terminator after the content; the length passed below leaves it out, so the empty
    // case is passed with length 0.
    content.push_back('\0');
    EXPECT_EQ(v.result, a.HandleCurrentXMLTag(xv, 9, 3, &content[0], static_cast<int>(content.size()) - 1, index));
    EXPECT_EQ(v.stored, std::vector<int>(a.regions[0]->xVertices, a.regions[0]->xVertices + v.count));
  }
}

TEST_F(MetaZoning, DocumentsThatDoNotFitTheHeldScanAreRefused) {
  const std::string one = OneRegion();
  const auto xmax = [&](const std::string& v) {
    return With(one, "<zoning_region_bounding_rectangle_xmax>\n20\n",
                "<zoning_region_bounding_rectangle_xmax>\n" + v + "\n");
  };
  // Each document breaks one rule and is otherwise acceptable. Limits are passed narrowly where
  // possible: 65 against 64 columns, 49 against 48 rows, and an xmax of 9 against an xmin of 10.
  // The int minimum is refused although signs are dropped from bounds, because 2147483648 does not
  // fit an int.
  const struct {
    const char* what;
    std::string doc;
  } cases[] = {
      {"width", Document({}, 65)},
      {"height", Document({}, 64, 47)},
      {"resolution", Document({}, 64, 48, 150)},
      {"box past the right edge", xmax("65")},
      {"box past the bottom",
       With(one, "<zoning_region_bounding_rectangle_ymax>\n15\n", "<zoning_region_bounding_rectangle_ymax>\n49\n")},
      {"inverted box", xmax("9")},
      {"vertex past the right edge", With(one, "\n10 20 20 10 10 \n", "\n10 20 65 10 10 \n")},
      {"open outline", With(one, "\n10 20 20 10 10 \n", "\n10 20 20 10 11 \n")},
      {"vertex count past the file size", With(one, "<n_vertices>\n5\n", "<n_vertices>\n100000\n")},
      {"integer past the int range",
       With(one, "<zoning_region_size_in_pixels>\n100\n", "<zoning_region_size_in_pixels>\n99999999999\n")},
      {"the int minimum", xmax("-2147483648")},
      {"digit run past the int range", With(one, "\n10 20 20 10 10 \n", "\n10 99999999999 20 10 10 \n")},
      {"infinite probability", With(one, "<textstat>\n0.6000\n", "<textstat>\ninf\n")},
      {"overflowing probability", With(one, "<textstat>\n0.6000\n", "<textstat>\n1e999\n")},
      {"not a number", With(one, "<textstat>\n0.6000\n", "<textstat>\nnan\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    HoldScan(a);
    EXPECT_EQ(-9, Read(a, c.doc));
    dravik_test::ExpectRegionsInsideScan(a);
  }
  // An object without a scan takes no document.
  ScanBedAnalysis empty;
  EXPECT_EQ(-9, Read(empty, one));
  EXPECT_EQ(0, dravik_test::RegionCountOf(empty));
}

TEST_F(MetaZoning, ReadsOnlyAPrivateRegularFileOfThisUser) {
  const std::string doc = OneRegion();
  // Mode 0620 adds write permission for the group and 0602 for others; either one is enough for
  // refusal. The link points to a good private file, so it is refused for being a link. A FIFO
  // matters because an ordinary blocking open for reading would wait for a writer and hang the
  // test.
  const struct {
    const char* what;
    std::function<void(const std::string& path, const std::string& dir)> plant;
    int result;
  } cases[] = {
      {"private file", [&](const std::string& p, const std::string&) { dravik_test::PutDocument(p, doc); }, 0},
      {"missing", [](const std::string&, const std::string&) {}, -1},
      {"empty", [](const std::string& p, const std::string&) { dravik_test::PutDocument(p, ""); }, -5},
      {"group-writable", [&](const std::string& p, const std::string&) { dravik_test::PutDocument(p, doc, 0620); }, -1},
      {"world-writable", [&](const std::string& p, const std::string&) { dravik_test::PutDocument(p, doc, 0602); }, -1},
      {"another user's",
       [&](const std::string& p, const std::string&) {
         dravik_test::PutDocument(p, doc);
         // Only root can give a file away. For other users the file stays their own, so the
         // expected result changes to 0 along with this condition.
         if (geteuid() == 0) {
           ASSERT_EQ(0, chown(p.c_str(), 65534, 65534));
         }
       },
       geteuid() == 0 ? -1 : 0},
      {"a link to a good file",
       [&](const std::string& p, const std::string& dir) {
         dravik_test::PutDocument(dir + "real.xml", doc);
         ASSERT_EQ(0, symlink((dir + "real.xml").c_str(), p.c_str()));
       },
       -1},
      {"a FIFO", [](const std::string& p, const std::string&) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); }, -1},
      {"a folder", [](const std::string& p, const std::string&) { ASSERT_EQ(0, mkdir(p.c_str(), 0700)); }, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = vxtest::makeTempDir("metazoning");
    dravik_test::TempRootOverride root(dir);
    c.plant(dir + kFile, dir);
    ScanBedAnalysis a;
    HoldScan(a);
    // The document holds one region, so two regions beforehand tell the outcomes apart: 1 after a
    // read, 2 after a refusal.
    GiveRegions(a, 2);
    EXPECT_EQ(c.result, a.GenerateRegionsFromMetaZoningXMLFile());
    // A refused file changes nothing.
    EXPECT_EQ(c.result == 0 ? 1 : 2, a.regionCount);
  }
}

TEST_F(MetaZoning, RefreshRunsTheClosingStepsInOrder) {
  std::vector<std::string> calls;
  // The closures keep `calls` by reference and the name as a bare pointer. Both `calls` and the
  // strings in `all` must therefore outlive every read that runs the steps.
  auto step = [&calls](const char* name, int result = 0) {
    return [&calls, name, result](ScanBedAnalysis&) {
      calls.push_back(name);
      return result;
    };
  };
  const std::vector<std::string> all = {"headers",         "modalities", "junk by association", "junk",
                                        "text rectangles", "colour",     "photo histograms"};
  auto install = [&](const std::string& failing) {
    ScanBedRefreshStepReplacements r;
    // The slots stand in the order of the names in `all`, and the loop below pairs them by index.
    // A step added to one list must be added at the same place in the other.
    std::function<int(ScanBedAnalysis&)>* slots[] = {&r.mergeAssociatedTableHeadersWithTables,
                                                     &r.assignDrawingRegionModalities,
                                                     &r.determineJunkRegionsViaAssociationWithLargerRegions,
                                                     &r.handleJunkRegions,
                                                     &r.rectangularizeAppropriateTextRegions,
                                                     &r.colorDetectionAndAssignment,
                                                     &r.recreateHistogramsForPhotos};
    // Passing steps return 7 rather than 0, which shows that only -1 stops the refresh. The colour
    // entry set here is replaced just below.
    for (std::size_t i = 0; i < all.size(); ++i) *slots[i] = step(all[i].c_str(), all[i] == failing ? -1 : 7);
    // Colour detection drops the first region's histograms; they come back.
    r.colorDetectionAndAssignment = [&calls, failing](ScanBedAnalysis& a) {
      calls.push_back("colour");
      // Source indexes and histograms must already be in place when the colour step runs.
      EXPECT_EQ(0, a.regions[0]->sourceIndex);
      EXPECT_EQ(256, a.regions[0]->histogramBins);
      AnalysisFree(a.regions[0]->grayHistogram);
      // Clearing the pointer after the free keeps the region from referring to released memory,
      // and it marks the histogram as gone for the rebuild.
      a.regions[0]->grayHistogram = nullptr;
      return failing == "colour" ? -1 : 0;
    };
    SetScanBedRefreshStepReplacementsForTests(r);
  };

  // Two regions: every step, results other than -1 go on.
  const std::string two =
      Document({{10, 5, 20, 15, true, 100, {0.1, 0.6, 0.3}}, {30, 20, 50, 40, true, 400, {0, 0.5, 1.5}}});
  install("");
  ScanBedAnalysis a;
  HoldScan(a);
  // An arbitrary earlier mask, to show that the read sets all the type bits again.
  a.regionTypeMask = 5;
  ASSERT_EQ(0, Read(a, two));
  EXPECT_EQ(all, calls);
  EXPECT_EQ(2047u, a.regionTypeMask);
  EXPECT_EQ(PHOTO, a.regions[1]->regionType);
  // The statistics 0, 0.5 and 1.5 add up to 2 and are divided by that sum: 1.5 / 2 = 0.75 for
  // photo and 0.5 / 2 = 0.25 for text.
  EXPECT_NEAR(0.75, a.regions[1]->photoPValue, 1e-12);
  EXPECT_NEAR(0.25, a.regions[1]->textPValue, 1e-12);
  EXPECT_NE(nullptr, a.regions[0]->grayHistogram);
  EXPECT_EQ(1, a.regions[1]->sourceIndex);
  EXPECT_NE(nullptr, a.grayThresholdMap);  // the maps were built

  // One region: no text rectangles.
  calls.clear();
  ScanBedAnalysis b;
  HoldScan(b);
  ASSERT_EQ(0, Read(b, OneRegion()));
  std::vector<std::string> without = all;
  // Index 4 is "text rectangles", the one step that needs more than one region.
  without.erase(without.begin() + 4);
  EXPECT_EQ(without, calls);

  // A step's -1 ends the refresh there.
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i]);
    install(all[i]);
    calls.clear();
    ScanBedAnalysis c;
    HoldScan(c);
    // Uses the document with two regions, since with one the text rectangle step would not run and
    // its failure could not show.
    EXPECT_EQ(-1, Read(c, two));
    // The failing step itself is recorded before it returns, so the expected list includes it: a
    // failure at index 2 gives the first three names.
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(i) + 1), calls);
    EXPECT_EQ(-1, c.status);
  }
}

TEST_F(MetaZoning, RunningOutOfMemoryAnywhereGivesMinusOneAndAWholeList) {
  // Built once, outside the repeated reads. With two regions a failure can also strike when the
  // first is already filled in, and the list must still pass the bounds check.
  const std::string doc =
      Document({{10, 5, 20, 15, true, 100, {0.1, 0.6, 0.3}}, {30, 20, 50, 40, true, 400, {0, 0, 1}}});
  EXPECT_EQ(0, dravik_test::FailEachAllocationOfARead([&](ScanBedAnalysis& a) { return Read(a, doc); },
                                                      dravik_test::ExpectRegionsInsideScan));
}

// The fuzz program's seeds are the writer's documents for its held scan and
// the table cases; each gives its case's result.
TEST_F(MetaZoning, FuzzSeedsGiveTheirCasesResults) {
  dravik_test::ExpectSeedResults("metazoning",
                                 {{"writer-none.xml", 0},
                                  {"writer-one.xml", 0},
                                  {"writer-three.xml", 0},
                                  {"nregions-500.xml", 0},
                                  {"nregions-fewer.xml", 0},
                                  {"nregions-more.xml", 0},
                                  {"nregions-empty.xml", -8},
                                  {"nregions-blank.xml", -7},
                                  {"signed-bound.xml", 0},
                                  {"signed-vertices.xml", 0},
                                  {"unknown-element.xml", -7},
                                  {"comment.xml", 0},
                                  {"mid-region.xml", 0},
                                  {"ties.xml", 0},
                                  {"escapes.xml", -7},
                                  {"scanlines.xml", 0},
                                  {"too-big.xml", -9},
                                  {"open-outline.xml", -9},
                                  {"byte255.xml", -1}},
                                 Read);
  // These three give 0, -7 and 0 in the reader, so being well-formed and being accepted are
  // checked separately.
  const std::string dir = vxtest::sourceDir() + "/tests/fuzz/corpus/metazoning/";
  // Well-formed XML, also where this reader, no general XML parser, refuses
  // a blank inside a tag.
  for (const char* wellFormed : {"writer-three.xml", "nregions-blank.xml", "comment.xml"})
    dravik_test::ExpectXmllintAccepts(dir + wellFormed);
}

}  // namespace
