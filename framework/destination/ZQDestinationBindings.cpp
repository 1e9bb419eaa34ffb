#include "framework/destination/ZQDestinationBindings.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "VarnixExpress/macutil/UtilsCIP.h"
#include "framework/destination/ZQDestinationBundle.h"
#include "framework/destination/ZQDestinationStrings.h"
#include "framework/support/IconBuilder.h"
#include "framework/support/ZQDictionaryExtensions.h"
#include "framework/support/ZQPrinterExtensions.h"
#include "platform/TempRoot.h"
#include "platform/Workspace.h"

const char* const k_destination_type_key = "ZQSDType";
const char* const k_scan_destination_key = "__KEY__";
const char* const k_destination_display_name_key = "ZQSDDisplayName";
const char* const k_destination_display_name_from_target_key = "ZQSDDisplayNameFromTarget";
const char* const k_destination_locked_key = "dstLocked";
const char* const k_destination_app_path_key = "ZQSDApplicationPath";
const char* const k_destination_file_path_key = "ZQSDSaveToFileConfigData.ZQSDFilePath";
const char* const k_destination_file_prefix_key = "ZQSDSaveToFileConfigData.ZQSDFileNamePrefix";
const char* const k_destination_file_suffix_key = "ZQSDSaveToFileConfigData.ZQSDFileNameSuffix";
const char* const k_destination_file_numbering_key = "ZQSDSaveToFileConfigData.ZQSDFileNameNumbering";
const char* const k_destination_file_last_number_key = "ZQSDSaveToFileConfigData.ZQSDFileNameLastNumber";
const char* const k_destination_open_dir_after_save_key = "ZQSDSaveToFileConfigData.ZQSDOpenDirAfterSave";
const char* const k_destination_default_file_path = "~/Documents";
const char* const k_destination_default_file_prefix = "Scanned Document";
const char* const k_destination_img_html_type = "HTML";
const char* const k_destination_img_jpeg_type = "JPEG";
const char* const k_destination_img_jpeg2k_type = "JPEG-2000";
const char* const k_destination_img_pdf_type = "PDF";
const char* const k_destination_img_plain_text_type = "TXT";
const char* const k_destination_img_png_type = "PNG";
const char* const k_destination_img_rich_text_type = "RTF";
const char* const k_destination_img_tiff_type = "TIFF";
const char* const k_destination_default_ocr_text_type = "TXT";
const char* const k_destination_img_type_key = "ZQSDImageConfigData.ZQSDImageType";
const char* const k_destination_img_colors_key = "ZQSDImageConfigData.ZQSDImageColors";
const char* const k_destination_img_tiff_compression_type_key = "ZQSDImageConfigData.ZQSDTIFFCompression";
const char* const k_destination_img_jpeg_compression_quality_key = "ZQSDImageConfigData.ZQSDJPEGQuality";
const char* const k_destination_img_size_key = "ZQSDImageConfigData.ZQSDImageSize";
const char* const k_destination_img_compression_level_key = "ZQSDImageConfigData.ZQSDCompressionLevel";
const char* const k_destination_pdf_layering_path_key = "ZQSDImageConfigData.PDF_Layering";
const char* const k_destination_pdf_multipage_path_key = "ZQSDImageConfigData.PDF_CreatMultiPageFiles";
const char* const k_destination_pdf_bookmarks_path_key = "ZQSDImageConfigData.PDF_CreatBookMarks";
const char* const k_destination_pdf_include_graphics_path_key = "ZQSDImageConfigData.PDF_IncludeGraphics";
const char* const k_destination_pdf_retain_text_color_path_key = "ZQSDImageConfigData.PDF_RetainTextColors";
const char* const k_destination_pdf_embed_fonts_path_key = "ZQSDImageConfigData.PDF_EmbedFonts";
const char* const k_destination_mail_application_key = "ZQSDMailConfigData.ZQSDMailApplication";
const char* const k_destination_mail_subject_key = "ZQSDMailConfigData.ZQSDMailSubject";
const char* const k_destination_mail_body_key = "ZQSDMailConfigData.ZQSDMailBody";
const char* const k_destination_mail_rescale_image_key = "ZQSDMailConfigData.ZQSDMailRescaleImage";
const char* const k_destination_copies_key = "ZQSDPrintConfigData.ZQSDCopiesNumber";
const char* const k_destination_ocr_language_path_key = "ZQSDOCRConfigData.OCR_Language";
const char* const k_destination_ocr_style_path_key = "ZQSDOCRConfigData.OCR_Style";
const char* const k_pdf_layering_text = "PDF_Text";
const char* const k_pdf_layering_text_image = "PDF_Text_Image";
const char* const k_pdf_layering_image_text = "PDF_Image_Text";
const char* const k_pdf_layering_image = "PDF_Image";

using S = ZQDestinationStrings;

