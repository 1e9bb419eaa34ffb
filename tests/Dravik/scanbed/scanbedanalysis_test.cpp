/*
 * Tests the setup, pixel intake and teardown of ScanBedAnalysis without running the zoning phases.
 * A bed's packed RGB bytes, or a window of a parent analysis, go in through
 * InternalizeScannerData, and the tests then read the gray and colour planes and the size fields
 * directly. The two forms of that call refuse differently: raw input returns -1, while a window
 * that cannot be taken returns 0 and leaves the object empty. The last two tests cover ownership,
 * first when allocations fail midway and then when the destructor meets an object filled by hand.
 */
#include "Dravik/scanbed/ScanBedAnalysis.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::FailEachAllocationInTurn;

TEST(ScanBedAnalysis, ConstructorValues) {
  ScanBedAnalysis a;
  // The order here has to match the expected list below entry by entry, since the two are compared
  // by index alone. A new constant goes into both lists at the same position.
  const unsigned char constants[] = {a.setDownTouch,
                                     a.setRightTouch,
                                     a.setUpTouch,
                                     a.setLeftTouch,
                                     a.clearDownSolid,
                                     a.clearRightSolid,
                                     a.clearUpSolid,
                                     a.clearLeftSolid,
                                     a.downSolid,
                                     a.rightSolid,
                                     a.upSolid,
                                     a.leftSolid,
                                     a.downTouch,
                                     a.rightTouch,
                                     a.upTouch,
                                     a.leftTouch,
                                     a.downArm,
                                     a.rightArm,
                                     a.upArm,
                                     a.leftArm,
                                     a.verticalCrossingLowerExclude,
                                     a.verticalCrossingUpperExclude,
                                     a.horizontalCrossingLowerExclude,
                                     a.horizontalCrossingUpperExclude,
                                     a.allArmsSolid,
                                     a.noArms,
                                     a.allArmsSolidAndTouching,
                                     a.allButLeftSolid,
                                     a.allButUpSolid,
                                     a.allButRightSolid,
                                     a.allButDownSolid,
                                     a.clearLabel,
                                     a.dataLabel,
                                     a.secondLabel,
                                     a.thirdLabel};
  // The four solid bits fill the high half of the byte (128, 64, 32, 16) and the four touch bits
  // the low half (8, 4, 2, 1), in the order down, right, up, left. An arm is a solid bit with its
  // touch bit, so down is 128 + 8 = 136 and left is 16 + 1 = 17.
  const std::vector<int> want = {8,  4,  2,  1,   127, 191, 223, 239, 128, 64,  32,  16,  8,   4, 2, 1, 136, 68,
                                 34, 17, 50, 200, 49,  196, 240, 0,   255, 224, 208, 176, 112, 0, 1, 2, 3};
  // Stops the test when the lists differ in length, because the loop indexes both by the length of
  // the second.
  ASSERT_EQ(std::size(constants), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(constants[i], want[i]) << i;
  // The composite masks are what their parts say.
  EXPECT_EQ(a.downArm, a.downSolid | a.downTouch);
  // With the values above this is 32 + 16 + 2 = 50, and the horizontal upper mask is 128 + 64 + 4
  // = 196.
  EXPECT_EQ(a.verticalCrossingLowerExclude, a.upSolid | a.leftSolid | a.upTouch);
  EXPECT_EQ(a.horizontalCrossingUpperExclude, a.downSolid | a.rightSolid | a.rightTouch);
  EXPECT_EQ(a.clearDownSolid, 255 - a.downSolid);
  // Subtraction clears the bit here because it is known to be set: 240 - 128 = 112.
  EXPECT_EQ(a.allButDownSolid, a.allArmsSolid - a.downSolid);

  // Fields that start at something other than zero come first; those that start at zero follow.
  EXPECT_EQ(a.buildColorMaps, 1);
  EXPECT_EQ(a.connectivityMapsValid, 1);
  EXPECT_EQ(a.foxelWidth, 1);
  EXPECT_EQ(a.foxelHeight, 1);
  EXPECT_EQ(a.progressCallback, nullptr);
  EXPECT_EQ(a.progressPercent, 0.0f);
  EXPECT_EQ(a.documentSkew, 0.0);
  // An OR of integers is zero only if each of them is zero, so one expectation covers the whole
  // group, though a failure does not tell which field was set.
  EXPECT_EQ(a.status | a.rows | a.columns | a.pixelCount | a.bitsPerPixel | a.hasColorPlanes | a.thresholdCount |
                a.regionCount | a.regionPrimitiveCapacity | a.cutParameterA | a.cutParameterB | a.minimumXSpacing |
                a.spacingMargin | a.analysisLevel | a.clustersAssigned | a.retuningRegionClustering,
            0);
  EXPECT_EQ(a.regionTypeMask, 0u);
  EXPECT_EQ(a.grayPlane, nullptr);
  EXPECT_EQ(a.regions, nullptr);
  EXPECT_EQ(a.backgroundScratchpad, nullptr);
  EXPECT_EQ(a.FindGraph(), 0);
}

// Ignores the progress value and asks for a stop by writing through the pointer, which is the only
// way back to the caller as the callback returns nothing.
void Cancel(float, int32_t* cancel) { *cancel = 1; }

TEST(ScanBedAnalysis, ProgressCallback) {
  ScanBedAnalysis a;
  // Both fields are given stale values first, so that the checks below show the setup call
  // resetting them and not merely their initial zeros.
  a.cancelRequested = 1;
  a.progressPercent = 40.0f;
  a.SetupProgressCallback(&Cancel);
  EXPECT_EQ(a.progressCallback, &Cancel);
  EXPECT_EQ(a.cancelRequested, 0);
  EXPECT_EQ(a.progressPercent, 0.0f);
  // Called by hand with the object's own flag, as a phase reporting 50 percent could do; the flag
  // then reads 1.
  a.progressCallback(50.0f, &a.cancelRequested);
  EXPECT_EQ(a.cancelRequested, 1);
}

TEST(ScanBedAnalysis, GrayOfPixels) {
  struct Case {
    unsigned char r, g, b, gray;
  };
  // Gray is (r + g + b + 1) / 3 in integers, which rounds the mean to the nearest value. 10 + 20 +
  // 31 gives 62 / 3 = 20, and 255 + 255 + 254 gives 765 / 3 = 255. White gives 766 / 3 = 255, so
  // the added 1 never pushes the result past a byte.
  const Case cases[] = {{255, 255, 254, 255}, {0, 0, 1, 0},         {1, 1, 0, 1}, {0, 0, 0, 0},
                        {10, 20, 31, 20},     {255, 255, 255, 255}, {2, 0, 0, 1}, {1, 0, 0, 0}};
  std::vector<unsigned char> rgb;
  for (const Case& c : cases) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  const int width = static_cast<int>(std::size(cases));
  ScanBedAnalysis a;
  // The cases form an image one row high, so a case's index is also its index in each plane.
  ASSERT_EQ(a.InternalizeScannerData(150, width, 1, rgb.data()), 0);
  EXPECT_EQ(a.inputPixels, nullptr);
  for (int i = 0; i < width; ++i) {
    EXPECT_EQ(a.grayPlane[i], cases[i].gray) << i;
    EXPECT_EQ(a.redPlane[i], cases[i].r);
    EXPECT_EQ(a.greenPlane[i], cases[i].g);
    EXPECT_EQ(a.bluePlane[i], cases[i].b);
  }
}

TEST(ScanBedAnalysis, InternalizesAPaintedBed) {
  BedPainter bed(37, 23);
  bed.Rect(3, 4, 20, 15, {200, 40, 90}).Disc(28, 12, 6, {10, 250, 30}).Noise(12);
  ScanBedAnalysis a;
  ASSERT_EQ(a.InternalizeScannerData(75, bed.Width(), bed.Height(), bed.Data()), 0);
  EXPECT_EQ(a.rows, 23);
  EXPECT_EQ(a.columns, 37);
  // Rows are packed without padding, 37 * 3 = 111 bytes. The odd width would expose rows rounded
  // up to a multiple of four.
  EXPECT_EQ(a.inputRowBytes, 111);
  EXPECT_EQ(a.pixelCount, 37 * 23);
  EXPECT_EQ(a.bitsPerPixel, 24);
  EXPECT_EQ(a.xResolution, 75);
  EXPECT_EQ(a.yResolution, 75);
  EXPECT_EQ(a.hasColorPlanes, 1);
  for (int y = 0; y < bed.Height(); ++y)
    for (int x = 0; x < bed.Width(); ++x) {
      const unsigned char* p = bed.At(x, y);
      const std::size_t i = static_cast<std::size_t>(y) * 37 + x;
      ASSERT_EQ(a.grayPlane[i], (p[0] + p[1] + p[2] + 1) / 3);
      ASSERT_EQ(a.redPlane[i], p[0]);
      ASSERT_EQ(a.greenPlane[i], p[1]);
      ASSERT_EQ(a.bluePlane[i], p[2]);
    }

  // A second image replaces the first.
  BedPainter small(4, 3, 90);
  // The same object is loaded again with a smaller image, so size, resolution and planes must all
  // follow the new input. Index 11 is the last of the 4 * 3 pixels.
  ASSERT_EQ(a.InternalizeScannerData(300, 4, 3, small.Data()), 0);
  EXPECT_EQ(a.pixelCount, 12);
  EXPECT_EQ(a.grayPlane[11], 90);
  EXPECT_EQ(a.xResolution, 300);
}

TEST(ScanBedAnalysis, RefusedInput) {
  struct Case {
    const char* name;
    int width, height;
    bool pixels;
  };
  // The smallest width whose three bytes per pixel no longer fit a 32-bit int: 2147483647 / 3 + 1
  // = 715827883, and three times that is 2147483649. In the 50000 x 50000 case a row still fits,
  // but the 2500000000 pixels do not.
  const int big = std::numeric_limits<int>::max() / 3 + 1;
  const Case cases[] = {
      {"null buffer", 4, 4, false},
      {"width 0", 0, 4, true},
      {"height -1", 4, -1, true},
      {"bytes beyond int", big, 1, true},
      {"pixels beyond int", 50000, 50000, true},
  };
  // Holds 4 * 4 * 3 = 48 bytes, far less than the oversized cases claim, so those must be refused
  // before any pixel is read.
  unsigned char pixels[48] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanBedAnalysis a;
    EXPECT_EQ(a.InternalizeScannerData(100, c.width, c.height, c.pixels ? pixels : nullptr), -1);
    EXPECT_EQ(a.grayPlane, nullptr);
    EXPECT_EQ(a.rows | a.columns | a.pixelCount | a.bitsPerPixel | a.hasColorPlanes, 0);
  }
}

