/*
 * Keeps the image processing settings of a single image and answers gets and puts of them on the
 * collaboration bus under that image's id. A put typically validates the value, compares it with
 * the stored one and, on a change, marks an analysis, a render or a retinex run as pending; the
 * processing itself is not done here. Changes made elsewhere arrive on two paths: m_neuron turns
 * them into a pending render, and CoReceiveMessage reacts to a new area, a new image type,
 * deselection and log requests. The pending flags go through load and store, while the settings
 * are plain fields.
 */
#include "VarnixExpress/attributes/CImageAttributes.h"

#include <cmath>
#include <cstring>

#include "VarnixExpress/attributes/AttributeValues.h"
#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/store/TImageRecDest.h"

using vxattr::clampTo;
using vxattr::fixed;
using vxattr::flag;
using vxattr::low32;
using vxattr::toBus;

// What this object publishes for its image; the constructor and destructor both walk this list. An
// entry added here also needs a case in CoPublisherGetValue and, if it can be set, in
// CoPublisherPutValue: without them a get reads 0 and a put is dropped.
const COLLAB_MSG CImageAttributes::kMessages[] = {
    CM_ANALYSIS_PENDING,
    CM_FULLRES_ANALYSIS_DONE,
    CM_RENDER_PENDING,
    CM_RETINEX_PENDING,
    CM_IS_SCANBED_IMAGE,
    CM_AUTO_EXPOSE_ENABLE,
    CM_DO_AUTO_EXPOSE,
    CM_HIGHLIGHT,
    CM_AUTO_HIGHLIGHT,
    CM_MIDTONE_GAMMA,
    CM_AUTO_MIDTONE_GAMMA,
    CM_SHADOW,
    CM_AUTO_SHADOW,
    CM_HIGHLIGHT_CLIP_ALARM_ENABLE,
    CM_SHADOW_CLIP_ALARM_ENABLE,
    CM_CLIP_ALARM_CHANNEL,
    CM_CLIP_ALARM_RANGE,
    CM_AUTO_COLOR_ENABLE,
    CM_DO_AUTO_COLOR,
    CM_TRANSPARENCY_HUE_X,
    CM_TRANSPARENCY_HUE_Y,
    CM_AUTO_TRANSPARENCY_HUE_XY,
    CM_HUE_X,
    CM_HUE_Y,
    CM_AUTO_HUE_XY,
    CM_NEGATIVE_HUE_X,
    CM_NEGATIVE_HUE_Y,
    CM_AUTO_NEGATIVE_HUE_XY,
    CM_HUE_XY_X,
    CM_HUE_XY_Y,
    CM_NEGATIVE_HUE_XY,
    CM_ENHANCED_COLOR_ENABLE,
    CM_FADED_COLOR_ENABLE,
    CM_KODACHROME_ENABLE,
    CM_SATURATION,
    CM_CHANNEL_MATRIX_MODE,
    CM_RETINEX_ENABLE,
    CM_RETINEX,
    CM_ATTRIBUTE_BUFFER_2,
    CM_AUTO_THRESHOLD_ENABLE,
    CM_DO_AUTO_THRESHOLD,
    CM_BLACK_WHITE_THRESHOLD,
    CM_BLACK_WHITE_SCAN_CHANNEL,
    CM_AUTOSHARP_ENABLE,
    CM_SHARPEN_LEVEL,
    CM_SHARPNESS_MEASUREMENT,
    CM_DEMOIRE_ENABLE,
    CM_DEEP_PIXEL_ENABLE,
    CM_NOISE_REDUCTION,
    CM_HIRES_FILTER_MODE,
    CM_DUST_AND_SCRATCH_ENABLE,
    CM_HW_DUST_AND_SCRATCH_ENABLE,
    CM_DUST_AND_SCRATCH,
    CM_S3L_ENABLE,
    CM_PALETTE_TYPE,
    CM_DIFFUSION_NOISE_MASK,
    CM_DIFFUSION_SERPENTINE,
    CM_INVERT_COLORS,
    CM_BLACK_IS_ZERO,
    CM_ATTRIBUTE_BUFFER_1,
    CM_RESCAN_PASSES_NEEDED,
    CM_LIFTED_IMAGE_CHANGED,
    CM_RENDER_PARAMETER,
};
const int CImageAttributes::kMessageCount = sizeof(kMessages) / sizeof(kMessages[0]);

// Inputs of the render whose change makes the rendered image stale. They are subscribed through
// m_neuron, not through this object, so they end in SetPendingRender and never in
// CoReceiveMessage. CM_SHARPEN_LEVEL is also published by this class, and CM_IMAGE_TYPE is
// subscribed on both paths.
const COLLAB_MSG CImageAttributes::kRenderMessages[] = {
    CM_GAMMA,
    CM_IMAGE_TYPE,
    CM_PALETTE_GAMMA,
    CM_RENDER_TRIGGER,
    CM_SHARPEN_LEVEL,
    CM_NEGATIVE_LINEARIZE_1,
    CM_NEGATIVE_LINEARIZE_2,
    CM_NEGATIVE_LINEARIZE_3,
    CM_NEGATIVE_LINEARIZE_4,
    CM_NEGATIVE_LINEARIZE_5,
    CM_NEGATIVE_LINEARIZE_6,
    CM_NEGATIVE_LINEARIZE_7,
    CM_NEGATIVE_LINEARIZE_8,
    CM_NEGATIVE_LINEARIZE_9,
    CM_TRANSPARENCY_LINEARIZE_1,
    CM_TRANSPARENCY_LINEARIZE_2,
    CM_TRANSPARENCY_LINEARIZE_3,
    CM_TRANSPARENCY_LINEARIZE_7,
    CM_TRANSPARENCY_LINEARIZE_8,
    CM_TRANSPARENCY_LINEARIZE_9,
    CM_TRANSPARENCY_LINEARIZE_20,
};
const int CImageAttributes::kRenderMessageCount = sizeof(kRenderMessages) / sizeof(kRenderMessages[0]);

