// The Pavesta model's NVRAM calibration: reading the block, the validity
// probe, the numbers and the getters it answers from them, and its failures.
#include <cstdio>

#include "device/models/KestaPavesta.h"
#include "tests/device/models/ModelFixture.h"

using namespace modeltest;

namespace {

// An NVRAM image: the text at 0x410 with the given fields, the two de-echo
// bytes at 0x2B.
std::string NVRAM(const std::string& probe, DWORD size = 1456) {
  // Filled with the digit 0, so a field that is not written below still reads as a number, namely
  // zero.
  std::string text(416, '0');
  // Overwrites in place with a text of the same length, so the offsets of the other fields never
  // move.
  auto put = [&](int at, const std::string& s) { text.replace(at, s.size(), s); };
  // A number is a sign and four digits, counted in thousandths: "+1000" reads as 1.0 and "-0123"
  // as -0.123. Three of them follow each other at 0x00, 0x05 and 0x0A and become the first print
  // matrix entries.
  put(0x00, probe);
  put(0x05, "-0123");
  put(0x0A, "x0123");
  put(0x30, "+0500");
  put(0x45, "+1100");
  put(0x5A, "+2200");
  put(0x90, "+0300");
  put(0x150, "+0100");
  // Some integers are stored one digit at a time, 16 characters apart. The digits 0, 8, 6, 5 from
  // 0x14F on give the 0.865 step size, 1, 2, 7 from 0x10F on give 127, 4 and 2 from 0x0F on give
  // 42, and 9 and 3 from 0xEF on give 93.
  put(0x14F, "0");
  put(0x15F, "8");
  put(0x16F, "6");
  put(0x17F, "5");
  put(0x10F, "1");
  put(0x11F, "2");
  put(0x12F, "7");
  put(0x0F, "4");
  put(0x1F, "2");
  put(0xEF, "9");
  put(0xFF, "3");
  put(0x180, "+0299");
  put(0x19A, "+2200");
  std::string image(0x410, '\0');
  // The filter for selector 0 is at 0x2B and the one for selector 1 at 0x2C.
  image[0x2B] = 7;
  image[0x2C] = 9;
  image += text;
  std::string hex;
  char b[3];
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended, which would
  // print more than the two digits b has room for.
  for (unsigned char c : image) {
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  // Only the announced size follows the parameter. The data is 1456 bytes long in any case, so a
  // smaller size describes an NVRAM that claims to be too short.
  return ", 'NVRAMInfo': {'Set': [[0, 2, " + std::to_string(size) + "]]}, 'NVRAMData': bytes.fromhex('" + hex + "')";
}

using PavestaTest = ModelFixture;

TEST_F(PavestaTest, ValidBlockAnswersTheGetters) {
  auto m = MakeAndInit<CKestaPavesta>(Scanner("P1", NVRAM("+1000")));
  ASSERT_TRUE(m->NVRAMValuesValid());
  EXPECT_DOUBLE_EQ(m->nvramStringToDouble(0x00), 1.0);
  EXPECT_DOUBLE_EQ(m->nvramStringToDouble(0x05), -0.123);
  EXPECT_DOUBLE_EQ(m->nvramStringToDouble(0x0A), 0.123) << "any other sign character is positive";
  // A number takes five characters; from 414 it would run to 418, beyond the 416 of the text, so
  // it reads as zero.
  EXPECT_EQ(m->nvramStringToDouble(414), 0.0) << "a number past the text";
  EXPECT_EQ(m->nvramStringToInt(0x0F, 0x1F), 42);

  double print[9];
  ASSERT_EQ(m->getPrintMatrix(print), S_OK);
  EXPECT_DOUBLE_EQ(print[0], 1.0);
  EXPECT_DOUBLE_EQ(print[1], -0.123);
  EXPECT_DOUBLE_EQ(print[2], 0.123);
  _COLOR_COEFFS flat{};
  ASSERT_EQ(m->getFlatbedCoeffs(&flat), S_OK);
  EXPECT_EQ(flat.initialized, 1);
  EXPECT_DOUBLE_EQ(flat.redOffset, 0.5);
  EXPECT_DOUBLE_EQ(flat.greenSlope, 1.1);
  EXPECT_DOUBLE_EQ(flat.blueGamma, 2.2);
  // The step size belongs to the negative coefficients alone; the flatbed record gets zero.
  EXPECT_EQ(flat.negDensityStepSize, 0.0);
  _COLOR_COEFFS neg{};
  ASSERT_EQ(m->getNegCoeffs(&neg), S_OK);
  EXPECT_DOUBLE_EQ(neg.redOffset, 0.1);
  EXPECT_DOUBLE_EQ(neg.negDensityStepSize, 0.865);
  _COLOR_COEFFS kchrome{};
  ASSERT_EQ(m->getKchromeSlideCoeffs(&kchrome), S_OK);
  EXPECT_DOUBLE_EQ(kchrome.redOffset, 0.3) << "the slide coefficients";
  _GRAY_MATRIX_COEFFS grey{};
  ASSERT_EQ(m->getGrayMatrixCoeffs(&grey), S_OK);
  EXPECT_DOUBLE_EQ(grey.matrix[0], 0.299);
  EXPECT_DOUBLE_EQ(grey.gamma, 2.2);
  _DARK_TUNING_COEFFS_2 dark{};
  // Set beforehand, so the 0 expected below proves that the getter clears this field and does not
  // merely skip it.
  dark.adfMatrixBreakPoint = 5;
  ASSERT_EQ(m->getDarkTuningCoeffs2(&dark), S_OK);
  EXPECT_EQ(dark.printLinearizeBreakPoint, 42);
  EXPECT_EQ(dark.slideMatrixSmoothingRange, 93);
  EXPECT_DOUBLE_EQ(dark.maxFlatbedExposureSlope, 127.0);
  EXPECT_EQ(dark.adfMatrixBreakPoint, 0);
  double neg6x3[18];
  EXPECT_EQ(m->getNeg6x3Matrix(neg6x3), S_OK);
  DWORD filter = 0;
  EXPECT_EQ(m->getDeEchoFilter(1, &filter), S_OK);
  EXPECT_EQ(filter, 9u);
  EXPECT_EQ(m->getDeEchoFilter(0, &filter), S_OK);
  EXPECT_EQ(filter, 7u);
}

// The first number of the text decides whether the block counts: 1.0 passes in the test above,
// while 0.25 and 2.0, the limits themselves, do not. With a block that does not count, the getters
// fall back to the calibration set.
TEST_F(PavestaTest, ProbeBoundsAreExclusive) {
  for (const char* probe : {"+0250", "+2000"}) {
    auto m = MakeAndInit<CKestaPavesta>(Scanner("P1", NVRAM(probe)));
    EXPECT_FALSE(m->NVRAMValuesValid()) << probe;
    double mine[9], base[9];
    ASSERT_EQ(m->getPrintMatrix(mine), S_OK);
    // The qualified name calls the base class directly and bypasses the Pavesta override, which
    // gives the values to compare with.
    ASSERT_EQ(m->CKesta::getPrintMatrix(base), S_OK);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(mine[i], base[i]) << "the calibration set answers";
    _COLOR_COEFFS k{}, slide{};
    ASSERT_EQ(m->getKchromeSlideCoeffs(&k), S_OK);
    ASSERT_EQ(m->CKesta::getSlideCoeffs(&slide), S_OK);
    EXPECT_EQ(k.redOffset, slide.redOffset) << "the slide record, never the Kodachrome one";
    EXPECT_EQ(k.blueGamma, slide.blueGamma);
  }
}

TEST_F(PavestaTest, FailuresAndAbsentNVRAM) {
  {
    // The text reaches 0x410 + 416 = 1456: a smaller NVRAM is refused.
    auto m = Make<CKestaPavesta>(Scanner("P1", NVRAM("+1000", 1424)));
    EXPECT_EQ(InitModel(*m), KESTA_E_PROGRAMMER);
    // The size is checked before the first read, and the device is unlocked again even though
    // initialisation fails.
    EXPECT_FALSE(Called("NVRAMRead"));
    EXPECT_EQ(Calls().back(), "Unlock");
    EXPECT_FALSE(m->NVRAMValuesValid());
  }
  {
    auto m = Make<CKestaPavesta>(Scanner("P1", NVRAM("+1000") + ", 'Failures': {'NVRAMRead': {'Status': 12}}"));
    EXPECT_EQ(InitModel(*m), KESTA_E_SCANNER_COMMUNICATION_FAILED);
    // A read that fails halfway must not leave the device locked either.
    EXPECT_EQ(Calls().back(), "Unlock");
    EXPECT_FALSE(m->NVRAMValuesValid());
  }
  {
    auto m = MakeAndInit<CKestaPavesta>(Scanner("P1"));
    EXPECT_FALSE(m->NVRAMValuesValid()) << "no NVRAM reader: the base result";
    // Starts at 5, so the zero expected below must have been written by the getter.
    DWORD filter = 5;
    EXPECT_EQ(m->getDeEchoFilter(1, &filter), S_OK);
    EXPECT_EQ(filter, 0u) << "never read";
  }
  // Never initialised, so it has neither an NVRAM block nor a calibration set to fall back on, and
  // the getters must report failure.
  Probe<CKestaPavesta> idle;
  double matrix[9];
  _COLOR_COEFFS c{};
  EXPECT_EQ(idle.getPrintMatrix(matrix), KESTA_E_FAIL);
  EXPECT_EQ(idle.getNegCoeffs(&c), KESTA_E_FAIL);
}

}  // namespace
