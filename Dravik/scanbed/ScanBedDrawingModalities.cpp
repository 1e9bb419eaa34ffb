// The black-and-white modality of drawing regions and the clean-up of edge rules.
#include "Dravik/scanbed/ScanBedAnalysis.h"

// Not built yet: the regions stay as they are.
int ScanBedAnalysis::AssignDrawingRegionModalities() { return 0; }
