/*
 * Turns a two-dimensional edge search into searches along one-dimensional profiles. CEdgeSnap
 * filters the image once in its constructor; each search then clips a window, builds row profiles
 * for top and bottom and column profiles for left and right, and runs the same forward search
 * twice, reversing the profiles in between to reach the far side. Search results are line counts
 * from the window's border, with 0 meaning not found, and are turned back into image coordinates
 * by the caller. CSlide holds a nominal rectangle plus four edge records, which EvaluateSlideEdges
 * fills and EdgeRect applies.
 */
#include "Dravik/toolkit/EdgeSnap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/toolkit/DebugImage.h"
#include "Dravik/toolkit/ImageUtils.h"

namespace {

// The comparison is strict: a pixel of 151, 151, 151 (453) counts, one of 151, 151, 150 (452) does
// not.
constexpr int kStrongSum = 452;  // R + G + B of a strong Laplace pixel

// Both products are formed in 64 bits, so the offset into a large image cannot overflow an int.
// Nothing is checked here; x and y must lie inside the image.
const unsigned char *PixelAt(const unsigned char *image, int stride, int x, int y) {
  return image + static_cast<std::int64_t>(y) * stride + static_cast<std::int64_t>(x) * 3;
}

int Gray(const unsigned char *p) { return (p[0] + p[1] + p[2]) / 3; }

int Resolution() { return cDataCollab::CoGetValue(AnalysisSlot::analysisResolution); }

// Profiles of one window, released on return.
struct Profiles {
  explicit Profiles(int n)
      : strong(MakeAnalysisBuffer<int>(n)), laplace(MakeAnalysisBuffer<int>(n)), bright(MakeAnalysisBuffer<int>(n)) {}
  bool Ok() const { return strong && laplace && bright; }
  AnalysisBuffer<int> strong, laplace, bright;
};

}  // namespace

// ---- CSlide --------------------------------------------------------------

CSlide::CSlide() : m_edges(4), m_log("DravikResults", "_DravikResults.txt") {}

// Sizes are truncated to whole pixels, and right and bottom are derived from left and top, so an
// odd size is kept exactly. At resolution 300 the upright size is 288 by 408; centred on x = 1000
// it spans 856 to 1144.
void CSlide::Nominal() {
  const int res = Resolution();
  int w = static_cast<int>(res * 0.96);
  int h = static_cast<int>(res * 1.36);
  if (m_orientation == 1) std::swap(w, h);
  m_nominal.left = m_x - w / 2;
  m_nominal.top = m_y - h / 2;
  m_nominal.right = m_nominal.left + w;
  m_nominal.bottom = m_nominal.top + h;
}

// The old edge records stay in m_edges; clearing m_edgesMeasured is what makes EdgeRect ignore
// them. The centre and orientation must be set before Nominal reads them.
void CSlide::SetLoc(int x, int y) {
  m_x = x;
  m_y = y;
  m_orientation = 0;
  m_edgesMeasured = 0;
  Nominal();
}

// The rectangle is rebuilt from m_x and m_y, so one handed in through SetEdgeRect is replaced.
void CSlide::SetOrientation(int orientation) {
  m_orientation = orientation;
  Nominal();
}

// A side whose source is 0 or outside 1 to 5 stays nominal. With a nominal left of 856, source 1
// and a measured offset of 6, the left side becomes 862.
tagRECT CSlide::EdgeRect() const {
  tagRECT r = m_nominal;
  if (m_edgesMeasured == 0) return r;
  LONG *sides[4] = {&r.left, &r.top, &r.right, &r.bottom};
  for (int e = 0; e < 4; ++e) {
    const SEdgeStatistics &s = m_edges[e];
    if (s.source == 1)
      *sides[e] += s.measuredOffset;
    else if (s.source >= 2 && s.source <= 5)
      *sides[e] += s.chosenOffset;
  }
  return r;
}

// The centre in m_x and m_y is not moved along with the rectangle.
void CSlide::SetEdgeRect(tagRECT r) {
  m_nominal = r;
  m_edgesMeasured = 0;
}

