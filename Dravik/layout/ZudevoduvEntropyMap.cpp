// The entropy map of the crop: how much every pixel differs from its
// diagonal neighbours, a threshold chosen from the histogram of those
// activity values, and the busy/flat label map made with it.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Turns the picture into a map of local contrast, then splits that map into busy and flat pixels.
// Filling writes one activity value per pixel into the caller's buffer. Thresholding reads the
// same buffer and overwrites it with labels, so filling must come first and the activity values
// are gone afterwards. The cut comes from the valley behind the first low peak of the histogram,
// with fallbacks based on relative drops when that search ends at its minimum of 8. Both steps
// work on the full m_width by m_height area and return -1 when a working buffer cannot be
// allocated.
constexpr int kEntropyBins = 256;

// Adds |a − b| of every diagonally adjacent pair of one plane to both
// pixels' sums.
void AddDiagonalDifferences(const unsigned char* plane, int width, int height, int* sums) {
  // Stopping one row and one column early keeps the lower and right neighbours inside the plane;
  // each pair is met once, from its upper row.
  for (int y = 0; y + 1 < height; ++y) {
    const unsigned char* top = plane + static_cast<std::size_t>(y) * width;
    const unsigned char* bottom = top + width;
    int* sumTop = sums + static_cast<std::size_t>(y) * width;
    int* sumBottom = sumTop + width;
    for (int x = 0; x + 1 < width; ++x) {
      const int falling = std::abs(top[x] - bottom[x + 1]);  // (x, y) – (x + 1, y + 1)
      const int rising = std::abs(top[x + 1] - bottom[x]);   // (x + 1, y) – (x, y + 1)
      sumTop[x] += falling;
      sumBottom[x + 1] += falling;
      sumTop[x + 1] += rising;
      sumBottom[x] += rising;
    }
  }
}

// The relative drop from bin i to bin i + 1, 0 when bin i holds nothing.
double RelativeDrop(const int* h, int i) { return h[i] > 0 ? static_cast<double>(h[i] - h[i + 1]) / h[i] : 0.0; }

}  // namespace

