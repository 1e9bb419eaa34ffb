/*
 * Checks a stage that sends 16-bit samples through lookup maps chosen by m_mode: the composite map
 * in mode 1, one map per channel in mode 3, channel maps and then the composite in mode 4. The
 * tests plant maps with known curves, give the stage a layout and call its line, pixel and palette
 * methods directly. The same maps can be folded into a scanner control block through delegateToHW.
 * From then on the stage is inactive and passes lines unchanged, until preInit makes it active
 * again.
 */
#include "VarnixExpress/tonestages/Tlut.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/control/ScanControl.h"
#include "VarnixExpress/tone/ToneMapAlloc.h"
#include "tests/VarnixExpress/tonestages/ToneStageFixtures.h"
#include "tests/support/SliceThreads.h"
#include "tests/support/SyntheticStages.h"

using tonetest::Lines;
using tonetest::PaletteTail;
using tonetest::PixelHead;
using vxtest::BusValues;

namespace {

// Maps with recognisable curves.
Ttonemap* newMap(int kind) {
  // One entry for each 16-bit value, so a sample can be used as an index without a range check.
  Ttonemap* t = new Ttonemap(65536, GAMMA_POWER);
  for (int i = 0; i < 65536; ++i) {
    switch (kind) {
      case 0: (*t)[i] = static_cast<unsigned short>(65535 - i); break;  // negative
      case 1: (*t)[i] = static_cast<unsigned short>(i / 2); break;      // half
      // Setting the low bit makes two inputs share an output: 3000 and 3001 both give 3001. The
      // half curve does the same, with 200 and 201 both giving 100.
      case 2: (*t)[i] = static_cast<unsigned short>(i | 1); break;      // odd
      default: (*t)[i] = static_cast<unsigned short>(i); break;
    }
  }
  // The identity kind leaves this call out, so whoever alters one of its entries later does so
  // without having announced any change.
  if (kind <= 2) t->entriesChanged();
  return t;
}

// These three repeat the curves of kinds 0, 1 and 2 of newMap for the expected values; a change to
// one side needs the same change on the other.
unsigned short neg(unsigned short v) { return static_cast<unsigned short>(65535 - v); }
unsigned short half(unsigned short v) { return static_cast<unsigned short>(v / 2); }
unsigned short odd(unsigned short v) { return static_cast<unsigned short>(v | 1); }

// A lookup stage with chosen maps: red half, green negative, blue odd;
// composite negative.
struct Stage : Tlut {
  explicit Stage(cCollaborationDictionary* d) : Tlut(d) {}
  // The pointers are overwritten without freeing earlier maps, so call a setter once per stage and
  // do not combine it with equalChannelMaps.
  void channelMaps() {
    m_redMap = newMap(1);
    m_greenMap = newMap(0);
    m_blueMap = newMap(2);
  }
  // Three separate objects with the same curve, so the stage can find them equal only by their
  // entries, not by their addresses.
  void equalChannelMaps() {
    m_redMap = newMap(1);
    m_greenMap = newMap(1);
    m_blueMap = newMap(1);
  }
  void composite() { m_compositeMap = newMap(0); }
};

struct ConvertCase {
  const char* name;
  int mode;
  int samples;
  bool channels;
  bool composite;
  int result;
  // Expected samples of the input (100, 30000, 65535 | 4000) per pixel.
  std::vector<unsigned short> expected;
};

}  // namespace

