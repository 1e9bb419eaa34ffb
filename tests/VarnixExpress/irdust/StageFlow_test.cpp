// The infrared dust stage in a chain: when it works and when it stands
// aside, how it fetches the infrared plane, its line flow, and what it does
// to images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/VarnixExpress/irdust/IrDustFixtures.h"

using namespace irtest;

namespace {

Image flatColour(int w, int h, int r, int g, int b) {
  return Image::make(w, h, 3, [&](int, int, int c) { return c == 0 ? r : (c == 1 ? g : b); });
}

}  // namespace

class IrDustFlow : public IrDustTest {};

TEST_F(IrDustFlow, StandsAsideUnlessInfraredRemovalCanWork) {
  const Image in = Image::make(30, 20, 3, [](int x, int y, int c) { return 1000 + x * 50 + y * 30 + c; });
  record.infrared(Image(30, 20, 1, 40000));
  struct Case {
    const char* what;
    CoValue enable, kodachrome;
    int type, format;
  } cases[] = {
      {"infrared removal off", 0, 0, -1, 2},
      {"film without infrared removal", 1, 1, -1, 2},
      {"not the 16-bit working format", 1, 0, -1, 1},
      {"grey", 1, 0, 18, 2},
  };
  for (const Case& c : cases) {
    record.values[CM_HW_DUST_AND_SCRATCH_ENABLE] = c.enable;
    record.values[CM_KODACHROME_ENABLE] = c.kodachrome;
    ThwDustnScratchnSmooth st(&dict, 3);
    MapSpec spec;
    spec.type = c.type;
    spec.format = c.format;
    const Image src = c.type == 18 ? Image(30, 20, 1, 5000) : in;
    StageRun r = runStage(st, src, spec, 7);
    EXPECT_EQ(r.code, 0) << c.what;
    EXPECT_TRUE(r.bypass) << c.what;
    EXPECT_EQ(r.lines, 20) << c.what;
    EXPECT_EQ(r.blocks.front(), 7) << c.what;  // blocks pass as asked
    if (c.type != 18 && c.format == 2) {
      EXPECT_EQ(r.out.s, in.s) << c.what;
    }
  }
}

// The save chains of slides and negatives, where the stage sits, are set up
// with the render task, the scan chains with the capture task: both fetch
// the plane. In any other task there is no plane, and the first line
// request fails.
TEST_F(IrDustFlow, FetchesThePlaneForTheCaptureAndTheSaveChainsOnly) {
  // The decorrelation takes its first thousand pixels as they come; in a
  // flat picture the dust would be the only red spread they had to fit, so
  // the speck lies beyond them.
  Image in = flatColour(50, 40, 30000, 25000, 20000);
  in.at(24, 20, 0) = in.at(24, 20, 1) = in.at(24, 20, 2) = 4000;
  Image ir(50, 40, 1, 60000);
  ir.at(24, 20) = 9000;
  record.infrared(ir);
  for (IM_PIPELINE_TASK task : {IM_TASK_RENDER, IM_TASK_CAPTURE}) {
    ThwDustnScratchnSmooth st(&dict, 3);
    StageRun r = runStage(st, in, {}, 16, task);
    ASSERT_EQ(r.code, 0) << task;
    EXPECT_FALSE(r.bypass);
    EXPECT_EQ(r.lines, 40);
    EXPECT_EQ(r.out.at(24, 20, 0), 30000) << task;
  }
  for (IM_PIPELINE_TASK task : {IM_TASK_ANALYSIS, IM_TASK_CONVERT, IM_TASK_RETINEX}) {
    record.bufferAsks = 0;
    ThwDustnScratchnSmooth st(&dict, 3);
    StageRun r = runStage(st, in, {}, 16, task);
    EXPECT_EQ(r.initCode, 0) << task;
    EXPECT_EQ(r.code, 2) << task;
    EXPECT_EQ(r.lines, 0) << task;
    EXPECT_EQ(record.bufferAsks, 0) << task;
  }
}

