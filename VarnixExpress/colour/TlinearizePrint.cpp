/*
 * Keeps a black level, a gamma and a gain for red, green, blue and grey and turns them into four
 * 16-bit lookup maps. Messages only store the coefficients and mark the maps dirty; preInit
 * allocates missing maps and rebuilds dirty ones, and postInit then decides between running and
 * bypass. buildTables chooses one of three recipes, two of which can end by straightening the dark
 * part of the curve.
 */
#include "VarnixExpress/colour/TlinearizePrint.h"

#include <algorithm>
#include <cmath>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModule[] = "TlinearizePrint";

std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }

// A double truncated toward zero into the int range (NaN gives 0).
long long truncLL(double v) {
  // Has to come first: NaN fails both comparisons below and would reach the cast, whose result is
  // undefined for it.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647LL - 1;
  return static_cast<long long>(v);
}

// The stretch start is held as a signed 16-bit number: black levels are
// below 128 in 8-bit units, larger ones wrap as they always have.
int asInt16(long long v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// Entry of a full map at any index, the index held inside the map.
int entryAt(const Ttonemap& t, long long i) {
  if (i < 0) i = 0;
  if (i > t.size() - 1) i = t.size() - 1;
  return t[static_cast<int>(i)];
}

// Holds a 64-bit position in the int range the map primitives take.
int toInt(long long v) {
  if (v > 2147483647LL) return 2147483647;
  if (v < -2147483647LL - 1) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace

const COLLAB_MSG TlinearizePrint::kMapMessages[4] = {CM_PRINT_LINEARIZE_RED_MAP, CM_PRINT_LINEARIZE_GREEN_MAP,
                                                     CM_PRINT_LINEARIZE_BLUE_MAP, CM_PRINT_LINEARIZE_GRAY_MAP};

TlinearizePrint::TlinearizePrint(cCollaborationDictionary* dict)
    : Tlut(dict),
      m_gamma{1.0, 1.0, 1.0},
      m_black{0.0, 0.0, 0.0},
      m_gain{1.0, 1.0, 1.0},
      m_grayBlack(0.0),
      m_grayGain(1.0),
      m_grayGamma(1.0),
      m_darkCentre(0),
      m_darkWidth(0),
      m_dirty(1),
      m_composedGamma(0),
      m_darkValuesFix(0),
      m_mapOwner(0) {
  WhoAmI("TlinearizePrint");
  m_mode = 3;
  // The red map's message stands for all four, because an owner publishes and withdraws them
  // together.
  if (CoIsPublished(CM_PRINT_LINEARIZE_RED_MAP)) {
    // Another instance owns the shared maps; their notices mean nothing here.
    for (COLLAB_MSG m : kMapMessages) CoSubscribeAndUpdate(m);
  } else {
    m_mapOwner = 1;
    for (COLLAB_MSG m : kMapMessages) CoPublish(m);
  }
  static const COLLAB_MSG kCoefficients[] = {
      CM_PRINT_LINEARIZE_1,  CM_PRINT_LINEARIZE_2,   CM_PRINT_LINEARIZE_3,   CM_PRINT_LINEARIZE_4,
      CM_PRINT_LINEARIZE_5,  CM_PRINT_LINEARIZE_6,   CM_PRINT_LINEARIZE_7,   CM_PRINT_LINEARIZE_8,
      CM_PRINT_LINEARIZE_9,  CM_PRINT_LINEARIZE_10,  CM_PRINT_LINEARIZE_11,  CM_PRINT_LINEARIZE_12,
      CM_DARK_TUNING_COEFF_1, CM_DARK_TUNING_COEFF_2, CM_PRINT_LINEARIZE_13, CM_DARK_VALUES_FIX_ENABLE};
  // Subscribing with an update brings in the present values, so a stage created after the device
  // has published does not stay on the neutral defaults set above.
  for (COLLAB_MSG m : kCoefficients) CoSubscribeAndUpdate(m);
}

TlinearizePrint::~TlinearizePrint() {
  if (m_mapOwner)
    for (COLLAB_MSG m : kMapMessages) CoUnPublish(m);
  // The list includes the map messages because an instance that is not the owner has subscribed to
  // them; for an owner these cancellations have no subscription behind them.
  static const COLLAB_MSG kAll[] = {
      CM_PRINT_LINEARIZE_RED_MAP, CM_PRINT_LINEARIZE_GREEN_MAP, CM_PRINT_LINEARIZE_BLUE_MAP,
      CM_PRINT_LINEARIZE_GRAY_MAP, CM_PRINT_LINEARIZE_1,        CM_PRINT_LINEARIZE_2,
      CM_PRINT_LINEARIZE_3,       CM_PRINT_LINEARIZE_4,         CM_PRINT_LINEARIZE_5,
      CM_PRINT_LINEARIZE_6,       CM_PRINT_LINEARIZE_7,         CM_PRINT_LINEARIZE_8,
      CM_PRINT_LINEARIZE_9,       CM_PRINT_LINEARIZE_10,        CM_PRINT_LINEARIZE_11,
      CM_PRINT_LINEARIZE_12,      CM_DARK_TUNING_COEFF_1,       CM_DARK_TUNING_COEFF_2,
      CM_PRINT_LINEARIZE_13,      CM_DARK_VALUES_FIX_ENABLE};
  for (COLLAB_MSG m : kAll) CoCancelSubscription(m);
}

CoValue TlinearizePrint::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    // The value is the address of this instance's own map object. Rebuilds work in place on the
    // same object, so a holder of the address sees the new entries after the next build.
    case CM_PRINT_LINEARIZE_RED_MAP: return reinterpret_cast<CoValue>(m_redMap);
    case CM_PRINT_LINEARIZE_GREEN_MAP: return reinterpret_cast<CoValue>(m_greenMap);
    case CM_PRINT_LINEARIZE_BLUE_MAP: return reinterpret_cast<CoValue>(m_blueMap);
    case CM_PRINT_LINEARIZE_GRAY_MAP: return reinterpret_cast<CoValue>(m_compositeMap);
    default: return Tlut::CoPublisherGetValue(m);
  }
}