TEST(TlutConvert, AppliesTheMapsOfEachMode) {
  const std::vector<unsigned short> rgb = {100, 30000, 65535, 4000, 5, 7};
  const std::vector<unsigned short> gray = {100, 30000, 65535, 4000};
  // Mode 4 shows its order at the sample 100: halved to 50 and then negated it gives 65485, while
  // negating first would give 32717. In modes 1 and 4 a missing composite leaves the lines alone
  // and still returns 0; only mode 2 returns an error code, and it too changes nothing.
  const std::vector<ConvertCase> cases = {
      {"mode1_composite_on_every_sample", 1, 3, true, true, 0,
       {neg(100), neg(30000), neg(65535), neg(4000), neg(5), neg(7)}},
      {"mode1_without_composite_changes_nothing", 1, 3, true, false, 0, rgb},
      {"mode3_channel_maps", 3, 3, true, true, 0, {half(100), neg(30000), odd(65535), half(4000), neg(5), odd(7)}},
      {"mode3_missing_channel_maps", 3, 3, false, true, 0, rgb},
      {"mode3_gray_takes_the_composite", 3, 1, true, true, 0, {neg(100), neg(30000), neg(65535), neg(4000)}},
      {"mode3_gray_pure_stays_unchanged", 3, 1, true, false, 0, gray},
      {"mode4_channel_then_composite", 4, 3, true, true, 0,
       {neg(half(100)), neg(neg(30000)), neg(odd(65535)), neg(half(4000)), neg(neg(5)), neg(odd(7))}},
      {"mode4_needs_the_composite", 4, 3, true, false, 0, rgb},
      {"mode2_is_refused", 2, 3, true, true, 22, rgb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cCollaborationDictionary dict;
    Stage s(&dict);
    if (c.channels) s.channelMaps();
    if (c.composite) s.composite();
    s.m_mode = static_cast<std::int16_t>(c.mode);
    // Both layouts fill two lines exactly: one RGB pixel a line uses six samples, two gray pixels
    // a line use four.
    Lines l(c.samples, c.samples == 1 ? 2 : 1, 2, c.samples == 1 ? gray : rgb);
    tonetest::setLayout(s, l.map);
    int lines = 2;
    EXPECT_EQ(s.postGetImage(&lines, &l.buffer), c.result);
    EXPECT_EQ(l.samples(), c.expected);
  }
}

// A map that is its own index everywhere changes no sample, and is not
// looked up; one that differs in a single entry, the first, the last or
// one between, still maps that entry, in mode 1 and in each channel of mode
// 3, in blocks small and large (a large one is where the lookups are skipped).
TEST(TlutConvert, AMapDifferingFromItsIndexInOneEntryStillMapsIt) {
  for (const int width : {1, 9000}) {
    std::vector<unsigned short> rgb;
    // Seven values repeat against three channels, so in the wide block each value turns up in each
    // channel. More samples are added than needed, and the resize cuts them to two rows of width x
    // 3.
    for (int i = 0; i < width * 2; ++i) rgb.insert(rgb.end(), {0, 30000, 65535, 65535, 0, 30000, 7});
    rgb.resize(static_cast<std::size_t>(width) * 6);
    for (const int mode : {1, 3})
      for (const int changed : {-1, 0, 30000, 65535}) {
        for (int channel = 0; channel < (mode == 3 ? 3 : 1); ++channel) {
          SCOPED_TRACE("width " + std::to_string(width) + " mode " + std::to_string(mode) + " entry " +
                       std::to_string(changed) + " channel " + std::to_string(channel));
          cCollaborationDictionary dict;
          Stage s(&dict);
          // A changed value of -1 means that no entry differs. The identity flag is then set for
          // channel 0 and cleared for the others, so flagged and unflagged maps are both tried in
          // mode 3.
          auto identity = [&] {
            Ttonemap* t = newMap(3);
            if (changed < 0) t->setIdentity(channel == 0);  // flagged or not, the same
            return t;
          };
          Ttonemap* target = nullptr;
          if (mode == 1) {
            s.m_compositeMap = target = identity();
          } else {
            s.m_redMap = identity();
            s.m_greenMap = identity();
            s.m_blueMap = identity();
            target = channel == 0 ? s.m_redMap : channel == 1 ? s.m_greenMap : s.m_blueMap;
          }
          // No entriesChanged call follows this write, so the stage has to notice the odd entry
          // from the map's contents. If it took the map for an identity, the lookup would be
          // skipped and the sample 12345 would never appear.
          if (changed >= 0) (*target)[changed] = 12345;
          s.m_mode = static_cast<std::int16_t>(mode);
          Lines l(3, width, 2, rgb);
          tonetest::setLayout(s, l.map);
          int lines = 2;
          EXPECT_EQ(s.postGetImage(&lines, &l.buffer), 0);
          std::vector<unsigned short> expected = rgb;
          // In mode 1 the composite serves each sample; in mode 3 only the samples of the altered
          // channel may change, and i % 3 names that channel because the rows follow each other
          // without padding. With -1 no sample matches.
          for (std::size_t i = 0; i < expected.size(); ++i)
            if (static_cast<int>(expected[i]) == changed && (mode == 1 || static_cast<int>(i % 3) == channel))
              expected[i] = 12345;
          EXPECT_EQ(l.samples(), expected);
        }
      }
  }
}

TEST(TlutConvert, InactiveBypassedOrEmptyCallsPassLinesUnchanged) {
  const std::vector<unsigned short> rgb = {100, 30000, 65535};
  // The variants are, in order: stage inactive, stage bypassed, a line count of 0, and no buffer.
  // Each one returns 0 rather than an error.
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    cCollaborationDictionary dict;
    Stage s(&dict);
    s.composite();
    Lines l(3, 1, 1, rgb);
    tonetest::setLayout(s, l.map);
    int lines = 1;
    if (variant == 0) s.m_active = 0;
    if (variant == 1) s.m_bypass = 1;
    if (variant == 2) lines = 0;
    EXPECT_EQ(s.postGetImage(&lines, variant == 3 ? nullptr : &l.buffer), 0);
    EXPECT_EQ(l.samples(), rgb);
  }
}

