/*
 * Supplies the TpipeSequencer hooks for scans, renders, crops, scaling and analysis. buildPipe()
 * collects the stored buffers, hands them to the media pipe and leaves the built chain in m_head;
 * it has to run before preInit(), because the container classes attach the preview window to
 * m_head there. postInit() reads the output map of the chain, and postTerm() gives back the source
 * and resets the flags set for the run. Settings and results are published on the collaboration
 * bus under CM_ keys. Sources belong to the sequencer, destinations to the image record.
 */
#include "VarnixExpress/sequencer/TscanSequencers.h"

#include <cstdio>
#include <cstring>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/pipes/Tpipe.h"
#include "VarnixExpress/sequencer/SequencerSupport.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "VarnixExpress/store/TVarnixWindow.h"

namespace {

constexpr char kModule[] = "TscanSequencers.cpp";
constexpr IM_BUFFER_TYPE kImageBuffer = static_cast<IM_BUFFER_TYPE>(0);

using sequencer_support::putAnalysisArea;
using sequencer_support::releaseSource;
using sequencer_support::scannerPipe;

// The stored-level source of an image (owned by the caller), or null.
Transform* sourceAt(cCollaborator& c, IM_RESLEVEL level, int imageId) {
  return sequencer_support::sourceOf(c, kImageBuffer, level, imageId);
}

// The destination that stores a level of an image (owned by the record).
TImageRecDest* destinationAt(cCollaborator& c, IM_RESLEVEL level, int imageId) {
  return TImageRecDest::fromBus(c.CoGetBufferValue(CM_IMAGE_BUFFER, kImageBuffer, level, imageId));
}

// The order is top, left, bottom, right, and toTrect() hands the four values to the Trect
// constructor in the same order; changing one without the other would swap rows and columns.
void copyRect(std::int32_t out[4], Trect const& r) {
  out[0] = r.top;
  out[1] = r.left;
  out[2] = r.bottom;
  out[3] = r.right;
}

Trect toTrect(const std::int32_t r[4]) { return Trect(r[0], r[1], r[2], r[3]); }

// The value put on the bus is the address of the array, not four numbers, so the array must
// outlive this call. Static storage per thread gives it that life until the thread ends, but the
// next call on the same thread overwrites the four values, for whatever image it is made.
void putRenderExtent(cCollaborator& c, int imageId, const TransformMap& map) {
  static thread_local std::int32_t extent[4];
  extent[0] = 0;
  extent[1] = 0;
  extent[2] = map.m_height;
  extent[3] = map.m_width;
  c.CoPutValue(CM_RENDER_EXTENT, reinterpret_cast<CoValue>(extent), imageId);
}

}  // namespace

// ---- Container --------------------------------------------------------------

TcontainerSequencer::TcontainerSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe)
    : TpipeSequencer(dict, imageId, pipe), m_window(new TVarnixWindow(dict, imageId)) {}

TcontainerSequencer::~TcontainerSequencer() {
  if (m_window) m_window->connectInput(nullptr);
  delete m_window;
}

int TcontainerSequencer::preInit() {
  if (!m_window) return LogErrorLoc(2, "No preview window", kModule, __LINE__);
  m_window->wholeImage(m_wholeImage ? 1 : 0);
  // m_head still names the last stage left by buildPipe(), so it must become the window's input
  // before m_head is moved on to the window; the other way round the window would be its own
  // input.
  m_window->connectInput(m_head);
  m_window->connectOutput(nullptr);
  m_head = m_window;
  return 0;
}

// ---- Final scan -------------------------------------------------------------

TfinalScanSequencer::TfinalScanSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level,
                                         Transform* dest)
    : TpipeSequencer(dict, imageId, pipe), m_dest(dest) {
  std::snprintf(m_name, sizeof m_name, "TFinalScanSequencer <%d>", imageId);
  m_stripBytes = kStripBytesFinalScan;
  m_wholeImage = false;
  m_mustComplete = true;
  m_runToCompletion = true;
  m_resLevel = level;
  WriteLogFmt("Pipelines", 3, "Instantiating %s", m_name);
}

