// libFuzzer target: bytes as a property list, through ParsePropertyList and
// through the preference reads (the file VARNIX_PREFS names). A refusal must
// say why and leave the value alone; a parsed tree stays within the bounds,
// and what the writer makes of it reads back.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Preferences.h"
#include "platform/PropertyList.h"
#include "platform/TempRoot.h"
#include "tests/fuzz/QuietStderr.h"

namespace {

std::string g_prefs;
vxfuzz::QuietStderr g_quiet;  // the "preferences not read" line of each refused file goes nowhere

// Levels and values of a tree (keys count as values, as the bounds count them).
void Measure(const vxplat::PlistValue& v, int level, int* deepest, std::size_t* values) {
  if (level > *deepest) *deepest = level;
  ++*values;
  for (const vxplat::PlistValue& item : v.items()) Measure(item, level + 1, deepest, values);
  for (const auto& [key, child] : v.entries()) {
    ++*values;
    Measure(child, level + 1, deepest, values);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* prefs = std::getenv("VARNIX_PREFS");
  g_prefs = prefs && *prefs ? prefs : vxplat::TempRoot() + "fuzz-prefs.plist";
  setenv("VARNIX_PREFS", g_prefs.c_str(), 1);
  g_quiet.init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vxplat::PlistValue v = vxplat::PlistValue::String("untouched");
  std::string error;
  if (!vxplat::ParsePropertyList(bytes, v, &error)) {
    if (error.empty() || v != vxplat::PlistValue::String("untouched")) std::abort();
  } else {
    int deepest = 0;
    std::size_t values = 0;
    Measure(v, 1, &deepest, &values);
    if (deepest > vxplat::kMaxPropertyListDepth || values > vxplat::kMaxPropertyListValues) std::abort();
    for (const std::string& written : {vxplat::ToXmlPropertyList(v), vxplat::ToBinaryPropertyList(v)}) {
      vxplat::PlistValue back;
      if (!written.empty() && !vxplat::ParsePropertyList(written, back, &error)) std::abort();
    }
  }

  // The same bytes as the preferences file: read as a domain, never a crash.
  if (FILE* f = std::fopen(g_prefs.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    vxplat::ResetPreferences();
    const vxplat::PlistValue domain = g_quiet.run([] { return vxplat::CopyDomain(); });
    if (!domain.isDictionary()) std::abort();
    const auto level = vxplat::CopyAppValue("LogLevel");
    if (level != (domain.find("LogLevel") ? std::optional<vxplat::PlistValue>(*domain.find("LogLevel")) : std::nullopt))
      std::abort();
  }
  return 0;
}
