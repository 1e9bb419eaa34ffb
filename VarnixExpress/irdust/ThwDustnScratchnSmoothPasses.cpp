// The whole-image steps (decorrelation, confidence, image edges, erosion)
// and the two line passes (confidence-weighted smoothing, repair) of the
// infrared dust stage.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/irdust/ThwDustnScratchnSmooth.h"

using vxirdust::kMarkDone;
using vxirdust::kMarkNoConfidence;

namespace {

// Rewrites the infrared plane in place twice, first with the red image taken out and then as
// confidences, so these two steps run once each and in that order; the second needs the background
// and noise the first one sets. Erosion copies the finished confidences into a ring, and smoothing
// combines that ring with the unchanged source to write colours and marks into an output ring.
// Repair then works inside the output ring, so the lines on both sides of its own must be smoothed
// already. Both line passes find ring lines through slot tables indexed by image line, and both
// use the image edges, which must be set before them.
constexpr char kModule[] = "ThwDustnScratchnSmoothPasses";

// The lowest infrared noise the confidence divides by: one count of the
// 16-bit scale. A plane without any spread (a flat or synthetic one) has
// no noise at all, and every pixel at the clear level is then clean.
constexpr double kNoiseFloor = 1.0;

// The distance between two lines of a buffer: a buffer over outside memory
// keeps no row length of its own and lies at its map's.
inline std::size_t stride(const Tbuffer* b) {
  const int bpr = b->bytesPerRow() ? b->bytesPerRow() : (b->map() ? b->map()->m_bytesPerRow : 0);
  return bpr > 0 ? static_cast<std::size_t>(bpr) : 0;
}
inline const std::uint16_t* row16(const Tbuffer* b, int y) {
  return reinterpret_cast<const std::uint16_t*>(b->data() + static_cast<std::size_t>(y) * stride(b));
}
inline std::uint16_t* row16(Tbuffer* b, int y) {
  return reinterpret_cast<std::uint16_t*>(b->data() + static_cast<std::size_t>(y) * stride(b));
}

// The slope of the least-squares line through the sums. A set whose x
// values do not spread has no slope: 0, so the line is the mean of y.
double fitSlope(double n, double sx, double sxx, double sxy, double sy) {
  const double den = sxx - sx * sx / n;
  // The limit is relative to sxx, so it works for small and large densities alike. The negated
  // comparison also sends a NaN to the zero slope.
  if (!(den > 1e-9 * std::max(sxx, 1e-300))) return 0.0;
  return (sxy - sx * sy / n) / den;
}

}  // namespace

// ---------------------------------------------------------------------------
// Decorrelation

