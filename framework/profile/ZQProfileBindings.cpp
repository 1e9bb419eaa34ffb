/*
 * Gives the profile store typed properties over loosely typed stored entries. A getter reads its
 * entry and converts it leniently, so a missing or mistyped value becomes a default. A setter
 * stores the new value and then announces the property by name. Several getters also write: they
 * pass a default or a value derived from other entries to FillInEntry, so reading a property can
 * change what is stored. The table at the end binds property names to these methods and lists
 * which changes make which properties stale. A new property therefore needs both its methods and
 * its table entries.
 */
#include "framework/profile/ZQProfileBindings.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "framework/profile/ZQProfileStrings.h"
#include "framework/support/ZQDictionaryExtensions.h"
#include "platform/Bundle.h"
#include "platform/PlatformException.h"

using vxplat::PlistValue;

// The strings are the names the entries are stored under, so changing one cuts the property off
// from values already saved.
const char* const k_profile_scan_description_key = "prDescription";
const char* const k_profile_final_resolution_key = "tFinalResolution";
const char* const k_profile_ocr_optimized_key = "prOCROptimized";
const char* const k_profile_auto_color_key = "tAutoColor";
const char* const k_profile_enhanced_color_key = "tEnhancedColor";
const char* const k_profile_black_white_threshold_key = "tAutoThreshold";
const char* const k_profile_retinex_enabled_key = "tRetinex";
const char* const k_profile_sharpen_level_key = "tSharpenLevel";
const char* const k_profile_auto_sharpen_enabled_key = "prAutoSharpen";
const char* const k_profile_deep_pixel_enabled_key = "tDeepPixel";
const char* const k_profile_3SL_enabled_key = "t3SL";
const char* const k_profile_dust_scratch_enabled_key = "tDustAndScratch";
const char* const k_profile_hardware_dust_scratch_enabled_key = "tHWDustAndScratch";
const char* const k_profile_auto_exposure_enabled_key = "tAutoExpose";
const char* const k_profile_restore_faded_color_enabled_key = "tFadedColor";
const char* const k_profile_invert_colors_enabled_key = "tInvertColors";
const char* const k_profile_demoire_enabled_key = "tDemoire";
const char* const k_profile_auto_straighten_enabled_key = "tAutoStraighten";
const char* const k_profile_Kodachrome_enabled_key = "tKodachrome";
const char* const k_profile_percent_scale_key = "tScale";
// Derived entry: analysisMode() works it out from the border-detection flag and the algorithm
// stored under the next two keys.
const char* const k_profile_analysis_mode_key = "tAutoFindGrouping";
const char* const k_profile_auto_find_key = "prAutoFindEnabled";
const char* const k_profile_picture_auto_find_key = "prPictureAutoFind";
const char* const k_profile_document_auto_find_key = "prDocumentAutoFind";
const char* const k_profile_use_paper_size_key = "prUsePaperSize";
const char* const k_profile_paper_size_key = "prPaperSize";
const char* const k_profile_paper_size_units_key = "prPaperSizeUnits";
const char* const k_profile_paper_type_key = "prPaperType";
const char* const k_profile_adf_duplex_enabled_key = "tADFDuplex";
const char* const k_profile_prompt_for_pages_key = "prPagePrompt";
const char* const k_profile_delete_blank_pages_key = "prDeleteBlankPages";
const char* const k_profile_auto_orientation_key = "tAutoOrientation";
const char* const k_profile_black_white_scan_channel_enabled_key = "prBlackWhiteScanChannelEnabled";
const char* const k_profile_black_white_scan_channel_selection_key = "prBlackWhiteScanChannelSelection";
// Derived entry as well: blackWhiteScanChannel() computes it from the two entries above.
const char* const k_profile_black_white_scan_channel_key = "tBlackWhiteScanChannel";

namespace {

// Limits in pixels per inch, applied after the units conversion, so they are not limits on the
// number the user types when the units are centimetres.
constexpr std::int32_t kMinResolution = 12;
constexpr std::int32_t kMaxResolution = 999999;
// US Letter in points at 72 per inch: 8.5 x 72 = 612 and 11 x 72 = 792. It stands in for a paper
// size that is missing or cannot be parsed, and replaces a stored 0 x 0.
constexpr float kLetterWidth = 612.0f, kLetterHeight = 792.0f;

// A stored entry read as a number: numbers as they are, booleans as 0 or 1,
// a string by its leading number (as the platform's number reading of a
// string does), anything else 0.
double NumberOf(const std::optional<PlistValue>& v) {
  if (!v) return 0.0;
  if (v->isBoolean()) return v->boolean() ? 1.0 : 0.0;
  if (v->isNumber()) return v->isInteger() ? double(v->integer()) : v->real();
  // Text after the number is ignored, so "300 dpi" gives 300, and text with no leading number
  // gives 0. strtod also accepts "nan" and "inf", which is why code using the result has to cope
  // with values that are not finite.
  if (v->isString()) return std::strtod(v->string().c_str(), nullptr);
  return 0.0;
}

// Clamped into the 32-bit range before the conversion.
std::int32_t ToInt32(double v) {
  // NaN is the one value unequal to itself. It has to be caught first, because it would fail both
  // range tests below and reach a cast whose result is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
  // formed by negating a literal of that type.
  if (v <= -2147483648.0) return -2147483647 - 1;
  // The cast truncates towards zero: 299.9 becomes 299 and -1.5 becomes -1. The resolution code
  // depends on this and makes up for it by pinning.
  return static_cast<std::int32_t>(v);
}

// A missing entry is false and any nonzero number is true. Strings go by their number, so "1" is
// true, while "0" and a word such as "true" are both false.
bool FlagOf(const std::optional<PlistValue>& v) { return NumberOf(v) != 0.0; }

// Numbers and booleans are not turned into text; an entry of the wrong type counts as missing, so
// callers need a single fallback for both cases.
std::optional<std::string> TextOf(const std::optional<PlistValue>& v) {
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}

}  // namespace

// The values _pinToBaseResolution snaps to, in pixels per inch. The list is built once, so the
// returned reference stays valid for later calls.
const std::vector<std::int32_t>& _baseResolutionsList() {
  static const std::vector<std::int32_t> list{72, 100, 150, 200, 300, 600, 1200, 2400, 3600, 4800, 9600};
  return list;
}

