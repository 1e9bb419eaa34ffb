/*
 * Drives one scanner model whose colour calibration is kept as text in the device's NVRAM.
 * initDriver opens the base driver, then copies the text and two filter bytes into members, and a
 * plausibility test on the first number decides m_bNVRAMValid. The calibration getters look at
 * that flag on each call: when it is set they decode numbers from fixed positions in the text,
 * otherwise they hand the request to CKesta. initDriver therefore has to run before they can give
 * the device's own values. The resolution lists depend on m_scanProps and do not touch the text.
 */
#include "device/models/KestaPavesta.h"

#include <cstring>

#include "device/kesta/KestaInternal.h"

using namespace vxkesta;
using namespace vxmodels;

CKestaPavesta::CKestaPavesta() : CKestaStepModel("CKestaPavesta", CLSID_KestaPavesta) {
  std::memset(m_nvramText, 0, sizeof m_nvramText);
}

HRESULT CKestaPavesta::loadScanAttrib() { return LoadPlain(false); }

GeomRule CKestaPavesta::Rule() const {
  GeomRule r;
  r.pageClip = r.factor14 = true;
  // A low-resolution preview adds 100 and 200 and drops 75, in step with XList. The 2400 that
  // XList also offers is given separately, as top.
  r.steps = m_scanProps.lowResPreview ? Steps({100, 150, 200, 300, 600, 1200}) : Steps({75, 150, 300, 600, 1200});
  r.top = 2400;
  r.y = YRule::Pavesta;
  r.high = HighRule::Never;
  return r;
}

std::vector<LONG> CKestaPavesta::XList() const {
  if (m_scanProps.lowResPreview) return {100, 150, 200, 300, 600, 1200, 2400};
  return {75, 150, 300, 600, 1200, 2400};
}

// Outside preview 75 is missing here although XList has it, so the two lists do not pair up by
// index: entry 0 is 75 in X and 150 in Y.
std::vector<LONG> CKestaPavesta::YList() const {
  if (m_scanProps.lowResPreview) return XList();
  return {150, 300, 600, 1200, 2400};
}

// ---- the NVRAM block ------------------------------------------------------------------

HRESULT CKestaPavesta::initDriver(_GUID clsid, wchar_t* deviceName, WORD ioType, wchar_t* interfacePath) {
  MODEL_TRACE("CKestaPavesta::initDriver");
  HRESULT result = CKesta::initDriver(clsid, deviceName, ioType, interfacePath);
  if (result < 0) MODEL_RETURN(result);
  ICATavroConnect* connect = ICATavroConnect::Instance();
  TavroInterfaceTable* table = connect->GetInterfaceTable();
  if (!table) {
    // The product id is the low 16 bits of clsid.Data1, so 0x00013005 would give 0x3005. The table
    // has to be fetched again afterwards, as the pointer from the first call is null.
    if (!connect->InitializeScannerFromPID(static_cast<unsigned short>(clsid.Data1 & 0xFFFF)))
      MODEL_RETURN(KESTA_E_SCANNER_NOT_FOUND);
    table = connect->GetInterfaceTable();
    if (!table) MODEL_RETURN(KESTA_E_SCANNER_NOT_FOUND);
  }
  auto* nvram = static_cast<TavroInterface*>(table->entry[TAVRO_IF_NVRAM]);
  // A device without this interface still opens. m_bNVRAMValid is left alone, so on a new object
  // the getters go on using the CKesta values.
  if (!nvram) MODEL_RETURN(result);

  int32_t failure = S_OK;
  DWORD failureStatus = 0;
  {
    // The enclosing braces end the lock before mapTavroError is called; failure and failureStatus
    // carry the outcome out of them.
    CTavroLock lock(this, kLockTimeoutMs);
    if (!lock.Locked()) {
      failure = lock.Result();
      failureStatus = lock.Status();
    } else {
      uint8_t info[kNVRAMInfoSize] = {};
      int32_t hr = TAVRO_CALL(nvram, TavroNVRAMVtbl, GetInfo, info, sizeof info);
      // The text is read from 0x410 on, so the NVRAM must reach past its end.
      const DWORD size = tavro_get_u16(info, 0);
      // 1040 + 416 = 1456 bytes. A smaller NVRAM sets result and leaves failure at S_OK, so its
      // error is returned as it is and not mapped as a Tavro error.
      const DWORD needed = kNVRAMTextOffset + kNVRAMTextSize;
      if (hr < 0) {
        failure = hr;
      } else if (size < needed) {
        LogError("NVRAM of %u bytes holds no calibration text (needs %u)", size, needed);
        result = KESTA_E_PROGRAMMER;
      } else {
        DWORD got = 0;
        // Reading into a local buffer leaves m_nvramText unchanged when the read fails.
        char text[kNVRAMTextSize] = {};
        hr = TAVRO_CALL(nvram, TavroNVRAMVtbl, Read, kNVRAMTextOffset, static_cast<DWORD>(kNVRAMTextSize),
                        reinterpret_cast<uint8_t*>(text), &got);
        if (hr < 0) {
          failure = hr;
        } else {
          std::memcpy(m_nvramText, text, sizeof m_nvramText);
          // The first print matrix element serves as the test of the whole text. "+1050" gives
          // 1.05 and passes; characters of 0xFF count as 207 each, give 229.977 and fail. A short
          // read fails whatever the probe says.
          const double probe = nvramStringToDouble(0x00);
          if (got == static_cast<DWORD>(kNVRAMTextSize) && probe > 0.25 && probe < 2.0) m_bNVRAMValid = 1;
          LogValue("NVRAM calibration %s (probe %.4f, %u bytes)", m_bNVRAMValid ? "valid" : "not used", probe, got);
          uint8_t filters[2] = {};
          got = 0;
          hr = TAVRO_CALL(nvram, TavroNVRAMVtbl, Read, kDeEchoOffset, 2u, filters, &got);
          if (hr < 0) {
            failure = hr;
          } else {
            m_flatbedDeEcho = filters[0];
            m_xpaDeEcho = filters[1];
          }
        }
      }
      if (failure < 0) failureStatus = m_dwErrorCode;
    }
  }
  if (failure < 0) MODEL_RETURN(mapTavroError(failure, failureStatus));
  MODEL_RETURN(result);
}