void CSlide::LogTargetRect() {
  m_log.WriteLogFmt(">T %d %d %d %d", static_cast<int>(m_nominal.left), static_cast<int>(m_nominal.top),
                    static_cast<int>(m_nominal.right), static_cast<int>(m_nominal.bottom));
}

void CSlide::LogRect() {
  const tagRECT r = EdgeRect();
  m_log.WriteLogFmt(">I %d %d %d %d", static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                    static_cast<int>(r.bottom));
}

void CSlide::LogStatistics() {
  static const char* const kNames[4] = {"Lft", "Top", "Rgt", "Btm"};
  m_log.WriteLog(">M");
  for (int e = 0; e < 4 && e < static_cast<int>(m_edges.size()); ++e)
    m_log.WriteLogFmt("%s  %d  %d  %d  %d", kNames[e], m_edges[e].source, m_edges[e].strength,
                      m_edges[e].measuredOffset, m_edges[e].chosenOffset);
  m_log.WriteLog(">>");
}

// ---- CEdgeSnap -----------------------------------------------------------

CEdgeSnap::CEdgeSnap(unsigned char *image, int width, int height, int stride, bool brightItems)
    : m_image(image),
      m_width(width),
      m_height(height),
      m_stride(stride),
      m_brightItems(brightItems ? 1 : 0),
      m_log("SnapLog", "_LogSnap.txt") {
  // Cleared before the arguments are checked, so even a rejected image leaves no lines of an
  // earlier run behind.
  m_log.ClearLog();
  // A null m_image makes Window fail, and through it the snapping methods leave the caller's
  // rectangle alone. The stride test guarantees that each row holds three bytes for every pixel.
  if (!image || width <= 0 || height <= 0 || stride < 3 * width) {
    m_image = nullptr;
    return;
  }
  const std::size_t size = static_cast<std::size_t>(height) * static_cast<std::size_t>(stride);
  m_laplace = MakeAnalysisBuffer<unsigned char>(size);
  if (!m_laplace) return;
  // Row padding and whatever the filter leaves unwritten must read as "no edge", hence the zeroing
  // before the kernel runs.
  std::memset(m_laplace.get(), 0, size);
  // The weights add up to 0, so flat areas give no response whatever their brightness. A pixel of
  // 110 among eight of 100 sums to 8 * 110 - 800 = 80.
  static const double kLaplace[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
  Apply3x3Kernel(m_laplace.get(), image, width, height, stride, kLaplace);
  if (DebugImageOpen("_Laplace.bmp", width, height, 75, 24)) {
    // Rows are handed over singly because they lie a full stride apart in the buffer.
    for (int y = 0; y < height; ++y) DebugImageWriteLines(m_laplace.get() + static_cast<std::size_t>(y) * stride, 1);
    DebugImageClose();
  }
}

// Widens first, then clips, with right and bottom exclusive. The rectangle is changed even when
// the result is false. A missing Laplace buffer also gives false, which stops SnapRectFromProfile
// too, although that search reads only the original image.
bool CEdgeSnap::Window(tagRECT *r, int m) const {
  if (m > 0) {
    r->left -= m;
    r->top -= m;
    r->right += m;
    r->bottom += m;
  }
  r->left = std::max<LONG>(r->left, 0);
  r->top = std::max<LONG>(r->top, 0);
  r->right = std::min<LONG>(r->right, m_width);
  r->bottom = std::min<LONG>(r->bottom, m_height);
  return m_image && m_laplace && r->right > r->left && r->bottom > r->top;
}

// Expects a window already clipped by Window and room for bottom - top values; entry 0 belongs to
// row r.top. Division truncates twice, once per pixel and once for the mean.
void CEdgeSnap::BuildProfileAlongRows(const unsigned char *image, int stride, int *profile, tagRECT r) const {
  const int count = r.right - r.left;
  for (int y = r.top; y < r.bottom; ++y) {
    std::int64_t sum = 0;
    for (int x = r.left; x < r.right; ++x) sum += Gray(PixelAt(image, stride, x, y));
    profile[y - r.top] = count > 0 ? static_cast<int>(sum / count) : 0;
  }
}

void CEdgeSnap::BuildProfileAlongColumns(const unsigned char *image, int stride, int *profile, tagRECT r) const {
  const int count = r.bottom - r.top;
  for (int x = r.left; x < r.right; ++x) {
    std::int64_t sum = 0;
    for (int y = r.top; y < r.bottom; ++y) sum += Gray(PixelAt(image, stride, x, y));
    profile[x - r.left] = count > 0 ? static_cast<int>(sum / count) : 0;
  }
}

// Gives a count, not a mean, so its values grow with the window's extent across the profile. The
// edge searches add these counts up to judge how much content they have crossed.
void CEdgeSnap::BuildThresholdProfileAlongRows(const unsigned char *image, int stride, int *profile, tagRECT r) const {
  for (int y = r.top; y < r.bottom; ++y) {
    int n = 0;
    for (int x = r.left; x < r.right; ++x) {
      const unsigned char *p = PixelAt(image, stride, x, y);
      if (p[0] + p[1] + p[2] > kStrongSum) ++n;
    }
    profile[y - r.top] = n;
  }
}

void CEdgeSnap::BuildThresholdProfileAlongColumns(const unsigned char *image, int stride, int *profile,
                                                  tagRECT r) const {
  for (int x = r.left; x < r.right; ++x) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      const unsigned char *p = PixelAt(image, stride, x, y);
      if (p[0] + p[1] + p[2] > kStrongSum) ++n;
    }
    profile[x - r.left] = n;
  }
}

