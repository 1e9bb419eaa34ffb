/*
 * Checks the profile properties from both ends: a getter or setter is called on a store, then the
 * entry that reached the saved file is read back through Python. With() writes a new product and
 * makes a new store, so what one case saves does not reach the next. Several getters also write,
 * because they store a default for an entry that is missing. The last test follows observers
 * through dependent properties and then selects a scanner that has no product dictionary.
 */
#include "framework/profile/ZQProfileBindings.h"

#include "tests/framework/profile/ProfileStoreFixture.h"

namespace {

using namespace profiletest;

// A store that records the chooser's hooks.
class Chooser : public ZQProfileDictionary {
 public:
  // Null when there is no scanner record, so callers check the result before use. The name
  // selected here is the scanner whose product With() writes.
  static std::unique_ptr<Chooser> Make() {
    std::optional<PlistValue> records = ScannerInfo::connectedScanners(false);
    if (!records || records->size() == 0) return nullptr;
    // The constructor is private, which std::make_unique cannot reach; a plain new inside the
    // class can.
    std::unique_ptr<Chooser> c(new Chooser(*records));
    c->setSelectedScannerName(std::string("0x0a42"));
    return c;
  }
  void _updateProfileIcons() override { ++iconUpdates; }
  void setSelectedCellTitle(const std::string& title) override { titles.push_back(title); }
  int iconUpdates = 0;
  std::vector<std::string> titles;

 private:
  explicit Chooser(const PlistValue& records) : ZQProfileDictionary(false, records) {}
};

class ProfileBindingsTest : public ProfileStoreTest {
 protected:
  // Product 0a42 with one selected picture profile holding `entries` (a
  // Python dict's items) and the user's units `units`.
  std::unique_ptr<Chooser> With(const std::string& entries, const std::string& units = "pixels/inch") {
    // Files saved by an earlier case have to go first, or their entries would mix with the new
    // product's. The asterisk stands outside the quotes so that the shell expands it.
    vxtest::runCommand("rm -rf '" + user + "'/*");
    KJProductLoader::ResetForTests();
    // The picture profile is unlocked and the document profile locked, so a test can switch
    // between the two by key. `entries` is spliced into the picture profile as Python source.
    Product("'ProductID': 0x0A42, 'DefaultUnits': '" + units +
            "', 'Profiles': {'P_0a420001': {'prScanType': 'P', 'prLocked': False" +
            (entries.empty() ? "" : ", " + entries) + "}, 'D_0a420002': {'prScanType': 'D', 'prLocked': True,"
            " 'prDisplayName': 'Factory'}}");
    auto c = Chooser::Make();
    if (c) c->_setSelectedProfileKey(std::string("P_0a420001"));
    return c;
  }
  // An entry of the selected profile as saved, read by plistlib.
  std::string SavedEntry(const std::string& key) {
    // Results are compared as Python prints them, hence texts such as "True" or "200.0"; get()
    // gives None for a missing entry instead of raising.
    return Saved("c['Profiles']['P_0a420001'].get('" + key + "')");
  }
};

TEST_F(ProfileBindingsTest, ResolutionsConvertSnapAndClamp) {
  struct Case {
    const char* units;
    std::int32_t set;
    const char* stored;
    std::int32_t readBack;
  };
  // Values are stored per inch and read back in the user's unit, both times truncated. Setting 40
  // per cm stores 100, and 100 / 2.54 = 39.37 reads 39, so a value need not come back as it was
  // set. The upper bound 999999 / 2.54 reads 393700. Snapping reaches a distance of 1: 301 becomes
  // 300, but 302 stays.
  const Case cases[] = {
      {"pixels/cm", 118, "300", 118},  // 299.72 truncated, snapped to 300
      {"pixels/cm", 40, "100", 39},    // 101.6 truncated, within 1 of 100
      {"pixels/cm", 50, "127", 50},    // no entry within 1
      {"pixels/inch", 11, "12", 12},
      {"pixels/inch", 2000000, "999999", 999999},
      {"pixels/inch", 302, "302", 302},
      {"pixels/inch", 301, "300", 300},
      {"pixels/inch", 299, "300", 300},
      {"pixels/inch", 19200, "19200", 19200},  // offered, never snapped
      {"pixels/inch", -5, "12", 12},
      {"pixels/cm", 2147483647, "999999", 393700},  // no overflow on the way
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.units) + " " + std::to_string(c.set));
    auto store = With("");
    ASSERT_TRUE(store);
    // The setter is given the localized text of the unit, not the stored one.
    store->setUserUnits(ZQProfileStrings::localizedUnitsForUnits(std::string(c.units)));
    store->setFinalResolution(c.set);
    EXPECT_EQ(SavedEntry("tFinalResolution"), c.stored);
    EXPECT_EQ(store->finalResolution(), c.readBack);
    EXPECT_EQ(store->finalResolutionString(), std::to_string(c.readBack));
    // The offered list is converted too: 19200 / 2.54 = 7559.06, truncated to 7559.
    EXPECT_EQ(store->resolutionsList().back(), std::string(c.units) == "pixels/cm" ? "7559" : "19200");
  }
  auto store = With("'tFinalResolution': '300'");  // a string of a number
  EXPECT_EQ(store->finalResolution(), 300);
  store = With("'tFinalResolution': 1e300");  // clamped before it becomes an integer
  EXPECT_EQ(store->finalResolution(), 2147483647);
  store->setFinalResolutionString("600");
  // Access by key name has to reach the same entry as the typed accessors, in both directions.
  EXPECT_EQ(store->valueForKey("finalResolutionString")->string(), "600");
  EXPECT_TRUE(store->setValueForKey(PlistValue::String("150"), "finalResolutionString"));
  EXPECT_EQ(SavedEntry("tFinalResolution"), "150");
  // Scales: a stored value out of range is clamped before it becomes an
  // integer; a text of no value is ignored.
  store = With("'tScale': 1e300");
  EXPECT_EQ(store->percentScaleString(), "2147483647");
  store->setPercentScaleString(std::string("zero"));
  store->setPercentScaleString(std::nullopt);
  // Both calls above must leave the entry alone; the raw 1e300 is still there, unclamped, because
  // only the string form goes through an integer.
  EXPECT_EQ(store->percentScale(), 1e300);
  store->setPercentScaleString(std::string("200"));
  // Scales are saved as reals, so Python prints 200.0, while the resolution above prints without a
  // fraction.
  EXPECT_EQ(SavedEntry("tScale"), "200.0");
  EXPECT_EQ(store->scalesList().back(), "800");
  // Text recognition: the English localization recommends 300.
  store->setOcrOptimized(true);
  // Turning recognition on changes a second entry: the resolution, 150 until now, moves to the
  // recommended 300.
  EXPECT_EQ(SavedEntry("tFinalResolution"), "300");
  EXPECT_EQ(SavedEntry("prOCROptimized"), "True");
}

