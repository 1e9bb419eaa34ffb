// Detection of the software dust stage: working parameters, luminance, the
// exact median, candidate pixels, dense-area removal and classification.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "VarnixExpress/dust/Tdustnscratch.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "device/calibration/CalibrationRecords.h"

namespace {

constexpr char kModule[] = "Tdustnscratch";

// Reflects an index into 0 .. n-1 without repeating the edge; images
// smaller than the window radius are held at their edge.
inline int mirror(int i, int n) {
  // Index -1 maps to 0 and index n to n - 1, so the edge sample is used twice: with n = 100, -2
  // gives 1 and 101 gives 98.
  if (i < 0) i = -i - 1;
  if (i >= n) i = 2 * n - i - 1;
  // When the window reaches further than the image is wide, one reflection can still land outside;
  // the clamp then holds the index in range. With n = 2, index -7 becomes 6, then -3, then 0.
  return std::clamp(i, 0, n - 1);
}

// The median of nine values by a fixed exchange network (19 exchanges).
inline std::uint16_t median9(std::uint16_t* p) {
  // Afterwards the smaller value is in the first argument. There is no early exit, so the network
  // does the same 19 exchanges whatever the data.
  auto sort2 = [](std::uint16_t& a, std::uint16_t& b) {
    const std::uint16_t lo = std::min(a, b), hi = std::max(a, b);
    a = lo;
    b = hi;
  };
  sort2(p[1], p[2]); sort2(p[4], p[5]); sort2(p[7], p[8]);
  sort2(p[0], p[1]); sort2(p[3], p[4]); sort2(p[6], p[7]);
  sort2(p[1], p[2]); sort2(p[4], p[5]); sort2(p[7], p[8]);
  sort2(p[0], p[3]); sort2(p[5], p[8]); sort2(p[4], p[7]);
  sort2(p[3], p[6]); sort2(p[1], p[4]); sort2(p[2], p[5]);
  sort2(p[4], p[7]); sort2(p[4], p[2]); sort2(p[6], p[4]);
  sort2(p[4], p[2]);
  // Only this middle slot is sure to hold its rank; the network does not fully sort the rest. The
  // array is reordered in place, so the caller must pass a copy.
  return p[4];
}

// Sums of values and squares over a (2r + 1)-row band, per column.
struct ColumnSums {
  // s1 holds the plain sums and s2 the sums of squares, one entry per column. 64 bits are needed,
  // because a single squared 16-bit sample can already fill 32.
  std::vector<std::uint64_t> s1, s2;
  // The rows from top to top + rows - 1 must exist in the plane; nothing is reflected here, unlike
  // in the median.
  void init(const std::uint16_t* plane, int width, int top, int rows) {
    s1.assign(static_cast<std::size_t>(width), 0);
    s2.assign(static_cast<std::size_t>(width), 0);
    for (int y = top; y < top + rows; ++y) add(plane + static_cast<std::size_t>(y) * width, width, 1);
  }
  // A negative sign takes a row out again. It must be a row that was added before, since the sums
  // are unsigned and exact; moving the band down one row is one removal and one addition.
  void add(const std::uint16_t* row, int width, int sign) {
    for (int x = 0; x < width; ++x) {
      const std::uint64_t v = row[x];
      if (sign > 0) {
        s1[x] += v;
        s2[x] += v * v;
      } else {
        s1[x] -= v;
        s2[x] -= v * v;
      }
    }
  }
};

// The sample standard deviation from the sums, as localStd forms it.
inline double stdFromSums(double s1, double s2, double n) {
  // The values 1, 2, 3 give s1 = 6, s2 = 14, n = 3 and a variance of (14 - 12) / 2 = 1. n must be
  // above 1; the smallest kernel, 3, gives 9.
  const double var = (s2 - s1 * s1 / n) / (n - 1.0);
  // On a flat window rounding can leave the variance slightly below zero, and its root would not
  // be a number.
  return var > 0.0 ? std::sqrt(var) : 0.0;
}

}  // namespace

