// Junk regions are hidden, or dropped where they lie on a root background.
#include "Dravik/scanbed/ScanBedAnalysis.h"

// Not built yet: the regions stay as they are.
int ScanBedAnalysis::HandleJunkRegions() { return 0; }