namespace {

constexpr std::size_t kMaxFileNameBytes = 255;

// The stored value at a dotted path; a damaged level reads as missing.
const PlistValue* At(const PlistValue& d, const char* path) {
  try {
    return valueForKeyPath(d, path);
  } catch (const vxplat::PlatformException&) {
    return nullptr;
  }
}

OptText Text(const PlistValue& d, const char* path) {
  const PlistValue* v = At(d, path);
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}

bool Flag(const PlistValue& d, const char* path, bool fallback) {
  const PlistValue* v = At(d, path);
  if (!v || !(v->isBoolean() || v->isNumber())) return fallback;
  return v->boolean();
}

std::optional<double> Number(const PlistValue& d, const char* path) {
  const PlistValue* v = At(d, path);
  if (!v || !v->isNumber() || !std::isfinite(v->real())) return std::nullopt;
  return v->real();
}

void Store(PlistValue& d, PlistValue value, const char* path) {
  try {
    setValueForKeyPath(d, std::move(value), path);
  } catch (const vxplat::PlatformException& e) {
    std::fprintf(stderr, "ZQDestinationBindings: %s not stored: %s\n", path, e.what());
  }
}

void StoreText(PlistValue& d, const OptText& v, const char* path) {
  if (v) Store(d, PlistValue::String(*v), path);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> out;
  if (!path.empty() && path.front() == '/') out.push_back("/");
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t next = path.find('/', i);
    const std::string part = path.substr(i, next == std::string::npos ? std::string::npos : next - i);
    if (!part.empty()) out.push_back(part);
    if (next == std::string::npos) break;
    i = next + 1;
  }
  return out;
}

std::string Join(const std::string& base, const std::string& part) {
  if (base.empty()) return part;
  return base.back() == '/' ? base + part : base + "/" + part;
}

std::string LastComponent(const std::string& path) {
  std::vector<std::string> c = Components(path);
  return c.empty() ? std::string() : c.back();
}

std::string WithoutExtension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The walk of the save folder: each component appended when the result is
// an existing folder, skipped otherwise.
std::string ExistingPart(const std::vector<std::string>& components) {
  std::string result = components.front();
  for (std::size_t i = 1; i < components.size(); ++i) {
    const std::string next = Join(result, components[i]);
    if (IsFolder(next)) result = next;
  }
  return result;
}

std::string TempFolder() {
  std::string t = vxplat::TempRoot();
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  return t;
}

std::string Documents() { return ZQExpandTilde(k_destination_default_file_path); }

std::string Trim(const std::string& s) {
  const char* ws = " \t\n\r\f\v";
  const std::size_t a = s.find_first_not_of(ws);
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

OptText StoredImageType(const PlistValue& d) { return Text(d, k_destination_img_type_key); }

// The stored layering code, or the default one (not stored).
std::string LayeringCode(const PlistValue& d) {
  if (OptText code = Text(d, k_destination_pdf_layering_path_key)) return *code;
  const auto table = S::localizedDictionaryForImageTextLayering();
  return table.empty() ? std::string(k_pdf_layering_text) : table.front().second;
}

bool ImageOnly(const std::string& code) { return code == k_pdf_layering_image; }
bool ImageUnderText(const std::string& code) { return code == k_pdf_layering_image_text || code == k_pdf_layering_image; }

// The stored TIFF compression: a number, or a label of the table (its key or
// its localized text) as that label's number.
std::optional<std::int64_t> StoredCompression(const PlistValue& d) {
  const PlistValue* v = At(d, k_destination_img_tiff_compression_type_key);
  if (!v) return std::nullopt;
  if (v->isNumber() && std::isfinite(v->real())) return v->integer();
  if (v->isString()) {
    for (const char* key : {"None", "LZW", "Packbits"})
      if (v->string() == key) return S::tiffCompressionConstantForLocalizedLabel(S::localizedStringForKey(key));
    return S::tiffCompressionConstantForLocalizedLabel(v->string());
  }
  return std::nullopt;
}

std::int64_t StoredColours(const PlistValue& d) {
  const std::optional<double> v = Number(d, k_destination_img_colors_key);
  return v ? static_cast<std::int64_t>(*v) : 3;
}

std::optional<std::uint32_t> InfoNumber(const PlistValue& d, const char* key) {
  std::optional<PlistValue> info = _ocrLanguageInfoDict(d);
  const PlistValue* v = info ? info->find(key) : nullptr;
  if (!v || !v->isNumber()) return std::nullopt;
  return static_cast<std::uint32_t>(v->integer());
}

}  // namespace

bool ZQIsSafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileNameBytes) return false;
  for (unsigned char c : name)
    if (c == '/' || c < 0x20 || c == 0x7F) return false;
  return true;
}

// --- Identity and display ------------------------------------------------------------

OptText destinationKey(const PlistValue& d) { return Text(d, k_scan_destination_key); }
OptText destinationType(const PlistValue& d) { return Text(d, k_destination_type_key); }
std::string destinationTypeAbbreviation(const PlistValue& d) { return destinationType(d).value_or("").substr(0, 1); }
bool destinationLocked(const PlistValue& d) { return Flag(d, k_destination_locked_key, false); }
bool useDestinationTargetForDisplayName(const PlistValue& d) {
  return Flag(d, k_destination_display_name_from_target_key, true);
}

OptText _displayNameForApp(const OptText& app) {
  if (!app || app->empty()) return std::nullopt;
  std::optional<std::string> path;
  if (Exists(*app)) path = *app;
  else path = vxplat::FullPathForApplication(WithoutExtension(LastComponent(*app)));
  if (!path) return std::nullopt;
  OptText name = S::localizedDisplayNameForObjectAtPath(*path);
  if (!name) return std::nullopt;
  return WithoutExtension(*name);
}

std::string destinationDisplayName(const PlistValue& d) {
  if (useDestinationTargetForDisplayName(d)) {
    const std::string t = destinationTypeAbbreviation(d);
    OptText name;
    if (t == "A") {
      name = _displayNameForApp(destinationApplicationPath(d));
    } else if (t == "M") {
      name = _displayNameForApp(mailApplication(d));
    } else if (t == "F") {
      if (OptText folder = destinationFilePath(d)) {
        if (OptText shown = S::localizedDisplayNameForObjectAtPath(*folder)) return *shown;
        return LastComponent(*folder);
      }
    } else if (t == "P") {
      name = defaultPrinterName();
    }
    if (name) return *name;
  }
  return S::localizedDestinationStringForKey(Text(d, k_destination_display_name_key).value_or(""));
}

