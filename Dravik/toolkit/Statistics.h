// Running statistics of integer samples and 256-bin gray histograms, with
// which the finders judge regions.
#pragma once

#include <cstdint>
#include <vector>

// Running count, sum and sum of squares of integer samples; the samples are
// kept for the median.
class CStats {
 public:
  // Adds v n times (n ≤ 0 adds nothing).
  void AddValue(int v, int n = 1);
  double Mean() const;
  // Sample standard deviation; 0 for fewer than two samples.
  double StandardDeviation() const;
  // The sample at index size / 2 of the sorted samples; 0 without samples.
  int Median();
  CStats& operator+=(const CStats& other);

  double Count() const { return m_count; }

 private:
  double m_count = 0;
  double m_sum = 0;
  double m_sumSquares = 0;
  std::vector<std::int32_t> m_samples;
};

// One peak of a histogram: the bins where it starts, tops and ends, and its
// share of the total in percent.
struct PeakRecord {
  std::int32_t start;
  std::int32_t top;
  std::int32_t end;
  double share;
};

class CHistogram {
 public:
  static constexpr int kBins = 256;

  CHistogram();

  // bins[bin] += n and the totals follow; a bin outside 0..255 adds nothing.
  void IncrementCount(int bin, int n = 1);
  // Depth 8: every byte counts once; depth 24: every R, G, B pixel counts at
  // its luminance (int)(0.299 R + 0.587 G + 0.114 B). Rows are width × depth
  // / 8 bytes, one after the other. Other depths add nothing.
  void BuildHistogram(const unsigned char* data, std::uint32_t width, std::uint32_t height, std::uint16_t depth);

  // Over 0..255 from the totals; over a narrower range, of a histogram
  // holding only bins lo..hi (counts truncated to integers).
  double Mean(int lo = 0, int hi = 255) const;
  double StandardDeviation(int lo = 0, int hi = 255) const;
  // The first bin at which the running sum exceeds p % of the total; 0 when
  // none does.
  int Percentile(int p) const;
  int Median() const { return Percentile(50); }
  // The share of bins lo..hi in percent, truncated; 0 for an empty histogram.
  int FindPercentile(int lo, int hi) const;
  // The share of bins 0..n − 1.
  int FindPercentile(int n) const;
  // −Σ p ln p over the non-empty bins.
  double Entropy() const;
  // 3 (mean − median) / standard deviation; 0 for a deviation below 1e-12.
  double PearsonSkew() const;
  // Strict local maxima at bins lo..hi of the histogram smoothed over 21
  // bins and rounded. Callers keep 1 ≤ lo and hi ≤ 254; bins beyond are not
  // looked at.
  int CountPeaks(int lo, int hi) const;
  std::vector<PeakRecord> FindPeaks() const;
  // The minimum-error threshold on the histogram smoothed over 17 bins,
  // searched within the inner 90 % of the data (bins 15..240 at most).
  int KittlerIllingworthThreshold() const;

  void clear();
  CHistogram& operator+=(const CHistogram& other);

  double operator[](int bin) const { return bin >= 0 && bin < kBins ? m_bins[bin] : 0.0; }
  double Total() const { return m_total; }
  void SetBin(int bin, double value) {
    if (bin >= 0 && bin < kBins) m_bins[bin] = value;
  }

 private:
  // The histogram of bins lo..hi, counts truncated to integers.
  CHistogram Range(int lo, int hi) const;

  std::vector<double> m_bins;
  double m_total = 0;
  double m_sum = 0;
  double m_sumSquares = 0;
};

// out[i] := the mean of in[max(0, i − k) .. min(n − 1, i + k)] for
// i = 0..n − 1 (n at most 256); only the bins of `out` change. Returns 1.
int histgramSmooth(CHistogram& out, const CHistogram& in, int n, int k);
