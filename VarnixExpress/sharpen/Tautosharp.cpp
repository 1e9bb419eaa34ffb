#include "VarnixExpress/sharpen/Tautosharp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/RowWorkers.h"
#include "VarnixExpress/sharpen/FilterSupport.h"

using vxsharpen::clamp16;
using vxsharpen::low32;

namespace {

// Lines of fewer pixels than about twice this many are sharpened on one
// thread.
constexpr std::size_t kSlicePixels = 128;
// Lines are sharpened together until a batch holds about this many pixels
// (at most kMostBatchLines lines).
constexpr int kBatchPixels = 1 << 15;
constexpr int kMostBatchLines = 64;

constexpr char kModule[] = "Tautosharp";

// The share of one difference v beyond the threshold t: (sign(v) t - v) w / 128
// when |v| > t, else 0. Both sides are computed and one is chosen, so noisy
// data costs no mispredicted branches.
inline int beyond(int v, int t, int w) {
  const int a = v < 0 ? -v : v;
  const int r = ((v > 0 ? t : -t) - v) * w / 128;
  return a > t ? r : 0;
}

// One opposite pair of differences from the centre. On a slope (opposite
// signs) the pair counts by its sum against the opposite-sign threshold;
// otherwise each difference counts on its own against the same-sign one.
inline int pairCorrection(int p, int q, int tSame, int tOpp, int weight, int halfWeight) {
  const bool slope = (p < 0 && q > 0) || (p > 0 && q < 0);
  const int opposite = beyond(p + q, tOpp, halfWeight);
  const int same = beyond(p, tSame, weight) + beyond(q, tSame, weight);
  return slope ? opposite : same;
}

// The bound limit with the limit l.
inline int boundLimit(int r, int l) {
  if (r > 0) {
    if (r - (-l) > 50) {
      r = -l + 50;
      if (r < 0) r = 0;
    }
    if (l >= 0 && r >= l) r = l + (r - l) / 2;
  } else if (r < 0) {
    if (r - l < -50) {
      r = l - 50;
      if (r > 0) r = 0;
    }
    if (-l <= 0 && r <= -l) r = -l + (r + l) / 2;
  }
  return r;
}

// The cap of a correction by the extreme differences, before its knee.
inline int capByExtremes(int r, int eMin, int eMax) {
  if (r > 0) {
    if (r > eMin + 50) r = eMin + 50;
    if (r < 0) r = 0;
  } else {
    if (r < eMax - 50) r = eMax - 50;
    if (r > 0) r = 0;
  }
  return r;
}

}  // namespace

const Tautosharp::Kernels Tautosharp::kKernelTable[5] = {
    {5, 7, 0, 3}, {7, 11, 3, 5}, {13, 19, 5, 7}, {25, 35, 7, 11}, {25, 35, 13, 19}};

Tautosharp::Tautosharp(cCollaborationDictionary* dict, int imageIndex)
    : TransformSW(dict),
      m_window(nullptr),
      m_error(0),
      m_imageIndex(imageIndex),
      m_enabled(1),
      m_configured(0),
      m_strength(0),
      m_record{},
      m_hasRecord(0),
      m_sharpness(0.1f),
      m_thresholdFactor(1.5f),
      m_lambda(0.0f),
      m_limit(8192.0f),
      m_limit2(8192.0f),
      m_sameFactor(0),
      m_oppFactor(0),
      m_weight1(0),
      m_halfWeight1(0),
      m_weight2(0),
      m_halfWeight2(0),
      m_tSame(0),
      m_tOpp(0),
      m_mode(0),
      m_windowHeight(0),
      m_integralCount(0),
      m_integral(nullptr),
      m_rows(nullptr),
      m_kernels(kKernelTable[0]),
      m_k(0) {
  WhoAmI("Tautosharp");
  NoiseEst::SqrtTableInitialize();
  m_window = new Tbuffer(&m_inMap);
}

Tautosharp::~Tautosharp() {
  release();
  delete m_window;
}

void Tautosharp::release() {
  if (m_window) m_window->resize(0);
  delete[] m_rows;
  m_rows = nullptr;
  delete[] m_integral;
  m_integral = nullptr;
  delete[] m_integralStore;
  m_integralStore = nullptr;
  m_spare.clear();
  m_spareNext = 0;
  m_queued = 0;
  m_noise.term();
}

