// Colour detection over every region.
#include "Dravik/scanbed/ScanBedAnalysis.h"

// Not built yet: the regions stay as they are.
int ScanBedAnalysis::ColorDetectionAndAssignment() { return 0; }
