// Records, enumerations and result codes of the scan-device interface.
//
// The in-memory records (_GEOM_CONTROL, _SCAN_PROPS_*, _IMAGE_TYPE, ...) are
// exchanged between the engine and the device model. The records a device
// bundle fills or takes travel as big-endian byte buffers (TavroBundle.h);
// the byte-record types at the end of this file give each such buffer a
// type of its own, so the log dumps can be overloaded on them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VarnixExpress/foundation/WinTypes.h"
#include "device/abi/TavroBundle.h"

// ---- result codes -----------------------------------------------------------

constexpr HRESULT KESTA_S_WAITING = 0x00040001;
constexpr HRESULT KESTA_E_OUTOFMEMORY = static_cast<HRESULT>(0x80000002u);
constexpr HRESULT KESTA_E_INVALIDARG = static_cast<HRESULT>(0x80000003u);
constexpr HRESULT KESTA_E_POINTER = static_cast<HRESULT>(0x80000005u);
constexpr HRESULT KESTA_E_FAIL = static_cast<HRESULT>(0x80000008u);
constexpr HRESULT KESTA_E_PROGRAMMER = static_cast<HRESULT>(0x80040001u);
constexpr HRESULT KESTA_E_NOT_IMPLEMENTED = static_cast<HRESULT>(0x80040002u);
constexpr HRESULT KESTA_E_SCANNER_NOT_FOUND = static_cast<HRESULT>(0x80040003u);
constexpr HRESULT KESTA_E_SCANNER_HOME_FAILED = static_cast<HRESULT>(0x80040004u);
constexpr HRESULT KESTA_E_CALIBRATION_FAILED = static_cast<HRESULT>(0x80040005u);
constexpr HRESULT KESTA_E_SCANNER_IN_USE = static_cast<HRESULT>(0x80040006u);
constexpr HRESULT KESTA_E_SCANNER_COMMUNICATION_FAILED = static_cast<HRESULT>(0x80040007u);
constexpr HRESULT KESTA_E_INVALID_SCANNER_TOOLKIT = static_cast<HRESULT>(0x80040008u);
constexpr HRESULT KESTA_E_CANCEL_PRESSED = static_cast<HRESULT>(0x80040009u);
constexpr HRESULT KESTA_E_ADF_JAMMED = static_cast<HRESULT>(0x8004000Au);
constexpr HRESULT KESTA_E_LAMP_FAILED = static_cast<HRESULT>(0x8004000Bu);
constexpr HRESULT KESTA_E_UNKNOWN = static_cast<HRESULT>(0x8004000Du);
constexpr HRESULT KESTA_E_ADF_HATCH_OPEN = static_cast<HRESULT>(0x8004000Eu);
constexpr HRESULT KESTA_E_ADF_EMPTY = static_cast<HRESULT>(0x8004000Fu);
constexpr HRESULT KESTA_E_APF_JAMMED = static_cast<HRESULT>(0x80040010u);
constexpr HRESULT KESTA_E_APF_GENERAL_ERROR = static_cast<HRESULT>(0x80040011u);
constexpr HRESULT KESTA_E_NEEDS_PAPER = static_cast<HRESULT>(0x80040012u);
constexpr HRESULT KESTA_E_NETWORK_SCANNER_IN_USE = static_cast<HRESULT>(0x80040013u);
constexpr HRESULT KESTA_E_ADF_DUPLEX_PAGE_TOO_LONG = static_cast<HRESULT>(0x80040014u);
constexpr HRESULT KESTA_E_ADF_PICK_FAILED = static_cast<HRESULT>(0x80040015u);
constexpr HRESULT KESTA_E_ADF_JAMMED_INPUT_TRAY = static_cast<HRESULT>(0x80040016u);
constexpr HRESULT KESTA_E_ADF_JAMMED_OUTPUT_TRAY = static_cast<HRESULT>(0x80040017u);
constexpr HRESULT KESTA_E_ADF_JAMMED_CLEANOUT = static_cast<HRESULT>(0x80040018u);
constexpr HRESULT KESTA_E_XPA_ALIGN_FAILED = static_cast<HRESULT>(0x80040019u);
constexpr HRESULT KESTA_E_BACKING_NOT_REMOVED = static_cast<HRESULT>(0x8004001Au);
constexpr HRESULT KESTA_E_BOD_FAILURE = static_cast<HRESULT>(0x8004001Bu);
constexpr HRESULT KESTA_E_CCI_TAVRO = static_cast<HRESULT>(0x8004001Cu);
constexpr HRESULT KESTA_E_INVALID_SCAN_DATA = static_cast<HRESULT>(0x8004001Du);
constexpr HRESULT KESTA_E_RESERVE_FAILED = static_cast<HRESULT>(0x8004001Eu);
constexpr HRESULT KESTA_E_DEVICE_ABORT = static_cast<HRESULT>(0x8004001Fu);
constexpr HRESULT KESTA_E_SCANNER_NOT_FOUND_REDISCOVERY = static_cast<HRESULT>(0x80040028u);
constexpr HRESULT KESTA_E_SCONF_REJECTED = static_cast<HRESULT>(0x80040032u);
constexpr HRESULT KESTA_E_SCONF_REDISCOVERY_BADNAME = static_cast<HRESULT>(0x80040033u);
constexpr HRESULT KESTA_E_SCONF_SCL_ERROR = static_cast<HRESULT>(0x80040034u);
constexpr HRESULT KESTA_E_SCONF_FIREWALL = static_cast<HRESULT>(0x80040035u);

