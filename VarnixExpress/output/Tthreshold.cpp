/*
 * Turns 16-bit gray lines into packed 1-bit rows by comparing each sample with m_threshold.
 * setDefaults() reads the settings from the bus, postInit() decides whether the stage works or
 * stays bypassed, getImage() pulls, counts and thresholds the lines, and postTerm() closes the
 * pass. In automatic mode an analysis pass fills m_fullHisto, from which postTerm() derives a
 * threshold and puts it on the bus under the message that setDefaults() reads. The same histogram,
 * folded into 4096 bins, is what the stage publishes.
 */
#include "VarnixExpress/output/Tthreshold.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/transform/PixelRecords.h"
#include "device/control/ScanControl.h"

namespace {

constexpr char kModule[] = "Tthresh";

// A bus value kept to the 16-bit range of thresholds.
std::uint16_t clamp16(CoValue v) { return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

// Bytes the buffer spans, multiplied as size_t so that large scans don't overflow int. A null or
// empty buffer gives 0, which makes the size check in thresholdGray() turn it down for an image
// with any width.
std::size_t capacity(const Tbuffer* b) {
  if (!b || !b->data() || b->lines() <= 0 || b->bytesPerRow() <= 0) return 0;
  return static_cast<std::size_t>(b->lines()) * static_cast<std::size_t>(b->bytesPerRow());
}

}  // namespace

int Tthreshold::presetThreshold(int preset) {
  // Levels fall as the preset rises, so a higher preset sets more bits in the output. Preset 3
  // equals kDefaultThreshold.
  static constexpr int kPresets[5] = {39424, 33792, 28160, 23467, 20114};
  return preset >= 1 && preset <= 5 ? kPresets[preset - 1] : 0;
}

// Both histograms start zeroed, and they exist before their messages are published because
// CoPublisherGetValue() hands out the address of m_histo.
Tthreshold::Tthreshold(cCollaborationDictionary* dict, int imageId)
    : TransformSW(dict),
      m_linesCounted(0),
      m_imageId(imageId),
      m_threshold(kDefaultThreshold),
      m_savedThreshold(kDefaultThreshold),
      m_defaultThreshold(kDefaultThreshold),
      m_outputType(static_cast<IMAGE_TYPE>(22)),
      m_analysisLevel(2),
      m_automatic(0),
      m_histogramWanted(0),
      m_invert(0),
      m_inBuf(nullptr),
      m_fullHisto(new std::uint32_t[kFullBins]()),
      m_histo(new std::uint32_t[kBins]()),
      m_histoLines(0),
      m_pixelCount(0),
      m_publishedPixelCount(0),
      m_auxValue(0),
      m_highlightWeight(0.5),
      m_shadowWeight(0.5) {
  WhoAmI("Tthreshold");
  m_inBuf = new Tbuffer(&m_inMap);
  CoPublish(CM_BW_THRESHOLD_PRESET, m_imageId);
  CoPublish(CM_BW_THRESHOLD_AUX, m_imageId);
  CoPublish(CM_HISTOGRAM_BW_PIX_COUNT, m_imageId);
  CoPublish(CM_HISTOGRAM_DATA_BW, m_imageId);
  CoPublish(CM_BW_HISTOGRAM_ENABLE, m_imageId);
  CoSubscribeAndUpdate(CM_BW_THRESHOLD_DEFAULT_1);
  CoSubscribeAndUpdate(CM_BW_THRESHOLD_DEFAULT_3);
  CoSubscribeAndUpdate(CM_BW_THRESHOLD_DEFAULT_2);
}

// Messages are withdrawn before the arrays go, since CM_HISTOGRAM_DATA_BW gives out the address of
// m_histo.
Tthreshold::~Tthreshold() {
  CoUnPublish(CM_BW_THRESHOLD_PRESET, m_imageId);
  CoUnPublish(CM_BW_THRESHOLD_AUX, m_imageId);
  CoUnPublish(CM_HISTOGRAM_BW_PIX_COUNT, m_imageId);
  CoUnPublish(CM_HISTOGRAM_DATA_BW, m_imageId);
  CoUnPublish(CM_BW_HISTOGRAM_ENABLE, m_imageId);
  CoCancelSubscription(CM_BW_THRESHOLD_DEFAULT_1);
  CoCancelSubscription(CM_BW_THRESHOLD_DEFAULT_3);
  CoCancelSubscription(CM_BW_THRESHOLD_DEFAULT_2);
  delete m_inBuf;
  delete[] m_fullHisto;
  delete[] m_histo;
}

// Must stay in step with setDefaults(), which picks 22 for image type 0, 24 for type 1 and 12 for
// the rest.
bool Tthreshold::bilevelOutput() const {
  const int t = static_cast<int>(m_outputType);
  return t == 22 || t == 24;
}

// Clamps before narrowing: 70000 is stored as 65535, where a plain cast would wrap to 4464.
int Tthreshold::putThreshold(int value) {
  m_threshold = clamp16(value);
  return m_threshold;
}

CoValue Tthreshold::CoPublisherGetValue(COLLAB_MSG m) { return CoPublisherGetValue(m, m_imageId); }

CoValue Tthreshold::CoPublisherGetValue(COLLAB_MSG m, int) {
  switch (m) {
    case CM_HISTOGRAM_BW_PIX_COUNT: return m_publishedPixelCount;
    case CM_BW_HISTOGRAM_ENABLE: return m_histogramWanted;
    // This is the live array, not a copy: postTerm() rewrites it in place, and it is gone once the
    // stage is destroyed.
    case CM_HISTOGRAM_DATA_BW: return reinterpret_cast<CoValue>(m_histo);
    default: return 0;
  }
}

void Tthreshold::CoPublisherPutValue(COLLAB_MSG m, CoValue value) { CoPublisherPutValue(m, value, m_imageId); }

void Tthreshold::CoPublisherPutValue(COLLAB_MSG m, CoValue value, int) {
  switch (m) {
    case CM_BW_THRESHOLD_AUX: m_auxValue = static_cast<std::int32_t>(value); break;
    case CM_BW_HISTOGRAM_ENABLE: m_histogramWanted = value != 0 ? 1 : 0; break;
    case CM_BW_THRESHOLD_PRESET:
      // The range test keeps the 0 that presetThreshold() gives for unknown presets out of
      // m_threshold; a preset of 7 changes nothing.
      if (value >= 1 && value <= 5) {
        m_threshold = static_cast<std::uint16_t>(presetThreshold(static_cast<int>(value)));
        CoPostMessage(CM_BLACK_WHITE_THRESHOLD, m_imageId);
      }
      break;
    default: break;
  }
}

void Tthreshold::CoReceiveMessage(COLLAB_MSG m) {
  auto weight = [this](COLLAB_MSG msg) {
    const double w = CoGetDouble(msg);
    // A NaN fails both comparisons and so also ends up as 0.5.
    return (w >= 0.0 && w <= 1.0) ? w : 0.5;
  };
  if (m == CM_BW_THRESHOLD_DEFAULT_3) {
    m_highlightWeight = weight(m);
  } else if (m == CM_BW_THRESHOLD_DEFAULT_2) {
    m_shadowWeight = weight(m);
  } else if (m == CM_BW_THRESHOLD_DEFAULT_1) {
    // The message's own value isn't read; it acts as a reset to the default last loaded by
    // setDefaults(), and is ignored while an automatic threshold is being worked out.
    if (!m_automatic) m_threshold = m_defaultThreshold;
  }
}

// Loads the settings of one pass. Automatic mode is possible only in the two analysis tasks and
// for image types 0 and 1, the ones with bilevel output.
int Tthreshold::setDefaults(IM_PIPELINE_TASK task) {
  const CoValue imageType = CoGetValue(CM_IMAGE_TYPE, m_imageId);
  if (task == IM_TASK_ANALYSIS || task == IM_TASK_ANALYSIS_HIGHRES) {
    const bool asked = CoGetValue(CM_DO_AUTO_THRESHOLD, m_imageId) != 0 ||
                       CoGetValue(CM_AUTO_THRESHOLD_ENABLE, m_imageId) != 0;
    m_automatic = (asked && imageType < 2) ? 1 : 0;
    if (m_automatic) CoPutValue(CM_DO_AUTO_THRESHOLD, 0, m_imageId);  // a one-shot request
  } else {
    m_automatic = 0;
  }
  m_histogramWanted = CoGetValue(CM_HISTOGRAM_ENABLE, m_imageId) != 0 ? 1 : 0;
  m_defaultThreshold = clamp16(CoGetValue(CM_DEFAULT_BLACK_WHITE_THRESHOLD, m_imageId));
  m_threshold = clamp16(CoGetValue(CM_BLACK_WHITE_THRESHOLD, m_imageId));
  m_invert = CoGetValue(CM_INVERT_COLORS, m_imageId) != 0 ? 1 : 0;
  m_analysisLevel = CoGetValue(CM_PIPELINE_MODE, m_imageId) != 0 ? 1 : 2;
  // Mirrors the threshold for inverted colours, 28160 becoming 37375. It has to follow the reads
  // of both m_threshold and m_invert.
  if (m_invert) m_threshold = static_cast<std::uint16_t>(65535 - m_threshold);
  m_outputType = static_cast<IMAGE_TYPE>(imageType == 0 ? 22 : (imageType == 1 ? 24 : 12));
  return 0;
}

int Tthreshold::compressionSpecs(TcompressionControl* control) {
  if (control && bilevelOutput()) control->m_uncompressed = 1;
  return 3;
}

int Tthreshold::delegateToHW(TscanControl* control) {
  // Evaluated again at the return, after the flags may have changed, so the call that folds the
  // threshold in already answers 2.
  const auto passingThrough = [this] { return m_bypass && !m_active; };
  if (auto* half = dynamic_cast<ThalfControl*>(control); half && !passingThrough()) {
    // The halftone block holds 8-bit levels, so only the high byte goes there: 28160 becomes 110.
    std::fill(std::begin(half->m_thresholds), std::end(half->m_thresholds), static_cast<std::uint8_t>(m_threshold >> 8));
    m_active = 0;
    m_bypass = 1;
  }
  return passingThrough() ? 2 : 1;
}

int Tthreshold::getPixel(Tpixel& pixel) {
  const int r = m_input ? m_input->getPixel(pixel) : 0;
  // When there is no input, or the input answers 0, the pixel is left as it was.
  if (r != 0 && bilevelOutput())
    for (auto& v : pixel.result) v = static_cast<std::uint16_t>(v >= m_threshold ? 65535 : 0);
  return r;
}

// Starts out bypassed but active, a pair that delegateToHW() doesn't count as passing through.
// postInit() lifts the bypass where there is work to do.
int Tthreshold::preInit() {
  m_bypass = 1;
  m_active = 1;
  return 0;
}

int Tthreshold::postInit() {
  const int level = static_cast<int>(m_inMap.m_resLevel);
  if (m_automatic && level == m_analysisLevel) {
    // Counts from an earlier pass would shift the percentiles in analyzeHisto(), so automatic
    // analysis starts from an empty histogram.
    m_pixelCount = 0;
    m_histoLines = 0;
    std::fill(m_fullHisto, m_fullHisto + kFullBins, 0u);
    if (bilevelOutput()) {
      m_bypass = 0;
      m_active = 1;
    } else {
      m_bypass = 1;
      m_active = 0;
    }
    // The weights arrive in separate messages and may not fit together. 0.7 and 0.4 add up to 1.1
    // and both become 0.5; 0.6 and 0.42 are kept.
    if (std::fabs(m_shadowWeight + m_highlightWeight - 1.0) > 0.05) m_shadowWeight = m_highlightWeight = 0.5;
  } else if (bilevelOutput()) {
    m_bypass = 0;
    m_active = 1;
  }
  if (!m_bypass) m_outMap.type(m_outputType);
  if (level == 0 && m_inMap.m_bitsPerPixel == 16) {
    // Saved so that postTerm() can put it back; otherwise the next pass could send an already
    // mapped value through the curve again.
    m_savedThreshold = m_threshold;
    const int t = m_threshold;
    int r;
    // A rising curve of straight pieces that meet at 15000, 35000, 52000 and 65000. 28160 gives
    // 13160 * 5000 / 20000 + 40000 = 43290. The products stay well inside int.
    if (t < 15000) r = 40000;
    else if (t < 35000) r = (t - 15000) * 5000 / 20000 + 40000;
    else if (t < 52000) r = (t - 35000) * 15000 / 17000 + 45000;
    else if (t < 65000) r = (t - 52000) * 5535 / 13000 + 60000;
    else r = 65535;
    m_threshold = static_cast<std::uint16_t>(r);
  }
  m_linesCounted = 0;
  return 0;
}

// Pulls the input into m_inBuf rather than into out, because the incoming rows are 16-bit and the
// outgoing ones 1-bit.
int Tthreshold::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) return Transform::getImage(lines, out);
  if (!lines || *lines < 0 || !out) return LogErrorLoc(kTransformBadArgument, "", kModule, 300);
  if (!m_inBuf->resize(*lines)) return LogErrorLoc(kTransformNoMemory, "", kModule, 308);
  const int r = Transform::getImage(lines, m_inBuf);
  if (r != 0) return r;
  // The input may deliver fewer lines than asked for; the caller gets the clipped count through
  // lines.
  int n = std::min(*lines, m_inBuf->lines());
  if (n < 0) n = 0;
  *lines = n;
  const int level = static_cast<int>(m_inMap.m_resLevel);
  if ((m_automatic && level == m_analysisLevel) || m_histogramWanted) {
    buildHisto(&n, m_inBuf);
    // postTerm() compares this total with the image height to tell whether the whole image was
    // counted.
    m_linesCounted += n;
  }
  if (m_automatic && level == 2) return 0;  // the analysis pass writes no rows
  if (m_inMap.m_format == 2 && m_inMap.m_samplesPerPixel == 1) return thresholdGray(n, m_inBuf, out);
  return 0;
}