int TfinalScanSequencer::buildPipe() {
  StartProfile(PROFILE_SCAN, m_name);
  auto* sp = scannerPipe(m_pipe);
  if (!sp) return 0;  // no head: init answers 22
  CoPutValue(CM_SCAN_S3L, CoGetValue(CM_S3L_ENABLE, m_pipeImageId) != 0 ? 1 : 0);
  // With CM_KODACHROME_ENABLE set the flag is published as 0 even when dust and scratch removal is
  // enabled for the image.
  const bool hwDust =
      CoGetValue(CM_HW_DUST_AND_SCRATCH_ENABLE, m_pipeImageId) != 0 && CoGetValue(CM_KODACHROME_ENABLE, m_pipeImageId) == 0;
  CoPutValue(CM_SCAN_HW_DUST_AND_SCRATCH, hwDust ? 1 : 0);
  sp->destination(dynamic_cast<TImageRecDest*>(m_dest));
  m_head = sp->buildFinalScanPipe();
  return 0;
}

int TfinalScanSequencer::preInit() {
  CoPutValue(CM_ACTIVITY_STATE, 3);
  return 0;
}

int TfinalScanSequencer::postInit() {
  const int lines = static_cast<int>(CoGetValue(CM_FINAL_STRIP_LINES, m_pipeImageId));
  // With 0 lines the strip size stays at the kStripBytesFinalScan of the constructor. Otherwise it
  // is worked out from the line count and the bytes of one output row, which only the built chain
  // can tell, so this cannot be done earlier.
  if (lines != 0 && m_head) m_stripBytes = finalScanStripBytes(lines, m_head->getOutputMap()->m_bytesPerRow);
  return 0;
}

// Both scan flags are cleared whatever the reason, so a cancelled or failed scan does not leave
// them set on the bus.
int TfinalScanSequencer::postTerm(short) {
  WriteLogProfile();
  CoPutValue(CM_SCAN_S3L, 0);
  CoPutValue(CM_SCAN_HW_DUST_AND_SCRATCH, 0);
  return 0;
}

// ---- Progressive scan -------------------------------------------------------

TprogressiveScanSequencer::TprogressiveScanSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe,
                                                     IM_RESLEVEL level)
    : TcontainerSequencer(dict, imageId, pipe) {
  std::snprintf(m_name, sizeof m_name, "TprogressiveScanSequencer");
  m_stripBytes = kStripBytesProgressive;
  m_wholeImage = false;
  m_mustComplete = true;
  m_runToCompletion = false;
  m_resLevel = level;
}

int TprogressiveScanSequencer::buildPipe() {
  StartProfile(PROFILE_PREVIEW, m_name);
  auto* sp = scannerPipe(m_pipe);
  TImageRecDest* dest = destinationAt(*this, m_resLevel, m_pipeImageId);
  if (!sp || !dest) return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
  // CM_PREVIEW_HW_FEATURES gates both hardware functions: at 0 a preview publishes 0 for each
  // flag, even if the image has them enabled.
  const bool hw = CoGetValue(CM_PREVIEW_HW_FEATURES) != 0;
  CoPutValue(CM_SCAN_S3L, hw && CoGetValue(CM_S3L_ENABLE, m_pipeImageId) != 0 ? 1 : 0);
  const bool hwDust = hw && CoGetValue(CM_HW_DUST_AND_SCRATCH_ENABLE, m_pipeImageId) != 0 &&
                      CoGetValue(CM_KODACHROME_ENABLE, m_pipeImageId) == 0;
  CoPutValue(CM_SCAN_HW_DUST_AND_SCRATCH, hwDust ? 1 : 0);
  sp->destination(dest);
  m_head = sp->buildProgressiveScanPipe();
  return 0;
}

