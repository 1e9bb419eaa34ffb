/*
 * The binary interface between the engine and a device bundle.
 *
 * A device bundle is a shared object loaded at run time. Its entry points are
 * looked up by name (TAVRO_ENTRY_*). "OpenMacTavro" fills a table of
 * TAVRO_TABLE_ENTRIES pointer-sized entries; each non-null entry points to an
 * interface object whose first member is the address of that interface's
 * operation table (a struct of function pointers in slot order). Every
 * operation receives the interface object first, then the device handle
 * (except IScanner open, which yields it), and the device status word (out)
 * last, and returns a 32-bit result that is negative on failure.
 *
 * Every record the bundle fills or takes travels as a byte buffer with its
 * multi-byte fields big-endian, so the records keep their fixed offsets on any
 * host; use the accessors below, never a cast to a struct. Record reads pass
 * the buffer size, and a bundle never writes past it. Scan data are plain
 * pixel bytes in scan order (16-bit samples in host order).
 *
 * Texts that a bundle allocates for the caller (IHWProperty string property)
 * are allocated with malloc() and released by the caller with free().
 *
 * This header is plain C so that a bundle can be written in C or C++.
 */
#ifndef VARNIX_DEVICE_ABI_TAVROBUNDLE_H
#define VARNIX_DEVICE_ABI_TAVROBUNDLE_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ----------------------------------------------------------------------- */
/* Entry points and the interface table                                     */
/* ----------------------------------------------------------------------- */

#define TAVRO_TABLE_ENTRIES 60

typedef struct TavroInterfaceTable {
  void* entry[TAVRO_TABLE_ENTRIES];
} TavroInterfaceTable;

/* Entry-point names. */
#define TAVRO_ENTRY_OPEN "OpenMacTavro"
#define TAVRO_ENTRY_CLOSE "CloseMacTavro"
#define TAVRO_ENTRY_SET_PRODUCT_ID "SetProductID"
#define TAVRO_ENTRY_FIND_SCANNER "zqUSBFindScanner"
#define TAVRO_ENTRY_GET_AIO_DEVICE "GetAiOTavroDevice"

typedef int32_t (*TavroOpenFn)(TavroInterfaceTable* table);
typedef void (*TavroCloseFn)(void);
typedef void (*TavroSetProductIdFn)(uint16_t productId);
typedef int32_t (*TavroFindScannerFn)(uint16_t productId);

/* The all-in-one discovery module's device identifier: an 8-bit text at its
 * start and a second one TAVRO_DEVICEID_NAME_OFFSET bytes in; each field is
 * zero-terminated within its half. */
#define TAVRO_DEVICEID_SIZE 1024
#define TAVRO_DEVICEID_NAME_OFFSET 512
typedef struct TavroDeviceID {
  char text[TAVRO_DEVICEID_SIZE];
} TavroDeviceID;
typedef int32_t (*TavroGetAiODeviceFn)(TavroDeviceID* device);

/* Table indices. */
enum TavroTableIndex {
  TAVRO_IF_SCANNER = 0,
  TAVRO_IF_BUTTONS = 1,
  TAVRO_IF_ADF = 3,
  TAVRO_IF_XPA = 4,
  TAVRO_IF_XPA2 = 5,
  TAVRO_IF_NVRAM = 6,
  TAVRO_IF_NVRAM_WRAPPER = 7,
  TAVRO_IF_FRONT_PANEL = 8,
  TAVRO_IF_LAMP_TIMEOUT = 11,
  TAVRO_IF_HW_MATRIX = 12,
  TAVRO_IF_HW_PROPERTY = 14,
  TAVRO_IF_CONVOLUTION = 15,
  TAVRO_IF_DITHER = 16,
  TAVRO_IF_COMPRESSION = 18,
  TAVRO_IF_ADF2 = 20,
  TAVRO_IF_ADF_STATUS = 21,
  TAVRO_IF_JOB_RESERVE = 22,
  TAVRO_IF_SPF = 25,
  TAVRO_IF_XPA_TEMPLATE = 26,
  TAVRO_IF_RES_CCD = 28,
  TAVRO_IF_EVENT_NOTIFY = 29,
  TAVRO_IF_XPA_TEMPLATE_SELECT = 30,
  TAVRO_IF_RESOLUTION = 33
};

