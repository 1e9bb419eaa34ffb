// Shared set-up of the image store tests: a private folder published as
// CM_TEMP_DIRECTORY, the engine log switched on for the store's categories,
// and a check that no file is left in the folder when a test ends.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "platform/Preferences.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

namespace storetest {

// Gives the names in sorted order, as readdir promises none. A folder that cannot be opened gives
// the same empty list as an empty folder.
inline std::vector<std::string> listDir(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += n + " ";
  return out;
}

class StoreTest : public ::testing::Test {
 protected:
  // Runs before each test body. The preferences are put into the memory domain first, then the log
  // is reset and initialised, so that it starts with them in place.
  void SetUp() override {
    vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
    prefs.set("LogEnable", vxplat::PlistValue::Integer(1));
    prefs.set("LogLevel", vxplat::PlistValue::Integer(3));
    for (const char* c : {"Pipelines", "Sequence", "FileAccess", "Attributes"})
      prefs.set(c, vxplat::PlistValue::Integer(1));
    prefs.set("LogNoDateTime", vxplat::PlistValue::Integer(1));
    vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
    vxlog::ResetEngineLogForTests();
    WriteLogInit();
    // logCount goes through the whole file of a category, so lines left by an earlier test would
    // be counted too.
    for (const char* c : {"Pipelines", "Sequence", "FileAccess", "Attributes"}) ClearLog(c);
    m_folder = vxtest::makeTempDir("store");
    std::string plain = m_folder;
    while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
    m_folderName = CStringW(plain.c_str());
    // The bus carries the address of the string, not its text. It has to be a member, since a
    // local would be gone when the test body asks for the folder.
    bus.set(CM_TEMP_DIRECTORY, reinterpret_cast<CoValue>(&m_folderName));
  }

  // Runs after the test body has returned: its locals are destroyed, while dict, bus and the
  // folder strings still exist.
  void TearDown() override {
    // Every object of the test is gone: so must be every file it made.
    EXPECT_TRUE(listDir(m_folder).empty()) << "left behind: " << joined(listDir(m_folder));
    vxlog::ResetEngineLogForTests();
    vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
  }

  // Reads the file anew on each call, so a test may log, look, and log again.
  static std::vector<std::string> logLines(const char* category) {
    std::vector<std::string> out;
    std::istringstream in(vxtest::readFile(std::string(LogFolder()) + category + ".txt"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Counts lines, not occurrences: a line holding the text twice adds one. The match is a plain
  // substring, so "Size = 1" also finds "Size = 1200000".
  static int logCount(const char* category, const std::string& text) {
    int n = 0;
    for (const std::string& l : logLines(category))
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  static bool logHas(const char* category, const std::string& text) {
    for (const std::string& l : logLines(category))
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  const std::string& folder() const { return m_folder; }
  std::vector<std::string> files() const { return listDir(m_folder); }

  // Has to stay above bus, which is built with its address: members are initialised in the order
  // they are declared.
  cCollaborationDictionary dict;
  vxtest::BusValues bus{&dict};

 private:
  std::string m_folder;
  CStringW m_folderName;
};

inline TransformMap makeMap(int type, int width, int height, int format = 1) {
  TransformMap m;
  m.m_format = static_cast<IMAGE_FORMAT>(format);
  m.type(static_cast<IMAGE_TYPE>(type));
  m.width(width);
  m.height(height);
  m.m_xRes = 300;
  m.m_yRes = 300;
  return m;
}

// Copies the two bytes, since p may be an odd address inside a byte row. The value is in the
// machine's own byte order.
inline std::uint16_t sample16(const unsigned char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The rows of a synthetic image, one after another.
inline std::vector<unsigned char> imageRows(const TransformMap& map, const vxtest::Pattern& p, int first, int count) {
  std::vector<unsigned char> out;
  for (int y = first; y < first + count; ++y) {
    // y is the line number in the whole image, so rows taken from the middle equal the same rows
    // of a full run.
    const std::vector<unsigned char> row = vxtest::syntheticRow(map, p, y);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace storetest
