// Detection of the software dust stage: the working parameters, the exact
// median, candidate pixels against it, the border band, dense-area removal
// and the classification of grown marks.
#include <algorithm>
#include <vector>

#include "tests/VarnixExpress/dust/DustFixtures.h"

using namespace dusttest;

namespace {

Image flatWithSpeck(int spp, int speckDelta, int sx = 20, int sy = 20) {
  return Image::make(40, 40, spp, [&](int x, int y, int) { return x == sx && y == sy ? 30000 + speckDelta : 30000; });
}

}  // namespace

class DustDetection : public DustTest {};

TEST_F(DustDetection, ParameterClampsAndLevels) {
  struct Case {
    unsigned kernel, volume, t1;
    int level;
    int k;
    double vol, gdt;
  };
  const Case cases[] = {
      {4, 4, 10, 2, 3, 4.0, 2560.0},    {17, 4, 10, 2, 15, 4.0, 2560.0}, {2, 0, 10, 2, 3, 1.0, 2560.0},
      {3, 9, 300, 2, 3, 5.0, 65535.0},  {3, 4, 10, 1, 3, 2.0, 2560.0},   {7, 4, 10, 1, 5, 4.0, 2560.0},
      {15, 5, 10, 3, 15, 6.0, 2560.0},  {3, 4, 10, 3, 5, 4.0, 2560.0},   {3, 2, 10, 1, 3, 1.0, 2560.0},
      {3, 1, 10, 1, 3, 0.5, 2560.0},    {5, 4, 10, 7, 5, 4.0, 2560.0},
  };
  for (const Case& c : cases) {
    coeffs = {{0, c.kernel, c.volume, c.t1}};
    publishCoeffs();
    bus.set(CM_DUST_AND_SCRATCH, c.level);
    Tdustnscratch st(&dict, 0);
    prepare(st, Image(20, 20, 3));
    EXPECT_EQ(st.m_kernelSize, c.k) << c.kernel << " level " << c.level;
    EXPECT_DOUBLE_EQ(st.m_volumeThresh, c.vol) << c.volume << " level " << c.level;
    EXPECT_DOUBLE_EQ(st.m_grayDiffThresh, c.gdt) << c.t1;
    EXPECT_NE(st.m_gammaMap, nullptr);
  }
}

TEST_F(DustDetection, EntryFollowsTheEffectiveResolution) {
  coeffs = {{200, 3, 1, 10}, {300, 5, 2, 11}, {1200, 7, 3, 12}};
  publishCoeffs();
  struct Case {
    int xRes, scale, entryVolume;
  };
  for (const Case& c : {Case{100, 100, 1}, Case{150, 200, 2}, Case{299, 100, 1}, Case{2400, 100, 3},
                        Case{600, 199, 2}, Case{600, 200, 3}}) {
    Tdustnscratch st(&dict, 0);
    prepare(st, Image(20, 20, 1), c.xRes, c.scale);
    EXPECT_DOUBLE_EQ(st.m_volumeThresh, c.entryVolume) << c.xRes << " x " << c.scale;
  }
  // A missing or empty table stops the pass.
  for (CoValue count : {0, 3}) {
    bus.set(CM_DUST_AND_SCRATCH_COEFF_1, count);
    bus.set(CM_DUST_AND_SCRATCH_COEFF_2, count ? 0 : reinterpret_cast<CoValue>(coeffs.data()));
    Tdustnscratch st(&dict, 0);
    st.setDefaults(IM_TASK_RENDER);
    st.m_inMap.m_format = static_cast<IMAGE_FORMAT>(2);
    st.m_inMap.type(static_cast<IMAGE_TYPE>(9));
    st.m_inMap.width(20);
    st.m_inMap.height(20);
    EXPECT_EQ(st.postInit(), 2);
  }
}

// The median is exact for every kernel and both methods, with the image
// mirrored at its edges without repeating the edge.
TEST_F(DustDetection, MedianIsExact) {
  const Image noise = Image::make(23, 19, 1, [](int x, int y, int) { return sharptest::hashNoise(x, y, 0, 65536); });
  // Values at both ends of the range, far apart.
  const Image ends = Image::make(17, 21, 1, [](int x, int y, int) {
    const int v = sharptest::hashNoise(x, y, 1, 20);
    return v < 10 ? v : 65515 + v;
  });
  std::vector<std::pair<const Image*, int>> cases;
  for (const Image* in : {&noise, &ends})
    for (int k : {3, 5, 7, 9, 15}) cases.emplace_back(in, k);
  for (const auto& [in, k] : cases) {
    const Image& im = *in;
    Tdustnscratch st(&dict, 0);
    prepare(st, im);
    load(st, im);
    for (int y = 0; y < im.height; ++y) std::copy(im.row(y), im.row(y) + im.width, st.m_lumPlane->buf16(0, y));
    st.m_kernelSize = k;
    ASSERT_EQ(st.applyMedianFilter(), 0);
    const int r = k / 2;
    auto mirror = [](int i, int n) { return i < 0 ? -i - 1 : (i >= n ? 2 * n - i - 1 : i); };
    for (int y = 0; y < im.height; ++y)
      for (int x = 0; x < im.width; ++x) {
        std::vector<int> w;
        for (int j = -r; j <= r; ++j)
          for (int i = -r; i <= r; ++i) w.push_back(im.at(mirror(x + i, im.width), mirror(y + j, im.height)));
        std::sort(w.begin(), w.end());
        ASSERT_EQ(st.m_medPlane->buf16(0, y)[x], w[(k * k - 1) / 2]) << "k " << k << " at " << x << "," << y;
      }
  }
  Tdustnscratch st(&dict, 0);
  prepare(st, noise);
  load(st, noise);
  for (int k : {4, 17}) {
    st.m_kernelSize = k;
    EXPECT_EQ(st.applyMedianFilter(), 22);
  }
}