// --- Helpers of the store ----------------------------------------------------

void ZQProfileDictionary::SetEntry(const PlistValue& value, const std::string& key, const std::string& property) {
  // Storing comes before announcing, so that an observer reading the property back on the
  // notification gets the new value.
  _setProfileObject(value, key);
  didChangeValueForKey(property);
}

// Resolutions are stored per inch but shown in the user's units, so getters divide by this factor
// and setters multiply by it. A stored 300 is shown as 300 / 2.54 = 118 per centimetre. With no
// dictionary, no units entry or a failed lookup the factor is 1, which means inches.
float ZQProfileDictionary::UnitsFactor() {
  ProductDictionary d = _dictionary();
  if (!d) return 1.0f;
  try {
    const PlistValue* units = valueForKeyPath(*d, k_users_units_keypath);
    return units && units->isString() && units->string() == k_zqsp_units_centimeters ? 2.54f : 1.0f;
  } catch (const vxplat::PlatformException& e) {
    std::fprintf(stderr, "ZQProfileBindings: %s\n", e.what());
    return 1.0f;
  }
}

// --- Scanners ---------------------------------------------------------------------

std::vector<std::string> ZQProfileDictionary::scannerDisplayNames() const {
  std::vector<std::string> names;
  for (const auto& [display, name] : _keyMapping) names.push_back(display);
  return names;
}

// Looks the internal scanner name up in _nameMapping. The result is empty both when no scanner is
// selected and when the selected one has no mapping.
std::optional<std::string> ZQProfileDictionary::selectedScannerDisplayName() const {
  if (!_selectedScannerName) return std::nullopt;
  for (const auto& [name, display] : _nameMapping)
    if (name == *_selectedScannerName) return display;
  return std::nullopt;
}

// Translates the display name back to the internal one. A missing or unknown name leaves scanner
// empty, and that empty value is still passed on, so it clears the selection instead of being
// ignored. No notification is sent here: the table makes the display name depend on
// selectedScannerName.
void ZQProfileDictionary::setSelectedScannerDisplayName(const std::optional<std::string>& name) {
  std::optional<std::string> scanner;
  if (name)
    for (const auto& [display, key] : _keyMapping)
      if (display == *name) scanner = key;
  setSelectedScannerName(scanner);
}

// --- Type, texts, image type --------------------------------------------------------

std::string ZQProfileDictionary::profileType() {
  // Slides ("S") and negatives ("N") are both reported as "F". To tell them apart, use
  // profileIsSlide and profileIsNegative, which compare the stored letter itself. A missing type
  // gives an empty string.
  const std::string letter = TextOf(Entry(k_profile_type_key)).value_or("");
  return letter == "S" || letter == "N" ? "F" : letter;
}
// Stores nothing and ignores its argument; it just announces the property, so bound observers read
// the type again.
void ZQProfileDictionary::setProfileType(const std::string&) { didChangeValueForKey("profileType"); }
// An empty optional compares unequal to any letter, so a profile without a stored type answers
// false to this and the three tests below.
bool ZQProfileDictionary::profileIsPicture() { return TextOf(Entry(k_profile_type_key)) == "P"; }
bool ZQProfileDictionary::profileIsDocument() { return TextOf(Entry(k_profile_type_key)) == "D"; }
bool ZQProfileDictionary::profileIsSlide() { return TextOf(Entry(k_profile_type_key)) == "S"; }
bool ZQProfileDictionary::profileIsNegative() { return TextOf(Entry(k_profile_type_key)) == "N"; }
bool ZQProfileDictionary::_profileLocked() { return FlagOf(Entry(k_profile_locked_key)); }

// The stored text is not shown directly but used as a key for a localized string, together with a
// device name. That name comes from the dictionary, or from the selected scanner if the dictionary
// has none or the lookup throws, or is empty as a last resort.
std::string ZQProfileDictionary::profileDisplayName() {
  ProductDictionary d = _dictionary();
  if (!d) return "nothing";
  std::optional<std::string> device;
  try {
    device = deviceName(*d);
  } catch (const vxplat::PlatformException&) {
  }
  const std::string raw = TextOf(Entry(k_profile_display_name_key)).value_or("nothing");
  return ZQProfileStrings::localizedProfileStringForKey(raw, device.value_or(_selectedScannerName.value_or("")));
}

// A locked profile, or a missing name, leaves everything as it was and sends no notification.
// Otherwise the title of the selected cell is updated too, so that it matches the stored name.
void ZQProfileDictionary::setProfileDisplayName(const std::optional<std::string>& name) {
  if (!name || _profileLocked()) return;
  SetEntry(PlistValue::String(*name), k_profile_display_name_key, "profileDisplayName");
  setSelectedCellTitle(*name);
}

// The two empty cases differ: "nothing" means there is no dictionary, while an empty string means
// the profile has no description.
std::string ZQProfileDictionary::profileDescription() {
  if (!_dictionary()) return "nothing";
  return TextOf(Entry(k_profile_scan_description_key)).value_or("");
}
void ZQProfileDictionary::setProfileDescription(const std::string& text) {
  SetEntry(PlistValue::String(text), k_profile_scan_description_key, "profileDescription");
}

std::int32_t ZQProfileDictionary::imageType() { return ToInt32(NumberOf(Entry(k_profile_image_type_key))); }
// The icons are refreshed after the new type has been stored, not before.
void ZQProfileDictionary::setImageType(std::int32_t type) {
  SetEntry(PlistValue::Integer(type), k_profile_image_type_key, "imageType");
  _updateProfileIcons();
}
// A missing image type reads 0 and so does not count as black-and-white.
// blackWhiteScanChannelEnabled() relies on this test.
bool ZQProfileDictionary::blackWhiteImageType() { return imageType() == 6; }

// --- Resolution ----------------------------------------------------------------------