// A record whose infrared buffer is missing, still being written, or holds
// a plane short of the image's lines: the stage refuses to start with 22
// rather than hand the image on unrepaired as if it had worked.
TEST_F(IrDustFlow, AnIncompleteOrShortInfraredPlaneIsError22) {
  const Image in = Image::make(30, 20, 3, [](int x, int y, int c) { return 1000 + x * 50 + y * 30 + c; });
  struct Case {
    const char* what;
    int lines;      // of the plane; 0: no buffer
    bool complete;  // the record answers it complete
    const char* logged;
  } cases[] = {
      {"no buffer", 0, false, "infrared buffer not complete for id=3 res=2 pipe="},
      {"still being written", 20, false, "infrared buffer not complete for id=3 res=2 pipe="},
      {"short of lines", 12, true, "infrared plane 30x12 (1 samples) does not match the image 30x20"},
  };
  for (const Case& c : cases) {
    if (c.lines == 0) record.noBuffer();
    else record.infrared(Image(30, c.lines, 1, 40000), c.complete);
    for (IM_PIPELINE_TASK task : {IM_TASK_RENDER, IM_TASK_CAPTURE}) {
      setPrefs({});
      ThwDustnScratchnSmooth st(&dict, 3);
      StageRun r = runStage(st, in, {}, 16, task);
      EXPECT_EQ(r.initCode, 22) << c.what << " " << task;
      EXPECT_EQ(r.lines, 0) << c.what << " " << task;
      EXPECT_TRUE(logHas("Pipelines", c.logged)) << c.what << " " << task;
    }
  }
}

TEST_F(IrDustFlow, RefusesWhatItCannotWorkWith) {
  const Image in = flatColour(30, 20, 30000, 25000, 20000);
  // A plane of another size than the image.
  for (auto [w, h] : {std::pair{30, 19}, std::pair{31, 20}}) {
    record.infrared(Image(w, h, 1, 40000));
    ThwDustnScratchnSmooth st(&dict, 3);
    StageRun r = runStage(st, in);
    EXPECT_EQ(r.initCode, 22) << w << "x" << h;
    EXPECT_EQ(r.lines, 0);
  }
  // No coefficient table.
  record.infrared(Image(30, 20, 1, 40000));
  record.coeffs.clear();
  ThwDustnScratchnSmooth st(&dict, 3);
  EXPECT_EQ(runStage(st, in).initCode, 2);
}

TEST_F(IrDustFlow, DeliversOneLinePerRequestAndCutsTheLast) {
  const Image in = Image::make(40, 23, 3, [](int x, int y, int c) { return 9000 + x * 40 + y * 20 + c * 7; });
  record.infrared(Image(40, 23, 1, 50000));
  ThwDustnScratchnSmooth st(&dict, 3);
  ImageSource src(&dict, in);
  st.connectInput(&src);
  st.setDefaults(IM_TASK_RENDER);
  ASSERT_EQ(st.init(), 0);
  TransformMap* map = st.getOutputMap();
  Tbuffer out(map);
  ASSERT_TRUE(out.resize(10));
  int lines = 10;
  ASSERT_EQ(st.getImage(&lines, &out), 0);
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(src.calls, 3);  // the whole image read at the first request: 10, 10, 3
  // With w = 5: lines 0 to 7 eroded and 0 to 3 smoothed while priming; the
  // request for line 0 then eroded 8, smoothed 4 and repaired 2.
  EXPECT_EQ(st.m_confSlots[8], 8);
  EXPECT_EQ(st.m_outSlots[4], 4);
  EXPECT_EQ(st.m_nextConfSlot, 0);
  int total = 1;
  for (;;) {
    lines = 10;
    ASSERT_EQ(st.getImage(&lines, &out), 0);
    if (lines == 0) break;
    EXPECT_EQ(lines, 1);
    total += lines;
  }
  EXPECT_EQ(total, 23);
  lines = 4;
  EXPECT_EQ(st.getImage(&lines, &out), 0);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(st.term(), 0);
  st.connectInput(nullptr);
}

TEST_F(IrDustFlow, ShortImagesAndShortInputs) {
  // Fewer lines than the passes run ahead.
  for (int h : {1, 2, 5, 7}) {
    const Image in = Image::make(20, h, 3, [](int x, int y, int c) { return 5000 + x + y + c; });
    record.infrared(Image(20, h, 1, 30000));
    ThwDustnScratchnSmooth st(&dict, 3);
    StageRun r = runStage(st, in);
    EXPECT_EQ(r.code, 0) << h;
    EXPECT_EQ(r.lines, h);
    EXPECT_EQ(r.out.s, in.s) << h;  // smooth ramp, full confidence: unchanged
  }
  // An input that ends early: the image is what it delivered.
  const Image in = Image::make(30, 40, 3, [](int x, int y, int c) { return 5000 + x + y + c; });
  record.infrared(Image(30, 40, 1, 30000));
  ThwDustnScratchnSmooth st(&dict, 3);
  StageRun r = runStage(st, in, {}, 16, IM_TASK_RENDER, 25);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.lines, 25);
  for (int y = 0; y < 25; ++y) EXPECT_EQ(r.out.at(7, y, 1), in.at(7, y, 1));
}