// Adds the samples of single-channel gray lines to m_fullHisto. Other formats, and rows too short
// for the width, are skipped without an error.
int Tthreshold::buildHisto(int* lines, Tbuffer* buffer) {
  if (!lines || !buffer || !buffer->data() || m_inMap.m_format != 2 || m_inMap.m_samplesPerPixel != 1) return 0;
  const std::size_t w = m_inMap.m_width > 0 ? static_cast<std::size_t>(m_inMap.m_width) : 0;
  const std::size_t row = static_cast<std::size_t>(std::max(0, buffer->bytesPerRow()));
  if (row < 2 * w) return 0;
  const int n = std::min(*lines, buffer->lines());
  for (int y = 0; y < n; ++y) {
    const unsigned char* p = buffer->data() + static_cast<std::size_t>(y) * row;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint16_t s;
      // Copied bytewise because the row pointer need not be aligned for a 16-bit read.
      std::memcpy(&s, p + 2 * x, 2);
      ++m_fullHisto[s];
    }
    // The sum is formed in 64 bits and the count stops at the largest int32 instead of going
    // negative.
    m_pixelCount = static_cast<std::int32_t>(static_cast<std::int64_t>(m_pixelCount) + static_cast<std::int64_t>(w) > 0x7FFFFFFF
                                                 ? 0x7FFFFFFF
                                                 : m_pixelCount + static_cast<std::int32_t>(w));
    ++m_histoLines;
  }
  return 0;
}

