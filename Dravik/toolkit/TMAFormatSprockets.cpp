/*
 * Recognises film strips by their two rows of bright sprocket holes. It works on a plane holding
 * the darkest channel of each pixel: a brightness level is derived from the plane, connected
 * bright blobs of a hole's size become holes, neighbouring holes are chained into rows, and
 * parallel rows at the right distance are paired into strips. Limits are set in millimetres and
 * scaled by the resolution. ShowsSprocketRows builds the plane from an RGB image and only asks
 * whether any strip was found.
 */
#include "Dravik/toolkit/TMAFormatSprockets.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxTurn = 4.0 * kPi / 180.0;  // a row turned further from an axis is no row
constexpr int kMinHolesInRow = 5;

struct Hole {
  double x, y;
  bool upright;  // longer down y than along x (a hole of a strip down y)
};

// A row's line and extent are valid only after FitRow, which has to run again whenever holes are
// added.
struct Row {
  bool alongX;
  std::vector<int> holes;
  double skew = 0.0;     // as SprocketStrip::skew
  double offset = 0.0;   // across position of the row's line at along position 0 (x for rows down y)
  double lo = 0.0, hi = 0.0;  // along extent of its holes (y for rows down y)
};

// Across and along coordinates of a point for a row direction: for strips
// down y the along coordinate is y, for strips along x it is x.
double Along(const Hole& h, bool alongX) { return alongX ? h.x : h.y; }
double Across(const Hole& h, bool alongX) { return alongX ? h.y : h.x; }

// Union-find over hole indices.
int Root(std::vector<int>& parent, int i) {
  while (parent[static_cast<std::size_t>(i)] != i) {
    // Each visited entry is linked to its grandparent, so later searches get shorter; even a
    // lookup changes the table.
    parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
    i = parent[static_cast<std::size_t>(i)];
  }
  return i;
}

// Least-squares line across = offset + slope × along through the row's holes.
void FitRow(Row& r, const std::vector<Hole>& holes) {
  // Sums for the closed-form fit. Holes at along 0, 10, 20 and across 5, 6, 7 give d = 3 · 500 −
  // 30² = 600, slope (3 · 200 − 30 · 18) / 600 = 0.1 and offset (18 − 3) / 3 = 5.
  double n = 0, sa = 0, sc = 0, saa = 0, sac = 0;
  r.lo = 1e300;
  r.hi = -1e300;
  for (int i : r.holes) {
    const Hole& h = holes[static_cast<std::size_t>(i)];
    const double a = Along(h, r.alongX), c = Across(h, r.alongX);
    n += 1;
    sa += a;
    sc += c;
    saa += a * a;
    sac += a * c;
    r.lo = std::min(r.lo, a);
    r.hi = std::max(r.hi, a);
  }
  const double d = n * saa - sa * sa;
  // If all holes share one along position, d is about 0 and no slope can be found; the line is
  // then taken as parallel to the axis.
  const double slope = d > 1e-9 ? (n * sac - sa * sc) / d : 0.0;
  r.offset = (sc - slope * sa) / n;
  // Down y the across coordinate x falls by sin(skew) for each unit along;
  // along x the across coordinate y rises by sin(skew).
  r.skew = r.alongX ? std::atan(slope) : -std::atan(slope);
}

// Turns the skew back into a slope with the same sign rule as FitRow; the two have to change
// together.
double AcrossAt(const Row& r, double along) {
  const double slope = r.alongX ? std::tan(r.skew) : -std::tan(r.skew);
  return r.offset + slope * along;
}

}  // namespace

// mm is pixels per millimetre and has to be initialised before the sizes that use it, which
// depends on its place in the class declaration. At 254 dpi it is 10, so the pitch is 47.5 pixels,
// a hole 28 by 19.8, and the rows lie 290 apart.
SprocketGeometry::SprocketGeometry(int resolution)
    : mm(resolution / 25.4),
      pitch(4.75 * mm),
      holeAlong(2.8 * mm),
      holeAcross(1.98 * mm),
      rowSpan(29.0 * mm) {}