std::string displayName(const PlistValue& d) { return destinationDisplayName(d); }

std::optional<QImage> displayIconImage(const PlistValue& d) {
  std::optional<ZQDestinationIcon> base = ZQDestinationBundle::cellIconForDestination(&d);
  if (!base) return std::nullopt;
  if (auto icon = IconBuilder::iconWithImage(base->image, destinationLocked(d))) return icon;
  return base->image.representations.front();
}

std::string destinationApplicationPath(const PlistValue& d) { return Text(d, k_destination_app_path_key).value_or("Preview"); }
OptText localizedDestinationApplicationPath(const PlistValue& d) { return S::localizedPathForPath(destinationApplicationPath(d)); }
void setDestinationType(PlistValue& d, const OptText& v) { StoreText(d, v, k_destination_type_key); }
void setDestinationDisplayName(PlistValue& d, const OptText& v) { StoreText(d, v, k_destination_display_name_key); }
void setDestinationKey(PlistValue& d, const OptText& v) { StoreText(d, v, k_scan_destination_key); }
void setDestinationApplicationPath(PlistValue& d, const OptText& v) { StoreText(d, v, k_destination_app_path_key); }
void setUseDestinationTargetForDisplayName(PlistValue& d, bool on) {
  Store(d, PlistValue::Boolean(on), k_destination_display_name_from_target_key);
}

// --- Save folder and save paths ----------------------------------------------------------

OptText destinationFilePath(const PlistValue& d) {
  OptText stored = Text(d, k_destination_file_path_key);
  if (!stored) return std::nullopt;
  return ZQExpandTilde(*stored);
}

OptText localizedDestinationFilePath(const PlistValue& d) { return S::localizedPathForPath(destinationFilePath(d)); }

OptText destinationImageFilePath(const PlistValue& d) {
  OptText folder = destinationFilePath(d);
  if (!folder) return std::nullopt;
  if (IsFolder(*folder)) return folder;
  const std::vector<std::string> components = Components(*folder);
  if (components.empty()) return std::nullopt;
  if (components.size() == 1) return components.front();
  return ExistingPart(components);
}

std::string destinationImageFilePrefix(const PlistValue& d) {
  return S::localizedDestinationStringForKey(Text(d, k_destination_file_prefix_key).value_or(k_destination_default_file_prefix));
}
std::string destinationImageFileSuffix(const PlistValue& d) { return Text(d, k_destination_file_suffix_key).value_or(""); }
bool destinationImageFileNumbering(const PlistValue& d) { return Flag(d, k_destination_file_numbering_key, true); }
bool openDirectoryInFinderAfterSave(const PlistValue& d) { return Flag(d, k_destination_open_dir_after_save_key, false); }
bool hideOpenDirectoryCheckBox(const PlistValue&) { return false; }
std::string destinationImageFileExtension(const PlistValue& d) {
  return S::imageExtensionForImageType(StoredImageType(d).value_or(k_destination_img_tiff_type));
}
std::string destinationImageFileExtensionForType(const PlistValue&, const OptText& type) {
  return S::imageExtensionForImageType(type);
}

void setDestinationFilePath(PlistValue& d, const OptText& path) {
  if (path) Store(d, PlistValue::String(ZQAbbreviateWithTilde(*path)), k_destination_file_path_key);
}

void setDestinationImageFilePath(PlistValue& d, const OptText& path) {
  if (!path) return;
  const std::vector<std::string> components = Components(*path);
  if (components.empty()) return;
  if (IsFolder(*path)) {
    setDestinationFilePath(d, *path);
    return;
  }
  setDestinationFilePath(d, components.size() == 1 && IsFolder(components.front()) ? components.front()
                                                                                  : ExistingPart(components));
  setDestinationImageFilePrefix(d, WithoutExtension(components.back()));
}

void setDestinationImageFilePrefix(PlistValue& d, const OptText& v) { StoreText(d, v, k_destination_file_prefix_key); }
void setDestinationImageFileSuffix(PlistValue& d, const OptText& v) { StoreText(d, v, k_destination_file_suffix_key); }
void setDestinationImageFileNumbering(PlistValue& d, bool on) {
  Store(d, PlistValue::Boolean(on), k_destination_file_numbering_key);
}
void setOpenDirectoryInFinderAfterSave(PlistValue& d, bool on) {
  Store(d, PlistValue::Boolean(on), k_destination_open_dir_after_save_key);
}
void resetFileNumbering(PlistValue& d) { setFileNumber(d, 0); }
void setFileNumber(PlistValue& d, std::int64_t n) { Store(d, PlistValue::Integer(n), k_destination_file_last_number_key); }

std::string _fileBasePathUseTmpDirIfNil(const PlistValue& d, bool useTmpDir) {
  const std::string p = Trim(destinationImageFilePath(d).value_or(""));
  if (p.empty() || p == "/") return useTmpDir && destinationTypeAbbreviation(d) != "F" ? TempFolder() : Documents();
  if (IsFolder(p)) return p;
  std::vector<std::string> components = Components(p);
  while (!components.empty()) {
    components.pop_back();
    if (components.empty() || (components.size() == 1 && components.front() == "/")) break;
    std::string path = components.front();
    for (std::size_t i = 1; i < components.size(); ++i) path = Join(path, components[i]);
    if (IsFolder(path)) return path;
  }
  return Documents();
}

