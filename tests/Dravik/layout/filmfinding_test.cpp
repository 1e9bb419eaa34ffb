// The slide, negative and positive-strip finders on scans of 40 square
// inches and more, where their working map is cleaned up (border strips,
// thin structures) before it is traced: every failed allocation, the
// clean-up's among them, ends the finder with -1, and the status of the
// result list is the finder's.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Dravik/layout/FilmRegionalizationSeam.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::BedPainter;

constexpr int kDpi = 100;

// Four slides in a dark holder, 700 × 600 (42 square inches).
BedPainter Slides() {
  BedPainter bed(700, 600, 20, 2);
  bed.SlideHolder({{20, 20}, {250, 20}, {20, 220}, {250, 220}}, 200, 138, 92).Noise(2);
  return bed;
}

// A strip of three negatives on bright base in a dark holder, 800 × 520.
BedPainter Negatives() {
  BedPainter bed(800, 520, 20, 3);
  bed.FilmStrip(40, 90, 3, 138, 92, 20, 12, 238).Noise(2);
  return bed;
}

// A black positive strip of four frames in open light, 720 × 560.
BedPainter PositiveStrip() {
  BedPainter bed(720, 560, 250, 3);
  bed.Rect(0, 30, 720, 170, {15, 15, 15});
  for (int i = 0; i < 4; ++i) bed.FilmFrame(20 + i * 158, 54, 138, 92);
  return bed.Noise(2);
}

struct Finder {
  const char* name;
  BedPainter (*bed)();
  int (ZudevoduvAnalysis::*find)();
  int frames;
};

const Finder kFinders[] = {
    {"slides", Slides, &ZudevoduvAnalysis::ZudevoduvFindSlides, 4},
    {"negatives", Negatives, &ZudevoduvAnalysis::ZudevoduvFindNegatives, 3},
    {"positive strip", PositiveStrip, &ZudevoduvAnalysis::ZudevoduvAnalyzePositiveStrips, 4},
};

int Find(const Finder& f, BedPainter& bed, ZudevoduvAnalysis& a) {
  if (a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), kDpi, kDpi, bed.Data()) != 0) return -1;
  return (a.*f.find)();
}

TEST(FilmFinders, EveryFailedAllocationEndsTheFinder) {
  for (const Finder& f : kFinders) {
    SCOPED_TRACE(f.name);
    BedPainter bed = f.bed();
    ASSERT_GE(static_cast<double>(bed.Width()) * bed.Height() / (kDpi * kDpi), 40.0);
    {
      ZudevoduvAnalysis a;
      ASSERT_EQ(Find(f, bed, a), 0);
      ASSERT_EQ(a.m_number_of_full_regions, f.frames);
    }
    const int allocations = dravik_test::ExpectEveryAllocationFailureFails([&](int) {
      ZudevoduvAnalysis a;
      const int r = Find(f, bed, a);
      EXPECT_EQ(a.m_number_of_polygon_regions, 0);
      if (r == 0) {
        EXPECT_EQ(a.m_number_of_full_regions, f.frames);
      }
      return r;
    });
    EXPECT_GT(allocations, 0);
  }
}

// Whatever the result list answers, the finder answers.
TEST(FilmFinders, TheResultListsStatusIsTheFinders) {
  for (const Finder& f : kFinders)
    for (int status : {-3, -1, 0, 2}) {
      SCOPED_TRACE(testing::Message() << f.name << ", status " << status);
      int calls = 0;
      SetFilmRegionalizationReplacementForTests([&](ZudevoduvAnalysis&) { return ++calls, status; });
      BedPainter bed = f.bed();
      ZudevoduvAnalysis a;
      EXPECT_EQ(Find(f, bed, a), status);
      ResetFilmRegionalizationReplacementForTests();
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(a.m_number_of_polygon_regions, 0);
    }
}

}  // namespace