int ThwDustnScratchnSmooth::dnsDecorrelateImage(int lines, Tbuffer* image) {
  logTime("dnsDecorrelateImage start time");
  const int W = m_inMap.m_width;
  const int H = lines;
  if (!image || !image->data() || !m_irPlane || !m_irPlane->data() || W < 1 || H < 1)
    return LogErrorLoc(2, "no image or infrared plane", kModule, __LINE__);
  // The product is formed in size_t, so a large scan does not overflow int.
  const std::size_t count = static_cast<std::size_t>(W) * H;
  double* dv = new (std::nothrow) double[count];
  double* di = new (std::nothrow) double[count];
  if (!dv || !di) {
    delete[] dv;
    delete[] di;
    return LogErrorLoc(2, "density arrays", kModule, __LINE__);
  }
  // Red is sample 0 of each pixel; the other colour samples play no part in the decorrelation.
  const int spp = m_inMap.m_samplesPerPixel;
  int rmax = 0, imax = 0;
  for (int y = 0; y < H; ++y) {
    const std::uint16_t* c = row16(image, y);
    const std::uint16_t* ir = row16(m_irPlane, y);
    for (int x = 0; x < W; ++x) {
      rmax = std::max(rmax, int(c[static_cast<std::size_t>(x) * spp]));
      imax = std::max(imax, int(ir[x]));
    }
  }
  // A channel without any light has no density scale: its maximum counts as 1.
  const double Rmax = rmax > 0 ? rmax : 1;
  const double Imax = imax > 0 ? imax : 1;
  // Densities by table: each sample value has one density per channel.
  std::vector<double> tr(65536), ti(65536);
  for (int v = 0; v < 65536; ++v) {
    // A sample of 0 counts as 1, because the logarithm of 0 is not finite. The brightest sample
    // has density 0 and half of it about 0.301; the largest possible density is log10(65535),
    // about 4.82.
    const double s = v > 0 ? v : 1;
    tr[v] = -std::log10(s / Rmax);
    ti[v] = -std::log10(s / Imax);
  }
  // The infrared densities are copied out here, which lets the correction below overwrite the
  // plane line by line without losing its input.
  for (int y = 0; y < H; ++y) {
    const std::uint16_t* c = row16(image, y);
    const std::uint16_t* ir = row16(m_irPlane, y);
    double* pv = dv + static_cast<std::size_t>(y) * W;
    double* pi = di + static_cast<std::size_t>(y) * W;
    for (int x = 0; x < W; ++x) {
      pv[x] = tr[c[static_cast<std::size_t>(x) * spp]];
      pi[x] = ti[ir[x]];
    }
  }

  // The fit and the noise leave out a border that grows with the shorter side: 250 pixels give a
  // border of 50, and 300 or more give 100. From 100 pixels up at least 50 remain inside, so the
  // early return below is only taken when a side is 9 pixels or less. The plane, background and
  // noise then stay as they were.
  const int small = std::min(W, H);
  const int b = small < 100 ? 0 : (small < 200 ? 25 : (small < 300 ? 50 : 100));
  if (W - 2 * b <= 9 || H - 2 * b <= 9) {
    delete[] dv;
    delete[] di;
    logTime("dnsDecorrelateImage end time");
    return 0;
  }

  // Robust line through (Dv, Di) over the interior.
  double a = 0.0, c = 0.0, s = 1.0;
  double sx = 0, sxx = 0, sxy = 0, sy = 0;
  int n = 0, unused = 0;
  for (int y = b; y < H - b; ++y) {
    const double* pv = dv + static_cast<std::size_t>(y) * W;
    const double* pi = di + static_cast<std::size_t>(y) * W;
    for (int x = b; x < W - b; ++x) {
      const double X = pv[x], Y = pi[x];
      // With the starting line at 0 and s at 1 the limit is a density of 5, above the 4.82 a
      // sample can reach, so the first samples are all accepted whatever they show. Rejection only
      // begins once the line has been refitted.
      if (std::fabs(Y - (a * X + c)) >= 5 * s) {
        ++unused;
        continue;
      }
      ++n;
      sx += X;
      sxx += X * X;
      sxy += X * Y;
      sy += Y;
      // From the 1001st accepted sample on, the line is refitted after each one from the running
      // sums, so the result depends on the order in which the pixels are visited.
      if (n > 1000) {
        a = fitSlope(n, sx, sxx, sxy, sy);
        c = (sy - a * sx) / n;
        s = std::fabs((sy - a * sx - c) / n);
      }
    }
  }
  if (n == 0) {
    a = 1.0;
    c = 0.0;
  } else {
    // The last fit takes in all accepted samples. It is also the only fit for an interior with
    // 1000 or fewer of them.
    a = fitSlope(n, sx, sxx, sxy, sy);
    c = (sy - a * sx) / n;
  }
  const double interior = static_cast<double>(W - 2 * b) * (H - 2 * b);
  if (m_debugText) {
    DebugPrint("\nFit parameters: %4.3f %4.3f\n", a, c);
    DebugPrint("n = %9.2lf, cn = %6d, cunused = %d, Sx = %9.2lf, Sxx = %9.2lf, Sxy = %9.2lf, Sy = %9.2lf\n", interior, n,
               unused, sx, sxx, sxy, sy);
  }
  // The clear level lies a density of 0.05 below the brightest infrared sample, about 53475 for a
  // maximum of 60000. The correction adds the same 0.05, so a pixel exactly on the fitted line
  // lands on this level; the two constants must change together.
  m_irBackground = Imax / std::pow(10.0, 0.05);

  // Correction against the largest red density of the 3 x 3 neighbourhood.
  double sum2 = 0.0;
  std::vector<double> hmax(static_cast<std::size_t>(W) * 3);
  // Splitting the 3 x 3 maximum into a row maximum and a maximum over three rows means each row is
  // scanned sideways once.
  auto rowMax = [&](int y, double* out) {
    const double* pv = dv + static_cast<std::size_t>(y) * W;
    for (int x = 0; x < W; ++x) {
      double m = pv[x];
      if (x > 0) m = std::max(m, pv[x - 1]);
      if (x + 1 < W) m = std::max(m, pv[x + 1]);
      out[x] = m;
    }
  };
  for (int y = 0; y < H; ++y) {
    // Row maxima of the lines y - 1, y, y + 1, kept in a ring of three.
    if (y == 0) {
      rowMax(0, &hmax[0]);
      if (H > 1) rowMax(1, &hmax[static_cast<std::size_t>(W)]);
    } else if (y + 1 < H) {
      rowMax(y + 1, &hmax[static_cast<std::size_t>((y + 1) % 3) * W]);
    }
    // On the first line this slot has not been filled, and on the last line the one below holds an
    // old row. The checks on y in the pixel loop keep both from being read.
    const double* above = &hmax[static_cast<std::size_t>(((y + 2) % 3)) * W];
    const double* here = &hmax[static_cast<std::size_t>(y % 3) * W];
    const double* below = &hmax[static_cast<std::size_t>((y + 1) % 3) * W];
    const double* pi = di + static_cast<std::size_t>(y) * W;
    std::uint16_t* ir = row16(m_irPlane, y);
    const bool inside = y >= b && y < H - b;
    for (int x = 0; x < W; ++x) {
      double dm = here[x];
      if (y > 0) dm = std::max(dm, above[x]);
      if (y + 1 < H) dm = std::max(dm, below[x]);
      // e is the infrared density beyond what the red density predicts, plus the offset of the
      // clear level. With a positive slope, the largest red density nearby gives the highest
      // prediction, so a pixel beside dark picture detail is less easily taken for a defect. For a
      // maximum of 60000, an excess of 0.3 gives e = 0.35 and a value near 26801, far below the
      // clear level; a negative e is held at the maximum.
      const double e = pi[x] - (a * dm + c) + 0.05;
      double v = e >= 0 ? Imax * std::pow(10.0, -e) : Imax;
      if (v > 65535.0) v = 65535.0;
      if (inside && x >= b && x < W - b) sum2 += (v - m_irBackground) * (v - m_irBackground);
      ir[x] = static_cast<std::uint16_t>(v + 0.5);
    }
  }
  m_irNoise = std::sqrt(sum2 / n);
  if (m_debugText) DebugPrint("IR statistics Background=%4.3f Noise=%4.3f\n\n", m_irBackground, m_irNoise);
  delete[] dv;
  delete[] di;
  logTime("dnsDecorrelateImage end time");
  return 0;
}

