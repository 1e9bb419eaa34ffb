// Text lines of a region: the pixels of the region projected along the
// skewed page rows (portrait lines) and columns (landscape lines), the peaks
// of those profiles, and the line counts and widths they give.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "Dravik/layout/ProjectionPeaks.h"
#include "Dravik/layout/TextProjections.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/HistogramPeaks.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Measures how many text lines a region has in each direction and how wide they are, then turns
// the counts into region type scores. The statistics method builds one scratchpad per region,
// projects it twice, and sends both profiles through the shared peak wrapper. The line counts and
// the modality it stores on the region are what the scoring method reads, so scoring has to come
// after measuring. The last method stands apart: it tries rising black levels on a smoothed
// profile and picks one whose peaks look like evenly spaced lines. The constant here is the
// largest relative difference still taken as uniform.
constexpr double kSpread = 0.27;

// The line flags of one direction.
struct LineFlags {
  // The mean peak width and the end mean differ by more than kSpread.
  bool endWidth = false;
  // Widest and narrowest peak differ too much to be lines of one size. Not set when endWidth is,
  // since the two tests form one else-if chain.
  bool spread = false;
};

}  // namespace

// Rewrites the probabilities of non-solid regions with modality 0 and leaves the others as they
// were. A region with portrait lines is scored by those alone, and its landscape count matters
// only when there are none. Four lines give text 0.5 against 0.1 for drawing, junk and table; no
// lines leave text level with them at 0.1.
int ZudevoduvAnalysis::ZudevoduvFindText() {
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    RegionPolygon* r = m_polygon_regions == nullptr ? nullptr : m_polygon_regions[i];
    if (r == nullptr || r->m_Regionmodality != 0 || r->m_Solidflag) continue;
    const int lines = r->m_Nportraitlines > 0 ? r->m_Nportraitlines : r->m_Nlandscapelines;
    r->m_Photoprobability = 0.0;
    r->m_Drawingprobability = 0.1;
    r->m_Junkprobability = 0.1;
    r->m_Tableprobability = 0.1;
    r->m_Textprobability = 0.1 * lines + 0.1;
  }
  return 0;
}

// Returns 0 both on success and for a region it cannot measure, and -1 with m_status set when a
// buffer or a profile fails. The modality is only ever raised to 2 here, never put back to 0.
int ZudevoduvAnalysis::ZudevoduvDetermineTextStatistics(int region) {
  // The width difference that matters, 0.04 inch: 12 pixels at 300 dots per inch, and never below
  // 1.
  const int minimumLine = std::max(ZudevoduvRoundedValue(0.04 * m_resolution), 1);
  if (region < 0 || region >= m_number_of_polygon_regions || m_polygon_regions == nullptr) return 0;
  RegionPolygon* r = m_polygon_regions[region];
  if (r == nullptr || r->m_Nvertices < 1 || r->m_Xvertices == nullptr || r->m_Yvertices == nullptr) return 0;
  // Cleared before measuring, so an empty box or an empty profile leaves zeros and not the figures
  // of an earlier run.
  r->m_Nportraitlines = r->m_Meanportraitline = r->m_Nlandscapelines = r->m_Meanlandscapeline = 0;
  const int w = r->m_Xmax - r->m_Xmin;
  const int h = r->m_Ymax - r->m_Ymin;
  LineFlags portrait;
  LineFlags landscape;
  if (w >= 1 && h >= 1) {
    AnalysisBuffer<unsigned char> pad;
    if (layout::BuildTextScratchpad(*this, *r, pad) != 0) return m_status = -1;
    // Both directions: the profile, its statistics and the direction's
    // decision.
    for (int direction = 0; direction < 2; ++direction) {
      const bool isPortrait = direction == 0;
      AnalysisBuffer<ZUDEVODUV_PROJ> lines;
      int n = 0;
      if (layout::BuildProjectionLines(*this, *r, pad.get(), isPortrait, lines, n) != 0) return m_status = -1;
      // A direction without profile lines keeps its zero counts and unset flags; the other
      // direction is still measured.
      if (n <= 0) continue;

      int peaks = 0;
      int widest = 0;
      int narrowest = 0;
      double mean = 0.0;
      double endMean = 0.0;
      m_status =
          ZudevoduvGeneratePeaksAndPeakStatisticsForProjectionArray(lines.get(), n, peaks, widest, narrowest, mean,
                                                                    endMean, true);
      if (m_status == -1) return -1;
      LineFlags& flags = isPortrait ? portrait : landscape;
      const double big = std::max(mean, endMean);
      const double small = std::min(mean, endMean);
      // The floor on the larger mean keeps the division away from zero. Means of 20 and 14 give 1
      // - 0.7 = 0.3, which is over 0.27 and sets endWidth.
      if (big >= 0.000001 && 1.0 - small / big > kSpread) {
        flags.endWidth = true;
      } else if (widest >= 1 && 1.0 - static_cast<double>(narrowest) / widest > kSpread &&
                 widest - narrowest > minimumLine) {
        // At 300 dots per inch, peaks of 40 and 10 pixels differ by 30, more than 12. As 10 is
        // itself not above 12, exactly two such peaks become one line of width 40 + 10 + 1 = 51.
        // With a third peak, or a narrowest one of 13 or more, the spread is taken as real.
        if (narrowest > minimumLine || peaks > 2) {
          flags.spread = true;
        } else if (peaks == 2) {
          // A thin peak beside a thick one: the two halves of one line.
          peaks = 1;
          mean = widest + narrowest + 1;
        }
      }
      (isPortrait ? r->m_Nportraitlines : r->m_Nlandscapelines) = peaks;
      (isPortrait ? r->m_Meanportraitline : r->m_Meanlandscapeline) = ZudevoduvRoundedValue(mean);
    }
  }

  const int halfInch = ZudevoduvRoundedValue(0.5 * m_resolution);
  // Half a square inch in pixels, 45000 at 300 dots per inch.
  const int sizeFloor = std::max(ZudevoduvRoundedValue(static_cast<double>(m_resolution) * m_resolution * 0.5), 1);
  // Lines half an inch wide in both directions mark the region as mixed whatever its size.
  bool mixed = r->m_Meanportraitline >= halfInch && r->m_Meanlandscapeline >= halfInch;
  // The flags count only from this size up, so a few uneven peaks in a small region do not change
  // its modality.
  if (r->m_Sizeinpixels >= sizeFloor) {
    mixed = mixed || (portrait.spread && landscape.spread) ||
            (portrait.endWidth && (landscape.endWidth || r->m_Meanlandscapeline >= halfInch)) ||
            (landscape.endWidth && r->m_Meanportraitline >= halfInch);
  }
  // Modality 2 also takes the region out of ZudevoduvFindText, which accepts only 0.
  if (mixed) r->m_Regionmodality = 2;
  return 0;
}