namespace {

// Messages handled by CoReceiveMessage. A change of CM_IMAGE_TYPE is heard here for its effect on
// analysis and gamma, and separately by m_neuron for the render.
const COLLAB_MSG kOwnSubscriptions[] = {CM_LOG_IMAGE_ATTRIBUTES, CM_IMAGE_DESELECTED, CM_IMAGE_TYPE, CM_IMAGE_RECT};

}  // namespace

// Fills the fields first and joins the bus last, so that a get or message arriving after
// publication meets the copied defaults and not the initial field values. The record pointer is
// only stored here.
CImageAttributes::CImageAttributes(cCollaborationDictionary* dict, CImageRecord* record, int imageId)
    : cCollaborator(dict),
      m_neuron(dict, this, nullptr, &CImageAttributes::SetPendingRender),
      m_imageId(imageId),
      m_record(record) {
  // The values of the defaults at this moment; later changes of the
  // defaults do not reach this image.
  m_autoExposeEnable = flag(CoGetValue(CM_DEFAULT_AUTO_EXPOSE_ENABLE));
  // The tone levels are kept in 16 bits; a default is narrowed as it comes, without the range
  // check that putToneLevel makes for later puts.
  m_highlight = static_cast<std::int16_t>(low32(CoGetValue(CM_DEFAULT_HIGHLIGHT)));
  m_midtone = static_cast<std::int16_t>(low32(CoGetValue(CM_DEFAULT_MIDTONE_GAMMA)));
  m_shadow = static_cast<std::int16_t>(low32(CoGetValue(CM_DEFAULT_SHADOW)));
  // The clip alarm enables keep the low byte as given instead of being reduced by flag() like the
  // neighbouring switches; their puts do the same.
  m_highlightClipAlarmEnable = static_cast<std::uint8_t>(CoGetValue(CM_DEFAULT_HIGHLIGHT_CLIP_ALARM_ENABLE));
  m_shadowClipAlarmEnable = static_cast<std::uint8_t>(CoGetValue(CM_DEFAULT_SHADOW_CLIP_ALARM_ENABLE));
  m_autoColorEnable = flag(CoGetValue(CM_DEFAULT_AUTO_COLOR_ENABLE));
  m_enhancedColorEnable = flag(CoGetValue(CM_DEFAULT_ENHANCED_COLOR_ENABLE));
  m_fadedColorEnable = flag(CoGetValue(CM_DEFAULT_FADED_COLOR_ENABLE));
  m_kodachromeEnable = flag(CoGetValue(CM_DEFAULT_KODACHROME_ENABLE));
  m_saturation = fixed(CoGetValue(CM_DEFAULT_SATURATION));
  m_retinexEnable = flag(CoGetValue(CM_DEFAULT_RETINEX_ENABLE));
  m_retinex = fixed(CoGetValue(CM_DEFAULT_RETINEX));
  m_autoThresholdEnable = flag(CoGetValue(CM_DEFAULT_AUTO_THRESHOLD_ENABLE));
  m_blackWhiteThreshold = static_cast<std::uint16_t>(low32(CoGetValue(CM_DEFAULT_BLACK_WHITE_THRESHOLD)));
  m_blackWhiteScanChannel = low32(CoGetValue(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL));
  m_sharpenLevel = low32(CoGetValue(CM_DEFAULT_SHARPEN_LEVEL));
  m_demoireEnable = flag(CoGetValue(CM_DEFAULT_DEMOIRE_ENABLE));
  m_deepPixelEnable = flag(CoGetValue(CM_DEFAULT_DEEP_PIXEL_ENABLE));
  m_noiseReduction = low32(CoGetValue(CM_DEFAULT_NOISE_REDUCTION));
  m_dustAndScratchEnable = flag(CoGetValue(CM_DEFAULT_DUST_AND_SCRATCH_ENABLE));
  m_hwDustAndScratchEnable = flag(CoGetValue(CM_DEFAULT_HW_DUST_AND_SCRATCH_ENABLE));
  m_dustAndScratch = low32(CoGetValue(CM_DEFAULT_DUST_AND_SCRATCH));
  m_s3lEnable = flag(CoGetValue(CM_DEFAULT_S3L_ENABLE));
  m_paletteType = low32(CoGetValue(CM_DEFAULT_PALETTE_TYPE));
  m_invertColors = flag(CoGetValue(CM_DEFAULT_INVERT_COLORS));
  m_blackIsZero = flag(CoGetValue(CM_DEFAULT_BLACK_IS_ZERO));
  // With retinex on from the start, its run has to wait for the full resolution analysis. This
  // mark makes the put of CM_FULLRES_ANALYSIS_DONE start it, which is why retinex does not appear
  // in the condition below.
  m_retinexAwaiting.store(m_retinexEnable);

  // A first analysis is needed only if some setting uses its result. With all of these off, the
  // image starts without a pending analysis.
  if (m_autoExposeEnable || m_autoColorEnable || m_fadedColorEnable || m_autoThresholdEnable || m_invertColors ||
      m_autoSharpEnable)
    m_analysisPending.store(1);

  // The attribute buffers live in the engine's temporary folder.
  const CoValue folder = CoGetValue(CM_TEMP_DIRECTORY);
  // Without a folder the buffers get no file, yet a get of CM_ATTRIBUTE_BUFFER_1 or
  // CM_ATTRIBUTE_BUFFER_2 still returns their address.
  if (folder != 0) {
    m_buffer1.SetupFile(reinterpret_cast<CStringW*>(folder));
    m_buffer2.SetupFile(reinterpret_cast<CStringW*>(folder));
  }

  for (COLLAB_MSG m : kMessages) CoPublish(m, m_imageId);
  for (COLLAB_MSG m : kOwnSubscriptions) CoSubscribe(m, m_imageId);
  // Subscribed by the member m_neuron, so the destructor has to cancel these through m_neuron as
  // well, not through this object.
  for (COLLAB_MSG m : kRenderMessages) m_neuron.subscribe(m, m_imageId);
}