CoValue TlinearizePrint::CoPublisherGetValue(COLLAB_MSG m, int index) {
  // There is one set of maps for all images, so the index plays no part.
  switch (m) {
    case CM_PRINT_LINEARIZE_RED_MAP:
    case CM_PRINT_LINEARIZE_GREEN_MAP:
    case CM_PRINT_LINEARIZE_BLUE_MAP:
    case CM_PRINT_LINEARIZE_GRAY_MAP: return CoPublisherGetValue(m);
    default: return Tlut::CoPublisherGetValue(m, index);
  }
}

void TlinearizePrint::CoReceiveMessage(COLLAB_MSG m) {
  // Compares before storing, so that a repeated post of the same coefficient causes no rebuild at
  // the next preInit.
  auto coefficient = [&](double& field) {
    const double v = CoGetDouble(m);
    if (v != field) {
      field = v;
      m_dirty = 1;
    }
  };
  auto integer = [&](std::int32_t& field) {
    const std::int32_t v = low32(CoGetValue(m));
    if (v != field) {
      field = v;
      m_dirty = 1;
    }
  };
  switch (m) {
    // The numbering changes its order: the colour messages run gamma, gain, black level, while the
    // grey ones (10 to 12) run black level, gain, gamma.
    case CM_PRINT_LINEARIZE_1: coefficient(m_gamma[0]); break;
    case CM_PRINT_LINEARIZE_2: coefficient(m_gamma[1]); break;
    case CM_PRINT_LINEARIZE_3: coefficient(m_gamma[2]); break;
    case CM_PRINT_LINEARIZE_4: coefficient(m_gain[0]); break;
    case CM_PRINT_LINEARIZE_5: coefficient(m_gain[1]); break;
    case CM_PRINT_LINEARIZE_6: coefficient(m_gain[2]); break;
    case CM_PRINT_LINEARIZE_7: coefficient(m_black[0]); break;
    case CM_PRINT_LINEARIZE_8: coefficient(m_black[1]); break;
    case CM_PRINT_LINEARIZE_9: coefficient(m_black[2]); break;
    case CM_PRINT_LINEARIZE_10: coefficient(m_grayBlack); break;
    case CM_PRINT_LINEARIZE_11: coefficient(m_grayGain); break;
    case CM_PRINT_LINEARIZE_12: coefficient(m_grayGamma); break;
    case CM_DARK_TUNING_COEFF_1: integer(m_darkCentre); break;
    case CM_DARK_TUNING_COEFF_2: integer(m_darkWidth); break;
    case CM_PRINT_LINEARIZE_13: {
      const std::uint8_t on = CoGetValue(m) != 0 ? 1 : 0;
      if (on != m_composedGamma) {
        m_composedGamma = on;
        m_dirty = 1;
      }
      break;
    }
    case CM_DARK_VALUES_FIX_ENABLE: {
      const std::uint8_t on = CoGetValue(m) != 0 ? 1 : 0;
      if (on == m_darkValuesFix) break;
      m_darkValuesFix = on;
      m_dirty = 1;
      if (on) {
        // Another stage takes care of the dark values.
        m_darkCentre = 0;
        m_darkWidth = 0;
      } else {
        // The two fields were zeroed while the fix was on, so the tuning values have to be fetched
        // again from their publisher.
        m_darkCentre = low32(CoGetValue(CM_DARK_TUNING_COEFF_1));
        m_darkWidth = low32(CoGetValue(CM_DARK_TUNING_COEFF_2));
      }
      break;
    }
    default:
      // The shared map messages of another instance are ignored.
      break;
  }
}

