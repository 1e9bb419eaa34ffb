#include <gtest/gtest.h>

#include <vector>

#include "Dravik/mapkit/TextLineVotes.h"

namespace {

using mapkit::kTextLineComparisons;

// `lines` voting lines of weight 10 each, of which `lessAbove` have less
// ink above their cores than below in every comparison; with `ties` the
// others have as much above as below.
mapkit::TextLineVote Vote(int lines, int lessAbove, bool ties = false) {
  mapkit::TextLineVote v;
  float low[kTextLineComparisons], high[kTextLineComparisons];
  for (int k = 0; k < kTextLineComparisons; ++k) low[k] = 0.1f, high[k] = 0.5f;
  for (int i = 0; i < lines; ++i)
    if (i < lessAbove)
      v.Add(10, low, high);
    else
      v.Add(10, high, ties ? high : low);
  return v;
}

// Lines of weight 10: `below` with less ink above their cores than below
// in every comparison, `above` with more, `even` with as much.
mapkit::TextLineVote Mixed(int below, int above, int even) {
  mapkit::TextLineVote v;
  float low[kTextLineComparisons], high[kTextLineComparisons];
  for (int k = 0; k < kTextLineComparisons; ++k) low[k] = 0.1f, high[k] = 0.5f;
  for (int i = 0; i < below; ++i) v.Add(10, low, high);
  for (int i = 0; i < above; ++i) v.Add(10, high, low);
  for (int i = 0; i < even; ++i) v.Add(10, high, high);
  return v;
}

// An even comparison is evidence for neither side: lines with as much ink
// on both sides of their cores do not vote for the page as taken.
// For lines down the page neither quarter turn is likelier, so where the
// margins leave the vote open the lean of the lines and their weight
// decides; only an even vote leaves the page at 90.
TEST(TextLineVotes, EvenLinesAndTheLeanOfLinesDownThePage) {
  struct Case {
    const char* name;
    int below, above, even, orientation, expected;
    bool sharesAtEveryOrientation;
  } cases[] = {
      // 9 of 20 lines lean below and the other 11 are even: counted as
      // leaning above, the even ones kept the page as it was.
      {"9 below, 11 even at 0", 9, 0, 11, 0, 180, true},
      {"9 below, 11 even at 90", 9, 0, 11, 90, 270, false},
      {"9 above, 11 even at 0", 0, 9, 11, 0, 0, true},
      // 56 of 100 below, 44 above: within every margin (26 lines, a share
      // of 0.2), but leaning below.
      {"56 below, 44 above at 90", 56, 44, 0, 90, 270, false},
      {"56 below, 44 above at 90, shares always", 56, 44, 0, 90, 270, true},
      {"44 below, 56 above at 90", 44, 56, 0, 90, 90, false},
      {"53 below, 47 above at 90", 53, 47, 0, 90, 270, false},
      // An even vote leaves the page as taken.
      {"50 below, 50 above at 90", 50, 50, 0, 90, 90, false},
      // A page of lines across keeps the head start of the page as taken.
      {"56 below, 44 above at 0", 56, 44, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mapkit::DecideTextLineOrientation(Mixed(c.below, c.above, c.even), c.orientation,
                                                c.sharesAtEveryOrientation),
              c.expected);
  }
}

// Rows are held top row first and columns left column first, so "below"
// is the lower rows (the right columns for lines down the page). Upright
// Latin type has more ink above its x-height than below it: clearly more
// ink below turns the page half round, more ink above leaves it.
TEST(TextLineVotes, OrientationDecision) {
  struct Case {
    const char* name;
    int lines, lessAbove;
    bool ties;
    int orientation, expected;
    bool sharesAtEveryOrientation = false;
  } cases[] = {
      {"no voting line", 0, 0, false, 0, 0},
      {"no voting line, 90", 0, 0, false, 90, 90},
      {"more below (D 2) turns 0 to 180", 20, 20, false, 0, 180},
      {"more below (D 2) turns 90 to 270", 20, 20, false, 90, 270},
      {"more above (U 2) leaves 0 at 0", 20, 0, false, 0, 0},
      {"more above (U 2) leaves 90 at 90", 20, 0, false, 90, 90},
      // 13 of 20: within the margins, but at 90 the shares decide.
      {"a lean below at 0", 20, 13, false, 0, 0},
      {"a lean below at 90", 20, 13, false, 90, 270},
      // With the shares taken at every orientation they decide at 0 too;
      // a lean above leaves the page, and 90 is decided as before.
      {"a lean below at 0, shares always", 20, 13, false, 0, 180, true},
      {"a lean above at 0, shares always", 20, 7, false, 0, 0, true},
      {"a lean below at 90, shares always", 20, 13, false, 90, 270, true},
      {"ties at 0, shares always", 20, 0, true, 0, 0, true},
      // Equal ink on both sides is no evidence of a page on its head.
      {"ties at 0", 20, 0, true, 0, 0},
      {"ties at 90", 20, 0, true, 90, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mapkit::DecideTextLineOrientation(Vote(c.lines, c.lessAbove, c.ties), c.orientation,
                                                c.sharesAtEveryOrientation),
              c.expected);
  }
}

TEST(TextLineVotes, LineRunsAndCores) {
  // 0 outside, 1 light, 2 dark: the longest in-region stretch is the second.
  const std::vector<unsigned char> states = {1, 2, 0, 2, 2, 1, 1, 1, 2, 0, 1};
  mapkit::LineRuns runs;
  mapkit::MeasureLineRuns(states.data(), static_cast<int>(states.size()), 6, runs);
  EXPECT_TRUE(runs.valid);
  EXPECT_EQ(runs.length, 6);
  EXPECT_EQ(runs.dark, 3);
  EXPECT_EQ(runs.longestDark, 2);
  EXPECT_EQ(runs.longestLight, 3);
  EXPECT_EQ(runs.changes, 2);
  mapkit::MeasureLineRuns(states.data(), static_cast<int>(states.size()), 7, runs);
  EXPECT_FALSE(runs.valid);
  EXPECT_EQ(runs.dark, 0);

  // A line with a faint top, a core and a fainter bottom.
  const std::vector<float> pct = {0.1f, 0.2f, 0.6f, 0.7f, 0.65f, 0.3f, 0.05f};
  mapkit::TextLineCores c;
  mapkit::FindTextLineCores([&](int i) { return pct[static_cast<std::size_t>(i)]; }, 0, 7, c);
  EXPECT_FLOAT_EQ(c.peak, 0.7f);
  EXPECT_EQ(c.peakLine, 3);
  EXPECT_EQ(c.core40Start, 2);  // 0.4 x 0.7 = 0.28
  EXPECT_EQ(c.core40End, 6);
  EXPECT_EQ(c.core60Start, 2);  // 0.42
  EXPECT_EQ(c.core60End, 5);
  EXPECT_EQ(c.riseLine, 2);     // +0.4
  EXPECT_EQ(c.fallLine, 5);     // 0.65 -> 0.3
  EXPECT_EQ(c.ratioRiseLine, 2);  // 0.6 / 0.2 = 3
  EXPECT_EQ(c.ratioFallLine, 6);  // 0.3 / 0.05 = 6
}

}  // namespace
