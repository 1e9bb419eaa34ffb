#include "Dravik/mapkit/TextLineVotes.h"

#include <cmath>

namespace mapkit {

void MeasureLineRuns(const unsigned char* states, int n, int minLength, LineRuns& runs) {
  runs = LineRuns{};
  int best = 0, bestStart = 0;
  for (int i = 0; i < n;) {
    if (states[i] == 0) {
      ++i;
      continue;
    }
    const int from = i;
    while (i < n && states[i] != 0) ++i;
    if (i - from > best) best = i - from, bestStart = from;
  }
  if (best < minLength || best < 1) return;
  runs.valid = true;
  runs.length = best;
  int count = 0;
  for (int i = bestStart; i < bestStart + best;) {
    const unsigned char state = states[i];
    const int from = i;
    while (i < bestStart + best && states[i] == state) ++i;
    const int run = i - from;
    ++count;
    if (state == 2) {
      runs.dark += run;
      if (run > runs.longestDark) runs.longestDark = run;
    } else if (run > runs.longestLight) {
      runs.longestLight = run;
    }
  }
  runs.changes = count - 1;
}

int DecideTextLineOrientation(const TextLineVote& vote, int orientation, bool sharesAtEveryOrientation) {
  long long countSum = 0, weightSum = 0, aboveSum = 0, aboveWeightSum = 0;
  for (int k = 0; k < kTextLineComparisons; ++k) {
    countSum += vote.counts[k], weightSum += vote.weights[k];
    aboveSum += vote.aboveCounts[k], aboveWeightSum += vote.aboveWeights[k];
  }
  // below (above): the mean count (weight) of lines with more ink below
  // (above) the core; even comparisons count on neither side.
  const float n = static_cast<float>(vote.lines), w = static_cast<float>(vote.weight);
  const float below = static_cast<float>(countSum) / kTextLineComparisons;
  const float above = static_cast<float>(aboveSum) / kTextLineComparisons;
  const float belowW = static_cast<float>(weightSum) / kTextLineComparisons;
  const float aboveW = static_cast<float>(aboveWeightSum) / kTextLineComparisons;
  const float fBelow = n < 1.0f ? 0.5f : below / n, fAbove = n < 1.0f ? 0.5f : above / n;
  const float fBelowW = w < 1.0f ? 0.5f : belowW / w, fAboveW = w < 1.0f ? 0.5f : aboveW / w;
  const int margin = 2 * (vote.lines / 10) + 6;
  const float marginW = vote.lines == 0 ? static_cast<float>(margin) : static_cast<float>(margin) * w / n;
  int down = 0, up = 0;
  if (std::fabs(above - below) >= static_cast<float>(margin)) {
    if (below > above)
      down = 1;
    else
      up = 1;
  }
  if (std::fabs(aboveW - belowW) >= marginW) ++(belowW <= aboveW ? up : down);
  if ((orientation == 90 || sharesAtEveryOrientation) && down < 2 && up < 2 && vote.lines > 5) {
    const float v = std::fmax(0.4f - 0.01f * n, 0.2f);
    if (std::fabs(fAbove - fBelow) >= v) ++(below <= above ? up : down);
    if (std::fabs(fAboveW - fBelowW) >= v) ++(belowW <= aboveW ? up : down);
  }
  if (down > 0 || up > 0) {
    const float e = std::fabs(fAboveW - fBelowW) - std::fabs(fAbove - fBelow);
    if (belowW > aboveW && e >= 0.00001f) ++down;
    if (belowW < aboveW && e >= 0.00001f) ++up;
  }
  // Lines down the page give neither quarter turn a head start, so where
  // the vote leaves them open the side both the lines and their weight
  // lean to decides.
  if (orientation == 90 && down < 2 && up < 2 && below > above && belowW > aboveW) down = 2;
  // Rows and columns are held from the top and the left: a line's "below"
  // (after) side is its lower rows, or for lines down the page its right
  // columns. Latin type carries more ink over its x-height (capitals,
  // ascenders, dots) than under it, so a page that reads the way it was
  // taken votes "above"; clearly more ink below means it lies the other way
  // round, half a turn from what was taken (0 to 180, 90 to 270).
  if (down >= 2) orientation = orientation == 0 ? 180 : 270;
  return orientation;
}

}  // namespace mapkit