// Reversal lets the searches, which only run forward from index 0, start at the bottom or right
// side.
void CEdgeSnap::ReverseProfile(int *profile, int n) {
  if (profile && n > 1) std::reverse(profile, profile + n);
}

// Makes dark items on a bright ground look like bright items, so that entering an item is a rise
// again. With half the lines at 250 and half at 50, inversion gives 5 and 205, the floor is 6, and
// the result is -1 and 199: the step of 200 survives, but values may be negative.
void CEdgeSnap::InvertProfile(int *profile, int n) {
  if (!profile || n <= 0) return;
  for (int i = 0; i < n; ++i) profile[i] = 255 - profile[i];
  const int floor = FindLowerThreshold(profile, n);
  for (int i = 0; i < n; ++i) profile[i] -= floor;
}

// The qualified call reaches the free function of the same name instead of recursing. The
// threshold starts at 0 in case that function sets none.
int CEdgeSnap::FindLowerThreshold(const int *profile, int n) {
  int threshold = 0;
  ::FindLowerThreshold(profile, n, &threshold);
  return threshold;
}

// Entry i is the rise between lines i and i + 1. The repeated last value keeps the derivative as
// long as the profile, so both can share an index.
void CEdgeSnap::BuildProfileDerivative(const int *profile, int *derivative, int n) {
  if (!profile || !derivative || n <= 0) return;
  if (n == 1) {
    derivative[0] = 0;
    return;
  }
  for (int i = 0; i < n - 1; ++i) derivative[i] = profile[i + 1] - profile[i];
  derivative[n - 1] = derivative[n - 2];
}