int CKestaPavesta::Digit(int position) const {
  if (position < 0 || position >= kNVRAMTextSize) return 0;
  // The cast keeps bytes above 0x7F positive where char is signed. Characters are not checked to
  // be digits: a space gives -16.
  return static_cast<unsigned char>(m_nvramText[position]) - '0';
}

double CKestaPavesta::nvramStringToDouble(int position) {
  // All five characters must lie in the text, so 411 is the last position accepted. Only '-'
  // negates: "-0125" gives -0.125, while any other first character gives 0.125.
  if (position < 0 || position + 5 > kNVRAMTextSize) return 0.0;
  const int v = Digit(position + 1) * 1000 + Digit(position + 2) * 100 + Digit(position + 3) * 10 + Digit(position + 4);
  const double d = v / 1000.0;
  return m_nvramText[position] == '-' ? -d : d;
}

int CKestaPavesta::nvramStringToInt(int tens, int units) { return Digit(tens) * 10 + Digit(units); }

void CKestaPavesta::Matrix(int firstRow, int rows, double* out) {
  // Three numbers take 15 of a row's 16 characters. Row 1, column 2 of the matrix at 0x60 starts
  // at 0x60 + 0x10 + 10 = 0x7A. The caller's array must hold rows * 3 doubles.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 3; ++c) out[r * 3 + c] = nvramStringToDouble(firstRow + r * 0x10 + c * 5);
}

void CKestaPavesta::Coeffs(int firstRow, _COLOR_COEFFS* c) {
  c->initialized = 1;
  c->redOffset = nvramStringToDouble(firstRow);
  c->greenOffset = nvramStringToDouble(firstRow + 5);
  c->blueOffset = nvramStringToDouble(firstRow + 10);
  c->redSlope = nvramStringToDouble(firstRow + 0x10);
  c->greenSlope = nvramStringToDouble(firstRow + 0x15);
  c->blueSlope = nvramStringToDouble(firstRow + 0x1A);
  c->redGamma = nvramStringToDouble(firstRow + 0x20);
  c->greenGamma = nvramStringToDouble(firstRow + 0x25);
  c->blueGamma = nvramStringToDouble(firstRow + 0x2A);
  // The three rows do not hold this value, so getNegCoeffs has to set it after calling Coeffs.
  c->negDensityStepSize = 0.0;
}

