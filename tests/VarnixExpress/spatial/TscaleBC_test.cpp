// The bicubic scaler against an independent model of its formulas written
// in numpy: kernel phases quantised to fifths, 14-bit weights and rounding,
// edge samples repeated, power-of-two box reduction before the bicubic pass.
#include "VarnixExpress/spatial/TscaleBC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/spatial/Tscale.h"
#include "platform/Preferences.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

using vxtest::CollectingSink;
using vxtest::SyntheticSource;

namespace {

// The script takes a directory and nine integers: source width and height, samples per pixel,
// target width and height, the box factors and a switch for each axis. Sums are held in 64 bits.
// finish() adds 8192, half of 16384, before the shift by 14, so results round to the nearest value
// and are then clamped to 16 bits. Columns are scaled and rounded before rows, so swapping the two
// passes would change the samples. The row step divides by h - 1, so a scaled height must be at
// least 2.
constexpr char kModel[] = R"PY(
import sys
import numpy as np

d = sys.argv[1]
W, H, spp, w, h, box_x, box_y, do_x, do_y = map(int, sys.argv[2:11])
img = np.fromfile(d + "/in.raw", dtype="<u2").astype(np.int64).reshape(H, W, spp)

def K(x):
    u = abs(x)
    if u < 1.0:
        return 1.5 * u * u * u - 2.5 * u * u + 1.0
    if u <= 2.0:
        return -0.5 * u * u * u + 2.5 * u * u - 4.0 * u + 2.0
    return 0.0

def weights(dd):
    return [int(K(t) * 16384.0) for t in (-2.0 - dd, -1.0 - dd, dd, 1.0 - dd, 2.0 - dd)]

def finish(s):
    return np.clip((s + 8192) >> 14, 0, 65535)

taps = []
if box_x > 1 or box_y > 1:
    sy, sx = box_y.bit_length() - 1, box_x.bit_length() - 1
    H2, W2 = H // box_y, W // box_x
    rows = img[: H2 * box_y].reshape(H2, box_y, W, spp).sum(axis=1) >> sy
    img = rows[:, : W2 * box_x].reshape(H2, W2, box_x, spp).sum(axis=2) >> sx
    H, W = H2, W2

if do_x:
    r = W / w
    out = np.zeros((H, w, spp), np.int64)
    for x in range(w):
        p = r * x
        c = int(p)
        q = int((p - c) * 5 + 0.5)
        wt = weights(q / 5)
        taps.append([c] + wt)
        # Samples outside the line repeat the edge, as the weights fold.
        idx = [c - 2, c - 1, c, c + 1, c + 2]
        if c == 0:
            idx[0] = idx[1] = c
        if c == 1:
            idx[0] = c - 1
        if c == W - 2:
            idx[4] = c + 1
        if c == W - 1:
            idx[3] = idx[4] = c
        out[:, x, :] = finish(sum(wt[k] * img[:, idx[k], :] for k in range(5)))
    img, W = out, w

if do_y:
    r = (H - 1) / (h - 1)
    out = np.zeros((h, W, spp), np.int64)
    for y in range(h):
        p = r * y + 0.5
        c = int(p)
        q = int((p - c) * 5 + 0.5)
        wt = weights(q / 5)
        taps.append([c] + wt)
        # The five-line window repeats the first and last lines.
        idx = [min(max(c + k, 0), H - 1) for k in (-2, -1, 0, 1, 2)]
        out[y] = finish(sum(wt[k] * img[idx[k]] for k in range(5)))
    img = out

img.astype("<u2").tofile(d + "/out.raw")
np.array(taps, dtype="<i4").tofile(d + "/taps.raw")
)PY";

// Samples lie row after row with the channels interleaved, the order collected() gives, so the two
// vectors compare directly. The taps stay empty when neither axis is scaled.
struct Model {
  std::vector<std::uint16_t> out;
  std::vector<std::int32_t> taps;  // six values per column (then per row)
};

