// A print with a white border lies on the lid as a picture inside a band of
// paper white. Where the lid is as light as paper the lid match takes the
// band for lid and the crop finds the picture alone; the band still shows
// as a strip of one gray along every side of the picture, ending where the
// print does (at a step to the lid, at the print's outline, or at the
// bed's edge), and the print is the picture with it. Where the border is
// lighter than a grey lid the lid match leaves it in the region along some
// sides or all; the region then keeps it, and grows only over what lies
// outside.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Dravik/layout/LidBackground.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"

namespace {

// Luminance from which paper counts as white (after the analysis tone map).
constexpr int kPaperWhite = 230;
// Levels within which the band's lines are alike, and by which the band
// must stand above the lid and the line after it differ from the band.
constexpr double kAlike = 3.0;
constexpr double kStep = 3.0;
// The widest border looked for, in inches; the band's first line may lie
// this many pixels out, where the picture's edge blurs into it.
constexpr double kWidestBorder = 0.35;
constexpr int kEdgeBlur = 2;
// The widest outline, in lines, that ends a border as light as the lid.
constexpr int kOutline = 3;

struct Point {
  double x, y;
};

// One side of a rectangle: its middle, the unit vectors along it and
// outwards, and its half length.
struct Side {
  Point middle, along, out;
  double half;
};

// The mean gray of the line parallel to `side` at distance d outside it,
// over the middle 80 percent of its length; false when the line leaves the
// image.
bool LineMean(const ZudevoduvAnalysis& a, const Side& side, int d, double& mean) {
  const double reach = 0.8 * side.half;
  double sum = 0.0;
  int n = 0;
  for (double k = -reach; k <= reach; k += 1.0) {
    const double x = side.middle.x + side.out.x * (d - 0.5) + side.along.x * k;
    const double y = side.middle.y + side.out.y * (d - 0.5) + side.along.y * k;
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    if (ix < 0 || iy < 0 || ix >= a.m_width || iy >= a.m_height) return false;
    sum += a.m_gray[static_cast<std::size_t>(iy) * a.m_width + ix];
    ++n;
  }
  if (n == 0) return false;
  mean = sum / n;
  return true;
}

// The mean grays of up to `count` lines parallel to `side`, from distance
// `first` on, one step further out (`step` 1) or in (`step` -1) each time,
// ending where a line leaves the image.
std::vector<double> LinesFrom(const ZudevoduvAnalysis& a, const Side& side, int first, int step, int count) {
  std::vector<double> line;
  for (int k = 0, d = first; k < count; ++k, d += step) {
    double m = 0.0;
    if (!LineMean(a, side, d, m)) break;
    line.push_back(m);
  }
  return line;
}

// A band of alike lines of paper white: its first and last line and gray.
struct Band {
  int start = 0, end = 0;
  double gray = 0.0;
};

// The band at the head of `line`, past the picture's blurred edge (lines
// still below paper white or still rising to the band's gray); false when
// the head is no paper white.
bool HeadBand(const std::vector<double>& line, Band& band) {
  const int lines = static_cast<int>(line.size());
  int start = 0;
  while (start < kEdgeBlur && start + 1 < lines &&
         (line[start] < kPaperWhite || line[start + 1] > line[start] + kAlike))
    ++start;
  if (start >= lines || line[start] < kPaperWhite) return false;
  int end = start;
  double sum = line[start];
  while (end + 1 < lines && std::fabs(line[end + 1] - line[start]) <= kAlike) sum += line[++end];
  band = {start, end, sum / (end - start + 1)};
  return true;
}

// The border along one side: its width in pixels, 0 when the band runs on
// to the bed's edge (the image's edge, or a strip darker than the lid that
// reaches it), or -1 when there is no band of paper white there that ends
// where the print does. The print ends at a step from the band to the lid
// when the band is lighter than the lid; a band as light as the lid ends
// at the print's outline, a line or two darker than both with the lid
// beyond.
int BorderWidth(const ZudevoduvAnalysis& a, const Side& side, int widest, int lid) {
  const std::vector<double> line = LinesFrom(a, side, 1, 1, widest + 3);
  const int lines = static_cast<int>(line.size());
  if (lines == 0) return 0;  // the side lies on the image's edge
  Band b;
  if (!HeadBand(line, b)) return -1;
  const int end = b.end;
  if (lines < widest + 3) {  // the image's edge lies within reach
    bool edgeStrip = true;
    for (int d = end + 1; d < lines; ++d) edgeStrip = edgeStrip && line[d] < lid - kStep;
    if (edgeStrip) return 0;
  }
  if (end + 1 >= lines || end + 1 > widest || end - b.start < 1) return -1;
  if (b.gray >= lid + kStep) return std::fabs(line[end + 1] - b.gray) > kStep ? end + 1 : -1;
  // The outline's first and last lines may mix it with the band and with
  // the lid: a line darker than both comes within the outline's reach past
  // the band, and the lid one line past the outline's reach at the latest.
  int last = -1;
  for (int d = end + 1; d < lines && d <= end + kOutline; ++d)
    if (line[d] < std::min<double>(b.gray, lid) - kStep) last = d;
  if (last < 0) return -1;
  for (int d = last + 1; d < lines && d <= end + kOutline + 1; ++d)
    if (std::fabs(line[d] - lid) <= kAlike) return end + 1;
  return -1;
}

// The border inside one side: the width in pixels of a band of paper white,
// lighter than the lid, that runs along the side just within it (past a
// line or two of the print's blurred edge) and ends at a step to the
// picture, or -1 when there is none.
int InnerBorderWidth(const ZudevoduvAnalysis& a, const Side& side, int widest, int lid) {
  std::vector<double> line = LinesFrom(a, side, 0, -1, widest + 3);
  // The outline may run a line or two outside the print: lines of the lid,
  // or of the print's edge and its shadow darker than the lid, come first
  // then.
  int lidLines = 0;
  while (lidLines < kEdgeBlur && lidLines < static_cast<int>(line.size()) && line[lidLines] <= lid + kAlike)
    ++lidLines;
  line.erase(line.begin(), line.begin() + lidLines);
  const int lines = static_cast<int>(line.size());
  Band b;
  if (!HeadBand(line, b)) return -1;
  const int end = b.end;
  if (end + 1 >= lines || end + 1 > widest || end - b.start < 1 || b.gray < lid + kStep) return -1;
  return std::fabs(line[end + 1] - b.gray) > kStep ? end + 1 : -1;
}

// The lid's gray beside one side: on a shaded lid the gray of the line
// beyond the widest border, where that is one of the lid's grays; the
// lid's gray of the edge bands otherwise.
int LidBeside(const ZudevoduvAnalysis& a, const Side& side, int widest, int lid, const layout::LidGrays& grays) {
  if (!grays.measured || !grays.Shaded()) return lid;
  double m = 0.0;
  if (!LineMean(a, side, widest + 3, m)) return lid;
  return m >= grays.darkest - kAlike && m <= grays.lightest + kAlike ? static_cast<int>(m + 0.5) : lid;
}

}  // namespace

