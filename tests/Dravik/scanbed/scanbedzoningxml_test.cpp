/*
 * Checks the zoning XML that a ScanBedAnalysis writes for its regions. AddRegions builds the
 * region records by hand, WrittenDocument runs the writer and returns the text it left, and the
 * tests compare that text with a golden file or search it for marks. The regions are boxes side by
 * side, so an outline in the text can be traced to its region by its first x.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/ZoningChecks.h"
#include "tests/support/TestEnv.h"

namespace {

const char kName[] = "TesmiraZoningAnalysisXMLOutput.xml";

// Gives `a` one region per entry of `hidden`, with type `types[i]`; region i
// is a box of 10 × 10 at x = 10 (i + 1) with distinct probabilities.
void AddRegions(ScanBedAnalysis& a, const std::vector<int>& hidden, const std::vector<int>& types) {
  const int n = static_cast<int>(hidden.size());
  // With no regions one slot is still asked for, so that a request of zero elements is not made;
  // regionCount stays 0 and the slot is not filled.
  a.regions = AnalysisNew<ScanBedRegion*>(n > 0 ? n : 1);
  a.regionCount = n;
  for (int i = 0; i < n; ++i) {
    ScanBedRegion* r = AnalysisCreate<ScanBedRegion>();
    a.regions[i] = r;
    const int x = 10 * (i + 1);
    r->hidden = hidden[i];
    // Stored as raw bytes: values outside the enumeration stand for a
    // corrupted record.
    std::memcpy(&r->regionType, &types[i], sizeof types[i]);
    r->vertexCount = 5;
    r->xVertices = AnalysisNew<int32_t>(5);
    r->yVertices = AnalysisNew<int32_t>(5);
    // The outline is closed by repeating its first point, hence five vertices for four corners:
    // region 0 runs (10,5), (20,5), (20,15), (10,15), (10,5).
    const int32_t xs[] = {x, x + 10, x + 10, x, x}, ys[] = {5, 5, 15, 15, 5};
    for (int k = 0; k < 5; ++k) r->xVertices[k] = xs[k], r->yVertices[k] = ys[k];
    r->xMin = x, r->xMax = x + 10, r->yMin = 5, r->yMax = 15;
    r->sizeInPixels = 100 + i;
    r->textPValue = 0.5 + i / 100.0;
    r->junkPValue = 0.08333;
    r->photoPValue = -0.5;
    r->drawingPValue = 1;
    r->handwritingPValue = 0.03125;
    r->equationPValue = 0.25;
  }
}

std::string WrittenDocument(ScanBedAnalysis& a) {
  return dravik_test::WrittenZoningDocument("scanbed", kName, [&a] { return a.CreateScanBedAnalysisXMLZoningInterchangeStandards(); });
}

int Count(const std::string& doc, const std::string& what) { return dravik_test::CountOf(doc, what); }

TEST(ScanBedZoningXML, TwoRegionsMatchTheGoldenFile) {
  ScanBedAnalysis a;
  a.columns = 200, a.rows = 100, a.xResolution = 75, a.yResolution = 150;
  AddRegions(a, {0, 0}, {TEXT, HANDWRITING});
  a.regions[1]->vertexCount = 0;  // an empty outline next to a full one
  const std::string golden =
      vxtest::readFile(vxtest::sourceDir() + "/tests/Dravik/scanbed/golden/TesmiraZoningAnalysisXMLOutput.xml");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(golden, WrittenDocument(a));
  EXPECT_EQ(0, a.status);
}

TEST(ScanBedZoningXML, OnlyHiddenOneRegionsAreLeftOut) {
  // A region is left out when hidden is exactly 1; the value 2 is still written. In the second
  // case the region at x = 20 is hidden, so no x list may begin with 20. Types outside the
  // enumeration keep their region but give an empty type element.
  struct Case {
    std::vector<int> hidden, types;
    int written;
    std::vector<std::string> present, absent;
  } cases[] = {
      {{}, {}, 0, {"<nregions>\n0\n</nregions>", "</flagset>\n</ZoningAnalysis>\n"}, {"<zoning_region>"}},
      {{0, 1, 0}, {TEXT, PHOTO, DRAWING}, 2, {"<nregions>\n2\n", "TEXT", "DRAWING"}, {"PHOTO\n", "\n20 "}},
      {{2, 0}, {JUNK, EQUATION}, 2, {"<nregions>\n2\n", "JUNK", "EQUATION"}, {}},
      {{0, 0, 0}, {11, 99, -1}, 3, {"<zoning_region_type>\n</zoning_region_type>"}, {}},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    AddRegions(a, c.hidden, c.types);
    const std::string doc = WrittenDocument(a);
    EXPECT_EQ(c.written, Count(doc, "<zoning_region>\n"));
    for (const std::string& s : c.present) EXPECT_NE(std::string::npos, doc.find(s)) << s;
    for (const std::string& s : c.absent) EXPECT_EQ(std::string::npos, doc.find(s)) << s;
    // The count of flags set to 1 is the same for each case, so neither the number of regions nor
    // their types may change it.
    EXPECT_EQ(11, Count(doc, "flag>\n1\n</"));
  }
  // The first and third region keep their order.
  ScanBedAnalysis a;
  AddRegions(a, {0, 1, 0}, {TEXT, PHOTO, DRAWING});
  const std::string doc = WrittenDocument(a);
  EXPECT_LT(doc.find("\n10 20 20 10 10 \n"), doc.find("\n30 40 40 30 30 \n"));
}

TEST(ScanBedZoningXML, NullVertexArraysGiveAnEmptyOutline) {
  ScanBedAnalysis a;
  AddRegions(a, {0}, {TEXT});
  // Only one of the two arrays is taken away and vertexCount stays 5. The writer must still report
  // 0 vertices and leave the x list empty, because x values without their y values make no
  // outline.
  AnalysisFree(a.regions[0]->yVertices);
  a.regions[0]->yVertices = nullptr;
  const std::string doc = WrittenDocument(a);
  EXPECT_NE(std::string::npos, doc.find("<n_vertices>\n0\n</n_vertices>\n<xvertices>\n\n</xvertices>\n"));
}

TEST(ScanBedZoningXML, ReplacesTheFileSafely) {
  ScanBedAnalysis a;
  AddRegions(a, {0, 0}, {TEXT, PHOTO});
  dravik_test::ExpectSafeReplacement(kName, [&] { return a.CreateScanBedAnalysisXMLZoningInterchangeStandards(); });
}

}  // namespace
