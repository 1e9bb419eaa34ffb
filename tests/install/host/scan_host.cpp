// A small scanner application built against the installed framework only:
// it connects the bitmap pseudo device, previews the bed, marks an area as
// an image and saves its final scan as a bitmap.
//
//   scan_host OUTPUT.bmp PREVIEW.png
//
// Exit status: 0 on success, 1 when a step failed (the reason on stderr).
#if defined(__has_include)
#if __has_include(<X11/Xlib.h>)
// Applications often include X11 first; the framework's headers must not
// clash with its type names and macros.
#include <X11/Xlib.h>
#include <X11/Xmd.h>
#endif
#endif

#include <cstdint>
#include <cstdio>

#include "common/ScanConnect.h"
#include "framework/ScanCGImage.h"
#include "framework/ScanControl.h"
#include "framework/ScanNotifications.h"
#include "platform/NotificationCenter.h"

namespace {

int fail(const char* step, std::int64_t code) {
  std::fprintf(stderr, "scan_host: %s failed (engine code %lld)\n", step, static_cast<long long>(code));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scan_host OUTPUT.bmp PREVIEW.png\n");
    return 2;
  }
  // The engine's notifications: its errors, and the preview image.
  std::int64_t error = 0;
  ScanCGImage* preview = nullptr;
  vxplat::NotificationCenter& centre = vxplat::NotificationCenter::defaultCenter();
  int observer = 0;
  centre.AddObserver(&observer, kErrorMessageNotification, [&error](const vxplat::Notification& n) {
    if (error == 0) error = n.objectNumber().value_or(0);
  });
  centre.AddObserver(&observer, kImagePreviewInitNotification, [&preview](const vxplat::Notification& n) {
    preview = n.objectAs<ScanCGImage>();
  });

  ScanConnect connection;
  if (!connection.InitializeScannerWithPID(ScanConnect::kPseudoDevicePID)) return fail("connecting the pseudo device", 0);
  int status = 0;
  {
    ScanControl scan;
    scan.setDeviceName(L"Pseudo Scanner");
    if (!scan.startup()) return fail("starting the engine", error);
    scan.setCaptureResolution(75);
    scan.capture();
    if (error != 0 || !preview || !preview->imageRef()) return fail("the preview", error);
    if (!preview->writePNG(argv[2])) return fail("writing the preview", 0);

    // One inch square, half an inch from the bed's corner (host units are
    // 1/300 inch), scanned at 100 dpi.
    NSRect area;
    area.x = 150;
    area.y = 150;
    area.width = 300;
    area.height = 300;
    // The preview has lifted the images page analysis found on it; the
    // marked one comes after them and becomes the current image.
    const auto lifted = scan.numberOfImages();
    scan.addImage(area);
    if (scan.numberOfImages() != lifted + 1) return fail("marking the image", error);
    scan.setFinalResolution(100);
    if (!scan.saveToFile(argv[1], 3)) status = fail("the final scan", error);
    scan.shutdown();
  }
  centre.RemoveObserver(&observer);
  if (status == 0) std::printf("scanned %s, preview %s\n", argv[1], argv[2]);
  return status;
}
