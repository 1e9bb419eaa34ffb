#include "VarnixExpress/correct/TselDarkProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "VarnixExpress/foundation/OnceInParts.h"
#include "VarnixExpress/transform/PixelRecords.h"

namespace {
constexpr double kInv65535 = 1.5259021896696422e-05;  // 1 / 65535

// Entries first .. end - 1 of the curve of flare density D and knee radius
// R, entry by entry.
void DrawDarkCurve(double D, double R, unsigned short* map, int first, int end) {
  const double k0 = D - R + 0.707 * R;
  const double k1 = D - R + 1.414 * R;
  if (first <= 0) map[0] = 0;
  for (int v = std::max(first, 1); v < std::min(end, 65536); ++v) {
    const double d = -std::log10(v * kInv65535);
    double dd;
    if (d < k0) dd = d;
    else if (d >= k1) dd = D;
    else dd = D - R + std::sqrt(std::max(0.0, R * R - (d - k1) * (d - k1)));
    const double s = std::pow(10.0, -dd) / kInv65535 + 0.5;
    // A curve above full scale (a negative flare density) is held at 65535.
    map[v] = static_cast<unsigned short>(s >= 65535.0 ? 65535.0 : (s > 0.0 ? s : 0.0));
  }
}

void DrawDarkCurve(double D, double R, unsigned short* map) { DrawDarkCurve(D, R, map, 0, 65536); }

// What a new stage starts with, before the device's settings reach it.
constexpr double kDefaultFlareDensity = 0.0;
constexpr double kDefaultKneeRadius = 2.0;

// Compared bit for bit: a NaN setting, or -0.0 for 0.0, is another setting.
bool sameSetting(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const unsigned short* sharedDefaultCurve();

// Every pipe makes this stage and draws its curve, mostly for the same two
// settings: the starting ones, whose curve is drawn once per process, and the
// device's, whose last curve drawn is kept and copied while they stay.
void DarkCurve(double D, double R, unsigned short* map) {
  if (sameSetting(D, kDefaultFlareDensity) && sameSetting(R, kDefaultKneeRadius)) {
    if (const unsigned short* shared = sharedDefaultCurve()) {
      std::memcpy(map, shared, 65536 * sizeof(unsigned short));
      return;
    }
  }
  static std::mutex guard;
  static double lastD = 0.0, lastR = 0.0;
  static std::unique_ptr<unsigned short[]> last;  // kept for the life of the process
  std::lock_guard<std::mutex> lock(guard);
  const bool same = last && sameSetting(D, lastD) && sameSetting(R, lastR);
  if (!same) {
    if (!last) last.reset(new (std::nothrow) unsigned short[65536]);
    if (!last) {
      DrawDarkCurve(D, R, map);
      return;
    }
    DrawDarkCurve(D, R, last.get());
    lastD = D;
    lastR = R;
  }
  std::memcpy(map, last.get(), 65536 * sizeof(unsigned short));
}

// The curve of the starting settings, drawn once per process, in parts the
// threads asking at once share, and only read afterwards; null when its
// memory cannot be had.
const unsigned short* sharedDefaultCurve() {
  struct Shared {
    unsigned short map[65536];
    vxfound::OnceInParts once{Ttonemap::kSharedTableParts};
  };
  static Shared* const shared = new (std::nothrow) Shared;  // kept for the life of the process
  if (shared == nullptr) return nullptr;
  constexpr int kStep = 65536 / Ttonemap::kSharedTableParts;
  shared->once.run([](int part) {
    DrawDarkCurve(kDefaultFlareDensity, kDefaultKneeRadius, shared->map, part * kStep, (part + 1) * kStep);
  });
  return shared->map;
}

}  // namespace

const unsigned short* TselDarkProcessing::sharedStartingCurve() { return sharedDefaultCurve(); }

void TselDarkProcessing::drawCurve(double D, double R, unsigned short* map) { DrawDarkCurve(D, R, map); }

TselDarkProcessing::TselDarkProcessing(cCollaborationDictionary* dict)
    : TransformSW(dict),
      m_linesProcessed(0),
      m_flareDensity(kDefaultFlareDensity),
      m_kneeRadius(kDefaultKneeRadius),
      m_map(nullptr),
      m_curve(65536, GAMMA_POWER) {
  WhoAmI("TselDarkProcessing");
  m_active = 1;
  m_bypass = 0;
  m_map = &m_curve;
  m_map->identity();
  makeMap();
}

TselDarkProcessing::~TselDarkProcessing() = default;

int TselDarkProcessing::setDefaults(IM_PIPELINE_TASK) {
  m_flareDensity = CoGetDouble(CM_FLARE_DENSITY);
  m_kneeRadius = CoGetDouble(CM_DARK_KNEE_RADIUS);
  return 0;
}

int TselDarkProcessing::postInit() {
  m_linesProcessed = 0;
  const int type = m_inMap.m_type;
  if (m_inMap.m_format == 2 && type != 22 && type != 24 && CoGetValue(CM_DARK_VALUES_FIX_ENABLE) != 0) {
    m_bypass = 0;
    makeMap();
  } else {
    m_bypass = 1;
  }
  return 0;
}

void TselDarkProcessing::makeMap() {
  if (!m_map) return;
  unsigned short* map = m_map->map();
  DarkCurve(m_flareDensity, m_kneeRadius, map);
  bool changed = false;
  for (int v = 1; v < 65536 && !changed; ++v) changed = map[v] != v;
  if (changed) m_map->entriesChanged();
  else m_map->setIdentity(true);
}

void TselDarkProcessing::applyMap(Tbuffer* block, int lines) {
  if (!block || !block->data() || !m_map) return;
  const unsigned short* map = m_map->map();
  const int rowBytes = std::min(m_inMap.m_bytesPerRow, block->bytesPerRow());
  const int samples = rowBytes / 2;
  for (int i = 0; i < lines; ++i) {
    unsigned short* s = reinterpret_cast<unsigned short*>(block->data() + static_cast<std::size_t>(i) * block->bytesPerRow());
    for (int k = 0; k < samples; ++k) s[k] = map[s[k]];
  }
}

int TselDarkProcessing::postGetImage(int* lines, Tbuffer* block) {
  if (!lines) return 0;
  if (*lines < 0) *lines = 0;
  const int room = m_inMap.m_height - m_linesProcessed;
  if (*lines > room) *lines = room > 0 ? room : 0;
  if (block && m_active && !m_bypass) applyMap(block, std::min(*lines, block->lines()));
  m_linesProcessed += *lines;
  return 0;
}

int TselDarkProcessing::postTerm() { return 0; }

int TselDarkProcessing::getPixel(Tpixel& pixel) {
  const int r = Transform::getPixel(pixel);
  if (r != 0 && m_active && !m_bypass && m_map) {
    const unsigned short* map = m_map->map();
    for (std::uint16_t& v : pixel.result) v = map[v];
  }
  return r;
}
