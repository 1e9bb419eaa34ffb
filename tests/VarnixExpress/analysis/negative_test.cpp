#include "VarnixExpress/analysis/TautoColorNegative.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/analysis/TphotoTonemap.h"
#include "VarnixExpress/analysis/TrgbList.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "tests/support/TestEnv.h"

namespace {

// The dictionary outlives the analysis, whose destructor withdraws its
// publications from it.
struct Bus {
  cCollaborationDictionary dict;
  ~Bus() { dict.deleteTree(dict.root()); }
};

// A film scan of a scene whose reflectances spread evenly on a log scale
// from 1 % to 100 %: raw = mask × (s / 0.01)^-0.6 per channel, so the film
// base (scene black) is the brightest raw value. `cast` tints the scene
// toward red; masks give colour film its orange base.
struct Negative {
  double mask[3];
  double cast;
  int pixels;
};
constexpr Negative kColourFilm{{46000, 38000, 30000}, 1.1, 20000};
constexpr Negative kGreyFilm{{40000, 40000, 40000}, 1.0, 20000};

void feed(TautoColorNegative& a, const Negative& n) {
  a.init();
  std::uint32_t seed = 2024;
  for (int i = 0; i < n.pixels; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double s = std::pow(10.0, -2.0 * ((seed >> 8) & 0xFFFF) / 65535.0);
    const double scene[3] = {std::min(1.0, s * n.cast), s, s};
    unsigned short raw[3];
    for (int c = 0; c < 3; ++c) raw[c] = static_cast<unsigned short>(n.mask[c] * std::pow(scene[c] / 0.01, -0.6));
    a.measure(raw[0], raw[1], raw[2]);
  }
}

std::vector<unsigned short> entries(const Ttonemap& t) { return {t.map(), t.map() + t.size()}; }

}  // namespace

// Averages of the raw histograms rendered through the current maps.
void rendered(TautoColorNegative& a, double avg[3]) {
  Thistogram* raw[3] = {a.rHistogram(), a.gHistogram(), a.bHistogram()};
  TphotoTonemap* maps[3] = {a.rTonemap(), a.gTonemap(), a.bTonemap()};
  for (int c = 0; c < 3; ++c) {
    Thistogram h(4096);
    h.tonemap(*maps[c], *raw[c]);
    avg[c] = h.average(65536);
  }
}

TEST(TautoColorNegative, MeasuresRawPixels) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  struct Case {
    unsigned short value;
    int bin;
  } cases[] = {{0, 0}, {15, 0}, {16, 1}, {40000, 2500}, {65535, 4095}};
  for (const Case& c : cases) {
    a.init();
    a.measure(c.value, c.value, c.value);
    EXPECT_EQ(a.rHistogram()->count(c.bin), 1u) << c.value;
    EXPECT_EQ(a.gHistogram()->count(c.bin), 1u) << c.value;
    EXPECT_EQ(a.bHistogram()->count(c.bin), 1u) << c.value;
    EXPECT_EQ(a.lumHistogram()->doCount(), 0.0);  // the negative keeps no luminance histogram
  }
  // The brightest list keeps the ten pixels with the largest smallest channel.
  a.init();
  for (int i = 1; i <= 30; ++i) a.measure(static_cast<unsigned short>(1000 * i), 60000, 60000);
  EXPECT_EQ(a.brightestList()->count(), 10);
  EXPECT_EQ(a.brightestList()->entry(0).r, 30000);
  EXPECT_EQ(a.brightestList()->entry(9).r, 21000);
  a.init();
  EXPECT_EQ(a.brightestList()->count(), 0);
  EXPECT_EQ(a.rHistogram()->doCount(), 0.0);
}

