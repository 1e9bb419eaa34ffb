/*
 * Pulls lines from the connected input in blocks and copies them out in the amounts the next stage
 * asks for. postInit() sizes the block once the input's geometry is known; getImage() then drains
 * it and calls fillBuffer() for more. m_readIndex is the next unread row and m_linesLeft the
 * number of rows still unread, so the two move together. A request larger than the block goes past
 * it, but not before the buffered rows are used up.
 */
#include "VarnixExpress/transform/TinpBuf.h"

#include <cstdio>
#include <cstring>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {
constexpr char kModule[] = "TinpBuf";
// Bytes a block aims at in byte mode.
constexpr int kBlockBytes = 262144;
}  // namespace

TinpBuf::TinpBuf(cCollaborationDictionary* dict)
    : TransformSW(dict),
      m_buffer(nullptr),
      m_totalLines(0),
      m_readIndex(0),
      m_linesLeft(0),
      m_progressLines(0),
      m_byteLimit(131072),
      m_lineLimit(1),
      m_lineMode(0),
      m_progress(0),
      m_scaledProgress(0) {
  WhoAmI("TinpBuf");
  m_buffer = new Tbuffer(&m_inMap);
}

TinpBuf::~TinpBuf() { delete m_buffer; }

void TinpBuf::maxBufSize(int bytes) {
  if (bytes < 4096) bytes = 4096;
  if (bytes > 1048576) bytes = 1048576;
  m_byteLimit = bytes;
  m_lineMode = 0;
}

void TinpBuf::maxBufLines(int lines) {
  if (lines < 2) lines = 1;
  if (lines > 1024) lines = 1024;
  m_lineLimit = lines;
  m_lineMode = 1;
}

void TinpBuf::reportProgress(bool scaled) {
  m_progress = 1;
  m_scaledProgress = scaled ? 1 : 0;
}

int TinpBuf::postInit() {
  m_totalLines = 0;
  m_readIndex = 0;
  m_linesLeft = 0;
  m_progressLines = 0;
  m_scaledProgress = 0;
  int count;
  if (m_lineMode) {
    count = m_lineLimit;
  } else {
    // A row of 7650 bytes gives 262144 / 7650 = 34 lines; one of 200000 bytes gives 1, which is
    // raised to 2.
    const int bpr = m_inMap.m_bytesPerRow;
    count = bpr > 0 ? kBlockBytes / bpr : kBlockBytes;
    if (count < 3) count = 2;
  }
  m_progress = 0;
  while (count > 0 && !m_buffer->resize(count)) count /= 2;
  // Each failed resize halves the count, for example 34, 17, 8, 4, 2, 1; reaching 0 means that not
  // even one row could be had.
  if (count == 0) return LogErrorLoc(kTransformNoMemory, "", kModule, __LINE__);
  return 0;
}

int TinpBuf::fillBuffer() {
  if (m_linesLeft > 0) return 0;
  m_readIndex = 0;
  // Carries the block's capacity in and the delivered count out. Zero lines with result 0 make
  // getImage() stop with a short count instead of an error.
  int got = m_buffer->lines();
  int r = 0;
  if (m_input) {
    r = m_input->getImage(&got, m_buffer);
  } else {
    got = 0;
  }
  if (r != 0) return r;
  if (got < 0) got = 0;
  if (got > m_buffer->lines()) got = m_buffer->lines();  // never trust a count past the block
  m_totalLines += got;
  m_linesLeft = got;
  // Catches a cancel raised during the read, before progress is posted.
  if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
  if (m_progress) {
    m_progressLines += got;
    std::int64_t value = m_progressLines;
    // With width 2000 and height 4000, 1000 lines read are reported as 500. Widening before the
    // multiplication keeps the product from overflowing 32 bits.
    if (m_scaledProgress) {
      value = m_inMap.m_height > 0
                  ? static_cast<std::int64_t>(m_progressLines) * m_inMap.m_width / m_inMap.m_height
                  : 0;
    }
    CoPutValue(CM_INPUT_PROGRESS_LINES, static_cast<CoValue>(value));
    CoPostMessage(CM_THERMOMETER_UPDATE);
    if (value >= static_cast<std::int64_t>(CoGetValue(CM_INPUT_PROGRESS_LIMIT))) {
      if (CoGetValue(CM_ORIENTATION) & 1) CoPutValue(CM_INPUT_PROGRESS_LIMIT, m_inMap.m_width);
      m_progress = 0;
    }
  }
  return 0;
}

// Replaces the base pull entirely, so preGetImage() and postGetImage() do not run for this stage.
int TinpBuf::getImage(int* lines, Tbuffer* out) {
  if (!lines || *lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  if (!out) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
  StartProfileSegment(m_profileCookie);

  int want = *lines;
  // Never write past the caller's buffer, whatever it asked for.
  if (out->lines() < want) want = out->lines();
  int r = 0;
  int copied = 0;
  bool direct = false;
  if (want > m_buffer->lines()) {
    if (m_linesLeft > 0) {
      // With 10 rows left in a block of 34, a request for 100 returns 10; the next such request
      // reads directly.
      want = m_linesLeft;  // serve what is buffered first
    } else {
      // A request larger than the block goes straight to the input; the
      // block stays allocated for the smaller requests that may follow.
      m_readIndex = 0;
      m_linesLeft = 0;
      direct = true;
      copied = want;
      r = m_input ? m_input->getImage(&copied, out) : 0;
      if (!m_input || r != 0) copied = 0;
      m_totalLines += copied;
    }
  }
  if (!direct) {
    const std::size_t rowOut = out->m_bytesPerRow > 0 ? static_cast<std::size_t>(out->m_bytesPerRow)
                                                      : static_cast<std::size_t>(m_outMap.m_bytesPerRow);
    const std::size_t rowIn = static_cast<std::size_t>(m_buffer->bytesPerRow());
    // The smallest of the three row sizes is copied, so memcpy stays inside both the source and
    // the destination row.
    std::size_t lineBytes = static_cast<std::size_t>(m_outMap.m_bytesPerRow > 0 ? m_outMap.m_bytesPerRow : 0);
    if (lineBytes > rowIn) lineBytes = rowIn;
    if (lineBytes > rowOut) lineBytes = rowOut;
    while (copied < want) {
      // A request may span blocks: with 10 rows left of 34, a request for 30 copies 10, refills,
      // copies 20 and leaves 14 for later.
      r = fillBuffer();
      if (r != 0 || m_linesLeft == 0) break;
      while (m_linesLeft > 0 && copied < want) {
        std::memcpy(out->data() + static_cast<std::size_t>(copied) * rowOut,
                    m_buffer->data() + static_cast<std::size_t>(m_readIndex) * rowIn, lineBytes);
        ++m_readIndex;
        --m_linesLeft;
        ++copied;
      }
    }
  }
  *lines = copied;
  m_lineCount += copied;
  EndProfileSegment(m_profileCookie);
  // Rows copied before a failure are still reported in *lines next to the error code. A cancel is
  // passed on without a log entry.
  if (r != 0 && r != kTransformCancelled) {
    char text[128];
    std::snprintf(text, sizeof text, "GetImageError  %-25s %d", m_name, r);
    LogErrorLoc(r, text, kModule, __LINE__);
  }
  return r;
}

int TinpBuf::postTerm() {
  m_buffer->resize(0);
  m_readIndex = 0;
  m_linesLeft = 0;
  m_progress = 0;
  return 0;
}
