// The scanner source: the head of every chain that scans. It holds the
// device interface of the connected model, builds the chain of hardware
// stages the scanner runs itself (geometry -> matrix -> image type -> LUT),
// folds the software stages' work into their control blocks, drives the scan
// sequence, answers the device's values on the bus, turns device events into
// progress values and maps device results to engine error codes.
#pragma once

#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>

#include "VarnixExpress/foundation/ErrorTriplet.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/transform/Transform.h"
#include "device/access/ScanDevInfo.h"
#include "device/kesta/IKesta.h"
#include "device/source/TavroEvents.h"

class TimtypKestaHW;
class TgeomKestaHW;
class TlutKestaHW;
class TmatrKestaHW;
class TscanAttribKesta;

using IM_MEDIA_TYPE = std::int32_t;
// 1 slide, 2 negative, 3 reflective.
using SCANNER_MEDIA_PHYSICAL_FORMAT = std::int32_t;
struct CFUUIDBytes {
  BYTE bytes[16];
};

// The device-model factory and device lookup the source uses. The device
// layer's factory installs itself; tests put in their own device.
struct ScanSourceDevices {
  // Fills the record for the named device (or the first one); 1 when found.
  std::function<int(wchar_t* name, _SCAN_DEV_INFO* record)> getScanningDevice;
  // The device model for a product id, or null; the source shares its
  // ownership while it drives it.
  std::function<std::shared_ptr<IKesta>(unsigned productId)> openMacKesta;
};
void SetScanSourceDevices(const ScanSourceDevices& devices);
// Back to the device layer's own factory.
void ResetScanSourceDevices();
const ScanSourceDevices& GetScanSourceDevices();

class TScannerModelKesta : public Tsource, public Tavro::IEventCallback {
 public:
  static constexpr DWORD kIdleUnlockTicks = 18000;  // five minutes of 1/60 s
  static constexpr int kAdfReadyQueries = 10;

  TScannerModelKesta(cCollaborationDictionary* dict, _SCAN_DEV_INFO& record, _GUID clsid);
  ~TScannerModelKesta() override;

  // ---- own slots, in order ----------------------------------------------------
  HRESULT EventCallback(DWORD cookie, Tavro::TAVRO_EVENT event, LONG value, DWORD* reserved) override;
  virtual HRESULT QueryInterface(CFUUIDBytes iid, void** out);
  ULONG AddRef() override { return 0; }
  ULONG Release() override { return 0; }
  virtual int initDriver();
  virtual void solveForScannerControl();
  virtual Transform* buildPipe();
  virtual short mapError(LONG hr);
  virtual HRESULT setScannerTonemap();
  virtual HRESULT setScannerMatrix();
  virtual BYTE scannerHasColor();
  virtual BYTE scannerHasConvolutions();
  virtual BYTE scannerHasRGBTonemaps();
  virtual std::int32_t maxXExtent();
  virtual std::int32_t maxYExtent();
  virtual LONG maxXExtentPix();
  virtual LONG maxYExtentPix();
  virtual LONG maxXExtentPix(unsigned char xpa, unsigned char adf);
  virtual LONG maxYExtentPix(unsigned char xpa, unsigned char adf);
  virtual void inquireMaxDeviceRect(unsigned char xpa, unsigned char adf);
  virtual DWORD maxPixelDepth();
  virtual BYTE lampNeedsWarmup();
  virtual IM_MEDIA_TYPE mediaType();
  virtual void mediaType(IM_MEDIA_TYPE type);
  virtual SCANNER_MEDIA_PHYSICAL_FORMAT mediaPhysicalFormat();
  virtual void mediaPhysicalFormat(SCANNER_MEDIA_PHYSICAL_FORMAT format);
  virtual HRESULT getKestaCLSID(_GUID& a, _GUID& b);

  // ---- Transform, Tsource and the bus --------------------------------------------
  int init() override;
  int getImage(int* lines, Tbuffer* buffer) override;
  int term() override;
  int idle() override;
  int putType(IMAGE_TYPE type) override;
  using Tsource::CoPublisherGetValue;
  using Tsource::CoPublisherPutValue;
  using Tsource::CoReceiveMessage;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  void CoReceiveMessage(COLLAB_MSG m) override;

