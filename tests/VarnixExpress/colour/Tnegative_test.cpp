/*
 * Checks colour inversion by Tnegative and inter-image correction by TpaperInterImage, on lines in
 * memory and on single pixels. Rigs put the settings on a bus; each stage is then set up in the
 * order preInit, setLayout, postInit, with setDefaults first for Tnegative. Lines are changed in
 * place, so results are read from the block that was passed in. Inverted lines are compared with
 * written-out values, corrected ones with a separate corrector fed the same coefficients.
 */
#include "VarnixExpress/colour/Tnegative.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/VarnixExpress/colour/ColourFixtures.h"
#include "tests/support/SyntheticStages.h"

using colourtest::Px;
using tonetest::Lines;
using vxtest::BusValues;

namespace {

constexpr int kImage = 4;

struct NegRig {
  cCollaborationDictionary dict;
  BusValues bus{&dict};
  void flags(bool invert, bool blackIsZero, int imageType = 9) {
    bus.set(CM_INVERT_COLORS, invert ? 1 : 0);
    bus.set(CM_BLACK_IS_ZERO, blackIsZero ? 1 : 0);
    bus.set(CM_IMAGE_TYPE, imageType);
  }
};

// A block of 8-bit lines of one map type.
struct Bytes {
  TransformMap map;
  Tbuffer buffer;
  // buffer receives the address of map, so map is declared first. The type, width and height are
  // set before resize makes the room, and values must hold no more than lines × m_bytesPerRow
  // bytes, since the copy has no bound of its own.
  Bytes(int type, int width, int lines, const std::vector<unsigned char>& values) : buffer(&map) {
    map.m_format = static_cast<IMAGE_FORMAT>(1);
    map.type(static_cast<IMAGE_TYPE>(type));
    map.width(width);
    map.height(lines);
    buffer.resize(lines);
    std::copy(values.begin(), values.end(), buffer.data());
  }
  std::vector<unsigned char> bytes() const {
    return std::vector<unsigned char>(buffer.data(), buffer.data() + buffer.lines() * map.m_bytesPerRow);
  }
};

// An ASSERT that fails leaves only this helper, and the calling test goes on. setDefaults runs
// first so that the flags on the bus are known when the layout arrives.
void setUp(Tnegative& s, const TransformMap& map) {
  ASSERT_EQ(s.setDefaults(IM_TASK_RENDER), 0);
  ASSERT_EQ(s.preInit(), 0);
  tonetest::setLayout(s, map);
  ASSERT_EQ(s.postInit(), 0);
}

}  // namespace

