// Phase 3 of the scan-bed analysis: the classification of the regions.
#include "Dravik/scanbed/ScanBedAnalysis.h"

// The type finders are not built yet: the regions keep their probabilities.
int ScanBedAnalysis::PerformClassification() { return status = 0; }
