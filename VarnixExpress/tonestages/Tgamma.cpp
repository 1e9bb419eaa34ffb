#include "VarnixExpress/tonestages/Tgamma.h"

#include <cmath>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/OnceInParts.h"
#include "VarnixExpress/tone/ToneMapAlloc.h"

namespace {

constexpr char kModule[] = "Tgamma";

// The dark end of every power curve is limited to this slope.
constexpr double kMaxSlope = 16.0;

std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }

}  // namespace

double SanitizeGamma(double g) { return (std::isfinite(g) && g > 0.0) ? g : 1.0; }

namespace {

// A power curve of g with a slope-limited dark end. The map may hold a curve
// it takes for the same gamma (the sRGB curve records 2.2), so the curve is
// always drawn afresh.
void powerCurve(Ttonemap& t, double g) {
  t.identity();
  t.gamma(g, kMaxSlope);
}

}  // namespace

// ---------------------------------------------------------------------------
// TapplyStandardGamma

TapplyStandardGamma::TapplyStandardGamma(cCollaborationDictionary* dict, int imageId)
    : Tlut(dict), m_alternateGamma(0), m_flareDirty(1), m_flareMap(nullptr), m_imageId(imageId) {
  WhoAmI("TapplyStdGamma");
  m_compositeMap = newFullMap();
  defaultCurve();
  m_flareMap = newFullMap();
  if (m_flareMap) m_flareMap->zero();

  CoPublish(CM_GAMMA_TONEMAP, m_imageId);
  CoPublish(CM_GAMMA, m_imageId);
  CoSubscribeAndUpdate(CM_GAMMA_18_MODE);
  CoSubscribe(CM_AUTO_EXPOSE_REQUEST, m_imageId);
  CoSubscribe(CM_DEFAULT_EXPOSURE_REQUEST, m_imageId);
  CoSubscribe(CM_DO_AUTO_EXPOSE, m_imageId);
  CoSubscribe(CM_AUTO_EXPOSE_ENABLE, m_imageId);
  CoSubscribe(CM_FLARE_LEVEL);
  CoSubscribe(CM_DEFAULT_GAMMA);
}

TapplyStandardGamma::~TapplyStandardGamma() {
  CoUnPublish(CM_GAMMA, m_imageId);
  CoUnPublish(CM_GAMMA_TONEMAP, m_imageId);
  deleteMap(m_flareMap);
  deleteMap(m_flareGammaMap);
}

double TapplyStandardGamma::encodedGamma() {
  return CoGetValue(CM_SCANNER_DISPLAY_ENCODED) != 0 ? SanitizeGamma(CoGetDouble(CM_DEFAULT_GAMMA)) : 1.0;
}

void TapplyStandardGamma::gammaCurve(double g) {
  m_flareGammaDirty = 1;
  if (!m_compositeMap) return;
  // Display-encoded data already carries the default gamma: only what the
  // asked gamma differs from it is applied.
  const double e = SanitizeGamma(g) / encodedGamma();
  if (std::fabs(e - 1.0) < 1e-6) {
    m_compositeMap->identity();
    return;
  }
  powerCurve(*m_compositeMap, e);
}

void TapplyStandardGamma::toneCurve(double g) {
  g = SanitizeGamma(g);
  if (std::fabs(g - 2.2) < 0.05 && CoGetValue(CM_SCANNER_DISPLAY_ENCODED) == 0)
    sRGBCurve();
  else
    gammaCurve(g);
}

void TapplyStandardGamma::sRGBCurve() {
  m_flareGammaDirty = 1;
  if (m_compositeMap) m_compositeMap->sRGBgamma();
}

void TapplyStandardGamma::defaultCurve() { toneCurve(CoGetDouble(CM_DEFAULT_GAMMA)); }

int TapplyStandardGamma::putGamma(double g) {
  toneCurve(g);
  return 0;
}

void TapplyStandardGamma::postGamma() {
  CoPostMessage(CM_GAMMA_TONEMAP, m_imageId);
  CoPostMessage(CM_GAMMA, m_imageId);
}

void TapplyStandardGamma::standardCurveAndPost() {
  if (m_alternateGamma)
    gammaCurve(1.8);
  else
    defaultCurve();
  postGamma();
}

CoValue TapplyStandardGamma::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_GAMMA_TONEMAP: return reinterpret_cast<CoValue>(m_compositeMap);
    case CM_GAMMA: return m_compositeMap ? DoubleToFix(m_compositeMap->getGamma() * encodedGamma()) : 0;
    default: return 0;
  }
}

CoValue TapplyStandardGamma::CoPublisherGetValue(COLLAB_MSG m, int) { return CoPublisherGetValue(m); }

void TapplyStandardGamma::CoPublisherPutValue(COLLAB_MSG m, CoValue value) {
  if (m != CM_GAMMA) return;
  const double g = SanitizeGamma(FixToDouble(low32(value)));
  if (g > 2.19 && g < 2.21 && CoGetValue(CM_SCANNER_DISPLAY_ENCODED) == 0)
    sRGBCurve();
  else
    gammaCurve(g);
}

