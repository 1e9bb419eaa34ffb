/*
 * Extends the positive analysis to prints, adding a grey map and translating brightness, contrast
 * and exposure steps from the message system into the highlight, midtone and shadow controls.
 * Incoming values set controls, makeMaps draws the maps from them, and the getters work back from
 * the controls to the published scales. Scanner targets supply the default levels that these
 * scales start from. The media correctors are shared by all instances and counted under one lock.
 */
#include "VarnixExpress/analysis/TautoColorPrint.h"

#include <algorithm>
#include <mutex>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/tone/Ttonemap.h"

Ttonemap* TautoColorPrint::m_pRCorrector = nullptr;
Ttonemap* TautoColorPrint::m_pGCorrector = nullptr;
Ttonemap* TautoColorPrint::m_pBCorrector = nullptr;
std::int32_t TautoColorPrint::m_refCount = 0;

namespace {
// Print analyses of several pipes share the correctors.
std::mutex& correctorLock() {
  static std::mutex lock;
  return lock;
}

constexpr int kPlainHighlightDefault = 52428;
}  // namespace

TautoColorPrint::TautoColorPrint(cCollaborationDictionary* dict) : TautoColorPositive(dict) {
  {
    std::lock_guard<std::mutex> guard(correctorLock());
    // The first instance builds the correctors and later ones only copy the pointers. The lock
    // covers the whole block, so no instance can pick up a map that is still being filled.
    if (m_refCount++ == 0) {
      m_pRCorrector = new Ttonemap(65536, GAMMA_POWER);
      m_pGCorrector = new Ttonemap(65536, GAMMA_POWER);
      m_pBCorrector = new Ttonemap(65536, GAMMA_POWER);
      rMediaCorrection();
      gMediaCorrection();
      bMediaCorrection();
    }
    m_mediaCorrection[0] = m_pRCorrector;
    m_mediaCorrection[1] = m_pGCorrector;
    m_mediaCorrection[2] = m_pBCorrector;
  }
  m_grayMap = new Ttonemap(65536, GAMMA_POWER);
  m_hueScale[0] = 0.45;
  // Starting on the plain default lets CoReceiveMessage recognise a highlight control that nobody
  // has moved.
  highlight(static_cast<short>(setControlFromHighlight(kPlainHighlightDefault)));
  shadow(static_cast<short>(setControlFromShadow(0)));
  CoPublish(CM_PRINT_EXPOSURE_STEP);
  CoPublish(CM_BRIGHTNESS);
  CoPublish(CM_CONTRAST);
  CoSubscribeAndUpdate(CM_ADF_SCANNER);
  CoSubscribeAndUpdate(CM_PRINT_AUTO_HIGHLIGHT_TARGET);
  CoSubscribeAndUpdate(CM_PRINT_AUTO_SHADOW_TARGET);
}

TautoColorPrint::~TautoColorPrint() {
  delete m_grayMap;
  std::lock_guard<std::mutex> guard(correctorLock());
  // The last instance frees the shared maps and clears the pointers; the next one constructed
  // finds a count of 0 and builds them anew.
  if (--m_refCount == 0) {
    delete m_pRCorrector;
    delete m_pGCorrector;
    delete m_pBCorrector;
    m_pRCorrector = m_pGCorrector = m_pBCorrector = nullptr;
  }
}

Ttonemap* TautoColorPrint::grayTonemap() { return m_grayMap; }
// The constructor calls this with correctorLock held, so it must not take that lock itself:
// std::mutex is not recursive.
void TautoColorPrint::rMediaCorrection() { m_pRCorrector->identity(); }
void TautoColorPrint::gMediaCorrection() { m_pGCorrector->identity(); }
void TautoColorPrint::bMediaCorrection() { m_pBCorrector->identity(); }
double TautoColorPrint::defaultGamma() { return 1.0; }

int TautoColorPrint::makeMaps(unsigned char dump) {
  // The flag is tested before the base call because the base clears it. The base must also run
  // first, as it derives the levels the grey map is drawn from.
  if (!m_changed) return 0;
  TautoColorPositive::makeMaps(dump);
  // The grey map follows the levels alone; it carries no colour points.
  m_grayMap->line(m_shadowLevel, m_highlightLevel);
  if (m_blackOutput != 0 || m_whiteOutput != 65535) m_grayMap->stretch(0, 65535, m_blackOutput, m_whiteOutput);
  if (midtoneGamma() + defaultGamma() != 1.0) composeMidtoneGamma(*m_grayMap);
  return 0;
}

