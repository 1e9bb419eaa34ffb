// PLACEHOLDER: the region-specific variables of the regionalization phase
// (indices, background tree, Z-orders, page mark, histograms, colour) are
// not built yet; the regions keep what the earlier steps gave them.
#include "Dravik/scanbed/ScanBedAnalysis.h"

int ScanBedAnalysis::AssignRegionSpecificVariables() { return status = 0; }