// Runs the numpy model on the source image of `cfg`.
Model runModel(const SyntheticSource::Config& cfg, int spp, int w, int h, int boxX, int boxY, bool doX, bool doY) {
  // No stage runs here, so the map that syntheticRow() needs is filled by hand from the same
  // configuration the source gets.
  TransformMap map;
  map.m_format = cfg.format;
  map.type(cfg.type);
  map.width(cfg.width);
  std::string in;
  for (int y = 0; y < cfg.height; ++y) {
    const auto row = vxtest::syntheticRow(map, cfg.pattern, y);
    in.append(reinterpret_cast<const char*>(row.data()), row.size());
  }
  const std::string dir = vxtest::makeTempDir("bicubic");
  vxtest::writeFile(dir + "/in.raw", in);
  vxtest::writeFile(dir + "/model.py", kModel);
  // The numbers must follow the order in which the script unpacks its arguments. They are plain
  // integers, so a swapped pair could still run and quietly model another image.
  const std::string cmd = "/usr/bin/python3 " + dir + "/model.py " + dir + " " + std::to_string(cfg.width) + " " +
                          std::to_string(cfg.height) + " " + std::to_string(spp) + " " + std::to_string(w) + " " +
                          std::to_string(h) + " " + std::to_string(boxX) + " " + std::to_string(boxY) + " " +
                          (doX ? "1" : "0") + " " + (doY ? "1" : "0");
  std::string output;
  // Error output is folded into the captured text, so a Python traceback shows up in the failure
  // message.
  const int rc = vxtest::runCommand(cmd + " 2>&1", &output);
  // A fatal assertion cannot be used in a function that returns a value, so a failed run is
  // recorded here and the caller still goes on to its comparisons.
  EXPECT_EQ(rc, 0) << output;
  Model m;
  const std::string out = vxtest::readFile(dir + "/out.raw");
  m.out.resize(out.size() / 2);
  // The script writes little-endian values and they are copied as they stand, which is right on a
  // little-endian host. Empty vectors are skipped because their data pointer may be null.
  if (!m.out.empty()) std::memcpy(m.out.data(), out.data(), m.out.size() * 2);
  const std::string taps = vxtest::readFile(dir + "/taps.raw");
  m.taps.resize(taps.size() / 4);
  if (!m.taps.empty()) std::memcpy(m.taps.data(), taps.data(), m.taps.size() * 4);
  return m;
}

std::vector<std::uint16_t> collected(const CollectingSink& sink) {
  std::vector<std::uint16_t> all;
  for (const auto& row : sink.rows) {
    const std::size_t n = row.size() / 2;
    const std::size_t at = all.size();
    // The resize may move the storage, so the write position is kept as an index and the pointer
    // is taken afterwards.
    all.resize(at + n);
    if (n > 0) std::memcpy(all.data() + at, row.data(), n * 2);
  }
  return all;
}

// Flattens each tap to its source index followed by five weights, the layout the script appends to
// its own list. The caller must pass the number of output columns or rows as n, since the array
// carries no length here.
std::vector<std::int32_t> tapValues(const TscaleTap* t, int n) {
  std::vector<std::int32_t> v;
  for (int i = 0; i < n; ++i) {
    v.push_back(t[i].c);
    for (int k = 0; k < 5; ++k) v.push_back(t[i].w[k]);
  }
  return v;
}

// The type chosen must agree with the samples per pixel given to runModel(): 9 goes with 3 and 18
// with 1. Otherwise the script's reshape to height, width and samples would not fit the data.
SyntheticSource::Config image(int width, int height, bool colour, vxtest::Pattern::Kind kind) {
  SyntheticSource::Config c;
  c.type = static_cast<IMAGE_TYPE>(colour ? 9 : 18);
  c.format = static_cast<IMAGE_FORMAT>(2);
  c.width = width;
  c.height = height;
  c.pattern.kind = kind;
  c.pattern.value = 77;
  c.pattern.cell = 3;
  return c;
}

}  // namespace