// Mirrors the three loops of the constructor. Subscriptions are cancelled by message alone, while
// publications are withdrawn per image id.
CImageAttributes::~CImageAttributes() {
  for (COLLAB_MSG m : kMessages) CoUnPublish(m, m_imageId);
  for (COLLAB_MSG m : kOwnSubscriptions) CoCancelSubscription(m);
  for (COLLAB_MSG m : kRenderMessages) m_neuron.cancelSubscription(m);
}

// Handler of m_neuron for every message in kRenderMessages. Which one arrived makes no difference;
// only the image id is checked, so a change to another image leaves this one alone.
void CImageAttributes::SetPendingRender(COLLAB_MSG, int index) {
  if (index == m_imageId) renderPending();
}

// The first argument names the message whose range applies, which need not be the one being put:
// the puts below pass the CM_DEFAULT_ message of a setting, so an image's value and its default
// share one range.
std::int32_t CImageAttributes::validInt(COLLAB_MSG rangeMessage, std::int32_t v) {
  return low32(CoValidateValue(rangeMessage, v));
}

double CImageAttributes::validDouble(COLLAB_MSG rangeMessage, double d) { return CoValidateDouble(rangeMessage, d); }

// Answers 0 for another image's id, which a caller cannot tell from a setting that is 0. Arrays
// and buffers are answered by address: the caller sees the live member, including later changes,
// and must not use the address after this object is gone.
CoValue CImageAttributes::CoPublisherGetValue(COLLAB_MSG m, int index) {
  if (index != m_imageId) return 0;
  switch (m) {
    case CM_ANALYSIS_PENDING: return m_analysisPending.load();
    case CM_FULLRES_ANALYSIS_DONE: return m_fullResAnalysisDone.load();
    case CM_RENDER_PENDING: return m_renderPending.load();
    case CM_RETINEX_PENDING: return m_retinexPending.load();
    case CM_IS_SCANBED_IMAGE: return m_isScanbedImage.load();
    case CM_AUTO_EXPOSE_ENABLE: return m_autoExposeEnable;
    case CM_DO_AUTO_EXPOSE: return m_doAutoExpose;
    case CM_HIGHLIGHT: return m_highlight;
    case CM_MIDTONE_GAMMA: return m_midtone;
    case CM_SHADOW: return m_shadow;
    case CM_HIGHLIGHT_CLIP_ALARM_ENABLE: return m_highlightClipAlarmEnable;
    case CM_SHADOW_CLIP_ALARM_ENABLE: return m_shadowClipAlarmEnable;
    case CM_CLIP_ALARM_CHANNEL: return m_clipAlarmChannel;
    case CM_CLIP_ALARM_RANGE: return reinterpret_cast<CoValue>(m_clipAlarmRange);
    case CM_AUTO_COLOR_ENABLE: return m_autoColorEnable;
    case CM_DO_AUTO_COLOR: return m_doAutoColor;
    // The message names differ from the fields: the transparency hue is the highlight hue, the
    // plain hue is the midtone hue and the negative hue is the shadow hue. The puts use the same
    // mapping.
    case CM_TRANSPARENCY_HUE_X: return toBus(m_hue[kHighlightHue][0]);
    case CM_TRANSPARENCY_HUE_Y: return toBus(m_hue[kHighlightHue][1]);
    case CM_HUE_X: return toBus(m_hue[kMidtoneHue][0]);
    case CM_HUE_Y: return toBus(m_hue[kMidtoneHue][1]);
    case CM_NEGATIVE_HUE_X: return toBus(m_hue[kShadowHue][0]);
    case CM_NEGATIVE_HUE_Y: return toBus(m_hue[kShadowHue][1]);
    // Despite their endings, CM_HUE_XY_X and CM_HUE_XY_Y are not single coordinates. Each gives
    // the address of a whole pair of doubles, x then y: the first for the highlights, the second
    // for the midtones.
    case CM_HUE_XY_X: return reinterpret_cast<CoValue>(m_hue[kHighlightHue]);
    case CM_HUE_XY_Y: return reinterpret_cast<CoValue>(m_hue[kMidtoneHue]);
    case CM_NEGATIVE_HUE_XY: return reinterpret_cast<CoValue>(m_hue[kShadowHue]);
    case CM_ENHANCED_COLOR_ENABLE: return m_enhancedColorEnable;
    case CM_FADED_COLOR_ENABLE: return m_fadedColorEnable;
    case CM_KODACHROME_ENABLE: return m_kodachromeEnable;
    case CM_SATURATION: return toBus(m_saturation);
    case CM_CHANNEL_MATRIX_MODE: return m_channelMatrixMode;
    case CM_RETINEX_ENABLE: return m_retinexEnable;
    case CM_RETINEX: return toBus(m_retinex);
    case CM_ATTRIBUTE_BUFFER_2: return reinterpret_cast<CoValue>(&m_buffer2);
    case CM_AUTO_THRESHOLD_ENABLE: return m_autoThresholdEnable;
    case CM_DO_AUTO_THRESHOLD: return m_doAutoThreshold;
    case CM_BLACK_WHITE_THRESHOLD: return m_blackWhiteThreshold;
    case CM_BLACK_WHITE_SCAN_CHANNEL: return m_blackWhiteScanChannel;
    case CM_AUTOSHARP_ENABLE: return m_autoSharpEnable;
    case CM_SHARPEN_LEVEL: return m_sharpenLevel;
    case CM_SHARPNESS_MEASUREMENT: return reinterpret_cast<CoValue>(m_sharpness);
    case CM_DEMOIRE_ENABLE: return m_demoireEnable;
    case CM_DEEP_PIXEL_ENABLE: return m_deepPixelEnable;
    case CM_NOISE_REDUCTION: return m_noiseReduction;
    case CM_HIRES_FILTER_MODE: return m_hiResFilterMode;
    case CM_DUST_AND_SCRATCH_ENABLE: return m_dustAndScratchEnable;
    // Hardware dust removal reads as on only while dust removal as a whole is on. With the
    // hardware flag 1 and the general flag 0 the answer is 0, but the stored 1 is kept and shows
    // again once the general flag returns.
    case CM_HW_DUST_AND_SCRATCH_ENABLE: return (m_hwDustAndScratchEnable && m_dustAndScratchEnable) ? 1 : 0;
    case CM_DUST_AND_SCRATCH: return m_dustAndScratch;
    case CM_S3L_ENABLE: return m_s3lEnable;
    case CM_PALETTE_TYPE: return m_paletteType;
    case CM_DIFFUSION_NOISE_MASK: return m_diffusionNoiseMask;
    case CM_DIFFUSION_SERPENTINE: return m_diffusionSerpentine;
    case CM_INVERT_COLORS: return m_invertColors;
    case CM_BLACK_IS_ZERO: return m_blackIsZero;
    case CM_ATTRIBUTE_BUFFER_1: return reinterpret_cast<CoValue>(&m_buffer1);
    // Worked out afresh at each get from the current settings and the full resolution buffer, so
    // there is no stored count to keep up to date.
    case CM_RESCAN_PASSES_NEEDED: return rescanPassesNeeded();
    case CM_LIFTED_IMAGE_CHANGED: return m_liftedImageChanged.load();
    case CM_RENDER_PARAMETER: return m_renderParameter;
    default: return 0;  // the automatic variants read 0
  }
}

