#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "VarnixExpress/analysis/TautoColorNegative3.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/analysis/TnegFilmOECF.h"
#include "VarnixExpress/analysis/TphotoTonemap2.h"
#include "VarnixExpress/analysis/TrgbList.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "tests/support/TestEnv.h"

namespace {

// Answers the bus messages the analysis reads.
class Bus : public cCollaborator {
 public:
  explicit Bus(cCollaborationDictionary* d) : cCollaborator(d) {}
  ~Bus() {
    for (COLLAB_MSG m : published) CoUnPublish(m);
  }
  void publish(COLLAB_MSG m) {
    published.push_back(m);
    CoPublish(m);
  }
  void publish(COLLAB_MSG m, int index) {
    CoPublish(m, index);
    indexed.push_back({m, index});
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m) override {
    if (m == CM_NEG_FILM_OECF_REGRESSION) return reinterpret_cast<CoValue>(regression);
    if (m == CM_CURRENT_IMAGE_ID) return image;
    return 0;
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override {
    if (m == CM_RENDER_HEADROOM && index == image) return DoubleToFix(headroom);
    return CoPublisherGetValue(m);
  }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v) override {
    if (m == CM_NEG_FILM_OECF_REGRESSION) regression = reinterpret_cast<const double*>(v);
  }

  std::vector<COLLAB_MSG> published;
  std::vector<std::pair<COLLAB_MSG, int>> indexed;
  const double* regression = nullptr;
  int image = 3;
  double headroom = 2.466;
};

// Fills a 4096-bin histogram with `n` pixels at `level`.
void put(Thistogram* h, int level, std::uint32_t n = 10) { h->add(level, n); }

}  // namespace

TEST(TautoColorNegative3, ExposureGainTable) {
  const struct {
    double average, gain;
    short midtone;
  } cases[] = {
      {0.0, 8.0, 0},         // no scene: the neutral gain
      {2949.12, 1.0, -90},   // already 18 % grey
      {46.08, 64.0, 90},     // the largest gain
      {20.0, 64.0, 90},      // above 0 and up to 46.08: clamped
      {100000.0, 1.0, -90},  // brighter than grey: never below 1
      {737.28, 4.0, -30},
  };
  for (const auto& c : cases) {
    cCollaborationDictionary dict;
    TautoColorNegative3 a(&dict);
    const double g = TautoColorNegative3::exposureGainFor(c.average);
    EXPECT_DOUBLE_EQ(g, c.gain) << c.average;
    EXPECT_TRUE(a.gainToMidtone(g));
    EXPECT_EQ(a.midtone(), c.midtone) << c.average;
  }
  EXPECT_DOUBLE_EQ(TautoColorNegative3::midtoneToGain(0), 8.0);
  EXPECT_NEAR(TautoColorNegative3::midtoneToGain(100), 80.0, 1e-9);
  EXPECT_NEAR(TautoColorNegative3::kExposureControlDensityOffset, -0.90309, 1e-5);

  cCollaborationDictionary dict;
  TautoColorNegative3 a(&dict);
  a.changed(false);
  EXPECT_FALSE(a.gainToMidtone(0.001));  // (-3 - 0.903) x 100 lies outside
  EXPECT_EQ(a.midtone(), -390);
  EXPECT_TRUE(a.changed());
  a.changed(false);
  EXPECT_FALSE(a.gainToMidtone(0.0));  // no gain: the midtone stays
  EXPECT_EQ(a.midtone(), -390);
  EXPECT_FALSE(a.changed());
}

TEST(TautoColorNegative3, EmptySceneExposesAtTheNeutralGain) {
  cCollaborationDictionary dict;
  TautoColorNegative3 a(&dict);
  a.init();
  // The densest raw values render to scene level 0.
  for (int i = 0; i < 20; ++i) a.measure(65535, 65535, 65535);
  a.exposeColor();
  EXPECT_DOUBLE_EQ(a.gSceneHistogram()->average(16384), 0.0);
  EXPECT_DOUBLE_EQ(a.exposureGain(), 8.0);
  EXPECT_EQ(a.midtone(), 0);
  EXPECT_DOUBLE_EQ(a.redGain(), 1.0);
  EXPECT_DOUBLE_EQ(a.blueGain(), 1.0);
}