int ZudevoduvAnalysis::GrowPhotosOverWhiteBorders() {
  if (m_gray == nullptr || m_full_regions == nullptr || m_width < 1 || m_height < 1 || m_resolution < 1) return 0;
  if (m_edge_histogram == nullptr) return 0;
  int bandsLid = 0;
  for (int v = 1; v < 256; ++v)
    if (m_edge_histogram[v] > m_edge_histogram[bandsLid]) bandsLid = v;
  const layout::LidGrays grays = layout::MeasureLidGrays(*this, m_edge_histogram);
  const int widest = static_cast<int>(kWidestBorder * m_resolution + 0.5);
  const int slack = std::max(2, static_cast<int>(0.03 * m_resolution + 0.5));
  for (int k = 0; k < m_number_of_full_regions; ++k) {
    RegionFull& r = *m_full_regions[k];
    if (r.m_Hiddenflag || r.m_Nvertices != 5 || r.m_Xvertices == nullptr || r.m_Yvertices == nullptr) continue;
    const Point c0{static_cast<double>(r.m_Xvertices[0]), static_cast<double>(r.m_Yvertices[0])};
    const Point c1{static_cast<double>(r.m_Xvertices[1]), static_cast<double>(r.m_Yvertices[1])};
    const Point c2{static_cast<double>(r.m_Xvertices[2]), static_cast<double>(r.m_Yvertices[2])};
    const double la = std::hypot(c1.x - c0.x, c1.y - c0.y), lb = std::hypot(c2.x - c1.x, c2.y - c1.y);
    if (la < 2 * widest || lb < 2 * widest) continue;
    const Point p{(c1.x - c0.x) / la, (c1.y - c0.y) / la}, q{(c2.x - c1.x) / lb, (c2.y - c1.y) / lb};
    const Point centre{(c0.x + c2.x) / 2, (c0.y + c2.y) / 2};
    // The sides across p (at ±la / 2) and across q (at ±lb / 2).
    Side sides[4];
    const Point dirs[4] = {p, {-p.x, -p.y}, q, {-q.x, -q.y}};
    for (int s = 0; s < 4; ++s) {
      const double half = s < 2 ? la / 2 : lb / 2, length = s < 2 ? lb / 2 : la / 2;
      const Point along = s < 2 ? q : p;
      sides[s] = {{centre.x + dirs[s].x * half, centre.y + dirs[s].y * half}, along, dirs[s], length};
    }
    // Each side's border is judged against the lid beside it.
    int lids[4];
    for (int s = 0; s < 4; ++s) lids[s] = LidBeside(*this, sides[s], widest, bandsLid, grays);
    int widths[4];
    bool framed = true;
    int measured = 0, low = widest, high = 0;
    for (int s = 0; s < 4 && framed; ++s) {
      widths[s] = BorderWidth(*this, sides[s], widest, lids[s]);
      if (widths[s] < 0) framed = false;
      if (widths[s] > 0) ++measured, low = std::min(low, widths[s]), high = std::max(high, widths[s]);
    }
    double grow[4];
    // A border runs the same width round the print; two sides at least
    // show where it ends.
    if (framed && measured >= 2 && high - low <= slack) {
      for (int s = 0; s < 4; ++s) grow[s] = widths[s] > 0 ? widths[s] : high;
    } else {
      // A border lighter than the lid is no lid: the lid match leaves the
      // band in the region along some sides or all, and the band runs on
      // outside it along the others. The border is then the band inside
      // a side and the band outside it together, one width round the print.
      int inner[4];
      framed = true;
      measured = 0, low = widest, high = 0;
      for (int s = 0; s < 4 && framed; ++s) {
        const int in = InnerBorderWidth(*this, sides[s], widest, lids[s]);
        widths[s] = BorderWidth(*this, sides[s], widest, lids[s]);
        inner[s] = std::max(in, 0);
        if (in < 0 && widths[s] < 0) framed = false;
        if (widths[s] != 0) {
          const int whole = inner[s] + std::max(widths[s], 0);
          ++measured, low = std::min(low, whole), high = std::max(high, whole);
        }
      }
      if (!framed || measured < 2 || high - low > slack) continue;
      bool grows = false;
      for (int s = 0; s < 4; ++s) {
        // A band running on to the bed's edge grows the side to the rest of
        // the border's width, but not past the image's edge.
        int room = 0;
        double m = 0.0;
        while (room < widest && LineMean(*this, sides[s], room + 1, m)) ++room;
        grow[s] = widths[s] > 0 ? widths[s] : widths[s] == 0 ? std::min(std::max(high - inner[s], 0), room) : 0;
        grows = grows || grow[s] > 0;
      }
      // The region holds the whole print: its outline stays, and the snap,
      // which would find the picture's edge inside the border, is left out.
      if (!grows) {
        r.m_Bordered = true;
        continue;
      }
    }
    const double a0 = -(la / 2 + grow[1]), a1 = la / 2 + grow[0];
    const double b0 = -(lb / 2 + grow[3]), b1 = lb / 2 + grow[2];
    const double us[4] = {a0, a0, a1, a1}, vs[4] = {b0, b1, b1, b0};
    int xs[5], ys[5];
    bool inside = true;
    for (int i = 0; i < 4; ++i) {
      const double x = centre.x + p.x * us[i] + q.x * vs[i], y = centre.y + p.y * us[i] + q.y * vs[i];
      xs[i] = std::clamp(ZudevoduvRoundedValue(x), 0, m_width);
      ys[i] = std::clamp(ZudevoduvRoundedValue(y), 0, m_height);
      inside = inside && x > -1.0 && y > -1.0 && x < m_width + 1.0 && y < m_height + 1.0;
    }
    if (!inside) continue;
    xs[4] = xs[0];
    ys[4] = ys[0];
    if ((m_status = ZudevoduvRenewRegionBoundaries(k, 5, xs, ys, r.m_Cost)) < 0) return m_status;
    r.m_Bordered = true;
    if (FinishPhotoRegion(k) == -1) return -1;
  }
  return 0;
}