void TapplyStandardGamma::CoPublisherPutValue(COLLAB_MSG m, CoValue value, int) { CoPublisherPutValue(m, value); }

void TapplyStandardGamma::CoReceiveMessage(COLLAB_MSG m) {
  switch (m) {
    case CM_DEFAULT_GAMMA:
      defaultCurve();
      postGamma();
      break;
    case CM_FLARE_LEVEL:
      m_flareDirty = 1;
      break;
    case CM_GAMMA_18_MODE: {
      const std::uint8_t on = CoGetValue(CM_GAMMA_18_MODE) != 0 ? 1 : 0;
      if (on != m_alternateGamma) m_alternateGamma = on;
      if (m_compositeMap) {
        const double g = m_compositeMap->getGamma();
        if (m_alternateGamma) {
          if (g == 2.2) gammaCurve(1.8);
        } else if (g == 1.8) {
          sRGBCurve();
        }
      }
      postGamma();
      break;
    }
    default:
      break;
  }
}

void TapplyStandardGamma::CoReceiveMessage(COLLAB_MSG m, int index) {
  switch (m) {
    case CM_DEFAULT_GAMMA:
    case CM_FLARE_LEVEL:
    case CM_GAMMA_18_MODE:
      // Global messages; a plain subscription also hears their indexed posts.
      CoReceiveMessage(m);
      return;
    default:
      break;
  }
  if (index != m_imageId) return;
  switch (m) {
    case CM_AUTO_EXPOSE_REQUEST:
    case CM_DEFAULT_EXPOSURE_REQUEST:
    case CM_DO_AUTO_EXPOSE:
      standardCurveAndPost();
      break;
    case CM_AUTO_EXPOSE_ENABLE:
      if (CoGetValue(CM_AUTO_EXPOSE_ENABLE, m_imageId) != 0) standardCurveAndPost();
      break;
    default:
      break;
  }
}

int TapplyStandardGamma::flareLevel() {
  // Flare is stray light in linear sensor values; display-encoded data has
  // none to take away.
  if (CoGetValue(CM_SCANNER_DISPLAY_ENCODED) != 0) return 0;
  double level = static_cast<double>(low32(CoGetValue(CM_FLARE_LEVEL)));
  if (CoGetValue(CM_NEGATIVE_RENDER) != 0) {
    const double d = CoGetDouble(CM_FLARE_DENSITY);
    level = 65535.0 * std::pow(10.0, -d) + 0.5;
    if (std::isnan(level)) level = 0.0;
  }
  if (level <= 0.0) return 0;
  if (level >= 65535.0) return 65535;
  return static_cast<int>(level);
}

void TapplyStandardGamma::makeFlareMap() {
  if (!m_flareMap) return;
  const int level = flareLevel();
  Ttonemap& t = *m_flareMap;
  const int n = t.size();
  for (int i = 0; i < n; ++i) t[i] = static_cast<unsigned short>(i >= level ? i - level : 0);
  t.entriesChanged();
  m_flareDirty = 0;
  m_flareGammaDirty = 1;
}

void TapplyStandardGamma::compensateForFlare(int lines, Tbuffer* buffer) {
  if (!fullMap(m_flareMap)) return;
  const std::size_t n = sampleCount(buffer, lines);
  if (n == 0) return;
  std::uint16_t* p = reinterpret_cast<std::uint16_t*>(buffer->data());
  const unsigned short* f = m_flareMap->map();
  for (std::size_t i = 0; i < n; ++i) p[i] = f[p[i]];
}

int TapplyStandardGamma::postInit() {
  m_lineCount = 0;
  if (m_flareDirty) makeFlareMap();
  m_flareGammaDirty = 1;
  return 0;
}

const unsigned short* TapplyStandardGamma::flareGammaTable() {
  if (!m_flareGammaMap) {
    m_flareGammaMap = newFullMap();
    if (!m_flareGammaMap) return nullptr;
    m_flareGammaDirty = 1;
  }
  if (m_flareGammaDirty || m_flareGammaFrom != m_compositeMap) {
    const unsigned short* f = m_flareMap->map();
    const unsigned short* g = m_compositeMap->map();
    unsigned short* fg = m_flareGammaMap->map();
    for (int i = 0; i < 65536; ++i) fg[i] = g[f[i]];
    m_flareGammaMap->entriesChanged();
    m_flareGammaFrom = m_compositeMap;
    m_flareGammaDirty = 0;
  }
  return m_flareGammaMap->map();
}

