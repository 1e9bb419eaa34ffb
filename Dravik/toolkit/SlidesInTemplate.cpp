/*
 * Locates slides at the positions a template layout gives and refines each rectangle by its
 * measured edges. FindSlides lays out the positions, marks the empty ones, then measures edges,
 * averages sizes and shifts over all slides, and uses those averages to replace weak edges. The
 * slides, the table of strongest edges and the averages are shared members, so each step relies on
 * the ones before it. Slides marked empty are skipped from measuring to output.
 */
#include "Dravik/toolkit/SlidesInTemplate.h"

#include <algorithm>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/toolkit/ImageUtils.h"
#include "Dravik/toolkit/Statistics.h"
#include "Dravik/toolkit/TMAFormat.h"

namespace {

constexpr int kStrong = 60;

int Pixels(int resolution, double inches) { return static_cast<int>(resolution * inches); }

}  // namespace

CFindSlidesInTemplate::CFindSlidesInTemplate() : m_resultsLog("DravikResults", "_DravikResults.txt") {}

long long CFindSlidesInTemplate::TotalEnergy(tagRECT r) const {
  ValidateBmpRect(&r, m_width, m_height);
  long long sum = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    const unsigned char* p = m_image + static_cast<long long>(y) * m_stride + r.left * 3;
    for (int x = r.left; x < r.right; ++x, p += 3) sum += p[0] + p[1] + p[2];
  }
  return sum;
}

int CFindSlidesInTemplate::AvgEnergy(tagRECT r) const {
  // Clipping here too keeps the divisor equal to the area TotalEnergy sums; an empty rectangle
  // gives 0.
  ValidateBmpRect(&r, m_width, m_height);
  const long long n = static_cast<long long>(r.right - r.left) * (r.bottom - r.top) * 3;
  return n > 0 ? static_cast<int>(TotalEnergy(r) / n) : 0;
}

int CFindSlidesInTemplate::LayOutPositions() {
  m_count = 0;
  m_tableSize = 6;
  const auto* records = reinterpret_cast<const std::vector<STMALayoutDescr>*>(CoGetPtr(AnalysisSlot::layoutRecords));
  if (!records) return 0;
  const int res = CoGetValue(AnalysisSlot::analysisResolution);
  const auto* origin = reinterpret_cast<const CTMAFormat::Origin*>(CoGetPtr(AnalysisSlot::templateOrigin));
  const int ox = origin ? origin->x : 0;
  const int oy = origin ? origin->y : 0;

  for (const STMALayoutDescr& g : *records) {
    if (g.kind != 'G' || g.Int(1) != 1) continue;
    const int columns = g.Int(6), rows = g.Int(7);
    m_tableSize = std::clamp(std::max(columns, rows), 6, kMaxSlides);
    for (int r = 0; r < rows && m_count < kMaxSlides; ++r)
      for (int c = 0; c < columns && m_count < kMaxSlides; ++c) {
        CSlide& s = m_slides[m_count++];
        // Origin, start and whole pitches add up: at resolution 100, with an origin of 10, a start
        // of 1.0 and a pitch of 2.0, column 2 lies at 10 + 100 + 400 = 510.
        s.SetLoc(ox + Pixels(res, g.Float(2)) + c * Pixels(res, g.Float(4)),
                 oy + Pixels(res, g.Float(3)) + r * Pixels(res, g.Float(5)));
        s.m_row = r;
        s.m_column = c;
      }
    break;
  }
  for (const STMALayoutDescr& p : *records) {
    if (p.kind != 'P' || p.Int(1) != 1 || m_count >= kMaxSlides) continue;
    CSlide& s = m_slides[m_count++];
    s.SetLoc(Pixels(res, p.Float(2)), Pixels(res, p.Float(3)));
    // Minus one marks a position outside the grid. Best returns null for it, so it neither
    // supplies nor borrows a row or column edge.
    s.m_row = s.m_column = -1;
  }
  return m_count;
}

bool CFindSlidesInTemplate::NoSlideTest(const CSlide& s) const {
  // A position whose centre lies off the image holds nothing we can find.
  if (s.m_x < 0 || s.m_y < 0 || s.m_x >= m_width || s.m_y >= m_height) return true;
  const int innerWidth = 16;
  const int step = innerWidth / 20;  // 0: every pass reads the same column
  CStats stats;
  for (int k = 0; k < 20; ++k) {
    const int x = std::clamp(s.m_x - 8 + k * step, 0, m_width - 1);
    for (int y = std::max(s.m_y - 8, 0); y < std::min(s.m_y + 8, static_cast<int>(m_height)); ++y) {
      const unsigned char* p = m_image + static_cast<long long>(y) * m_stride + x * 3;
      stats.AddValue(static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]));
    }
  }
  // Nearly even luma around the centre counts as an empty position.
  return stats.StandardDeviation() <= 2.0;
}