TEST(TautoColorNegative, ExposureIsTheMidtone) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  EXPECT_DOUBLE_EQ(TautoColorNegative::midtoneToDensity(-35), 0.0);
  EXPECT_DOUBLE_EQ(TautoColorNegative::midtoneToDensity(20), 0.55);
  struct Case {
    double density;
    short midtone;
    bool inRange;
  } cases[] = {
      {0.35, 0, true},     {0.5, 15, true},
      {0.1, -24, true},  // -24.999... truncated toward zero
      {1.36, 101, false},  {-0.66, -101, false},
  };
  for (const Case& c : cases) {
    a.changed(false);
    EXPECT_EQ(a.densityToMidtone(c.density), c.inRange) << c.density;
    EXPECT_EQ(a.midtone(), c.midtone) << c.density;
    EXPECT_TRUE(a.changed());
  }
  // Setting the midtone always marks the maps, even to its own value.
  a.midtone(500);
  EXPECT_EQ(a.midtone(), 100);
  a.changed(false);
  a.midtone(100);
  EXPECT_TRUE(a.changed());
}

TEST(TautoColorNegative, FilmPoints) {
  struct Case {
    const char* name;
    int black[3];   // raw value of most pixels; one in a thousand lies at 0
    int expect[3];  // black points
  } cases[] = {
      {"mean above 873 is capped", {896, 880, 848}, {873, 873, 873}},
      {"mean of 869 stays", {880, 864, 864}, {880, 864, 864}},
  };
  for (const Case& c : cases) {
    Bus bus;
    TautoColorNegative a(&bus.dict, 0.0);
    for (int i = 0; i < 1000; ++i) a.measure(c.black[0], c.black[1], c.black[2]);
    a.measure(65535, 65535, 65535);
    a.estimateBlackPoint();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.blackPoint()[k], c.expect[k]) << c.name << " " << k;
    a.estimateDarkPoint();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.darkPoint()[k], c.black[k]) << c.name;
    a.estimateWhitePoint();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.whitePoint()[k], 65520) << c.name;  // the top bin
  }
}

TEST(TautoColorNegative, FilmKind) {
  struct Case {
    const char* name;
    int kind;
    unsigned short r, g, b;  // every measured pixel
    int pixels;
    int colour;
  } cases[] = {
      {"declared colour", 2, 1000, 1000, 50000, 100, 1},
      {"declared black and white", 3, 30000, 20000, 3000, 100, 0},
      {"empty red histogram counts as colour", 0, 0, 0, 0, 0, 1},
      {"orange mask: blue raw values stay low", 0, 30000, 20000, 3000, 100, 1},
      {"blue three times the red", 0, 1000, 2000, 3200, 100, 0},
      {"blue above the mask level", 0, 30000, 20000, 20000, 100, 0},
  };
  for (const Case& c : cases) {
    Bus bus;
    TautoColorNegative a(&bus.dict, 0.0);
    a.filmKind(c.kind);
    for (int i = 0; i < c.pixels; ++i) a.measure(c.r, c.g, c.b);
    EXPECT_EQ(a.isColorNegative(), c.colour) << c.name;
    EXPECT_EQ(a.blackAndWhiteFilm(), c.colour ? 0 : 1) << c.name;
    EXPECT_EQ(a.filmKind(), c.colour ? 2 : 3) << c.name;
    // A decision is kept once made.
    a.init();
    EXPECT_EQ(a.isColorNegative(), c.colour) << c.name;
  }
}

TEST(TautoColorNegative, ColourPointsFromHuePairs) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  // All strengths 0: every colour point is neutral.
  ThueAuto cast{0.6, -0.3};
  for (short i = 0; i < 3; ++i) a.hueXY(i, cast);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(a.colorPoint(0)[k], 65535);
    EXPECT_EQ(a.colorPoint(1)[k], 32768);
    EXPECT_EQ(a.colorPoint(2)[k], 0);
  }
  EXPECT_EQ(a.hueXY(1), ThueAuto{});  // no strength, no cast
  // With strengths the pair survives the round trip through its point.
  const double strengths[3] = {1.3, 0.5, 0.1};
  for (short i = 0; i < 3; ++i) {
    a.hueStrength(i, strengths[i]);
    ThueAuto pair{0.3, -0.2};
    a.hueXY(i, pair);
    const ThueAuto back = a.hueXY(i);
    EXPECT_NEAR(back.x, 0.3, 2e-3) << i;
    EXPECT_NEAR(back.y, -0.2, 2e-3) << i;
  }
  // Index 1: R = 1 + x, G = 1 - x/2 - 0.866 y, B = 1 - x/2 + 0.866 y times 32768.
  ThueAuto red{1.0, 0.0};
  a.hueXY(1, red);
  EXPECT_EQ(a.colorPoint(1)[0], static_cast<int>(1.5 * 32768 + 0.5));
  EXPECT_EQ(a.colorPoint(1)[1], static_cast<int>(0.75 * 32768 + 0.5));
  // Index 0 is negated and normalised to its largest weight: R = 1 - 1.3
  // is clamped at 0, G = B = 1.65 become full scale.
  a.hueXY(0, red);
  EXPECT_EQ(a.colorPoint(0)[0], 0);
  EXPECT_EQ(a.colorPoint(0)[1], 65535);
  EXPECT_EQ(a.colorPoint(0)[2], 65535);
}

