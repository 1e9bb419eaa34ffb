/*
 * Measures image sharpness from the differences between neighbouring samples, which IIRfilt splits
 * into a high and a low band. sharpMeasure::init() sizes the sampling grid from the map;
 * processLine() must then be called once per image line from the top, because it counts the lines
 * itself. One filter runs along selected rows and one down each selected column, inside a margin
 * of a sixth on every side. The last line adds up their counts and sums in the m_result fields and
 * frees the column data.
 */
#include "VarnixExpress/sharpen/SharpMeasure.h"

#include <new>

#include "VarnixExpress/transform/TransformMap.h"

namespace {
constexpr float kThreshold = 2560.0f;
constexpr float kRatioLimit = 1.4142135f;
}  // namespace

// ---------------------------------------------------------------------------
// IIRfilt

IIRfilt::IIRfilt()
    : m_previous(0.0f),
      m_sum(0.0f),
      m_threshold(kThreshold),
      m_limit(kRatioLimit),
      m_countAbove(0),
      m_count(0),
      m_d{},
      m_h{},
      m_l{} {}

// In the histories index 2 is the newest value and 0 the oldest. For a constant difference the
// high band's input weights cancel to 0, while the low band's gain is close to 1 (0.0231856 /
// 0.0232): a steady ramp of 3000 per sample settles near low 3000, high 0. The histories keep the
// signs; only the outputs are made absolute.
void IIRfilt::next(float x, float& high, float& low) {
  const float d = m_previous - x;
  m_previous = x;
  const float h = 0.0317f * (d - m_d[0]) - 0.0951f * (m_d[2] - m_d[1]) -
                  (1.459f * m_h[2] + 0.9104f * m_h[1] + 0.1978f * m_h[0]);
  const float l = 0.0028982f * (d + m_d[0]) + 0.0086946f * (m_d[2] + m_d[1]) -
                  (-2.3741f * m_l[2] + 1.9294f * m_l[1] - 0.5321f * m_l[0]);
  m_d[0] = m_d[1];
  m_d[1] = m_d[2];
  m_d[2] = d;
  m_h[0] = m_h[1];
  m_h[1] = m_h[2];
  m_h[2] = h;
  m_l[0] = m_l[1];
  m_l[1] = m_l[2];
  m_l[2] = l;
  high = h < 0.0f ? -h : h;
  low = l < 0.0f ? -l : l;
}

// Restarts the histories from seven samples without touching the counts and the sum, so
// m_rowFilter can start anew on each row and still total the whole image. The seven seed samples
// are not counted themselves.
void IIRfilt::init(unsigned short p0, unsigned short p1, unsigned short p2, unsigned short p3, unsigned short p4,
                   unsigned short p5, unsigned short p6) {
  const float p[7] = {static_cast<float>(p0), static_cast<float>(p1), static_cast<float>(p2), static_cast<float>(p3),
                      static_cast<float>(p4), static_cast<float>(p5), static_cast<float>(p6)};
  float d[7] = {};
  for (int k = 1; k <= 6; ++k) d[k] = p[k - 1] - p[k];

  // The high band over all six differences, from rest.
  float dh[3] = {0.0f, 0.0f, 0.0f};
  float h[3] = {0.0f, 0.0f, 0.0f};
  for (int k = 1; k <= 6; ++k) {
    const float v = 0.0317f * (d[k] - dh[0]) - 0.0951f * (dh[2] - dh[1]) -
                    (1.459f * h[2] + 0.9104f * h[1] + 0.1978f * h[0]);
    dh[0] = dh[1];
    dh[1] = dh[2];
    dh[2] = d[k];
    h[0] = h[1];
    h[1] = h[2];
    h[2] = v;
  }
  // The low band over the last three only, as if the first three were 0.
  float dl[3] = {0.0f, 0.0f, 0.0f};
  float l[3] = {0.0f, 0.0f, 0.0f};
  for (int k = 4; k <= 6; ++k) {
    const float v = 0.0028982f * (d[k] + dl[0]) + 0.0086946f * (dl[2] + dl[1]) -
                    (-2.3741f * l[2] + 1.9294f * l[1] - 0.5321f * l[0]);
    dl[0] = dl[1];
    dl[1] = dl[2];
    dl[2] = d[k];
    l[0] = l[1];
    l[1] = l[2];
    l[2] = v;
  }
  m_previous = p[6];
  for (int i = 0; i < 3; ++i) {
    m_d[i] = dh[i];
    m_h[i] = h[i];
    m_l[i] = l[i];
  }
}

void IIRfilt::accumulate(unsigned short sample) {
  float high = 0.0f, low = 0.0f;
  next(static_cast<float>(sample), high, low);
  ++m_count;
  if (low > m_threshold) {
    ++m_countAbove;
    // The squared ratio is capped at 2, the square of the limit. Low 4000 with high 2000 adds
    // 0.25; high 6000 is over 5656 and adds 2.
    if (high < low * m_limit) {
      const float r = high / low;
      m_sum += r * r;
    } else {
      m_sum += 2.0f;
    }
  }
}