TEST(TautoColorNegative3, ColourGainsNeedFourOnEveryChannel) {
  const struct {
    int r, g, b;  // scene levels (x 4 on the 14-bit scale)
    double redGain, blueGain;
  } cases[] = {
      {100, 200, 50, 2.0, 4.0},
      {1, 1, 1, 1.0, 1.0},    // averages of exactly 4.0 count
      {0, 200, 50, 1.0, 1.0}, // any average below 4.0 keeps the gains neutral
      {200, 200, 0, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    cCollaborationDictionary dict;
    TautoColorNegative3 a(&dict);
    a.filmKind(2);
    a.isColorNegative();
    put(a.rSceneHistogram(), c.r);
    put(a.gSceneHistogram(), c.g);
    put(a.bSceneHistogram(), c.b);
    a.autoColor();
    EXPECT_DOUBLE_EQ(a.redGain(), c.redGain) << c.r << " " << c.g << " " << c.b;
    EXPECT_DOUBLE_EQ(a.blueGain(), c.blueGain);
  }
  // Black-and-white film takes red for all three.
  cCollaborationDictionary dict;
  TautoColorNegative3 a(&dict);
  a.filmKind(3);
  a.isColorNegative();
  put(a.rSceneHistogram(), 100);
  put(a.gSceneHistogram(), 300);
  put(a.bSceneHistogram(), 7);
  a.autoColor();
  EXPECT_DOUBLE_EQ(a.redGain(), 1.0);
  EXPECT_DOUBLE_EQ(a.blueGain(), 1.0);
}

TEST(TautoColorNegative3, FilmKindDecision) {
  const struct {
    int kind, redLevel, blueLevel;
    int colour;
  } cases[] = {
      {2, 1000, 1, 1}, {3, 1, 1000, 0},
      {1, 1000, 50, 0},   // blue 200 and red / blue 20: black-and-white
      {1, 1000, 100, 1},  // red / blue only 10
      {1, 1000, 2, 1},    // blue average 8 is not above 10
      {7, 1000, 50, 0},
  };
  for (const auto& c : cases) {
    cCollaborationDictionary dict;
    TautoColorNegative3 a(&dict);
    a.filmKind(c.kind);
    put(a.rSceneHistogram(), c.redLevel);
    put(a.bSceneHistogram(), c.blueLevel);
    EXPECT_EQ(a.isColorNegative(), c.colour) << c.kind << " " << c.redLevel << " " << c.blueLevel;
    EXPECT_EQ(a.blackAndWhite(), c.colour ? 0 : 1);
    EXPECT_EQ(a.filmKind(), c.kind);  // decided again on every analysis
  }
}

TEST(TautoColorNegative3, FilmBaseAtTheClipKeepsTheFilmTerms) {
  const struct {
    unsigned short blue;
    bool taken;
  } cases[] = {{65435, false}, {65535, false}, {65434, true}, {20000, true}};
  for (const auto& c : cases) {
    cCollaborationDictionary dict;
    TautoColorNegative3 a(&dict);
    a.init();
    for (int i = 0; i < 4; ++i) a.measure(c.blue, c.blue, c.blue);
    a.exposeColor();
    const double term = std::log10(static_cast<unsigned short>(c.blue + 0.5) * 4095.0 / 65535);
    if (c.taken)
      EXPECT_NEAR(a.film()->filmTerm(2), term, 1e-12) << c.blue;
    else
      EXPECT_DOUBLE_EQ(a.film()->filmTerm(2), 0.0) << c.blue;
  }
}

TEST(TautoColorNegative3, HuePairsAndGains) {
  cCollaborationDictionary dict;
  TautoColorNegative3 a(&dict);
  for (short i = 0; i < 3; ++i) {
    const ThueAuto h = a.hueXY(i);
    EXPECT_DOUBLE_EQ(h.x, 0.0);
    EXPECT_NEAR(h.y, 0.0, 1e-15);
  }
  ThueAuto warm{0.3, -0.2};
  a.hueXY(1, warm);
  EXPECT_GT(a.redGain(), 0.0);
  const ThueAuto p1 = a.hueXY(1), p0 = a.hueXY(0);
  EXPECT_DOUBLE_EQ(p0.x, -p1.x);  // pair 0 is pair 1 negated
  EXPECT_DOUBLE_EQ(p0.y, -p1.y);
  // Gains correct a cast; the pair read back from them points against it
  // (the two directions are no exact inverses).
  EXPECT_LT(p1.x, 0.0);
  EXPECT_GT(p1.y, 0.0);
  // A long pair is cut to length 1 first.
  ThueAuto far{30.0, 0.0};
  a.hueXY(2, far);
  const double rg = a.redGain();
  ThueAuto unit{1.0, 0.0};
  a.hueXY(2, unit);
  EXPECT_DOUBLE_EQ(a.redGain(), rg);
}

TEST(TautoColorNegative3, MapsAreFilmCurvesTimesGainOverHeadroom) {
  for (bool withHeadroom : {true, false}) {
    cCollaborationDictionary dict;
    Bus bus(&dict);
    bus.publish(CM_CURRENT_IMAGE_ID);
    if (withHeadroom) bus.publish(CM_RENDER_HEADROOM, bus.image);
    TautoColorNegative3 a(&dict);
    ASSERT_EQ(a.makeMaps(0), 0);
    EXPECT_DOUBLE_EQ(a.exposureGain(), 8.0);
    const double factor = 8.0 / (withHeadroom ? FixToDouble(DoubleToFix(2.466)) : 1.0);
    const Ttonemap& film = *a.film()->gMap();
    for (int i : {0, 300, 1000, 5000, 16383}) {
      const int expected = std::min(16383, static_cast<int>(film[i] * factor + 0.5));
      EXPECT_EQ((*a.greenMap())[i], expected) << i << (withHeadroom ? " headroom" : "");
    }
    // Nothing changed: nothing rebuilt.
    (*a.greenMap())[5] = 1;
    a.makeMaps(0);
    EXPECT_EQ((*a.greenMap())[5], 1);
  }
  // Black-and-white film renders every channel through the red curve.
  cCollaborationDictionary dict;
  TautoColorNegative3 a(&dict);
  a.filmKind(3);
  a.isColorNegative();
  a.changed(true);
  a.makeMaps(0);
  EXPECT_TRUE(*a.greenMap() == *a.redMap());
  EXPECT_TRUE(*a.blueMap() == *a.redMap());
  // The maps resample onto a stage's 65536-entry table.
  Ttonemap table(65536, GAMMA_POWER);
  a.rTonemap(&table);
  EXPECT_EQ(table[65535], static_cast<int>((*a.redMap())[16383]) * 65535 / 16383);
}

TEST(TautoColorNegative3, RegressionArrivesOverTheBus) {
  cCollaborationDictionary dict;
  Bus bus(&dict);
  const double first[6] = {2.0, 3.5, 1.8, 3.6, 1.6, 3.6};
  bus.regression = first;
  bus.publish(CM_NEG_FILM_OECF_REGRESSION);
  TautoColorNegative3 a(&dict);  // subscribes with update
  EXPECT_DOUBLE_EQ(a.film()->regression()[0], 2.0);
  const double second[6] = {2.1, 3.5, 1.8, 3.6, 1.6, 3.6};
  bus.CoPutValue(CM_NEG_FILM_OECF_REGRESSION, reinterpret_cast<CoValue>(second));
  EXPECT_DOUBLE_EQ(a.film()->regression()[0], 2.1);
  bus.CoPutValue(CM_NEG_FILM_OECF_REGRESSION, 0);  // no address: ignored
  EXPECT_DOUBLE_EQ(a.film()->regression()[0], 2.1);
}

TEST(TautoColorNegative3, ExposureOnlyAnalysisRestoresTheHues) {
  cCollaborationDictionary dict;
  TautoColorNegative3 a(&dict);
  ThueAuto h0{0.1, 0.2}, h1{-0.3, 0.1}, h2{0.5, 0.5};
  a.hue(h0, 0);
  a.hue(h1, 1);
  a.hue(h2, 2);
  a.init();
  // A cast film: scene averages differ per channel.
  for (int i = 0; i < 50; ++i) a.measure(20000, 9000, 4000);
  a.analyze(ANALYSIS_EXPOSURE_ONLY);
  EXPECT_EQ(a.hue(0), h0);
  EXPECT_EQ(a.hue(1), h1);
  EXPECT_EQ(a.hue(2), h1);  // the entry value of pair 1
  EXPECT_FALSE(a.changed());

  a.highlight(20);
  a.midtone(-40);
  a.analyze(ANALYSIS_COLOR_ONLY);
  EXPECT_EQ(a.highlight(), 20);
  EXPECT_EQ(a.midtone(), -40);
  EXPECT_NE(a.hue(1), h1);  // the grey-world gains took over
}

TEST(TautoColorNegative3, DumpsTheMapsToThePrivateDebugFolder) {
  const std::string folder = vxtest::tempRoot() + "ImageDebug/";
  const std::string file = folder + "AutoNeg3ToneMap.txt";
  std::remove(file.c_str());
  cCollaborationDictionary dict;
  TautoColorNegative3 a(&dict);
  a.makeMaps(1);
  const std::string text = vxtest::readFile(file);
  for (const char* title : {"Red map:\n", "Green map:\n", "Blue map:\n"})
    EXPECT_NE(text.find(title), std::string::npos) << title;
  // 256 samples a map, 16 to a line, on the 8-bit scale: the film curves
  // start at full scale.
  const std::size_t red = text.find("Red map:\n") + 9;
  EXPECT_EQ(text.substr(red, 6), "  255 ");
  std::size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  EXPECT_EQ(lines, 3u * 17u);
  // Nothing changed: no rebuild and no dump.
  a.makeMaps(1);
  EXPECT_EQ(vxtest::readFile(file), text);
  // A link planted in the dump's place is not followed.
  std::remove(file.c_str());
  const std::string target = vxtest::makeTempDir("neg3") + "target.txt";
  vxtest::writeFile(target, "kept");
  ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
  a.changed(true);
  a.makeMaps(1);
  EXPECT_EQ(vxtest::readFile(target), "kept");
  std::remove(file.c_str());
}

// The film curves move to the film base given, not to the brightest pixels
// (here the open lamp, which keeps the film terms); none seen keeps them.
TEST(TautoColorNegative3, FilmTermsComeFromTheGivenFilmBase) {
  cCollaborationDictionary dict;
  {
    TautoColorNegative3 a(&dict);
    a.filmKind(2);
    a.init();
    for (int i = 0; i < 100; ++i) a.measure(30000, 20000, 10000);
    for (int i = 0; i < 10; ++i) a.measure(65535, 65535, 65535);
    TnegFilmOECF reference(16383, 1);
    reference.filmTerms(64000, 40000, 20000, 65535);
    a.filmBase(64000, 40000, 20000);
    a.analyze(ANALYSIS_COLOR_ONLY);
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(a.film()->filmTerm(c), reference.filmTerm(c)) << c;
    a.init();
    for (int i = 0; i < 10; ++i) a.measure(65535, 65535, 65535);
    a.filmBase(0, 0, 0);
    a.analyze(ANALYSIS_COLOR_ONLY);
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(a.film()->filmTerm(c), reference.filmTerm(c)) << c;
  }
  dict.deleteTree(dict.root());
}