int Tthreshold::thresholdGray(int lines, Tbuffer* in, Tbuffer* out) {
  if (!in || !out || lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModule, 420);
  if (lines == 0) return 0;
  const std::size_t w = m_inMap.m_width > 0 ? static_cast<std::size_t>(m_inMap.m_width) : 0;
  const std::size_t inRow = static_cast<std::size_t>(std::max(0, in->bytesPerRow()));
  const std::size_t packed = (w + 7) / 8;
  // The stride is never less than the packed width, so rows can't overlap even if the map gives no
  // row size.
  const std::size_t outRow = std::max(packed, static_cast<std::size_t>(std::max(0, m_outMap.m_bytesPerRow)));
  const std::size_t n = static_cast<std::size_t>(lines);
  // The last row needs only its pixels, not a full stride. With 20 pixels a row, that is 40 bytes
  // in and 3 bytes out.
  if (inRow < 2 * w || (n - 1) * inRow + 2 * w > capacity(in) || (n - 1) * outRow + packed > capacity(out))
    return LogErrorLoc(kTransformBadArgument, "buffer too small", kModule, 424);
  const std::uint16_t t = m_threshold;
  for (std::size_t y = 0; y < n; ++y) {
    const unsigned char* s = in->data() + y * inRow;
    unsigned char* d = out->data() + y * outRow;
    std::size_t x = 0;
    // Sixteen pixels make two bytes.
    for (; x + 16 <= w; x += 16) {
      unsigned bits = 0;
      for (int k = 0; k < 16; ++k) {
        std::uint16_t v;
        std::memcpy(&v, s + 2 * (x + k), 2);
        // The first pixel is shifted furthest and lands in the top bit of the first byte. A sample
        // equal to the threshold gives 0.
        bits = (bits << 1) | (v > t ? 1u : 0u);
      }
      d[x / 8] = static_cast<unsigned char>(bits >> 8);
      d[x / 8 + 1] = static_cast<unsigned char>(bits & 0xFF);
    }
    for (; x < w; ++x) {
      // The tail starts on a byte boundary, so each byte is cleared before bits are ORed in. For
      // 20 pixels, the last four fill the upper half of byte 2 and the rest stays 0.
      if ((x & 7) == 0) d[x / 8] = 0;
      std::uint16_t v;
      std::memcpy(&v, s + 2 * x, 2);
      if (v > t) d[x / 8] = static_cast<unsigned char>(d[x / 8] | (0x80 >> (x & 7)));
    }
  }
  return 0;
}

