/*
 * Ends a pipe either by copying the received lines into a bitmap or by counting them for progress
 * messages. Both ways keep their position in m_linesDelivered, which postGetImage advances. The
 * counting kind needs postInit first, since that resets the count and derives the step from
 * m_outMap. The bitmap kind asks GetDib for its target at each line and has no reset here beyond
 * its constructor, so a subclass that runs twice has to set the count back itself.
 */
#include "VarnixExpress/store/FileDest.h"

#include <algorithm>
#include <cstring>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModuleDib[] = "TDibDest";

}  // namespace

// ---------------------------------------------------------------------------
// TFile

TFile::TFile(cCollaborationDictionary* dict) : Tdest(dict), m_linesDelivered(0) {
  WhoAmI("TFile");
  m_enable = 0;
}

TFile::~TFile() = default;

void TFile::fileName(TfileName const& name) { m_fileName = name; }

// ---------------------------------------------------------------------------
// TDibDest

TDibDest::TDibDest(cCollaborationDictionary* dict) : TFile(dict) {
  WhoAmI("TDibDest");
  m_linesDelivered = 0;
  m_enable = 0;
}

TDibDest::~TDibDest() = default;

IMAGE_FORMAT TDibDest::wantsFormat() { return static_cast<IMAGE_FORMAT>(4); }

int TDibDest::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines || *lines <= 0) return 0;
  if (!buffer || !buffer->data()) return LogErrorLoc(kTransformBadArgument, "", kModuleDib, __LINE__);
  const int count = std::min(*lines, buffer->lines());
  const std::size_t row = static_cast<std::size_t>(buffer->bytesPerRow() > 0 ? buffer->bytesPerRow() : 0);
  for (int i = 0; i < count; ++i) {
    CDibBase* dib = GetDib();
    if (!dib) break;
    const BITMAPINFOHEADER* h = dib->GetBitmapInfoHeader();
    // A bitmap of 100 rows that already took 98 accepts two lines of a block of five; the other
    // three are dropped and the call still returns 0.
    if (!h || m_linesDelivered >= h->biHeight) break;
    unsigned char* dst = dib->GetLine(m_linesDelivered);
    // A row the bitmap cannot give is skipped but still counted, so the lines after it keep their
    // places.
    if (dst) {
      const std::size_t room = static_cast<std::size_t>(std::max(dib->BytesPerLine(), 0));
      std::memcpy(dst, buffer->data() + static_cast<std::size_t>(i) * row, std::min(row, room));
    }
    ++m_linesDelivered;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// TImageIOFile

TImageIOFile::TImageIOFile(cCollaborationDictionary* dict) : TFile(dict), m_progressStep(0) {
  WhoAmI("TImageIOFile");
}

TImageIOFile::~TImageIOFile() = default;

IMAGE_FORMAT TImageIOFile::wantsFormat() {
  const IMAGE_FORMAT set = Tdest::wantsFormat();
  // Only a base answer of 2 is decided here; a format set to something else passes through
  // unchanged. A depth below 9 settles it before the deep pixel switch is looked at.
  if (static_cast<int>(set) != 2) return set;
  if (static_cast<std::int32_t>(CoGetValue(CM_MAX_PIXEL_DEPTH)) < 9) return static_cast<IMAGE_FORMAT>(4);
  if (static_cast<std::int32_t>(CoGetValue(CM_DEEP_PIXEL_ENABLE)) != 0) return static_cast<IMAGE_FORMAT>(10);
  return static_cast<IMAGE_FORMAT>(4);
}

int TImageIOFile::postInit() {
  m_linesDelivered = 0;
  const int fifth = m_outMap.m_height / 5;
  const int bpr = m_outMap.m_bytesPerRow;
  // A map without row bytes takes its step from the height alone.
  const int step = bpr > 0 ? std::min(262144 / bpr, fifth) : fifth;
  // With 3000 rows of 6000 bytes, 262144 / 6000 gives 43 and a fifth of the height is 600, so the
  // step is 43. The floor of 2 takes over for images under ten rows and for rows longer than
  // 131072 bytes, and keeps the divisor in postGetImage above zero.
  m_progressStep = std::max(step, 2);
  return 0;
}

int TImageIOFile::postGetImage(int* lines, Tbuffer*) {
  if (!lines || *lines <= 0) return 0;
  const std::int64_t before = m_linesDelivered;
  const std::int64_t total = before + *lines;
  m_linesDelivered = static_cast<std::int32_t>(total);
  const std::int64_t step = m_progressStep > 0 ? m_progressStep : 2;
  // The integer divisions tell whether this block crossed a multiple of the step: with a step of
  // 43, going from 40 to 50 lines posts (1 > 0), going from 50 to 60 does not. A block that
  // crosses several multiples posts once, and reaching the map's height posts even between
  // multiples.
  if (total / step > before / step || total == m_outMap.m_height) CoPostMessage(CM_THERMOMETER_UPDATE);
  return 0;
}
