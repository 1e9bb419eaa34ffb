// The 16-bit conversion: every input layout, the infrared split, the byte
// swaps of a big-endian host, delegation answers and the pull.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "VarnixExpress/conv16/Tconv16.h"
#include "device/control/ScanControl.h"
#include "tests/VarnixExpress/conv16/Conv16TestUtil.h"
#include "tests/support/SliceThreads.h"
#include "tests/support/SyntheticStages.h"

using conv16test::FakeInfrared;
using conv16test::sample16;
using vxtest::SyntheticSource;

namespace {

IMAGE_TYPE T(int t) { return static_cast<IMAGE_TYPE>(t); }

// A conversion whose host byte order a test can choose.
class TestConv : public Tconv16 {
 public:
  using Tconv16::Tconv16;
  void bigEndianHost(bool on) { m_hostBigEndian = on ? 1 : 0; }
  // The expansion map used in place of the default one (the stage owns it).
  void expansion(Ttonemap* map) { m_inverseGamma = map; }
};

// The inverse of the default device curve gamma(2.2, 4.0).
const Ttonemap& DefaultExpansion() {
  static Ttonemap* map = [] {
    auto* m = new Ttonemap(65536, GAMMA_POWER);
    m->gamma(2.2, 4.0);
    m->inverse(*m);
    return m;
  }();
  return *map;
}

// What the conversion must deliver for one input row, as 16-bit samples
// (1-bit rows: the bytes themselves, one per entry).
std::vector<std::uint16_t> Expected(int type, const std::vector<unsigned char>& in, int w) {
  const Ttonemap& g = DefaultExpansion();
  std::vector<std::uint16_t> out;
  auto in16 = [&](std::size_t i) { return sample16(in, i); };
  switch (type) {
    case 0:
      for (int i = 0; i < 3 * w; ++i) out.push_back(static_cast<std::uint16_t>(in[i] * 256));
      break;
    case 12:
      for (int i = 0; i < w; ++i) out.push_back(static_cast<std::uint16_t>(in[i] * 256));
      break;
    case 2:
      for (int x = 0; x < w; ++x)
        for (int c = 2; c >= 0; --c) out.push_back(static_cast<std::uint16_t>(in[3 * x + c] * 256));
      break;
    case 3:
      for (int i = 0; i < 4 * w; ++i) out.push_back(static_cast<std::uint16_t>(in[i] * 256));
      break;
    case 4:
      for (int x = 0; x < w; ++x)
        for (int c = 1; c <= 3; ++c) out.push_back(static_cast<std::uint16_t>(in[4 * x + c] * 256));
      break;
    case 5:
      for (int i = 0; i < 3 * w; ++i) out.push_back(static_cast<std::uint16_t>(in16(i) * 64));
      break;
    case 8:
      for (int i = 0; i < 3 * w; ++i) out.push_back(static_cast<std::uint16_t>(in16(i) * 16));
      break;
    case 16:
      for (int i = 0; i < w; ++i) out.push_back(static_cast<std::uint16_t>(in16(i) * 64));
      break;
    case 17:
      for (int i = 0; i < w; ++i) out.push_back(static_cast<std::uint16_t>(in16(i) * 16));
      break;
    case 9:
      for (int i = 0; i < 3 * w; ++i) out.push_back(in16(i));
      break;
    case 18:
      for (int i = 0; i < w; ++i) out.push_back(in16(i));
      break;
    case 6:
      for (int i = 0; i < 3 * w; ++i) out.push_back(g[in[i] * 256]);
      break;
    case 19:
      for (int i = 0; i < w; ++i) out.push_back(g[in[i] * 256]);
      break;
    case 7:
      for (int x = 0; x < w; ++x)
        for (int c = 2; c >= 0; --c) out.push_back(g[in[3 * x + c] * 256]);
      break;
    case 11:
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) out.push_back(in16(4 * x + c));
      break;
    case 22: case 24:
      for (int i = 0; i < (w + 7) / 8; ++i) out.push_back(in[i]);
      break;
    default:
      break;
  }
  return out;
}

