// The image finder's transparency path: which template lies in the
// adapter, the frames its finder gives, the layout analysis' slide and
// negative finders for layouts not recognised, and the film-base colour
// between stacked negative frames and beside each frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/finder/AutoFind.h"
#include "Dravik/finder/StripTemplate.h"
#include "Dravik/layout/FilmFinding.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/DebugImage.h"
#include "Dravik/toolkit/ExclusionAreas.h"
#include "Dravik/toolkit/RectsInTmaTemplate.h"
#include "Dravik/toolkit/SlidesInTemplate.h"
#include "Dravik/toolkit/TMAFormat.h"
#include "Dravik/toolkit/TMAFormatSprockets.h"
#include "Dravik/toolkit/Tonemap.h"

namespace S = AnalysisSlot;

namespace {

// The least rise from outside to inside a window side that tells an edge.
constexpr int kWindowEdgeRise = 20;

// Moves each side of upright window r onto the line where the image's gray
// crosses half way from the mount or holder just outside it to the picture
// just inside, within `reach` pixels of where it was; a side whose inside
// is not clearly brighter than its outside stays.
tagRECT HalfContrastWindow(const unsigned char* rgb, int width, int height, tagRECT r, int reach) {
  auto gray = [&](int x, int y) {
    const unsigned char* p = rgb + (static_cast<std::size_t>(y) * width + x) * 3;
    return (p[0] + p[1] + p[2]) / 3;
  };
  // The mean gray of line k across the side (columns for a left or right
  // side, rows for a top or bottom one), over the middle of the window.
  auto line = [&](bool column, int k) {
    const int from = column ? r.top : r.left, to = column ? r.bottom : r.right;
    const int a = from + (to - from) / 10, b = to - (to - from) / 10;
    long long sum = 0;
    int n = 0;
    for (int j = a; j < b; ++j) {
      const int x = column ? k : j, y = column ? j : k;
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      sum += gray(x, y), ++n;
    }
    return n > 0 ? static_cast<double>(sum) / n : -1.0;
  };
  // The median line (or the darkest) of lines from ... to.
  auto level = [&](bool column, int from, int to, bool darkest) {
    if (from > to) std::swap(from, to);
    std::vector<double> v;
    for (int k = from; k <= to; ++k)
      if (const double g = line(column, k); g >= 0) v.push_back(g);
    if (v.empty()) return -1.0;
    if (darkest) return *std::min_element(v.begin(), v.end());
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  // side: the first line inside (a left or top side, step +1) or the last
  // line inside (a right or bottom side, step -1).
  auto side = [&](bool column, int edge, int step) {
    // Outside, the mount or holder is the darkest line within reach (the
    // window may reach some way past the fitted side); inside, the
    // picture's middle line.
    const double outside = level(column, edge - step * reach, edge - step * 2, true);
    const double inside = level(column, edge + step * 2, edge + step * reach, false);
    if (outside < 0 || inside < 0 || inside - outside < kWindowEdgeRise) return edge;
    // The crossing nearest where the side was: outward while the line
    // beyond is still at half or above, else inward to the first that is.
    const double half = (inside + outside) / 2;
    int k = edge;
    if (line(column, k) >= half) {
      while (std::abs(k - step - edge) <= reach && line(column, k - step) >= half) k -= step;
    } else {
      while (std::abs(k + step - edge) <= reach && line(column, k) < half) k += step;
    }
    return k;
  };
  tagRECT out = r;
  out.left = side(true, r.left, 1);
  out.right = side(true, r.right - 1, -1) + 1;
  out.top = side(false, r.top, 1);
  out.bottom = side(false, r.bottom - 1, -1) + 1;
  if (out.right - out.left < (r.right - r.left) / 2 || out.bottom - out.top < (r.bottom - r.top) / 2) return r;
  return out;
}

// One found frame in analysis pixels: its centre and its own sides (the
// sides of the frame itself, not of its upright bounds when it is turned).
struct OwnFrame {
  double cx, cy, width, height;
};

// Region r (inclusive bounds in scan pixels) in the analysis image.
OwnFrame FrameOf(const RegionTypedef& r, double scale) {
  const double w = (r.right + 1.0 - r.left) * scale, h = (r.bottom + 1.0 - r.top) * scale;
  OwnFrame f{(r.left + r.right + 1.0) / 2 * scale, (r.top + r.bottom + 1.0) / 2 * scale, w, h};
  // Upright bounds w x h of a frame turned by a: w = W cos a + H sin a and
  // h = W sin a + H cos a.
  const double a = std::abs(r.skew) * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  if (a > 0 && c * c - s * s > 0.5) {
    f.width = std::max(0.0, (w * c - h * s) / (c * c - s * s));
    f.height = std::max(0.0, (h * c - w * s) / (c * c - s * s));
  }
  return f;
}

// The film base in the bare film between frames a and b of one strip, in
// the 24-bit image: of the lines across the gap (its middle half, where
// neither the rebates nor the holes are), the brightest one's mean red,
// green and blue. A line that blends with a frame at a blurred edge only
// adds the frame's density, and dust only darkens, so the brightest line is
// the base. False when the frames leave no whole line between them.
bool GapBase(const unsigned char* image, int width, int height, const OwnFrame& a, const OwnFrame& b, bool alongY,
             double base[3]) {
  const double dx = b.cx - a.cx, dy = b.cy - a.cy, distance = std::hypot(dx, dy);
  if (distance <= 0) return false;
  const double ux = dx / distance, uy = dy / distance;
  const double from = (alongY ? a.height : a.width) / 2, to = distance - (alongY ? b.height : b.width) / 2;
  const double half = std::min(alongY ? a.width : a.height, alongY ? b.width : b.height) / 4;
  const int across = static_cast<int>(half);
  double best = -1;
  for (double t = from + 0.5; t + 0.5 <= to; t += 1.0) {
    long long sum[3] = {0, 0, 0};
    int n = 0;
    for (int k = -across; k <= across; ++k) {
      const int x = static_cast<int>(std::floor(a.cx + ux * t - uy * k));
      const int y = static_cast<int>(std::floor(a.cy + uy * t + ux * k));
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      const unsigned char* p = image + (static_cast<std::size_t>(y) * width + x) * 3;
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++n;
    }
    if (n == 0 || n < across) continue;
    const double line = static_cast<double>(sum[0] + sum[1] + sum[2]) / n;
    if (line <= best) continue;
    best = line;
    for (int c = 0; c < 3; ++c) base[c] = static_cast<double>(sum[c]) / n;
  }
  return best >= 0;
}

}  // namespace

void CAutoFind::FindXPAImages() {
  const std::size_t bytes = static_cast<std::size_t>(m_width) * m_height * 3;
  AnalysisBuffer<unsigned char> copy = MakeAnalysisBuffer<unsigned char>(bytes);
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy.get(), m_image.get(), bytes);
  unsigned char* image = m_image.get();