std::int32_t ZQProfileDictionary::_pinToBaseResolution(std::int32_t resolution) {
  // Snaps a value at most 1 away from a base resolution, which repairs the truncation of a units
  // conversion: 118 per centimetre is 299.72 per inch, cut to 299 and pinned to 300. A value
  // further off passes unchanged, as 298 does. The subtraction is done in 64 bits so that extreme
  // input cannot overflow.
  for (std::int32_t base : _baseResolutionsList())
    if (std::abs(std::int64_t(base) - resolution) < 2) return base;
  return resolution;
}

std::int32_t ZQProfileDictionary::finalResolution() {
  if (!_dictionary()) return 200;
  // The entry is cut to a whole number before the division, so a fractional stored resolution
  // loses its fraction first.
  const float stored = static_cast<float>(ToInt32(NumberOf(Entry(k_profile_final_resolution_key))));
  const float shown = stored / UnitsFactor();
  // Truncates again: 300 / 2.54 = 118.11 is shown as 118. Setting 118 leads back to 300 through
  // the pinning in setFinalResolution.
  return ToInt32(shown);
}

void ZQProfileDictionary::setFinalResolution(std::int32_t resolution) {
  // Single precision, as the units factor is: 50 pixels/cm is 127 per inch.
  const float perInch = static_cast<float>(resolution) * UnitsFactor();
  // Pinning works on the per-inch value, so it has to follow the units conversion. The clamp
  // cannot undo it, since the base resolutions all lie within the limits. Zero and negative input
  // ends up as 12.
  std::int32_t value = _pinToBaseResolution(ToInt32(perInch));
  value = std::clamp(value, kMinResolution, kMaxResolution);
  SetEntry(PlistValue::Integer(value), k_profile_final_resolution_key, "finalResolution");
}

std::string ZQProfileDictionary::finalResolutionString() { return std::to_string(finalResolution()); }
// Text without a leading number reads as 0, which setFinalResolution raises to the minimum of 12;
// such input is not ignored, unlike in setPercentScaleString.
void ZQProfileDictionary::setFinalResolutionString(const std::string& text) {
  setFinalResolution(ToInt32(std::strtod(text.c_str(), nullptr)));
}

std::vector<std::string> ZQProfileDictionary::resolutionsList() {
  // The centimetre list is the inch list divided by 2.54 and truncated, item by item: 72 becomes
  // 28 and 19200 becomes 7559. Keep both lists the same length and in the same order. The exact
  // comparison works because UnitsFactor returns one of two literals.
  if (UnitsFactor() != 1.0f)
    return {"28", "39", "59", "78", "118", "236", "472", "944", "1417", "1889", "3779", "7559"};
  return {"72", "100", "150", "200", "300", "600", "1200", "2400", "3600", "4800", "9600", "19200"};
}

bool ZQProfileDictionary::ocrOptimized() { return FlagOf(Entry(k_profile_ocr_optimized_key)); }
void ZQProfileDictionary::setOcrOptimized(bool on) {
  if (on) {
    const std::int32_t recommended = ToInt32(std::strtod(ZQProfileStrings::optimalResolutionForOCR().c_str(), nullptr));
    // Without a usable recommendation the switch stays as it was: neither the resolution nor the
    // flag is stored, and nothing is announced.
    if (recommended <= 0) return;
    // The recommendation is per inch while setFinalResolution expects the user's units, so it is
    // divided here and multiplied again there. In centimetres 300 goes 118, 299 and is pinned back
    // to 300. Switching the option off does not bring the earlier resolution back.
    setFinalResolution(ToInt32(static_cast<float>(recommended) / UnitsFactor()));
  }
  SetEntry(PlistValue::Boolean(on), k_profile_ocr_optimized_key, "ocrOptimized");
}

// --- Units -------------------------------------------------------------------------------

std::vector<std::string> ZQProfileDictionary::unitsList() { return ZQProfileStrings::allLocalizedUnits(); }

// Returns the localized name of the units that UnitsFactor tests in stored form. Falls back to the
// default units when there is no dictionary, the lookup throws, or the stored units have no
// localized name.
std::string ZQProfileDictionary::userUnits() {
  ProductDictionary d = _dictionary();
  std::optional<std::string> stored;
  if (d) {
    try {
      const PlistValue* v = valueForKeyPath(*d, k_users_units_keypath);
      if (v && v->isString()) stored = v->string();
    } catch (const vxplat::PlatformException& e) {
      std::fprintf(stderr, "ZQProfileBindings: %s\n", e.what());
    }
  }
  if (stored)
    if (std::optional<std::string> localized = ZQProfileStrings::localizedUnitsForUnits(stored)) return *localized;
  return ZQProfileStrings::defaultLocalizedUnits();
}

// The units sit at a key path of the whole dictionary and not in a profile entry, so this writes
// to the dictionary and saves it directly instead of going through SetEntry. An unknown units name
// changes nothing.
void ZQProfileDictionary::setUserUnits(const std::optional<std::string>& localized) {
  ProductDictionary d = _dictionary();
  if (!d || !localized) return;
  const std::optional<std::string> units = ZQProfileStrings::unitsForLocalizedUnits(localized);
  if (!units) return;
  try {
    setValueForKeyPath(*d, PlistValue::String(*units), k_users_units_keypath);
  } catch (const vxplat::PlatformException& e) {
    std::fprintf(stderr, "ZQProfileBindings: %s\n", e.what());
    // Leaves before the save and the notification, so a failed write is neither saved nor
    // announced.
    return;
  }
  _saveDictionary();
  didChangeValueForKey("userUnits");
}

// --- Scale, sharpening ----------------------------------------------------------------

std::vector<std::string> ZQProfileDictionary::scalesList() { return {"25", "50", "100", "200", "400", "800"}; }

// The default of 100 applies when there is no dictionary; with a dictionary but no entry the scale
// reads 0.
double ZQProfileDictionary::percentScale() {
  if (!_dictionary()) return 100.0;
  const double scale = NumberOf(Entry(k_profile_percent_scale_key));
  // Turns NaN, which a stored string such as "nan" can produce, into 0.
  return scale == scale ? scale : 0.0;
}
void ZQProfileDictionary::setPercentScale(double scale) {
  SetEntry(PlistValue::Real(scale), k_profile_percent_scale_key, "percentScale");
}
// The fraction is dropped, not rounded: 33.9 is shown as "33".
std::string ZQProfileDictionary::percentScaleString() { return std::to_string(ToInt32(percentScale())); }
void ZQProfileDictionary::setPercentScaleString(const std::optional<std::string>& text) {
  if (!text) return;
  const double value = std::strtod(text->c_str(), nullptr);
  // Zero also covers text that does not start with a number, so unreadable input keeps the scale
  // already stored. Negative numbers pass this test.
  if (value == 0.0 || !std::isfinite(value)) return;
  setPercentScale(value);
  // setPercentScale announces "percentScale", and the table does not tie the text form to it, so
  // the text form needs its own notification.
  didChangeValueForKey("percentScaleString");
}