// Must run before detect(), because it sets the kernel size and the thresholds and builds the
// gamma map that computeLuminance() reads.
int Tdustnscratch::deriveParameters() {
  if (!m_coeffs || m_coeffCount == 0) return LogErrorLoc(2, "no dust coefficients", kModule, __LINE__);
  // A negative count is taken as a table with one entry.
  const int count = m_coeffCount < 0 ? 1 : m_coeffCount;
  // The half rounds to the nearest whole number once the value is cut to an integer: 300 at a
  // scale of 50 gives 150.5 and so 150.
  const double res = static_cast<double>(m_inMap.m_xRes) * m_inMap.m_value1 / 100.0 + 0.5;
  // Converting a negative or too large double to unsigned is undefined, so both ends are cut off
  // first.
  const unsigned eff = res <= 0.0 ? 0u : (res >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(res));
  m_effectiveResolution = static_cast<std::int32_t>(std::min<unsigned>(eff, 0x7FFFFFFF));
  // Takes the last entry in the leading run whose minResolution is not above the effective
  // resolution, so the table must be in ascending order. With minimums 0, 600, 1200 and a
  // resolution of 700 it picks the second. Entry 0 also serves resolutions below its own minimum.
  int e = 0;
  while (e + 1 < count && m_coeffs[e + 1].minResolution <= eff) ++e;
  const _DUSTNSCRATCH_COEFFS& c = m_coeffs[e];
  m_t1 = c.t1;
  long long k = c.kernelSize;
  m_volumeThresh = static_cast<double>(c.volume);
  m_grayDiffThresh = static_cast<double>(c.t1) * m_grayStep;
  // The median window needs a centre pixel, so an even size is not rounded to a neighbour but
  // falls back to 3: 8 becomes 3, while 17 becomes 15.
  if (k < 3 || k % 2 == 0) k = 3;
  if (k > 15) k = 15;
  m_kernelSize = static_cast<std::int32_t>(k);
  if (m_volumeThresh < 1.0) m_volumeThresh = 1.0;
  if (m_volumeThresh > 5.0) m_volumeThresh = 5.0;
  if (m_grayDiffThresh > 65535.0) m_grayDiffThresh = 65535.0;
  // Level 1 weakens the stage: it takes a smaller kernel, or, when the kernel is already 3, a
  // lower volume threshold, so that removeDenseDetect() drops marks sooner. A threshold of 4.0
  // becomes 2.0, 2.5 becomes 1.5 and 1.0 becomes 0.5, which is below the limit applied above.
  if (m_level == 1) {
    if (m_kernelSize >= 5) m_kernelSize -= 2;
    else if (m_volumeThresh >= 3.0) m_volumeThresh -= 2.0;
    else if (m_volumeThresh >= 2.0) m_volumeThresh -= 1.0;
    else if (m_volumeThresh >= 1.0) m_volumeThresh -= 0.5;
  } else if (m_level == 3) {
    // Level 3 goes the other way. Steps of 2 keep the kernel odd and at most 15; at 15 the volume
    // threshold rises instead and may reach 6.0.
    if (m_kernelSize < 15) m_kernelSize += 2;
    else m_volumeThresh += 1.0;
  }
  // The map is built anew on each call, so the one from an earlier call goes first.
  delete m_gammaMap;
  m_gammaMap = new (std::nothrow) Ttonemap(65536, GAMMA_POWER);
  // The size must be exactly 65536 because computeLuminance() indexes the map with raw 16-bit
  // samples and makes no range check.
  if (!m_gammaMap || !m_gammaMap->map() || m_gammaMap->size() != 65536) {
    delete m_gammaMap;
    // A null pointer here makes a later computeLuminance() stop with an error and keeps the map
    // from being deleted twice.
    m_gammaMap = nullptr;
    return LogErrorLoc(2, "gamma map", kModule, __LINE__);
  }
  m_gammaMap->gamma(2.2, 4.0);
  DebugPrint("kernel size      = %5d (range 3..15)\nvolume thresh    = %6.4lf\n", m_kernelSize, m_volumeThresh);
  DebugPrint("t1               = %5d\ngray step        = %4.2lf\ngray diff thresh = %6.4lf\n",
             static_cast<int>(c.t1), m_grayStep, m_grayDiffThresh);
  DebugPrint("resolution       = %5d\nscale            = %5d\neffective res    = %5d\n\n", m_inMap.m_xRes,
             m_inMap.m_value1, m_effectiveResolution);
  return 0;
}

