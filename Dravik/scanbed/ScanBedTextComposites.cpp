// Composite text regions: for every text seed the regions that belong with
// it are chosen (smaller regions over its convexed outline, else over its
// rotated bounding rectangle, else the text lines directly above and below
// it) and gathered with it into one new composite text region; the later
// phases of the step follow in ScanBedTextOutlines.cpp.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedHostEntries.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/scanbed/ScanBedTracedRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::CopyReadingDirection;
using scanbed_detail::OwnedRows;
using scanbed_detail::ShapedOutline;

namespace {

constexpr double kHalfDegree = 0.008726646259972222;
// Share of a region's extent along the lines that must be shared.
constexpr double kCoverShare = 0.666667;
// Largest difference of two line heights, as a share of the smaller one.
constexpr double kHeightShare = 0.444444;
// A line further off than this many line heights, or a gap plus a line
// height beyond this many pitches, does not belong to the seed.
constexpr double kGapLines = 2.46;
constexpr double kPitchLines = 1.27;

// The line direction of an orientation: 0 for lines along x (0 and 180
// degrees), else the orientation modulo 180.
int LineDirection(int orientation) {
  const int o = orientation % 180;
  return o < 0 ? o + 180 : o;
}

bool HasOutline(const ScanBedRegion& r) {
  return r.vertexCount > 0 && r.xVertices != nullptr && r.yVertices != nullptr;
}
bool HasSegments(const ScanBedRegion& r) { return r.scanLineRowEnds != nullptr && r.scanLineXValues != nullptr; }

// Passes 1 and 2 treat line measures within 3 of each other as equal.
double LooseHeightDifference(int a, int b) {
  if (a <= 0 || b <= 0) return 0.0;
  const int d = std::abs(a - b);
  return d > 3 ? static_cast<double>(d) / std::min(a, b) : 0.0;
}

// The line joining has no such allowance.
bool HeightsMismatch(int a, int b) {
  return a > 0 && b > 0 && static_cast<double>(std::abs(a - b)) / std::min(a, b) > kHeightShare;
}

// The nine work arrays of the seed loop, one entry per region of the list.
struct CompositeWork {
  std::vector<int> convexCandidates, rectangleCandidates, joined, chosen;
  std::vector<double> centreX, centreY, score, alongMin, alongMax;

  void Resize(const ScanBedAnalysis& a) {
    const std::size_t n = static_cast<std::size_t>(a.regionCount);
    for (std::vector<int>* marks : {&convexCandidates, &rectangleCandidates, &joined, &chosen}) marks->resize(n);
    for (std::vector<double>* v : {&centreX, &centreY, &score, &alongMin, &alongMax}) v->assign(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
      const ScanBedRegion* r = a.regions[k];
      if (r == nullptr) continue;
      centreX[k] = (r->xMin + r->xMax) * 0.5;
      centreY[k] = (r->yMin + r->yMax) * 0.5;
    }
  }
  void ClearMarks() {
    for (std::vector<int>* marks : {&convexCandidates, &rectangleCandidates, &joined, &chosen})
      std::fill(marks->begin(), marks->end(), 0);
  }
};

// Chooses the members of one seed.
class MemberChoice {
 public:
  MemberChoice(ScanBedAnalysis& a, CompositeWork& work, int seed, int meanResolution, int doubleMargin)
      : m_a(a), m_w(work), m_i(seed), m_r(*a.regions[seed]), m_meanResolution(meanResolution),
        m_doubleMargin(doubleMargin) {}

  // 1 when a pass marked a set in `chosen` (the seed included), 0 when none
  // did, -1 on failure.
  int Choose() {
    int got = ConvexOutlinePass();
    if (got == 0) got = RectanglePass();
    if (got == 0) got = LinePass();
    return got;
  }

 private:
  // Pass 1: the seed's outline with every vertex inside the others' polygon
  // dropped.
  int ConvexOutlinePass() {
    int count = 0;
    if ((m_a.status = m_a.CountMinNumberVerticesConvexedPolygon(m_r.xVertices, m_r.yVertices, m_r.vertexCount,
                                                                 count)) == -1)
      return -1;
    if (count <= 4) return 0;
    AnalysisBuffer<int> xs = MakeAnalysisBuffer<int>(static_cast<std::size_t>(count));
    AnalysisBuffer<int> ys = MakeAnalysisBuffer<int>(static_cast<std::size_t>(count));
    if (xs == nullptr || ys == nullptr) return m_a.status = -1;
    int kept = count;
    if ((m_a.status = m_a.AllocateMinNumberVerticesConvexedPolygon(m_r.xVertices, m_r.yVertices, m_r.vertexCount, kept,
                                                                    xs.get(), ys.get())) == -1)
      return -1;
    if (kept != count) return 0;
    return SearchOver(xs.get(), ys.get(), count, m_w.convexCandidates);
  }

