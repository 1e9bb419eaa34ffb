// The records of the upside-down and large-text test: one per projection
// line through a text region, and one per group of lines (a text line)
// with the ink above and below each of its four cores.
#pragma once

#include <cstdint>

// Every field is 0 for a line whose longest in-region run is below 25
// positions.
struct SBPROJECTION_LINE_PROGENY {
  uint8_t valid;
  int runLength;
  int darkCount;
  int longestDarkRun;
  int longestLightRun;
  int runChanges;
  float pctBlackPixels;
  float changesPerInch;
};

// Lines first ... end - 1. Each core is a line range [start, end); above
// it lie lines first ... start - 1, below it lines end ... end - 1 of the
// group. groupClass: 0 fewer than 6 lines, 1 no deep dip in the middle
// third, 2 a dip below 0.35 of the peak there.
struct SBTEXT_LINE_GROUP {
  int first, end;
  float peak;
  int core40Start, core40End;
  float above40, below40, changesAbove40, changesBelow40, maxChangesAbove40, maxChangesBelow40;
  int core60Start, core60End;
  float above60, below60, changesAbove60, changesBelow60, maxChangesAbove60, maxChangesBelow60;
  int riseLine, fallLine;
  float aboveRise, belowFall, changesAboveRise, changesBelowFall, maxChangesAboveRise, maxChangesBelowFall;
  int ratioRiseLine, ratioFallLine;
  float aboveRatio, belowRatio, changesAboveRatio, changesBelowRatio, maxChangesAboveRatio, maxChangesBelowRatio;
  int lineCount;
  uint8_t groupClass;
  int peakLineLength;
};