std::int32_t ZQProfileDictionary::sharpenLevel() { return ToInt32(NumberOf(Entry(k_profile_sharpen_level_key))); }
void ZQProfileDictionary::setSharpenLevel(std::int32_t level) {
  SetEntry(PlistValue::Integer(level), k_profile_sharpen_level_key, "sharpenLevel");
}

bool ZQProfileDictionary::autoSharpenEnabled() {
  const bool on = FlagOf(Entry(k_profile_auto_sharpen_enabled_key));
  // Reading the flag also passes the matching sharpen level, 2 for on and 0 for off, to
  // FillInEntry, so this getter has a side effect on another entry.
  FillInEntry(PlistValue::Integer(on ? 2 : 0), k_profile_sharpen_level_key);
  return on;
}
// Writes the flag and the level together and announces both, since the level's own readers look at
// its entry and not at the flag. setSharpenLevel, in contrast, leaves the flag alone.
void ZQProfileDictionary::setAutoSharpenEnabled(bool on) {
  SetEntry(PlistValue::Boolean(on), k_profile_auto_sharpen_enabled_key, "autoSharpenEnabled");
  SetEntry(PlistValue::Integer(on ? 2 : 0), k_profile_sharpen_level_key, "sharpenLevel");
}

// --- Automatic finding --------------------------------------------------------------

bool ZQProfileDictionary::detectImageBorders() {
  // Border detection is on by default. With no dictionary there is nowhere to keep that default,
  // so it is just returned; with one, a missing entry is filled in with true, so that other
  // readers of the same key can find it.
  if (!_dictionary()) return true;
  const std::optional<PlistValue> stored = Entry(k_profile_auto_find_key);
  if (!stored) {
    FillInEntry(PlistValue::Boolean(true), k_profile_auto_find_key);
    return true;
  }
  return FlagOf(stored);
}
void ZQProfileDictionary::setDetectImageBorders(bool on) {
  SetEntry(PlistValue::Boolean(on), k_profile_auto_find_key, "detectImageBorders");
}

// Follows the same pattern as detectImageBorders, with algorithm 1 as the default. A stored value
// is returned as it is, without a range check.
std::int32_t ZQProfileDictionary::detectionAlgorithm() {
  if (!_dictionary()) return 1;
  const std::optional<PlistValue> stored = Entry(k_profile_picture_auto_find_key);
  if (!stored) {
    FillInEntry(PlistValue::Integer(1), k_profile_picture_auto_find_key);
    return 1;
  }
  return ToInt32(NumberOf(stored));
}
void ZQProfileDictionary::setDetectionAlgorithm(std::int32_t algorithm) {
  SetEntry(PlistValue::Integer(algorithm), k_profile_picture_auto_find_key, "detectionAlgorithm");
}

std::int32_t ZQProfileDictionary::analysisMode() {
  // Mode 3 stands for detection switched off; otherwise the mode is the algorithm number. With
  // algorithm 2 stored, the mode is 2 while borders are detected and 3 while they are not. The
  // algorithm entry is not changed, so switching detection on again gives 2.
  const std::int32_t mode = detectImageBorders() ? detectionAlgorithm() : 3;
  FillInEntry(PlistValue::Integer(mode), k_profile_analysis_mode_key);
  return mode;
}
// The mode is derived, so the argument is ignored and observers are just told to read it again. To
// change the mode, set the border detection or the algorithm.
void ZQProfileDictionary::setAnalysisMode(std::int32_t) { didChangeValueForKey("analysisMode"); }

std::string ZQProfileDictionary::imagePathForAnalysisMode() {
  // This image is used for mode 1, for any mode without a case below, and when there is no
  // dictionary. Asking for the path also runs analysisMode(), including its write.
  const char* name = "Crop_MultiPhoto";
  if (_dictionary()) {
    switch (analysisMode()) {
      case 0: name = "Crop_SinglePhoto"; break;
      case 2: name = "Crop_BoundBox"; break;
      case 3: name = "Crop_EntireBed"; break;
      default: break;
    }
  }
  return vxplat::FrameworkBundle().resourcePath() + "/" + name + ".tif";
}

std::optional<QImage> ZQProfileDictionary::imageForAnalysisMode() {
  QImage image;
  QImageReader reader(QString::fromStdString(imagePathForAnalysisMode()));
  // A file that is missing or cannot be decoded gives an empty result, not a null image, so
  // callers have one case to test.
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  return image;
}

// Reads the same entry as detectImageBorders but without its default: a missing entry is false
// here and true there.
bool ZQProfileDictionary::crop() { return FlagOf(Entry(k_profile_auto_find_key)); }

namespace {
// Both sides must be exactly 0. A size with one zero side is not empty and is not replaced by
// Letter.
bool IsEmptySize(ZQSize size) { return size.width == 0.0f && size.height == 0.0f; }
}  // namespace

// Keeps the document auto-find entry in step with the crop flag: 0 without cropping, 1 for
// cropping, 2 for cropping to a paper size. The entries are written without separate
// notifications, and "crop" is announced once, when they agree.
void ZQProfileDictionary::setCrop(bool on) {
  _setProfileObject(PlistValue::Boolean(on), k_profile_auto_find_key);
  if (!on) {
    _setProfileObject(PlistValue::Integer(0), k_profile_document_auto_find_key);
  } else if (usingPaperSize()) {
    _setProfileObject(PlistValue::Integer(2), k_profile_document_auto_find_key);
    // Replaces just a stored 0 x 0. A missing or unparsable size already reads as Letter from
    // _paperSize, so it does not count as empty and nothing is written for it.
    if (IsEmptySize(_paperSize())) _setPaperSize(ZQSize{kLetterWidth, kLetterHeight});
  } else {
    _setProfileObject(PlistValue::Integer(1), k_profile_document_auto_find_key);
  }
  didChangeValueForKey("crop");
}

