// The simulated scanner through the scan-control object, end to end as a
// host scans it. Film on the transparency adapter: the preview finds
// the frames drawn in the served image, and each found frame is saved whole,
// undistorted and at the resolution asked, scaled as the adapter's default
// scale says. Mounted slides through an adapter that scans at up to 1200
// dpi; a strip of positive frames through one limited to 300 dpi, which the
// scanner model answers with rows at 2400 dpi (each axis then has its own
// factor); and a strip of colour negatives with their orange mask, inverted
// by the negative pipe. The saved files are judged against the served image
// by numpy: their size, and how far their pixels stand from the drawn ones
// once the media pipe's own tone (one curve per channel, fitted) is allowed.
// And a turned print on the flatbed scanned above the sensor's 300 dpi, which
// the model answers with rows at 2400 dpi: the final scan squares the image
// before it is turned upright.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "VarnixExpress/engine/CIVarnixExpress.h"
#include "VarnixExpress/engine/EngineImageModel.h"
#include "device/access/TavroConnect.h"
#include "device/models/ModelFactory.h"
#include "framework/ScanControl.h"
#include "platform/Preferences.h"
#include "platform/TempRoot.h"
#include "tests/Dravik/fixtures/FlatbedBeds.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::Rgb;

constexpr unsigned short kSimPid = 0x2505;
// The adapter's area (4.5 x 9 inches) served at 300 dpi: a served pixel is
// one host unit.
constexpr int kDpi = 300, kBedW = 1350, kBedH = 2700;

struct Frame {
  int x, y, w, h;  // in the served image's pixels
};

// A picture on the film: a blend of two colours, a bright disc, a dark block.
void Picture(BedPainter& bed, const Frame& f, Rgb from, Rgb to) {
  bed.Gradient(f.x, f.y, f.x + f.w, f.y + f.h, from, to,
               {static_cast<std::uint8_t>(from.r * 0.7), static_cast<std::uint8_t>(from.g * 0.7),
                static_cast<std::uint8_t>(from.b * 0.7)});
  bed.Disc(f.x + 0.35 * f.w, f.y + 0.32 * f.h, 0.14 * std::min(f.w, f.h), {235, 215, 70});
  bed.Rect(f.x + f.w * 6 / 10, f.y + f.h * 6 / 10, f.x + f.w * 85 / 100, f.y + f.h * 9 / 10, {35, 65, 150});
}

const Rgb kBlends[][2] = {{{90, 60, 140}, {80, 190, 180}},  {{170, 80, 60}, {200, 190, 90}},
                          {{60, 120, 70}, {150, 170, 210}}, {{150, 140, 60}, {70, 80, 160}},
                          {{120, 70, 110}, {210, 150, 100}}};

enum class Film { Slides, Positives, Negatives };

// Paints the film of `film` on a holder that lets no light through and
// gives the frames drawn.
std::vector<Frame> PaintFilm(Film film, BedPainter& bed) {
  std::vector<Frame> frames;
  bed.Rect(0, 0, kBedW, kBedH, {3, 3, 3});
  if (film == Film::Slides) {
    // Four 2-inch mounts, two of the windows upright.
    const int mounts[4][2] = {{45, 150}, {705, 150}, {45, 900}, {705, 900}};
    for (int i = 0; i < 4; ++i) {
      bed.Rect(mounts[i][0], mounts[i][1], mounts[i][0] + 600, mounts[i][1] + 600, {10, 10, 10});
      const bool upright = i == 1 || i == 2;
      const int w = upright ? 276 : 414, h = upright ? 414 : 276;
      frames.push_back({mounts[i][0] + (600 - w) / 2, mounts[i][1] + (600 - h) / 2, w, h});
    }
  } else {
    // Five 36 x 24 mm frames down a 35 mm strip, 0.08 inch apart.
    const Rgb base = film == Film::Negatives ? Rgb{220, 135, 75} : Rgb{6, 6, 6};
    bed.Rect(414, 105, 828, 2385, base);
    for (int i = 0; i < 5; ++i) frames.push_back({480, 150 + 450 * i, 282, 426});
  }
  for (std::size_t i = 0; i < frames.size(); ++i) Picture(bed, frames[i], kBlends[i][0], kBlends[i][1]);
  if (film == Film::Negatives) {
    // Each picture inverted and seen through the orange mask.
    const double mask[3] = {220, 135, 75}, floor[3] = {10, 5, 3};
    for (const Frame& f : frames)
      for (int y = f.y; y < f.y + f.h; ++y)
        for (int x = f.x; x < f.x + f.w; ++x) {
          unsigned char* p = bed.At(x, y);
          for (int c = 0; c < 3; ++c)
            p[c] = static_cast<unsigned char>(floor[c] + (255 - p[c]) * mask[c] / 255 * 0.9 + 0.5);
        }
  }
  return frames;
}

