#include "VarnixExpress/output/Tconv8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/VarnixExpress/output/OutputStages.h"
#include "tests/support/SliceThreads.h"
#include "tests/support/SyntheticStages.h"

using vxout::Bytes;
using vxout::cat;
using vxout::hex;
using vxout::le16;
using vxout::RowSource;

namespace {

IMAGE_FORMAT fmt(int f) { return static_cast<IMAGE_FORMAT>(f); }

struct Input {
  int type;
  int width;
  std::vector<Bytes> rows;
};

Input gray16() { return {18, 3, {le16({0x1234, 0xABCD, 0xFF00}), le16({0x0000, 0x8000, 0xFFFF})}}; }
Input rgb16() {
  return {9, 3,
          {le16({0x1100, 0x2200, 0x3300, 0x4400, 0x5500, 0x6600, 0xFF00, 0x0000, 0x8000}),
           le16({0x0100, 0x0200, 0x0300, 0x0100, 0x0200, 0x0300, 0x0100, 0x0200, 0x0300})}};
}
Input four16() {
  return {11, 3,
          {le16({0x1100, 0x2200, 0x3300, 0xABCD, 0x4400, 0x5500, 0x6600, 0xABCD, 0xFF00, 0x0000, 0x8000, 0xABCD}),
           le16({0x0100, 0x0200, 0x0300, 0xABCD, 0x0100, 0x0200, 0x0300, 0xABCD, 0x0100, 0x0200, 0x0300, 0xABCD})}};
}
Input indexed(int type) {
  if (type == 20) return {20, 5, {{1, 2, 3, 4, 5}, {0x11, 0x12, 0x13, 0x14, 0x15}}};
  return {21, 5, {{1, 2, 3, 4, 5, 0xAA, 0xAA, 0xAA}, {0x11, 0x12, 0x13, 0x14, 0x15, 0xAA, 0xAA, 0xAA}}};
}
Input nibbles(int type) {
  if (type == 14) return {14, 5, {{0x12, 0x34, 0x50}, {0x67, 0x89, 0xA0}}};
  return {15, 5, {{0x12, 0x34, 0x50, 0xAA}, {0x67, 0x89, 0xA0, 0xAA}}};
}
Input bilevel(int type) { return {type, 10, {{0xC3, 0x80}, {0x3C, 0x40}}}; }

// Runs source -> Tconv8 with a forced format and pulls both lines; 0xEE
// marks bytes the stage did not write.
std::string convert(const Input& in, int format, int outTypeOverride = -1, int* outType = nullptr) {
  cCollaborationDictionary dict;
  RowSource src(&dict, in.type, in.width, in.rows);
  Tconv8 conv(&dict);
  conv.connectInput(&src);
  conv.forceFormat(1, fmt(format));
  EXPECT_EQ(conv.init(), 0);
  if (outTypeOverride >= 0) conv.m_outMap.type(static_cast<IMAGE_TYPE>(outTypeOverride));
  if (outType) *outType = conv.getOutputMap()->m_type;
  Bytes out;
  int delivered = 0;
  EXPECT_EQ(vxout::pullBlock(&conv, 2, &out, &delivered), 0);
  EXPECT_EQ(delivered, 2);
  EXPECT_EQ(conv.linesDelivered(), 2);
  conv.term();
  return hex(out);
}

std::string rep(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + unit;
  return s;
}

TEST(Tconv8, EveryConversionOfTheFormatTable) {
  struct Case {
    const char* what;
    Input in;
    int format;
    int outTypeOverride;
    int outType;
    std::string expected;
  };
  const std::string rgbF8 = "00 11 00 22 00 33 00 44 00 55 00 66 00 FF 00 00 00 80 " + rep("00 01 00 02 00 03", 3);
  const std::string rgbF10 = "00 33 00 22 00 11 00 66 00 55 00 44 00 80 00 00 00 FF " + rep("00 03 00 02 00 01", 3);
  const Case cases[] = {
      // 16-bit gray.
      {"gray f3 inverted, pad 255", gray16(), 3, -1, 13, "ED 54 00 FF FF 7F 00 FF"},
      {"gray f4, pad skipped", gray16(), 4, -1, 13, "12 AB FF EE 00 80 FF EE"},
      {"gray f8 copy", gray16(), 8, -1, 18, "34 12 CD AB 00 FF 00 00 00 80 FF FF"},
      {"gray f10 copy", gray16(), 10, -1, 18, "34 12 CD AB 00 FF 00 00 00 80 FF FF"},
      {"gray f5", gray16(), 5, -1, 12, "12 AB FF 00 80 FF"},
      {"gray f9", gray16(), 9, -1, 12, "12 AB FF 00 80 FF"},
      {"gray f2 contiguous", gray16(), 2, -1, 18, "12 AB FF 00 80 FF " + rep("EE", 6)},
      // 16-bit gray to 4 bits: odd last pixel alone in the high nibble.
      {"gray4 f3 inverted", gray16(), 3, 15, 15, "E5 00 FF FF F7 00 FF FF"},
      {"gray4 f4", gray16(), 4, 15, 15, "1A F0 EE EE 08 F0 EE EE"},
      {"gray4 f5", gray16(), 5, 14, 14, "1A F0 08 F0"},
      // 16-bit RGB.
      {"rgb f3 0RGB", rgb16(), 3, -1, 4, "00 11 22 33 00 44 55 66 00 FF 00 80 " + rep("00 01 02 03", 3)},
      {"rgb f4 BGR padded", rgb16(), 4, -1, 1,
       "33 22 11 66 55 44 80 00 FF EE EE EE " + rep("03 02 01", 3) + " EE EE EE"},
      {"rgb f5 RGB", rgb16(), 5, -1, 0, "11 22 33 44 55 66 FF 00 80 " + rep("01 02 03", 3)},
      {"rgb f8 16-bit RGB", rgb16(), 8, -1, 9, rgbF8},
      {"rgb f10 16-bit BGR", rgb16(), 10, -1, 9, rgbF10},
      // Four samples: the fourth is dropped, the same bytes as RGB.
      {"four f3", four16(), 3, -1, 4, "00 11 22 33 00 44 55 66 00 FF 00 80 " + rep("00 01 02 03", 3)},
      {"four f4", four16(), 4, -1, 1, "33 22 11 66 55 44 80 00 FF EE EE EE " + rep("03 02 01", 3) + " EE EE EE"},
      {"four f5", four16(), 5, -1, 0, "11 22 33 44 55 66 FF 00 80 " + rep("01 02 03", 3)},
      {"four f8", four16(), 8, -1, 11, rgbF8 + " " + rep("EE", 12)},
      {"four f10", four16(), 10, -1, 11, rgbF10 + " " + rep("EE", 12)},
      // Indexed rows: copied, padding added or dropped.
      {"idx20 f3 padded", indexed(20), 3, -1, 21, "01 02 03 04 05 EE EE EE 11 12 13 14 15 EE EE EE"},
      {"idx20 f5 block", indexed(20), 5, -1, 20, "01 02 03 04 05 11 12 13 14 15"},
      {"idx20 f2 nothing", indexed(20), 2, -1, 20, rep("EE", 10)},
      {"idx20 f9 nothing", indexed(20), 9, -1, 0, rep("EE", 30)},
      {"idx21 f5 unpadded", indexed(21), 5, -1, 20, "01 02 03 04 05 11 12 13 14 15"},
      {"idx21 f4 block", indexed(21), 4, -1, 21, "01 02 03 04 05 AA AA AA 11 12 13 14 15 AA AA AA"},
      {"nib14 f4 padded", nibbles(14), 4, -1, 15, "12 34 50 EE 67 89 A0 EE"},
      {"nib14 f6 block", nibbles(14), 6, -1, 14, "12 34 50 67 89 A0"},
      {"nib15 f7 unpadded", nibbles(15), 7, -1, 14, "12 34 50 67 89 A0"},
      // 1-bit rows.
      {"bw22 f3 pad 0", bilevel(22), 3, -1, 23, "C3 80 00 00 3C 40 00 00"},
      {"bw22 f4 stride", bilevel(22), 4, -1, 23, "C3 80 EE EE 3C 40 EE EE"},
      {"bw22 f5 contiguous", bilevel(22), 5, -1, 22, "C3 80 3C 40"},
      {"bw22 f7", bilevel(22), 7, -1, 22, "C3 80 3C 40"},
      {"bw22 f8", bilevel(22), 8, -1, 22, "C3 80 3C 40"},
      {"bw22 f2 nothing", bilevel(22), 2, -1, 22, rep("EE", 4)},
      {"bw22 f9 nothing", bilevel(22), 9, -1, 12, rep("EE", 20)},
      {"bw24 f3", bilevel(24), 3, -1, 24, "C3 80 3C 40"},
      {"bw24 f4 stride", bilevel(24), 4, -1, 25, "C3 80 EE EE 3C 40 EE EE"},
  };
  for (const Case& c : cases) {
    int outType = -1;
    EXPECT_EQ(convert(c.in, c.format, c.outTypeOverride, &outType), c.expected) << c.what;
    EXPECT_EQ(outType, c.outType) << c.what;
  }
}

// A destination that wants a format, found through the probe.
class WantsFormatSink : public TransformSW {
 public:
  explicit WantsFormatSink(cCollaborationDictionary* d) : TransformSW(d) { WhoAmI("WantsFormat"); }
};
int g_probeCalls = 0;
bool probe(Transform* out, IMAGE_FORMAT* f) {
  ++g_probeCalls;
  if (!dynamic_cast<WantsFormatSink*>(out)) return false;
  *f = fmt(5);
  return true;
}

TEST(Tconv8, FormatComesFromTheDestinationUnlessForced) {
  cCollaborationDictionary dict;
  Input in = gray16();
  RowSource src(&dict, in.type, in.width, in.rows);
  Tconv8 conv(&dict);
  EXPECT_EQ(std::string(conv.name()), "Tconv8");
  EXPECT_EQ(conv.format(), 2);
  WantsFormatSink sink(&dict);
  conv.connectInput(&src);
  sink.connectInput(&conv);
  Tconv8::setDestinationFormatProbe(&probe);
  g_probeCalls = 0;
  ASSERT_EQ(conv.init(), 0);
  EXPECT_EQ(conv.format(), 5);
  EXPECT_EQ(conv.getOutputMap()->m_type, 12);
  EXPECT_EQ(g_probeCalls, 1);
  conv.term();

  conv.forceFormat(1, fmt(3));
  g_probeCalls = 0;
  ASSERT_EQ(conv.init(), 0);
  EXPECT_EQ(g_probeCalls, 0);
  EXPECT_EQ(conv.format(), 3);
  EXPECT_EQ(conv.getOutputMap()->m_type, 13);
  conv.term();
  Tconv8::setDestinationFormatProbe(nullptr);

  // Without probe or force the format stays.
  conv.forceFormat(0, fmt(3));
  conv.putFormat(fmt(9));
  ASSERT_EQ(conv.init(), 0);
  EXPECT_EQ(conv.format(), 9);
  conv.term();
}

TEST(Tconv8, SixteenBitFormatsFollowTheImageKind) {
  cCollaborationDictionary dict;
  vxtest::BusValues bus(&dict);
  bus.set(CM_CURRENT_IMAGE_ID, 7);
  struct Case {
    Input in;
    int kind;
    int format;
    int outType;
  };
  const Case cases[] = {{rgb16(), 3, 8, 9}, {four16(), 3, 8, 11}, {rgb16(), 2, 10, 18}, {rgb16(), 0, 10, 9},
                        {rgb16(), 2, 5, 0}};
  for (const Case& c : cases) {
    bus.set(CM_IMAGE_TYPE, c.kind);
    RowSource src(&dict, c.in.type, c.in.width, c.in.rows);
    Tconv8 conv(&dict);
    conv.connectInput(&src);
    conv.forceFormat(1, fmt(c.format));
    ASSERT_EQ(conv.init(), 0);
    EXPECT_EQ(conv.getOutputMap()->m_type, c.outType) << c.kind << " " << c.format;
    conv.term();
  }
}

TEST(Tconv8, ErrorsAndPassThrough) {
  cCollaborationDictionary dict;
  Input in = rgb16();
  {
    // Colour lines asked as 16-bit RGB into a gray map's rows: the stage
    // refuses rather than write past the caller's buffer.
    vxtest::BusValues bus(&dict);
    bus.set(CM_IMAGE_TYPE, 2);
    RowSource src(&dict, in.type, in.width, in.rows);
    Tconv8 conv(&dict);
    conv.connectInput(&src);
    conv.forceFormat(1, fmt(8));
    ASSERT_EQ(conv.init(), 0);
    ASSERT_EQ(conv.getOutputMap()->m_type, 18);
    EXPECT_EQ(vxout::pullBlock(&conv, 2, nullptr), kTransformBadArgument);
    EXPECT_EQ(conv.linesDelivered(), 0);
    conv.term();
  }
  RowSource src(&dict, in.type, in.width, in.rows);
  Tconv8 conv(&dict);
  conv.connectInput(&src);
  conv.forceFormat(1, fmt(5));
  ASSERT_EQ(conv.init(), 0);
  src.failCode = 21;  // the input's error passes up unchanged
  EXPECT_EQ(vxout::pullBlock(&conv, 2, nullptr), 21);
  src.failCode = 0;
  Tbuffer::setByteLimit(30);  // room for 3 output lines (27 bytes), not 3 input lines (54)
  EXPECT_EQ(vxout::pullBlock(&conv, 3, nullptr), kTransformNoMemory);
  Tbuffer::setByteLimit(0);
  EXPECT_EQ(conv.linesDelivered(), 0);
  conv.term();

  // With the display flag set the lines pass unchanged.
  conv.m_bypass = 1;
  ASSERT_EQ(conv.init(), 0);
  Tbuffer buffer(src.getOutputMap());
  ASSERT_TRUE(buffer.resize(2));
  int n = 2;
  ASSERT_EQ(conv.getImage(&n, &buffer), 0);
  EXPECT_EQ(Bytes(buffer.data(), buffer.data() + 18), in.rows[0]);
  conv.term();
}

TEST(Tconv8, PixelQuery) {
  struct Case {
    int inFormat, format, answer;
    unsigned expected;
  };
  // 8-bit formats give 8-bit values; a 16-bit-less input or a format
  // without a pixel layout answers 0.
  const Case cases[] = {{2, 5, 1, 0xAB}, {2, 8, 1, 0xAB}, {2, 2, 0, 0xABCD}, {2, 11, 0, 0xABCD}, {1, 5, 0, 0xABCD}};
  for (const Case& c : cases) {
    cCollaborationDictionary dict;
    Input in = gray16();
    RowSource src(&dict, in.type, in.width, in.rows, c.inFormat);
    src.pixel[0] = src.pixel[1] = src.pixel[2] = 0xABCD;
    Tconv8 conv(&dict);
    conv.connectInput(&src);
    conv.forceFormat(1, fmt(c.format));
    ASSERT_EQ(conv.init(), 0);
    Tpixel p{};
    EXPECT_EQ(conv.getPixel(p), c.answer) << c.format;
    EXPECT_EQ(p.result[1], c.expected) << c.format;
    EXPECT_EQ(p.source[2], c.expected) << c.format;
  }
}

}  // namespace

