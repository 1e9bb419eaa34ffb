// The destination chooser's settings pane as a person sees it: the
// destination's name, then only what its type uses (the folder and file
// names of a folder, the application of an application, the message of a
// mail, the printer and copies of a print destination) and the file format
// with the options of the format picked. Labels and value names come from
// the framework's "Localizable" strings and the destination vocabulary.
#include "framework/destination/DestinationChooser.h"

#include "framework/destination/ZQDestinationStrings.h"

namespace {

std::string L(const std::string& key) { return ZQDestinationStrings::localizedStringForKey(key); }

// The key stays as given because it names a bound property; only the label is looked up in the
// strings. No condition is set here: callers that need one fill in `shown` or `enabled`
// afterwards.
ZQSettingRow Row(std::string key, const char* label, ZQSettingControl control) {
  ZQSettingRow row;
  row.key = std::move(key);
  row.label = L(label);
  row.control = control;
  return row;
}

// `key` names the property that holds the pick, `choicesKey` the one that lists what the pop-up
// offers.
ZQSettingRow Choice(std::string key, const char* label, std::string choicesKey) {
  ZQSettingRow row = Row(std::move(key), label, ZQSettingControl::PopUp);
  row.choicesKey = std::move(choicesKey);
  return row;
}

// A missing value and one that is not a string both read as empty text.
std::string TextOf(const std::optional<PlistValue>& v) { return v && v->isString() ? v->string() : std::string(); }

}  // namespace

// The conditions keep a reference to `target` and read its panel label each time they are called,
// so `target` must outlive the rows. With the label "TIF" the compression row shows and the
// multi-page row does not; with "PDF" it is the other way round; any other label hides both.
std::vector<ZQSettingRow> ZQFileTypeSettingRows(vxplat::KeyValueObservable& target) {
  auto label = [&target] { return TextOf(target.valueForKey("destinationImageTypePanelLabel")); };
  std::vector<ZQSettingRow> rows;
  rows.push_back(Choice("destinationImageType", "Format", "allDestinationImageTypes"));
  ZQSettingRow compression =
      Choice("destinationTiffImageCompressionType", "Compression", "allDestinationTiffImageCompressionTypeLabels");
  compression.shown = [label] { return label() == "TIF"; };
  rows.push_back(std::move(compression));
  ZQSettingRow pages = Row("createMultiPageFiles", "One file for all pages", ZQSettingControl::Check);
  pages.shown = [label] { return label() == "PDF"; };
  rows.push_back(std::move(pages));
  return rows;
}

const std::vector<std::string>& ZQFileTypeRefreshKeys() {
  static const std::vector<std::string> keys{"updateDestinationBindings", "selectedDestinationTag",
                                             "destinationImageType", "destinationImageTypePanelLabel"};
  return keys;
}

bool DestinationChooser::hasCurrentDestination() const { return currentDestination() != nullptr; }

