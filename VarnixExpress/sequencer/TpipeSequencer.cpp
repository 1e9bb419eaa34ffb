/*
 * Runs a chain of stages over an image in three phases: init() has the subclass build the chain
 * and initialises it, each doWork() call pulls one strip through its last stage, and term() closes
 * the chain down. The phases share the head stage, the output map that sizes the strips, and the
 * running line count, which also drives the reported progress. init() must succeed before
 * doWork(), because only then does the map hold the chain's real geometry. doWork() is then
 * repeated until the state turns to FinishedWorking.
 */
#include "VarnixExpress/sequencer/TpipeSequencer.h"

#include "VarnixExpress/foundation/EngineLog.h"

namespace {
constexpr char kModule[] = "TpipeSequencer.cpp";
constexpr int kMemoryError = 2;
constexpr int kBadArgument = 22;
}  // namespace

// The product is formed in 64 bits so that an overflow is seen and not wrapped; zero, negative or
// oversized results fall back to the default. For example, 16 lines of 7650 bytes give 122400,
// which stripLines() divides back into 16.
int TpipeSequencer::finalScanStripBytes(int finalStripLines, int bytesPerLine) {
  if (finalStripLines == 0) return kStripBytesFinalScan;
  const std::int64_t bytes = static_cast<std::int64_t>(finalStripLines) * bytesPerLine;
  if (bytes <= 0 || bytes > 0x7FFFFFFF) return kStripBytesFinalScan;
  return static_cast<int>(bytes);
}

TpipeSequencer::TpipeSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe)
    : Tsequencer(dict, imageId),
      m_pipeImageId(imageId),
      m_stripBytes(kStripBytesDefault),
      m_head(nullptr),
      m_pipe(pipe),
      m_buffer(nullptr),
      m_linesDone(0),
      m_wholeImage(false) {
  m_runToCompletion = false;
  m_mustComplete = true;
  m_buffer = new Tbuffer(&m_outputMap);
}

TpipeSequencer::~TpipeSequencer() { delete m_buffer; }

CoValue TpipeSequencer::CoPublisherGetValue(COLLAB_MSG m) {
  if (m_progressMsg != kNoCollabMsg && m == m_progressMsg) return percentComplete();
  return 0;
}

// Maps the lines done onto the range from m_percentStart to m_percentEnd: with 20 to 60 and 300 of
// 1200 lines, 20 + 300 * 40 / 1200 = 30. While either count is still zero the start value stands,
// which also avoids dividing by zero.
int TpipeSequencer::percentComplete() {
  int p = m_percentStart;
  const std::int64_t done = m_linesDone.load(std::memory_order_relaxed);
  const std::int64_t height = m_progressHeight.load(std::memory_order_relaxed);
  if (done != 0 && height != 0) p = static_cast<int>(m_percentStart + done * (m_percentEnd - m_percentStart) / height);
  if (CoGetValue(CM_SCANNER_PROGRESS_ACTIVE) != 0) {
    const int s = static_cast<std::int32_t>(CoGetValue(CM_SCANNER_PROGRESS_PERCENT));
    if (s == 100) CoPutValue(CM_SCANNER_PROGRESS_ACTIVE, 1);
    // The scanner's own report and the line count weigh equally.
    return (p + s) / 2;
  }
  return p;
}

// At 2550 bytes per line the default 32768 gives 12 lines; at 20000 it gives 1, raised to 2. The
// result is not capped at the image height.
int TpipeSequencer::stripLines() const {
  const int height = m_outputMap.m_height;
  if (m_wholeImage || m_stripBytes <= 0) return height;
  const int bytesPerLine = m_outputMap.m_bytesPerRow;
  const int lines = bytesPerLine > 0 ? m_stripBytes / bytesPerLine : 0;
  return lines <= 1 ? kMinStripLines : lines;
}

