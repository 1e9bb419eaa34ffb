// The calibration set: each section accepted at its range edges, replaced
// whole by its defaults when missing, short or one value out of range, the
// fallbacks between records, the counted lists and the DCF block.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "device/calibration/CalibrationSeams.h"
#include "device/calibration/ScanAttrib.h"
#include "device/calibration/ScannerProfile.h"

namespace {

// A calibration set together with the messages logged while it was constructed.
struct Built {
  std::unique_ptr<CScanAttrib> attrib;
  std::vector<std::string> messages;
  // Compares whole messages, so a message about FBCOEFFS_2 does not count as one about FBCOEFFS.
  bool logged(const std::string& m) const {
    for (const auto& s : messages)
      if (s == m) return true;
    return false;
  }
};

// Builds a calibration set from a profile text and an optional CCD name. The observer is installed
// before the constructor runs, because the sections are parsed and reported there, and removed
// afterwards, so messages from later accessor calls are not collected.
std::unique_ptr<Built> build(const std::string& text, const char* ccd = "") {
  auto b = std::make_unique<Built>();
  // The observer captures this plain pointer. It stays valid when the unique_ptr is returned,
  // because the Built object itself does not move.
  Built* raw = b.get();
  CScanAttrib::SetMessageObserver(
      [raw](DWORD, const std::string& text) { raw->messages.push_back(text); });
  // Drops a support folder set by another test, so the text passed in is the one that counts.
  CScannerProfile::SetSupportFolder("");
  b->attrib = std::make_unique<CScanAttrib>(
      reinterpret_cast<const unsigned char*>("lmtest"), ccd, nullptr, nullptr,
      reinterpret_cast<const unsigned char*>(text.data()), DWORD(text.size()));
  CScanAttrib::SetMessageObserver(nullptr);
  return b;
}

// Seventeen significant digits bring a double back unchanged, so values such as 5.0001 or 0.07 can
// be compared exactly after the trip through text.
std::string nums(const std::vector<double>& v) {
  std::string s;
  char buf[64];
  for (double d : v) {
    std::snprintf(buf, sizeof buf, "%.17g ", d);
    s += buf;
  }
  return s + "\n";
}

// The name gets a line of its own because numbers behind a key on the same line are not read.
std::string section(const std::string& name, const std::vector<double>& v) {
  return name + "\n" + nums(v);
}

// Calls a matrix accessor through a member pointer. n must be the number of values that accessor
// writes, since the buffer is only that large. The start value -42 makes an unwritten slot
// visible.
std::vector<double> matrix(CScanAttrib& a, void (CScanAttrib::*get)(double*), int n) {
  std::vector<double> m(std::size_t(n), -42);
  (a.*get)(m.data());
  return m;
}

const std::vector<double> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// With only a version in the text, every record checked here falls back to its built-in values.
// Those records still report initialized as 1, so that flag does not tell whether a section was
// present.
TEST(ScanAttrib, EmptyProfileGivesDefaultsEverywhere) {
  auto b = build("VERSION 1\n");
  CScanAttrib& a = *b->attrib;
  EXPECT_EQ(matrix(a, &CScanAttrib::GetSlideMatrix, 9), kIdentity);
  EXPECT_EQ(matrix(a, &CScanAttrib::GetPrintLogMatrix, 6), std::vector<double>(6, 0.0));
  EXPECT_EQ(matrix(a, &CScanAttrib::GetNeg6x3Matrix, 18)[0], 0.315);
  EXPECT_EQ(matrix(a, &CScanAttrib::GetNegOECFCoeffs, 6),
            (std::vector<double>{1.5, 3.6, 1.5, 3.6, 1.5, 3.6}));
  _COLOR_COEFFS_FIX neg;
  a.GetNegCoeffs2(&neg);
  EXPECT_EQ(neg.initialized, 1);
  EXPECT_EQ(neg.negDensityStepSize, 0.065);
  EXPECT_EQ(neg.redSlope, 1.0);
  EXPECT_EQ(neg.useFixedAlgorithm, 0);
  _SHARP_SMOOTH_COEFFS s;
  a.GetSharpSmoothCoeffs(&s);
  EXPECT_EQ(s.initialized, 1);
  EXPECT_EQ(s.sharpenStrength2, 40);
  EXPECT_EQ(s.smoothingLimit, 8);
  EXPECT_EQ(s.scannerLacksBWSharpening, 1);
  _DEFAULTS d;
  a.GetDefaults(&d);
  EXPECT_EQ(d.initialized, 1);
  EXPECT_EQ(d.defaultHighlight, 1200);
  EXPECT_EQ(d.lidColor, 235);
  _DARK_TUNING_COEFFS_2 dt;
  a.GetDarkTuningCoeffs2(&dt);
  EXPECT_EQ(dt.maxFlatbedExposureSlope, 100.0);
  EXPECT_EQ(dt.printMatrixBreakPoint, 0);
  _BW_THRESHOLD_DEFAULTS bw;
  a.getBWThresholdDefaults(&bw);
  EXPECT_EQ(bw.defaultThreshold, 28160);
  _PREVIEW_RESOLUTIONS pr;
  a.getPreviewResolutions(&pr);
  EXPECT_EQ(pr.minXPAPreviewResolution, 300);
  _GRAY_MATRIX_COEFFS g;
  a.GetGrayMatrixCoeffs(&g);
  EXPECT_EQ(g.matrix[1], 0.59);
  _DARK_VALUES_FIX nf;
  a.GetNegDarkValuesFix(&nf);
  EXPECT_EQ(nf.selDPFlare, 327);
  EXPECT_EQ(nf.useFixAlgorithm, 0);
  EXPECT_EQ(nf.initialized, 1);
  DWORD n = 7;
  // Neither start value is a possible result: the accessor has to overwrite both the count and
  // this invalid pointer, which is not dereferenced.
  _EXCLUSION_AREAS* ex = reinterpret_cast<_EXCLUSION_AREAS*>(1);
  a.GetExclusionAreas(&n, &ex);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(ex, nullptr);
  EXPECT_EQ(a.getKodachromeAvail(), 0);
  DWORD len = 99;
  // With a null buffer the call only reports the length of the block.
  a.GetDCF(nullptr, &len);
  EXPECT_EQ(len, 0u);
  unsigned char maxPix = 9;
  a.GetSpecialMaxPixProcessing(&maxPix);
  EXPECT_EQ(maxPix, 0);
  EXPECT_TRUE(b->logged("No exclusion areas found"));
  EXPECT_TRUE(b->logged("failed parse/validate of SPF section DEFAULTS, using default values"));
}

// One row: a section text, an accessor result and the value expected.
struct RangeCase {
  const char* what;
  std::string text;
  double (*read)(CScanAttrib&);
  double expect;
};

// These small readers each take one value out of a record, so that the range table can hold them
// as plain function pointers. Values read from the first and last slots show whether a rejected
// section was replaced as a whole.
double slide0(CScanAttrib& a) { return matrix(a, &CScanAttrib::GetSlideMatrix, 9)[0]; }
double slide8(CScanAttrib& a) { return matrix(a, &CScanAttrib::GetSlideMatrix, 9)[8]; }
double neg6x3last(CScanAttrib& a) { return matrix(a, &CScanAttrib::GetNeg6x3Matrix, 18)[17]; }
// Returns the first value of the gray matrix, 0.3 by default.
double grayGamma(CScanAttrib& a) {
  _GRAY_MATRIX_COEFFS g;
  a.GetGrayMatrixCoeffs(&g);
  return g.matrix[0];
}
double defaultsNeg(CScanAttrib& a) {
  _DEFAULTS d;
  a.GetDefaults(&d);
  return d.negativeCapable;
}
double defaultsPhoto(CScanAttrib& a) {
  _DEFAULTS d;
  a.GetDefaults(&d);
  return d.defaultPhotoResolution;
}
double sharpMin(CScanAttrib& a) {
  _SHARP_SMOOTH_COEFFS s;
  a.GetSharpSmoothCoeffs(&s);
  return s.smoothingMin;
}
double sharp0(CScanAttrib& a) {
  _SHARP_SMOOTH_COEFFS s;
  a.GetSharpSmoothCoeffs(&s);
  return s.sharpenStrength0;
}
double sharp1(CScanAttrib& a) {
  _SHARP_SMOOTH_COEFFS s;
  a.GetSharpSmoothCoeffs(&s);
  return s.sharpenStrength1;
}
double sharpLimit(CScanAttrib& a) {
  _SHARP_SMOOTH_COEFFS s;
  a.GetSharpSmoothCoeffs(&s);
  return s.smoothingLimit;
}
double sharp2Clip(CScanAttrib& a) {
  _SHARP_SMOOTH_COEFFS_2 s;
  a.GetSharpSmoothCoeffs2(&s);
  return s.biselSharpClip;
}
double selectionTop(CScanAttrib& a) {
  _SELECTION_AREA s;
  a.GetSlideDefaultSelection(&s);
  return s.top;
}
double softenRight(CScanAttrib& a) {
  _SOFTEN_CENTER_COEFFS s;
  a.GetSoftenCenterCoeffs(&s);
  return s.skipPixRight;
}
double darkFixFlare(CScanAttrib& a) {
  _DARK_VALUES_FIX s;
  a.GetSlideDarkValuesFix(&s);
  return s.selDPFlare;
}
double bwThreshold(CScanAttrib& a) {
  _BW_THRESHOLD_DEFAULTS s;
  a.getBWThresholdDefaults(&s);
  return s.defaultThreshold;
}
double previewMaxFB(CScanAttrib& a) {
  _PREVIEW_RESOLUTIONS s;
  a.getPreviewResolutions(&s);
  return s.maxFBPreviewResolution;
}
double enhancedXPAScale(CScanAttrib& a) {
  _ENHANCED_DEFAULTS s;
  a.GetEnhancedDefaults(&s);
  return s.defaultXPAScale;
}

// The vector is taken by value, so the base data stays intact for the other rows; i counts from 0
// and must be inside the vector.
std::vector<double> with(std::vector<double> v, std::size_t i, double x) {
  v[i] = x;
  return v;
}

TEST(ScanAttrib, SectionsAcceptedAtTheEdgesRejectedWhole) {
  // The first and last values sit on the limits 5 and -5. The rejected rows change slot 3 only,
  // yet slots 0 and 8 then both read 1 from the identity matrix, which shows that no value of the
  // section is kept.
  const std::vector<double> slide{5, 0, 0, 0, 1, 0, 0, 0, -5};
  const std::vector<double> neg6x3(18, 0.25);
  // Slot 5 is the smoothing minimum and slot 6 the limit, in that order in the text. Fractions are
  // cut towards zero, so 12.9 is stored as 12 and -3.7 as -3. A 101 in slot 4 brings slot 0 back
  // to its default of 15.
  const std::vector<double> sharp{10, 20, 30, 40, 50, 2, 9, 0};
  // Seventeen values with the clip value in slot 15, which may go up to 65535. A 70000 in slot 9
  // rejects the section, and the clip value becomes its default of 70.
  const std::vector<double> sharp2{1,   1,   2,   3,   4,   5, 6, 7, 8,
                                   9,   10,  11,  12,  13,  14, 65535, 0};
  // Slot 9 sits on the upper limit of 2000. With 2001 there, or -1 in slot 10, the photo
  // resolution changes from the given 300 to the default 200, although its own value was in range.
  const std::vector<double> defaults{300, 300, 1, 0, 2, 1000, 900, 0, 1, 2000, 0};
  // All fifteen values are at the upper limit of 2621; a single 2622 in the last slot turns the
  // first-read value into the default 327.
  const std::vector<double> darkFix(15, 2621);
  // In the nan row, "SLIDE" and its line end take six characters, so position 6 is the leading 5.
  // A NaN has to be rejected too, even though it compares neither below nor above a limit.
  const RangeCase cases[] = {
      {"slide at 5", section("SLIDE", slide), slide0, 5},
      {"slide at -5", section("SLIDE", slide), slide8, -5},
      {"slide 5.0001", section("SLIDE", with(slide, 3, 5.0001)), slide0, 1},
      {"slide -5.0001", section("SLIDE", with(slide, 3, -5.0001)), slide8, 1},
      {"slide nan", section("SLIDE", slide).replace(6, 1, "nan"), slide0, 1},
      {"slide short", "SLIDE\n5 0 0 0 1 0 0 0\n", slide0, 1},
      {"neg6x3", section("NEG6X3", neg6x3), neg6x3last, 0.25},
      {"neg6x3 17 values", "NEG6X3\n" + nums(std::vector<double>(17, 0.25)), neg6x3last, 0},
      {"gray -5", section("GRAY", {-5, 0, 0, 0, 1, 1}), grayGamma, -5},
      {"gray -5.1", section("GRAY", {-5.1, 0, 0, 0, 1, 1}), grayGamma, 0.3},
      {"defaults 1.0", section("DEFAULTS", defaults), defaultsNeg, 1},
      {"defaults 0.5", section("DEFAULTS", with(defaults, 2, 0.5)), defaultsNeg, 0},
      {"defaults 2000", section("DEFAULTS", defaults), defaultsPhoto, 300},
      {"defaults 2001", section("DEFAULTS", with(defaults, 9, 2001)), defaultsPhoto, 200},
      {"defaults -1", section("DEFAULTS", with(defaults, 10, -1)), defaultsPhoto, 200},
      {"sharp min before limit", section("SHARP_SMOOTH", sharp), sharpMin, 2},
      {"sharp limit", section("SHARP_SMOOTH", sharp), sharpLimit, 9},
      {"sharp 12.9", section("SHARP_SMOOTH", with(sharp, 0, 12.9)), sharp0, 12},
      {"sharp -3.7", section("SHARP_SMOOTH", with(sharp, 1, -3.7)), sharp1, -3},
      {"sharp 101", section("SHARP_SMOOTH", with(sharp, 4, 101)), sharp0, 15},
      {"sharp2 65535", section("SHARP_SMOOTH_2", sharp2), sharp2Clip, 65535},
      {"sharp2 70000", section("SHARP_SMOOTH_2", with(sharp2, 9, 70000)), sharp2Clip, 70},
      {"selection 10.9", section("SLIDE_DEFAULT_SELECTION", {10.9, 20, 300, 400}), selectionTop, 10},
      {"selection 5001", section("SLIDE_DEFAULT_SELECTION", {10, 20, 300, 5001}), selectionTop, 0},
      {"soften 3000", section("SOFTEN_CENTER", {1, 2, 3, 4, 3000}), softenRight, 3000},
      {"soften 3001", section("SOFTEN_CENTER", {1, 2, 3, 4, 3001}), softenRight, 0},
      {"dark fix 2621", section("DARK_VALUES_FIX", darkFix), darkFixFlare, 2621},
      {"dark fix 2622", section("DARK_VALUES_FIX", with(darkFix, 14, 2622)), darkFixFlare, 327},
      {"bw 65535", section("BW_THRESHOLD_DEFAULTS", {65535, 0.1, 0.2, 1}), bwThreshold, 65535},
      {"bw 65536", section("BW_THRESHOLD_DEFAULTS", {65536, 0.1, 0.2, 1}), bwThreshold, 28160},
      {"preview", section("PREVIEW_RESOLUTIONS", {1, 2, 3, 4, 5, 6}), previewMaxFB, 2},
      {"preview -1", section("PREVIEW_RESOLUTIONS", {1, 2, 3, 4, 5, -1}), previewMaxFB, 300},
      {"enhanced", section("ENHANCED_DEFAULTS", {1, 2, 3, 4, 5, 6, 7}), enhancedXPAScale, 3},
      {"enhanced short", "ENHANCED_DEFAULTS\n1 2 3 4 5 6\n", enhancedXPAScale, 300},
  };
  for (const RangeCase& c : cases) {
    // The set is destroyed at the end of each pass, before the next one is built, because the
    // profile behind it is shared by the process.
    auto b = build(c.text);
    EXPECT_EQ(c.read(*b->attrib), c.expect) << c.what;
  }
}

TEST(ScanAttrib, ColourRecordsPreferTheFixSectionEvenWhenRejected) {
  // Three offsets, three slopes, three gammas and the density step, each triple in the order red,
  // green, blue.
  const std::vector<double> neg{1, 2, 3, 0.9, 0.8, 0.7, 1.1, 1.2, 1.3, 0.07};
  {
    // The valid NEGCOEFFS section is not used as a substitute here. Once NEGCOEFFS_FIX is present,
    // its rejection leads straight to the defaults, so redOffset is 0 and not 1, while
    // useFixedAlgorithm still reports 1.
    auto b = build(section("NEGCOEFFS", neg) + section("NEGCOEFFS_FIX", with(neg, 4, 101)));
    _COLOR_COEFFS_FIX c;
    b->attrib->GetNegCoeffs2(&c);
    EXPECT_EQ(c.redOffset, 0.0);
    EXPECT_EQ(c.greenSlope, 1.0);
    EXPECT_EQ(c.negDensityStepSize, 0.065);
    EXPECT_EQ(c.useFixedAlgorithm, 1);
    EXPECT_TRUE(b->logged(
        "failed parse/validate of SPF sections NEGCOEFFS or NEGCOEFFS_FIX, using default values"));
  }
  {
    // Without the fix section the plain one supplies the same record and the flag stays 0. The
    // older record type returns the same density step.
    auto b = build(section("NEGCOEFFS", neg));
    _COLOR_COEFFS_FIX c;
    b->attrib->GetNegCoeffs2(&c);
    EXPECT_EQ(c.redOffset, 1);
    EXPECT_EQ(c.blueSlope, 0.7);
    EXPECT_EQ(c.blueGamma, 1.3);
    EXPECT_EQ(c.negDensityStepSize, 0.07);
    EXPECT_EQ(c.useFixedAlgorithm, 0);
    _COLOR_COEFFS old;
    b->attrib->GetNegCoeffs(&old);
    EXPECT_EQ(old.negDensityStepSize, 0.07);
    EXPECT_EQ(old.initialized, 1);
  }
  {
    // Ten numbers for a slide record: nine are read, no density step.
    auto b = build(section("SLIDECOEFFS_FIX", neg));
    _COLOR_COEFFS_FIX c;
    b->attrib->GetSlideCoeffs2(&c);
    // 1.3 is the ninth number. The tenth, 0.07, is left unread, so the density step stays 0.
    EXPECT_EQ(c.blueGamma, 1.3);
    EXPECT_EQ(c.negDensityStepSize, 0.0);
    EXPECT_EQ(c.useFixedAlgorithm, 1);
  }
  {
    // Flatbed: FBCOEFFS_2 out of range falls back to the six FBCOEFFS values.
    auto b = build(section("FBCOEFFS", {1, 2, 3, 4, 5, 6}) +
                   section("FBCOEFFS_2", {-150, 0, 0, 1, 1, 1, 1, 1, 1}));
    _COLOR_COEFFS_FIX c;
    // Unlike the negative record, this one does fall back to the older section. Its six numbers
    // are offsets and gammas only, so the slopes are 1.0, and the flag shows that the fixed
    // algorithm is off.
    b->attrib->GetFlatbedCoeffs2(&c);
    EXPECT_EQ(c.redOffset, 1);
    EXPECT_EQ(c.redGamma, 4);
    EXPECT_EQ(c.blueGamma, 6);
    EXPECT_EQ(c.redSlope, 1.0);
    EXPECT_EQ(c.useFixedAlgorithm, 0);
    EXPECT_TRUE(b->logged("parsed/validated SPF section FBCOEFFS"));
  }
  {
    // A valid FBCOEFFS_MAXPIX sets the max-pixel flag on its own.
    auto b = build(section("FBCOEFFS_MAXPIX", {1, 2, 3, 4, 5, 6}));
    unsigned char f = 0;
    b->attrib->GetSpecialMaxPixProcessing(&f);
    EXPECT_EQ(f, 1);
    _COLOR_COEFFS c;
    b->attrib->GetFlatbedCoeffsMaxPix(&c);
    EXPECT_EQ(c.blueGamma, 6);
    // The section has no slopes either, so they come out as 1.
    EXPECT_EQ(c.redSlope, 1);
  }
}

TEST(ScanAttrib, SharpenFallbacksRunGenericToSlideToNegative) {
  const std::vector<double> generic{10, 20, 30, 40, 50, 2, 9, 0};
  {
    // With only the generic section present, the slide record takes its values from there and the
    // negative record ends up with the same ones.
    auto b = build(section("SHARP_SMOOTH", generic));
    _SHARP_SMOOTH_COEFFS s, n;
    b->attrib->GetSlideSharpSmoothCoeffs(&s);
    b->attrib->GetNegSharpSmoothCoeffs(&n);
    EXPECT_EQ(s.sharpenStrength4, 50);
    EXPECT_EQ(s.smoothingMin, 2);
    EXPECT_EQ(s.scannerLacksBWSharpening, 0);
    EXPECT_EQ(n.sharpenStrength4, 50);
    EXPECT_EQ(n.initialized, 1);
  }
  {
    // A valid slide section stops the chain earlier: the negative record now starts with 1 from
    // the slide section, not with 10 from the generic one. The slide section has seven numbers,
    // one fewer than the generic section.
    auto b = build(section("SHARP_SMOOTH", generic) +
                   section("SLIDE_SHARP_SMOOTH", {1, 2, 3, 4, 5, 6, 7}));
    _SHARP_SMOOTH_COEFFS n;
    b->attrib->GetNegSharpSmoothCoeffs(&n);
    EXPECT_EQ(n.sharpenStrength0, 1);
    EXPECT_EQ(n.smoothingLimit, 7);
    _SHARP_SMOOTH_COEFFS_2 s2;
    // The second sharpen record has its own sections. None is present in this text, so the clip
    // value is the default 70.
    b->attrib->GetNegSharpSmoothCoeffs2(&s2);
    EXPECT_EQ(s2.biselSharpClip, 70.0);
    EXPECT_EQ(s2.scannerLacksBWSharpening2, 0);
    EXPECT_EQ(s2.initialized, 1);
  }
  {
    // Max-pixel sharpen: a valid section sets the flag; a missing one keeps
    // the built-in values.
    auto b = build(section("SHARP_SMOOTH_MAXPIX", generic));
    unsigned char f = 0;
    b->attrib->GetSpecialMaxPixProcessing(&f);
    EXPECT_EQ(f, 1);
    b.reset();  // the profile is process-wide: one calibration set at a time
    // An empty text counts as no profile data, and the built-in values still apply.
    auto none = build("");
    _SHARP_SMOOTH_COEFFS m;
    none->attrib->GetSharpSmoothCoeffsMaxPix(&m);
    EXPECT_EQ(m.initialized, 1);
    EXPECT_EQ(m.sharpenStrength0, 15);
    EXPECT_TRUE(none->logged(
        "failed to parse/validate SPF section SHARP_SMOOTH_MAXPIX, using default values"));
  }
}

TEST(ScanAttrib, DarkTuningSources) {
  // Nine values, the last one with a fraction to show that the exposure slope is cut to a whole
  // number: 13.7 reads back as 13.
  const std::vector<double> v1{1, 2, 3, 4, 5, 6, 7, 8, 13.7};
  // Thirteen values, all different from those in v1, so each check shows which section was used.
  std::vector<double> v2{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23.9};
  {
    // The older section alone also fills the larger record. The fields it has no number for, such
    // as adfMatrixSmoothingRange, are 0, and its ninth number goes to the exposure slope at the
    // end.
    auto b = build(section("DARK_VALUES", v1));
    _DARK_TUNING_COEFFS_2 d;
    b->attrib->GetDarkTuningCoeffs2(&d);
    EXPECT_EQ(d.slideMatrixSmoothingRange, 8);
    EXPECT_EQ(d.adfMatrixSmoothingRange, 0);
    EXPECT_EQ(d.maxFlatbedExposureSlope, 13.0);
  }
  {
    // When both sections are valid the newer one wins, even for the accessor that returns the
    // smaller record.
    auto b = build(section("DARK_VALUES", v1) + section("DARK_VALUES_2", v2));
    _DARK_TUNING_COEFFS d;
    b->attrib->GetDarkTuningCoeffs(&d);
    EXPECT_EQ(d.printLinearizeBreakPoint, 11);
    EXPECT_EQ(d.maxFlatbedExposureSlope, 23.0);
  }
  {
    // The 1001 in slot 3 rejects the newer section as a whole, and the older one is used instead
    // of the defaults: the first value is 1, not 11 or a built-in number.
    auto b = build(section("DARK_VALUES", v1) + section("DARK_VALUES_2", with(v2, 3, 1001)));
    _DARK_TUNING_COEFFS_2 d;
    b->attrib->GetDarkTuningCoeffs2(&d);
    EXPECT_EQ(d.printLinearizeBreakPoint, 1);
    EXPECT_TRUE(b->logged("parsed/validated SPF section DARK_VALUES"));
  }
}

// One list text with the number of entries expected from it. Only whether message is null matters;
// the check itself looks for the fixed exclusion-area message.
struct ListCase {
  const char* what;
  std::string text;
  DWORD count;
  const char* message;  // null: nothing about this list is logged
};

// A list is a count followed by five numbers per area, and line breaks between them do not matter.
// The count is cut to a whole number, so 2.9 means two areas. A count out of range is reported as
// no areas found, whereas bad or too few values empty the list without that message: a count of 3
// needs 15 numbers and finds 8.
TEST(ScanAttrib, CountedLists) {
  const ListCase cases[] = {
      {"two areas", "EXCLUSION_AREAS\n2 1 2 3 4 5\n6 7 8 9 10\n", 2, nullptr},
      {"fractional count", "EXCLUSION_AREAS\n2.9 1 2 3 4 5 6 7 8 9 10\n", 2, nullptr},
      {"zero count", "EXCLUSION_AREAS\n0\n", 0, nullptr},
      {"count 1001", "EXCLUSION_AREAS\n1001 1 2 3 4 5\n", 0, "No exclusion areas found"},
      {"negative count", "EXCLUSION_AREAS\n-1 1 2 3 4 5\n", 0, "No exclusion areas found"},
      {"too few values", "EXCLUSION_AREAS\n3 1 2 3 4 5 6 7 8\n", 0, nullptr},
      {"value 5001", "EXCLUSION_AREAS\n1 1 2 3 4 5001\n", 0, nullptr},
  };
  for (const ListCase& c : cases) {
    auto b = build(c.text);
    // Starts at 99 so that a call which leaves the count alone fails the cases that expect 0.
    DWORD n = 99;
    _EXCLUSION_AREAS* l = nullptr;
    b->attrib->GetExclusionAreas(&n, &l);
    EXPECT_EQ(n, c.count) << c.what;
    if (c.count == 2) {
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l[0].usage, 1u);
      EXPECT_EQ(l[0].right, 5u);
      EXPECT_EQ(l[1].usage, 6u);
      EXPECT_EQ(l[1].right, 10u);
    } else {
      EXPECT_EQ(l, nullptr) << c.what;
    }
    // The accessor hands over an allocated copy that the caller has to release. For the empty
    // lists this runs with a null pointer.
    CalibDisposePtr(l);
    EXPECT_EQ(b->logged("No exclusion areas found"), c.message != nullptr) << c.what;
  }
}