// Each step runs only if the one before returned 0, since the median reads the luminance plane and
// the candidate test reads both.
int Tdustnscratch::detect() {
  logPhase("begin detect");
  int r = computeLuminance();
  if (r == 0) r = applyMedianFilter();
  if (r == 0) r = computeCandidatePixels(m_lumPlane, m_medPlane);
  // The working planes are cut to zero lines on success and failure alike. The defect map stays,
  // because reconstruct() works from it and frees it.
  if (m_medPlane) m_medPlane->resize(0);
  if (m_debugImage) m_debugImage->resize(0);
  if (m_lumPlane) m_lumPlane->resize(0);
  logPhase("end detect");
  if (r > 1) LogErrorLoc(r, "detection", kModule, __LINE__);
  return r;
}

int Tdustnscratch::computeLuminance() {
  logPhase("begin computeLuminance");
  const int H = m_height, W = m_inMap.m_width;
  if (!m_lumPlane || !m_lumPlane->data() || m_lumPlane->lines() < H || !m_wholeImage || !m_wholeImage->data() ||
      !m_gammaMap)
    return LogErrorLoc(2, "luminance plane", kModule, __LINE__);
  if (dumpImage("dns_src", m_wholeImage, &m_inMap, "\nsrc file:           %s\n\n") != 0) return 21;
  const unsigned short* gamma = m_gammaMap->map();
  const int spp = m_inMap.m_samplesPerPixel;
  // Green stands in for the luminance of a colour pixel; a grey image has only sample 0.
  const int g = spp == 3 ? 1 : 0;
  for (int y = 0; y < H; ++y) {
    const std::uint16_t* in = m_wholeImage->buf16(0, y);
    std::uint16_t* out = m_lumPlane->buf16(0, y);
    for (int x = 0; x < W; ++x) out[x] = gamma[in[x * spp + g]];
  }
  if (dumpImage("dns_graylum", m_lumPlane, &m_grayMap, nullptr) != 0) return 21;
  logPhase("done computeLuminance");
  return 0;
}

