// Phase 4 of the scan-bed analysis: the final region types and shapes.
#include "Dravik/scanbed/ScanBedAnalysis.h"

// Typing and shaping the regions is not built yet: the regions stay as the
// earlier phases left them.
int ScanBedAnalysis::Regionalization() { return status = 0; }