  // Pass 2: the seed's bounding box turned by its skew.
  int RectanglePass() {
    int xs[5], ys[5], count = 5;
    if ((m_a.status = m_a.AllocateBBoxVertices(m_i, count, xs, ys)) == -1) return -1;
    if (count != 5) return 0;
    return SearchOver(xs, ys, 5, m_w.rectangleCandidates);
  }

  // The candidates over one pass polygon: 1 when there are some and all are
  // TEXT (they join the chosen set), 0 otherwise, -1 on failure.
  int SearchOver(int* xs, int* ys, int n, std::vector<int>& marks) {
    OwnedRows polygon;
    if (polygon.Build(xs, ys, n, m_a.rows) != 0) return m_a.status = -1;
    if ((m_a.regionTypeMask & RegionTypeMaskBit(TEXT)) == 0 || m_r.regionType != TEXT) return 0;
    int found = 0;
    bool allText = true;
    for (int j = 0; j < m_a.regionCount; ++j) {
      if (j == m_i || m_a.regions[j] == nullptr) continue;
      bool candidate = false;
      if (IsCandidate(*m_a.regions[j], polygon, candidate) == -1) return -1;
      if (!candidate) continue;
      marks[static_cast<std::size_t>(j)] = 1;
      ++found;
      if (m_a.regions[j]->regionType != TEXT) allText = false;
    }
    if (found == 0 || !allText) return 0;
    for (std::size_t k = 0; k < marks.size(); ++k)
      if (marks[k] != 0) m_w.chosen[k] = 1;
    return 1;
  }

  int IsCandidate(ScanBedRegion& s, OwnedRows& polygon, bool& candidate) {
    candidate = false;
    const ScanBedRegion& r = m_r;
    if (s.hidden == 1 || s.regionType == BACKGROUND || !HasSegments(s)) return 0;
    if (s.sizeInPixels > r.sizeInPixels) return 0;
    if (m_a.CanRegionsOverlap(s.xMin, s.xMax, s.yMin, s.yMax, r.xMin, r.xMax, r.yMin, r.yMax) != 1) return 0;
    bool overlap = false;
    int shared = 0;
    if ((m_a.status = m_a.DoScanLineSegmentedRegionsOverlap(s.scanLineRowEnds, s.scanLineXValues, s.xMin, s.xMax,
                                                            s.yMin, s.yMax, polygon.rowEnds, polygon.xValues, r.xMin,
                                                            r.xMax, r.yMin, r.yMax, overlap, shared)) == -1)
      return -1;
    if (!overlap) return 0;
    const bool sameDirection = LineDirection(s.orientation) == LineDirection(r.orientation);
    double cover = 1.0;
    if (sameDirection) {
      const bool alongX = LineDirection(r.orientation) == 0;
      const int sLow = alongX ? s.xMin : s.yMin, sHigh = alongX ? s.xMax : s.yMax;
      const int rLow = alongX ? r.xMin : r.yMin, rHigh = alongX ? r.xMax : r.yMax;
      cover = sHigh - sLow > 0
                  ? static_cast<double>(std::min(sHigh, rHigh) - std::max(sLow, rLow)) / (sHigh - sLow)
                  : 0.0;
    }
    if (cover < kCoverShare) return 0;
    if (LooseHeightDifference(s.fontSize, r.fontSize) > kHeightShare) return 0;
    if (s.regionType == TEXT && r.regionType == TEXT && !sameDirection) return 0;
    candidate = true;
    return 0;
  }

