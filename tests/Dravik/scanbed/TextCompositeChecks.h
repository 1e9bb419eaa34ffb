// For the tests of the composite text step: beds at 100 dpi (a line height
// in pixels equals the line measure), copies of every region record to
// compare a list with afterwards, planes for the histograms, and the
// regions a composite gathered, found by their records rather than by
// their index (the step's closing phases remove regions).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/ShapingBeds.h"

namespace dravik_test {

// An 800 × 800 bed at 100 dpi with every region type enabled and region 0
// the page, lying on itself.
inline std::unique_ptr<ShapingBed> TextCompositeBed() {
  auto bed = std::make_unique<ShapingBed>(800, 800, 100);
  bed->a.regionTypeMask = kAllRegionTypesMask;
  bed->list.Rect(0, 0, 800, 800).Background();
  return bed;
}

// Gray and colour planes of one value, for the histograms.
inline void GivePlanes(ScanBedAnalysis& a, unsigned char value = 200) {
  for (unsigned char** plane : {&a.grayPlane, &a.redPlane, &a.greenPlane, &a.bluePlane}) {
    *plane = AnalysisNew<unsigned char>(static_cast<std::size_t>(a.pixelCount));
    RequireForRegionList(*plane != nullptr, "no memory for a plane");
    std::memset(*plane, value, static_cast<std::size_t>(a.pixelCount));
  }
  a.hasColorPlanes = 1;
}

// Everything a region record holds: its field bytes (the array pointers
// among them) and the contents of its arrays.
struct RecordCopy {
  const ScanBedRegion* record = nullptr;
  std::vector<unsigned char> fields;
  std::vector<int32_t> arrays[8];
};

inline std::vector<int32_t> ArrayCopy(const int32_t* p, int n) {
  return p == nullptr || n <= 0 ? std::vector<int32_t>{} : std::vector<int32_t>(p, p + n);
}

inline std::vector<RecordCopy> CopyRecords(const ScanBedAnalysis& a) {
  std::vector<RecordCopy> copies;
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion* r = a.regions[i];
    RecordCopy c;
    c.record = r;
    const ScanBedRegionFields& f = *r;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&f);
    c.fields.assign(bytes, bytes + sizeof(ScanBedRegionFields));
    c.arrays[0] = ArrayCopy(r->xVertices, r->vertexCount);
    c.arrays[1] = ArrayCopy(r->yVertices, r->vertexCount);
    c.arrays[2] = ArrayCopy(r->scanLineRowEnds, a.rows);
    c.arrays[3] = ArrayCopy(r->scanLineXValues, r->scanLineXCount);
    c.arrays[4] = ArrayCopy(r->grayHistogram, 256);
    c.arrays[5] = ArrayCopy(r->redHistogram, 256);
    c.arrays[6] = ArrayCopy(r->greenHistogram, 256);
    c.arrays[7] = ArrayCopy(r->blueHistogram, 256);
    copies.push_back(std::move(c));
  }
  return copies;
}

// The list holds the same records in the same order, each exactly as it
// was copied.
inline void ExpectSameRecords(const ScanBedAnalysis& a, const std::vector<RecordCopy>& before, const char* what) {
  ASSERT_EQ(a.regionCount, static_cast<int>(before.size())) << what;
  const std::vector<RecordCopy> now = CopyRecords(a);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(now[i].record, before[i].record) << what << ", region " << i;
    EXPECT_TRUE(now[i].fields == before[i].fields) << what << ", fields of region " << i;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(now[i].arrays[k], before[i].arrays[k]) << what << ", array " << k << " of region " << i;
  }
}

// The first composite the step appended (a region not in `before`), or
// null.
inline const ScanBedRegion* FirstComposite(const ScanBedAnalysis& a, const std::vector<const ScanBedRegion*>& before,
                                           int& index) {
  for (int i = 0; i < a.regionCount; ++i)
    if (std::find(before.begin(), before.end(), a.regions[i]) == before.end()) {
      index = i;
      return a.regions[i];
    }
  index = -1;
  return nullptr;
}

inline std::vector<const ScanBedRegion*> RecordsOf(const ScanBedAnalysis& a) {
  return std::vector<const ScanBedRegion*>(a.regions, a.regions + a.regionCount);
}

// The original indices of the regions the first composite gathered (hidden,
// owned by it), the seed among them.
inline std::vector<int> GatheredBy(const ScanBedAnalysis& a, const std::vector<const ScanBedRegion*>& before,
                                   const ScanBedRegion* composite, int compositeIndex) {
  std::vector<int> gathered;
  if (composite == nullptr) return gathered;
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion* r = a.regions[i];
    const auto at = std::find(before.begin(), before.end(), r);
    if (at == before.end()) continue;
    if (r->hidden == 1 && r->hasOwnerRegion() == 1 && r->outerRegionIndex == compositeIndex)
      gathered.push_back(static_cast<int>(at - before.begin()));
  }
  std::sort(gathered.begin(), gathered.end());
  return gathered;
}

}  // namespace dravik_test