void TautoColorPrint::defaultExposure() {
  highlight(static_cast<short>(setControlFromHighlight(m_defaultHighlight)));
  midtone(0);
  shadow(static_cast<short>(setControlFromShadow(m_feeder ? m_defaultShadow : 0)));
  makeMaps(0);
}

// Zero stands for the default highlight D. Positive values move the level from D towards 16383.75:
// with D = 52428, a value of 64 gives 34406. Negative values first raise the level, reaching 65535
// at -25.4.
void TautoColorPrint::brightness(int b) {
  b = std::clamp(b, -127, 128);
  const double D = m_defaultHighlight;
  int control;
  if (b > 0) {
    m_highlightLevel = static_cast<int>(D + (b / 128.0) * (16383.75 - D) + 0.5);
    m_whiteOutput = 65535;
    control = setControlFromHighlight(m_highlightLevel);
  } else if (b > -25.4) {
    m_highlightLevel = static_cast<int>(D + (b / -25.4) * (65535 - D) + 0.5);
    m_whiteOutput = 65535;
    control = setControlFromHighlight(m_highlightLevel);
  } else {
    m_highlightLevel = 65535;
    // With the input level at its limit, further darkening lowers the output white, down to 49151
    // at -127.
    m_whiteOutput = static_cast<std::uint16_t>(65535 - 16383.75 * (b + 25.4) / -101.6 + 0.5);
    control = setControlFromWhiteLevel(m_whiteOutput);
  }
  highlight(static_cast<short>(control));
}

// Positive values raise the input level drawn as black, negative ones lift the output black. With
// divisor 30, 64 gives a shadow level of 1092 and -127 an output black of 4369.
void TautoColorPrint::contrast(int c) {
  c = std::clamp(c, -127, 128);
  const int d = m_shadowDivisor;
  int control;
  if (c > 0) {
    m_shadowLevel = static_cast<int>(65535.0 * c / (128.0 * d) + 0.5);
    m_blackOutput = 0;
    control = setControlFromShadow(m_shadowLevel);
  } else {
    m_blackOutput = static_cast<std::uint16_t>(131070.0 * -c / (127.0 * d) + 0.5);
    m_shadowLevel = 0;
    control = setControlFromBlackLevel(m_blackOutput);
  }
  shadow(static_cast<short>(control));
}

int TautoColorPrint::getBrightness() {
  // The levels are refreshed from the control first, so this getter writes m_highlightLevel and
  // m_whiteOutput.
  setHighlightFromControl();
  const double D = m_defaultHighlight;
  const double H = m_highlightLevel;
  // At the full input level the output white tells how dark the setting is; an untouched white of
  // 65535 reads as -25.
  if (m_highlightLevel == 65535) {
    if (m_whiteOutput < 49151.25) return -127;
    return static_cast<int>(-25.4 - 101.6 * (65535 - m_whiteOutput) / 16383.75);
  }
  if (H >= D) {
    // Keeps the division below from having a zero divisor.
    if (D >= 65535) return -25;
    return static_cast<int>(-25.4 * (H - D) / (65535 - D));
  }
  if (H <= 16383.75) return 128;
  return static_cast<int>((H - D) / (16383.75 - D) * 128 + 0.5);
}

int TautoColorPrint::getContrast() {
  setShadowFromControl();
  const double d = m_shadowDivisor;
  // The control moves only one of the two shadow values, so a zero shadow level means the output
  // black holds the setting.
  if (m_shadowLevel == 0) {
    if (m_blackOutput > 131070 / d) return -126;
    return static_cast<int>(-127 * m_blackOutput / (131070 / d) + 0.5);
  }
  if (m_shadowLevel > 65535 / d) return 128;
  return static_cast<int>(128 * m_shadowLevel / (65535 / d) + 0.5);
}

CoValue TautoColorPrint::CoPublisherGetValue(COLLAB_MSG m) { return CoPublisherGetValue(m, 0); }

CoValue TautoColorPrint::CoPublisherGetValue(COLLAB_MSG m, int /*image*/) {
  switch (m) {
    case CM_BRIGHTNESS:
      return getBrightness();
    case CM_CONTRAST:
      return getContrast();
    case CM_PRINT_EXPOSURE_STEP:
      return m_exposureStep;
    default:
      return 0;
  }
}