/* Every interface object starts with the address of its operation table. */
typedef struct TavroInterface {
  const void* vtbl;
} TavroInterface;

typedef void* TavroReservedSlot;

/* ----------------------------------------------------------------------- */
/* Device status words and results the bundles use                          */
/* ----------------------------------------------------------------------- */

#define TAVRO_S_OK ((int32_t)0)
#define TAVRO_E_FAIL ((int32_t)0x80000008u)
#define TAVRO_E_INVALIDARG ((int32_t)0x80000003u)
#define TAVRO_E_POINTER ((int32_t)0x80000005u)
#define TAVRO_E_OUTOFMEMORY ((int32_t)0x80000002u)

#define TAVRO_STATUS_OK 0u
#define TAVRO_STATUS_NOT_READY 1u
#define TAVRO_STATUS_NOT_FOUND 3u
#define TAVRO_STATUS_IN_USE 5u
#define TAVRO_STATUS_BAD_ARGUMENT 7u
#define TAVRO_STATUS_NO_MEMORY 8u
#define TAVRO_STATUS_NOT_IMPLEMENTED 10u
#define TAVRO_STATUS_COMMUNICATION_FAILED 12u
#define TAVRO_STATUS_END_OF_PAGE 15u
#define TAVRO_STATUS_CANCELLED 16u
#define TAVRO_STATUS_ADF_JAM 100u
#define TAVRO_STATUS_ADF_EMPTY 101u

/* ----------------------------------------------------------------------- */
/* Operation tables, one struct per interface, slots in order               */
/* ----------------------------------------------------------------------- */

typedef struct TavroScannerVtbl {
  /* 0 */ int32_t (*Open)(void* self, const wchar_t* deviceName, uint32_t ioType, uint32_t* handle, uint32_t* status);
  /* 1 */ int32_t (*Close)(void* self, uint32_t handle, uint32_t* status);
  /* 2 */ int32_t (*Lock)(void* self, uint32_t handle, uint16_t mode, uint32_t timeoutMs, uint32_t* status);
  /* 3 */ int32_t (*Unlock)(void* self, uint32_t handle, uint32_t* status);
  /* 4 */ int32_t (*GetLampStatus)(void* self, uint32_t handle, uint8_t* lit, uint32_t* status);
  /* 5 */ int32_t (*LampOn)(void* self, uint32_t handle, uint32_t* status);
  /* 6 */ int32_t (*StartTransfer)(void* self, uint32_t handle, uint32_t* status);
  /* 7 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  /* 8 */ int32_t (*GetBufferInfo)(void* self, uint32_t handle, const uint8_t* parameters, uint8_t* info, uint32_t infoSize, uint32_t* status);
  /* 9 */ int32_t (*Calibrate)(void* self, uint32_t handle, uint32_t* status);
  /* 10 */ int32_t (*FinishInitialization)(void* self, uint32_t handle, uint32_t* status);
  /* 11 */ int32_t (*StartScan)(void* self, uint32_t handle, const uint8_t* parameters, uint32_t* status);
  /* 12 */ int32_t (*SetGamma)(void* self, uint32_t handle, uint32_t size, const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint32_t* status);
  /* 13 */ int32_t (*ReadScanData)(void* self, uint32_t handle, uint8_t* data, uint32_t bytes, uint32_t* got, uint32_t* status);
  /* 14 */ int32_t (*EndScan)(void* self, uint32_t handle, uint32_t* status);
} TavroScannerVtbl;

/* Front-panel buttons: the button count, then one status byte per button (1:
 * pressed since the last acknowledgement), and an acknowledgement per press.
 * A status read passes at most TAVRO_BUTTON_STATUS_SIZE as its count; the
 * bundle writes no more status bytes than the count it is passed. */
#define TAVRO_BUTTON_STATUS_SIZE 100
typedef struct TavroButtonsVtbl {
  /* 0 */ int32_t (*GetCount)(void* self, uint32_t handle, uint16_t* count, uint32_t* status);
  TavroReservedSlot reserved1;
  /* 2 */ int32_t (*GetStatus)(void* self, uint32_t handle, uint8_t count, uint8_t* buttons, uint32_t* status);
  TavroReservedSlot reserved3;
  /* 4 */ int32_t (*Acknowledge)(void* self, uint32_t handle, uint32_t* status);
} TavroButtonsVtbl;