int Tautosharp::setDefaults(IM_PIPELINE_TASK task) {
  if (task == IM_TASK_RENDER || task == IM_TASK_CAPTURE) {
    m_enabled = CoGetValue(CM_AUTOSHARP_ENABLE, m_imageIndex) != 0 ? 1 : 0;
    m_strength = low32(CoGetValue(CM_SHARPEN_LEVEL, m_imageIndex));
    // The values are taken now: the array behind the address belongs to
    // somebody else and need not live until the run starts.
    const auto* record = reinterpret_cast<const float*>(CoGetValue(CM_SHARPNESS_MEASUREMENT, m_imageIndex));
    m_hasRecord = record ? 1 : 0;
    for (int i = 0; i < kLevels; ++i) m_record[i] = record ? record[i] : 0.0f;
  } else {
    m_enabled = 0;
  }
  return 0;
}

int Tautosharp::postInit() {
  const TransformMap& in = m_inMap;
  const int spp = in.m_samplesPerPixel;
  bool filter = m_enabled != 0 && vxsharpen::isWorking16(in) && (spp == 3 || (spp == 1 && in.m_bitsPerSample == 16)) &&
                m_strength != 0;
  if (in.m_width <= 34 || in.m_height <= 34) filter = false;
  m_sharpness = 0.1f;
  if (filter && m_hasRecord) {
    const int level = static_cast<int>(in.m_resLevel);
    if (level < 0 || level >= kLevels) {
      // A level without an entry was never measured.
      WriteLogFmt("Pipelines", 3, "Tautosharp: res level = %d has no sharpness estimate, skipping sharpening", level);
      filter = false;
    } else {
      m_sharpness = m_record[level];
      WriteLogFmt("Pipelines", 3, "Tautosharp: res level = %d, applying sharpness = %6.4lf", level,
                  static_cast<double>(m_sharpness));
      if (std::fabs(1.0f - m_sharpness) < 0.005) {
        filter = false;
        WriteLog("Pipelines", 3, "Tautosharp: sharpness estimate not computed (def val is 1.0), skipping sharpening");
        WriteLog("Interface", 3, "Tautosharp: sharpness estimate not computed (dev val is 1.0), skipping sharpening");
      }
    }
  }
  m_bypass = filter ? 0 : 1;
  m_configured = 0;
  m_error = 0;
  m_lineCount = 0;
  m_skipLogged = 0;
  m_height = in.m_height;
  return 0;
}

void Tautosharp::RobustConvolutionInit(int) {
  const float t = m_thresholdFactor;
  m_sameFactor = static_cast<int>(256.0f * t);
  m_oppFactor = static_cast<int>(128.0f * t);
  const double l = m_lambda;
  m_weight1 = static_cast<int>(l * 0.6667 * 128 / 9);
  m_halfWeight1 = static_cast<int>(l * 0.6667 * 0.5 * 128 / 9);
  m_weight2 = static_cast<int>(l * 128 / 9);
  m_halfWeight2 = static_cast<int>(l * 0.5 * 128 / 9);
}

void Tautosharp::RobustConvolutionInitPixel(unsigned short noise) {
  m_tSame = (static_cast<int>(noise) * m_sameFactor) / 256;
  m_tOpp = (static_cast<int>(noise) * m_oppFactor) / 256;
}