std::string _newSavePathForBasePath(PlistValue& d, const OptText& base, const OptText& prefix,
                                    const OptText& extension) {
  std::string folder = base ? *base : _fileBasePathUseTmpDirIfNil(d, true);
  if (folder.empty()) folder = destinationTypeAbbreviation(d) == "F" ? Documents() : TempFolder();
  const std::optional<double> stored = Number(d, k_destination_file_last_number_key);
  constexpr double kLast = std::numeric_limits<std::uint32_t>::max() - 1.0;
  std::uint64_t n = stored && *stored > 0 ? static_cast<std::uint64_t>(std::min(*stored, kLast)) : 0;
  const std::string ext = extension ? *extension : destinationImageFileExtension(d);
  std::string name = prefix ? *prefix : destinationImageFilePrefix(d);
  if (name.empty()) name = "NewFile";
  // The longest name this prefix can give: prefix, "-", ten digits, ".", suffix.
  if (!ZQIsSafeFileName(name) || !ZQIsSafeFileName(name + "-4294967295." + ext)) {
    std::fprintf(stderr, "ZQDestinationBindings: the file prefix \"%s\" is not a file name, \"%s\" is used\n",
                 name.c_str(), k_destination_default_file_prefix);
    name = k_destination_default_file_prefix;
  }
  if (n == 0) {
    const std::string candidate = Join(folder, name + "." + ext);
    if (!Exists(candidate)) {
      setFileNumber(d, 1);
      return candidate;
    }
    n = 1;
  }
  std::string candidate;
  for (;; ++n) {
    candidate = Join(folder, name + "-" + std::to_string(n) + "." + ext);
    if (!Exists(candidate) || n >= std::numeric_limits<std::uint32_t>::max()) break;
  }
  setFileNumber(d, static_cast<std::int64_t>(n) + 1);
  return candidate;
}

std::string imageFileTempPath(PlistValue& d) {
  resetFileNumbering(d);
  return _newSavePathForBasePath(d, TempFolder(), std::nullopt, destinationImageFileExtension(d));
}

std::string imageFileSavePath(PlistValue& d) {
  resetFileNumbering(d);
  const std::string ext = isOCRType(d) ? S::imageExtensionForImageType(std::string(k_destination_img_jpeg_type))
                                       : destinationImageFileExtension(d);
  return _newSavePathForBasePath(d, _fileBasePathUseTmpDirIfNil(d, true), std::nullopt, ext);
}

std::string defaultFileSavePath(PlistValue& d) {
  resetFileNumbering(d);
  return _newSavePathForBasePath(d, Documents(), std::nullopt, destinationImageFileExtension(d));
}

std::string ocrFileSavePath(PlistValue& d) {
  resetFileNumbering(d);
  return nextOcrFileSavePath(d);
}

std::string firstOcrFileSavePath(PlistValue& d) { return ocrFileSavePath(d); }

std::string nextOcrFileSavePath(PlistValue& d) {
  return _newSavePathForBasePath(d, _fileBasePathUseTmpDirIfNil(d, false), std::nullopt, destinationOCRFileExtension(d));
}

// --- Image type and compression ------------------------------------------------------------

std::vector<std::string> allDestinationImageTypes(const PlistValue&) { return S::allLocalizedImageTypeNames(); }

std::string destinationImageType(const PlistValue& d) {
  const std::string type = StoredImageType(d).value_or(k_destination_img_tiff_type);
  return S::localizedImageTypeNameForImageType(type).value_or(type);
}

void setDestinationImageType(PlistValue& d, const OptText& localizedName) {
  if (!localizedName) return;
  Store(d, PlistValue::String(S::imageTypeForLocalizedImageTypeName(localizedName).value_or(k_destination_img_jpeg_type)),
        k_destination_img_type_key);
}

std::string destinationImageTypePanelLabel(const PlistValue& d) {
  OptText type = StoredImageType(d);
  if (!type) return "-";
  return S::imageTabLabelForImageType(type).value_or("-");
}

std::string localizedSaveFileString(const PlistValue& d) { return S::localizedSaveFileStringWithFileType(StoredImageType(d)); }
std::string localizedCreateAttachementString(const PlistValue& d) {
  return S::localizedCreateAttachementStringWithFileType(StoredImageType(d));
}

float destinationImageCompressionQuality(const PlistValue& d) {
  return static_cast<float>(Number(d, k_destination_img_jpeg_compression_quality_key).value_or(75.0));
}

void setDestinationImageCompressionQuality(PlistValue& d, float quality) {
  if (quality == 0.0f || !std::isfinite(quality)) return;
  Store(d, PlistValue::Real(quality), k_destination_img_jpeg_compression_quality_key);
}

std::optional<PlistValue> destinationImageCompressionLevel(const PlistValue& d) {
  const PlistValue* v = At(d, k_destination_img_compression_level_key);
  if (!v) return std::nullopt;
  return *v;
}

void setDestinationImageCompressionLevel(PlistValue& d, const std::optional<PlistValue>& level) {
  if (level) Store(d, *level, k_destination_img_compression_level_key);
}

ZQSize destinationImageSize(const PlistValue& d) {
  const PlistValue* v = At(d, k_destination_img_size_key);
  if (v && v->isString())
    if (std::optional<ZQSize> size = NSSizeFromString(v->string())) return *size;
  if (v && v->isDictionary()) {
    const PlistValue* w = v->find("width");
    const PlistValue* h = v->find("height");
    if (w && h && w->isNumber() && h->isNumber() && std::isfinite(w->real()) && std::isfinite(h->real()))
      return ZQSize{static_cast<float>(w->real()), static_cast<float>(h->real())};
  }
  return ZQSize{72, 72};
}

