// Narrow black strips along the border of a byte map (lid shadows, page
// edges): the classification of the black run at each border row and
// column, the decision which runs go, and their removal.
#pragma once

#include "Dravik/mapkit/MapLabels.h"

namespace mapkit {

// What happens to a run that is to go: Clear turns its pixels white; Toggle
// also turns the pixel ending it black, so that the band comes off the
// border without the content next to it losing its edge.
enum class EdgeStripAction { Clear, Toggle };

struct EdgeStripBorders {
  bool left = true;
  bool right = true;
  bool top = true;
  bool bottom = true;
};

// Runs of black pixels starting at the border, counted over at most `strip`
// pixels, are classified (0: shorter than `minimum`, 1: shorter than `strip`,
// 2: reaching `strip`) for every row (left and right border) and column (top
// and bottom) before anything changes; stretches of nonzero classes that
// touch neither end of a border are kept, those reaching a corner are
// decided run by run, and every run decided to go that ends within `strip`
// pixels gets `action`. Returns 0, or -1 when the classification arrays
// cannot be had (nothing changed). Width, height or strip below 1: 0 at once.
int RemoveNarrowRegionsAlongEdge(unsigned char* map, int width, int height, int strip, int minimum, MapLabels labels,
                                 EdgeStripAction action, EdgeStripBorders borders = {});

// The decision step on one classification array in place: entries become
// 3 (remove) or 4 (keep).
void DecideEdgeStripClasses(int* classes, int n, int strip);

}  // namespace mapkit
