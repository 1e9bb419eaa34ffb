// Shared fixture of the device-model tests: a model over the simulated
// scanner bundle, whose answers come from a description written per test,
// and the device log in a private file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/access/TavroConnect.h"
#include "device/calibration/ScanAttrib.h"
#include "device/calibration/ScannerProfile.h"
#include "device/kesta/Kesta.h"
#include "tests/device/log/LogFixture.h"
#include "tests/support/TestEnv.h"

namespace kestatest {

inline const std::string kBundleRoot = VX_TEST_BUNDLE_ROOT;
constexpr unsigned short kSimPid = 0x2505;

// A model whose calibration set comes from a small profile text (or none).
class TestKesta : public CKesta {
 public:
  bool makeAttrib = true;
  int loads = 0;
  std::string profile = "VERSION 1\n";  // the scanner profile the calibration set is built from

  HRESULT loadScanAttrib() override {
    ++loads;
    if (!makeAttrib) return S_OK;
    CScannerProfile::SetSupportFolder("");
    m_pScanAttrib = new CScanAttrib(reinterpret_cast<const unsigned char*>("lmtest"), "", nullptr, nullptr,
                                    reinterpret_cast<const unsigned char*>(profile.data()),
                                    static_cast<DWORD>(profile.size()));
    return S_OK;
  }

  // Test access to the state the operations work on.
  uint8_t* ScannerCaps() { return m_scannerCaps; }
  uint8_t* AdfCaps() { return m_adfCaps; }
  TavroInterface*& ADFStatus() { return m_pADFStatus; }
  TavroInterface* Interface(int which) const {
    switch (which) {
      case TAVRO_IF_ADF: return m_pADF;
      case TAVRO_IF_ADF2: return m_pADF2;
      case TAVRO_IF_ADF_STATUS: return m_pADFStatus;
      case TAVRO_IF_XPA: return m_pIXPA;
      case TAVRO_IF_XPA_TEMPLATE: return m_pXPATemplate;
      case TAVRO_IF_RES_CCD: return m_pIResCCD;
      case TAVRO_IF_RESOLUTION: return m_pIResolution;
      default: return nullptr;
    }
  }
  WORD TemplateCount() const { return m_templateCount; }
  const uint8_t* Templates() const { return m_templates; }
  COMPRESSION_TYPE Compression() const { return m_compressionType; }
  void SetBits(int32_t bits) { m_bitsPerChannel = bits; }
  void SetIoType(DWORD t) { m_ioType = t; }
  void SetScanParamsRes(WORD res, DWORD mode, BYTE bits) {
    m_scanParams.XResolution = res;
    m_scanParams.ScanMode = mode;
    m_scanParams.BitsPerChannel = bits;
  }
  void SetAdfPageLength(DWORD l) { m_adfPageLength = l; }
  void ForgetLamp() { m_currentLamp = LAMP_NONE; }
  TavroInterface*& FrontPanel() { return m_pFrontPanel; }
  TavroInterface*& Scanner() { return m_pIScanner; }
  bool PageFed() const { return m_bPageFed != 0; }
  bool ADFJobOpen() const { return m_bADFJobStarted != 0; }
  DWORD AdfPageLength() const { return m_adfPageLength; }
  uint8_t* FrontPanelCaps() { return m_frontPanelCaps; }
  using CKesta::GetResInfo;
  using CKesta::PopulateResLists;
};

class KestaFixture : public devlogtest::DeviceLogFixture {
 protected:
  void SetUp() override {
    DeviceLogFixture::SetUp();
    dir_ = vxtest::makeTempDir("kesta");
    setenv("VARNIX_BUNDLE_PATH", kBundleRoot.c_str(), 1);
    ICATavroConnect::ResetForTests();
  }
  void TearDown() override {
    kesta_.reset();
    ICATavroConnect::ResetForTests();
    unsetenv("VARNIX_SIM_DESCRIPTION");
    DeviceLogFixture::TearDown();
  }

  // Writes the description (a Python dictionary expression; "CallLog" is
  // added) and makes a new model. Logging is on when `logMask` is non-zero.
  void Describe(const std::string& dict, DWORD logMask = 0) {
    kesta_.reset();
    ICATavroConnect::ResetForTests();
    std::remove(CallLogPath().c_str());
    vxtest::writeFile(dir_ + "desc.py", "import plistlib\nd = " + dict + "\nd['CallLog'] = '" + CallLogPath() +
                                            "'\nplistlib.dump(d, open('" + dir_ + "desc.plist', 'wb'))\n");
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 '" + dir_ + "desc.py'"), 0);
    setenv("VARNIX_SIM_DESCRIPTION", (dir_ + "desc.plist").c_str(), 1);
    if (logMask) LogTo(logMask);
    kesta_ = std::make_unique<TestKesta>();
  }
  HRESULT Init(WORD ioType = 1) {
    _GUID clsid{};
    clsid.Data1 = kSimPid;
    return kesta_->initDriver(clsid, const_cast<wchar_t*>(L"sim"), ioType, const_cast<wchar_t*>(L""));
  }
  void DescribeAndInit(const std::string& dict, DWORD logMask = 0, WORD ioType = 1) {
    Describe(dict, logMask);
    ASSERT_EQ(Init(ioType), S_OK);
  }
  std::string CallLogPath() const { return dir_ + "calls.txt"; }
  // The bundle calls made since the last ClearCalls, in order.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    std::istringstream in(vxtest::readFile(CallLogPath()));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  void ClearCalls() { vxtest::writeFile(CallLogPath(), ""); }
  bool Called(const std::string& op) {
    for (const auto& c : Calls())
      if (c == op) return true;
    return false;
  }

  std::string dir_;
  std::unique_ptr<TestKesta> kesta_;
};

// A scanner record every description can start from.
inline const std::string kScanner =
    "{'ModelNumber': 'SIM2505', 'OpticalResolution': 600, 'MaxResolutionX': 1200, 'MaxResolutionY': 2400,"
    " 'MinResolution': 50, 'MaxWidth': 2550, 'MaxHeight': 3508, 'ScanModes': 7, 'ScanOptions': 1,"
    " 'GreyChannels': 15, 'ColorDepths': [8, 16], 'GreyDepths': [8], 'GammaEntries': 256,"
    " 'GammaMaxValue': 255, 'GammaBytes': 1}";

}  // namespace kestatest
