// Section lookup in profile texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "device/calibration/ScannerProfile.h"

namespace {

// Runs the static lookup, which takes the text as an argument. The slots start at -999, so a
// number that was not stored stands out in a comparison, and ok receives the 1 or 0 that the
// lookup returns.
std::vector<double> parse(const std::string& text, const char* key, const char* variant, int n,
                          int* ok) {
  std::vector<double> v(std::size_t(n), -999.0);
  *ok = CScannerProfile::ParseScannerProfile(key, variant, v.data(), static_cast<unsigned short>(n),
                                             text.c_str());
  return v;
}

// The 77 behind SLIDE is on the key's own line and is not read as data; the numbers start on the
// following line. Comma, tab, spaces, blank lines and a lone CR all separate them, so nine numbers
// spread over several lines come back as one run.
TEST(ProfileParse, SectionsAndSeparators) {
  const std::string text =
      "// a comment naming SLIDE 9 9 9\n"
      "# SLIDE 8 8 8\n"
      "VERSION\r\n2.5\r\n"
      "SLIDE ignored 77\n"
      "1,2\t3\n"
      "\n"
      "  4 5   6\r"
      "7,8,9\n"
      "SLIDE_SN\n0.5 -1e-1 +2\n"
      "NUMS\n1 2\n";
  int ok = 0;
  auto v = parse(text, "SLIDE", "", 9, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // A variant is joined to the key with an underscore, so this reads SLIDE_SN and not SLIDE.
  v = parse(text, "SLIDE", "SN", 3, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(v, (std::vector<double>{0.5, -0.1, 2}));
  // A null variant works like an empty one and selects the plain key.
  v = parse(text, "VERSION", nullptr, 1, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(v[0], 2.5);
  // Fewer numbers than the section holds: its first ones.
  v = parse(text, "SLIDE", "", 2, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(v[1], 2);
  // The text ends first.
  parse(text, "NUMS", "", 3, &ok);
  EXPECT_EQ(ok, 0);
  parse(text, "MISSING", "", 1, &ok);
  EXPECT_EQ(ok, 0);
  // There is no fallback to the plain SLIDE section when the variant is missing.
  parse(text, "SLIDE", "NC", 1, &ok);  // variant without a section
  EXPECT_EQ(ok, 0);
  parse("", "SLIDE", "", 1, &ok);
  EXPECT_EQ(ok, 0);
  // A key only counts as the first token of its line.
  parse("X SLIDE\n1\n", "SLIDE", "", 1, &ok);
  EXPECT_EQ(ok, 0);
}

TEST(ProfileParse, NumbersReadInTheCLocaleWhateverTheHostSets) {
  const char* old = setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the string setlocale returns may be overwritten by the next setlocale
  // call.
  std::string saved = old ? old : "C";
  // This locale uses a comma as decimal point, so a locale-dependent conversion would stop at the
  // dot and read 0.25 as 0.
  setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; then nothing changes
  int ok = 0;
  auto v = parse("K\n0.25\n", "K", "", 1, &ok);
  // Restored before the checks, since the locale is process-wide and would otherwise carry over
  // into later tests.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(v[0], 0.25);
}

TEST(ProfileParse, LongLinesContinueAsTheNextLine) {
  // 512 characters make one line; the rest reads as a line of its own.
  std::string text = "A " + std::string(510, '1') + "B\n5\n";
  int ok = 0;
  // "A " and 510 digits fill exactly 512 characters, so B becomes the first token of the continued
  // line and is found as a key.
  auto v = parse(text, "B", "", 1, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(v[0], 5);
}

// A valid number does follow the key, but 20000 blank lines come before it. The lookup gives up on
// the way and reports 0 instead of reading on to the 1.
TEST(ProfileParse, StepLimitEndsRunawayReads) {
  std::string text = "K\n";
  for (int i = 0; i < 20000; ++i) text += "\n";
  text += "1\n";
  int ok = 1;
  parse(text, "K", "", 1, &ok);
  EXPECT_EQ(ok, 0);
}

TEST(ProfileParse, RawBlocks) {
  const std::string text = "X\r\nDCF\r\nline one\r\nline two\r\n/DCF\r\nY\r\n";
  char out[64];
  DWORD len = 0;
  ASSERT_EQ(CScannerProfile::ParseScannerProfileRaw("DCF", out, sizeof out, &len, text.c_str()), 1);
  EXPECT_EQ(std::string(out), "line one\r\nline two\r\n");
  // Two lines of 8 characters plus CR LF make 20; the terminator is not counted.
  EXPECT_EQ(len, 20u);
  // Cut to the buffer, always terminated.
  char small[6];
  ASSERT_EQ(CScannerProfile::ParseScannerProfileRaw("DCF", small, sizeof small, &len, text.c_str()),
            1);
  // Six bytes leave room for five characters and the terminator.
  EXPECT_EQ(len, 5u);
  EXPECT_STREQ(small, "line ");
  EXPECT_EQ(CScannerProfile::ParseScannerProfileRaw("DCF", out, sizeof out, &len,
                                                    "DCF\r\nno end\r\n"),
            0);
  // The opening marker has to start its line, so XDCF does not open a block.
  EXPECT_EQ(CScannerProfile::ParseScannerProfileRaw("DCF", out, sizeof out, &len,
                                                    "XDCF\r\nA\r\n/DCF\r\n"),
            0);
  EXPECT_EQ(CScannerProfile::ParseScannerProfileRaw("", out, sizeof out, &len, text.c_str()), 0);
  EXPECT_EQ(CScannerProfile::ParseScannerProfileRaw("DCF", nullptr, 4, &len, text.c_str()), 0);
}

TEST(ProfileParse, SharedLineReader) {
  const char* text = "one\r\ntwo";
  char buf[16];
  // The call with size -1 has to come first; the reads after it then walk the text from its start,
  // each continuing where the one before stopped.
  CScannerProfile::sgets(buf, -1, text);
  ASSERT_NE(CScannerProfile::sgets(buf, 16, text), nullptr);
  EXPECT_STREQ(buf, "one\r");
  ASSERT_NE(CScannerProfile::sgets(buf, 16, text), nullptr);
  EXPECT_STREQ(buf, "\n");  // CR LF: a line and an empty line
  ASSERT_NE(CScannerProfile::sgets(buf, 16, text), nullptr);
  EXPECT_STREQ(buf, "two");  // the last line needs no line end
  EXPECT_EQ(CScannerProfile::sgets(buf, 16, text), nullptr);
}

// The instance looks sections up through an index built once; it must
// answer exactly as a scan from the top does.
TEST(ProfileParse, IndexedLookupMatchesScan) {
  // The fixed seed makes repeated runs of a build use the same texts. The keys mix plain names, a
  // variant and commented-out names, and 30 picks from seven keys guarantee repeated sections.
  std::mt19937 rng(3);
  const char* keys[] = {"A", "B", "C_SN", "C", "#C", "//A", "D"};
  for (int round = 0; round < 50; ++round) {
    std::string text = "VERSION 1\n";
    for (int i = 0; i < 30; ++i) {
      text += keys[rng() % 7];
      text += rng() % 2 ? "\n" : "\r\n";
      // A section gets zero to five numbers, so the later request for eight asks for more than any
      // single section holds.
      for (int k = int(rng() % 6); k > 0; --k) text += std::to_string(rng() % 100) + (rng() % 3 ? " " : ",\n");
      text += "\n";
    }
    // Needed in each round, because Instance hands back the existing object and would ignore the
    // new text.
    CScannerProfile::SelfDestruct();
    CScannerProfile* p = CScannerProfile::Instance(
        "lmidx", nullptr, nullptr, reinterpret_cast<const unsigned char*>(text.data()),
        DWORD(text.size()));
    ASSERT_NE(p->Text(), nullptr);
    // E does not occur in any text and covers the missing key.
    for (const char* key : {"A", "B", "C", "D", "E"})
      for (const char* variant : {"", "SN"})
        for (int n : {1, 3, 8}) {
          // Both arrays start at -1 and are compared over all eight slots, so a slot beyond n has
          // to end up the same in both as well.
          std::vector<double> a(8, -1), b(8, -1);
          int ra = p->ParseScannerProfile(key, variant, a.data(), static_cast<unsigned short>(n));
          int rb = CScannerProfile::ParseScannerProfile(key, variant, b.data(),
                                                        static_cast<unsigned short>(n), text.c_str());
          ASSERT_EQ(ra, rb) << key << variant << n << "\n" << text;
          // Contents are compared only on success; after a failed lookup the arrays may hold
          // different leftovers.
          if (ra) {
            ASSERT_EQ(a, b);
          }
        }
  }
  CScannerProfile::SelfDestruct();
}

}  // namespace