TEST_F(ProfileBindingsTest, FindingCropAndPaperKeepTheirEntriesConsistent) {
  auto store = With("'prAutoFindEnabled': False");
  ASSERT_TRUE(store);
  // With finding disabled and no grouping stored, the getter answers 3 and also saves it, as the
  // next check shows.
  EXPECT_EQ(store->analysisMode(), 3);
  EXPECT_EQ(SavedEntry("tAutoFindGrouping"), "3");
  const std::string path = store->imagePathForAnalysisMode();
  // Only the last path component is compared, so the check does not depend on where the resources
  // lie.
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "Crop_EntireBed.tif");
  store->setDetectImageBorders(true);
  EXPECT_EQ(store->analysisMode(), 1) << "the missing algorithm reads 1 and is written back";
  EXPECT_EQ(SavedEntry("prPictureAutoFind"), "1");

  store = With("'prUsePaperSize': 1, 'prPaperSize': '{{0, 0}, {0, 0}}'");
  // With a paper size in use, crop selects 2 rather than 1, and the empty paper rect is replaced
  // by 612 × 792 points, so that the crop has an area.
  store->setCrop(true);
  EXPECT_EQ(SavedEntry("prDocumentAutoFind"), "2");
  EXPECT_EQ(SavedEntry("prPaperSize"), "{{0, 0}, {612, 792}}");
  store->setCrop(false);
  EXPECT_EQ(SavedEntry("prDocumentAutoFind"), "0");
  // Leaving the paper size moves the document entry from 0 to 1, although crop was switched off
  // just before.
  store->setUsingPaperSize(false);
  EXPECT_EQ(SavedEntry("prDocumentAutoFind"), "1");
  EXPECT_EQ(SavedEntry("prUsePaperSize"), "0");

  // Paper sides in the unit of the profile; a unit outside the mapping
  // converts by 0: sides read 0 and are not set.
  struct Case {
    const char* entries;
    float width, height;
  };
  // Sides are stored in points and read in the unit: 1008 / 72 = 14 inches. A size that is
  // missing, unparsable or not a string counts as 612 × 792, that is 8.5 × 11.
  const Case cases[] = {
      {"'prPaperSizeUnits': 'Inches', 'prPaperSize': '{{0, 0}, {612, 1008}}'", 8.5f, 14.0f},
      {"'prPaperSizeUnits': 'Inches', 'prPaperSize': 'twelve by eleven'", 8.5f, 11.0f},  // does not parse
      {"'prPaperSizeUnits': 'Inches', 'prPaperSize': 612", 8.5f, 11.0f},  // not a string
      {"'prPaperSize': '{{0, 0}, {612, 792}}'", 8.5f, 11.0f},  // the first unit: Centimeters
      {"'prPaperSizeUnits': 'Furlongs'", 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    store = With(c.entries);
    // The expected sides are written in inches. The case without a unit reads in centimeters, so
    // they are multiplied by 72 / 28.35 = 2.54, giving 21.59 × 27.94. The Furlongs case expects 0,
    // which no factor changes.
    const float scale = std::string(c.entries).find("Inches") != std::string::npos ||
                                std::string(c.entries).find("Furlongs") != std::string::npos
                            ? 1.0f
                            : 72.0f / 28.346456692913385f;
    EXPECT_FLOAT_EQ(store->paperWidth(), c.width * scale);
    EXPECT_FLOAT_EQ(store->paperHeight(), c.height * scale);
  }
  EXPECT_EQ(store->allPaperSizeUnits(), (std::vector<std::string>{"Centimeters", "Inches", "points"}));
  // The store is still the one of the last case, whose unit is Furlongs, so this width has no
  // conversion and no paper size may appear.
  store->setPaperWidth(3);
  EXPECT_FALSE(store->_profileObjectForKey("prPaperSize")) << "nothing divided or multiplied by 0";
  store->setPaperSizeUnits(std::string("Inches"));
  store->setPaperWidth(3);
  // 3 inches × 72 = 216 points; the height was not set, so it takes the default 792.
  EXPECT_EQ(SavedEntry("prPaperSize"), "{{0, 0}, {216, 792}}");

  // The first paper of the vocabulary is filled in; a chosen one stores its key and size.
  store = With("");
  EXPECT_EQ(store->paperName(), "A4");
  EXPECT_EQ(SavedEntry("prPaperType"), "iso-a4");
  EXPECT_EQ(SavedEntry("prPaperSize"), "{{0, 0}, {594.99, 841.98}}");
  store->setPaperName(std::string("US Letter"));
  EXPECT_EQ(SavedEntry("prPaperType"), "na-letter");
  EXPECT_EQ(SavedEntry("prPaperSize"), "{{0, 0}, {612, 792}}");
  EXPECT_EQ(store->paperName(), "US Letter");
}

