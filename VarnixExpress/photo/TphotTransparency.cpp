/*
 * Renders slides in two steps: the analysis's three channel maps first, then a surround correction
 * driven by a density curve. postInit fetches the maps and draws the curve from the analysis's
 * midtone, so it must run before postGetImage or getPixel can apply the correction. Analysis
 * passes measure the strips before they are mapped, and postTerm publishes the result. Requests
 * from the bus change the analysis between passes and post the affected controls. A counter shared
 * by all stages of this type decides when the subscriptions are cancelled.
 */
#include "VarnixExpress/photo/TphotTransparency.h"

#include <algorithm>
#include <new>

#include "VarnixExpress/analysis/TautoColorTransparency.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/photo/TtransparencySurround.h"
#include "VarnixExpress/tone/Tdensity.h"
#include "VarnixExpress/tone/ToneMapAlloc.h"
#include "VarnixExpress/tonestages/LineBlocks.h"

// Raised by the constructor and lowered by the destructor; atomic, so stages may come and go on
// different threads without losing a count.
std::atomic<std::int32_t> TphotTransparency::m_refCount{0};

namespace {
constexpr char kModule[] = "TphotTransparency";
constexpr COLLAB_MSG kRequests[] = {CM_AUTO_EXPOSE_REQUEST, CM_DEFAULT_EXPOSURE_REQUEST, CM_AUTO_HUE_REQUEST,
                                    CM_DEFAULT_HUE_REQUEST, CM_IMAGE_TYPE};
}  // namespace

TphotTransparency::TphotTransparency(cCollaborationDictionary* dict, int imageId)
    : Tphoto(dict, imageId), m_surround(nullptr), m_densityCurve(nullptr) {
  WhoAmI("TphotTransparency");
  TautoColorTransparency* a = new (std::nothrow) TautoColorTransparency(dict);
  m_analysis = a;
  if (a) {
    a->autoMatchesOriginal(0, 0);
    a->lowCorrectionLevel(0.0015);
  }
  m_surround = new (std::nothrow) TtransparencySurround();
  if (m_surround && !m_surround->initialize())
    LogErrorLoc(kToneNoMemory, "TphotTransparency: no density tables", kModule, __LINE__);
  ++m_refCount;
  constructorInit();
}

void TphotTransparency::constructorInit() {
  for (COLLAB_MSG m : kRequests) CoSubscribe(m, m_imageId);
  CoSubscribeAndUpdate(CM_INVERT_COLORS, m_imageId);
}

TphotTransparency::~TphotTransparency() {
  // Only the destructor that brings the count to zero cancels the subscriptions; the earlier ones
  // leave them in place for the stages still alive.
  if (--m_refCount == 0) {
    for (COLLAB_MSG m : kRequests) CoCancelSubscription(m);
    CoCancelSubscription(CM_INVERT_COLORS);
  }
  delete m_surround;
  vxtone::deleteMap(m_densityCurve);
  delete slideAnalysis();
  m_analysis = nullptr;
  releaseBorrowedMaps();
}

TautoColorTransparency* TphotTransparency::slideAnalysis() const {
  return static_cast<TautoColorTransparency*>(m_analysis);
}

int TphotTransparency::getType() { return PHOTO_TRANSPARENCY; }

void TphotTransparency::highCorrection(unsigned char on) {
  Tphoto::highCorrection(on);
  if (m_analysis) m_analysis->highCorrection(on);
}

unsigned char TphotTransparency::highCorrection() { return m_analysis ? m_analysis->highCorrection() : 0; }

void TphotTransparency::makeMaps() {
  TautoColorTransparency* a = slideAnalysis();
  if (!a) return;
  a->makeMaps(0);
  m_redMap = a->rTonemap();
  m_greenMap = a->gTonemap();
  m_blueMap = a->bTonemap();
}

// ---- Requests of the image --------------------------------------------------------

void TphotTransparency::postExposure() {
  // Each control is posted twice, as the attributes expect.
  for (int round = 0; round < 2; ++round) {
    CoPostMessage(CM_HIGHLIGHT, m_imageId);
    CoPostMessage(CM_MIDTONE_GAMMA, m_imageId);
    CoPostMessage(CM_SHADOW, m_imageId);
  }
}

