// The tables the media pipes' stages share: computed once, equal bit for bit
// to the tables each stage drew for itself, and copied into every stage that
// writes its own.
#include "VarnixExpress/pipes/PipeTableWarmUp.h"

#include <gtest/gtest.h>

#include <cstring>

#include "VarnixExpress/foundation/Collaboration.h"
#include "tests/VarnixExpress/pipes/PipeTableCases.h"

using pipetables::Table;

TEST(PipeTables, EverySharedTableEqualsAFreshOne) {
  Tdensity user;
  for (const auto& c : pipetables::cases()) {
    vxpipes::ComputePipeTables(c.family);
    const Table shared = c.shared();
    ASSERT_FALSE(shared.empty()) << c.name;
    const Table fresh = c.fresh();
    EXPECT_TRUE(shared == fresh) << c.name;
    // Asking again computes nothing new: the same table stays.
    vxpipes::ComputePipeTables(c.family);
    EXPECT_TRUE(c.shared() == shared) << c.name;
  }
}

TEST(PipeTables, MapsAndStagesCopyTheSharedCurvesIntoTheirOwn) {
  const Table srgb = pipetables::of(Ttonemap::sharedSRGBMap()->map(), Ttonemap::kFullMapEntries);
  Ttonemap a(Ttonemap::kFullMapEntries, GAMMA_POWER), b(Ttonemap::kFullMapEntries, GAMMA_SRGB);
  a.sRGBgamma();
  EXPECT_TRUE(pipetables::of(a.map(), a.size()) == srgb);
  EXPECT_TRUE(a.isGammaValid() && a.isMonotonic() && !a.isIdentity());
  EXPECT_EQ(a.getGamma(), 2.2);
  const Ttonemap* shared = Ttonemap::sharedSRGBMap();
  EXPECT_TRUE(shared->isGammaValid() && shared->isMonotonic() && !shared->isIdentity() && !shared->isMonotonicTestPending());
  EXPECT_EQ(shared->getGamma(), 2.2);
  a[1000] = 7;
  EXPECT_TRUE(pipetables::of(b.map(), b.size()) == srgb);
  EXPECT_TRUE(pipetables::of(Ttonemap::sharedSRGBMap()->map(), Ttonemap::kFullMapEntries) == srgb);

  // A map of another size draws its own curve.
  Ttonemap small(4096, GAMMA_SRGB);
  EXPECT_TRUE(pipetables::of(small.map(), 4096) == pipetables::of(pipetables::DrawnSRGB(4096).map(), 4096));

  cCollaborationDictionary dict;
  TremoveStandardGamma r1(&dict), r2(&dict);
  ASSERT_TRUE(r1.m_compositeMap && r2.m_compositeMap);
  const Ttonemap* inverse = TremoveStandardGamma::sharedInverseSRGBCurve();
  EXPECT_NE(r1.m_compositeMap->map(), inverse->map());
  // The bookkeeping inverting a map of the sRGB curve leaves.
  Ttonemap inverted(Ttonemap::kFullMapEntries, GAMMA_POWER);
  inverted.sRGBgamma();
  inverted.inverse(inverted);
  for (const Ttonemap* m : {inverse, static_cast<const Ttonemap*>(r1.m_compositeMap)}) {
    EXPECT_EQ(m->getGamma(), inverted.getGamma());
    EXPECT_EQ(m->isGammaValid(), inverted.isGammaValid());
    EXPECT_EQ(m->isIdentity(), inverted.isIdentity());
    EXPECT_EQ(m->isMonotonic(), inverted.isMonotonic());
    EXPECT_EQ(m->isMonotonicTestPending(), inverted.isMonotonicTestPending());
    EXPECT_EQ(m->formula(), inverted.formula());
  }
  (*r1.m_compositeMap)[500] = 1;
  EXPECT_TRUE(*r2.m_compositeMap == *inverse);
  EXPECT_NE((*inverse)[500], 1);

  TselDarkProcessing d1(&dict), d2(&dict);
  const Table dark = pipetables::of(TselDarkProcessing::sharedStartingCurve(), Ttonemap::kFullMapEntries);
  EXPECT_TRUE(pipetables::of(d1.map()->map(), 65536) == dark);
  d1.m_flareDensity = 2.0;
  d1.m_kneeRadius = 0.5;
  d1.makeMap();
  EXPECT_FALSE(pipetables::of(d1.map()->map(), 65536) == dark);
  EXPECT_TRUE(pipetables::of(d2.map()->map(), 65536) == dark);
  EXPECT_TRUE(pipetables::of(TselDarkProcessing::sharedStartingCurve(), Ttonemap::kFullMapEntries) == dark);
  // Back to the starting settings: the shared curve again, not the last one drawn.
  d1.m_flareDensity = 0.0;
  d1.m_kneeRadius = 2.0;
  d1.makeMap();
  EXPECT_TRUE(pipetables::of(d1.map()->map(), 65536) == dark);
}

// An engine made and dropped several times: every start warms up, every
// join lets go of the density tables, and the tables are right each time.
TEST(PipeTables, TheWarmUpStartsAndJoinsAgainAndAgain) {
  const int users = Tdensity::m_refCount;
  for (int round = 0; round < 3; ++round) {
    vxpipes::StartPipeTableWarmUp();
    vxpipes::StartPipeTableWarmUp();  // a second engine meanwhile: nothing more
    {
      Tdensity user;
      ASSERT_TRUE(Tdensity::buildTables());
      for (const auto& c : pipetables::cases()) EXPECT_TRUE(c.shared() == c.fresh()) << c.name << " " << round;
    }
    EXPECT_EQ(Tdensity::m_refCount, users + 1);  // the warm-up's own user
    vxpipes::JoinPipeTableWarmUp();
    vxpipes::JoinPipeTableWarmUp();
    EXPECT_EQ(Tdensity::m_refCount, users);
  }
}
