/*
 * Finds the picture regions on a capture in three steps that must run in order. buildPipe fetches
 * the stored source and lets the pipe build its chain on it, preInit hangs a page-analysis stage
 * behind that chain as the new head, and postTerm runs the analysis on what was pulled and
 * publishes the result. The sequencer owns both the source and the analysis stage while the pipe
 * only borrows the source, so postTerm and the destructor unhook them before they delete them.
 */
#include "VarnixExpress/sequencer/TDravikSequencer.h"

#include <cstdio>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/pipes/Tpipe.h"
#include "VarnixExpress/sequencer/TscanSequencers.h"

namespace {
constexpr char kModule[] = "TDravikSequencer.cpp";
constexpr IM_BUFFER_TYPE kImageBuffer = static_cast<IM_BUFFER_TYPE>(0);
constexpr int kMinimumLiftPixels = 5;
}  // namespace

TDravikSequencer::TDravikSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level)
    : TpipeSequencer(dict, imageId, pipe), m_dict(dict) {
  std::snprintf(m_name, sizeof m_name, "TDravikSequencer");
  m_stripBytes = 0;  // the whole capture in one strip
  m_wholeImage = false;
  m_mustComplete = true;
  m_runToCompletion = true;
  m_resLevel = level;
}

TDravikSequencer::~TDravikSequencer() {
  // The analysis stage and its input point at each other; both links are cut first so that the
  // chain keeps no pointer to a deleted stage. This matters for a sequencer destroyed without
  // postTerm, which otherwise leaves both owned members null.
  if (m_analysis) {
    if (Transform* in = m_analysis->input()) in->m_output = nullptr;
    m_analysis->m_input = nullptr;
  }
  delete m_analysis;
  if (auto* sp = dynamic_cast<cScannerPipe*>(m_pipe)) sp->head(nullptr);
  delete m_source;
}

int TDravikSequencer::buildPipe() {
  StartProfile(PROFILE_ANALYSIS, m_name);
  auto* sp = dynamic_cast<cScannerPipe*>(m_pipe);
  delete m_source;
  m_source =
      reinterpret_cast<Transform*>(CoGetBufferValue(CM_BUFFER_AS_SOURCE, kImageBuffer, m_resLevel, m_pipeImageId));
  if (!sp || !m_source) return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
  // A cookie of -1 means the source has none yet, so one is made only then.
  if (m_source->ProfileCookie() == -1) m_source->ProfileCookie(CreateProfileCookie(m_source->name()));
  sp->head(m_source);
  m_head = sp->buildDravikPipe();
  return 0;
}

int TDravikSequencer::preInit() {
  CoPutValue(CM_ACTIVITY_STATE, 4);
  delete m_analysis;
  m_analysis = new TpageAnalysis(m_dict);
  m_analysis->connectInput(m_head);
  m_analysis->ProfileCookie(CreateProfileCookie(m_analysis->name()));
  m_head = m_analysis;
  return 0;
}

int TDravikSequencer::postTerm(short reason) {
  CImageFindInfoArray* found = nullptr;
  if (reason == 0 && m_analysis) {
    const int cookie = m_analysis->ProfileCookie();
    StartProfileSegment(cookie);
    m_analysis->DoAnalysis();
    EndProfileSegment(cookie);
    const int orientation = m_analysis->getOrientation();
    const int blank = m_analysis->getBlankPageStatus();
    const int pageOrientation = m_analysis->getPageOrientation();
    const int n = m_analysis->getImageCount();
    // Created even when no region qualifies: an empty array means an analysed page without usable
    // regions, null that no analysis ran.
    found = new CImageFindInfoArray;
    for (short i = 0; i < n; ++i) {
      TimRect rect = m_analysis->getImageRect(i);
      // The engine cannot lift an image of under five pixels a side of the
      // capture (its scalers refuse it): such a region is not offered.
      if (rect.right - rect.left < kMinimumLiftPixels || rect.bottom - rect.top < kMinimumLiftPixels) {
        WriteLogFmt("Pipelines", 1, "TDravikSequencer region %d of %d x %d pixels too small to lift", i,
                    rect.right - rect.left, rect.bottom - rect.top);
        continue;
      }
      // The size test above counts capture pixels, so the change to 300 dpi has to come after it:
      // on a 75 dpi capture a region 4 pixels wide would otherwise measure 16 and pass.
      rect.Resolution(300.0);
      CImageFindInfo info;
      info.rect[0] = rect.top;
      info.rect[1] = rect.left;
      info.rect[2] = rect.bottom;
      info.rect[3] = rect.right;
      info.skewAngle = m_analysis->getSkewAngle(i);
      info.imageType = m_analysis->getImageType(i);
      info.zoneType = m_analysis->getZoneType(i);
      info.filmBase = m_analysis->getFilmBase(i);
      info.pageOrientation = pageOrientation;
      info.orientation = orientation;
      info.blankPageStatus = blank;
      found->records.push_back(info);
    }
  }
  CoPutValue(CM_FOUND_IMAGES, reinterpret_cast<CoValue>(found));
  if (m_analysis) {
    if (Transform* in = m_analysis->input()) in->m_output = nullptr;
    m_analysis->m_input = nullptr;
    delete m_analysis;
    m_analysis = nullptr;
  }
  m_head = nullptr;
  if (auto* sp = dynamic_cast<cScannerPipe*>(m_pipe)) sp->head(nullptr);
  delete m_source;
  m_source = nullptr;
  // The array is put on the bus before the message is posted, so that it is there when the message
  // arrives. Any reason but 0 puts null and posts nothing.
  if (reason == 0) CoPostMessage(CM_IMAGES_FOUND, 0);
  WriteLogProfile();
  return 0;
}
