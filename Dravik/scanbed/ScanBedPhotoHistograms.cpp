// Clean histograms of photo and colour drawing regions.
#include "Dravik/scanbed/ScanBedAnalysis.h"

// Not built yet: the regions stay as they are.
int ScanBedAnalysis::RecreateHistogramsForPhotos() { return 0; }