std::vector<std::uint16_t> AsSamples(int outType, const std::vector<unsigned char>& row) {
  std::vector<std::uint16_t> v;
  if (outType == 22 || outType == 24) {
    for (unsigned char b : row) v.push_back(b);
  } else {
    for (std::size_t i = 0; i + 1 < row.size(); i += 2) v.push_back(sample16(row, i / 2));
  }
  return v;
}

}  // namespace

// Every input layout through a pulled chain: the output layout, and every
// sample of every line.
TEST(Tconv16, ConvertsEveryInputLayout) {
  struct Case {
    int in, out;
  } cases[] = {{0, 9},  {2, 9},   {3, 11},  {4, 9},   {5, 9},   {6, 9},   {7, 9},  {8, 9},  {9, 9},
               {11, 9}, {12, 18}, {16, 18}, {17, 18}, {18, 18}, {19, 18}, {22, 22}, {24, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE("input type " + std::to_string(c.in));
    cCollaborationDictionary dict;
    FakeInfrared ir(&dict, 4);  // type 11 splits its fourth channel off
    SyntheticSource::Config cfg;
    cfg.type = T(c.in);
    cfg.width = 13;
    cfg.height = 7;
    cfg.pattern.kind = vxtest::Pattern::Noise;
    cfg.pattern.value = 77u + static_cast<unsigned>(c.in);
    SyntheticSource src(&dict, cfg);
    Tconv16 conv(&dict, 4);
    vxtest::CollectingSink sink(&dict);
    conv.connectInput(&src);
    sink.connectInput(&conv);
    vxtest::PullResult r = vxtest::pullChain(&sink, 3);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.initCode, 0);
    EXPECT_EQ(static_cast<int>(conv.getOutputMap()->m_type), c.out);
    EXPECT_EQ(static_cast<int>(conv.getOutputMap()->m_format), 2);
    ASSERT_EQ(sink.rows.size(), 7u);
    EXPECT_EQ(conv.linesDelivered(), 7);
    for (int y = 0; y < 7; ++y) {
      const std::vector<unsigned char> in = vxtest::syntheticRow(*src.getOutputMap(), cfg.pattern, y);
      EXPECT_EQ(AsSamples(c.out, sink.rows[y]), Expected(c.in, in, cfg.width)) << "line " << y;
    }
  }
}

// Gamma-coded input is expanded through the inverse of the default curve:
// putting an expanded level back through the curve lands on the level.
TEST(Tconv16, ExpansionMapInvertsTheDefaultCurve) {
  cCollaborationDictionary dict;
  SyntheticSource::Config cfg;
  cfg.type = T(19);
  cfg.height = 1;
  SyntheticSource src(&dict, cfg);
  Tconv16 conv(&dict, 0);
  conv.connectInput(&src);
  ASSERT_EQ(conv.init(), 0);
  ASSERT_NE(conv.inverseGammaMap(), nullptr);
  Ttonemap curve(65536, GAMMA_POWER);
  curve.gamma(2.2, 4.0);
  for (int level = 0; level < 256; ++level) {
    const int back = curve[(*conv.inverseGammaMap())[level * 256]];
    EXPECT_LE(std::abs(back - level * 256), 256) << level;
  }
  EXPECT_EQ(conv.term(), 0);
}