bool ZQProfileDictionary::usingPaperSize() { return FlagOf(Entry(k_profile_use_paper_size_key)); }
// Picks between the values 2 and 1 of the document auto-find entry. The value 0 comes from
// setCrop(false), not from here.
void ZQProfileDictionary::setUsingPaperSize(bool on) {
  _setProfileObject(PlistValue::Integer(on ? 1 : 0), k_profile_use_paper_size_key);
  if (on) {
    _setProfileObject(PlistValue::Integer(2), k_profile_document_auto_find_key);
    if (IsEmptySize(_paperSize())) _setPaperSize(ZQSize{kLetterWidth, kLetterHeight});
  } else {
    _setProfileObject(PlistValue::Integer(1), k_profile_document_auto_find_key);
  }
  didChangeValueForKey("usingPaperSize");
}

// --- Paper ---------------------------------------------------------------------------------

ZQSize ZQProfileDictionary::_paperSize() {
  const ZQSize letter{kLetterWidth, kLetterHeight};
  // The size is in points. Letter is returned for a missing dictionary, a missing entry and text
  // that does not parse, so callers always get a size, though a stored 0 x 0 is still possible.
  if (!_dictionary()) return letter;
  const std::optional<std::string> text = TextOf(Entry(k_profile_paper_size_key));
  if (!text) return letter;
  const std::optional<ZQRect> rect = NSRectFromString(*text);
  if (!rect) return letter;
  // The entry holds a whole rectangle, but just its size is used; the origin is dropped.
  return ZQSanitizedSize(rect->size);
}

void ZQProfileDictionary::_setPaperSize(ZQSize size) {
  // Stored as a rectangle at the origin because _paperSize parses a rectangle, so the two must
  // change together. Nothing is announced here; the calling setters do that.
  _setProfileObject(PlistValue::String(NSStringFromRect(ZQRect(0, 0, size.width, size.height))),
                    k_profile_paper_size_key);
}

// Points per selected paper unit: with a factor of 72, a width of 612 points reads as 8.5. The
// result is either a positive finite number or 0, where 0 means the unit cannot be converted.
float ZQProfileDictionary::_conversion() {
  const std::optional<PlistValue> units = _profileMeasurementUnitMappings();
  const PlistValue* factor = units ? units->find(paperSizeUnits()) : nullptr;
  if (!factor || !factor->isNumber()) return 0.0f;
  const float value = static_cast<float>(factor->real());
  // Checked after narrowing to float, since a large double can turn into infinity and a tiny one
  // into 0 on the way.
  return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}

// A unit missing from the mapping converts by 0: its sides read 0 and are
// not set, so that nothing is divided by zero.
float ZQProfileDictionary::paperWidth() {
  const float conversion = _conversion();
  return conversion > 0.0f ? _paperSize().width / conversion : 0.0f;
}
float ZQProfileDictionary::paperHeight() {
  const float conversion = _conversion();
  return conversion > 0.0f ? _paperSize().height / conversion : 0.0f;
}
void ZQProfileDictionary::setPaperWidth(float width) {
  const float conversion = _conversion();
  if (conversion <= 0.0f) return;
  // Reads the whole size and replaces one side, so the height is kept. If no size is stored yet,
  // the start is Letter, and setting the width also stores a height of 792.
  ZQSize size = _paperSize();
  size.width = ZQSanitizedLength(width * conversion);
  _setPaperSize(size);
  didChangeValueForKey("paperWidth");
}
void ZQProfileDictionary::setPaperHeight(float height) {
  const float conversion = _conversion();
  if (conversion <= 0.0f) return;
  // The counterpart of setPaperWidth: the width is kept, or becomes Letter's 612 when no size was
  // stored.
  ZQSize size = _paperSize();
  size.height = ZQSanitizedLength(height * conversion);
  _setPaperSize(size);
  didChangeValueForKey("paperHeight");
}

std::vector<std::string> ZQProfileDictionary::allPaperSizeUnits() {
  std::vector<std::string> names;
  const std::optional<PlistValue> units = _profileMeasurementUnitMappings();
  if (!units || !units->isDictionary()) return names;
  for (const auto& [name, factor] : units->entries()) names.push_back(name);
  // The order matters beyond display, because paperSizeUnits takes the first name as its default.
  // Case is ignored, and names that differ just in case keep the order of the mapping.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  return names;
}

std::string ZQProfileDictionary::paperSizeUnits() {
  // A stored unit is returned without checking that the mapping knows it; _conversion then gives 0
  // for an unknown one. The default is returned but not stored, and it is an empty string when
  // there are no units at all.
  if (std::optional<std::string> stored = TextOf(Entry(k_profile_paper_size_units_key))) return *stored;
  const std::vector<std::string> all = allPaperSizeUnits();
  return all.empty() ? std::string() : all.front();
}
void ZQProfileDictionary::setPaperSizeUnits(const std::optional<std::string>& units) {
  if (!units) return;
  // The paper size needs no conversion here, because it is stored in points. What changes is how
  // its sides read, and the table therefore makes paperWidth and paperHeight depend on this
  // property.
  SetEntry(PlistValue::String(*units), k_profile_paper_size_units_key, "paperSizeUnits");
}

std::vector<std::string> ZQProfileDictionary::allPaperNames() {
  ProductDictionary d = _dictionary();
  if (d) {
    try {
      const PlistValue* list = valueForKeyPath(*d, k_kjprod_capabilities_paper_sizes_path);
      // A list of sizes in the dictionary takes precedence, even when it is empty. The general
      // list is used when the entry is missing, is not an array, or the lookup throws.
      if (list && list->isArray()) {
        std::vector<std::string> keys;
        for (const PlistValue& key : list->items())
          if (key.isString()) keys.push_back(key.string());
        return ZQProfileStrings::localizedPaperNamesFromList(keys);
      }
    } catch (const vxplat::PlatformException& e) {
      std::fprintf(stderr, "ZQProfileBindings: %s\n", e.what());
    }
  }
  return ZQProfileStrings::allLocalizedPaperNames();
}