  CTonemap tonemap;
  tonemap.MakeCurrentTonemap();
  tonemap.ApplyTonemap(image, m_height);

  {
    CTMAFormat format(image, m_width, m_height, m_width * 3);
    m_templateType = format.templateType();
  }
  CoPutValue(S::pageAnalysisResult, m_templateType);
  WriteLogFmt("    XPA Template type %ld", static_cast<long>(m_templateType));

  CFillArea fill(image, m_width, m_height, m_width * 3);
  fill.FromConfig();

  const bool negatives = CoGetValue(S::photoNegative) != 0;
  if (!negatives) {
    const auto* general = reinterpret_cast<const sGeneralDescr*>(CoGetPtr(S::configObject));
    const bool given = general != nullptr && general->given != 0;
    double gamma = 1.0;
    if (m_templateType == 1 || m_templateType == 4)
      gamma = given ? general->gamma : 1.4;
    else if (m_templateType == 2 || m_templateType == 5)
      gamma = given ? general->gamma : 1.0;
    if (gamma > 1.0) {
      CTonemap boost;
      boost.MakeManualTonemap(gamma, m_width);
      boost.ApplyTonemap(image, m_height);
      WriteLogFmt("\tGammaBoost  %f", gamma);
    }
  }
  if (CoGetValue(S::logStyle) == 2) WriteDebugImage("_QuobelAutofind.bmp", image, m_width, m_height, m_resolution, 24);

