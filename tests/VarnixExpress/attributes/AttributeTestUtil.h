// Shared set-up of the attribute tests: a private folder published as the
// engine's temporary folder, a device stand-in that publishes chosen
// messages, and the default image attributes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "VarnixExpress/attributes/CDefaultImageAttributes.h"
#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "platform/Preferences.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

namespace attrtest {

class BusFixture : public ::testing::Test {
 protected:
  BusFixture() {
    std::string folder = vxtest::makeTempDir("attrs");
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    m_folderName = CStringW(folder.c_str());
    device.set(CM_TEMP_DIRECTORY, reinterpret_cast<CoValue>(&m_folderName));
  }

  cCollaborationDictionary dict;
  CStringW m_folderName;
  vxtest::BusValues device{&dict};
  CDefaultImageAttributes defaults{&dict};
  cCollaborator client{&dict};
};

// Switches the "Attributes" log on (no time stamps) for the life of the
// object; text() reads what was written.
class AttributesLog {
 public:
  AttributesLog() {
    vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
    prefs.set("LogEnable", vxplat::PlistValue::Integer(1));
    prefs.set("LogLevel", vxplat::PlistValue::Integer(3));
    prefs.set("Attributes", vxplat::PlistValue::Integer(1));
    prefs.set("LogNoDateTime", vxplat::PlistValue::Integer(1));
    vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
    vxlog::ResetEngineLogForTests();
    WriteLogInit();
    ClearLog("Attributes");
  }
  ~AttributesLog() {
    vxlog::ResetEngineLogForTests();
    vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
  }
  std::string text() const { return vxtest::readFile(std::string(LogFolder()) + "Attributes.txt"); }
};

}  // namespace attrtest