TEST(TautoColorNegative, MapsCarryTheHueOffsets) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.filmKind(2);
  a.makeMaps(0);
  // Hue pair 1 at (0, 0): the offsets (0.1, -0.15) still shift the channels.
  EXPECT_NEAR(a.densityShift()[0], 0.03, 1e-12);
  EXPECT_NEAR(a.densityShift()[1], 0.0240, 5e-5);
  EXPECT_NEAR(a.densityShift()[2], -0.0540, 5e-5);
  const double steps[3] = {TautoColorNegative::kRedDensityStep, TautoColorNegative::kGreenDensityStep,
                           TautoColorNegative::kBlueDensityStep};
  TphotoTonemap* maps[3] = {a.rTonemap(), a.gTonemap(), a.bTonemap()};
  for (int c = 0; c < 3; ++c) {
    TphotoTonemap expected(65536, TautoColorNegative::colorCurves, steps[c], 27, 15);
    expected.makeMap(a.densityShift()[c] + 0.35, 0.0, 0.0, 1.0);
    EXPECT_EQ(entries(*maps[c]), entries(expected)) << c;
  }
  EXPECT_NE(entries(*maps[0]), entries(*maps[2]));

  // A second call without a control change rebuilds nothing; neither does
  // one with the flag set but the same controls.
  (*maps[0])[1234] = 7;
  a.makeMaps(0);
  EXPECT_EQ((*maps[0])[1234], 7);
  a.changed(true);
  a.makeMaps(0);
  EXPECT_EQ((*maps[0])[1234], 7);
  a.midtone(10);  // a real change redraws
  a.makeMaps(0);
  EXPECT_NE((*maps[0])[1234], 7);

  // A common density step given at construction serves all four maps.
  TautoColorNegative common(&bus.dict, 0.05);
  common.filmKind(2);
  common.makeMaps(0);
  TphotoTonemap expected(65536, TautoColorNegative::colorCurves, 0.05, 27, 15);
  expected.makeMap(0.03 + 0.35, 0.0, 0.0, 1.0);
  EXPECT_EQ(entries(*common.rTonemap()), entries(expected));
}

TEST(TautoColorNegative, BlackAndWhiteMapsShareTheGreyCurve) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  ThueAuto pair0{0.5, 0.4};
  a.hue(pair0, 0);
  a.highlight(20);
  a.shadow(-30);
  a.filmKind(2);
  a.makeMaps(0);
  const auto colourRed = entries(*a.rTonemap());
  a.filmKind(3);
  a.changed(true);
  a.makeMaps(0);
  TphotoTonemap grey(65536, TautoColorNegative::grayCurves, TautoColorNegative::kGrayDensityStep, 27, 15);
  grey.makeMap(0.35, 0.2, -0.3);
  EXPECT_EQ(entries(*a.grayTonemap()), entries(grey));
  // Hue pair 0, without offsets, becomes a gamma 2·dc + 1 per channel.
  const double d[3] = {0.3 * 0.5, 0.3 * (-0.866025 * 0.4 - 0.25), 0.3 * (0.866025 * 0.4 - 0.25)};
  TphotoTonemap* maps[3] = {a.rTonemap(), a.gTonemap(), a.bTonemap()};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(a.densityShift()[c], d[c], 1e-12);
    Ttonemap expected(grey);
    Ttonemap g(65536, GAMMA_POWER);
    g.gamma(2 * d[c] + 1.0);
    expected *= g;
    EXPECT_EQ(entries(*maps[c]), entries(expected)) << c;
  }
  // Back to colour film with controls the colour maps last saw: the maps are
  // drawn again, not left as grey curves.
  a.filmKind(2);
  a.changed(true);
  a.makeMaps(0);
  EXPECT_EQ(entries(*a.rTonemap()), colourRed);
}