typedef struct TavroADFVtbl {
  TavroReservedSlot reserved0, reserved1;
  /* 2 */ int32_t (*Ready)(void* self, uint32_t handle, uint8_t* ready, uint32_t* status);
  /* 3 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  /* 4 */ int32_t (*SetFeedOption)(void* self, uint32_t handle, uint32_t option, uint32_t* status);
  /* 5 */ int32_t (*EndUse)(void* self, uint32_t handle, uint32_t* status);
  /* 6 */ int32_t (*PaperFeed)(void* self, uint32_t handle, uint32_t* pageLengthTenthInch, uint32_t* status);
} TavroADFVtbl;

typedef struct TavroXPAVtbl {
  /* 0 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  TavroReservedSlot reserved1;
  /* 2 */ int32_t (*XPALampOn)(void* self, uint32_t handle, uint32_t* status);
} TavroXPAVtbl;

typedef struct TavroXPA2Vtbl {
  TavroReservedSlot reserved0, reserved1, reserved2, reserved3;
  /* 4 */ int32_t (*GetXPALampStatus)(void* self, uint32_t handle, uint8_t* lit, uint32_t* status);
} TavroXPA2Vtbl;

typedef struct TavroNVRAMVtbl {
  /* 0 */ int32_t (*GetInfo)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  TavroReservedSlot reserved1;
  /* 2 */ int32_t (*Read)(void* self, uint32_t handle, uint32_t offset, uint32_t length, uint8_t* buffer, uint32_t* read, uint32_t* status);
} TavroNVRAMVtbl;

typedef struct TavroNVRAMWrapperVtbl {
  /* 0 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  /* 1 */ int32_t (*ReadItem)(void* self, uint32_t handle, uint32_t item, uint32_t* value, uint32_t* status);
} TavroNVRAMWrapperVtbl;

typedef struct TavroFrontPanelVtbl {
  /* 0 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  TavroReservedSlot reserved1, reserved2, reserved3, reserved4;
  /* 5 */ int32_t (*SetText)(void* self, uint32_t handle, uint32_t which, const wchar_t* text, uint32_t bytes, uint32_t* status);
} TavroFrontPanelVtbl;

typedef struct TavroLampTimeoutVtbl {
  /* 0 */ int32_t (*Set)(void* self, uint32_t handle, uint32_t value, uint32_t* status);
} TavroLampTimeoutVtbl;

typedef struct TavroHWMatrixVtbl {
  /* 0 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  TavroReservedSlot reserved1;
  /* 2 */ int32_t (*SetMatrix)(void* self, uint32_t handle, const double* nine, uint32_t* status);
} TavroHWMatrixVtbl;

typedef struct TavroHWPropertyVtbl {
  /* 0 */ int32_t (*GetString)(void* self, uint32_t handle, const wchar_t* key, wchar_t** value, uint32_t* status);
  /* 1 */ int32_t (*GetNumber)(void* self, uint32_t handle, const wchar_t* key, int32_t* value, uint32_t* status);
} TavroHWPropertyVtbl;

typedef struct TavroConvolutionVtbl {
  /* 0 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  /* 1 */ int32_t (*SetKernels)(void* self, uint32_t handle, const uint8_t* kernels, uint32_t size, uint32_t* status);
} TavroConvolutionVtbl;

typedef struct TavroDitherVtbl {
  /* 0 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  /* 1 */ int32_t (*SetMatrix)(void* self, uint32_t handle, const uint8_t* thresholds64, uint32_t* status);
} TavroDitherVtbl;

typedef struct TavroCompressionVtbl {
  /* 0 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  /* 1 */ int32_t (*SetType)(void* self, uint32_t handle, uint32_t type, uint32_t* status);
  /* 2 */ int32_t (*SetLongevity)(void* self, uint32_t handle, uint32_t longevity, uint32_t* status);
  /* 3 */ int32_t (*SetLevel)(void* self, uint32_t handle, uint32_t which, uint32_t level, uint32_t* status);
} TavroCompressionVtbl;