// Colour-difference input: the differences are centred on 128 and every
// index stays inside the 65,536-entry map, even for the extremes.
TEST(Tconv16, ColourDifferenceInputKeepsIndicesInsideTheMap) {
  cCollaborationDictionary dict;
  TestConv conv(&dict, 0);
  TransformMap in;
  in.width(4);
  in.type(T(26));
  in.m_bytesPerRow = 12;  // the map knows no layout for this type
  conv.getInputMap()->type(T(26));
  *conv.getInputMap() = in;
  ASSERT_EQ(conv.postInit(), 0);
  ASSERT_NE(conv.inverseGammaMap(), nullptr);
  EXPECT_EQ(static_cast<int>(conv.getOutputMap()->m_type), 9);
  unsigned char px[12] = {255, 255, 255, 0, 0, 0, 128, 128, 128, 200, 10, 240};
  Tbuffer src(&in, 1, px);
  std::vector<unsigned char> outBytes(24 + 8, 0xAB);
  Tbuffer dst(conv.getOutputMap(), 1, outBytes.data());
  ASSERT_EQ(conv.doConv16(&src, &dst, 1), 0);
  const Ttonemap& g = *conv.inverseGammaMap();
  auto idx = [](double v) { return v < 0 ? 0 : (v > 65535 ? 65535 : static_cast<int>(v)); };
  for (int x = 0; x < 4; ++x) {
    const double y = 256.0 * px[3 * x], cb = px[3 * x + 1] - 128.0, cr = px[3 * x + 2] - 128.0;
    const int r = idx(y + static_cast<int>(358.26176 * cr));
    const int gr = idx(y - static_cast<int>(88.122368 * cb + 183.603712 * cr));
    const int b = idx(y + static_cast<int>(453.74208 * cb));
    EXPECT_EQ(sample16(outBytes, 3 * x), g[r]) << x;
    EXPECT_EQ(sample16(outBytes, 3 * x + 1), g[gr]) << x;
    EXPECT_EQ(sample16(outBytes, 3 * x + 2), g[b]) << x;
  }
  EXPECT_EQ(sample16(outBytes, 0), g[65535]);  // the top is cut, not wrapped
  EXPECT_EQ(sample16(outBytes, 3), g[0]);      // red of pixel 1 falls below 0
  EXPECT_EQ(sample16(outBytes, 6), g[32768]);  // neutral grey
  for (int i = 24; i < 32; ++i) EXPECT_EQ(outBytes[i], 0xAB);
}

// Four 8-bit samples: four 16-bit samples where the output holds them,
// three where it holds three; a too small output is refused untouched.
TEST(Tconv16, FourSampleInputNeverWritesPastTheOutput) {
  cCollaborationDictionary dict;
  Tconv16 conv(&dict, 0);
  TransformMap in;
  in.width(3);
  in.type(T(3));
  unsigned char px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Tbuffer src(&in, 1, px);
  struct Case {
    int outType;
    int result;
    int samples;  // 16-bit samples written
  } cases[] = {{11, 0, 12}, {9, 0, 9}, {18, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("output type " + std::to_string(c.outType));
    TransformMap out;
    out.m_format = static_cast<IMAGE_FORMAT>(2);
    out.width(3);
    out.type(T(c.outType));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(out.m_bytesPerRow) + 16, 0xAB);
    Tbuffer dst(&out, 1, bytes.data());
    EXPECT_EQ(conv.doConv16(&src, &dst, 1), c.result);
    for (int i = 0; i < c.samples; ++i) {
      const int pixel = i / (c.samples / 3), ch = i % (c.samples / 3);
      EXPECT_EQ(sample16(bytes, i), px[4 * pixel + ch] * 256) << i;
    }
    for (std::size_t i = 2 * static_cast<std::size_t>(c.samples); i < bytes.size(); ++i)
      ASSERT_EQ(bytes[i], 0xAB) << "byte " << i;
  }
}