TEST(Tnegative, InvertsWhenInversionAndPolarityAgree) {
  struct Case {
    const char* name;
    bool invert;
    bool blackIsZero;
    bool inverts;
  };
  const std::vector<Case> cases = {
      {"invert_black_is_zero", true, true, true},
      {"invert_white_is_zero", true, false, false},
      {"plain_black_is_zero", false, true, false},
      {"plain_white_is_zero", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NegRig rig;
    rig.flags(c.invert, c.blackIsZero);
    Tnegative s(&rig.dict, kImage);
    EXPECT_STREQ(s.name(), "Tnegative");
    Lines lines(3, 2, 1, {0, 1, 65535, 1000, 40000, 32768});
    setUp(s, lines.map);
    EXPECT_EQ(s.m_active, c.inverts ? 1 : 0);
    EXPECT_EQ(s.m_bypass, c.inverts ? 0 : 1);
    // The output polarity follows the black-is-zero flag in all four cases, whether or not the
    // samples were inverted.
    EXPECT_EQ(s.m_outMap.m_flag2, c.blackIsZero ? 1 : 0);
    int n = 1;
    ASSERT_EQ(s.postGetImage(&n, &lines.buffer), 0);
    EXPECT_EQ(s.m_lineCount, 1);
    // Each sample v becomes 65535 − v: 1000 gives 64535 and 32768 gives 32767.
    if (c.inverts)
      EXPECT_EQ(lines.samples(), (Px{65535, 65534, 0, 64535, 25535, 32767}));
    else
      EXPECT_EQ(lines.samples(), (Px{0, 1, 65535, 1000, 40000, 32768}));
  }
}

TEST(Tnegative, ComplementsPerByteOrPer16BitSampleByLayout) {
  struct Case {
    const char* name;
    int type;
    int width;
    std::vector<unsigned char> in;
    std::vector<unsigned char> out;
  };
  // Packed pixels need no unpacking: complementing the byte 0xA5 turns its two 4-bit pixels 10 and
  // 5 into 5 and 10. Type 20 holds palette indexes, and a complemented index would select another
  // entry, so those bytes pass and the palette is inverted instead.
  const std::vector<Case> cases = {
      {"rgb8", 0, 1, {0, 0x10, 0xFF}, {0xFF, 0xEF, 0x00}},
      {"grey8", 12, 3, {1, 2, 3}, {0xFE, 0xFD, 0xFC}},
      {"four_bit", 14, 4, {0x0F, 0xA5}, {0xF0, 0x5A}},
      {"bilevel", 22, 8, {0x81}, {0x7E}},
      {"thresholded", 24, 8, {0x00}, {0xFF}},
      {"indexed_passes", 20, 3, {5, 6, 7}, {5, 6, 7}},
      {"four_channel_passes", 3, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NegRig rig;
    rig.flags(true, true);
    Tnegative s(&rig.dict, kImage);
    Bytes b(c.type, c.width, 1, c.in);
    setUp(s, b.map);
    int n = 1;
    ASSERT_EQ(s.postGetImage(&n, &b.buffer), 0);
    EXPECT_EQ(b.bytes(), c.out);
  }
  // Grey 16-bit goes per sample too.
  NegRig rig;
  rig.flags(true, true);
  Tnegative s(&rig.dict, kImage);
  Lines grey(1, 3, 1, {0, 256, 65535});
  setUp(s, grey.map);
  int n = 1;
  ASSERT_EQ(s.postGetImage(&n, &grey.buffer), 0);
  EXPECT_EQ(grey.samples(), (Px{65535, 65279, 0}));
  EXPECT_EQ(s.postGetImage(&n, nullptr), 0);
}

TEST(Tnegative, PaletteImagesGetAnInvertedPalette) {
  NegRig rig;
  rig.flags(true, true, 4);
  // The listener has to be in place before setUp, because the palette notice is sent while the
  // stage is being set up.
  rig.bus.listen(CM_PALETTE_CHANGED);
  ThtPalette in;
  in.m_count = 2;
  in.m_entries[0] = {0, 0, 10, 255};
  in.m_entries[1] = {7, 200, 100, 50};
  Bytes b(20, 3, 1, {0, 7, 0});
  b.map.m_palette = &in;
  Tnegative s(&rig.dict, kImage);
  setUp(s, b.map);
  // The stage hands on a palette of its own with red, green and blue as 255 − v: green 10 becomes
  // 245 and red 200 becomes 55. The index 7 and the count stay, so the image bytes still fit.
  ASSERT_EQ(s.m_outMap.m_palette, s.m_palette);
  const ThtPalette& out = *s.m_outMap.m_palette;
  EXPECT_EQ(out.m_count, 2);
  EXPECT_EQ(out.m_entries[0].red, 255);
  EXPECT_EQ(out.m_entries[0].green, 245);
  EXPECT_EQ(out.m_entries[0].blue, 0);
  EXPECT_EQ(out.m_entries[1].index, 7);
  EXPECT_EQ(out.m_entries[1].red, 55);
  EXPECT_EQ(out.m_entries[1].blue, 205);
  EXPECT_EQ(rig.bus.received(CM_PALETTE_CHANGED), 1);
  int n = 1;
  ASSERT_EQ(s.postGetImage(&n, &b.buffer), 0);
  EXPECT_EQ(b.bytes(), (std::vector<unsigned char>{0, 7, 0}));

  // A palette image whose stage does not invert keeps its palette.
  NegRig plain;
  plain.flags(true, false, 4);
  plain.bus.listen(CM_PALETTE_CHANGED);
  Tnegative p(&plain.dict, kImage);
  setUp(p, b.map);
  // With inversion asked for but white as zero nothing is inverted, so the incoming palette
  // pointer goes on unchanged and no notice is sent.
  EXPECT_EQ(p.m_outMap.m_palette, &in);
  EXPECT_EQ(plain.bus.received(CM_PALETTE_CHANGED), 0);
}

TEST(Tnegative, SinglePixelsAreComplemented) {
  NegRig rig;
  rig.flags(false, false);
  tonetest::PixelHead head(&rig.dict);
  head.value[0] = 0;
  head.value[1] = 100;
  head.value[2] = 65535;
  Tnegative s(&rig.dict, kImage);
  s.connectInput(&head);
  Lines lines(3, 1, 1, {0, 0, 0});
  setUp(s, lines.map);
  Tpixel p{};
  EXPECT_EQ(s.getPixel(p), 1);
  EXPECT_EQ(p.result[0], 65535);
  EXPECT_EQ(p.result[1], 65435);
  EXPECT_EQ(p.result[2], 0);
}

// ---------------------------------------------------------------------------
// TpaperInterImage

namespace {

struct InterRig {
  cCollaborationDictionary dict;
  BusValues bus{&dict};
  double coeffs[18] = {};
  InterRig() {
    for (int i = 0; i < 18; ++i) coeffs[i] = 0.2 + 0.02 * i;
    // The bus carries the address of coeffs, not the numbers, so the rig has to outlive its
    // readers and must not be copied.
    bus.set(CM_INTER_IMAGE_COEFFS, reinterpret_cast<CoValue>(coeffs));
    bus.set(CM_NEGATIVE_RENDER, 0);
  }
};

}  // namespace

TEST(TpaperInterImage, CorrectsOnly16BitColour) {
  struct Case {
    const char* name;
    int samples;
    bool corrected;
  };
  const std::vector<Case> cases = {{"rgb16", 3, true}, {"grey16", 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InterRig rig;
    TpaperInterImage s(&rig.dict);
    EXPECT_STREQ(s.name(), "TpaperInterImage");
    const std::vector<std::uint16_t> in = {30000, 10000, 5000, 2000, 20000, 40000};
    // The same six samples serve as two colour pixels or as six grey ones, so only the layout
    // decides the outcome.
    Lines lines(c.samples, c.samples == 3 ? 2 : 6, 1, in);
    ASSERT_EQ(s.preInit(), 0);
    tonetest::setLayout(s, lines.map);
    ASSERT_EQ(s.postInit(), 0);
    int n = 1;
    ASSERT_EQ(s.postGetImage(&n, &lines.buffer), 0);
    if (!c.corrected) {
      EXPECT_EQ(lines.samples(), in);
      continue;
    }
    TinterImage reference(&rig.dict);
    ASSERT_NE(reference.initialize(), 0);
    std::vector<std::uint16_t> want = in;
    reference.apply(&want[0], &want[1], &want[2]);
    reference.apply(&want[3], &want[4], &want[5]);
    // Without this check a correction that changed nothing would let the comparison below pass.
    EXPECT_NE(want, in);
    EXPECT_EQ(lines.samples(), want);
  }
  // Eight-bit colour passes too.
  InterRig rig;
  TpaperInterImage s(&rig.dict);
  Bytes b(0, 2, 1, {10, 20, 30, 40, 50, 60});
  ASSERT_EQ(s.preInit(), 0);
  tonetest::setLayout(s, b.map);
  ASSERT_EQ(s.postInit(), 0);
  int n = 1;
  ASSERT_EQ(s.postGetImage(&n, &b.buffer), 0);
  EXPECT_EQ(b.bytes(), (std::vector<unsigned char>{10, 20, 30, 40, 50, 60}));
}

TEST(TpaperInterImage, StagesOfTwoImagesKeepTheirOwnCorrectors) {
  InterRig rig;
  auto first = std::make_unique<TpaperInterImage>(&rig.dict);
  auto second = std::make_unique<TpaperInterImage>(&rig.dict);
  ASSERT_EQ(first->preInit(), 0);
  ASSERT_EQ(second->preInit(), 0);
  ASSERT_NE(first->corrector(), nullptr);
  // Each preInit makes a corrector for its own stage; with a shared one, destroying the first
  // stage below would take it from the second.
  EXPECT_NE(first->corrector(), second->corrector());
  // The first image's stage goes while the second still runs.
  first.reset();
  auto third = std::make_unique<TpaperInterImage>(&rig.dict);  // a new stage empties nothing
  Lines lines(3, 1, 1, {30000, 10000, 5000});
  tonetest::setLayout(*second, lines.map);
  ASSERT_EQ(second->postInit(), 0);
  int n = 1;
  ASSERT_EQ(second->postGetImage(&n, &lines.buffer), 0);
  std::vector<std::uint16_t> want = {30000, 10000, 5000};
  TinterImage reference(&rig.dict);
  ASSERT_NE(reference.initialize(), 0);
  reference.apply(&want[0], &want[1], &want[2]);
  EXPECT_EQ(lines.samples(), want);

  tonetest::PixelHead head(&rig.dict);
  head.value[0] = 30000;
  head.value[1] = 10000;
  head.value[2] = 5000;
  second->connectInput(&head);
  Tpixel p{};
  EXPECT_EQ(second->getPixel(p), 1);
  EXPECT_EQ(std::vector<std::uint16_t>(p.result, p.result + 3), want);
  // head was declared after second and is destroyed before it, so it is detached here while it is
  // still alive.
  second->connectInput(nullptr);
}