  auto addTemplateRects = [&](const std::vector<tagRECT>& rects, const std::vector<double>& skews = {}) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
      AddRegion(rects[i], i < skews.size() ? skews[i] : 0.0, kRegionWholeBed);
      CreateBlankWPolygon();
    }
  };
  int layoutResult = 0;
  enum class Layout { kSlides, kNegatives, kPositiveStrips };
  auto layoutFinder = [&](Layout finder, const char* line) {
    if (!LayoutInternalize(nullptr)) return;
    WriteLog(line);
    switch (finder) {
      case Layout::kSlides:
        layoutResult = m_calls.findSlides(*m_analysis);
        break;
      case Layout::kNegatives:
        layoutResult = m_calls.findNegatives(*m_analysis);
        break;
      case Layout::kPositiveStrips:
        layoutResult = m_calls.findPositiveStrips(*m_analysis);
        break;
    }
  };
  auto mountedPath = [&] {
    layoutFinder(Layout::kSlides, negatives ? "\tMounted Negatives  >> ZudevoduvFindSlides "
                                            : "\tMounted Positives >> ZudevoduvFindSlides ");
  };
  auto unknownPath = [&] {
    if (negatives)
      layoutFinder(Layout::kNegatives, "\tNegative UnknownFormat  >>  ZudevoduvFindNegatives");
    else
      layoutFinder(Layout::kSlides, "\tPositive UnknownFormat  >>  ZudevoduvFindSlides");
    m_resultLogFlag = 1;
  };
  // Film strips that no slot gave (lying on the glass, or askew in the
  // holder) are still strips: positive film whose sprocket holes show goes
  // to the strip finder over the whole image, not to the slide finder.
  auto stripsPath = [&] {
    if (negatives || !ShowsSprocketRows(image, m_width, m_height, m_width * 3, m_resolution)) return unknownPath();
    layoutFinder(Layout::kPositiveStrips, "\tPositive Strips UnknownFormat  >>  ZudevoduvAnalyzePositiveStrips");
    m_resultLogFlag = 1;
  };

  switch (m_templateType) {
    case 1: {
      CFindSlidesInTemplate slides;
      int count = 0;
      std::vector<tagRECT> rects;
      if (slides.FindSlides(image, m_width, m_height, count, rects) != 0) {
        WriteLog("\tMounted Template  >>  CFindSlidesInTemplate");
        m_resultLogFlag = 0;
        addTemplateRects(rects);
      } else {
        mountedPath();
      }
      break;
    }
    case 4:
      mountedPath();
      break;
    case 2:
    case 3:
    case 5: {
      WriteLog("\tStrip Template");
      CFindRectsInStripTemplate strips;
      int count = 0;
      std::vector<tagRECT> rects;
      if (strips.FindStrips(copy.get(), m_width, m_height, count, rects)) {
        m_resultLogFlag = 0;
        addTemplateRects(rects, strips.Skews());
      } else if (m_templateType == 3) {
        WriteLog("\tLarge Format Template  >>  cFindRectsInTmaTemplate");
        m_resultLogFlag = 0;
        cFindRectsInTmaTemplate large;
        rects.clear();
        large.FindRects(image, m_width, m_height, count, rects);
        addTemplateRects(rects);
      } else {
        stripsPath();
      }
      break;
    }
    default:
      unknownPath();
      break;
  }

  if (layoutResult == -1)
    WriteLog("\tZudevoduv Memory alloc error");
  else if (layoutResult != 0)
    WriteLogFmt("  ZudevoduvError = %d", layoutResult);

  if (m_resultLogFlag == 1 && m_analysis != nullptr) {
    // The edge snapper looks for the rise into a bright item. A slide's or
    // a positive frame's window may be larger than the frame the finder
    // fitted, and the snapper finds its real edges; but its rise lies about
    // a pixel inside a blurred edge, so it only ever moves an edge outward.
    // A negative frame lies darker than the film base around it (the first
    // rise from outside is the holder's edge beyond the base), a frame cut
    // between a strip's base has its edges measured on the film already, as
    // has a window found by a translucent mount's own colour (a picture of
    // the mount's gray at an edge shows no contrast there), and a turned
    // frame's upright bounds are none of its edges: those stay as the
    // finder gave them.
    const int reach = std::max(2, static_cast<int>(m_resolution * 0.1f));
    for (int i = 0; i < m_analysis->m_number_of_full_regions; ++i) {
      const RegionFull& r = *m_analysis->m_full_regions[i];
      if (r.m_Hiddenflag) continue;
      const bool measured = r.m_Cost == layout::kCutFromFilmBase || r.m_Cost == layout::kMountWithoutWindow ||
                            r.m_Cost == layout::kWindowInMount;
      if (negatives || r.m_Skew != 0.0 || measured) {
        CreateWRegion(i);
      } else {
        const tagRECT fitted{r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax};
        AddRegion(HalfContrastWindow(image, m_width, m_height, fitted, reach), 0.0, r.m_Regiontype);
      }
      if (r.m_Cost == layout::kMountWithoutWindow) {
        m_regions.back().regionType = kRegionMountWithoutWindow;
        WriteLog("\tA mount that lets light through shows no window: kept whole");
      }
      CreateWPolygon(i);
    }
  }
  const bool strips = negatives && (m_templateType == 2 || m_templateType == 5);
  if (strips) AddInterframeGaps(copy.get());
  if (m_regions.empty()) {
    WriteLog("\tNo Regions Found - Select Entire Bed");
    AddFullBed();
  }
  if (strips) AddFrameFilmBases(copy.get());
}