// The comparison comes after validation, so an out-of-range put that is corrected to the level
// already stored causes no work. An automatic put arrives under its own message; posting the plain
// one tells that message's subscribers of the new level. In that case no render is marked here.
void CImageAttributes::putToneLevel(std::int16_t& field, CoValue value, bool automatic, COLLAB_MSG plain) {
  const auto v = static_cast<std::int16_t>(validInt(CM_TONE_LEVEL_RANGE, low32(value)));
  if (v == field) return;
  field = v;
  if (automatic)
    CoPostMessage(plain, m_imageId);
  else
    renderPending();
}

// Sets one coordinate and leaves the other as it was. The raw bus value is validated first and
// converted by fixed() afterwards, unlike putHuePair, which works on doubles throughout.
void CImageAttributes::putHueCoordinate(Hue hue, int axis, CoValue value) {
  const double v = fixed(CoValidateValue(CM_HUE_COORDINATE_RANGE, low32(value)));
  if (v == m_hue[hue][axis]) return;
  m_hue[hue][axis] = v;
  renderPending();
}

// Takes the address of two doubles and copies them, so the caller's array need only last for the
// call. Both coordinates are checked before either is stored; a rejected pair therefore leaves the
// old hue whole. As with the tone levels, an automatic put posts the plain pair message instead of
// marking a render.
void CImageAttributes::putHuePair(Hue hue, CoValue address, bool automatic, COLLAB_MSG pairMessage) {
  const auto* given = reinterpret_cast<const double*>(address);
  if (!given) return;
  const double x = given[0];
  const double y = given[1];
  // Validation may move a coordinate by less than 0.01, which absorbs rounding at the limits. If
  // the limit were 1.0, 1.005 would be accepted and stored as 1.0, while 1.02 would drop the pair.
  // The comparisons are written negated so that a NaN, for which they are false, is rejected too.
  const double vx = validDouble(CM_HUE_COORDINATE_RANGE, x);
  const double vy = validDouble(CM_HUE_COORDINATE_RANGE, y);
  // A coordinate well outside the range means the pair is wrong as a whole.
  if (!(std::fabs(vx - x) < 0.01) || !(std::fabs(vy - y) < 0.01)) return;
  if (x == m_hue[hue][0] && y == m_hue[hue][1]) return;
  m_hue[hue][0] = vx;
  m_hue[hue][1] = vy;
  if (automatic)
    CoPostMessage(pairMessage, m_imageId);
  else
    renderPending();
}