// Looks for a steep rise in the first quarter, with limits that adapt to dim profiles. A hit
// returns at least 1, so 0 is free to mean "none"; fewer than four lines never give a hit.
int CEdgeSnap::FindEdge(const int *p, const int *d, int n) {
  if (!p || !d || n <= 0) return 0;
  std::int64_t total = 0;
  // Starting at 1 keeps the division below valid when no line is brighter than 30.
  int k = 1;
  for (int i = 0; i < n; ++i) {
    total += p[i];
    if (p[i] > 30) ++k;
  }
  const std::int64_t a = total / k;
  std::int64_t t35 = 35, t30 = 30, t50 = 50, t25 = 25;
  // Dim profiles get proportionally lower limits: a = 60 gives 21, 18, 30 and 15. At a = 100 the
  // scaled limits equal the fixed ones, so there is no jump.
  if (a <= 100) {
    t35 = 35 * a / 100;
    t30 = 30 * a / 100;
    t50 = a / 2;
    t25 = a / 4;
  }
  // The search gives up once the lines passed hold 3 percent of the whole profile. A total of 33
  // or less, including a negative one after inversion, gives a stop of at most 0 and ends it on
  // the first pass.
  const std::int64_t stop = 3 * total / 100;
  std::int64_t running = 0;
  for (int i = 0; i < n / 4; ++i) {
    if (running >= stop) return 0;
    running += p[i];
    // i + 2 < n holds for every i below n / 4.
    if (d[i] > t35) {
      int result = i + 1;
      // An edge may climb over up to three steps, and the result should lie behind the climb. In a
      // long profile 0, 0, 40, 80, 80, ... the rise at i = 1 continues at i = 2, so the result is
      // 3, the first line at full brightness.
      if (d[i + 1] > t30) {
        result = i + 2;
        if (d[i + 2] > t25) result = i + 3;
      }
      return result;
    }
    // Catches a soft edge split over two steps: with the fixed limits, 28 + 28 exceeds 50 although
    // neither step exceeds 35.
    if (d[i] + d[i + 1] > t50) return d[i + 2] > t30 ? i + 3 : i + 2;
  }
  return 0;
}

// Feeds only m_visual; no search reads it back. A long profile is averaged in whole steps and its
// remainder dropped: 450 lines give a step of 2, so the last 50 are not shown.
void CEdgeSnap::VisualizeProfile(const int *profile, int n) {
  if (!profile || n <= 0) return;
  if (n < kVisualSize) {
    for (int i = 0; i < kVisualSize; ++i) m_visual[i] = i < n ? profile[i] : 0;
    // Marks where a short profile ends; n is below kVisualSize here, so the index is in range.
    m_visual[n] = 99999;
    return;
  }
  const int step = n / kVisualSize;
  for (int i = 0; i < kVisualSize; ++i) {
    std::int64_t sum = 0;
    for (int j = 0; j < step; ++j) sum += profile[i * step + j];
    m_visual[i] = static_cast<std::int32_t>(sum / step);
  }
}

// Returns the first match, not the strongest, as the line after the Laplace response. A hit is at
// least 2, and with fewer than 8 lines the loop does not run. Every call overwrites m_visual, so
// it shows the latest search, possibly a reversed one.
int CEdgeSnap::FindLaplaceEdge(const int *s, const int *l, const int *b, int n) {
  if (!s || !l || !b || n <= 0) return 0;
  VisualizeProfile(b, n);
  const int last = std::max(n / 4, 1);
  std::int64_t running = 0;
  for (int i = 1; i < last && running <= 4; ++i) {
    if (i >= 2) running += s[i - 1];
    // The brightness test over two lines accepts only rises, since a strong Laplace mean also
    // occurs where brightness falls.
    if (l[i] > 30 && b[i + 1] - b[i - 1] > 15) return i + 1;
  }
  return 0;
}

void CEdgeSnap::FindLaplaceEdgeStatistics(const int *s, const int *l, const int *b, int n, int margin,
                                          SEdgeStatistics *out) {
  if (!out) return;
  int best = 0, position = 0, bar = 0;
  const float half = n * 0.5f;
  const int m = std::abs(margin);
  if (s && l && b) {
    std::int64_t running = 0;
    for (int i = 1; i < n / 2 && running <= 4; ++i) {
      running += s[i - 1];
      int v = l[i];
      // A response where brightness falls is discarded; the clamped indices keep the five-line
      // span inside the profile.
      if (b[std::min(i + 2, n - 1)] - b[std::max(i - 2, 0)] < 0) v = 0;
      if (v <= bar) continue;
      if (i > m) {
        // Inside the item a response counts less the deeper it lies.
        v = static_cast<int>(v * (half - i) / (half - m));
        if (v <= bar) continue;
      }
      best = v;
      position = i + 1;
      // A deeper line must beat the best one by more than a quarter: after a score of 40 the bar
      // is 50, so the next needs 51.
      bar = 5 * v / 4;
    }
  }
  out->strength = best;
  out->source = 0;
  // The sign flips for a reversed search so that positive still means larger coordinates: position
  // 46 gives +6 for margin 40 and -6 for margin -40. When nothing was found the offset is -margin
  // with strength 0.
  out->measuredOffset = margin >= 0 ? position - margin : m - position;
}

