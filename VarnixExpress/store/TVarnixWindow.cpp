/*
 * Hands a rendered image to a window over the bus, band by band. preInit registers the messages
 * and values, postInit creates the bitmap header from m_outMap, and postGetImage copies each block
 * into a new band and announces it. Listeners then fetch the header, the band and its position
 * through CoPublisherGetValue, and fetching the band also transfers its ownership. With
 * m_wholeImage set, the begin, band and end messages give way to a single one in postTerm.
 */
#include "VarnixExpress/store/TVarnixWindow.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/Portability.h"

TVarnixWindow::TVarnixWindow(cCollaborationDictionary* dict, int imageId)
    : TDibDest(dict),
      m_band{0, 0, 0, 0},
      m_imageId(imageId),
      m_lastBlock(nullptr),
      m_bandBuffer(nullptr),
      m_cancelRequested(0),
      m_wholeImage(0) {
  WhoAmI("TVarnixWindow");
}

TVarnixWindow::~TVarnixWindow() {
  // Only a window that went through preInit has anything registered to withdraw.
  if (m_onBus) {
    CoUnPublish(CM_WINDOW_BAND_INFO);
    CoUnPublish(CM_WINDOW_DIB_HEADER);
    CoUnPublish(CM_WINDOW_BAND_BUFFER);
    CoUnPublish(CM_WINDOW_IMAGE_ID);
    CoCancelSubscription(CM_PALETTE_CHANGED);
    CoCancelSubscription(CM_WINDOW_CANCEL);
  }
  dropBand();
}

void TVarnixWindow::dropBand() {
  // The pointer is null when a reader has taken the band, and deleting null does nothing, so this
  // can be called at any stage.
  delete m_bandBuffer;
  m_bandBuffer = nullptr;
}

IMAGE_FORMAT TVarnixWindow::wantsFormat() { return static_cast<IMAGE_FORMAT>(4); }

CDibBase* TVarnixWindow::GetDib() { return &m_header; }

int TVarnixWindow::preInit() {
  dropBand();
  // A window run again keeps its one set of subscriptions and publications.
  if (!m_onBus) {
    CoSubscribe(CM_PALETTE_CHANGED);
    CoSubscribe(CM_WINDOW_CANCEL);
    CoPublish(CM_WINDOW_BAND_INFO);
    CoPublish(CM_WINDOW_DIB_HEADER);
    CoPublish(CM_WINDOW_BAND_BUFFER);
    CoPublish(CM_WINDOW_IMAGE_ID);
    m_onBus = true;
  }
  return 0;
}

int TVarnixWindow::postInit() {
  m_linesDelivered = 0;
  // Created before the begin message is posted, so a listener that answers it finds the header of
  // this image.
  m_enable = static_cast<std::uint8_t>(m_header.Create(m_outMap) != 0 ? 1 : 0);
  if (!m_wholeImage) CoPostMessage(CM_WINDOW_IMAGE_BEGIN);
  if (!m_enable) return LogErrorLoc(kTransformNoMemory, "", "TVarnixWindow", 54);
  return 0;
}

int TVarnixWindow::postGetImage(int* lines, Tbuffer* block) {
  const int count = lines ? *lines : 0;
  if (count > 0 && block && block->data()) {
    const BITMAPINFOHEADER* h = m_header.GetBitmapInfoHeader();
    // The third value is the row after the band's last one: with 64 lines delivered and 32 in this
    // block, the band runs from 64 to 96.
    m_band = BandInfo{m_linesDelivered, 0, m_linesDelivered + count, h ? h->biWidth : 0};
    m_lastBlock = block;
    // Frees the previous band if no reader fetched it.
    dropBand();
    auto* band = new (std::nothrow) Tbuffer(&m_outMap);
    if (!band || !band->resize(count)) {
      delete band;
      return LogErrorLoc(kTransformNoMemory, "TVarnixWindow no memory for the band", "TVarnixWindow", __LINE__);
    }
    // Row by row, never more than either row holds.
    const std::size_t from = static_cast<std::size_t>(std::max(block->bytesPerRow(), 0));
    const std::size_t to = static_cast<std::size_t>(std::max(band->bytesPerRow(), 0));
    const int rows = std::min(count, block->lines());
    if (from == to) {
      std::memcpy(band->data(), block->data(), from * static_cast<std::size_t>(rows));
    } else {
      for (int i = 0; i < rows; ++i)
        std::memcpy(band->data() + to * static_cast<std::size_t>(i), block->data() + from * static_cast<std::size_t>(i),
                    std::min(from, to));
    }
    // Stored before the message goes out, so a reader that reacts at once gets this band. m_band
    // already holds its position, so the line count can advance afterwards.
    m_bandBuffer = band;
    if (!m_wholeImage) CoPostMessage(CM_WINDOW_BAND_READY);
    m_linesDelivered += count;
  }
  // Tested after the copy, so the block in hand is still announced before the nonzero result
  // reports the cancel.
  if (m_cancelRequested) {
    WriteLog("Pipelines", 0, "Render Cancelled");
    CoPutValue(CM_CANCEL_STATE, 1);
    return 1;
  }
  return 0;
}

int TVarnixWindow::postTerm() {
  if (m_wholeImage) {
    // Each block replaces the band before it, so the one still held here comes from the last block
    // copied. If there is none, no message is posted.
    if (m_bandBuffer) CoPostMessage(CM_WINDOW_WHOLE_IMAGE);
  } else {
    CoPostMessage(CM_WINDOW_IMAGE_END);
  }
  // Dropped after the messages, so a reader that handles them at once can still take the band.
  dropBand();
  return 0;
}

CoValue TVarnixWindow::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_WINDOW_DIB_HEADER: return reinterpret_cast<CoValue>(&m_header);
    case CM_WINDOW_IMAGE_ID: return m_imageId;
    case CM_WINDOW_BAND_BUFFER: {
      // The reader takes the band over.
      Tbuffer* band = m_bandBuffer;
      // Clearing the pointer keeps dropBand from freeing a band that the reader now has to delete.
      // A second fetch before the next block gives 0.
      m_bandBuffer = nullptr;
      return reinterpret_cast<CoValue>(band);
    }
    case CM_WINDOW_BAND_INFO: return reinterpret_cast<CoValue>(&m_band);
    default: return 0;
  }
}

// A cancel is only noted here; the next postGetImage acts on it.
void TVarnixWindow::CoReceiveMessage(COLLAB_MSG m) {
  if (m == CM_PALETTE_CHANGED) OutputDebugString("paletteChanged\n");
  else if (m == CM_WINDOW_CANCEL) m_cancelRequested = 1;
}
