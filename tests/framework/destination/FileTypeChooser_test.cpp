// The file-type chooser over its own destination, the application chooser's
// delegate and the bundles of applications, on fixture bundles written by
// plistlib.
#include "framework/destination/FileTypeChooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "framework/destination/DestinationChooser.h"
#include "framework/destination/ZQBundleExtensions.h"
#include "tests/framework/destination/DestinationFixture.h"
#include "tests/framework/profile/ScriptedWindow.h"

namespace {

using choosertest::ScriptedNibs;
using vxplat::PlistValue;
using S = ZQDestinationStrings;

// googletest builds a new fixture object for every test, so a switch flipped on `nibs`, such as
// viewLoads or viewSet, ends with the test that flipped it. Within one test the switch stays as it
// was left, which is why it is flipped after the choosers that need a working nib have been made.
class FileTypeChooserTest : public desttest::DestinationTest {
 protected:
  // The bundle `name` under `folder` with the Info.plist Python dict `info`.
  std::string App(const std::string& path, const std::string& info) {
    // `info` is pasted in as Python source, so it is written with Python quoting and its values
    // take Python types. exist_ok lets a test write the same bundle again: the plist is opened
    // with 'wb' and replaced whole, as the Bad.app rounds of the icon test need.
    Python("os.makedirs('" + path + "/Contents/Resources', exist_ok=True)\n"
           "plistlib.dump(" + info + ", open('" + path + "/Contents/Info.plist', 'wb'))\n");
    return path;
  }
  ScriptedNibs nibs;
};

// No destination is given here, so the values below are the defaults a chooser answers for one
// that stores nothing.
TEST_F(FileTypeChooserTest, AFreshChooserAnswersTiffAndNone) {
  auto chooser = DestinationChooser::fileTypeChooser();
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(chooser->fileTypeView());
  EXPECT_EQ(chooser->valueForKey("destinationImageType")->string(), "TIFF");
  EXPECT_EQ(chooser->imageType(), "TIFF");
  // The expected label is taken from the label table by its constant, 1, and not spelled out, so a
  // change of wording in the table does not break this check.
  EXPECT_EQ(chooser->valueForKey("destinationTiffImageCompressionType")->string(),
            *S::tiffCompressionLocalizedLabelForConstant(1));
  EXPECT_EQ(chooser->value("ZQSDImageConfigData.ZQSDCompressionLevel")->string(), "Medium");
  EXPECT_EQ(chooser->valueForKey("hideOpenDirectoryCheckBox")->boolean(), false);
  EXPECT_EQ(chooser->valueForKey("destinationImageFileNumbering")->boolean(), true);
  EXPECT_EQ(chooser->valueForKey("ocrLanguage")->string(), "English");
  // The nib that does not load is logged and answers none.
  nibs.viewLoads = false;
  // The whole captured text is compared, so a second message on the way to the empty answer would
  // fail the test as well.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(DestinationChooser::fileTypeChooser());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to load nib named:ImageFileTypeChooser\n");
}

// LZW, constant 5, is offered when the stored colour value is 2 and left out when it is 1. The
// label list has to be asked of a chooser whose destination already holds the colours, hence a new
// chooser for each round.
TEST_F(FileTypeChooserTest, CompressionLabelsFollowTheImageColours) {
  const std::string lzw = *S::tiffCompressionLocalizedLabelForConstant(5);
  for (auto [colours, offered] : {std::pair{1, false}, std::pair{2, true}}) {
    auto destination = std::make_shared<PlistValue>(
        Parse("{'ZQSDImageConfigData': {'ZQSDImageType': 'TIFF', 'ZQSDImageColors': " + std::to_string(colours) + "}}"));
    auto chooser = DestinationChooser::fileTypeChooserForDestination(destination);
    ASSERT_TRUE(chooser);
    auto labels = chooser->allDestinationTiffImageCompressionTypeLabels();
    EXPECT_EQ(std::find(labels.begin(), labels.end(), lzw) != labels.end(), offered) << colours;
  }
}

// Labels go in and numbers are stored. The destination starts with the text 'None'; writing the
// LZW label replaces that text by the integer 5, and reading turns 5 back into the same label. A
// label the table does not know stores 1 and does not leave the 5 in place.
TEST_F(FileTypeChooserTest, WritesStoreNumbersAndAnUnknownLabelIsOne) {
  // The test keeps its own shared pointer, so it can look into the dictionary the chooser edits
  // without asking the chooser.
  auto destination = std::make_shared<PlistValue>(Parse("{'ZQSDImageConfigData': {'ZQSDTIFFCompression': 'None'}}"));
  auto chooser = DestinationChooser::fileTypeChooserForDestination(destination);
  ASSERT_TRUE(chooser);
  const std::string lzw = *S::tiffCompressionLocalizedLabelForConstant(5);
  chooser->setValueForKey(PlistValue::String(lzw), "destinationTiffImageCompressionType");
  EXPECT_EQ(*::valueForKeyPath(*destination, "ZQSDImageConfigData.ZQSDTIFFCompression"), PlistValue::Integer(5))
      << "the caller's destination is the one edited";
  EXPECT_EQ(chooser->valueForKey("destinationTiffImageCompressionType")->string(), lzw);
  chooser->setValueForKey(PlistValue::String("Not a label"), "destinationTiffImageCompressionType");
  EXPECT_EQ(*::valueForKeyPath(*destination, "ZQSDImageConfigData.ZQSDTIFFCompression"), PlistValue::Integer(1));
  // Undefined keys are key paths of the destination.
  chooser->setValue(PlistValue::String("Finder"), "ZQSDType");
  EXPECT_EQ(chooser->valueForKey("destinationTypeAbbreviation")->string(), "F");
  EXPECT_FALSE(chooser->value("ZQSDTIFFCompression.deeper")) << "a damaged path reads as none";
}

// A change of one key has to announce the keys whose values depend on it, or the controls bound to
// them go stale. The set drops repeats, so the test fixes which keys are heard and not how often
// or in what order; clearing it between steps lets each step be judged alone.
TEST_F(FileTypeChooserTest, AnnouncementsOfTheFileTypeControls) {
  // Built directly and not through the factory functions, since observing keys needs no view here.
  FileTypeChooser chooser;
  std::set<std::string> heard;
  for (const char* key : {"destinationImageTypePanelLabel", "embedFontsEnabled", "ocrLanguageEnabled", "ocrStyle"})
    chooser.addObserver(this, key, [&heard](const std::string& k) { heard.insert(k); });
  chooser.setValueForKey(PlistValue::String("JPEG"), "destinationImageType");
  EXPECT_EQ(heard, (std::set<std::string>{"destinationImageTypePanelLabel"}));
  heard.clear();
  // Announcing the key is enough to reach the dependent keys; no value is written first.
  chooser.didChangeValueForKey("imageTextLayering");
  EXPECT_EQ(heard, (std::set<std::string>{"embedFontsEnabled", "ocrLanguageEnabled"}));
  heard.clear();
  // Counted key by key and not compared as a set, so other keys may be announced here too.
  chooser.setUpdateDestinationBindings(true);
  EXPECT_EQ(heard.count("ocrStyle"), 1u);
  EXPECT_EQ(heard.count("destinationImageTypePanelLabel"), 1u);
}

TEST_F(FileTypeChooserTest, AttachingNeedsTheViewAndThePanel) {
  // A panel that just remembers the view it was handed, so the test can compare it with the
  // chooser's own.
  struct Panel : ZQSavePanel {
    void setAccessoryView(const ZQViewPtr& v) override { view = v; }
    ZQViewPtr view;
  } panel;
  auto chooser = DestinationChooser::attachFileTypeChooserForDestination(std::make_shared<PlistValue>(PlistValue::Dictionary()), &panel);
  ASSERT_TRUE(chooser);
  EXPECT_EQ(panel.view, chooser->fileTypeView());
  // Unlike viewLoads, this still lets the chooser be made; it merely has no view. That is the
  // state in which the first of the two messages below can appear.
  nibs.viewSet = false;
  auto unset = DestinationChooser::fileTypeChooser();
  ASSERT_TRUE(unset);
  testing::internal::CaptureStderr();
  // Both conditions are checked even when the first already fails, so two lines are logged, the
  // view's before the panel's. The chooser that has its view logs the panel's line alone.
  unset->attachToSavePanel(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "_fileTypeView not set\npanel was nil\n");
  testing::internal::CaptureStderr();
  chooser->attachToSavePanel(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "panel was nil\n");
}

TEST_F(FileTypeChooserTest, AnApplicationOpensTheStandardTypesByContentTypeOrExtension) {
  const std::vector<std::string> types = ApplicationChooserDelegate::_standardImageTypes();
  EXPECT_EQ(types.size(), 9u);
  struct Case {
    const char* info;
    bool opens;
  };
  // The rows after the content-type ones put a wrong type at each level: text for the list of
  // document types, text for an entry's content types, text for an entry, and a number for an
  // extension. Such pieces count as no match and must not stop the call.
  const Case cases[] = {
      {"{'CFBundleDocumentTypes': [{'CFBundleTypeExtensions': ['jpg']}]}", false},
      {"{'CFBundleDocumentTypes': [{'CFBundleTypeExtensions': ['bmp', 'png']}]}", true},
      {"{'CFBundleDocumentTypes': [{'LSItemContentTypes': ['public.tiff']}]}", true},
      // Content types decide alone: the entry's extensions are not looked at.
      {"{'CFBundleDocumentTypes': [{'LSItemContentTypes': ['public.text'], 'CFBundleTypeExtensions': ['png']}]}", false},
      {"{'CFBundleDocumentTypes': 'png'}", false},
      {"{'CFBundleDocumentTypes': [{'LSItemContentTypes': 'public.png'}, 'png', {'CFBundleTypeExtensions': [3]}]}", false},
      {"{}", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Every case gets a bundle of its own, T0.app, T1.app and so on, so no round can read the
    // plist of the one before.
    const std::string path = App(dir + "apps/T" + std::to_string(n++) + ".app", c.info);
    EXPECT_EQ(ApplicationChooserDelegate::_appAtPath(path, types), c.opens) << c.info;
  }
  // Two ways of having no readable plist: a file that breaks off after its first tag, and a bundle
  // with no folder at all. Both answer that the application does not open the types.
  Python("os.makedirs('" + dir + "apps/Broken.app/Contents', exist_ok=True)\n"
         "open('" + dir + "apps/Broken.app/Contents/Info.plist', 'w').write('<plist')\n");
  EXPECT_FALSE(ApplicationChooserDelegate::_appAtPath(dir + "apps/Broken.app", types));
  EXPECT_FALSE(ApplicationChooserDelegate::_appAtPath(dir + "apps/Missing.app", types));
  EXPECT_TRUE(ApplicationChooserDelegate::panelShouldShowFilename(dir + "anything"));
}

// One bundle is taken through its states in order: icon named but absent, present as a png,
// present as an icns, then damaged. A new Bundle is built for each check, so no answer can come
// from an object made before the files changed.
TEST_F(FileTypeChooserTest, TheBundleIconIsLookedUpAsIcnsWithoutAnExtension) {
  const std::string path = App(dir + "apps/Icon.app", "{'CFBundleIconFile': 'AppIcon'}");
  EXPECT_FALSE(bundleIcon(vxplat::Bundle(path))) << "no AppIcon.icns yet";
  Python("from PIL import Image\nImage.new('RGB', (8, 8), (0, 0, 255)).save('" + path +
         "/Contents/Resources/AppIcon.png')\n");
  EXPECT_FALSE(bundleIcon(vxplat::Bundle(path))) << "a png is not the icns asked for";
  // The copy has the icns name but still holds PNG data, and it is accepted: the name decides
  // which file is looked up, its content whether it decodes.
  Python("import shutil\nshutil.copy('" + path + "/Contents/Resources/AppIcon.png', '" + path +
         "/Contents/Resources/AppIcon.icns')\n");
  EXPECT_TRUE(bundleIcon(vxplat::Bundle(path)));
  Python("open('" + path + "/Contents/Resources/AppIcon.icns', 'w').write('garbage')\n");
  EXPECT_FALSE(bundleIcon(vxplat::Bundle(path))) << "an icon that does not decode";
  for (const char* info : {"{'CFBundleIconFile': 7}", "{}", "{'CFBundleIconFile': '../AppIcon'}"})
    EXPECT_FALSE(bundleIcon(vxplat::Bundle(App(dir + "apps/Bad.app", info)))) << info;
}

TEST_F(FileTypeChooserTest, ApplicationsAreFoundByFolderSearchOrByTheWorkspace) {
  // A bare name goes to the workspace (the fixture's table).
  std::optional<vxplat::Bundle> preview = bundleForApplication("Preview");
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->bundlePath(), dir + "apps/Preview");
  EXPECT_FALSE(bundleForApplication("Nothing"));
  // An application file without extension, in its folder or below it.
  Python("os.makedirs('" + dir + "root/sub/deeper', exist_ok=True)\n"
         "os.makedirs('" + dir + "root/Hidden.app/Contents', exist_ok=True)\n"
         "os.makedirs('" + dir + "root/Pkg/Contents', exist_ok=True)\n"
         "open('" + dir + "root/Pkg/Contents/Info.plist', 'w').write('')\n"
         "open('" + dir + "root/sub/deeper/Viewer', 'w').write('')\n"
         "open('" + dir + "root/Hidden.app/Inside', 'w').write('')\n"
         "os.makedirs('" + dir + "root/Pkg/Contents/Packed', exist_ok=True)\n"
         "os.symlink('" + dir + "root', '" + dir + "root/sub/loop')\n"
         "os.symlink('" + dir + "root/sub/deeper/Viewer', '" + dir + "root/Linked')\n");
  // root/Viewer itself does not exist. The path is taken as the folder root and the name Viewer,
  // and the search goes down through sub and deeper to the file there, whose path is the bundle
  // path returned.
  std::optional<vxplat::Bundle> viewer = bundleForApplication(dir + "root/Viewer");
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->bundlePath(), dir + "root/sub/deeper/Viewer");
  EXPECT_FALSE(_findBundleAtPath(dir + "root", "Inside")) << "an .app folder is not entered";
  // Pkg has no extension; what it has is an empty Contents/Info.plist, and the search still stays
  // out of it. Inside and Packed do exist on disk, so these misses come from the folders not being
  // entered.
  EXPECT_FALSE(_findBundleAtPath(dir + "root", "Packed")) << "a package is not entered";
  EXPECT_FALSE(_findBundleAtPath(dir + "root", "Linked")) << "a link is not matched";
  EXPECT_FALSE(_findBundleAtPath(dir + "root", "loop"));
  // A name that is not there makes the search walk everything it may enter. root/sub/loop leads
  // back to root, so a search that followed links would go round it without end.
  EXPECT_FALSE(_findBundleAtPath(dir + "root", "Nothing")) << "the loop ends";
  // An application package with the extension is left to the workspace.
  App(dir + "root/Shown.app", "{}");
  // The bundle is on disk, yet the answer is none: the folder search is not used for a path with
  // the extension, and the fixture's workspace does not list this one.
  EXPECT_FALSE(bundleForApplication(dir + "root/Shown.app"));
}

}  // namespace