typedef struct TavroADF2Vtbl {
  TavroReservedSlot reserved0, reserved1, reserved2, reserved3, reserved4, reserved5, reserved6;
  /* 7 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  /* 8 */ int32_t (*DuplexEnabled)(void* self, uint32_t handle, uint8_t* enabled, uint32_t* status);
  TavroReservedSlot reserved9;
  /* 10 */ int32_t (*StartJob)(void* self, uint32_t handle, uint32_t* status);
  /* 11 */ int32_t (*EndJob)(void* self, uint32_t handle, uint32_t* status);
} TavroADF2Vtbl;

typedef struct TavroADFStatusVtbl {
  TavroReservedSlot reserved0[12];
  /* 12 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  TavroReservedSlot reserved13[7];
  /* 20 */ int32_t (*JamDetail)(void* self, uint32_t handle, uint32_t* code, uint32_t* status);
} TavroADFStatusVtbl;

typedef struct TavroJobReserveVtbl {
  /* 0 */ int32_t (*JobReserveHW)(void* self, uint32_t handle, uint32_t flags, uint32_t* status);
  /* 1 */ int32_t (*JobReleaseHW)(void* self, uint32_t handle, uint32_t* status);
  /* 2 */ int32_t (*GetUserReadyState)(void* self, uint32_t handle, uint32_t* state, uint32_t* status);
  /* 3 */ int32_t (*SetUserReadyToScanState)(void* self, uint32_t handle, uint32_t state, uint32_t* status);
} TavroJobReserveVtbl;

typedef struct TavroSPFVtbl {
  /* 0 */ int32_t (*GetInfo)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  /* 1 */ int32_t (*ReadData)(void* self, uint32_t handle, uint32_t size, uint8_t* buffer, uint32_t* status);
} TavroSPFVtbl;

typedef struct TavroXPATemplateVtbl {
  TavroReservedSlot reserved0[5];
  /* 5 */ int32_t (*GetHeader)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  /* 6 */ int32_t (*GetTemplate)(void* self, uint32_t handle, uint32_t index, uint8_t* record, uint32_t size, uint32_t* status);
  /* 7 */ int32_t (*GetTemplateKind)(void* self, uint32_t handle, uint32_t kind, uint8_t* record, uint32_t size, uint32_t* status);
} TavroXPATemplateVtbl;

/* IResCCD (28) and IResolution (33) share one shape. */
typedef struct TavroResolutionVtbl {
  /* 0 */ int32_t (*GetList)(void* self, uint32_t handle, uint32_t source, uint8_t* record, uint32_t size, uint32_t* status);
} TavroResolutionVtbl;

typedef struct TavroEventNotifyVtbl {
  /* 0 */ int32_t (*GetCapabilities)(void* self, uint32_t handle, uint8_t* record, uint32_t size, uint32_t* status);
  /* 1 */ int32_t (*Cancel)(void* self, uint32_t handle, uint32_t event, uint32_t* status);
  /* 2 */ int32_t (*Subscribe)(void* self, uint32_t handle, void* sink, uint32_t mask, uint32_t* status);
  /* 3 */ int32_t (*Unsubscribe)(void* self, uint32_t handle, uint32_t mask, uint32_t* status);
} TavroEventNotifyVtbl;

typedef struct TavroXPATemplateSelectVtbl {
  TavroReservedSlot reserved0[9];
  /* 9 */ int32_t (*Select)(void* self, uint32_t handle, uint32_t index, uint32_t* status);
} TavroXPATemplateSelectVtbl;

/* ----------------------------------------------------------------------- */
/* Record sizes and field offsets (all multi-byte fields big-endian)         */
/* ----------------------------------------------------------------------- */