void setDestinationImageSize(PlistValue& d, ZQSize size) {
  const std::string rect = NSStringFromRect(ZQRect(0, 0, size.width, size.height));  // "{{0, 0}, {w, h}}"
  const std::size_t at = rect.find("}, ");
  Store(d, PlistValue::String(rect.substr(at + 3, rect.size() - at - 4)), k_destination_img_size_key);
}

std::string destinationDefaultTiffImageCompressionType(const PlistValue&) {
  return S::tiffCompressionLocalizedLabelForConstant(1).value_or("None");
}

std::string destinationTiffImageCompressionType(const PlistValue& d) {
  const std::optional<std::int64_t> stored = StoredCompression(d);
  if (StoredColours(d) == 1 && stored == 5) return destinationDefaultTiffImageCompressionType(d);
  return S::tiffCompressionLocalizedLabelForConstant(stored).value_or(destinationDefaultTiffImageCompressionType(d));
}

void setDestinationTiffImageCompressionType(PlistValue& d, const OptText& label) {
  if (!label) return;
  Store(d, PlistValue::Integer(S::tiffCompressionConstantForLocalizedLabel(label).value_or(1)),
        k_destination_img_tiff_compression_type_key);
}

std::int64_t destinationTIFFCompressionTypeEnumValue(const PlistValue& d) {
  const std::optional<std::int64_t> stored = StoredCompression(d);
  if (!stored) return 1;
  if (StoredColours(d) == 1 && *stored == 5) return 1;
  return *stored;
}

// --- Mail and print -------------------------------------------------------------------------

std::vector<std::string> allMailApps(const PlistValue&) { return S::allLocalizedMailAppNames(); }

OptText mailApplication(const PlistValue& d) {
  return S::localizedMailAppNameForMailAppName(Text(d, k_destination_mail_application_key).value_or("Mail"));
}

void setMailApplication(PlistValue& d, const OptText& localizedName) {
  if (!localizedName) return;
  OptText app = S::mailAppNameForLocalizedMailAppName(localizedName);
  if (!app) app = S::mailAppNameForLocalizedMailAppName(std::string("Mail"));
  StoreText(d, app, k_destination_mail_application_key);
}

std::string mailSubject(const PlistValue& d) { return Text(d, k_destination_mail_subject_key).value_or(""); }
void setMailSubject(PlistValue& d, const OptText& v) { StoreText(d, v, k_destination_mail_subject_key); }

std::string mailBody(const PlistValue& d) {
  OptText body = Text(d, k_destination_mail_body_key);
  if (!body || Trim(*body).empty()) return " ";
  return *body;
}

void setMailBody(PlistValue& d, const OptText& v) { StoreText(d, v, k_destination_mail_body_key); }
bool mailRescaleImage(const PlistValue& d) { return Flag(d, k_destination_mail_rescale_image_key, false); }
void setMailRescaleImage(PlistValue& d, bool on) { Store(d, PlistValue::Boolean(on), k_destination_mail_rescale_image_key); }

std::int64_t destinationCopiesToPrint(const PlistValue& d) {
  const PlistValue* v = At(d, k_destination_copies_key);
  if (!v || !v->isNumber() || !std::isfinite(v->real())) return 1;
  return v->integer();
}

void setDestinationCopiesToPrint(PlistValue& d, std::int64_t copies) {
  Store(d, PlistValue::Integer(copies), k_destination_copies_key);
}

// --- Text recognition --------------------------------------------------------------------------

bool isOCRType(const PlistValue& d) {
  const std::string t = StoredImageType(d).value_or("");
  return t == "HTML" || t == "TXT" || t == "RTF" || t == "PDF";
}
bool isPDF(const PlistValue& d) { return StoredImageType(d) == std::string("PDF"); }
bool isRTF(const PlistValue& d) { return StoredImageType(d) == std::string("RTF"); }
bool isHTML(const PlistValue& d) { return StoredImageType(d) == std::string("HTML"); }

OptText ocrType(const PlistValue& d) {
  OptText t = StoredImageType(d);
  if (!t) return std::nullopt;
  if (*t == "HTML" || *t == "TXT" || *t == "RTF") return t;
  if (*t == "PDF" && LayeringCode(d) != k_pdf_layering_image) return t;
  return std::nullopt;
}

OptText destinationOCRFileType(const PlistValue& d) {
  if (!isOCRType(d)) return std::nullopt;
  return StoredImageType(d).value_or(k_destination_default_ocr_text_type);
}

std::string destinationOCRFileExtension(const PlistValue& d) { return S::imageExtensionForImageType(destinationOCRFileType(d)); }
std::string destinationOCRTextOutputType(const PlistValue& d) {
  return S::ocrImageTypeForImageType(StoredImageType(d)).value_or("Unicode");
}

std::vector<std::string> ocrStyleChoices(const PlistValue&) { return S::OCRStyleNames(); }

std::string ocrStyle(const PlistValue& d) {
  if (OptText name = S::OCRStyleNameForOCRStyle(Text(d, k_destination_ocr_style_path_key))) return *name;
  return S::OCRStyleNameForOCRStyle(std::string("source")).value_or("source");
}

void setOcrStyle(PlistValue& d, const OptText& localizedName) {
  if (!localizedName) return;
  Store(d, PlistValue::String(S::OCRStyleForOCRStyleName(localizedName).value_or("source")),
        k_destination_ocr_style_path_key);
}

