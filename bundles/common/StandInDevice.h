// One device answering the bundle interfaces from a configuration: the
// records it reports, the interfaces it has, its lamps, feeder and NVRAM,
// the image it scans, and failures to inject. The bitmap pseudo device builds
// its configuration from a BMP file; the simulated scanner from a
// description file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bundles/common/PixelSource.h"
#include "device/abi/TavroBundle.h"

namespace vxbundle {

using Record = std::vector<uint8_t>;

// A failure to inject into one operation: after `skip` successful calls, the
// next `times` calls (-1: all) return `result` with status word `status`.
struct Failure {
  int32_t result = TAVRO_E_FAIL;
  uint32_t status = 9;
  uint32_t skip = 0;
  int32_t times = -1;
};

struct DeviceConfig {
  uint16_t productId = 0;
  bool hasInterface[TAVRO_TABLE_ENTRIES] = {};

  Record scannerCaps, adfCaps, adf2Caps, adfStatusCaps, xpaCaps, templateHeader;
  std::vector<Record> templates;
  std::map<uint32_t, Record> templateKinds;
  Record nvramCaps, nvramInfo, nvramData;
  std::map<uint32_t, uint32_t> nvramItems;
  Record compressionCaps, frontPanelCaps, hwMatrixCaps, spfInfo, spfData, eventCaps, convolutionCaps, ditherCaps;
  Record resCCD[4], resolution[4];
  std::map<std::wstring, std::wstring> stringProperties;
  std::map<std::wstring, int32_t> numberProperties;

  bool flatbedLampOn = false, xpaLampOn = false;
  bool adfReady = false;
  uint32_t adfPages = 0;            // pages in the feeder; each feed takes one
  uint32_t adfPageLength = 110;     // tenths of an inch
  uint32_t jamDetail = 0;
  bool duplexEnabled = false;
  uint32_t userReadyState = 3;
  uint32_t endOfPageAfterLines = 0; // 0: the whole requested height

  // Front-panel buttons (the interface is there when the description names
  // them): the count the device reports, and the 1-based buttons it reports
  // pressed. The count may exceed what a status read carries.
  uint16_t buttonCount = 0;
  std::vector<uint16_t> pressedButtons;

  std::map<std::string, Failure> failures;  // by operation name, e.g. "Open"
  std::string callLogPath;                  // when set, each call appends its name
  std::string payloadLogPath;               // when set, calls that send tables append "name data"

  // Opens the image served as scan data.
  std::function<std::unique_ptr<PixelSource>(std::string* error)> openImage;
  // When set, opens the image a scan through one source serves, by the scan
  // method of its parameter record (TAVRO_METHOD_*); null with no error
  // leaves it to openImage.
  std::function<std::unique_ptr<PixelSource>(uint16_t method, std::string* error)> openSourceImage;
  // The bundle's name, which starts its messages on standard error (why the
  // image cannot be served or read: the device's status words carry no
  // reason).
  std::string name = "stand-in device";
};

// What a scan delivers for a parameter record: sizes and sample layout.
struct ScanGeometry {
  uint32_t width = 0, height = 0, bytesPerLine = 0;
  uint32_t mode = 0, bits = 0, resX = 0, resY = 0, greyChannel = 0, options = 0, threshold = 128;
  double srcLeft = 0, srcTop = 0;  // source pixel of the first output pixel
  uint32_t samples = 3;            // per pixel (colour 3, colour + infrared 4, grey 1)
};

// Parses and checks a parameter record; false with a reason when the device
// cannot scan it.
bool ComputeGeometry(const uint8_t* params, uint32_t sourceDpi, ScanGeometry* geometry, std::string* why);

// Renders output line `line` of a scan into `out` (geometry.bytesPerLine bytes);
// false when the source cannot give a row the line needs.
bool RenderLine(PixelSource& source, const ScanGeometry& geometry, uint32_t line, const uint8_t* gamma[3],
                std::vector<uint8_t>& rowCache, uint32_t* cachedRow, uint8_t* out);

// The interface table for a configuration; the device lives until Close.
class StandInDevice;
void FillTable(StandInDevice* device, TavroInterfaceTable* table);
StandInDevice* CreateDevice(DeviceConfig config);
void DestroyDevice(StandInDevice* device);

// The entry points of a bundle serving one stand-in device: the device is
// made from `build` at the first open and freed at the last close.
struct BundleDevice {
  StandInDevice* device = nullptr;
  int opens = 0;
};
int32_t OpenBundleDevice(BundleDevice& bundle, DeviceConfig (*build)(), TavroInterfaceTable* table);
void CloseBundleDevice(BundleDevice& bundle);

// Record builders used by both stand-ins.
Record MakeRecord(size_t size);
void PutDepths(Record& r, size_t off, const std::vector<uint8_t>& depths);

}  // namespace vxbundle