int TprogressiveScanSequencer::preInit() {
  CoPutValue(CM_ACTIVITY_STATE, 2);
  CoPutValue(CM_RENDER_USAGE, 0);
  const int r = TcontainerSequencer::preInit();
  CoPostMessage(CM_LOG_CAPTURE_ATTRIBUTES);
  return r;
}

int TprogressiveScanSequencer::postTerm(short reason) {
  WriteLogProfile();
  CoPutValue(CM_SCAN_S3L, 0);
  CoPutValue(CM_SCAN_HW_DUST_AND_SCRATCH, 0);
  // Reason 0 is what sequence() passes to term() after the last step. A cancelled capture is
  // aborted with 1 and a failed one with its error code, and neither is announced as complete.
  if (reason == 0) CoPostMessage(CM_CAPTURE_COMPLETE, m_pipeImageId);
  return 0;
}

// ---- Render -----------------------------------------------------------------

TRenderSequencer::TRenderSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level,
                                   Trect const& rect, IM_RENDER_USAGE usage)
    : TcontainerSequencer(dict, imageId, pipe), m_usage(usage) {
  copyRect(m_rect, rect);
  std::snprintf(m_name, sizeof m_name, "TRenderSequencer  %s  <%d>", strResLevel(level), imageId);
  m_stripBytes = 131072;
  m_wholeImage = true;
  m_mustComplete = false;
  m_runToCompletion = false;
  m_resLevel = level;
  WriteLogFmt("Pipelines", 3, "Instantiating %s", m_name);
}

TRenderSequencer::~TRenderSequencer() { releaseSource(m_pipe, m_source); }

// The rectangle is not compared, so a later render of a different area also replaces this one. The
// cast gives null for another class or a null `later`, and the answer is then false.
bool TRenderSequencer::isJustLikeMe(Tsequencer* later) {
  auto* other = dynamic_cast<TRenderSequencer*>(later);
  return other && other->m_pipeImageId == m_pipeImageId && other->m_resLevel == m_resLevel &&
         other->m_usage == m_usage;
}

int TRenderSequencer::buildPipe() {
  StartProfile(PROFILE_PREVIEW, m_name);
  auto* sp = scannerPipe(m_pipe);
  // A repeated build would otherwise leak the earlier source; sequence() goes back to Ready after
  // a failed init(), so the work can be started again.
  delete m_source;
  m_source = sourceAt(*this, m_resLevel, m_pipeImageId);
  if (!sp || !m_source) return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
  sp->head(m_source);
  const Trect r = toTrect(m_rect);
  // A thumbnail chain takes no rectangle. m_rect counts only for the reference chain and the
  // default one, which serves screen renders and any other usage value.
  if (m_usage == IM_RENDER_THUMBNAIL) m_head = sp->buildThumbRenderPipe();
  else if (m_usage == IM_RENDER_REFERENCE) m_head = sp->buildReferenceRenderPipe(r);
  else m_head = sp->buildRenderPipe(r);
  return 0;
}

int TRenderSequencer::preInit() {
  CoPutValue(CM_ACTIVITY_STATE, 6);
  CoPutValue(CM_RENDER_USAGE, m_usage);
  return TcontainerSequencer::preInit();
}

int TRenderSequencer::postInit() {
  // The extent is that of the chain's output, not m_rect: an output of 600 rows by 800 pixels
  // publishes 0, 0, 600, 800.
  if (m_head) putRenderExtent(*this, m_pipeImageId, *m_head->getOutputMap());
  return 0;
}

int TRenderSequencer::postTerm(short) {
  WriteLogProfile();
  releaseSource(m_pipe, m_source);
  return 0;
}

// ---- Rapid render -----------------------------------------------------------

TRapidRenderSequencer::TRapidRenderSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe,
                                             Trect const& rect)
    : TcontainerSequencer(dict, imageId, pipe) {
  copyRect(m_rect, rect);
  std::snprintf(m_name, sizeof m_name, "TRapidRenderSequencer <%d>", imageId);
  m_stripBytes = 131072;
  m_wholeImage = true;
  m_mustComplete = false;
  m_runToCompletion = false;
  WriteLogFmt("Pipelines", 3, "Instantiating %s", m_name);
}

