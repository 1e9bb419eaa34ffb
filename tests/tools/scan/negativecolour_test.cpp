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

// The adapter's area as a 24-bit bitmap of transmissions t(c, x, y)
// (inches), samples linear or display-encoded.
template <class Transmission>
void paintBed(const std::string& path, bool encoded, Transmission t) {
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
        const double level = t(c, (x + 0.5) / kDpi, (y + 0.5) / kDpi);
        const double v = 255.0 * (encoded ? std::pow(level, 1 / 2.2) : level);
        p[2 - c] = static_cast<char>(static_cast<int>(std::clamp(v, 0.0, 255.0) + 0.5));
      }
    }
  vxtest::writeFile(path, file);
}

// A copy of the simulated scanner's description serving bed `name`.bmp of
// `dir` with the profile `name`.txt there.
int describe(const std::string& dir, const std::string& name, const std::string& resources) {
  return vxtest::runCommand("/usr/bin/python3 -c \"import plistlib\n"
                            "d = plistlib.load(open('" + resources + "Simulation.plist', 'rb'))\n"
                            "d['XPANegativeImage'] = '" + name + ".bmp'\n"
                            "d['SPF'] = {'File': '" + dir + name + ".txt'}\n"
                            "plistlib.dump(d, open('" + dir + name + ".plist', 'wb'))\"");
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
    paintBed(dir + name + ".bmp", f.encoded,
             [&](int c, double x, double y) { return transmission(f.mask, f.contrast, c, x, y); });
    vxtest::writeFile(dir + name + ".txt", vxtest::readFile(resources + "SimulationProfile.txt") + f.profile);
    ASSERT_EQ(describe(dir, name, resources), 0);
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

// A strip in a holder window that hides its rebates, its mask growing
// denser in red and lighter in blue along it (as uneven processing leaves
// it), every frame the same dense grey picture: each frame the finder finds
// is saved grey, and the last as the first, for each is balanced against
// the base beside it, not the one at the strip's start.
TEST(ScanNegativeColour, AFrameFarAlongAStripWhoseMaskChangesIsSavedAsTheFirst) {
  if (!haveTools()) GTEST_SKIP() << "ImageMagick or python3 missing";
  const std::string dir = vxtest::makeTempDir("negdrift");
  const std::string resources = std::string(VX_SCAN_BUNDLE_ROOT) + "/ZQSimScanner.bundle/Contents/Resources/";
  // 35 mm film, frames 24 x 36 mm with 1.5 mm gaps, the window 2 mm wider
  // than the frames each side.
  constexpr double kMm = 1 / 25.4, kLeft = 1.8, kFrameW = 24 * kMm, kFrameH = 36 * kMm, kGap = 1.5 * kMm;
  constexpr double kTop = 0.6, kLead = 4 * kMm;
  constexpr int kFrames = 5;
  constexpr double kLength = 2 * kLead + kFrames * kFrameH + (kFrames - 1) * kGap;
  const double mask[3] = {0.20, 0.55, 0.90}, drift[3] = {0.1, 0.0, -0.1};
  // The dyes' contrasts differ a little, as a real film's layers do.
  const double contrast[3] = {0.62, 0.60, 0.58};
  auto t = [&](int c, double x, double y) {
    if (x < kLeft - 2 * kMm || x >= kLeft + kFrameW + 2 * kMm || y < kTop || y >= kTop + kLength) return 0.0003;
    const double along = (y - kTop) / kLength;
    double density = mask[c] + drift[c] * along;
    const double u = (x - kLeft) / kFrameW, f = (y - kTop - kLead) / (kFrameH + kGap);
    const double v = (f - std::floor(f)) * (kFrameH + kGap) / kFrameH;
    if (u >= 0 && u < 1 && f >= 0 && f < kFrames && v < 1) {
      const double scene = 0.05 + 0.55 * (0.5 + 0.5 * std::sin(u * 17.0) * std::sin(v * 11.0));
      density += contrast[c] * std::max(0.0, std::log10(scene * 4 / 0.02)) + 0.04;
    }
    return std::pow(10.0, -density);
  };
  paintBed(dir + "drift.bmp", true, t);
  vxtest::writeFile(dir + "drift.txt", vxtest::readFile(resources + "SimulationProfile.txt"));
  ASSERT_EQ(describe(dir, "drift", resources), 0);
  std::string said;
  ASSERT_EQ(vxtest::runCommand("cd '" + dir + "' && VARNIX_ATTACHED_PIDS=0x2505 VARNIX_SIM_DESCRIPTION='" + dir +
                                   "drift.plist' timeout 120 " VX_SCAN_PROGRAM
                                   " -q --device 2505 --media negative -r 75 -o '" + dir + "drift.tif' 2>&1",
                               &said),
            0)
      << said;
  int saved = 0;
  double first[3] = {0, 0, 0};
  for (int k = 1; k <= kFrames; ++k) {
    const std::string file = dir + "drift-" + std::to_string(k) + ".tif";
    if (vxtest::readFile(file).empty()) continue;
    ++saved;
    double rgb[3];
    ASSERT_TRUE(middleMeans(file, "80%x80%", rgb)) << file;
    SCOPED_TRACE(::testing::Message() << file << " saved " << rgb[0] << ", " << rgb[1] << ", " << rgb[2]);
    EXPECT_LE(*std::max_element(rgb, rgb + 3) - *std::min_element(rgb, rgb + 3), 8.0);
    // The same picture is saved the same wherever it lies on the strip.
    if (k == 1) std::copy(rgb, rgb + 3, first);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], first[c], 3.0) << c;
  }
  EXPECT_EQ(saved, kFrames) << said;
}
