// The Pavesta model: its colour calibration lives in the scanner's NVRAM as
// decimal text; when that text holds a plausible value the colour matrices,
// colour coefficients, grey matrix and dark tuning come from it.
#pragma once

#include "device/models/FlatbedModels.h"

class CKestaPavesta : public CComObjectRootEx<0>,
                      public CComCoClass<CKestaPavesta, &CLSID_KestaPavesta>,
                      public CKestaStepModel {
 public:
  static constexpr int kNVRAMTextSize = 416;     // 26 rows of 16 characters
  static constexpr DWORD kNVRAMTextOffset = 0x410;
  static constexpr DWORD kDeEchoOffset = 0x2B;
  static constexpr DWORD kNVRAMInfoSize = 44;

  CKestaPavesta();
  HRESULT loadScanAttrib() override;
  HRESULT initDriver(_GUID clsid, wchar_t* deviceName, WORD ioType, wchar_t* interfacePath) override;

  HRESULT getFlatbedCoeffs(_COLOR_COEFFS*) override;
  HRESULT getDarkTuningCoeffs(_DARK_TUNING_COEFFS*) override;
  HRESULT getNeg6x3Matrix(double*) override;
  HRESULT getNeg3x3Matrix(double*) override;
  HRESULT getPrintMatrix(double*) override;
  HRESULT getSlideMatrix(double*) override;
  HRESULT getKchromeSlideCoeffs(_COLOR_COEFFS*) override;
  HRESULT getSlideCoeffs(_COLOR_COEFFS*) override;
  HRESULT getNegCoeffs(_COLOR_COEFFS*) override;
  HRESULT getDarkTuningCoeffs2(_DARK_TUNING_COEFFS_2*) override;
  HRESULT getGrayMatrixCoeffs(_GRAY_MATRIX_COEFFS*) override;
  using CKesta::getDeEchoFilter;
  // The de-echo filter setting of the XPA (xpa non-zero) or the flatbed.
  virtual HRESULT getDeEchoFilter(BYTE xpa, DWORD* filter);

  // The five-character number at `position` (sign, then d0 d1 d2 d3 meaning
  // d0.d1d2d3); 0 outside the text.
  virtual double nvramStringToDouble(int position);
  // (character at tens - '0') * 10 + (character at units - '0').
  virtual int nvramStringToInt(int tens, int units);

  bool NVRAMValuesValid() const { return m_bNVRAMValid != 0; }

 protected:
  vxmodels::GeomRule Rule() const override;
  std::vector<LONG> XList() const override;
  std::vector<LONG> YList() const override;

  char m_nvramText[kNVRAMTextSize];
  BYTE m_flatbedDeEcho = 0;
  BYTE m_xpaDeEcho = 0;
  BYTE m_bNVRAMValid = 0;

 private:
  void Matrix(int firstRow, int rows, double* out);
  void Coeffs(int firstRow, _COLOR_COEFFS* c);
  int Digit(int position) const;
};