// ---------------------------------------------------------------------------
// Confidence

int ThwDustnScratchnSmooth::dnsComputeIRConfidence(int lines) {
  logTime("dnsComputeIRConfidence start time");
  // The thresholds count in units of the noise and are held in hundredths, so the ramp can be a
  // table with one entry per hundredth, both ends included.
  const int lower = static_cast<int>(m_irT1 * 100);
  const int upper = static_cast<int>(m_irT2 * 100);
  const int span = std::max(0, upper - lower);
  double* table = new (std::nothrow) double[static_cast<std::size_t>(span) + 1];
  if (!table) return LogErrorLoc(2, "confidence ramp", kModule, __LINE__);
  vxirdust::CLUT ramp;
  ramp.init(lower, std::max(lower, upper), table);
  if (!m_irPlane || !m_irPlane->data()) {
    delete[] table;
    return LogErrorLoc(2, "no infrared plane", kModule, __LINE__);
  }
  const double noise = std::max(m_irNoise, kNoiseFloor);
  const int W = m_inMap.m_width;
  for (int y = 0; y < lines; ++y) {
    std::uint16_t* ir = row16(m_irPlane, y);
    for (int x = 0; x < W; ++x) {
      // Distance from the clear level in hundredths of the noise, negative for darker pixels. With
      // a background of 53475 and a noise of 500, a value of 52475 gives -200. Below the ramp the
      // confidence is 0 and above it 255; between them the table is indexed from its lower end.
      const int k = static_cast<int>(((ir[x] - m_irBackground) / noise) * 100);
      int conf;
      if (k < ramp.lower) conf = 0;
      else if (k > ramp.upper) conf = 255;
      else conf = static_cast<int>(255 * ramp.table[k - ramp.lower]);
      ir[x] = static_cast<std::uint16_t>(conf);
    }
  }
  delete[] table;
  logTime("dnsComputeIRConfidence end time");
  return 0;
}

