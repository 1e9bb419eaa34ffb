/*
 * Drives TscanAttribKesta through the collaboration dictionary, with the marker values of
 * AttribFakeDevice behind it. A test sets selection messages on the bus, asks the object for a
 * published message and recognises from the number which device record and field the answer came
 * from. Call counts then show what is cached, and listeners show which messages are posted when a
 * setting changes. The object holds pointers to the fixture's dictionary and device, so each test
 * declares the fixture first and calls initAttrib() before it queries.
 */
#include "device/attrib/TscanAttribKesta.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/device/attrib/AttribFakeDevice.h"
#include "tests/support/SyntheticStages.h"

namespace {

using vxtest::AttribFakeDevice;

// Bus and device shared by a test. dict is declared ahead of values because values is built on its
// address. A TscanAttribKesta declared after the fixture is destroyed before it, while dictionary
// and device still exist.
struct Fixture {
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
  AttribFakeDevice device;
  // Puts the settings in a known state: flatbed, positive, no ADF, no S3L, template 0. Tests then
  // state just what differs. CM_SCAN_DEEP_PIXEL is not among them and is set by the test that
  // needs it.
  Fixture() {
    for (COLLAB_MSG m : {CM_SCANNER_USE_XPA, CM_PHOT_NEG, CM_ADF_SCANNER, CM_ADF_AVAILABLE, CM_PAGE_ANALYSIS_RESULT,
                         CM_SCAN_S3L_FLATBED, CM_SCAN_S3L_TRANSPARENCY, CM_XPA_TEMPLATE_NUMBER})
      values.set(m, 0);
  }
  // Runs before the members are destroyed, so the tree is emptied while values and device are
  // still alive.
  ~Fixture() { dict.deleteTree(dict.root()); }
  // Sets the three switches together so that nothing is left over from an earlier selection. The
  // page analysis and S3L settings are not touched and carry over.
  void select(int xpa, int neg, int adf) {
    values.set(CM_SCANNER_USE_XPA, xpa);
    values.set(CM_PHOT_NEG, neg);
    values.set(CM_ADF_SCANNER, adf);
  }
};

// Fractional values travel on the bus in fixed-point form, so an expected 1.5 is written fx(1.5),
// whereas counts, flags and resolutions are compared as plain integers.
CoValue fx(double d) { return DoubleToFix(d); }

// Pins the size, both ends and uniqueness of the message table, then checks that initAttrib()
// registers the object as publisher of each entry. Adding or removing a message means changing
// both 139s.
TEST(TscanAttribKesta, PublishesTheTableInOrder) {
  int count = 0;
  const COLLAB_MSG* list = TscanAttribKesta::PublishedMessages(&count);
  EXPECT_EQ(count, 139);
  EXPECT_EQ(list[0], CM_DEEP_PIXEL_COEFFS);
  EXPECT_EQ(list[1], CM_NEGATIVE_LINEARIZE_1);
  EXPECT_EQ(list[count - 1], CM_PREVIEW_RESOLUTION_MAX);
  // A set drops duplicates, so an equal size proves that no message is listed twice.
  std::set<int> unique(list, list + count);
  EXPECT_EQ(unique.size(), 139u);

  Fixture f;
  TscanAttribKesta attrib(&f.dict, &f.device);
  attrib.initAttrib();
  for (int i = 0; i < count; ++i) EXPECT_EQ(f.dict.publisher(list[i]), &attrib) << list[i];
}

// Every published value under the flatbed, ADF, slide and negative selections.
TEST(TscanAttribKesta, BusQueriesFollowTheSelection) {
  // One query: the message, the three switches in the order select() takes them, and the expected
  // bus value. An expected -1 stands for any nonzero value and is used for a pointer.
  struct Case {
    COLLAB_MSG m;
    int xpa, neg, adf;
    CoValue expected;
  };
  // Step between neighbouring fields of a colour record, matching the i / 8 of the fake device.
  const double b = 1.0 / 8;
  // Message numbers do not follow the field order of the record. Negative message 1 is the red
  // offset (index 0), but print message 7 is the red offset, 4 the red slope and 1 the red gamma,
  // so the flatbed value for message 1 is 4 + 6/8 = 4.75. Rows with neg set but xpa clear expect
  // the flatbed values, and the row with both xpa and adf set expects the adapter's 30: the
  // negative switch counts just with the adapter, and the adapter goes before the ADF.
  const Case cases[] = {
      // Film records do not depend on the selection.
      {CM_NEGATIVE_LINEARIZE_1, 0, 0, 0, fx(AttribFakeDevice::kNeg)},
      {CM_NEGATIVE_LINEARIZE_9, 1, 1, 0, fx(AttribFakeDevice::kNeg + 8 * b)},
      {CM_NEGATIVE_TONEMAP_COEFF, 1, 1, 0, fx(AttribFakeDevice::kNeg + 9 * b)},
      {CM_NEGATIVE_LINEARIZE_10, 1, 1, 0, AttribFakeDevice::kNeg},
      {CM_TRANSPARENCY_LINEARIZE_1, 1, 0, 0, fx(AttribFakeDevice::kSlide)},
      {CM_TRANSPARENCY_LINEARIZE_10, 1, 0, 0, fx(AttribFakeDevice::kKchrome)},
      {CM_TRANSPARENCY_LINEARIZE_18, 1, 0, 0, fx(AttribFakeDevice::kKchrome + 8 * b)},
      {CM_TRANSPARENCY_LINEARIZE_19, 1, 0, 0, 0},
      {CM_TRANSPARENCY_LINEARIZE_20, 1, 0, 0, 0},
      {CM_TRANSPARENCY_LINEARIZE_21, 1, 0, 0, 31},
      {CM_TRANSPARENCY_LINEARIZE_23, 1, 0, 0, AttribFakeDevice::kSlide},
      {CM_SLIDE_MATRIX_6, 1, 0, 0, 34},
      // Prints: flatbed record, or ADF record with the ADF selected.
      {CM_PRINT_LINEARIZE_7, 0, 0, 0, fx(AttribFakeDevice::kFlatbed)},
      {CM_PRINT_LINEARIZE_7, 0, 0, 1, fx(AttribFakeDevice::kADF)},
      {CM_PRINT_LINEARIZE_4, 0, 0, 1, fx(AttribFakeDevice::kADF + 3 * b)},
      {CM_PRINT_LINEARIZE_1, 0, 0, 0, fx(AttribFakeDevice::kFlatbed + 6 * b)},
      {CM_PRINT_LINEARIZE_13, 0, 0, 1, AttribFakeDevice::kADF},
      {CM_DARK_TUNING_COEFF_1, 0, 0, 0, 11},
      {CM_DARK_TUNING_COEFF_1, 0, 0, 1, 21},
      {CM_DARK_TUNING_COEFF_4, 0, 0, 1, 24},
      {CM_DARK_TUNING_COEFF_4, 0, 0, 0, 14},
      {CM_MAX_FLATBED_EXPOSURE_SLOPE, 0, 0, 0, fx(2.5)},
      // Sharpening: flatbed, slide or negative record.
      {CM_SHARP_SMOOTH_COEFF_1, 0, 1, 0, 100},
      {CM_SHARP_SMOOTH_COEFF_1, 1, 0, 0, 200},
      {CM_SHARP_SMOOTH_COEFF_5, 1, 1, 0, 304},
      {CM_SHARP_SMOOTH_COEFF_6, 1, 1, 0, 305},
      {CM_SHARP_SMOOTH_COEFF_7, 0, 0, 0, 106},
      {CM_BISEL_SHARPEN_STRENGTH_0, 1, 1, 0, fx(300.5)},
      {CM_BISEL_SHARP_CLIP, 1, 0, 0, fx(200.25)},
      {CM_USE_BISEL_SMOOTH, 0, 0, 0, fx(1.0)},
      {CM_USE_BISEL_SHARP, 0, 0, 0, 0},
      {CM_SHARP_SMOOTH_FLAG, 1, 1, 0, 7},  // the flatbed second record uses Bisel: its trailing flag
      // Defaults.
      {CM_FLATBED_DEFAULT_SCALE, 0, 0, 0, fx(1.5)},
      {CM_ADF_DEFAULT_FINAL_RESOLUTION, 0, 0, 0, 200},
      {CM_GAIN_HEADROOM_PRINTS, 0, 0, 0, fx(1.25)},
      {CM_NEGATIVE_RENDER, 0, 0, 0, 1},
      {CM_DEFAULT_PHOTO_RESOLUTION, 0, 0, 0, 300},
      {CM_GRAY_CHANNEL, 0, 0, 0, 2},
      {CM_XPA_NEGATIVES_CAPABLE, 0, 0, 0, 1},
      {CM_LID_COLOR, 0, 0, 0, 1},
      {CM_PRINT_LINEARIZE_11, 0, 0, 0, fx(1.5)},
      {CM_SOFTEN_CENTER_RED_STRENGTH, 0, 0, 0, 3},
      {CM_SOFTEN_CENTER_SKIP_PIX_RIGHT, 0, 0, 0, 9},
      // Dark values: print, slide or negative record.
      {CM_PASTEL_DENSITY, 0, 1, 0, fx(1.5)},
      {CM_PASTEL_DENSITY, 1, 0, 0, fx(2.5)},
      {CM_PASTEL_DENSITY, 1, 1, 0, fx(3.5)},
      {CM_FLARE_LEVEL, 1, 1, 0, 3},
      {CM_DARK_VALUES_FIX_ENABLE, 0, 0, 0, 1},
      // Preview resolutions: XPA, ADF, flatbed.
      {CM_PREVIEW_RESOLUTION_MIN, 0, 0, 0, 10},
      {CM_PREVIEW_RESOLUTION_MIN, 0, 0, 1, 20},
      {CM_PREVIEW_RESOLUTION_MIN, 1, 0, 1, 30},
      {CM_PREVIEW_RESOLUTION_MAX, 1, 1, 0, 31},
      {CM_BW_THRESHOLD_DEFAULT_1, 0, 0, 0, 128},
      {CM_BW_THRESHOLD_DEFAULT_2, 0, 0, 0, fx(0.5)},
      {CM_BW_THRESHOLD_DEFAULT_3, 0, 0, 0, 0},
      // Counted lists with the device's empty lists: the defaults.
      {CM_DESTREAK_COEFF_COUNT, 0, 0, 0, 1},
      {CM_DUST_AND_SCRATCH_COEFF_1, 0, 0, 0, 4},
      {CM_DUST_AND_SCRATCH_COEFF_1, 1, 0, 0, 2},
      {CM_DUST_AND_SCRATCH_COEFF_1, 1, 1, 0, 2},
      {CM_HW_DUST_AND_SCRATCH_COEFF_1, 0, 0, 0, 1},
      {CM_EXCLUSION_AREA_COUNT, 0, 0, 0, 2},
      {CM_KODACHROME_AVAILABLE, 0, 0, 0, 1},
      {CM_DEEP_PIXEL_COEFFS, 0, 0, 0, 0},
      {CM_XPA_MIRROR, 1, 0, 0, 0},
      {CM_SCANNER_HAS_RGB_MATRIX, 0, 0, 0, 0},
      {CM_PRINT_MATRIX_1, 0, 0, 0, -1},  // non-null (checked below)
      {CM_SCANNER_RGB_MATRIX, 0, 0, 0, 0},
      {CM_CURRENT_IMAGE_ID, 0, 0, 0, 0},  // not one of its messages
  };
  // One object serves the whole table, so records cached by earlier rows are still held for later
  // ones. A row therefore also checks that the right cached record is picked after the selection
  // moves.
  Fixture f;
  TscanAttribKesta attrib(&f.dict, &f.device);
  attrib.initAttrib();
  for (const Case& c : cases) {
    f.select(c.xpa, c.neg, c.adf);
    const CoValue v = attrib.CoPublisherGetValue(c.m);
    // A pointer has no predictable value, so it is checked for being non-null.
    if (c.expected == -1)
      EXPECT_NE(v, 0) << c.m;
    else
      EXPECT_EQ(v, c.expected) << "message " << c.m << " xpa " << c.xpa << " neg " << c.neg << " adf " << c.adf;
  }
}

// Follows the matrix pointers and the S3L switches, where one setting changes which device
// accessor supplies the data. Matrix messages carry the address of an array of doubles in the bus
// value, hence the casts.
TEST(TscanAttribKesta, MatricesAndS3LRecords) {
  Fixture f;
  TscanAttribKesta attrib(&f.dict, &f.device);
  attrib.initAttrib();
  // The print matrix goes to the RGB-matrix message when the scanner has one.
  f.device.hwMatrix = 1;
  // The switch was made after initAttrib(), so this also shows that matrix availability is not
  // frozen at initialisation.
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_PRINT_MATRIX_1), 0);
  auto* m = reinterpret_cast<const double*>(attrib.CoPublisherGetValue(CM_SCANNER_RGB_MATRIX));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m[0], 100);
  f.values.set(CM_ADF_SCANNER, 1);
  m = reinterpret_cast<const double*>(attrib.CoPublisherGetValue(CM_SCANNER_RGB_MATRIX));
  // 208 is 200 + 8, the last element of the ADF matrix; checking the end shows that more than the
  // first element was delivered.
  EXPECT_EQ(m[8], 208);
  f.values.set(CM_ADF_SCANNER, 0);
  f.values.set(CM_SCAN_S3L_FLATBED, 1);
  m = reinterpret_cast<const double*>(attrib.CoPublisherGetValue(CM_SCANNER_RGB_MATRIX));
  // 150 belongs to the S3L print matrix. The ADF switch was cleared first so that the plain
  // flatbed case is tested.
  EXPECT_EQ(m[0], 150);
  // A failing matrix query counts as no matrix.
  f.device.hwMatrixResult = KESTA_E_FAIL;
  // hwMatrix is still 1 here, so the 0 can come just from the failed result being honoured; the
  // print matrix then returns to its own message.
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_SCANNER_HAS_RGB_MATRIX), 0);
  EXPECT_NE(attrib.CoPublisherGetValue(CM_PRINT_MATRIX_1), 0);

  // The OECF regression: the device's for negatives, the built-in otherwise.
  auto* oecf = reinterpret_cast<const double*>(attrib.CoPublisherGetValue(CM_NEG_FILM_OECF_REGRESSION));
  // 3.6 is the second coefficient of the built-in set; the device would have given 701.
  EXPECT_EQ(oecf[1], 3.6);
  f.values.set(CM_PHOT_NEG, 1);
  oecf = reinterpret_cast<const double*>(attrib.CoPublisherGetValue(CM_NEG_FILM_OECF_REGRESSION));
  EXPECT_EQ(oecf[1], 701);

  // S3L transparency: a change drops the cached film record, which is then
  // read from the S3L accessor.
  f.values.set(CM_SCANNER_USE_XPA, 1);
  // Loads the negative record from the ordinary accessor first. Without a cached copy, the later
  // change to 6 would not prove that anything was dropped.
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_NEGATIVE_LINEARIZE_1), fx(AttribFakeDevice::kNeg));
  f.values.listen(CM_NEGATIVE_LINEARIZE_1);
  f.values.CoPutValue(CM_SCAN_S3L_TRANSPARENCY, 1);
  // The change has to be announced as well, since a listener would otherwise go on using the value
  // from the old record.
  EXPECT_EQ(f.values.received(CM_NEGATIVE_LINEARIZE_1), 1);
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_NEGATIVE_LINEARIZE_1), fx(AttribFakeDevice::kS3LNeg));
  f.values.set(CM_PHOT_NEG, 0);
  f.values.CoPutValue(CM_SCAN_S3L_TRANSPARENCY, 0);
  // Same preparation for slides: the value 2 is read with S3L off, so the 7 after switching it on
  // shows that the slide record was dropped too.
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_TRANSPARENCY_LINEARIZE_1), fx(AttribFakeDevice::kSlide));
  f.values.CoPutValue(CM_SCAN_S3L_TRANSPARENCY, 1);
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_TRANSPARENCY_LINEARIZE_1), fx(AttribFakeDevice::kS3LSlide));
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_TRANSPARENCY_LINEARIZE_10), fx(AttribFakeDevice::kS3LKchrome));
}