  // Pass 3: the text lines directly below and above the seed, nearest
  // first, as long as one more joins.
  int LinePass() {
    if (m_r.regionType != TEXT) return 0;
    m_alongX = LineDirection(m_r.orientation) == 0;
    m_t = std::tan(m_r.skew);
    for (int k = 0; k < m_a.regionCount; ++k) {
      const ScanBedRegion* r = m_a.regions[k];
      double lo = 0.0, hi = 0.0;
      if (r != nullptr && HasOutline(*r)) {
        lo = hi = Along(r->xVertices[0], r->yVertices[0]);
        for (int v = 1; v < r->vertexCount; ++v) {
          const double u = Along(r->xVertices[v], r->yVertices[v]);
          lo = std::min(lo, u);
          hi = std::max(hi, u);
        }
      }
      m_w.alongMin[static_cast<std::size_t>(k)] = lo;
      m_w.alongMax[static_cast<std::size_t>(k)] = hi;
    }
    bool any = false;
    for (;;) {
      const bool below = SearchSide(true);
      const bool above = SearchSide(false);
      if (!below && !above) break;
      any = true;
    }
    if (!any) return 0;
    for (std::size_t k = 0; k < m_w.joined.size(); ++k)
      if (m_w.joined[k] != 0) {
        m_w.chosen[k] = 1;
        m_w.joined[k] = 0;
      }
    return 1;
  }

  double Along(int x, int y) const { return m_alongX ? x + m_t * y : y - m_t * x; }
  double Across(int x, int y) const { return m_alongX ? y - m_t * x : x + m_t * y; }
  double Centre(int k) const {
    return m_alongX ? m_w.centreY[static_cast<std::size_t>(k)] : m_w.centreX[static_cast<std::size_t>(k)];
  }

  // Whether region k can be a line of the seed at all, and its overlap
  // score along the lines (`mismatched` for a text line clearly covered
  // but of another height).
  bool Filtered(int k, double& score, bool& mismatched) {
    score = 0.0;
    mismatched = false;
    if (k == m_i || m_a.regions[k] == nullptr) return false;
    const ScanBedRegion& n = *m_a.regions[k];
    if (n.hidden == 1 || n.parentRegionIndex != m_r.parentRegionIndex || n.parentRegionIndex == k ||
        n.orientation != m_r.orientation || std::fabs(n.skew - m_r.skew) > kHalfDegree || !HasOutline(n) ||
        !HasSegments(n))
      return false;
    const std::size_t i = static_cast<std::size_t>(m_i), j = static_cast<std::size_t>(k);
    const double ov = std::min(m_w.alongMax[i], m_w.alongMax[j]) - std::max(m_w.alongMin[i], m_w.alongMin[j]);
    const double eR = m_w.alongMax[i] - m_w.alongMin[i], eK = m_w.alongMax[j] - m_w.alongMin[j];
    if (ov > 0.5 && eR > 0.5) {
      const double fR = ov / eR;
      const double smaller = eK > 0.5 ? std::min(fR, ov / eK) : fR;
      if (n.regionType != TEXT) {
        score = fR >= kCoverShare ? fR : smaller;
      } else if (fR >= kCoverShare && HeightsMismatch(n.fontSize, m_r.fontSize)) {
        score = fR;
        mismatched = true;
      } else {
        score = smaller;
      }
    }
    m_w.score[j] = score;
    return true;
  }

  // One search on one side: joins the nearest fitting line there. True
  // when one joined.
  bool SearchSide(bool below) {
    const double c = Centre(m_i);
    auto beyond = [&](int k) { return below ? Centre(k) > c : Centre(k) < c; };
    int best = -1;
    double distance = 0.0;
    // First the last fitting line in index order whose height matches, then
    // any fitting line strictly nearer than the one held.
    for (int pass = 0; pass < 2 && (pass == 0 || best >= 0); ++pass)
      for (int k = 0; k < m_a.regionCount; ++k) {
        double score = 0.0;
        bool mismatched = false;
        if (!Filtered(k, score, mismatched) || score < kCoverShare || m_w.joined[static_cast<std::size_t>(k)] != 0 ||
            !beyond(k) || (pass == 0 && mismatched))
          continue;
        const double d = std::fabs(Centre(k) - c);
        if (pass == 0 || d < distance) best = k, distance = d;
      }
    if (best < 0) return false;
    const ScanBedRegion& n = *m_a.regions[best];
    if (n.regionType != TEXT || HeightsMismatch(n.fontSize, m_r.fontSize)) return false;
    if ((n.fontSize > 0 || m_r.fontSize > 0) && !WithinLineDistance(n, below)) return false;
    m_w.joined[static_cast<std::size_t>(best)] = 1;
    return true;
  }

