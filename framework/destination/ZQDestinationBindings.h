// The properties of a scan destination, as free functions over its
// dictionary (an entry of the destinations file's "ZQSDDestinations"):
// identity and display, the save folder and the numbered save paths, and
// the image, mail, print, text-recognition and PDF settings. Getters read
// stored values through dotted key paths and supply defaults; setters
// store language-neutral values (a nil argument is ignored) and create a
// missing sub-dictionary. A few getters store their default in the
// dictionary they read (imageTextLayeringCode, ocrStyleKey, ocrLanguage).
//
// No property raises: a damaged level (a sub-dictionary that is a string)
// reads as missing, and a setter then stores nothing (logged).
//
// Save paths: the file prefix becomes a file name, so it must be one path
// component (not empty, no "/", no NUL or control character, not "." or
// "..", the whole name at most 255 bytes); another prefix is refused
// (logged) and the default one used. An answer names a file directly in
// its base folder that does not exist yet, a dangling link counting as
// existing; the host creates it with O_CREAT|O_EXCL.
#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/support/ZQGeometry.h"
#include "platform/KeyValueObserving.h"
#include "platform/PropertyList.h"

using vxplat::PlistValue;
using OptText = std::optional<std::string>;

extern const char* const k_destination_type_key;                 // "ZQSDType"
extern const char* const k_scan_destination_key;                 // "__KEY__"
extern const char* const k_destination_display_name_key;         // "ZQSDDisplayName"
extern const char* const k_destination_display_name_from_target_key;  // "ZQSDDisplayNameFromTarget"
extern const char* const k_destination_locked_key;               // "dstLocked"
extern const char* const k_destination_app_path_key;             // "ZQSDApplicationPath"
extern const char* const k_destination_file_path_key;            // "ZQSDSaveToFileConfigData.ZQSDFilePath"
extern const char* const k_destination_file_prefix_key;          // "ZQSDSaveToFileConfigData.ZQSDFileNamePrefix"
extern const char* const k_destination_file_suffix_key;          // "ZQSDSaveToFileConfigData.ZQSDFileNameSuffix"
extern const char* const k_destination_file_numbering_key;       // "ZQSDSaveToFileConfigData.ZQSDFileNameNumbering"
extern const char* const k_destination_file_last_number_key;     // "ZQSDSaveToFileConfigData.ZQSDFileNameLastNumber"
extern const char* const k_destination_open_dir_after_save_key;  // "ZQSDSaveToFileConfigData.ZQSDOpenDirAfterSave"
extern const char* const k_destination_default_file_path;        // "~/Documents"
extern const char* const k_destination_default_file_prefix;      // "Scanned Document"
extern const char* const k_destination_img_html_type;            // "HTML"
extern const char* const k_destination_img_jpeg_type;            // "JPEG"
extern const char* const k_destination_img_jpeg2k_type;          // "JPEG-2000"
extern const char* const k_destination_img_pdf_type;             // "PDF"
extern const char* const k_destination_img_plain_text_type;      // "TXT"
extern const char* const k_destination_img_png_type;             // "PNG"
extern const char* const k_destination_img_rich_text_type;       // "RTF"
extern const char* const k_destination_img_tiff_type;            // "TIFF"
extern const char* const k_destination_default_ocr_text_type;    // "TXT"
extern const char* const k_destination_img_type_key;
extern const char* const k_destination_img_colors_key;
extern const char* const k_destination_img_tiff_compression_type_key;
extern const char* const k_destination_img_jpeg_compression_quality_key;
extern const char* const k_destination_img_size_key;
extern const char* const k_destination_img_compression_level_key;
extern const char* const k_destination_pdf_layering_path_key;
extern const char* const k_destination_pdf_multipage_path_key;
extern const char* const k_destination_pdf_bookmarks_path_key;
extern const char* const k_destination_pdf_include_graphics_path_key;
extern const char* const k_destination_pdf_retain_text_color_path_key;
extern const char* const k_destination_pdf_embed_fonts_path_key;
extern const char* const k_destination_mail_application_key;
extern const char* const k_destination_mail_subject_key;
extern const char* const k_destination_mail_body_key;
extern const char* const k_destination_mail_rescale_image_key;
extern const char* const k_destination_copies_key;
extern const char* const k_destination_ocr_language_path_key;
extern const char* const k_destination_ocr_style_path_key;
extern const char* const k_pdf_layering_text;        // "PDF_Text"
extern const char* const k_pdf_layering_text_image;  // "PDF_Text_Image"
extern const char* const k_pdf_layering_image_text;  // "PDF_Image_Text"
extern const char* const k_pdf_layering_image;       // "PDF_Image"