void CAutoFind::AddInterframeGaps(const unsigned char* image) {
  if (image == nullptr || m_regions.size() < 2) {
    CoPutPtr(S::interframeGaps, reinterpret_cast<long long>(m_gaps));
    return;
  }
  const std::int64_t row = static_cast<std::int64_t>(m_width) * (m_depth / 8);
  int k = 0;
  RegionTypedef current = m_regions[0];
  for (std::size_t n = 1; n < m_regions.size(); ++n) {
    const RegionTypedef& next = m_regions[n];
    if (next.left > current.right) {
      if (m_gaps[k].left != m_gaps[k].right && k < 4) ++k;
      current = next;
      continue;
    }
    if (m_gaps[k].left == m_gaps[k].right) {
      const int y1 = static_cast<int>(current.bottom * m_scale + 1.0);
      const int y2 = static_cast<int>(m_scale * next.top - 1.0);
      if (y2 - y1 <= 4) {
        const int xc = static_cast<int>(m_scale * (current.left + current.right) / 2);
        const int hw = static_cast<int>(m_scale * (current.right - current.left) * 0.25);
        // The measured window is kept inside the image, whatever the
        // regions say.
        const int x0 = std::max(xc - hw, 0), x1 = std::min(xc + hw, static_cast<int>(m_width));
        const int r0 = std::max(y1, 0), r1 = std::min(y2, static_cast<int>(m_height));
        CStats red, green, blue;
        for (int y = r0; y < r1; ++y)
          for (int x = x0; x < x1; ++x) {
            const unsigned char* p = image + y * row + static_cast<std::int64_t>(x) * 3;
            red.AddValue(p[0]);
            green.AddValue(p[1]);
            blue.AddValue(p[2]);
          }
        m_gaps[k] = {current.left, current.right, static_cast<std::int32_t>(red.Mean()),
                     static_cast<std::int32_t>(green.Mean()), static_cast<std::int32_t>(blue.Mean())};
        WriteLogFmt("Interframe Gap - Left: %d, Top: %d, Right: %d,Bottom: %d, R->%d, G->%d, B->%d", current.left,
                    m_scale > 0 ? static_cast<int>(y1 / m_scale) : y1, current.right,
                    m_scale > 0 ? static_cast<int>(y2 / m_scale) : y2, m_gaps[k].red, m_gaps[k].green, m_gaps[k].blue);
      }
    }
    current = next;
  }
  CoPutPtr(S::interframeGaps, reinterpret_cast<long long>(m_gaps));
}

