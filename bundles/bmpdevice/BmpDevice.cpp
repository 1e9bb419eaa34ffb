// The bitmap pseudo device (product id 0xFFFF): a scanner whose scan head is
// a BMP file. The file is named by the environment variable VARNIX_BMP_FILE;
// without it a generated letter-size test card is served (its resolution from
// VARNIX_BMP_TESTCARD_DPI, default 300). The bed size and the resolutions
// reported follow the image: the bed is the image, the optical resolution is
// the image's own (from its pixels-per-metre field, 300 when unset). Its
// samples are display-encoded, as a bitmap's are.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bundles/common/BundleSelf.h"
#include "bundles/common/StandInDevice.h"

using namespace vxbundle;

namespace {

BundleDevice g_bundle;  // one device for every open of this code; freed at the last close
uint16_t g_productId = 0xFFFF;

std::unique_ptr<PixelSource> OpenImage(std::string* error) {
  const char* file = std::getenv("VARNIX_BMP_FILE");
  if (file && *file) return OpenBmp(file, error);
  uint32_t dpi = 300;
  const char* d = std::getenv("VARNIX_BMP_TESTCARD_DPI");
  if (d && *d && (!ParseNumber(d, &dpi) || dpi < 10 || dpi > 4800)) dpi = 300;
  return MakeTestCard(dpi);
}

DeviceConfig BuildConfig() {
  DeviceConfig c;
  c.name = "ZQBmpDevice";
  c.productId = g_productId;
  c.openImage = OpenImage;
  std::string error;
  auto image = OpenImage(&error);
  if (!image) {
    std::fprintf(stderr, "ZQBmpDevice: %s\n", error.c_str());
    Failure f;
    f.result = TAVRO_E_FAIL;
    f.status = TAVRO_STATUS_NOT_FOUND;
    c.failures["Open"] = f;
    image = MakeTestCard(300);  // the records still describe a device
  }
  const uint32_t dpi = image->dpi();
  const uint32_t minRes = dpi < 50 ? dpi : 50;
  Record& s = c.scannerCaps = MakeRecord(TAVRO_SCANNER_CAPS_SIZE);
  tavro_put_text(s.data(), TAVRO_SC_MODEL_NUMBER, 16, "BMPDEV01");
  tavro_put_u16(s.data(), TAVRO_SC_OPTICAL_RES, static_cast<uint16_t>(dpi));
  tavro_put_u16(s.data(), TAVRO_SC_MAX_RES_X, static_cast<uint16_t>(dpi));
  tavro_put_u16(s.data(), TAVRO_SC_MAX_RES_Y, static_cast<uint16_t>(dpi));
  tavro_put_u16(s.data(), TAVRO_SC_MIN_RES, static_cast<uint16_t>(minRes));
  // The bed in 1/300 inch, the nearest whole number of steps (halves up):
  // pixels of an extent are its nearest whole number too, so the whole bed
  // at the image's own resolution is the image, every pixel and no more, at
  // every resolution up to 300 dpi (above, only sizes of whole steps fit).
  auto steps = [dpi](uint32_t pixels) {
    return static_cast<uint32_t>(std::max<uint64_t>(1, (uint64_t{pixels} * 600 + dpi) / (2 * uint64_t{dpi})));
  };
  tavro_put_u32(s.data(), TAVRO_SC_MAX_WIDTH, steps(image->width()));
  tavro_put_u32(s.data(), TAVRO_SC_MIN_WIDTH, 1);
  tavro_put_u32(s.data(), TAVRO_SC_MAX_HEIGHT, steps(image->height()));
  tavro_put_u32(s.data(), TAVRO_SC_MIN_HEIGHT, 1);
  tavro_put_u16(s.data(), TAVRO_SC_PIXEL_ORDER, 1);
  tavro_put_u16(s.data(), TAVRO_SC_PIXEL_PACKING, 1);
  tavro_put_u32(s.data(), TAVRO_SC_SCAN_MODES, TAVRO_MODE_COLOR | TAVRO_MODE_GREYSCALE | TAVRO_MODE_BW);
  // The bitmap's values are display-encoded already: the engine's default
  // tone settings leave them as they are.
  tavro_put_u32(s.data(), TAVRO_SC_SCAN_OPTIONS,
                TAVRO_OPT_PREVIEW | TAVRO_OPT_PIXEL_COORDINATES | TAVRO_OPT_BW_THRESHOLD | TAVRO_OPT_DISPLAY_ENCODED);
  tavro_put_u16(s.data(), TAVRO_SC_GREY_CHANNELS, TAVRO_GREY_RED | TAVRO_GREY_GREEN | TAVRO_GREY_BLUE | TAVRO_GREY_NTSC);
  PutDepths(s, TAVRO_SC_COLOR_DEPTHS, {8, 16});
  PutDepths(s, TAVRO_SC_GREY_DEPTHS, {8, 16});
  tavro_put_u32(s.data(), TAVRO_SC_GAMMA_ENTRIES, 256);
  tavro_put_u32(s.data(), TAVRO_SC_GAMMA_MAX_VALUE, 255);
  tavro_put_u16(s.data(), TAVRO_SC_GAMMA_BYTES, 1);

  // Resolutions: a quarter, a half and the whole of the image's own, and any
  // resolution from the minimum up to it.
  Record& r = c.resCCD[0] = MakeRecord(TAVRO_RESCCD_LIST_SIZE);
  uint16_t count = 0;
  uint32_t last = 0;
  for (uint32_t d : {dpi / 4, dpi / 2, dpi}) {
    if (d < minRes || d == last) continue;
    size_t at = TAVRO_CL_DISCRETE + count * TAVRO_CL_DISCRETE_SIZE;
    tavro_put_u16(r.data(), at, static_cast<uint16_t>(d));
    tavro_put_u16(r.data(), at + 2, static_cast<uint16_t>(d));
    r[at + 4] = 1;
    ++count;
    last = d;
  }
  tavro_put_u16(r.data(), TAVRO_CL_DISCRETE_COUNT, count);
  tavro_put_u16(r.data(), TAVRO_CL_CONTINUOUS_COUNT, 1);
  tavro_put_u16(r.data(), TAVRO_CL_CONTINUOUS + 0, static_cast<uint16_t>(minRes));
  tavro_put_u16(r.data(), TAVRO_CL_CONTINUOUS + 2, static_cast<uint16_t>(dpi));
  tavro_put_u16(r.data(), TAVRO_CL_CONTINUOUS + 4, static_cast<uint16_t>(minRes));
  tavro_put_u16(r.data(), TAVRO_CL_CONTINUOUS + 6, static_cast<uint16_t>(dpi));
  r[TAVRO_CL_CONTINUOUS + 8] = 1;
  tavro_put_u32(r.data(), TAVRO_CL_MAGNIFICATION, 10000);

  c.stringProperties[L"Firmware Version"] = L"1.0.bmp";
  c.hasInterface[TAVRO_IF_SCANNER] = true;
  c.hasInterface[TAVRO_IF_RES_CCD] = true;
  c.hasInterface[TAVRO_IF_HW_PROPERTY] = true;
  return c;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void SetProductID(uint16_t productId) { g_productId = productId; }

__attribute__((visibility("default"))) int32_t OpenMacTavro(TavroInterfaceTable* table) {
  return OpenBundleDevice(g_bundle, BuildConfig, table);
}

__attribute__((visibility("default"))) void CloseMacTavro(void) { CloseBundleDevice(g_bundle); }

}  // extern "C"
