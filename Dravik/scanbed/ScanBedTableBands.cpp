// Tables framed by rules along their text lines: the commonest printed
// table has a rule above and below its heading row and one at its foot, no
// rule between its columns, and white gutters instead. Its pieces reach the
// table finder cut apart (rule strips, column blocks, a heading row merged
// with the caption), so no region or cluster of regions is the table. The
// rules themselves are the evidence: the page's ink is laid on the deskewed
// grid, rules are found as long thin runs of ink over one or two
// neighbouring grid lines (a thin rule on a skewed page steps from one line
// to the next), and rules of one span stacked over rows whose ink leaves a
// white gutter frame a band that is assessed as one table candidate. A
// ruled grid is such a band too, framed by its row rules: its rectangle is
// the table whatever the pieces its rules broke into, and whatever text
// lies against it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/scanbed/ScanBedTableGrid.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::PixelAt;
using scanbed_detail::TableGrid;

namespace {

constexpr int kMaxBackgroundLinks = 11;
constexpr int kMaxPageRules = 1024;
constexpr double kStrayInkShare = 0.1;  // ink of other regions a band may hold

// A rule found on the page: grid line pairs k0 ... k1 (each pair a line and
// the next) whose joined ink runs over the along span [a, b).
struct PageRule {
  int k0, k1, a, b;
  bool open;
};

int Overlap(int a0, int b0, int a1, int b1) { return std::min(b0, b1) - std::max(a0, a1); }

// The page's deskewed grid one way: its origin (v of row 0, or u of column
// 0), its lines and their walk.
struct PageGrid {
  TableGrid grid;
  bool columns;
  double origin;
  int count, along, acrossLimit;

  std::size_t At(int k, int j, bool& on) const {
    const long across = static_cast<long>(grid.base[j]) + k;
    on = across >= 0 && across < acrossLimit;
    if (!on) return 0;
    const int x = columns ? static_cast<int>(across) : j, y = columns ? j : static_cast<int>(across);
    return PixelAt(x, y, grid.width);
  }
};

}  // namespace

int ScanBedAnalysis::TableBackgroundOf(int regionIndex) const {
  int background = regionIndex, at = regionIndex, lastValid = -1;
  for (int link = 0; link < kMaxBackgroundLinks; ++link) {
    const int next = regions[at]->parentRegionIndex;
    if (next < 0 || next >= regionCount || regions[next] == nullptr) break;
    lastValid = at = next;
    if (regions[at]->isBackground == 1) break;
  }
  if (lastValid >= 0) background = lastValid;
  return background;
}

bool ScanBedAnalysis::TableBandPiece(int regionIndex) const {
  const ScanBedRegion* r = regions[regionIndex];
  return r != nullptr && r->hidden != 1 && r->isBackground != 1 && r->vertexCount > 3 && r->regionType != PHOTO &&
         r->regionType != BACKGROUND && r->scanLineRowEnds != nullptr && r->scanLineXValues != nullptr;
}