// ---------------------------------------------------------------------------
// Image edges

namespace {

// One edge estimate with its running mean and spread.
struct EdgeTrack {
  std::int64_t estimate;
  std::int64_t spread;
  std::int64_t count = 0, sum = 0, sumSq = 0;

  // Takes one found position into the running sums; the estimate itself does not move until
  // update().
  void accept(std::int64_t found) {
    ++count;
    sum += found;
    sumSq += found * found;
  }
  // The estimate is the integer mean of the accepted positions. The spread keeps its wide starting
  // value until six are in, then becomes their standard deviation, cut to a whole number. Finds of
  // 10, 10, 10, 12, 12, 12 give a mean of 11, a variance of 1 and a spread of 1.
  void update() {
    if (count == 0) return;
    estimate = sum / count;
    if (count > 5) {
      const double v = static_cast<double>(sumSq / count - estimate * estimate) + 0.5;
      spread = v > 0 ? static_cast<std::int64_t>(std::sqrt(v)) : 0;
    }
  }
};

}  // namespace

// Scans each row from the left and from the right, then each column from the top and from the
// bottom, for the first pixel with content. Each scan starts 3 spreads outside the current
// estimate and accepts a find up to 5 spreads inside it, so a row that is dark far into the
// picture does not pull the edge inwards. A side without any find keeps the image border, and
// content that fills the image gives left 1 and right W - 2.
int ThwDustnScratchnSmooth::findImageEdge(int lines, Tbuffer* image) {
  logTime("findImageEdge start time");
  const int W = m_inMap.m_width;
  const int H = lines;
  m_top = 0;
  m_bottom = H - 1;
  m_left = 0;
  m_right = W - 1;
  if (!image || !image->data() || W < 1 || H < 1) {
    logTime("findImageEdge end time");
    return 0;
  }
  const int spp = m_inMap.m_samplesPerPixel;
  auto content = [&](int x, int y) { return row16(image, y)[static_cast<std::size_t>(x) * spp] != 0; };

  EdgeTrack left{0, W}, right{W - 1, W}, top{0, H}, bottom{H - 1, H};
  for (int y = 0; y < H; ++y) {
    // With an estimate of 11 and a spread of 1 the scan starts at column 8 and accepts positions
    // up to 16. The stored position is one past the first content pixel, and only that first pixel
    // of a row counts.
    for (std::int64_t x = std::max<std::int64_t>(left.estimate - 3 * left.spread, 0); x < W; ++x)
      if (content(static_cast<int>(x), y)) {
        if (x + 1 <= left.estimate + 5 * left.spread) left.accept(x + 1);
        break;
      }
    left.update();
  }
  for (int y = 0; y < H; ++y) {
    std::int64_t start = right.estimate + 3 * right.spread;
    if (start >= W) start = W - 1;
    for (std::int64_t x = start; x >= 0; --x)
      if (content(static_cast<int>(x), y)) {
        if (x - 1 >= right.estimate - 5 * right.spread) right.accept(x - 1);
        break;
      }
    right.update();
  }
  for (int x = 0; x < W; ++x) {
    for (std::int64_t y = std::max<std::int64_t>(top.estimate - 3 * top.spread, 0); y < H; ++y)
      if (content(x, static_cast<int>(y))) {
        if (y + 1 <= top.estimate + 5 * top.spread) top.accept(y + 1);
        break;
      }
    top.update();
  }
  for (int x = 0; x < W; ++x) {
    std::int64_t start = bottom.estimate + 3 * bottom.spread;
    if (start >= H) start = H - 1;
    for (std::int64_t y = start; y >= 0; --y)
      if (content(x, static_cast<int>(y))) {
        if (y - 1 >= bottom.estimate - 5 * bottom.spread) bottom.accept(y - 1);
        break;
      }
    bottom.update();
  }
  m_left = static_cast<std::int32_t>(left.estimate);
  m_right = static_cast<std::int32_t>(right.estimate);
  m_top = static_cast<std::int32_t>(top.estimate);
  m_bottom = static_cast<std::int32_t>(bottom.estimate);
  if (m_debugText)
    DebugPrint("\nImage edge found: top=%d, bottom=%d, left=%d, right=%d\n\n", m_top, m_bottom, m_left, m_right);
  logTime("findImageEdge end time");
  return 0;
}