int SprocketLampLevel(const unsigned char* darkest, int width, int height, int resolution) {
  const SprocketGeometry g(resolution);
  long long counts[256] = {0};
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < n; ++i) ++counts[darkest[i]];
  // Walks down from 255 until as many pixels as four holes cover are at or above the level, so a
  // few glaring pixels do not set it.
  const double few = 4.0 * g.holeAlong * g.holeAcross;
  long long above = 0;
  int level = 255;
  for (; level > 0; --level) {
    above += counts[level];
    if (above >= few) break;
  }
  // The margin of 20 admits slightly darker holes, and the floor keeps a dark image from turning
  // its film into lamp: level 250 gives 230, level 170 gives 160.
  return std::max(level - 20, 160);
}

std::vector<SprocketStrip> FindSprocketStrips(const unsigned char* darkest, int width, int height, int resolution) {
  std::vector<SprocketStrip> strips;
  if (darkest == nullptr || width < 1 || height < 1 || resolution < 1) return strips;
  const SprocketGeometry g(resolution);
  // Holes less than 2.5 pixels across cannot be judged by shape; the search therefore needs about
  // 33 dpi or more.
  if (g.holeAcross < 2.5) return strips;
  const int lamp = SprocketLampLevel(darkest, width, height, resolution);

  // The lamp's blobs of a hole's size and shape.
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<int> stack;
  std::vector<Hole> holes;
  const double area = g.holeAlong * g.holeAcross;
  const int maxCount = static_cast<int>(2.6 * area) + 1;
  for (std::size_t start = 0; start < n; ++start) {
    if (seen[start] || darkest[start] < lamp) continue;
    seen[start] = 1;
    // An explicit stack replaces recursion, because a large bright area would nest far too deep.
    stack.assign(1, static_cast<int>(start));
    long long count = 0;
    double sx = 0, sy = 0;
    int x0 = width, x1 = -1, y0 = height, y1 = -1;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      const int x = p % width, y = p / width;
      ++count;
      sx += x;
      sy += y;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
      // Only side neighbours connect; blobs touching at a corner stay separate.
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& q : next) {
        if (q[0] < 0 || q[0] >= width || q[1] < 0 || q[1] >= height) continue;
        const std::size_t k = static_cast<std::size_t>(q[1]) * width + q[0];
        if (seen[k] || darkest[k] < lamp) continue;
        // Marked when pushed, not when popped, so a pixel enters the stack only once.
        seen[k] = 1;
        stack.push_back(static_cast<int>(k));
      }
    }
    // Tested after the fill has finished: a large bright area has to be marked completely, or its
    // remaining pixels would start new blobs that might pass as holes.
    if (count > maxCount || count < 0.3 * area) continue;
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    const int longer = std::max(bw, bh), shorter = std::min(bw, bh);
    // At 254 dpi the longer side has to lie within 15.4 to 43 pixels and the shorter within about
    // 8.9 to 34.7.
    if (longer < 0.55 * g.holeAlong || longer > 1.5 * g.holeAlong + 1) continue;
    if (shorter < 0.45 * g.holeAcross || shorter > 1.7 * g.holeAcross + 1) continue;
    // A blob filling less than half of its bounding box, such as a slanting scratch or a thin
    // ring, is no hole.
    if (count < 0.5 * bw * bh) continue;
    holes.push_back({sx / count, sy / count, bh >= bw});
  }
  // A strip needs two rows of five, so fewer than ten holes cannot form one.
  if (holes.size() < 2 * kMinHolesInRow) return strips;

  // Neighbours one pitch apart in a line turned little from an axis join a
  // row (a grid of cells a pitch wide finds them).
  const double cell = 1.3 * g.pitch;
  // A cell is 1.3 pitches wide and the longest accepted step is 1.25, so every partner of a hole
  // lies in its own cell or one of the eight around it.
  const int gw = static_cast<int>(width / cell) + 1, gh = static_cast<int>(height / cell) + 1;
  std::vector<std::vector<int>> grid(static_cast<std::size_t>(gw) * gh);
  for (std::size_t i = 0; i < holes.size(); ++i)
    grid[static_cast<std::size_t>(static_cast<int>(holes[i].y / cell)) * gw + static_cast<int>(holes[i].x / cell)]
        .push_back(static_cast<int>(i));
  std::vector<Row> rows;
  for (bool alongX : {false, true}) {
    // Each direction starts with its own grouping, so a hole may belong to a row along x and to
    // another down y.
    std::vector<int> parent(holes.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < holes.size(); ++i) {
      const int cx = static_cast<int>(holes[i].x / cell), cy = static_cast<int>(holes[i].y / cell);
      for (int gy = std::max(cy - 1, 0); gy <= std::min(cy + 1, gh - 1); ++gy)
        for (int gx = std::max(cx - 1, 0); gx <= std::min(cx + 1, gw - 1); ++gx)
          for (int j : grid[static_cast<std::size_t>(gy) * gw + gx]) {
            // Looks at each pair once, from its lower index.
            if (j <= static_cast<int>(i)) continue;
            const double dx = holes[static_cast<std::size_t>(j)].x - holes[i].x;
            const double dy = holes[static_cast<std::size_t>(j)].y - holes[i].y;
            const double d = std::hypot(dx, dy);
            // A missing hole leaves a gap of two pitches, which is refused here; the pieces are
            // joined further down.
            if (d < 0.8 * g.pitch || d > 1.25 * g.pitch) continue;
            const double along = alongX ? std::fabs(dx) : std::fabs(dy);
            const double across = alongX ? std::fabs(dy) : std::fabs(dx);
            // Limits the sideways step to 4 degrees: over a pitch of 47.5 pixels that is about 3.3
            // pixels.
            if (std::atan2(across, along) > kMaxTurn) continue;
            parent[static_cast<std::size_t>(Root(parent, j))] = Root(parent, static_cast<int>(i));
          }
    }
    std::vector<std::vector<int>> members(holes.size());
    for (std::size_t i = 0; i < holes.size(); ++i)
      members[static_cast<std::size_t>(Root(parent, static_cast<int>(i)))].push_back(static_cast<int>(i));
    std::vector<Row> found;
    for (std::vector<int>& m : members) {
      if (m.size() < 2) continue;
      Row r;
      r.alongX = alongX;
      r.holes = std::move(m);
      FitRow(r, holes);
      found.push_back(std::move(r));
    }
    // Pieces of one row broken where a hole was lost (dust, a frame's edge)
    // lie on one line: they are joined.
    for (std::size_t i = 0; i < found.size(); ++i)
      for (std::size_t j = i + 1; j < found.size();) {
        const Row& a = found[i];
        const Row& b = found[j];
        const double mid = (b.lo + b.hi) / 2;
        // Both lines are compared at the middle of the second piece. A piece of two holes has too
        // uncertain a slope, so the skews are compared only when both have three or more.
        if (std::fabs(AcrossAt(a, mid) - AcrossAt(b, mid)) < g.holeAcross * 0.6 &&
            (a.holes.size() < 3 || b.holes.size() < 3 || std::fabs(a.skew - b.skew) < kMaxTurn / 2)) {
          found[i].holes.insert(found[i].holes.end(), b.holes.begin(), b.holes.end());
          FitRow(found[i], holes);
          found.erase(found.begin() + static_cast<std::ptrdiff_t>(j));
          // The joined row has a new line, which may now fit pieces refused before, so the
          // comparison starts again behind it.
          j = i + 1;
        } else {
          ++j;
        }
      }
    // The minimum is applied after joining, so pieces of three and two holes together make a valid
    // row.
    for (Row& r : found)
      if (static_cast<int>(r.holes.size()) >= kMinHolesInRow && std::fabs(r.skew) <= kMaxTurn) rows.push_back(r);
  }

  // Two rows of one strip: parallel, a row span apart, along the same stretch.
  std::vector<bool> used(rows.size(), false);
  // Each round takes the free pair whose distance comes closest to the expected row span, so a
  // good match is not lost to a worse one met earlier. A round uses up two rows, so the loop ends.
  for (;;) {
    double best = 0.1;
    std::size_t bi = 0, bj = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (std::size_t j = i + 1; j < rows.size(); ++j) {
        if (used[i] || used[j] || rows[i].alongX != rows[j].alongX) continue;
        if (std::fabs(rows[i].skew - rows[j].skew) > 1.2 * kPi / 180.0) continue;
        const double lo = std::max(rows[i].lo, rows[j].lo), hi = std::min(rows[i].hi, rows[j].hi);
        const double shorter = std::min(rows[i].hi - rows[i].lo, rows[j].hi - rows[j].lo);
        // The shared stretch has to cover at least half of the shorter row, so rows lying one
        // after the other do not pair.
        if (hi - lo < 0.5 * shorter) continue;
        const double mid = (lo + hi) / 2;
        // The cosine turns the distance along the image axis into the distance at right angles to
        // the rows.
        const double span = std::fabs(AcrossAt(rows[i], mid) - AcrossAt(rows[j], mid)) * std::cos(rows[i].skew);
        // With an expected span of 290 pixels, 300 is off by 0.034 and accepted, while 330 is off
        // by 0.138 and refused.
        const double off = std::fabs(span / g.rowSpan - 1.0);
        if (off < best) {
          best = off;
          bi = i;
          bj = j;
        }
      }
    if (best >= 0.1) break;
    used[bi] = used[bj] = true;
    const Row& a = rows[bi];
    const Row& b = rows[bj];
    const std::size_t na = a.holes.size(), nb = b.holes.size();
    SprocketStrip s;
    s.alongX = a.alongX;
    // Weighted by hole count, since a longer row fixes the angle better: 8 holes at 1° and 12 at
    // 2° give 1.6°.
    s.skew = (a.skew * na + b.skew * nb) / static_cast<double>(na + nb);
    s.holes = static_cast<int>(na + nb);
    // The centre lies midway along the joint stretch of both rows and halfway between their lines.
    const double lo = std::min(a.lo, b.lo), hi = std::max(a.hi, b.hi), mid = (lo + hi) / 2;
    const double across = (AcrossAt(a, mid) + AcrossAt(b, mid)) / 2;
    if (s.alongX) {
      s.cx = mid, s.cy = across;
      s.ax = std::cos(s.skew), s.ay = std::sin(s.skew);
      s.nx = -std::sin(s.skew), s.ny = std::cos(s.skew);
    } else {
      // Down y the x coordinate falls as the skew grows, as in FitRow, hence the minus sign in the
      // axis. Both vectors have length 1 and stand at right angles.
      s.cx = across, s.cy = mid;
      s.ax = -std::sin(s.skew), s.ay = std::cos(s.skew);
      s.nx = std::cos(s.skew), s.ny = std::sin(s.skew);
    }
    // The stretch of the holes, measured along the turned axis.
    s.from = (lo - mid) / std::cos(s.skew);
    s.to = (hi - mid) / std::cos(s.skew);
    s.halfSpan = std::fabs(AcrossAt(a, mid) - AcrossAt(b, mid)) * std::cos(s.skew) / 2;
    strips.push_back(s);
  }
  return strips;
}

bool ShowsSprocketRows(const unsigned char* rgb, int width, int height, int stride, int resolution) {
  if (rgb == nullptr || width < 1 || height < 1 || stride < 3 * width) return false;
  std::vector<unsigned char> darkest(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const unsigned char* p = rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    // Taking the lowest channel keeps coloured light out: 250, 240, 90 becomes 90, below the
    // lowest possible lamp level of 160. The plane is packed without the stride's padding, as the
    // search expects.
    for (int x = 0; x < width; ++x, p += 3)
      darkest[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x] = std::min({p[0], p[1], p[2]});
  }
  return !FindSprocketStrips(darkest.data(), width, height, resolution).empty();
}
