// libFuzzer target: bytes as the analysis configuration text (the scanner
// profile's DCF block) through CConfigFile::Update, and as a raw stream
// through ReadLine. The results must stay within what the text can give.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Dravik/config/ConfigFile.h"
#include "Dravik/config/DataCollab.h"
#include "platform/Preferences.h"

namespace {

char g_model[] = "FuzzModel";
char g_variant[] = "A";

}  // namespace

// No preferences: the debug logs stay off whatever the user has set.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, vxplat::PlistValue::Dictionary());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Raw lines, zero bytes included: each call gives at most size - 2
  // characters, and the length it answers is the text's.
  if (size > 0) {
    std::vector<char> bytes(data, data + size);
    if (FILE* f = fmemopen(bytes.data(), bytes.size(), "r")) {
      const int room = 3 + data[0] % 40;
      std::vector<char> line(room);
      int n;
      int guard = 0;
      while ((n = CConfigFile::ReadLine(f, line.data(), room)) > 0) {
        if (n > room - 2 || std::strlen(line.data()) != static_cast<std::size_t>(n)) std::abort();
        if (++guard > static_cast<int>(size) + 1) std::abort();
      }
      std::fclose(f);
    }
  }

  // The configuration text ends at its first zero, as in the profile.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();

  cDataCollab::Init();
  cDataCollab::CoPutValue(34, 0);
  cDataCollab::CoPutPtr(68, reinterpret_cast<long long>(g_model));
  cDataCollab::CoPutPtr(69, reinterpret_cast<long long>(g_variant));
  cDataCollab::CoPutValue(66, 200);
  cDataCollab::CoPutPtr(77, reinterpret_cast<long long>(text.c_str()));
  {
    CConfigFile config;
    config.Update();
    const auto* fills = reinterpret_cast<const std::vector<sFillAreaDescr>*>(cDataCollab::CoGetPtr(40));
    const auto* ids = reinterpret_cast<const std::vector<STMAIDDescr>*>(cDataCollab::CoGetPtr(37));
    const auto* layouts = reinterpret_cast<const std::vector<STMALayoutDescr>*>(cDataCollab::CoGetPtr(38));
    const auto* lid = reinterpret_cast<const sLidRemovalDescr*>(cDataCollab::CoGetPtr(44));
    const auto* general = reinterpret_cast<const sGeneralDescr*>(cDataCollab::CoGetPtr(39));
    if (!fills || !ids || !layouts || !lid || !general) std::abort();
    // Every entry needs a line of its own of more than 3 characters.
    if ((fills->size() + ids->size() + layouts->size()) * 4 > text.size()) std::abort();
    for (const auto& f : *fills) {
      if (f.kind < 0 || f.kind > 4) std::abort();
      for (float v : {f.x, f.y, f.width, f.height})
        if (!(v == v) || v - v != 0.0f) std::abort();  // finite
    }
    for (const auto& r : *ids)
      if (std::strchr("FHBL", r.kind) == nullptr || r.kind == 0) std::abort();
    for (const auto& r : *layouts)
      if (std::strchr("PWG", r.kind) == nullptr || r.kind == 0) std::abort();
    if (std::strlen(lid->text) >= sizeof lid->text) std::abort();
    if (general->given != 0 && general->given != 1) std::abort();
  }
  for (int slot : {37, 38, 39, 40, 44})
    if (cDataCollab::CoGetPtr(slot) != 0) std::abort();
  cDataCollab::CoPutPtr(77, 0);
  return 0;
}
