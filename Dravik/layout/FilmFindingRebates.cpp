// Frames of film strips whose rebates show. The two rows of sprocket holes
// give the strip; the frames are the pictures on the middle band between
// the rows, 24 mm across, and they end where the film's own base shows
// across the whole band (the gaps between frames and the strip's leads).
// The base is measured on the rebates beside the frames, along the strip,
// so a mask that changes along the film is followed. A frame whose end
// fades into the base (a thin negative, a dark slide) keeps the edge it
// shares with a gap of the usual width and takes the strip's frame length.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "Dravik/layout/FilmFinding.h"
#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "Dravik/toolkit/TMAFormatSprockets.h"

namespace layout {

namespace {

constexpr double kFrameShortMm = 24.0;
constexpr double kFrameLongMm = 36.0;
constexpr double kBandShare = 0.42;       // of the frame's short side each way: the band sampled across
constexpr double kInnerRebateMm = 12.75;  // between a frame's edge (12) and a hole's inner edge (13.5)
constexpr double kOuterRebateMm = 16.2;   // between a hole's outer edge (15.5) and the film's edge (17.5)
constexpr double kContent = 0.15;         // share of the band off the base that makes a line part of a frame
constexpr double kLongestGapMm = 6.0;     // a gap between two frames is at most this long

struct Rgb {
  int c[3];
};

// A strip's lines across, sampled from the analysis image.
class StripSampler {
 public:
  StripSampler(const ZudevoduvAnalysis& a, const SprocketStrip& s) : a_(a), s_(s) {}
  // The pixel at along position t, across position v (pixels from the
  // strip's centre); false outside the image.
  bool At(double t, double v, Rgb& out) const {
    const int x = static_cast<int>(std::floor(s_.cx + t * s_.ax + v * s_.nx + 0.5));
    const int y = static_cast<int>(std::floor(s_.cy + t * s_.ay + v * s_.ny + 0.5));
    if (x < 0 || y < 0 || x >= a_.m_width || y >= a_.m_height) return false;
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(a_.m_width) + x;
    if (a_.m_bits_per_pixel == 24 && a_.m_red && a_.m_green && a_.m_blue) {
      out = {{a_.m_red[i], a_.m_green[i], a_.m_blue[i]}};
    } else {
      out = {{a_.m_gray[i], a_.m_gray[i], a_.m_gray[i]}};
    }
    return true;
  }

 private:
  const ZudevoduvAnalysis& a_;
  const SprocketStrip& s_;
};

int Median(std::vector<int>& v) {
  if (v.empty()) return -1;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

struct Span {
  int lo, hi;  // along, [lo, hi)
};

// The frames of one strip as along spans (pixels from the strip's start t0).
std::vector<Span> FrameSpans(const std::vector<double>& content, double frame, double mm) {
  const int n = static_cast<int>(content.size());
  std::vector<Span> runs;
  for (int i = 0; i < n;) {
    if (content[static_cast<std::size_t>(i)] < kContent) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && content[static_cast<std::size_t>(j)] >= kContent) ++j;
    runs.push_back({i, j});
    i = j;
  }
  // A line or two of base across a picture is no gap.
  const int tiny = std::max(1, static_cast<int>(0.6 * mm));
  for (std::size_t k = 1; k < runs.size();) {
    if (runs[k].lo - runs[k - 1].hi <= tiny) {
      runs[k - 1].hi = runs[k].hi;
      runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      ++k;
    }
  }
  // Dust and hairs on the base are no frames.
  runs.erase(std::remove_if(runs.begin(), runs.end(), [&](const Span& r) { return r.hi - r.lo < 0.15 * frame; }),
             runs.end());
  if (runs.empty()) return runs;
  // The strip's own frame length and gap, from its frames of about the
  // nominal length and the gaps between them.
  std::vector<int> lengths, gaps;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const int len = runs[k].hi - runs[k].lo;
    if (len >= 0.9 * frame && len <= 1.1 * frame) lengths.push_back(len);
    if (k > 0 && runs[k].lo - runs[k - 1].hi <= kLongestGapMm * mm) gaps.push_back(runs[k].lo - runs[k - 1].hi);
  }
  const int length = lengths.empty() ? static_cast<int>(frame + 0.5) : Median(lengths);
  const int gap = gaps.empty() ? static_cast<int>(2.0 * mm + 0.5) : Median(gaps);
  std::vector<Span> frames;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const Span r = runs[k];
    const int len = r.hi - r.lo;
    // The gaps on either side; the strip's ends count as long gaps.
    const int before = k > 0 ? r.lo - runs[k - 1].hi : n;
    const int after = k + 1 < runs.size() ? runs[k + 1].lo - r.hi : n;
    if (len > 1.12 * length) {
      // Frames whose gap did not show: as many as fit, evenly from both ends.
      const int count = std::max(2, static_cast<int>(std::floor((len + gap) / static_cast<double>(length + gap) + 0.5)));
      const double step = count > 1 ? (len - length) / static_cast<double>(count - 1) : 0.0;
      for (int f = 0; f < count; ++f) {
        const int lo = r.lo + static_cast<int>(f * step + 0.5);
        frames.push_back({lo, lo + length});
      }
      continue;
    }
    if (len >= 0.9 * length) {
      frames.push_back(r);
      continue;
    }
    // A frame fading into the base at one end keeps the edge it shares with
    // a gap of the usual width; with no such edge it grows about its middle.
    const int slack = static_cast<int>(1.0 * mm + 0.5);
    const bool keepLo = before <= gap + slack, keepHi = after <= gap + slack;
    Span f = r;
    if (keepLo && !keepHi) {
      f.hi = r.lo + length;
    } else if (keepHi && !keepLo) {
      f.lo = r.hi - length;
    } else if (!keepLo && !keepHi) {
      f.lo = (r.lo + r.hi - length) / 2;
      f.hi = f.lo + length;
    }
    frames.push_back(f);
  }
  // A frame grown past its neighbour's edge stops a gap short of it.
  for (std::size_t k = 1; k < frames.size(); ++k)
    if (frames[k].lo < frames[k - 1].hi + gap) {
      const bool grownLo = frames[k].hi - frames[k].lo >= length && frames[k - 1].hi - frames[k - 1].lo < length;
      if (grownLo)
        frames[k - 1].hi = std::max(frames[k - 1].lo + 1, frames[k].lo - gap);
      else
        frames[k].lo = std::min(frames[k].hi - 1, frames[k - 1].hi + gap);
    }
  return frames;
}

}  // namespace

