/*
 * Checks the lookup functions that turn stored values into the words shown to the user and back:
 * image types, compression, text recognition, paths, mail applications and destination names. The
 * functions are called on the class, with no object. Some of the lists behind them are built once
 * and kept, so a test that changes the installed applications has to call ResetForTests() before
 * the change is seen. An unknown or missing input mostly gives no value, with the file name
 * extension as an exception.
 */
#include "tests/framework/destination/DestinationFixture.h"

namespace desttest {
namespace {

using S = ZQDestinationStrings;

TEST_F(DestinationTest, ImageTypeTables) {
  // The extension is a plain string because there is one for any input; label and recognition type
  // are optional because some image types have none.
  struct Case {
    OptText type;
    const char* suffix;
    OptText label;
    OptText ocr;
  };
  // BMP is not in the tables and behaves like a missing type: extension "jpg", no label, no
  // recognition type. TXT is the row whose recognition type, "Unicode", differs from its own name.
  const Case cases[] = {
      {"JPEG-2000", "jp2", "JPEG", std::nullopt}, {"PNG", "png", "-", std::nullopt},
      {"RTF", "rtf", "Rich", "RTF"},              {"HTML", "html", "Rich", "HTML"},
      {"TXT", "txt", "Txt", "Unicode"},           {"TIFF", "tif", "TIF", std::nullopt},
      {"PDF", "pdf", "PDF", "PDF"},               {"BMP", "jpg", std::nullopt, std::nullopt},
      {std::nullopt, "jpg", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.value_or("nil"));
    EXPECT_EQ(S::imageExtensionForImageType(c.type), c.suffix);
    EXPECT_EQ(S::imageTabLabelForImageType(c.type), c.label);
    EXPECT_EQ(S::ocrImageTypeForImageType(c.type), c.ocr);
  }
  EXPECT_EQ(S::localizedImageTypeNameForImageType(std::string("TXT")), "Plain Text");
  // The shown name has a space where the stored one has a hyphen, so the two cannot stand in for
  // each other.
  EXPECT_EQ(S::imageTypeForLocalizedImageTypeName(std::string("JPEG 2000")), "JPEG-2000");
  EXPECT_EQ(S::allLocalizedImageTypeNames().size(), 8u);
}

TEST_F(DestinationTest, CompressionLayeringStylesAndLanguages) {
  // The constants are the TIFF compression tag values: 32773 is PackBits and 5 is LZW. Starting
  // from the localized label keeps the check independent of the language.
  EXPECT_EQ(S::tiffCompressionConstantForLocalizedLabel(S::localizedStringForKey("Packbits")), 32773);
  EXPECT_EQ(S::tiffCompressionLocalizedLabelForConstant(5), "LZW");
  // 7 is a valid TIFF value (JPEG), but it is not among the three choices offered and so has no
  // label.
  EXPECT_FALSE(S::tiffCompressionLocalizedLabelForConstant(7));
  EXPECT_EQ(S::allLocalizedTiffCompressionLabels().size(), 3u);

  const auto layering = S::localizedDictionaryForImageTextLayering();
  // front() and back() below need a filled list. The order matters too, as the list is a sequence
  // of pairs and not a map.
  ASSERT_EQ(layering.size(), 4u);
  EXPECT_EQ(layering.front(), (std::pair<std::string, std::string>{"Text", "PDF_Text"}));
  EXPECT_EQ(layering.back(), (std::pair<std::string, std::string>{"Image", "PDF_Image"}));

  EXPECT_EQ(S::OCRStyleNameForOCRStyle(std::string("styled")), "Flowed Text");
  EXPECT_EQ(S::OCRStyleForOCRStyleName(std::string("Framed Text")), "source");

  // Portuguese uses the Swedish lexicon: there is no Portuguese one.
  std::optional<PlistValue> portuguese = S::ocrLanguageDataForLanguage(std::string("Portuguese"));
  ASSERT_TRUE(portuguese);
  EXPECT_EQ(portuguese->find("fileName")->string(), "Lexicons/swd.ytr");
  EXPECT_EQ(portuguese->find("langCode")->integer(), 8);
  EXPECT_EQ(portuguese->find("strIndex")->integer(), 8);
  EXPECT_EQ(S::ocrLocalizedLanguageNames().size(), 12u);
  EXPECT_EQ(S::defaultOcrLanguageName(), "English");
  EXPECT_EQ(S::defaultOcrLocalizedLanguageName(), "English");
  EXPECT_FALSE(S::ocrLanguageDataForLanguage(std::string("Klingon")));

  EXPECT_EQ(S::localizedSaveFileStringWithFileType(std::string("PDF")), "Save PDF File");
  // A missing type is put in as empty text, which leaves two spaces in the middle.
  EXPECT_EQ(S::localizedCreateAttachementStringWithFileType(std::nullopt), "Create  Attachment");
  EXPECT_EQ(S::keyForLocalizedSelectionName(S::localized_CHOOSER()), "Destination Chooser...");
  EXPECT_FALSE(S::localizedSelectionNameForKey(std::nullopt));
}

TEST_F(DestinationTest, DisplayFormsOfPaths) {
  EXPECT_EQ(S::localizedPathForPath(home + "/Desktop"), home + "/Desktop");
  // The shown form is put together from the path's components, so doubled and trailing slashes
  // disappear.
  EXPECT_EQ(S::localizedPathForPath(home + "//Desktop/"), home + "/Desktop");
  // Without display components (a level is missing) the path stays as given.
  EXPECT_EQ(S::localizedPathForPath(home + "/Gone/x"), home + "/Gone/x");
  EXPECT_EQ(S::localizedPathForPath(std::string("relative")), "relative");
  EXPECT_FALSE(S::localizedPathForPath(std::nullopt));
}

TEST_F(DestinationTest, MailApplicationsAreTheInstalledOnes) {
  // No mail application is installed at this point, and this first call builds the empty list that
  // is kept.
  EXPECT_TRUE(S::allLocalizedMailAppNames().empty());
  EXPECT_FALSE(S::localizedMailAppNameForMailAppName(std::string("Mail")));

  // Installed later: the lists were built at first use and stay.
  table.applications["Mail"] = dir + "apps/Preview";
  // Editing the table is not enough; it has to be handed over again as the workspace.
  vxplat::SetWorkspaceForTests(table);
  EXPECT_TRUE(S::allLocalizedMailAppNames().empty());
  S::ResetForTests();
  // The shown name comes from the application found at the path, "Preview", while the stored name
  // stays "Mail". The two directions must not be mixed up.
  EXPECT_EQ(S::allLocalizedMailAppNames(), std::vector<std::string>{"Preview"});
  EXPECT_EQ(S::mailAppNameForLocalizedMailAppName(std::string("Preview")), "Mail");
  EXPECT_TRUE(S::mailAppIconForMailAppName(std::string("Mail")));
}

TEST_F(DestinationTest, NameListsSortByNumberBetweenTheSpecialEntries) {
  // With no destinations both separators remain, side by side.
  EXPECT_EQ(S::sortedDestinationNames(),
            (std::vector<std::string>{"Choose after scanning", "-", "-", "Destination Chooser..."}));
  Destinations("{'ZQSDDestinations': {"
               "'A_0010': {'ZQSDType': 'Application', 'ZQSDDisplayName': 'Ten', 'ZQSDDisplayNameFromTarget': False},"
               "'F_0002': {'ZQSDType': 'Finder', 'ZQSDDisplayName': 'Two', 'ZQSDDisplayNameFromTarget': False},"
               "'M_0009': {'ZQSDType': 'Mail', 'ZQSDDisplayName': 'Nine'},"
               "'bad': 'not a destination'}}");
  // Sorting goes by the number in the key: 2, 9, 10. Sorting by the whole key would put A_0010
  // first. The entry 'bad' is not a dictionary and is left out.
  EXPECT_EQ(S::sortedDestinationNames(),
            (std::vector<std::string>{"Choose after scanning", "-", "Two", "Nine", "Ten", "-", "Destination Chooser..."}));
  EXPECT_EQ(S::destinationKeyForLocalizedName(std::string("Nine")), "M_0009");
  // The special entries have reserved keys of their own, which do not follow the letter and number
  // form.
  EXPECT_EQ(S::destinationKeyForLocalizedName(std::string("Choose after scanning")), "__NO_DESTINATION__");
  // A separator is a line in the list and not a choice, so it has no key.
  EXPECT_FALSE(S::destinationKeyForLocalizedName(std::string("-")));
  EXPECT_FALSE(S::destinationKeyForLocalizedName(std::nullopt));
  EXPECT_EQ(S::destinationLocalizedNameForKey(std::string("A_0010")), "Ten");
  EXPECT_EQ(S::destinationLocalizedNameForKey(std::string("__SELECT_DESTINATION__")), "Destination Chooser...");

  // A file whose destinations are not a dictionary lists only the specials.
  Destinations("{'ZQSDDestinations': ['A_0001']}");
  EXPECT_EQ(S::sortedDestinationNames().size(), 4u);
}

TEST_F(DestinationTest, KeyNumbers) {
  struct Case {
    const char* key;
    std::int64_t number;
  };
  // Reading starts after the two-character prefix and stops at the first character that is not a
  // digit: "F_12x4" gives 12, and "F_-3" gives 0 because a sign is no digit. Text without digits
  // gives 0.
  const Case cases[] = {{"F_0007", 7}, {"A_0010", 10}, {"F_", 0}, {"", 0}, {"F_12x4", 12}, {"F_-3", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(S::destinationKeyNumber(c.key), c.number);
  }
  // Digits without end stay in range and large.
  EXPECT_GT(S::destinationKeyNumber("P_" + std::string(400, '9')), 9999);
}

}  // namespace
}  // namespace desttest