TEST(TautoColorNegative, DumpGoesToThePrivateDebugFolder) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.makeMaps(1);
  const std::string path = vxtest::tempRoot() + "ImageDebug/AutoNegToneMap.txt";
  const std::string text = vxtest::readFile(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.rfind("Red map:\n", 0), 0u);
  EXPECT_NE(text.find("Green map:\n"), std::string::npos);
  EXPECT_NE(text.find("Blue map:\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 * 17);
  // Entry 0 of the red map (dense film, white) shifted right by 8.
  EXPECT_EQ(text.substr(9, 6), "  255 ");
  const auto mode = std::filesystem::status(vxtest::tempRoot() + "ImageDebug").permissions();
  EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

// ---- Balance search -------------------------------------------------------------

TEST(TautoColorNegative, ZeroProbeErrorsGiveNoDirection) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.filmKind(2);
  // Empty histograms render to equal averages: every error is 0.
  double dr = 7, dg = 7, db = 7, f = 7;
  EXPECT_EQ(a.Gradient3D(0.1, -0.2, 0.05, 0.05, dr, dg, db, f), 0);
  EXPECT_EQ(f, 0.0);
  EXPECT_EQ(dr, 7.0);
  EXPECT_EQ(dg, 7.0);
  EXPECT_EQ(db, 7.0);
  // The search then ends at once with its start balance.
  a.storedBalance(0.02, -0.01, -0.01);
  double r = 0, g = 0, b = 0;
  a.analyzeColor(r, g, b, 0.2, 1);
  EXPECT_NEAR(a.storedBalance()[0], 0.02, 1e-15);
  EXPECT_NEAR(a.storedBalance()[1], -0.01, 1e-15);
  // No bright pixels: no highlight colour; 0.0245 from it gives w = 0.9265.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a.highlightColor()[k], 0.0);
  const double D = std::sqrt(0.02 * 0.02 + 2 * 0.01 * 0.01);
  EXPECT_NEAR(r, (1 - 3 * D) * 0.02, 1e-12);
  EXPECT_NEAR(g, (1 - 3 * D) * -0.01, 1e-12);
}

TEST(TautoColorNegative, BalanceBlendsWithTheHighlightColour) {
  struct Case {
    const char* name;
    unsigned short bright[3];  // the brightest raw pixels
    double distance;           // of the balance from their colour
    double weight;             // of the balance in the result
  } cases[] = {
      {"on the highlight colour", {40000, 30000, 20000}, 0.0, 1.0},
      {"0.1 away", {40000, 30000, 20000}, 0.1, 0.7},
      {"0.25 away", {40000, 30000, 20000}, 0.25, 0.3},
      {"far away", {40000, 30000, 20000}, 0.8, 0.3},
      {"dark brightest pixels: no highlight colour", {40000, 8000, 20000}, 0.1, 0.7},
  };
  for (const Case& c : cases) {
    Bus bus;
    TautoColorNegative a(&bus.dict, 0.0);
    a.filmKind(2);
    for (int i = 0; i < 10; ++i) a.brightestList()->measure(c.bright[0], c.bright[1], c.bright[2]);
    double r = 0, g = 0, b = 0;
    a.analyzeColor(r, g, b, 0.2, 0);
    const double* H = a.highlightColor();
    if (c.bright[1] <= 8191) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(H[k], 0.0) << c.name;
    } else {
      const double dens[3] = {TautoAnalysis::density(40000), TautoAnalysis::density(30000),
                              TautoAnalysis::density(20000)};
      const double m = (dens[0] + dens[1] + dens[2]) / 3;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(H[k], dens[k] - m, 1e-12) << c.name;
    }
    // A mean-free step with dG = 0 and dR > 0 leaves the green and red
    // corrections out, so only the blend acts.
    const double s = c.distance / std::sqrt(2.0);
    const double start[3] = {H[0] + s, H[1], H[2] - s};
    a.storedBalance(start[0], start[1], start[2]);
    a.analyzeColor(r, g, b, 0.2, 1);
    const double out[3] = {r, g, b};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(out[k], H[k] + c.weight * (start[k] - H[k]), 1e-9) << c.name << " " << k;
  }
}

