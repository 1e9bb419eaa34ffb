/*
 * Checks the stage that corrects film scans through one lookup table per colour, built from a
 * black offset, a gain and a gamma. The parameters are put on the bus before the stage is made,
 * and later changes mark the tables dirty. A run of preInit and postInit brings the tables up to
 * date, and postGetImage then maps the samples in place. The tables are also published, so a
 * second stage on the same dictionary can find those of the first.
 */
#include "VarnixExpress/photo/TnegScanLinearize.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "VarnixExpress/tone/Ttonemap.h"
#include "tests/VarnixExpress/photo/PhotoFixtures.h"
#include "tests/VarnixExpress/tonestages/ToneStageFixtures.h"

using phototest::kImage;

namespace {

CoValue fix(double v) { return DoubleToFix(v); }
// A number as it looks after the trip through fixed point. Expected tables are built from these,
// since an exact 0.9 could differ from what the stage reads.
double arrived(double v) { return FixToDouble(DoubleToFix(v)); }

// Relies on the ids being consecutive. 1..3 are the black offsets, 4..6 the gains and 7..9 the
// gammas, in the order red, green, blue.
COLLAB_MSG parameter(int i) { return static_cast<COLLAB_MSG>(CM_NEGATIVE_LINEARIZE_1 + (i - 1)); }

// The scanner's film parameters on a dictionary, and a stage made after them
// (as the negative pipe does).
struct Bench {
  // Members are destroyed in reverse order, so the stage goes first, while its dictionary still
  // exists.
  cCollaborationDictionary dict;
  vxtest::BusValues bus{&dict};
  std::unique_ptr<TnegScanLinearize> stage;

  TnegScanLinearize& make() {
    stage = std::make_unique<TnegScanLinearize>(&dict, kImage);
    return *stage;
  }
  // Takes one row of interleaved RGB samples, so its size should be a multiple of 3, and returns
  // the same buffer after the stage has changed it.
  std::vector<std::uint16_t> run(const std::vector<std::uint16_t>& rgb) {
    const int width = static_cast<int>(rgb.size()) / 3;
    tonetest::Lines block(3, width, 1, rgb);
    tonetest::setLayout(*stage, block.map);
    EXPECT_EQ(stage->preInit(), 0);
    EXPECT_EQ(stage->postInit(), 0);
    int n = 1;
    EXPECT_EQ(stage->postGetImage(&n, &block.buffer), 0);
    return block.samples();
  }
};

// The expected black offset step: start goes to 0 and 65535 stays at 65535.
Ttonemap stretched(int start) {
  Ttonemap t(65536, GAMMA_POWER);
  t.stretch(start, 65535, 0, 65535);
  return t;
}

Ttonemap gammaMap(double g) {
  Ttonemap t(65536, GAMMA_POWER_FINE);
  t.gamma(g);
  return t;
}

}  // namespace

TEST(TnegScanLinearize, DefaultsGiveIdentityTables) {
  Bench b;
  TnegScanLinearize& s = b.make();
  EXPECT_STREQ(s.name(), "TnegScanLinearize");
  EXPECT_EQ(s.m_mode, 3);
  EXPECT_EQ(s.m_publisher, 1);
  const auto out = b.run({0, 1000, 65535, 12345, 54321, 7});
  EXPECT_EQ(out, (std::vector<std::uint16_t>{0, 1000, 65535, 12345, 54321, 7}));
  Ttonemap identity(65536, GAMMA_POWER);
  EXPECT_TRUE(*s.m_redMap == identity);
  EXPECT_TRUE(*s.m_blueMap == identity);
  EXPECT_EQ(s.m_dirty, 0);
  // The tables are published for other components; there is no grey table.
  EXPECT_EQ(b.bus.CoGetValue(CM_NEGATIVE_LINEAR_MAP_RED), reinterpret_cast<CoValue>(s.m_redMap));
  EXPECT_EQ(b.bus.CoGetValue(CM_NEGATIVE_LINEAR_MAP_BLUE), reinterpret_cast<CoValue>(s.m_blueMap));
  EXPECT_EQ(b.bus.CoGetValue(CM_NEGATIVE_LINEAR_MAP_GRAY), 0);
}

TEST(TnegScanLinearize, BlackOffsetsInTheirUnits) {
  // 2048 in 12-bit units is 2048 * 65536 / 4095 = 32776, and 100 in 8-bit units is 100 * 256 =
  // 25600. An offset of 20000 in 12-bit units would pass the top and is held at 65534, so that
  // 65535 can still map to itself. A black of -1 means that even raw 0 comes out above 0.
  struct Case {
    const char* name;
    double offset;  // red black offset
    int twelveBit, render;
    int black;  // raw values up to this become 0
  } cases[] = {
      {"16-bit units", 1000, 0, 0, 1000},
      {"12-bit units", 2048, 1, 0, 32776},
      {"8-bit units with negative rendering", 100, 0, 1, 25600},
      {"8-bit units win over 12-bit units", 100, 1, 1, 25600},
      {"negative offset lifts nothing to 0", -500, 0, 0, -1},
      {"offset beyond the top keeps the table rising", 20000, 1, 0, 65534},
  };
  for (const Case& c : cases) {
    Bench b;
    b.bus.set(parameter(1), fix(c.offset));
    b.bus.set(CM_NEGATIVE_LINEARIZE_10, c.twelveBit);
    b.bus.set(CM_NEGATIVE_RENDER, c.render);
    TnegScanLinearize& s = b.make();
    b.run({0, 0, 0});
    const Ttonemap& red = *s.m_redMap;
    if (c.black >= 0) {
      EXPECT_EQ(red[c.black], 0) << c.name;
    }
    if (c.black < 65535) {
      EXPECT_GT(red[c.black + 1], 0) << c.name;
    }
    EXPECT_EQ(red[65535], 65535) << c.name;
    // The table must never fall, or brighter raw values would come out darker.
    for (int i = 1; i < 65536; ++i) ASSERT_LE(red[i - 1], red[i]) << c.name << " " << i;
    // The other channels have no offset.
    EXPECT_EQ((*s.m_greenMap)[1], 1) << c.name;
  }
}