// This builds descriptions; the conditions in them run later and read the properties at that
// moment. They capture `this`, so the pane must not be used after the chooser is gone.
std::optional<ZQSettingsPane> DestinationChooser::settingsPane() {
  ZQSettingsPane pane;
  auto type = [this] { return TextOf(valueForKey("destinationTypeAbbreviation")); };
  // Makes a condition that holds when the type's letter is among `letters`: with "FA", the types
  // "F" and "A" pass and "M" fails. The empty test is needed because find("") returns 0, which
  // would count as a match when there is no type.
  auto is = [type](std::string letters) {
    return [type, letters] {
      const std::string t = type();
      return !t.empty() && letters.find(t) != std::string::npos;
    };
  };
  auto panel = [this] { return TextOf(valueForKey("destinationImageTypePanelLabel")); };
  auto fromTarget = [this] { return vxplat::FromPropertyValue<bool>(valueForKey("useDestinationTargetForDisplayName")); };

  ZQSettingGroup destination{L("Destination"), {}, nullptr};
  // The flag counts only for the types F and A, so a mail or print destination keeps an editable
  // name even if the flag is set.
  ZQSettingRow name = Row("destinationDisplayName", "Name", ZQSettingControl::Text);
  // A name taken from the folder or the application is not typed in.
  name.enabled = [is, fromTarget] { return !(is("FA")() && fromTarget()); };
  destination.rows.push_back(std::move(name));
  ZQSettingRow target = Row("useDestinationTargetForDisplayName", "Name it after its folder or application",
                            ZQSettingControl::Check);
  target.shown = is("FA");
  destination.rows.push_back(std::move(target));
  pane.groups.push_back(std::move(destination));

  // An application destination shows this group and also "Saving" below, whose condition is "FA";
  // a folder destination shows only the latter of the two.
  ZQSettingGroup application{L("Application"), {}, is("A")};
  ZQSettingRow app = Row("localizedDestinationApplicationPath", "Open with", ZQSettingControl::Path);
  app.buttonTitle = L("Choose...");
  app.action = "browseForApplication";
  application.rows.push_back(std::move(app));
  pane.groups.push_back(std::move(application));

  ZQSettingGroup folder{L("Saving"), {}, is("FA")};
  ZQSettingRow path = Row("localizedDestinationFilePath", "Folder", ZQSettingControl::Path);
  path.buttonTitle = L("Choose...");
  path.action = "browseForFilePath";
  folder.rows.push_back(std::move(path));
  folder.rows.push_back(Row("destinationFilePrefix", "File name", ZQSettingControl::Text));
  folder.rows.push_back(Row("destinationImageFileNumbering", "Number the files", ZQSettingControl::Check));
  ZQSettingRow open = Row("openDirectoryInFinderAfterSave", "Show the folder after saving", ZQSettingControl::Check);
  open.shown = [this] { return !vxplat::FromPropertyValue<bool>(valueForKey("hideOpenDirectoryCheckBox")); };
  folder.rows.push_back(std::move(open));
  pane.groups.push_back(std::move(folder));

  ZQSettingGroup mail{L("Mail"), {}, is("M")};
  mail.rows.push_back(Choice("mailApplication", "Mail program", "allMailApps"));
  mail.rows.push_back(Row("mailSubject", "Subject", ZQSettingControl::Text));
  mail.rows.push_back(Row("mailBody", "Message", ZQSettingControl::LongText));
  mail.rows.push_back(Row("mailRescaleImage", "Make the pictures smaller", ZQSettingControl::Check));
  pane.groups.push_back(std::move(mail));

  ZQSettingGroup print{L("Printing"), {}, is("P")};
  print.rows.push_back(Row("defaultPrinterName", "Printer", ZQSettingControl::Info));
  ZQSettingRow copies = Row("destinationCopiesToPrint", "Copies", ZQSettingControl::Number);
  // Keep these limits in step with the range to which validateDestinationCopiesToPrint holds a
  // number.
  copies.minimum = 1;
  copies.maximum = 9999;
  print.rows.push_back(std::move(copies));
  pane.groups.push_back(std::move(print));

  // What a print destination does not use stays hidden.
  ZQSettingGroup format{L("File Format"), {}, [this] {
                          // Without a current destination the first test already hides the group,
                          // and stuffHidden is not read.
                          return hasCurrentDestination() && !vxplat::FromPropertyValue<bool>(valueForKey("stuffHidden"));
                        }};
  // The format, compression and multi-page controls are not added as rows here:
  // ZQFileTypeSettingRows describes them, and this flag marks the group that holds their view.
  format.holdsFileTypeView = true;
  // With the label "TIF" this fails, as do the "Rich" and "PDF" tests, so none of the rows added
  // to this group shows.
  auto recognised = [panel] {
    const std::string p = panel();
    return p == "PDF" || p == "Rich" || p == "Txt";
  };
  ZQSettingRow style = Choice("ocrStyle", "Text layout", "ocrStyleChoices");
  style.shown = [panel] { return panel() == "Rich"; };
  format.rows.push_back(std::move(style));
  ZQSettingRow language = Choice("ocrLanguage", "Text language", "ocrLanguageChoices");
  language.shown = recognised;
  language.enabled = [this] { return vxplat::FromPropertyValue<bool>(valueForKey("ocrLanguageEnabled")); };
  format.rows.push_back(std::move(language));
  auto pdf = [panel] { return panel() == "PDF"; };
  ZQSettingRow layering = Choice("imageTextLayering", "Layers", "imageTextLayeringChoices");
  layering.shown = pdf;
  format.rows.push_back(std::move(layering));
  for (const auto& [key, label] : {std::pair{"createBookMarks", "Bookmarks"}, std::pair{"includeGraphics", "Include pictures"},
                                   std::pair{"retainTextColors", "Keep the text colors"},
                                   std::pair{"embedFonts", "Embed fonts"}}) {
    ZQSettingRow check = Row(key, label, ZQSettingControl::Check);
    check.shown = pdf;
    // Each option is paired with a property named after it: "embedFonts" is enabled by
    // "embedFontsEnabled". The name is captured by value because the local string ends with this
    // turn of the loop, before the condition runs. For a PDF, an option that does not apply thus
    // stays visible but disabled.
    const std::string enabling = std::string(key) + "Enabled";
    check.enabled = [this, enabling] { return vxplat::FromPropertyValue<bool>(valueForKey(enabling)); };
    format.rows.push_back(std::move(check));
  }
  pane.groups.push_back(std::move(format));

  pane.enabled = [this] { return hasCurrentDestination(); };
  // The assignment copies the shared list, so the keys added next stay with this pane. They
  // include properties the conditions above rest on, such as useDestinationTargetForDisplayName,
  // which decides whether the name can be edited.
  pane.refreshOn = ZQFileTypeRefreshKeys();
  for (const char* key : {"imageTextLayering", "useDestinationTargetForDisplayName", "destinationFilePath",
                          "destinationApplicationPath", "mailApplication"})
    pane.refreshOn.push_back(key);
  return pane;
}
