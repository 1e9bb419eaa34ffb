// The Kelto model: a shorter driver initialisation of its own, and the
// device's ordered-dither matrix and 3x3 convolution kernel.
#pragma once

#include "device/models/FlatbedModels.h"

class CKestaKelto : public CComObjectRootEx<0>,
                    public CComCoClass<CKestaKelto, &CLSID_KestaKelto>,
                    public CKestaStepModel {
 public:
  // The kernel record sent to the convolution interface: kernel count and
  // taps per kernel (16-bit, big-endian), then for red, green and blue the
  // nine signed taps row after row and the divisor (16-bit, big-endian).
  static constexpr uint32_t kKernelRecordSize = 4 + 3 * (9 + 2);

  CKestaKelto();
  HRESULT loadScanAttrib() override;
  HRESULT initDriver(_GUID clsid, wchar_t* deviceName, WORD ioType, wchar_t* interfacePath) override;
  HRESULT setDitherMatrix() override;
  HRESULT setConvolutionMatrix() override;

  bool HighResolution() const { return m_bOwnHighRes != 0; }

 protected:
  vxmodels::GeomRule Rule() const override;
  std::vector<LONG> XList() const override;

  TavroInterface* m_pDither = nullptr;
  TavroInterface* m_pConvolution = nullptr;

 private:
  HRESULT RunReducedInit(int32_t* failure);

};