// Most settings compare before they store, so repeating a put does not trigger another analysis or
// render. Numbers and switches use only the low 32 bits of the value, while messages that carry an
// address use all of it and ignore null.
void CImageAttributes::CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) {
  if (index != m_imageId) return;
  const std::int32_t v = low32(value);
  const std::uint8_t b = flag(v);
  // A boolean setting that changes: store it, then mark what it needs.
  auto changedFlag = [b](std::uint8_t& field) {
    // Returns whether the field changed, so each case can decide what to mark. The store happens
    // before any marking.
    if (field == b) return false;
    field = b;
    return true;
  };
  switch (m) {
    case CM_ANALYSIS_PENDING: m_analysisPending.store(b); break;
    case CM_FULLRES_ANALYSIS_DONE:
      // For example, retinex on at construction leaves the awaiting mark at 1. The first put of 1
      // here sets retinex pending and clears the mark; a second put of 1 starts nothing, until a
      // new image rectangle sets the mark again.
      m_fullResAnalysisDone.store(b);
      // A retinex enabled before the first analysis runs once it is done.
      if (b && m_retinexAwaiting.load()) {
        m_retinexPending.store(1);
        m_retinexAwaiting.store(0);
      }
      break;
    case CM_RENDER_PENDING: m_renderPending.store(b); break;
    case CM_RETINEX_PENDING: m_retinexPending.store(b); break;
    case CM_IS_SCANBED_IMAGE:
      m_isScanbedImage.store(b);
      // Colour inversion and dust removal are switched off for a scan-bed image. Both are cleared
      // directly, without marking work, and a later put of 0 does not bring them back.
      if (b) {
        m_invertColors = 0;
        m_dustAndScratchEnable = 0;
      }
      break;
    case CM_AUTO_EXPOSE_ENABLE:
      // The new value is handed on, so switching on and switching off can be treated differently.
      // Enhanced and faded colour below call analysisPending() for either direction.
      if (changedFlag(m_autoExposeEnable)) analysisPendingOr(b);
      break;
    case CM_DO_AUTO_EXPOSE:
      if (changedFlag(m_doAutoExpose)) analysisPendingOr(b);
      break;
    case CM_HIGHLIGHT: putToneLevel(m_highlight, value, false, CM_HIGHLIGHT); break;
    case CM_AUTO_HIGHLIGHT: putToneLevel(m_highlight, value, true, CM_HIGHLIGHT); break;
    case CM_MIDTONE_GAMMA: putToneLevel(m_midtone, value, false, CM_MIDTONE_GAMMA); break;
    case CM_AUTO_MIDTONE_GAMMA: putToneLevel(m_midtone, value, true, CM_MIDTONE_GAMMA); break;
    case CM_SHADOW: putToneLevel(m_shadow, value, false, CM_SHADOW); break;
    case CM_AUTO_SHADOW: putToneLevel(m_shadow, value, true, CM_SHADOW); break;
    case CM_HIGHLIGHT_CLIP_ALARM_ENABLE:
      // Compares and stores the low byte, not a 0 or 1: a put of 2 is kept as 2, and 256 counts as
      // 0.
      if (m_highlightClipAlarmEnable != static_cast<std::uint8_t>(v)) {
        m_highlightClipAlarmEnable = static_cast<std::uint8_t>(v);
        renderPending();
      }
      break;
    case CM_SHADOW_CLIP_ALARM_ENABLE:
      if (m_shadowClipAlarmEnable != static_cast<std::uint8_t>(v)) {
        m_shadowClipAlarmEnable = static_cast<std::uint8_t>(v);
        renderPending();
      }
      break;
    case CM_CLIP_ALARM_CHANNEL: {
      // Clamped before the comparison: 7 becomes 4 and -1 becomes 0, so a put of 7 while 4 is
      // stored changes nothing.
      const std::int32_t c = clampTo<std::int32_t>(v, 0, 4);
      if (c != m_clipAlarmChannel) {
        m_clipAlarmChannel = c;
        renderPending();
      }
      break;
    }
    case CM_CLIP_ALARM_RANGE:
      // The two numbers are copied, so the caller keeps its array. There is no comparison with the
      // old range, and every non-null put marks a render.
      if (const auto* range = reinterpret_cast<const std::int32_t*>(value)) {
        m_clipAlarmRange[0] = range[0];
        m_clipAlarmRange[1] = range[1];
        renderPending();
      }
      break;
    case CM_AUTO_COLOR_ENABLE:
      if (changedFlag(m_autoColorEnable)) analysisPendingOr(b);
      break;
    case CM_DO_AUTO_COLOR:
      if (changedFlag(m_doAutoColor)) analysisPendingOr(b);
      break;
    case CM_TRANSPARENCY_HUE_X: putHueCoordinate(kHighlightHue, 0, value); break;
    case CM_TRANSPARENCY_HUE_Y: putHueCoordinate(kHighlightHue, 1, value); break;
    case CM_HUE_X: putHueCoordinate(kMidtoneHue, 0, value); break;
    case CM_HUE_Y: putHueCoordinate(kMidtoneHue, 1, value); break;
    case CM_NEGATIVE_HUE_X: putHueCoordinate(kShadowHue, 0, value); break;
    case CM_NEGATIVE_HUE_Y: putHueCoordinate(kShadowHue, 1, value); break;
    case CM_AUTO_TRANSPARENCY_HUE_XY: putHuePair(kHighlightHue, value, true, CM_HUE_XY_X); break;
    case CM_AUTO_HUE_XY: putHuePair(kMidtoneHue, value, true, CM_HUE_XY_Y); break;
    case CM_AUTO_NEGATIVE_HUE_XY: putHuePair(kShadowHue, value, true, CM_NEGATIVE_HUE_XY); break;
    case CM_HUE_XY_X: putHuePair(kHighlightHue, value, false, CM_HUE_XY_X); break;
    case CM_HUE_XY_Y: putHuePair(kMidtoneHue, value, false, CM_HUE_XY_Y); break;
    case CM_NEGATIVE_HUE_XY: putHuePair(kShadowHue, value, false, CM_NEGATIVE_HUE_XY); break;
    case CM_ENHANCED_COLOR_ENABLE:
      if (changedFlag(m_enhancedColorEnable)) analysisPending();
      break;
    case CM_FADED_COLOR_ENABLE:
      if (changedFlag(m_fadedColorEnable)) analysisPending();
      break;
    case CM_KODACHROME_ENABLE:
      if (changedFlag(m_kodachromeEnable)) {
        renderPending();
        // Kodachrome rules out the hardware dust pass in rescanPassesNeeded, so the number of
        // passes may change along with the look of the image.
        postRescanPasses();
      }
      break;
    case CM_SATURATION: {
      const double s = fixed(CoValidateValue(CM_DEFAULT_SATURATION, v));
      if (s != m_saturation) {
        m_saturation = s;
        renderPending();
      }
      break;
    }
    case CM_CHANNEL_MATRIX_MODE:
      if (v != m_channelMatrixMode) {
        m_channelMatrixMode = v;
        renderPending();
      }
      break;
    case CM_RETINEX_ENABLE:
      // changedFlag stands first so that the new value is stored even while retinex still awaits
      // the analysis. In that state nothing else is marked, because the end of the analysis starts
      // the run. Otherwise switching on needs a retinex run, and switching off needs only a new
      // render.
      if (changedFlag(m_retinexEnable) && !m_retinexAwaiting.load()) {
        if (b)
          m_retinexPending.store(1);
        else
          renderPending();
      }
      break;
    case CM_RETINEX: {
      const double r = fixed(CoValidateValue(CM_DEFAULT_RETINEX, v));
      if (r != m_retinex) {
        m_retinex = r;
        if (r > 0.0) renderPending();
      }
      break;
    }
    case CM_AUTO_THRESHOLD_ENABLE:
      if (changedFlag(m_autoThresholdEnable)) analysisPending();
      break;
    case CM_DO_AUTO_THRESHOLD:
      if (changedFlag(m_doAutoThreshold)) analysisPendingOr(b);
      break;
    case CM_BLACK_WHITE_THRESHOLD: {
      const auto t = static_cast<std::uint16_t>(validInt(CM_DEFAULT_BLACK_WHITE_THRESHOLD, v));
      if (t != m_blackWhiteThreshold) {
        m_blackWhiteThreshold = t;
        renderPending();
      }
      break;
    }
    case CM_BLACK_WHITE_SCAN_CHANNEL: {
      const std::int32_t c = validInt(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, v);
      if (c != m_blackWhiteScanChannel) {
        m_blackWhiteScanChannel = c;
        analysisPending();
      }
      break;
    }
    case CM_AUTOSHARP_ENABLE:
      if (changedFlag(m_autoSharpEnable)) analysisPending();
      break;
    case CM_SHARPEN_LEVEL:
      // Compared before validation: sharpening switched on from 0 needs a
      // new sharpness measurement.
      if (v != m_sharpenLevel) {
        // The old level has to be tested before the next line overwrites it. Going from 0 to 3
        // marks an analysis and a render; going from 3 to 5 marks only the render.
        if (m_sharpenLevel == 0) analysisPending();
        m_sharpenLevel = validInt(CM_DEFAULT_SHARPEN_LEVEL, v);
        renderPending();
      }
      break;
    case CM_SHARPNESS_MEASUREMENT:
      // The caller must supply as many floats as m_sharpness holds, one for each resolution level,
      // since the whole array is copied by size. No comparison is made, so each measurement marks
      // a render.
      if (const auto* f = reinterpret_cast<const float*>(value)) {
        std::memcpy(m_sharpness, f, sizeof m_sharpness);
        renderPending();
      }
      break;
    case CM_DEMOIRE_ENABLE:
      if (changedFlag(m_demoireEnable)) renderPending();
      break;
    // Deep pixel here and noise reduction below are only stored: neither put marks an analysis or
    // a render.
    case CM_DEEP_PIXEL_ENABLE: m_deepPixelEnable = b; break;
    case CM_NOISE_REDUCTION: {
      const std::int32_t n = validInt(CM_DEFAULT_NOISE_REDUCTION, v);
      if (n != m_noiseReduction) m_noiseReduction = n;
      break;
    }
    case CM_HIRES_FILTER_MODE:
      if (v != m_hiResFilterMode) {
        m_hiResFilterMode = v;
        renderPending();
      }
      break;
    case CM_DUST_AND_SCRATCH_ENABLE:
      if (changedFlag(m_dustAndScratchEnable)) {
        renderPending();
        // This switch and the hardware and S3L switches below all enter into rescanPassesNeeded,
        // so a change of any of them is followed by an update of the pass count.
        postRescanPasses();
      }
      break;
    case CM_HW_DUST_AND_SCRATCH_ENABLE:
      if (changedFlag(m_hwDustAndScratchEnable)) {
        renderPending();
        postRescanPasses();
      }
      break;
    case CM_DUST_AND_SCRATCH:
      if (v != m_dustAndScratch) {
        m_dustAndScratch = validInt(CM_DEFAULT_DUST_AND_SCRATCH, v);
        if (m_dustAndScratch > 1) renderPending();
      }
      break;
    case CM_S3L_ENABLE:
      if (changedFlag(m_s3lEnable)) {
        renderPending();
        postRescanPasses();
      }
      break;
    case CM_PALETTE_TYPE:
      if (v != m_paletteType) {
        m_paletteType = v;
        if (v == 3) analysisPending();
        // A palette applies to palette images only.
        if (CoGetValue(CM_IMAGE_TYPE, m_imageId) != 4) {
          // This object also subscribes to CM_IMAGE_TYPE. When the change is delivered,
          // CoReceiveMessage handles type 4 as well and, in pipeline mode 1, puts the default
          // gamma.
          CoPutValue(CM_IMAGE_TYPE, 4, m_imageId);
          renderPending();
        }
      }
      break;
    case CM_DIFFUSION_NOISE_MASK:
      // Only the low 16 bits count: 65536 is the same as 0 and changes nothing if 0 is stored.
      if (m_diffusionNoiseMask != static_cast<std::uint16_t>(v)) {
        m_diffusionNoiseMask = static_cast<std::uint16_t>(v);
        renderPending();
      }
      break;
    case CM_DIFFUSION_SERPENTINE:
      if (m_diffusionSerpentine != static_cast<std::uint8_t>(v)) {
        m_diffusionSerpentine = static_cast<std::uint8_t>(v);
        renderPending();
      }
      break;
    case CM_INVERT_COLORS:
      if (changedFlag(m_invertColors)) analysisPending();
      break;
    case CM_BLACK_IS_ZERO:
      if (changedFlag(m_blackIsZero)) renderPending();
      break;
    case CM_LIFTED_IMAGE_CHANGED: m_liftedImageChanged.store(b); break;
    case CM_RENDER_PARAMETER:
      if (v != m_renderParameter) {
        m_renderParameter = v;
        renderPending();
      }
      break;
    // The two attribute buffers and the rescan pass count are published for reading only; a put of
    // them ends here without effect.
    default: break;
  }
}

