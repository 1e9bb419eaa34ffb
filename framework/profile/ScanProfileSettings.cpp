// The profile chooser's settings pane as a person sees it: the selected
// profile's name, what is scanned and how large, how the photos or the page
// are found, and the corrections, each group holding only the settings that
// apply to the profile's type (documents, pictures, slides, negatives) and
// the switches the scanner supports. Labels and value names come from the
// framework's "Localizable" strings.
#include "framework/profile/ScanProfile.h"

#include "framework/profile/ZQProfileBindings.h"
#include "framework/profile/ZQProfileStrings.h"

using vxplat::PlistValue;

namespace {

std::string L(const std::string& key) { return ZQProfileStrings::localizedStringForKey(key); }

// The label doubles as the lookup key of its localized text, so changing the wording here also
// changes which string is looked up.
ZQSettingRow Row(std::string key, const char* label, ZQSettingControl control) {
  ZQSettingRow row;
  row.key = std::move(key);
  row.label = L(label);
  row.control = control;
  return row;
}

ZQSettingRow Check(std::string key, const char* label, std::function<bool()> shown = nullptr) {
  ZQSettingRow row = Row(std::move(key), label, ZQSettingControl::Check);
  row.shown = std::move(shown);
  return row;
}

// choicesKey names the property that supplies the menu's entries, while key names the one that
// holds the choice.
ZQSettingRow Choice(std::string key, const char* label, std::string choicesKey) {
  ZQSettingRow row = Row(std::move(key), label, ZQSettingControl::PopUp);
  row.choicesKey = std::move(choicesKey);
  return row;
}

// For menus with fixed entries: the user sees the localized title, and the integer beside it is
// the value that belongs to the setting.
ZQSettingRow Coded(std::string key, const char* label, std::vector<std::pair<const char*, int>> values) {
  ZQSettingRow row = Row(std::move(key), label, ZQSettingControl::PopUp);
  for (const auto& [title, value] : values) row.options.push_back({L(title), PlistValue::Integer(value)});
  return row;
}

}  // namespace

// Asks the store for the profile itself, so a selected key whose profile is gone counts as no
// selection.
bool ScanProfile::hasSelectedProfile() { return SelectedProfileInCache() != nullptr; }

// Mode 1 turns border detection on and sets algorithm 1. Mode 3 turns detection off and leaves the
// algorithm as it was. Values such as -1 or 4, or a call with no profile selected, change nothing.
void ScanProfile::setAutoFindMode(std::int32_t mode) {
  if (!hasSelectedProfile() || mode < 0 || mode > 3) return;
  // The whole bed is finding nothing; the other modes find by their method.
  if (mode == 3) {
    setDetectImageBorders(false);
    return;
  }
  setDetectImageBorders(true);
  setDetectionAlgorithm(mode);
}