// For each saved file and the rectangle of the served image it shows: its
// size, its horizontal resolution, the largest mean distance of a channel
// from the served pixels through the channel's fitted tone curve (levels),
// and the mean correlation of the channels with the served ones.
constexpr char kJudge[] = R"PY(
import sys
import numpy as np
from PIL import Image
served = Image.open(sys.argv[1]).convert("RGB")
args = sys.argv[2:]
for k in range(0, len(args), 5):
    x, y, w, h = map(float, args[k + 1:k + 5])
    saved = Image.open(args[k])
    dpi = saved.info.get("dpi", (0, 0))[0]
    saved = saved.convert("RGB")
    W, H = saved.size
    ref = np.asarray(served.resize((W, H), Image.BILINEAR, box=(x, y, x + w, y + h)), dtype=np.int64)
    out = np.asarray(saved, dtype=np.int64)
    far, corr = 0.0, []
    for c in range(3):
        s, t = ref[:, :, c].ravel(), out[:, :, c].ravel()
        sums = np.bincount(s // 4, weights=t, minlength=64)
        counts = np.bincount(s // 4, minlength=64)
        curve = sums / np.maximum(counts, 1)
        far = max(far, float(np.abs(t - curve[s // 4]).mean()))
        corr.append(float(np.corrcoef(s, t)[0, 1]) if s.std() > 0 and t.std() > 0 else 0.0)
    print("%d %d %.0f %.2f %.3f" % (W, H, dpi, far, sum(corr) / 3))
)PY";

struct Judged {
  int w = 0, h = 0;
  double dpi = 0, far = 1e9, correlation = 0;
};

class ScanControlSimulated : public ::testing::Test {
 protected:
  void SetUp() override { dir = vxtest::makeTempDir("film"); }
  void TearDown() override {
    sc.reset();
    SetEngineImageModelFactory(nullptr);
    TScanMacKesta::ReleaseCurrent();
    ICATavroConnect::ResetForTests();
    unsetenv("VARNIX_SIM_DESCRIPTION");
  }

  // The simulated scanner with its default description serving `bmp`
  // through the adapter, which scans at up to `adapterDpi`.
  void Connect(const std::string& bmp, int adapterDpi) {
    const std::string resources = std::string(VX_TEST_BUNDLE_ROOT) + "/ZQSimScanner.bundle/Contents/Resources/";
    const std::string desc = dir + "film.plist";
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 -c \"import plistlib\n"
                                 "d = plistlib.load(open('" + resources + "Simulation.plist', 'rb'))\n"
                                 "d['Image'] = '" + bmp + "'\n"
                                 "d['SPF']['File'] = '" + resources + "' + d['SPF']['File']\n"
                                 "for k in ('OpticalResolution', 'MaxResolutionX', 'MaxResolutionY'):\n"
                                 "    d['XPA'][k] = " + std::to_string(adapterDpi) + "\n"
                                 "plistlib.dump(d, open('" + desc + "', 'wb'))\""),
              0);
    setenv("VARNIX_SIM_DESCRIPTION", desc.c_str(), 1);
    setenv("VARNIX_BUNDLE_PATH", VX_TEST_BUNDLE_ROOT, 1);
    ICATavroConnect::ResetForTests();
    ASSERT_EQ(ICATavroConnect::Instance()->InitializeScannerFromPID(kSimPid), 1);
    ImageObjectModel::resetInstanceForTests();
    sc = std::make_unique<ScanControl>();
    ASSERT_TRUE(sc->setDeviceName(L"ZQ Lumora Simulated Scanner"));
    ASSERT_TRUE(sc->startup());
    ASSERT_NE(gspVNX, nullptr);
    gspVNX->Engine()->SetSynchronizeLimit(120.0);
  }

  std::vector<Judged> Judge(const std::string& served, const std::string& files) {
    vxtest::writeFile(dir + "judge.py", kJudge);
    std::string out;
    EXPECT_EQ(vxtest::runCommand("/usr/bin/python3 '" + dir + "judge.py' '" + served + "' " + files + " 2>&1", &out), 0)
        << out;
    std::vector<Judged> all;
    std::istringstream in(out);
    for (Judged j; in >> j.w >> j.h >> j.dpi >> j.far >> j.correlation;) all.push_back(j);
    return all;
  }

  std::string dir;
  std::unique_ptr<ScanControl> sc;
};

TEST_F(ScanControlSimulated, EachFoundFrameIsSavedWholeAndUndistorted) {
  struct Case {
    const char* what;
    Film film;
    int adapterDpi;
    double slack;  // how far a found edge may lie from the drawn one (inch)
    double far;    // the largest distance from the served pixels (levels)
  } cases[] = {
      {"four mounted slides", Film::Slides, 1200, 0.04, 3.0},
      {"a strip of positives through an adapter of 300 dpi", Film::Positives, 300, 0.04, 3.0},
      {"a strip of colour negatives", Film::Negatives, 1200, 0.04, 6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BedPainter bed(kBedW, kBedH, 0, 5);
    const std::vector<Frame> frames = PaintFilm(c.film, bed);
    bed.Noise(1);
    const std::string served = dir + "served.bmp";
    fwtest::WriteBedBmp(served, bed, kDpi);
    ASSERT_NO_FATAL_FAILURE(Connect(served, c.adapterDpi));
    const bool negatives = c.film == Film::Negatives;
    ASSERT_TRUE(sc->positiveXPAReady());
    ASSERT_EQ(sc->negativeXPAReady(), true) << "the scanner's profile says its adapter takes negatives";
    sc->setPhotoModeEnabled(true);
    if (negatives)
      sc->setNegativeXPAEnabled(true);
    else
      sc->setPositiveXPAEnabled(true);
    sc->setPhotoAnalysisMode(1);
    sc->setCaptureResolution(75);
    // The analysis keeps its log: the profile's configuration identifies
    // the adapter's media (template 0 is none recognised).
    vxplat::PlistValue engine = vxplat::PlistValue::Dictionary();
    engine.set("analysis", vxplat::PlistValue::Integer(1));
    vxplat::SetMemoryDomain(vxplat::kEngineDomain, engine);
    sc->capture();
    gspVNX->Synchronize();
    vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
    const std::string analysis = vxtest::readFile(vxplat::TempRoot() + "_AnalysisLog.txt");
    EXPECT_NE(analysis.find("XPA Template type "), std::string::npos) << analysis;
    EXPECT_EQ(analysis.find("XPA Template type 0"), std::string::npos) << analysis;
    ASSERT_EQ(sc->numberOfImages(), static_cast<LONG>(frames.size())) << analysis;

    // Each found image lies on a drawn frame of its own; each is saved at
    // 300 dpi, scaled as the adapter's default scale says.
    std::vector<bool> taken(frames.size(), false);
    std::vector<NSRect> found;
    std::vector<double> scales;
    std::string files;
    for (LONG i = 0; i < sc->numberOfImages(); ++i) {
      sc->setCurrentImageID(sc->imageID(i));
      const NSRect r = sc->imageRect();
      std::size_t k = 0;
      while (k < frames.size() && (std::fabs(r.x + r.width / 2 - (frames[k].x + frames[k].w / 2.0)) > 30 ||
                                   std::fabs(r.y + r.height / 2 - (frames[k].y + frames[k].h / 2.0)) > 30))
        ++k;
      ASSERT_LT(k, frames.size()) << "image " << i << " at " << r.x << ", " << r.y;
      EXPECT_FALSE(taken[k]) << k;
      taken[k] = true;
      const Frame& f = frames[k];
      const double slack = c.slack * kDpi;
      EXPECT_NEAR(r.x, f.x, slack) << k;
      EXPECT_NEAR(r.y, f.y, slack) << k;
      EXPECT_NEAR(r.x + r.width, f.x + f.w, slack) << k;
      EXPECT_NEAR(r.y + r.height, f.y + f.h, slack) << k;
      sc->setFinalResolution(300);
      const std::string file = dir + "frame-" + std::to_string(i + 1) + ".bmp";
      ASSERT_TRUE(sc->saveToFile(file, 3)) << file;
      found.push_back(r);
      scales.push_back(sc->percentScale() / 100.0);
      files += "'" + file + "' " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) +
               " " + std::to_string(r.height) + " ";
    }
    const std::vector<Judged> judged = Judge(served, files);
    ASSERT_EQ(judged.size(), found.size());
    for (std::size_t i = 0; i < judged.size(); ++i) {
      SCOPED_TRACE(i + 1);
      const Judged& j = judged[i];
      // Host units are 1/300 inch: at 300 dpi a unit is a pixel, times the scale.
      EXPECT_NEAR(j.w, found[i].width * scales[i], 2.0);
      EXPECT_NEAR(j.h, found[i].height * scales[i], 2.0);
      EXPECT_NEAR(j.dpi, 300, 1);
      EXPECT_LE(j.far, c.far);
      if (negatives)
        EXPECT_LT(j.correlation, -0.8) << "a negative is saved as a positive";
      else
        EXPECT_GT(j.correlation, 0.9);
      std::printf("%s, frame %zu: %d x %d pixels at %.0f dpi (scale %.0f %%), %.2f levels from the drawn frame, "
                  "correlation %.3f\n",
                  c.what, i + 1, j.w, j.h, j.dpi, scales[i] * 100, j.far, j.correlation);
    }
    sc.reset();
    SetEngineImageModelFactory(nullptr);
  }
}

TEST_F(ScanControlSimulated, ATurnedPrintScannedWithRowsAtAnotherResolution) {
  // A letter bed at 75 dpi with an upright 4 x 3 inch photo and one of
  // 3 x 4 inches turned by -7 degrees.
  dravik_test::FlatbedBed photos(9);
  photos.Photo({190, 160, 300, 225, 0.0, {40, 90, 160}}).Photo({400, 560, 225, 300, -7.0, {150, 60, 50}}).Noise(2);
  const std::string served = dir + "prints.bmp";
  fwtest::WriteBedBmp(served, photos.Painter(), 75);
  ASSERT_NO_FATAL_FAILURE(Connect(served, 1200));
  sc->setPhotoModeEnabled(true);
  sc->setPhotoAnalysisMode(1);
  sc->setCaptureResolution(75);
  sc->capture();
  gspVNX->Synchronize();
  ASSERT_EQ(sc->numberOfImages(), 2);
  std::string files;
  std::vector<NSRect> found;
  for (LONG i = 0; i < 2; ++i) {
    sc->setCurrentImageID(sc->imageID(i));
    const NSRect r = sc->imageRect();
    // Above the flatbed's 300 dpi the model scans rows at 2400 dpi.
    sc->setFinalResolution(450);
    const std::string file = dir + "print-" + std::to_string(i + 1) + ".bmp";
    ASSERT_TRUE(sc->saveToFile(file, 3)) << file << " (skew " << sc->skewAngle() << ")";
    found.push_back(r);
    // The rectangle in the served image's pixels (75 dpi, a quarter of a host unit).
    files += "'" + file + "' " + std::to_string(r.x / 4) + " " + std::to_string(r.y / 4) + " " +
             std::to_string(r.width / 4) + " " + std::to_string(r.height / 4) + " ";
  }
  const std::vector<Judged> judged = Judge(served, files);
  ASSERT_EQ(judged.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_NEAR(judged[i].w, found[i].width * 1.5, 2.0);
    EXPECT_NEAR(judged[i].h, found[i].height * 1.5, 2.0);
    EXPECT_NEAR(judged[i].dpi, 450, 1);
  }
  // The upright one shows what was drawn (the turned one is turned upright).
  const std::size_t upright = std::fabs(found[0].width - 1200) < std::fabs(found[1].width - 1200) ? 0 : 1;
  EXPECT_LE(judged[upright].far, 3.0);
  EXPECT_GT(judged[upright].correlation, 0.9);
}

}  // namespace
