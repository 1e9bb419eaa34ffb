// libFuzzer target: bytes as a meta-zoning document over a held 64 × 48
// scan at 75 dpi, through the parse step the file reader hands its buffer
// to. The result must be one of the reader's codes, and whatever region
// list it leaves, accepted or not, must fit the held scan.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/fuzz/HeldScan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vxfuzz;
  if (size > 1 << 20) return 0;
  ScanBedAnalysis a;
  const int result = ParseOverHeldScan(a, &ScanBedAnalysis::GenerateRegionsFromMetaZoningXMLBuffer, data, size);
  if (result != 0 && result != -1 && result != -5 && result != -7 && result != -8 && result != -9) std::abort();
  if (a.columns != kScanWidth || a.rows != kScanHeight || a.xResolution != kScanDpi || a.yResolution != kScanDpi)
    std::abort();
  ExpectWholeList(a, 499);
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion* r = a.regions[i];
    if (!InsideScan(r->xMin, r->yMin) || !InsideScan(r->xMax, r->yMax)) std::abort();
    for (int k = 0; k < r->vertexCount; ++k)
      if (!InsideScan(r->xVertices[k], r->yVertices[k])) std::abort();
    if (result == 0) {
      // Accepted: boxes upright, outlines closed, types from 0 ... 10.
      if (r->xMin > r->xMax || r->yMin > r->yMax) std::abort();
      const int last = r->vertexCount - 1;
      if (last > 0 && (r->xVertices[0] != r->xVertices[last] || r->yVertices[0] != r->yVertices[last])) std::abort();
      if (r->regionType < JUNK || r->regionType > EQUATION || r->sourceIndex != i) std::abort();
    }
  }
  return 0;
}
