// Colour negatives as they lie on the glass of the simulated adapter: a
// strip on its orange mask, the lamp shining beside the film and through
// its sprocket holes. Each frame is scanned with its rebates and the lamp
// beside them, and the saved file is judged by ImageMagick: a grey picture
// is saved grey (its channel means within 8 levels) on every mask a real
// colour negative has, light to dense, whether the scanner's samples are
// linear or display-encoded; an orange subject stays orange.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

constexpr int kDpi = 150;
constexpr double kBedWidth = 4.5, kBedHeight = 9.0;
// The strip (inches): 35 mm film, its frames 0.94 x 1.42 inch between the
// rows of sprocket holes.
constexpr double kFilmLeft = 1.5, kFilmWidth = 1.38, kFilmTop = 0.5, kFilmBottom = 5.5;
constexpr double kFrameLeft = kFilmLeft + (kFilmWidth - 0.94) / 2, kFrameWidth = 0.94, kFrameHeight = 1.42;
constexpr double kGreyTop = 1.0, kOrangeTop = 2.6;

void put(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The film's transmission in channel c at (x, y) inches; the lamp is 1.
// `contrast` scales the dyes' densities (a thin negative below 1).
double transmission(const double mask[3], double contrast, int c, double x, double y) {
  if (x < kFilmLeft || x >= kFilmLeft + kFilmWidth || y < kFilmTop || y >= kFilmBottom) return 1.0;
  // Sprocket holes, 0.08 x 0.11 inch every 0.187 inch, in both rebates.
  const double across = std::min(x - kFilmLeft, kFilmLeft + kFilmWidth - x);
  if (across >= 0.08 && across < 0.16 && std::fmod(y - kFilmTop, 0.187) < 0.11) return 1.0;
  // The mask grows a little denser along the strip.
  const double base = mask[c] + 0.04 * (y - kFilmTop) / (kFilmBottom - kFilmTop);
  double scene = -1;  // reflectance of the scene at this point of a frame
  const double u = (x - kFrameLeft) / kFrameWidth;
  if (u >= 0 && u < 1) {
    if (y >= kGreyTop && y < kGreyTop + kFrameHeight) {
      const double v = (y - kGreyTop) / kFrameHeight;
      scene = 0.05 + 0.55 * (0.5 + 0.5 * std::sin(u * 19.0) * std::sin(v * 13.0));
    } else if (y >= kOrangeTop && y < kOrangeTop + kFrameHeight) {
      const double v = (y - kOrangeTop) / kFrameHeight;
      const double suit[3] = {0.8, 0.3, 0.06};
      scene = (u > 0.2 && u < 0.8 && v > 0.15 && v < 0.95) ? suit[c] : 0.25;
    }
  }
  // Dye density grows with the log of the exposure from the film's toe.
  const double dye = scene < 0 ? 0.0 : contrast * 0.6 * std::log10(std::max(scene, 0.02) / 0.02);
  return std::pow(10.0, -(base + dye));
}

// The adapter's area as a 24-bit bitmap, samples linear or display-encoded.
void paintBed(const std::string& path, const double mask[3], double contrast, bool encoded) {
  const int w = static_cast<int>(kBedWidth * kDpi), h = static_cast<int>(kBedHeight * kDpi);
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  std::string file(54 + stride * h, '\0');
  file[0] = 'B';
  file[1] = 'M';
  put(file, 2, static_cast<std::uint32_t>(file.size()), 4);
  put(file, 10, 54, 4);
  put(file, 14, 40, 4);
  put(file, 18, static_cast<std::uint32_t>(w), 4);
  put(file, 22, static_cast<std::uint32_t>(h), 4);
  put(file, 26, 1, 2);
  put(file, 28, 24, 2);
  put(file, 34, static_cast<std::uint32_t>(stride * h), 4);
  const auto ppm = static_cast<std::uint32_t>(kDpi / 0.0254 + 0.5);
  put(file, 38, ppm, 4);
  put(file, 42, ppm, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      char* p = &file[54 + stride * (h - 1 - y) + 3 * static_cast<std::size_t>(x)];
      for (int c = 0; c < 3; ++c) {
        const double t = transmission(mask, contrast, c, (x + 0.5) / kDpi, (y + 0.5) / kDpi);
        const double v = 255.0 * (encoded ? std::pow(t, 1 / 2.2) : t);
        p[2 - c] = static_cast<char>(static_cast<int>(std::clamp(v, 0.0, 255.0) + 0.5));
      }
    }
  vxtest::writeFile(path, file);
}

bool haveTools() { return vxtest::runCommand("command -v convert /usr/bin/python3 > /dev/null 2>&1") == 0; }

// Channel means (0..255) of the middle of a saved file, `crop` of it.
bool middleMeans(const std::string& file, const std::string& crop, double rgb[3]) {
  std::string out;
  if (vxtest::runCommand("convert '" + file + "' -gravity center -crop " + crop +
                             "+0+0 +repage -format "
                             "'%[fx:255*mean.r] %[fx:255*mean.g] %[fx:255*mean.b]' info:",
                         &out) != 0)
    return false;
  return std::sscanf(out.c_str(), "%lf %lf %lf", &rgb[0], &rgb[1], &rgb[2]) == 3;
}

}  // namespace