// ---------------------------------------------------------------------------
// sharpMeasure

sharpMeasure::sharpMeasure(int step)
    : m_height(0),
      m_width(0),
      m_samplesPerPixel(0),
      m_interval(10),
      m_step(step),
      m_lineCounter(-1),
      m_columnLineCounter(-1),
      m_columns(0),
      m_columnBuffer(nullptr),
      m_columnFilters(nullptr),
      m_marginDivisor(6),
      m_bufferDepth(6),
      m_resultCountAbove(0),
      m_resultCount(0),
      m_resultSum(0.0f) {}

sharpMeasure::~sharpMeasure() { term(); }

void sharpMeasure::term() {
  delete[] m_columnFilters;
  m_columnFilters = nullptr;
  delete[] m_columnBuffer;
  m_columnBuffer = nullptr;
  m_columns = 0;
}

void sharpMeasure::init(TransformMap& map) {
  m_height = map.m_height;
  m_width = map.m_width;
  m_samplesPerPixel = map.m_samplesPerPixel;
  m_interval = 10;
  const int w = m_width - 2 * (m_width / m_marginDivisor);
  const int h = m_height - 2 * (m_height / m_marginDivisor);
  // Smaller images get a finer grid. 1800 x 1200 leaves w = 1200 and h = 800 inside the margins;
  // 1200 / 10 is not above 255, so the interval becomes 800 / 256 + 1 = 4 and n is 299 columns.
  if (w / 10 <= 255 || h / 10 <= 255) m_interval = (w < h ? w : h) / 256 + 1;
  if (m_interval < 1) m_interval = 1;

  term();
  const int n = w / m_interval - 1;
  if (n > 0) {
    m_columnFilters = new (std::nothrow) IIRfilt[static_cast<std::size_t>(n)];
    m_columnBuffer = new (std::nothrow) unsigned short[static_cast<std::size_t>(n) * m_bufferDepth];
    if (m_columnFilters && m_columnBuffer) {
      m_columns = n;
    } else {
      // Without its columns the measure keeps the row filter alone.
      term();
    }
  }
  m_rowFilter = IIRfilt();
  m_resultCountAbove = 0;
  m_resultCount = 0;
  m_resultSum = 0.0f;
  m_lineCounter = -1;
  m_columnLineCounter = -1;
}

unsigned short sharpMeasure::value(const unsigned short* line, int x) const {
  if (m_samplesPerPixel >= 3) {
    const unsigned short* p = line + static_cast<std::ptrdiff_t>(x) * m_samplesPerPixel;
    // The weights add up to 256, so three samples of 65535 give 65535 again after the shift.
    return static_cast<unsigned short>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
  }
  return line[static_cast<std::ptrdiff_t>(x) * (m_samplesPerPixel > 0 ? m_samplesPerPixel : 1)];
}

void sharpMeasure::processLine(unsigned short* line) {
  const int y = ++m_lineCounter;
  const int my = m_height / m_marginDivisor;
  const int mx = m_width / m_marginDivisor;
  if (y == m_height - 1) {
    m_resultCountAbove = m_rowFilter.m_countAbove;
    m_resultCount = m_rowFilter.m_count;
    m_resultSum = m_rowFilter.m_sum;
    for (int k = 0; k < m_columns; ++k) {
      m_resultCountAbove += m_columnFilters[k].m_countAbove;
      m_resultCount += m_columnFilters[k].m_count;
      m_resultSum += m_columnFilters[k].m_sum;
    }
    term();
    return;
  }
  if (!line || y >= m_height || y < my || my > m_height - y || m_width < mx + 6 * m_step) return;

  if ((y - my) % m_interval == 0) {
    const int s = m_step;
    m_rowFilter.init(value(line, mx), value(line, mx + s), value(line, mx + 2 * s), value(line, mx + 3 * s),
                     value(line, mx + 4 * s), value(line, mx + 5 * s), value(line, mx + 6 * s));
    for (int x = mx + 7 * s; x < m_width - mx; x += s) m_rowFilter.accumulate(value(line, x));
  }
  if ((y - my) % m_step == 0 && m_columns > 0) {
    const int n = ++m_columnLineCounter;
    for (int k = 0; k < m_columns; ++k) {
      const unsigned short v = value(line, mx + k * m_interval);
      // Samples 0 to 5 of a column are buffered, sample 6 completes the seven that init() needs,
      // and later ones are accumulated. After sample 6 no column reads the buffer again, so it is
      // freed once the loop is over.
      if (n < m_bufferDepth) {
        if (m_columnBuffer) m_columnBuffer[k * m_bufferDepth + n] = v;
      } else if (n == m_bufferDepth) {
        if (m_columnBuffer) {
          const unsigned short* b = m_columnBuffer + k * m_bufferDepth;
          m_columnFilters[k].init(b[0], b[1], b[2], b[3], b[4], b[5], v);
        }
      } else {
        m_columnFilters[k].accumulate(v);
      }
    }
    if (n == m_bufferDepth) {
      delete[] m_columnBuffer;
      m_columnBuffer = nullptr;
    }
  }
}