// A record counts as held once its initialized mark is set, not once it has been asked for. The
// device call counts make the difference visible.
TEST(TscanAttribKesta, RecordsAreCachedUntilTheDeviceMarksThem) {
  Fixture f;
  TscanAttribKesta attrib(&f.dict, &f.device);
  attrib.initAttrib();
  // Two messages from one record, so the second must be answered without a device call.
  attrib.CoPublisherGetValue(CM_PRINT_LINEARIZE_7);
  attrib.CoPublisherGetValue(CM_PRINT_LINEARIZE_8);
  EXPECT_EQ(f.device.count("getFlatbedCoeffs2"), 1);
  // A device that leaves its records unmarked is asked at every read.
  f.device.fillRecords = false;
  attrib.CoPublisherGetValue(CM_DEFAULT_PHOTO_RESOLUTION);
  attrib.CoPublisherGetValue(CM_DEFAULT_PHOTO_RESOLUTION);
  EXPECT_EQ(f.device.count("getDefaults"), 2);
  // The device wrote nothing, so the published value is 0 instead of the marker 300.
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_DEFAULT_PHOTO_RESOLUTION), 0);
  // Threshold defaults: a failing read leaves the record unmarked.
  f.device.fillRecords = true;
  f.device.bwResult = KESTA_E_FAIL;
  // The failing call is the first of the two counted below. The next read succeeds and marks the
  // record, and the third is served from it.
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_BW_THRESHOLD_DEFAULT_1), 0);
  f.device.bwResult = S_OK;
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_BW_THRESHOLD_DEFAULT_1), 128);
  attrib.CoPublisherGetValue(CM_BW_THRESHOLD_DEFAULT_1);
  EXPECT_EQ(f.device.count("getBWThresholdDefaults"), 2);
}