// ---- enumerations (32-bit) --------------------------------------------------

enum COMPRESSION_TYPE : int32_t { COMPRESS_NONE = 1, COMPRESS_JPG = 2, COMPRESS_YCC = 4 };
enum COMPRESSION_LONGEVITY : int32_t { COMPRESS_WIRE_ONLY = 1, COMPRESS_PASSTHRU = 2 };
enum CURRENT_LAMP : int32_t { LAMP_NONE = 0, LAMP_FLATBED = 1, LAMP_XPA = 2 };
enum LAMP_STATE : int32_t { LAMP_STATE_0 = 0, LAMP_STATE_1 = 1, LAMP_STATE_2 = 2 };
using ADFTYPE = int32_t;  // the ADF capability word; bit 0: pages cannot be fed back for a rescan
enum SCANNER_TYPE : int32_t { SCANNER_FLATBED = 0, SCANNER_SCROLL_FED = 1 };
enum NETWORK_STATES : int32_t {
  NETWORK_SCAN_READY = 1,
  NETWORK_SCAN_WAITING = 2,
  NETWORK_CANCEL = 3,
  NETWORK_ERROR = 4
};
enum HIGH_RES_FILTER : int32_t { HIGH_RES_FILTER_NONE = 0, HIGH_RES_FILTER_2CCD = 1, HIGH_RES_FILTER_4CCD = 2 };

static_assert(sizeof(COMPRESSION_TYPE) == 4 && sizeof(CURRENT_LAMP) == 4 && sizeof(NETWORK_STATES) == 4);

// ---- records exchanged through the device interface ------------------------

struct _SCAN_PROPS {
  BYTE lowResPreview;
  BYTE useXPA;
  BYTE useADF;
  BYTE photoNegative;
  BYTE deepPixel;
};

struct _SCAN_PROPS_2 {
  BYTE lowResPreview;
  BYTE useXPA;
  BYTE useADF;
  BYTE photoNegative;
  BYTE deepPixel;
  BYTE duplex;
};

struct _SCAN_PROPS_3 {
  BYTE lowResPreview;
  BYTE useXPA;
  BYTE useADF;
  BYTE photoNegative;
  BYTE deepPixel;
  BYTE duplex;
  BYTE pad;
  WORD XPATemplate;
};

struct _SCAN_PROPS_4 {
  BYTE lowResPreview;
  BYTE useXPA;
  BYTE useADF;
  BYTE photoNegative;
  BYTE deepPixel;
  BYTE duplex;
  WORD XPATemplate;
  WORD XPATemplateType;
  BYTE useHW_DS;
  BYTE use6Color;
  BYTE useGreySensor;
};

// Colour channels: 0 RGB, 2/3/4 grey from red/green/blue, 5 GREY, 6 RGBi,
// 7 GREYi ("i" adds the infrared channel).
struct _IMAGE_TYPE {
  int32_t colorChannel;
  int32_t bitsPerChannel;
  int32_t ditherThreshold;
};

constexpr int kResListSlots = 25;

// Origins and extents in 1/300 inch, width and height in pixels, resolutions
// in dpi. The two resolution lists are parallel: entry i of both is one pair.
struct _GEOM_CONTROL {
  LONG originX;
  LONG originY;
  LONG extentX;
  LONG extentY;
  LONG maxExtentX;
  LONG maxExtentY;
  LONG width;
  LONG height;
  LONG resX;
  LONG resY;
  LONG minResX;
  LONG maxResX;
  LONG minResY;
  LONG maxResY;
  BYTE mirrorX;
  LONG xResListSize;
  LONG xResList[kResListSlots];
  LONG yResListSize;
  LONG yResList[kResListSlots];
  BYTE canScaleAboveOptical;
};