int Tautosharp::Configure() {
  m_thresholdFactor = 1.5f;
  const float target = 0.2f * static_cast<float>(m_strength);
  const float cap = 0.2f * static_cast<float>(m_strength) + 1.1f;
  const float s = m_sharpness;
  int k = (s < 0.05) + (s < 0.01) + (s < 0.005) + (s < 0.001);
  if (m_strength == 1) k = k > 0 ? k - 1 : 0;
  else if (m_strength > 2 && k <= 2) ++k;

  float lambda = (target / s) * 0.31428573f;
  if (!(lambda <= cap)) lambda = cap;  // also a sharpness of 0
  if (lambda < 0.5f) lambda = 0.5f;
  if (m_strength > 3) lambda = cap;
  m_lambda = lambda;

  m_mode = 1;
  if (k == 0 && m_strength > 1) m_mode = 0;
  if (k > 1 && m_strength <= 3) m_mode = 2;
  if (k > 2 && m_strength <= 3) m_mode = 3;
  m_limit = m_limit2 = k <= 1 ? 8192.0f : 4096.0f;
  m_k = k;
  m_kernels = kKernelTable[k];
  m_windowHeight = m_kernels.h1 > 5 ? m_kernels.h1 : 5;
  m_integralCount = m_windowHeight + 1;

  WriteLogFmt("Pipelines", 3,
              "TautoSharp: res level = %d, Sharpness=%6.4f, targetSharpness = %6.4f, m_strength = %d, Lambda = %6.4f, "
              "Th0 = %6.lf, kernels = {%d x %d, %d x %d}, k = %d",
              static_cast<int>(m_inMap.m_resLevel), static_cast<double>(s), static_cast<double>(target), m_strength,
              static_cast<double>(m_lambda), static_cast<double>(m_thresholdFactor), m_kernels.w1, m_kernels.h1,
              m_kernels.w2, m_kernels.h2, k);

  const int width = m_inMap.m_width;
  const int spp = m_inMap.m_samplesPerPixel;
  // Without an estimator the fixed noise level stands in.
  m_noise.init(width, m_inMap.m_height, spp, 5, 5, m_windowHeight / 2, 2);
  RobustConvolutionInit(1);

  delete[] m_rows;
  delete[] m_integral;
  delete[] m_integralStore;
  const std::size_t lineDoubles = static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(spp);
  m_batch = std::clamp(kBatchPixels / std::max(width, 1), 1, kMostBatchLines);
  m_rows = new (std::nothrow) unsigned short*[static_cast<std::size_t>(m_windowHeight)]();
  m_integral = new (std::nothrow) double*[static_cast<std::size_t>(m_integralCount)]();
  m_integralStore =
      new (std::nothrow) double[lineDoubles * static_cast<std::size_t>(m_integralCount + m_batch)]();
  if (!m_rows || !m_integral || !m_integralStore) {
    delete[] m_rows;
    m_rows = nullptr;
    delete[] m_integral;
    m_integral = nullptr;
    delete[] m_integralStore;
    m_integralStore = nullptr;
    m_bypass = 1;
    return LogErrorLoc(2, "Tautosharp: no memory for the summed-area table", kModule, __LINE__);
  }
  for (int i = 0; i < m_integralCount; ++i)
    m_integral[i] = m_integralStore + lineDoubles * static_cast<std::size_t>(i) + static_cast<std::size_t>(spp);
  m_spare.resize(static_cast<std::size_t>(m_batch));
  for (int i = 0; i < m_batch; ++i)
    m_spare[static_cast<std::size_t>(i)] = m_integralStore +
                                           lineDoubles * static_cast<std::size_t>(m_integralCount + i) +
                                           static_cast<std::size_t>(spp);
  m_spareNext = 0;
  const std::size_t batch = static_cast<std::size_t>(m_batch);
  const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(spp);
  m_queuedRows.assign(batch * samples, 0);
  m_queuedNoise.assign(batch * static_cast<std::size_t>(width), 0);
  m_queuedHasNoise.assign(batch, 0);
  m_queuedSums.assign(batch * static_cast<std::size_t>(m_integralCount), nullptr);
  m_queuedOut.assign(batch, nullptr);
  m_queued = 0;
  return 0;
}

int Tautosharp::mirror(int row) const {
  const int h = m_height;
  if (h <= 1) return 0;
  // Mirrored about the first row at the top, about the row below the last
  // one at the bottom (the last row repeats); short images fold again.
  for (int guard = 0; guard < 64; ++guard) {
    if (row < 0) row = -row;
    else if (row >= h) row = 2 * h - 1 - row;
    else return row;
  }
  return row < 0 ? 0 : (row >= h ? h - 1 : row);
}

unsigned short* Tautosharp::windowRow(int row) const {
  const int slot = row % m_windowHeight;
  return reinterpret_cast<unsigned short*>(m_window->data() +
                                           static_cast<std::size_t>(slot) * static_cast<std::size_t>(m_window->bytesPerRow()));
}