int Tdustnscratch::applyMedianFilter() {
  logPhase("begin applyMedianFilter");
  const int k = m_kernelSize;
  // An even kernel has no centre, and the histogram counters below are laid out for windows of at
  // most 15 x 15.
  if (k % 2 == 0 || k > 15 || k < 1) return LogErrorLoc(22, "median kernel", kModule, __LINE__);
  const int H = m_height, W = m_inMap.m_width;
  if (!m_lumPlane || !m_lumPlane->data() || !m_medPlane || !m_medPlane->data() || m_medPlane->lines() < H)
    return LogErrorLoc(2, "median plane", kModule, __LINE__);
  if (W <= 0 || H <= 0) return 0;
  const int r = k / 2;
  // The number of window values that sort before the median: 12 of 25 for a kernel of 5, so the
  // median is the 13th smallest.
  const int rank = (k * k - 1) / 2;
  const std::uint16_t* lum = m_lumPlane->buf16(0, 0);
  const std::size_t stride = static_cast<std::size_t>(W);
  // Reflected column numbers, shifted by r so that the window of pixel x is cols[x] to cols[x + k
  // - 1]. With r = 2 the list starts 1, 0, 0, 1, 2, and the inner loops need no edge test.
  std::vector<int> cols(static_cast<std::size_t>(W) + 2 * r);
  for (int i = -r; i < W + r; ++i) cols[static_cast<std::size_t>(i + r)] = mirror(i, W);
  std::vector<const std::uint16_t*> rows(static_cast<std::size_t>(k));
  if (k == 3) {
    // The smallest window: a fixed exchange network over a copy.
    std::uint16_t window[9];
    for (int y = 0; y < H; ++y) {
      // Cancelling is tested once per row, which keeps the test out of the pixel loop.
      if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
      for (int j = 0; j < k; ++j) rows[j] = lum + static_cast<std::size_t>(mirror(y - r + j, H)) * stride;
      std::uint16_t* out = m_medPlane->buf16(0, y);
      for (int x = 0; x < W; ++x) {
        int n = 0;
        for (int j = 0; j < k; ++j)
          for (int i = 0; i < k; ++i) window[n++] = rows[j][cols[static_cast<std::size_t>(x + i)]];
        out[x] = median9(window);
      }
    }
  } else {
    // Large windows: a two-level histogram slides along each row, and the
    // median moves from its last value, over whole empty blocks of 256.
    // `below` counts the window's values under `med`.
    std::vector<std::uint16_t> fine(65536, 0);
    std::uint16_t coarse[256];
    for (int y = 0; y < H; ++y) {
      if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
      for (int j = 0; j < k; ++j) rows[j] = lum + static_cast<std::size_t>(mirror(y - r + j, H)) * stride;
      std::fill(coarse, coarse + 256, 0);
      // Since med starts at 0, no value of the first window counts as below it; the upward search
      // then finds the median from the bottom.
      int med = 0, below = 0;
      // Adds or removes one window column. It keeps `below` in step with the current med, so both
      // searches can start from the last median instead of from zero.
      auto column = [&](int c, int sign) {
        for (int j = 0; j < k; ++j) {
          const std::uint16_t v = rows[j][c];
          fine[v] = static_cast<std::uint16_t>(fine[v] + sign);
          coarse[v >> 8] = static_cast<std::uint16_t>(coarse[v >> 8] + sign);
          if (v < med) below += sign;
        }
      };
      for (int i = 0; i < k; ++i) column(cols[static_cast<std::size_t>(i)], 1);
      std::uint16_t* out = m_medPlane->buf16(0, y);
      for (int x = 0; x < W; ++x) {
        // Too many values lie under med, so it moves down. A value that is passed leaves `below`,
        // because it is no longer under med. Since some values do lie below, the block skip ends
        // at a filled block.
        while (below > rank) {
          --med;
          while ((med & 255) == 255 && coarse[med >> 8] == 0) med -= 256;
          below -= fine[med];
        }
        // Moves up until the value at med covers the wanted rank. With rank 12, below = 10 and two
        // values at med, 12 <= 12 still moves on; one value at the next filled level makes 13 and
        // stops. The window holds more than rank values, so the search ends inside the table.
        while (below + fine[med] <= rank) {
          below += fine[med];
          ++med;
          while ((med & 255) == 0 && coarse[med >> 8] == 0) med += 256;
        }
        out[x] = static_cast<std::uint16_t>(med);
        if (x + 1 < W) {
          // The reflected list may name the same column twice near an edge; it is then added and
          // removed as often as it is listed, and the counts stay right.
          column(cols[static_cast<std::size_t>(x)], -1);
          column(cols[static_cast<std::size_t>(x + k)], 1);
        }
      }
      // Takes out the last window of the row, which returns the fine counters to zero without
      // clearing 65536 entries.
      for (int i = 0; i < k; ++i) column(cols[static_cast<std::size_t>(W - 1 + i)], -1);
    }
  }
  if (dumpImage("dns_median", m_medPlane, &m_grayMap, "\nmedian file:        %s\n\n") != 0) return 21;
  logPhase("end applyMedianFilter");
  return 0;
}

// Sums the window directly. It must lie wholly inside the plane, as the indexes are neither
// reflected nor clamped.
double Tdustnscratch::localStd(unsigned short* plane, int radius, int y, int x, int width) {
  double s1 = 0.0, s2 = 0.0;
  for (int j = y - radius; j <= y + radius; ++j) {
    const unsigned short* row = plane + static_cast<std::size_t>(j) * width;
    for (int i = x - radius; i <= x + radius; ++i) {
      const double v = row[i];
      s1 += v;
      s2 += v * v;
    }
  }
  const double n = static_cast<double>(2 * radius + 1) * (2 * radius + 1);
  return stdFromSums(s1, s2, n);
}

