// Text regions taking their rotated bounding rectangles where that is free.
#include "Dravik/scanbed/ScanBedAnalysis.h"

// Not built yet: the regions stay as they are.
int ScanBedAnalysis::RectangularizeAppropriateTextRegions() { return 0; }