TEST(TscaleBC, MatchesTheModelInBothDirections) {
  struct Case {
    int W, H, w, h;
    bool colour;
    vxtest::Pattern::Kind kind;
  } cases[] = {
      {23, 17, 9, 7, false, vxtest::Pattern::Noise},     // reduction
      {11, 9, 29, 24, true, vxtest::Pattern::Checker},   // enlargement: overshoot clamps at 0 and 65535
      {40, 30, 20, 15, true, vxtest::Pattern::Noise},    // 2:1
      {16, 12, 37, 6, false, vxtest::Pattern::Ramp},     // wider and shorter
      {7, 21, 6, 11, true, vxtest::Pattern::Checker},    // columns near both edges
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.W << "x" << k.H << " -> " << k.w << "x" << k.h);
    cCollaborationDictionary dict;
    const auto cfg = image(k.W, k.H, k.colour, k.kind);
    SyntheticSource src(&dict, cfg);
    TscaleBCX bx(&dict);
    TscaleBCY by(&dict);
    CollectingSink sink(&dict);
    // Columns are scaled before rows, as in the model. Each pass rounds and clamps, so the order
    // affects the result.
    bx.connectInput(&src);
    by.connectInput(&bx);
    sink.connectInput(&by);
    bx.targetWidth(k.w);
    by.targetHeight(k.h);
    by.minimumChangeTest(false);
    // The tables are read while the chain is initialised. term() then closes this round before
    // pullChain() runs the same chain for its rows.
    ASSERT_EQ(sink.init(), 0);
    // Column x sits at W / w * x with no offset: for 23 to 9, column 1 falls at 2.56, which gives
    // index 2 and phase 3. Row y sits at (H - 1) / (h - 1) * y + 0.5: for 17 to 7, row 1 falls at
    // 3.17, which gives index 3 and phase 1.
    const auto taps = tapValues(bx.taps(), k.w);
    auto tapsY = tapValues(by.taps(), k.h);
    // Line advances: the source index of the next row minus this one's.
    for (int y = 0; y < k.h; ++y) {
      // The last row has no successor, so its advance is 0. For 17 lines to 7 the first indexes
      // are 0, 3 and 5, giving advances of 3 and 2. In an enlargement neighbouring rows can share
      // an index, and the advance is then 0 as well.
      const int next = y + 1 < k.h ? by.taps()[y + 1].c - by.taps()[y].c : 0;
      EXPECT_EQ(by.advances()[y], next) << y;
    }
    sink.term();
    const auto res = vxtest::pullChain(&sink, 3);
    ASSERT_EQ(res.code, 0);
    ASSERT_EQ(res.lines, k.h);
    const Model m = runModel(cfg, k.colour ? 3 : 1, k.w, k.h, 1, 1, true, true);
    std::vector<std::int32_t> all = taps;
    // The model lists its column taps before its row taps, so the two tables are joined in that
    // order.
    all.insert(all.end(), tapsY.begin(), tapsY.end());
    EXPECT_EQ(all, m.taps);
    EXPECT_EQ(collected(sink), m.out);
  }
}

TEST(TscaleBC, PhasesAreQuantisedToFifths) {
  // Six weight sets only; phase 0 is the sample itself, and every set sums
  // to about one.
  std::vector<std::vector<std::int32_t>> sets;
  // There are six phases and not five because a fraction of 0.9 or more rounds up to 5 while the
  // source index stays where it was. Phase 5 must therefore put the whole weight on the next
  // sample.
  for (int q = 0; q <= 5; ++q) {
    std::int32_t w[5];
    BicubicWeights(q / 5.0, w);
    sets.emplace_back(w, w + 5);
    const int sum = w[0] + w[1] + w[2] + w[3] + w[4];
    // Each weight is cut to an integer by itself, so the sum may miss 16384 by a few units.
    EXPECT_NEAR(sum, 16384, 4) << q;
  }
  EXPECT_EQ(sets[0], (std::vector<std::int32_t>{0, 0, 16384, 0, 0}));
  EXPECT_EQ(sets[5], (std::vector<std::int32_t>{0, 0, 0, 16384, 0}));
  // The centre weight at phase 2 is the kernel at 0.4: 0.096 - 0.4 + 1 = 0.696, times 16384 is
  // 11403.26, cut to 11403. The cast truncates just as the model's int() does.
  EXPECT_EQ(sets[2][2], static_cast<std::int32_t>(BicubicKernel(0.4) * 16384.0));
}