int ScanBedAnalysis::FindRuledTableBands(TableBand* bands, int capacity, int& bandCount) {
  bandCount = 0;
  if (regions == nullptr || bands == nullptr || capacity < 1 || rows < 1 || columns < 1 || grayThresholdMap == nullptr)
    return 0;
  const double skew = documentSkew, t = std::tan(skew);
  if (!std::isfinite(t) || std::fabs(t) > 1.0) return 0;
  const int inch = TableInch(), thin = TableThinExtent();
  // A rule is at least an inch long; a gap of a pixel a hundredth of an
  // inch wide is resampling, not a break; ends of one span agree within a
  // thin rule's width; a gutter is a twelfth of an inch of white.
  const int gapLimit = std::max(1, RoundedValue(0.01 * inch));
  const int tolerance = thin;
  const int gutter = std::max(2, RoundedValue(0.0833333 * inch));

  // The page's ink: every piece a table can be made of, its background's
  // gray blank.
  const std::size_t size = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(size);
  AnalysisBuffer<PageRule> rules = MakeAnalysisBuffer<PageRule>(2 * kMaxPageRules);
  if (!pad || !rules) return status = -1;
  std::fill(pad.get(), pad.get() + size, clearLabel);
  for (int i = 0; i < regionCount; ++i) {
    if (!TableBandPiece(i)) continue;
    const unsigned char mapValue = BandValueOfBackgroundLevel(regions[TableBackgroundOf(i)]->backgroundLevel);
    CreateAndWriteBlackPixelsToOffsetScratchpadFromScanLineSegments(pad.get(), regions[i]->scanLineRowEnds,
                                                                    regions[i]->scanLineXValues, columns, rows, 0, 0,
                                                                    secondLabel, dataLabel, mapValue, grayThresholdMap);
  }

  // Both grids over the page.
  double vMin = 0, vMax = 0, uMin = 0, uMax = 0;
  const double cx[4] = {0.0, double(columns), 0.0, double(columns)};
  const double cy[4] = {0.0, 0.0, double(rows), double(rows)};
  for (int k = 0; k < 4; ++k) {
    const double v = cy[k] - t * cx[k], u = cx[k] + t * cy[k];
    if (k == 0 || v < vMin) vMin = v;
    if (k == 0 || v > vMax) vMax = v;
    if (k == 0 || u < uMin) uMin = u;
    if (k == 0 || u > uMax) uMax = u;
  }
  const int rowCount = RoundedValue(vMax) - RoundedValue(vMin);
  const int columnCount = RoundedValue(uMax) - RoundedValue(uMin);
  if (rowCount < 2 || columnCount < 2) return 0;
  auto pageGrid = [&](bool columnLines) {
    return PageGrid{{pad.get(), columns, rows, 0.0, 0.0, uMin, vMin, t, rowCount, columnCount, {}},
                    columnLines,
                    columnLines ? uMin : vMin,
                    columnLines ? columnCount : rowCount,
                    columnLines ? rows : columns,
                    columnLines ? columns : rows};
  };
  PageGrid grids[2] = {pageGrid(false), pageGrid(true)};
  for (PageGrid& g : grids)
    if (g.grid.Prepare(g.columns) == -1) return status = -1;
  auto ink = [&](const PageGrid& g, int k, int j) {
    bool on = false;
    const std::size_t at = g.At(k, j, on);
    return on && pad[at] == dataLabel;
  };

  // The deskewed coordinate along the lines of step j on line k.
  // `edge` 0 gives the step's leading pixel edge, 1 its trailing one.
  auto alongAt = [&](const PageGrid& g, int k, int j, int edge = 0) {
    const double across = g.grid.base[std::clamp(j, 0, g.along - 1)] + k + 0.5, at = j + edge;
    const double x = g.columns ? across : at, y = g.columns ? at : across;
    return g.columns ? y - t * x : x + t * y;
  };

  // Rules both ways: runs of the joined ink of lines k and k + 1, grouped
  // over consecutive line pairs; thick groups (a photo's or a drawing's
  // solid parts) are no rules. Rules are opened line by line, so they stand
  // in order of their first line.
  int ruleCounts[2] = {0, 0};
  for (int d = 0; d < 2; ++d) {
    const PageGrid& g = grids[d];
    PageRule* list = rules.get() + d * kMaxPageRules;
    int& ruleCount = ruleCounts[d];
    auto piece = [&](int k, int a, int b) {
      for (int r = 0; r < ruleCount; ++r) {
        PageRule& q = list[r];
        if (q.open && q.k1 == k - 1 && Overlap(a, b, q.a, q.b) > 0) {
          q.k1 = k;
          q.a = std::min(q.a, a);
          q.b = std::max(q.b, b);
          return;
        }
      }
      if (ruleCount < kMaxPageRules) list[ruleCount++] = PageRule{k, k, a, b, true};
    };
    auto dropThick = [&](bool all) {
      for (int r = 0; r < ruleCount;) {
        if ((all || !list[r].open) && list[r].k1 - list[r].k0 > thin) {
          std::copy(list + r + 1, list + ruleCount, list + r);
          --ruleCount;
        } else {
          ++r;
        }
      }
    };
    for (int k = 0; k + 1 < g.count; ++k) {
      int start = -1, last = -1;
      for (int j = 0; j < g.along; ++j) {
        if (!ink(g, k, j) && !ink(g, k + 1, j)) continue;
        if (start >= 0 && j - last - 1 > gapLimit) {
          if (last + 1 - start >= inch) piece(k, start, last + 1);
          start = -1;
        }
        if (start < 0) start = j;
        last = j;
      }
      if (start >= 0 && last + 1 - start >= inch) piece(k, start, last + 1);
      for (int r = 0; r < ruleCount; ++r)
        if (list[r].open && list[r].k1 < k) list[r].open = false;
      dropThick(false);
    }
    for (int r = 0; r < ruleCount; ++r) list[r].open = false;
    dropThick(true);
  }

  for (int d = 0; d < 2 && bandCount < capacity; ++d) {
    const PageGrid& g = grids[d];
    const PageRule* list = rules.get() + d * kMaxPageRules;
    const int ruleCount = ruleCounts[d];
    // Whether the lines between two rules, over the span [a, b), hold ink
    // whose columns leave a white gutter (rows of cells, not a paragraph).
    auto cellRows = [&](int from, int to, int a, int b) {
      if (to <= from) return true;
      int first = -1, lastInk = -1, longest = 0, run = 0;
      for (int j = std::max(a, 0); j < std::min(b, g.along); ++j) {
        bool any = false;
        for (int k = from; k < to && !any; ++k) any = ink(g, k, j);
        if (any) {
          if (first >= 0) longest = std::max(longest, run);
          if (first < 0) first = j;
          lastInk = j;
          run = 0;
        } else if (first >= 0) {
          ++run;
        }
      }
      return lastInk >= 0 && longest >= gutter;
    };

    AnalysisBuffer<unsigned char> used = MakeAnalysisBuffer<unsigned char>(std::max(ruleCount, 1));
    if (!used) return status = -1;
    std::fill(used.get(), used.get() + std::max(ruleCount, 1), 0);
    for (int i = 0; i < ruleCount && bandCount < capacity; ++i) {
      if (used[i]) continue;
      int last = i, chained = 1, a = list[i].a, b = list[i].b;
      for (int j = i + 1; j < ruleCount; ++j) {
        const PageRule& q = list[j];
        if (q.k0 <= list[last].k1 + 1 || Overlap(q.a, q.b, a, b) <= 0) continue;
        // Ends are compared along the deskewed lines: on a skewed page the
        // ends of one span shift on the bed from one rule to the next.
        if (std::fabs(alongAt(g, q.k0, q.a) - alongAt(g, list[i].k0, list[i].a)) > tolerance ||
            std::fabs(alongAt(g, q.k0, q.b) - alongAt(g, list[i].k0, list[i].b)) > tolerance ||
            !cellRows(list[last].k1 + 2, q.k0, a, b))
          break;
        used[j] = 1;
        last = j;
        ++chained;
        a = std::min(a, q.a);
        b = std::max(b, q.b);
      }
      if (chained < 2) continue;
      // The band runs from the first rule's first inked line to the last
      // rule's last: of a pair of lines, the one whose ink covers half the
      // span or more.
      auto inkedLine = [&](int k) {
        int inked = 0;
        for (int j = std::max(a, 0); j < std::min(b, g.along); ++j) inked += ink(g, k, j);
        return 2 * inked >= b - a;
      };
      const int k0 = inkedLine(list[i].k0) ? list[i].k0 : list[i].k0 + 1;
      const int k1 = inkedLine(list[last].k1 + 1) ? list[last].k1 + 2 : list[last].k1 + 1;
      // The band's corners on the bed, then its extent across the rules.
      TableBand band;
      band.alongColumns = g.columns;
      band.skew = skew;
      band.ruleCount = chained;
      double along0 = 0, along1 = 0;
      for (int c = 0; c < 4; ++c) {
        const int k = c < 2 ? k0 : k1 - 1;
        const double alongValue = c % 2 == 0 ? alongAt(g, k, a) : alongAt(g, k, b - 1, 1);
        if (c == 0 || alongValue < along0) along0 = alongValue;
        if (c == 0 || alongValue > along1) along1 = alongValue;
      }
      const double across0 = g.origin + k0, across1 = g.origin + k1;
      if (g.columns) {
        band.uMin = across0, band.uMax = across1, band.vMin = along0, band.vMax = along1;
      } else {
        band.vMin = across0, band.vMax = across1, band.uMin = along0, band.uMax = along1;
      }
      bands[bandCount++] = band;
    }
  }
  return status = 0;
}

