/*
 * Drives the document-mode passes over an image's stored levels: render, analysis, retinex mask
 * and two conversions. In each pass buildPipe fetches the level as a source, makes it the head of
 * the scanner pipe and takes the chain the pipe builds as m_head; postInit then works from the
 * initialised chain, and postTerm releases the source. The conversions also write into the image's
 * Temp buffer, which takes the level's place only after all its lines have arrived. The pipe
 * merely borrows the source, so it must forget it before the deletion, the order releaseSource
 * keeps.
 */
#include "VarnixExpress/sequencer/TdocSequencers.h"

#include <cstdio>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/pipes/Tpipe.h"
#include "VarnixExpress/sequencer/SequencerSupport.h"
#include "VarnixExpress/store/TImageRecDest.h"

namespace {

constexpr char kModule[] = "TdocSequencers.cpp";
constexpr IM_BUFFER_TYPE kImageBuffer = static_cast<IM_BUFFER_TYPE>(0);

using sequencer_support::putAnalysisArea;
using sequencer_support::releaseSource;
using sequencer_support::scannerPipe;
using sequencer_support::sourceOf;

// Whether two maps describe the same lines, whatever level they name.
bool sameLines(const TransformMap& a, const TransformMap& b) {
  // The level is left out because a stored level is compared with the Temp spare. One differing
  // field is enough to make the lines different, such as an m_xRes of 300 against 200.
  return a.m_type == b.m_type && a.m_format == b.m_format && a.m_samplesPerPixel == b.m_samplesPerPixel &&
         a.m_bitsPerSample == b.m_bitsPerSample && a.m_bitsPerPixel == b.m_bitsPerPixel && a.m_width == b.m_width &&
         a.m_height == b.m_height && a.m_xRes == b.m_xRes && a.m_yRes == b.m_yRes &&
         a.m_bytesPerPixel == b.m_bytesPerPixel && a.m_bytesPerRow == b.m_bytesPerRow &&
         a.m_bytesPerSample == b.m_bytesPerSample && a.m_scaled == b.m_scaled && a.m_scale == b.m_scale;
}

}  // namespace

// ---- Document render --------------------------------------------------------

TDocRenderSequencer::TDocRenderSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level,
                                         Trect const& rect, IM_RENDER_USAGE usage)
    : TcontainerSequencer(dict, imageId, pipe), m_usage(usage) {
  m_rect[0] = rect.top;
  m_rect[1] = rect.left;
  m_rect[2] = rect.bottom;
  m_rect[3] = rect.right;
  std::snprintf(m_name, sizeof m_name, "TDocRenderSequencer  %s  <%d>", strResLevel(level), imageId);
  m_stripBytes = 131072;
  m_wholeImage = true;
  m_mustComplete = false;
  m_runToCompletion = false;
  m_resLevel = level;
  WriteLogFmt("Pipelines", 3, "Instantiating %s", m_name);
}

TDocRenderSequencer::~TDocRenderSequencer() { releaseSource(m_pipe, m_source); }

// The rectangle is not compared: two renders of image 7 at the same level and usage are alike even
// when they ask for different areas.
bool TDocRenderSequencer::isJustLikeMe(Tsequencer* later) {
  auto* other = dynamic_cast<TDocRenderSequencer*>(later);
  return other && other->m_pipeImageId == m_pipeImageId && other->m_resLevel == m_resLevel &&
         other->m_usage == m_usage;
}

int TDocRenderSequencer::buildPipe() {
  StartProfile(PROFILE_PREVIEW, m_name);
  auto* sp = scannerPipe(m_pipe);
  // Deleting the old source first keeps a second buildPipe from leaking it.
  delete m_source;
  m_source = sourceOf(*this, kImageBuffer, m_resLevel, m_pipeImageId);
  if (!sp || !m_source) return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
  sp->head(m_source);
  const Trect r(m_rect[0], m_rect[1], m_rect[2], m_rect[3]);
  // A thumbnail takes no rectangle, so the one given to the constructor has no effect there.
  if (m_usage == IM_RENDER_THUMBNAIL) m_head = sp->buildThumbRenderPipe();
  else if (m_usage == IM_RENDER_REFERENCE) m_head = sp->buildReferenceRenderPipe(r);
  else m_head = sp->buildDocRenderPipe(r);
  return 0;
}

