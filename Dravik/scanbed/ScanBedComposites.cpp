// The composite step that opens classification. No composite is formed
// yet: the region list goes to the finders as segmentation left it.
#include "Dravik/scanbed/ScanBedAnalysis.h"

int ScanBedAnalysis::Composites() { return status = 0; }
