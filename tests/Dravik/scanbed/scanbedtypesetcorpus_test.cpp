// The scan-bed analysis on a fixed part of the typeset page corpus, judged
// class by class: every zone counts, whether or not a zone of its page
// passes on its own. Each configuration's class scores (IoU of all text,
// all photo and drawing, all table pixels against the pages' zones) and
// the pages read the right way up must reach the floors of its row, which
// lie a little under what the analysis gives today; raise them as it gets
// better.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/Dravik/scanbed/TypesetZoning.h"

namespace {

using dravik_test::CorpusConfiguration;
using dravik_test::CorpusScore;
using dravik_test::kPictureClass;
using dravik_test::kTableClass;
using dravik_test::kTextClass;
using dravik_test::PageLayout;
using dravik_test::ZonedPage;

struct CorpusCase {
  const char* name;
  CorpusConfiguration config;
  std::vector<std::uint32_t> seeds;
  double text, picture, table;  // floors of the class IoU
  int right;                    // floor of the pages read the right way up
};

const std::vector<CorpusCase>& Cases() {
  static const std::vector<CorpusCase> cases = {
      // The varied layout at the preview's resolution, in every turn,
      // skewed by up to 3 degrees either way.
      {"Varied75Upright", {PageLayout::Varied, 75, 0, 3.0, true}, {1, 2, 3, 4, 5, 6}, 0.91, 0.72, 0.93, 6},
      {"Varied75Turned90", {PageLayout::Varied, 75, 90, 3.0, true}, {7, 8, 9, 10, 11, 12}, 0.92, 0.69, 0.91, 6},
      {"Varied75Turned180", {PageLayout::Varied, 75, 180, 3.0, true}, {13, 14, 15, 16, 17, 18}, 0.70, 0.66, 0.72, 6},
      {"Varied75Turned270", {PageLayout::Varied, 75, 270, 3.0, true}, {19, 20, 21, 22, 23, 24}, 0.90, 0.67, 0.87, 6},
      // At 150 and 300 dpi.
      {"Varied300Upright", {PageLayout::Varied, 300, 0, 3.0, true}, {7, 12}, 0.87, 0.95, 0.93, 2},
      {"Varied150Upright", {PageLayout::Varied, 150, 0, 0.0, false}, {2, 5, 9, 14}, 0.93, 0.83, 0.91, 4},
      {"Varied150Turned90", {PageLayout::Varied, 150, 90, 3.0, true}, {3, 6, 11, 20}, 0.95, 0.81, 0.92, 4},
      {"Varied300Turned270", {PageLayout::Varied, 300, 270, 3.0, true}, {4, 17}, 0.87, 0.89, 0.94, 2},
      // The classic layout.
      {"Classic75HalfTurnSkewed", {PageLayout::Classic, 75, 180, 1.5, false}, {1, 2, 3, 4, 5, 6}, 0.92, 0.88, 0.75, 6},
      {"Classic150Turned90", {PageLayout::Classic, 150, 90, 0.0, false}, {7, 8, 9, 10}, 0.91, 0.86, 0.93, 3},
  };
  return cases;
}

class TypesetCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(TypesetCorpus, EveryClassReachesItsFloor) {
  const CorpusCase& c = GetParam();
  CorpusScore score;
  std::string pages;
  for (std::uint32_t seed : c.seeds) {
    const ZonedPage p(c.config.Spec(seed));
    ASSERT_EQ(p.result, 0) << p.Describe();
    CorpusScore one;
    one.Add(p);
    score.Add(p);
    pages += "  seed " + std::to_string(seed) + ": " + one.Line() + "\n";
  }
  const std::string what = c.config.Name() + ": " + score.Line() + "\n" + pages;
  std::printf("%s", what.c_str());
  EXPECT_GE(score.IoU(kTextClass), c.text) << what;
  EXPECT_GE(score.IoU(kPictureClass), c.picture) << what;
  EXPECT_GE(score.IoU(kTableClass), c.table) << what;
  EXPECT_GE(score.right, c.right) << what;
}

INSTANTIATE_TEST_SUITE_P(Configurations, TypesetCorpus, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<CorpusCase>& info) { return std::string(info.param.name); });

}  // namespace