void CFindSlidesInTemplate::OrientationTest(CSlide& s) const {
  s.SetOrientation(0);
  const long long upright = TotalEnergy(s.m_nominal);
  s.SetOrientation(1);
  const long long side = TotalEnergy(s.m_nominal);
  // Orientation 1 stays only if its rectangle holds strictly more light; a tie goes back to
  // upright.
  if (side <= upright) s.SetOrientation(0);
}

CFindSlidesInTemplate::BestEdge* CFindSlidesInTemplate::Best(const CSlide& s, int edge) {
  const int index = (edge == CSlide::kTop || edge == CSlide::kBottom) ? s.m_row : s.m_column;
  if (s.m_row < 0 || s.m_column < 0 || index >= m_tableSize) return nullptr;
  // Top and bottom edges are shared along a row, left and right along a column, separately for
  // each orientation. With a table size of 6, orientation 1 and row 2 start at (6 + 2) * 4 = 32;
  // the last entry is 47 of the 48 that FindSlides allots.
  return &m_best[(static_cast<std::size_t>(s.m_orientation) * m_tableSize + index) * 4 + edge];
}

void CFindSlidesInTemplate::MeasureEdges() {
  CEdgeSnap snap(m_image, m_width, m_height, m_stride, true);
  for (int i = 0; i < m_count; ++i) {
    CSlide& s = m_slides[i];
    if (s.m_empty) continue;
    OrientationTest(s);
    snap.EvaluateSlideEdges(&s);
    for (int e = 0; e < 4; ++e) {
      SEdgeStatistics& edge = s.m_edges[e];
      // The source records how an edge was settled: 0 open, 1 strong measurement, 2 opposite edge,
      // 3 mean shift, 4 strongest edge of the row or column, 5 weak measurement. RepairEdges only
      // touches edges still at 0.
      edge.source = 0;
      if (edge.strength <= kStrong) continue;
      edge.source = 1;
      BestEdge* best = Best(s, e);
      if (best && edge.strength > best->strength) *best = {edge.strength, edge.measuredOffset};
    }
  }
}

void CFindSlidesInTemplate::SizeStatistics() {
  const int res = CoGetValue(AnalysisSlot::analysisResolution);
  const int W = Pixels(res, 0.96), H = Pixels(res, 1.36);
  long long major = 0, minor = 0, nx = 0, ny = 0;
  int majorN = 0, minorN = 0, nxN = 0, nyN = 0;
  for (int i = 0; i < m_count; ++i) {
    const CSlide& s = m_slides[i];
    if (s.m_empty) continue;
    const auto& e = s.m_edges;
    const bool upright = s.m_orientation == 0;
    const bool lr = e[CSlide::kLeft].strength > kStrong && e[CSlide::kRight].strength > kStrong;
    const bool tb = e[CSlide::kTop].strength > kStrong && e[CSlide::kBottom].strength > kStrong;
    // Offsets are relative to the nominal edges. At resolution 100 the upright width is 96, so a
    // left offset of 3 and a right offset of -1 measure 96 - 1 - 3 = 92. A pair without two strong
    // edges gives 0, which the size tests below drop.
    const int sizeH = lr ? (upright ? W : H) + e[CSlide::kRight].measuredOffset - e[CSlide::kLeft].measuredOffset : 0;
    const int sizeV = tb ? (upright ? H : W) + e[CSlide::kBottom].measuredOffset - e[CSlide::kTop].measuredOffset : 0;
    const int sizeMajor = upright ? sizeV : sizeH;
    const int sizeMinor = upright ? sizeH : sizeV;
    if (sizeMajor > 4 * H / 5) {
      major += sizeMajor;
      ++majorN;
    }
    if (sizeMinor > 4 * W / 5) {
      minor += sizeMinor;
      ++minorN;
    }
    if (lr) {
      nx += e[CSlide::kLeft].measuredOffset + e[CSlide::kRight].measuredOffset;
      ++nxN;
    }
    if (tb) {
      ny += e[CSlide::kTop].measuredOffset + e[CSlide::kBottom].measuredOffset;
      ++nyN;
    }
  }
  // Positive deltas mean slides smaller than nominal: a mean width of 92 against 96 gives 4. The
  // nominal shifts average both edges of a pair, so offsets 3 and -1 give 1.
  m_deltaMajor = majorN ? H - static_cast<int>(major / majorN) : 0;
  m_deltaMinor = minorN ? W - static_cast<int>(minor / minorN) : 0;
  m_nominalX = nxN ? static_cast<int>(nx / (2 * nxN)) : 0;
  m_nominalY = nyN ? static_cast<int>(ny / (2 * nyN)) : 0;
}