void TphotTransparency::CoReceiveMessage(COLLAB_MSG m, int index) {
  TautoColorTransparency* a = slideAnalysis();
  // Requests for other images are ignored, since each stage answers for its own image id.
  if (index != m_imageId || !a) return;
  switch (m) {
    case CM_AUTO_EXPOSE_REQUEST:
      a->resetToAutoExposure(m_highCorrection);
      postExposure();
      break;
    case CM_DEFAULT_EXPOSURE_REQUEST:
      a->defaultExposure();
      postExposure();
      break;
    // Both requests lead to the default colour; an automatic hue request starts no search of its
    // own here.
    case CM_AUTO_HUE_REQUEST:
    case CM_DEFAULT_HUE_REQUEST:
      a->defaultColor();
      CoPostMessage(CM_HUE_X, m_imageId);
      CoPostMessage(CM_HUE_Y, m_imageId);
      break;
    default:
      break;
  }
}

int TphotTransparency::getPixel(Tpixel& pixel) {
  const int r = Tlut::getPixel(pixel);
  // Gives a single pixel the surround correction that surroundLines gives whole strips. When the
  // base returns 0 the result is left as it is.
  if (r != 0 && !m_bypass && m_surround && m_densityCurve)
    m_surround->apply(m_densityCurve, &pixel.result[0], &pixel.result[1], &pixel.result[2]);
  return r;
}

// ---- Passes --------------------------------------------------------------------------

int TphotTransparency::setDefaults(IM_PIPELINE_TASK task) {
  const int r = Tphoto::setDefaults(task);
  if (!isAnalysisTask(task)) handUserControls(CM_TRANSPARENCY_HUE_X, CM_TRANSPARENCY_HUE_Y, 0);
  return r;
}

int TphotTransparency::preInit() {
  m_linesProcessed = 0;
  m_measureRow = 0;
  m_active = 1;
  return 0;
}

int TphotTransparency::postInit() {
  if (m_bypass) return 0;
  // surroundLines walks the buffer as triples of 16-bit samples, so any other layout bypasses the
  // stage.
  if (m_outMap.m_format != 2 || m_outMap.m_samplesPerPixel != 3) {
    m_bypass = 1;
    return 0;
  }
  const IM_PIPELINE_TASK task = static_cast<IM_PIPELINE_TASK>(m_task);
  if (m_inMap.m_resLevel != 2 && task == IM_TASK_ANALYSIS) {
    m_bypass = 1;
    return 0;
  }
  Tphoto::postInit();
  TautoColorTransparency* a = slideAnalysis();
  if (!a) return LogErrorLoc(kToneNoMemory, "TphotTransparency: no analysis", kModule, __LINE__);
  a->init();
  a->blackAndWhite(m_blackAndWhite);
  makeMaps();
  if (!m_redMap || !m_greenMap || !m_blueMap)
    return LogErrorLoc(kToneNoMemory, "TphotTransparency: no analysis maps", kModule, __LINE__);
  // Comes before the midtone is read below, so the density curve follows the analysis as the reset
  // leaves it.
  if (isAnalysisTask(task)) resetAnalysisForPass();

  if (!m_densityCurve)
    m_densityCurve = vxtone::newFullMap();
  else
    m_densityCurve->identity();
  if (!m_densityCurve) return LogErrorLoc(kToneNoMemory, "TphotTransparency: no density curve", kModule, __LINE__);

  const int m = a->midtone();
  Ttonemap& curve = *m_densityCurve;
  if (m < 0) {
    // Densities grow: the slide darkens.
    curve *= 1.0 / (m * 0.5 / 100 + 1);
  } else {
    // Densities shrink: the slide brightens, with a floor that keeps the
    // highest codes near their place. The product passes 32 bits.
    const std::int64_t step = static_cast<std::int64_t>(65536 / (m / 100.0 + 1) + 0.5);
    // With m = 0 the step is 65536 and entries keep their own index; with m = 100 it is 32768, so
    // entry 40000 becomes 20000.
    for (int i = 0; i < 65536; ++i) curve[i] = static_cast<unsigned short>((i * step) >> 16);
    const unsigned short* toDensity = Tdensity::m_toDensity;
    const unsigned short* toRadiance = Tdensity::m_toRadiance;
    // Without the density tables the floor is left out and the plain scaled curve stands.
    if (toDensity && toRadiance) {
      for (int i = 0; i < 65536; ++i) {
        // Six times the density, held to the table's last index: 1000 gives 6000, while 12000
        // would give 72000 and is cut to 65535.
        const int k = static_cast<int>(6.0 * toDensity[i] + 0.5);
        const unsigned short v = toRadiance[k > 65534 ? 65535 : k];
        // The larger value wins, so the floor can raise an entry but never lower it.
        curve[i] = std::max(curve[i], v);
      }
    }
    // The entries were written one by one through the reference, so the map has to be told that
    // they changed.
    curve.entriesChanged();
  }
  return 0;
}

