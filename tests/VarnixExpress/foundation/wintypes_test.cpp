/*
 * Checks the signedness and sizes of Windows type names, partly at compile time.
 */
#include "VarnixExpress/foundation/WinTypes.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(WinTypes, FixedWidthsAndSignedness) {
  static_assert(std::is_signed_v<HRESULT> && std::is_signed_v<LONG> && std::is_signed_v<BOOL>);
  static_assert(std::is_unsigned_v<DWORD> && std::is_unsigned_v<WORD> && std::is_unsigned_v<BYTE>);
  // The top bit makes this negative as a 32-bit HRESULT, which FAILED tests for.
  const HRESULT notReady = static_cast<HRESULT>(0x80040001u);
  EXPECT_TRUE(FAILED(notReady));
  EXPECT_TRUE(SUCCEEDED(static_cast<HRESULT>(0x00040001)));
  EXPECT_EQ(sizeof(tagRECT), 16u);
  EXPECT_EQ(sizeof(tagRGBQUAD), 4u);
}