// One bad list does not affect its neighbours: the 10001 empties the 8-bit table, while the 24-bit
// and 1-bit tables still load. Each table has its own entry layout, three numbers for the JPEG
// tables and four for the dust and scratch ones.
TEST(ScanAttrib, ListsLoadOnTheirOwnAndKeepNegativePatterns) {
  auto b = build(
      "JPEG_QFACTOR_24\n1 300 1 80\n"
      "JPEG_QFACTOR_8\n1 300 1 10001\n"
      "JPEG_QFACTOR_1\n2 300 0 50 600 1 60\n"
      "HW_NEG_DUSTNSCRATCH\n1 -5 3 -1.5 -3\n"
      "HW_SLIDE_DUSTNSCRATCH\n1 -5.5 3 -1 -3\n"
      "FB_DESTREAK\n1 0 1 2 3 50001\n");
  CScanAttrib& a = *b->attrib;
  DWORD n = 0;
  _JPEG_QFACTOR* j = nullptr;
  a.GetJpegQFactorTable24Bit(&n, &j);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(j[0].iJpegQFactor, 80u);
  CalibDisposePtr(j);
  a.GetJpegQFactorTable8Bit(&n, &j);
  EXPECT_EQ(n, 0u);
  a.GetJpegQFactorTable1Bit(&n, &j);
  EXPECT_EQ(n, 2u);
  // The six numbers after the count form two entries, 300 0 50 and 600 1 60.
  EXPECT_EQ(j[1].iResolution, 600u);
  CalibDisposePtr(j);
  _HW_DUSTNSCRATCH_COEFFS* h = nullptr;
  a.GetHWNegDustnscratchCoeffs(&n, &h);
  ASSERT_EQ(n, 1u);
  // The -5 passes the range check and is then stored in an unsigned 32-bit field, which gives 2^32
  // - 5 = 4294967291. Clamping it to 0 would change the stored pattern.
  EXPECT_EQ(h[0].minResolution, 4294967291u);
  EXPECT_EQ(h[0].IRdevThreshT1, -1.5);
  CalibDisposePtr(h);
  a.GetHWSlideDustnscratchCoeffs(&n, &h);
  // Here -5.5 is below the lower limit, while -5 in the negative section was accepted.
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(b->logged("failed parse/validate of SPF section HW_SLIDE_DUSTNSCRATCH"));
  _DESTREAK_COEFFS* d = nullptr;
  a.GetFlatbedDestreakCoeffs(&n, &d);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(b->logged("failed parse/validate of SPF section FB_DESTREAK"));
  EXPECT_FALSE(b->logged("failed parse/validate of SPF section JPEG_QFACTOR_24"));
}