// Bad arguments and buffers that do not hold the request are refused with
// error 2; zero lines do nothing; a layout without conversion writes nothing.
TEST(Tconv16, RefusesBadArgumentsAndShortBuffers) {
  cCollaborationDictionary dict;
  Tconv16 conv(&dict, 0);
  TransformMap in;
  in.width(4);
  in.type(T(12));
  TransformMap out;
  out.m_format = static_cast<IMAGE_FORMAT>(2);
  out.width(4);
  out.type(T(18));
  std::vector<unsigned char> a(8, 1), b(16, 0xAB);
  Tbuffer src(&in, 2, a.data());
  Tbuffer dst(&out, 2, b.data());
  Tbuffer dstOneLine(&out, 1, b.data());
  EXPECT_EQ(conv.doConv16(&src, &dst, -1), 2);
  EXPECT_EQ(conv.doConv16(nullptr, &dst, 1), 2);
  EXPECT_EQ(conv.doConv16(&src, nullptr, 1), 2);
  EXPECT_EQ(conv.doConv16(&src, &dstOneLine, 2), 2);  // output holds one line only
  EXPECT_EQ(conv.doConv16(&src, &dst, 3), 2);         // input holds two lines only
  EXPECT_EQ(conv.doConv16(&src, &dst, 0), 0);
  EXPECT_EQ(conv.linesDelivered(), 0);
  EXPECT_EQ(b, std::vector<unsigned char>(16, 0xAB));
  TransformMap none;
  none.width(4);
  none.type(T(14));  // 4-bit: not converted
  Tbuffer src4(&none, 2, a.data());
  EXPECT_EQ(conv.doConv16(&src4, &dst, 2), 0);
  EXPECT_EQ(b, std::vector<unsigned char>(16, 0xAB));
  EXPECT_EQ(conv.linesDelivered(), 2);
  EXPECT_EQ(conv.doConv16(&src, &dst, 2), 0);
  EXPECT_EQ(conv.linesDelivered(), 4);
}

// The infrared channel of four-sample 16-bit input goes to the image
// buffer's cache, one gray 16-bit line per line; the cache is told it is
// complete at the end.
TEST(Tconv16, SplitsTheInfraredChannelIntoTheImageBuffer) {
  cCollaborationDictionary dict;
  FakeInfrared ir(&dict, 42);
  SyntheticSource::Config cfg;
  cfg.type = T(11);
  cfg.width = 6;
  cfg.height = 5;
  SyntheticSource src(&dict, cfg);
  Tconv16 conv(&dict, 42);
  vxtest::CollectingSink sink(&dict);
  conv.connectInput(&src);
  sink.connectInput(&conv);
  src.getOutputMap()->m_resLevel = FullRes;
  vxtest::PullResult r = vxtest::pullChain(&sink, 2);
  ASSERT_EQ(r.code, 0);
  ASSERT_GE(ir.asked.size(), 2u);  // at init and at the end
  EXPECT_EQ(ir.asked[0].type, IM_BUFFER_IR);
  EXPECT_EQ(ir.asked[0].id, 42);
  EXPECT_EQ(ir.caching, 1);
  EXPECT_EQ(ir.mapsSet, 1);
  EXPECT_EQ(ir.mapLayout, 0);
  EXPECT_EQ(static_cast<int>(ir.map.m_type), 18);
  EXPECT_EQ(ir.map.m_width, 6);
  EXPECT_EQ(ir.completed, 1);
  ASSERT_EQ(ir.rows.size(), 5u);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(sample16(ir.rows[y], x), cfg.pattern.sample(x, y, 3) & 0xFFFF);
  EXPECT_EQ(conv.infraredCache(), nullptr);  // let go at the end
}

TEST(Tconv16, InfraredFailuresStopTheScan) {
  struct Case {
    bool buffer, cache;
    int failWrite;
    int initCode, pullCode;
  } cases[] = {{false, true, 0, 2, 0}, {true, false, 0, 2, 0}, {true, true, 17, 0, 17}};
  for (const Case& c : cases) {
    cCollaborationDictionary dict;
    FakeInfrared ir(&dict, 1);
    ir.giveBuffer = c.buffer;
    ir.giveCache = c.cache;
    ir.failWrite = c.failWrite;
    SyntheticSource::Config cfg;
    cfg.type = T(11);
    cfg.height = 3;
    SyntheticSource src(&dict, cfg);
    Tconv16 conv(&dict, 1);
    vxtest::CollectingSink sink(&dict);
    conv.connectInput(&src);
    sink.connectInput(&conv);
    vxtest::PullResult r = vxtest::pullChain(&sink, 3);
    EXPECT_EQ(r.initCode, c.initCode);
    EXPECT_EQ(r.code, c.pullCode);
  }
}

