/*
 * Builds analyses with hand-made full regions, has them write their zoning XML and compares the
 * text, once whole against a golden file and otherwise by fragments. AddRegions fills an empty
 * analysis, a test may then alter single fields, and WrittenDocument runs the writer and returns
 * what it wrote. Hidden regions, unknown types and a null vertex array must all still produce
 * output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/ZoningChecks.h"
#include "tests/Dravik/layout/RegionBuilder.h"
#include "tests/support/TestEnv.h"

namespace {

const char kName[] = "ZudevoduvZoningAnalysisXMLOutput.xml";

// Gives `a` one full region per entry of `hidden`, with type `types[i]`;
// region i is a box of 10 × 10 at x = 10 (i + 1) with distinct
// probabilities.
void AddRegions(ZudevoduvAnalysis& a, const std::vector<bool>& hidden, const std::vector<int>& types) {
  const int n = static_cast<int>(hidden.size());
  // At least one slot is allocated, so an analysis without regions still has a real array; the
  // capacity below follows the same rule.
  a.m_full_regions = AnalysisNew<RegionFull*>(n > 0 ? n : 1);
  a.m_number_of_full_regions = n;
  a.m_full_region_capacity = n > 0 ? n : 1;
  for (int i = 0; i < n; ++i) {
    RegionFull* r = AnalysisCreate<RegionFull>();
    a.m_full_regions[i] = r;
    // Region 0 spans x 10 to 20 and region 1 x 20 to 30, so no two outlines in a document are
    // alike.
    const int x = 10 * (i + 1);
    dravik_test::SetRectangle(*r, x, 5, x + 10, 15, 100, 200);
    r->m_Hiddenflag = hidden[i];
    // Stored as raw bytes: values outside the enumeration stand for a
    // corrupted record.
    std::memcpy(&r->m_Regiontype, &types[i], sizeof types[i]);
    r->m_Sizeinpixels = 100 + i;
    r->m_Junkprobability = 0.08333;
    r->m_Textprobability = 0.5 + i / 100.0;
    r->m_Photoprobability = -0.5;
    r->m_Drawingprobability = 1;
    // 0.03125 is exact in binary and lies halfway between 0.0312 and 0.0313, so a four-decimal
    // rendering shows how ties round.
    r->m_Tableprobability = 0.03125;
  }
}

std::string WrittenDocument(ZudevoduvAnalysis& a) {
  return dravik_test::WrittenZoningDocument("layout", kName, [&a] { return a.CreateZudevoduvAnalysisXMLZoningInterchangeStandards(); });
}

int Count(const std::string& doc, const std::string& what) { return dravik_test::CountOf(doc, what); }

TEST(ZudevoduvZoningXML, TwoRegionsMatchTheGoldenFile) {
  ZudevoduvAnalysis a;
  // Width and height differ, as do the two resolutions, so swapped values would show in the
  // comparison.
  a.m_width = 200, a.m_height = 100, a.m_x_resolution = 75, a.m_y_resolution = 150;
  a.m_status = 7;
  AddRegions(a, {false, true}, {FULL_TEXT, FULL_TABLE});
  a.m_full_regions[1]->m_Nvertices = 0;  // an empty outline next to a full one
  const std::string golden =
      vxtest::readFile(vxtest::sourceDir() + "/tests/Dravik/layout/golden/ZudevoduvZoningAnalysisXMLOutput.xml");
  // An empty golden text ends the test here instead of showing up as one long difference.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(golden, WrittenDocument(a));
  // Writing must leave the status of the analysis as it was.
  EXPECT_EQ(7, a.m_status);
}

TEST(ZudevoduvZoningXML, EveryFullRegionIsWritten) {
  // The flag block is the same for every case, the one without regions included, so it does not
  // follow the types present.
  const char* flags =
      "<junkflag>\n1\n</junkflag>\n<textflag>\n1\n</textflag>\n<photoflag>\n1\n</photoflag>\n"
      "<drawingflag>\n1\n</drawingflag>\n<handwritingflag>\n0\n</handwritingflag>\n<cartoonflag>\n0\n</cartoonflag>\n"
      "<tableflag>\n1\n</tableflag>\n<graphflag>\n0\n</graphflag>\n<businessgraphicflag>\n0\n</businessgraphicflag>\n"
      "<backgroundflag>\n0\n</backgroundflag>\n<equationflag>\n0\n</equationflag>\n";
  struct Case {
    std::vector<bool> hidden;
    std::vector<int> types;
    int written;
    std::vector<std::string> present, absent;
  } cases[] = {
      {{}, {}, 0, {"<nregions>\n0\n</nregions>", "</flagset>\n</ZoningAnalysis>\n"}, {"<zoning_region>"}},
      {{false, true, false},
       {FULL_JUNK, FULL_PHOTO, FULL_DRAWING},
       3,
       {"<nregions>\n3\n", "JUNK", "PHOTO", "DRAWING"},
       {}},
      {{false}, {FULL_TABLE}, 1, {"\nTABLE\n"}, {"HANDWRITING"}},
      {{false, false}, {5, 40}, 2, {"<zoning_region_type>\n</zoning_region_type>"}, {}},
  };
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    AddRegions(a, c.hidden, c.types);
    const std::string doc = WrittenDocument(a);
    // The closing bracket in the search text keeps the zoning_region_type elements out of the
    // count.
    EXPECT_EQ(c.written, Count(doc, "<zoning_region>\n"));
    for (const std::string& s : c.present) EXPECT_NE(std::string::npos, doc.find(s)) << s;
    // The search heeds case: HANDWRITING must be absent although the flag block holds
    // handwritingflag in lower case.
    for (const std::string& s : c.absent) EXPECT_EQ(std::string::npos, doc.find(s)) << s;
    EXPECT_NE(std::string::npos, doc.find(flags));
    // The six statistics the analysis does not compute read 0.0000.
    for (const char* stat : {"handwriting", "cartoon", "graph", "businessgraphic", "background", "equation"})
      EXPECT_EQ(c.written, Count(doc, std::string("<") + stat + "stat>\n0.0000\n")) << stat;
  }
}

TEST(ZudevoduvZoningXML, NullVertexArraysGiveAnEmptyOutline) {
  ZudevoduvAnalysis a;
  AddRegions(a, {false}, {FULL_TEXT});
  AnalysisFree(a.m_full_regions[0]->m_Xvertices);
  // Only the x array goes; the y array and the vertex count are not touched, yet the document must
  // report 0 vertices.
  a.m_full_regions[0]->m_Xvertices = nullptr;
  const std::string doc = WrittenDocument(a);
  EXPECT_NE(std::string::npos, doc.find("<n_vertices>\n0\n</n_vertices>\n<xvertices>\n\n</xvertices>\n"));
}

TEST(ZudevoduvZoningXML, ReplacesTheFileSafely) {
  ZudevoduvAnalysis a;
  AddRegions(a, {false, true}, {FULL_TEXT, FULL_PHOTO});
  dravik_test::ExpectSafeReplacement(kName,
                                     [&] { return a.CreateZudevoduvAnalysisXMLZoningInterchangeStandards(); });
}

}  // namespace