// Blocks large enough to be shared out over several threads give the very
// bytes of one thread's pass; and where the stage says a block gives the
// bytes of its lines, pulling the lines one at a time gives them too.
TEST(Tconv8, SharingABlockOutChangesNoByte) {
  for (int type : {9, 11, 18})
    for (int format : {2, 3, 4, 8, 10}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", format " + std::to_string(format));
      bool matches = false;
      auto run = [&](int threads, int block) {
        vxtest::SliceThreadsFor slicing(threads);
        cCollaborationDictionary dict;
        vxtest::SyntheticSource::Config cfg;
        cfg.type = static_cast<IMAGE_TYPE>(type);
        cfg.format = fmt(2);
        cfg.width = 1001;
        cfg.height = 90;
        cfg.pattern.kind = vxtest::Pattern::Noise;
        cfg.pattern.value = 7u * static_cast<unsigned>(type + format);
        vxtest::SyntheticSource src(&dict, cfg);
        Tconv8 conv(&dict);
        conv.forceFormat(1, fmt(format));
        vxtest::CollectingSink sink(&dict);
        conv.connectInput(&src);
        sink.connectInput(&conv);
        const vxtest::PullResult r = vxtest::pullChain(&sink, block);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.lines, 90);
        matches = conv.blockMatchesLines(conv.getOutputMap()->m_bytesPerRow);
        return sink.rows;
      };
      const auto one = run(1, 90);
      EXPECT_TRUE(run(6, 90) == one);
      EXPECT_TRUE(run(4, 45) == run(1, 45));
      // Where the stage says so, a block is its lines one by one.
      if (matches) {
        EXPECT_TRUE(run(1, 1) == one);
      }
    }
}

