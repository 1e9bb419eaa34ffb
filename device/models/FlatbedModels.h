// The flatbed scanner models whose differences from the device-model base
// are their geometry rules, resolution lists, calibration-set names and a
// few single operations (lamp state, XPA rotation, image type and scan
// parameters).
#pragma once

#include "device/models/KestaModelBase.h"

// Models that always want gamma tables, whatever the image type.
class CKestaGammaModel : public CKestaModelBase {
 public:
  HRESULT needsGammaTable(BYTE* needed) override;

 protected:
  using CKestaModelBase::CKestaModelBase;
};

// Models whose rule lives in initGeom (the base initGeom2 wraps it).
class CKestaStepModel : public CKestaGammaModel {
 public:
  HRESULT initGeom(_GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled, BYTE* highRes) override;
  HRESULT getGeomControl(_GEOM_CONTROL* g) override;

 protected:
  using CKestaGammaModel::CKestaGammaModel;
  virtual vxmodels::GeomRule Rule() const = 0;
  virtual std::vector<LONG> XList() const = 0;
  virtual std::vector<LONG> YList() const { return XList(); }
};

// Models whose rule lives in initGeom2; their initGeom reports the 2400 dpi
// filter as high resolution.
class CKestaFilterModel : public CKestaStepModel {
 public:
  HRESULT initGeom(_GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled, BYTE* highRes) override;
  HRESULT initGeom2(_GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled, HIGH_RES_FILTER* filter) override;

 protected:
  using CKestaStepModel::CKestaStepModel;
};

class CKestaQuarlo : public CComObjectRootEx<0>,
                     public CComCoClass<CKestaQuarlo, &CLSID_KestaQuarlo>,
                     public CKestaStepModel {
 public:
  CKestaQuarlo() : CKestaStepModel("CKestaQuarlo", CLSID_KestaQuarlo) {}
  HRESULT loadScanAttrib() override;

 protected:
  vxmodels::GeomRule Rule() const override;
  std::vector<LONG> XList() const override;
  std::vector<LONG> YList() const override;
};

class CKestaBrenvikar : public CComObjectRootEx<0>,
                        public CComCoClass<CKestaBrenvikar, &CLSID_KestaBrenvikar>,
                        public CKestaStepModel {
 public:
  CKestaBrenvikar() : CKestaStepModel("CKestaBrenvikar", CLSID_KestaBrenvikar) {}
  HRESULT loadScanAttrib() override;
  // Transparency scans come out upside down: always 180 degrees.
  HRESULT getXPARotation(LONG* degrees) override;

 protected:
  vxmodels::GeomRule Rule() const override;
  std::vector<LONG> XList() const override;
};

class CKestaTazmet : public CComObjectRootEx<0>,
                     public CComCoClass<CKestaTazmet, &CLSID_KestaTazmet>,
                     public CKestaStepModel {
 public:
  CKestaTazmet() : CKestaStepModel("CKestaTazmet", CLSID_KestaTazmet) {}
  HRESULT loadScanAttrib() override;

 protected:
  vxmodels::GeomRule Rule() const override;
  std::vector<LONG> XList() const override;
  std::vector<LONG> YList() const override;
};

class CKestaIvra : public CComObjectRootEx<0>,
                   public CComCoClass<CKestaIvra, &CLSID_KestaIvra>,
                   public CKestaFilterModel {
 public:
  CKestaIvra() : CKestaFilterModel("CKestaIvra", CLSID_KestaIvra) {}
  HRESULT loadScanAttrib() override;

 protected:
  vxmodels::GeomRule Rule() const override;
  std::vector<LONG> XList() const override;
  std::vector<LONG> YList() const override;
};

class CKestaZorvin : public CComObjectRootEx<0>,
                     public CComCoClass<CKestaZorvin, &CLSID_KestaZorvin>,
                     public CKestaStepModel {
 public:
  CKestaZorvin() : CKestaStepModel("CKestaZorvin", CLSID_KestaZorvin) {}
  HRESULT loadScanAttrib() override;

 protected:
  vxmodels::GeomRule Rule() const override;
  std::vector<LONG> XList() const override;
};