TEST(TnegScanLinearize, GainAndGammaOrderDependsOnTheUnits) {
  struct Case {
    const char* name;
    int twelveBit;
  } cases[] = {{"16-bit units: gain, then gamma", 0}, {"12-bit units: gamma, then gain", 1}};
  for (const Case& c : cases) {
    Bench b;
    for (int k = 0; k < 3; ++k) {
      b.bus.set(parameter(1 + k), fix(10.0 * (k + 1)));
      b.bus.set(parameter(4 + k), fix(0.9 + 0.1 * k));
      b.bus.set(parameter(7 + k), fix(1.5 + 0.25 * k));
    }
    b.bus.set(CM_NEGATIVE_LINEARIZE_10, c.twelveBit);
    TnegScanLinearize& s = b.make();
    b.run({0, 0, 0});
    Ttonemap* tables[3] = {s.m_redMap, s.m_greenMap, s.m_blueMap};
    for (int k = 0; k < 3; ++k) {
      const double offset = arrived(10.0 * (k + 1));
      const double gain = arrived(0.9 + 0.1 * k);
      // The cast drops the fraction: an offset of 10 in 12-bit units is 160.04 and becomes 160.
      Ttonemap expected = stretched(c.twelveBit ? static_cast<int>(offset * 65536 / 4095) : static_cast<int>(offset));
      const Ttonemap g = gammaMap(arrived(1.5 + 0.25 * k));
      // The order matters because a gain ahead of the gamma is itself bent by the curve, while a
      // gain after it scales the result evenly.
      if (c.twelveBit) {
        expected *= g;
        expected *= gain;
      } else {
        expected *= gain;
        expected *= g;
      }
      EXPECT_TRUE(*tables[k] == expected) << c.name << " " << k;
    }
  }
}

TEST(TnegScanLinearize, ParametersMarkTheTablesDirty) {
  Bench b;
  b.bus.set(parameter(5), fix(1.0));
  TnegScanLinearize& s = b.make();
  b.run({0, 0, 0});
  EXPECT_EQ(s.m_dirty, 0);
  b.bus.set(parameter(5), fix(0.5));
  b.bus.CoPutValue(parameter(5), fix(0.5));
  // The message changes the gain at once but leaves the tables stale until the next run.
  EXPECT_EQ(s.m_dirty, 1);
  EXPECT_DOUBLE_EQ(s.m_gain[1], 0.5);
  const auto out = b.run({40000, 40000, 40000});
  EXPECT_EQ(out[0], 40000);
  // Parameter 5 is the green gain, so 40000 * 0.5 = 20000 appears in the second sample and red
  // keeps its value.
  EXPECT_EQ(out[1], 20000);
  EXPECT_EQ(s.m_dirty, 0);
  // The flags arrive as integers.
  b.bus.set(CM_NEGATIVE_RENDER, 5);
  b.bus.CoPutValue(CM_NEGATIVE_RENDER, 5);
  // Any non-zero flag is stored as 1, here from a plain 5 that is not in fixed point.
  EXPECT_EQ(s.m_negativeRender, 1);
  EXPECT_EQ(s.m_dirty, 1);
}

TEST(TnegScanLinearize, SecondStageWatchesTheFirstStagesTables) {
  Bench b;
  TnegScanLinearize& first = b.make();
  // The first stage already publishes its tables on this dictionary, so this one does not become a
  // publisher and answers queries with the first stage's table.
  TnegScanLinearize second(&b.dict, kImage);
  EXPECT_EQ(first.m_publisher, 1);
  EXPECT_EQ(second.m_publisher, 0);
  b.run({0, 0, 0});
  EXPECT_EQ(second.CoGetValue(CM_NEGATIVE_LINEAR_MAP_RED), reinterpret_cast<CoValue>(first.m_redMap));
  // Both follow the parameters.
  b.bus.set(parameter(4), fix(2.0));
  b.bus.CoPutValue(parameter(4), fix(2.0));
  EXPECT_DOUBLE_EQ(first.m_gain[0], 2.0);
  EXPECT_DOUBLE_EQ(second.m_gain[0], 2.0);
}

TEST(TnegScanLinearize, InactiveStagePassesLines) {
  Bench b;
  b.bus.set(parameter(4), fix(0.5));
  TnegScanLinearize& s = b.make();
  b.run({0, 0, 0});
  // The red table already halves its input, so an active stage would turn the first 40000 into
  // 20000. Unchanged samples show that the table is skipped.
  s.m_active = 0;
  tonetest::Lines block(3, 1, 1, {40000, 40000, 40000});
  int n = 1;
  EXPECT_EQ(s.postGetImage(&n, &block.buffer), 0);
  EXPECT_EQ(block.samples(), (std::vector<std::uint16_t>{40000, 40000, 40000}));
}