enum TavroRecordSize {
  TAVRO_SCANNER_CAPS_SIZE = 124,
  TAVRO_ADF_CAPS_SIZE = 188,
  TAVRO_ADF2_CAPS_SIZE = 192,
  TAVRO_ADF_STATUS_CAPS_SIZE = 108,
  TAVRO_XPA_CAPS_SIZE = 116,
  TAVRO_XPA_TEMPLATE_HEADER_SIZE = 64,
  TAVRO_TEMPLATE_CAPS_SIZE = 64,
  TAVRO_NVRAM_CAPS_SIZE = 12,
  TAVRO_COMPRESSION_CAPS_SIZE = 40,
  TAVRO_FRONT_PANEL_CAPS_SIZE = 192,
  TAVRO_HW_MATRIX_CAPS_SIZE = 44,
  TAVRO_SPF_INFO_SIZE = 48,
  TAVRO_EVENT_CAPS_SIZE = 48,
  TAVRO_BUFFER_INFO_SIZE = 12,
  TAVRO_SCANNER_PARAMETERS_SIZE = 84,
  TAVRO_RESOLUTION_LIST_SIZE = 2216,
  TAVRO_RESCCD_LIST_SIZE = 524
};

/* Scanner capabilities (IScanner slot 7). */
enum TavroScannerCapsField {
  TAVRO_SC_MODEL_NUMBER = 0,      /* text, 16 bytes */
  TAVRO_SC_WARMUP_SECONDS = 16,   /* u16 */
  TAVRO_SC_OPTICAL_RES = 18,      /* u16 */
  TAVRO_SC_MAX_RES_X = 20,        /* u16 */
  TAVRO_SC_MAX_RES_Y = 22,        /* u16 */
  TAVRO_SC_MIN_RES = 24,          /* u16 */
  TAVRO_SC_MAX_WIDTH = 28,        /* u32, 1/300 inch */
  TAVRO_SC_MIN_WIDTH = 32,        /* u32 */
  TAVRO_SC_MAX_HEIGHT = 36,       /* u32 */
  TAVRO_SC_MIN_HEIGHT = 40,       /* u32 */
  TAVRO_SC_PIXEL_ORDER = 44,      /* u16 */
  TAVRO_SC_PIXEL_PACKING = 46,    /* u16 */
  TAVRO_SC_SCAN_MODES = 48,       /* u32, flags word A */
  TAVRO_SC_SCAN_OPTIONS = 52,     /* u32, flags word B */
  TAVRO_SC_GREY_CHANNELS = 56,    /* u16 */
  TAVRO_SC_PAPER_PATH = 58,       /* u16, 1 = scroll fed */
  TAVRO_SC_GAMMA_TABLE_SIZE = 60, /* u16, obsolete */
  TAVRO_SC_COLOR_DEPTHS = 62,     /* u8[8] */
  TAVRO_SC_GREY_DEPTHS = 70,      /* u8[8] */
  TAVRO_SC_GAMMA_ENTRIES = 80,    /* u32 */
  TAVRO_SC_GAMMA_MAX_VALUE = 84,  /* u32 */
  TAVRO_SC_GAMMA_BYTES = 88,      /* u16 */
  TAVRO_SC_GREY_CCD_RES = 90,     /* u16 */
  TAVRO_SC_HW_ROTATION_BYTES = 92 /* u32 */
};

/* XPA capabilities (IXPA slot 0). */
enum TavroXPACapsField {
  TAVRO_XC_HAS_XPA = 0, TAVRO_XC_MODEL_NUMBER = 1 /* text, 17 bytes */, TAVRO_XC_WARMUP_SECONDS = 18,
  TAVRO_XC_OPTICAL_RES = 20, TAVRO_XC_MAX_RES_X = 22, TAVRO_XC_MAX_RES_Y = 24, TAVRO_XC_MIN_RES = 26,
  TAVRO_XC_MAX_WIDTH = 28, TAVRO_XC_MIN_WIDTH = 32, TAVRO_XC_MAX_HEIGHT = 36, TAVRO_XC_MIN_HEIGHT = 40,
  TAVRO_XC_SCAN_MODES = 44, TAVRO_XC_SCAN_OPTIONS = 48, TAVRO_XC_GREY_CHANNELS = 52,
  TAVRO_XC_COLOR_DEPTHS = 56, TAVRO_XC_GREY_DEPTHS = 64, TAVRO_XC_GAMMA_ENTRIES = 72,
  TAVRO_XC_GAMMA_MAX_VALUE = 76, TAVRO_XC_GAMMA_BYTES = 80, TAVRO_XC_ROTATION = 82, TAVRO_XC_GREY_CCD_RES = 84
};