// Builds a new defect map, marks pixels by comparing luminance with median, then thins and, for
// larger kernels, grows the marks. Both planes must hold m_height lines.
int Tdustnscratch::computeCandidatePixels(Tbuffer* luminance, Tbuffer* median) {
  const int H = m_height, W = m_inMap.m_width;
  if (!luminance || !luminance->data() || !median || !median->data())
    return LogErrorLoc(2, "detection planes", kModule, __LINE__);
  delete[] m_defectMap;
  const std::size_t pixels = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  m_defectMap = new (std::nothrow) unsigned char[pixels > 0 ? pixels : 1];
  if (!m_defectMap) return LogErrorLoc(2, "defect map", kModule, __LINE__);
  // The loops below skip a border of r pixels, and an image smaller than the window skips them
  // altogether, so the map must start out clean.
  std::memset(m_defectMap, kClean, pixels);
  const int r = m_kernelSize / 2;
  const double t = m_grayDiffThresh * m_contrastFactor * 0.5;
  // The sign turns the brightness curve around: on prints the threshold falls as the median gets
  // brighter, on transparencies it rises.
  const double a = m_transparency ? -5.0 : 5.0;
  const std::uint16_t* lum = luminance->buf16(0, 0);
  const std::uint16_t* med = median->buf16(0, 0);
  const int side = 2 * r + 1;
  const double n = static_cast<double>(side) * side;
  if (H >= side && W >= side) {
    ColumnSums cl, cm;
    cl.init(lum, W, 0, side);
    cm.init(med, W, 0, side);
    for (int y = r; y < H - r; ++y) {
      if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
      // The first band, rows 0 to 2r, is already the window of row r; from the next row on, one
      // row leaves and one enters.
      if (y > r) {
        cl.add(lum + static_cast<std::size_t>(y - r - 1) * W, W, -1);
        cl.add(lum + static_cast<std::size_t>(y + r) * W, W, 1);
        cm.add(med + static_cast<std::size_t>(y - r - 1) * W, W, -1);
        cm.add(med + static_cast<std::size_t>(y + r) * W, W, 1);
      }
      std::uint64_t l1 = 0, l2 = 0, m1 = 0, m2 = 0;
      for (int i = 0; i < side; ++i) l1 += cl.s1[i], l2 += cl.s2[i], m1 += cm.s1[i], m2 += cm.s2[i];
      const std::uint16_t* lrow = lum + static_cast<std::size_t>(y) * W;
      const std::uint16_t* mrow = med + static_cast<std::size_t>(y) * W;
      unsigned char* map = m_defectMap + static_cast<std::size_t>(y) * W;
      for (int x = r; x < W - r; ++x) {
        if (x > r) {
          const int out = x - r - 1, in = x + r;
          // The difference may wrap below zero in unsigned arithmetic, but adding it wraps back,
          // so the window sum stays exact.
          l1 += cl.s1[in] - cl.s1[out];
          l2 += cl.s2[in] - cl.s2[out];
          m1 += cm.s1[in] - cm.s1[out];
          m2 += cm.s2[in] - cm.s2[out];
        }
        const double l = lrow[x], m = mrow[x];
        double d = m_transparency ? m - l : l - m;
        // A pixel that differs in the wrong direction, such as a dark spot on a print, counts as
        // no difference.
        if (d < 0.0) d = 0.0;
        // The weighted difference never exceeds d and the threshold always
        // exceeds t: a difference up to t is never a defect.
        if (d <= t) {
          map[x] = kClean;
          continue;
        }
        const double s = std::exp(a * (m / 65536.0 - 0.5));
        // The threshold lies between t and 2t. At a middle median of 32768, s is 1 and the
        // threshold 1.5t; on a print a black median gives about 1.92t and a white one about 1.08t.
        const double thresh = t + t / (s + 1.0);
        const double sl = stdFromSums(static_cast<double>(l1), static_cast<double>(l2), n);
        const double sm = stdFromSums(static_cast<double>(m1), static_cast<double>(m2), n);
        // Scales the difference by how unlike the two spreads are. Equal spreads give 0, so
        // texture the median kept is not marked; sl = 300 and sm = 100 give 1 - 0.6 = 0.4, and a
        // difference of 1000 counts as 400. The 0.01 prevents 0 / 0 where both windows are flat.
        const double weighted = d * (1.0 - (2.0 * sl * sm + 0.01) / (sl * sl + sm * sm + 0.01));
        map[x] = thresh < weighted ? kDefect : kClean;
      }
    }
  }
  // The order matters: edge marks go first so that they do not add to the density count, and the
  // count comes before growing, which would inflate it.
  cleanMapEdge(H, W, r + 2);
  removeDenseDetect(H, W, r);
  if (m_kernelSize >= 5) {
    // Kernels 5 and 7 grow by one pixel, 9 and 11 by two, 13 and 15 by three.
    const int e = m_kernelSize <= 7 ? 1 : (m_kernelSize <= 11 ? 2 : 3);
    extendDefMapClassify(luminance, H, W, r, e);
  }
  return markCandidatePixels();
}