TEST_F(IrDustFlow, FullConfidenceIsTheIdentityOnAFlatImage) {
  const Image in = flatColour(64, 48, 41000, 23000, 12000);
  record.infrared(Image(64, 48, 1, 52000));
  ThwDustnScratchnSmooth st(&dict, 3);
  StageRun r = runStage(st, in);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out.s, in.s);
}

TEST_F(IrDustFlow, AStepFarAboveTheNoiseStaysSharpWhileNoiseIsSmoothed) {
  const int W = 80, H = 48;
  const Image in = Image::make(W, H, 3, [](int x, int y, int c) { return (x < 40 ? 12000 : 42000) + noise(x, y, c, 300); });
  record.infrared(Image(W, H, 1, 52000));
  ThwDustnScratchnSmooth st(&dict, 3);
  StageRun r = runStage(st, in);
  ASSERT_EQ(r.code, 0);
  double inVar = 0, outVar = 0;
  int n = 0;
  for (int y = 6; y < H - 6; ++y) {
    for (int c = 0; c < 3; ++c) {
      // Next to the step each side keeps its level.
      EXPECT_NEAR(r.out.at(39, y, c), 12000, 600) << y;
      EXPECT_NEAR(r.out.at(40, y, c), 42000, 600) << y;
      for (int x = 8; x < 32; ++x) {
        inVar += std::pow(in.at(x, y, c) - 12000.0, 2);
        outVar += std::pow(r.out.at(x, y, c) - 12000.0, 2);
        ++n;
      }
    }
  }
  EXPECT_LT(outVar, inVar * 0.8) << "in sd " << std::sqrt(inVar / n) << " out sd " << std::sqrt(outVar / n);
}

TEST_F(IrDustFlow, ASingleZeroConfidencePixelIsFilled) {
  const Image clean = flatColour(50, 40, 30000, 25000, 20000);
  Image in = clean;
  for (int c = 0; c < 3; ++c) in.at(24, 20, c) = 3000;
  Image ir(50, 40, 1, 60000);
  ir.at(24, 20) = 8000;
  record.infrared(ir);
  ThwDustnScratchnSmooth st(&dict, 3);
  StageRun r = runStage(st, in);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out.at(24, 20, 0), 30000);
  EXPECT_EQ(r.out.at(24, 20, 1), 25000);
  EXPECT_EQ(r.out.at(24, 20, 2), 20000);
  EXPECT_EQ(r.out.s, clean.s);
}

TEST_F(IrDustFlow, ACancelWhileReadingEndsTheRequest) {
  const Image in = flatColour(30, 20, 30000, 25000, 20000);
  record.infrared(Image(30, 20, 1, 40000));
  ThwDustnScratchnSmooth st(&dict, 3);
  ImageSource src(&dict, in);
  st.connectInput(&src);
  st.setDefaults(IM_TASK_RENDER);
  ASSERT_EQ(st.init(), 0);
  Tbuffer out(st.getOutputMap());
  ASSERT_TRUE(out.resize(4));
  record.values[CM_CANCEL_STATE] = 1;
  int lines = 4;
  EXPECT_EQ(st.getImage(&lines, &out), 1);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(src.calls, 0);
  record.values[CM_CANCEL_STATE] = 0;
  EXPECT_EQ(st.term(), 0);
  st.connectInput(nullptr);
}

TEST_F(IrDustFlow, DustInTheBorderBandIsLeftAsItIs) {
  // Within r = 2 of the image's side, or outside the content, nothing is
  // smoothed or repaired, confident or not.
  const Image clean = flatColour(50, 40, 30000, 25000, 20000);
  Image in = clean;
  Image ir(50, 40, 1, 60000);
  for (auto [x, y] : {std::pair{1, 30}, std::pair{48, 35}, std::pair{30, 38}}) {
    for (int c = 0; c < 3; ++c) in.at(x, y, c) = 3000;
    ir.at(x, y) = 8000;
  }
  record.infrared(ir);
  ThwDustnScratchnSmooth st(&dict, 3);
  StageRun r = runStage(st, in);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out.s, in.s);
}