// With no stored paper type, the first localized name becomes the choice. Its key and its size are
// filled in together, so that the type and the dimensions describe the same paper.
std::optional<std::string> ZQProfileDictionary::paperName() {
  if (std::optional<std::string> stored = TextOf(Entry(k_profile_paper_type_key)))
    return ZQProfileStrings::localizedPaperNameForKey(stored);
  const std::vector<std::string> names = ZQProfileStrings::allLocalizedPaperNames();
  if (names.empty()) return std::nullopt;
  const std::optional<std::string> key = ZQProfileStrings::keyForLocalizedPaperName(names.front());
  const std::optional<ZQRect> size = ZQProfileStrings::paperSizeForKey(key);
  if (key) FillInEntry(PlistValue::String(*key), k_profile_paper_type_key);
  if (size) FillInEntry(PlistValue::String(NSStringFromRect(ZQRect(0, 0, size->size.width, size->size.height))),
                        k_profile_paper_size_key);
  return names.front();
}

void ZQProfileDictionary::setPaperName(const std::optional<std::string>& name) {
  if (!name) return;
  const std::optional<std::string> key = ZQProfileStrings::keyForLocalizedPaperName(name);
  // A name without a known key leaves the stored type alone, and a paper without a known size
  // keeps the previous dimensions. The notification is sent in either case, so observers return to
  // the value that is really stored.
  if (key) _setProfileObject(PlistValue::String(*key), k_profile_paper_type_key);
  if (const std::optional<ZQRect> size = ZQProfileStrings::paperSizeForKey(key)) _setPaperSize(size->size);
  didChangeValueForKey("paperName");
}

// --- Document feeder, black-and-white channel -------------------------------------------

bool ZQProfileDictionary::adfDuplexEnabled() {
  const double stored = NumberOf(Entry(k_profile_adf_duplex_enabled_key));
  // Duplex is the bit 0x10 of a number, not a plain boolean: 16 and 48 are on, while 1, 15 and 32
  // are off. The clamp comes before the cast because converting a double outside the integer's
  // range is undefined.
  return (static_cast<std::int64_t>(std::clamp(stored, 0.0, 4294967295.0)) & 0x10) != 0;
}
void ZQProfileDictionary::setAdfDuplexEnabled(bool on) {
  if (!_dictionary()) return;
  // Writes the whole entry, so any other bits it held are lost.
  SetEntry(PlistValue::Integer(on ? 0x10 : 0), k_profile_adf_duplex_enabled_key, "adfDuplexEnabled");
}

bool ZQProfileDictionary::blackWhiteScanChannelEnabled() {
  if (!_dictionary()) return false;
  const std::optional<PlistValue> stored = Entry(k_profile_black_white_scan_channel_enabled_key);
  // The stored flag counts only for a black-and-white image type. In any other case, or with no
  // flag stored, the answer is false and false is also passed to FillInEntry, so this read can
  // write.
  if (stored && blackWhiteImageType()) return FlagOf(stored);
  FillInEntry(PlistValue::Boolean(false), k_profile_black_white_scan_channel_enabled_key);
  return false;
}
void ZQProfileDictionary::setBlackWhiteScanChannelEnabled(bool on) {
  SetEntry(PlistValue::Boolean(on), k_profile_black_white_scan_channel_enabled_key, "blackWhiteScanChannelEnabled");
  // Called for its side effect: it recomputes the derived channel entry, which would otherwise
  // still reflect the old flag. For an image type that is not black-and-white the channel comes
  // out as 1, even when on is true.
  blackWhiteScanChannel();
}

std::int32_t ZQProfileDictionary::blackWhiteScanChannelSelection() {
  if (!_dictionary()) return 2;
  const std::optional<PlistValue> stored = Entry(k_profile_black_white_scan_channel_selection_key);
  // Selection 2 is the default and is filled in on the first read, so the entry exists for later
  // readers.
  if (!stored) {
    FillInEntry(PlistValue::Integer(2), k_profile_black_white_scan_channel_selection_key);
    return 2;
  }
  return ToInt32(NumberOf(stored));
}
void ZQProfileDictionary::setBlackWhiteScanChannelSelection(std::int32_t selection) {
  SetEntry(PlistValue::Integer(selection), k_profile_black_white_scan_channel_selection_key,
           "blackWhiteScanChannelSelection");
  // As in setBlackWhiteScanChannelEnabled, the result is dropped and the call serves to bring the
  // channel entry up to date.
  blackWhiteScanChannel();
}

// Combines the switch and the selection into one number: selections 0, 1 and 2 become channels 2,
// 3 and 4, and a disabled switch or any other selection gives 1. Switching the channel on with the
// default selection 2 therefore gives 4. The result goes to FillInEntry on each call, so the
// selection and enabled setters call this last.
std::int32_t ZQProfileDictionary::blackWhiteScanChannel() {
  std::int32_t channel = 1;
  if (blackWhiteScanChannelEnabled()) {
    switch (blackWhiteScanChannelSelection()) {
      case 0: channel = 2; break;
      case 1: channel = 3; break;
      case 2: channel = 4; break;
      default: channel = 1; break;
    }
  }
  FillInEntry(PlistValue::Integer(channel), k_profile_black_white_scan_channel_key);
  return channel;
}
// The channel is derived, so the argument is ignored and the property is just announced. Change
// the switch or the selection instead.
void ZQProfileDictionary::setBlackWhiteScanChannel(std::int32_t) { didChangeValueForKey("blackWhiteScanChannel"); }

// --- Plain switches and capabilities ------------------------------------------------------

#define ZQ_SWITCH_DEFINITIONS(name, Name, entry)                                            \
  bool ZQProfileDictionary::name() { return FlagOf(Entry(entry)); }                          \
  void ZQProfileDictionary::set##Name(bool on) { SetEntry(PlistValue::Boolean(on), entry, #name); }