TEST(TautoColorNegative, BalanceCorrectsGreenAndRedCasts) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.filmKind(2);
  // Balance (0.01, 0.02, -0.03), no highlight colour: dG - (dR + dB) = 0.04,
  // so g loses 0.014; dR - (dG + dB) = 0.02 leaves red alone.
  a.storedBalance(0.01, 0.02, -0.03);
  double r = 0, g = 0, b = 0;
  a.analyzeColor(r, g, b, 0.2, 1);
  const double v[3] = {0.01, 0.02 - 0.014, -0.03};
  const double D = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  EXPECT_NEAR(r, (1 - 3 * D) * v[0], 1e-12);
  EXPECT_NEAR(g, (1 - 3 * D) * v[1], 1e-12);
  EXPECT_NEAR(b, (1 - 3 * D) * v[2], 1e-12);
  // Balance (-0.02, 0.0, 0.02): dR - (dG + dB) = -0.04 adds 0.024 to red.
  a.storedBalance(-0.02, 0.0, 0.02);
  a.analyzeColor(r, g, b, 0.2, 1);
  const double u[3] = {-0.02 + 0.024, 0.0, 0.02};
  const double E = std::sqrt(u[0] * u[0] + u[2] * u[2]);
  EXPECT_NEAR(r, (1 - 3 * E) * u[0], 1e-12);
  EXPECT_NEAR(b, (1 - 3 * E) * u[2], 1e-12);
}

TEST(TautoColorNegative, LineSearchOnAFlatErrorTakesTheBestProbe) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.filmKind(2);
  // Every error is 0 on empty histograms: the parabola has no vertex.
  double r = 0.1, g = 0.2, b = 0.3;
  EXPECT_EQ(a.VectorMinimum3D(r, g, b, 0.0, 0.01, 0.0, -0.01), 1);
  EXPECT_TRUE(std::isfinite(r) && std::isfinite(g) && std::isfinite(b));
  EXPECT_NEAR(r, 0.1, 1e-12);
  EXPECT_NEAR(b, 0.3, 1e-12);
}

TEST(TautoColorNegative, ErrorFallsAlongTheSearch) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.filmKind(2);
  feed(a, kColourFilm);
  const double start = a.evaluateColor(0, 0, 0);
  double r = 0, g = 0, b = 0, dr = 0, dg = 0, db = 0, f = 0;
  ASSERT_EQ(a.Gradient3D(r, g, b, 0.05, dr, dg, db, f), 1);
  EXPECT_NEAR(dr * dr + dg * dg + db * db, 1.0, 1e-12);
  a.VectorMinimum3D(r, g, b, f, 0.1 * dr, 0.1 * dg, 0.1 * db);
  EXPECT_LT(a.evaluateColor(r, g, b), start);
}

// ---- Exposure searches and the analysis ----------------------------------------

TEST(TautoColorNegative, HighlightAndShadowFollowTheExposure) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  struct Case {
    double e;
    short midtone, highlight, shadow;
  } cases[] = {
      // -12.5 rounds by 0.499 toward zero.
      {0.35, 0, 0, 0},     {0.45, 10, 0, 0},     {0.70, 35, -12, -15}, {0.85, 50, -25, -30},
      {1.35, 100, -25, -30}, {0.15, -20, 0, 0}, {-0.15, -50, 15, 15}, {-0.65, -100, 30, 30},
  };
  for (const Case& c : cases) {
    a.setColorHighlightShadowFromExposure(c.e);
    EXPECT_EQ(a.midtone(), c.midtone) << c.e;
    EXPECT_EQ(a.highlight(), c.highlight) << c.e;
    EXPECT_EQ(a.shadow(), c.shadow) << c.e;
  }
}