void Tdustnscratch::cleanMapEdge(int height, int width, int margin) {
  if (!m_defectMap || height <= 0 || width <= 0) return;
  const int m = std::max(0, margin);
  for (int y = 0; y < height; ++y) {
    unsigned char* row = m_defectMap + static_cast<std::size_t>(y) * width;
    // When the margin covers the whole height, each row takes this branch and the map ends up
    // empty.
    if (y < m || y >= height - m) {
      std::memset(row, kClean, static_cast<std::size_t>(width));
      continue;
    }
    std::memset(row, kClean, static_cast<std::size_t>(std::min(m, width)));
    const int from = std::max(0, width - m);
    std::memset(row + from, kClean, static_cast<std::size_t>(width - from));
  }
}

void Tdustnscratch::removeDenseDetect(int height, int width, int radius) {
  if (!m_defectMap || height <= 0 || width <= 0) return;
  // Half the side of the counting square, a tenth of the shorter image side. Below 10 pixels it is
  // 0, the limit is 0 too, and each mark counts itself and is dropped.
  const int d = std::min(height, width) / 10;
  // The limit grows with the length of the square's side, not its area. For 1000 x 800 pixels,
  // radius 2 and a threshold of 3.0, d is 80 and at most 120 marks may lie in a square of 161 x
  // 161.
  const int limit = static_cast<int>(m_volumeThresh * (static_cast<double>(d) * radius) * 0.25);
  const std::size_t W1 = static_cast<std::size_t>(width) + 1;
  std::uint32_t* sat = new (std::nothrow) std::uint32_t[W1 * (static_cast<std::size_t>(height) + 1)];
  if (!sat) {
    // Without the table the marks stay as they are, and detection goes on.
    WriteLogFmt("Pipelines", 0, "ERROR allocating memory - skipping Tdustnscratch::removeDenseDetect");
    return;
  }
  std::fill(sat, sat + W1, 0u);
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = m_defectMap + static_cast<std::size_t>(y) * width;
    // Entry (y + 1, x + 1) holds the number of defects in rows 0 to y and columns 0 to x. The
    // extra zero row and column spare the corner lookups a special case.
    std::uint32_t* s = sat + (static_cast<std::size_t>(y) + 1) * W1;
    const std::uint32_t* above = s - W1;
    s[0] = 0;
    std::uint32_t run = 0;
    for (int x = 0; x < width; ++x) {
      run += row[x] == kDefect ? 1u : 0u;
      s[x + 1] = above[x + 1] + run;
    }
  }
  for (int y = 0; y < height; ++y) {
    unsigned char* row = m_defectMap + static_cast<std::size_t>(y) * width;
    const std::size_t y0 = static_cast<std::size_t>(std::max(0, y - d));
    const std::size_t y1 = static_cast<std::size_t>(std::min(height - 1, y + d)) + 1;
    for (int x = 0; x < width; ++x) {
      if (row[x] != kDefect) continue;
      const std::size_t x0 = static_cast<std::size_t>(std::max(0, x - d));
      const std::size_t x1 = static_cast<std::size_t>(std::min(width - 1, x + d)) + 1;
      // Four lookups give the count for a square of whatever size. The counts come from the table,
      // so a mark cleared here still counts for its neighbours and the scan order has no effect.
      const long long count = static_cast<long long>(sat[y1 * W1 + x1]) - sat[y0 * W1 + x1] - sat[y1 * W1 + x0] +
                              sat[y0 * W1 + x0];
      if (count > limit) row[x] = kClean;
    }
  }
  delete[] sat;
}

