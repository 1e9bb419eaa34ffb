// Shared fixture of the device-model tests: a model class over the simulated
// scanner bundle (whose answers come from a description written per test),
// with test access to the state the scan sequence would set.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/device/kesta/KestaFixture.h"

namespace modeltest {

using kestatest::kScanner;
using kestatest::kSimPid;

// Test access to a model's protected state.
template <class M>
class Probe : public M {
 public:
  void SetProps(BYTE lowResPreview, BYTE useXPA, BYTE useADF = 0) {
    this->m_scanProps.lowResPreview = lowResPreview;
    this->m_scanProps.useXPA = useXPA;
    this->m_scanProps.useADF = useADF;
    this->m_bScanPropsValid = 1;
  }
  _SCAN_PROPS_4& Props() { return this->m_scanProps; }
  SCANNER_PARAMETERS& Params() { return this->m_scanParams; }
  void SetBits(int32_t bits) { this->m_bitsPerChannel = bits; }
  void SetDitherThreshold(int32_t t) { this->m_ditherThreshold = t; }
  void SetAdfPageLength(DWORD l) { this->m_adfPageLength = l; }
  void SetCurrentLamp(CURRENT_LAMP l) { this->m_currentLamp = l; }
  void SetHWMatrix(const double* nine) {
    for (int i = 0; i < 9; ++i) this->m_hwMatrix[i] = nine[i];
    this->m_bHWMatrixSet = 1;
  }
  const double* HWMatrix() const { return this->m_hwMatrix; }
  void SetOwnHighRes(BYTE v) { this->m_bOwnHighRes = v; }
  TavroInterface* Interface(int which) const {
    switch (which) {
      case TAVRO_IF_HW_MATRIX: return this->m_pHWMatrix;
      case TAVRO_IF_ADF_STATUS: return this->m_pADFStatus;
      case TAVRO_IF_SPF: return this->m_pISPF;
      case TAVRO_IF_RES_CCD: return this->m_pIResCCD;
      case TAVRO_IF_RESOLUTION: return this->m_pIResolution;
      case TAVRO_IF_EVENT_NOTIFY: return this->m_pIEventNotify;
      case TAVRO_IF_XPA_TEMPLATE: return this->m_pXPATemplate;
      default: return nullptr;
    }
  }
  void SetGeom(const _GEOM_CONTROL& g) {
    this->m_geom = g;
    this->m_bGeomValid = 1;
  }
  DWORD Handle() const { return this->m_handle; }
  DWORD ScanCount() const { return this->m_scanCount; }
  COMPRESSION_TYPE Compression() const { return this->m_compressionType; }
};

class ModelFixture : public kestatest::KestaFixture {
 protected:
  void SetUp() override {
    KestaFixture::SetUp();
    CScannerProfile::SetSupportFolder("");
  }
  // Writes the description (with a payload log) and makes a model of class M.
  template <class M>
  std::unique_ptr<Probe<M>> Make(const std::string& dict) {
    std::string d = dict;
    d.insert(d.size() - 1, std::string(d.size() > 2 ? ", " : "") + "'PayloadLog': '" + PayloadLogPath() + "'");
    Describe(d);
    std::remove(PayloadLogPath().c_str());
    return std::make_unique<Probe<M>>();
  }
  template <class M>
  HRESULT InitModel(M& m, DWORD clsidData1 = kSimPid) {
    _GUID clsid{};
    clsid.Data1 = clsidData1;
    return m.initDriver(clsid, const_cast<wchar_t*>(L"sim"), 1, const_cast<wchar_t*>(L""));
  }
  template <class M>
  std::unique_ptr<Probe<M>> MakeAndInit(const std::string& dict) {
    auto m = Make<M>(dict);
    EXPECT_EQ(InitModel(*m), S_OK);
    return m;
  }
  std::string PayloadLogPath() const { return dir_ + "payload.txt"; }
  // The data of each payload line whose operation is `op`.
  std::vector<std::string> Payloads(const std::string& op) {
    std::vector<std::string> out;
    std::istringstream in(vxtest::readFile(PayloadLogPath()));
    for (std::string line; std::getline(in, line);)
      if (line.rfind(op + " ", 0) == 0) out.push_back(line.substr(op.size() + 1));
    return out;
  }
  int CountCalls(const std::string& op) {
    int n = 0;
    for (const auto& c : Calls()) n += c == op;
    return n;
  }
};

// A scanner description with the given model number and extra keys.
inline std::string Scanner(const std::string& model, const std::string& extra = "") {
  std::string s = kScanner;
  const std::string from = "'ModelNumber': 'SIM2505'";
  s.replace(s.find(from), from.size(), "'ModelNumber': '" + model + "'");
  return "{'Scanner': " + s + extra + "}";
}

}  // namespace modeltest
