/*
 * Estimates noise per pixel from a stream of 16-bit lines. After init, each PutImageLine compares
 * the new line with the stored image lines, writes one line of distances into a second ring and
 * updates the column sums; GetNoise averages those sums sideways on demand. The column sums always
 * equal the total of the first m_windowHeight lines of the distance ring, and the order of steps
 * in PutImageLine keeps that true. The square-root table is shared by all instances and is filled
 * before any distance is computed.
 */
#include "VarnixExpress/spatial/NoiseEst.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModule[] = "NoiseEst";
// The last valid index of SqrtTable; larger energies are cut to it before the lookup.
constexpr std::uint64_t kEnergyLimit = 196607;

// Energy of three second differences: the squared deviations from their
// mean (signed, truncated), shifted down by 14. Squares of strong edges pass
// 32 bits, so the sum is kept in 64 bits before the shift.
std::uint64_t energy(std::int32_t a, std::int32_t b, std::int32_t c) {
  // Second differences 300, 0 and 0 have the mean 100, so the squares add up to 40000 + 10000 +
  // 10000 = 60000, and the shift leaves 3.
  const std::int32_t m = (a + b + c) / 3;
  const std::int64_t da = a - m, db = b - m, dc = c - m;
  return static_cast<std::uint64_t>(da * da + db * db + dc * dc) >> 14;
}

template <typename T>
T* allocCleared(std::size_t n) {
  T* p = new (std::nothrow) T[n];
  // Cleared pointer arrays let term() run delete[] over a ring that was only partly allocated.
  if (p) std::fill(p, p + n, T{});
  return p;
}

}  // namespace

unsigned short NoiseEst::SqrtTable[NoiseEst::kSqrtTableSize];
std::atomic<bool> NoiseEst::SqrtTableInitialized{false};

// Filled once per process by its first caller; a caller meanwhile waits for
// it, and the table is only read afterwards.
void NoiseEst::SqrtTableInitialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    SqrtTable[0] = 0;
    // Undoes the shift in energy() and divides by three, which gives a root mean square deviation:
    // entry 3 is 128. The last entry is 32767, so all of them fit 16 bits.
    for (int i = 1; i < kSqrtTableSize; ++i)
      SqrtTable[i] = static_cast<unsigned short>(std::sqrt(static_cast<double>(i) * 16384.0 / 3.0));
    SqrtTableInitialized.store(true);
  });
}

NoiseEst::NoiseEst()
    : m_linesPut(0),
      m_samplesPerPixel(0),
      m_width(0),
      m_height(0),
      m_windowWidth(0),
      m_windowHeight(0),
      m_ringLength(0),
      m_step(0),
      m_noise(nullptr),
      m_imageRing(nullptr),
      m_distanceRing(nullptr),
      m_columnSums(nullptr),
      m_ready(false) {}

NoiseEst::~NoiseEst() { term(); }

void NoiseEst::term() {
  if (m_imageRing) {
    // The loops take the ring sizes from m_step and m_ringLength, so these may be reset only after
    // the deletes.
    for (int i = 0; i < 2 * m_step; ++i) delete[] m_imageRing[i];
    delete[] m_imageRing;
  }
  if (m_distanceRing) {
    for (int i = 0; i < m_ringLength; ++i) delete[] m_distanceRing[i];
    delete[] m_distanceRing;
  }
  delete[] m_noise;
  delete[] m_columnSums;
  m_imageRing = nullptr;
  m_distanceRing = nullptr;
  m_noise = nullptr;
  m_columnSums = nullptr;
  m_linesPut = 0;
  m_samplesPerPixel = 0;
  m_width = 0;
  m_height = 0;
  m_windowWidth = 0;
  m_windowHeight = 0;
  m_ringLength = 0;
  m_step = 0;
  m_ready = false;
}

