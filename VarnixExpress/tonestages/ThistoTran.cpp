/*
 * Counts 16-bit samples into working histograms during a pass and hands finished results to others
 * through the collaboration dictionary. preInit zeroes the counters, postInit clears the working
 * arrays and sets the measured rectangle, postGetImage trims the line count and feeds
 * measureImage, and postTerm copies the totals to a second, published set. These calls share m_row
 * and the working arrays, so they have to run in that order. Two sets are kept so that a reader of
 * the published arrays does not see a half-counted pass.
 */
#include "VarnixExpress/tonestages/ThistoTran.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tonestages/LineBlocks.h"

namespace {

constexpr char kModule[] = "ThistoTran";

// The constructor and the destructor both walk this list, so each message published is also
// withdrawn.
constexpr COLLAB_MSG kPublished[] = {CM_HISTOGRAM_DATA_RED, CM_HISTOGRAM_DATA_GREEN, CM_HISTOGRAM_DATA_BLUE,
                                     CM_HISTOGRAM_PIX_COUNT, CM_HISTOGRAM_CHANNEL,    CM_HISTOGRAM_DATA};

std::uint32_t* newHisto() {
  // Without memory this gives null rather than an exception; histosExist then makes preInit fail.
  std::uint32_t* h = new (std::nothrow) std::uint32_t[ThistoTran::kBins];
  if (h) std::fill(h, h + ThistoTran::kBins, 0u);
  return h;
}

void clear(std::uint32_t* h) {
  if (h) std::fill(h, h + ThistoTran::kBins, 0u);
}

}  // namespace

ThistoTran::ThistoTran(cCollaborationDictionary* dict, int imageId)
    : TransformSW(dict),
      m_imageId(imageId),
      m_red(nullptr),
      m_green(nullptr),
      m_blue(nullptr),
      m_pubRed(nullptr),
      m_pubGreen(nullptr),
      m_pubBlue(nullptr),
      m_row(0),
      m_pixelCount(1),
      m_pubPixelCount(1),
      m_channel(1),
      m_top(0),
      m_left(0),
      m_bottom(-1),
      m_right(-1),
      m_created(0),
      m_enabled(1),
      m_inverted(0) {
  WhoAmI("ThistoTran");
  createHistos();
  for (COLLAB_MSG m : kPublished) CoPublish(m, m_imageId);
}

ThistoTran::~ThistoTran() {
  // Withdrawing comes before the arrays are freed, because value requests are answered with their
  // addresses.
  for (COLLAB_MSG m : kPublished) CoUnPublish(m, m_imageId);
  deleteHistos();
}

void ThistoTran::createHistos() {
  m_red = newHisto();
  m_green = newHisto();
  m_blue = newHisto();
  m_pubRed = newHisto();
  m_pubGreen = newHisto();
  m_pubBlue = newHisto();
  m_created = histosExist() ? 1 : 0;
}

void ThistoTran::deleteHistos() {
  for (std::uint32_t** h : {&m_red, &m_green, &m_blue, &m_pubRed, &m_pubGreen, &m_pubBlue}) {
    delete[] *h;
    *h = nullptr;
  }
  m_created = 0;
}

bool ThistoTran::histosExist() const {
  return m_red && m_green && m_blue && m_pubRed && m_pubGreen && m_pubBlue;
}

int ThistoTran::setDefaults(IM_PIPELINE_TASK) {
  m_enabled = CoGetValue(CM_HISTOGRAM_ENABLE) != 0 ? 1 : 0;
  m_inverted = CoGetValue(CM_INVERT_COLORS, m_imageId) != 0 ? 1 : 0;
  return 0;
}

int ThistoTran::preInit() {
  m_active = 1;
  m_row = 0;
  m_pixelCount = 0;
  if (!histosExist()) return LogErrorLoc(2, "ThistoTran: no histograms", kModule, __LINE__);
  return 0;
}

int ThistoTran::postInit() {
  if (m_enabled) {
    clear(m_red);
    clear(m_green);
    clear(m_blue);
  }
  // Rows 0 .. height - 1 and columns 0 .. width - 1: the whole image.
  m_top = 0;
  m_left = 0;
  m_bottom = m_outMap.m_height - 1;
  m_right = m_outMap.m_width - 1;
  return 0;
}

int ThistoTran::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines) return 0;
  const int height = m_outMap.m_height;
  // The caller's count is cut in place: with height 100, m_row 96 and 8 lines offered, *lines
  // becomes 4. The 64-bit sum cannot wrap.
  if (static_cast<std::int64_t>(m_row) + *lines > height) *lines = std::max(height - m_row, 0);
  if (m_enabled)
    measureImage(lines, buffer);
  else if (*lines > 0)
    m_row += *lines;  // the trim above needs the lines seen, measured or not
  return 0;
}

