// The device-model base: implements the scan-device interface once over the
// device bundle's interfaces and the model's calibration set. Each scanner
// model derives from CKesta, overrides what its hardware does differently
// and supplies loadScanAttrib().
//
// Internal steps call each other through the virtual slots, so a model's
// override takes effect inside the base sequences too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/abi/TavroBundle.h"
#include "device/access/ScanDevInfo.h"
#include "device/access/TavroConnect.h"
#include "device/kesta/IKesta.h"
#include "device/kesta/KestaTypes.h"

// These classes appear in this header only behind pointers, so their definitions stay out of it.
// ScanThreadMac sits in a unique_ptr, which needs the full type wherever the pointed-to object is
// deleted, so the destructor body belongs in a source file that includes its definition.
class CKestaLog;
class CScanAttrib;
class CZQSWBornOnDate;
class INVRAMItemAccess;
class ScanThreadMac;

// Converts a wide (32-bit) text to the UTF-16 code units the front panel
// takes, with a terminating zero; characters above U+FFFF become surrogate
// pairs and invalid code points U+FFFD.
std::u16string KestaToUTF16(const wchar_t* text);

// The class stays abstract because of loadScanAttrib(), so only a model can be instantiated. It
// keeps everything one open device needs in plain members: interface pointers, raw capability
// records, the calibration set and the state of the running scan. The IKesta slots are public and
// may be overridden one at a time, while the fields are protected and shared directly with the
// models.
class CKesta : public IKesta {
 public:
  // In milliseconds, so 30000 is 30 seconds. It is the same unit as the timeoutMs argument of
  // CTavroLock.
  static constexpr DWORD kLockTimeoutMs = 30000;

  // The byte records and m_hwMatrix have no initialiser in the class, unlike the pointers and
  // flags. They hold indeterminate bytes until code writes them, so a new array member has to be
  // filled explicitly before anything reads it.
  CKesta();
  // Being virtual, it lets a model be deleted through a CKesta pointer. By the time it runs, the
  // model's own part is already gone, so a virtual call made from here reaches the CKesta version
  // and not the model's override.
  virtual ~CKesta();
  // A copy would hold the same raw interface and calibration pointers as the original, and the
  // scan thread's unique_ptr cannot be copied at all.
  CKesta(const CKesta&) = delete;
  CKesta& operator=(const CKesta&) = delete;