std::optional<ZQSettingsPane> ScanProfile::settingsPane() {
  ZQSettingsPane pane;
  // These conditions run later, whenever the pane is evaluated, and read the store through this,
  // so the pane must not outlive the chooser. Rows below capture the conditions by copy because
  // these locals are gone once the pane is returned.
  auto document = [this] { return profileIsDocument(); };
  // Without the check for a profile, having none selected would count as not a document and bring
  // up the photo settings.
  auto notDocument = [this] { return hasSelectedProfile() && !profileIsDocument(); };
  auto film = [this] { return profileIsSlide() || profileIsNegative(); };
  // 5 and 6 are the Grayscale and Black and White values of the "Image type" row below; the two
  // places must agree.
  auto colour = [this] { return imageType() != 5 && imageType() != 6; };

  ZQSettingRow scanner = Choice("selectedScannerDisplayName", "Scanner", "scannerDisplayNames");
  // Greyed out when the run was started for a named scanner, even if several are connected,
  // because naming one turns switching off.
  scanner.enabled = [this] { return scannerSelectionEnabled(); };
  pane.header.push_back(std::move(scanner));

  // The last member is the condition for showing the group; nullptr sets none.
  ZQSettingGroup profile{L("Profile"), {}, nullptr};
  ZQSettingRow name = Row("profileDisplayName", "Name", ZQSettingControl::Text);
  // A maker's profile keeps its name.
  name.enabled = [this] { return !_profileLocked(); };
  profile.rows.push_back(std::move(name));
  profile.rows.push_back(Row("profileDescription", "Description", ZQSettingControl::Text));
  pane.groups.push_back(std::move(profile));

  ZQSettingGroup scan{L("Scan"), {}, nullptr};
  scan.rows.push_back(Coded("imageType", "Image type", {{"Color", 0}, {"Grayscale", 5}, {"Black and White", 6}}));
  ZQSettingRow resolution = Row("finalResolutionString", "Resolution", ZQSettingControl::ComboBox);
  resolution.choicesKey = "resolutionsList";
  scan.rows.push_back(std::move(resolution));
  scan.rows.push_back(Choice("userUnits", "Units", "unitsList"));
  ZQSettingRow scale = Row("percentScaleString", "Scale", ZQSettingControl::ComboBox);
  scale.choicesKey = "scalesList";
  scale.unit = "%";
  scan.rows.push_back(std::move(scale));
  pane.groups.push_back(std::move(scan));

  // Photos, slides and negatives are found on the bed by one of four modes.
  ZQSettingGroup find{L("Finding Photos"), {}, notDocument};
  ZQSettingRow mode = Coded("analysisMode", "Find",
                            {{"One photo", 0}, {"Several photos", 1}, {"One area around all photos", 2},
                             {"The whole bed", 3}});
  // A choice is written through setAutoFindMode() because the four entries are not four values of
  // one setting: the first three are algorithms, while the last switches border detection off.
  mode.write = [this](const PlistValue& v) { setAutoFindMode(vxplat::FromPropertyValue<std::int32_t>(v)); };
  find.rows.push_back(std::move(mode));
  find.rows.push_back(Row("imagePathForAnalysisMode", "", ZQSettingControl::Picture));
  pane.groups.push_back(std::move(find));

  // A document is found as a page, or taken at a paper size.
  ZQSettingGroup page{L("Page"), {}, document};
  page.rows.push_back(Check("crop", "Find the page"));
  ZQSettingRow paperSize = Check("usingPaperSize", "Use a paper size");
  // A paper size only matters while the page is being found, so this row depends on "crop".
  paperSize.enabled = [this] { return crop(); };
  page.rows.push_back(std::move(paperSize));
  // Both switches are needed. With "usingPaperSize" on but "crop" off, the paper rows are disabled
  // although the stored size remains.
  auto bySize = [this] { return crop() && usingPaperSize(); };
  ZQSettingRow paper = Choice("paperName", "Paper", "allPaperNames");
  paper.enabled = bySize;
  page.rows.push_back(std::move(paper));
  // Width and height differ only in key and label. Both accept 0 to 100000, whichever paper unit
  // is selected.
  for (const auto& [key, label] : {std::pair{"paperWidth", "Width"}, std::pair{"paperHeight", "Height"}}) {
    ZQSettingRow side = Row(key, label, ZQSettingControl::Decimal);
    side.minimum = 0;
    side.maximum = 100000;
    side.enabled = bySize;
    page.rows.push_back(std::move(side));
  }
  ZQSettingRow units = Choice("paperSizeUnits", "Paper units", "allPaperSizeUnits");
  units.enabled = bySize;
  page.rows.push_back(std::move(units));
  pane.groups.push_back(std::move(page));

  ZQSettingGroup bw{L("Black and White"), {}, [this] { return blackWhiteImageType(); }};
  bw.rows.push_back(Check("autoThresholdEnabled", "Set the threshold automatically"));
  bw.rows.push_back(Check("blackWhiteScanChannelEnabled", "Scan one color channel"));
  ZQSettingRow channel = Coded("blackWhiteScanChannelSelection", "Channel", {{"Red", 0}, {"Green", 1}, {"Blue", 2}});
  // The channel can be picked only once scanning a single channel is switched on; until then the
  // row is visible but disabled.
  channel.enabled = [this] { return blackWhiteScanChannelEnabled(); };
  bw.rows.push_back(std::move(channel));
  pane.groups.push_back(std::move(bw));

  ZQSettingGroup fix{L("Corrections"), {}, nullptr};
  fix.rows.push_back(Check("autoSharpenEnabled", "Sharpen"));
  fix.rows.push_back(Check("autoStraightenEnabled", "Straighten"));
  fix.rows.push_back(Check("retinexEnabled", "Bring out shadows"));
  fix.rows.push_back(Check("autoColorEnabled", "Correct colors", [colour] { return colour(); }));
  fix.rows.push_back(Check("enhancedColorEnabled", "Enhance colors", [colour] { return colour(); }));
  // Needs both conditions: a colour picture shows it, while a grayscale picture or a colour
  // document does not.
  fix.rows.push_back(Check("restoreFadedColorEnabled", "Restore faded colors",
                           [colour, notDocument] { return notDocument() && colour(); }));
  fix.rows.push_back(Check("autoExposureEnabled", "Set the exposure automatically", notDocument));
  fix.rows.push_back(Check("dustAndScratchEnabled", "Remove dust and scratches", notDocument));
  // Two separate tests: the row is hidden when the scanner lacks the feature or the profile is a
  // document, and merely disabled while "dustAndScratchEnabled" is off, since it refines that
  // setting.
  ZQSettingRow hardware = Check("hwDustAndScratchEnabled", "Use the scanner's dust detection",
                                [this, notDocument] { return notDocument() && hwDustAndScratchSupported(); });
  hardware.enabled = [this] { return dustAndScratchEnabled(); };
  fix.rows.push_back(std::move(hardware));
  // Limited to slides; a negative does not get it even if the scanner supports it.
  fix.rows.push_back(Check("kodachromeEnabled", "Kodachrome slides",
                           [this] { return profileIsSlide() && kodachromeSupported(); }));
  // This row and the next are left out for slides and negatives, so documents and pictures keep
  // them.
  fix.rows.push_back(Check("demoireEnabled", "Remove print patterns", [film] { return !film(); }));
  fix.rows.push_back(Check("invertColorsEnabled", "Invert colors", [film] { return !film(); }));
  // This row and the next depend on the scanner as well as on the profile, so the same picture
  // profile can show different rows on another scanner.
  fix.rows.push_back(Check("deepPixelEnabled", "16 bits per color",
                           [this, notDocument] { return notDocument() && deepPixelSupported(); }));
  fix.rows.push_back(Check("S3LEnabled", "Extended color range",
                           [this, notDocument] { return notDocument() && S3LSupported(); }));
  pane.groups.push_back(std::move(fix));

  ZQSettingGroup pages{L("Pages"), {}, document};
  // The only row of this group that also depends on the scanner; the rest apply to any document
  // profile.
  pages.rows.push_back(Check("adfDuplexEnabled", "Scan both sides", [this] { return adfDuplexSupported(); }));
  pages.rows.push_back(Check("promptForMorePages", "Ask for more pages"));
  pages.rows.push_back(Check("deleteBlankPages", "Leave out blank pages"));
  pages.rows.push_back(Check("autoOrientPages", "Turn pages upright"));
  pages.rows.push_back(Check("ocrOptimized", "Optimize for text recognition"));
  pane.groups.push_back(std::move(pages));

  // The pane is returned even when no profile is selected, and this condition then disables it as
  // a whole.
  pane.enabled = [this] { return hasSelectedProfile(); };
  // These keys cover the values the conditions above depend on, such as "imageType" for the colour
  // rows and "crop" for the paper rows. "detectImageBorders" and "detectionAlgorithm" are here
  // because setAutoFindMode() writes them rather than "analysisMode". A condition that reads
  // another setting needs its key added, or the pane may go on showing an old state.
  pane.refreshOn = {"selectedProfile", "profileChanged", "selectedScannerName", "imageType", "crop", "usingPaperSize",
                    "dustAndScratchEnabled", "blackWhiteScanChannelEnabled", "analysisMode", "detectImageBorders",
                    "detectionAlgorithm", "paperSizeUnits", "paperName", "userUnits", "ocrOptimized"};
  return pane;
}