int TDocRenderSequencer::preInit() {
  CoPutValue(CM_ACTIVITY_STATE, 6);
  CoPutValue(CM_RENDER_USAGE, m_usage);
  return TcontainerSequencer::preInit();
}

int TDocRenderSequencer::postInit() {
  if (!m_head) return 0;
  // The bus gets the address of this array, not the four numbers, so it has to outlive the call.
  // There is one array per thread, and the next render on the same thread overwrites it. An output
  // 800 wide and 1100 high gives 0, 0, 1100, 800 (top, left, bottom, right).
  static thread_local std::int32_t extent[4];
  const TransformMap& map = *m_head->getOutputMap();
  extent[0] = 0;
  extent[1] = 0;
  extent[2] = map.m_height;
  extent[3] = map.m_width;
  CoPutValue(CM_RENDER_EXTENT, reinterpret_cast<CoValue>(extent), m_pipeImageId);
  return 0;
}

int TDocRenderSequencer::postTerm(short) {
  WriteLogProfile();
  releaseSource(m_pipe, m_source);
  return 0;
}

// ---- Document image analysis -------------------------------------------------

TDocImgAnalysisSequencer::TDocImgAnalysisSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe,
                                                   IM_RESLEVEL level)
    : TpipeSequencer(dict, imageId, pipe) {
  std::snprintf(m_name, sizeof m_name, "TDocImgAnalysisSequencer  %s  <%d>", strResLevel(level), imageId);
  m_stripBytes = kStripBytesDefault;
  m_wholeImage = false;
  m_mustComplete = true;
  m_runToCompletion = false;
  m_resLevel = level;
  WriteLogFmt("Pipelines", 3, "Instantiating %s", m_name);
}

TDocImgAnalysisSequencer::~TDocImgAnalysisSequencer() { releaseSource(m_pipe, m_source); }

int TDocImgAnalysisSequencer::buildPipe() {
  StartProfile(PROFILE_ANALYSIS, m_name);
  auto* sp = scannerPipe(m_pipe);
  delete m_source;
  m_source = sourceOf(*this, kImageBuffer, m_resLevel, m_pipeImageId);
  if (!sp || !m_source) {
    // A blank page only adds a log line that helps to explain the failure; the same error is
    // returned either way.
    if (static_cast<std::int32_t>(CoGetValue(CM_BLANK_PAGE_STATUS, m_pipeImageId)) > 0)
      WriteLog("Sequence", 3, "TDocImgAnalysisSequencer - Error: Analysis requested on blank page");
    return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
  }
  sp->head(m_source);
  m_head = sp->buildImageAnalysisPipe();
  return 0;
}

int TDocImgAnalysisSequencer::postInit() {
  // An output 1000 wide and 800 high gives an area of 800 by 640: top 80, left 100, bottom 720,
  // right 900.
  if (m_head) putAnalysisArea(*this, m_pipeImageId, *m_head->getOutputMap());
  return 0;
}

int TDocImgAnalysisSequencer::postTerm(short reason) {
  WriteLogProfile();
  releaseSource(m_pipe, m_source);
  // In document mode the screen-level analysis counts as complete; a
  // cancelled or failed one has not seen the whole image.
  if ((m_resLevel == ScrnRes || m_resLevel == FullRes) && workFinished(reason)) {
    WriteLogFmt("Pipelines", 3, "TDocImgAnalysisSequencer - %s Image Analysis complete for %d",
                m_resLevel == ScrnRes ? "kScreenRes" : "kFullRes", m_pipeImageId);
    CoPutValue(CM_FULLRES_ANALYSIS_DONE, 1, m_pipeImageId);
  }
  return 0;
}

// ---- Conversions ---------------------------------------------------------------

TconvertSequencerBase::TconvertSequencerBase(cCollaborationDictionary* dict, int imageId, Tpipe* pipe,
                                             IM_BUFFER_TYPE type, IM_RESLEVEL level, bool required)
    : TpipeSequencer(dict, imageId, pipe), m_bufferType(type), m_required(required) {
  // m_wholeImage is not set here because the answer depends on the derived class and the pipe;
  // buildPipe fills it in once the chain is built.
  m_stripBytes = 131072;
  m_mustComplete = true;
  m_runToCompletion = false;
  m_resLevel = level;
}

TconvertSequencerBase::~TconvertSequencerBase() { releaseSource(m_pipe, m_source); }