class CKestaDrumelo : public CComObjectRootEx<0>,
                      public CComCoClass<CKestaDrumelo, &CLSID_KestaDrumelo>,
                      public CKestaFilterModel {
 public:
  CKestaDrumelo() : CKestaFilterModel("CKestaDrumelo", CLSID_KestaDrumelo) {}
  HRESULT loadScanAttrib() override;

 protected:
  vxmodels::GeomRule Rule() const override;
  std::vector<LONG> XList() const override;
  std::vector<LONG> YList() const override;
};

class CKestaOlvaro : public CComObjectRootEx<0>,
                     public CComCoClass<CKestaOlvaro, &CLSID_KestaOlvaro>,
                     public CKestaStepModel {
 public:
  CKestaOlvaro() : CKestaStepModel("CKestaOlvaro", CLSID_KestaOlvaro) {}
  HRESULT loadScanAttrib() override;

 protected:
  vxmodels::GeomRule Rule() const override;
  std::vector<LONG> XList() const override;
  std::vector<LONG> YList() const override;
};

class CKestaCaskel : public CComObjectRootEx<0>,
                     public CComCoClass<CKestaCaskel, &CLSID_KestaCaskel>,
                     public CKestaFilterModel {
 public:
  CKestaCaskel() : CKestaFilterModel("CKestaCaskel", CLSID_KestaCaskel) {}
  HRESULT loadScanAttrib() override;

 protected:
  vxmodels::GeomRule Rule() const override;
  std::vector<LONG> XList() const override;
};

// Models with the base behaviour apart from gamma tables and their name.
class CKestaSundro : public CComObjectRootEx<0>,
                     public CComCoClass<CKestaSundro, &CLSID_KestaSundro>,
                     public CKestaGammaModel {
 public:
  CKestaSundro() : CKestaGammaModel("CKestaSundro", CLSID_KestaSundro) {}
  HRESULT loadScanAttrib() override;
};

class CKestaTolvek : public CComObjectRootEx<0>,
                     public CComCoClass<CKestaTolvek, &CLSID_KestaTolvek>,
                     public CKestaGammaModel {
 public:
  CKestaTolvek() : CKestaGammaModel("CKestaTolvek", CLSID_KestaTolvek) {}
  HRESULT loadScanAttrib() override;
};

// Keeps the base gamma-table rule; asks the device which lamp is lit through
// the "CurrentLampOn" hardware property.
class CKestaMorvay : public CComObjectRootEx<0>,
                     public CComCoClass<CKestaMorvay, &CLSID_KestaMorvay>,
                     public CKestaModelBase {
 public:
  // The model identifier its calibration set is named after (a configured
  // value of the class, not the model number the device reports).
  static constexpr const char* kCalibrationModel = "2005";

  CKestaMorvay() : CKestaModelBase("CKestaMorvay", CLSID_KestaMorvay) {}
  HRESULT loadScanAttrib() override;
  HRESULT getLampStatus(BYTE* on, BYTE xpa) override;
  HRESULT initGeom(_GEOM_CONTROL* g, BYTE qualityScale, BYTE* scaled, BYTE* highRes) override;
  HRESULT getGeomControl(_GEOM_CONTROL* g) override;
};

// Six-colour and transparency adjustments of the bit depth and the scan
// parameters.
class CKestaVeriko : public CComObjectRootEx<0>,
                     public CComCoClass<CKestaVeriko, &CLSID_KestaVeriko>,
                     public CKestaGammaModel {
 public:
  CKestaVeriko() : CKestaGammaModel("CKestaVeriko", CLSID_KestaVeriko) {}
  HRESULT loadScanAttrib() override;
  HRESULT initImtyp(_IMAGE_TYPE* type) override;
  HRESULT setupScanParam() override;
};

// No usable hardware colour matrix: the device's matrix is forced to the
// identity and colour correction runs in software. Its dither interface is
// never obtained, so a device-dithered scan is refused.
class CKestaNimbrel : public CComObjectRootEx<0>,
                      public CComCoClass<CKestaNimbrel, &CLSID_KestaNimbrel>,
                      public CKestaFilterModel {
 public:
  CKestaNimbrel() : CKestaFilterModel("CKestaNimbrel", CLSID_KestaNimbrel) {}
  HRESULT loadScanAttrib() override;
  HRESULT HWMatrixAvail(BYTE* avail) override;
  HRESULT setDitherMatrix() override;
  HRESULT setRGBMatrix() override;

 protected:
  vxmodels::GeomRule Rule() const override;
  std::vector<LONG> XList() const override;

  TavroInterface* m_pDither = nullptr;  // never set
};
