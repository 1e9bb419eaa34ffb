// The arithmetic both region-finding analyses use to tell whether a page
// of text lies upside down: the runs along one projection line through a
// text region, the cores of a text line's profile of black shares, and the
// vote over all text lines on which side of their cores more ink lies.
#pragma once

namespace mapkit {

// The runs of one projection line: the longest stretch of region positions
// (the first of equally long ones), cut into runs of dark and light
// positions. `valid` is false, and every count 0, below `minLength`.
struct LineRuns {
  bool valid;
  int length, dark, longestDark, longestLight, changes;
};

// From the n position states (0 outside the region, 1 light, 2 dark).
void MeasureLineRuns(const unsigned char* states, int n, int minLength, LineRuns& runs);

// The cores of the text line of projection lines first ... end - 1, as
// line ranges [start, end): the 40 % core about the peak line, the 60 %
// span, the steepest rise to the steepest fall, and the sharpest relative
// rise and fall near those.
struct TextLineCores {
  float peak;
  int peakLine;
  int core40Start, core40End;
  int core60Start, core60End;
  int riseLine, fallLine;
  int ratioRiseLine, ratioFallLine;
};

// pct(i) is the black share of line i. Outside the line the share counts
// as 0 for the edges and as 0.01 for the relative edges; ties go to the
// earliest rise and the latest fall.
template <typename Pct>
void FindTextLineCores(Pct pct, int first, int end, TextLineCores& c) {
  c = TextLineCores{};
  c.peakLine = first;
  for (int i = first; i < end; ++i)
    if (pct(i) > c.peak) c.peak = pct(i), c.peakLine = i;

  const float level40 = 0.4f * c.peak;
  c.core40Start = c.peakLine;
  while (c.core40Start - 1 >= first && pct(c.core40Start - 1) >= level40) --c.core40Start;
  c.core40End = c.peakLine + 1;
  while (c.core40End < end && pct(c.core40End) >= level40) ++c.core40End;

  const float level60 = 0.6f * c.peak;
  c.core60Start = c.core60End = first;
  bool in = false;
  for (int i = first; i < end; ++i)
    if (pct(i) >= level60) {
      if (!in) c.core60Start = i, in = true;
      c.core60End = i + 1;
    }

  auto share = [&](int i, float outside) { return i < first || i >= end ? outside : pct(i); };
  float rise = 0.0f, fall = 0.0f;
  c.riseLine = first;
  int fallAt = -1;
  for (int i = first; i < end; ++i) {
    const float up = pct(i) - share(i - 1, 0.0f);
    if (up > rise) rise = up, c.riseLine = i;
    const float down = pct(i) - share(i + 1, 0.0f);
    if (down > 0.0f && down >= fall) fall = down, fallAt = i;
  }
  c.fallLine = fallAt < 0 ? end : fallAt + 1;

  const float sharp = 0.3f * c.peak;
  float ratio = 0.0f;
  c.ratioRiseLine = c.riseLine;
  const int riseFrom = c.riseLine - 2 < first ? first : c.riseLine - 2;
  const int riseTo = c.riseLine + 3 < end ? c.riseLine + 3 : end;
  for (int i = riseFrom; i < riseTo; ++i) {
    if (!(pct(i) > sharp)) continue;
    const float r = pct(i) / share(i - 1, 0.01f);
    if (r > ratio) ratio = r, c.ratioRiseLine = i;
  }
  ratio = 0.0f;
  c.ratioFallLine = c.fallLine;
  const int fallFrom = (c.fallLine + 2 < end ? c.fallLine + 2 : end) - 1;
  const int fallTo = c.fallLine - 3 > first ? c.fallLine - 3 : first;
  for (int i = fallFrom; i >= fallTo; --i) {
    if (!(pct(i) > sharp)) continue;
    const float r = pct(i) / share(i + 1, 0.01f);
    if (r > ratio) ratio = r, c.ratioFallLine = i + 1;
  }
}

// The twelve comparisons of a text line: for each of the four cores, the
// sum of the black shares, the sum of the changes per inch and the largest
// changes per inch of the lines above it against those below it.
inline constexpr int kTextLineComparisons = 12;

// The tallies over the voting text lines: their number and weight, and per
// comparison how many lines (and how much weight) had less above their core
// than below it, and how many had more. A comparison that comes out even
// is evidence for neither side.
struct TextLineVote {
  int lines = 0;
  long long weight = 0;
  int counts[kTextLineComparisons] = {};
  long long weights[kTextLineComparisons] = {};
  int aboveCounts[kTextLineComparisons] = {};
  long long aboveWeights[kTextLineComparisons] = {};
  // One text line of weight w with its twelve above and below values.
  void Add(long long w, const float above[kTextLineComparisons], const float below[kTextLineComparisons]) {
    ++lines;
    weight += w;
    for (int k = 0; k < kTextLineComparisons; ++k)
      if (above[k] < below[k]) ++counts[k], weights[k] += w;
      else if (above[k] > below[k]) ++aboveCounts[k], aboveWeights[k] += w;
  }
};

// The page orientation after the vote: when the lines below (after) the
// cores clearly weigh more, the text stands on its head and the page turns
// half round, 0 to 180 and 90 to 270; otherwise it stays. No voting line
// leaves it as it was. Where the counts of lines stay within their margin
// (two lines a ten and six, out of reach for a page of a few dozen long
// lines), the shares of the lines and of their weight decide at 90, and
// with `sharesAtEveryOrientation` at 0 as well. At 90, a vote still open
// goes the way the lines and their weight both lean.
int DecideTextLineOrientation(const TextLineVote& vote, int orientation, bool sharesAtEveryOrientation = false);

}  // namespace mapkit