TEST(TscaleBC, SameSizeAndSmallChangesPassThrough) {
  // A point is 1/72 inch, about 4.17 lines at 300 dpi, so a change of 4 lines is ignored and one
  // of 5 is carried out. The horizontal stage has no such tolerance here: a single column less
  // makes it active.
  struct Case {
    int w, h;
    bool xActive, yActive;
  } cases[] = {
      {20, 30, false, false},  // same size
      {20, 26, false, false},  // 4 lines at 300 dpi: under one point
      {20, 25, false, true},   // 5 lines: a point or more
      {19, 30, true, false},
  };
  for (const Case& k : cases) {
    cCollaborationDictionary dict;
    const auto cfg = image(20, 30, true, vxtest::Pattern::Noise);
    SyntheticSource src(&dict, cfg);
    TscaleBCX bx(&dict);
    TscaleBCY by(&dict);
    CollectingSink sink(&dict);
    bx.connectInput(&src);
    by.connectInput(&bx);
    sink.connectInput(&by);
    bx.targetWidth(k.w);
    by.targetHeight(k.h);
    ASSERT_EQ(sink.init(), 0);
    // The bypass flags are read after init() has settled them and before term() ends the round.
    EXPECT_EQ(!bx.m_bypass, k.xActive) << k.w << "x" << k.h;
    EXPECT_EQ(!by.m_bypass, k.yActive) << k.w << "x" << k.h;
    sink.term();
    const auto res = vxtest::pullChain(&sink, 7);
    ASSERT_EQ(res.code, 0);
    if (!k.xActive && !k.yActive) {
      // The row count is asserted first because the loop below indexes 30 rows.
      ASSERT_EQ(sink.rows.size(), 30u);
      for (int y = 0; y < 30; ++y)
        EXPECT_EQ(sink.rows[static_cast<std::size_t>(y)], vxtest::syntheticRow(*src.getOutputMap(), cfg.pattern, y));
    }
  }
}

TEST(TscaleBC, VerticalSettingsAndRefusals) {
  {
    cCollaborationDictionary dict;
    SyntheticSource src(&dict, image(20, 4, false, vxtest::Pattern::Ramp));
    TscaleBCY by(&dict);
    by.connectInput(&src);
    by.targetHeight(2);
    // Four lines are too few for the vertical stage, even though the target itself is smaller
    // still.
    EXPECT_EQ(by.init(), 42);
  }
  {
    cCollaborationDictionary dict;
    SyntheticSource src(&dict, image(20, 100, false, vxtest::Pattern::Ramp));
    TscaleBCY by(&dict);
    by.connectInput(&src);
    by.scalePercent(50.0);
    ASSERT_EQ(by.init(), 0);
    EXPECT_EQ(by.getOutputMap()->m_height, 50);
    // Halving the lines halves the vertical resolution too, so the image keeps its physical
    // height.
    EXPECT_EQ(by.getOutputMap()->m_yRes, 150);
    by.term();
    EXPECT_EQ(by.getOutputMap()->m_height, 50);
    by.Reset();
    by.targetHeight(1);  // below 3: two lines
    by.targetYResolution(33);
    by.minimumChangeTest(false);
    // The same stage is set up again after Reset(). The resolution given explicitly goes into the
    // map instead of one derived from the height. Two lines is the least height for which the row
    // step's divisor, h - 1, is not zero.
    ASSERT_EQ(by.init(), 0);
    EXPECT_EQ(by.getOutputMap()->m_height, 2);
    EXPECT_EQ(by.getOutputMap()->m_yRes, 33);
    by.term();
  }
}

// ---------------------------------------------------------------------------
// The combined stage