void TautoColorPrint::CoPublisherPutValue(COLLAB_MSG m, CoValue value) { CoPublisherPutValue(m, value, 0); }

void TautoColorPrint::CoPublisherPutValue(COLLAB_MSG m, CoValue value, int image) {
  // The value is limited to the int range before narrowing, so a huge request stays huge instead
  // of wrapping round.
  const int v = static_cast<int>(std::clamp<CoValue>(value, -2147483647 - 1, 2147483647));
  switch (m) {
    case CM_BRIGHTNESS:
      brightness(v);
      break;
    case CM_CONTRAST:
      contrast(v);
      break;
    case CM_PRINT_EXPOSURE_STEP:
      setExposureStep(v, image);
      break;
    default:
      break;
  }
}

// Steps 1..5 from darker to lighter: the photo stage first returns the
// controls to the last automatic result, the step then moves the highlight
// and midtone from there.
void TautoColorPrint::setExposureStep(int step, int image) {
  CoPostMessage(CM_AUTO_EXPOSE_REQUEST, image);
  shadow(static_cast<short>(setControlFromShadow(m_defaultShadow)));
  CoPostMessage(CM_SHADOW, image);
  // Read only after the request above, so that the step is scaled from the automatic highlight and
  // not from an earlier step.
  const long long H = m_highlightLevel;
  static const short kMidtones[] = {-67, -33, 0, 33, 67};
  // Another step number ends here before the table is indexed; the shadow has already been reset
  // and posted, but m_exposureStep keeps its value.
  if (step < 1 || step > 5) return;
  if (step <= 3) {
    // A higher level darkens the print: H = 50000 becomes 60000 for step 1 and 55000 for step 2.
    // Steps 4 and 5 lighten through the midtone alone.
    const long long level = step == 1 ? H * 12 / 10 : step == 2 ? H * 11 / 10 : H;
    highlight(static_cast<short>(setControlFromHighlight(static_cast<int>(level))));
  }
  midtone(kMidtones[step - 1]);
  if (step <= 3) CoPostMessage(CM_HIGHLIGHT, image);
  CoPostMessage(CM_MIDTONE_GAMMA, image);
  m_exposureStep = step;
}

namespace {
// Scanner targets come on a 0..2000 scale; the levels they give are kept
// inside the 16-bit range.
int targetLevel(CoValue t, double base) {
  // With base 131070 a target of 1200 gives 52428, and targets below 1000 are held at 65535. With
  // base 65535 a target of 980 gives 1311, and targets above 1000 are held at 0.
  const double clamped = std::clamp<double>(static_cast<double>(t), 0.0, 2000.0);
  return std::clamp(static_cast<int>(base - 65.535 * clamped + 0.5), 0, 65535);
}
}  // namespace

void TautoColorPrint::CoReceiveMessage(COLLAB_MSG m) {
  switch (m) {
    case CM_PRINT_AUTO_HIGHLIGHT_TARGET: {
      m_defaultHighlight = targetLevel(CoGetValue(m), 131070);
      // Only a control nobody has moved follows the new default.
      if (m_highlight == setControlFromHighlight(kPlainHighlightDefault) &&
          m_defaultHighlight != kPlainHighlightDefault)
        highlight(static_cast<short>(setControlFromHighlight(m_defaultHighlight)));
      break;
    }
    case CM_PRINT_AUTO_SHADOW_TARGET: {
      m_defaultShadow = targetLevel(CoGetValue(m), 65535);
      // The new default is applied only when the feeder is in use and the shadow control still
      // rests at 0, so a chosen setting survives.
      if (m_feeder && m_shadow == 0 && m_defaultShadow != 0)
        shadow(static_cast<short>(setControlFromShadow(m_defaultShadow)));
      break;
    }
    case CM_ADF_SCANNER: {
      const unsigned char feeder = CoGetValue(m) != 0 ? 1 : 0;
      // Only a real change of paper source resets the shadow; a repeated message leaves the
      // control as it is.
      if (feeder != m_feeder) {
        m_feeder = feeder;
        const int target = setControlFromShadow(m_feeder ? m_defaultShadow : 0);
        if (target != m_shadow) shadow(static_cast<short>(target));
      }
      break;
    }
    default:
      TautoColorPositive::CoReceiveMessage(m);
      break;
  }
}