TEST(ScanNegativeColour, GreyFramesAreSavedGreyAndOrangeStaysOrangeOnEveryMask) {
  if (!haveTools()) GTEST_SKIP() << "ImageMagick or python3 missing";
  const std::string dir = vxtest::makeTempDir("negcolour");
  const std::string resources = std::string(VX_SCAN_BUNDLE_ROOT) + "/ZQSimScanner.bundle/Contents/Resources/";
  // Masks light to dense; the scanner's samples display-encoded, or linear
  // from a thin negative (a normal one, seen linear, renders past white at
  // the neutral exposure the scan tool keeps); and a profile whose
  // linearisation gains lift one mask close to the lamp.
  struct Film {
    double mask[3];  // red, green, blue densities
    bool encoded;
    double contrast;
    const char* profile;  // added to the scanner's profile
  } films[] = {{{0.10, 0.40, 0.70}, true, 1.0, ""},
               {{0.17, 0.55, 0.97}, true, 1.0, ""},
               {{0.30, 0.70, 1.10}, true, 1.0, ""},
               {{0.10, 0.40, 0.70}, false, 0.45, ""},
               {{0.17, 0.55, 0.97}, false, 0.45, ""},
               {{0.17, 0.55, 0.97}, true, 1.0, "NEGCOEFFS\n0 0 0 1.11 1.65 2.57 1 1 1 0.065\n"}};
  int n = 0;
  for (const Film& f : films) {
    SCOPED_TRACE(::testing::Message() << "mask " << f.mask[0] << "/" << f.mask[1] << "/" << f.mask[2]
                                      << (f.encoded ? ", display-encoded" : ", linear, thin") << " " << f.profile);
    const std::string name = "strip" + std::to_string(n++);
    paintBed(dir + name + ".bmp", f.mask, f.contrast, f.encoded);
    vxtest::writeFile(dir + name + ".txt", vxtest::readFile(resources + "SimulationProfile.txt") + f.profile);
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 -c \"import plistlib\n"
                                 "d = plistlib.load(open('" + resources + "Simulation.plist', 'rb'))\n"
                                 "d['XPANegativeImage'] = '" + name + ".bmp'\n"
                                 "d['SPF'] = {'File': '" + dir + name + ".txt'}\n"
                                 "plistlib.dump(d, open('" + dir + name + ".plist', 'wb'))\""),
              0);
      for (const double top : {kGreyTop, kOrangeTop}) {
        // The frame with both rebates, their holes and the lamp beside them.
        char area[96];
        std::snprintf(area, sizeof area, "%.3f,%.3f,%.3f,%.3f", kFrameLeft - 0.3, top - 0.04, kFrameWidth + 0.6,
                      kFrameHeight + 0.08);
        const std::string out = dir + name + (top == kGreyTop ? "-grey.tif" : "-orange.tif");
        std::string said;
        ASSERT_EQ(vxtest::runCommand("cd '" + dir + "' && VARNIX_ATTACHED_PIDS=0x2505 VARNIX_SIM_DESCRIPTION='" +
                                         dir + name + ".plist' timeout 120 " VX_SCAN_PROGRAM
                                         " -q --device 2505 --media negative -r 75 -a " + area + " -o '" + out +
                                         "' 2>&1",
                                     &said),
                  0)
            << said;
        // The grey frame's middle, and the suit's.
        double rgb[3];
        ASSERT_TRUE(middleMeans(out, top == kGreyTop ? "50%x80%" : "30%x50%", rgb)) << out;
        SCOPED_TRACE(::testing::Message() << "saved " << rgb[0] << ", " << rgb[1] << ", " << rgb[2]);
        const double high = *std::max_element(rgb, rgb + 3), low = *std::min_element(rgb, rgb + 3);
        if (top == kGreyTop) {
          EXPECT_LE(high - low, 8.0);
          EXPECT_LT(high, 235.0);  // not grey by being white
        } else {
          EXPECT_GT(rgb[0], rgb[1] + 10);
          EXPECT_GT(rgb[1], rgb[2] + 10);
        }
      }
  }
}