TRapidRenderSequencer::~TRapidRenderSequencer() { releaseSource(m_pipe, m_source); }

// Any later rapid render matches, whatever its image or rectangle, so a waiting one gives way even
// to a render of a different image.
bool TRapidRenderSequencer::isJustLikeMe(Tsequencer* later) {
  return dynamic_cast<TRapidRenderSequencer*>(later) != nullptr;
}

int TRapidRenderSequencer::buildPipe() {
  auto* sp = scannerPipe(m_pipe);
  delete m_source;
  m_source = sourceAt(*this, m_resLevel, m_pipeImageId);
  // The screen level is the fallback when m_resLevel has no source to offer. m_resLevel is changed
  // along with it, so it names the level really read, and a repeated build starts from ScrnRes.
  if (!m_source) {
    m_resLevel = ScrnRes;
    m_source = sourceAt(*this, ScrnRes, m_pipeImageId);
  }
  if (!sp || !m_source) return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
  sp->head(m_source);
  m_head = sp->buildRapidRenderPipe(toTrect(m_rect));
  return 0;
}

int TRapidRenderSequencer::preInit() {
  CoPutValue(CM_ACTIVITY_STATE, 6);
  const int r = TcontainerSequencer::preInit();
  CoPutValue(CM_RENDER_USAGE, 1);
  return r;
}

int TRapidRenderSequencer::postInit() {
  if (m_head) putRenderExtent(*this, m_pipeImageId, *m_head->getOutputMap());
  return 0;
}

int TRapidRenderSequencer::postTerm(short) {
  releaseSource(m_pipe, m_source);
  return 0;
}

// ---- Geometry ---------------------------------------------------------------

TGeometrySequencer::TGeometrySequencer(cCollaborationDictionary* dict, int scanBedId, int imageId, Tpipe* pipe,
                                       TimRect const& rect, IM_RESLEVEL level, bool temporary)
    : TcontainerSequencer(dict, imageId, pipe), m_rect(rect), m_scanBedId(scanBedId), m_temporary(temporary) {
  std::snprintf(m_name, sizeof m_name, "TGeometrySequencer <%d>", imageId);
  m_stripBytes = 131072;
  m_wholeImage = true;
  m_mustComplete = true;
  m_runToCompletion = false;
  m_resLevel = level;
}

TGeometrySequencer::~TGeometrySequencer() { releaseSource(m_pipe, m_source); }

int TGeometrySequencer::buildPipe() {
  StartProfile(PROFILE_PREVIEW, m_name);
  auto* sp = scannerPipe(m_pipe);
  delete m_source;
  // Two images take part: the source is read from the scan bed image m_scanBedId, while the result
  // goes to m_pipeImageId. If the bed has no source at the wanted level, its FullRes one is
  // cropped instead; m_resLevel stays as asked, so the chain is still built for the wanted level.
  m_source = sourceAt(*this, m_resLevel, m_scanBedId);
  if (!m_source) m_source = sourceAt(*this, FullRes, m_scanBedId);
  // A temporary crop is stored in the image's Temp buffer instead of the one at m_resLevel. Only
  // the storage target changes, since buildGeometryPipe() is given m_resLevel either way.
  TImageRecDest* dest = destinationAt(*this, m_temporary ? Temp : m_resLevel, m_pipeImageId);
  WriteLogFmt("Pipelines", 3, "CropRect   (x)%4.2f  (y)%4.2f  (w)%4.2f  (h)%4.2f    (res)%4.2f", m_rect.cx,
              m_rect.cy, m_rect.w, m_rect.h, m_rect.resolution);
  if (!sp || !m_source || !dest) return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
  sp->head(m_source);
  sp->destination(dest);
  m_head = sp->buildGeometryPipe(m_rect, m_resLevel);
  return 0;
}

