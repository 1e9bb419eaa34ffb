// The scan the region-reader fuzz programs hold: 64 × 48 pixels at 75 dpi,
// white with a dark block and a red one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"

namespace vxfuzz {

constexpr int kScanWidth = 64, kScanHeight = 48, kScanDpi = 75;

// Gives `a` the scan; aborts when it cannot.
inline void HoldScan(ScanBedAnalysis& a) {
  static const std::vector<unsigned char> bed = [] {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kScanWidth) * kScanHeight * 3, 250);
    for (int y = 0; y < kScanHeight; ++y)
      for (int x = 0; x < kScanWidth; ++x) {
        unsigned char* p = &rgb[(static_cast<std::size_t>(y) * kScanWidth + x) * 3];
        if (x >= 8 && x < 28 && y >= 6 && y < 20) p[0] = p[1] = p[2] = 20;
        if (x >= 34 && x < 58 && y >= 24 && y < 44) p[0] = 200, p[1] = p[2] = 40;
      }
    return rgb;
  }();
  std::vector<unsigned char> copy = bed;
  if (a.InternalizeScannerData(kScanDpi, kScanWidth, kScanHeight, copy.data()) != 0) std::abort();
}

// Gives `a` the scan, then hands `data` to `parse` (a reader's parse step)
// as a document buffer of its own; returns the reader's result.
inline int ParseOverHeldScan(ScanBedAnalysis& a, int (ScanBedAnalysis::*parse)(char*, int), const std::uint8_t* data,
                             std::size_t size) {
  HoldScan(a);
  std::vector<char> bytes(data, data + size);
  return (a.*parse)(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()));
}

// Whether (x, y) lies in 0 ... width × 0 ... height.
inline bool InsideScan(int x, int y) { return x >= 0 && x <= kScanWidth && y >= 0 && y <= kScanHeight; }

// Every region of the list exists and has both outline arrays when it has
// vertices; aborts otherwise.
inline void ExpectWholeList(const ScanBedAnalysis& a, int maxRegions) {
  if (a.regionCount < 0 || a.regionCount > maxRegions || (a.regionCount > 0 && a.regions == nullptr)) std::abort();
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion* r = a.regions[i];
    if (r == nullptr) std::abort();
    if (r->vertexCount < 0 || (r->vertexCount > 0 && (r->xVertices == nullptr || r->yVertices == nullptr)))
      std::abort();
  }
}

}  // namespace vxfuzz