// Copies the statistics out whatever the result is, and leaves m_status alone. Callers must store
// the result and test it for -1 before using the figures.
int ZudevoduvAnalysis::ZudevoduvGeneratePeaksAndPeakStatisticsForProjectionArray(
    ZUDEVODUV_PROJ* lines, int n, int& numberOfPeaks, int& widestPeak, int& narrowestPeak, double& meanPeakWidth,
    double& endMeanPeakWidth, bool textMode) {
  // The starting half-width is capped at 1: 1 from 34 dots per inch up.
  const int factor = std::min(ZudevoduvRoundedValue(0.015 * ((m_x_resolution + m_y_resolution + 1) / 2)), 1);
  layout::PeakStatistics stats;
  const int result = layout::SearchProjectionPeaks(*this, lines, n, factor, std::numeric_limits<int>::max(), textMode,
                                                    1.0, nullptr, stats);
  numberOfPeaks = stats.count;
  widestPeak = stats.widest;
  narrowestPeak = stats.narrowest;
  meanPeakWidth = stats.meanWidth;
  endMeanPeakWidth = stats.endWidth;
  return result;
}

// Only a result of -1 reaches m_status; other results are just returned.
int ZudevoduvAnalysis::ZudevoduvDetermineOptimalSmoothingFactor(double* values, int n, int& factor) {
  const int result = mapkit::DetermineOptimalSmoothingFactor(values, n, factor);
  if (result == -1) m_status = -1;
  return result;
}

int ZudevoduvAnalysis::ZudevoduvFindMaxLegitRangeOfProjections(ZUDEVODUV_PROJ* lines, int n, int& first, int& end) {
  return mapkit::FindMaxLegitRangeOfProjections(lines, n, (m_x_resolution + m_y_resolution + 1) / 2, first, end);
}