int TpipeSequencer::init() {
  MarkBeginTask(0, "", m_name);
  MarkBeginTask(1, "", m_name);
  if (m_progressMsg != kNoCollabMsg) CoPublish(m_progressMsg);
  WriteLog("Sequence", 1, "");
  WriteLogFmt("Sequence", 1, "Sequencer - %s", m_name);
  m_linesDone.store(0, std::memory_order_relaxed);
  m_progressHeight.store(0, std::memory_order_relaxed);

  int r = buildPipe();
  if (r != 0) return r;
  if (!m_head) return LogErrorLoc(kBadArgument, "No pipe head", kModule, __LINE__);

  SetProfileStage(PROFILE_STAGE_INIT);
  r = preInit();
  if (r != 0) return r;

  if (m_head->ProfileCookie() == -1) m_head->ProfileCookie(CreateProfileCookie(m_head->name()));
  const int cookie = m_head->ProfileCookie();
  StartProfileSegment(cookie);
  r = m_head->init();
  if (r != 0) {
    EndProfileSegment(cookie);
    SetProfileStage(PROFILE_STAGE_WORK);
    return r;
  }
  // Runs before the output map is copied, so a change the hook makes to the head's map still
  // reaches the strip size and the progress height.
  r = postInit();
  m_state = Initialized;
  WriteLog("Sequence", 1, "State - Initialized");
  if (r != 0) {
    EndProfileSegment(cookie);
    return r;
  }
  m_outputMap = *m_head->getOutputMap();
  m_progressHeight.store(m_outputMap.m_height, std::memory_order_relaxed);
  if (m_beginMsg != kNoCollabMsg) CoPostMessage(m_beginMsg);
  EndProfileSegment(cookie);
  SetProfileStage(PROFILE_STAGE_WORK);
  return 0;
}

int TpipeSequencer::doWork() {
  int error = 0;
  if (!m_head) error = LogErrorLoc(kBadArgument, "No pipe head", kModule, __LINE__);
  if (m_state != DoingWork) {
    WriteLogFmt("Sequence", 1, "State - DoingWork    Height=%d", m_outputMap.m_height);
    m_state = DoingWork;
  }
  if (error != 0) return error;

  // Goes into getImage() as the lines wanted and comes back as the lines delivered.
  int lines = stripLines();
  if (!m_buffer->resize(lines)) return LogErrorLoc(kMemoryError, "Strip buffer", kModule, __LINE__);
  int r = preDoWork();
  if (r != 0) return r;

  const int cookie = m_head->ProfileCookie();
  StartProfileSegment(cookie);
  r = m_head->getImage(&lines, m_buffer);
  EndProfileSegment(cookie);

  // A negative count delivers nothing.
  const int done = m_linesDone.fetch_add(lines > 0 ? lines : 0, std::memory_order_relaxed) + (lines > 0 ? lines : 0);
  if (m_progressMsg != kNoCollabMsg) CoPostMessage(m_progressMsg);
  WriteLogFmt("Sequence", 3, "GetImage  Lines=%d   Accum=%d", lines, done);
  // A height of 100 in strips of 12 ends on the ninth call, once 96 + 4 lines are counted; an
  // empty delivery ends the work early.
  if (lines <= 0 || done == m_outputMap.m_height) {
    m_state = FinishedWorking;
    WriteLog("Sequence", 1, "State - FinishedWorking (doWork)");
  }
  if (r != 0) return r;
  return postDoWork();
}

int TpipeSequencer::term(short reason) {
  SetProfileStage(PROFILE_STAGE_TERM);
  const int cookie = m_head ? m_head->ProfileCookie() : 0;
  if (m_head) StartProfileSegment(cookie);
  preTerm(reason);
  const int headResult = m_head ? m_head->term() : 0;
  // Stored before postTerm(), whose overrides may ask workFinished(), which reads it.
  m_chainTermResult = headResult;
  postTerm(reason);
  if (m_head) EndProfileSegment(cookie);

  m_buffer->resize(0);
  if (m_endMsg != kNoCollabMsg) CoPostMessage(m_endMsg);
  m_state = FinishedWorking;
  WriteLog("Sequence", 1, "State - FinishedWorking (term)");
  m_linesDone.store(0, std::memory_order_relaxed);

  LogEndTask(0, "Pipelines", m_name);
  LogEndTask(1, "FileAccess", m_name);
  WriteLogFmt("HalvikBridge", 1, "VARNIX  End       %s", m_name);
  // The caller's reason outranks the chain's own error, which is answered only when the reason is
  // 0.
  return reason != 0 ? reason : headResult;
}

int TpipeSequencer::preInit() { return 0; }
int TpipeSequencer::postInit() { return 0; }
int TpipeSequencer::preDoWork() { return 0; }
int TpipeSequencer::postDoWork() { return 0; }
int TpipeSequencer::preTerm(short) { return 0; }
int TpipeSequencer::postTerm(short) { return 0; }
