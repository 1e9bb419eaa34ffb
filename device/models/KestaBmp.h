// The bitmap pseudo device (product id 0xFFFF): an ordinary scanner to the
// engine, whose bundle serves BMP files as scan data. Only its gamma-table
// answer and its calibration-set name differ from the base.
#pragma once

#include "device/models/KestaModelBase.h"

class CKestaBmp : public CComObjectRootEx<0>, public CComCoClass<CKestaBmp, &CLSID_KestaBmp>, public CKestaModelBase {
 public:
  CKestaBmp() : CKestaModelBase("CKestaBmp", CLSID_KestaBmp) {}
  HRESULT needsGammaTable(BYTE* needed) override;
  // "lm" + the model number without its last two characters + the XPA model
  // number, with the calibration data the bundle supplies.
  HRESULT loadScanAttrib() override;
};
