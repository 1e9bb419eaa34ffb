// The measuring objects behind the sharpness measurement.
//
// IIRfilt runs a pair of small recursive band filters along one row or
// column of samples (on the differences of neighbouring samples): a high band
// and a low band. Wherever the low band is strong it accumulates the squared
// ratio of the two; a soft image has little high band where its low band is
// strong. sharpMeasure runs one such filter along every interval-th row and
// one down every interval-th column of the central part of an image (a sixth
// of the size left out on every side), with samples a step apart.
#pragma once

#include <cstdint>

class TransformMap;

class IIRfilt {
 public:
  IIRfilt();

  // Primes the filter from seven samples; the threshold, limit, sum and
  // counts stay as they are.
  void init(unsigned short p0, unsigned short p1, unsigned short p2, unsigned short p3, unsigned short p4,
            unsigned short p5, unsigned short p6);
  // One step of both bands for the next sample; the magnitudes come back.
  void next(float x, float& high, float& low);
  // One step plus the accumulation rule.
  void accumulate(unsigned short sample);

  float m_previous;
  float m_sum;
  float m_threshold;
  float m_limit;
  std::int32_t m_countAbove;
  std::int32_t m_count;
  float m_d[3];  // d[n-3], d[n-2], d[n-1]
  float m_h[3];
  float m_l[3];
};

class sharpMeasure {
 public:
  explicit sharpMeasure(int step);
  ~sharpMeasure();
  sharpMeasure(const sharpMeasure&) = delete;
  sharpMeasure& operator=(const sharpMeasure&) = delete;

  // Sizes the measure for an image.
  void init(TransformMap& map);
  // Takes the next image line; the last line of the image gathers the results.
  void processLine(unsigned short* line);
  // Frees the column filters and the column buffer.
  void term();

  std::int32_t countAbove() const { return m_resultCountAbove; }
  std::int32_t count() const { return m_resultCount; }
  float sum() const { return m_resultSum; }
  int interval() const { return m_interval; }
  int columnFilters() const { return m_columns; }

  std::int32_t m_height;
  std::int32_t m_width;
  std::int32_t m_samplesPerPixel;
  std::int32_t m_interval;
  std::int32_t m_step;
  std::int32_t m_lineCounter;
  std::int32_t m_columnLineCounter;
  std::int32_t m_columns;
  unsigned short* m_columnBuffer;  // columns x depth samples until primed
  IIRfilt m_rowFilter;
  IIRfilt* m_columnFilters;
  std::int32_t m_marginDivisor;
  std::int32_t m_bufferDepth;
  std::int32_t m_resultCountAbove;
  std::int32_t m_resultCount;
  float m_resultSum;

 private:
  unsigned short value(const unsigned short* line, int x) const;
};