namespace {

// Where a bed pixel's centre lies against a band: inside, before or after
// it across its rules, or beside it (within its rules' reach, past their
// ends).
enum class BandSide { kInside, kBefore, kAfter, kBeside };

BandSide SideOfBand(const TableBand& band, double t, int x, int y) {
  const double px = x + 0.5, py = y + 0.5;
  const double u = px + t * py, v = py - t * px;
  const double across = band.alongColumns ? u : v, along = band.alongColumns ? v : u;
  const double a0 = band.alongColumns ? band.uMin : band.vMin, a1 = band.alongColumns ? band.uMax : band.vMax;
  const double l0 = band.alongColumns ? band.vMin : band.uMin, l1 = band.alongColumns ? band.vMax : band.uMax;
  if (across < a0) return BandSide::kBefore;
  if (across >= a1) return BandSide::kAfter;
  return along >= l0 && along < l1 ? BandSide::kInside : BandSide::kBeside;
}

// Whether the outline of a piece on one side of the band (before it, or
// after it) reaches within a pixel of the band's edge on that side, over
// the band's reach along.
bool OutlineNearBand(const ScanBedRegion& r, const TableBand& band, double t, bool before) {
  double nearest = 0.0, along0 = 0.0, along1 = 0.0;
  for (int k = 0; k < r.vertexCount; ++k) {
    const double x = r.xVertices[k], y = r.yVertices[k];
    const double u = x + t * y, v = y - t * x;
    const double across = band.alongColumns ? u : v, along = band.alongColumns ? v : u;
    if (k == 0 || (before ? across > nearest : across < nearest)) nearest = across;
    if (k == 0 || along < along0) along0 = along;
    if (k == 0 || along > along1) along1 = along;
  }
  const double l0 = band.alongColumns ? band.vMin : band.uMin, l1 = band.alongColumns ? band.vMax : band.uMax;
  if (along1 <= l0 || along0 >= l1) return false;
  return before ? nearest > (band.alongColumns ? band.uMin : band.vMin) - 1.0
                : nearest < (band.alongColumns ? band.uMax : band.vMax) + 1.0;
}

// The outline cut along one of the band's edges, keeping the side before
// it (`before`) or after it: the polygon clipped by the half plane, its
// vertices rounded, closed again. False when less than a triangle is left
// or memory runs out.
bool CutOutline(const ScanBedRegion& r, const TableBand& band, double t, bool before,
                scanbed_detail::ShapedOutline& outline) {
  const int n = r.vertexCount;
  if (n < 3 || r.xVertices == nullptr || r.yVertices == nullptr) return false;
  // The cut lies a pixel off the band, so that the piece's outline, whose
  // vertices are pixel corners, keeps none of the band's first line.
  const double edge =
      (band.alongColumns ? (before ? band.uMin : band.uMax) : (before ? band.vMin : band.vMax)) + (before ? -1.0 : 1.0);
  auto across = [&](double x, double y) { return band.alongColumns ? x + t * y : y - t * x; };
  auto kept = [&](double x, double y) { return before ? across(x, y) <= edge : across(x, y) >= edge; };
  AnalysisBuffer<int32_t> xs = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(2 * n + 2));
  AnalysisBuffer<int32_t> ys = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(2 * n + 2));
  if (!xs || !ys) return false;
  int m = 0;
  auto add = [&](double x, double y) {
    const int ix = ScanBedAnalysis::RoundedValue(x), iy = ScanBedAnalysis::RoundedValue(y);
    if (m > 0 && xs[m - 1] == ix && ys[m - 1] == iy) return;
    xs[m] = ix, ys[m] = iy, ++m;
  };
  for (int k = 0; k < n; ++k) {
    const double x0 = r.xVertices[k], y0 = r.yVertices[k];
    const double x1 = r.xVertices[(k + 1) % n], y1 = r.yVertices[(k + 1) % n];
    const bool in0 = kept(x0, y0), in1 = kept(x1, y1);
    if (in0) add(x0, y0);
    if (in0 != in1) {
      const double a0 = across(x0, y0) - edge, a1 = across(x1, y1) - edge;
      const double f = a0 / (a0 - a1);
      add(x0 + f * (x1 - x0), y0 + f * (y1 - y0));
    }
  }
  while (m > 1 && xs[m - 1] == xs[0] && ys[m - 1] == ys[0]) --m;
  if (m < 3) return false;
  if (!outline.Allocate(m + 1)) return false;
  std::copy(xs.get(), xs.get() + m, outline.xs.get());
  std::copy(ys.get(), ys.get() + m, outline.ys.get());
  outline.xs[m] = xs[0], outline.ys[m] = ys[0];
  return true;
}

}  // namespace