int Tautosharp::pullRow(int row, int* got) {
  Tbuffer one(&m_inMap, 1, reinterpret_cast<unsigned char*>(windowRow(row)));
  *got = 1;
  const int r = Transform::getImage(got, &one);
  if (r != 0) return r;
  if (*got < 0) *got = 0;
  return 0;
}

void Tautosharp::IntegrateLine(double* integral, double* previous, unsigned short* line) {
  const int spp = m_inMap.m_samplesPerPixel;
  const int n = m_inMap.m_width * spp;
  for (int i = 0; i < n; ++i) integral[i] = previous[i] + integral[i - spp] - previous[i - spp] + line[i];
}

void Tautosharp::addRow(unsigned short* row) {
  // The oldest line becomes the newest, integrated from the one before it.
  // The line leaving the window is kept for a batch of lines more (the
  // sums of lines still waiting to be sharpened may read it); the new one
  // takes the spare line that left the longest ago. Every line's sums are
  // whole and the pixel in front of each stays 0, whatever line holds them.
  double* oldest = m_integral[0];
  for (int i = 0; i + 1 < m_integralCount; ++i) m_integral[i] = m_integral[i + 1];
  double* fresh = oldest;
  if (!m_spare.empty()) {
    fresh = m_spare[m_spareNext];
    m_spare[m_spareNext] = oldest;
    m_spareNext = (m_spareNext + 1) % m_spare.size();
  }
  m_integral[m_integralCount - 1] = fresh;
  IntegrateLine(fresh, m_integral[m_integralCount - 2], row);
}