  double LineHeight(const ScanBedRegion& r) const { return m_meanResolution * static_cast<double>(r.fontSize) / 100.0; }

  void AcrossExtent(const ScanBedRegion& r, double& lo, double& hi) const {
    lo = hi = Across(r.xVertices[0], r.yVertices[0]);
    for (int v = 1; v < r.vertexCount; ++v) {
      const double w = Across(r.xVertices[v], r.yVertices[v]);
      lo = std::min(lo, w);
      hi = std::max(hi, w);
    }
  }

  // The line pitch of a region of several lines; false for one line.
  bool Pitch(const ScanBedRegion& r, double lo, double hi, double& pitch) const {
    if (r.textLineCount <= 1) return false;
    const double lh = LineHeight(r);
    pitch = lh + std::max(0.0, (hi - lo) - m_doubleMargin - lh * r.textLineCount) / (r.textLineCount - 1);
    return true;
  }

  // Whether line `n` lies close enough below (above) the seed, one of them
  // at least having a line height: a region whose type size is unknown is
  // measured by the other's line height and has no pitch of its own.
  bool WithinLineDistance(const ScanBedRegion& n, bool below) const {
    const ScanBedRegion& r = m_r;
    double rLo = 0, rHi = 0, nLo = 0, nHi = 0, pR = 0, pN = 0;
    AcrossExtent(r, rLo, rHi);
    AcrossExtent(n, nLo, nHi);
    const bool knownR = r.fontSize > 0, knownN = n.fontSize > 0;
    const double lhR = LineHeight(knownR ? r : n), lhN = LineHeight(knownN ? n : r);
    const bool hasR = knownR && Pitch(r, rLo, rHi, pR), hasN = knownN && Pitch(n, nLo, nHi, pN);
    const double g = m_doubleMargin + (below ? nLo - rHi : rLo - nHi);
    const double lhSmaller = std::min(lhR, lhN), lhLarger = std::max(lhR, lhN);
    const double lo = g + lhSmaller, hi = g + lhLarger;
    if (hasR && hasN)
      return !(g / lhR >= kGapLines || lo / pR >= kPitchLines || g / lhN >= kGapLines || lo / pN >= kPitchLines);
    if (hasR) return !(g / lhR >= kGapLines || hi / pR >= kPitchLines);
    if (hasN) return !(g / lhN >= kGapLines || hi / pN >= kPitchLines);
    return g / lhSmaller < kGapLines;
  }

  ScanBedAnalysis& m_a;
  CompositeWork& m_w;
  const int m_i;
  const ScanBedRegion& m_r;
  const int m_meanResolution;
  const int m_doubleMargin;
  bool m_alongX = true;
  double m_t = 0.0;
};

// The composite under construction, destroyed unless it is handed over.
struct PendingComposite {
  ScanBedRegion* region = AnalysisCreate<ScanBedRegion>();
  PendingComposite() = default;
  PendingComposite(const PendingComposite&) = delete;
  PendingComposite& operator=(const PendingComposite&) = delete;
  ~PendingComposite() { AnalysisDestroy(region); }
  ScanBedRegion* Release() { return std::exchange(region, nullptr); }
};

// What the composite takes from its seed.
void TakeSeedAttributes(const ScanBedRegion& r, ScanBedRegion& c) {
  c.regionType = r.regionType;
  c.nonsolid = r.nonsolid;
  CopyReadingDirection(c, r);
  for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(c, t) = TypedProbability(r, t);
  c.textLineCount = r.textLineCount;
  c.isBackground = r.isBackground;
  c.isOutlining = r.isOutlining;
  c.isEnclosed = r.isEnclosed;
  c.enclosingRegionIndex = r.enclosingRegionIndex;
  c.parentRegionIndex = r.parentRegionIndex;
  c.hasOwnerRegion() = r.hasOwnerRegion();
  c.outerRegionIndex = r.outerRegionIndex;
  c.color = r.color;
  c.colorMeasure = r.colorMeasure;
  c.fontSize = r.fontSize;
  c.backgroundLevel = r.backgroundLevel;
  c.zOrder = r.zOrder;
  c.zoned = 0;
}

}  // namespace