namespace {

// Zero-padded RGB from 16-bit RGB keeps the high byte of every sample and
// drops the low one, for rows of one pixel, a few, and many (the last pixel
// of a row is read apart from the others).
TEST(Tconv8, PlainTurnedAndZeroRgbKeepTheHighByteOfEverySample) {
  // Widths around the sixteen pixels or samples a vector step takes; format
  // 3 puts a zero byte before each pixel, format 4 turns each pixel round
  // (blue first) in rows padded to four bytes, format 5 is the samples as
  // they come.
  for (const int format : {3, 4, 5})
    for (int width : {1, 2, 5, 6, 15, 16, 17, 32, 33, 47, 1001}) {
      SCOPED_TRACE("format " + std::to_string(format) + " width " + std::to_string(width));
      std::mt19937 random(static_cast<unsigned>(width));
      Input in{9, width, {}};
      Bytes expected;
      for (int row = 0; row < 2; ++row) {
        Bytes samples;
        for (int x = 0; x < width; ++x) {
          unsigned char high[3];
          for (int c = 0; c < 3; ++c) {
            const auto v = static_cast<std::uint16_t>(random());
            samples.resize(samples.size() + 2);
            std::memcpy(samples.data() + samples.size() - 2, &v, 2);
            high[c] = static_cast<unsigned char>(v >> 8);
          }
          if (format == 3) expected.push_back(0);
          if (format == 4)
            expected.insert(expected.end(), {high[2], high[1], high[0]});
          else
            expected.insert(expected.end(), high, high + 3);
        }
        if (format == 4)
          while (expected.size() % 4 != 0) expected.push_back(0xEE);
        in.rows.push_back(samples);
      }
      EXPECT_EQ(convert(in, format), hex(expected));
    }
}

}  // namespace
