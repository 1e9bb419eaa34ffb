#include "VarnixExpress/tone/Ttonemap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "VarnixExpress/foundation/OnceInParts.h"

namespace {

// Truncation toward zero of a double into an int. Values beyond the int range
// saturate and NaN becomes 0, so a degenerate gamma (0, negative, NaN) or a
// wild coefficient can never reach an undefined conversion.
int truncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

unsigned short clampToEntry(long long v, long long hi) {
  if (v < 0) return 0;
  if (v > hi) return static_cast<unsigned short>(hi);
  return static_cast<unsigned short>(v);
}

unsigned short us(int v) { return static_cast<unsigned short>(v); }

// The unsigned-short form of the range conversion, for int arguments.
unsigned short convU(int x, int lo, int hi, int outLo, int outHi) {
  return Ttonemap::convRange(us(x), us(lo), us(hi), us(outLo), us(outHi));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and copying

Ttonemap::Ttonemap(int size, GAMMA_FORMULA formula) : m_formula(formula) {
  if (size > 0) {
    m_map = new (std::nothrow) unsigned short[static_cast<std::size_t>(size)];
    if (m_map) m_size = size;
  }
  m_identity = 0;
  if (formula == GAMMA_SRGB) {
    sRGBgamma();
  } else if (formula == GAMMA_AIO) {
    // The device curve is no gamma curve: record a gamma no caller asks for,
    // so any real gamma(g) rebuilds the map.
    m_gamma = 0.0;
    aioToneCurve();
  } else {
    m_gamma = 1.0;
    identity();
  }
}

Ttonemap::Ttonemap(int size, unsigned short* points, short count) : m_formula(GAMMA_POWER) {
  if (size > 0) {
    m_map = new (std::nothrow) unsigned short[static_cast<std::size_t>(size)];
    if (m_map) {
      m_size = size;
      std::fill(m_map, m_map + m_size, static_cast<unsigned short>(0));
    }
  }
  m_gamma = 1.0;
  m_identity = 0;
  piecewiseLinear(points, count);
}

Ttonemap::Ttonemap(const Ttonemap& other)
    : m_formula(other.m_formula),
      m_gammaValid(other.m_gammaValid),
      m_identity(other.m_identity),
      m_gamma(other.m_gamma),
      m_monotonic(other.m_monotonic),
      m_testPending(other.m_testPending) {
  if (other.m_size > 0 && other.m_map) {
    m_map = new (std::nothrow) unsigned short[static_cast<std::size_t>(other.m_size)];
    if (m_map) {
      m_size = other.m_size;
      std::memcpy(m_map, other.m_map, sizeof(unsigned short) * static_cast<std::size_t>(m_size));
    }
  }
}

Ttonemap::~Ttonemap() { delete[] m_map; }

Ttonemap& Ttonemap::operator=(const Ttonemap& src) {
  if (this == &src || m_size <= 0 || !m_map) return *this;
  const int M = m_size - 1;
  if (src.m_size == m_size) {
    std::memcpy(m_map, src.m_map, sizeof(unsigned short) * static_cast<std::size_t>(m_size));
    m_identity = src.m_identity;
    m_testPending = 1;
    m_gammaValid = 0;
    return *this;
  }
  if (src.m_size <= 0 || !src.m_map) return *this;
  const int sM = src.m_size - 1;
  if (src.m_size < m_size) {
    // Upsampling: one segment from each run of equal source entries to the
    // next different entry.
    auto X = [&](int i) { return static_cast<int>(convU(i, 0, sM, 0, M)); };
    auto Y = [&](unsigned short v) { return static_cast<int>(convU(v, 0, sM, 0, M)); };
    int i = 0;
    while (i < sM) {
      int j = i + 1;
      while (j < sM && src.m_map[j] == src.m_map[i]) ++j;
      interpolate(X(i), Y(src.m_map[i]), X(j), Y(src.m_map[j]), 1);
      i = j;
    }
    m_identity = 0;
    m_gammaValid = 0;
  } else {
    // Downsampling: every entry, the last one included, picks its source.
    for (int i = 0; i <= M; ++i) {
      const unsigned short x = convU(i, 0, M, 0, sM);
      m_map[i] = convU(src.m_map[x], 0, sM, 0, M);
    }
    m_testPending = 1;
    m_identity = 0;
    m_gammaValid = 0;
  }
  return *this;
}

void Ttonemap::copy(Ttonemap& other) {
  if (other.m_size != m_size || m_size <= 0 || !m_map || !other.m_map) return;
  if (&other != this)
    std::memcpy(m_map, other.m_map, sizeof(unsigned short) * static_cast<std::size_t>(m_size));
  m_gammaValid = 0;
  m_identity = 0;
  m_testPending = 1;
}

bool Ttonemap::operator==(const Ttonemap& other) const {
  if (m_size != other.m_size) return false;
  if (m_size <= 0) return true;
  return std::memcmp(m_map, other.m_map, sizeof(unsigned short) * static_cast<std::size_t>(m_size)) == 0;
}

bool Ttonemap::operator!=(const Ttonemap& other) const { return !(*this == other); }

void Ttonemap::entriesChanged() {
  m_gammaValid = 0;
  m_identity = 0;
  m_testPending = 1;
}

// ---------------------------------------------------------------------------
// The segment primitive

void Ttonemap::interpolate(int x0, int y0, int x1, int y1, unsigned char clampToSize) {
  if (m_size <= 0 || !m_map) return;
  const int last = m_size - 1;
  if (x0 == x1) {
    // A single point. The index is taken modulo 65536; one outside this map
    // is ignored, so a short map is never written past its end.
    const int idx = static_cast<unsigned short>(x0);
    if (idx < m_size) m_map[idx] = clampToEntry(std::min(y0, last), last);
  } else {
    long long start = x0, yStart = y0, end = x1, yEnd = y1;
    if (start > end) {
      std::swap(start, end);
      std::swap(yStart, yEnd);
    }
    const long long ceiling = clampToSize ? last : 65535;
    const long long from = std::max(start, 0LL);
    const long long to = std::min(end, static_cast<long long>(last));
    if (yStart == yEnd) {
      const unsigned short v = clampToEntry(std::min(yStart, ceiling), ceiling);
      for (long long i = from; i <= to; ++i) m_map[i] = v;
    } else {
      // Q15 slope, truncated toward zero; the accumulator is anchored at the
      // segment's own start, so a segment starting left of 0 is cut.
      const long long slope = ((yEnd - yStart) * 32768) / (end - start);
      for (long long i = from; i <= to; ++i) {
        const long long acc = yStart * 32768 + (i - start) * slope;
        m_map[i] = clampToEntry(acc >> 15, ceiling);
      }
    }
  }
  m_gammaValid = 0;
  m_identity = 0;
  m_monotonic = 0;
  m_testPending = 1;
}

// ---------------------------------------------------------------------------
// Curve makers

void Ttonemap::gamma(double g) {
  if (!m_map || m_size <= 0 || m_formula == GAMMA_SRGB) return;
  if (g >= 0.999 && g <= 1.001) {
    if (!m_identity) identity();
    m_gamma = g;
    m_gammaValid = 1;
    return;
  }
  if (m_gammaValid && std::fabs(m_gamma - g) < 0.001) return;
  m_gamma = g;

  const int N = m_size;
  const int M = N - 1;
  int k0 = static_cast<short>(truncToInt(0.018 * N));
  double a = g > 1 ? 0.041340895 * (std::exp(g - 1) - 1) : 0.0;
  if (m_formula == GAMMA_POWER || m_formula == GAMMA_POWER_FINE) {
    k0 = 0;
    a = 0.0;
  }
  if (k0 < 0 || k0 > M) k0 = 0;
  int step = N / 256;
  if (step < 1) step = 1;
  if (m_formula == GAMMA_POWER_FINE) step = 2;

  auto curve = [&](long long i) {
    const double x = M > 0 ? static_cast<double>(i) / M : 0.0;
    return truncToInt(M * ((1 + a) * std::pow(x, 1 / g) - a) + 0.5);
  };
  for (long long i = k0; i < N; i += step) {
    const int y0 = curve(i);
    const int y1 = std::min(curve(i + step), M);
    const long long end = std::min(i + step, static_cast<long long>(M));
    interpolate(static_cast<int>(i), y0, static_cast<int>(end), y1, 1);
  }
  if (m_formula == GAMMA_POWER_FINE) {
    for (int j = 0; j < 2 && j < N; ++j) {
      const double x = M > 0 ? static_cast<double>(j) / M : 0.0;
      m_map[j] = clampToEntry(truncToInt(M * std::pow(x, 1 / g) + 0.5), M);
    }
  }
  interpolate(0, 0, k0, m_map[k0], 1);
  m_gammaValid = 1;
  m_monotonic = 1;
  m_testPending = 0;
  m_identity = 0;
}

void Ttonemap::gamma(double g, double maxSlope) {
  m_formula = GAMMA_POWER;
  gamma(g);
  if (!m_map || m_size < 2) return;
  const int M = m_size - 1;
  int i = 1;
  while (i < M && static_cast<double>(m_map[i]) / i > maxSlope) ++i;
  interpolate(0, 0, i, m_map[i], 1);
}

void Ttonemap::applyGamma(double g) {
  if (m_identity) {
    gamma(g);
    return;
  }
  if (!m_map || m_size < 2 || (g >= 0.99 && g <= 1.01)) return;
  const int N = m_size;
  const int M = N - 1;
  // Samples every N / 1024 entries; maps shorter than 1024 entries are
  // sampled at every entry.
  int step = N / 1024;
  if (step < 1) step = 1;
  auto y = [&](int idx) {
    const int v = truncToInt(M * std::pow(static_cast<double>(m_map[idx]) / M, 1 / g) + 0.5);
    return std::min(std::max(v, 0), M);
  };
  int i = 0;
  int y0 = y(0);
  while (i < N) {
    const int next = i + step;
    const int end = std::min(next, M);
    const int y1 = y(end);
    // A run that starts on the last entry has no length: it keeps y0.
    const long long slope = end > i ? (static_cast<long long>(y1 - y0) * 4096) / (end - i) : 0;
    for (int k = i; k < next && k < N; ++k)
      m_map[k] = clampToEntry(y0 + ((static_cast<long long>(k - i) * slope) >> 12), M);
    i = next;
    y0 = y1;
  }
  m_gammaValid = 0;
  m_identity = 0;
  m_testPending = 0;
}

void Ttonemap::curveFromFunction(int which) { curveFromFunction(which, 0, m_size); }

void Ttonemap::curveFromFunction(int which, int first, int end) {
  if (!m_map || m_size <= 0) return;
  const int M = m_size - 1;
  for (int i = std::max(first, 0); i < std::min(end, m_size); ++i) {
    const double x = M > 0 ? static_cast<double>(i) / M : 0.0;
    double y;
    if (which == 0) {
      if (x <= 0.00304)
        y = 12.92 * x;
      else
        y = 1.055 * std::pow(x, 1 / 2.4) - 0.055;
    } else {
      if (x <= 0.007063)
        y = 6.967735 * x;
      else
        y = 1.08 * std::pow(x, 1 / 2.4) - 0.08;
    }
    if (y > 1) y = 1;
    m_map[i] = clampToEntry(truncToInt(M * y + 0.5), M);
  }
}

// The full-size sRGB curve is the same for every map and stage that asks for
// it, so its 65,536 powers are worked out once per process, in parts that
// the threads asking at once share.
const Ttonemap* Ttonemap::sharedSRGBMap() {
  struct Shared {
    Ttonemap map{kFullMapEntries, GAMMA_POWER};
    vxfound::OnceInParts once{kSharedTableParts};
  };
  static Shared* const shared = [] {
    auto* s = new (std::nothrow) Shared;
    if (s != nullptr && s->map.map() == nullptr) {
      delete s;
      s = nullptr;
    }
    if (s != nullptr) s->map.markSRGB();  // set before any entry is drawn
    return s;  // kept for the life of the process
  }();
  if (shared == nullptr) return nullptr;
  constexpr int kStep = kFullMapEntries / kSharedTableParts;
  shared->once.run([](int part) { shared->map.curveFromFunction(0, part * kStep, (part + 1) * kStep); });
  return &shared->map;
}

void Ttonemap::sRGBgamma() {
  const Ttonemap* shared = m_size == kFullMapEntries && m_map ? sharedSRGBMap() : nullptr;
  if (shared != nullptr)
    std::memcpy(m_map, shared->m_map, sizeof(unsigned short) * kFullMapEntries);
  else
    curveFromFunction(0);
  markSRGB();
}

void Ttonemap::markSRGB() {
  m_gamma = 2.2;
  m_gammaValid = 1;
  m_monotonic = 1;
  m_identity = 0;
  m_testPending = 0;
}

// The device curve fills every entry of the map, whatever its size.
void Ttonemap::aioToneCurve() {
  curveFromFunction(1);
  m_monotonic = 1;
  m_gammaValid = 1;
  m_identity = 0;
  m_testPending = 0;
}

void Ttonemap::identity() {
  if (m_size > 0 && m_map && !m_identity) {
    for (int i = 0; i < m_size; ++i) m_map[i] = static_cast<unsigned short>(i);
  }
  m_identity = 1;
  m_monotonic = 1;
  m_gammaValid = 0;
  m_testPending = 0;
}

void Ttonemap::zero() {
  if (m_size > 0 && m_map) std::fill(m_map, m_map + m_size, static_cast<unsigned short>(0));
  m_monotonic = 1;
  m_gammaValid = 0;
  m_identity = 0;
  m_testPending = 0;
}

void Ttonemap::line(int a, int b) {
  if (m_size <= 0 || !m_map) return;
  const int M = m_size - 1;
  if (a < b) interpolate(a, 0, b, M, 1);
  for (int i = 0; i <= std::min(a, M); ++i) m_map[i] = 0;
  const long long top = std::max({static_cast<long long>(b), static_cast<long long>(a) + 1, 0LL});
  for (long long i = top; i <= M; ++i) m_map[i] = static_cast<unsigned short>(M);
  m_gammaValid = 0;
  m_identity = 0;
  m_testPending = 1;
}

void Ttonemap::piecewiseLinear(unsigned short* points, short count) {
  if (m_size <= 0 || !m_map || !points || count <= 0) return;
  const int M = m_size - 1;
  const int firstX = points[0];
  for (int i = 0; i < firstX && i < m_size; ++i) m_map[i] = points[1];
  for (int k = 0; k + 1 < count; ++k)
    interpolate(points[2 * k], points[2 * k + 1], points[2 * k + 2], points[2 * k + 3], 1);
  const int lastX = points[2 * (count - 1)];
  const unsigned short lastY = points[2 * (count - 1) + 1];
  for (int i = lastX; i <= M; ++i) m_map[i] = lastY;
  m_gammaValid = 0;
  m_identity = 0;
  m_monotonic = 0;
  m_testPending = 1;
}

// ---------------------------------------------------------------------------
// Editing

void Ttonemap::stretch(int inLo, int inHi, int outLo, int outHi) {
  if (m_size <= 0 || !m_map) return;
  // The whole range of entries onto itself moves no entry: each comes back
  // within far less than the rounding's half of itself.
  const bool changesNothing = inLo == 0 && outLo == 0 && inHi == 65535 && outHi == 65535;
  for (int i = 0; i < m_size && !changesNothing; ++i)
    m_map[i] = clampToEntry(convRange(static_cast<int>(m_map[i]), inLo, inHi, outLo, outHi), 65535);
  m_gammaValid = 0;
  m_identity = 0;
  m_testPending = 1;
}

Ttonemap& Ttonemap::operator*=(const double& k) {
  if (m_size <= 0 || !m_map) return *this;
  const int M = m_size - 1;
  // A gain of 1 keeps every entry that is a valid index; only larger ones
  // (in a map shorter than the values it holds) are clamped.
  if (k == 1.0) {
    for (int i = 0; i < m_size; ++i)
      if (m_map[i] > M) m_map[i] = clampToEntry(m_map[i], M);
  } else {
    for (int i = 0; i < m_size; ++i) m_map[i] = clampToEntry(truncToInt(m_map[i] * k + 0.5), M);
  }
  m_identity = 0;
  m_gammaValid = 0;
  m_testPending = 1;
  return *this;
}

void Ttonemap::signedMult(const double& k) {
  if (m_size <= 0 || !m_map) return;
  bool changed = false;
  for (int i = 0; i < m_size; ++i) {
    const unsigned short v = clampToEntry(truncToInt(m_map[i] * k + 0.5), 65535);
    if (v != m_map[i]) changed = true;
    m_map[i] = v;
  }
  if (changed) {
    m_identity = 0;
    m_gammaValid = 0;
  }
  m_testPending = 1;
}

Ttonemap& Ttonemap::operator*=(const Ttonemap& other) {
  if (m_identity) {
    *this = other;
    return *this;
  }
  if (other.m_identity) return *this;
  if (other.m_size == m_size && m_size > 0 && m_map && other.m_map) {
    std::unique_ptr<unsigned short[]> t(new (std::nothrow) unsigned short[static_cast<std::size_t>(m_size)]);
    if (t) {
      std::memcpy(t.get(), m_map, sizeof(unsigned short) * static_cast<std::size_t>(m_size));
      const int M = m_size - 1;
      // A map composed with itself reads the other side from the copy too.
      const unsigned short* o = (&other == this) ? t.get() : other.m_map;
      bool changed = false;
      for (int i = 0; i < m_size; ++i) {
        // Entries beyond the other map's range read its last entry.
        const unsigned short v = o[std::min(static_cast<int>(t[i]), M)];
        if (v != m_map[i]) changed = true;
        m_map[i] = v;
      }
      if (changed) m_identity = 0;
      m_testPending = 1;
    }
  }
  m_gammaValid = 0;
  return *this;
}

void Ttonemap::weightedAverage(const Ttonemap& a, const Ttonemap& b, double w) {
  if (m_size <= 0 || !m_map || !a.m_map || !b.m_map) return;
  if (!(w >= 0 && w <= 1)) w = 0;
  const int n = std::min({m_size, a.m_size, b.m_size});
  for (int i = 0; i < n; ++i) {
    const double y = w * (static_cast<int>(a.m_map[i]) - static_cast<int>(b.m_map[i])) + b.m_map[i] + 0.5;
    m_map[i] = clampToEntry(truncToInt(y), 65535);
  }
  m_gammaValid = 0;
  m_identity = 0;
  m_testPending = 1;
}

void Ttonemap::smooth(short n) {
  if (n <= 0 || m_size < 2 || !m_map) return;
  const int M = m_size - 1;
  const int step = (m_size + 1) / n;
  if (step < 1) return;
  int i = 0;
  int y0 = m_map[0];
  while (i < M) {
    const int end = std::min(i + step, M);
    const int y1 = m_map[end];  // the kept entry, read before this segment ends on it
    interpolate(i, y0, end, y1, 1);
    i = end;
    y0 = y1;
  }
}

void Ttonemap::scannerPolarity() {
  if (m_size <= 0 || !m_map) return;
  std::reverse(m_map, m_map + m_size);
  for (int i = 0; i < m_size; ++i) {
    if (m_map[i] != static_cast<unsigned short>(i)) {
      m_identity = 0;
      break;
    }
  }
  m_gammaValid = 0;
  m_testPending = 1;
}

// ---------------------------------------------------------------------------
// Lookups

void Ttonemap::testMonotonic() {
  m_monotonic = 1;
  if (m_size > 1 && m_map) {
    const int M = m_size - 1;
    if (m_map[0] < m_map[M]) {
      for (int i = 0; i < M; ++i)
        if (m_map[i + 1] < m_map[i]) {
          m_monotonic = 0;
          break;
        }
    } else {
      for (int i = 0; i < M; ++i)
        if (m_map[i] < m_map[i + 1]) {
          m_monotonic = 0;
          break;
        }
    }
  }
  m_testPending = 0;
}

unsigned short Ttonemap::binSearchLookup(unsigned short x) const {
  if (m_size <= 0 || !m_map) return 0;
  const int N = m_size;
  const int M = N - 1;
  const bool rising = m_map[0] < m_map[M];
  int step = N / 2;
  int i = std::max(step - 1, 0);
  while (step != 0) {
    if (m_map[i] == x) break;
    const bool up = rising ? m_map[i] < x : m_map[i] > x;
    i = up ? std::min(i + step, M) : std::max(i - step, 0);
    step /= 2;
  }
  if (rising) {
    if (m_map[i] >= x) return us(i);
    return us(i < N - 2 ? i + 1 : i);
  }
  if (m_map[i] >= x) return us(i);
  return us(i > 0 ? i - 1 : 0);
}

void Ttonemap::binSearchLookups(int first, int count, unsigned short* out) const {
  if (m_size <= 0 || !m_map) {
    for (int k = 0; k < count; ++k) out[k] = 0;
    return;
  }
  const int N = m_size;
  const int M = N - 1;
  const bool rising = m_map[0] < m_map[M];
  constexpr int kLanes = 8;
  for (int base = 0; base < count; base += kLanes) {
    const int lanes = std::min(kLanes, count - base);
    int at[kLanes];
    bool found[kLanes];
    unsigned short x[kLanes];
    for (int k = 0; k < kLanes; ++k) {
      // Spare lanes repeat the last search and are not stored.
      x[k] = us(first + base + std::min(k, lanes - 1));
      at[k] = std::max(N / 2 - 1, 0);
      found[k] = false;
    }
    // Every search takes the same steps; one that meets its value stops
    // where it is, as the single search breaks off there.
    for (int step = N / 2; step != 0; step /= 2)
      for (int k = 0; k < kLanes; ++k) {
        const unsigned short v = m_map[at[k]];
        const bool hit = !found[k] && v == x[k];
        const bool move = !found[k] && !hit;
        found[k] = found[k] || hit;
        const bool up = rising ? v < x[k] : v > x[k];
        const int next = up ? std::min(at[k] + step, M) : std::max(at[k] - step, 0);
        at[k] = move ? next : at[k];
      }
    for (int k = 0; k < lanes; ++k) {
      const int i = at[k];
      if (m_map[i] >= x[k]) {
        out[base + k] = us(i);
      } else if (rising) {
        out[base + k] = us(i < N - 2 ? i + 1 : i);
      } else {
        out[base + k] = us(i > 0 ? i - 1 : 0);
      }
    }
  }
}

void Ttonemap::invertInto(unsigned short* out) {
  if (m_testPending) testMonotonic();
  // A monotonic map is searched, entries of the same size as it (out holds
  // m_size of them: x runs over every entry index, which fits 16 bits).
  if (m_monotonic && m_size > 0 && m_size <= 65536 && m_map) {
    binSearchLookups(0, m_size, out);
    return;
  }
  for (int i = 0; i < m_size; ++i) out[i] = inverse(us(i));
}

unsigned short Ttonemap::inverse(unsigned short x) {
  if (m_size <= 0 || !m_map) return 0;
  if (m_testPending) testMonotonic();
  if (m_monotonic) return binSearchLookup(x);
  const int M = m_size - 1;
  const bool rising = m_map[0] < m_map[M];
  for (int i = 0; i < m_size; ++i) {
    if (rising ? x <= m_map[i] : m_map[i] <= x) return us(i);
  }
  return us(M);
}

namespace {

// The last few full maps inverted and their inverses. The same curves are
// inverted again and again (every pipe takes the same standard curves off
// its samples), and an inversion searches the map for every entry while a
// comparison of the maps is one pass.
class InverseMemo {
 public:
  // Copies the inverse of `map` (entries and monotonic mark) into `out`
  // when it is held; false otherwise.
  bool find(const unsigned short* map, bool monotonic, int size, unsigned short* out) {
    std::lock_guard<std::mutex> g(m_lock);
    for (Entry& e : m_entries)
      if (e.size == size && e.monotonic == monotonic && std::memcmp(e.map.get(), map, bytes(size)) == 0) {
        std::memcpy(out, e.inverse.get(), bytes(size));
        e.used = ++m_clock;
        return true;
      }
    return false;
  }
  // Keeps a map and its inverse in place of the one used longest ago; a
  // copy that cannot be had is not kept.
  void keep(const unsigned short* map, bool monotonic, int size, const unsigned short* inverse) {
    std::unique_ptr<unsigned short[]> a(new (std::nothrow) unsigned short[static_cast<std::size_t>(size)]);
    std::unique_ptr<unsigned short[]> b(new (std::nothrow) unsigned short[static_cast<std::size_t>(size)]);
    if (!a || !b) return;
    std::memcpy(a.get(), map, bytes(size));
    std::memcpy(b.get(), inverse, bytes(size));
    std::lock_guard<std::mutex> g(m_lock);
    Entry* slot = &m_entries[0];
    for (Entry& e : m_entries)
      if (e.used < slot->used) slot = &e;
    *slot = Entry{size, monotonic, std::move(a), std::move(b), ++m_clock};
  }

 private:
  static std::size_t bytes(int size) { return static_cast<std::size_t>(size) * sizeof(unsigned short); }
  struct Entry {
    int size = 0;
    bool monotonic = false;
    std::unique_ptr<unsigned short[]> map, inverse;
    unsigned long used = 0;
  };
  std::mutex m_lock;
  Entry m_entries[4];
  unsigned long m_clock = 0;
};

InverseMemo& inverseMemo() {
  static InverseMemo* const memo = new InverseMemo;  // kept for the life of the process
  return *memo;
}

}  // namespace

bool Ttonemap::fullMapIsIdentity(const unsigned short* entries) {
  static const std::vector<unsigned short> identity = [] {
    std::vector<unsigned short> v(kFullMapEntries);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<unsigned short>(i);
    return v;
  }();
  return std::memcmp(entries, identity.data(), identity.size() * sizeof(unsigned short)) == 0;
}

void Ttonemap::inverse(Ttonemap& other) {
  if (other.m_size != m_size || m_size <= 0 || !m_map || !other.m_map) return;
  if (other.m_testPending) other.testMonotonic();
  // Only full maps are worth keeping; small ones are quicker inverted.
  const bool memo = m_size == 65536;
  const bool monotonic = other.m_monotonic != 0;
  if (memo && monotonic && fullMapIsIdentity(other.m_map)) {
    // Every value is found at its own index: the inverse is the identity
    // too, with no search (in place, the entries are already that).
    if (&other != this) std::memcpy(m_map, other.m_map, sizeof(unsigned short) * 65536);
  } else if (memo && inverseMemo().find(other.m_map, monotonic, m_size, m_map)) {
    // The same entries as inverting gives.
  } else if (&other == this) {
    Ttonemap t(*this);
    if (t.m_size != m_size) return;  // no room for the working copy
    t.invertInto(m_map);
    if (memo) inverseMemo().keep(t.m_map, monotonic, m_size, m_map);
  } else {
    other.invertInto(m_map);
    if (memo) inverseMemo().keep(other.m_map, monotonic, m_size, m_map);
  }
  m_gammaValid = 0;
  m_identity = 0;
  m_testPending = 1;
}

// ---------------------------------------------------------------------------
// Conversions

unsigned short Ttonemap::convRange(unsigned short x, unsigned short lo, unsigned short hi,
                                   unsigned short outLo, unsigned short outHi) {
  if (lo == hi) return outHi;
  double y = (static_cast<double>(x) - lo) / (static_cast<double>(hi) - lo) *
                 (static_cast<double>(outHi) - outLo) +
             outLo;
  if (lo < hi) {
    if (x < lo) y = outLo;
    if (x > hi) y = outHi;
  } else {
    if (x < hi) y = outHi;
    if (x > lo) y = outLo;
  }
  return static_cast<unsigned short>(truncToInt(y + 0.499) & 0xFFFF);
}

int Ttonemap::convRange(int x, int lo, int hi, int outLo, int outHi) {
  if (lo == hi) return outHi;
  double y = (static_cast<double>(x) - lo) / (static_cast<double>(hi) - lo) *
                 (static_cast<double>(outHi) - outLo) +
             outLo;
  if (lo < hi) {
    if (x < lo) y = outLo;
    if (x > hi) y = outHi;
  } else {
    if (x < hi) y = outHi;
    if (x > lo) y = outLo;
  }
  return y >= 0 ? truncToInt(y + 0.499) : truncToInt(y - 0.499);
}

double Ttonemap::convRange(double x, double lo, double hi, double outLo, double outHi) {
  if (lo == hi) return outHi;
  double y = (x - lo) / (hi - lo) * (outHi - outLo) + outLo;
  if (lo < hi) {
    if (x < lo) y = outLo;
    if (x > hi) y = outHi;
  } else {
    if (x < hi) y = outHi;
    if (x > lo) y = outLo;
  }
  return y;
}

int Ttonemap::piecewiseLinear(double t, int a, int b) { return truncToInt(a * t + b + 0.5); }

int Ttonemap::straightenDarkCurve(int v, int fallback) {
  double f;
  if (v < 1133)
    f = 4.424 * v;
  else if (v < 2367)
    f = 4.0406 * v + 434;
  else if (v < 3768)
    f = 3.5726 * v + 1542;
  else if (v < 5452)
    f = 2.968 * v + 3821;
  else if (v <= 7490)
    f = 2.158 * v + 8237;
  else
    return fallback;
  return truncToInt(f + 0.5);
}

void Ttonemap::scannerFormat8(unsigned char* out) const {
  if (!out || m_size <= 0 || !m_map) return;
  const unsigned short M = us(m_size - 1);
  for (int i = 0; i < 256; ++i) {
    const unsigned short k = convU(i, 0, 255, 0, M);
    const unsigned short v = convU(m_map[k], 0, M, 0, 255);
    out[255 - i] = static_cast<unsigned char>(v);
  }
}

void Ttonemap::scannerFormat10(unsigned char* out) const {
  if (!out || m_size <= 0 || !m_map) return;
  const unsigned short M = us(m_size - 1);
  for (int i = 0; i < 1024; ++i) {
    const unsigned short k = convU(i, 0, 1023, 0, M);
    const unsigned short v = convU(m_map[k], 0, M, 0, 255);
    out[1023 - i] = static_cast<unsigned char>(v);
  }
}