TEST_F(ProfileBindingsTest, BlackAndWhiteChannelDuplexAndLockedNames) {
  struct Case {
    std::int32_t imageType;
    bool enabled;
    std::int32_t selection;
    std::int32_t channel;
  };
  // The channel is the selection plus 2 for selections 0 to 2, and 1 otherwise: selection 1 gives
  // 3, selection 7 gives 1. It also stays 1 unless the image type is 6 and the channel is enabled,
  // so {0, true, 2} gives 1 and not 4.
  const Case cases[] = {
      {6, true, 0, 2}, {6, true, 1, 3}, {6, true, 2, 4}, {6, true, 7, 1},
      {6, false, 0, 1}, {5, true, 0, 1}, {0, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.imageType) + " " + std::to_string(c.enabled) + " " + std::to_string(c.selection));
    auto store = With("");
    ASSERT_TRUE(store);
    store->setImageType(c.imageType);
    store->setBlackWhiteScanChannelEnabled(c.enabled);
    store->setBlackWhiteScanChannelSelection(c.selection);
    EXPECT_EQ(store->blackWhiteScanChannel(), c.channel);
    EXPECT_EQ(SavedEntry("tBlackWhiteScanChannel"), std::to_string(c.channel));
    // The flag reads false for another image type even right after it was set to true.
    EXPECT_EQ(store->blackWhiteScanChannelEnabled(), c.imageType == 6 && c.enabled);
  }
  auto store = With("");
  EXPECT_EQ(store->blackWhiteScanChannelSelection(), 2) << "missing: 2, written back";
  EXPECT_EQ(SavedEntry("prBlackWhiteScanChannelSelection"), "2");
  // The getter above saved an entry without refreshing the icons; setting the image type does
  // refresh them, once.
  EXPECT_EQ(store->iconUpdates, 0);
  store->setImageType(6);
  EXPECT_EQ(store->iconUpdates, 1);

  store->setAdfDuplexEnabled(true);
  // The duplex switch is stored as the number 16 or 0, not as a boolean.
  EXPECT_EQ(SavedEntry("tADFDuplex"), "16");
  EXPECT_TRUE(store->adfDuplexEnabled());
  store->setAdfDuplexEnabled(false);
  EXPECT_EQ(SavedEntry("tADFDuplex"), "0");
  EXPECT_FALSE(store->adfDuplexEnabled());
  EXPECT_TRUE(store->adfDuplexSupported());
  EXPECT_FALSE(store->deepPixelSupported());

  store->setProfileDisplayName(std::string("Mine"));
  EXPECT_EQ(SavedEntry("prDisplayName"), "Mine");
  // A successful rename also passes the new title to the selected cell. The locked profile below
  // must not, so the count stays at 1.
  EXPECT_EQ(store->titles, (std::vector<std::string>{"Mine"}));
  store->_setSelectedProfileKey(std::string("D_0a420002"));
  store->setProfileDisplayName(std::string("Renamed"));
  EXPECT_EQ(store->profileDisplayName(), "Factory") << "a locked profile keeps its name";
  EXPECT_EQ(store->titles.size(), 1u);
  EXPECT_EQ(Saved("c['Profiles']['D_0a420002']['prDisplayName']"), "Factory");
  EXPECT_EQ(store->profileType(), "D");
  EXPECT_TRUE(store->profileIsDocument());
  EXPECT_TRUE(store->_profileLocked());

  // The lock covers the name only in these checks: sharpening is still saved into the locked
  // profile, as level 2.
  store->setAutoSharpenEnabled(true);
  EXPECT_EQ(Saved("c['Profiles']['D_0a420002']['tSharpenLevel']"), "2");
  store->setRetinexEnabled(true);
  EXPECT_TRUE(store->retinexEnabled());
  EXPECT_EQ(store->valueForKey("retinexEnabled")->boolean(), true);
}

