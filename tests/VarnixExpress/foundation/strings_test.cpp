/*
 * Checks the strings CString and CStringW: cutting, copying, formatting, conversion and the limit
 * of 255 characters, beyond which text is cut off. The objects go straight into EXPECT_STREQ, so
 * the tests also rely on their conversion to a character pointer.
 */
#include "VarnixExpress/foundation/CString.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

TEST(CString, LeftAndRight) {
  CString s("abcdef");
  // Counts out of range are clamped: a negative one gives empty text, one above the length gives
  // the whole string.
  struct Case {
    bool left;
    int n;
    const char* want;
  } cases[] = {{true, 3, "abc"},  {false, 2, "ef"},    {true, 10, "abcdef"}, {false, -1, ""},
               {true, -4, ""},    {false, 6, "abcdef"}, {true, 0, ""},        {false, 100, "abcdef"}};
  for (const Case& c : cases) {
    CString r = c.left ? s.Left(c.n) : s.Right(c.n);
    EXPECT_STREQ(c.want, r) << (c.left ? "Left " : "Right ") << c.n;
  }
  CStringW w(L"abcdef");
  EXPECT_STREQ(L"abc", w.Left(3));
  EXPECT_STREQ(L"ef", w.Right(2));
  EXPECT_STREQ(L"abcdef", w.Left(10));
  EXPECT_STREQ(L"", w.Right(-1));
}

TEST(CString, CapacityIsKeptEverywhere) {
  std::string big(300, 'x');
  CString s;
  s.Assign(big.c_str());
  EXPECT_EQ(255, s.GetLength());
  s.Append("more");
  EXPECT_EQ(255, s.GetLength());
  s.Format("%s%s", big.c_str(), "tail");
  EXPECT_EQ(255, s.GetLength());
  EXPECT_EQ(255, CString('z', 400).GetLength());
  CString part;
  part.Assign(big.c_str(), 10);
  // Ten characters are held already, so 245 of the 300 offered still fit; the count of 1000 must
  // not read past the source's end.
  part.Append(big.c_str(), 1000);
  EXPECT_EQ(255, part.GetLength());

  std::wstring wbig(300, L'y');
  CStringW w(wbig.c_str());
  EXPECT_EQ(255, w.GetLength());
  w.Format(L"%ls-%d", wbig.c_str(), 5);
  EXPECT_EQ(255, w.GetLength());
  // Index 254 is the last character kept. It is still a y, so the cut fell before the "-5".
  EXPECT_EQ(L'y', w.GetString()[254]);
  CStringW narrow(big.c_str());
  EXPECT_EQ(255, narrow.GetLength());
}

TEST(CString, CopiesAreIndependent) {
  CString a("one");
  CString b(a);
  b.Append("two");
  a.Assign('x');
  EXPECT_STREQ("x", a);
  EXPECT_STREQ("onetwo", b);
  CString c;
  c = b;
  // Emptying the source after the assignment shows that c holds text of its own.
  b.Assign("");
  EXPECT_STREQ("onetwo", c);
  c = c;  // self-assignment keeps the text
  EXPECT_STREQ("onetwo", c);
  // Source and target are the same buffer, so the copy must not depend on a terminator that it
  // overwrites.
  c.Append(c);
  EXPECT_STREQ("onetwoonetwo", c);

  CStringW wa(L"wide");
  CStringW wb = wa;
  wb.Append(L'!');
  EXPECT_STREQ(L"wide", wa);
  EXPECT_STREQ(L"wide!", wb);
}

TEST(CString, ConstructorsAndFormat) {
  const unsigned char raw[] = "bytes";
  EXPECT_STREQ("bytes", CString(raw));
  EXPECT_STREQ("---", CString('-', 3));
  EXPECT_STREQ("", CString(static_cast<const char*>(nullptr)));
  CString f;
  f.Format("%s %03d %.2f", "n", 7, 1.5);
  EXPECT_STREQ("n 007 1.50", f);

  // The 0 ends the array, leaving three characters. 0x1F600 fits into one wchar_t only where that
  // type is wider than 16 bits, as on Linux.
  const unsigned int units[] = {0x41, 0xE9, 0x1F600, 0};
  CStringW u(units);
  EXPECT_EQ(3, u.GetLength());
  EXPECT_EQ(static_cast<wchar_t>(0x1F600), u.GetString()[2]);
  // The two bytes c3 a9 are one character in UTF-8, so five bytes become four wide characters.
  CStringW fromNarrow("caf\xc3\xa9");
  EXPECT_STREQ(L"caf\u00e9", fromNarrow);
  CStringW fw;
  fw.Format(L"%ls=%d", L"k", 42);
  EXPECT_STREQ(L"k=42", fw);
  CStringW rep(L'a', 2);
  rep.Append(L"bc", 1);
  EXPECT_STREQ(L"aab", rep);

  // The object's address serves as the address of its character pointer.
  CStringW name(L"scan.tif");
  // This works only while the character pointer is the first thing stored in the object.
  const wchar_t* const* through = reinterpret_cast<const wchar_t* const*>(&name);
  EXPECT_STREQ(L"scan.tif", *through);
}

}  // namespace