TEST(TautoColorNegative, TooBrightImageKeepsTheNeutralExposure) {
  for (int kind : {2, 3}) {
    Bus bus;
    TautoColorNegative a(&bus.dict, 0.0);
    a.filmKind(kind);
    // Nothing but dense film: every exposure renders white, so the search
    // gives up after 50 steps and skips the clipping balance.
    for (int i = 0; i < 1000; ++i) a.measure(16, 16, 16);
    a.analyze(ANALYSIS_EXPOSURE_AND_COLOR);
    EXPECT_EQ(a.midtone(), 0) << kind;
    EXPECT_EQ(a.highlight(), 0) << kind;
    EXPECT_EQ(a.shadow(), 0) << kind;
  }
}

// Golden results of the full analysis on the synthetic film: controls exact,
// hue pairs and balances within 1e-6.
TEST(TautoColorNegative, GoldenColourNegative) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.filmKind(2);
  feed(a, kColourFilm);
  a.analyze(ANALYSIS_EXPOSURE_AND_COLOR);
  EXPECT_EQ(a.midtone(), -22);
  EXPECT_EQ(a.highlight(), 1);
  EXPECT_EQ(a.shadow(), 1);
  EXPECT_NEAR(a.hue(1).x, 0.149808581506, 1e-6);
  EXPECT_NEAR(a.hue(1).y, -0.013458893757, 1e-6);
  EXPECT_EQ(a.autoMidtone(), -22);
  EXPECT_EQ(a.autoHue(1), a.hue(1));
  // The balance kept by the last search and the film base colour.
  const double balance[3] = {-0.128778705375, -0.061731371534, 0.053650844387};
  const double base[3] = {-0.072977817647, -0.014841499645, 0.087819317291};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a.storedBalance()[k], balance[k], 1e-6) << k;
    EXPECT_NEAR(a.highlightColor()[k], base[k], 1e-9) << k;
  }
  // The rendering is near grey on average.
  double avg[3];
  rendered(a, avg);
  EXPECT_NEAR(avg[0] / avg[1], 1.0, 0.05);
  EXPECT_NEAR(avg[2] / avg[1], 1.0, 0.05);
}

TEST(TautoColorNegative, GoldenBlackAndWhiteNegative) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.filmKind(3);
  feed(a, kGreyFilm);
  a.analyze(ANALYSIS_EXPOSURE_AND_COLOR);
  EXPECT_EQ(a.midtone(), 6);
  EXPECT_EQ(a.highlight(), 0);
  EXPECT_EQ(a.shadow(), 0);
  EXPECT_EQ(a.hue(0), ThueAuto{});
  EXPECT_EQ(a.hue(1), ThueAuto{});
  double avg[3];
  rendered(a, avg);
  const double L = avg[0] / 65536;
  EXPECT_GE(L, 0.235556);
  EXPECT_LE(L, 0.256667);
}

TEST(TautoColorNegative, BlackAndWhiteWithoutClippingKeepsTheBrightnessExposure) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.filmKind(3);
  // A narrow band of mid densities: no exposure near the band clips.
  for (int i = 0; i < 1000; ++i) a.measure(static_cast<unsigned short>(9000 + i), 9000, 9000);
  a.exposeBlackAndWhite();
  double high = -1, low = -1, avg = 0;
  const short m = a.midtone();
  a.evaluateBlackAndWhiteExposure(TautoColorNegative::midtoneToDensity(m), high, low, avg);
  EXPECT_EQ(high, 0.0);
  EXPECT_EQ(low, 0.0);
  EXPECT_GE(avg / 65536, 0.235556 - 0.03);
  EXPECT_LE(avg / 65536, 0.256667 + 0.03);
}

TEST(TautoColorNegative, AnalysisTypesKeepWhatTheyMayNotChange) {
  struct Case {
    ANALYSIS_TYPE type;
  } cases[] = {{ANALYSIS_EXPOSURE_ONLY}, {ANALYSIS_COLOR_ONLY}};
  for (const Case& c : cases) {
    Bus bus;
    TautoColorNegative a(&bus.dict, 0.0);
    a.filmKind(2);
    feed(a, kColourFilm);
    ThueAuto p0{0.2, 0.1}, p1{-0.3, 0.25}, p2{0.05, -0.05};
    a.hue(p0, 0);
    a.hue(p1, 1);
    a.hue(p2, 2);
    a.highlight(12);
    a.midtone(40);
    a.shadow(-8);
    a.analyze(c.type);
    if (c.type == ANALYSIS_EXPOSURE_ONLY) {
      EXPECT_EQ(a.hue(0), p0);
      EXPECT_EQ(a.hue(1), p1);
      EXPECT_EQ(a.hue(2), p1);  // the old pair 1, not its own
      EXPECT_EQ(a.midtone(), -22);
    } else {
      EXPECT_EQ(a.highlight(), 12);
      EXPECT_EQ(a.midtone(), 40);
      EXPECT_EQ(a.shadow(), -8);
      EXPECT_NE(a.hue(1), p1);
    }
  }
}