std::string ocrStyleKey(PlistValue& d) {
  OptText stored = Text(d, k_destination_ocr_style_path_key);
  if (stored && (*stored == "styled" || *stored == "source")) return *stored;
  std::string style = "source";
  if (stored) {
    OptText named = S::OCRStyleForOCRStyleName(stored);
    if (named && (*named == "styled" || *named == "source")) style = *named;
  }
  Store(d, PlistValue::String(style), k_destination_ocr_style_path_key);
  return style;
}

std::vector<std::string> ocrLanguageChoices(const PlistValue&) { return S::ocrLocalizedLanguageNames(); }

OptText ocrLanguage(PlistValue& d) {
  if (OptText stored = Text(d, k_destination_ocr_language_path_key)) return S::ocrLocalizedLanguageNameForLanguage(stored);
  OptText name = S::defaultOcrLocalizedLanguageName();
  OptText language = S::ocrLanguageForLocalizedLanguageName(name);
  StoreText(d, language, k_destination_ocr_language_path_key);
  return name;
}

void setOcrLanguage(PlistValue& d, const OptText& localizedName) {
  if (!localizedName) return;
  OptText language = S::ocrLanguageForLocalizedLanguageName(localizedName);
  if (!language) {
    std::fprintf(stderr, "got nil language for:%s\n", localizedName->c_str());
    return;
  }
  Store(d, PlistValue::String(*language), k_destination_ocr_language_path_key);
}

bool ocrLanguageEnabled(const PlistValue& d) { return !ImageOnly(LayeringCode(d)); }

std::optional<PlistValue> _ocrLanguageInfoDict(const PlistValue& d) {
  return S::ocrLanguageDataForLanguage(Text(d, k_destination_ocr_language_path_key).value_or(S::defaultOcrLanguageName()));
}

OptText ocrInfoFileName(const PlistValue& d) {
  std::optional<PlistValue> info = _ocrLanguageInfoDict(d);
  const PlistValue* v = info ? info->find(k_ocrInfo_fileName) : nullptr;
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}
std::uint32_t ocrInfoLanguageCode(const PlistValue& d) { return InfoNumber(d, k_ocrInfo_langCode).value_or(0); }
std::uint32_t ocrInfoRegionCode(const PlistValue& d) { return InfoNumber(d, k_ocrInfo_regCode).value_or(0); }
std::uint32_t ocrInfoLanguageID(const PlistValue& d) { return InfoNumber(d, k_ocrInfo_riLangID).value_or(0); }
std::uint32_t ocrInfoStringIndex(const PlistValue& d) { return InfoNumber(d, k_ocrInfo_strIndex).value_or(0); }

// --- PDF options ----------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> dictionaryForImageTextLayering() {
  return S::localizedDictionaryForImageTextLayering();
}

std::vector<std::string> imageTextLayeringChoices(const PlistValue&) {
  std::vector<std::string> labels;
  for (const auto& [label, code] : dictionaryForImageTextLayering()) labels.push_back(label);
  return labels;
}

std::string imageTextLayering(const PlistValue& d) {
  const auto table = dictionaryForImageTextLayering();
  OptText stored = Text(d, k_destination_pdf_layering_path_key);
  OptText last;
  if (stored)
    for (const auto& [label, code] : table)
      if (code == *stored) last = label;
  if (last) return *last;
  return table.empty() ? std::string() : table.front().first;
}

void setImageTextLayering(PlistValue& d, const OptText& label) {
  if (!label) return;
  for (const auto& [l, code] : dictionaryForImageTextLayering())
    if (l == *label) {
      Store(d, PlistValue::String(code), k_destination_pdf_layering_path_key);
      return;
    }
}

std::string imageTextLayeringCode(PlistValue& d) {
  if (OptText code = Text(d, k_destination_pdf_layering_path_key)) return *code;
  const std::string code = LayeringCode(d);
  Store(d, PlistValue::String(code), k_destination_pdf_layering_path_key);
  return code;
}

bool createMultiPageFiles(const PlistValue& d) { return Flag(d, k_destination_pdf_multipage_path_key, true); }
void setCreateMultiPageFiles(PlistValue& d, bool on) { Store(d, PlistValue::Boolean(on), k_destination_pdf_multipage_path_key); }
bool createBookMarks(const PlistValue& d) { return Flag(d, k_destination_pdf_bookmarks_path_key, true); }
void setCreateBookMarks(PlistValue& d, bool on) { Store(d, PlistValue::Boolean(on), k_destination_pdf_bookmarks_path_key); }
bool createMultiPageFilesEnabled(const PlistValue&) { return true; }
bool createBookMarksEnabled(const PlistValue&) { return true; }

bool includeGraphics(const PlistValue& d) {
  const std::string code = LayeringCode(d);
  if (code == k_pdf_layering_text_image || ImageUnderText(code)) return true;
  return Flag(d, k_destination_pdf_include_graphics_path_key, false);
}
void setIncludeGraphics(PlistValue& d, bool on) { Store(d, PlistValue::Boolean(on), k_destination_pdf_include_graphics_path_key); }
bool includeGraphicsEnabled(const PlistValue& d) { return LayeringCode(d) == k_pdf_layering_text; }

bool retainTextColors(const PlistValue& d) {
  if (ImageUnderText(LayeringCode(d))) return true;
  return Flag(d, k_destination_pdf_retain_text_color_path_key, false);
}
void setRetainTextColors(PlistValue& d, bool on) {
  Store(d, PlistValue::Boolean(on), k_destination_pdf_retain_text_color_path_key);
}
bool retainTextColorsEnabled(const PlistValue& d) { return !ImageUnderText(LayeringCode(d)); }

