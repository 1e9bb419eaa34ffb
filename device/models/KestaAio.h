// The all-in-one device model: keeps the requested resolution (to the
// nearest whole value) unless the device offers resolution tables, snaps deep
// and transparency scans on devices deeper than 8 bits, and builds its
// calibration set from data the device supplies.
#pragma once

#include <string>
#include <vector>

#include "device/models/KestaModelBase.h"

class CKestaAio : public CComObjectRootEx<0>,
                  public CComCoClass<CKestaAio, &CLSID_KestaAio>,
                  public CKestaModelBase {
 public:
  CKestaAio() : CKestaModelBase("CKestaAio", CLSID_KestaAio) {}
  HRESULT needsGammaTable(BYTE* needed) override;
  HRESULT initGeom(_GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled, BYTE* highRes) override;
  HRESULT loadScanAttrib() override;

  // The configured model identifiers (scanner model numbers, compared whole
  // and case-sensitive): devices whose deep and transparency scans run only
  // at 300, 600 or 1200 dpi, and devices that need the high-resolution
  // report above 900 dpi. Both start empty.
  static void SetLimitedResolutionModels(std::vector<std::string> models);
  static void SetHighResolutionModels(std::vector<std::string> models);
  static const std::vector<std::string>& LimitedResolutionModels();
  static const std::vector<std::string>& HighResolutionModels();
};