  // The clock of the idle unlock (ticks of 1/60 s); tests put in their own.
  void SetTickSource(std::function<DWORD()> ticks) { m_ticks = std::move(ticks); }

  // Read access for tests.
  IKesta* device() const { return m_device[0]; }
  Transform* hardwareTail() const { return m_hwTail; }
  TgeomKestaHW* geometryStage() const { return m_geom; }
  TmatrKestaHW* matrixStage() const { return m_matr; }
  TimtypKestaHW* imageTypeStage() const { return m_imtyp; }
  TlutKestaHW* lutStage() const { return m_lut; }
  TscanAttribKesta* attributes() const { return m_attrib; }
  std::int32_t linesDelivered() const { return m_linesDelivered; }
  std::int16_t scanPhase() const { return m_scanPhase; }
  std::int32_t adfReadyCountdown() const { return m_adfReadyCountdown; }
  std::int16_t openStatus() const { return m_openStatus; }
  DWORD idleStart() const { return m_idleStart; }
  const CErrorTriplet& lastTriplet() const { return m_triplet; }

  // The generations of the device interface the source may use (1..7);
  // tests take some away to reach the older paths.
  void SetInterfaceGeneration(int generation, bool present);

 private:
  IKesta* gen(int g) const { return m_device[g - 1]; }
  CoValue adfReady();
  void postProgress();
  // After a strip of data: posts the progress only when it moved, by a whole
  // percent of the lines delivered or by the device's own progress events.
  void postStripProgress(int linesAfterStrip);
  HRESULT fillScanProps();
  LONG extent(bool x, unsigned char xpa, unsigned char adf);
  void publishAll();

  Transform* m_hwTail = nullptr;
  std::int16_t m_scanPhase = 0;
  std::int32_t m_linesDelivered = 0;
  std::uint8_t m_chainBuilt = 0;
  std::int32_t m_reserved = 0;
  std::int32_t m_lampTimeout = 1;
  CComBSTR m_lcdText;
  DWORD m_idleStart = 0;
  std::int32_t m_pendingError = 0;
  std::int16_t m_openStatus = 3;
  std::uint8_t m_adfSelected = 0;
  std::uint8_t m_duplexSelected = 0;
  std::uint8_t m_xpaLampOn = 0;
  std::uint8_t m_qualityScale = 0;
  std::uint8_t m_adfReady = 0;
  std::int32_t m_adfReadyCountdown = kAdfReadyQueries;
  wchar_t m_modelString[16] = {};
  wchar_t m_modelString2[16] = {};
  std::int32_t m_maxDeviceRect[4] = {};
  std::int32_t m_mediaType = 0;
  std::int32_t m_physicalFormat = 0;
  std::int32_t m_xpaTemplate = 0;
  DWORD m_maxPixelDepth = 0;
  LONG m_eventsSupported = 0;
  LONG m_eventsToSubscribe = 0;
  LONG m_eventsSubscribed = 0;  // withdrawn by the destructor
  _SCAN_DEV_INFO m_record;
  IKesta* m_device[7] = {};
  IKesta* m_opened = nullptr;
  std::shared_ptr<IKesta> m_deviceOwner;  // keeps the model alive while the source drives it
  TimtypKestaHW* m_imtyp = nullptr;
  TgeomKestaHW* m_geom = nullptr;
  TlutKestaHW* m_lut = nullptr;
  TscanAttribKesta* m_attrib = nullptr;
  TmatrKestaHW* m_matr = nullptr;
  // Written by device events (possibly from the device's thread), read on
  // the pipeline thread.
  std::atomic<std::int32_t> m_progressState{0};
  std::atomic<std::int32_t> m_progressPercent{0};
  // What the last progress post after a strip showed (pipeline thread only);
  // a percent of -1 means none was posted in this scan yet.
  int m_postedLinePercent = -1;
  std::int32_t m_postedState = 0;
  std::int32_t m_postedDevicePercent = 0;
  CErrorTriplet m_triplet;
  CErrorTriplet m_deviceTriplet;
  std::function<DWORD()> m_ticks;
  bool m_published = false;
};