class ZQDestinationDisplayItem;

// --- Identity and display ------------------------------------------------------
OptText destinationKey(const PlistValue& d);
OptText destinationType(const PlistValue& d);
std::string destinationTypeAbbreviation(const PlistValue& d);
bool destinationLocked(const PlistValue& d);
bool useDestinationTargetForDisplayName(const PlistValue& d);
std::string destinationDisplayName(const PlistValue& d);
std::string displayName(const PlistValue& d);
// The list icon with the lock badge of a locked destination.
std::optional<QImage> displayIconImage(const PlistValue& d);
std::string destinationApplicationPath(const PlistValue& d);
OptText localizedDestinationApplicationPath(const PlistValue& d);
OptText _displayNameForApp(const OptText& app);
void setDestinationType(PlistValue& d, const OptText& v);
void setDestinationDisplayName(PlistValue& d, const OptText& v);
void setDestinationKey(PlistValue& d, const OptText& v);
void setDestinationApplicationPath(PlistValue& d, const OptText& v);
void setUseDestinationTargetForDisplayName(PlistValue& d, bool on);

// --- Save folder and save paths -------------------------------------------------
OptText destinationFilePath(const PlistValue& d);
OptText localizedDestinationFilePath(const PlistValue& d);
OptText destinationImageFilePath(const PlistValue& d);
std::string destinationImageFilePrefix(const PlistValue& d);
std::string destinationImageFileSuffix(const PlistValue& d);
bool destinationImageFileNumbering(const PlistValue& d);
bool openDirectoryInFinderAfterSave(const PlistValue& d);
bool hideOpenDirectoryCheckBox(const PlistValue& d);
std::string destinationImageFileExtension(const PlistValue& d);
std::string destinationImageFileExtensionForType(const PlistValue& d, const OptText& type);
void setDestinationFilePath(PlistValue& d, const OptText& path);
void setDestinationImageFilePath(PlistValue& d, const OptText& path);
void setDestinationImageFilePrefix(PlistValue& d, const OptText& v);
void setDestinationImageFileSuffix(PlistValue& d, const OptText& v);
void setDestinationImageFileNumbering(PlistValue& d, bool on);
void setOpenDirectoryInFinderAfterSave(PlistValue& d, bool on);
void resetFileNumbering(PlistValue& d);
void setFileNumber(PlistValue& d, std::int64_t n);
std::string _fileBasePathUseTmpDirIfNil(const PlistValue& d, bool useTmpDir);
// Stores the next number to try in `d`.
std::string _newSavePathForBasePath(PlistValue& d, const OptText& base, const OptText& prefix,
                                    const OptText& extension);
std::string imageFileTempPath(PlistValue& d);
std::string imageFileSavePath(PlistValue& d);
std::string defaultFileSavePath(PlistValue& d);
std::string ocrFileSavePath(PlistValue& d);
std::string firstOcrFileSavePath(PlistValue& d);
std::string nextOcrFileSavePath(PlistValue& d);
// Whether `name` may be a file name inside a folder (see the top).
bool ZQIsSafeFileName(const std::string& name);

// --- Image type and compression ---------------------------------------------------
std::vector<std::string> allDestinationImageTypes(const PlistValue& d);
std::string destinationImageType(const PlistValue& d);
void setDestinationImageType(PlistValue& d, const OptText& localizedName);
std::string destinationImageTypePanelLabel(const PlistValue& d);
std::string localizedSaveFileString(const PlistValue& d);
std::string localizedCreateAttachementString(const PlistValue& d);
float destinationImageCompressionQuality(const PlistValue& d);
void setDestinationImageCompressionQuality(PlistValue& d, float quality);
std::optional<PlistValue> destinationImageCompressionLevel(const PlistValue& d);
void setDestinationImageCompressionLevel(PlistValue& d, const std::optional<PlistValue>& level);
// Stored as the size string "{72, 72}"; a stored dictionary of "width" and
// "height" reads too.
ZQSize destinationImageSize(const PlistValue& d);
void setDestinationImageSize(PlistValue& d, ZQSize size);
std::string destinationTiffImageCompressionType(const PlistValue& d);
void setDestinationTiffImageCompressionType(PlistValue& d, const OptText& label);
std::string destinationDefaultTiffImageCompressionType(const PlistValue& d);
std::int64_t destinationTIFFCompressionTypeEnumValue(const PlistValue& d);

