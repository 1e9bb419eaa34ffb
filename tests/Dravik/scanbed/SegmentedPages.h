// The painted photo-and-text page taken through the maps and the
// segmentation phase, for the tests of the steps that work on its regions,
// and a listing of the regions for failure messages.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/PhotoTextPage.h"
#include "tests/Dravik/fixtures/ScanBedMaps.h"

namespace dravik_test {

using Page = PhotoTextPage;

inline std::string Describe(const ScanBedAnalysis& a) {
  std::ostringstream out;
  out << a.regionCount << " regions, skew " << a.documentSkew << ", page " << a.pageOrientation << "\n";
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion& r = *a.regions[i];
    out << "  " << i << ": type " << r.regionType << " box " << r.xMin << "," << r.yMin << " - " << r.xMax << ","
        << r.yMax << " on " << r.parentRegionIndex << " skew " << r.skew << " orientation " << r.orientation;
    if (r.hidden == 1) out << " hidden";
    if (a.clustersAssigned == 1 && i < a.clusteredRegionCount) out << " cluster " << a.regionClusterIds[i];
    out << "\n";
  }
  return out.str();
}

struct Segmented {
  ScanBedAnalysis a;
  explicit Segmented(Page& page) {
    EXPECT_EQ(dravik_test::MapPaintedBed(a, page.bed, page.dpi), 0);
    EXPECT_EQ(a.PerformSegmentation(), 0);
    EXPECT_EQ(a.regionPrimitives, nullptr);
  }
  int Count(SCANBED_REGION_TYPE type) const {
    int n = 0;
    for (int i = 0; i < a.regionCount; ++i) n += a.regions[i]->regionType == type;
    return n;
  }
};

// Scores every region as the finders would before the preset: the type
// segmentation gave it gets `share`, junk the rest.
inline void ScoreBySegmentedType(ScanBedAnalysis& a, double share) {
  for (int i = 0; i < a.regionCount; ++i) {
    ScanBedRegion& r = *a.regions[i];
    for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(r, t) = 0.0;
    *TypedProbability(r, r.regionType) = share;
    r.junkPValue += 1.0 - share;
  }
}

}  // namespace dravik_test