// Each getter: not before initialisation, the calibration set's answer while
// the NVRAM text is not valid, else the text's values.
#define PAVESTA_GETTER(op, T, base, fill)                    \
  HRESULT CKestaPavesta::op(T out) {                         \
    MODEL_TRACE("CKestaPavesta::" #op);                      \
    if (!CalibrationReady()) MODEL_RETURN(KESTA_E_FAIL);     \
    if (!m_bNVRAMValid) MODEL_RETURN(CKesta::base(out));     \
    if (!out) MODEL_RETURN(KESTA_E_POINTER);                 \
    fill;                                                    \
    MODEL_RETURN(S_OK);                                      \
  }

// The matrix, coefficient and grey blocks lie end to end from 0x00 to 0x19F. The last column of
// the rows, at 0x0F, 0x1F and so on, is free of them and holds single digits for other getters. A
// fill may contain commas only inside parentheses, or the macro would take them as separate
// arguments.
PAVESTA_GETTER(getPrintMatrix, double*, getPrintMatrix, Matrix(0x00, 3, out))
PAVESTA_GETTER(getSlideMatrix, double*, getSlideMatrix, Matrix(0x60, 3, out))
PAVESTA_GETTER(getNeg3x3Matrix, double*, getNeg3x3Matrix, Matrix(0xC0, 3, out))
PAVESTA_GETTER(getNeg6x3Matrix, double*, getNeg6x3Matrix, Matrix(0xF0, 6, out))
PAVESTA_GETTER(getFlatbedCoeffs, _COLOR_COEFFS*, getFlatbedCoeffs, Coeffs(0x30, out))
PAVESTA_GETTER(getSlideCoeffs, _COLOR_COEFFS*, getSlideCoeffs, Coeffs(0x90, out))
PAVESTA_GETTER(getNegCoeffs, _COLOR_COEFFS*, getNegCoeffs,
               Coeffs(0x150, out);
               out->negDensityStepSize = (Digit(0x14F) * 1000 + Digit(0x15F) * 100 + Digit(0x16F) * 10 + Digit(0x17F)) /
                                         1000.0)
PAVESTA_GETTER(getGrayMatrixCoeffs, _GRAY_MATRIX_COEFFS*, getGrayMatrixCoeffs,
               out->initialized = 1;
               out->matrix[0] = nvramStringToDouble(0x180); out->matrix[1] = nvramStringToDouble(0x185);
               out->matrix[2] = nvramStringToDouble(0x18A); out->offset = nvramStringToDouble(0x190);
               out->slope = nvramStringToDouble(0x195); out->gamma = nvramStringToDouble(0x19A))

namespace {

// A template, because the two dark tuning structures are separate types with the same field names.
// Each number is written downwards in the last column: '2' at 0x0F and '5' at 0x1F give 25.
template <class D>
void FillDarkTuning(CKestaPavesta* m, D* out, int (CKestaPavesta::*toInt)(int, int)) {
  out->initialized = 1;
  out->printLinearizeBreakPoint = (m->*toInt)(0x0F, 0x1F);
  out->printLinearizeSmoothingRange = (m->*toInt)(0x2F, 0x3F);
  out->printMatrixBreakPoint = (m->*toInt)(0x4F, 0x5F);
  out->printMatrixSmoothingRange = (m->*toInt)(0x6F, 0x7F);
  out->slideLinearizeBreakPoint = (m->*toInt)(0x8F, 0x9F);
  out->slideLinearizeSmoothingRange = (m->*toInt)(0xAF, 0xBF);
  out->slideMatrixBreakPoint = (m->*toInt)(0xCF, 0xDF);
  out->slideMatrixSmoothingRange = (m->*toInt)(0xEF, 0xFF);
}

}  // namespace

PAVESTA_GETTER(getDarkTuningCoeffs, _DARK_TUNING_COEFFS*, getDarkTuningCoeffs,
               FillDarkTuning(this, out, &CKestaPavesta::nvramStringToInt);
               out->maxFlatbedExposureSlope = (Digit(0x10F) * 100 + Digit(0x11F) * 10 + Digit(0x12F)) * 1.0)
PAVESTA_GETTER(getDarkTuningCoeffs2, _DARK_TUNING_COEFFS_2*, getDarkTuningCoeffs2,
               FillDarkTuning(this, out, &CKestaPavesta::nvramStringToInt);
               out->maxFlatbedExposureSlope = (Digit(0x10F) * 100 + Digit(0x11F) * 10 + Digit(0x12F)) * 1.0;
               out->adfLinearizeBreakPoint = 0; out->adfLinearizeSmoothingRange = 0;
               out->adfMatrixBreakPoint = 0; out->adfMatrixSmoothingRange = 0)
#undef PAVESTA_GETTER

HRESULT CKestaPavesta::getKchromeSlideCoeffs(_COLOR_COEFFS* c) {
  MODEL_TRACE("CKestaPavesta::getKchromeSlideCoeffs");
  // Goes through this class's getter, so without valid text the answer is CKesta's slide
  // coefficients.
  MODEL_RETURN(getSlideCoeffs(c));
}

// Answers from the bytes initDriver stored; both are 0 until then.
HRESULT CKestaPavesta::getDeEchoFilter(BYTE xpa, DWORD* filter) {
  MODEL_TRACE("CKestaPavesta::getDeEchoFilter");
  if (!filter) MODEL_RETURN(KESTA_E_POINTER);
  *filter = xpa ? m_xpaDeEcho : m_flatbedDeEcho;
  MODEL_RETURN(S_OK);
}
