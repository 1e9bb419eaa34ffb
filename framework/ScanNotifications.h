// Names of the in-process notifications of the scan-control interface,
// posted on the default notification centre (platform/NotificationCenter.h)
// on the engine's thread, from inside the scan-control object's blocking
// calls. Numbers travel as std::int64_t objects (read them with
// Notification::objectNumber); images as ScanCGImage pointers (objectAs),
// owned by the framework: valid until the next notification of that image
// or shutdown(); a user info, when there is one, is an integer
// property-list value.
//
// Which notifications end a step: a preview ends with
// kImagePreviewEndNotification, or kImagePreviewCanceledNotification after
// a cancel; every step with progress (preview, final scan) closes its bar
// with kDisposeThermometerNotification; a failure is
// kErrorMessageNotification; a cancel the engine reports is
// kHardwareCancelNotification. A final scan has ended when saveToFile()
// returns.
#pragma once

// ---- Posted by the engine's event sink ----
// The engine failed: object = its error code (not 0).
inline constexpr const char* kErrorMessageNotification = "ErrorMessageNotification";
// An engine property changed: object = its tag.
inline constexpr const char* kPropertyChangedNotification = "PropertyChangedNotification";
// A preview begins: object = its image (white, filled as lines arrive).
inline constexpr const char* kImagePreviewInitNotification = "ImagePreviewInitNotification";
// More of the preview is in: object = the preview image.
inline constexpr const char* kImagePreviewUpdateNotification = "ImagePreviewUpdateNotification";
// The preview is complete (no object).
inline constexpr const char* kImagePreviewEndNotification = "kImagePreviewEndNotification";
// The preview stopped at a cancel (no object).
inline constexpr const char* kImagePreviewCanceledNotification = "kImagePreviewCanceledNotification";
// Every marked image's scan is in (the last thumbnail arrived; no object).
inline constexpr const char* kScanCompleteNotification = "ScanCompleteNotification";
// A step with progress begins (no object): show a bar from 0.
inline constexpr const char* kCreateThermometerNotification = "CreateThermometerNotification";
// Progress: object = percent * 65536 + 3 (the percent, 0..100, is the
// value shifted right by 16; the low bits carry no meaning for a host).
inline constexpr const char* kUpdateThermometerNotification = "UpdateThermometerNotification";
// What the step does now: object = its mode (5: the lamp warms up).
inline constexpr const char* kModeThermometerNotification = "ModeThermometerNotification";
// The step with progress ended, complete or not (no object).
inline constexpr const char* kDisposeThermometerNotification = "DisposeThermometerNotification";
// The engine reports the scan under way cancelled (no object).
inline constexpr const char* kHardwareCancelNotification = "HardwareCancelNotification";

// ---- Posted by the sink and the image-object model ----
// An image to show: object = the image, user info = its image id.
inline constexpr const char* kOutputViewUpdateNotification = "OutputViewUpdateNotification";
// An image with its surroundings for cropping: object = the image.
inline constexpr const char* kCropViewUpdateNotification = "CropViewUpdateNotification";

// ---- Posted by the image-object model ----
// The bed's thumbnail changed: show the bed (no object).
inline constexpr const char* kSelectScanbedViewNotification = "SelectScanbedViewNotification";
// An image's thumbnail changed (no object).
inline constexpr const char* kImageThumbnailUpdateNotification = "ImageThumbnailUpdateNotification";
// The crop view needs the image rendered again: object = its image id.
inline constexpr const char* kRenderExtendedImageNotification = "RenderExtendedImageNotification";

// ---- Posted by the host, observed by the model ----
// Cropping on or off: object = 1 or 0; user info 0 (or none) shows the
// current image at once.
inline constexpr const char* kCropToolStateNotification = "CropToolStateNotification";