void TlinearizePrint::CoReceiveMessage(COLLAB_MSG m, int) {
  // Every message of this stage is global; a plain subscription also hears
  // indexed posts of it.
  CoReceiveMessage(m);
}

int TlinearizePrint::preInit() {
  // Provisional; postInit sets it again from its bypass decision.
  m_active = 1;
  int result = 0;
  // A failed slot does not end the loop, so the other maps are still created and a later call has
  // only the null slots left to fill.
  Ttonemap** maps[4] = {&m_redMap, &m_greenMap, &m_blueMap, &m_compositeMap};
  for (Ttonemap** slot : maps) {
    if (*slot) continue;
    *slot = newFullMap();
    if (!*slot) result = LogErrorLoc(kToneNoMemory, "", kModule, __LINE__);
  }
  if (result != 0) return result;
  if (m_dirty) buildTables();
  return 0;
}

int TlinearizePrint::postInit() {
  const TransformMap& map = m_outMap;
  const bool unusable = (map.m_format != 2 && map.m_samplesPerPixel <= 2) ||
                        // The maps index 16-bit samples: anything else passes.
                        map.m_bytesPerSample != 2;
  const bool neutral = m_gamma[0] == 1.0 && m_gamma[1] == 1.0 && m_gamma[2] == 1.0 && m_black[0] == 0.0 &&
                       m_black[1] == 0.0 && m_black[2] == 0.0;
  m_bypass = (unusable || neutral) ? 1 : 0;
  m_active = m_bypass ? 0 : 1;
  return 0;
}

int TlinearizePrint::postGetImage(int* lines, Tbuffer* buffer) {
  const int r = Tlut::postGetImage(lines, buffer);
  if (r != 0) return LogErrorLoc(r, "", kModule, __LINE__);
  return 0;
}

int TlinearizePrint::postTerm() { return 0; }

// The flag is tested as well as the numbers, because a dark-tuning message that arrives while the
// fix is on still stores its value. A width of 0 must be refused too, since the straight segments
// need two distinct ends.
bool TlinearizePrint::straighten() const { return !m_darkValuesFix && m_darkCentre > 0 && m_darkWidth > 0; }

void TlinearizePrint::buildTables() {
  // Tests all four maps before touching one; if a map fails, the old entries stay and the dirty
  // flag remains set.
  if (!fullMap(m_redMap) || !fullMap(m_greenMap) || !fullMap(m_blueMap) || !fullMap(m_compositeMap)) return;
  const bool feeder = CoGetValue(CM_ADF_SCANNER_ALT_2) != 0 || CoGetValue(CM_ADF_SCANNER_ALT_1) != 0 ||
                      CoGetValue(CM_ADF_SCANNER) != 0;
  // The order decides: composed gamma wins even for a negative render through a feeder, and a
  // negative render without a feeder takes the black-level recipe.
  if (m_composedGamma)
    buildComposedGamma();
  else if (CoGetValue(CM_NEGATIVE_RENDER) != 0 && feeder)
    buildNegativeFeeder();
  else
    buildFromBlackLevel();
  m_dirty = 0;
}

// The scanner's coefficients play no part here. Red and green are identity maps raised by a tenth,
// so an entry of 10000 becomes about 11000, while blue stays the plain identity.
void TlinearizePrint::buildNegativeFeeder() {
  const double lift = 1.1;
  m_redMap->identity();
  *m_redMap *= lift;
  m_greenMap->identity();
  *m_greenMap *= lift;
  m_blueMap->identity();
}