int ZudevoduvAnalysis::ZudevoduvFillEntropyMap(unsigned char* map) {
  if (m_width <= 1 || m_height <= 1) return 0;
  // The product is formed in 64 bits, so a large picture cannot overflow it before the comparison.
  // On a mismatch the map stays as it was, although 0 is returned.
  if (map == nullptr || static_cast<long long>(m_width) * m_height != m_number_of_pixels) return 0;
  const std::size_t n = static_cast<std::size_t>(m_number_of_pixels);

  // The working sums come first, so that a failure leaves the map unwritten.
  AnalysisBuffer<int> sums = MakeAnalysisBuffer<int>(n);
  if (!sums) return -1;

  int planes = 0;
  if (m_bits_per_pixel == 8 && m_gray != nullptr) {
    planes = 1;
  } else if (m_bits_per_pixel == 24 && m_red != nullptr && m_green != nullptr && m_blue != nullptr) {
    planes = 3;
  }
  // Unsupported depth or a missing plane gives an all-zero map, that is, no activity anywhere.
  if (planes == 0) {
    std::memset(map, 0, n);
    return 0;
  }

  std::memset(sums.get(), 0, n * sizeof(int));
  if (planes == 1) {
    AddDiagonalDifferences(m_gray, m_width, m_height, sums.get());
  } else {
    AddDiagonalDifferences(m_red, m_width, m_height, sums.get());
    AddDiagonalDifferences(m_green, m_width, m_height, sums.get());
    AddDiagonalDifferences(m_blue, m_width, m_height, sums.get());
  }

  for (int y = 0; y < m_height; ++y) {
    const int rows = (y > 0) + (y < m_height - 1);
    const std::size_t base = static_cast<std::size_t>(y) * m_width;
    for (int x = 0; x < m_width; ++x) {
      // Number of differences added to this pixel: per plane 4 inside, 2 on an edge, 1 in a
      // corner. It cannot be zero because both dimensions exceed 1.
      const int count = planes * rows * ((x > 0) + (x < m_width - 1));
      const int mean = (sums[base + x] + count / 2) / count;
      // Scaling limits values to 178. An inner gray pixel with differences 10, 20, 0 and 5 has sum
      // 35, rounded mean 9 and value 6.
      map[base + x] = static_cast<unsigned char>(mean * 7 / 10);
    }
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvThresholdEntropyMap(unsigned char* map, unsigned char& threshold) {
  threshold = 0;
  if (map == nullptr || m_width < 1 || m_height < 1 ||
      static_cast<long long>(m_width) * m_height != m_number_of_pixels)
    return 0;
  const std::size_t n = static_cast<std::size_t>(m_number_of_pixels);

  AnalysisBuffer<int> histogram = MakeAnalysisBuffer<int>(kEntropyBins);
  AnalysisBuffer<int> smoothed = MakeAnalysisBuffer<int>(kEntropyBins);
  if (!histogram || !smoothed) return -1;
  int* h = histogram.get();
  std::memset(h, 0, kEntropyBins * sizeof(int));
  for (std::size_t i = 0; i < n; ++i) ++h[map[i]];

  int t = 0;
  m_status = ZudevoduvFind256EntropyMapThreshold(h, kEntropyBins, t);
  if (m_status < 0) return m_status;

  // 8 is the lower clamp of the valley search, so it may mean that no usable valley was found;
  // only then are the fallbacks tried.
  if (t == 8) {
    // The pattern of relative drops over the 16 steps from bin 8 to bin 24.
    double drop[16];
    for (int j = 0; j < 16; ++j) drop[j] = RelativeDrop(h, 8 + j);
    int j1 = 0;
    for (int j = 1; j < 16; ++j)
      if (drop[j] > drop[j1]) j1 = j;
    // Starts the runner-up on a bin other than the winner, so the two steepest drops stay
    // distinct.
    int j2 = j1 == 0 ? 1 : 0;
    for (int j = j2 + 1; j < 16; ++j)
      if (j != j1 && drop[j] > drop[j2]) j2 = j;
    // Holds only when the two steepest drops are steps 0 and 1 in either order, or step 0 followed
    // by step 2.
    if (j1 <= 1 && j2 <= 2 && j1 + j2 <= 2) {
      for (int j = 0; j <= 13; ++j)
        if (drop[j] < drop[j + 1] && drop[j] < drop[j + 2]) t += j;
    }
  }

  if (t == 8) {
    int peaks = 0;
    for (int i = 8; i <= 23; ++i)
      if (h[i] > h[i - 1] && h[i] > h[i + 1]) ++peaks;
    // More than two strict peaks suggest a ragged histogram, so it is smoothed over three bins
    // before the steepest drops are sought.
    if (peaks > 2) {
      m_status = ZudevoduvGenerateSmoothedHistogram(h, smoothed.get(), kEntropyBins, 1);
      if (m_status < 0) return m_status;
      m_status = ZudevoduvFindIndexLastPeakPctDiffInRange(smoothed.get(), kEntropyBins, 8, 24, t);
      if (m_status < 0) return m_status;
    }
  }

  threshold = static_cast<unsigned char>(t);
  // A value equal to the threshold counts as busy and gets the black label.
  for (std::size_t i = 0; i < n; ++i) map[i] = map[i] < threshold ? m_white_label : m_black_label;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFind256EntropyMapThreshold(int* histogram, int bins, int& threshold) {
  threshold = 0;
  if (histogram == nullptr || bins != kEntropyBins) return 0;
  const int* h = histogram;

  // The first valley after the first peak among the low activity values.
  int t = 0;
  int peak = -1;
  // Bin 0 has no left neighbour and needs its own test.
  if (h[0] > h[1]) {
    peak = 0;
  } else {
    for (int i = 1; i <= 31 && peak < 0; ++i)
      if (h[i] >= h[i - 1] && h[i] >= h[i + 1]) peak = i;
  }
  if (peak < 0) {
    // No peak up to bin 31 means the counts are still rising there, so the upper clamp is used.
    t = 32;
  } else {
    for (int i = peak + 1; i <= 31; ++i)
      if (h[i] <= h[i - 1] && h[i] <= h[i + 1]) {
        t = i;
        break;
      }
  }
  // Also catches t still being 0, when no valley follows the peak.
  if (t < 8) t = 8;
  if (t > 32) t = 32;
  threshold = t;
  if (t == 8) return 0;

  // Almost nothing above it: lower it to where the top 0.5 % ... 2 % of the
  // pixels begin.
  long long total = 0, above = 0;
  for (int i = 0; i < bins; ++i) {
    total += h[i];
    if (i >= t) above += h[i];
  }
  if (!(total > 0 && static_cast<double>(above) / static_cast<double>(total) < 0.005)) return 0;

  // For 10,000 pixels the two products are 50 and 200; counting down from the top bin, hiBin is
  // where the first is exceeded and loBin where the second is.
  const int a = ZudevoduvRoundedValue(0.005 * static_cast<double>(total));
  const int b = ZudevoduvRoundedValue(0.02 * static_cast<double>(total));
  long long sum = 0;
  int hiBin = 0;
  int i = bins - 1;
  for (; i >= 0; --i) {
    sum += h[i];
    if (sum > a) {
      hiBin = i;
      break;
    }
  }
  int loBin = -1;
  // Continues the same running sum. If one bin passed both limits at once, loBin becomes the bin
  // just below it.
  for (int k = (i >= 0 ? hiBin - 1 : -1); k >= 0; --k) {
    sum += h[k];
    if (sum > b) {
      loBin = k;
      break;
    }
  }
  if (loBin < 8) loBin = 8;
  if (hiBin > 32) hiBin = 32;
  if (hiBin <= loBin) {
    threshold = loBin;
    return 0;
  }

  t = loBin;
  if (h[loBin] > h[loBin + 1] && h[loBin + 1] > 0) t = loBin + 1;
  double best = 0.0;
  for (int k = loBin + 1; k < hiBin; ++k) {
    if (h[k] > h[k + 1] && h[k + 1] > 0) {
      // Divides by the lower count, unlike RelativeDrop: 60 falling to 20 gives 2.0, not 0.67. The
      // threshold is the bin after the fall, and empty bins are skipped to avoid dividing by zero.
      const double drop = static_cast<double>(h[k] - h[k + 1]) / h[k + 1];
      if (drop > best) {
        best = drop;
        t = k + 1;
      }
    }
  }
  threshold = t;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvGenerateSmoothedHistogram(int* histogram, int* smoothed, int bins, int halfWidth) {
  if (histogram == nullptr || smoothed == nullptr || bins < 1) return 0;
  int k = halfWidth;
  if (k >= bins / 2) k = bins / 2 - 1;
  if (k < 1) {
    // Too few bins or no width means a plain copy.
    std::memmove(smoothed, histogram, static_cast<std::size_t>(bins) * sizeof(int));
    return 0;
  }
  for (int i = 0; i < bins; ++i) {
    // The window is cut at both ends and the divisor shrinks with it. Since later bins still read
    // earlier input, the two arrays must be distinct here.
    const int lo = i - k < 0 ? 0 : i - k;
    const int hi = i + k > bins - 1 ? bins - 1 : i + k;
    long long sum = 0;
    for (int j = lo; j <= hi; ++j) sum += histogram[j];
    smoothed[i] = static_cast<int>(std::floor(static_cast<double>(sum) / (hi - lo + 1) + 0.5));
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFindIndexLastPeakPctDiffInRange(int* histogram, int bins, int from, int to,
                                                                int& index) {
  index = from;
  if (histogram == nullptr || from < 1 || to >= bins) return 0;
  const int* h = histogram;

  // The steepest relative drop in the range, the first one on ties.
  double best = 0.0;
  int steepest = -1;
  for (int i = from; i < to; ++i) {
    if (h[i + 1] >= h[i]) continue;
    const double drop = RelativeDrop(h, i);
    if (steepest < 0 || drop > best) {
      steepest = i;
      best = drop;
    }
  }
  if (steepest >= 0) index = steepest;

  // A marked drop above bin 11: the last drop at least two thirds as steep.
  if (best > 0.5 && index > 11) {
    // With a steepest drop of 0.9, a later drop of 0.6 or more moves the index further up.
    const int first = index;
    for (int i = first; i < to; ++i)
      if (h[i + 1] < h[i] && RelativeDrop(h, i) >= 0.6666666666666666 * best) index = i;
  } else {
    index = 8;
  }
  if (index <= 11 || index >= bins) {
    index = 8;
    return 0;
  }

  // Keep at least 0.5 % of the pixels above the threshold.
  long long above = 0, total = 0;
  for (int i = 0; i < bins; ++i) {
    total += h[i];
    if (i > index) above += h[i];
  }
  if (total > 0 && static_cast<double>(above) / static_cast<double>(total) >= 0.005) return 0;
  const int limit = ZudevoduvRoundedValue(0.005 * static_cast<double>(total));
  // With limit 50, 30 pixels above bin 20 and 25 in it, the sum becomes 55 and the index 19. This
  // can take the index below 8.
  while (index > 0 && above < limit) {
    above += h[index];
    --index;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvCountPeaksInRange(int* histogram, int bins, int from, int to, int& count) {
  count = 0;
  if (histogram == nullptr || from < 1 || to >= bins) return 0;
  // Strict comparisons leave plateaus uncounted; `to` itself is only read as a right neighbour.
  for (int i = from; i < to; ++i)
    if (histogram[i] > histogram[i - 1] && histogram[i] > histogram[i + 1]) ++count;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFindIndexPeakPctDiffInRange(int* histogram, int bins, int from, int to, int& index) {
  index = from;
  if (histogram == nullptr || from < 1 || to >= bins) return 0;
  double best = 0.0;
  int steepest = -1;
  for (int i = from; i < to; ++i) {
    if (histogram[i + 1] >= histogram[i]) continue;
    const double drop = RelativeDrop(histogram, i);
    if (steepest < 0 || drop > best) {
      steepest = i;
      best = drop;
    }
  }
  // Returns the bin after the steepest drop: 40 in bin 9 and 10 in bin 10 give 10. Without a
  // falling step the index stays at `from`.
  if (steepest >= 0 && best > 0.0) index = steepest + 1;
  return 0;
}