// A recognised CCD name gives a two-letter tag that is added to the section names. The name is
// case-sensitive: the lower-case spelling gives an empty tag, so the plain SLIDE section with its
// 2 is read.
TEST(ScanAttrib, CcdTagSelectsVariantSections) {
  const std::string text = section("SLIDE", {2, 0, 0, 0, 2, 0, 0, 0, 2}) +
                           section("FB_SN", {3, 0, 0, 0, 3, 0, 0, 0, 3}) +
                           "EXCLUSION_AREAS_SN\n1 1 2 3 4 5\n";
  auto sony = build(text, "Sony");
  EXPECT_EQ(slide0(*sony->attrib), 1);  // SLIDE_SN missing: defaults, not SLIDE
  // The print matrix is read from the FB section, here in its tagged form FB_SN.
  EXPECT_EQ(matrix(*sony->attrib, &CScanAttrib::GetPrintMatrix, 9)[0], 3);
  DWORD n = 0;
  _EXCLUSION_AREAS* l = nullptr;
  sony->attrib->GetExclusionAreas(&n, &l);
  EXPECT_EQ(n, 1u);
  CalibDisposePtr(l);
  EXPECT_TRUE(sony->logged("CCD tag is \"SN\""));
  // The first set is still alive at this point. Both are built from the same text, so a shared
  // profile holds the right sections for either one.
  auto lower = build(text, "sony");
  EXPECT_EQ(slide0(*lower->attrib), 2);
  EXPECT_TRUE(lower->logged("CCD tag is \"\""));
  EXPECT_STREQ(CScanAttrib::CcdTag("NEC"), "NC");
  EXPECT_STREQ(CScanAttrib::CcdTag("Toshiba"), "TS");
}