int TconvertSequencerBase::buildPipe() {
  StartProfile(PROFILE_PREVIEW, m_name);
  // Cleared on each build, so that postTerm does not wipe the spare for a run that ends before
  // postInit has marked it as written.
  m_spareWritten = false;
  auto* sp = scannerPipe(m_pipe);
  // An incomplete level is not converted: it falls through to the end of the method, where an
  // optional buffer gives kNothingToDo and a required one an error.
  const bool complete = CoGetBufferValue(CM_BUFFER_COMPLETE, m_bufferType, m_resLevel, m_pipeImageId) != 0;
  if (complete && sp) {
    delete m_source;
    m_source = sourceOf(*this, m_bufferType, m_resLevel, m_pipeImageId);
    m_destination = TImageRecDest::fromBus(CoGetBufferValue(CM_IMAGE_BUFFER, m_bufferType, Temp, m_pipeImageId));
    if (m_source && m_destination) {
      sp->head(m_source);
      sp->destination(m_destination);
      m_head = buildChain(*sp);
      m_wholeImage = wholeImage(*sp);
      return 0;
    }
  }
  // A missing optional buffer (infrared, retinex) is nothing to do.
  if (!m_required) return kNothingToDo;
  return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
}

int TconvertSequencerBase::preInit() {
  CoPutValue(CM_ACTIVITY_STATE, 7);
  return 0;
}

// Decides whether the conversion would only copy the level, and returns the level's store if so.
// It walks from the spare at the end of the chain back to the source; one stage that is not in
// bypass, or a walk that runs out before the source, gives null. The level must also be a
// different store from the spare, hold a valid cache and have all its lines written: with 1099 of
// 1100 lines the conversion runs as usual.
TImageRecDest* TconvertSequencerBase::unchangedLevel() {
  auto* spare = dynamic_cast<TImageRecDest*>(m_destination);
  auto* source = dynamic_cast<TfullImageSource*>(m_source);
  if (!spare || !source || m_head != spare || !source->m_dest) return nullptr;
  const Transform* stage = spare->input();
  for (; stage && stage != source; stage = stage->input())
    if (!stage->m_bypass) return nullptr;
  if (stage != source) return nullptr;
  TImageRecDest* level = source->m_dest;
  if (level == spare || !level->cacheValid()) return nullptr;
  // The copy would read the level's lines and write them as the spare keeps
  // its lines: only the same lines in the same layout make it a plain copy.
  const TbufferBacked& from = *level->Cache();
  const TbufferBacked& to = *spare->Cache();
  if (!sameLines(*source->getOutputMap(), *spare->getInputMap()) || !sameLines(from.map(), to.map()) ||
      from.diskLayout() != to.diskLayout() || from.linesWritten() != from.map().m_height)
    return nullptr;
  return level;
}

int TconvertSequencerBase::postInit() {
  // The chain is initialised: the spare is being written anew.
  m_spareWritten = dynamic_cast<TImageRecDest*>(m_destination) != nullptr;
  TImageRecDest* level = unchangedLevel();
  if (!level) return 0;
  // The plain cast holds because unchangedLevel returns a level only after its own dynamic_cast of
  // m_destination has succeeded.
  auto* spare = static_cast<TImageRecDest*>(m_destination);
  // The level stays where the spare would have replaced it, so the orientation, mirroring and
  // rotation set on the spare are carried over; otherwise they would be lost with it.
  level->orientation(spare->orientation());
  level->mirrored(spare->mirrored());
  level->rotation(spare->rotation());
  // The chain is ended unread; the spare, which would only have held a copy
  // of the level, keeps no file.
  m_head->term();
  spare->ClearCache();
  // The pipe has to forget both ends here too, or it would keep pointing at the deleted source and
  // at a spare this conversion no longer fills.
  if (auto* sp = scannerPipe(m_pipe)) sp->destination(nullptr);
  releaseSource(m_pipe, m_source);
  WriteLogProfile();
  WriteLogFmt("Pipelines", 3, "%s - the chain passes the lines on unchanged: the level is kept", m_name);
  return kNothingToDo;
}

// True only for a finished run whose spare took in exactly the lines the output map promises: 1100
// of 1100 counts, 1099 does not. Requiring a height above 0 keeps an empty output, where 0 equals
// 0, from replacing the level.
bool TconvertSequencerBase::converted(short reason) const {
  auto* spare = dynamic_cast<TImageRecDest*>(m_destination);
  return workFinished(reason) && spare && spare->cacheValid() && m_outputMap.m_height > 0 &&
         spare->linesReceived() == m_outputMap.m_height;
}