bool embedFonts(const PlistValue& d) {
  if (ImageUnderText(LayeringCode(d))) return false;
  return Flag(d, k_destination_pdf_embed_fonts_path_key, false);
}
void setEmbedFonts(PlistValue& d, bool on) { Store(d, PlistValue::Boolean(on), k_destination_pdf_embed_fonts_path_key); }
bool embedFontsEnabled(const PlistValue& d) { return !ImageUnderText(LayeringCode(d)); }

// --- The table of named properties ------------------------------------------------------------

#include "framework/destination/ZQDestinationDictionary.h"

namespace {

using vxplat::FromPropertyValue;
using vxplat::KeyValueObservable;
using vxplat::ToPropertyValue;

PlistValue* Current(KeyValueObservable& o) {
  try {
    return static_cast<ZQDestinationDictionary&>(o).currentDestinationDictionary();
  } catch (const vxplat::PlatformException&) {
    return nullptr;
  }
}

template <typename Fn>
void Getter(vxplat::PropertyTable& t, const char* name, Fn fn) {
  t.add(name, [fn](KeyValueObservable& o) -> std::optional<PlistValue> {
    PlistValue* d = Current(o);
    if (!d) return std::nullopt;
    return ToPropertyValue(fn(*d));
  });
}

template <typename T, typename Get, typename Set>
void Property(vxplat::PropertyTable& t, const char* name, Get get, Set set) {
  t.add(
      name,
      [get](KeyValueObservable& o) -> std::optional<PlistValue> {
        PlistValue* d = Current(o);
        if (!d) return std::nullopt;
        return ToPropertyValue(get(*d));
      },
      [set](KeyValueObservable& o, const std::optional<PlistValue>& v) {
        if (PlistValue* d = Current(o)) set(*d, FromPropertyValue<T>(v));
      });
}

std::int64_t AsInt64(const std::optional<PlistValue>& v) {
  return v && (v->isNumber() || v->isBoolean()) ? (v->isBoolean() ? v->boolean() : v->integer()) : 0;
}

}  // namespace

