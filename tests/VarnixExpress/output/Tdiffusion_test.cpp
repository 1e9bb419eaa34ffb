/*
 * Runs an error diffusion stage that turns 16-bit samples into palette indexes, and checks its
 * lookup tables, row order, output and fallbacks. Whole-run tests go through a helper that puts
 * settings on the bus, connects a synthetic source and pulls the image as one block. The others
 * set maps and palette by hand and call single steps. In those the order matters: the palette
 * comes first, then the inverse table built from it, then the rows that look colours up in it.
 */
#include "VarnixExpress/output/Tdiffusion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/VarnixExpress/output/OutputStages.h"
#include "tests/support/SyntheticStages.h"

using vxout::Bytes;
using vxtest::BusValues;
using vxtest::Pattern;
using vxtest::SyntheticSource;

namespace {

constexpr int kImage = 3;

// Records the direction of every row.
class RecordingDiffusion : public Tdiffusion {
 public:
  using Tdiffusion::Tdiffusion;
  // One letter per row in the order processed, F for left to right and B for right to left; it
  // grows until a test clears it.
  std::string rows;
  // Calls made while the base constructor builds its table are not counted, since virtual calls
  // there do not reach this override.
  int bruteForceCalls = 0;
  // The row is logged and then handed on unchanged, so recording does not affect the pixels.
  void rgbDiffFwd(unsigned short* in, unsigned char* out) override {
    rows += 'F';
    Tdiffusion::rgbDiffFwd(in, out);
  }
  void rgbDiffBwd(unsigned short* in, unsigned char* out) override {
    rows += 'B';
    Tdiffusion::rgbDiffBwd(in, out);
  }
  void bruteForce(short* work) override {
    ++bruteForceCalls;
    Tdiffusion::bruteForce(work);
  }
};

// Holds the outcome of the last pass only; earlier passes are overwritten.
struct DiffRun {
  Bytes out;
  std::string rows;
  int outType = -1;
  bool bypass = false;
};

SyntheticSource::Config colour(int w, int h, Pattern p) {
  SyntheticSource::Config c;
  c.type = static_cast<IMAGE_TYPE>(9);
  c.format = static_cast<IMAGE_FORMAT>(2);
  c.width = w;
  c.height = h;
  c.pattern = p;
  return c;
}

// Image type 4 is the indexed kind that makes the stage work; other kinds let a test see it step
// aside. With several passes the same stage object is run again, which shows whether state leaks
// from one run into the next.
DiffRun diffuse(const SyntheticSource::Config& cfg, int serpentine, int noiseMask, int imageType = 4, int passes = 1) {
  cCollaborationDictionary dict;
  BusValues bus(&dict);
  bus.set(CM_IMAGE_TYPE, imageType);
  bus.set(CM_DIFFUSION_SERPENTINE, serpentine);
  bus.set(CM_DIFFUSION_NOISE_MASK, noiseMask);
  SyntheticSource src(&dict, cfg);
  RecordingDiffusion diff(&dict, kImage);
  diff.connectInput(&src);
  DiffRun run;
  for (int pass = 0; pass < passes; ++pass) {
    // Settings are taken up before init, and the output type and bypass flag are read only after
    // it, when they are decided.
    diff.setDefaults(IM_TASK_RENDER);
    EXPECT_EQ(diff.init(), 0);
    run.outType = diff.getOutputMap()->m_type;
    run.bypass = diff.m_bypass != 0;
    run.rows.clear();
    EXPECT_EQ(vxout::pullBlock(&diff, cfg.height, &run.out), 0);
    run.rows = diff.rows;
    // Cleared so that the next pass records its own rows alone.
    diff.rows.clear();
    EXPECT_EQ(diff.term(), 0);
  }
  return run;
}

TEST(Tdiffusion, ConstructionPublishesAndBuildsTheSystemTable) {
  cCollaborationDictionary dict;
  // Declared outside the block so that it outlives the stage and can see the publication withdrawn
  // by the destructor.
  BusValues probe(&dict);
  {
    RecordingDiffusion diff(&dict, kImage);
    EXPECT_TRUE(probe.CoIsPublished(CM_DIFFUSION_PRESENT));
    EXPECT_EQ(std::string(diff.name()), "Tdiffusion");
    EXPECT_EQ(diff.m_palette->m_count, 256);
    EXPECT_EQ(diff.m_rowPeriod, 2);
    EXPECT_EQ(diff.m_noise, 12354);
    EXPECT_EQ(diff.invHeader(0), 0);
    // The table has 4096 cells, 16 steps for each of three channels.
    EXPECT_EQ(diff.invHeader(1), 4096);
    // Palette colours sit in their own cells.
    EXPECT_EQ(diff.invCell(15 * 256 + 15 * 16 + 15), 0);  // white
    // A cell number is red * 256 + green * 16 + blue, each channel cut to its top four bits. For
    // 128 that is 8, so the gray below sits in cell 2184; silver, 192, gives 12 and cell 3276.
    EXPECT_EQ(diff.invCell(0), 215);                      // black
    EXPECT_EQ(diff.invCell(8 * 256 + 8 * 16 + 8), 216);   // (128, 128, 128)
    EXPECT_EQ(diff.invCell(12 * 256 + 12 * 16 + 12), 223);  // silver
    EXPECT_EQ(diff.CoPublisherGetValue(CM_DIFFUSION_PRESENT, kImage), 0);
  }
  EXPECT_FALSE(probe.CoIsPublished(CM_DIFFUSION_PRESENT));
}

TEST(Tdiffusion, SphereGrowthAndExhaustiveSearch) {
  cCollaborationDictionary dict;
  RecordingDiffusion diff(&dict, kImage);
  // The system palette's colours reach every cell by growth alone.
  diff.bruteForceCalls = 0;
  ASSERT_EQ(diff.sphereBuildInvTable(), 0);
  EXPECT_EQ(diff.bruteForceCalls, 0);

  // Black and white leave the middle of the cube to the exhaustive search,
  // which gives each cell the nearer entry.
  diff.m_palette->init();
  diff.m_palette->m_count = 2;
  diff.m_palette->m_entries[0] = {0, 0, 0, 0};
  diff.m_palette->m_entries[1] = {1, 255, 255, 255};
  // The table does not follow edits to the palette, so it is rebuilt after each one.
  ASSERT_EQ(diff.sphereBuildInvTable(), 0);
  EXPECT_EQ(diff.bruteForceCalls, 1);
  EXPECT_EQ(diff.invCell(0), 0);
  EXPECT_EQ(diff.invCell(4095), 1);
  // Each channel is 112 from black but 143 from white; one step up, at 128, white is nearer by 128
  // to 127.
  EXPECT_EQ(diff.invCell(7 * 256 + 7 * 16 + 7), 0);  // 112: nearer black
  EXPECT_EQ(diff.invCell(8 * 256 + 8 * 16 + 8), 1);  // 128: nearer white
  // By squared distance, black is 57600 away and white 130275.
  EXPECT_EQ(diff.invCell(15 * 256), 0);              // (240, 0, 0): nearer black
}

TEST(Tdiffusion, GrayInverseTables) {
  cCollaborationDictionary dict;
  BusValues bus(&dict);
  // The threshold is on the 16-bit scale, so 128 * 256 puts the switch between gray values 127 and
  // 128.
  bus.set(CM_BLACK_WHITE_THRESHOLD, 128 * 256);
  RecordingDiffusion diff(&dict, kImage);
  diff.m_inMap.type(static_cast<IMAGE_TYPE>(18));

  // Two entries: one threshold.
  diff.m_palette->setBinaryPalette();
  ASSERT_EQ(diff.buildInvTable(), 0);
  EXPECT_EQ(diff.invCell(127), 0);
  // With two entries the table holds 0 or 255 rather than the entry's index.
  EXPECT_EQ(diff.invCell(128), 255);

  // The system palette keeps its 16 grays, sorted dark to light.
  diff.m_palette->setSystemPalette();
  ASSERT_EQ(diff.grayBuildInvTable(), 0);
  // The build rewrites the palette itself, dropping the coloured entries, so the system palette's
  // old index numbers no longer apply.
  ASSERT_EQ(diff.m_palette->m_count, 16);
  for (int i = 1; i < 16; ++i) EXPECT_GT(diff.m_palette->m_entries[i].green, diff.m_palette->m_entries[i - 1].green);
  EXPECT_EQ(diff.invCell(0), 0);
  EXPECT_EQ(diff.invCell(255), 15);
  EXPECT_EQ(diff.m_palette->m_entries[diff.invCell(130)].green, 128);
  // A brighter input must never map to a darker entry.
  for (int v = 1; v < 256; ++v) EXPECT_GE(diff.invCell(v), diff.invCell(v - 1));

  // No gray entry at all: every entry stays; ties go to the later entry.
  diff.m_palette->init();
  diff.m_palette->m_count = 3;
  diff.m_palette->m_entries[0] = {0, 255, 0, 0};
  diff.m_palette->m_entries[1] = {1, 0, 255, 0};
  diff.m_palette->m_entries[2] = {2, 0, 0, 255};
  ASSERT_EQ(diff.grayBuildInvTable(), 0);
  EXPECT_EQ(diff.m_palette->m_count, 3);
  EXPECT_EQ(diff.m_palette->m_entries[2].green, 255);
  // After sorting, the first two entries both have green 0 and tie for value 0, so index 1 wins.
  // Value 200 is 55 from the green entry's 255 and 200 from the others.
  EXPECT_EQ(diff.invCell(0), 1);
  EXPECT_EQ(diff.invCell(200), 2);
}

TEST(Tdiffusion, SerpentineRowsAndDeterminism) {
  Pattern noise{Pattern::Noise, 99, 8};
  const DiffRun plain = diffuse(colour(16, 6, noise), 0, 0x1F);
  const DiffRun serp = diffuse(colour(16, 6, noise), 1, 0x1F);
  EXPECT_EQ(plain.rows, "FFFFFF");
  EXPECT_EQ(serp.rows, "FBFBFB");
  EXPECT_EQ(plain.outType, 20);
  EXPECT_FALSE(plain.bypass);
  // Row 0 runs left to right in both.
  EXPECT_EQ(Bytes(plain.out.begin(), plain.out.begin() + 16), Bytes(serp.out.begin(), serp.out.begin() + 16));
  EXPECT_NE(plain.out, serp.out);
  // The register is reseeded per run: a second pass gives the same image.
  const DiffRun twice = diffuse(colour(16, 6, noise), 1, 0x1F, 4, 2);
  EXPECT_EQ(twice.out, serp.out);
  EXPECT_EQ(twice.rows, "FBFBFB");
}

// Hashes of a 24 x 12 noise image diffused into the system palette, checked
// against a separate model of the algorithm when they were taken.
TEST(Tdiffusion, GoldenImages) {
  struct Case {
    int serpentine, mask;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {0, 0, 0x3b34681e2200b560ull},
      {1, 0, 0xf177b92f7cbab180ull},
      {0, 0x3F, 0xab12d826d58ae42cull},
      {1, 0x3F, 0xebdacadb15470433ull},
  };
  for (const Case& c : cases) {
    const DiffRun r = diffuse(colour(24, 12, Pattern{Pattern::Noise, 7, 8}), c.serpentine, c.mask);
    // The message prints the new hash in hex, ready for the table if the algorithm is changed on
    // purpose.
    EXPECT_EQ(vxout::fnv1a(r.out), c.hash) << "serpentine " << c.serpentine << " mask " << c.mask << " 0x" << std::hex
                                           << vxout::fnv1a(r.out);
  }
}

TEST(Tdiffusion, DiffusionKeepsTheMeanColour) {
  // A colour of the palette comes out as that entry alone.
  DiffRun exact = diffuse(colour(32, 4, Pattern{Pattern::Constant, 0x8000, 8}), 1, 0);
  for (std::uint8_t v : exact.out) EXPECT_EQ(v, 216);

  // Any other colour is spread over entries whose mean is that colour.
  SyntheticSource::Config cfg = colour(32, 32, Pattern{});
  cfg.pattern.kind = Pattern::Constant;
  cfg.pattern.value = 0x7A00;  // 122 in every channel
  DiffRun r = diffuse(cfg, 1, 0);
  ThtPalette pal;
  pal.setSystemPalette();
  double sum[3] = {0, 0, 0};
  for (std::uint8_t v : r.out) {
    sum[0] += pal.m_entries[v].red;
    sum[1] += pal.m_entries[v].green;
    sum[2] += pal.m_entries[v].blue;
  }
  // The tolerance leaves room for error still being carried when the image ends.
  for (double s : sum) EXPECT_NEAR(s / r.out.size(), 122.0, 2.0);
}

TEST(Tdiffusion, GrayRowsIntoAGrayRamp) {
  cCollaborationDictionary dict;
  RecordingDiffusion diff(&dict, kImage);
  const int w = 16, h = 8;
  diff.m_inMap.type(static_cast<IMAGE_TYPE>(18));
  diff.m_inMap.width(w);
  diff.m_outMap = diff.m_inMap;
  diff.m_outMap.type(static_cast<IMAGE_TYPE>(20));
  diff.m_palette->setGrayPalette(4);  // 0, 85, 170, 255
  ASSERT_EQ(diff.buildInvTable(), 0);
  // The midpoint between 0 and 85 is 42.5, so 42 falls to the first entry and 43 to the second.
  EXPECT_EQ(diff.invCell(42), 0);
  EXPECT_EQ(diff.invCell(43), 1);
  // This test never calls init, so it supplies the error row itself; the parentheses zero it, and
  // the first row starts without inherited error.
  diff.m_errorRow = new std::int16_t[2 * w + 4]();
  TransformMap inMap = diff.m_inMap;
  Tbuffer in(&inMap), out(&diff.m_outMap);
  ASSERT_TRUE(in.resize(h));
  ASSERT_TRUE(out.resize(h));
  for (int i = 0; i < w * h; ++i) in.buf16(0, 0)[i] = 0x8000;  // 128
  ASSERT_EQ(diff.grayDiffusion(&in, &out, h), 0);
  EXPECT_EQ(diff.m_rowCounter, h);
  double sum = 0;
  for (int i = 0; i < w * h; ++i) {
    const int v = out.data()[i];
    // 128 lies between 85 and 170, so only those two entries may appear. About 51 percent must be
    // 170 to reach the mean.
    ASSERT_TRUE(v == 1 || v == 2) << i;
    sum += diff.m_outputTable->m_entries[v].red;
  }
  EXPECT_NEAR(sum / (w * h), 128.0, 2.0);
  // A buffer shorter than the block is refused.
  Tbuffer small(&diff.m_outMap);
  ASSERT_TRUE(small.resize(1));
  EXPECT_EQ(diff.grayDiffusion(&in, &small, h), kTransformBadArgument);
}

TEST(Tdiffusion, PassesThroughUnlessIndexedColour) {
  Pattern p{Pattern::Ramp, 0, 8};
  // Each case breaks one condition for diffusing: here the image kind, then the input format, then
  // the pixel type.
  DiffRun notIndexed = diffuse(colour(8, 2, p), 1, 0, 3);
  EXPECT_TRUE(notIndexed.bypass);
  EXPECT_EQ(notIndexed.outType, 9);
  SyntheticSource::Config wrongFormat = colour(8, 2, p);
  wrongFormat.format = static_cast<IMAGE_FORMAT>(1);
  EXPECT_TRUE(diffuse(wrongFormat, 1, 0).bypass);
  SyntheticSource::Config gray = colour(8, 2, p);
  gray.type = static_cast<IMAGE_TYPE>(18);
  EXPECT_TRUE(diffuse(gray, 1, 0).bypass);
}

TEST(Tdiffusion, SpotColourAndPacking) {
  cCollaborationDictionary dict;
  RecordingDiffusion diff(&dict, kImage);
  diff.m_inMap.type(static_cast<IMAGE_TYPE>(9));
  diff.m_inMap.width(4);
  diff.m_outMap = diff.m_inMap;
  diff.m_outMap.type(static_cast<IMAGE_TYPE>(14));
  TransformMap inMap = diff.m_inMap;
  Tbuffer in(&inMap);
  ASSERT_TRUE(in.resize(1));
  // White, black, middle gray and red, three samples each: 24 bytes, the length of one four-pixel
  // input row.
  const Bytes px = vxout::le16({0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0x8000, 0x8000, 0x8000, 0xFFFF, 0, 0});
  std::memcpy(in.data(), px.data(), px.size());
  Tbuffer out(&diff.m_outMap);
  ASSERT_TRUE(out.resize(1));
  ASSERT_EQ(diff.spotColor(&in, &out, 1), 0);
  // Indexes 0 (white), 215 (black), 216 (gray), 35 (red) in nibbles.
  EXPECT_EQ(out.data()[0], ((0 & 15) << 4) | (215 & 15));
  EXPECT_EQ(out.data()[1], ((216 & 15) << 4) | (35 & 15));

  diff.m_outMap.type(static_cast<IMAGE_TYPE>(22));
  diff.m_outMap.width(10);
  Bytes rows = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Packing works in place, from one byte per pixel, and each row starts on a fresh byte. Ten
  // pixels take two bytes: 10110001 gives 0xB1, and the remaining 10 is filled with zeros to 0x80.
  diff.packImageData(rows.data(), 2);
  EXPECT_EQ(rows[0], 0xB1);
  EXPECT_EQ(rows[1], 0x80);
  EXPECT_EQ(rows[2], 0x7F);
  EXPECT_EQ(rows[3], 0xC0);
  diff.m_outMap.type(static_cast<IMAGE_TYPE>(14));
  diff.m_outMap.width(3);
  Bytes nib = {1, 2, 3, 4, 5, 6};
  // With three pixels a row, the odd last one takes the high nibble and the low one is zero, so
  // the second row begins at byte 2.
  diff.packImageData(nib.data(), 2);
  EXPECT_EQ(nib[0], 0x12);
  EXPECT_EQ(nib[1], 0x30);
  EXPECT_EQ(nib[2], 0x45);
  EXPECT_EQ(nib[3], 0x60);
}

}  // namespace