int TphotTransparency::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines) return 0;
  const int height = m_outMap.m_height;
  // Cuts the strip to the lines the image still lacks, and the caller sees the new count. With
  // height 1000 and 990 lines done, 16 becomes 10; once all are done it becomes 0. The sum is
  // taken in 64 bits so that it cannot overflow.
  if (static_cast<std::int64_t>(m_linesProcessed) + *lines > height) *lines = std::max(height - m_linesProcessed, 0);
  if (m_bypass || CoGetValue(CM_ACTIVITY_STATE) == 2) return 0;
  // Measuring comes before the lookup, so the analysis gets the strip as it arrived and not as
  // mapped.
  if (isAnalysisTask(static_cast<IM_PIPELINE_TASK>(m_task))) buildHisto(lines, buffer);
  if (buffer && m_active) doLut3(buffer, *lines);
  TautoColorTransparency* a = slideAnalysis();
  // The surround correction is left out under high correction or automatic exposure; the strip
  // then keeps the plain result of the maps.
  if (a && !a->highCorrection() && !m_autoExposure) {
    int r = 0, g = 0, b = 0;
    a->whitePoint(r, g, b);
    // The surround gets the analysis's current white point before it corrects this strip.
    if (m_surround) m_surround->whitePoint(r, g, b);
    surroundLines(*lines, buffer);
  }
  m_linesProcessed += *lines;
  return 0;
}

void TphotTransparency::surroundLines(int lines, Tbuffer* buffer) {
  if (!m_surround || !m_densityCurve || !buffer || !buffer->data() || lines <= 0) return;
  if (m_outMap.m_format != 2 || m_outMap.m_samplesPerPixel != 3) return;
  const int row = vxtone::bufferRowBytes(buffer, m_outMap.m_bytesPerRow);
  const int n = vxtone::heldLines(buffer, lines, row);
  // A pixel takes 6 bytes, so a row of 6000 bytes holds 1000 pixels and a wider image is cut to
  // that. Together with heldLines this keeps the loop inside the buffer.
  const int width = std::min(m_outMap.m_width, row / 6);
  for (int y = 0; y < n; ++y) {
    std::uint16_t* p = reinterpret_cast<std::uint16_t*>(buffer->data() + static_cast<std::size_t>(y) * row);
    m_surround->applyPixels(m_densityCurve, p, width);
  }
}

void TphotTransparency::buildHisto(int* lines, Tbuffer* buffer) {
  TautoColorTransparency* a = slideAnalysis();
  if (!lines || !a) return;
  measureLines(*lines, buffer,
               [a](unsigned short r, unsigned short g, unsigned short b) { a->measure(r, g, b); });
}

int TphotTransparency::postTerm() {
  if (m_bypass) {
    m_linesProcessed = 0;
    return 0;
  }
  if (isAnalysisTask(static_cast<IM_PIPELINE_TASK>(m_task))) analyzeAndPublish(CM_AUTO_TRANSPARENCY_HUE_XY, 0);
  // Needed for the next pass: postGetImage subtracts this count from the height, and a stale one
  // would cut its strips short.
  m_linesProcessed = 0;
  return 0;
}