int TconvertSequencerBase::postTerm(short reason) {
  WriteLogProfile();
  // Only the pipe's pointer is cleared; m_destination stays set, because converted() and the
  // cleanup below still read it.
  if (auto* sp = scannerPipe(m_pipe)) sp->destination(nullptr);
  releaseSource(m_pipe, m_source);
  if (converted(reason)) {
    // The converted Temp buffer becomes the level's buffer.
    CoGetBufferValue(CM_SWAP_SPARE_BUFFER, m_bufferType, m_resLevel, m_pipeImageId);
  } else if (m_spareWritten) {
    // Cancelled or failed: the level keeps its image, and the part of the
    // conversion the spare holds goes.
    static_cast<TImageRecDest*>(m_destination)->ClearCache();
    WriteLogFmt("Pipelines", 3, "%s - the conversion did not finish: the level keeps its image", m_name);
  }
  return 0;
}

TConvertToStdFmtSequencer::TConvertToStdFmtSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe,
                                                     IM_BUFFER_TYPE type, IM_RESLEVEL level, bool required)
    : TconvertSequencerBase(dict, imageId, pipe, type, level, required) {
  std::snprintf(m_name, sizeof m_name, "TConvertToStdFmtSequencer <%d>", imageId);
}

Transform* TConvertToStdFmtSequencer::buildChain(cScannerPipe& pipe) { return pipe.buildConvertToStdFmtPipe(); }
bool TConvertToStdFmtSequencer::wholeImage(cScannerPipe& pipe) const { return pipe.RequiresFullBuffer(); }

TConvertInPlaceSequencer::TConvertInPlaceSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe,
                                                   IM_BUFFER_TYPE type, IM_RESLEVEL level, bool required)
    : TconvertSequencerBase(dict, imageId, pipe, type, level, required) {
  std::snprintf(m_name, sizeof m_name, "TConvertInPlaceSequencer  %s   %s  <%d>", strResLevel(level),
                strBufferType(type), imageId);
}

Transform* TConvertInPlaceSequencer::buildChain(cScannerPipe& pipe) { return pipe.buildConvertInPlacePipe(); }
// Only the high-resolution level leaves the choice to the pipe; at the other levels the answer is
// true whatever the chain needs.
bool TConvertInPlaceSequencer::wholeImage(cScannerPipe& pipe) const {
  return m_resLevel == HighRes ? pipe.RequiresFullBuffer() : true;
}

// ---- Retinex -------------------------------------------------------------------

TretinexSequencer::TretinexSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level)
    : TpipeSequencer(dict, imageId, pipe) {
  std::snprintf(m_name, sizeof m_name, "TretinexSequencer  %s  <%d>", strResLevel(level), imageId);
  m_stripBytes = kStripBytesDefault;
  m_wholeImage = false;
  m_mustComplete = true;
  m_runToCompletion = false;
  m_resLevel = level;
  WriteLogFmt("Pipelines", 3, "Instantiating %s", m_name);
}

TretinexSequencer::~TretinexSequencer() { releaseSource(m_pipe, m_source); }

int TretinexSequencer::buildPipe() {
  StartProfile(PROFILE_ANALYSIS, m_name);
  auto* sp = scannerPipe(m_pipe);
  delete m_source;
  m_source = sourceOf(*this, kImageBuffer, m_resLevel, m_pipeImageId);
  if (!sp || !m_source) return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
  sp->head(m_source);
  m_head = sp->buildRetinexPipe();
  return 0;
}

int TretinexSequencer::postInit() {
  // The area comes from this chain's own output size, by the same centred 0.8 rule as in the
  // document analysis; without a chain none is put on the bus.
  if (m_head) putAnalysisArea(*this, m_pipeImageId, *m_head->getOutputMap());
  return 0;
}

// No done flag is set and no buffer is swapped here, so the cleanup is the same for every reason.
int TretinexSequencer::postTerm(short) {
  WriteLogProfile();
  releaseSource(m_pipe, m_source);
  WriteLogFmt("Pipelines", 3, "TretinexSequencer - Retinex Mask computation complete for %d", m_pipeImageId);
  return 0;
}