// Counts the further scan passes, 0 to 2, that the current settings need beyond what the full
// resolution buffer already captured.
int CImageAttributes::rescanPassesNeeded() {
  auto* buffer = TImageRecDest::fromBus(CoGetBufferValue(CM_IMAGE_BUFFER, IM_BUFFER_IMAGE, FullRes, m_imageId));
  // Without a full resolution image there is nothing to compare the settings with, and the answer
  // is 0.
  if (!buffer) return 0;
  const int resolutionPass =
      low32(CoGetValue(CM_FULL_RES_RESOLUTION)) < low32(CoGetValue(CM_REQUIRED_SCAN_RESOLUTION, m_imageId)) ? 1 : 0;
  // A feature counts only if it is wanted and the buffer was not captured with it; switching off a
  // feature that was captured needs no new scan.
  int featurePasses = (m_s3lEnable && !buffer->m_capturedS3L) ? 1 : 0;
  if (m_hwDustAndScratchEnable && m_dustAndScratchEnable && !m_kodachromeEnable && !buffer->m_capturedHwDust)
    ++featurePasses;
  // The larger count is taken, not the sum, because a feature pass also covers the higher
  // resolution. Captured at 300 with 600 required, and with S3L and hardware dust both wanted but
  // not captured, the counts are 1 and 2 and the result is 2. If only the resolution falls short,
  // the result is 1.
  int result = resolutionPass > featurePasses ? resolutionPass : featurePasses;
  if (result >= 1 && CoGetValue(CM_PREVIEW_HW_FEATURES) != 0) {
    // The preview is the final scan: there is nothing to rescan with.
    LogErrorLoc(22, "rescan needed although the preview is the final scan", __FILE__, __LINE__);
    result = 0;
  }
  return result;
}

