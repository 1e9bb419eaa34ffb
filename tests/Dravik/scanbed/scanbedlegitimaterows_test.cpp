/*
 * Checks the row decision of ScanBedAnalysis in its two situations: a starting row with
 * neighbours, and a row standing alone. Grouped cases go through one helper that splits a
 * bottom-to-top list around the starting row into the lines above and below it, then returns the
 * verdict. Lone rows have no neighbour arrays, so their verdict comes from the pixel profile
 * filled in beforehand. A last check makes allocations fail during the lone-row decision.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/LabelPads.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
constexpr auto Row = dravik_test::StripRecord;

// The decision over horizontal rows given bottom to top as [ystart, yend);
// `startIndex` is the starting row, those before it the below lines.
bool Decide(const std::vector<std::pair<int, int>>& rows, int startIndex) {
  ScanBedAnalysis a;
  // The starting row belongs to neither side. With seven rows and startIndex 3, three lie below
  // and three above.
  const int nB = startIndex, nA = static_cast<int>(rows.size()) - startIndex - 1;
  DIRECTIONAL_STATUS row = Row(0, 0, 100, rows[startIndex].first, rows[startIndex].second);
  // At least one element is allocated even for an empty side, and the destroy calls below must be
  // given the same length.
  DIRECTIONAL_STATUS* above = CreateDirectionalStatusArray(std::max(nA, 1), 0, true);
  DIRECTIONAL_STATUS* below = CreateDirectionalStatusArray(std::max(nB, 1), 0, true);
  for (int i = 0; i < nA; ++i) above[i] = Row(0, 0, 100, rows[startIndex + 1 + i].first, rows[startIndex + 1 + i].second);
  // Both arrays run outward from the starting row, so the lower rows are copied in reverse: with
  // startIndex 3, below[0] is rows[2] and below[2] is rows[0].
  for (int i = 0; i < nB; ++i) below[i] = Row(0, 0, 100, rows[startIndex - 1 - i].first, rows[startIndex - 1 - i].second);
  int a1 = nA, b1 = nB, total = -5;
  bool decision = false;
  // EXPECT lets the function go on after a failure, so both arrays are still destroyed; ASSERT
  // would not compile in a function that returns a value.
  EXPECT_EQ(a.DetermineLegitimateRowStatisticsAndDecision(&row, above, below, a1, b1, total, decision, 100, 200), 0);
  EXPECT_EQ(total, -5);  // not read, not written
  DestroyDirectionalStatusArray(above, std::max(nA, 1));
  DestroyDirectionalStatusArray(below, std::max(nB, 1));
  return decision;
}

// n rows 10 thick at a pitch of 20, one of them `thin` thick instead.
std::vector<std::pair<int, int>> Block(int n, int thinIndex = -1, int thin = 10) {
  std::vector<std::pair<int, int>> rows;
  // The pitch stays 20, so a thin row also widens the gap above it: Block(7, 3, 2) has row 3 at
  // [60, 62) and a gap of 18 before row 4 at 80.
  for (int i = 0; i < n; ++i) rows.push_back({20 * i, 20 * i + (i == thinIndex ? thin : 10)});
  return rows;
}

TEST(ScanBedLegitimateRows, BlocksOfLikeRowsAtARegularPitch) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> rows;
    int start;
    bool decision;
  };
  // Tolerances grow with the number of rows. Spreads are taken against the larger value, so gaps
  // 10 and 5 give (10 - 5) / 10 = 50 %, which three rows still pass.
  const std::vector<Case> cases = {
      {"two rows with a gap", {{0, 10}, {14, 24}}, 0, true},
      {"two rows touching", {{0, 10}, {10, 20}}, 1, false},
      {"two overlapping rows", {{0, 10}, {8, 18}}, 0, true},
      {"two rows of unlike thickness", {{0, 10}, {14, 21}}, 0, false},
      {"three like rows", Block(3), 1, true},
      {"three rows, one 20 % thinner", Block(3, 2, 8), 1, true},
      {"three rows, one 30 % thinner", Block(3, 2, 7), 1, false},
      {"three rows, gaps 10 and 5 (50 %)", {{0, 10}, {20, 30}, {35, 45}}, 1, true},
      {"three rows, gaps 10 and 4 (60 %)", {{0, 10}, {20, 30}, {34, 44}}, 1, false},
      {"seven rows, one 80 % thinner", Block(7, 3, 2), 3, true},
      {"seven rows, one 90 % thinner", Block(7, 3, 1), 3, false},
      {"three touching rows: gap spread 1.0 fails", {{0, 10}, {10, 20}, {20, 30}}, 1, false},
      {"four touching rows: gap spread 1.0 passes", {{0, 10}, {10, 20}, {20, 30}, {30, 40}}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decide(c.rows, c.start), c.decision);
  }
}

TEST(ScanBedLegitimateRows, LoneRowIsJudgedByItsProfile) {
  ScanBedAnalysis a;
  struct Case {
    const char* what;
    std::vector<int> pattern;
    int thickness;
    bool decision;
  };
  const std::vector<Case> cases = {
      {"a text-like profile", {2, 6, 0, 3, 7, 0, 2, 5, 0, 4}, 10, true},
      {"a rule: the same value everywhere", {5}, 10, false},
      {"too full", {10, 9, 10, 0, 10, 9}, 10, false},
      {"nothing at all", {0}, 10, false},
      {"thickness 0", {2, 6, 0, 3}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DIRECTIONAL_STATUS row = Row(0, 0, 100, 50, 50 + c.thickness);
    ASSERT_EQ(row.AllocateProfile(), 0);
    // Columns 10 to 89 repeat the pattern, so a one-element pattern gives a constant profile.
    for (int p = 10; p < 90; ++p) row.profile[p] = c.pattern[(p - 10) % c.pattern.size()];
    int nA = 0, nB = 0, total = 1;
    // Starting from the opposite of the expected verdict makes a decision that was never written
    // fail the test.
    bool decision = !c.decision;
    ASSERT_EQ(a.DetermineLegitimateRowStatisticsAndDecision(&row, nullptr, nullptr, nA, nB, total, decision, 100, 200),
              0);
    EXPECT_EQ(decision, c.decision);
  }
  DIRECTIONAL_STATUS row = Row(0, 0, 100, 50, 60);
  ASSERT_EQ(row.AllocateProfile(), 0);
  for (int p = 0; p < 100; ++p) row.profile[p] = p % 3 ? 4 : 0;
  int nA = 0, nB = 0, total = 1;
  bool decision = false;
  // Row and profile are allocated before this point, so the induced failures fall within the
  // decision call.
  EXPECT_EQ(FailEachAllocationInTurn([&](int) {
              return a.DetermineLegitimateRowStatisticsAndDecision(&row, nullptr, nullptr, nA, nB, total, decision,
                                                                   100, 200);
            }),
            2);
}

}  // namespace
