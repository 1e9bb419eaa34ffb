// Table regions taking in the headers that touch them.
#include "Dravik/scanbed/ScanBedAnalysis.h"

// Not built yet: the regions stay as they are.
int ScanBedAnalysis::MergeAssociatedTableHeadersWithTables() { return 0; }