namespace {

// The frames into m_polygon_regions (replacing any held), each with the
// skew of its strip; the number of strips that gave frames.
int RebateFrames(ZudevoduvAnalysis& a, std::vector<std::pair<const RegionPolygon*, double>>& skews) {
  skews.clear();
  ReleasePolygons(a);
  if (a.m_width < 1 || a.m_height < 1 || a.m_gray == nullptr || a.m_resolution < 1) return 0;
  const std::size_t pixels = static_cast<std::size_t>(a.m_width) * static_cast<std::size_t>(a.m_height);
  AnalysisBuffer<unsigned char> darkest = MakeAnalysisBuffer<unsigned char>(pixels);
  if (darkest == nullptr) return -1;
  const bool colour = a.m_bits_per_pixel == 24 && a.m_red && a.m_green && a.m_blue;
  for (std::size_t i = 0; i < pixels; ++i)
    darkest[i] = colour ? std::min({a.m_red[i], a.m_green[i], a.m_blue[i]}) : a.m_gray[i];
  const std::vector<SprocketStrip> strips = FindSprocketStrips(darkest.get(), a.m_width, a.m_height, a.m_resolution);
  if (strips.empty()) return 0;
  const int lamp = SprocketLampLevel(darkest.get(), a.m_width, a.m_height, a.m_resolution);
  darkest.reset();

  const SprocketGeometry g(a.m_resolution);
  const double mm = g.mm, frameLong = kFrameLongMm * mm, half = kFrameShortMm * mm / 2;
  struct Frame {
    double t0, t1;
    const SprocketStrip* strip;
  };
  std::vector<Frame> frames;
  int used = 0;
  for (const SprocketStrip& s : strips) {
    StripSampler sample(a, s);
    // The frames lie within a pitch of the holes' ends.
    const int t0 = static_cast<int>(std::floor(s.from - g.pitch)), t1 = static_cast<int>(std::ceil(s.to + g.pitch));
    const int n = t1 - t0;
    if (n < 1) continue;
    // The base beside each line: the rebates inside and outside the rows.
    std::vector<std::vector<int>> rebate(3, std::vector<int>());
    std::vector<Rgb> base(static_cast<std::size_t>(n), Rgb{{-1, -1, -1}});
    std::vector<std::vector<Rgb>> beside(static_cast<std::size_t>(n));
    const double rebateAt[4] = {-kOuterRebateMm * mm, -kInnerRebateMm * mm, kInnerRebateMm * mm, kOuterRebateMm * mm};
    for (int i = 0; i < n; ++i)
      for (double v : rebateAt) {
        Rgb p;
        if (sample.At(t0 + i, v, p) && std::min({p.c[0], p.c[1], p.c[2]}) < lamp)
          beside[static_cast<std::size_t>(i)].push_back(p);
      }
    const int window = std::max(2, static_cast<int>(5.0 * mm));
    std::vector<int> spread;
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < 3; ++c) rebate[static_cast<std::size_t>(c)].clear();
      for (int k = std::max(0, i - window); k <= std::min(n - 1, i + window); ++k)
        for (const Rgb& p : beside[static_cast<std::size_t>(k)])
          for (int c = 0; c < 3; ++c) rebate[static_cast<std::size_t>(c)].push_back(p.c[c]);
      for (int c = 0; c < 3; ++c) base[static_cast<std::size_t>(i)].c[c] = Median(rebate[static_cast<std::size_t>(c)]);
    }
    // The film's grain: the spread of the rebates about their base.
    for (int i = 0; i < n; ++i)
      for (const Rgb& p : beside[static_cast<std::size_t>(i)])
        if (base[static_cast<std::size_t>(i)].c[0] >= 0)
          for (int c = 0; c < 3; ++c) spread.push_back(std::abs(p.c[c] - base[static_cast<std::size_t>(i)].c[c]));
    const int mad = spread.empty() ? 2 : Median(spread);
    const int tolerance = std::max(10, 4 * mad + 4);
    // Each line's share off the base across the band.
    std::vector<double> content(static_cast<std::size_t>(n), 0.0);
    const int across = std::max(1, static_cast<int>(kBandShare * 2 * half / 1.0));
    for (int i = 0; i < n; ++i) {
      const Rgb& b = base[static_cast<std::size_t>(i)];
      if (b.c[0] < 0) continue;
      int seen = 0, off = 0;
      for (int k = -across / 2; k <= across / 2; ++k) {
        Rgb p;
        if (!sample.At(t0 + i, k, p)) continue;
        if (std::min({p.c[0], p.c[1], p.c[2]}) >= lamp) {
          ++seen;  // the lamp beyond the film's end is no picture
          continue;
        }
        ++seen;
        const int d = std::max({std::abs(p.c[0] - b.c[0]), std::abs(p.c[1] - b.c[1]), std::abs(p.c[2] - b.c[2])});
        off += d > tolerance ? 1 : 0;
      }
      content[static_cast<std::size_t>(i)] = seen > 0 ? static_cast<double>(off) / seen : 0.0;
    }
    const std::vector<Span> spans = FrameSpans(content, frameLong, mm);
    if (spans.empty()) continue;
    ++used;
    for (const Span& f : spans) frames.push_back({static_cast<double>(t0 + f.lo), static_cast<double>(t0 + f.hi), &s});
  }
  if (frames.empty()) return 0;

  PolygonList list;
  if (list.Create(static_cast<int>(frames.size())) != 0) return -1;
  if (AppendPolygonRegions(a, list) != 0) return -1;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const Frame& f = frames[k];
    const SprocketStrip& s = *f.strip;
    const double ts[4] = {f.t0, f.t1, f.t1, f.t0}, vs[4] = {-half, -half, half, half};
    int xs[5], ys[5];
    for (int c = 0; c < 4; ++c) {
      const double x = s.cx + ts[c] * s.ax + vs[c] * s.nx, y = s.cy + ts[c] * s.ay + vs[c] * s.ny;
      xs[c] = std::clamp(a.ZudevoduvRoundedValue(x), 0, a.m_width);
      ys[c] = std::clamp(a.ZudevoduvRoundedValue(y), 0, a.m_height);
    }
    xs[4] = xs[0];
    ys[4] = ys[0];
    if (ReplaceRegionOutline(a, static_cast<int>(k), xs, ys, 5) != 0) return -1;
    RegionPolygon& r = *a.m_polygon_regions[k];
    r.m_Photoprobability = 1.0;
    r.m_Junkprobability = r.m_Textprobability = r.m_Drawingprobability = r.m_Tableprobability = 0.0;
    skews.emplace_back(&r, s.skew);
  }
  return used;
}

}  // namespace

int FindRebateStripFrames(ZudevoduvAnalysis& a) {
  std::vector<std::pair<const RegionPolygon*, double>> skews;
  const int strips = RebateFrames(a, skews);
  if (strips <= 0) return strips;
  if (a.ZudevoduvOrganizeNegatives() != 0) return -1;
  std::vector<double> skew(static_cast<std::size_t>(a.m_number_of_polygon_regions), 0.0);
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i)
    for (const auto& [region, turn] : skews)
      if (region == a.m_polygon_regions[i]) skew[static_cast<std::size_t>(i)] = turn;
  a.m_Skew = skew.empty() ? 0.0 : skew.front();
  if (a.ZudevoduvSlidesNegativesPerformRegionalization() != 0) return -1;
  // Each frame turns with its own strip.
  for (int i = 0; i < a.m_number_of_full_regions && i < static_cast<int>(skew.size()); ++i)
    a.m_full_regions[i]->m_Skew = skew[static_cast<std::size_t>(i)];
  return 1;
}

}  // namespace layout
