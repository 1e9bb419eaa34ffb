// libFuzzer target: bytes as the simulated scanner's description (the file
// VARNIX_SIM_DESCRIPTION names), read by the bundle itself as a device open
// does. Whatever the bytes, the open answers and the close frees it all.
#include <dlfcn.h>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/abi/TavroBundle.h"
#include "platform/TempRoot.h"

namespace {

TavroOpenFn g_open = nullptr;
TavroCloseFn g_close = nullptr;
std::string g_description;
int g_stderr = -1;   // the real standard error, kept for the sanitizers' reports
int g_devnull = -1;  // the bundle's message on each refused description goes here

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
  g_stderr = dup(2);
  g_devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (g_stderr < 0 || g_devnull < 0) std::abort();
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(g_stderr)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(g_description.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  TavroInterfaceTable table{};
  dup2(g_devnull, 2);
  const int32_t rc = g_open(&table);
  dup2(g_stderr, 2);
  if (rc != TAVRO_S_OK || !table.entry[TAVRO_IF_SCANNER]) std::abort();
  g_close();
  return 0;
}
