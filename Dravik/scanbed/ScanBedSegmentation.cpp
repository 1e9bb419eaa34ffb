// Phase 2 of the scan-bed analysis: the segmentation into region
// primitives and fundamental regions.
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

// The primitive store lives for the phase only.
namespace {

// Destroys the first `count` primitives of the store and frees it; the count
// itself is left alone.
void ReleasePrimitiveStore(RegionPrimitive**& store, int count, int capacity) {
  if (store == nullptr) return;
  for (int i = 0; i < count && i < capacity; ++i) {
    AnalysisDestroy(store[i]);
    store[i] = nullptr;
  }
  ReleaseAnalysisArray(store);
}

}  // namespace

int ScanBedAnalysis::PerformSegmentation() {
  ReleasePrimitiveStore(regionPrimitives, regionPrimitiveCount, regionPrimitiveCapacity);
  regionPrimitiveCount = 0;
  regionPrimitiveCapacity = 500;
  regionPrimitives = ::AnalysisNew<RegionPrimitive*>(static_cast<std::size_t>(regionPrimitiveCapacity));
  if (regionPrimitives == nullptr) return status = -1;
  for (int i = 0; i < regionPrimitiveCapacity; ++i) regionPrimitives[i] = nullptr;
  // After a failure the primitives stay for the destructor.
  status = GenerateRegionPrimitives();
  if (status == -1) return -1;
  status = GenerateFundamentalRegions();
  if (status == -1) return -1;
  // Every primitive goes with the store; the count stays as the phase left it.
  ReleasePrimitiveStore(regionPrimitives, regionPrimitiveCount, regionPrimitiveCapacity);
  return status = 0;
}