// Two separate fixtures, because a list is obtained once per object: the first device reports
// empty lists and the built-in defaults appear, the second reports entries of its own.
TEST(TscanAttribKesta, CountedListsFromTheDeviceOrTheDefaults) {
  {
    Fixture f;
    TscanAttribKesta attrib(&f.dict, &f.device);
    attrib.initAttrib();
    auto* d = reinterpret_cast<const _DESTREAK_COEFFS*>(attrib.CoPublisherGetValue(CM_DESTREAK_COEFFS));
    ASSERT_NE(d, nullptr);
    // The fake device zeroes this field in its lists, so a 2 can come just from the default entry.
    EXPECT_EQ(d[0].deechoChannel, 2u);
    auto* dust = reinterpret_cast<const _DUSTNSCRATCH_COEFFS*>(attrib.CoPublisherGetValue(CM_DUST_AND_SCRATCH_COEFF_2));
    // Index 3 is the last of the four default flatbed entries.
    EXPECT_EQ(dust[3].minResolution, 1200u);
    EXPECT_EQ(dust[3].kernelSize, 9u);
    // The large-format list copies the slide list.
    f.select(1, 0, 0);
    // Result 3 selects the large-format lists when the adapter is in use with positives.
    f.values.set(CM_PAGE_ANALYSIS_RESULT, 3);
    EXPECT_EQ(attrib.CoPublisherGetValue(CM_DUST_AND_SCRATCH_COEFF_1), 2);
    dust = reinterpret_cast<const _DUSTNSCRATCH_COEFFS*>(attrib.CoPublisherGetValue(CM_DUST_AND_SCRATCH_COEFF_2));
    EXPECT_EQ(dust[1].kernelSize, 9u);
    auto* hw = reinterpret_cast<const _HW_DUSTNSCRATCH_COEFFS*>(attrib.CoPublisherGetValue(CM_HW_DUST_AND_SCRATCH_COEFF_2));
    EXPECT_EQ(hw[0].kernelSize, 5u);
    EXPECT_EQ(hw[0].IRdevThreshT2, -3.0);
    f.select(1, 1, 0);
    dust = reinterpret_cast<const _DUSTNSCRATCH_COEFFS*>(attrib.CoPublisherGetValue(CM_DUST_AND_SCRATCH_COEFF_2));
    // The page analysis result is still 3, yet the kernel size is 11 rather than the 9 above: with
    // negatives selected, the large-format list is not used.
    EXPECT_EQ(dust[1].kernelSize, 11u);
    // The device is asked once.
    EXPECT_EQ(f.device.count("getNegDustnscratchCoeffs"), 1);
    EXPECT_EQ(f.device.count("getFlatbedDestreakCoeffs"), 1);

    // Exclusion areas reordered to usage, left, top, right, bottom.
    auto* areas = reinterpret_cast<const EXCLUSION_AREA*>(attrib.CoPublisherGetValue(CM_EXCLUSION_AREAS));
    ASSERT_NE(areas, nullptr);
    // The device's second area is {2, 11, 12, 13, 14}, in the order usage, top, left, bottom,
    // right. Left and top change places, as do right and bottom, so left is 12 and top is 11.
    EXPECT_EQ(areas[1].usage, 2);
    EXPECT_EQ(areas[1].left, 12);
    EXPECT_EQ(areas[1].top, 11);
    EXPECT_EQ(areas[1].right, 14);
    EXPECT_EQ(areas[1].bottom, 13);
  }
  {
    Fixture f;
    // Set before the object exists, so that no empty answer can be taken first.
    f.device.destreakCount = 3;
    f.device.dustCount = 2;
    f.device.hwDustCount = 1;
    TscanAttribKesta attrib(&f.dict, &f.device);
    attrib.initAttrib();
    f.select(1, 0, 0);
    EXPECT_EQ(attrib.CoPublisherGetValue(CM_DESTREAK_COEFF_COUNT), 3);
    auto* d = reinterpret_cast<const _DESTREAK_COEFFS*>(attrib.CoPublisherGetValue(CM_DESTREAK_COEFFS));
    // 2002 is the slide base 2000 plus index 2, so the device's third entry came through.
    EXPECT_EQ(d[2].minResolution, 2002u);
    f.values.set(CM_PAGE_ANALYSIS_RESULT, 3);
    auto* hw = reinterpret_cast<const _HW_DUSTNSCRATCH_COEFFS*>(attrib.CoPublisherGetValue(CM_HW_DUST_AND_SCRATCH_COEFF_2));
    // Base 4000 marks the large-format hardware list.
    EXPECT_EQ(hw[0].minResolution, 4000u);
    f.select(0, 0, 0);
    auto* dust = reinterpret_cast<const _DUSTNSCRATCH_COEFFS*>(attrib.CoPublisherGetValue(CM_DUST_AND_SCRATCH_COEFF_2));
    // The page analysis result remains 3, but without the adapter the flatbed list with base 1000
    // is used.
    EXPECT_EQ(dust[1].minResolution, 1001u);
  }
}

