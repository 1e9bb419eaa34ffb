#include "VarnixExpress/sequencer/TDravikSequencer.h"

#include <cstdio>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/pipes/Tpipe.h"
#include "VarnixExpress/sequencer/TscanSequencers.h"

namespace {
constexpr char kModule[] = "TDravikSequencer.cpp";
constexpr IM_BUFFER_TYPE kImageBuffer = static_cast<IM_BUFFER_TYPE>(0);
}  // namespace

TpageAnalysis::TpageAnalysis(cCollaborationDictionary* dict) : TransformSW(dict) { WhoAmI("TpageAnalysis"); }
TpageAnalysis::~TpageAnalysis() = default;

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
  m_source = reinterpret_cast<Transform*>(CoGetBufferValue(CM_BUFFER_AS_SOURCE, kImageBuffer, m_resLevel,
                                                           m_pipeImageId));
  if (!sp || !m_source) return LogErrorLoc(kSequencerMissingBuffer, "", kModule, __LINE__);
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
    const int orientation = m_analysis->pageOrientation();
    const int blank = m_analysis->blankPageStatus();
    const int n = m_analysis->regionCount();
    const double res = m_analysis->getOutputMap()->m_xRes > 0 ? m_analysis->getOutputMap()->m_xRes : 300.0;
    found = new CImageFindInfoArray;
    for (int i = 0; i < n; ++i) {
      CImageFindInfo info = m_analysis->region(i);
      for (auto& v : info.rect) v = static_cast<std::int32_t>(v * 300.0 / res);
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
  if (reason == 0) CoPostMessage(CM_IMAGES_FOUND, 0);
  WriteLogProfile();
  return 0;
}