int NoiseEst::init(int width, int height, int samplesPerPixel, int windowWidth, int windowHeight, int lag, int step) {
  term();
  SqrtTableInitialize();
  if (width < 1 || samplesPerPixel < 1 || windowWidth < 0 || windowHeight < 1 || step < 1 || lag < step)
    return LogErrorLoc(22, "", kModule, 97);
  int half = windowHeight / 2;
  // With height 9, lag 4 and step 1, half is 4 and 4 + 1 exceeds 4, so the height becomes 7 and
  // half becomes 3.
  if (half + step > lag) {
    // Shrink the window so that it needs no line not yet seen.
    windowHeight = 2 * (lag - step) + 1;
    half = lag - step;
  }
  // The newest distance line belongs to the image line `step` behind the newest one, so a longer
  // lag needs extra lines that wait before entering the window. Height 5, lag 6 and step 1 give 5
  // + (6 - 2 - 1) = 8; the window centre, index 2, is then 5 older than index 7, which makes 6
  // lines in all.
  const int ring = windowHeight + (lag - half - step);

  const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(samplesPerPixel);
  bool ok = true;
  m_noise = allocCleared<unsigned short>(static_cast<std::size_t>(width));
  m_imageRing = allocCleared<unsigned short*>(static_cast<std::size_t>(2 * step));
  if (m_imageRing) {
    m_step = step;  // term() frees what the ring holds
    for (int i = 0; i < 2 * step && ok; ++i) ok = (m_imageRing[i] = allocCleared<unsigned short>(samples)) != nullptr;
  }
  m_distanceRing = allocCleared<unsigned short*>(static_cast<std::size_t>(ring));
  if (m_distanceRing) {
    m_ringLength = ring;
    for (int i = 0; i < ring && ok; ++i)
      ok = (m_distanceRing[i] = allocCleared<unsigned short>(static_cast<std::size_t>(width))) != nullptr;
  }
  m_columnSums = allocCleared<std::uint32_t>(static_cast<std::size_t>(width));
  if (!ok || !m_noise || !m_imageRing || !m_distanceRing || !m_columnSums) {
    term();
    return LogErrorLoc(2, "", kModule, 124);
  }
  m_width = width;
  m_height = height;
  m_samplesPerPixel = samplesPerPixel;
  m_windowWidth = windowWidth;
  m_windowHeight = windowHeight;
  m_ready = true;
  return 0;
}

unsigned int NoiseEst::graydist(const unsigned short* t, const unsigned short* c, const unsigned short* b,
                                int x) const {
  const int o = m_step * m_samplesPerPixel;
  auto vert = [&](int k) { return std::int32_t(t[k]) + std::int32_t(b[k]) - 2 * std::int32_t(c[k]); };
  auto horz = [&](const unsigned short* l) {
    return std::int32_t(l[x - o]) + std::int32_t(l[x + o]) - 2 * std::int32_t(l[x]);
  };
  // Along a straight vertical edge the three lines are equal, so v is 0 and the edge adds no
  // noise. Capping v alone is enough, since the smaller of v and h is the index.
  const std::uint64_t v = std::min(energy(vert(x - o), vert(x), vert(x + o)), kEnergyLimit);
  const std::uint64_t h = energy(horz(t), horz(c), horz(b));
  return SqrtTable[std::min(v, h)];
}

unsigned int NoiseEst::ccadist(const unsigned short* t, const unsigned short* c, const unsigned short* b,
                               int x) const {
  const int o = m_step * m_samplesPerPixel;
  std::int32_t hd[3], dd[3], vd[3], ad[3];
  // The three values compared are the channels of one pixel, so a change that is equal in all
  // channels, such as 50, 50, 50, has zero energy in that direction.
  for (int k = 0; k < 3; ++k) {
    const std::int32_t centre2 = 2 * std::int32_t(c[x + k]);
    hd[k] = std::int32_t(c[x - o + k]) + std::int32_t(c[x + o + k]) - centre2;
    dd[k] = std::int32_t(t[x - o + k]) + std::int32_t(b[x + o + k]) - centre2;
    vd[k] = std::int32_t(t[x + k]) + std::int32_t(b[x + k]) - centre2;
    ad[k] = std::int32_t(t[x + o + k]) + std::int32_t(b[x - o + k]) - centre2;
  }
  std::uint64_t e = std::min(energy(hd[0], hd[1], hd[2]), kEnergyLimit);
  e = std::min(e, energy(dd[0], dd[1], dd[2]));
  e = std::min(e, energy(vd[0], vd[1], vd[2]));
  e = std::min(e, energy(ad[0], ad[1], ad[2]));
  return SqrtTable[e];
}

