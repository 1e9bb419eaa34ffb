// The text-row profile of the upside-down test: one record per projection
// line through a text region (the longest run of region pixels along it and
// the black ink on that run), the rows those lines form at a black level,
// and each row described by where its body, core and edges lie and how much
// ink and how many ink changes lie before and after each of them. All
// measures are single precision.
#pragma once

// One projection line; every field is 0 for a line that is left out (its
// longest run of region pixels is below 25 pixels).
struct PROJECTION_LINE_PROGENY {
  bool valid;
  int span;
  int nblackpixels;
  int longestblackrun;
  int longestwhiterun;
  int ntransitions;
  float pctblackpixels;
  float transitionsperinch;
};

// Sums of the black shares and of the changes per inch, and the largest
// changes per inch, over the lines of a row before a split and after it.
struct ProgenySplitSides {
  float beforeSum, afterSum;
  float beforeTransitions, afterTransitions;
  float beforeMaximum, afterMaximum;
};

enum ProgenySplit { kBodySplit = 0, kCoreSplit = 1, kEdgeSplit = 2, kSharpEdgeSplit = 3, kProgenySplits = 4 };
enum ProgenyRowClass : unsigned char { kShortRow = 0, kCleanRow = 1, kSplitRow = 2 };

// One row of lines [start, end). The splits are line ranges [first, end)
// inside it; `width` is the span of the row's peak line.
struct ProgenyTextRow {
  int start, end;
  float peak;
  int bodyStart, bodyEnd;
  int coreStart, coreEnd;
  int edgeStart, edgeEnd;
  int sharpEdgeStart, sharpEdgeEnd;
  ProgenySplitSides sides[kProgenySplits];
  int length;
  unsigned char rowClass;
  int width;
};

// The rows of a row shorter than this are too few to judge.
constexpr int kProgenyMinRowLines = 6;
// A row whose middle third keeps this share of its peak is one row of text.
constexpr float kProgenyCleanMiddleThird = 0.35f;

// The smallest black share of the middle third of lines [from, to) over the
// largest share of them all: 0 when the range holds no middle third or no
// ink.
float ProgenyMinRatioOfPctBlackPixelsMiddleThird(PROJECTION_LINE_PROGENY* lines, int from, int to);

// `line` from the n pixel states along it (0 outside the region, 1 a
// region pixel, 2 a black region pixel) at `resolution` pixels an inch.
void FillProgenyLine(const unsigned char* states, int n, int resolution, PROJECTION_LINE_PROGENY& line);

// The maximal runs of lines whose black share is at least `level`: their
// number, and whether every run longer than 5 lines has a clean middle
// third.
int CountProgenyRows(PROJECTION_LINE_PROGENY* lines, int n, float level, bool& clean);

// Rows at `level` into rows[0 ... capacity - 1], each described in full.
// Returns the number of rows met (more than capacity when they do not fit).
int FillProgenyRows(PROJECTION_LINE_PROGENY* lines, int n, float level, ProgenyTextRow* rows, int capacity);

// The record of row [start, end) of `lines`, its class included.
void DescribeProgenyRow(PROJECTION_LINE_PROGENY* lines, int start, int end, ProgenyTextRow& row);
