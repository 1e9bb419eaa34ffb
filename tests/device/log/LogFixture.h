// Shared fixture of the device-log tests: preferences in memory, a fixed
// clock and fixed process/thread ids, the log file in a private folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "VarnixExpress/foundation/LogClock.h"
#include "device/log/DeviceLog.h"
#include "platform/Preferences.h"
#include "tests/support/TestEnv.h"

namespace devlogtest {

inline DWORD g_tick = 5000;
inline DWORD g_pid = 0x1a2b;
inline DWORD g_tid = 0x77;

inline DWORD FakeTick() { return g_tick; }
inline DWORD FakePid() { return g_pid; }
inline DWORD FakeTid() { return g_tid; }
inline void FakeLocalTime(std::tm* out) {
  *out = std::tm{};
  out->tm_year = 2024 - 1900;
  out->tm_mon = 2;
  out->tm_mday = 5;
  out->tm_hour = 14;
  out->tm_min = 3;
  out->tm_sec = 9;
  out->tm_wday = 2;
}

using Values = std::vector<std::pair<std::string, vxplat::PlistValue>>;

inline vxplat::PlistValue N(std::int64_t v) { return vxplat::PlistValue::Integer(v); }
inline vxplat::PlistValue S(const std::string& v) { return vxplat::PlistValue::String(v); }

// NUL bytes end every message in the file; golden files show them as "<NUL>".
inline std::string Visible(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\0') {
      out += "<NUL>";
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string Golden(const std::string& name) {
  return vxtest::readFile(vxtest::sourceDir() + "/tests/device/log/golden/" + name);
}

class DeviceLogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_tick = 5000;
    g_pid = 0x1a2b;
    g_tid = 0x77;
    vxlog::LogClockHooks hooks;
    hooks.tickCount = &FakeTick;
    hooks.localTime = &FakeLocalTime;
    hooks.processId = &FakePid;
    hooks.threadId = &FakeTid;
    vxlog::SetLogClockHooks(hooks);
    path_ = vxtest::makeTempDir("devlog") + "device.log";
    Prefs({});
  }
  void TearDown() override {
    vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
    vxdevlog::ResetDeviceLogForTests();
    vxlog::ResetLogClockHooks();
  }

  // Sets the preferences and makes the settings and theLog read them.
  void Prefs(const Values& values) {
    auto dict = vxplat::PlistValue::Dictionary();
    for (const auto& [k, v] : values) dict.set(k, v);
    vxplat::SetMemoryDomain(vxplat::kEngineDomain, dict);
    vxdevlog::ResetDeviceLogForTests();
  }
  // Logging to the private file with the given level mask.
  void LogTo(DWORD mask) {
    Prefs({{"LogEnabled", N(1)}, {"LogDestination", N(1)}, {"LogLevel", N(mask)}, {"LogFile", S(path_)}});
  }
  std::string Text() { return Visible(vxtest::readFile(path_)); }

  std::string path_;
};

}  // namespace devlogtest