namespace {

// The combined stage is declared before the two bicubic stages whose addresses it is given, so it
// is constructed while they are not. Passing the addresses is allowed, but the objects may be used
// only once their own constructors have run. The member order also fixes the destruction order,
// with the dictionary going last.
struct ScaleChain {
  cCollaborationDictionary dict;
  SyntheticSource src;
  Tscale scale;
  TscaleBCX bx;
  TscaleBCY by;
  CollectingSink sink;
  explicit ScaleChain(const SyntheticSource::Config& cfg)
      : src(&dict, cfg), scale(&dict, &bx, &by), bx(&dict), by(&dict), sink(&dict) {
    // The box reduction comes first and the bicubic stages work on its output. Tests set targets
    // on the combined stage alone and leave the other two to it.
    scale.connectInput(&src);
    bx.connectInput(&scale);
    by.connectInput(&bx);
    sink.connectInput(&by);
    scale.setDefaults(IM_TASK_RENDER);
  }
};

}  // namespace

TEST(Tscale, AReductionByThreeBoxesByTwoAndLeavesTheRestToTheBicubicStages) {
  for (bool colour : {false, true}) {
    const auto cfg = image(30, 24, colour, vxtest::Pattern::Noise);
    ScaleChain c(cfg);
    // The ratio is 3 on both axes and the largest power of two within it is 2. The boxes give 15 x
    // 12, and the bicubic stages bring that to 10 x 8.
    c.scale.targetSize(10, 8);
    const auto res = vxtest::pullChain(&c.sink, 4);
    ASSERT_EQ(res.code, 0);
    EXPECT_EQ(c.scale.boxFactorX(), 2);
    EXPECT_EQ(c.scale.boxFactorY(), 2);
    EXPECT_EQ(c.scale.getOutputMap()->m_width, 15);
    ASSERT_EQ(res.lines, 8);
    EXPECT_EQ(c.sink.getOutputMap()->m_width, 10);
    const Model m = runModel(cfg, colour ? 3 : 1, 10, 8, 2, 2, true, true);
    EXPECT_EQ(collected(c.sink), m.out) << colour;
  }
}

TEST(Tscale, ResolutionModeWithAWholeRatioIsBoxOnly) {
  const auto cfg = image(64, 48, true, vxtest::Pattern::Noise);  // 300 dpi
  ScaleChain c(cfg);
  // 300 / 75 is 4, itself a power of two, so 64 x 48 becomes 16 x 12 by boxes alone. The model is
  // run with both bicubic switches off to match.
  c.scale.targetResolution(75);
  const auto res = vxtest::pullChain(&c.sink, 5);
  ASSERT_EQ(res.code, 0);
  EXPECT_EQ(c.scale.boxFactorX(), 4);
  const TransformMap* m = c.scale.getOutputMap();
  EXPECT_EQ(m->m_xRes, 75);
  EXPECT_EQ(m->m_yRes, 75);
  EXPECT_TRUE(c.bx.m_bypass);
  EXPECT_EQ(res.lines, 12);
  EXPECT_EQ(collected(c.sink), runModel(cfg, 3, 16, 12, 4, 4, false, false).out);
}

