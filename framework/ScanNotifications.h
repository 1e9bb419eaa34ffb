// Names of the in-process notifications of the scan-control interface,
// posted on the default notification centre. Numbers travel as std::int64_t
// objects (user info: an integer property-list value); images as
// ScanCGImage pointers.
#pragma once

// Posted by the event sink.
inline constexpr const char* kErrorMessageNotification = "ErrorMessageNotification";
inline constexpr const char* kPropertyChangedNotification = "PropertyChangedNotification";
inline constexpr const char* kImagePreviewInitNotification = "ImagePreviewInitNotification";
inline constexpr const char* kImagePreviewUpdateNotification = "ImagePreviewUpdateNotification";
inline constexpr const char* kImagePreviewEndNotification = "kImagePreviewEndNotification";
inline constexpr const char* kImagePreviewCanceledNotification = "kImagePreviewCanceledNotification";
inline constexpr const char* kScanCompleteNotification = "ScanCompleteNotification";
inline constexpr const char* kCreateThermometerNotification = "CreateThermometerNotification";
inline constexpr const char* kUpdateThermometerNotification = "UpdateThermometerNotification";
inline constexpr const char* kModeThermometerNotification = "ModeThermometerNotification";
inline constexpr const char* kDisposeThermometerNotification = "DisposeThermometerNotification";
inline constexpr const char* kHardwareCancelNotification = "HardwareCancelNotification";

// Posted by the sink and the image-object model.
inline constexpr const char* kOutputViewUpdateNotification = "OutputViewUpdateNotification";
inline constexpr const char* kCropViewUpdateNotification = "CropViewUpdateNotification";

// Posted by the image-object model.
inline constexpr const char* kSelectScanbedViewNotification = "SelectScanbedViewNotification";
inline constexpr const char* kImageThumbnailUpdateNotification = "ImageThumbnailUpdateNotification";
inline constexpr const char* kRenderExtendedImageNotification = "RenderExtendedImageNotification";

// Posted by the host, observed by the model.
inline constexpr const char* kCropToolStateNotification = "CropToolStateNotification";