  // ---- IKesta, in slot order ------------------------------------------------
  HRESULT getADFCanDetectEndOfPage(BYTE*) override;
  // With override, a signature that drifts from IKesta stops the build instead of quietly adding a
  // second, unrelated virtual function. The slot position comes from IKesta, so reordering the
  // lines here does not move a slot.
  HRESULT getXPARotation(LONG*) override;
  HRESULT getCompressionType(COMPRESSION_TYPE*) override;
  HRESULT getExclusionAreas(DWORD*, _EXCLUSION_AREAS**) override;
  HRESULT setLCDScanToString(wchar_t*) override;
  HRESULT setLampTimeout(LAMP_STATE) override;
  HRESULT getADFType(ADFTYPE*) override;
  HRESULT setCompressionType(COMPRESSION_TYPE) override;
  HRESULT getCompressionTypesAvailable(COMPRESSION_TYPE*) override;
  HRESULT getFlatbedCoeffs(_COLOR_COEFFS*) override;
  HRESULT getDarkTuningCoeffs(_DARK_TUNING_COEFFS*) override;
  HRESULT getDefaults(_DEFAULTS*) override;
  HRESULT getSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS*) override;
  HRESULT getNeg6x3Matrix(double*) override;
  HRESULT getNeg3x3Matrix(double*) override;
  HRESULT getPrintMatrix(double*) override;
  HRESULT getADFMatrix(double*) override;
  HRESULT getSlideMatrix(double*) override;
  HRESULT getKchromeSlideCoeffs(_COLOR_COEFFS*) override;
  HRESULT getSlideCoeffs(_COLOR_COEFFS*) override;
  HRESULT getNegCoeffs(_COLOR_COEFFS*) override;
  HRESULT getGammaBytesPerEntry(DWORD*) override;
  HRESULT getGammaMaxEntryValue(DWORD*) override;
  HRESULT getGammaEntriesPerChannel(DWORD*) override;
  HRESULT setGammaTable(DWORD, BYTE*, BYTE*, BYTE*) override;
  HRESULT needsGammaTable(BYTE*) override;
  HRESULT maxOpticalResolution(DWORD*) override;
  HRESULT maxPixelDepth(BYTE, BYTE, DWORD*) override;
  HRESULT scannerHasColor(BYTE*) override;
  HRESULT adfAbortStack() override;
  HRESULT lampOn(BYTE) override;
  HRESULT getLampStatus(BYTE*, BYTE) override;
  HRESULT adfReady(BYTE*) override;
  HRESULT adfAvailable(BYTE*) override;
  HRESULT xpaReady(BYTE*) override;
  HRESULT maxExtentX(BYTE, BYTE, LONG*) override;
  HRESULT maxExtentY(BYTE, BYTE, LONG*) override;
  HRESULT minResolution(BYTE, BYTE, LONG*) override;
  HRESULT maxResolutionX(BYTE, BYTE, LONG*) override;
  HRESULT maxResolutionY(BYTE, BYTE, LONG*) override;
  HRESULT getScanCount(DWORD*) override;
  HRESULT getBornOnDate(DWORD*) override;
  HRESULT initImtyp(_IMAGE_TYPE*) override;
  HRESULT initGeom(_GEOM_CONTROL*, BYTE, BYTE*, BYTE*) override;
  HRESULT getGeomControl(_GEOM_CONTROL*) override;
  HRESULT initDriver(_GUID, wchar_t*, WORD, wchar_t*) override;
  HRESULT closeDriver() override;
  HRESULT firstScanInit(_SCAN_PROPS*) override;
  HRESULT secondScanInit(DWORD*, DWORD*) override;
  HRESULT finalScanInit() override;
  HRESULT scanTerm() override;
  HRESULT scan(SHORT, BYTE*, DWORD, DWORD*, DWORD) override;
  HRESULT getSpecialMaxPixProcessing(BYTE*) override;
  HRESULT getPrintMatrixMaxPix(double*) override;
  HRESULT getADFMatrixMaxPix(double*) override;
  HRESULT getSharpSmoothCoeffsMaxPix(_SHARP_SMOOTH_COEFFS*) override;
  HRESULT getFlatbedCoeffsMaxPix(_COLOR_COEFFS*) override;
  HRESULT getRescanCapable(BYTE*) override;
  HRESULT getScannerPageFedFromADF(BYTE*) override;
  HRESULT getScannerLocked(BYTE*) override;
  HRESULT unlockScanner() override;
  HRESULT getScannerType(SCANNER_TYPE*) override;
  HRESULT getDarkTuningCoeffs2(_DARK_TUNING_COEFFS_2*) override;
  HRESULT getADFCoeffs(_COLOR_COEFFS*) override;
  HRESULT initHWSharpening(BYTE*) override;
  HRESULT getGrayMatrixCoeffs(_GRAY_MATRIX_COEFFS*) override;
  HRESULT HWMatrixAvail(BYTE*) override;
  HRESULT initHWMatrix(double*) override;
  HRESULT getSlideDefaultSelection(_SELECTION_AREA*) override;
  HRESULT getNegDefaultSelection(_SELECTION_AREA*) override;
  HRESULT getFirmwareVersion(wchar_t**) override;
  HRESULT getNetworkState(NETWORK_STATES*) override;
  HRESULT putNetworkState(NETWORK_STATES) override;
  HRESULT getDuplexAvailable(BYTE*) override;
  HRESULT getDuplexEnabled(BYTE*) override;
  HRESULT getADFRotation(LONG*) override;
  HRESULT initGeom2(_GEOM_CONTROL*, BYTE, BYTE*, HIGH_RES_FILTER*) override;
  HRESULT getRescanCapable2(BYTE*, BYTE) override;
  HRESULT getSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2*) override;
  HRESULT getDeEchoFilter(BYTE*) override;
  HRESULT firstScanInit2(_SCAN_PROPS_2*) override;
  HRESULT getDuplexSWControlAvailable(BYTE*) override;
  HRESULT getSlideSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS*) override;
  HRESULT getSlideSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2*) override;
  HRESULT getNegSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS*) override;
  HRESULT getNegSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2*) override;
  HRESULT getSoftenCenterCoeffs(_SOFTEN_CENTER_COEFFS*) override;
  HRESULT getFlatbedDestreakCoeffs(DWORD*, _DESTREAK_COEFFS**) override;
  HRESULT getSlideDestreakCoeffs(DWORD*, _DESTREAK_COEFFS**) override;
  HRESULT getNegDestreakCoeffs(DWORD*, _DESTREAK_COEFFS**) override;
  HRESULT maxExtentX2(BYTE, WORD, BYTE, LONG*) override;
  HRESULT maxExtentY2(BYTE, WORD, BYTE, LONG*) override;
  HRESULT getXPARotation2(WORD, LONG*) override;
  HRESULT getFlatbedDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**) override;
  HRESULT getSlideDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**) override;
  HRESULT getNegDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**) override;
  HRESULT getScannerModelNumber(wchar_t**) override;
  HRESULT getXPAModelNumber(wchar_t**) override;
  HRESULT getLargeFormatDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**) override;
  HRESULT firstScanInit3(_SCAN_PROPS_3*) override;
  HRESULT getXPAMirror(WORD, BYTE*) override;
  HRESULT getNegCoeffs2(_COLOR_COEFFS_FIX*) override;
  HRESULT getSlideCoeffs2(_COLOR_COEFFS_FIX*) override;
  HRESULT getKchromeSlideCoeffs2(_COLOR_COEFFS_FIX*) override;
  HRESULT getFlatbedCoeffs2(_COLOR_COEFFS_FIX*) override;
  HRESULT getADFCoeffs2(_COLOR_COEFFS_FIX*) override;
  HRESULT getFlatbedCoeffsMaxPix2(_COLOR_COEFFS_FIX*) override;
  HRESULT getPrintDarkValuesFix(_DARK_VALUES_FIX*) override;
  HRESULT getSlideDarkValuesFix(_DARK_VALUES_FIX*) override;
  HRESULT getNegDarkValuesFix(_DARK_VALUES_FIX*) override;
  HRESULT firstScanInit4(_SCAN_PROPS_4*) override;
  HRESULT getPrintLogMatrix(double*) override;
  HRESULT getS3LPrintLogMatrix(double*) override;
  HRESULT getSlideLogMatrix(double*) override;
  HRESULT get6ColorCapable(BYTE*) override;
  HRESULT getHWDSCapable(BYTE*) override;
  HRESULT getDisplayEncoded(BYTE*) override;
  HRESULT getEnhancedDefaults(_ENHANCED_DEFAULTS*) override;
  HRESULT getKchromeSlideMatrix(double*) override;
  HRESULT getKchromeSlideLogMatrix(double*) override;
  HRESULT getS3LSlideMatrix(double*) override;
  HRESULT getS3LSlideLogMatrix(double*) override;
  HRESULT getS3LKchromeSlideMatrix(double*) override;
  HRESULT getS3LKchromeSlideLogMatrix(double*) override;
  HRESULT getS3LPrintMatrix(double*) override;
  HRESULT getS3LNeg3x3Matrix(double*) override;
  HRESULT getS3LNeg3x6Matrix(double*) override;
  HRESULT getS3LNegCoeffs(_COLOR_COEFFS_FIX*) override;
  HRESULT getS3LSlideCoeffs(_COLOR_COEFFS_FIX*) override;
  HRESULT getS3LKchromeSlideCoeffs(_COLOR_COEFFS_FIX*) override;
  HRESULT getS3LFlatbedCoeffs(_COLOR_COEFFS_FIX*) override;
  HRESULT getHWSlideDustnscratchCoeffs(DWORD*, _HW_DUSTNSCRATCH_COEFFS**) override;
  HRESULT getHWNegDustnscratchCoeffs(DWORD*, _HW_DUSTNSCRATCH_COEFFS**) override;
  HRESULT getHWLargeFormatDustnscratchCoeffs(DWORD*, _HW_DUSTNSCRATCH_COEFFS**) override;
  HRESULT getDCF(BYTE*, DWORD*) override;
  HRESULT getNegOECFCoeffs(double*) override;
  HRESULT getS3LNegOECFCoeffs(double*) override;
  HRESULT getKodachromeAvail(BYTE*) override;
  HRESULT cancelScan() override;
  HRESULT scan2(SHORT, BYTE*, DWORD, DWORD*, DWORD, DWORD) override;
  HRESULT getNotificationEvents(LONG*, LONG*) override;
  HRESULT subscribeDriverEvents(LONG, void*) override;
  HRESULT unsubscribeDriverEvents(LONG) override;
  HRESULT getTavroErrorInfo(_TAVRO_ERROR_INFO*) override;
  HRESULT initDriver2(_SCAN_DEV_INFO*) override;
  HRESULT getBWThresholdDefaults(_BW_THRESHOLD_DEFAULTS*) override;
  HRESULT getPreviewResolutions(_PREVIEW_RESOLUTIONS*) override;
  // References are not counted: both calls return 1 and change nothing. Release() therefore never
  // destroys the object, and its lifetime rests with the code that created it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  // ---- CKesta's own slots -----------------------------------------------------
  virtual HRESULT setupScanParam();
  // This step supplies m_pScanAttrib. If it leaves the pointer null, CalibrationReady() stays
  // false and the calibration accessors refuse with KESTA_E_PROGRAMMER, even when the rest of the
  // initialisation went through.
  virtual HRESULT loadScanAttrib() = 0;
  // It takes a call result together with the device status, the same two types that CTavroLock
  // offers as Result() and Status(). A model can override it to translate codes of its own.
  virtual HRESULT mapTavroError(LONG hr, DWORD status);
  // The return value is an HRESULT and not the level. The number itself is kept in
  // m_compressionLevel and read through CompressionLevel().
  virtual HRESULT getCompressionLevel();
  virtual HRESULT setDitherMatrix();
  virtual HRESULT setConvolutionMatrix();
  virtual HRESULT setRGBMatrix();
  virtual HRESULT setADFOptions();
  // Creation goes through a virtual slot, so a model or a test can supply a different interface
  // object. The object comes back through the last argument, and the return value carries only
  // success or failure.
  virtual HRESULT CreateScannerInterface(_GUID clsid, wchar_t* interfacePath, TavroInterface** scanner);
  virtual HRESULT PopulateResLists(_GEOM_CONTROL*);
  virtual int GetResInfo(_GEOM_CONTROL*, DISCRETE_RESOLUTION*);

  // Read access for models and tests.
  CScanAttrib* ScanAttrib() const { return m_pScanAttrib; }
  CKestaLog* Log() const { return m_pLog; }
  bool DriverInitialised() const { return m_bDriverInitialized != 0; }
  CURRENT_LAMP CurrentLamp() const { return m_currentLamp; }
  DWORD LampOnTime() const { return m_lampOnTime; }
  bool Reserved() const { return m_bReserved != 0; }
  // The pointer is borrowed, since m_scanThread keeps the ownership. It is null while no reader
  // task exists and dangles once the task object is replaced or destroyed, so callers should not
  // store it.
  ScanThreadMac* ScanThread() const { return m_scanThread.get(); }
  DWORD CompressionLevel() const { return m_compressionLevel; }

  // The clock of the warm-up wait: the tick count (1/60 s) and the sleep
  // between looks at it. Tests put in a clock of their own.
  void SetWarmupClock(std::function<DWORD()> ticks, std::function<void(DWORD ms)> sleep);

 protected:
  // The interface objects of the bundle (null when the device lacks one).
  TavroInterface* m_pIScanner = nullptr;
  // These are plain pointers with no clean-up of their own. They are usable only while
  // m_connection keeps the bundle open, so they have to be cleared no later than the connection is
  // dropped. Optional hardware leaves its pointer null, which makes a null test necessary before
  // each use.
  TavroInterface* m_pADF = nullptr;
  TavroInterface* m_pADFStatus = nullptr;
  TavroInterface* m_pIXPA = nullptr;
  TavroInterface* m_pIXPA2 = nullptr;
  TavroInterface* m_pXPATemplate = nullptr;
  TavroInterface* m_pINVRAMWrapper = nullptr;
  TavroInterface* m_pCompression = nullptr;
  TavroInterface* m_pLampTimeout = nullptr;
  TavroInterface* m_pFrontPanel = nullptr;
  TavroInterface* m_pIHWProperty = nullptr;
  TavroInterface* m_pADF2 = nullptr;
  TavroInterface* m_pHWMatrix = nullptr;
  TavroInterface* m_pReserveIntf = nullptr;
  TavroInterface* m_pISPF = nullptr;
  TavroInterface* m_pIResCCD = nullptr;
  TavroInterface* m_pXPATemplateSelect = nullptr;
  TavroInterface* m_pIEventNotify = nullptr;
  TavroInterface* m_pIResolution = nullptr;

  // Capability records as the bundle delivers them (big-endian bytes).
  uint8_t m_scannerCaps[TAVRO_SCANNER_CAPS_SIZE];
  // Multi-byte fields have to be put together from their bytes and not read through a WORD or
  // DWORD pointer. For example, the bytes 01 2C mean 300, but a little-endian host reading them as
  // one WORD would get 0x2C01, or 11265.
  uint8_t m_adfCaps[TAVRO_ADF_CAPS_SIZE];
  uint8_t m_adf2Caps[TAVRO_ADF2_CAPS_SIZE];
  uint8_t m_adfStatusCaps[TAVRO_ADF_STATUS_CAPS_SIZE];
  uint8_t m_xpaCaps[TAVRO_XPA_CAPS_SIZE];
  uint8_t m_templateHeader[TAVRO_XPA_TEMPLATE_HEADER_SIZE];
  // Pointer and count belong together: null goes with a count of 0. Code that replaces the block
  // has to update both, or an index that passes the count test would reach outside the memory.
  uint8_t* m_templates = nullptr;  // m_templateCount records of TAVRO_TEMPLATE_CAPS_SIZE bytes
  WORD m_templateCount = 0;
  uint8_t m_nvramCaps[TAVRO_NVRAM_CAPS_SIZE];
  uint8_t m_compressionCaps[TAVRO_COMPRESSION_CAPS_SIZE];
  uint8_t m_frontPanelCaps[TAVRO_FRONT_PANEL_CAPS_SIZE];
  uint8_t m_hwMatrixCaps[TAVRO_HW_MATRIX_CAPS_SIZE];
  uint8_t m_spfInfo[TAVRO_SPF_INFO_SIZE];
  uint8_t m_eventCaps[TAVRO_EVENT_CAPS_SIZE];

  SCANNER_PARAMETERS m_scanParams;
  uint8_t m_bufferInfo[TAVRO_BUFFER_INFO_SIZE];
  DWORD m_ioType = 0;  // 1 USB, 5 and 8 network

  // Both tables have four rows, as many as SourceOf() has results (0 to 3). The rows lie back to
  // back, so an index of 4 would run into whatever follows the table without any error being
  // raised.
  uint8_t m_resCCD[4][TAVRO_RESCCD_LIST_SIZE];
  uint8_t m_resolution[4][TAVRO_RESOLUTION_LIST_SIZE];

  DWORD m_handle = 0;
  DWORD m_dwErrorCode = 0;

  // This flag gates the calibration accessors together with m_pScanAttrib. Both are tested, so a
  // calibration set that is already loaded cannot be read while the flag is still zero. Any
  // non-zero value counts as initialised.
  BYTE m_bDriverInitialized = 0;
  BYTE m_bScanInProgress = 0;
  BYTE m_bLocked = 0;
  BYTE m_bADFJobStarted = 0;
  BYTE m_bCalibrated = 0;
  BYTE m_bPageFed = 0;
  BYTE m_bReserved = 0;
  BYTE m_b6ColorFlatbed = 0, m_b6ColorADF = 0, m_b6ColorXPA = 0;
  BYTE m_bHWDSFlatbed = 0, m_bHWDSADF = 0, m_bHWDSXPA = 0;

  // The stored form is _SCAN_PROPS_4, the type that firstScanInit4() takes. The other three entry
  // points receive _SCAN_PROPS, _SCAN_PROPS_2 or _SCAN_PROPS_3, so whatever they keep here has to
  // be converted first. The flag starts at zero because the structure has no initialiser of its
  // own here.
  BYTE m_bScanPropsValid = 0;
  _SCAN_PROPS_4 m_scanProps;
  BYTE m_bGeomValid = 0;
  _GEOM_CONTROL m_geom;

  int32_t m_colorChannel = 0;
  int32_t m_bitsPerChannel = 8;
  int32_t m_ditherThreshold = 0;

  COMPRESSION_TYPE m_compressionType = COMPRESS_NONE;
  DWORD m_compressionLevel = 0;
  DWORD m_adfPageLength = 0;

  // Nine values, enough for a 3 by 3 matrix. initHWMatrix() receives a bare double* that carries
  // no length, so the compiler cannot tell whether a caller's array is long enough.
  double m_hwMatrix[9];
  BYTE m_bHWMatrixSet = 0;

  BYTE m_bDuplexEnabled = 0;
  CZQSWBornOnDate* m_pBornOnDate = nullptr;
  INVRAMItemAccess* m_pNVRAMAccess = nullptr;
  DWORD m_scanCount = 0;
  DWORD m_lampOnTime = 0;
  CURRENT_LAMP m_currentLamp = LAMP_NONE;

  // Null until loadScanAttrib() has supplied a set. The accessors dereference it directly after
  // CalibrationReady() has returned true, and ScanAttrib() hands out the same pointer, which may
  // still be null.
  CScanAttrib* m_pScanAttrib = nullptr;
  CKestaLog* m_pLog = nullptr;
  _TAVRO_ERROR_INFO m_errorInfo;
  _SCAN_DEV_INFO m_devInfo;
  BYTE m_bInitDriver2 = 0;

  // Holds the bundle the interfaces belong to while the driver is open.
  std::shared_ptr<ICATavroConnect::Connection> m_connection;

  // The scan reader task (declared after the connection, so it ends first).
  std::unique_ptr<ScanThreadMac> m_scanThread;
  // The two functions use different units: the first counts sixtieths of a second, the second
  // takes milliseconds. Half a second is 30 ticks but a sleep of 500. Calling an empty
  // std::function throws, so both need a target before a warm-up wait. Members are destroyed in
  // reverse order, so these two go before m_scanThread, and the reader task must not rely on them
  // during destruction.
  std::function<DWORD()> m_warmupTicks;
  std::function<void(DWORD)> m_warmupSleep;

  // Helpers for the operations.
  void LogValue(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The attribute counts the hidden this pointer as argument 1, which makes the format argument 2
  // and the first value argument 3. It lets the compiler check values against the format. Text
  // that may contain a percent sign has to be passed through "%s".
  void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Only 5 and 8 count as network. The initial 0 and the USB value 1 both give false, so before
  // the type is known the device is treated as not networked.
  bool IsNetwork() const { return m_ioType == 5 || m_ioType == 8; }
  // The source of the XPA and ADF flags (0 flatbed, 1 ADF, 2/3 XPA positive/negative).
  int SourceOf(BYTE bXPA, BYTE bADF) const;
  // Unlike the CTavroLock constructor, this takes no time-out argument. A caller that uses this
  // pair directly has to unlock on every return path itself, which CTavroLock does by scope.
  HRESULT LockScanner(DWORD* status);
  // This helper is not virtual. A model can override the unlockScanner() slot, but not this call.
  HRESULT UnlockScannerCall(DWORD* status);
  // True means that m_pScanAttrib may be dereferenced. It combines two conditions because either
  // can hold without the other.
  bool CalibrationReady() const { return m_bDriverInitialized && m_pScanAttrib; }
  // Records are TAVRO_TEMPLATE_CAPS_SIZE bytes apart, so record 2 starts at twice that size from
  // m_templates. Valid indexes run from 0 to m_templateCount - 1, and with a count of 0 there is
  // none.
  const uint8_t* TemplateRecord(WORD index) const;

 private:
  void ResetState();
  // Private and not virtual, so a model cannot replace the sequence as a whole. It changes single
  // steps by overriding the slots that the sequence calls.
  HRESULT RunInitSteps();
  // CTavroLock works on the protected members of a CKesta, which an unrelated class could not
  // reach otherwise.
  friend class CTavroLock;
};

// Holds the scanner lock of the bundle for one scope (IScanner lock with a
// time-out, unlock on exit).
class CTavroLock {
 public:
  // A constructor returns no value, so the object exists whether or not the lock was obtained.
  // Callers test Locked() before touching the device and read Result() and Status() for the
  // reason. The CKesta pointer is kept for the unlock, so the device object has to outlive this
  // one.
  CTavroLock(CKesta* kesta, DWORD timeoutMs);
  ~CTavroLock();
  // Two copies would each believe they hold the lock, and the scanner would be unlocked twice, the
  // first time while the other scope was still working.
  CTavroLock(const CTavroLock&) = delete;
  CTavroLock& operator=(const CTavroLock&) = delete;
  bool Locked() const { return m_locked; }
  LONG Result() const { return m_result; }
  DWORD Status() const { return m_status; }

 private:
  CKesta* m_kesta;
  // Kept apart from m_result, whose starting value 0 would read as success before any lock call
  // was made.
  bool m_locked = false;
  LONG m_result = 0;
  DWORD m_status = 0;
};
