#include "framework/profile/ZQProfileDictionary.h"

#include <gtest/gtest.h>

namespace {

TEST(ProfileKeys, ProductIdNumberAndTypeAreReadFromTheKey) {
  struct Case {
    const char* key;
    std::uint16_t pid, tag;
    const char* type;
    bool selectable;
  };
  const Case cases[] = {
      {"P_0a42000a", 0x0A42, 10, "P", true},
      {"P_zz42000a", 0, 10, "P", true},
      {"D_0a420002", 0x0A42, 2, "D", true},
      {"N_0a420001", 0x0A42, 1, "N", true},
      {"X_0a420001", 0x0A42, 1, "X", false},
      {"P-0a420001", 0x0A42, 1, "P", false},
      {"P_0a4200001", 0x0A42, 1, "P", false},
      {"__NO_PROFILE__", 0, 0, "_", false},
      {"S_0a4", 0x0A4, 0, "S", false},  // shorter than 10: what is there
      {"S_", 0, 0, "S", false},
      {"", 0, 0, "", false},
      {"P_0x1f0x2f", 0x1F, 0x2F, "P", true},            // an optional "0x"
      {"P_0a42fffffffff", 0x0A42, 0xFFFF, "P", false},  // too large: the low 16 bits of the largest
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZQProfileDictionary::pidFromProfileKey(c.key), c.pid) << c.key;
    EXPECT_EQ(ZQProfileDictionary::tagFromProfileKey(c.key), c.tag) << c.key;
    EXPECT_EQ(ZQProfileDictionary::profileTypeFromProfileKey(c.key), c.type) << c.key;
    EXPECT_EQ(ZQProfileDictionary::isSelectableProfileKey(c.key), c.selectable) << c.key;
  }
  EXPECT_EQ(ZQProfileDictionary::_keyForPID(0x0A42), "0x0a42");
}

}  // namespace