// Expands the shared list of switches into a getter and a setter for each. The same list is
// expanded again in the table below, so a switch added to it is defined and registered together,
// and the name announced by its setter matches the registered one.
ZQ_PROFILE_SWITCHES(ZQ_SWITCH_DEFINITIONS)
#undef ZQ_SWITCH_DEFINITIONS

namespace {
// Stricter than FlagOf: a string such as "1" does not count as a capability. A missing dictionary,
// a missing path and a failed lookup all mean the feature is not supported.
bool Capability(const ProductDictionary& d, const char* path) {
  if (!d) return false;
  try {
    const PlistValue* v = valueForKeyPath(*d, path);
    return v && (v->isBoolean() || v->isNumber()) && v->boolean();
  } catch (const vxplat::PlatformException& e) {
    std::fprintf(stderr, "ZQProfileBindings: %s\n", e.what());
    return false;
  }
}
}  // namespace

bool ZQProfileDictionary::deepPixelSupported() { return Capability(_dictionary(), k_kjprod_capabilities_deep_pixel_path); }
bool ZQProfileDictionary::S3LSupported() { return Capability(_dictionary(), k_kjprod_capabilities_enhanced_color_path); }
bool ZQProfileDictionary::hwDustAndScratchSupported() {
  return Capability(_dictionary(), k_kjprod_capabilities_hwdustnscratch_path);
}
bool ZQProfileDictionary::kodachromeSupported() { return Capability(_dictionary(), k_kjprod_capabilities_kodachrome_path); }
bool ZQProfileDictionary::adfDuplexSupported() { return Capability(_dictionary(), k_kjprod_capabilities_duplexadf_path); }

// --- The table of named properties and dependent keys ------------------------------------

namespace {

// The cast is unchecked, so the getters and setters made here may be used solely on objects that
// really are ZQProfileDictionary.
ZQProfileDictionary& Store(vxplat::KeyValueObservable& o) { return static_cast<ZQProfileDictionary&>(o); }

// The two overloads let Get handle a plain converted value and an optional one with the same
// expression.
std::optional<PlistValue> Wrap(PlistValue v) { return v; }
std::optional<PlistValue> Wrap(std::optional<PlistValue> v) { return v; }

template <typename R>
vxplat::PropertyTable::Getter Get(R (ZQProfileDictionary::*getter)()) {
  return [getter](vxplat::KeyValueObservable& o) { return Wrap(vxplat::ToPropertyValue((Store(o).*getter)())); };
}
// Needed beside the version above because a pointer to a const method is a different type and
// would not match it.
template <typename R>
vxplat::PropertyTable::Getter Get(R (ZQProfileDictionary::*getter)() const) {
  return [getter](vxplat::KeyValueObservable& o) { return Wrap(vxplat::ToPropertyValue((Store(o).*getter)())); };
}
// The argument type of the setter decides the conversion. Decay removes const and the reference,
// so a setter taking const std::string& is given a std::string made for the call, which lives
// until the setter returns.
template <typename A>
vxplat::PropertyTable::Setter Set(void (ZQProfileDictionary::*setter)(A)) {
  return [setter](vxplat::KeyValueObservable& o, const std::optional<PlistValue>& v) {
    (Store(o).*setter)(vxplat::FromPropertyValue<std::decay_t<A>>(v));
  };
}

}  // namespace