void NoiseEst::ScrollImgLines(unsigned short* line) {
  const int n = 2 * m_step;
  unsigned short* oldest = m_imageRing[0];
  for (int i = 0; i + 1 < n; ++i) m_imageRing[i] = m_imageRing[i + 1];
  m_imageRing[n - 1] = oldest;
  // Overwrites what was the top line, so PutImageLine calls this only after the distances are
  // computed.
  std::memcpy(oldest, line, static_cast<std::size_t>(m_width) * m_samplesPerPixel * sizeof(unsigned short));
}

void NoiseEst::ScrollNoiseLines() {
  unsigned short* oldest = m_distanceRing[0];
  for (int i = 0; i + 1 < m_ringLength; ++i) m_distanceRing[i] = m_distanceRing[i + 1];
  m_distanceRing[m_ringLength - 1] = oldest;
}

void NoiseEst::PutImageLine(unsigned short* line) {
  if (!m_ready || !line) return;
  const std::size_t bytes = static_cast<std::size_t>(m_width) * m_samplesPerPixel * sizeof(unsigned short);
  // The first 2 * step lines only fill the ring, because a distance needs lines above and below
  // its centre.
  if (m_linesPut < 2 * m_step) {
    std::memcpy(m_imageRing[m_linesPut], line, bytes);
    ++m_linesPut;
    return;
  }
  const unsigned short* oldest = m_distanceRing[0];
  // The oldest line leaves the sums before the scroll hands its buffer to the newest line. Until
  // the ring has filled up, it holds zeros and nothing changes.
  for (int x = 0; x < m_width; ++x) m_columnSums[x] -= oldest[x];
  ScrollNoiseLines();
  unsigned short* newest = m_distanceRing[m_ringLength - 1];
  const unsigned short* top = m_imageRing[0];
  const unsigned short* centre = m_imageRing[m_step];
  const bool colour = m_samplesPerPixel >= 3;
  // The margin of m_step keeps the left and right neighbours inside the line. Columns in the
  // margin are never written and stay zero from the allocation.
  for (int x = m_step; x <= m_width - m_step - 1; ++x) {
    const int s = x * m_samplesPerPixel;
    newest[x] = static_cast<unsigned short>(colour ? ccadist(top, centre, line, s) : graydist(top, centre, line, s));
  }
  // When the ring is no longer than the window, this is the newest line itself, so it must be
  // computed before it is added.
  const unsigned short* entering = m_distanceRing[m_windowHeight - 1];
  for (int x = 0; x < m_width; ++x) m_columnSums[x] += entering[x];
  ScrollImgLines(line);
  ++m_linesPut;
}

unsigned short* NoiseEst::GetNoise() {
  if (!m_ready) return nullptr;
  const int w = m_windowWidth / 2;
  // Running sum over the columns max(0, x - w) .. min(width - 1, x + w).
  std::int64_t sum = 0;
  int lo = 0, hi = -1;
  for (int x = 0; x < m_width; ++x) {
    const int wantLo = std::max(0, x - w);
    const int wantHi = std::min(m_width - 1, x + w);
    while (hi < wantHi) sum += m_columnSums[++hi];
    while (lo < wantLo) sum -= m_columnSums[lo++];
    // The divisor shrinks at the sides: with window width 5 and height 7, x = 0 covers columns 0
    // to 2 and divides by 21. The height is not reduced for the first lines, whose absent
    // distances count as zero.
    const std::int64_t count = static_cast<std::int64_t>(wantHi - wantLo + 1) * m_windowHeight;
    m_noise[x] = static_cast<unsigned short>(sum / count);
  }
  return m_noise;
}