// The rules run from the best evidence to the poorest, and the first that fits settles an edge.
// Strengths of 31 to 60 skip the borrowing rules and keep their own measurement; an edge of 14 or
// less that no rule fits stays at source 0.
void CFindSlidesInTemplate::RepairEdges() {
  for (int i = 0; i < m_count; ++i) {
    CSlide& s = m_slides[i];
    if (s.m_empty) continue;
    auto& e = s.m_edges;
    // From the opposite strong edge and the measured size.
    for (int k = 0; k < 4; ++k) {
      const SEdgeStatistics& opposite = e[CSlide::Opposite(k)];
      if (e[k].strength >= 31 || e[k].source != 0 || opposite.strength <= kStrong) continue;
      const int corr = (k == CSlide::kLeft || k == CSlide::kRight) ? CorrectionH(s) : CorrectionV(s);
      // The correction moves an edge inward: a right offset of -1 and a correction of 4 put the
      // left edge at 3.
      e[k].chosenOffset = (k == CSlide::kLeft || k == CSlide::kTop) ? opposite.measuredOffset + corr
                                                                    : opposite.measuredOffset - corr;
      e[k].source = 2;
    }
    // Both edges of a pair weak: the mean shift of all slides.
    auto pair = [&](int low, int high, int nominal, int corr) {
      if (e[low].strength >= 31 || e[low].source != 0 || e[high].strength >= 31 || e[high].source != 0) return;
      e[low].chosenOffset = nominal + corr / 2;
      e[high].chosenOffset = nominal - corr / 2;
      e[low].source = e[high].source = 3;
    };
    pair(CSlide::kLeft, CSlide::kRight, m_nominalX, CorrectionH(s));
    pair(CSlide::kTop, CSlide::kBottom, m_nominalY, CorrectionV(s));
    // From the strongest edge of the same row or column.
    for (int k = 0; k < 4; ++k) {
      const BestEdge* best = Best(s, k);
      if (e[k].strength >= 30 || e[k].source != 0 || !best || best->strength <= kStrong) continue;
      e[k].chosenOffset = best->offset;
      e[k].source = 4;
    }
    // Weak measurements that are still better than nothing.
    for (int k = 0; k < 4; ++k)
      if (e[k].strength > 14 && e[k].source == 0) {
        e[k].chosenOffset = e[k].measuredOffset;
        e[k].source = 5;
      }
  }
}

void CFindSlidesInTemplate::LogResults() {
  if (CoGetValue(AnalysisSlot::logStyle) != 2) return;
  m_resultsLog.WriteLogFmt("DeltaMajor %d   DeltaMinor %d", m_deltaMajor, m_deltaMinor);
  m_resultsLog.WriteLogFmt("Nominal X  %d   Nominal Y  %d", m_nominalX, m_nominalY);
  int n = 0;
  // The logged numbers count only slides that are not empty, so they can differ from the index in
  // m_slides.
  for (int i = 0; i < m_count; ++i) {
    CSlide& s = m_slides[i];
    if (s.m_empty) continue;
    m_resultsLog.WriteLogFmt("># %d", ++n);
    s.LogTargetRect();
    s.LogRect();
    s.LogStatistics();
  }
  m_resultsLog.WriteLog("># 0");
}

int CFindSlidesInTemplate::FindSlides(unsigned char* image, int width, int height, int& count,
                                      std::vector<tagRECT>& rects) {
  count = 0;
  rects.clear();
  // Returns 0 only when the layout yields no positions; unusable geometry returns 1 with a count
  // of 0.
  if (LayOutPositions() == 0) return 0;
  // The geometry is held in 16 bits; a larger image is not searched.
  if (!image || width <= 0 || height <= 0 || width * 3 > 65535 || height > 65535) {
    WriteLog("Slide template: image geometry not usable");
    return 1;
  }
  m_width = static_cast<std::uint16_t>(width);
  m_height = static_cast<std::uint16_t>(height);
  m_stride = static_cast<std::uint16_t>(width * 3);
  m_image = image;
  for (int i = 0; i < m_count; ++i) m_slides[i].m_empty = NoSlideTest(m_slides[i]) ? 1 : 0;
  // Needs the table size from LayOutPositions, and clears the edges of an earlier image so that
  // none is borrowed for this one.
  m_best.assign(static_cast<std::size_t>(2) * m_tableSize * 4, BestEdge{});
  MeasureEdges();
  SizeStatistics();
  RepairEdges();
  LogResults();
  for (int i = 0; i < m_count; ++i) {
    CSlide& s = m_slides[i];
    if (s.m_empty) continue;
    s.SetEdgeRect(s.EdgeRect());
    rects.push_back(s.m_nominal);
    ++count;
  }
  return 1;
}
