/*
 * Runs the functions that read and edit a destination, a nested dictionary parsed from Python
 * text, and compares both their answers and what they leave stored. Several of the reads also
 * write: a save path moves the file counter on, and the text style, the language and the layering
 * code are stored when first asked for. The checks within a test therefore build on one another,
 * and moving one can change the result of the next. The folders are real ones under the fixture's
 * home, because save paths depend on which files and folders exist.
 */
#include <unistd.h>

#include <memory>

#include "framework/support/ZQDictionaryExtensions.h"
#include "platform/PrintingManager.h"
#include "platform/TempRoot.h"
#include "tests/framework/destination/DestinationFixture.h"

namespace desttest {
namespace {

// Without its trailing slashes the folder can be joined with "/" and compared as text. The size
// check keeps a root of "/" from becoming empty.
std::string Temp() {
  std::string t = vxplat::TempRoot();
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  return t;
}

// Reads the counter without checking that it is there, so it is for dictionaries that already
// store one.
std::int64_t LastNumber(const PlistValue& d) {
  return valueForKeyPath(d, "ZQSDSaveToFileConfigData.ZQSDFileNameLastNumber")->integer();
}

TEST_F(DestinationTest, SavePathsAreNumberedFromTheStoredCounter) {
  const std::string folder = home + "/Pictures";
  PlistValue d = Parse("{'ZQSDType': 'Finder', 'ZQSDImageConfigData': {'ZQSDImageType': 'JPEG'},"
                       " 'ZQSDSaveToFileConfigData': {'ZQSDFilePath': '~/Pictures', 'ZQSDFileNameLastNumber': 0}}");
  // Counter 0 means the plain name without a number. It is free, so it is used and 1 is stored.
  // Once that file exists, the next call finds it taken, goes on to -1 and stores 2: the counter
  // holds the number after the one used.
  EXPECT_EQ(imageFileSavePath(d), folder + "/Scanned Document.jpg");
  EXPECT_EQ(LastNumber(d), 1);
  vxtest::writeFile(folder + "/Scanned Document.jpg", "x");
  EXPECT_EQ(imageFileSavePath(d), folder + "/Scanned Document-1.jpg");
  EXPECT_EQ(LastNumber(d), 2);
  // Later pages go on from the counter and never reuse a lower number.
  setFileNumber(d, 5);
  vxtest::writeFile(folder + "/Scanned Document-5.jpg", "x");
  vxtest::writeFile(folder + "/Scanned Document-6.jpg", "x");
  // Starts at the stored 5; -5 and -6 exist, so -7 is used and 8 is stored. The lower numbers 1 to
  // 4 are free but passed over.
  EXPECT_EQ(_newSavePathForBasePath(d, folder, std::nullopt, std::string("jpg")), folder + "/Scanned Document-7.jpg");
  EXPECT_EQ(LastNumber(d), 8);
  // A link planted under the free name counts as taken, dangling or not.
  ASSERT_EQ(::symlink((dir + "nowhere").c_str(), (folder + "/Scanned Document-8.jpg").c_str()), 0);
  EXPECT_EQ(_newSavePathForBasePath(d, folder, std::nullopt, std::string("jpg")), folder + "/Scanned Document-9.jpg");

  // Text-recognition types: the scan is a JPEG, the text file has its own suffix.
  setValueForKeyPath(d, PlistValue::String("TXT"), "ZQSDImageConfigData.ZQSDImageType");
  // The counter stands past 9 by now, yet the answer is -1: this function starts over at the plain
  // name, which is taken, where _newSavePathForBasePath goes on from the counter.
  EXPECT_EQ(imageFileSavePath(d), folder + "/Scanned Document-1.jpg");
  EXPECT_EQ(ocrFileSavePath(d), folder + "/Scanned Document.txt");
  // No text file has been written, so the -1 comes from the counter left by the call before and
  // not from a name already taken.
  EXPECT_EQ(nextOcrFileSavePath(d), folder + "/Scanned Document-1.txt");
  EXPECT_EQ(imageFileTempPath(d), Temp() + "/Scanned Document.txt");
  EXPECT_EQ(defaultFileSavePath(d), home + "/Documents/Scanned Document.txt");
  // Counters of the wrong type or out of range count from 0.
  for (const char* counter : {"-5", "'7'", "1e30"}) {
    SCOPED_TRACE(counter);
    PlistValue e = Parse(std::string("{'ZQSDSaveToFileConfigData': {'ZQSDFileNameLastNumber': ") + counter + "}}");
    const std::string path = _newSavePathForBasePath(e, folder, std::string("Fresh"), std::string("png"));
    // A number too large is not counted from 0 but brought down to 4294967294, which is 2^32 - 2,
    // so one more still fits an unsigned 32-bit number. The negative number and the text '7' do
    // count from 0 and give the plain name.
    if (std::string(counter) == "1e30") EXPECT_EQ(path, folder + "/Fresh-4294967294.png");
    else EXPECT_EQ(path, folder + "/Fresh.png");
  }
}

// A prefix becomes part of a path, so one holding a slash, a dot name, a control character or more
// than a file name can hold is replaced by the default, "Scanned Document".
TEST_F(DestinationTest, APrefixThatIsNotOneFileNameIsRefused) {
  const std::string folder = home + "/Pictures";
  const std::string cases[] = {"../escape", "a/b", "/etc/passwd", ".", "..", std::string(300, 'x'),
                               "line\nbreak", std::string("nul\0here", 8)};
  for (const std::string& prefix : cases) {
    SCOPED_TRACE(prefix);
    PlistValue d = Parse("{'ZQSDType': 'Finder'}");
    setDestinationImageFilePrefix(d, prefix);
    // Starts each round at the plain name, so the prefix is the one thing that varies. No file is
    // written, so the name stays free for the next round.
    setFileNumber(d, 0);
    EXPECT_EQ(_newSavePathForBasePath(d, folder, std::nullopt, std::string("jpg")), folder + "/Scanned Document.jpg");
  }
  // Spaces and other characters of a user's name are kept.
  PlistValue d = Parse("{'ZQSDSaveToFileConfigData': {'ZQSDFileNamePrefix': 'Année 2026 (draft)'}}");
  EXPECT_EQ(_newSavePathForBasePath(d, folder, std::nullopt, std::string("jpg")), folder + "/Année 2026 (draft).jpg");
}

TEST_F(DestinationTest, SaveFoldersAsFarAsTheyExist) {
  struct Case {
    const char* type;
    const char* folder;  // stored; null: none
    std::string imagePath, base;
  };
  const std::string docs = home + "/Documents", pics = home + "/Pictures";
  ASSERT_EQ(::mkdir((pics + "/Scans").c_str(), 0700), 0);
  // In the first row Gone does not exist, but Scans does directly under Pictures: a missing
  // component is skipped and the next one tried from the last folder found, which gives
  // Pictures/Scans. In the second row Deeper is in neither place, so the path ends at Pictures.
  // Blank, "/" and relative folders are not used as a base; Finder then falls back to Documents,
  // while Mail, Print and Application use the temporary folder.
  const Case cases[] = {
      {"Finder", "~/Pictures/Gone/Scans", pics + "/Scans", pics + "/Scans"},
      {"Finder", "~/Pictures/Gone/Deeper", pics, pics},
      {"Finder", "~/Pictures", pics, pics},
      {"Finder", "   ", "   ", docs},
      {"Mail", "   ", "   ", Temp()},
      {"Print", "/", "/", Temp()},
      {"Application", "/", "/", Temp()},
      {"Finder", "/", "/", docs},
      {"Mail", nullptr, "", Temp()},
      {"Finder", nullptr, "", docs},
      {"Finder", "relative/gone", "relative", docs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + (c.folder ? c.folder : "none"));
    PlistValue d = Parse(std::string("{'ZQSDType': '") + c.type + "'" +
                         (c.folder ? std::string(", 'ZQSDSaveToFileConfigData': {'ZQSDFilePath': '") + c.folder + "'}"
                                   : std::string()) + "}");
    // value_or makes no folder and an empty one look alike; both are "" in the table.
    EXPECT_EQ(destinationImageFilePath(d).value_or(""), c.imagePath);
    EXPECT_EQ(_fileBasePathUseTmpDirIfNil(d, true), c.base);
  }
  // A folder of thousands of components and a folder link that loops end.
  PlistValue deep = Parse("{'ZQSDType': 'Finder'}");
  std::string path = home;
  // Adds 6000 characters, more than the usual Linux limit of 4096 for a path, and none of the
  // folders exists. The walk has to come to an end and answer the last folder that does, the home
  // folder.
  for (int i = 0; i < 3000; ++i) path += "/x";
  setDestinationFilePath(deep, path);
  EXPECT_EQ(destinationImageFilePath(deep), home);
  // The link points at itself, so resolving it fails and it counts as not existing. The base is
  // then Pictures, the last real folder before it.
  ASSERT_EQ(::symlink((pics + "/loop").c_str(), (pics + "/loop").c_str()), 0);
  setDestinationFilePath(deep, pics + "/loop/a");
  EXPECT_EQ(_fileBasePathUseTmpDirIfNil(deep, true), pics);
  // "~user" is no home folder of ours.
  setValueForKeyPath(deep, PlistValue::String("~root/x"), "ZQSDSaveToFileConfigData.ZQSDFilePath");
  EXPECT_EQ(destinationFilePath(deep), "~root/x");
}

TEST_F(DestinationTest, ChoosingAFileStoresItsFolderAndPrefix) {
  PlistValue d = Parse("{'ZQSDType': 'Finder'}");
  // A file path is split in two: the folder is stored with the home part shortened to "~", and the
  // name without its extension becomes the prefix. An existing folder, as in the next call, goes
  // whole into the path and leaves the prefix alone.
  setDestinationImageFilePath(d, home + "/Desktop/Receipt.pdf");
  EXPECT_EQ(valueForKeyPath(d, "ZQSDSaveToFileConfigData.ZQSDFilePath")->string(), "~/Desktop");
  EXPECT_EQ(valueForKeyPath(d, "ZQSDSaveToFileConfigData.ZQSDFileNamePrefix")->string(), "Receipt");
  setDestinationImageFilePath(d, home + "/Pictures");
  EXPECT_EQ(valueForKeyPath(d, "ZQSDSaveToFileConfigData.ZQSDFilePath")->string(), "~/Pictures");
  EXPECT_EQ(valueForKeyPath(d, "ZQSDSaveToFileConfigData.ZQSDFileNamePrefix")->string(), "Receipt");
  // An empty path and none are both ignored, so the folder chosen before stays.
  setDestinationImageFilePath(d, std::string(""));
  setDestinationImageFilePath(d, std::nullopt);
  EXPECT_EQ(valueForKeyPath(d, "ZQSDSaveToFileConfigData.ZQSDFilePath")->string(), "~/Pictures");
  // A damaged level stores nothing and reads the defaults.
  PlistValue damaged = Parse("{'ZQSDType': 'Finder', 'ZQSDSaveToFileConfigData': 'text'}");
  setDestinationImageFilePath(damaged, home + "/Desktop/Receipt.pdf");
  EXPECT_EQ(damaged.find("ZQSDSaveToFileConfigData")->string(), "text");
  EXPECT_FALSE(destinationFilePath(damaged));
  EXPECT_EQ(destinationImageFilePrefix(damaged), "Scanned Document");
  EXPECT_TRUE(destinationImageFileNumbering(damaged));
}

TEST_F(DestinationTest, DisplayNames) {
  Destinations("{}");
  // Starts without printers, so the Print row has no target to name. The backend is set for the
  // whole process, which is why the test takes it away again at its end.
  auto printers = std::make_shared<vxplat::FakePrinterBackend>();
  vxplat::SetPrinterBackend(printers);
  struct Case {
    const char* destination;
    const char* name;
  };
  // The name comes from the target, such as the folder or the application, if there is one and
  // ZQSDDisplayNameFromTarget is not False. Otherwise the stored name is shown in its localized
  // form, which is how "Printer Destination" becomes "Imprimante". A stored name that is not text
  // gives an empty one.
  const Case cases[] = {
      {"{'ZQSDType': 'Print', 'ZQSDDisplayName': 'Printer Destination'}", "Imprimante"},  // no printer
      {"{'ZQSDType': 'Finder', 'ZQSDDisplayName': 'Printer Destination', 'ZQSDDisplayNameFromTarget': False,"
       " 'ZQSDSaveToFileConfigData': {'ZQSDFilePath': '~/Pictures'}}", "Imprimante"},
      {"{'ZQSDType': 'Finder', 'ZQSDDisplayName': 'Folder', 'ZQSDSaveToFileConfigData': {'ZQSDFilePath': '~/Pictures'}}",
       "Pictures"},
      {"{'ZQSDType': 'Finder', 'ZQSDDisplayName': 'Folder'}", "Folder"},
      {"{'ZQSDType': 'Application', 'ZQSDDisplayName': 'App'}", "Preview"},
      {"{'ZQSDType': 'Application', 'ZQSDDisplayName': 'App', 'ZQSDApplicationPath': '/gone/Unheard.app'}", "App"},
      {"{'ZQSDType': 'Mail', 'ZQSDDisplayName': 'Mail it'}", "Mail it"},  // no mail application
      {"{'ZQSDType': 'Workflow', 'ZQSDDisplayName': 'Flow'}", "Flow"},
      {"{'ZQSDType': 'Print', 'ZQSDDisplayName': 5}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    EXPECT_EQ(destinationDisplayName(Parse(c.destination)), c.name);
  }
  printers->addPrinter("Office_Laser", {});
  printers->setDefaultPrinter("Office_Laser");
  // The first row again, unchanged: with a default printer present the same dictionary is named
  // after it.
  EXPECT_EQ(displayName(Parse(cases[0].destination)), "Office_Laser");
  vxplat::SetPrinterBackend(nullptr);
}

TEST_F(DestinationTest, ImageTypeAndCompression) {
  PlistValue d = Parse("{'ZQSDType': 'Finder'}");
  // With no type stored the type reads as TIFF and the extension as tif, but the panel label is
  // "-".
  EXPECT_EQ(destinationImageType(d), "TIFF");
  EXPECT_EQ(destinationImageTypePanelLabel(d), "-");
  EXPECT_FALSE(isOCRType(d));
  EXPECT_EQ(destinationImageFileExtension(d), "tif");
  // The setter takes the label and stores the code. A label it does not know stores JPEG, which is
  // not the TIFF that reading falls back to when nothing is stored.
  setDestinationImageType(d, std::string("Plain Text"));
  EXPECT_EQ(valueForKeyPath(d, k_destination_img_type_key)->string(), "TXT");
  EXPECT_TRUE(isOCRType(d));
  EXPECT_EQ(destinationOCRTextOutputType(d), "Unicode");
  setDestinationImageType(d, std::string("Unheard"));
  EXPECT_EQ(valueForKeyPath(d, k_destination_img_type_key)->string(), "JPEG");
  EXPECT_EQ(localizedSaveFileString(d), "Save JPEG File");

  struct Case {
    const char* colours;
    const char* stored;  // Python value
    std::int64_t number;
    const char* label;
  };
  // Colours 1 turns a stored 5 into 1, None, as LZW is not offered there; with no colours stored
  // the 5 stands. Names are accepted next to numbers, and an unknown name reads as 1. The number 9
  // comes back as it is, while its label is None.
  const Case cases[] = {
      {"1", "5", 1, "None"},     {"3", "5", 5, "LZW"},           {"3", "32773", 32773, "PackBits"},
      {"3", "'None'", 1, "None"}, {"3", "'LZW'", 5, "LZW"},      {"None", "5", 5, "LZW"},
      {"3", "9", 9, "None"},      {"3", "'unheard'", 1, "None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.colours) + " " + c.stored);
    PlistValue e = Parse(std::string("{'ZQSDImageConfigData': {'ZQSDTIFFCompression': ") + c.stored +
                         (std::string(c.colours) == "None" ? "" : std::string(", 'ZQSDImageColors': ") + c.colours) + "}}");
    EXPECT_EQ(destinationTIFFCompressionTypeEnumValue(e), c.number);
    EXPECT_EQ(destinationTiffImageCompressionType(e), c.label);
  }
  setDestinationTiffImageCompressionType(d, std::string("PackBits"));
  EXPECT_EQ(valueForKeyPath(d, k_destination_img_tiff_compression_type_key)->integer(), 32773);
  setDestinationTiffImageCompressionType(d, std::string("Unheard"));
  EXPECT_EQ(valueForKeyPath(d, k_destination_img_tiff_compression_type_key)->integer(), 1);

  EXPECT_FLOAT_EQ(destinationImageCompressionQuality(d), 75.0f);
  // A quality of 0 is not stored at all, so the next read would give the default of 75 again.
  setDestinationImageCompressionQuality(d, 0.0f);
  EXPECT_FALSE(valueForKeyPath(d, k_destination_img_jpeg_compression_quality_key));
  setDestinationImageCompressionQuality(d, 50.0f);
  EXPECT_FLOAT_EQ(destinationImageCompressionQuality(d), 50.0f);

  // The size is stored as a size string, which a property list can hold.
  EXPECT_EQ(destinationImageSize(d), (ZQSize{72, 72}));
  setDestinationImageSize(d, ZQSize{150, 100.5f});
  EXPECT_EQ(valueForKeyPath(d, k_destination_img_size_key)->string(), "{150, 100.5}");
  EXPECT_EQ(destinationImageSize(d), (ZQSize{150, 100.5f}));
  // The size is also read from a dictionary of width and height. If one part of a size string is
  // not a number, the whole size falls back to 72 by 72; the valid 3 is not kept.
  EXPECT_EQ(destinationImageSize(Parse("{'ZQSDImageConfigData': {'ZQSDImageSize': {'width': 30, 'height': 40}}}")),
            (ZQSize{30, 40}));
  EXPECT_EQ(destinationImageSize(Parse("{'ZQSDImageConfigData': {'ZQSDImageSize': '{nan, 3}'}}")), (ZQSize{72, 72}));
}

TEST_F(DestinationTest, MailPrintAndTextRecognition) {
  // The doubled backslashes let Python see the escapes, so the body holds real newlines and tabs.
  // A body of nothing but white space reads as one space, while a newline between words is kept.
  PlistValue d = Parse("{'ZQSDType': 'Mail', 'ZQSDMailConfigData': {'ZQSDMailBody': ' \\n\\t\\r\\n  '}}");
  EXPECT_EQ(mailBody(d), " ");
  setMailBody(d, std::string("Hello\nthere"));
  EXPECT_EQ(mailBody(d), "Hello\nthere");
  EXPECT_EQ(mailSubject(d), "");
  EXPECT_FALSE(mailApplication(d));  // no mail application installed
  // With no mail application to be found, the name is dropped and nothing is stored.
  setMailApplication(d, std::string("Anything"));
  EXPECT_EQ(valueForKeyPath(d, k_destination_mail_application_key), nullptr);
  EXPECT_EQ(destinationCopiesToPrint(d), 1);
  setDestinationCopiesToPrint(d, 3);
  EXPECT_EQ(destinationCopiesToPrint(d), 3);

  // The style is normalized and stored on first read.
  struct Style {
    const char* stored;  // Python value, None: nothing
    const char* key;
  };
  // The key 'styled' and the label 'Flowed Text' both come out as "styled". Nothing stored, an
  // unknown text and a number come out as "source".
  for (const Style& s : {Style{"None", "source"}, Style{"'styled'", "styled"}, Style{"'Flowed Text'", "styled"},
                         Style{"'odd'", "source"}, Style{"3", "source"}}) {
    SCOPED_TRACE(s.stored);
    PlistValue e = Parse(std::string("{'ZQSDOCRConfigData': {") +
                         (std::string(s.stored) == "None" ? "" : std::string("'OCR_Style': ") + s.stored) + "}}");
    // This read has to come before the look at the stored value, because it is what writes the
    // normalized key there.
    EXPECT_EQ(ocrStyleKey(e), s.key);
    EXPECT_EQ(valueForKeyPath(e, k_destination_ocr_style_path_key)->string(), s.key);
  }
  // The default language is stored on first read; an unknown one is refused.
  PlistValue e = Parse("{}");
  EXPECT_EQ(ocrLanguage(e), "English");
  EXPECT_EQ(valueForKeyPath(e, k_destination_ocr_language_path_key)->string(), "English");
  setOcrLanguage(e, std::string("Portuguese"));
  EXPECT_EQ(ocrInfoFileName(e), "Lexicons/swd.ytr");
  EXPECT_EQ(ocrInfoLanguageCode(e), 8u);
  EXPECT_EQ(ocrInfoLanguageID(e), 10u);
  // Unlike an unknown image type, which is replaced by a default, an unknown language leaves the
  // one stored before.
  setOcrLanguage(e, std::string("Klingon"));
  EXPECT_EQ(ocrLanguage(e), "Portuguese");
}

TEST_F(DestinationTest, PdfOptionsFollowTheLayering) {
  struct Case {
    const char* layering;
    bool graphics, colours, fonts;                 // with every stored flag false
    bool graphicsOn, coloursOn, fontsOn, language;  // enabled
    bool ocr;
  };
  // All stored flags are False, so a true value comes from the layering. Where an option is
  // enabled the stored flag shows; where it is disabled the layering fixes the value. Under
  // PDF_Text_Image, graphics reads true and disabled, while colours and fonts are enabled and read
  // the stored False. The language follows a rule of its own: PDF_Image_Text disables the three
  // options but still needs text recognition.
  const Case cases[] = {
      {"PDF_Image", true, true, false, false, false, false, false, false},
      {"PDF_Text", false, false, false, true, true, true, true, true},
      {"PDF_Text_Image", true, false, false, false, true, true, true, true},
      {"PDF_Image_Text", true, true, false, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layering);
    PlistValue d = Parse(std::string("{'ZQSDImageConfigData': {'ZQSDImageType': 'PDF', 'PDF_Layering': '") +
                         c.layering + "', 'PDF_IncludeGraphics': False, 'PDF_RetainTextColors': False,"
                         " 'PDF_EmbedFonts': False}}");
    EXPECT_EQ(includeGraphics(d), c.graphics);
    EXPECT_EQ(retainTextColors(d), c.colours);
    EXPECT_EQ(embedFonts(d), c.fonts);
    EXPECT_EQ(includeGraphicsEnabled(d), c.graphicsOn);
    EXPECT_EQ(retainTextColorsEnabled(d), c.coloursOn);
    EXPECT_EQ(embedFontsEnabled(d), c.fontsOn);
    EXPECT_EQ(ocrLanguageEnabled(d), c.language);
    EXPECT_EQ(ocrType(d).has_value(), c.ocr);
  }
  // Stored flags show under text layering.
  PlistValue d = Parse("{'ZQSDImageConfigData': {'PDF_Layering': 'PDF_Text', 'PDF_EmbedFonts': True}}");
  EXPECT_TRUE(embedFonts(d));
  EXPECT_EQ(imageTextLayering(d), "Text");
  setImageTextLayering(d, std::string("Image Over Text"));
  EXPECT_EQ(imageTextLayeringCode(d), "PDF_Image_Text");
  // An unknown label is ignored and the code set before stays.
  setImageTextLayering(d, std::string("Unheard"));
  EXPECT_EQ(imageTextLayeringCode(d), "PDF_Image_Text");
  // The stored flag is still True, but with the image over the text, embedding fonts is fixed at
  // false.
  EXPECT_FALSE(embedFonts(d));
  // No layering: the first label's code, stored when first read.
  PlistValue none = Parse("{}");
  // Asking for the label answers the default without storing it, so the path is still empty
  // afterwards. Asking for the code stores it, so these checks hold in this order alone.
  EXPECT_EQ(imageTextLayering(none), "Text");
  EXPECT_FALSE(valueForKeyPath(none, k_destination_pdf_layering_path_key));
  EXPECT_EQ(imageTextLayeringCode(none), "PDF_Text");
  EXPECT_EQ(valueForKeyPath(none, k_destination_pdf_layering_path_key)->string(), "PDF_Text");
  EXPECT_TRUE(createMultiPageFiles(none));
  EXPECT_TRUE(createBookMarks(none));
}

}  // namespace
}  // namespace desttest