// Messages for other images are ignored. The message brings no value, so a case that needs one
// reads it from the bus.
void CImageAttributes::CoReceiveMessage(COLLAB_MSG m, int index) {
  if (index != m_imageId) return;
  switch (m) {
    case CM_IMAGE_RECT:
      // A new rectangle covers other pixels, so results measured on the old area no longer hold.
      // Retinex is in this list, though not in the constructor's, because it waits for the
      // analysis that is requested here.
      if (m_autoExposeEnable || m_fadedColorEnable || m_autoColorEnable || m_autoThresholdEnable || m_retinexEnable ||
          m_invertColors || m_autoSharpEnable)
        analysisPending();
      // Retinex must run again on the new area, but only after its analysis; the put of
      // CM_FULLRES_ANALYSIS_DONE picks this mark up.
      if (m_retinexEnable) m_retinexAwaiting.store(1);
      break;
    case CM_IMAGE_TYPE: {
      const CoValue type = CoGetValue(CM_IMAGE_TYPE, m_imageId);
      const bool document = CoGetValue(CM_PIPELINE_MODE) == 1;
      // Types 0 and 1 always ask for a new analysis, and in pipeline mode 1 they also get gamma
      // 2.2. The other types get the default gamma in that mode, and outside it nothing happens
      // here. The render is left to m_neuron, which listens to both CM_IMAGE_TYPE and CM_GAMMA.
      if (type == 0 || type == 1) {
        if (document) CoPutDouble(CM_GAMMA, 2.2, m_imageId);
        analysisPending();
      } else if (document) {
        // The default is passed on in its bus form without conversion, whereas the fixed 2.2 above
        // goes through CoPutDouble.
        CoPutValue(CM_GAMMA, CoGetValue(CM_DEFAULT_GAMMA), m_imageId);
      }
      break;
    }
    // Only the first buffer is flushed when the image is deselected; the second is left as it is.
    case CM_IMAGE_DESELECTED: m_buffer1.Flush(); break;
    case CM_LOG_IMAGE_ATTRIBUTES: logAttributes(); break;
    default: break;
  }
}

