// What every device model shares over the device-model base: the log
// settings it holds for its life, the calibration-set construction with the
// model's base name, the "CCD Type" property, the calibration data a device
// supplies, and the fixed-step geometry rule most flatbed models follow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/kesta/Kesta.h"
#include "device/models/ComBase.h"
#include "device/log/CallTracer.h"

class CLogSettings;

// The call frame of a model operation: a trace named "<class>::<op>" bound to
// the result, returned through MODEL_RETURN.
#define MODEL_TRACE(name)   \
  LONG modelResult_ = 0;    \
  CKestaHRESULT modelTrace_(name, &modelResult_, 0)
#define MODEL_RETURN(value)        \
  do {                             \
    modelResult_ = (value);        \
    modelTrace_ = modelResult_;    \
    return modelResult_;           \
  } while (0)

namespace vxmodels {

// One snapping step: a resolution up to and including `limit` becomes `value`.
struct GeomStep {
  LONG limit;
  LONG value;
};

enum class YRule { Default, Quarlo, Tazmet, Ivra, Olvaro, Pavesta };
enum class ScaledRule { Ratio075, Below450 };
enum class HighRule { Above, AtLeast, Equal, Filter, Never, OwnFlag };

// A model's geometry rule (see CKestaModelBase::RunGeomRule).
struct GeomRule {
  bool pageClip = false;
  bool earlyClamp = false;
  bool factor14 = false;
  std::vector<GeomStep> steps;
  LONG top = 0;  // above the last step; 0 keeps the value
  std::vector<GeomStep> qualitySteps;  // empty: the plain steps serve
  LONG qualityTop = 0;
  YRule y = YRule::Default;
  ScaledRule scaled = ScaledRule::Ratio075;
  HighRule high = HighRule::Never;
  LONG highAt = 0;
};

// Plain steps: each limit is its own value.
std::vector<GeomStep> Steps(std::initializer_list<LONG> limits);

// The value truncated toward zero and taken as a signed 16-bit number
// (saturating first where the double lies outside 32 bits).
int16_t Trunc16(double v);

}  // namespace vxmodels

class CKestaModelBase : public CKesta {
 public:
  // What the last loadScanAttrib built its calibration set with.
  const std::string& CalibrationBaseName() const { return m_calibrationBaseName; }
  DWORD CalibrationDataSize() const { return m_calibrationDataSize; }

 protected:
  // Opens and closes the "<class>::Constructor" trace; takes the log settings.
  CKestaModelBase(const char* className, const CLSID& clsid);
  // Under the "<class>::Destructor" trace: drops the device log, ends the
  // log settings.
  ~CKestaModelBase() override;

  const char* ClassName() const { return m_className; }
  std::string TraceName(const char* op) const { return std::string(m_className) + "::" + op; }

  // The model numbers the calibration names are built from (at most 15
  // characters of the device's records).
  std::string ScannerModelNumber() const;
  std::string XPAModelNumber() const;

  // Reads the "CCD Type" property; true with the text when it could be read.
  bool ReadCCDType(std::string* text);
  // The calibration data the device supplies through its SPF interface, with
  // a terminating zero; empty when there are none or they cannot be read.
  std::vector<unsigned char> ReadDeviceCalibrationData();
  // Builds the calibration set with `baseName` and keeps it as the base
  // class's. The profile comes from the device's data (`deviceData`, or
  // what the device offers when null) and the file `baseName` names in the
  // connected bundle's support folder.
  HRESULT BuildScanAttrib(const std::string& baseName, const std::vector<unsigned char>* deviceData);
  // The calibration-set name rules shared by several models.
  HRESULT LoadPlain(bool readCCD);
  // "lm" + model number + `hit` when the "CCD Type" property equals `match`
  // (case-sensitive), else `miss`; `unreadable` when it cannot be read or is
  // empty.
  HRESULT LoadWithCCDSuffix(const std::string& model, const char* match, const char* hit, const char* miss,
                            const char* unreadable);
  // "lm" + the model number without its last two characters + the XPA
  // model number.
  HRESULT LoadWithXPA(const std::vector<unsigned char>* deviceData);

  // Sends the ordered-dither table for the current dither threshold to a
  // device-dithered black-and-white scan (checks the device's dither
  // capabilities first).
  HRESULT SendDitherMatrix(TavroInterface* dither);

  // The fixed-step geometry rule: window clipped to the bed (and the ADF
  // page), the effective resolution of the requested output size, clamped,
  // snapped to the rule's steps, the Y resolution, the scale-down and
  // high-resolution reports, the output size, and the stored geometry.
  // Writes `highRes` or `filter` (whichever is given).
  HRESULT RunGeomRule(const vxmodels::GeomRule& rule, _GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled,
                      BYTE* highRes, HIGH_RES_FILTER* filter);
  // getGeomControl with the model's own lists over the base's.
  HRESULT GeomControlWithLists(const char* traceName, _GEOM_CONTROL* g, const std::vector<LONG>& xList,
                               const std::vector<LONG>& yList);
  // Stores the current geometry and dumps it.
  void StoreGeometry(const _GEOM_CONTROL& g);

  // The model's own high-resolution flag (set by the rule with
  // HighRule::OwnFlag).
  BYTE m_bOwnHighRes = 0;

 private:
  const char* m_className;
  CLogSettings* m_pLogSettings = nullptr;
  std::string m_calibrationBaseName;
  DWORD m_calibrationDataSize = 0;
};