/* ADF capabilities (ADF interface slot 3). */
enum TavroADFCapsField {
  TAVRO_AC_HAS_ADF = 0, TAVRO_AC_MODEL_NUMBER = 1, TAVRO_AC_ADF_TYPE = 18, TAVRO_AC_DETECT_END_OF_PAGE = 20,
  TAVRO_AC_FEED_DETECTS_LENGTH = 21, TAVRO_AC_OPTIONS = 24, /* u32: 1 duplex, 4 multipage flow */
  TAVRO_AC_OPTICAL_RES = 28, TAVRO_AC_MAX_RES_X = 30, TAVRO_AC_MAX_RES_Y = 32, TAVRO_AC_MIN_RES = 34,
  TAVRO_AC_MAX_WIDTH = 36, TAVRO_AC_MIN_WIDTH = 40, TAVRO_AC_MAX_HEIGHT = 44, TAVRO_AC_MIN_HEIGHT = 48,
  TAVRO_AC_MAX_WIDTH_DUPLEX = 52, TAVRO_AC_MIN_WIDTH_DUPLEX = 56, TAVRO_AC_MAX_HEIGHT_DUPLEX = 60,
  TAVRO_AC_MIN_HEIGHT_DUPLEX = 64, TAVRO_AC_SCAN_MODES = 68, TAVRO_AC_SCAN_OPTIONS = 72,
  TAVRO_AC_GREY_CHANNELS = 76, TAVRO_AC_COLOR_DEPTHS = 78, TAVRO_AC_GREY_DEPTHS = 86,
  TAVRO_AC_GAMMA_ENTRIES = 96, TAVRO_AC_GAMMA_MAX_VALUE = 100, TAVRO_AC_GAMMA_BYTES = 104,
  TAVRO_AC_GREY_CCD_RES = 106
};

/* Second ADF capabilities (second ADF interface slot 7). */
enum TavroADF2CapsField {
  TAVRO_A2_HAS_ADF = 0, TAVRO_A2_MODEL_NUMBER = 1, TAVRO_A2_ADF_TYPE = 18, TAVRO_A2_DETECT_END_OF_PAGE = 20,
  TAVRO_A2_FEED_DETECTS_LENGTH = 21, TAVRO_A2_HW_DUPLEX = 22, TAVRO_A2_DUPLEX_TOGGLE_TYPE = 24 /* u16 */,
  TAVRO_A2_REVERSES_ORDER = 26, TAVRO_A2_OPTIONS = 28, TAVRO_A2_SCAN_MODES = 72, TAVRO_A2_SCAN_OPTIONS = 76,
  TAVRO_A2_MAX_FEEDER_CAPACITY = 112, TAVRO_A2_ROTATION = 114
};

/* XPA template header (template interface slot 5) and template records. */
enum TavroTemplateField {
  TAVRO_TH_HAS_XPA = 0, TAVRO_TH_MODEL_NUMBER = 1, TAVRO_TH_WARMUP_SECONDS = 18, TAVRO_TH_HW_DETECT = 20,
  TAVRO_TH_TEMPLATE_COUNT = 22, /* u16 */
  TAVRO_TC_MEDIA_TYPE = 0, TAVRO_TC_FLAGS = 2, /* u16, bit 4 infrared */
  TAVRO_TC_MAX_WIDTH = 4, TAVRO_TC_MIN_WIDTH = 8, TAVRO_TC_MAX_HEIGHT = 12, TAVRO_TC_MIN_HEIGHT = 16,
  TAVRO_TC_ROTATION = 20, TAVRO_TC_MIRROR = 22, TAVRO_TC_TEMPLATE_TYPE = 24
};