int TGeometrySequencer::preInit() {
  CoPutValue(CM_ACTIVITY_STATE, 7);
  return TcontainerSequencer::preInit();
}

int TGeometrySequencer::postTerm(short) {
  WriteLogProfile();
  releaseSource(m_pipe, m_source);
  return 0;
}

// ---- Source scale -----------------------------------------------------------

TsourceScaleSequencer::TsourceScaleSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe,
                                             IM_RESLEVEL source, IM_RESLEVEL destination)
    : TpipeSequencer(dict, imageId, pipe), m_sourceLevel(source), m_destLevel(destination) {
  std::snprintf(m_name, sizeof m_name, "TsourceScaleSequencer  src %s  dst %s <%d>", strResLevel(source),
                strResLevel(destination), imageId);
  m_stripBytes = kStripBytesDefault;
  m_wholeImage = true;
  m_mustComplete = true;
  m_runToCompletion = false;
  m_resLevel = destination;
  WriteLogFmt("Pipelines", 3, "Instantiating %s", m_name);
}

TsourceScaleSequencer::~TsourceScaleSequencer() { releaseSource(m_pipe, m_source); }

int TsourceScaleSequencer::buildPipe() {
  StartProfile(PROFILE_PREVIEW, m_name);
  auto* sp = scannerPipe(m_pipe);
  delete m_source;
  m_source = sourceAt(*this, m_sourceLevel, m_pipeImageId);
  TImageRecDest* dest = destinationAt(*this, m_destLevel, m_pipeImageId);
  // Source and destination are both looked up before the pipe is touched, so a missing one leaves
  // the pipe's head and destination as they were.
  if (!sp || !m_source || !dest) return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
  sp->head(m_source);
  sp->destination(dest);
  m_head = sp->buildSourceScalePipe(m_destLevel);
  return 0;
}

int TsourceScaleSequencer::postTerm(short) {
  WriteLogProfile();
  releaseSource(m_pipe, m_source);
  return 0;
}

// ---- Image analysis ---------------------------------------------------------

TimageAnalysisSequencer::TimageAnalysisSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe,
                                                 IM_RESLEVEL level)
    : TpipeSequencer(dict, imageId, pipe) {
  std::snprintf(m_name, sizeof m_name, "TimageAnalysisSequencer  %s  <%d>", strResLevel(level), imageId);
  m_stripBytes = kStripBytesDefault;
  m_wholeImage = false;
  m_mustComplete = true;
  m_runToCompletion = false;
  m_resLevel = level;
  WriteLogFmt("Pipelines", 3, "Instantiating %s", m_name);
}

TimageAnalysisSequencer::~TimageAnalysisSequencer() { releaseSource(m_pipe, m_source); }

int TimageAnalysisSequencer::buildPipe() {
  StartProfile(PROFILE_ANALYSIS, m_name);
  auto* sp = scannerPipe(m_pipe);
  delete m_source;
  m_source = sourceAt(*this, m_resLevel, m_pipeImageId);
  if (!sp || !m_source) return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
  sp->head(m_source);
  m_head = sp->buildImageAnalysisPipe();
  return 0;
}

int TimageAnalysisSequencer::postInit() {
  if (m_head) putAnalysisArea(*this, m_pipeImageId, *m_head->getOutputMap());
  return 0;
}

int TimageAnalysisSequencer::postTerm(short reason) {
  WriteLogProfile();
  releaseSource(m_pipe, m_source);
  // A cancelled or failed analysis has not seen the whole image.
  if (m_resLevel == FullRes && workFinished(reason)) {
    WriteLogFmt("Pipelines", 3, "TimageAnalysisSequencer - FullRes Image Analysis complete for %d", m_pipeImageId);
    CoPutValue(CM_FULLRES_ANALYSIS_DONE, 1, m_pipeImageId);
  }
  return 0;
}