void Tautosharp::sharpenPixels(const unsigned short* centre, double* const* integral, unsigned short* out,
                               const unsigned short* noise, int first, int end) const {
  const int spp = m_inMap.m_samplesPerPixel;
  const int m = m_windowHeight / 2;
  // Per kernel: the half sizes, the weights, and the integral lines that
  // bound its boxes (line k holds the sums through row y + k - m - 1).
  struct Geometry {
    int a, b;
    bool diagonals;
    int weight, halfWeight;
    double invB, invAA;
    const double *rowLo, *rowHi;      // the centre row
    const double *aboveLo, *aboveHi;  // rows y - b .. y - 1
    const double *belowLo, *belowHi;  // rows y + 1 .. y + b
    const double *upLo, *upHi;        // rows y - a .. y - 1
    const double *downLo, *downHi;    // rows y + 1 .. y + a
  };
  auto geometry = [&](int w, int h, int weight, int halfWeight) {
    Geometry g;
    g.a = w < 3 ? 1 : w / 2;
    g.b = h < 3 ? 1 : h / 2;
    g.diagonals = w != 0;
    g.weight = weight;
    g.halfWeight = halfWeight;
    g.invB = 1.0 / g.b;
    g.invAA = 1.0 / (g.a * g.a);
    g.rowLo = integral[m];
    g.rowHi = integral[m + 1];
    g.aboveLo = integral[m - g.b];
    g.aboveHi = integral[m];
    g.belowLo = integral[m + 1];
    g.belowHi = integral[m + g.b + 1];
    g.upLo = integral[m - g.a];
    g.upHi = integral[m];
    g.downLo = integral[m + 1];
    g.downHi = integral[m + g.a + 1];
    return g;
  };
  const Geometry kernel[2] = {geometry(m_kernels.w1, m_kernels.h1, m_weight1, m_halfWeight1),
                              geometry(m_kernels.w2, m_kernels.h2, m_weight2, m_halfWeight2)};
  const bool bound1 = m_kernels.h1 > 7;
  const bool bound2 = m_kernels.h2 > 5;
  const int limit = static_cast<int>(m_limit);

  // A box sum between two integral lines, columns (i0, i1] in samples.
  auto box = [](const double* lo, const double* hi, int i0, int i1) { return hi[i1] - hi[i0] - lo[i1] + lo[i0]; };
  // The box mean (truncated) minus the centre. The sums are whole numbers,
  // so the quotient by reciprocal is brought to the exact one.
  auto diff = [](double sum, int count, double inv, int v) {
    int q = static_cast<int>(sum * inv);
    if (static_cast<double>(q) * count > sum) --q;
    else if (static_cast<double>(q + 1) * count <= sum) ++q;
    return q - v;
  };

  // Each pixel reads the rows and sums only and writes its own samples.
  const int sameFactor = m_sameFactor, oppFactor = m_oppFactor;
  for (int x = first; x < end; ++x) {
    const int pixelNoise = noise ? noise[x] : 2048;
    const int tSame = (pixelNoise * sameFactor) / 256, tOpp = (pixelNoise * oppFactor) / 256;
    for (int c = 0; c < spp; ++c) {
      const int base = x * spp + c;
      const int v = centre[base];
      int r[2] = {0, 0};
      int eMin = 0, eMax = 0;
      for (int kk = 0; kk < 2; ++kk) {
        const Geometry& k = kernel[kk];
        const int bs = k.b * spp;
        // Along the axes: left and right in the row, above and below in the column.
        const int left = diff(box(k.rowLo, k.rowHi, base - bs - spp, base - spp), k.b, k.invB, v);
        const int right = diff(box(k.rowLo, k.rowHi, base, base + bs), k.b, k.invB, v);
        const int above = diff(box(k.aboveLo, k.aboveHi, base - spp, base), k.b, k.invB, v);
        const int below = diff(box(k.belowLo, k.belowHi, base - spp, base), k.b, k.invB, v);
        int sum = pairCorrection(below, above, tSame, tOpp, k.weight, k.halfWeight) +
                  pairCorrection(left, right, tSame, tOpp, k.weight, k.halfWeight);
        int dmin = left, dmax = left;
        for (int d : {right, above, below}) {
          dmin = d < dmin ? d : dmin;
          dmax = d > dmax ? d : dmax;
        }
        if (!k.diagonals) {
          sum *= 2;
        } else {
          // The four squares of a x a pixels touching the pixel diagonally.
          const int as = k.a * spp;
          const int aa = k.a * k.a;
          const int lowerLeft = diff(box(k.downLo, k.downHi, base - as - spp, base - spp), aa, k.invAA, v);
          const int lowerRight = diff(box(k.downLo, k.downHi, base, base + as), aa, k.invAA, v);
          const int upperLeft = diff(box(k.upLo, k.upHi, base - as - spp, base - spp), aa, k.invAA, v);
          const int upperRight = diff(box(k.upLo, k.upHi, base, base + as), aa, k.invAA, v);
          sum += pairCorrection(lowerLeft, upperRight, tSame, tOpp, k.weight, k.halfWeight) +
                 pairCorrection(lowerRight, upperLeft, tSame, tOpp, k.weight, k.halfWeight);
          for (int d : {lowerLeft, lowerRight, upperLeft, upperRight}) {
            dmin = d < dmin ? d : dmin;
            dmax = d > dmax ? d : dmax;
          }
        }
        r[kk] = sum;
        if (kk == 1) {
          eMin = dmin;
          eMax = dmax;
        }
      }
      int r1 = r[0], r2 = r[1];
      if (bound1) r1 = boundLimit(r1, limit);
      if (bound2) r2 = boundLimit(r2, limit);
      if (m_mode >= 2 && r2 != 0) {
        r2 = capByExtremes(r2, eMin, eMax);
        if (r2 > 0) {
          if (eMax >= 0 && r2 >= eMax) r2 = eMax + (r2 - eMax) / 2;
        } else if (eMin <= 0 && r2 <= eMin) {
          r2 = eMin + (r2 - eMin) / 2;
        }
      }
      if (m_mode >= 1 && m_mode <= 3 && r1 != 0) {
        const bool positive = r1 > 0;
        r1 = capByExtremes(r1, eMin, eMax);
        const int knee = positive ? eMax : eMin;
        if (positive ? r1 >= knee : r1 <= knee) {
          if (positive ? knee >= 0 : knee <= 0)
            r1 = knee + (r1 - knee) / 2;
          else if (m_mode == 2)
            r1 = r1 - r1 / 4;
          else if (m_mode == 3)
            r1 = r1 / 2;
        }
      }
      const int correction = r2 < 0 ? (r1 < r2 ? r1 : r2) : (r1 > r2 ? r1 : r2);
      out[base] = static_cast<unsigned short>(clamp16(v + correction));
    }
  }
}