// Covers values that are fetched on demand and then held. An empty or failed answer must not be
// held, or the object would never notice data that arrives later.
TEST(TscanAttribKesta, DcfSelectionsAndFirmware) {
  Fixture f;
  TscanAttribKesta attrib(&f.dict, &f.device);
  attrib.initAttrib();
  // No DCF block yet: nothing held, asked again later.
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_DCF_DATA), 0);
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_DCF_DATA_SIZE), 0);
  f.device.dcf = {'D', 'C', 'F'};
  // The unsuccessful reads above called the device too, so the later checks use a difference
  // instead of an absolute count.
  const int before = f.device.count("getDCF");
  auto* dcf = reinterpret_cast<const char*>(attrib.CoPublisherGetValue(CM_DCF_DATA));
  ASSERT_NE(dcf, nullptr);
  // The device copies three bytes without a terminator. The string comparison works because the
  // holder reserves one byte more and zeroes it.
  EXPECT_STREQ(dcf, "DCF");  // the spare byte is zero
  // One call asks for the size and one fetches the bytes.
  EXPECT_EQ(f.device.count("getDCF"), before + 2);
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_DCF_DATA_SIZE), 3);
  EXPECT_EQ(f.device.count("getDCF"), before + 2);  // held: no further call

  // Default selections: kept once the device gave a non-empty area.
  f.device.selectionResult = KESTA_E_FAIL;
  auto* sel = reinterpret_cast<const _SELECTION_AREA*>(attrib.CoPublisherGetValue(CM_SLIDE_DEFAULT_SELECTION));
  // The fake fills in the area even when it fails, so 0 instead of 110 proves that a failed answer
  // is thrown away.
  EXPECT_EQ(sel->bottom, 0u);
  f.device.selectionResult = S_OK;
  sel = reinterpret_cast<const _SELECTION_AREA*>(attrib.CoPublisherGetValue(CM_SLIDE_DEFAULT_SELECTION));
  EXPECT_EQ(sel->bottom, 110u);
  attrib.CoPublisherGetValue(CM_SLIDE_DEFAULT_SELECTION);
  // One failed call and one successful call; the third read is answered from the kept area.
  EXPECT_EQ(f.device.count("getSlideDefaultSelection"), 2);
  sel = reinterpret_cast<const _SELECTION_AREA*>(attrib.CoPublisherGetValue(CM_NEG_DEFAULT_SELECTION));
  EXPECT_EQ(sel->right, 240u);

  // The firmware version is read once and kept (and freed with the object).
  auto* fw = reinterpret_cast<const wchar_t*>(attrib.CoPublisherGetValue(CM_HW_FIRMWARE_VERSION));
  ASSERT_NE(fw, nullptr);
  EXPECT_EQ(std::wstring(fw), L"1.23");
  // Compares addresses, not text: the same buffer is handed out again, so a pointer taken earlier
  // stays usable while the object lives.
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_HW_FIRMWARE_VERSION), reinterpret_cast<CoValue>(fw));
  EXPECT_EQ(f.device.count("getFirmwareVersion"), 1);

  f.values.set(CM_XPA_TEMPLATE_NUMBER, 3);
  // The template number is passed on to the device, which mirrors number 3; the fixture's initial
  // 0 gives 0 in the selection table.
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_XPA_MIRROR), 1);
}

