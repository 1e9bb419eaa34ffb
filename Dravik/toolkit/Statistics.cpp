/*
 * Collects counts, sums and sums of squares as samples arrive, so that means and deviations come
 * from the totals without another pass over the data. Both classes take their deviation from one
 * helper; the sample class also stores its values, because the median needs them. In the histogram
 * the totals have to follow the bins: counting, building and adding update both, while smoothing
 * writes bins alone. The peak and threshold searches therefore smooth into a scratch histogram and
 * read only its bins.
 */
#include "Dravik/toolkit/Statistics.h"

#include <algorithm>
#include <cmath>

namespace {

// √((sum of squares − sum² / count) / (count − 1)); 0 for a count of at
// most one or a variance that rounding left below zero.
double SampleDeviation(double count, double sum, double sumSquares) {
  if (count <= 1) return 0.0;
  // For the samples 2, 4 and 6 the sum is 12 and the sum of squares 56: (56 − 144 / 3) / 2 = 4, a
  // deviation of 2.
  const double variance = (sumSquares - sum * sum / count) / (count - 1);
  return variance > 0 ? std::sqrt(variance) : 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------

void CStats::AddValue(int v, int n) {
  if (n <= 0) return;
  // The value is stored n times, so memory grows with n and not with the number of calls.
  m_samples.insert(m_samples.end(), static_cast<std::size_t>(n), v);
  m_count += n;
  m_sum += static_cast<double>(n) * v;
  m_sumSquares += static_cast<double>(n) * v * v;
}

double CStats::Mean() const { return m_count == 0 ? 0.0 : m_sum / m_count; }

double CStats::StandardDeviation() const { return SampleDeviation(m_count, m_sum, m_sumSquares); }

int CStats::Median() {
  if (m_count == 0 || m_samples.empty()) return 0;
  // The element a full sort would put at size / 2.
  const auto mid = m_samples.begin() + static_cast<std::ptrdiff_t>(m_samples.size() / 2);
  // This reorders the stored samples, which is why the method is not const; the sums do not depend
  // on the order. With an even count the upper middle sample is returned: 1, 2, 3, 4 gives index
  // 2, so 3.
  std::nth_element(m_samples.begin(), mid, m_samples.end());
  return *mid;
}

CStats& CStats::operator+=(const CStats& other) {
  m_count += other.m_count;
  m_sum += other.m_sum;
  m_sumSquares += other.m_sumSquares;
  m_samples.insert(m_samples.end(), other.m_samples.begin(), other.m_samples.end());
  return *this;
}

// ---------------------------------------------------------------------------

CHistogram::CHistogram() : m_bins(kBins, 0.0) {}

void CHistogram::IncrementCount(int bin, int n) {
  if (bin < 0 || bin >= kBins) return;
  m_bins[bin] += n;
  m_total += n;
  m_sum += static_cast<double>(n) * bin;
  m_sumSquares += static_cast<double>(n) * bin * bin;
}

void CHistogram::BuildHistogram(const unsigned char* data, std::uint32_t width, std::uint32_t height,
                                std::uint16_t depth) {
  // Data that cannot be read leaves the histogram as it was. Valid data is added to what the bins
  // already hold, so a fresh start needs clear() first.
  if (!data || (depth != 8 && depth != 24)) return;
  // Counted in integers first: every count and product is exact in a double,
  // so the totals equal those of one IncrementCount per sample.
  std::int64_t counts[kBins] = {};
  // Widened before the multiplication, so the product of two 32-bit sizes does not wrap.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  if (depth == 8) {
    for (std::uint64_t i = 0; i < pixels; ++i) ++counts[data[i]];
  } else {
    for (std::uint64_t i = 0; i < pixels; ++i) {
      const unsigned char* p = data + 3 * i;
      // The pixel 10, 20, 30 gives 2.99 + 11.74 + 3.42 = 18.15 and counts in bin 18.
      const int lum = static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
      ++counts[lum & 0xFF];
    }
  }
  for (int b = 0; b < kBins; ++b) {
    if (counts[b] == 0) continue;
    const double n = static_cast<double>(counts[b]);
    m_bins[b] += n;
    m_total += n;
    m_sum += n * b;
    m_sumSquares += n * b * b;
  }
}

CHistogram CHistogram::Range(int lo, int hi) const {
  CHistogram part;
  // A range reaching past the bins is clipped, and one with lo above hi gives an empty histogram.
  // A smoothed bin of 2.7 counts as 2.
  for (int i = std::max(lo, 0); i <= std::min(hi, kBins - 1); ++i) part.IncrementCount(i, static_cast<int>(m_bins[i]));
  return part;
}

double CHistogram::Mean(int lo, int hi) const {
  // The partial histogram is asked over its full range, so this goes one level deep and ends at
  // the totals.
  if (lo > 0 || hi < kBins - 1) return Range(lo, hi).Mean();
  return m_total == 0 ? 0.0 : m_sum / m_total;
}

double CHistogram::StandardDeviation(int lo, int hi) const {
  if (lo > 0 || hi < kBins - 1) return Range(lo, hi).StandardDeviation();
  return SampleDeviation(m_total, m_sum, m_sumSquares);
}

int CHistogram::Percentile(int p) const {
  const double limit = p / 100.0 * m_total;
  double running = 0;
  for (int bin = 0; bin < kBins; ++bin) {
    running += m_bins[bin];
    // The comparison is strict: with 10 counts in bin 5 and 10 in bin 9, the 50 % limit is 10, bin
    // 5 only reaches it, and the result is 9. For p = 100 no bin exceeds the limit, so 0 comes
    // back.
    if (running > limit) return bin;
  }
  return 0;
}

int CHistogram::FindPercentile(int lo, int hi) const {
  if (m_total == 0) return 0;
  double sum = 0;
  for (int i = std::max(lo, 0); i <= std::min(hi, kBins - 1); ++i) sum += m_bins[i];
  return static_cast<int>(100.0 * sum / m_total);
}

int CHistogram::FindPercentile(int n) const { return FindPercentile(0, n - 1); }

double CHistogram::Entropy() const {
  if (m_total == 0) return 0.0;
  double e = 0;
  for (double count : m_bins) {
    // Empty bins are left out because the logarithm of 0 is not finite.
    if (count <= 0) continue;
    const double p = count / m_total;
    e -= p * std::log(p);
  }
  return e;
}

double CHistogram::PearsonSkew() const {
  const double sd = StandardDeviation();
  if (sd < 1e-12) return 0.0;
  return 3.0 * (Mean() - Percentile(50)) / sd;
}

int CHistogram::CountPeaks(int lo, int hi) const {
  CHistogram smooth;
  histgramSmooth(smooth, *this, kBins, 10);
  int s[kBins];
  // Rounding to whole counts removes tiny ripples: 4.1 beside 4.3 becomes 4 beside 4, which is no
  // strict maximum.
  for (int i = 0; i < kBins; ++i) s[i] = static_cast<int>(smooth.m_bins[i] + 0.5);
  int peaks = 0;
  for (int i = std::max(lo, 1); i <= std::min(hi, kBins - 2); ++i)
    if (s[i] > s[i - 1] && s[i] > s[i + 1]) ++peaks;
  return peaks;
}

std::vector<PeakRecord> CHistogram::FindPeaks() const {
  const std::vector<double>& h = m_bins;
  double s[kBins];
  s[0] = h[0];
  // Each smoothed value keeps 19/21 of its predecessor and takes 2/21 of the new bin. The weights
  // add up to 1, so the level is kept, but tops move slightly towards higher bins.
  for (int i = 1; i < kBins; ++i) s[i] = (19.0 / 21.0) * s[i - 1] + (2.0 / 21.0) * h[i];
  double d[kBins - 1];
  for (int k = 0; k < kBins - 1; ++k) d[k] = s[k + 1] - s[k];
  // Smooths the slope in place, so d[k - 1] is already smoothed here; d[0] stays raw.
  for (int k = 1; k < kBins - 1; ++k) d[k] = (5.0 / 7.0) * d[k - 1] + (2.0 / 7.0) * d[k];

  auto percent = [this](double mass) { return m_total > 0 ? mass / m_total * 100.0 : 0.0; };
  std::vector<PeakRecord> peaks;
  PeakRecord current{0, 0, 0, 0.0};
  double mass = 0;
  // A histogram that falls from bin 0 has its top there without any rise before it, so a peak is
  // already waiting for its valley.
  bool pending = s[0] > s[1];
  for (int k = 0; k < kBins - 1; ++k) {
    const bool rises = d[k] > 0;
    const bool rose = k == 0 ? rises : d[k - 1] > 0;
    // The slope turning from rising to not rising marks a top. A bump of 20 or less leaves nothing
    // pending, so the valley after it closes no record and its mass goes to the next peak.
    if (rose && !rises && s[k] > 20) {
      current.top = k;
      pending = true;
    }
    // A valley ends the pending peak. Its own bin is added after the reset, so it counts towards
    // the peak that starts here.
    if (!rose && rises && pending) {
      current.end = k;
      current.share = percent(mass);
      peaks.push_back(current);
      current = PeakRecord{k, 0, 0, 0.0};
      mass = 0;
      pending = false;
    }
    mass += h[k];
  }
  if (s[255] > 20 && s[255] > s[254]) {
    current.top = current.end = 255;
    current.share = percent(mass);
    peaks.push_back(current);
  }
  return peaks;
}

int CHistogram::KittlerIllingworthThreshold() const {
  CHistogram smooth;
  histgramSmooth(smooth, *this, kBins, 8);
  const std::vector<double>& s = smooth.m_bins;

  // Cost of splitting the bins into 0..t and t + 1..255. The masses are counts, not fractions; for
  // a fixed histogram that only scales and shifts the cost, so the order of the thresholds stays
  // the same.
  auto criterion = [&s](int t) {
    double p1 = 0, m1 = 0, q1 = 0, p2 = 0, m2 = 0, q2 = 0;
    for (int i = 0; i <= t; ++i) {
      p1 += s[i];
      m1 += i * s[i];
      q1 += static_cast<double>(i) * i * s[i];
    }
    for (int i = t + 1; i < kBins; ++i) {
      p2 += s[i];
      m2 += i * s[i];
      q2 += static_cast<double>(i) * i * s[i];
    }
    double var1 = 0, var2 = 0;
    if (p1 >= 0.001) {
      const double mu = m1 / p1;
      var1 = q1 / p1 - mu * mu;
    }
    if (p2 >= 0.001) {
      const double mu = m2 / p2;
      var2 = q2 / p2 - mu * mu;
    }
    // A class with almost no mass or no spread has no usable logarithm; the split then costs 0.0.
    if (p1 < 0.001 || p2 < 0.001 || var1 < 0.001 || var2 < 0.001) return 0.0;
    return 1 + 2 * (p1 * std::log(std::sqrt(var1)) + p2 * std::log(std::sqrt(var2))) -
           2 * (p1 * std::log(p1) + p2 * std::log(p2));
  };

  const double tail = 0.05 * m_total;
  int lo = 15, hi = 240;
  double running = 0;
  for (int i = 0; i < kBins; ++i) {
    running += m_bins[i];
    if (running >= tail) {
      lo = i;
      break;
    }
  }
  running = 0;
  for (int i = kBins - 1; i >= 0; --i) {
    running += m_bins[i];
    if (running >= tail) {
      hi = i;
      break;
    }
  }
  // Data wholly below bin 15 brings both limits to 15, and 15 is returned. An empty histogram
  // meets the tail at once on both sides, every split costs 0.0, and the result is again 15.
  lo = std::clamp(lo, 15, 240);
  hi = std::clamp(hi, 15, 240);

  int best = lo;
  double bestJ = criterion(lo);
  for (int t = lo + 1; t <= hi; ++t) {
    const double j = criterion(t);
    // Strictly smaller, so the lowest of equally good thresholds is kept.
    if (j < bestJ) {
      best = t;
      bestJ = j;
    }
  }
  return best;
}

void CHistogram::clear() {
  m_bins.assign(kBins, 0.0);
  m_total = m_sum = m_sumSquares = 0;
}

CHistogram& CHistogram::operator+=(const CHistogram& other) {
  for (int i = 0; i < kBins; ++i) m_bins[i] += other.m_bins[i];
  m_total += other.m_total;
  m_sum += other.m_sum;
  m_sumSquares += other.m_sumSquares;
  return *this;
}

int histgramSmooth(CHistogram& out, const CHistogram& in, int n, int k) {
  n = std::min(n, CHistogram::kBins);
  k = std::max(k, 0);
  double source[CHistogram::kBins];  // `out` may be `in`
  for (int i = 0; i < n; ++i) source[i] = in[i];
  for (int i = 0; i < n; ++i) {
    // At the ends the window shrinks and the divisor with it: with k = 1 and bins starting 6, 3,
    // the first result is 9 / 2 = 4.5.
    const int from = std::max(0, i - k);
    const int to = std::min(n - 1, i + k);
    double sum = 0;
    for (int j = from; j <= to; ++j) sum += source[j];
    out.SetBin(i, sum / (to - from + 1));
  }
  return 1;
}