const vxplat::PropertyTable& ZQDestinationBindingsTable() {
  static const vxplat::PropertyTable table = [] {
    vxplat::PropertyTable t;
    using Opt = std::optional<std::string>;
    // Identity and display.
    Getter(t, "destinationKey", destinationKey);
    Property<Opt>(t, "destinationType", destinationType, setDestinationType);
    Getter(t, "destinationTypeAbbreviation", destinationTypeAbbreviation);
    Getter(t, "destinationLocked", destinationLocked);
    Property<bool>(t, "useDestinationTargetForDisplayName", useDestinationTargetForDisplayName,
                   setUseDestinationTargetForDisplayName);
    Property<Opt>(t, "destinationDisplayName", destinationDisplayName, setDestinationDisplayName);
    Getter(t, "displayName", displayName);
    Property<Opt>(t, "destinationApplicationPath", destinationApplicationPath, setDestinationApplicationPath);
    Getter(t, "localizedDestinationApplicationPath", localizedDestinationApplicationPath);
    // Save folder.
    Property<Opt>(t, "destinationFilePath", destinationFilePath, setDestinationFilePath);
    Getter(t, "localizedDestinationFilePath", localizedDestinationFilePath);
    Property<Opt>(t, "destinationImageFilePath", destinationImageFilePath, setDestinationImageFilePath);
    Property<Opt>(t, "destinationImageFilePrefix", destinationImageFilePrefix, setDestinationImageFilePrefix);
    Property<Opt>(t, "destinationImageFileSuffix", destinationImageFileSuffix, setDestinationImageFileSuffix);
    Property<bool>(t, "destinationImageFileNumbering", destinationImageFileNumbering, setDestinationImageFileNumbering);
    Property<bool>(t, "openDirectoryInFinderAfterSave", openDirectoryInFinderAfterSave, setOpenDirectoryInFinderAfterSave);
    Getter(t, "hideOpenDirectoryCheckBox", hideOpenDirectoryCheckBox);
    Getter(t, "destinationImageFileExtension", destinationImageFileExtension);
    // Image type and compression.
    Getter(t, "allDestinationImageTypes", allDestinationImageTypes);
    Property<Opt>(t, "destinationImageType", destinationImageType, setDestinationImageType);
    Getter(t, "destinationImageTypePanelLabel", destinationImageTypePanelLabel);
    Getter(t, "localizedSaveFileString", localizedSaveFileString);
    Getter(t, "localizedCreateAttachementString", localizedCreateAttachementString);
    Property<float>(t, "destinationImageCompressionQuality", destinationImageCompressionQuality,
                    setDestinationImageCompressionQuality);
    t.add(
        "destinationImageCompressionLevel",
        [](KeyValueObservable& o) -> std::optional<PlistValue> {
          PlistValue* d = Current(o);
          return d ? destinationImageCompressionLevel(*d) : std::nullopt;
        },
        [](KeyValueObservable& o, const std::optional<PlistValue>& v) {
          if (PlistValue* d = Current(o)) setDestinationImageCompressionLevel(*d, v);
        });
    Property<Opt>(t, "destinationTiffImageCompressionType", destinationTiffImageCompressionType,
                  setDestinationTiffImageCompressionType);
    Getter(t, "destinationDefaultTiffImageCompressionType", destinationDefaultTiffImageCompressionType);
    Getter(t, "destinationTIFFCompressionTypeEnumValue", destinationTIFFCompressionTypeEnumValue);
    // Mail and print.
    Getter(t, "allMailApps", allMailApps);
    Property<Opt>(t, "mailApplication", mailApplication, setMailApplication);
    Property<Opt>(t, "mailSubject", mailSubject, setMailSubject);
    Property<Opt>(t, "mailBody", mailBody, setMailBody);
    Property<bool>(t, "mailRescaleImage", mailRescaleImage, setMailRescaleImage);
    t.add(
        "destinationCopiesToPrint",
        [](KeyValueObservable& o) -> std::optional<PlistValue> {
          PlistValue* d = Current(o);
          if (!d) return std::nullopt;
          return PlistValue::Integer(destinationCopiesToPrint(*d));
        },
        [](KeyValueObservable& o, const std::optional<PlistValue>& v) {
          if (PlistValue* d = Current(o)) setDestinationCopiesToPrint(*d, AsInt64(v));
        });
    // Text recognition.
    Getter(t, "isOCRType", isOCRType);
    Getter(t, "isPDF", isPDF);
    Getter(t, "isRTF", isRTF);
    Getter(t, "isHTML", isHTML);
    Getter(t, "ocrType", ocrType);
    Getter(t, "destinationOCRFileType", destinationOCRFileType);
    Getter(t, "destinationOCRFileExtension", destinationOCRFileExtension);
    Getter(t, "destinationOCRTextOutputType", destinationOCRTextOutputType);
    Getter(t, "ocrStyleChoices", ocrStyleChoices);
    Property<Opt>(t, "ocrStyle", ocrStyle, setOcrStyle);
    Getter(t, "ocrStyleKey", ocrStyleKey);
    Getter(t, "ocrLanguageChoices", ocrLanguageChoices);
    Property<Opt>(t, "ocrLanguage", ocrLanguage, setOcrLanguage);
    Getter(t, "ocrLanguageEnabled", ocrLanguageEnabled);
    Getter(t, "ocrInfoFileName", ocrInfoFileName);
    Getter(t, "ocrInfoLanguageCode", [](const PlistValue& d) { return std::int64_t(ocrInfoLanguageCode(d)); });
    Getter(t, "ocrInfoRegionCode", [](const PlistValue& d) { return std::int64_t(ocrInfoRegionCode(d)); });
    Getter(t, "ocrInfoLanguageID", [](const PlistValue& d) { return std::int64_t(ocrInfoLanguageID(d)); });
    Getter(t, "ocrInfoStringIndex", [](const PlistValue& d) { return std::int64_t(ocrInfoStringIndex(d)); });
    // PDF options.
    Getter(t, "imageTextLayeringChoices", imageTextLayeringChoices);
    Property<Opt>(t, "imageTextLayering", imageTextLayering, setImageTextLayering);
    Getter(t, "imageTextLayeringCode", imageTextLayeringCode);
    Property<bool>(t, "createMultiPageFiles", createMultiPageFiles, setCreateMultiPageFiles);
    Property<bool>(t, "createBookMarks", createBookMarks, setCreateBookMarks);
    Getter(t, "createMultiPageFilesEnabled", createMultiPageFilesEnabled);
    Getter(t, "createBookMarksEnabled", createBookMarksEnabled);
    Property<bool>(t, "includeGraphics", includeGraphics, setIncludeGraphics);
    Getter(t, "includeGraphicsEnabled", includeGraphicsEnabled);
    Property<bool>(t, "retainTextColors", retainTextColors, setRetainTextColors);
    Getter(t, "retainTextColorsEnabled", retainTextColorsEnabled);
    Property<bool>(t, "embedFonts", embedFonts, setEmbedFonts);
    Getter(t, "embedFontsEnabled", embedFontsEnabled);

    // Which properties change with which. Selecting another destination
    // changes them all.
    auto& deps = t.dependencies();
    for (const std::string& name : t.names()) deps.setKeysTriggeringChangeNotifications({"key", "keyTag"}, name);
    auto dependOn = [&deps](const std::vector<std::string>& affecting, const std::vector<const char*>& dependents) {
      for (const char* d : dependents) deps.setKeysTriggeringChangeNotifications(affecting, d);
    };
    dependOn({"destinationImageType"},
             {"destinationImageTypePanelLabel", "localizedSaveFileString", "localizedCreateAttachementString",
              "destinationImageFileExtension", "isOCRType", "isPDF", "isRTF", "isHTML", "ocrType",
              "destinationOCRFileType", "destinationOCRFileExtension", "destinationOCRTextOutputType"});
    dependOn({"imageTextLayering"},
             {"imageTextLayeringCode", "ocrType", "ocrLanguageEnabled", "includeGraphics", "includeGraphicsEnabled",
              "retainTextColors", "retainTextColorsEnabled", "embedFonts", "embedFontsEnabled"});
    dependOn({"destinationFilePath", "destinationImageFilePath"},
             {"destinationFilePath", "destinationImageFilePath", "localizedDestinationFilePath",
              "destinationImageFilePrefix", "destinationDisplayName", "displayName"});
    dependOn({"destinationApplicationPath"},
             {"localizedDestinationApplicationPath", "destinationDisplayName", "displayName"});
    dependOn({"mailApplication", "useDestinationTargetForDisplayName", "destinationType"},
             {"destinationDisplayName", "displayName"});
    dependOn({"destinationDisplayName"}, {"displayName"});
    dependOn({"destinationTiffImageCompressionType"}, {"destinationTIFFCompressionTypeEnumValue"});
    dependOn({"ocrLanguage"},
             {"ocrInfoFileName", "ocrInfoLanguageCode", "ocrInfoRegionCode", "ocrInfoLanguageID", "ocrInfoStringIndex"});
    dependOn({"ocrStyle"}, {"ocrStyleKey"});
    return t;
  }();
  return table;
}
