// The hardware stages: what the scanner does itself at the head of a scanning
// chain (geometry, colour matrix, image type, tone tables). Each describes in
// its control block what it would have the scanner do; the scanner source
// offers the blocks to the software stages downstream, which may fold their
// work into them. A hardware stage's getImage only forwards to its input;
// the scanner delivers the lines.
#pragma once

#include <cstdint>
#include <vector>

#include "VarnixExpress/tone/Ttonemap.h"
#include "VarnixExpress/transform/Transform.h"
#include "device/control/ScanControl.h"
#include "device/kesta/IKesta.h"
#include "device/kesta/KestaTypes.h"

// A copy of the device's geometry record.
class TgeomControl : public TscanControl {
 public:
  TgeomControl();
  explicit TgeomControl(const _GEOM_CONTROL& geom) : m_geom(geom) {}
  TgeomControl& operator=(const _GEOM_CONTROL& geom) {
    m_geom = geom;
    return *this;
  }
  ~TgeomControl() override;
  operator _GEOM_CONTROL() const { return m_geom; }

  _GEOM_CONTROL m_geom;
};

// The scanner's geometry: origin, extent and resolution of the scanned area.
class TgeomKestaHW : public TransformHW {
 public:
  // Values of the engine's activity (CM_ACTIVITY_STATE) that scan.
  static constexpr int kActivityPreview = 2;
  static constexpr int kActivityFinalScan = 3;

  TgeomKestaHW(cCollaborationDictionary* dict, IKesta* device);
  ~TgeomKestaHW() override;

  TscanControl* getControl() override;
  // After the chain below is initialised: the device's geometry answer.
  int postInit() override;

  // Recomputes the control from the current image's source rectangle; true
  // when the device accepted it.
  bool initGeom();
  // Sends the stored control to the device and takes its answer into the
  // output map; true on success. A control that nothing changed since the
  // device answered it is sent as it was asked (the request, not the
  // answer): a device's rule derives the resolution from the size asked,
  // and its answer asked again can give another resolution.
  bool setupGeom();

  TgeomControl m_control;
  IKesta* m_device;  // reference taken
  LONG m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;  // the scanned area's corners

 private:
  bool askDevice(_GEOM_CONTROL* geom);
  int wantedResolution(int image);
  std::uint8_t m_hiresFilter = 0;
  // What initGeom asked the device and what it answered.
  _GEOM_CONTROL m_request{}, m_answer{};
  bool m_asked = false;
};

// The scanner's colour matrix.
class TmatrKestaHW : public TransformHW {
 public:
  TmatrKestaHW(cCollaborationDictionary* dict, IKesta* device);
  ~TmatrKestaHW() override;

  TscanControl* getControl() override;
  int postInit() override;
  // The pass-through matrix, or the scanner's published matrix when it has
  // one and the transparency adapter is not in use.
  void initMatrix();

  TmatrixControl m_control;
  IKesta* m_device;  // reference taken
};

// The device tables the tone-table stage hands to the scanner: an entry
// count and three tables of one- or two-byte entries.
struct ScannerTonemap {
  std::int32_t entries = 0;
  unsigned char* red = nullptr;
  unsigned char* green = nullptr;
  unsigned char* blue = nullptr;
};

// The scanner's tone tables, or its own thresholding for bilevel scans.
class TlutKestaHW : public TransformHW {
 public:
  TlutKestaHW(cCollaborationDictionary* dict, IKesta* device);
  ~TlutKestaHW() override;

  TscanControl* getControl() override;
  int postInit() override;
  int preTerm() override;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;

  void putType(IMAGE_TYPE type) { m_type = type; }
  void putDeepPixel(bool deep) { m_deepPixel = deep ? 1 : 0; }
  // k with 2^k = n for k in 0..16, else -1.
  static int getExponent(int n);
  // Sizes the device tables and fills them from the tone maps (or as a step
  // at the threshold when the device thresholds bilevel data).
  void createScannerTonemap();

  TlutControl m_lut;
  ThalfControl m_half;
  IKesta* m_device;  // reference taken
  IMAGE_TYPE m_type = static_cast<IMAGE_TYPE>(0);
  std::uint8_t m_deepPixel = 0;
  std::uint8_t m_deviceHalftones = 0;  // the device thresholds bilevel data itself
  std::int32_t m_threshold = 0;        // 8-bit threshold given to the device
  std::int32_t m_bytesPerEntry = 0;
  ScannerTonemap m_scannerTonemap;
  std::vector<unsigned char> m_tables[3];
};

// The image type the scanner delivers.
class TimtypKestaHW : public TransformHW {
 public:
  TimtypKestaHW(cCollaborationDictionary* dict, IKesta* device);
  ~TimtypKestaHW() override;

  TscanControl* getControl() override;
  int postInit() override;

  void putType(IMAGE_TYPE type) { m_type = type; }
  void putDeepPixel(bool deep) { m_deepPixel = deep ? 1 : 0; }
  // Engine type -> device record; false for a type the device has no form
  // for (then the record is unchanged).
  bool getKestaImageType(IMAGE_TYPE type, _IMAGE_TYPE& out);
  // Device record -> engine type; false for a depth without an engine type.
  static bool getVarnixImageType(const _IMAGE_TYPE& in, IMAGE_TYPE& out);

  TimtypControl m_control;
  IKesta* m_device;  // reference taken
  std::uint8_t m_deepPixel = 0;
  IMAGE_TYPE m_type = static_cast<IMAGE_TYPE>(0);
};