void Tautosharp::Kernel_integral_dual(unsigned short** rows, double** integral, unsigned short* out,
                                      unsigned short* noise) {
  const int width = m_inMap.m_width;
  const int spp = m_inMap.m_samplesPerPixel;
  const unsigned short* centre = rows[m_windowHeight / 2];
  const int b1 = m_kernels.h1 < 3 ? 1 : m_kernels.h1 / 2;

  const int edge = (2 * b1 < width ? b1 : width) * spp;
  std::memcpy(out, centre, static_cast<std::size_t>(edge) * sizeof(unsigned short));
  std::memcpy(out + (width * spp - edge), centre + (width * spp - edge),
              static_cast<std::size_t>(edge) * sizeof(unsigned short));
  if (2 * b1 >= width) return;
  // A line is shared out by columns; the thresholds of the last pixel are
  // left in place as a pass from left to right leaves them.
  vxrows::ForSlices(static_cast<std::size_t>(width - 2 * b1), kSlicePixels, [&](std::size_t first, std::size_t end) {
    sharpenPixels(centre, integral, out, noise, b1 + static_cast<int>(first), b1 + static_cast<int>(end));
  });
  RobustConvolutionInitPixel(noise ? noise[width - b1 - 1] : static_cast<unsigned short>(2048));
}

void Tautosharp::advanceTo(int y) {
  const int h = m_windowHeight;
  for (int i = 0; i + 1 < h; ++i) m_rows[i] = m_rows[i + 1];
  m_rows[h - 1] = windowRow(mirror(y + h / 2));
  m_noise.PutImageLine(m_rows[h - 1]);
  addRow(m_rows[h - 1]);
}

int Tautosharp::getImageLine(int y, unsigned short* out) {
  advanceTo(y);
  // Only the newest row and the centre row are read through the pointers;
  // the rows above the centre live on in the sums alone (the window may
  // have refilled their slots).
  Kernel_integral_dual(m_rows, m_integral, out, m_noise.GetNoise());
  return 0;
}

void Tautosharp::queueLine(unsigned short* out) {
  // The centre row's slot is refilled by the next pull and the noise line
  // by the next row: both are kept; the sums are kept by their pointers.
  const std::size_t j = static_cast<std::size_t>(m_queued++);
  const std::size_t samples = static_cast<std::size_t>(m_inMap.m_width) * static_cast<std::size_t>(m_inMap.m_samplesPerPixel);
  const std::size_t width = static_cast<std::size_t>(m_inMap.m_width);
  std::memcpy(&m_queuedRows[j * samples], m_rows[m_windowHeight / 2], samples * sizeof(unsigned short));
  const unsigned short* noise = m_noise.GetNoise();
  m_queuedHasNoise[j] = noise ? 1 : 0;
  if (noise) std::memcpy(&m_queuedNoise[j * width], noise, width * sizeof(unsigned short));
  std::copy(m_integral, m_integral + m_integralCount, &m_queuedSums[j * static_cast<std::size_t>(m_integralCount)]);
  m_queuedOut[j] = out;
}

void Tautosharp::sharpenQueued() {
  const int lines = m_queued;
  m_queued = 0;
  if (lines == 0) return;
  const int width = m_inMap.m_width;
  const int spp = m_inMap.m_samplesPerPixel;
  const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(spp);
  const int b1 = m_kernels.h1 < 3 ? 1 : m_kernels.h1 / 2;
  auto centre = [&](int j) { return &m_queuedRows[static_cast<std::size_t>(j) * samples]; };
  auto noise = [&](int j) -> const unsigned short* {
    return m_queuedHasNoise[static_cast<std::size_t>(j)] ? &m_queuedNoise[static_cast<std::size_t>(j) * width] : nullptr;
  };
  const int edge = (2 * b1 < width ? b1 : width) * spp;
  for (int j = 0; j < lines; ++j) {
    unsigned short* out = m_queuedOut[static_cast<std::size_t>(j)];
    std::memcpy(out, centre(j), static_cast<std::size_t>(edge) * sizeof(unsigned short));
    std::memcpy(out + (width * spp - edge), centre(j) + (width * spp - edge),
                static_cast<std::size_t>(edge) * sizeof(unsigned short));
  }
  if (2 * b1 >= width) return;
  // The batch's pixels, line after line, are shared out as one run.
  const std::size_t inner = static_cast<std::size_t>(width - 2 * b1);
  vxrows::ForSlices(inner * static_cast<std::size_t>(lines), kSlicePixels, [&](std::size_t first, std::size_t end) {
    while (first < end) {
      const std::size_t j = first / inner, x = first % inner;
      const std::size_t stop = std::min(end - first, inner - x);
      sharpenPixels(centre(static_cast<int>(j)), &m_queuedSums[j * static_cast<std::size_t>(m_integralCount)],
                    m_queuedOut[j], noise(static_cast<int>(j)), b1 + static_cast<int>(x), b1 + static_cast<int>(x + stop));
      first += stop;
    }
  });
  // The thresholds of each line's last pixel, in line order.
  for (int j = 0; j < lines; ++j) {
    const unsigned short* n = noise(j);
    RobustConvolutionInitPixel(n ? n[width - b1 - 1] : static_cast<unsigned short>(2048));
  }
}

