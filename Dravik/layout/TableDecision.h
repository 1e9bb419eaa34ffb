// The parts of the table test that work on profile counts alone: the ruling
// lines of a profile, and the verdict the rule and text-line counts, text
// shares and line regularity give before the perpendicular profile is
// examined.
#pragma once

#include "Dravik/layout/ZudevoduvAnalysis.h"

namespace layout {

// Profile line labels of the table test.
constexpr int kTablePlainLine = 0;
constexpr int kTableTextLine = 1;
constexpr int kTableRuleLine = 2;

// Labels the ruling lines of a profile and their border lines 2 (the rest
// 0) and returns how many rules it found: a run of nearly black lines at
// most `maximumRule` long, or a line of 0.7 black between clear lines
// together with the line after it.
int LabelRulingLines(const ZUDEVODUV_PROJ* profile, int n, int maximumRule, int* labels);

// What one profile of a candidate gave.
struct TableProfileCounts {
  int rules = 0;
  int textLines = 0;
  int shortest = 0;  // the shortest text line (the profile length when none)
  int longest = 0;
  double share = 0.0;  // of the black pixels, the share on text lines
};

enum class TableVerdict { kNotTable, kRowsAcross, kColumnsAcross };

// The verdict of the counts: not a table, or which profile runs across the
// dominant direction and decides.
TableVerdict DecideTableFromCounts(const TableProfileCounts& rows, const TableProfileCounts& columns);

// The table probability of a region found to be a table.
double TableProbability(const TableProfileCounts& rows, const TableProfileCounts& columns);

}  // namespace layout