TEST(TautoColorNegative, HighCorrectionEndsNeutral) {
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.filmKind(2);
  feed(a, kColourFilm);
  a.highCorrection(1);
  a.analyze(ANALYSIS_EXPOSURE_AND_COLOR);
  EXPECT_DOUBLE_EQ(a.hueStrength(0), 1.3);
  EXPECT_DOUBLE_EQ(a.hueStrength(1), 0.5);
  EXPECT_DOUBLE_EQ(a.hueStrength(2), 0.1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.hue(i), ThueAuto{}) << i;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a.colorPoint(1)[k], 32768);
  EXPECT_GE(a.midtone(), -100);
  EXPECT_LE(a.midtone(), 100);
}

// ---- The film base measured on the film ------------------------------------------

namespace {

// Colour film on an orange mask of densities (red, green, blue): raw =
// 65535 x 10^-(mask + dye), the dye density 0.6 x log10(s / 0.01) of the
// scene's reflectance s in that channel, s spread evenly on a log scale
// from 1 % to 100 % (a grey scene: the same in every channel). A share
// `orange` of the pixels shows an orange subject (reflectances 0.8, 0.35,
// 0.08 times s); `lamp` pixels of open lamp beside the film go in as well,
// and are the brightest pixels.
struct MaskedFilm {
  double mask[3];
  double orange;
  int lamp;
};

std::uint16_t maskedBase(const double mask[3], int c) {
  return static_cast<std::uint16_t>(65535 * std::pow(10.0, -mask[c]) + 0.5);
}

void feedMasked(TautoColorNegative& a, const MaskedFilm& f) {
  a.init();
  std::uint32_t seed = 119;
  const double subject[3] = {0.8, 0.35, 0.08};
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double s = std::pow(10.0, -2.0 * ((seed >> 8) & 0xFFFF) / 65535.0);
    const bool orange = (i % 100) < f.orange * 100;
    unsigned short raw[3];
    for (int c = 0; c < 3; ++c) {
      const double scene = std::max(0.01, orange ? s * subject[c] / 0.8 : s);
      const double dye = 0.6 * std::log10(scene / 0.01);
      raw[c] = static_cast<unsigned short>(65535 * std::pow(10.0, -(f.mask[c] + dye)) + 0.5);
    }
    a.measure(raw[0], raw[1], raw[2]);
  }
  for (int i = 0; i < f.lamp; ++i) a.measure(65535, 65535, 65535);
}

// Densities of the rendered averages, made mean-free: (0, 0, 0) is grey.
void renderedCast(TautoColorNegative& a, double cast[3]) {
  double avg[3];
  rendered(a, avg);
  for (int c = 0; c < 3; ++c) cast[c] = TautoAnalysis::density(static_cast<int>(avg[c]));
  const double m = (cast[0] + cast[1] + cast[2]) / 3;
  for (int c = 0; c < 3; ++c) cast[c] -= m;
}

// Real colour negative masks, light to dense: red 0.1-0.3, green 0.4-0.7,
// blue 0.7-1.1.
constexpr double kMasks[][3] = {{0.10, 0.40, 0.70}, {0.17, 0.55, 0.97}, {0.20, 0.60, 0.90},
                                {0.25, 0.65, 1.00}, {0.30, 0.70, 1.10}};

}  // namespace