int ScanBedAnalysis::CreateAppropriateCompositeTextRegions() {
  if (regions == nullptr || regionCount <= 0) return status = 0;
  int meanResolution = (xResolution + yResolution + 1) / 2;
  if (meanResolution <= 0) meanResolution = 1;
  int margin = RoundedValue(0.03 * meanResolution);
  if (margin <= 0) margin = 1;
  // Composites appended below are no seeds.
  const int seeds = regionCount;
  CompositeWork work;
  work.Resize(*this);
  for (int i = 0; i < seeds; ++i) {
    const ScanBedRegion* r = regions[i];
    if (r == nullptr || r->regionType != TEXT || r->hidden == 1 || r->xMax <= r->xMin || r->yMax <= r->yMin ||
        !HasOutline(*r) || !HasSegments(*r))
      continue;
    work.ClearMarks();
    work.chosen[static_cast<std::size_t>(i)] = 1;
    MemberChoice choice(*this, work, i, meanResolution, 2 * margin);
    const int got = choice.Choose();
    if (got == -1) return status = -1;
    if (got == 0) continue;
    bool formed = false;
    if (FormCompositeTextRegion(i, work.chosen.data(), seeds, formed) == -1) return status = -1;
    work.Resize(*this);
  }
  if (HandleOutliningTextRegions() == -1) return status = -1;
  if (RemoveCoveredTextRegions() == -1) return status = -1;
  if (ApplyRectangularTextOutlines() == -1) return status = -1;
  return status = 0;
}

