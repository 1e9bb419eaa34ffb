#include "framework/support/CharCodeUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CharCodes, UnsignedFromHexString) {
  struct Case {
    std::string text;
    unsigned expected;
  };
  const std::vector<Case> cases = {
      {"0x1A2b", 0x1A2B}, {"0X1a2B", 0x1A2B}, {"1A2b", 0x1A2B}, {"12345", 0x2345},
      {"12G4", 0},        {"", 0},            {"0x", 0},         {"0x0x12", 0},
      {" 12", 0},         {"-12", 0},         {"ffff", 0xFFFF},  {"10000", 0},
      {"ffffffff", 0xFFFF},
      // Past 32 bits the sum saturates at 2^32 - 1 before the low 16 bits.
      {"100000000", 0xFFFF}, {"123456789", 0xFFFF},
      {std::string(400, '0') + "1", 1},  // powers of 16 past the double range
      {"1" + std::string(400, '0'), 0xFFFF},
      {std::string("\xc3\xa9"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size() > 20 ? c.text.substr(0, 20) + "..." : c.text);
    EXPECT_EQ(c.expected, CharCodeUtils::unsignedFromHexString(c.text));
  }
}

TEST(CharCodes, FourCharCodesAreMostSignificantByteFirst) {
  EXPECT_EQ(0x0a42u, CharCodeUtils::unsignedFromFourCharCode(CharCodeUtils::fourCharCodeFromString("0a42")));
  EXPECT_EQ(0x30613432u, CharCodeUtils::fourCharCodeFromString("0a42"));
  EXPECT_EQ(0x41420000u, CharCodeUtils::fourCharCodeFromString("AB"));  // padded with zero bytes
  EXPECT_EQ(0u, CharCodeUtils::fourCharCodeFromString(""));
  EXPECT_EQ(0x61626364u, CharCodeUtils::fourCharCodeFromString("abcdef"));
  EXPECT_EQ(0xC3A96100u, CharCodeUtils::fourCharCodeFromString("\xc3\xa9" "a"));  // the UTF-8 bytes
  EXPECT_EQ("0005", CharCodeUtils::stringFromHexIntAsFourCharCode(5));
  EXPECT_EQ("0a42", CharCodeUtils::stringFromHexIntAsFourCharCode(0x0a42));
  EXPECT_EQ("ffff", CharCodeUtils::stringFromHexIntAsFourCharCode(0xFFFF));
  EXPECT_EQ(0x31323334u, CharCodeUtils::fourCharCodeFromHexIntAsFourCharCode(0x1234));
  EXPECT_EQ("scan", CharCodeUtils::stringFromFourCharCode(0x7363616Eu));
  // A zero byte stays in its string; bytes from 0x80 become UTF-8.
  EXPECT_EQ(std::string("ab\0d", 4), CharCodeUtils::stringFromFourCharCode(0x61620064u));
  EXPECT_EQ(std::string("\0\0\0\0", 4), CharCodeUtils::stringFromFourCharCode(0));
  EXPECT_EQ("\xc3\x84" "bc\xe2\x80\xa0", CharCodeUtils::stringFromFourCharCode(0x806263A0u));
  EXPECT_EQ("\xef\xa3\xbf\xcb\x87\xc3\x9f\xc3\xbf", CharCodeUtils::stringFromFourCharCode(0xF0FFA7D8u));
  // Every code round-trips through its string when its bytes are ASCII.
  for (std::uint32_t code : {0x4B4A3031u, 0x20202020u, 0x7F000001u})
    EXPECT_EQ(code, CharCodeUtils::fourCharCodeFromString(CharCodeUtils::stringFromFourCharCode(code)));
}

TEST(CharCodes, UnsignedFromFourCharCodeScansLikeTheStringScanner) {
  struct Case {
    const char bytes[5];
    unsigned expected;
  };
  const std::vector<Case> cases = {
      {"0a42", 0x0A42}, {"FFFF", 0xFFFF}, {"scan", 0}, {"wxyz", 0}, {" 12a", 0x12A},
      {"\t\n1f", 0x1F}, {"0x1f", 0x1F},   {"0X1F", 0x1F}, {"0xzz", 0}, {"0x", 0},
      {"12zz", 0x12},   {"-123", 0},      {"+123", 0},   {"    ", 0}, {"abcd", 0xABCD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.expected, CharCodeUtils::unsignedFromFourCharCode(CharCodeUtils::fourCharCodeFromString(c.bytes)));
  }
  // A zero byte ends the digits; a no-break space of the classic encoding
  // (0xCA) is white space; other high bytes are not digits.
  EXPECT_EQ(0x1u, CharCodeUtils::unsignedFromFourCharCode(0x31003200u));
  EXPECT_EQ(0x12u, CharCodeUtils::unsignedFromFourCharCode(0xCA313200u));
  EXPECT_EQ(0u, CharCodeUtils::unsignedFromFourCharCode(0xB1313200u));
}

TEST(CharCodes, Xtod) {
  for (int c = 0; c < 256; ++c) {
    int expected = -1;
    if (c >= '0' && c <= '9') expected = c - '0';
    if (c >= 'a' && c <= 'f') expected = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
    EXPECT_EQ(expected, xtod(static_cast<unsigned char>(c))) << c;
  }
  // A plain char from 0x80 (negative here) reaches it as its byte.
  const char high = static_cast<char>(0xE6);
  EXPECT_EQ(-1, xtod(static_cast<unsigned char>(high)));
}

}  // namespace