int CEdgeSnap::SnapRect(tagRECT *rect, float margin) { return Snap(rect, margin, nullptr); }

int CEdgeSnap::SnapRectWithin(tagRECT *rect, float margin, tagRECT bounds) { return Snap(rect, margin, &bounds); }

// Works on a copy of the rectangle, so the window stays fixed while sides are being moved; the
// column pass does not see the new top and bottom. If a pass cannot get its buffers, its two sides
// stay as they were.
int CEdgeSnap::Snap(tagRECT *rect, float margin, const tagRECT *bounds) {
  if (!rect) return 1;
  const int m = static_cast<int>(Resolution() * margin);
  tagRECT w = *rect;
  if (bounds) {
    // The bounds narrow the widening only: the rectangle itself is searched
    // whole.
    Window(&w, m);
    // With rect->left at 100 and a widened left of 70, a bound of 85 gives 85, while a bound of
    // 120 gives 100.
    w.left = std::max(w.left, std::min(bounds->left, rect->left));
    w.top = std::max(w.top, std::min(bounds->top, rect->top));
    w.right = std::min(w.right, std::max(bounds->right, rect->right));
    w.bottom = std::min(w.bottom, std::max(bounds->bottom, rect->bottom));
    // The result of the first Window call was not used, so emptiness and missing buffers are
    // checked here, without widening again.
    if (!Window(&w, 0)) return 1;
  } else if (!Window(&w, m)) {
    return 1;
  }
  int found[4] = {0, 0, 0, 0};  // left, top, right, bottom
  for (int pass = 0; pass < 2; ++pass) {
    const bool rows = pass == 0;
    const int n = rows ? w.bottom - w.top : w.right - w.left;
    Profiles p(n);
    if (!p.Ok()) continue;
    if (rows) {
      BuildProfileAlongRows(m_image, m_stride, p.bright.get(), w);
      BuildProfileAlongRows(m_laplace.get(), m_stride, p.laplace.get(), w);
      BuildThresholdProfileAlongRows(m_laplace.get(), m_stride, p.strong.get(), w);
    } else {
      BuildProfileAlongColumns(m_image, m_stride, p.bright.get(), w);
      BuildProfileAlongColumns(m_laplace.get(), m_stride, p.laplace.get(), w);
      BuildThresholdProfileAlongColumns(m_laplace.get(), m_stride, p.strong.get(), w);
    }
    // Must precede both searches, as they accept only rising brightness.
    if (!m_brightItems) InvertProfile(p.bright.get(), n);
    const int first = FindLaplaceEdge(p.strong.get(), p.laplace.get(), p.bright.get(), n);
    // All three profiles are turned together, since the search reads them at the same index.
    ReverseProfile(p.strong.get(), n);
    ReverseProfile(p.laplace.get(), n);
    ReverseProfile(p.bright.get(), n);
    const int second = FindLaplaceEdge(p.strong.get(), p.laplace.get(), p.bright.get(), n);
    if (rows) {
      found[1] = first;
      found[3] = second;
      // Both results count inward from the window's own border: with a window from 70 to 400, a
      // result of 33 on each side gives 103 and 367.
      if (first > 0) rect->top = w.top + first;
      if (second > 0) rect->bottom = w.bottom - second;
    } else {
      found[0] = first;
      found[2] = second;
      if (first > 0) rect->left = w.left + first;
      if (second > 0) rect->right = w.right - second;
    }
  }
  m_log.WriteLogFmt("L %d    T %d    R %d    B %d", found[0], found[1] - m, found[2], found[3]);
  return 1;
}

