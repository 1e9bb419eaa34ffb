/*
 * Checks that colours turn into "#RRGGBB" or "#RRGGBBAA" text and back, and that a rounded
 * rectangle becomes the expected path. Expected channels are written as 255ths, so they compare
 * exactly.
 */
#include "framework/support/ZQColor.h"

#include <gtest/gtest.h>

#include "framework/support/ZQBezierPath.h"

namespace {

TEST(ColorStrings, WritesUpperCaseWithAlphaOnlyWhenNotOpaque) {
  struct Case {
    ZQColor color;
    const char* text;
  };
  // Channels are clamped and then rounded: 0.5 * 255 = 127.5 gives 80, 2 gives FF and -1 gives 00.
  const Case cases[] = {
      {{1, 0, 0, 1}, "#FF0000"},
      {{0, 0, 0, 0.5}, "#00000080"},
      {{0.2, 0.4, 0.6, 1}, "#336699"},
      {{0, 0, 0, 0}, "#00000000"},
      {{2, -1, 0.5, 1}, "#FF0080"},
  };
  for (const auto& c : cases) EXPECT_EQ(NSStringFromColor(c.color), c.text);
  EXPECT_FALSE(NSStringFromColor(std::nullopt));
}

TEST(ColorStrings, ReadsThreeOrFourFieldsInEitherCase) {
  struct Case {
    std::optional<std::string> text;
    std::optional<ZQColor> color;
  };
  const Case cases[] = {
      {"#FF0000", ZQColor{1, 0, 0, 1}},
      {"#ff000080", ZQColor{1, 0, 0, 128 / 255.0}},
      {"#00ff00ccJUNK", ZQColor{0, 1, 0, 204 / 255.0}},
      {"#00ff00cc11", ZQColor{0, 1, 0, 204 / 255.0}},
      {"#F00", std::nullopt},  // fields take two digits where they can: "F0", "0"
      {"#F0000", ZQColor{240 / 255.0, 0, 0, 1}},
      {"#FF00", std::nullopt},
      {"#FF00zz", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"FF0000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NSColorFromString(c.text), c.color) << c.text.value_or("(none)");
  // Upper-case text survives the round trip unchanged, since the writer uses that form.
  for (const char* s : {"#FF0000", "#12345678", "#ABCDEF"})
    EXPECT_EQ(NSStringFromColor(NSColorFromString(std::string(s))), s);
}

TEST(RoundedRect, RadiusIsCappedAtHalfTheSmallerSideAndThePathIsMoved) {
  // Half of the height 16 caps the radius 20 at 8. The path starts halfway up the left side, at y
  // = 20 + 8 = 28, which is already where the first corner begins, so the first line has no
  // length.
  auto path = bezierPathWithRoundedRect(ZQRect(10, 20, 30, 16), 20);
  ASSERT_EQ(path.elements.size(), 10u);
  const ZQPathElement expected[] = {
      {ZQPathElement::Kind::Move, {10, 28}},
      {ZQPathElement::Kind::Line, {10, 28}},
      {ZQPathElement::Kind::Arc, {18, 28}, 8, 180, 90, true},
      {ZQPathElement::Kind::Line, {32, 36}},
      {ZQPathElement::Kind::Arc, {32, 28}, 8, 90, 0, true},
      {ZQPathElement::Kind::Line, {40, 28}},
      {ZQPathElement::Kind::Arc, {32, 28}, 8, 0, 270, true},
      {ZQPathElement::Kind::Line, {18, 20}},
      {ZQPathElement::Kind::Arc, {18, 28}, 8, 270, 180, true},
      {ZQPathElement::Kind::Close, {}},
  };
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(path.elements[i], expected[i]) << i;
  EXPECT_EQ(bezierPathWithRoundedRect(ZQRect(0, 0, 30, 40), 6).elements[2].radius, 6);
  // A negative radius counts as 0 and gives square corners.
  EXPECT_EQ(bezierPathWithRoundedRect(ZQRect(0, 0, 30, 40), -6).elements[2].radius, 0);
}

}  // namespace
