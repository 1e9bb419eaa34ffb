// The framework bundle of the build tree: every resource its readers name is
// there, the property lists and strings tables parse and hold the keys the
// readers rely on, and every image is one ImageMagick reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/support/ZQDictionaryExtensions.h"
#include "platform/Bundle.h"
#include "platform/TempRoot.h"
#include "tests/support/TestEnv.h"

namespace {

using vxplat::PlistValue;

// Loads the shipped resources and walks them as parsed values: ReadResource turns a named property
// list of the bundle into a dictionary, and the tests look up its entries by key or dotted key
// path. Gtest builds a new fixture for each test and the files are read again each time, so no
// test relies on another having run. This icon list serves two tests: ProfileInfo compares the
// shipped names with it, order included, and Images() adds each name to the files that identify
// has to read.
const std::vector<std::string> kProfileIcons = {
    "Profile_Documents", "Profile_Documents-Gray", "Profile_Documents-BW", "Profile_Negatives",
    "Profile_Negatives-Gray", "Profile_Negatives-BW", "Profile_Pictures", "Profile_Pictures-Gray",
    "Profile_Pictures-BW", "Profile_Slides", "Profile_Slides-Gray", "Profile_Slides-BW", "Profile_Unknown"};

// The type is the file extension used to look the resource up, the format is the name identify
// prints for it. They differ for "tif" and "TIFF", so both are kept.
struct Image {
  std::string name, type, format;
};

// Joins twelve fixed images with the thirteen profile icons, 25 in all. An icon added to
// kProfileIcons is therefore checked as a file too, with no change here.
std::vector<Image> Images() {
  std::vector<Image> images = {
      {"BB_Info-N", "tif", "TIFF"},          {"BB_Info-H", "tif", "TIFF"},
      {"Locked", "png", "PNG"},              {"ShortcutArrow128", "png", "PNG"},
      {"Destination_Unknown", "png", "PNG"}, {"PrintFaxPref", "png", "PNG"},
      {"Crop_SinglePhoto", "tif", "TIFF"},   {"Crop_MultiPhoto", "tif", "TIFF"},
      {"Crop_BoundBox", "tif", "TIFF"},      {"Crop_EntireBed", "tif", "TIFF"},
      {"Workspace_Folder", "png", "PNG"},    {"Workspace_Application", "png", "PNG"},
  };
  for (const std::string& icon : kProfileIcons) images.push_back({icon, "tif", "TIFF"});
  return images;
}

// Uses EXPECT rather than ASSERT because a fatal gtest assertion can only be used in a function
// returning void. After a failure it still returns a value, so the caller goes on with whatever
// was read.
PlistValue ReadResource(const vxplat::Bundle& b, const std::string& name) {
  PlistValue v;
  std::string path = b.pathForResource(name, "plist"), error;
  EXPECT_FALSE(path.empty()) << name;
  EXPECT_TRUE(vxplat::ReadPropertyListFile(path, v, &error)) << error;
  EXPECT_TRUE(v.isMutableDictionary()) << name;
  return v;
}

class FrameworkResources : public ::testing::Test {
 protected:
  vxplat::Bundle bundle_ = vxplat::FrameworkBundle();
};

TEST_F(FrameworkResources, BundleIsTheBuildTreeOne) {
  ASSERT_TRUE(bundle_.exists()) << bundle_.bundlePath();
  EXPECT_NE(std::string::npos, bundle_.bundlePath().find("/VarnixScan.framework"));
  EXPECT_EQ("org.varnixscan.framework", bundle_.infoDictionary().find("CFBundleIdentifier")->string());
  EXPECT_EQ("en", bundle_.infoDictionary().find("CFBundleDevelopmentRegion")->string());
}

// The installed destination bundle: the destinations file and its factory
// copy hold one locked destination of each type, whose key each names, and
// every key the file's defaults name; the names localize.
TEST_F(FrameworkResources, ShippedDestinationBundle) {
  // The destination files come from the source tree, while their names come from the
  // DestinationInfo of the bundle under test. Renaming a file means changing both places.
  const std::string contents = vxtest::sourceDir() + "/framework/Resources/Destinations.bundle/Contents";
  const PlistValue info = ReadResource(bundle_, "DestinationInfo");
  PlistValue live, factory;
  ASSERT_TRUE(vxplat::ReadPropertyListFile(contents + "/" + info.find("ZQScanDestinationName")->string(), live));
  ASSERT_TRUE(
      vxplat::ReadPropertyListFile(contents + "/" + info.find("ZQScanDefaultDestinationName")->string(), factory));
  // Compares the whole trees, so an edit to one of the two files has to be made in the other as
  // well.
  EXPECT_EQ(live, factory);
  const PlistValue* all = live.find("ZQSDDestinations");
  ASSERT_TRUE(all && all->isDictionary());
  ASSERT_EQ(all->size(), 4u);
  vxplat::Bundle destinations(vxtest::sourceDir() + "/framework/Resources/Destinations.bundle");
  std::string letters;
  for (const auto& [key, d] : all->entries()) {
    SCOPED_TRACE(key);
    // Collects the first letter of each key in iteration order. Together with the size of four,
    // the comparison with "AFMP" below proves one destination of each type, and it also depends on
    // the order in which entries() yields them.
    letters += key.substr(0, 1);
    EXPECT_EQ(key.size(), 6u);
    EXPECT_EQ(d.find("__KEY__")->string(), key);
    EXPECT_TRUE(d.find("dstLocked")->boolean());
    // The key's first letter must be the initial of its type: a key starting with F needs a type
    // such as "Finder".
    EXPECT_EQ(d.find("ZQSDType")->string().substr(0, 1), key.substr(0, 1));
    const std::string name = d.find("ZQSDDisplayName")->string();
    // "missing" is the fallback text, so getting it back means the table has no entry for this
    // display name.
    EXPECT_NE(destinations.localizedStringForKey(name, "missing", "InfoPlist"), "missing");
  }
  EXPECT_EQ(letters, "AFMP");
  EXPECT_EQ(live.find("Next_Destination_Index")->integer(), 4);
  for (const char* entry : {"currentDestination", "Default File Destination", "Default Mail Destination",
                            "Default Print Destination", "Default App Destination", "StickyDocumentSaveDestination",
                            "StickyPictureSaveDestination"}) {
    // Each of these entries holds the key of a destination, not the destination itself, so its
    // string is looked up again in the dictionary of destinations.
    SCOPED_TRACE(entry);
    ASSERT_TRUE(live.find(entry));
    EXPECT_TRUE(all->find(live.find(entry)->string()));
  }
}

TEST_F(FrameworkResources, ProfileInfo) {
  const PlistValue info = ReadResource(bundle_, "ProfileInfo");
  const PlistValue* paths = valueForKeyPath(info, "ZQScannerKJProductSearchPaths");
  ASSERT_TRUE(paths && paths->isArray());
  ASSERT_EQ(2u, paths->size());
  EXPECT_EQ("~/.local/share/varnixscan/Devices", paths->at(0)->string());  // the user's folder first
  EXPECT_EQ('/', paths->at(1)->string().front());
  const PlistValue* icons = valueForKeyPath(info, "ZQProfileIconNames");
  ASSERT_TRUE(icons && icons->isArray());
  std::vector<std::string> names;
  for (const PlistValue& v : icons->items()) names.push_back(v.string());
  EXPECT_EQ(kProfileIcons, names);
  const PlistValue* units = valueForKeyPath(info, "ZQProfileSizeUnitsList");
  ASSERT_TRUE(units && units->isDictionary());
  ASSERT_GE(units->size(), 2u);
  // Each unit maps to its length in points, 72 for an inch as checked below. Integers and reals
  // both pass, but zero or a negative length does not.
  for (const auto& [unit, points] : units->entries()) {
    SCOPED_TRACE(unit);
    EXPECT_TRUE(points.isNumber());
    EXPECT_GT(points.real(), 0.0);
  }
  EXPECT_DOUBLE_EQ(72.0, valueForKeyPath(info, "ZQProfileSizeUnitsList.Inches")->real());
}

TEST_F(FrameworkResources, DestinationInfoAndPrototypes) {
  const PlistValue info = ReadResource(bundle_, "DestinationInfo");
  const PlistValue* paths = info.find("ZQScanDestinationSearchPaths");
  ASSERT_TRUE(paths && paths->isArray() && paths->size() >= 1);
  EXPECT_EQ('~', paths->at(0)->string().front());
  for (const char* key : {"ZQScanDestinationName", "ZQScanDefaultDestinationName"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(info.find(key) && info.find(key)->isString());
    // The names are joined to a folder to form a path, as ShippedDestinationBundle does, so each
    // must be a single plain component.
    EXPECT_TRUE(vxplat::IsSafePathComponent(info.find(key)->string()));
  }
  // If both keys named one file, the comparison of the live file with its factory copy would
  // compare that file with itself and prove nothing.
  EXPECT_NE(info.find("ZQScanDestinationName")->string(), info.find("ZQScanDefaultDestinationName")->string());

  const PlistValue prototypes = ReadResource(bundle_, "DestinationPrototypes");
  const std::vector<std::pair<std::string, std::string>> types = {
      {"A", "Application"}, {"F", "Finder"}, {"M", "Mail"}, {"P", "Print"}};
  // Dotted entries are key paths into nested dictionaries. The kind must match exactly: a
  // ZQSDJPEGQuality stored as an Integer fails, because Real is expected.
  const std::vector<std::pair<std::string, PlistValue::Kind>> keys = {
      {"ZQSDType", PlistValue::Kind::String},
      {"__KEY__", PlistValue::Kind::String},
      {"ZQSDDisplayName", PlistValue::Kind::String},
      {"ZQSDDisplayNameFromTarget", PlistValue::Kind::Boolean},
      {"dstLocked", PlistValue::Kind::Boolean},
      {"ZQSDApplicationPath", PlistValue::Kind::String},
      {"ZQSDSaveToFileConfigData.ZQSDFilePath", PlistValue::Kind::String},
      {"ZQSDSaveToFileConfigData.ZQSDFileNamePrefix", PlistValue::Kind::String},
      {"ZQSDSaveToFileConfigData.ZQSDFileNameSuffix", PlistValue::Kind::String},
      {"ZQSDSaveToFileConfigData.ZQSDFileNameNumbering", PlistValue::Kind::Boolean},
      {"ZQSDSaveToFileConfigData.ZQSDFileNameLastNumber", PlistValue::Kind::Integer},
      {"ZQSDSaveToFileConfigData.ZQSDOpenDirAfterSave", PlistValue::Kind::Boolean},
      {"ZQSDImageConfigData.ZQSDImageType", PlistValue::Kind::String},
      {"ZQSDImageConfigData.ZQSDImageColors", PlistValue::Kind::Integer},
      {"ZQSDImageConfigData.ZQSDTIFFCompression", PlistValue::Kind::Integer},
      {"ZQSDImageConfigData.ZQSDJPEGQuality", PlistValue::Kind::Real},
      {"ZQSDImageConfigData.ZQSDImageSize", PlistValue::Kind::String},
      {"ZQSDImageConfigData.ZQSDCompressionLevel", PlistValue::Kind::String},
      {"ZQSDImageConfigData.PDF_Layering", PlistValue::Kind::String},
      {"ZQSDImageConfigData.PDF_CreatMultiPageFiles", PlistValue::Kind::Boolean},
      {"ZQSDImageConfigData.PDF_CreatBookMarks", PlistValue::Kind::Boolean},
      {"ZQSDImageConfigData.PDF_IncludeGraphics", PlistValue::Kind::Boolean},
      {"ZQSDImageConfigData.PDF_RetainTextColors", PlistValue::Kind::Boolean},
      {"ZQSDImageConfigData.PDF_EmbedFonts", PlistValue::Kind::Boolean},
      {"ZQSDMailConfigData.ZQSDMailApplication", PlistValue::Kind::String},
      {"ZQSDMailConfigData.ZQSDMailSubject", PlistValue::Kind::String},
      {"ZQSDMailConfigData.ZQSDMailBody", PlistValue::Kind::String},
      {"ZQSDMailConfigData.ZQSDMailRescaleImage", PlistValue::Kind::Boolean},
      {"ZQSDPrintConfigData.ZQSDCopiesNumber", PlistValue::Kind::Integer},
      {"ZQSDOCRConfigData.OCR_Language", PlistValue::Kind::String},
      {"ZQSDOCRConfigData.OCR_Style", PlistValue::Kind::String},
  };
  // With the lookups of the four letters below, equal sizes rule out a prototype of any further
  // type.
  EXPECT_EQ(types.size(), prototypes.size());
  for (const auto& [letter, word] : types) {
    SCOPED_TRACE(letter);
    const PlistValue* proto = prototypes.find(letter);
    ASSERT_TRUE(proto && proto->isMutableDictionary());
    EXPECT_EQ(word, proto->find("ZQSDType")->string());
    for (const auto& [path, kind] : keys) {
      SCOPED_TRACE(path);
      const PlistValue* v = valueForKeyPath(*proto, path);
      // A missing key ends the whole test here, so keys and types after it go unreported; a wrong
      // kind is only noted and the loop goes on.
      ASSERT_NE(nullptr, v);
      EXPECT_EQ(kind, v->kind());
    }
  }
}

TEST_F(FrameworkResources, StringsTablesHoldEveryKeyTheirReadersName) {
  // Keys must match the table character for character, including the three dots of "Scan Profile
  // Chooser...".
  const std::vector<std::string> localizable = {
      "Default Language", "Choose when scan begins", "Scan Profile Chooser...", "pixels/inch", "pixels/cm",
      "Choose after scanning", "Destination Chooser...", "HTML", "JPEG", "JPEG-2000", "PDF", "TXT", "PNG", "RTF",
      "TIFF", "None", "LZW", "Packbits", "Text", "Text Over Image", "Image Over Text", "Image", "Framed Text",
      "Flowed Text", "Save File", "Create Attachment", "English", "French", "Italian", "German", "Spanish",
      "Dutch", "Swedish", "Portuguese", "Japanese", "Simplified Chinese", "Korean", "Russian",
      "Show Profile Settings", "Hide Profile Settings", "Create new profile",
      "Perform tasks with the selected profile", "Show Destination Settings", "Hide Destination Settings",
      "Create new destination", "Perform tasks with the selected destination"};
  const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
      {"Localizable", localizable}, {"PaperSizes", {"na-letter", "na-legal", "iso-a4"}}};
  for (const auto& [table, keys] : tables) {
    SCOPED_TRACE(table);
    PlistValue strings;
    std::string error;
    // Parses the English table directly instead of asking the bundle for strings, so a fallback
    // text can't hide a missing key.
    ASSERT_TRUE(vxplat::ReadPropertyListFile(bundle_.resourcePath() + "/en.lproj/" + table + ".strings", strings,
                                             &error))
        << error;
    ASSERT_TRUE(strings.isDictionary());
    // Covers every entry of the table, listed above or not; the next loop then reports all listed
    // keys that are absent, not just the first.
    for (const auto& [key, text] : strings.entries()) {
      EXPECT_TRUE(text.isString() && !text.string().empty()) << key;
    }
    for (const std::string& key : keys) EXPECT_NE(nullptr, strings.find(key)) << key;
  }
  // Here the text differs from its key, which shows that the lookup really went through the table.
  EXPECT_EQ("English", bundle_.localizedStringForKey("Default Language"));
  EXPECT_EQ("A4", bundle_.localizedStringForKey("iso-a4", "", "PaperSizes"));
  // The two format texts hold one object placeholder each.
  for (const char* key : {"Save File", "Create Attachment"}) {
    const std::string text = bundle_.localizedStringForKey(key);
    EXPECT_NE(std::string::npos, text.find("%@")) << key;
    // The first and last positions agree only when there is a single placeholder. The check before
    // it is needed too, since with no placeholder both searches return npos and would compare
    // equal.
    EXPECT_EQ(text.find("%@"), text.rfind("%@")) << key;
  }
}

// Needs ImageMagick's identify on the command path, and starts it once per image.
TEST_F(FrameworkResources, EveryImageIsReadByIdentify) {
  for (const Image& image : Images()) {
    SCOPED_TRACE(image.name);
    const std::string path = bundle_.pathForResource(image.name, image.type);
    ASSERT_FALSE(path.empty());
    std::string out;
    // The single quotes keep a path with spaces as one shell argument, and 2>&1 adds identify's
    // error text to the output shown on failure.
    ASSERT_EQ(0, vxtest::runCommand("identify -format '%m %w %h\\n' '" + path + "' 2>&1", &out)) << out;
    // The output must begin with the format, and the trailing space makes the whole word count:
    // "PNG 128 128" passes for PNG, while a longer format name starting with PNG would not.
    EXPECT_EQ(0u, out.find(image.format + " ")) << out;
  }
}

}  // namespace