// Each axis has its own factor: rows scanned at another resolution than the
// columns are scaled to the target by theirs, and a save with a size and a
// resolution (a scaled image) fills the size with the image and says the
// resolution. Outputs are checked against the numpy model.
TEST(Tscale, EachAxisHasItsOwnFactorAndASizeDecidesThePixels) {
  struct Case {
    const char* what;
    int w, h, xRes, yRes;
    int sizeW, sizeH, res;  // 0: not set
    // In the first case 300 to 150 gives a box of 2 and 2400 to 150 one of 16, so 40 x 320 becomes
    // 20 x 20. In the second the size rules: 40 / 30 leaves a box of 1, while 320 / 30 = 10.7
    // gives 8 and leaves 40 rows for the bicubic stage. In the third the image is square on paper,
    // so a 20 x 60 frame holds 20 x 20.
    int outW, outH, boxX, boxY, outXRes, outYRes;
  } cases[] = {
      {"rows at eight times the columns' resolution, to 150 dpi", 40, 320, 300, 2400, 0, 0, 150, 20, 20, 2, 16, 150, 150},
      {"the same saved at a size and a resolution", 40, 320, 300, 2400, 30, 30, 100, 30, 30, 1, 8, 100, 100},
      {"the same fitted into a picture", 40, 320, 300, 2400, 20, 60, 0, 20, 20, 2, 16, 150, 150},
      {"400 dpi saved three times enlarged at 100 dpi", 48, 48, 400, 400, 36, 36, 100, 36, 36, 1, 1, 100, 100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto cfg = image(k.w, k.h, true, vxtest::Pattern::Noise);
    cfg.xRes = k.xRes;
    cfg.yRes = k.yRes;
    ScaleChain c(cfg);
    if (k.sizeW > 0) c.scale.targetSize(k.sizeW, k.sizeH);
    if (k.res > 0) c.scale.targetResolution(k.res);
    // Enlarging is allowed only for the cases with both a size and a resolution, the ones that
    // stand for a save.
    c.scale.allowEnlargement(k.sizeW > 0 && k.res > 0);
    const auto res = vxtest::pullChain(&c.sink, 7);
    ASSERT_EQ(res.code, 0);
    EXPECT_EQ(c.scale.boxFactorX(), k.boxX);
    EXPECT_EQ(c.scale.boxFactorY(), k.boxY);
    const TransformMap* out = c.sink.getOutputMap();
    EXPECT_EQ(out->m_width, k.outW);
    EXPECT_EQ(res.lines, k.outH);
    EXPECT_EQ(out->m_xRes, k.outXRes);
    EXPECT_EQ(out->m_yRes, k.outYRes);
    // An axis goes through the model's bicubic pass only if the boxes have not already reached its
    // target. Running it at equal sizes would still resample, since row positions carry a
    // half-line offset.
    const int boxedW = k.w / k.boxX, boxedH = k.h / k.boxY;
    EXPECT_EQ(collected(c.sink), runModel(cfg, 3, k.outW, k.outH, k.boxX, k.boxY, boxedW != k.outW, boxedH != k.outH).out);
  }
}

// Squaring a final scan: rows and columns of unequal resolutions both go to
// the resolution asked (at most the finer of the two); square pixels pass
// through the whole trio untouched, whatever is asked.
TEST(Tscale, SquaringBringsBothAxesToOneResolution) {
  struct Case {
    const char* what;
    // Asking for 600 doubles the 300 dpi columns to 80 and boxes the 2400 dpi rows by 4, also to
    // 80. Asking for 1200 is capped at 600: the columns double and the 160 rows stay as they are.
    int xRes, yRes, asked;
    int outW, outH, boxX, boxY, outRes;  // outRes 0: passed through
  } cases[] = {
      {"rows at 2400, columns at 300, to 150", 300, 2400, 150, 20, 20, 2, 16, 150},
      {"rows at 2400, columns at 300, to 600", 300, 2400, 600, 80, 80, 1, 4, 600},
      {"asked above the finer axis", 300, 600, 1200, 80, 160, 1, 1, 600},
      {"square pixels", 300, 300, 150, 40, 320, 1, 1, 0},
      {"eight-bit lines", 300, 2400, 150, 40, 320, 1, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto cfg = image(40, k.yRes == 600 ? 160 : 320, true, vxtest::Pattern::Noise);
    if (std::string(k.what) == "eight-bit lines") cfg.format = static_cast<IMAGE_FORMAT>(1);
    cfg.xRes = k.xRes;
    cfg.yRes = k.yRes;
    ScaleChain c(cfg);
    // This replaces the render defaults that the chain's constructor has set, and must come before
    // the squaring request.
    c.scale.setDefaults(IM_TASK_CAPTURE);
    c.scale.squarePixels(k.asked);
    const auto res = vxtest::pullChain(&c.sink, 9);
    ASSERT_EQ(res.code, 0);
    const TransformMap* out = c.sink.getOutputMap();
    EXPECT_EQ(out->m_width, k.outW);
    EXPECT_EQ(res.lines, k.outH);
    EXPECT_EQ(out->m_xRes, k.outRes ? k.outRes : k.xRes);
    EXPECT_EQ(out->m_yRes, k.outRes ? k.outRes : k.yRes);
    // The model reads 16-bit samples, so the eight-bit case is checked by its size and resolutions
    // only.
    if (cfg.format != 2) continue;  // the lines passed as they were
    const int boxedW = cfg.width / k.boxX, boxedH = cfg.height / k.boxY;
    // For square pixels both switches and both boxes are neutral, so the model returns the source
    // image and the comparison proves that nothing was touched.
    EXPECT_EQ(collected(c.sink),
              runModel(cfg, 3, k.outW, k.outH, k.boxX, k.boxY, boxedW != k.outW, boxedH != k.outH).out);
  }
}

TEST(Tscale, SettingsOutOfRange) {
  struct Case {
    const char* what;
    int code;
    // The lambdas capture nothing, so they convert to plain function pointers. TrectBase takes
    // top, left, bottom, right: (0, 0, 10, 4) is 10 high and 4 wide.
    void (*set)(Tscale&);
  } cases[] = {
      {"resolution 11", 42, [](Tscale& s) { s.targetResolution(11); }},
      {"crop 4 wide", 42, [](Tscale& s) { s.cropRect(TrectBase(0, 0, 10, 4)); }},
      {"crop 4 high", 42, [](Tscale& s) { s.cropRect(TrectBase(0, 0, 4, 10)); }},
      {"size 4 wide", 42, [](Tscale& s) { s.targetSize(4, 10); }},
      {"size 4 high", 42, [](Tscale& s) { s.targetSize(10, 4); }},
      {"no setting", 22, [](Tscale&) {}},
  };
  for (const Case& k : cases) {
    ScaleChain c(image(40, 40, false, vxtest::Pattern::Ramp));
    k.set(c.scale);
    EXPECT_EQ(c.scale.init(), k.code) << k.what;
  }
  // The size is valid, but a stage with no dictionary, bicubic partners or input is refused all
  // the same.
  Tscale alone(nullptr, nullptr, nullptr);
  alone.targetSize(10, 10);
  EXPECT_EQ(alone.init(), 22);
}

TEST(Tscale, IdentityAndTinyTargets) {
  {
    // Not allowed to enlarge: a larger target is the input itself.
    const auto cfg = image(20, 20, false, vxtest::Pattern::Noise);
    ScaleChain c(cfg);
    // allowEnlargement() is not called, so 20 x 20 stays as it is and the stage bypasses itself.
    c.scale.targetSize(40, 40);
    const auto res = vxtest::pullChain(&c.sink, 6);
    ASSERT_EQ(res.lines, 20);
    EXPECT_TRUE(c.scale.m_bypass);
    for (int y = 0; y < 20; ++y)
      EXPECT_EQ(c.sink.rows[static_cast<std::size_t>(y)], vxtest::syntheticRow(*c.src.getOutputMap(), cfg.pattern, y));
  }
  {
    // A box-reduced width of 4 or less becomes 5.
    ScaleChain c(image(40, 40, false, vxtest::Pattern::Noise));
    c.scale.targetResolution(12);  // 300 / 12 = 25 -> box factor 16
    ASSERT_EQ(c.scale.init(), 0);
    EXPECT_EQ(c.scale.boxFactorX(), 16);
    // 40 / 16 would leave 2 pixels, which is raised to 5 on both axes.
    EXPECT_EQ(c.scale.getOutputMap()->m_width, 5);
    EXPECT_EQ(c.scale.getOutputMap()->m_height, 5);
    c.scale.term();
  }
}

// An image far longer than the picture it is fitted into keeps one row (or
// column) of it instead of none, for either orientation.
TEST(Tscale, AVeryThinImageFittedIntoAPictureKeepsOneRow) {
  struct Case {
    int w, h;
    int outW, outH;  // 0: the thin side
  } cases[] = {{2000, 2, 40, 0}, {2, 2000, 0, 30}};
  for (const Case& k : cases) {
    ScaleChain c(image(k.w, k.h, true, vxtest::Pattern::Noise));
    // Fitting 2000 x 2 into 40 x 30 divides by 50, and 2 / 50 would truncate to no row at all. The
    // turned image meets the same limit in its width.
    c.scale.targetSize(40, 30);
    const auto res = vxtest::pullChain(&c.sink, 8);
    ASSERT_EQ(res.code, 0) << k.w << "x" << k.h;
    // The long side fills the picture; the thin one is a row or two (the
    // bicubic stages do not squeeze two rows into one).
    const int w = c.sink.getOutputMap()->m_width;
    if (k.outW > 0) EXPECT_EQ(w, k.outW) << k.w << "x" << k.h;
    else EXPECT_TRUE(w >= 1 && w <= 2) << w;
    if (k.outH > 0) EXPECT_EQ(res.lines, k.outH) << k.w << "x" << k.h;
    else EXPECT_TRUE(res.lines >= 1 && res.lines <= 2) << res.lines;
  }
}

// A size given with a resolution is the final image's size (the save to a
// file): a fit within a pixel of it in both directions is rounding and
// becomes the size, in both directions alike however small the change; a
// fit further off keeps the input's aspect.
TEST(Tscale, AFinalSizeIsReachedInBothDirections) {
  struct Case {
    int w, h;              // the input
    int sizeW, sizeH;      // the final size asked for
    int outW, outH;        // what comes out
  } cases[] = {{151, 151, 152, 152, 152, 152},
               {75, 76, 76, 76, 76, 76},
               {76, 75, 76, 76, 76, 76},
               {150, 151, 150, 150, 150, 150},
               {60, 40, 60, 3000, 60, 40},
               {40, 60, 3000, 60, 40, 60}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + " into " + std::to_string(k.sizeW) + "x" +
                 std::to_string(k.sizeH));
    ScaleChain c(image(k.w, k.h, true, vxtest::Pattern::Noise));
    // Resolution comes before size here, while the test of separate factors sets them the other
    // way round; the size decides the pixels in both.
    c.scale.targetResolution(300);
    c.scale.targetSize(k.sizeW, k.sizeH);
    c.scale.allowEnlargement(true);
    const auto res = vxtest::pullChain(&c.sink, 16);
    ASSERT_EQ(res.code, 0);
    EXPECT_EQ(c.sink.getOutputMap()->m_width, k.outW);
    EXPECT_EQ(res.lines, k.outH);
  }
}

TEST(Tscale, ACropRectangleIsFilledByTheInputAndTheInitLineShowsTheSettings) {
  vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
  prefs.set("LogEnable", vxplat::PlistValue::Integer(1));
  prefs.set("LogLevel", vxplat::PlistValue::Integer(3));
  prefs.set("Pipelines", vxplat::PlistValue::Integer(1));
  prefs.set("LogNoDateTime", vxplat::PlistValue::Integer(1));
  // The settings must be in place before the log is reset and started, so that this run logs with
  // them. The old log text is cleared so that the search below finds only this chain's line.
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
  vxlog::ResetEngineLogForTests();
  WriteLogInit();
  ClearLog("Pipelines");
  {
    ScaleChain c(image(40, 40, false, vxtest::Pattern::Noise));
    // 40 to 10 is a ratio of 4, so boxes do all the work, and 300 / 4 gives the 75 expected in the
    // log line.
    c.scale.cropRect(TrectBase(0, 0, 10, 20));  // 20 wide, 10 high: a square input fills 10 x 10
    c.scale.fourthFlag(true);
    const auto res = vxtest::pullChain(&c.sink, 4);
    ASSERT_EQ(res.code, 0);
    EXPECT_EQ(c.scale.targetRect().Width(), 10);
    EXPECT_EQ(c.scale.targetRect().Height(), 10);
    EXPECT_EQ(c.scale.boxFactorX(), 4);
    EXPECT_EQ(res.lines, 10);
    EXPECT_EQ(c.sink.getOutputMap()->m_width, 10);
  }
  const std::string log = vxtest::readFile(std::string(LogFolder()) + "Pipelines.txt");
  char line[160];
  // The match is exact: the name is padded to 25 characters and the gaps between the fields count.
  std::snprintf(line, sizeof line, "Init *%-25s w %d   h %d   rx %d   ry %d B  P", "Tscale", 10, 10, 75, 75);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // The log state and the preferences are shared by the whole process, so both are put back for
  // the tests that follow.
  vxlog::ResetEngineLogForTests();
  vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
}
