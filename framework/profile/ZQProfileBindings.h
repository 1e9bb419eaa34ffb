// The bindable properties of the selected scan profile: each one entry of
// the profile (or of the product dictionary), read and written through the
// store, with their unit conversion, snapping, value lists and the entries
// they keep consistent. The members themselves are declared with the store
// (ZQProfileDictionary.h); this holds the entry names, the value lists and
// the class's table of named properties and dependent keys.
//
// Resolutions are stored in pixels per inch and shown in the user's units
// ("DefaultUnits" of the profiles container, "pixels/cm" or per inch).
// Paper sizes are stored as the rectangle string of a rectangle at 0, 0
// whose size is in points, and shown in a paper-size unit of the
// framework's "ZQProfileSizeUnitsList".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/profile/ZQProfileDictionary.h"
#include "platform/KeyValueObserving.h"

extern const char* const k_profile_scan_description_key;                    // "prDescription"
extern const char* const k_profile_final_resolution_key;                    // "tFinalResolution"
extern const char* const k_profile_ocr_optimized_key;                       // "prOCROptimized"
extern const char* const k_profile_auto_color_key;                          // "tAutoColor"
extern const char* const k_profile_enhanced_color_key;                      // "tEnhancedColor"
extern const char* const k_profile_black_white_threshold_key;               // "tAutoThreshold"
extern const char* const k_profile_retinex_enabled_key;                     // "tRetinex"
extern const char* const k_profile_sharpen_level_key;                       // "tSharpenLevel"
extern const char* const k_profile_auto_sharpen_enabled_key;                // "prAutoSharpen"
extern const char* const k_profile_deep_pixel_enabled_key;                  // "tDeepPixel"
extern const char* const k_profile_3SL_enabled_key;                         // "t3SL"
extern const char* const k_profile_dust_scratch_enabled_key;                // "tDustAndScratch"
extern const char* const k_profile_hardware_dust_scratch_enabled_key;       // "tHWDustAndScratch"
extern const char* const k_profile_auto_exposure_enabled_key;               // "tAutoExpose"
extern const char* const k_profile_restore_faded_color_enabled_key;         // "tFadedColor"
extern const char* const k_profile_invert_colors_enabled_key;               // "tInvertColors"
extern const char* const k_profile_demoire_enabled_key;                     // "tDemoire"
extern const char* const k_profile_auto_straighten_enabled_key;             // "tAutoStraighten"
extern const char* const k_profile_Kodachrome_enabled_key;                  // "tKodachrome"
extern const char* const k_profile_percent_scale_key;                       // "tScale"
extern const char* const k_profile_analysis_mode_key;                       // "tAutoFindGrouping"
extern const char* const k_profile_auto_find_key;                           // "prAutoFindEnabled"
extern const char* const k_profile_picture_auto_find_key;                   // "prPictureAutoFind"
extern const char* const k_profile_document_auto_find_key;                  // "prDocumentAutoFind"
extern const char* const k_profile_use_paper_size_key;                      // "prUsePaperSize"
extern const char* const k_profile_paper_size_key;                          // "prPaperSize"
extern const char* const k_profile_paper_size_units_key;                    // "prPaperSizeUnits"
extern const char* const k_profile_paper_type_key;                          // "prPaperType"
extern const char* const k_profile_adf_duplex_enabled_key;                  // "tADFDuplex"
extern const char* const k_profile_prompt_for_pages_key;                    // "prPagePrompt"
extern const char* const k_profile_delete_blank_pages_key;                  // "prDeleteBlankPages"
extern const char* const k_profile_auto_orientation_key;                    // "tAutoOrientation"
extern const char* const k_profile_black_white_scan_channel_enabled_key;    // "prBlackWhiteScanChannelEnabled"
extern const char* const k_profile_black_white_scan_channel_selection_key;  // "prBlackWhiteScanChannelSelection"
extern const char* const k_profile_black_white_scan_channel_key;            // "tBlackWhiteScanChannel"

// The resolutions new values snap to (pixels per inch), in order.
const std::vector<std::int32_t>& _baseResolutionsList();

// The named properties of the store and of its bindings, with the table of
// dependent keys.
const vxplat::PropertyTable& ZQProfileBindingsTable();
