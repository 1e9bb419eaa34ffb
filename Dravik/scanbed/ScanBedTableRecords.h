// The records of the table finder: one measure per grid line of a table
// candidate, and the summaries of its ruling lines and text peaks that the
// table decision weighs, one of each per direction.
#pragma once

// One grid line (a row or a column) of a table candidate.
struct TABLE_DATA_ARRAY {
  int pixelCount = 0;      // candidate pixels the line crosses (pad pixels not clear)
  int dataPixelCount = 0;  // of those, ink pixels
  double dataFraction = 0.0;  // dataPixelCount / pixelCount, 0 when nothing is crossed
  int longestRun = 0;         // longest counted run of ink along the line
  int longestRunStart = 0;    // where along the line it starts
  int runCount = 0;           // ink runs counted along the line
  int shortestRun = 0;        // shortest counted run; starts at the other direction's line count
  int pairRun = 0;            // longest run of this line's ink joined with the next line's
};

// Labels of the grid lines.
constexpr int kTablePlainLine = 0;
constexpr int kTableRuleLine = 1;      // part of a ruling line
constexpr int kTableDenseLine = 2;     // nearly as full as a rule, but no rule
constexpr int kTableModerateLine = 3;  // clearly fuller than the emptiest lines

// The ruling lines of one direction.
struct TableRuleStatistics {
  int ruleCount = 0;       // runs of rule lines
  int thickestRule = 0;    // the longest run
  int ruleLines = 0;       // lines in all runs
  int thinRuleLines = 0;   // lines in runs no longer than the thin rule size
  int thinRuleCount = 0;   // such runs
  int thinRulePixels = 0;  // ink on their lines
};

// The text peaks of one direction's projection once the rules are scrubbed.
struct TablePeakStatistics {
  int peakCount = 0;
  int widthSum = 0;  // lines covered by the peaks
  int peakData = 0;  // ink inside them
  int widest = 0;
  int narrowest = 0;
  int meanWidth = 0;
  int widthDeviation = 0;
  int similarCount = 0;  // the most peaks whose widths agree
  int narrowestGap = 0;
  int meanGap = 0;
};

// A band of the bed framed by rules that run along its text lines: a rule
// at each end and any between, all of one span. Coordinates are those of
// the deskewed grid at `skew`: u = x + t·y, v = y - t·x with t = tan(skew);
// rows bands have their rules along u, columns bands along v.
struct TableBand {
  bool alongColumns = false;
  double skew = 0.0;
  double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
  int ruleCount = 0;
};
