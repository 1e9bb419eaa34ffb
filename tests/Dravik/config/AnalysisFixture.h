// Shared set-up of the analysis tests: a fresh parameter table, the analysis
// log switched on under a fixed clock, and empty preferences.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "Dravik/config/AnalysisLog.h"
#include "Dravik/config/DataCollab.h"
#include "VarnixExpress/foundation/LogClock.h"
#include "platform/Preferences.h"
#include "platform/TempRoot.h"
#include "tests/support/TestEnv.h"

namespace dravik_test {

// Puts the process-wide analysis state into a known condition around a test: SetUp resets and
// fills the slot table, pins the log clock, empties the preferences and names the log, and
// TearDown undoes this. Tests then compare Log() with text built by Stamped(). A fixture that
// overrides either step must call the base one, or state leaks into the next test.
inline void FixedLocalTime(std::tm* out) {
  *out = std::tm{};
  out->tm_year = 2024 - 1900;
  out->tm_mon = 2;  // March
  out->tm_mday = 5;
  out->tm_hour = 14;
  out->tm_min = 3;
  out->tm_sec = 9;
}
// The fixed time above as the log prints it; change both together or the stamped comparisons fail.
inline constexpr const char* kStamp = "Mar 05,2024 14:03:09";

class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cDataCollab::ResetForTests();
    cDataCollab::Init();
    vxlog::LogClockHooks hooks;
    hooks.localTime = &FixedLocalTime;
    vxlog::SetLogClockHooks(hooks);
    Prefs({});
    // Slot 34 is the log's switch and has to be set after ResetForTests(), which would discard it.
    cDataCollab::CoPutValue(34, 1);
    SetLogfile("_AnalysisLog.txt");
    // Leftovers must go, since writes append and Log() is compared as a whole.
    for (const char* name : {"_AnalysisLog.txt", "_AnalysisDCF.dcf", "_QuobelDCF.dcf", "_LogConfig.txt"})
      ::unlink(Tmp(name).c_str());
  }
  void TearDown() override {
    SetLogfile(nullptr);
    vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
    vxlog::ResetLogClockHooks();
    cDataCollab::ResetForTests();
  }

  static void Prefs(const std::vector<std::pair<std::string, std::int64_t>>& values) {
    auto dict = vxplat::PlistValue::Dictionary();
    for (const auto& [k, v] : values) dict.set(k, vxplat::PlistValue::Integer(v));
    vxplat::SetMemoryDomain(vxplat::kEngineDomain, dict);
  }
  static std::string Tmp(const std::string& name) { return vxplat::TempRoot() + name; }
  static bool Exists(const std::string& name) { return ::access(Tmp(name).c_str(), F_OK) == 0; }
  static std::string Log() { return vxtest::readFile(Tmp("_AnalysisLog.txt")); }
  static std::string Stamped(const std::string& text) { return std::string(kStamp) + "   " + text + "\n"; }
};

}  // namespace dravik_test