int TapplyStandardGamma::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines) return 0;
  // Flare is subtracted in linear space, before the gamma.
  const bool flare = m_flareMap && flareLevel() > 0;
  if (flare && buffer && m_active && !m_bypass && m_mode == 1 && fullMap(m_flareMap) && fullMap(m_compositeMap)) {
    // One pass through flare and gamma composed: the same result as the
    // flare pass followed by the gamma pass, at one lookup per sample.
    const std::size_t n = sampleCount(buffer, *lines);
    std::uint16_t* p = reinterpret_cast<std::uint16_t*>(buffer->data());
    if (const unsigned short* fg = flareGammaTable()) {
      for (std::size_t i = 0; i < n; ++i) p[i] = fg[p[i]];
    } else {
      const unsigned short* f = m_flareMap->map();
      const unsigned short* g = m_compositeMap->map();
      for (std::size_t i = 0; i < n; ++i) p[i] = g[f[p[i]]];
    }
    if (*lines > 0) m_lineCount += *lines;
    return 0;
  }
  if (flare) compensateForFlare(*lines, buffer);
  const int r = Tlut::postGetImage(lines, buffer);
  if (r != 0) return r;
  if (*lines > 0) m_lineCount += *lines;
  return 0;
}

int TapplyStandardGamma::getPixel(Tpixel& pixel) {
  const int r = Transform::getPixel(pixel);
  if (r == 0) return r;
  if (fullMap(m_flareMap) && flareLevel() > 0) {
    const unsigned short* f = m_flareMap->map();
    for (auto& s : pixel.result) s = f[s];
  }
  mapPixel(pixel);
  return r;
}

int TapplyStandardGamma::postTerm() { return 0; }

// ---------------------------------------------------------------------------
// TremoveStandardGamma

// The inverse of the sRGB curve is the same for every stage that takes the
// standard gamma off, and working it out takes a search per entry: it is
// worked out once per process, in parts the threads asking at once share,
// and copied. Its entries and bookkeeping are what inverting a map holding
// the sRGB curve leaves.
const Ttonemap* TremoveStandardGamma::sharedInverseSRGBCurve() {
  // The forward curve first, outside the lock below, so that every asker
  // can help with it.
  const Ttonemap* forward = Ttonemap::sharedSRGBMap();
  if (forward == nullptr) return nullptr;
  struct Shared {
    Ttonemap map{Ttonemap::kFullMapEntries, GAMMA_POWER};
    vxfound::OnceInParts once{Ttonemap::kSharedTableParts};
  };
  static Shared* const shared = [forward] {
    auto* s = new (std::nothrow) Shared;
    if (s != nullptr && s->map.map() == nullptr) {
      delete s;
      s = nullptr;
    }
    if (s != nullptr) {
      s->map.sRGBgamma();
      s->map.entriesChanged();
    }
    return s;  // kept for the life of the process
  }();
  if (shared == nullptr) return nullptr;
  constexpr int kStep = Ttonemap::kFullMapEntries / Ttonemap::kSharedTableParts;
  shared->once.run([forward](int part) { forward->binSearchLookups(part * kStep, kStep, shared->map.map() + part * kStep); });
  return &shared->map;
}

TremoveStandardGamma::TremoveStandardGamma(cCollaborationDictionary* dict) : Tlut(dict) {
  WhoAmI("TremoveStandardGamma");
  if (const Ttonemap* inverse = sharedInverseSRGBCurve()) {
    m_compositeMap = new (std::nothrow) Ttonemap(*inverse);
    if (m_compositeMap != nullptr && m_compositeMap->map() == nullptr) {
      deleteMap(m_compositeMap);
      m_compositeMap = nullptr;
    }
  }
}

TremoveStandardGamma::~TremoveStandardGamma() = default;

// ---------------------------------------------------------------------------
// Tgamma

Tgamma::Tgamma(cCollaborationDictionary* dict)
    : Tlut(dict), m_gamma(SanitizeGamma(CoGetDouble(CM_DEFAULT_GAMMA))), m_rebuild(1), m_sRGB(0), m_invert(0) {
  WhoAmI("Tgamma");
}

Tgamma::~Tgamma() = default;

int Tgamma::putGamma(double g) {
  g = SanitizeGamma(g);
  if (g != m_gamma) {
    m_gamma = g;
    m_rebuild = 1;
  }
  return 0;
}

void Tgamma::putSRGB(bool on) {
  const std::uint8_t v = on ? 1 : 0;
  if (v != m_sRGB) {
    m_sRGB = v;
    m_rebuild = 1;
  }
}

void Tgamma::putInvert(bool on) {
  const std::uint8_t v = on ? 1 : 0;
  if (v != m_invert) {
    m_invert = v;
    m_rebuild = 1;
  }
}

int Tgamma::preInit() {
  // A stage folded in the previous run works in software again unless this
  // run folds it too.
  Tlut::preInit();
  if (!m_compositeMap) {
    m_compositeMap = newFullMap();
    if (!m_compositeMap) return LogErrorLoc(kToneNoMemory, "Tgamma: no gamma map", kModule, __LINE__);
  }
  if (m_rebuild) {
    Ttonemap& t = *m_compositeMap;
    const double g = SanitizeGamma(m_gamma);
    if (m_sRGB) {
      t.sRGBgamma();
    } else if (g >= 1.0) {
      powerCurve(t, g);
    } else {
      powerCurve(t, 1.0 / g);
      t.inverse(t);
    }
    if (m_invert) t.inverse(t);
    m_rebuild = 0;
  }
  return 0;
}

int Tgamma::postInit() { return 0; }