// Finds a dark level s and a bright level h by counting pixels in from both ends of the histogram,
// then blends them by the two weights. With s = 6000, h = 52000 and equal weights the threshold is
// 29000.
void Tthreshold::analyzeHisto() {
  const std::int64_t n = m_pixelCount;
  // Too few pixels say nothing reliable, so the default is used. From 101 pixels on, both counts
  // below are at least 1.
  if (n <= 100) {
    m_threshold = m_defaultThreshold;
    return;
  }
  auto shadowAt = [this](std::int64_t k) {
    std::int64_t sum = 0;
    for (int i = 0; i < kFullBins; ++i) {
      sum += m_fullHisto[i];
      if (sum >= k) return i;
    }
    return kFullBins - 1;
  };
  std::int64_t k = static_cast<std::int64_t>(n * 0.02 + 0.5);
  int s = shadowAt(k);
  // A dark level above the default suggests a mostly bright image, so the count drops from 2 to
  // 0.5 percent. The bright end then uses the smaller count too: 5000 instead of 20000 for a
  // million pixels.
  if (s > m_defaultThreshold) {
    k = static_cast<std::int64_t>(n * 0.005 + 0.5);
    s = shadowAt(k);
  }
  int h = 0;
  std::int64_t sum = 0;
  for (int i = kFullBins - 1; i >= 0; --i) {
    sum += m_fullHisto[i];
    if (sum >= k) {
      h = i;
      break;
    }
  }
  putThreshold(static_cast<int>(s * m_shadowWeight + h * m_highlightWeight + 0.5));
}