// Tests the levels 0.01, 0.02 and so on up to highestLevel and keeps those whose peaks agree in
// width and spacing. level is written only when found becomes true. A return of 0 covers both
// outcomes, so callers must look at found; -1 means an allocation failed.
int ZudevoduvAnalysis::ZudevoduvFindOptimalMinPctBlackForPossibleTextSmoothedArray(double* smoothed, int n,
                                                                                   int minimumWidth,
                                                                                   double highestLevel, double& level,
                                                                                   bool& found) {
  found = false;
  const int m = ZudevoduvRoundedValue(highestLevel / 0.01);
  // No more than n / minimumWidth separate peaks of the required width fit into the profile, which
  // sizes the start and end lists.
  const int q = minimumWidth > 0 ? n / minimumWidth : 0;
  if (m < 2 || q < 1 || smoothed == nullptr || n < 1) return 0;
  const std::size_t size = static_cast<std::size_t>(n);
  AnalysisBuffer<int> flags = MakeAnalysisBuffer<int>(size);
  AnalysisBuffer<int> starts = MakeAnalysisBuffer<int>(static_cast<std::size_t>(q));
  AnalysisBuffer<int> ends = MakeAnalysisBuffer<int>(static_cast<std::size_t>(q));
  AnalysisBuffer<int> counts = MakeAnalysisBuffer<int>(static_cast<std::size_t>(m));
  AnalysisBuffer<double> scores = MakeAnalysisBuffer<double>(static_cast<std::size_t>(m));
  AnalysisBuffer<bool> accepted = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(m));
  if (!flags || !starts || !ends || !counts || !scores || !accepted) return m_status = -1;

  const double meanResolution = (m_x_resolution + m_y_resolution) * 0.5;
  int narrowest = 0;
  int widest = 0;
  double threshold = 0.0;
  for (int L = 0; L < m; ++L) {
    threshold += 0.01;
    std::memset(flags.get(), 0, size * sizeof(int));
    int listed = 0;
    bool firstOfLevel = true;
    mapkit::WalkPeaks(smoothed, 0, n, threshold, flags.get(), [&](int start, int end) {
      const int width = end - start;
      // Peaks that are too narrow are left out of the widths and of the spacing, so specks do not
      // spoil a level.
      if (width < minimumWidth) return;
      if (firstOfLevel) {
        narrowest = widest = width;
        firstOfLevel = false;
      } else {
        narrowest = std::min(narrowest, width);
        widest = std::max(widest, width);
      }
      if (listed < q) {
        starts[listed] = start;
        ends[listed] = end;
        ++listed;
      }
    });
    accepted[L] = false;
    counts[L] = listed;
    scores[L] = 0.0;
    const double widthSpread = widest != narrowest && widest > 0 ? static_cast<double>(widest - narrowest) / widest : 0.0;
    // Both limits must be passed to reject a level. Widths of 10 and 14 spread by 0.29 but differ
    // by only 4, so the level stays in, which keeps small type from failing over single pixels.
    if (widthSpread > kSpread && widest - narrowest > 4) continue;
    if (listed < 2) {
      accepted[L] = true;
      scores[L] = 1.0 - widthSpread;
      continue;
    }
    int smallest = starts[1] - starts[0];
    int largest = smallest;
    for (int i = 1; i < listed; ++i) {
      // Spacing is taken from start to start and from end to end, so a change in peak width also
      // shows up as uneven spacing.
      for (int g : {starts[i] - starts[i - 1], ends[i] - ends[i - 1]}) {
        smallest = std::min(smallest, g);
        largest = std::max(largest, g);
      }
    }
    const double spacingSpread =
        smallest < largest && largest > 0 ? static_cast<double>(largest - smallest) / largest : 0.0;
    // More peaks raise the score and unevenness lowers it: five peaks with both spreads at 0.1
    // score 5 * 0.9 * 0.9 = 4.05.
    const double score = listed * (1.0 - widthSpread) * (1.0 - spacingSpread);
    bool ok = spacingSpread <= kSpread;
    // A second chance for spacing spreads up to 0.4, given at least three peaks whose mean width
    // is 6 to 17 hundredths of an inch. At 300 dots per inch a mean of 30 pixels gives 10 and
    // passes.
    if (!ok && spacingSpread <= 0.4 && listed > 2) {
      double sum = 0.0;
      for (int i = 0; i < listed; ++i) sum += ends[i] - starts[i];
      const int hundredths = m_x_resolution < 1 || m_y_resolution < 1
                                 ? 0
                                 : static_cast<int>((sum / listed) / meanResolution * 100.0);
      ok = hundredths >= 6 && hundredths <= 17;
    }
    if (ok) {
      accepted[L] = true;
      scores[L] = score;
    }
  }

  int bestCount = -1;
  double bestScore = -1.0;
  for (int L = 0; L < m; ++L) {
    if (!accepted[L]) continue;
    bestCount = std::max(bestCount, counts[L]);
    bestScore = std::max(bestScore, scores[L]);
  }
  if (bestCount < 0) return 0;
  int byCount = 0;
  int byScore = 0;
  int byBoth = 0;
  for (int L = 0; L < m; ++L) {
    if (!accepted[L]) continue;
    const bool countOk = counts[L] == bestCount;
    // Scores within one percent of the best count as equal to it. As later levels overwrite
    // earlier ones below, the highest level wins among equals.
    const bool scoreOk = scores[L] >= 0.99 * bestScore;
    if (countOk) byCount = L;
    if (scoreOk) byScore = L;
    if (countOk && scoreOk) byBoth = L;
  }
  // The first and last levels are refused, as the choice there may only reflect where the range
  // stops. With m = 5 just the levels 0.02 to 0.04 can win, and with m = 2 none can. It also turns
  // down an index still at its starting 0.
  auto inside = [m](int L) { return L > 0 && L < m - 1; };
  int result = -1;
  if (inside(byBoth))
    result = byBoth;
  else if (inside(byCount))
    result = byCount;
  else if (inside(byScore))
    result = byScore;
  if (result < 0) return 0;
  // Index L stands for the threshold (L + 1) * 0.01, as accumulated in the loop above: index 2
  // gives 0.03.
  level = (result + 1) * 0.01;
  found = true;
  return 0;
}
