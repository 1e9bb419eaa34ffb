// libFuzzer target: bytes as the simulated scanner's description (the file
// VARNIX_SIM_DESCRIPTION names), read by the bundle itself as a device open
// does. Whatever the bytes, the open answers and the close frees it all.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/abi/TavroBundle.h"
#include "platform/TempRoot.h"
#include "tests/fuzz/QuietStderr.h"

namespace {

TavroOpenFn g_open = nullptr;
TavroCloseFn g_close = nullptr;
std::string g_description;
vxfuzz::QuietStderr g_quiet;  // the bundle's message on each refused description goes nowhere

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string so = std::string(VX_FUZZ_BUNDLE_ROOT) + "/ZQSimScanner.bundle/Contents/Linux/ZQSimScanner.so";
  void* code = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!code) {
    std::fprintf(stderr, "simdescription_fuzz: %s\n", dlerror());
    std::abort();
  }
  g_open = reinterpret_cast<TavroOpenFn>(dlsym(code, TAVRO_ENTRY_OPEN));
  g_close = reinterpret_cast<TavroCloseFn>(dlsym(code, TAVRO_ENTRY_CLOSE));
  if (!g_open || !g_close) std::abort();
  g_description = vxplat::TempRoot() + "fuzz-description.plist";
  setenv("VARNIX_SIM_DESCRIPTION", g_description.c_str(), 1);
  g_quiet.init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(g_description.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  TavroInterfaceTable table{};
  const int32_t rc = g_quiet.run([&] { return g_open(&table); });
  if (rc != TAVRO_S_OK || !table.entry[TAVRO_IF_SCANNER]) std::abort();
  g_close();
  return 0;
}