// Listeners are registered before the first change, and received() keeps counting across the
// changes, so the expected numbers are running totals and the order of the steps matters.
TEST(TscanAttribKesta, SettingChangesPostTheStaleValues) {
  Fixture f;
  TscanAttribKesta attrib(&f.dict, &f.device);
  attrib.initAttrib();
  for (COLLAB_MSG m : {CM_LID_COLOR, CM_PRINT_MATRIX_1, CM_PRINT_LINEARIZE_9, CM_NEG_FILM_OECF_REGRESSION,
                       CM_SHARP_SMOOTH_COEFF_7, CM_MESSAGE_20223, CM_MESSAGE_20224, CM_DUST_AND_SCRATCH_COEFF_1,
                       CM_PRINT_MATRIX_2})
    f.values.listen(m);
  f.values.CoPutValue(CM_ADF_AVAILABLE, 1);
  EXPECT_EQ(f.values.received(CM_LID_COLOR), 1);
  // The value has to follow the post: lid colour 1 becomes 2 once an ADF is available.
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_LID_COLOR), 2);  // the ADF's lid
  f.values.CoPutValue(CM_ADF_SCANNER, 1);
  EXPECT_EQ(f.values.received(CM_PRINT_MATRIX_1), 1);
  EXPECT_EQ(f.values.received(CM_PRINT_LINEARIZE_9), 1);
  // The adapter is still off here, yet the change of the negative switch is announced for the
  // sharpening message.
  f.values.CoPutValue(CM_PHOT_NEG, 1);
  EXPECT_EQ(f.values.received(CM_NEG_FILM_OECF_REGRESSION), 1);
  EXPECT_EQ(f.values.received(CM_SHARP_SMOOTH_COEFF_7), 1);
  f.values.CoPutValue(CM_SCANNER_USE_XPA, 1);
  // Still 1: turning the adapter on does not post the OECF message again, while the sharpening
  // count goes from 1 to 2.
  EXPECT_EQ(f.values.received(CM_NEG_FILM_OECF_REGRESSION), 1);
  EXPECT_EQ(f.values.received(CM_SHARP_SMOOTH_COEFF_7), 2);
  EXPECT_EQ(f.values.received(CM_MESSAGE_20223), 1);
  EXPECT_EQ(f.values.received(CM_MESSAGE_20224), 1);
  f.values.CoPutValue(CM_PAGE_ANALYSIS_RESULT, 3);
  // Total over the five puts so far, not three posts caused by this one.
  EXPECT_EQ(f.values.received(CM_DUST_AND_SCRATCH_COEFF_1), 3);
  // S3L flatbed matters only without the adapter.
  f.values.CoPutValue(CM_SCAN_S3L_FLATBED, 1);
  // The 0 also covers the earlier ADF change, which posted the first print matrix message but not
  // this one.
  EXPECT_EQ(f.values.received(CM_PRINT_MATRIX_2), 0);
  // Takes the adapter away so that the next S3L change falls in the case where it matters. Going
  // from 1 back to 0 is a change as well and gives the single post.
  f.values.set(CM_SCANNER_USE_XPA, 0);
  f.values.CoPutValue(CM_SCAN_S3L_FLATBED, 0);
  EXPECT_EQ(f.values.received(CM_PRINT_MATRIX_2), 1);
}

// The device must announce its deep-pixel sets before initAttrib(); in the selection table, where
// it has none, the same message reads 0.
TEST(TscanAttribKesta, DeepPixelSetsSwitchTheFlatbedRecords) {
  Fixture f;
  f.device.deepPixelSets = 1;
  TscanAttribKesta attrib(&f.dict, &f.device);
  attrib.initAttrib();
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_DEEP_PIXEL_COEFFS), 1);
  // Reads the ordinary flatbed value 4 first, so the 10 at the end shows that the record already
  // in use is replaced.
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_PRINT_LINEARIZE_7), fx(AttribFakeDevice::kFlatbed));
  // Not subscribed by initAttrib; a caller that wants the reaction subscribes.
  f.values.set(CM_SCAN_DEEP_PIXEL, 0);
  attrib.CoSubscribe(CM_SCAN_DEEP_PIXEL);
  f.values.CoPutValue(CM_SCAN_DEEP_PIXEL, 1);
  EXPECT_EQ(attrib.CoPublisherGetValue(CM_PRINT_LINEARIZE_7), fx(AttribFakeDevice::kMaxPix));
}

}  // namespace
