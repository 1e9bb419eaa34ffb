// libFuzzer target: bytes as a ground-truth document over a held 64 × 48
// scan at 75 dpi, through the parse step the file reader hands its buffer
// to. The result must be one of the reader's codes; an accepted document
// leaves the visible area and every region inside the scan, each region
// scan-converted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/fuzz/HeldScan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vxfuzz;
  if (size > 1 << 20) return 0;
  ScanBedAnalysis a;
  const int result = ParseOverHeldScan(a, &ScanBedAnalysis::AnalysisGenerateRegionsFromXMLBuffer, data, size);
  if (result != 0 && result != -1 && result != -2 && result != -4 && result != -5) std::abort();
  if (a.columns != kScanWidth || a.rows != kScanHeight) std::abort();
  ExpectWholeList(a, 5000);
  if (result != 0 || a.regionCount == 0) return 0;
  if (a.regionCount == 1) std::abort();  // a list always has the visible area and a region
  const ScanBedRegion& area = *a.regions[0];
  if (area.regionType != BACKGROUND || area.vertexCount != 5 || area.backgroundPValue != 1.0) std::abort();
  if (!InsideScan(area.xMin, area.yMin) || !InsideScan(area.xMax, area.yMax)) std::abort();
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion& r = *a.regions[i];
    if (r.scanLineRowEnds == nullptr || r.scanLineXValues == nullptr || r.scanLineXCount < 2) std::abort();
    if (r.sizeInPixels < 0 || r.sizeInPixels > kScanWidth * kScanHeight) std::abort();
    for (int k = 0; k < r.vertexCount; ++k) {
      const int x = r.xVertices[k], y = r.yVertices[k];
      if (x < area.xMin || x > area.xMax || y < area.yMin || y > area.yMax) std::abort();
    }
    if (i > 0 && (r.xMin < area.xMin || r.xMax > area.xMax || r.yMin < area.yMin || r.yMax > area.yMax)) std::abort();
  }
  return 0;
}