// A parent analysis of `bits` depth over a painted w × h bed.
std::unique_ptr<ScanBedAnalysis> Parent(int bits, int w, int h) {
  BedPainter bed(w, h, 120, 7);
  bed.Noise(100);
  auto parent = std::make_unique<ScanBedAnalysis>();
  // An EXPECT and not an ASSERT, because the fatal form returns without a value and cannot be used
  // in a function that returns one.
  EXPECT_EQ(parent->InternalizeScannerData(200, w, h, bed.Data()), 0);
  if (bits == 8) {
    // Turns the analysis into a gray one by releasing its colour planes. Each pointer is cleared
    // after the release so that the destructor does not free it again. inputRowBytes keeps its
    // three bytes per pixel.
    for (unsigned char** plane : {&parent->redPlane, &parent->greenPlane, &parent->bluePlane}) {
      AnalysisFree(*plane);
      *plane = nullptr;
    }
    parent->hasColorPlanes = 0;
    parent->bitsPerPixel = 8;
  }
  return parent;
}

TEST(ScanBedAnalysis, NestedWindows) {
  const int W = 30, H = 20;
  struct Case {
    const char* name;
    int bits;
    // The minimum edges are inside the window and the maximum edges outside it. 4 to 17 by 3 to 11
    // is thus 13 x 8 pixels, and a maximum equal to W or H is still within the parent.
    int xMin, xMax, yMin, yMax;
    bool taken;
  };
  const Case cases[] = {
      {"24-bit window", 24, 4, 17, 3, 11, true},
      {"8-bit window", 8, 4, 17, 3, 11, true},
      {"reaching the right and bottom edges", 24, 10, W, 5, H, true},
      {"the whole parent", 8, 0, W, 0, H, true},
      {"one column too far", 24, 10, W + 1, 5, H, false},
      {"one row too far", 24, 10, W, 5, H + 1, false},
      {"left of the parent", 24, -1, 5, 0, 5, false},
      {"above the parent", 8, 0, 5, -1, 5, false},
      {"empty", 24, 5, 5, 0, 5, false},
      {"inverted", 24, 0, 5, 6, 2, false},
      {"16-bit parent", 16, 0, 5, 0, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = Parent(c.bits == 16 ? 24 : c.bits, W, H);
    // Only the stated depth changes; the planes are those of a 24-bit parent, so the depth alone
    // is the ground for refusal.
    if (c.bits == 16) parent->bitsPerPixel = 16;
    ScanBedRegion box;
    box.xMin = c.xMin, box.xMax = c.xMax, box.yMin = c.yMin, box.yMax = c.yMax;
    ScanBedAnalysis nested;
    // The return value is 0 whether or not the window is taken. A caller can tell the two apart by
    // grayPlane, which stays null on refusal.
    EXPECT_EQ(nested.InternalizeScannerData(&box, parent.get()), 0);
    if (!c.taken) {
      EXPECT_EQ(nested.grayPlane, nullptr);
      EXPECT_EQ(nested.rows | nested.columns | nested.pixelCount | nested.bitsPerPixel, 0);
      continue;
    }
    const int w = c.xMax - c.xMin, h = c.yMax - c.yMin;
    EXPECT_EQ(nested.columns, w);
    EXPECT_EQ(nested.rows, h);
    EXPECT_EQ(nested.pixelCount, w * h);
    EXPECT_EQ(nested.bitsPerPixel, c.bits);
    // The row size is the parent's, 3 * 30 = 90 bytes, not that of the window, and it is the same
    // for the 8-bit parent. It cannot be used to step through the nested planes, whose rows are w
    // pixels long.
    EXPECT_EQ(nested.inputRowBytes, 3 * W);
    EXPECT_EQ(nested.xResolution, 200);
    EXPECT_EQ(nested.inputPixels, nullptr);
    EXPECT_EQ(nested.hasColorPlanes, c.bits == 24 ? 1 : 0);
    if (c.bits == 8) {
      EXPECT_EQ(nested.redPlane, nullptr);
      EXPECT_EQ(nested.bluePlane, nullptr);
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // For the window at 4, 3 the first pixel comes from 3 * 30 + 4 = 94 in the parent and goes
        // to 0. The last, at 12, 7 in the window, comes from 10 * 30 + 16 = 316 and goes to 103.
        const std::size_t in = static_cast<std::size_t>(c.yMin + y) * W + c.xMin + x;
        const std::size_t out = static_cast<std::size_t>(y) * w + x;
        ASSERT_EQ(nested.grayPlane[out], parent->grayPlane[in]);
        if (c.bits == 24) {
          ASSERT_EQ(nested.redPlane[out], parent->redPlane[in]);
          ASSERT_EQ(nested.greenPlane[out], parent->greenPlane[in]);
          ASSERT_EQ(nested.bluePlane[out], parent->bluePlane[in]);
        }
      }
    // Independent of the parent afterwards.
    parent.reset();
    // The nested analysis outlives its parent here and is destroyed at the end of the iteration,
    // so a plane shared by the two would be released twice.
    EXPECT_NE(nested.grayPlane, nullptr);
  }

  // Null region or parent, or a parent without its planes.
  auto parent = Parent(24, W, H);
  ScanBedRegion box;
  box.xMax = 5, box.yMax = 5;
  ScanBedAnalysis nested;
  EXPECT_EQ(nested.InternalizeScannerData(nullptr, parent.get()), 0);
  EXPECT_EQ(nested.InternalizeScannerData(&box, nullptr), 0);
  ScanBedAnalysis empty;
  // Depth and size are filled in as for a usable parent, which leaves the null planes as what sets
  // this one apart.
  empty.bitsPerPixel = 24;
  empty.rows = H, empty.columns = W;
  EXPECT_EQ(nested.InternalizeScannerData(&box, &empty), 0);
  EXPECT_EQ(nested.grayPlane, nullptr);
  EXPECT_EQ(nested.pixelCount, 0);
}

TEST(ScanBedAnalysis, AllocationFailures) {
  BedPainter bed(16, 9);
  bed.Noise(30);
  // Every failed run returns -1 and leaves what it allocated to the
  // destructor.
  EXPECT_EQ(FailEachAllocationInTurn([&](int) {
              // Each run starts from a new object, so what an earlier failure left behind cannot
              // affect the next one.
              ScanBedAnalysis a;
              const int result = a.InternalizeScannerData(100, bed.Width(), bed.Height(), bed.Data());
              EXPECT_EQ(a.inputPixels, nullptr);
              return result;
            }),
            5);
  for (int bits : {8, 24}) {
    // Built outside the lambda, so that the failures strike the copying of the window and not the
    // making of its parent.
    auto parent = Parent(bits, 16, 9);
    ScanBedRegion box;
    box.xMin = 2, box.xMax = 12, box.yMin = 1, box.yMax = 8;
    EXPECT_EQ(FailEachAllocationInTurn([&](int) {
                ScanBedAnalysis nested;
                return nested.InternalizeScannerData(&box, parent.get());
              }),
              bits == 24 ? 5 : 2);
  }
}

TEST(ScanBedAnalysis, DestructorReleasesEverythingItHolds) {
  // Everything the phases may leave behind, some of it absent; the
  // sanitiser's leak check judges the result.
  auto a = std::make_unique<ScanBedAnalysis>();
  BedPainter bed(8, 8);
  ASSERT_EQ(a->InternalizeScannerData(100, 8, 8, bed.Data()), 0);
  a->grayHistogram = AnalysisNew<int32_t>(256);
  a->smoothedBlueHistogram = AnalysisNew<int32_t>(256);
  a->grayThresholds = AnalysisNew<unsigned char>(8);
  a->blueThresholdMap = AnalysisNew<unsigned char>(64);
  a->redConnectivityMaps = AnalysisNew<unsigned char>(64);
  a->backgroundScratchpad = AnalysisNew<unsigned char>(64);
  a->regionClusterIds = AnalysisNew<int32_t>(3);

  a->foxelRegions = AnalysisNew<FoxelRegion*>(1);
  a->foxelRegions[0] = AnalysisCreate<FoxelRegion>();
  a->foxelRegions[0]->xVertices = AnalysisNew<int32_t>(5);
  a->foxelRegionCount = 1;
  // The capacity is the length of the pointer array, the count the number of slots filled. Slot 1
  // is null between two live entries, so the release has to get past it to reach slot 2 and the
  // array that entry owns.
  a->regionPrimitiveCapacity = 500;
  a->regionPrimitives = AnalysisNew<RegionPrimitive*>(500);
  a->regionPrimitives[0] = AnalysisCreate<RegionPrimitive>();
  a->regionPrimitives[1] = nullptr;
  a->regionPrimitives[2] = AnalysisCreate<RegionPrimitive>();
  a->regionPrimitives[2]->scanLineXValues = AnalysisNew<int32_t>(4);
  a->regionPrimitiveCount = 3;
  a->regions = AnalysisNew<ScanBedRegion*>(2);
  a->regions[0] = AnalysisCreate<ScanBedRegion>();
  a->regions[0]->blueHistogram = AnalysisNew<int32_t>(256);
  a->regions[1] = AnalysisCreate<ScanBedRegion>();
  // The count has to agree with the filled slots, as it is the only record of how many regions the
  // array holds.
  a->regionCount = 2;
  a->foregroundTextRegions = AnalysisNew<ForegroundTextRegion*>(1);
  a->foregroundTextRegions[0] = AnalysisCreate<ForegroundTextRegion>();
  a->foregroundTextRegions[0]->yVertices = AnalysisNew<int32_t>(3);
  a->foregroundTextRegionCount = 1;
  // Destroys the object here. Ownership runs three levels deep: the analysis holds the pointer
  // arrays, these hold the objects, and the objects hold arrays of their own.
  a.reset();
}

}  // namespace