// The table is built by the lambda on the first call and is constant afterwards. Language rules
// make that initialization happen once even with several threads, and the reference stays valid
// for later calls.
const vxplat::PropertyTable& ZQProfileBindingsTable() {
  static const vxplat::PropertyTable table = [] {
    using S = ZQProfileDictionary;
    vxplat::PropertyTable t;
    // The store's own.
    t.add("selectedScannerName", Get(&S::selectedScannerName), Set(&S::setSelectedScannerName));
    t.add("selectedProfileTag", Get(&S::selectedProfileTag), Set(&S::setSelectedProfileTag));
    // An entry with a getter and no setter is registered for reading only, as are the lists, type
    // tests and capabilities below.
    t.add("selectedProfile", Get(&S::selectedProfile));
    t.add("profileChanged", Get(&S::profileChanged), Set(&S::setProfileChanged));
    t.add("stickyProfileKey", Get(&S::stickyProfileKey));
    // The bindings.
    t.add("scannerDisplayNames", Get(&S::scannerDisplayNames));
    t.add("selectedScannerDisplayName", Get(&S::selectedScannerDisplayName), Set(&S::setSelectedScannerDisplayName));
    t.add("profileType", Get(&S::profileType), Set(&S::setProfileType));
    t.add("profileIsPicture", Get(&S::profileIsPicture));
    t.add("profileIsDocument", Get(&S::profileIsDocument));
    t.add("profileIsSlide", Get(&S::profileIsSlide));
    t.add("profileIsNegative", Get(&S::profileIsNegative));
    t.add("_profileLocked", Get(&S::_profileLocked));
    t.add("profileDisplayName", Get(&S::profileDisplayName), Set(&S::setProfileDisplayName));
    t.add("profileDescription", Get(&S::profileDescription), Set(&S::setProfileDescription));
    t.add("imageType", Get(&S::imageType), Set(&S::setImageType));
    t.add("blackWhiteImageType", Get(&S::blackWhiteImageType));
    t.add("finalResolution", Get(&S::finalResolution), Set(&S::setFinalResolution));
    t.add("finalResolutionString", Get(&S::finalResolutionString), Set(&S::setFinalResolutionString));
    t.add("resolutionsList", Get(&S::resolutionsList));
    t.add("ocrOptimized", Get(&S::ocrOptimized), Set(&S::setOcrOptimized));
    t.add("unitsList", Get(&S::unitsList));
    t.add("userUnits", Get(&S::userUnits), Set(&S::setUserUnits));
    t.add("scalesList", Get(&S::scalesList));
    t.add("percentScale", Get(&S::percentScale), Set(&S::setPercentScale));
    t.add("percentScaleString", Get(&S::percentScaleString), Set(&S::setPercentScaleString));
    t.add("autoSharpenEnabled", Get(&S::autoSharpenEnabled), Set(&S::setAutoSharpenEnabled));
    t.add("sharpenLevel", Get(&S::sharpenLevel), Set(&S::setSharpenLevel));
    t.add("detectImageBorders", Get(&S::detectImageBorders), Set(&S::setDetectImageBorders));
    t.add("detectionAlgorithm", Get(&S::detectionAlgorithm), Set(&S::setDetectionAlgorithm));
    t.add("analysisMode", Get(&S::analysisMode), Set(&S::setAnalysisMode));
    t.add("imagePathForAnalysisMode", Get(&S::imagePathForAnalysisMode));
    t.add("crop", Get(&S::crop), Set(&S::setCrop));
    t.add("usingPaperSize", Get(&S::usingPaperSize), Set(&S::setUsingPaperSize));
    t.add("paperWidth", Get(&S::paperWidth), Set(&S::setPaperWidth));
    t.add("paperHeight", Get(&S::paperHeight), Set(&S::setPaperHeight));
    t.add("allPaperSizeUnits", Get(&S::allPaperSizeUnits));
    t.add("paperSizeUnits", Get(&S::paperSizeUnits), Set(&S::setPaperSizeUnits));
    t.add("allPaperNames", Get(&S::allPaperNames));
    t.add("paperName", Get(&S::paperName), Set(&S::setPaperName));
    t.add("adfDuplexEnabled", Get(&S::adfDuplexEnabled), Set(&S::setAdfDuplexEnabled));
    t.add("blackWhiteScanChannelEnabled", Get(&S::blackWhiteScanChannelEnabled),
          Set(&S::setBlackWhiteScanChannelEnabled));
    t.add("blackWhiteScanChannelSelection", Get(&S::blackWhiteScanChannelSelection),
          Set(&S::setBlackWhiteScanChannelSelection));
    t.add("blackWhiteScanChannel", Get(&S::blackWhiteScanChannel), Set(&S::setBlackWhiteScanChannel));
    t.add("deepPixelSupported", Get(&S::deepPixelSupported));
    t.add("S3LSupported", Get(&S::S3LSupported));
    t.add("hwDustAndScratchSupported", Get(&S::hwDustAndScratchSupported));
    t.add("kodachromeSupported", Get(&S::kodachromeSupported));
    t.add("adfDuplexSupported", Get(&S::adfDuplexSupported));
// The registered name is the macro's first argument turned into text, the same text the generated
// setter announces.
#define ZQ_SWITCH_ENTRY(name, Name, entry) t.add(#name, Get(&S::name), Set(&S::set##Name));
    ZQ_PROFILE_SWITCHES(ZQ_SWITCH_ENTRY)
#undef ZQ_SWITCH_ENTRY

    vxplat::DependentKeyTable& d = t.dependencies();
    // In the calls below the first argument lists the triggers and the second names the property
    // that goes stale with them. These two triggers recur because another profile, or a change in
    // the current one, can alter nearly any value.
    const std::string changed = "profileChanged", selected = "selectedProfile";
    // Follows the selected scanner, not the selected profile, because the display name is looked
    // up from the scanner name alone.
    d.setKeysTriggeringChangeNotifications({changed, "selectedScannerName"}, "selectedScannerDisplayName");
    d.setKeysTriggeringChangeNotifications({changed, selected, "userUnits"}, "ocrOptimized");
    // Both depend on the units through UnitsFactor, and switching ocrOptimized on also rewrites
    // the resolution.
    for (const char* key : {"resolutionsList", "finalResolutionString"})
      d.setKeysTriggeringChangeNotifications({changed, selected, "userUnits", "ocrOptimized"}, key);
    d.setKeysTriggeringChangeNotifications({changed, selected, "dustAndScratchEnabled"}, "hwDustAndScratchEnabled");
    // From here the triggers follow the order of the paper settings: crop affects the use of a
    // paper size, that affects the units, and the units affect the sides and names.
    d.setKeysTriggeringChangeNotifications({changed, selected, "crop"}, "usingPaperSize");
    d.setKeysTriggeringChangeNotifications({changed, selected, "usingPaperSize"}, "paperSizeUnits");
    for (const char* key : {"paperWidth", "paperHeight", "allPaperNames", "paperName"})
      d.setKeysTriggeringChangeNotifications({changed, selected, "paperSizeUnits"}, key);
    // These are the two inputs analysisMode() is computed from, so a further input there must be
    // added here and to the image entry below.
    d.setKeysTriggeringChangeNotifications({changed, selected, "detectImageBorders", "detectionAlgorithm"},
                                           "analysisMode");
    d.setKeysTriggeringChangeNotifications(
        {changed, selected, "detectImageBorders", "detectionAlgorithm", "analysisMode"}, "imageForAnalysisMode");
    d.setKeysTriggeringChangeNotifications({changed, selected, "imageType"}, "blackWhiteImageType");
    // The switch and the selection name each other as triggers, so the table contains a cycle
    // here; code that walks the dependencies cannot assume there are none.
    d.setKeysTriggeringChangeNotifications({changed, selected, "blackWhiteImageType", "blackWhiteScanChannelSelection"},
                                           "blackWhiteScanChannelEnabled");
    d.setKeysTriggeringChangeNotifications({changed, selected, "blackWhiteImageType", "blackWhiteScanChannelEnabled"},
                                           "blackWhiteScanChannelSelection");
    // The remaining properties have no trigger besides the profile itself. A property that starts
    // to read another one's entry has to leave this list and name that trigger as well.
    for (const char* key :
         {"profileType", "profileDescription", "profileDisplayName", "imageType", "autoColorEnabled",
          "enhancedColorEnabled", "autoThresholdEnabled", "retinexEnabled", "sharpenLevel", "autoSharpenEnabled",
          "deepPixelEnabled", "S3LEnabled", "dustAndScratchEnabled", "autoExposureEnabled", "restoreFadedColorEnabled",
          "autoStraightenEnabled", "kodachromeEnabled", "percentScaleString", "adfDuplexEnabled", "promptForMorePages",
          "autoOrientPages", "deleteBlankPages", "_profileLocked", "profileIsPicture", "profileIsDocument",
          "profileIsSlide", "profileIsNegative", "invertColorsEnabled", "demoireEnabled", "crop",
          "detectImageBorders", "detectionAlgorithm"})
      d.setKeysTriggeringChangeNotifications({changed, selected}, key);
    return t;
  }();
  return table;
}
