/*
 * Checks the text that BuildZoningDocument writes and the number format of
 * FormatZoningProbability. The document tests fill a head or region views, build the text and
 * mostly read single elements back with ContentOf. CFormat supplies expected numbers through the C
 * library, so it serves only while the numeric locale is C. The locale test changes a setting of
 * the whole process and puts it back at its end.
 */
#include "Dravik/mapkit/ZoningDocument.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// The width 6 pads short results such as inf to six characters. The buffer holds the longest value
// tested: 1e300 takes 301 digits, a point and 4 decimals, 306 characters.
std::string CFormat(double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%6.4f", v);
  return buf;
}

// The lines between the start and end tag of the first element `tag`.
std::vector<std::string> ContentOf(const std::string& doc, const std::string& tag) {
  const std::string open = "\n<" + tag + ">\n", close = "\n</" + tag + ">\n";
  std::vector<std::string> lines;
  auto a = doc.find(open);
  if (a == std::string::npos) return lines;
  // Stops on the newline that ends the start tag, because close begins with that same newline when
  // the element is empty. An element without lines gives an empty body and no result, while one
  // blank line gives a single empty string, a difference the tests rely on.
  a += open.size() - 1;
  auto b = doc.find(close, a);
  if (b == std::string::npos) return lines;
  std::string body = doc.substr(a, b - a);  // "\nline\nline" or ""
  for (std::size_t p = 0; p < body.size();) {
    auto q = body.find('\n', p + 1);
    if (q == std::string::npos) q = body.size();
    lines.push_back(body.substr(p + 1, q - p - 1));
    p = q;
  }
  return lines;
}

TEST(ZoningDocument, ProbabilitiesAreWrittenAsTheCLocaleWritesThem) {
  ASSERT_STREQ("C", std::setlocale(LC_NUMERIC, nullptr));
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 0.03125 is exact in binary and so a true tie between 0.0312 and 0.0313, while 0.00005 and
  // 0.00015 only lie close to one; the rounding has to follow the stored binary value.
  for (double v : {0.0, -0.0, 1.0, 0.25, 0.08333, -0.5, 0.03125, 0.00005, 0.00015, -0.00005, 2.5e-5, 0.99995,
                   123456.789, -1e20, 1e300, std::numeric_limits<double>::denorm_min(), inf, -inf, nan, -nan})
    EXPECT_EQ(CFormat(v), mapkit::FormatZoningProbability(v)) << v;
  EXPECT_EQ("1.0000", mapkit::FormatZoningProbability(1));
  EXPECT_EQ("0.0833", mapkit::FormatZoningProbability(0.08333));
  EXPECT_EQ("-0.5000", mapkit::FormatZoningProbability(-0.5));
}

TEST(ZoningDocument, LinesFollowTheFormat) {
  mapkit::ZoningDocumentHead head;
  head.name = "A & <B>";
  head.width = 640;
  head.height = -3;
  const int xs[] = {10, 20, 20, 10, 10};
  const int ys[] = {-1, -1, 7, 7, -1};
  mapkit::ZoningRegionView square;
  square.typeName = "TEXT";
  square.vertexCount = 5;
  square.xVertices = xs;
  square.yVertices = ys;
  mapkit::ZoningRegionView nullArrays;
  nullArrays.vertexCount = 4;  // arrays missing: written as an empty outline
  // yVertices stays unset, and one missing array is enough to write 0 vertices and a blank line
  // for both axes.
  nullArrays.xVertices = xs;
  mapkit::ZoningRegionView negative;
  negative.vertexCount = -2;

  EXPECT_EQ(std::vector<std::string>{"A &amp; &lt;B&gt;"}, ContentOf(mapkit::BuildZoningDocument(head, {}), "name"));
  EXPECT_EQ(std::vector<std::string>{"-3"}, ContentOf(mapkit::BuildZoningDocument(head, {}), "height_in_pixels"));
  struct Case {
    mapkit::ZoningRegionView view;
    std::vector<std::string> type, count, xline, yline;
  } cases[] = {
      {square, {"TEXT"}, {"5"}, {"10 20 20 10 10 "}, {"-1 -1 7 7 -1 "}},
      {nullArrays, {}, {"0"}, {""}, {""}},
      {negative, {}, {"0"}, {""}, {""}},
  };
  for (const Case& c : cases) {
    const std::string doc = mapkit::BuildZoningDocument(head, {c.view});
    EXPECT_EQ(c.type, ContentOf(doc, "zoning_region_type"));
    EXPECT_EQ(c.count, ContentOf(doc, "n_vertices"));
    EXPECT_EQ(c.xline, ContentOf(doc, "xvertices"));
    EXPECT_EQ(c.yline, ContentOf(doc, "yvertices"));
    EXPECT_EQ(std::string::npos, doc.find('\r'));
    // A blank vertex line already puts two newlines in a row, so only three would show an extra
    // empty line.
    EXPECT_EQ(std::string::npos, doc.find("\n\n\n"));
  }
  EXPECT_EQ(15u, ContentOf(mapkit::BuildZoningDocument(head, {square}), "xvertices")[0].size());
}