/* Small records. */
enum TavroSmallRecordField {
  TAVRO_NV_FLAGS = 0,          /* NVRAM capabilities u32: bit 0 scan count, bit 3 born-on date */
  TAVRO_NV_SIZE = 4,           /* u32 */
  TAVRO_SPF_SIZE = 0,          /* u32 */
  TAVRO_SPF_ENCRYPTED = 4,     /* u8 */
  TAVRO_SPF_VERSION = 8,       /* u32 */
  TAVRO_EV_APP_EVENTS = 0,     /* u32 */
  TAVRO_EV_DRIVER_EVENTS = 4,  /* u32 */
  TAVRO_HM_AVAILABLE = 0,      /* u8 */
  TAVRO_FP_HAS_PANEL = 0,      /* u8 */
  TAVRO_FP_CAPABILITIES = 4,   /* u32, bit 0 scan-to text */
  TAVRO_FP_STRINGS = 8,        /* u32 */
  TAVRO_CP_TYPES = 0, TAVRO_CP_DEFAULT_TYPE = 4, TAVRO_CP_LONGEVITY = 8, TAVRO_CP_MIN_LEVEL = 12,
  TAVRO_CP_MAX_LEVEL = 16, TAVRO_CP_OPTIONS = 20, TAVRO_CP_MAX_HW_RES = 24 /* u16 */,
  TAVRO_CP_NOT_COLOR = 28, TAVRO_CP_NOT_GREY = 32, TAVRO_CP_NOT_BW = 36,
  TAVRO_BI_WIDTH = 0, TAVRO_BI_HEIGHT = 4, TAVRO_BI_BYTES_PER_LINE = 8
};

/* The scan parameter record handed to the bundle. */
enum TavroScanParameterField {
  TAVRO_SP_PIXEL_LEFT = 0, TAVRO_SP_PIXEL_TOP = 4, TAVRO_SP_PIXEL_WIDTH = 8, TAVRO_SP_PIXEL_LENGTH = 12,
  TAVRO_SP_SCAN_MODE = 16, TAVRO_SP_SCAN_OPTIONS = 20, TAVRO_SP_BITS_PER_CHANNEL = 24 /* u8 */,
  TAVRO_SP_RES_X = 26, TAVRO_SP_RES_Y = 28, TAVRO_SP_GREY_CHANNEL = 30, TAVRO_SP_SCAN_METHOD = 32,
  TAVRO_SP_BW_THRESHOLD = 36, TAVRO_SP_FEED_EDGE = 40
};

enum TavroScanMode {
  TAVRO_MODE_COLOR = 1, TAVRO_MODE_GREYSCALE = 2, TAVRO_MODE_BW = 4, TAVRO_MODE_COLOR_S3L = 8,
  TAVRO_MODE_COLOR_S3L_RAW = 16
};
enum TavroScanOption {
  TAVRO_OPT_PREVIEW = 0x1, TAVRO_OPT_PIXEL_COORDINATES = 0x2, TAVRO_OPT_QUALITY = 0x4, TAVRO_OPT_BW_DITHER = 0x8,
  TAVRO_OPT_INFRARED = 0x10, TAVRO_OPT_DEWARP = 0x20, TAVRO_OPT_ROTATE_90 = 0x80, TAVRO_OPT_ROTATE_270 = 0x100,
  TAVRO_OPT_BW_THRESHOLD = 0x200, TAVRO_OPT_ROTATE_AUTO = 0x400,
  // In the scanner caps: the samples come display-encoded (sRGB), not as
  // linear sensor values.
  TAVRO_OPT_DISPLAY_ENCODED = 0x800
};
enum TavroGreyChannel {
  TAVRO_GREY_RED = 1, TAVRO_GREY_GREEN = 2, TAVRO_GREY_BLUE = 4, TAVRO_GREY_NTSC = 8, TAVRO_GREY_CCD = 16,
  TAVRO_GREY_CCD_EMULATION = 32
};
enum TavroScanMethod { TAVRO_METHOD_FLATBED = 0, TAVRO_METHOD_ADF = 1, TAVRO_METHOD_XPA_POSITIVE = 2, TAVRO_METHOD_XPA_NEGATIVE = 3 };

