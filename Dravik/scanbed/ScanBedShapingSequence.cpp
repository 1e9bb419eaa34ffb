// PLACEHOLDER: the shaping sequence of the regionalization phase (composite
// text, photo and text rectangles, rules, table headers, drawing
// modalities, junk, titles, text blocks and whitespace borders) is not
// built yet; the region list stays as the type choice left it.
#include "Dravik/scanbed/ScanBedAnalysis.h"

int ScanBedAnalysis::RegionalizationShapingSequence() { return status = 0; }