// --- Mail and print -----------------------------------------------------------------
std::vector<std::string> allMailApps(const PlistValue& d);
OptText mailApplication(const PlistValue& d);
void setMailApplication(PlistValue& d, const OptText& localizedName);
std::string mailSubject(const PlistValue& d);
void setMailSubject(PlistValue& d, const OptText& v);
// Plain text: a body of only white space and line ends reads as one space.
std::string mailBody(const PlistValue& d);
void setMailBody(PlistValue& d, const OptText& v);
bool mailRescaleImage(const PlistValue& d);
void setMailRescaleImage(PlistValue& d, bool on);
std::int64_t destinationCopiesToPrint(const PlistValue& d);
void setDestinationCopiesToPrint(PlistValue& d, std::int64_t copies);

// --- Text recognition ------------------------------------------------------------------
bool isOCRType(const PlistValue& d);
bool isPDF(const PlistValue& d);
bool isRTF(const PlistValue& d);
bool isHTML(const PlistValue& d);
OptText ocrType(const PlistValue& d);
OptText destinationOCRFileType(const PlistValue& d);
std::string destinationOCRFileExtension(const PlistValue& d);
std::string destinationOCRTextOutputType(const PlistValue& d);
std::vector<std::string> ocrStyleChoices(const PlistValue& d);
std::string ocrStyle(const PlistValue& d);
void setOcrStyle(PlistValue& d, const OptText& localizedName);
std::string ocrStyleKey(PlistValue& d);
std::vector<std::string> ocrLanguageChoices(const PlistValue& d);
OptText ocrLanguage(PlistValue& d);
void setOcrLanguage(PlistValue& d, const OptText& localizedName);
bool ocrLanguageEnabled(const PlistValue& d);
std::optional<PlistValue> _ocrLanguageInfoDict(const PlistValue& d);
OptText ocrInfoFileName(const PlistValue& d);
std::uint32_t ocrInfoLanguageCode(const PlistValue& d);
std::uint32_t ocrInfoRegionCode(const PlistValue& d);
std::uint32_t ocrInfoLanguageID(const PlistValue& d);
std::uint32_t ocrInfoStringIndex(const PlistValue& d);

// --- PDF options ------------------------------------------------------------------------
std::vector<std::pair<std::string, std::string>> dictionaryForImageTextLayering();
std::vector<std::string> imageTextLayeringChoices(const PlistValue& d);
std::string imageTextLayering(const PlistValue& d);
void setImageTextLayering(PlistValue& d, const OptText& label);
std::string imageTextLayeringCode(PlistValue& d);
bool createMultiPageFiles(const PlistValue& d);
void setCreateMultiPageFiles(PlistValue& d, bool on);
bool createBookMarks(const PlistValue& d);
void setCreateBookMarks(PlistValue& d, bool on);
bool createMultiPageFilesEnabled(const PlistValue& d);
bool createBookMarksEnabled(const PlistValue& d);
bool includeGraphics(const PlistValue& d);
void setIncludeGraphics(PlistValue& d, bool on);
bool includeGraphicsEnabled(const PlistValue& d);
bool retainTextColors(const PlistValue& d);
void setRetainTextColors(PlistValue& d, bool on);
bool retainTextColorsEnabled(const PlistValue& d);
bool embedFonts(const PlistValue& d);
void setEmbedFonts(PlistValue& d, bool on);
bool embedFontsEnabled(const PlistValue& d);


// The named properties of a store's current destination (the getters and
// setters above by their names; a setter's edit is saved by the store),
// with the table of dependent keys.
const vxplat::PropertyTable& ZQDestinationBindingsTable();