void ThistoTran::measureImage(int* lines, Tbuffer* buffer) {
  if (!lines || *lines <= 0) return;
  const int n = *lines;
  const int spp = m_outMap.m_samplesPerPixel;
  const int bpr = m_outMap.m_bytesPerRow;
  const bool measurable = buffer && buffer->data() && histosExist() && m_outMap.m_format == 2 &&
                          (spp == 1 || spp == 3) && bpr > 0;
  if (!measurable) {
    // Lines that cannot be measured still advance m_row, which the trim in postGetImage and the
    // completeness test in postTerm depend on.
    m_row += n;
    return;
  }
  const int held = vxtone::heldLines(buffer, n, bpr);
  const int left = std::max(m_left, 0);
  // The last column is also limited by the row's bytes: 600 bytes at 3 samples hold 100 pixels, so
  // right is at most 99.
  const int right = std::min({m_right, m_outMap.m_width - 1, bpr / (2 * spp) - 1});
  for (int i = 0; i < n; ++i, ++m_row) {
    if (i >= held || m_row < m_top || m_row > m_bottom || left > right) continue;
    const std::uint16_t* p =
        reinterpret_cast<const std::uint16_t*>(buffer->data() + static_cast<std::size_t>(i) * bpr);
    if (spp == 3) {
      for (int x = left; x <= right; ++x) {
        const std::uint16_t* px = p + 3 * x;
        // Dropping 4 bits keeps the index within the array: 65535 >> 4 is 4095, the last bin.
        ++m_red[px[0] >> 4];
        ++m_green[px[1] >> 4];
        ++m_blue[px[2] >> 4];
      }
    } else {
      for (int x = left; x <= right; ++x) {
        // A grey sample counts in all three histograms, so readers find the same curve in each
        // channel.
        const unsigned b = p[x] >> 4;
        ++m_red[b];
        ++m_green[b];
        ++m_blue[b];
      }
    }
    // The count saturates rather than wrap on an enormous image.
    const std::int64_t count = static_cast<std::int64_t>(m_pixelCount) + (right - left + 1);
    m_pixelCount = count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
  }
}

int ThistoTran::postTerm() {
  // Only a pass that saw exactly the image height is published.
  if (!m_enabled || m_row != m_outMap.m_height || !histosExist()) return 0;
  if (m_inverted) {
    for (int b = 0; b < kBins; ++b) {
      // Inversion mirrors the bins: published bin 0 takes working bin 4095.
      m_pubRed[b] = m_red[kBins - 1 - b];
      m_pubGreen[b] = m_green[kBins - 1 - b];
      m_pubBlue[b] = m_blue[kBins - 1 - b];
    }
  } else {
    std::memcpy(m_pubRed, m_red, sizeof(std::uint32_t) * kBins);
    std::memcpy(m_pubGreen, m_green, sizeof(std::uint32_t) * kBins);
    std::memcpy(m_pubBlue, m_blue, sizeof(std::uint32_t) * kBins);
  }
  m_pubPixelCount = m_pixelCount;
  // Posted last, so that whoever reacts to the message reads the new histograms and count.
  CoPostMessage(CM_HISTOGRAM_DATA, m_imageId);
  return 0;
}

CoValue ThistoTran::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_HISTOGRAM_DATA_RED: return reinterpret_cast<CoValue>(m_pubRed);
    case CM_HISTOGRAM_DATA_GREEN: return reinterpret_cast<CoValue>(m_pubGreen);
    case CM_HISTOGRAM_DATA_BLUE: return reinterpret_cast<CoValue>(m_pubBlue);
    case CM_HISTOGRAM_PIX_COUNT: return m_pubPixelCount;
    case CM_HISTOGRAM_DATA:
      // This one message answers with whatever m_channel selects, so CM_HISTOGRAM_CHANNEL has to
      // be put before it is read.
      switch (m_channel) {
        case 0: return m_pubPixelCount;
        case 1: return reinterpret_cast<CoValue>(m_pubRed);
        case 2: return reinterpret_cast<CoValue>(m_pubGreen);
        case 3: return reinterpret_cast<CoValue>(m_pubBlue);
        default: return 0;
      }
    case CM_HISTOGRAM_CHANNEL:
    default: return 0;
  }
}

CoValue ThistoTran::CoPublisherGetValue(COLLAB_MSG m, int) { return CoPublisherGetValue(m); }

void ThistoTran::CoPublisherPutValue(COLLAB_MSG m, CoValue value) {
  if (m == CM_HISTOGRAM_CHANNEL) m_channel = static_cast<std::int32_t>(value);
}

void ThistoTran::CoPublisherPutValue(COLLAB_MSG m, CoValue value, int) { CoPublisherPutValue(m, value); }