/* IResolution list (one per scan method). */
enum TavroResolutionListField {
  TAVRO_RL_USE_LEGACY = 0, TAVRO_RL_DISCRETE_COUNT = 4, TAVRO_RL_CONTINUOUS_COUNT = 6, TAVRO_RL_SCAN_METHOD = 8,
  TAVRO_RL_MAGNIFICATION = 12, TAVRO_RL_DISCRETE = 16, TAVRO_RL_CONTINUOUS = 1096, TAVRO_RL_ENTRY_SIZE = 36,
  TAVRO_RL_ENTRIES = 30,
  /* discrete entry */
  TAVRO_RD_X = 0, TAVRO_RD_MAX_X = 2, TAVRO_RD_Y = 4, TAVRO_RD_MAX_Y = 6, TAVRO_RD_MULTIPLIER = 8,
  TAVRO_RD_CCD = 10, TAVRO_RD_NATIVE = 11, TAVRO_RD_MODES = 12, TAVRO_RD_DEPTHS = 16,
  /* continuous entry */
  TAVRO_RC_MIN_X = 0, TAVRO_RC_MAX_X = 2, TAVRO_RC_MIN_Y = 4, TAVRO_RC_MAX_Y = 6, TAVRO_RC_CCD = 8,
  TAVRO_RC_SQUARE = 9, TAVRO_RC_NATIVE = 10, TAVRO_RC_MODES = 12, TAVRO_RC_DEPTHS = 16
};

/* IResCCD list (one per scan method). */
enum TavroResCCDListField {
  TAVRO_CL_DISCRETE_COUNT = 0, TAVRO_CL_CONTINUOUS_COUNT = 2, TAVRO_CL_DISCRETE = 4, TAVRO_CL_DISCRETE_SIZE = 6,
  TAVRO_CL_CONTINUOUS = 184, TAVRO_CL_CONTINUOUS_SIZE = 10, TAVRO_CL_MAGNIFICATION = 484, TAVRO_CL_ENTRIES = 30
};

/* ----------------------------------------------------------------------- */
/* Big-endian accessors (offsets are the caller's to keep inside the record) */
/* ----------------------------------------------------------------------- */

static inline uint8_t tavro_get_u8(const uint8_t* rec, size_t off) { return rec[off]; }
static inline uint16_t tavro_get_u16(const uint8_t* rec, size_t off) {
  return (uint16_t)(((uint16_t)rec[off] << 8) | (uint16_t)rec[off + 1]);
}
static inline uint32_t tavro_get_u32(const uint8_t* rec, size_t off) {
  return ((uint32_t)rec[off] << 24) | ((uint32_t)rec[off + 1] << 16) | ((uint32_t)rec[off + 2] << 8) |
         (uint32_t)rec[off + 3];
}
static inline int16_t tavro_get_s16(const uint8_t* rec, size_t off) { return (int16_t)tavro_get_u16(rec, off); }
static inline void tavro_put_u8(uint8_t* rec, size_t off, uint8_t v) { rec[off] = v; }
static inline void tavro_put_u16(uint8_t* rec, size_t off, uint16_t v) {
  rec[off] = (uint8_t)(v >> 8);
  rec[off + 1] = (uint8_t)v;
}
static inline void tavro_put_u32(uint8_t* rec, size_t off, uint32_t v) {
  rec[off] = (uint8_t)(v >> 24);
  rec[off + 1] = (uint8_t)(v >> 16);
  rec[off + 2] = (uint8_t)(v >> 8);
  rec[off + 3] = (uint8_t)v;
}
/* Copies a zero-terminated text into a fixed field of `width` bytes, cut to
 * width - 1 characters, the rest of the field zeroed. */
static inline void tavro_put_text(uint8_t* rec, size_t off, size_t width, const char* text) {
  size_t i = 0;
  for (; text && text[i] && i + 1 < width; ++i) rec[off + i] = (uint8_t)text[i];
  for (; i < width; ++i) rec[off + i] = 0;
}

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(void*) == sizeof(intptr_t), "table entries are pointer-sized");
static_assert(sizeof(TavroInterfaceTable) == TAVRO_TABLE_ENTRIES * sizeof(void*));
static_assert(sizeof(TavroDeviceID) == TAVRO_DEVICEID_SIZE);
static_assert(sizeof(wchar_t) == 4, "wide characters are 32-bit");
static_assert(sizeof(TavroScannerVtbl) == 15 * sizeof(void*));
static_assert(sizeof(TavroButtonsVtbl) == 5 * sizeof(void*));
static_assert(sizeof(TavroADFStatusVtbl) == 21 * sizeof(void*));
static_assert(sizeof(TavroXPATemplateSelectVtbl) == 10 * sizeof(void*));
static_assert(sizeof(TavroADF2Vtbl) == 12 * sizeof(void*));
#endif

#endif /* VARNIX_DEVICE_ABI_TAVROBUNDLE_H */