int ScanBedAnalysis::FormCompositeTextRegion(int seed, int* chosen, int consideredCount, bool& formed) {
  formed = false;
  if (regions == nullptr || chosen == nullptr || seed < 0 || seed >= regionCount || regions[seed] == nullptr)
    return status = -1;
  const int n = regionCount;
  const ScanBedRegion& r = *regions[seed];
  auto member = [&](int k) { return k != seed && chosen[k] != 0 && regions[k] != nullptr; };

  // Correction by backgrounds. When the seed lies on a valid background,
  // regions lying on the seed itself take the place of the chosen ones, or
  // else only chosen regions on the seed's background stay. Regions lying on
  // the seed always join, hidden ones included; they are hidden with the
  // others once the composite is appended.
  const int background = r.parentRegionIndex;
  if (background >= 0 && background < consideredCount) {
    bool onSeed = false, onBackground = false;
    for (int k = 0; k < n; ++k) {
      if (!member(k)) continue;
      if (regions[k]->parentRegionIndex == seed) onSeed = true;
      if (regions[k]->hidden != 1 && regions[k]->parentRegionIndex == background) onBackground = true;
    }
    for (int k = 0; k < n; ++k) {
      if (!member(k)) continue;
      const ScanBedRegion& m = *regions[k];
      if (onSeed || !onBackground || m.hidden == 1 || m.parentRegionIndex != background) chosen[k] = 0;
    }
  }
  for (int k = 0; k < n; ++k)
    if (k != seed && regions[k] != nullptr && regions[k]->parentRegionIndex == seed) chosen[k] = 1;

  // The list as it is: the same region pointers with room for the
  // composite. Until the composite is appended to it nothing of the list
  // changes, so every other way out leaves the list as it was.
  AnalysisBuffer<ScanBedRegion*> kept = MakeAnalysisBuffer<ScanBedRegion*>(static_cast<std::size_t>(n) + 1);
  if (kept == nullptr) return status = -1;
  std::copy(regions, regions + n, kept.get());

  int x0 = r.xMin, x1 = r.xMax, y0 = r.yMin, y1 = r.yMax;
  for (int k = 0; k < n; ++k) {
    if (!member(k)) continue;
    const ScanBedRegion& m = *regions[k];
    x0 = std::min(x0, m.xMin), x1 = std::max(x1, m.xMax);
    y0 = std::min(y0, m.yMin), y1 = std::max(y1, m.yMax);
  }
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return status = -1;

  AnalysisBuffer<unsigned char> pad =
      MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (pad == nullptr) return status = -1;
  std::memset(pad.get(), clearLabel, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  status = CreateOffsetScratchpadFromScanLineSegments(pad.get(), r.scanLineRowEnds, r.scanLineXValues, w, h, x0, y0,
                                                      dataLabel);
  for (int k = 0; k < n && status != -1; ++k)
    if (member(k))
      status = CreateOffsetScratchpadFromScanLineSegments(pad.get(), regions[k]->scanLineRowEnds,
                                                          regions[k]->scanLineXValues, w, h, x0, y0, dataLabel);
  if (status == -1) return -1;
  if ((status = ConvexSmearScratchpad(dataLabel, pad.get(), w, h, 0, w, 0, h)) == -1) return -1;

  // Other regions in the way are cut out of the smeared area, unless one
  // would split it or leave nothing of it.
  for (int k = 0; k < n; ++k) {
    if (k == seed || member(k) || regions[k] == nullptr) continue;
    const ScanBedRegion& o = *regions[k];
    if (o.hidden == 1 || o.regionType == BACKGROUND || CanRegionsOverlap(o.xMin, o.xMax, o.yMin, o.yMax, x0, x1, y0, y1) != 1)
      continue;
    if ((status = WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(
             pad.get(), o.scanLineRowEnds, o.scanLineXValues, w, h, x0, y0, thirdLabel, secondLabel)) == -1)
      return -1;
    int pieces = 0;
    if ((status = FindIfMultiplicityOfScratchpadRegions(pad.get(), w, h, 0, w, 0, h, pieces)) == -1) return -1;
    if (pieces != 1) return status = 0;
    if ((status = ConvertScratchpad(thirdLabel, clearLabel, pad.get(), w, h)) == -1) return -1;
    if ((status = ConvertScratchpad(secondLabel, clearLabel, pad.get(), w, h)) == -1) return -1;
  }

  ShapedOutline outline;
  if (scanbed_detail::TraceWindowOutline(*this, pad.get(), w, h, x0, y0, outline) != 0) return status = -1;
  pad.reset();
  if (outline.Complete(*this) != 0) return status = -1;
  // An outline that closes around a table (cut out above, but a hole the
  // outline does not keep) would take it in: no composite is made.
  for (int k = 0; k < n; ++k) {
    if (k == seed || member(k) || regions[k] == nullptr) continue;
    const ScanBedRegion& o = *regions[k];
    if (o.hidden == 1 || o.regionType != TABLE ||
        CanRegionsOverlap(o.xMin, o.xMax, o.yMin, o.yMax, outline.xMin, outline.xMax, outline.yMin, outline.yMax) != 1)
      continue;
    bool overlap = false;
    int shared = 0;
    if ((status = DoScanLineSegmentedRegionsOverlap(outline.rowEnds, outline.xValues, outline.xMin, outline.xMax,
                                                    outline.yMin, outline.yMax, o.scanLineRowEnds,
                                                    o.scanLineXValues, o.xMin, o.xMax, o.yMin, o.yMax, overlap,
                                                    shared)) == -1)
      return -1;
    if (overlap && 2 * static_cast<std::int64_t>(shared) > o.sizeInPixels) return status = 0;
  }

  PendingComposite pending;
  if (pending.region == nullptr) return status = -1;
  ScanBedRegion& c = *pending.region;
  TakeSeedAttributes(r, c);
  // The members in index order. A member without a line measure (-1)
  // enters the size-weighted mean with that value.
  double sizes = r.sizeInPixels, weighted = static_cast<double>(r.sizeInPixels) * r.fontSize;
  for (int k = 0; k < n; ++k) {
    if (!member(k)) continue;
    const ScanBedRegion& m = *regions[k];
    if (m.nonsolid == 0) c.nonsolid = 0;
    for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(c, t) += TypedProbability(m, t);
    c.textLineCount += m.textLineCount;
    if (m.color == 1) c.color = 1;
    sizes += m.sizeInPixels;
    weighted += static_cast<double>(m.sizeInPixels) * m.fontSize;
  }
  if (sizes > 0.000001) c.fontSize = RoundedValue(weighted / sizes);
  outline.MoveInto(c);
  if ((status = c.GenerateHistograms(grayPlane, redPlane, greenPlane, bluePlane, columns, rows, bitsPerPixel)) == -1)
    return -1;
  c.composite = 1;
  c.regionType = TEXT;

  kept[static_cast<std::size_t>(n)] = pending.Release();
  AnalysisFree(regions);
  regions = kept.release();
  regionCount = n + 1;
  for (int k = 0; k < n; ++k) {
    if (k != seed && !member(k)) continue;
    ScanBedRegion& m = *regions[k];
    m.hidden = 1;
    m.hasOwnerRegion() = 1;
    m.outerRegionIndex = n;
  }
  formed = true;
  return status = 0;
}