void CAutoFind::AddFrameFilmBases(const unsigned char* image) {
  m_frameBases.assign(m_regions.size(), SFrameFilmBase{0, 0, 0, 0});
  if (image == nullptr || m_regions.size() < 2 || m_scale <= 0 || m_depth != 24) {
    CoPutPtr(S::frameFilmBases, 0);
    return;
  }
  std::vector<OwnFrame> frames;
  for (const RegionTypedef& r : m_regions) frames.push_back(FrameOf(r, m_scale));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const OwnFrame& f = frames[i];
    // The nearest frame before and after this one along its strip: one
    // that shares half of this frame's width (or height) across the strip
    // and leaves a gap between them no longer than a quarter of the
    // frame's short side (the frames of the strip beside are further).
    const double most = std::min(f.width, f.height) / 4;
    int next[2] = {-1, -1};
    double nearest[2] = {most, most};
    bool alongY[2] = {true, true};
    for (std::size_t j = 0; j < frames.size(); ++j) {
      if (j == i) continue;
      const OwnFrame& o = frames[j];
      const RegionTypedef& r = m_regions[i];
      const RegionTypedef& q = m_regions[j];
      const double sharedX = std::min(r.right, q.right) - std::max(r.left, q.left);
      const double sharedY = std::min(r.bottom, q.bottom) - std::max(r.top, q.top);
      const bool stacked = std::abs(o.cy - f.cy) >= std::abs(o.cx - f.cx);
      if (stacked ? 2 * sharedX < r.right - r.left : 2 * sharedY < r.bottom - r.top) continue;
      const double distance = std::hypot(o.cx - f.cx, o.cy - f.cy);
      const double gap = distance - (stacked ? f.height + o.height : f.width + o.width) / 2;
      const int side = (stacked ? o.cy > f.cy : o.cx > f.cx) ? 1 : 0;
      if (gap > nearest[side]) continue;
      nearest[side] = gap;
      next[side] = static_cast<int>(j);
      alongY[side] = stacked;
    }
    double sum[3] = {0, 0, 0};
    int gaps = 0;
    for (int side = 0; side < 2; ++side) {
      double base[3];
      if (next[side] < 0 ||
          !GapBase(image, m_width, m_height, f, frames[static_cast<std::size_t>(next[side])], alongY[side], base))
        continue;
      for (int c = 0; c < 3; ++c) sum[c] += base[c];
      ++gaps;
    }
    if (gaps == 0) continue;
    SFrameFilmBase& b = m_frameBases[i];
    b.found = 1;
    b.red = static_cast<std::int32_t>(sum[0] / gaps + 0.5);
    b.green = static_cast<std::int32_t>(sum[1] / gaps + 0.5);
    b.blue = static_cast<std::int32_t>(sum[2] / gaps + 0.5);
    WriteLogFmt("Film Base - Frame: %d, Gaps: %d, R->%d, G->%d, B->%d", static_cast<int>(i), gaps, b.red, b.green,
                b.blue);
  }
  CoPutPtr(S::frameFilmBases, reinterpret_cast<long long>(m_frameBases.data()));
}