// Grows each defect by a ring of provisional pixels, then decides for each of these whether its
// brightness fits the clean or the defect pixels around it. The original marks are not
// reconsidered.
void Tdustnscratch::extendDefMapClassify(Tbuffer* luminance, int height, int width, int radius, int extension) {
  if (!m_defectMap || !luminance || !luminance->data()) return;
  const int r = radius, e = extension;
  auto at = [&](int y, int x) -> unsigned char& { return m_defectMap[static_cast<std::size_t>(y) * width + x]; };
  for (int y = r; y < height - r; ++y)
    for (int x = r; x < width - r; ++x) {
      if (at(y, x) != kDefect) continue;
      for (int j = std::max(0, y - e); j <= std::min(height - 1, y + e); ++j)
        for (int i = std::max(0, x - e); i <= std::min(width - 1, x + e); ++i)
          if (at(j, i) == kClean) at(j, i) = kExtension;
    }
  const std::uint16_t* lum = luminance->buf16(0, 0);
  for (int y = r; y < height - r; ++y)
    for (int x = r; x < width - r; ++x) {
      if (at(y, x) != kExtension) continue;
      std::uint64_t nC = 0, nD = 0, c1 = 0, c2 = 0, d1 = 0, d2 = 0;
      for (int j = y - r; j <= y + r; ++j)
        for (int i = x - r; i <= x + r; ++i) {
          const unsigned char m = at(j, i);
          const std::uint64_t v = lum[static_cast<std::size_t>(j) * width + i];
          if (m == kClean) {
            ++nC, c1 += v, c2 += v * v;
          } else if (m == kDefect || m == kExtension) {
            // Provisional pixels count as defects. Decisions are written back at once, so later
            // windows already see the earlier ones.
            ++nD, d1 += v, d2 += v * v;
          }
        }
      // Defect is the default: it stands when there are no clean neighbours, when either group has
      // no spread, and on a tie.
      unsigned char decision = kDefect;
      if (nC > 0 && nD > 0) {
        const double muC = static_cast<double>(c1) / nC, muD = static_cast<double>(d1) / nD;
        const double varC = static_cast<double>(c2) / nC - muC * muC;
        const double varD = static_cast<double>(d2) / nD - muD * muD;
        if (varC != 0.0 && varD != 0.0) {
          const double v = lum[static_cast<std::size_t>(y) * width + x];
          const double total = static_cast<double>(nC + nD);
          // The log likelihood of a normal distribution plus the log of the group's share. With
          // equal shares, both variances 100 and means of 100 and 200, a value of 120 scores -2
          // against -32 before the equal terms, so it becomes clean.
          const double LC = -(v - muC) * (v - muC) / (2.0 * varC) - 0.5 * std::log(std::fabs(varC)) +
                            std::log(static_cast<double>(nC) / total);
          const double LD = -(v - muD) * (v - muD) / (2.0 * varD) - 0.5 * std::log(std::fabs(varD)) +
                            std::log(static_cast<double>(nD) / total);
          if (LC > LD) decision = kClean;
        }
      }
      at(y, x) = decision;
    }
}

int Tdustnscratch::markCandidatePixels() {
  // Without a debug image there is nothing to draw, which counts as success.
  if (!m_debugImage || !m_debugImage->data() || !m_lumPlane || !m_lumPlane->data() || !m_defectMap) return 0;
  const int H = m_height, W = m_inMap.m_width;
  for (int y = 0; y < H && y < m_debugImage->lines(); ++y) {
    const std::uint16_t* lum = m_lumPlane->buf16(0, y);
    std::uint16_t* out = m_debugImage->buf16(0, y);
    const unsigned char* map = m_defectMap + static_cast<std::size_t>(y) * W;
    for (int x = 0; x < W; ++x) {
      // Draws defects in pure red over the grey luminance, so it must run before detect() empties
      // the planes.
      const bool defect = map[x] == kDefect;
      out[3 * x] = defect ? 65535 : lum[x];
      out[3 * x + 1] = defect ? 0 : lum[x];
      out[3 * x + 2] = defect ? 0 : lum[x];
    }
  }
  if (dumpImage("dns_marked", m_debugImage, &m_debugMap, "\nmarked file:        %s\n\n") != 0) return 21;
  logPhase("end markCandidatePixels");
  return 0;
}