// Prints the stored fields directly, not the answers a get would give, and changes nothing.
void CImageAttributes::logAttributes() {
  // Fixes the log name and level for the formatted lines. The int() casts at the calls turn the
  // byte, 16-bit and loaded flag values into what %d expects.
  auto line = [](const char* format, auto... args) { WriteLogFmt("Attributes", 1, format, args...); };
  WriteLog("Attributes", 1, "");
  line("ImageAtributes - ImageID %d", m_imageId);
  line("ScanbedImage  %d", int(m_isScanbedImage.load()));
  WriteLog("Attributes", 1, " ---- Enables ----");
  line("Dust&Scratch  %d", int(m_dustAndScratchEnable));
  line("AutoExpose    %d", int(m_autoExposeEnable));
  line("AutoColor     %d", int(m_autoColorEnable));
  line("EnhancedColor %d", int(m_enhancedColorEnable));
  line("Threshold     %d", int(m_autoThresholdEnable));
  line("FadedColor    %d", int(m_fadedColorEnable));
  line("Retinex       %d", int(m_retinexEnable));
  line("Kodachrome    %d", int(m_kodachromeEnable));
  line("HighlightClip %d", int(m_highlightClipAlarmEnable));
  line("ShadowClip    %d", int(m_shadowClipAlarmEnable));
  line("Demoire       %d", int(m_demoireEnable));
  line("DeepPixel     %d", int(m_deepPixelEnable));
  line("AutoSharpen   %d", int(m_autoSharpEnable));
  line("S3L           %d", int(m_s3lEnable));
  line("InvertImage   %d", int(m_invertColors));
  line("BlackIsZero   %d", int(m_blackIsZero));
  WriteLog("Attributes", 1, " ---- Settings ----");
  line("SharpenLevel  %d", m_sharpenLevel);
  line("Highlight     %d", int(m_highlight));
  line("Midtone       %d", int(m_midtone));
  line("Shadow        %d", int(m_shadow));
  line("HueHighlight  (x)%f   (y)%f", m_hue[kHighlightHue][0], m_hue[kHighlightHue][1]);
  line("HueMidtone    (x)%f   (y)%f", m_hue[kMidtoneHue][0], m_hue[kMidtoneHue][1]);
  line("HueShadow     (x)%f   (y)%f", m_hue[kShadowHue][0], m_hue[kShadowHue][1]);
  line("Saturation    %f", m_saturation);
  // Some labels differ from the setting they print: Smoothing is the noise reduction,
  // MatrixChannel the channel matrix mode, and the two LineArt lines are the black and white
  // threshold and scan channel.
  line("Smoothing     %d", m_noiseReduction);
  line("MatrixChannel %d", m_channelMatrixMode);
  line("LineArtThresh %d", int(m_blackWhiteThreshold));
  line("LineArtChanel %d", m_blackWhiteScanChannel);
  line("SharpenLevel  %d", m_sharpenLevel);
  WriteLog("Attributes", 1, "SharpnessEstimate");
  // The resolution level is the index into m_sharpness and HighRes is included, so the array must
  // reach at least that level. A put of CM_SHARPNESS_MEASUREMENT has to deliver its floats in the
  // same order.
  for (int level = ThmbRes; level <= HighRes; ++level)
    line(" %s    %f", strResLevel(level), static_cast<double>(m_sharpness[level]));
  line("RetinexStrgth %f", m_retinex);
  line("ClipRange     (x) %d   (y) %d", m_clipAlarmRange[0], m_clipAlarmRange[1]);
  // ClipAlarmSens shows the clip alarm channel, a number from 0 to 4 once it has been put.
  line("ClipAlarmSens  %d", m_clipAlarmChannel);
  line("DustNScrtchLvl %d", m_dustAndScratch);
  line("PaletteType    %d", m_paletteType);
}
