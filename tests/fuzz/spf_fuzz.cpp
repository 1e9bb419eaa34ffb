// libFuzzer target: compressed profile bytes through the decoder, the
// decoded (or raw) text through the section readers and the whole
// calibration set. The indexed lookup must answer exactly as a scan does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/calibration/Huff.h"
#include "device/calibration/ScanAttrib.h"
#include "device/calibration/ScannerProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CHuff huff;
  std::string text;
  if (huff.HuffDecodeBytes(data, size) == 0) {
    if (huff.Text()[huff.GetSize()] != 0) std::abort();
    text.assign(huff.Text());
  } else {
    text.assign(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // profile texts end at their first zero
  }

  CScannerProfile::SelfDestruct();
  CScannerProfile* profile = CScannerProfile::Instance(
      "lmfuzz", nullptr, nullptr, reinterpret_cast<const unsigned char*>(text.data()),
      static_cast<DWORD>(text.size()));
  if (profile && profile->Text()) {
    static const char* keys[] = {"VERSION", "SLIDE", "A", "B", "DCF", "NEG6X3"};
    for (const char* key : keys)
      for (unsigned short n : {1, 9, 40}) {
        double a[40], b[40];
        const int ra = profile->ParseScannerProfile(key, "", a, n);
        const int rb = CScannerProfile::ParseScannerProfile(key, "", b, n, profile->Text());
        if (ra != rb || (ra && std::memcmp(a, b, sizeof(double) * n) != 0)) std::abort();
      }
  }
  CScannerProfile::SelfDestruct();

  CScanAttrib attrib(reinterpret_cast<const unsigned char*>("lmfuzz"), "Sony", nullptr, nullptr,
                     reinterpret_cast<const unsigned char*>(text.data()),
                     static_cast<DWORD>(text.size()));
  DWORD len = 0;
  attrib.GetDCF(nullptr, &len);
  if (len >= CScanAttrib::kDCFSize) std::abort();
  return 0;
}