int Tthreshold::postTerm() {
  m_inBuf->resize(0);
  const int level = static_cast<int>(m_inMap.m_resLevel);
  if (level == m_analysisLevel && m_automatic) {
    analyzeHisto();
    // Cleared only after the analysis, and before the test below that restores the saved
    // threshold.
    m_automatic = 0;
    CoPutValue(CM_BLACK_WHITE_THRESHOLD, m_threshold, m_imageId);
  }
  if (level == 0 && m_inMap.m_bitsPerPixel == 16 && !m_automatic) m_threshold = m_savedThreshold;
  // Publishes only after a pass that counted each line of the image; a partial pass leaves the
  // earlier bins and count in place.
  if (m_linesCounted == m_inMap.m_height && m_histogramWanted) {
    for (int i = 0; i < kBins; ++i) {
      std::uint32_t sum = 0;
      // Each bin sums 16 neighbouring levels, taken from the top down when inverted: bin 0 then
      // covers 65520 to 65535 and bin 4095 covers 0 to 15.
      const int first = m_invert ? 65535 - 16 * i - 15 : 16 * i;
      for (int k = 0; k < 16; ++k) sum += m_fullHisto[first + k];
      m_histo[i] = sum;
    }
    m_publishedPixelCount = m_pixelCount;
    CoPostMessage(CM_HISTOGRAM_BW_PIX_COUNT, m_imageId);
    CoPostMessage(CM_HISTOGRAM_DATA_BW, m_imageId);
  }
  return TransformSW::postTerm();
}
