// Junk regions are hidden; only those lying directly on a root background
// (a background that is its own background) stay in the list.
#include "Dravik/scanbed/ScanBedAnalysis.h"

int ScanBedAnalysis::HandleJunkRegions() {
  if (regions == nullptr) return status = 0;
  for (int a = 0; a < regionCount; ++a)
    if (regions[a] != nullptr && regions[a]->regionType == JUNK) regions[a]->hidden = 1;
  for (int a = 0; a < regionCount;) {
    const ScanBedRegion* r = regions[a];
    const int b = r == nullptr ? -1 : r->parentRegionIndex;
    // Junk whose background is outside the list has nothing to be judged
    // by and stays.
    if (r == nullptr || r->regionType != JUNK || b < 0 || b >= regionCount) {
      ++a;
      continue;
    }
    const ScanBedRegion* under = regions[b];
    if (under != nullptr && under->regionType == BACKGROUND && under->parentRegionIndex == b) {
      ++a;
      continue;
    }
    // What lay on the junk now lies on the junk's own background.
    if ((status = ScanBedRegion::Remove(regions, a, regionCount)) == -1) return -1;
  }
  return status = 0;
}