struct DISCRETE_RESOLUTION {
  WORD x;
  WORD y;
  BYTE ccdCount;  // 2: a resolution the engine reaches by scaling
};

struct _TAVRO_ERROR_INFO {
  int32_t bInitialized;
  int32_t hr;
  uint32_t dwErrorCode;
};
static_assert(sizeof(_TAVRO_ERROR_INFO) == 12);

// The scan parameter record handed to the device bundle. It travels as
// TAVRO_SCANNER_PARAMETERS_SIZE big-endian bytes (ToBytes / FromBytes).
struct SCANNER_PARAMETERS {
  DWORD PixelLeft = 0;
  DWORD PixelTop = 0;
  DWORD PixelWidth = 0;
  DWORD PixelLength = 0;
  DWORD ScanMode = 0;     // TavroScanMode bits
  DWORD ScanOptions = 0;  // TavroScanOption bits
  BYTE BitsPerChannel = 0;
  WORD XResolution = 0;
  WORD YResolution = 0;
  WORD GreyChannel = 0;  // TavroGreyChannel bits
  WORD ScanMethod = 0;   // TavroScanMethod
  DWORD BWThreshold = 0;
  DWORD FeedEdge = 0;  // 0 top (default), 1 left, 2 bottom, 3 right

  void ToBytes(uint8_t out[TAVRO_SCANNER_PARAMETERS_SIZE]) const;
  static SCANNER_PARAMETERS FromBytes(const uint8_t in[TAVRO_SCANNER_PARAMETERS_SIZE]);
};

// ---- byte records of the device bundles ------------------------------------

template <std::size_t N>
struct TavroBytes {
  static constexpr std::size_t kSize = N;
  uint8_t bytes[N];
};

struct BUFFER_INFO : TavroBytes<TAVRO_BUFFER_INFO_SIZE> {};
struct SPF_CAPABILITIES : TavroBytes<TAVRO_SPF_INFO_SIZE> {};
struct EVENT_CAPABILITIES : TavroBytes<TAVRO_EVENT_CAPS_SIZE> {};
struct SCANNER_CAPABILITIES : TavroBytes<TAVRO_SCANNER_CAPS_SIZE> {};
struct ADF_INTRAY_CAPABILITIES : TavroBytes<128> {};
struct XPA_CAPABILITIES : TavroBytes<TAVRO_XPA_CAPS_SIZE> {};
struct XPA3_CAPABILITIES : TavroBytes<TAVRO_XPA_TEMPLATE_HEADER_SIZE> {};
struct TEMPLATE_CAPABILITIES : TavroBytes<TAVRO_TEMPLATE_CAPS_SIZE> {};
struct MEDIA_CAPABILITIES : TavroBytes<52> {};
struct SENSOR_CAPABILITIES : TavroBytes<50> {};  // count, 16 locations, 16 feature words
struct COMPRESSION_CAPABILITIES : TavroBytes<TAVRO_COMPRESSION_CAPS_SIZE> {};
struct COLORDROPOUT_CAPABILITIES : TavroBytes<24> {};
struct IMPRINTER_CAPABILITIES : TavroBytes<24> {};
struct IMPRINTER_PARAMETERS : TavroBytes<20> {};
struct CONTROL_PANEL_CAPABILITIES : TavroBytes<TAVRO_FRONT_PANEL_CAPS_SIZE> {};
struct STRINGTABLE_CAPABILITIES : TavroBytes<8> {};
struct ADF_CAPABILITIES : TavroBytes<TAVRO_ADF_CAPS_SIZE> {};
struct ADF2_CAPABILITIES : TavroBytes<TAVRO_ADF2_CAPS_SIZE> {};
struct ADF3_CAPABILITIES : TavroBytes<TAVRO_ADF2_CAPS_SIZE> {};
struct ADF4_CAPABILITIES : TavroBytes<64> {};
struct RESCCD_CAPABILITIES : TavroBytes<TAVRO_RESCCD_LIST_SIZE> {};
struct RES_CAPABILITIES : TavroBytes<TAVRO_RESOLUTION_LIST_SIZE> {};

static_assert(sizeof(SCANNER_CAPABILITIES) == 124 && sizeof(RES_CAPABILITIES) == 2216 &&
              sizeof(RESCCD_CAPABILITIES) == 524);