TEST(ZoningDocument, NoRegionsEndsWithTheFlagSet) {
  mapkit::ZoningDocumentHead head;
  head.flags[1] = true;
  const std::string doc = mapkit::BuildZoningDocument(head, {});
  EXPECT_EQ(std::vector<std::string>{"0"}, ContentOf(doc, "nregions"));
  EXPECT_EQ(std::vector<std::string>{"1"}, ContentOf(doc, "textflag"));
  EXPECT_EQ(std::vector<std::string>{"0"}, ContentOf(doc, "equationflag"));
  const std::string tail = "</flagset>\n</ZoningAnalysis>\n";
  // Without this the unsigned subtraction below would wrap on a short doc and substr would throw.
  ASSERT_GE(doc.size(), tail.size());
  EXPECT_EQ(tail, doc.substr(doc.size() - tail.size()));
}

TEST(ZoningDocument, StatisticsFollowTheTypeOrder) {
  mapkit::ZoningRegionView v;
  for (int t = 0; t < mapkit::kZoningTypeCount; ++t) v.statistics[t] = t / 100.0;
  const std::string doc = mapkit::BuildZoningDocument({}, {v});
  const char* stems[] = {"junk",  "text",  "photo",           "drawing",    "handwriting", "cartoon",
                         "table", "graph", "businessgraphic", "background", "equation"};
  std::size_t last = 0;
  for (int t = 0; t < mapkit::kZoningTypeCount; ++t) {
    const std::string tag = std::string(stems[t]) + "stat";
    EXPECT_EQ(std::vector<std::string>{mapkit::FormatZoningProbability(t / 100.0)}, ContentOf(doc, tag));
    const std::size_t at = doc.find("<" + tag + ">");
    // Positions must rise strictly, which fixes the order of the elements; the value check alone
    // would accept them in another order.
    EXPECT_GT(at, last);
    last = at;
  }
  EXPECT_STREQ("HANDWRITING", mapkit::ZoningTypeName(4));
  EXPECT_STREQ("TABLE", mapkit::ZoningTypeName(6));
  EXPECT_EQ(nullptr, mapkit::ZoningTypeName(11));
  EXPECT_EQ(nullptr, mapkit::ZoningTypeName(-1));
}

TEST(ZoningDocument, OutputIgnoresACommaDecimalLocale) {
  mapkit::ZoningRegionView v;
  v.statistics[0] = 0.25;
  v.statistics[5] = -1234.5;
  const std::string inC = mapkit::BuildZoningDocument({}, {v});
  // Copied into a string, because later setlocale calls may overwrite the text the returned
  // pointer refers to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  bool tried = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (!std::setlocale(LC_ALL, name)) continue;
    tried = true;
    EXPECT_EQ(inC, mapkit::BuildZoningDocument({}, {v})) << name;
    EXPECT_EQ("0.2500", mapkit::FormatZoningProbability(0.25));
  }
  std::setlocale(LC_ALL, before.c_str());
  if (!tried) GTEST_SKIP() << "no comma-decimal locale on this machine";
}

}  // namespace
