/*
 * Checks two shared lookup tables, one from radiance to density code and one back, and how long
 * they live. Density runs from 0 to 4.9 over codes 0 to 65535, so bright values get low codes. The
 * tables are static and counted by user: any object may build them, and the last one destroyed
 * frees them. Pointers to them are good only while some user lives.
 */
#include "VarnixExpress/tone/Tdensity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

TEST(Tdensity, TableValues) {
  Tdensity d;
  ASSERT_TRUE(d.buildTables());
  const unsigned short* toD = Tdensity::m_toDensity;
  const unsigned short* toR = Tdensity::m_toRadiance;
  ASSERT_NE(toD, nullptr);
  ASSERT_NE(toR, nullptr);

  EXPECT_EQ(toD[65535], 0);
  EXPECT_EQ(toD[1], 64417);  // density 4.8165 of 1/65535, truncated
  EXPECT_EQ(toD[0], toD[1]);
  EXPECT_EQ(toD[6554], 13374);   // density 1.0 is code 13374.49
  EXPECT_EQ(toD[32768], 4026);   // density 0.30102
  EXPECT_EQ(toR[0], 65535);
  EXPECT_EQ(toR[65535], 0);      // 65535 * 10^-4.9 = 0.82
  EXPECT_EQ(toR[13374], 6554);
  EXPECT_EQ(toR[32768], 232);

  // Both tables are monotonic and invert each other to within their steps.
  for (int v = 1; v < 65535; ++v) ASSERT_GE(toD[v], toD[v + 1]) << v;
  for (int c = 0; c < 65535; ++c) ASSERT_GE(toR[c], toR[c + 1]) << c;
  // One density code is a relative step of 4.9 / 65535 * ln 10, about 0.00017, which the factor
  // 0.0002 covers; the 1 allows for truncating the radiance.
  for (int v = 1; v < 65536; ++v) {
    const int back = toR[toD[v]];
    ASSERT_LE(std::abs(back - v), v * 0.0002 + 1) << v;
  }
}

TEST(Tdensity, TablesLiveWhileAnyUserDoes) {
  // The counts below are absolute, so no other user may be alive when this test starts.
  ASSERT_EQ(Tdensity::m_refCount, 0);
  {
    auto* first = new Tdensity;
    auto* second = new Tdensity;
    EXPECT_EQ(Tdensity::m_refCount, 2);
    ASSERT_TRUE(Tdensity::buildTables());
    const unsigned short* table = Tdensity::m_toDensity;
    EXPECT_TRUE(Tdensity::buildDensityTable());  // already there: kept
    EXPECT_EQ(Tdensity::m_toDensity, table);
    delete first;
    EXPECT_NE(Tdensity::m_toDensity, nullptr);
    EXPECT_NE(Tdensity::m_toRadiance, nullptr);
    {
      // If the copy were not counted, its destructor would bring the count to 0 and free the
      // tables while second still uses them.
      Tdensity copy(*second);  // copies count as users too
      EXPECT_EQ(Tdensity::m_refCount, 2);
    }
    EXPECT_NE(Tdensity::m_toDensity, nullptr);
    delete second;
    EXPECT_EQ(Tdensity::m_refCount, 0);
    EXPECT_EQ(Tdensity::m_toDensity, nullptr);
    EXPECT_EQ(Tdensity::m_toRadiance, nullptr);
  }
  Tdensity again;
  EXPECT_EQ(Tdensity::m_toDensity, nullptr);  // a new user must build again
  EXPECT_TRUE(again.buildRadianceTable());
  EXPECT_EQ(Tdensity::m_toDensity, nullptr);
  EXPECT_NE(Tdensity::m_toRadiance, nullptr);
  EXPECT_TRUE(again.buildTables());
  EXPECT_EQ(Tdensity::m_toDensity[65535], 0);
}