// ---------------------------------------------------------------------------
// Erosion

int ThwDustnScratchnSmooth::dnsErodeSmDiamond(int line, Tbuffer* image, int slot, double* ring) {
  if (line == 0) logTime("dnsErodeSmDiamond start time");
  const int W = image && image->map() ? image->map()->m_width : m_inMap.m_width;
  const int H = m_height;
  if (line < 0 || line >= H || !ring || !m_irPlane || !m_irPlane->data()) return 0;
  double* out = ring + static_cast<std::size_t>(slot) * W;
  const std::uint16_t* c = row16(m_irPlane, line);
  // The outermost lines and columns lack a neighbour and are only scaled to 0.0 ... 1.0, not
  // eroded.
  if (line == 0 || line == H - 1) {
    for (int x = 0; x < W; ++x) out[x] = c[x] / 255.0;
    return 0;
  }
  const std::uint16_t* up = row16(m_irPlane, line - 1);
  const std::uint16_t* down = row16(m_irPlane, line + 1);
  out[0] = c[0] / 255.0;
  for (int x = 1; x + 1 < W; ++x) {
    const int m = std::min({c[x], c[x - 1], c[x + 1], up[x], down[x]});
    out[x] = m / 255.0;
  }
  if (W > 1) out[W - 1] = c[W - 1] / 255.0;
  return 0;
}

// ---------------------------------------------------------------------------
// Confidence-weighted smoothing