int ScanBedAnalysis::AssessRuledTableBand(const TableBand& band, bool& isTable) {
  isTable = false;
  const int n = std::min(clusteredRegionCount, regionCount);
  if (regions == nullptr || regionClusterIds == nullptr || n < 1) return 0;
  const double t = std::tan(band.skew);
  // Members: the pieces with more than half their pixels inside the band,
  // all on one background. A piece that reaches into the band from one
  // side across its rules gives the band its pixels there and keeps the
  // rest; any other ink in the band is stray.
  AnalysisBuffer<unsigned char> role = MakeAnalysisBuffer<unsigned char>(n);  // 0 none, 1 member, 2 before, 3 after
  AnalysisBuffer<int32_t> before = MakeAnalysisBuffer<int32_t>(n);
  if (!role || !before) return status = -1;
  std::int64_t bandInk = 0, strayInk = 0;
  int members = 0, root = -2, seed = -1;
  for (int i = 0; i < n; ++i) {
    role[i] = 0;
    before[i] = regionClusterIds[i];
    if (!TableBandPiece(i)) continue;
    const ScanBedRegion& r = *regions[i];
    const unsigned char mapValue = BandValueOfBackgroundLevel(regions[TableBackgroundOf(i)]->backgroundLevel);
    // Pixels and ink by side of the band.
    std::int64_t count[4] = {0, 0, 0, 0}, ink[4] = {0, 0, 0, 0};
    ForEachClippedSegment(r.scanLineRowEnds, r.scanLineXValues, 0, rows, 0, columns, [&](int y, int s, int e) {
      for (int x = s; x < e; ++x) {
        const int side = static_cast<int>(SideOfBand(band, t, x, y));
        ++count[side];
        ink[side] += grayThresholdMap[PixelAt(x, y, columns)] != mapValue;
      }
    });
    const std::int64_t inkIn = ink[0];
    const std::int64_t in = count[0], all = count[0] + count[1] + count[2] + count[3];
    if (in == 0) {
      // A piece on one side whose outline comes within a pixel of the band
      // is cut a pixel clear of it too, so that the rectangle later drawn
      // about it at its own skew stays off the table.
      if (r.vertexCount > 3 && ink[3] == 0 && (ink[1] == 0) != (ink[2] == 0) && OutlineNearBand(r, band, t, ink[1] > 0))
        role[i] = ink[1] > 0 ? 2 : 3;
      continue;
    }
    const int background = TableBackgroundOf(i);
    if (2 * in > all) {
      if (root != -2 && background != root) return 0;
      root = background;
      role[i] = 1;
      ++members;
      bandInk += inkIn;
      if (seed < 0 || r.sizeInPixels > regions[seed]->sizeInPixels) seed = i;
    } else if (ink[3] == 0 && (ink[1] == 0) != (ink[2] == 0) && r.vertexCount > 3) {
      role[i] = ink[1] > 0 ? 2 : 3;
      bandInk += inkIn;
    } else {
      strayInk += inkIn;
    }
  }
  if (members < 1 || bandInk <= 0 || strayInk > kStrayInkShare * (bandInk + strayInk)) return 0;

  // The members become a cluster of their own for the assessment; they
  // return to their clusters when the band is no table.
  const int cluster = clusterCount;
  for (int i = 0; i < n; ++i)
    if (role[i] == 1) regionClusterIds[i] = cluster;
  ++clusterCount;
  status = AssessTableCandidate(n, seed, isTable, &band);
  if (status == -1) return -1;
  if (!isTable) {
    for (int i = 0; i < n; ++i) regionClusterIds[i] = before[i];
    --clusterCount;
    return 0;
  }
  // The pieces reaching in are cut along the band's edge.
  for (int i = 0; i < n; ++i) {
    if (role[i] != 2 && role[i] != 3) continue;
    ScanBedRegion& r = *regions[i];
    scanbed_detail::ShapedOutline outline;
    if (!CutOutline(r, band, t, role[i] == 2, outline)) continue;
    if (outline.Complete(*this) != 0 || outline.size <= 0) continue;
    outline.MoveInto(r);
    if ((status = scanbed_detail::RegenerateHistograms(*this, r)) == -1) return -1;
  }
  return 0;
}