// A big-endian host swaps 16-bit device samples to its own order, once per
// block and in place in the input; the infrared samples and working-format
// RGB are left as they are.
TEST(Tconv16, BigEndianHostSwapsDeviceSamplesOnce) {
  struct Case {
    int type;
    int format;
    int samples;      // 16-bit samples per pixel in
    int swappedMask;  // bit c: sample c of a pixel is swapped
  } cases[] = {{18, 1, 1, 1}, {9, 1, 3, 7}, {9, 2, 3, 0}, {11, 1, 4, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " format " + std::to_string(c.format));
    cCollaborationDictionary dict;
    FakeInfrared ir(&dict, 0);
    TestConv conv(&dict, 0);
    conv.bigEndianHost(true);
    TransformMap& in = *conv.getInputMap();
    in.m_format = static_cast<IMAGE_FORMAT>(c.format);
    in.width(3);
    in.type(T(c.type));
    in.height(2);
    ASSERT_EQ(conv.postInit(), 0);
    const int n = 3 * c.samples * 2;  // samples in two lines
    std::vector<std::uint16_t> original(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      original[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(0x1100 * (i + 1) + i);
    std::vector<std::uint16_t> data = original;
    Tbuffer src(&in, 2, reinterpret_cast<unsigned char*>(data.data()));
    std::vector<std::uint16_t> out(static_cast<std::size_t>(conv.getOutputMap()->m_bytesPerRow));
    Tbuffer dst(conv.getOutputMap(), 2, reinterpret_cast<unsigned char*>(out.data()));
    ASSERT_EQ(conv.doConv16(&src, &dst, 2), 0);
    auto swapped = [](std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); };
    int o = 0;
    for (int i = 0; i < n; ++i) {
      const int ch = i % c.samples;
      const std::uint16_t want = (c.swappedMask >> ch) & 1 ? swapped(original[i]) : original[i];
      EXPECT_EQ(data[static_cast<std::size_t>(i)], want) << "input sample " << i;  // swapped in place
      if (ch < 3) {
        EXPECT_EQ(out[static_cast<std::size_t>(o++)], want) << "output sample " << i;
      }
    }
    if (c.type == 11) {
      ASSERT_EQ(ir.rows.size(), 2u);
      EXPECT_EQ(sample16(ir.rows[0], 0), original[3]);  // the infrared sample is never swapped
    }
  }
}

TEST(Tconv16, DelegationAnswers) {
  cCollaborationDictionary dict;
  Tconv16 conv(&dict, 0);
  EXPECT_FALSE(conv.delegationAllowed());
  ASSERT_EQ(conv.preInit(), 0);
  EXPECT_TRUE(conv.delegationAllowed());
  TscanControl plain;
  TlutControl lut;
  EXPECT_EQ(conv.delegateToHW(nullptr), 2);
  EXPECT_EQ(conv.delegateToHW(&plain), 2);
  for (int t : {6, 7, 19}) {
    TimtypControl imtyp(t);
    EXPECT_EQ(conv.delegateToHW(&imtyp), 1) << t;
  }
  EXPECT_EQ(conv.delegateToHW(&lut), 3);
  TimtypControl plain8(0);
  EXPECT_EQ(conv.delegateToHW(&plain8), 2);
  EXPECT_FALSE(conv.delegationAllowed());
  EXPECT_EQ(conv.delegateToHW(&lut), 2);
}

// Requests are cut at the image end; the display flag passes lines through.
TEST(Tconv16, PullIsClippedAtTheImageEnd) {
  cCollaborationDictionary dict;
  SyntheticSource::Config cfg;
  cfg.type = T(12);
  cfg.height = 5;
  cfg.width = 4;
  SyntheticSource src(&dict, cfg);
  Tconv16 conv(&dict, 0);
  conv.connectInput(&src);
  ASSERT_EQ(conv.init(), 0);
  Tbuffer out(conv.getOutputMap());
  ASSERT_TRUE(out.resize(8));
  int lines = 8;
  ASSERT_EQ(conv.getImage(&lines, &out), 0);
  EXPECT_EQ(lines, 5);
  lines = 8;
  ASSERT_EQ(conv.getImage(&lines, &out), 0);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(conv.term(), 0);

  // Display flag: the caller's buffer goes straight to the input.
  Tconv16 pass(&dict, 0);
  SyntheticSource src2(&dict, cfg);
  pass.connectInput(&src2);
  ASSERT_EQ(pass.init(), 0);
  pass.m_bypass = 1;
  Tbuffer raw(src2.getOutputMap());
  ASSERT_TRUE(raw.resize(2));
  lines = 2;
  ASSERT_EQ(pass.getImage(&lines, &raw), 0);
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(std::vector<unsigned char>(raw.data(), raw.data() + 4),
            vxtest::syntheticRow(*src2.getOutputMap(), cfg.pattern, 0));
  EXPECT_EQ(pass.linesDelivered(), 0);
  EXPECT_EQ(pass.term(), 0);
}

TEST(Tconv16, SetDefaultsGivesProfileCookies) {
  cCollaborationDictionary dict;
  SyntheticSource::Config cfg;
  SyntheticSource src(&dict, cfg);
  Tconv16 conv(&dict, 0);
  conv.connectInput(&src);
  EXPECT_EQ(conv.setDefaults(IM_TASK_CAPTURE), 0);
  EXPECT_EQ(conv.task(), IM_TASK_CAPTURE);
  EXPECT_GE(conv.ProfileCookie(), 0);
  EXPECT_GE(src.ProfileCookie(), 0);
}

// Blocks large enough to be shared out over several threads give the very
// bytes of one thread's pass, and of pulling the lines one at a time; the
// infrared plane still reaches its cache row after row.
TEST(Tconv16, SharingABlockOutChangesNoByte) {
  for (int type : {0, 2, 3, 4, 5, 7, 9, 11, 12, 16, 18, 19, 22}) {
    SCOPED_TRACE("input type " + std::to_string(type));
    auto run = [&](int threads, int block, std::vector<std::vector<unsigned char>>* infrared) {
      vxtest::SliceThreadsFor slicing(threads);
      cCollaborationDictionary dict;
      FakeInfrared ir(&dict, 4);
      SyntheticSource::Config cfg;
      cfg.type = T(type);
      cfg.width = 1003;
      cfg.height = 70;
      cfg.pattern.kind = vxtest::Pattern::Noise;
      cfg.pattern.value = 31u + static_cast<unsigned>(type);
      SyntheticSource src(&dict, cfg);
      Tconv16 conv(&dict, 4);
      vxtest::CollectingSink sink(&dict);
      conv.connectInput(&src);
      sink.connectInput(&conv);
      const vxtest::PullResult r = vxtest::pullChain(&sink, block);
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.lines, 70);
      if (infrared) *infrared = ir.rows;
      return sink.rows;
    };
    std::vector<std::vector<unsigned char>> irOne, irShared;
    const auto one = run(1, 1, &irOne);
    EXPECT_TRUE(run(1, 70, nullptr) == one);
    EXPECT_TRUE(run(6, 70, &irShared) == one);
    EXPECT_TRUE(run(3, 35, nullptr) == one);
    EXPECT_TRUE(irShared == irOne);
  }
}