// The 9 is beyond the limit of 5, so the matrix becomes the identity, yet the section still counts
// as available.
TEST(ScanAttrib, KodachromeFlagIgnoresTheRange) {
  auto b = build(section("KODACHROME_SLIDE", {9, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(b->attrib->getKodachromeAvail(), 1);
  EXPECT_EQ(matrix(*b->attrib, &CScanAttrib::GetKchromeSlideMatrix, 9), kIdentity);
}

TEST(ScanAttrib, DCFBlock) {
  {
    auto b = build("X\r\nDCF\r\nDravikConfig 1\r\nA=2\r\n/DCF\r\n");
    DWORD len = 0;
    b->attrib->GetDCF(nullptr, &len);
    // The first line has 14 characters and the second 3; with CR LF after each that makes 16 + 5 =
    // 21.
    EXPECT_EQ(len, 21u);
    char buf[8] = "-------";
    // The size is the buffer length on the way in and the number of bytes copied on the way out.
    DWORD size = 5;
    b->attrib->GetDCF(buf, &size);
    EXPECT_EQ(size, 5u);
    // Exactly five bytes are written and no terminator: the sixth character is still a dash. A
    // caller that wants a string has to add the end itself.
    EXPECT_EQ(std::string(buf, 7), "Dravi--");
    b->attrib->GetDCF(buf, nullptr);  // nothing happens
  }
  {
    // The block is longer than what is kept, so the text is cut to 4999 characters.
    auto b = build("DCF\r\n" + std::string(6000, 'd') + "\r\n/DCF\r\n");
    DWORD len = 0;
    b->attrib->GetDCF(nullptr, &len);
    EXPECT_EQ(len, 4999u);
    std::string out(6000, '\0');
    // Asking for more than is stored copies only the stored part; the first zero byte is found
    // right behind it.
    DWORD size = 6000;
    b->attrib->GetDCF(out.data(), &size);
    EXPECT_EQ(out.find('\0'), 4999u);
  }
  {
    auto b = build("DCF\r\nno end\r\n");
    // A block without its end marker is dropped whole, so the length goes to 0 and the failure is
    // logged.
    DWORD len = 1;
    b->attrib->GetDCF(nullptr, &len);
    EXPECT_EQ(len, 0u);
    EXPECT_TRUE(b->logged("failed parse/validate of SPF section DCF"));
  }
}

TEST(ScanAttrib, AccessorsCopyAndNeverShare) {
  auto b = build(section("EXCLUSION_AREAS", {1, 1, 2, 3, 4, 5}));
  DWORD n1 = 0, n2 = 0;
  _EXCLUSION_AREAS *l1 = nullptr, *l2 = nullptr;
  b->attrib->GetExclusionAreas(&n1, &l1);
  // Changes the caller's copy only; the second call still returns the 2 from the text.
  l1[0].top = 4000;
  b->attrib->GetExclusionAreas(&n2, &l2);
  // Both lists are held at the same time, so different addresses prove separate allocations, and
  // each needs its own release.
  EXPECT_NE(l1, l2);
  EXPECT_EQ(l2[0].top, 2u);
  CalibDisposePtr(l1);
  CalibDisposePtr(l2);
  double v[9] = {};
  // With both limits at 0, nine zeros pass, so the limits themselves are allowed values. A single
  // 1 in the last slot then fails the check, which shows that the whole count is examined.
  EXPECT_EQ(b->attrib->CheckValues(v, 0, 0, 9), 1);
  v[8] = 1;
  EXPECT_EQ(b->attrib->CheckValues(v, 0, 0, 9), 0);
}

}  // namespace