int Tautosharp::getImage(int* lines, Tbuffer* out) {
  if (!lines || *lines < 0 || !out) return LogErrorLoc(22, "", kModule, __LINE__);
  if (m_bypass) {
    if (!m_skipLogged) {
      m_skipLogged = 1;
      WriteLog("Pipelines", 3, "Tautosharp: getImage, m_skipTransform = true, skipping auto sharpening!");
    }
    const int r = Transform::getImage(lines, out);
    if (r == 0) m_lineCount += *lines;
    return r;
  }
  const int left = m_height - m_lineCount;
  if (*lines > left) *lines = left > 0 ? left : 0;
  if (*lines > out->lines()) *lines = out->lines();
  if (*lines == 0) return 0;
  const std::size_t stride = static_cast<std::size_t>(out->bytesPerRow());
  const std::size_t rowBytes = static_cast<std::size_t>(m_inMap.m_bytesPerRow);

  if (!m_configured) {
    int one = 1;
    int r = Transform::getImage(&one, out);
    if (r != 0) return r;
    if (one <= 0) {
      *lines = 0;
      return 0;
    }
    const bool ok = Configure() == 0 && m_window->resize(m_windowHeight);
    if (!ok) {
      release();
      m_bypass = 1;
      int more = *lines - 1;
      if (more > 0) {
        Tbuffer rest(&m_inMap, more, out->data() + stride);
        rest.m_bytesPerRow = out->bytesPerRow();
        r = Transform::getImage(&more, &rest);
        if (r != 0) return r;
      } else {
        more = 0;
      }
      WriteLog("Pipelines", 3, "Tautosharp: getImage, cannot configure due to memory problems, skipping auto sharpening!");
      *lines = 1 + more;
      m_lineCount += *lines;
      return 0;
    }
    m_configured = 1;
    const int h = m_windowHeight;
    std::memcpy(windowRow(0), out->data(), rowBytes);
    for (int row = 1; row <= h - 2 && row < m_height; ++row) {
      int got = 0;
      r = pullRow(row, &got);
      if (r != 0) return r;
      if (got == 0) {
        m_height = row;  // the input ended before its announced height
        break;
      }
    }
    // The rows -H/2 .. H/2 - 1 around the first one, the top mirrored.
    for (int j = -h / 2; j <= h / 2 - 1; ++j) {
      unsigned short* p = windowRow(mirror(j));
      m_rows[j + h / 2 + 1] = p;
      m_noise.PutImageLine(p);
      addRow(p);
    }
    m_rows[0] = m_rows[1];
    if (*lines > m_height) *lines = m_height;
  }

  const int h = m_windowHeight;
  for (int i = 0; i < *lines; ++i) {
    const int y = m_lineCount;
    if (y >= m_height) {
      *lines = i;
      break;
    }
    const int ahead = y + h - 1;
    if (ahead < m_height) {
      int got = 0;
      const int r = pullRow(ahead, &got);
      if (r != 0) {
        sharpenQueued();
        return r;
      }
      if (got == 0) m_height = ahead;
    }
    advanceTo(y);
    queueLine(reinterpret_cast<unsigned short*>(out->data() + static_cast<std::size_t>(i) * stride));
    if (m_queued == m_batch) sharpenQueued();
    ++m_lineCount;
  }
  sharpenQueued();
  return 0;
}

int Tautosharp::term() {
  release();
  m_configured = 0;
  if (m_error != 0) return m_error;
  return Transform::term();
}