// The steps build on each other and cannot be swapped: the stretch moves the black level to 0, the
// gamma bends the stretched curve, and the gain scales the result. The dark part is straightened
// last, because it has to join the finished curve.
void TlinearizePrint::buildFromBlackLevel() {
  Ttonemap* maps[4] = {m_redMap, m_greenMap, m_blueMap, m_compositeMap};
  const double blacks[4] = {m_black[0], m_black[1], m_black[2], m_grayBlack};
  const double gammas[4] = {m_gamma[0], m_gamma[1], m_gamma[2], m_grayGamma};
  const double gains[4] = {m_gain[0], m_gain[1], m_gain[2], m_grayGain};
  for (int c = 0; c < 4; ++c) {
    Ttonemap& t = *maps[c];
    // Takes the black level from 8-bit to 16-bit units, a factor of 257: level 10 starts the
    // stretch at 2570.
    const int start = asInt16(truncLL(blacks[c] * 65535 / 255));
    t.identity();
    t.stretch(start, 65535, 0, 65535);
    t.applyGamma(gammas[c]);
    t *= gains[c];
  }
  if (!straighten()) return;
  // The edges of the dark range in 16-bit units, centre minus and plus half the width: centre 20
  // and width 10 give 5120 - 1280 = 3840 and 5120 + 1280 = 6400. The sums are done in 64 bits so
  // that large coefficients cannot overflow; toInt narrows them afterwards.
  const long long a = static_cast<long long>(m_darkCentre) * 256 - (static_cast<long long>(m_darkWidth) * 256) / 2;
  const long long b = static_cast<long long>(m_darkCentre) * 256 + (static_cast<long long>(m_darkWidth) * 256) / 2;
  for (Ttonemap* t : maps) {
    // Up to the lower edge the output equals the input.
    t->interpolate(0, 0, toInt(a), toInt(a), 1);
    // From the lower edge a straight line runs to the value the curve already has at the upper
    // edge, so the two parts meet without a jump. The first segment ends below that entry and has
    // not changed it.
    t->interpolate(toInt(a), toInt(a), toInt(b), entryAt(*t, b), 1);
  }
}

// Follows the same sequence of stretch, gamma and gain, but makes the gamma as a map of its own
// and composes it with the stretch. The unrounded black positions are kept in x0 because the dark
// part is shifted by them afterwards.
void TlinearizePrint::buildComposedGamma() {
  Ttonemap* maps[4] = {m_redMap, m_greenMap, m_blueMap, m_compositeMap};
  const double blacks[4] = {m_black[0], m_black[1], m_black[2], m_grayBlack};
  const double gammas[4] = {m_gamma[0], m_gamma[1], m_gamma[2], m_grayGamma};
  const double gains[4] = {m_gain[0], m_gain[1], m_gain[2], m_grayGain};
  double x0[4];
  for (int c = 0; c < 4; ++c) {
    Ttonemap& t = *maps[c];
    // The factor is 256 here and not 257: level 10 gives 2560.
    x0[c] = blacks[c] * 256;
    t.identity();
    t.stretch(asInt16(truncLL(x0[c])), 65535, 0, 65535);
    if (Ttonemap* g = newFullMap()) {
      g->gamma(gammas[c]);
      t *= *g;  // the stretch first, then the gamma
      deleteMap(g);
    }
    t *= gains[c];
  }
  if (!straighten()) return;
  const long long w = static_cast<long long>(m_darkWidth) * 256;
  const long long centre = static_cast<long long>(m_darkCentre) * 256;
  const long long a = centre - w / 2;
  const long long b = centre + w / 2;
  for (int c = 0; c < 4; ++c) {
    Ttonemap& t = *maps[c];
    // The straight dark part starts at the black level instead of at 0.
    const long long p = truncLL(x0[c] + static_cast<double>(a) + 0.5);
    const long long q = truncLL(x0[c] + static_cast<double>(b) + 0.5);
    // With black level 10, centre 20 and width 10, x0 is 2560, p is 6400 and q is 8960. The first
    // line runs from (2560, 0) to (6400, 3840), again with a slope of 1, and the second joins the
    // curve at 8960.
    t.interpolate(toInt(truncLL(x0[c])), 0, toInt(p), toInt(a), 1);
    t.interpolate(toInt(p), toInt(a), toInt(q), entryAt(t, q), 1);
  }
}