// An expansion map that changes nothing at the 8-bit levels takes the plain
// shift; one that moves a single level (the first, one in the middle, the
// last) is still looked up. Widths around the sixteen samples the shift
// takes at a time.
TEST(Tconv16, AnExpansionThatChangesNothingGivesTheSameBytesAsTheLookup) {
  for (const int changed : {-1, 0, 131, 255}) {
    for (const int type : {6, 7, 19}) {
      for (const int width : {1, 5, 6, 15, 16, 17, 1003}) {
        SCOPED_TRACE("level " + std::to_string(changed) + " type " + std::to_string(type) + " width " +
                     std::to_string(width));
        auto* map = new Ttonemap(65536, GAMMA_POWER);
        for (int i = 0; i < 65536; ++i) (*map)[i] = static_cast<unsigned short>(i);
        if (changed >= 0) (*map)[changed * 256] = static_cast<unsigned short>(changed * 256 + 1);
        std::vector<std::uint16_t> levels(256);
        for (int v = 0; v < 256; ++v) levels[v] = (*map)[v * 256];
        cCollaborationDictionary dict;
        SyntheticSource::Config cfg;
        cfg.type = T(type);
        cfg.width = width;
        cfg.height = 3;
        cfg.pattern.kind = vxtest::Pattern::Noise;
        cfg.pattern.value = 11u + static_cast<unsigned>(width);
        SyntheticSource src(&dict, cfg);
        TestConv conv(&dict, 4);
        conv.expansion(map);
        vxtest::CollectingSink sink(&dict);
        conv.connectInput(&src);
        sink.connectInput(&conv);
        const vxtest::PullResult r = vxtest::pullChain(&sink, 3);
        ASSERT_EQ(r.code, 0);
        ASSERT_EQ(sink.rows.size(), 3u);
        const int spp = type == 19 ? 1 : 3;
        for (int y = 0; y < 3; ++y) {
          const std::vector<unsigned char> in = vxtest::syntheticRow(*src.getOutputMap(), cfg.pattern, y);
          std::vector<std::uint16_t> expect;
          for (int x = 0; x < width; ++x)
            for (int c = 0; c < spp; ++c) expect.push_back(levels[in[spp * x + (type == 7 ? 2 - c : c)]]);
          EXPECT_EQ(AsSamples(type == 19 ? 18 : 9, sink.rows[y]), expect) << "line " << y;
        }
      }
    }
  }
}

