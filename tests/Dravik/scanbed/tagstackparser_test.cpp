/*
 * Checks how ParseTagStack follows nested tags, what it hands to its handler, and how content text
 * is turned into numbers. Parse wraps it with a small word table and a different code for each
 * broken rule: -30 for nesting too deep, -40 for tags that do not pair, -50 for missing content.
 * The handler can record what it is given and end the parse with a code of its own.
 */
#include "Dravik/scanbed/TagStackParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "a" at every depth, "d" (needs content) at depth 2.
constexpr scanbed::TagWord kWords[] = {{"a", 1, false, 0}, {"a", 2, false, 0}, {"a", 3, false, 0}, {"a", 4, false, 0},
                                       {"a", 5, false, 0}, {"a", 6, false, 0}, {"a", 7, false, 0}, {"d", 2, true, 1}};

// Each call of the handler is recorded as name, depth and content, such as "d2[1]". Only "d" has
// key 1, so stopWith takes effect at that word and the others return 0, which lets the parse go
// on.
int Parse(const std::string& text, int maxDepth, std::vector<std::string>* seen = nullptr, int stopWith = 0) {
  // The 8 is the number of entries in kWords and must change along with the table.
  const scanbed::TagStackRules rules = {kWords, 8, maxDepth, -30, -40, -50};
  return scanbed::ParseTagStack(text.data(), static_cast<int>(text.size()), rules,
                                [&](const scanbed::TagWord& w, int depth, char* data, int length) {
                                  if (seen)
                                    seen->push_back(std::string(w.name) + std::to_string(depth) + "[" +
                                                    std::string(data, static_cast<std::size_t>(length)) + "]");
                                  return w.key == 1 ? stopWith : 0;
                                });
}

std::string Nested(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "<a>";
  return out;
}

TEST(TagStackParser, DepthLimitAndStructureCodes) {
  // Only a nest of accepted names grows past the limit: a rejected name is
  // dropped at once and never deepens the stack.
  EXPECT_EQ(0, Parse(Nested(5), 5));
  EXPECT_EQ(-30, Parse(Nested(6), 5));
  EXPECT_EQ(0, Parse(Nested(6), 6));
  EXPECT_EQ(-30, Parse(Nested(7), 6));
  // Four accepted names stand at depth 4. If the three unknown names were stacked as well, the
  // depth would reach 7 and the result would be -30.
  EXPECT_EQ(0, Parse(Nested(4) + "<b><c><e>", 5));

  // An unknown name is not stacked, so its closing tag meets the "a" around it and gives -40. A
  // backslash keeps the following "</d>" as content; otherwise the later "</d>" would have no
  // partner. Tags left open at the end are no error.
  const struct {
    const char* text;
    int result;
  } cases[] = {
      {"<a></a>", 0},
      {"</a>", -40},
      {"<a></b>", -40},
      {"<a><>", -40},
      {"<a></>", -40},
      {"<a><b></b></a>", -40},
      {"<a><d></d></a>", -50},
      {"<a><d>x</d></a>", 0},
      {"<a><!-- note --></a>", 0},
      {"<a><d>x\\</d>y</d></a>", 0},
      {"<a", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, Parse(c.text, 5)) << c.text;
}

TEST(TagStackParser, HandlerSeesContentAndCanStopTheParse) {
  std::vector<std::string> seen;
  EXPECT_EQ(0, Parse("<a>\n<d> 12\n</d><a>text</a></a>", 5, &seen));
  // Words are reported when they close, so inner ones come first. "d", which needs content, gets
  // its text with blanks and newlines kept, while "a" gets a single space even where "text" stood.
  EXPECT_EQ(std::vector<std::string>({"d2[ 12\n]", "a2[ ]", "a1[ ]"}), seen);
  seen.clear();
  EXPECT_EQ(-3, Parse("<a><d>1</d><a></a></a>", 5, &seen, -3));
  EXPECT_EQ(1u, seen.size());
}

TEST(TagStackParser, NumbersOfContent) {
  // Text without a leading number reads as 0 and succeeds, and "0x10" stops at the x. What fails
  // is a value that does not fit an int, such as 2147483648, one above the largest.
  const struct {
    const char* text;
    bool ok;
    int value;
  } integers[] = {{"\n-12\n", true, -12},
                  {"+7", true, 7},
                  {"abc", true, 0},
                  {"0x10", true, 0},
                  {"2147483647", true, 2147483647},
                  {"2147483648", false, 0},
                  {"-2147483648", true, -2147483647 - 1},
                  {"99999999999999999999", false, 0}};
  for (const auto& c : integers) {
    int v = 0;
    EXPECT_EQ(c.ok, scanbed::ReadContentInteger(c.text, v)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.value, v) << c.text;
    }
  }
  int m = 0;
  EXPECT_TRUE(scanbed::ReadContentMagnitude(" -12", m));
  EXPECT_EQ(12, m);
  // The sign is dropped, and 2147483648 has no place in an int, so this text is refused here
  // although ReadContentInteger accepts it.
  EXPECT_FALSE(scanbed::ReadContentMagnitude("-2147483648", m));

  const struct {
    const char* text;
    bool ok;
    double value;
  } reals[] = {{" 0.2500", true, 0.25}, {"-0.5", true, -0.5}, {"1e3", true, 1000}, {"x", true, 0},
               {"inf", false, 0},       {"nan", false, 0},    {"1e999", false, 0}};
  for (const auto& c : reals) {
    double v = 0;
    EXPECT_EQ(c.ok, scanbed::ReadContentReal(c.text, v)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.value, v) << c.text;
    }
  }
}

}  // namespace