// Given the film base measured on the film, a grey scene renders grey on
// every mask, with the open lamp the brightest pixels of the scan, for
// colour alone (as the scan tool asks) and with exposure; the maps shift
// each channel by the base's density, which is more than the hue reaches.
TEST(TautoColorNegative, GivenFilmBaseRendersGreyFilmGrey) {
  for (const auto& mask : kMasks) {
    for (ANALYSIS_TYPE type : {ANALYSIS_COLOR_ONLY, ANALYSIS_EXPOSURE_AND_COLOR}) {
      SCOPED_TRACE(::testing::Message() << mask[0] << "/" << mask[1] << "/" << mask[2] << " type " << type);
      Bus bus;
      TautoColorNegative a(&bus.dict, 0.0);
      a.filmKind(2);
      feedMasked(a, {{mask[0], mask[1], mask[2]}, 0.0, 500});
      a.filmBase(maskedBase(mask, 0), maskedBase(mask, 1), maskedBase(mask, 2));
      EXPECT_TRUE(a.filmBaseGiven());
      a.analyze(type);
      const double m = (mask[0] + mask[1] + mask[2]) / 3;
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(a.highlightColor()[c], mask[c] - m, 1e-4) << c;
        EXPECT_NEAR(a.baseShift()[c], m - mask[c], 1e-4) << c;
      }
      double cast[3];
      renderedCast(a, cast);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(cast[c], 0.0, 0.01) << c;
    }
  }
}

// An orange subject filling half the frame stays orange: the balance the
// grey search finds for it lies away from the base's and is blended toward
// that by its distance.
TEST(TautoColorNegative, GivenFilmBaseKeepsAnOrangeSubjectOrange) {
  for (const auto& mask : kMasks) {
    SCOPED_TRACE(::testing::Message() << mask[0] << "/" << mask[1] << "/" << mask[2]);
    Bus bus;
    TautoColorNegative a(&bus.dict, 0.0);
    a.filmKind(2);
    feedMasked(a, {{mask[0], mask[1], mask[2]}, 0.5, 500});
    a.filmBase(maskedBase(mask, 0), maskedBase(mask, 1), maskedBase(mask, 2));
    a.analyze(ANALYSIS_COLOR_ONLY);
    double avg[3];
    rendered(a, avg);
    EXPECT_GT(avg[0], 1.05 * avg[1]);
    EXPECT_GT(avg[1], 1.05 * avg[2]);
  }
}

// A pass that saw no film base (0, 0, 0), or one with a channel too dense
// to measure, has no highlight colour and shifts nothing; init() forgets the
// base but the shift of the last analysis stays for the renderings after
// it, and an analysis without a base takes the brightest pixels again.
TEST(TautoColorNegative, NoFilmBaseSeen) {
  const double mask[3] = {0.17, 0.55, 0.97};
  struct Case {
    const char* name;
    std::uint16_t base[3];
  } cases[] = {{"none seen", {0, 0, 0}}, {"blue in the lowest bin", {44000, 18000, 15}}};
  for (const Case& c : cases) {
    Bus bus;
    TautoColorNegative a(&bus.dict, 0.0);
    a.filmKind(2);
    feedMasked(a, {{mask[0], mask[1], mask[2]}, 0.0, 0});
    a.filmBase(c.base[0], c.base[1], c.base[2]);
    a.analyze(ANALYSIS_COLOR_ONLY);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(a.highlightColor()[k], 0.0) << c.name;
      EXPECT_EQ(a.baseShift()[k], 0.0) << c.name;
    }
  }
  Bus bus;
  TautoColorNegative a(&bus.dict, 0.0);
  a.filmKind(2);
  feedMasked(a, {{mask[0], mask[1], mask[2]}, 0.0, 0});
  a.filmBase(maskedBase(mask, 0), maskedBase(mask, 1), maskedBase(mask, 2));
  a.analyze(ANALYSIS_COLOR_ONLY);
  const double shift = a.baseShift()[2];
  EXPECT_LT(shift, -0.3);
  a.init();
  EXPECT_FALSE(a.filmBaseGiven());
  EXPECT_EQ(a.baseShift()[2], shift);
  // Without a base the brightest pixels stand in, as they always did: here
  // the mask's own (blue at 6987 lies below 8191: no highlight colour).
  feedMasked(a, {{mask[0], mask[1], mask[2]}, 0.0, 0});
  a.analyze(ANALYSIS_COLOR_ONLY);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(a.baseShift()[k], 0.0);
    EXPECT_EQ(a.highlightColor()[k], 0.0);
  }
}
