// INTERIM: stand-ins for the solid and non-solid clustering of primitives,
// which are built on their own branch. They leave the primitives as
// generation made them; this file and its declarations go when the real
// steps land.
#include "Dravik/scanbed/ScanBedAnalysis.h"

int ScanBedAnalysis::GenerateSolidClusteredRegions() { return status = 0; }
int ScanBedAnalysis::GenerateNonsolidClusteredRegions() { return status = 0; }