TEST_F(ProfileBindingsTest, ObserversOfDependentPropertiesAreTold) {
  auto store = With("");
  ASSERT_TRUE(store);
  std::vector<std::string> told;
  for (const char* key : {"blackWhiteImageType", "blackWhiteScanChannelEnabled", "blackWhiteScanChannelSelection",
                          "finalResolutionString", "imageType"})
    store->addObserver(this, key, [&](const std::string& k) { told.push_back(k); });
  // The changed key is told first, then the properties that depend on it. The resolution text does
  // not depend on the image type and stays out of the list.
  store->setImageType(6);
  EXPECT_EQ(told, (std::vector<std::string>{"imageType", "blackWhiteImageType", "blackWhiteScanChannelEnabled",
                                            "blackWhiteScanChannelSelection"}));
  told.clear();
  // A new unit changes how the resolution reads, so its text is told although the stored
  // resolution is the same.
  store->setUserUnits(std::string("pixels/cm"));
  EXPECT_EQ(told, (std::vector<std::string>{"finalResolutionString"}));
  told.clear();
  store->_setSelectedProfileKey(std::string("D_0a420002"));  // every property of the profile
  EXPECT_EQ(told.size(), 5u);
  // The callbacks hold `told` by reference; they are removed before the scanner change below could
  // add to it.
  store->removeObserver(this);

  // Without a product dictionary the getters answer their fallbacks and
  // the setters change nothing.
  store->setSelectedScannerName(std::string("0x0b42"));
  EXPECT_EQ(store->finalResolution(), 200);
  EXPECT_EQ(store->percentScale(), 100.0);
  EXPECT_TRUE(store->detectImageBorders());
  EXPECT_EQ(store->blackWhiteScanChannelSelection(), 2);
  EXPECT_EQ(store->profileDisplayName(), "nothing");
  EXPECT_EQ(store->userUnits(), "pixels/inch");
  store->setFinalResolution(300);
  store->setUserUnits(std::string("pixels/cm"));
  // The unit set just before was dropped, so the getter still answers its fallback.
  EXPECT_EQ(store->userUnits(), "pixels/inch");
}

}  // namespace