// Every stage's expansion map is its own copy of the one shared curve, with
// the entries and marks that expanding the default curve in place leaves.
TEST(Tconv16, EachStageExpandsThroughItsOwnCopyOfTheSharedCurve) {
  Ttonemap fresh(65536, GAMMA_POWER);
  fresh.gamma(2.2, 4.0);
  fresh.inverse(fresh);
  cCollaborationDictionary dict;
  SyntheticSource::Config cfg;
  cfg.type = T(6);
  cfg.height = 1;
  SyntheticSource src(&dict, cfg);
  Tconv16 a(&dict, 0), b(&dict, 0);
  a.connectInput(&src);
  ASSERT_EQ(a.init(), 0);
  b.connectInput(&src);
  ASSERT_EQ(b.init(), 0);
  for (const Tconv16* c : {&a, &b}) {
    const Ttonemap* m = c->inverseGammaMap();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(std::equal(m->map(), m->map() + 65536, fresh.map()));
    EXPECT_EQ(m->isIdentity(), fresh.isIdentity());
    EXPECT_EQ(m->isMonotonicTestPending(), fresh.isMonotonicTestPending());
    EXPECT_NE(m, Tconv16::sharedExpansionCurve());
  }
  EXPECT_NE(a.inverseGammaMap(), b.inverseGammaMap());
  EXPECT_EQ(a.term(), 0);
  EXPECT_EQ(b.term(), 0);
}
