// Mounted slides in the transparency adapter: the bright holes of the dark
// holder, a 35 mm window fitted to each by gray projection profiles, and the
// reading-order and column-order sorts the film finders share.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Dravik/layout/FilmFinding.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

constexpr int kLampGray = 235;  // a rim this bright is open lamp (an empty slot), not a mount
constexpr int kEvenMount = 6;   // the largest median deviation of a mount's rim from its gray

// One axis of a window fit: the window held, the alternative when the fit
// made one, and the two contrasts.
struct AxisFit {
  int lo = 0, hi = 0;
  int altLo = -1, altHi = -1;
  double pShort = 0.0, pLong = 0.0;
  bool HasAlternative() const { return altHi > altLo && altLo >= 0; }
  double Ratio() const { return pShort > 1e-6 ? pLong / pShort : pLong * 100.0; }
  void TakeAlternative() {
    lo = altLo;
    hi = altHi;
  }
};

// The longest own extent of a region that an axis fit leaves as it is: a
// frame's long side, or for an axis that may hold the short side, a tenth
// more than that side.
int OwnExtentFitted(int shortLength, int longLength, bool longOnly) {
  return longOnly ? longLength : static_cast<int>(1.1 * shortLength);
}

// The search window of an axis widened by d on both sides, within 0 ...
// size; the candidate's own extent when d is not positive.
void Widen(int mn, int mx, int d, int size, int& lo, int& hi) {
  if (d > 0) {
    lo = std::max(mn - d, 0);
    hi = std::min(mx + d, size);
  } else {
    lo = mn;
    hi = mx;
  }
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvFindMaxRunInArray(int* values, int n, int length, int& start, int& end) {
  if (n <= length) {
    start = 0;
    end = n;
    return 0;
  }
  if (values == nullptr || length < 1) {
    start = 0;
    end = std::max(n, 0);
    return 0;
  }
  long long sum = 0;
  for (int i = 0; i < length; ++i) sum += values[i];
  long long best = sum;
  int bestStart = 0;
  for (int s = 1; s + length <= n; ++s) {
    sum += values[s + length - 1] - values[s - 1];
    if (sum > best) {
      best = sum;
      bestStart = s;
    }
  }
  start = bestStart;
  end = bestStart + length;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvTweakMaxRunArray(int* values, int n, int length, int& start, int& end) {
  if (values == nullptr || n < 1) return 0;
  const int t1 = ZudevoduvRoundedValue(length * 0.025);
  const int t2 = ZudevoduvRoundedValue(length * 0.1);
  int top = 0;
  for (int i = 0; i < n; ++i) top = std::max(top, values[i]);
  const int needed = ZudevoduvRoundedValue(0.2 * top);
  const int s0 = start, e0 = end;

  int bestRise = 0, risePos = -1;
  double riseRatio = 0.0;
  for (int i = std::max(s0 - t2, 0) + 1; i < std::min(s0 + t2, e0) && i < n; ++i) {
    if (i < 1 || !(values[i - 1] < values[i])) continue;
    const int rise = values[i] - values[i - 1];
    if (rise > bestRise) {
      bestRise = rise;
      risePos = i;
      riseRatio = values[i - 1] <= 0 ? 0.0 : static_cast<double>(rise) / values[i - 1];
    }
  }
  int dS = 0;
  if (risePos >= 0 && bestRise >= needed && riseRatio >= 3.0) {
    dS = risePos - s0;
    start = risePos;
  }

  int bestFall = 0, fallPos = -1;
  double fallRatio = 0.0;
  for (int i = std::max(e0 - t2, s0 + 1) + 1; i < std::min(e0 + t2, n); ++i) {
    if (i < 1 || !(values[i] < values[i - 1])) continue;
    const int fall = values[i - 1] - values[i];
    if (fall > bestFall) {
      bestFall = fall;
      fallPos = i;
      fallRatio = values[i] <= 0 ? 0.0 : static_cast<double>(fall) / values[i];
    }
  }
  int dE = 0;
  if (fallPos >= 0 && bestFall >= needed && fallRatio >= 3.0) {
    dE = fallPos - e0;
    end = fallPos;
  }

  // The run keeps its length: a move of one edge carries the other along.
  const bool bigS = std::abs(dS) > t1, bigE = std::abs(dE) > t1;
  if (bigE && bigS) {
    start += dE;
    end += dS;
  } else if (bigE) {
    start += dE - dS;
  } else if (bigS) {
    end += dS - dE;
  }
  start = std::max(start, 0);
  end = std::min(end, n);
  end = std::max(end, start);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvComputeSlidePValue(int* values, int n, int start, int end, int innerStart,
                                                   int innerEnd, double& pValue) {
  pValue = 0.0;
  if (values == nullptr || n < 1) return 0;
  const int a = std::max(start, 0), b = std::min(end, n);
  const int c = std::max(innerStart, a), d = std::min(innerEnd, b);
  double outSum = 0.0, borderSum = 0.0, innerSum = 0.0;
  int outCount = 0, borderCount = 0, innerCount = 0;
  for (int i = 0; i < n; ++i) {
    if (i < a || i >= b) {
      outSum += values[i];
      ++outCount;
    } else if (i < c || i >= d) {
      borderSum += values[i];
      ++borderCount;
    } else {
      innerSum += values[i];
      ++innerCount;
    }
  }
  if (outCount < 1 || outSum <= 0.0) return 0;
  const double outMean = outSum / outCount;
  if (borderCount > 0) {
    if (borderSum != 0.0) pValue = (borderSum / borderCount) / outMean;
  } else if (innerCount > 0) {
    pValue = (innerSum / innerCount) / outMean;
  }
  return 0;
}

namespace {

// The fit of one axis shared by the two spacing twins: `profileAt(k, out)`
// fills the projection of line k of the search window.
template <typename Profile>
int FitAxis(ZudevoduvAnalysis& a, int& lo, int& hi, int innerLo, int innerHi, int shortLength, int longLength,
            bool longOnly, double& pShort, double& pLong, int& altLo, int& altHi, Profile profileAt) {
  const int n = hi - lo;
  AnalysisBuffer<int> values = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  if (values == nullptr) return -1;
  for (int k = 0; k < n; ++k) values[k] = profileAt(lo + k);
  auto fit = [&](int length, int& s, int& e, double& p) {
    a.ZudevoduvFindMaxRunInArray(values.get(), n, length, s, e);
    a.ZudevoduvTweakMaxRunArray(values.get(), n, length, s, e);
    a.ZudevoduvComputeSlidePValue(values.get(), n, s, e, innerLo - lo, innerHi - lo, p);
    s += lo;
    e += lo;
  };
  if (longOnly) {
    if (n < longLength) return 0;
    int s = 0, e = 0;
    fit(longLength, s, e, pLong);
    lo = s;
    hi = e;
    return 0;
  }
  if (n >= longLength) {
    int ls = 0, le = 0, ss = 0, se = 0;
    fit(longLength, ls, le, pLong);
    fit(shortLength, ss, se, pShort);
    if (pShort < pLong) {
      lo = ls, hi = le, altLo = ss, altHi = se;
    } else {
      lo = ss, hi = se, altLo = ls, altHi = le;
    }
  } else if (n >= shortLength) {
    int s = 0, e = 0;
    fit(shortLength, s, e, pShort);
    lo = s;
    hi = e;
  }
  return 0;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvDetermineYSpacingOptimum(int& top, int& bottom, int left, int right, int innerTop,
                                                         int innerBottom, int /*notUsed*/, int shortLength,
                                                         int longLength, bool longOnly, double& pShort,
                                                         double& pLong, int& altTop, int& altBottom) {
  pShort = pLong = 0.0;
  // A search window that is the region's own extent has nothing to fit
  // unless it is longer than a frame, or, across a long frame, well longer
  // than its short side (a mount's sides letting light in beside its
  // window): then the frame is fitted inside it.
  if (top >= innerTop && innerBottom >= bottom && bottom - top <= OwnExtentFitted(shortLength, longLength, longOnly))
    return 0;
  const int width = right - left;
  if (bottom - top < 1 || width < 1 || left < 0 || right > m_width || top < 0 || bottom > m_height ||
      m_gray == nullptr)
    return 0;
  const unsigned char* gray = m_gray;
  const int stride = m_width;
  auto line = [&](int y) {
    const unsigned char* row = gray + static_cast<std::size_t>(y) * stride;
    int mx = 0, sum = 0;
    for (int x = left; x < right; ++x) {
      mx = std::max(mx, static_cast<int>(row[x]));
      sum += row[x];
    }
    return 2 * mx + ZudevoduvRoundedValue(static_cast<double>(sum) / width);
  };
  return FitAxis(*this, top, bottom, innerTop, innerBottom, shortLength, longLength, longOnly, pShort, pLong, altTop,
                 altBottom, line);
}

int ZudevoduvAnalysis::ZudevoduvDetermineXSpacingOptimum(int& left, int& right, int innerLeft, int innerRight,
                                                         int top, int bottom, int /*notUsed*/, int shortLength,
                                                         int longLength, bool longOnly, double& pShort,
                                                         double& pLong, int& altLeft, int& altRight) {
  pShort = pLong = 0.0;
  // As along y: a region longer than a frame gets the frame fitted inside.
  if (left >= innerLeft && innerRight >= right && right - left <= OwnExtentFitted(shortLength, longLength, longOnly))
    return 0;
  const int height = bottom - top;
  if (right - left < 1 || height < 1 || top < 0 || bottom > m_height || left < 0 || right > m_width ||
      m_gray == nullptr)
    return 0;
  const unsigned char* gray = m_gray;
  const std::size_t stride = static_cast<std::size_t>(m_width);
  auto line = [&](int x) {
    int mx = 0, sum = 0;
    for (int y = top; y < bottom; ++y) {
      const int v = gray[static_cast<std::size_t>(y) * stride + x];
      mx = std::max(mx, v);
      sum += v;
    }
    return 2 * mx + ZudevoduvRoundedValue(static_cast<double>(sum) / height);
  };
  return FitAxis(*this, left, right, innerLeft, innerRight, shortLength, longLength, longOnly, pShort, pLong, altLeft,
                 altRight, line);
}

int ZudevoduvAnalysis::ZudevoduvComputePolygonRegionPctWhite(int index, double& fraction) {
  fraction = 0.0;
  if (m_polygon_regions == nullptr || index < 0 || index >= m_number_of_polygon_regions) return 0;
  if (m_width < 1 || m_height < 1 || m_gray == nullptr || (m_bits_per_pixel != 8 && m_bits_per_pixel != 24)) return 0;
  const RegionPolygon* r = m_polygon_regions[index];
  if (r == nullptr || r->m_Nvertices < 5 || r->m_Xvertices == nullptr || r->m_Pyrange == nullptr ||
      r->m_Xcoordinates == nullptr)
    return 0;
  int histogram[256] = {0};
  long long count = 0, sum = 0;
  for (int y = 0; y < m_height; ++y) {
    const int from = y == 0 ? 0 : r->m_Pyrange[y - 1];
    const unsigned char* row = m_gray + static_cast<std::size_t>(y) * m_width;
    for (int k = from; k + 1 < r->m_Pyrange[y]; k += 2) {
      const int x0 = std::max(r->m_Xcoordinates[k], 0), x1 = std::min(r->m_Xcoordinates[k + 1], m_width);
      for (int x = x0; x < x1; ++x) {
        ++histogram[row[x]];
        sum += row[x];
        ++count;
      }
    }
  }
  // A region with no pixel inside the image has no share to give.
  if (count < 1) return 0;
  const int mean = ZudevoduvRoundedValue(static_cast<double>(sum) / count);
  if (mean <= 223) return 0;
  long long near = 0;
  for (int v = std::max(mean - 8, 0); v < 256; ++v) near += histogram[v];
  fraction = static_cast<double>(near) / count;
  return 0;
}

namespace {

// Ranks the polygon regions row by row (`byRows`) or column by column and
// reorders the list by rank. 0, -1 on memory.
int OrganizeByBands(ZudevoduvAnalysis& a, bool byRows) {
  const int n = a.m_number_of_polygon_regions;
  if (a.m_polygon_regions == nullptr || n < 2) return 0;
  AnalysisBuffer<int> rank = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  AnalysisBuffer<RegionPolygon*> sorted = MakeAnalysisBuffer<RegionPolygon*>(static_cast<std::size_t>(n));
  AnalysisBuffer<int> band = MakeAnalysisBuffer<int>(static_cast<std::size_t>(n));
  if (rank == nullptr || sorted == nullptr || band == nullptr) return -1;
  std::fill(rank.get(), rank.get() + n, -1);
  RegionPolygon** r = a.m_polygon_regions;
  // Along the band: the coordinate that orders the members; across: the one
  // that opens a band.
  auto along = [&](int i) { return byRows ? r[i]->m_Xmin : r[i]->m_Ymin; };
  auto across = [&](int i) { return byRows ? r[i]->m_Ymin : r[i]->m_Xmin; };
  auto acrossEnd = [&](int i) { return byRows ? r[i]->m_Ymax : r[i]->m_Xmax; };
  const int alongLimit = byRows ? a.m_width : a.m_height;
  const int acrossLimit = byRows ? a.m_height : a.m_width;
  int next = 0;
  while (next < n) {
    int first = -1, opener = -1;
    for (int i = 0; i < n; ++i) {
      if (rank[i] >= 0) continue;
      if (along(i) < alongLimit && (first < 0 || along(i) < along(first))) first = i;
      if (across(i) < acrossLimit && (opener < 0 || across(i) < across(opener))) opener = i;
    }
    if (opener < 0 && first < 0) {
      // Regions wholly off the image keep their order at the end.
      for (int i = 0; i < n; ++i)
        if (rank[i] < 0) rank[i] = next++;
      break;
    }
    if (opener < 0) opener = first;
    if (first == opener || first < 0) {
      rank[opener] = next++;
      continue;
    }
    int members = 0;
    for (int i = 0; i < n; ++i)
      if (rank[i] < 0 && (i == opener || across(i) < acrossEnd(opener))) band[members++] = i;
    std::stable_sort(band.get(), band.get() + members, [&](int x, int y) { return along(x) < along(y); });
    for (int k = 0; k < members; ++k) rank[band[k]] = next++;
  }
  for (int i = 0; i < n; ++i) sorted[rank[i]] = r[i];
  std::memcpy(r, sorted.get(), static_cast<std::size_t>(n) * sizeof(RegionPolygon*));
  return 0;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvOrganizeSlides() { return OrganizeByBands(*this, true); }

int ZudevoduvAnalysis::ZudevoduvOrganizeNegatives() { return OrganizeByBands(*this, false); }

namespace {

// Fits the window of candidate i and makes it the upright box of the
// window with the fit's score as photo probability.
int FitWindow(ZudevoduvAnalysis& a, int i, const layout::FilmConstants& c, int threshold) {
  RegionPolygon& r = *a.m_polygon_regions[i];
  const int xmin = r.m_Xmin, xmax = r.m_Xmax, ymin = r.m_Ymin, ymax = r.m_Ymax;
  const int w = xmax - xmin, h = ymax - ymin;
  const int L = c.L, S = c.S;
  AxisFit x, y;
  bool xLong = false, yLong = false;
  if (w > L && h > L) {
    // A hole larger than a frame both ways (a mount that lets light
    // through) says nothing of the frame's orientation: both are tried
    // inside it.
    Widen(xmin, xmax, 0, a.m_width, x.lo, x.hi);
    Widen(ymin, ymax, 0, a.m_height, y.lo, y.hi);
  } else if (w > S && h > S) {
    if (w >= h) {
      Widen(xmin, xmax, L - w, a.m_width, x.lo, x.hi);
      Widen(ymin, ymax, 0, a.m_height, y.lo, y.hi);
      xLong = true;
    } else {
      Widen(xmin, xmax, 0, a.m_width, x.lo, x.hi);
      Widen(ymin, ymax, L - h, a.m_height, y.lo, y.hi);
      yLong = true;
    }
  } else if (w > S) {
    Widen(xmin, xmax, L - w, a.m_width, x.lo, x.hi);
    Widen(ymin, ymax, S - h, a.m_height, y.lo, y.hi);
    xLong = true;
  } else if (h > S) {
    Widen(xmin, xmax, S - w, a.m_width, x.lo, x.hi);
    Widen(ymin, ymax, L - h, a.m_height, y.lo, y.hi);
    yLong = true;
  } else {
    Widen(xmin, xmax, L - w, a.m_width, x.lo, x.hi);
    Widen(ymin, ymax, L - h, a.m_height, y.lo, y.hi);
  }
  if (a.ZudevoduvDetermineXSpacingOptimum(x.lo, x.hi, xmin, xmax, ymin, ymax, threshold, S, L, xLong, x.pShort,
                                          x.pLong, x.altLo, x.altHi) != 0)
    return -1;
  if (a.ZudevoduvDetermineYSpacingOptimum(y.lo, y.hi, xmin, xmax, ymin, ymax, threshold, S, L, yLong, y.pShort,
                                          y.pLong, y.altLo, y.altHi) != 0)
    return -1;
  const double rx = x.Ratio(), ry = y.Ratio();
  const int dx = x.hi - x.lo, dy = y.hi - y.lo;
  double score = 0.0;
  if (dx >= c.M && dy >= c.M) {
    if (rx >= ry) {
      if (y.HasAlternative() && y.altHi - y.altLo >= S) y.TakeAlternative();
      score = x.pLong + y.pShort;
    } else {
      if (x.HasAlternative() && x.altHi - x.altLo >= S) x.TakeAlternative();
      score = x.pShort + y.pLong;
    }
  } else if (dx >= c.M) {
    score = x.pLong + y.pShort;
  } else if (dy >= c.M) {
    score = x.pShort + y.pLong;
  } else if (rx >= ry) {
    if (x.HasAlternative()) x.TakeAlternative();
    score = x.pLong + y.pShort;
  } else {
    if (y.HasAlternative()) y.TakeAlternative();
    score = x.pShort + y.pLong;
  }
  r.m_Photoprobability = std::max(score, 1e-6);
  if (a.ZudevoduvRectangularizePolygonRegionFromBBox(a.m_polygon_regions, i, x.lo, x.hi, y.lo, y.hi) != 0) return -1;
  r.m_Xmin = x.lo;
  r.m_Xmax = x.hi;
  r.m_Ymin = y.lo;
  r.m_Ymax = y.hi;
  return 0;
}

// A hole larger than a frame both ways whose rim is of one even gray below
// open lamp is a mount that lets light through: a second holder. Its
// window is what the mount's own gray encloses; candidate i becomes the
// box of that window. `mount` tells whether it was a mount at all, `window`
// whether its window was found (false: no enclosed opening of a sixth of a
// frame). 0, or -1 on memory.
int MountWindow(ZudevoduvAnalysis& a, int i, const layout::FilmConstants& c, bool& mount, bool& window) {
  mount = window = false;
  RegionPolygon& r = *a.m_polygon_regions[i];
  const int xmin = r.m_Xmin, xmax = r.m_Xmax, ymin = r.m_Ymin, ymax = r.m_Ymax;
  if (xmax - xmin <= c.L || ymax - ymin <= c.L) return 0;
  const int ring = std::max(2, a.ZudevoduvRoundedValue(a.m_resolution * 0.08));
  // The planes the mount's colour is read in: red, green and blue, or gray.
  const bool colour = a.m_bits_per_pixel == 24 && a.m_red && a.m_green && a.m_blue;
  const unsigned char* planes[3] = {colour ? a.m_red : a.m_gray, colour ? a.m_green : a.m_gray,
                                    colour ? a.m_blue : a.m_gray};
  std::vector<int> rim[3];
  for (int y = ymin + 1; y < ymax - 1; ++y)
    for (int x = xmin + 1; x < xmax - 1; ++x) {
      const bool inRing = x < xmin + 1 + ring || x >= xmax - 1 - ring || y < ymin + 1 + ring || y >= ymax - 1 - ring;
      if (!inRing) continue;
      const std::size_t k = static_cast<std::size_t>(y) * a.m_width + x;
      for (int p = 0; p < 3; ++p) rim[p].push_back(planes[p][k]);
    }
  if (rim[0].empty()) return 0;
  auto median = [](std::vector<int> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  int level[3], spread = 0;
  for (int p = 0; p < 3; ++p) {
    level[p] = median(rim[p]);
    std::vector<int> off(rim[p].size());
    for (std::size_t k = 0; k < rim[p].size(); ++k) off[k] = std::abs(rim[p][k] - level[p]);
    spread = std::max(spread, median(off));
  }
  if (std::min({level[0], level[1], level[2]}) >= kLampGray || spread > kEvenMount) return 0;
  mount = true;
  // The mount's colour as a holder of its own, within the hole's box.
  const std::size_t n = static_cast<std::size_t>(a.m_width) * static_cast<std::size_t>(a.m_height);
  AnalysisBuffer<unsigned char> dark = MakeAnalysisBuffer<unsigned char>(n), work = MakeAnalysisBuffer<unsigned char>(n);
  if (dark == nullptr || work == nullptr) return -1;
  std::fill(dark.get(), dark.get() + n, a.m_white_label);
  const int tolerance = std::max(10, 4 * spread + 4);
  for (int y = ymin; y < ymax; ++y)
    for (int x = xmin; x < xmax; ++x) {
      const std::size_t k = static_cast<std::size_t>(y) * a.m_width + x;
      int d = 0;
      for (int p = 0; p < 3; ++p) d = std::max(d, std::abs(planes[p][k] - level[p]));
      if (d <= tolerance) dark[k] = a.m_black_label;
    }
  std::memcpy(work.get(), dark.get(), n);
  // The list of candidates is set aside while the mount's own holes are traced.
  RegionPolygon** held = a.m_polygon_regions;
  const int count = a.m_number_of_polygon_regions;
  a.m_polygon_regions = nullptr;
  a.m_number_of_polygon_regions = 0;
  int status = layout::DarkRegionsToHoles(a, dark.get(), work.get());
  int wx0 = 0, wx1 = 0, wy0 = 0, wy1 = 0;
  if (status == 0) status = layout::TraceCandidateBoxes(a, work.get());
  if (status == 0) {
    // The window: every opening the mount's colour encloses that is more
    // than a speck, together (a picture whose parts match the mount shows as
    // several), but none in the mount's rim (where the mount blurs into the
    // holder).
    long long size = 0;
    for (int k = 0; k < a.m_number_of_polygon_regions; ++k) {
      const RegionPolygon& w = *a.m_polygon_regions[k];
      if (w.m_Sizeinpixels < 0.01 * c.A) continue;
      if (w.m_Xmin < xmin + ring || w.m_Xmax > xmax - ring || w.m_Ymin < ymin + ring || w.m_Ymax > ymax - ring)
        continue;
      if (size == 0) wx0 = w.m_Xmin, wx1 = w.m_Xmax, wy0 = w.m_Ymin, wy1 = w.m_Ymax;
      wx0 = std::min(wx0, w.m_Xmin), wx1 = std::max(wx1, w.m_Xmax);
      wy0 = std::min(wy0, w.m_Ymin), wy1 = std::max(wy1, w.m_Ymax);
      size += w.m_Sizeinpixels;
    }
    window = size >= c.minimumArea;
  }
  layout::ReleasePolygons(a);
  a.m_polygon_regions = held;
  a.m_number_of_polygon_regions = count;
  if (status != 0) return -1;
  if (!window) return 0;
  // A window is at least a frame, and a mount's window lies in its middle:
  // one seen short of a frame (its picture fading into the mount's colour
  // at an edge) is widened to the frame, as near the mount's middle as it
  // lies while it holds what was seen.
  const bool landscape = wx1 - wx0 >= wy1 - wy0;
  const int fw = landscape ? c.L : c.S, fh = landscape ? c.S : c.L;
  auto widen = [](int& lo, int& hi, int frame, int from, int to) {
    if (hi - lo >= frame) return;
    const int start = std::clamp((from + to - frame) / 2, hi - frame, lo);
    lo = std::max(from, start);
    hi = std::min(to, start + frame);
  };
  widen(wx0, wx1, fw, xmin, xmax);
  widen(wy0, wy1, fh, ymin, ymax);
  if (a.ZudevoduvRectangularizePolygonRegionFromBBox(a.m_polygon_regions, i, wx0, wx1, wy0, wy1) != 0) return -1;
  r.m_Xmin = wx0, r.m_Xmax = wx1, r.m_Ymin = wy0, r.m_Ymax = wy1;
  r.m_Photoprobability = 1.0;
  return 0;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvFindSlides() {
  if (!layout::PrepareFilmInput(*this)) return 0;
  const layout::FilmConstants c = layout::FilmConstantsFor(*this);
  if (c.L < 1 || c.S < 1 || c.M < 1) return 0;
  {
    struct ListGuard {
      ZudevoduvAnalysis& a;
      ~ListGuard() { layout::ReleasePolygons(a); }
    } guard{*this};
    // A window holding a strip of film, not one slide, gives the strip's
    // frames.
    bool strips = false;
    if (const int status = layout::FindWindowStripFrames(*this, strips); status != 0 || strips) return status;
  }
  int smoothed[256];
  int hi = 0;
  int status = layout::DarkPeak(*this, smoothed, hi);
  if (status != 0) return status;
  const int threshold = layout::SlideDarkThreshold(smoothed, hi);

  layout::FilmMaps maps;
  if (maps.Make(*this, threshold) != 0) return -1;
  if (layout::DarkRegionsToHoles(*this, maps.dark.get(), maps.work.get()) != 0) return -1;
  ZudevoduvSmearMap(maps.work.get(), m_width, m_height, 2, 2, m_black_label);
  maps.dark.reset();

  // Every exit from here on leaves no working list behind.
  struct ListGuard {
    ZudevoduvAnalysis& a;
    ~ListGuard() { layout::ReleasePolygons(a); }
  } guard{*this};
  if (layout::TraceCandidateBoxes(*this, maps.work.get()) != 0) return -1;
  maps.work.reset();
  layout::RemoveSmallCandidates(*this, c.minimumArea);
  // Mounts whose window could not be found are kept whole, and said so;
  // the windows found by a mount's colour are marked as such, known by
  // their boxes (a removal moves regions' contents between the list's
  // objects).
  std::vector<const RegionPolygon*> whole;
  std::vector<std::array<int, 4>> inMount;
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    bool mount = false, window = false;
    if (MountWindow(*this, i, c, mount, window) != 0) return -1;
    if (mount && window) {
      const RegionPolygon& r = *m_polygon_regions[i];
      inMount.push_back({r.m_Xmin, r.m_Xmax, r.m_Ymin, r.m_Ymax});
    }
    if (mount && !window) {
      RegionPolygon& r = *m_polygon_regions[i];
      r.m_Photoprobability = 1.0;
      whole.push_back(&r);
    }
    if (mount) continue;
    if (FitWindow(*this, i, c, threshold) != 0) return -1;
  }
  // The whole mounts stand aside while the windows are compared and
  // scored: they are no windows.
  if (!whole.empty()) {
    int kept = 0;
    for (int i = 0; i < m_number_of_polygon_regions; ++i)
      if (std::find(whole.begin(), whole.end(), m_polygon_regions[i]) == whole.end())
        m_polygon_regions[kept++] = m_polygon_regions[i];
    m_number_of_polygon_regions = kept;
  }
  status = layout::ResolveOverlaps(*this, c.A);
  if (status == 0) {
    layout::RemoveLowScores(*this, c.A);
    status = layout::RemoveEmptyHoles(*this);
  }
  if (!whole.empty()) {
    RegionPolygon** all = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(m_number_of_polygon_regions) + whole.size());
    if (all == nullptr) {
      for (const RegionPolygon* r : whole) AnalysisDestroy(const_cast<RegionPolygon*>(r));
      return -1;
    }
    for (int i = 0; i < m_number_of_polygon_regions; ++i) all[i] = m_polygon_regions[i];
    for (const RegionPolygon* r : whole) all[m_number_of_polygon_regions++] = const_cast<RegionPolygon*>(r);
    AnalysisFree(m_polygon_regions);
    m_polygon_regions = all;
  }
  if (status != 0) return -1;
  if (m_number_of_polygon_regions < 1) return 0;
  if (ZudevoduvOrganizeSlides() != 0) return -1;
  // The windows are photos and nothing else.
  std::vector<bool> mountWhole(static_cast<std::size_t>(m_number_of_polygon_regions), false);
  std::vector<bool> mountWindow(static_cast<std::size_t>(m_number_of_polygon_regions), false);
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    RegionPolygon& r = *m_polygon_regions[i];
    r.m_Junkprobability = r.m_Textprobability = r.m_Drawingprobability = r.m_Tableprobability = 0.0;
    mountWhole[static_cast<std::size_t>(i)] = std::find(whole.begin(), whole.end(), &r) != whole.end();
    const std::array<int, 4> box{r.m_Xmin, r.m_Xmax, r.m_Ymin, r.m_Ymax};
    mountWindow[static_cast<std::size_t>(i)] = std::find(inMount.begin(), inMount.end(), box) != inMount.end();
  }
  if (const int status = ZudevoduvSlidesNegativesPerformRegionalization(); status != 0) return status;
  for (int i = 0; i < m_number_of_full_regions && i < static_cast<int>(mountWhole.size()); ++i) {
    if (mountWhole[static_cast<std::size_t>(i)]) m_full_regions[i]->m_Cost = layout::kMountWithoutWindow;
    if (mountWindow[static_cast<std::size_t>(i)]) m_full_regions[i]->m_Cost = layout::kWindowInMount;
  }
  return 0;
}