int ThwDustnScratchnSmooth::dnsConfSmooth(int y, Tbuffer* source, int* confSlots, double* confRing, int outputSlot,
                                          Tbuffer* outputRing, unsigned char* markMap) {
  const int H = m_height;
  if (y < 0 || y >= H) return 0;
  const unsigned short* noise = m_noiseEst.GetNoise();
  if (!noise) return LogErrorLoc(2, "no noise line", kModule, __LINE__);
  const int W = m_inMap.m_width;
  const int spp = m_inMap.m_samplesPerPixel;
  const int w = m_wsize;
  const int r = (w - 1) / 2;
  const std::size_t rowSamples = static_cast<std::size_t>(W) * spp;
  const unsigned short* src = reinterpret_cast<const unsigned short*>(source->data());
  // The source is addressed as one block of rows packed without padding, unlike the output ring,
  // which goes through its row distance.
  auto pix = [&](int yy, int xx) { return src + static_cast<std::size_t>(yy) * rowSamples + static_cast<std::size_t>(xx) * spp; };
  auto conf = [&](int yy, int xx) { return confRing[static_cast<std::size_t>(confSlots[yy]) * W + xx]; };
  std::uint16_t* out = row16(outputRing, outputSlot);
  unsigned char* marks = markMap + static_cast<std::size_t>(outputSlot) * W;
  const bool debugLines = m_sigmaDump.tiff || m_irDump.tiff || m_medDump.tiff;
  if (debugLines && (!m_debugNoise || !m_debugActivity || !m_debugConf)) {
    delete[] m_debugNoise;
    delete[] m_debugActivity;
    delete[] m_debugConf;
    m_debugNoise = new (std::nothrow) std::uint16_t[static_cast<std::size_t>(W)];
    m_debugActivity = new (std::nothrow) std::uint16_t[static_cast<std::size_t>(W)];
    m_debugConf = new (std::nothrow) std::uint16_t[static_cast<std::size_t>(W)];
    if (!m_debugNoise || !m_debugActivity || !m_debugConf) return LogErrorLoc(2, "debug lines", kModule, __LINE__);
  }
  // The stage works on three samples per pixel only.
  if (w < 3 || w > 15 || w % 2 == 0 || !m_kernel || !m_activityRamp || spp != 3)
    return LogErrorLoc(22, "window size or layout", kModule, __LINE__);
  // The centre pixel takes the kernel entry directly to the right of the centre as its weight,
  // both in the sums and in the reference M.
  const double kc = m_kernel[r * w + r + 1];
  // The row tables below are only filled when the whole window fits in the image and the line lies
  // between the found edges. The pixel loop reads them under the same condition.
  const bool rowInside = y >= r && y < H - r && y >= m_top && y <= m_bottom;
  // The window's lines of samples and of eroded confidence (index dy + r).
  const unsigned short* srcRow[15];
  const double* confRow[15];
  if (rowInside)
    for (int dy = -r; dy <= r; ++dy) {
      srcRow[dy + r] = src + static_cast<std::size_t>(y + dy) * rowSamples;
      confRow[dy + r] = confRing + static_cast<std::size_t>(confSlots[y + dy]) * W;
    }
  // ceil(cw x v) for a whole v: exact without rounding at cw 0 and 1.
  auto scaled = [](double cw, int v) {
    // Scales a contrast by the trust in the centre pixel and rounds up: 0.25 turns 10 into 3 and
    // -10 into -2. At 0 the contrast disappears, so a defect's own value has no say in which
    // neighbours count.
    if (cw == 1.0) return v;
    if (cw == 0.0) return 0;
    return static_cast<int>(std::ceil(cw * v));
  };

  for (int x = 0; x < W; ++x) {
    const int t = static_cast<int>(noise[x] * m_y_threshConst);
    const double c0 = conf(y, x);
    const unsigned short* vc = pix(y, x);
    std::uint16_t* o = out + static_cast<std::size_t>(x) * spp;
    double activity = 0.0;
    const bool interior = rowInside && x >= r && x < W - r && x >= m_left && x <= m_right;
    if (!interior) {
      for (int s = 0; s < spp; ++s) o[s] = vc[s];
      // Pixels outside the filtered area are copied but still marked, because repair windows that
      // reach over them read their marks.
      marks[x] = c0 < 1e-6 ? kMarkNoConfidence : kMarkDone;
    } else {
      const unsigned act = vxirdust::localActivity(src, confSlots, confRing, r, y, x, W, spp, 0);
      activity = m_activityRamp->at(static_cast<int>(std::min<unsigned>(act, 0x7FFFFFFF)), 0.0, 1.0);
      // Strong local activity can stand in for missing confidence, so a pixel in busy detail keeps
      // some of its own value even where the infrared calls it a defect.
      const double cw = std::max(c0, activity);
      double N[3] = {0, 0, 0};
      double D[3] = {cw * kc, cw * kc, cw * kc};
      double M = kc;
      auto pair = [&](int dy, int dx) {
        const double kw = m_kernel[(dy + r) * w + (dx + r)];
        const double cp = confRow[r + dy][x + dx], cq = confRow[r - dy][x - dx];
        const double cmax = std::max(cp, cq), cmin = std::min(cp, cq);
        // rho compares the confidences of two pixels lying opposite each other. Equal ones count
        // only through their mean, which cannot tilt a gradient; the more they differ, the more
        // weight moves to the single pixels. Confidences 1 and 0.5 give rho 0.5 and, before kernel
        // and contrast, weights of 0.25 for the mean, 0.5 for the first and 0.25 for the second.
        // With 1 and 0 only the first counts.
        const double rho = cmax > 0 ? cmin / cmax : 0.0;
        const unsigned short* vp = srcRow[r + dy] + static_cast<std::size_t>(x + dx) * spp;
        const unsigned short* vq = srcRow[r - dy] + static_cast<std::size_t>(x - dx) * spp;
        // A weight with a zero factor is 0 whatever its contrast: equal
        // confidences use only the pair's mean, none only the sides.
        const bool pairUsed = cmin * rho * kw != 0;
        const bool sidesUsed = kw * (1 - rho) != 0;
        for (int s = 0; s < 3; ++s) {
          const int c = vc[s], p = vp[s], q = vq[s];
          const int d = (p + q) / 2 - c;
          const double wpq =
              pairUsed ? cmin * vxirdust::dnsContrastLUT(t, scaled(cw, d)) * rho * kw : 0.0;
          const double wp =
              sidesUsed && cp != 0
                  ? cp * vxirdust::dnsContrastLUT(t, scaled(cw, p - c)) * kw * (1 - rho)
                  : 0.0;
          const double wq =
              sidesUsed && cq != 0
                  ? cq * vxirdust::dnsContrastLUT(t, scaled(cw, q - c)) * kw * (1 - rho)
                  : 0.0;
          const double sum = wpq + wp + wq;
          D[s] += sum;
          // N gathers differences from the centre, not values, so the result is the centre plus a
          // weighted mean difference.
          if (sum != 0) N[s] += wq * (q - c) + wp * (p - c) + wpq * d;
          // d + 0.5 truncated toward zero, in integers.
          if (s == 0) M += vxirdust::dnsContrastLUT(t, d >= 0 ? d : d + 1) * kw;
        }
      };
      // The lines above and the left half of the centre line are enough, as each call also handles
      // the mirrored pixel. A 5 x 5 window takes 12 calls for its 24 neighbours.
      for (int dy = -r; dy <= -1; ++dy)
        for (int dx = -r; dx <= r; ++dx) pair(dy, dx);
      for (int dx = -r; dx <= -1; ++dx) pair(0, dx);
      double test;
      const int n = std::min(spp, 3);
      bool flat = false;
      for (int s = 0; s < n; ++s) flat = flat || D[s] <= 1e-6;
      // If any channel gathered almost no weight the division would be meaningless, so all
      // channels keep their source value and the centre's trust alone decides the mark.
      if (flat) {
        for (int s = 0; s < spp; ++s) o[s] = vc[s];
        test = cw;
      } else {
        for (int s = 0; s < n; ++s) {
          const double v = vc[s] + N[s] / D[s];
          o[s] = v <= 0 ? 0 : (v >= 65535.0 ? 65535 : static_cast<std::uint16_t>(v));
        }
        // M collects the red weights without any confidence, so this ratio tells how much of the
        // possible weight could be trusted.
        test = D[0] / M;
      }
      // Nearly no weight always means repair. Below half, repair also needs a centre without
      // confidence in an active area: a ratio of 0.3 with confidence 0 and activity 0.2 is marked,
      // while the same ratio with confidence 0.1 is done.
      if (test > 1.0) marks[x] = kMarkDone;
      else if (test < 1e-6 || (test < 0.5 && c0 < 1e-6 && activity > 0.05)) marks[x] = kMarkNoConfidence;
      else marks[x] = kMarkDone;
    }
    if (debugLines) {
      // Noise is scaled by 64 to be visible in the dump and held at the top of the range from 1024
      // on.
      const unsigned sigma = static_cast<unsigned>(noise[x]) * 64u;
      m_debugNoise[x] = static_cast<std::uint16_t>(std::min(sigma, 65535u));
      m_debugConf[x] = static_cast<std::uint16_t>(c0 * 255 + 0.5);
      m_debugActivity[x] = static_cast<std::uint16_t>(activity * 255);
    }
  }
  if (debugLines) {
    int one = 1;
    int e = DebugGetImageSigma(&one, reinterpret_cast<unsigned char*>(m_debugNoise));
    // The line count is passed by pointer and may be changed by the call, so it is set again
    // before each dump. The first error skips the remaining dumps.
    one = 1;
    if (e == 0) e = DebugGetImageIR(&one, reinterpret_cast<unsigned char*>(m_debugConf));
    one = 1;
    if (e == 0) e = DebugGetImageMed(&one, reinterpret_cast<unsigned char*>(m_debugActivity));
    ++m_debugPos;
    if (e != 0) return e;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Repair

int ThwDustnScratchnSmooth::dnsRepairNoConfPixels(int y, int* outSlots, Tbuffer* outRing, unsigned char* markMap, int*,
                                                  double*) {
  const int H = m_height;
  const int W = m_inMap.m_width;
  const int spp = m_inMap.m_samplesPerPixel;
  const int w = m_wsize;
  const int r = (w - 1) / 2;
  // The window must fit in the image and the line must lie between the edges. Marked pixels
  // elsewhere keep the value smoothing gave them.
  if (y < r || y >= H - r || y < m_top || y > m_bottom) return 0;
  unsigned char* lineMarks = markMap + static_cast<std::size_t>(outSlots[y]) * W;
  std::uint16_t* lineOut = row16(outRing, outSlots[y]);
  unsigned short* samples = nullptr;
  unsigned char* marks = nullptr;
  for (int x = std::max(r, m_left); x < W - r && x <= m_right; ++x) {
    if (lineMarks[x] != kMarkNoConfidence) continue;
    // The window copies are allocated at the first marked pixel, so a line without one costs no
    // allocation.
    if (!samples) {
      samples = new (std::nothrow) unsigned short[static_cast<std::size_t>(w) * w * spp];
      marks = new (std::nothrow) unsigned char[static_cast<std::size_t>(w) * w];
      if (!samples || !marks) {
        delete[] samples;
        delete[] marks;
        return LogErrorLoc(2, "repair window", kModule, __LINE__);
      }
    }
    // The window spans w lines, as many as the output ring holds, so line y must be repaired after
    // line y + r is smoothed and before line y + r + 1 takes over a slot.
    for (int dy = -r; dy <= r; ++dy) {
      const int slot = outSlots[y + dy];
      const std::uint16_t* src = row16(outRing, slot) + static_cast<std::size_t>(x - r) * spp;
      std::memcpy(samples + static_cast<std::size_t>(dy + r) * w * spp, src, static_cast<std::size_t>(w) * spp * 2);
      std::memcpy(marks + static_cast<std::size_t>(dy + r) * w, markMap + static_cast<std::size_t>(slot) * W + (x - r),
                  static_cast<std::size_t>(w));
    }
    const vxirdust::Pixel16 p = vxirdust::directionalLocalRecons(samples, marks, spp, 256, r - 1, r, r, w);
    for (int s = 0; s < spp && s < 3; ++s) lineOut[static_cast<std::size_t>(x) * spp + s] = p.s[s];
    // The new value and mark are written at once, so the windows of the next pixels and lines use
    // this pixel as a good one. The result therefore depends on going left to right and top to
    // bottom.
    lineMarks[x] = kMarkDone;
  }
  delete[] samples;
  delete[] marks;
  return 0;
}
