// Small regions lying mostly on larger ones become junk.
#include "Dravik/scanbed/ScanBedAnalysis.h"

// Not built yet: the regions stay as they are.
int ScanBedAnalysis::DetermineJunkRegionsViaAssociationWithLargerRegions() { return 0; }