// On prints a bright speck is a defect and a dark one is not; on
// transparencies the reverse. A flat image has none, and nothing is marked
// within r + 2 of the border.
TEST_F(DustDetection, SpeckPolarityFollowsTheMedia) {
  struct Case {
    bool transparency;
    int delta;
    int spp;
    bool marked;
  };
  for (const Case& c : {Case{false, 30 * 256, 3, true}, Case{false, -30 * 256, 3, false},
                        Case{true, 30 * 256, 1, false}, Case{true, -30 * 256, 1, true}, Case{false, 0, 3, false}}) {
    bus.set(CM_SCANNER_USE_XPA, c.transparency);
    Tdustnscratch st(&dict, 0);
    const Image im = flatWithSpeck(c.spp, c.delta);
    prepare(st, im);
    load(st, im);
    ASSERT_EQ(st.detect(), 0);
    ASSERT_NE(st.m_defectMap, nullptr);
    EXPECT_EQ(mark(st, 20, 20), c.marked ? Tdustnscratch::kDefect : Tdustnscratch::kClean)
        << c.transparency << " " << c.delta;
    EXPECT_EQ(marks(st, Tdustnscratch::kDefect), c.marked ? 1 : 0);
    // detect() leaves only the defect map.
    EXPECT_EQ(st.m_lumPlane->data(), nullptr);
    EXPECT_EQ(st.m_medPlane->data(), nullptr);
  }
  bus.set(CM_SCANNER_USE_XPA, 0);
  for (int at : {2, 37}) {
    Tdustnscratch st(&dict, 0);
    const Image im = flatWithSpeck(3, 30 * 256, at, 20);
    prepare(st, im);
    load(st, im);
    ASSERT_EQ(st.detect(), 0);
    EXPECT_EQ(marks(st, Tdustnscratch::kDefect), 0) << at;
  }
  Tdustnscratch st(&dict, 0);
  const Image im = flatWithSpeck(3, 30 * 256, 3, 20);
  prepare(st, im);
  load(st, im);
  ASSERT_EQ(st.detect(), 0);
  EXPECT_EQ(mark(st, 3, 20), Tdustnscratch::kDefect);
}

// A crowd of marks denser than the volume threshold allows is cleared; an
// isolated mark stays; the count is taken from the map before the step.
TEST_F(DustDetection, DenseMarksAreRemoved) {
  Tdustnscratch st(&dict, 0);
  const Image im(100, 100, 1, 1000);
  prepare(st, im);
  load(st, im);
  st.m_defectMap = new unsigned char[100 * 100]();
  for (int y = 40; y < 45; ++y)
    for (int x = 40; x < 45; ++x) st.m_defectMap[y * 100 + x] = Tdustnscratch::kDefect;
  for (int x = 10; x < 20; ++x) st.m_defectMap[10 * 100 + x] = Tdustnscratch::kDefect;  // exactly the limit
  st.m_defectMap[80 * 100 + 80] = Tdustnscratch::kDefect;
  st.m_volumeThresh = 4.0;  // d = 10, r = 1: limit 10
  st.removeDenseDetect(100, 100, 1);
  EXPECT_EQ(marks(st, Tdustnscratch::kDefect), 11);
  EXPECT_EQ(mark(st, 80, 80), Tdustnscratch::kDefect);
  EXPECT_EQ(mark(st, 15, 10), Tdustnscratch::kDefect);
  EXPECT_EQ(mark(st, 42, 42), Tdustnscratch::kClean);
}

// Grown marks are kept where the pixel looks like the defect and dropped
// where it looks like its clean surround; marks grown outside the decided
// band stay provisional.
TEST_F(DustDetection, ClassificationOfGrownMarks) {
  const Image lum = Image::make(40, 40, 1, [](int x, int y, int) {
    const bool blob = x >= 20 && x <= 21 && y >= 19 && y <= 22;
    return (blob ? 40000 : 10000) + sharptest::hashNoise(x, y, 0, 200);
  });
  Tdustnscratch st(&dict, 0);
  prepare(st, lum);
  load(st, lum);
  for (int y = 0; y < 40; ++y) std::copy(lum.row(y), lum.row(y) + 40, st.m_lumPlane->buf16(0, y));
  st.m_defectMap = new unsigned char[40 * 40]();
  st.m_defectMap[20 * 40 + 21] = Tdustnscratch::kDefect;
  st.m_defectMap[1 * 40 + 1] = Tdustnscratch::kDefect;  // inside the border band: not grown
  st.m_defectMap[2 * 40 + 3] = Tdustnscratch::kDefect;  // on the band's edge
  st.extendDefMapClassify(st.m_lumPlane, 40, 40, 2, 1);
  for (int y = 19; y <= 21; ++y)
    for (int x = 20; x <= 22; ++x) {
      const bool blob = x <= 21;
      EXPECT_EQ(mark(st, x, y), blob ? Tdustnscratch::kDefect : Tdustnscratch::kClean) << x << "," << y;
    }
  EXPECT_EQ(mark(st, 0, 0), Tdustnscratch::kClean);
  EXPECT_EQ(mark(st, 2, 1), Tdustnscratch::kExtension);  // grown, outside the band
  EXPECT_EQ(marks(st, Tdustnscratch::kExtension), 3);  // the row above the band
}