// Uses brightness alone: FindEdge on the profile and its derivative replaces the three-profile
// Laplace search.
int CEdgeSnap::SnapRectFromProfile(tagRECT *rect, float margin) {
  if (!rect) return 1;
  const int m = static_cast<int>(Resolution() * margin);
  tagRECT w = *rect;
  if (!Window(&w, m)) return 1;
  for (int pass = 0; pass < 2; ++pass) {
    const bool rows = pass == 0;
    const int n = rows ? w.bottom - w.top : w.right - w.left;
    AnalysisBuffer<int> p = MakeAnalysisBuffer<int>(n);
    AnalysisBuffer<int> d = MakeAnalysisBuffer<int>(n);
    if (!p || !d) continue;
    if (rows)
      BuildProfileAlongRows(m_image, m_stride, p.get(), w);
    else
      BuildProfileAlongColumns(m_image, m_stride, p.get(), w);
    if (!m_brightItems) InvertProfile(p.get(), n);
    BuildProfileDerivative(p.get(), d.get(), n);
    const int first = FindEdge(p.get(), d.get(), n);
    ReverseProfile(p.get(), n);
    // Rebuilt, not reversed: seen from the other side every rise changes sign, so a reversed
    // derivative would show the far edge as a fall.
    BuildProfileDerivative(p.get(), d.get(), n);
    const int second = FindEdge(p.get(), d.get(), n);
    LONG &low = rows ? rect->top : rect->left;
    LONG &high = rows ? rect->bottom : rect->right;
    if (first > 0) low = (rows ? w.top : w.left) + first;
    if (second > 0) high = (rows ? w.bottom : w.right) - second;
  }
  return 1;
}

// Runs the statistics search on all four sides, storing scores and offsets without moving the
// slide's rectangle itself. Brightness is never inverted here, so an edge must get brighter toward
// the slide's inside whatever m_brightItems says.
void CEdgeSnap::EvaluateSlideEdges(CSlide *slide) {
  if (!slide) return;
  slide->m_edgesMeasured = 1;
  // EdgeRect indexes four records once the edges count as measured, so this has to come before
  // that call.
  if (slide->m_edges.size() < 4) slide->m_edges.resize(4);
  const int m = static_cast<int>(Resolution() * 0.14);
  tagRECT w = slide->EdgeRect();
  if (!Window(&w, m)) {
    // A failed window resets whole records, chosenOffset included, so no old result can pass for a
    // new one.
    for (SEdgeStatistics &e : slide->m_edges) e = SEdgeStatistics{};
    return;
  }
  for (int pass = 0; pass < 2; ++pass) {
    const bool rows = pass == 0;
    const int n = rows ? w.bottom - w.top : w.right - w.left;
    Profiles p(n);
    SEdgeStatistics &low = slide->m_edges[rows ? CSlide::kTop : CSlide::kLeft];
    SEdgeStatistics &high = slide->m_edges[rows ? CSlide::kBottom : CSlide::kRight];
    if (!p.Ok()) {
      low = high = SEdgeStatistics{};
      continue;
    }
    if (rows) {
      BuildProfileAlongRows(m_image, m_stride, p.bright.get(), w);
      BuildProfileAlongRows(m_laplace.get(), m_stride, p.laplace.get(), w);
      BuildThresholdProfileAlongRows(m_laplace.get(), m_stride, p.strong.get(), w);
    } else {
      BuildProfileAlongColumns(m_image, m_stride, p.bright.get(), w);
      BuildProfileAlongColumns(m_laplace.get(), m_stride, p.laplace.get(), w);
      BuildThresholdProfileAlongColumns(m_laplace.get(), m_stride, p.strong.get(), w);
    }
    FindLaplaceEdgeStatistics(p.strong.get(), p.laplace.get(), p.bright.get(), n, m, &low);
    ReverseProfile(p.strong.get(), n);
    ReverseProfile(p.laplace.get(), n);
    ReverseProfile(p.bright.get(), n);
    // The negative margin tells the search that the profiles run from the far side.
    FindLaplaceEdgeStatistics(p.strong.get(), p.laplace.get(), p.bright.get(), n, -m, &high);
  }
}