TEST(TlutConvert, NeverWalksPastTheBuffer) {
  cCollaborationDictionary dict;
  Stage s(&dict);
  s.composite();
  Lines l(3, 1, 1, {1, 2, 3});
  tonetest::setLayout(s, l.map);
  int lines = 50;  // more than the buffer holds: only its line is converted
  EXPECT_EQ(s.postGetImage(&lines, &l.buffer), 0);
  EXPECT_EQ(l.samples(), (std::vector<unsigned short>{neg(1), neg(2), neg(3)}));
}

// ---------------------------------------------------------------------------
// Folding into the scanner's tone tables

namespace {

struct FoldCase {
  const char* name;
  int mode;
  bool equalMaps;
  bool rgbTonemaps;
  bool deepPixel;
  int maxDepth;
  bool convolutions;
  // 2 means that the scanner takes over the maps, 3 that the stage keeps working in software.
  int answer;
};

}  // namespace

TEST(TlutFold, DecidesBetweenScannerAndSoftware) {
  // For plain pixels, differing channel maps need a scanner with channel tables, while equal ones
  // can share a single table. For deep pixels the depth counts: mode 1 at 10 bits needs
  // convolutions but at 12 bits does not, and mode 3 at 12 bits stays in software even with
  // channel tables.
  const std::vector<FoldCase> cases = {
      {"mode1_plain_scanner_folds", 1, false, false, false, 8, false, 2},
      {"mode1_deep_10bit_without_convolutions_stays", 1, false, false, true, 10, false, 3},
      {"mode1_deep_10bit_with_convolutions_folds", 1, false, false, true, 10, true, 2},
      {"mode1_deep_12bit_folds", 1, false, false, true, 12, false, 2},
      {"mode3_different_maps_without_channel_tables_stays", 3, false, false, false, 8, false, 3},
      {"mode3_different_maps_with_channel_tables_folds", 3, false, true, false, 8, false, 2},
      {"mode3_equal_maps_without_channel_tables_folds", 3, true, false, false, 8, false, 2},
      {"mode3_deep_12bit_stays", 3, false, true, true, 12, false, 3},
      {"mode4_deep_10bit_folds", 4, false, true, true, 10, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cCollaborationDictionary dict;
    BusValues bus(&dict);
    bus.set(CM_SCANNER_HAS_RGB_TONEMAPS, c.rgbTonemaps);
    bus.set(CM_SCAN_DEEP_PIXEL, c.deepPixel);
    bus.set(CM_MAX_PIXEL_DEPTH, c.maxDepth);
    bus.set(CM_SCANNER_HAS_CONVOLUTIONS, c.convolutions);
    Stage s(&dict);
    s.m_mode = static_cast<std::int16_t>(c.mode);
    // Each stage gets just the maps its mode uses. The check further down relies on this, since it
    // applies whichever map pointers are set without looking at the mode.
    if (c.mode != 1) {
      if (c.equalMaps)
        s.equalChannelMaps();
      else
        s.channelMaps();
    }
    if (c.mode != 3) s.composite();
    ASSERT_EQ(s.preInit(), 0);
    TlutControl control;
    EXPECT_EQ(s.delegateToHW(&control), c.answer);
    if (c.answer == 3) {
      EXPECT_EQ(s.m_active, 1);
      EXPECT_EQ(control.m_folded, 0);
      // A refusal must leave the control block as it was; half-written maps would be applied on
      // top of the software pass.
      EXPECT_TRUE(control.m_red->isIdentity());
      continue;
    }
    EXPECT_EQ(s.m_active, 0);
    EXPECT_EQ(control.m_folded, 1);
    // The device maps now do the stage's work, in the stage's order.
    for (int v : {0, 100, 30000, 65535}) {
      const auto x = static_cast<unsigned short>(v);
      // Recomputes the expected device entry from the stage's own maps, channel map first. In mode
      // 4 the red value 100 becomes 50 and then 65485, which is what control.m_red must hold at
      // index 100.
      unsigned short r = x, g = x, b = x;
      if (s.m_redMap) {
        r = (*s.m_redMap)[r];
        g = (*s.m_greenMap)[g];
        b = (*s.m_blueMap)[b];
      }
      if (s.m_compositeMap) {
        r = (*s.m_compositeMap)[r];
        g = (*s.m_compositeMap)[g];
        b = (*s.m_compositeMap)[b];
      }
      EXPECT_EQ((*control.m_red)[v], r) << v;
      EXPECT_EQ((*control.m_green)[v], g) << v;
      EXPECT_EQ((*control.m_blue)[v], b) << v;
    }
    // Already folded: done with this block, and the lines pass unchanged.
    EXPECT_EQ(s.delegateToHW(&control), 2);
    Lines l(3, 1, 1, {100, 30000, 65535});
    tonetest::setLayout(s, l.map);
    int lines = 1;
    EXPECT_EQ(s.postGetImage(&lines, &l.buffer), 0);
    EXPECT_EQ(l.samples(), (std::vector<unsigned short>{100, 30000, 65535}));
    // The next run works in software again until it is folded.
    EXPECT_EQ(s.preInit(), 0);
    EXPECT_EQ(s.m_active, 1);
  }
}

TEST(TlutFold, OtherControlBlocksMoveOnOrFinish) {
  cCollaborationDictionary dict;
  Stage s(&dict);
  s.composite();
  TscanControl other;
  EXPECT_EQ(s.delegateToHW(&other), 1);   // active: offer the next block
  EXPECT_EQ(s.delegateToHW(nullptr), 1);
  TlutControl lut;
  // The fold has to happen between the two calls with the other block: the same block is answered
  // with 1 before it and with 2 after it.
  EXPECT_EQ(s.delegateToHW(&lut), 2);
  EXPECT_EQ(s.delegateToHW(&other), 2);   // folded: nothing more to do
}

TEST(TlutFold, CompressionCurveTakesTheCompositeInModeOneOnly) {
  cCollaborationDictionary dict;
  Stage s(&dict);
  s.composite();
  s.channelMaps();
  TcompressionControl noMap;
  // The control block comes with a map of its own, so that map is freed before the pointer is
  // cleared to imitate a block without one.
  vxtone::deleteMap(noMap.m_toneMap);
  noMap.m_toneMap = nullptr;
  EXPECT_EQ(s.compressionSpecs(&noMap), 3);
  EXPECT_EQ(s.compressionSpecs(nullptr), 3);

  TcompressionControl c1;
  // The mode was not set, so this relies on the stage starting in mode 1. The channel maps are
  // present but ignored: entry 100 becomes 65435, not 50.
  EXPECT_EQ(s.compressionSpecs(&c1), 2);
  EXPECT_EQ((*c1.m_toneMap)[100], neg(100));
  s.m_mode = 3;
  TcompressionControl c3;
  EXPECT_EQ(s.compressionSpecs(&c3), 2);
  EXPECT_TRUE(c3.m_toneMap->isIdentity());
  // Handing over the compression curve does not retire the stage, unlike a fold through
  // delegateToHW; the lines are still converted in software.
  EXPECT_EQ(s.m_active, 1);
}

// ---------------------------------------------------------------------------
// Pixels and palettes

TEST(TlutPixel, MapsTheResultSamplesUnlessBypassed) {
  struct Case {
    const char* name;
    int mode;
    int samples;
    bool bypass;
    int answer;
    std::vector<unsigned short> expected;
  };
  // Mode 3 with a one-sample layout leaves the pixel alone even though a composite is set, whereas
  // line conversion would apply that composite to gray lines. When the input answers 0, the code
  // is passed on and the samples are not mapped.
  const std::vector<Case> cases = {
      {"mode1", 1, 3, false, 1, {neg(100), neg(30000), neg(65535)}},
      {"mode3_rgb", 3, 3, false, 1, {half(100), neg(30000), odd(65535)}},
      {"mode3_gray_layout_untouched", 3, 1, false, 1, {100, 30000, 65535}},
      {"bypassed", 1, 3, true, 1, {100, 30000, 65535}},
      {"input_has_no_pixel", 1, 3, false, 0, {100, 30000, 65535}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cCollaborationDictionary dict;
    PixelHead head(&dict);
    head.value[0] = 100;
    head.value[1] = 30000;
    head.value[2] = 65535;
    head.answer = c.answer;
    Stage s(&dict);
    s.channelMaps();
    s.composite();
    s.connectInput(&head);
    s.m_mode = static_cast<std::int16_t>(c.mode);
    s.m_bypass = c.bypass ? 1 : 0;
    tonetest::setLayout(s, tonetest::map16(c.samples, 4, 4));
    Tpixel p{};
    EXPECT_EQ(s.getPixel(p), c.answer);
    EXPECT_EQ(std::vector<unsigned short>(p.result, p.result + 3), c.expected);
  }
}

TEST(TlutPalette, MapsForwardOnPutAndBackOnGet) {
  cCollaborationDictionary dict;
  Stage s(&dict);
  s.channelMaps();
  s.composite();
  PaletteTail tail(&dict);
  tail.connectInput(&s);
  // Palette calls travel towards the output, so the stage needs this link to reach the tail.
  s.connectOutput(&tail);

  Tpalette p{};
  p.count = 2;
  p.red[0] = 100, p.green[0] = 200, p.blue[0] = 300;
  p.red[1] = 1000, p.green[1] = 2000, p.blue[1] = 3001;
  p.red[2] = 7;  // beyond the count: untouched
  EXPECT_EQ(s.putAnimTable(&p), 0);
  EXPECT_EQ(tail.putCalls, 1);
  EXPECT_EQ(tail.received.red[0], neg(100));
  EXPECT_EQ(tail.received.blue[1], neg(3001));
  EXPECT_EQ(tail.received.red[2], 7);

  // Back through the channel maps (mode 3): the input that reaches each entry.
  s.m_mode = 3;
  tail.palette = Tpalette{};
  tail.palette.count = 2;
  tail.palette.red[0] = 100, tail.palette.green[0] = 200, tail.palette.blue[1] = 3001;
  tail.palette.red[2] = 7;
  Tpalette* got = nullptr;
  EXPECT_EQ(s.getAnimTable(&got), 0);
  // The stage returns the tail's own palette, changed in place, rather than a copy.
  ASSERT_EQ(got, &tail.palette);
  // Each entry became an input at which its map gives the old entry.
  EXPECT_EQ(half(got->red[0]), 100);
  // Negation has one inverse, so 200 must come back as exactly 65335. The red and blue curves have
  // two inputs for an output, so those entries are checked by mapping them forward again.
  EXPECT_EQ(got->green[0], neg(200));
  EXPECT_EQ(odd(got->blue[1]), 3001);
  EXPECT_EQ(got->red[2], 7);

  tail.failGet = 5;
  EXPECT_EQ(s.getAnimTable(&got), 5);
}

TEST(TlutPalette, CountsOutsideTheTableAreLimited) {
  cCollaborationDictionary dict;
  Stage s(&dict);
  s.composite();
  // Zero and negative counts convert nothing, and 300 is held to the 256 entries of the table, so
  // entry 255 is still mapped.
  for (short count : {short(-3), short(0), short(300)}) {
    SCOPED_TRACE(count);
    Tpalette p{};
    p.count = count;
    for (int i = 0; i < 256; ++i) p.red[i] = static_cast<unsigned short>(i);
    EXPECT_EQ(s.putAnimTable(&p), 0);  // no output stage: 0
    EXPECT_EQ(p.red[0], count > 0 ? neg(0) : 0);
    EXPECT_EQ(p.red[255], count > 0 ? neg(255) : 255);
  }
}

TEST(TlutRange, IntegerFormRoundsUpwardWhateverTheSign) {
  EXPECT_EQ(Tlut::convRange(5, 0, 10, 0, 100), 50);
  EXPECT_EQ(Tlut::convRange(10, 0, 10, 0, -3), -2);  // -3 + 0.499 truncated
  EXPECT_EQ(Ttonemap::convRange(10, 0, 10, 0, -3), -3);
  // 20 lies beyond the source range and is held at its end, giving 100 instead of 200.
  EXPECT_EQ(Tlut::convRange(20, 0, 10, 0, 100), 100);
  // An empty source range yields the upper end of the target range instead of a division by zero.
  EXPECT_EQ(Tlut::convRange(3, 7, 7, 0, 9), 9);
  EXPECT_DOUBLE_EQ(Tlut::fConvRange(2.5, 0.0, 10.0, 0.0, 1.0), 0.25);
}

TEST(TlutConvert, ConvertsLinesLentByTheCaller) {
  cCollaborationDictionary dict;
  Stage s(&dict);
  s.composite();
  TransformMap m = tonetest::map16(3, 2, 2);
  // Two lines of two RGB pixels take 12 samples; the thirteenth is a marker that shows a write
  // past the end.
  std::vector<std::uint16_t> memory = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99};
  Tbuffer lent(&m, 2, reinterpret_cast<unsigned char*>(memory.data()));
  tonetest::setLayout(s, m);
  int lines = 2;
  EXPECT_EQ(s.postGetImage(&lines, &lent), 0);
  EXPECT_EQ(memory[0], neg(1));
  EXPECT_EQ(memory[11], neg(12));
  EXPECT_EQ(memory[12], 99);  // behind the lines: untouched
}

// A block large enough to be shared out over several threads gives the very
// bytes of one thread's pass, in every mode, also when a row's samples are
// no whole number of pixels (padded 16-bit rows of an odd width).
TEST(TlutConvert, SharingABlockOutChangesNoByte) {
  for (int mode : {1, 3, 4})
    for (int samples : {1, 3}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(samples) + " samples");
      auto run = [&](int threads) {
        // Lives as long as the run, so the thread count covers the conversion below.
        vxtest::SliceThreadsFor slicing(threads);
        cCollaborationDictionary dict;
        Stage s(&dict);
        s.channelMaps();
        s.composite();
        s.m_mode = static_cast<std::int16_t>(mode);
        const int width = 1001, lines = 80;
        std::vector<unsigned short> values(static_cast<std::size_t>(width) * samples * lines);
        // Scatters the values over the 16-bit range and gives the same sequence in each run, so
        // the results can be compared.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<unsigned short>(i * 2654435761u >> 7);
        Lines l(samples, width, lines, values);
        tonetest::setLayout(s, l.map);
        int n = lines;
        EXPECT_EQ(s.postGetImage(&n, &l.buffer), 0);
        // Includes the padding at the row ends, so a thread that treats padding differently would
        // show up too.
        return l.samples();
      };
      const std::vector<unsigned short> one = run(1);
      // Neither 6 nor 3 divides 80, so whole lines cannot be shared out evenly.
      EXPECT_TRUE(run(6) == one);
      EXPECT_TRUE(run(3) == one);
    }
}
