// Frames of film strips cut between their own base. A strip whose rebates
// show is given by its two rows of sprocket holes; one in a holder window
// that hides the rebates, by the window. The frames are the pictures on
// the middle band, 24 mm across (their sides measured), and they end where
// the film's bare base shows across the whole band (the gaps between
// frames and the strip's leads). The base is read beside the frames along
// the strip, so a mask that changes along the film is followed. A frame
// whose end fades into the base (a thin negative, a dark slide) keeps the
// edge it shares with a gap of the usual width and the strip's frame length.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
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
constexpr double kUsualGapMm = 2.0;       // and mostly about this long
constexpr int kSameBase = 16;            // levels by which two readings of one base may differ
constexpr double kFaintFrame = 0.01;      // mean share off the base of a frame that shows little of itself
constexpr double kFaintPeak = 0.1;        // and its largest share on a line

struct Rgb {
  int c[3];
};

// A strip's lines across, sampled from the analysis image.
class StripSampler {
 public:
  StripSampler(const ZudevoduvAnalysis& a, const SprocketStrip& s) : a_(a), s_(s) {}
  // The pixel holding the point at along position t, across position v
  // (pixels from the strip's centre; pixel k spans k to k + 1); false
  // outside the image.
  bool At(double t, double v, Rgb& out) const {
    const int x = static_cast<int>(std::floor(s_.cx + t * s_.ax + v * s_.nx));
    const int y = static_cast<int>(std::floor(s_.cy + t * s_.ay + v * s_.ny));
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

// Moves a run's edges to where the band's mean distance from the base
// crosses half way from the gap to the picture beside the edge, so that the
// lines an edge blurs over are shared fairly between picture and base.
void HalfContrastEdges(std::vector<Span>& runs, const std::vector<double>& distance, double mm, int tolerance) {
  const int n = static_cast<int>(distance.size());
  const int inside = std::max(2, static_cast<int>(3.0 * mm)), reach = std::max(2, static_cast<int>(1.0 * mm + 0.5));
  auto mean = [&](int from, int to) {
    from = std::clamp(from, 0, n), to = std::clamp(to, 0, n);
    double sum = 0.0;
    for (int i = from; i < to; ++i) sum += distance[static_cast<std::size_t>(i)];
    return to > from ? sum / (to - from) : 0.0;
  };
  // The base level of a gap: its least mean distance.
  auto floor = [&](int from, int to) {
    double least = -1.0;
    for (int i = std::max(from, 0); i < std::min(to, n); ++i)
      if (least < 0 || distance[static_cast<std::size_t>(i)] < least) least = distance[static_cast<std::size_t>(i)];
    return least;
  };
  const std::vector<Span> was = runs;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    Span& r = runs[k];
    if (r.hi - r.lo < 2 * inside) continue;
    const int gapLo = k > 0 ? was[k - 1].hi : std::max(r.lo - reach, 0);
    const int gapHi = k + 1 < was.size() ? was[k + 1].lo : std::min(r.hi + reach, n);
    const double in0 = mean(r.lo + reach, r.lo + reach + inside), in1 = mean(r.hi - reach - inside, r.hi - reach);
    const double out0 = floor(gapLo, r.lo), out1 = floor(r.hi, gapHi);
    if (in0 >= 2.0 * tolerance && out0 >= 0) {
      const double half = (in0 + out0) / 2;
      for (int t = std::max(gapLo, r.lo - reach); t <= r.lo + reach; ++t)
        if (distance[static_cast<std::size_t>(t)] >= half) {
          r.lo = t;
          break;
        }
    }
    if (in1 >= 2.0 * tolerance && out1 >= 0) {
      const double half = (in1 + out1) / 2;
      for (int t = std::min(gapHi, r.hi + reach) - 1; t >= r.hi - reach - 1; --t)
        if (distance[static_cast<std::size_t>(t)] >= half) {
          r.hi = t + 1;
          break;
        }
    }
  }
}

// The start of the frame on the strip's pitch that holds run r: the frames
// follow one another from `first` (a frame's start) at `length` + `gap`,
// the way `step` says (1 onward, -1 back); none when none holds it.
std::optional<int> OnPitch(std::optional<int> first, int step, const Span& r, int length, int gap, int slack) {
  if (!first) return std::nullopt;
  const int pitch = length + gap;
  for (int lo = *first, m = 0; m < 8; ++m, lo += step * pitch) {
    if (lo <= r.lo + slack && lo + length + slack >= r.hi) return lo;
    if (step > 0 ? lo > r.lo + slack : lo + length + slack < r.hi) break;
  }
  return std::nullopt;
}

// The frames of one strip as along spans (lines from the strip's start),
// from each line's share off the base (`content`) and mean distance from it.
std::vector<Span> FrameSpans(const std::vector<double>& content, const std::vector<double>& distance, double frame,
                             double mm, int tolerance) {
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
  // Dust and hairs on the base are no frames.
  runs.erase(std::remove_if(runs.begin(), runs.end(), [&](const Span& r) { return r.hi - r.lo < 0.15 * frame; }),
             runs.end());
  HalfContrastEdges(runs, distance, mm, tolerance);
  if (runs.empty()) return runs;
  // The strip's own frame length and gap, from its frames of about the
  // nominal length and the gaps between them: between two frames seen whole
  // with no frame between them, or with room for frames between them (their
  // distance shared among the pitches it holds), else between any two runs.
  std::vector<int> lengths, gaps, between;
  auto whole = [&](const Span& r) { return r.hi - r.lo >= 0.9 * frame && r.hi - r.lo <= 1.1 * frame; };
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (whole(runs[k])) lengths.push_back(runs[k].hi - runs[k].lo);
    if (k == 0 || runs[k].lo - runs[k - 1].hi > kLongestGapMm * mm) continue;
    gaps.push_back(runs[k].lo - runs[k - 1].hi);
  }
  const int length = lengths.empty() ? static_cast<int>(frame + 0.5) : Median(lengths);
  const Span* seen = nullptr;
  for (const Span& r : runs) {
    if (!whole(r)) continue;
    if (seen != nullptr) {
      const double pitches = std::floor((r.lo - seen->lo) / (length + kUsualGapMm * mm) + 0.5);
      if (pitches >= 1) {
        const double gap = (r.lo - seen->hi - (pitches - 1) * length) / pitches;
        if (gap >= 0 && gap <= kLongestGapMm * mm) between.push_back(static_cast<int>(std::floor(gap + 0.5)));
      }
    }
    seen = &r;
  }
  const int gap = !between.empty() ? Median(between) : gaps.empty() ? static_cast<int>(kUsualGapMm * mm + 0.5) : Median(gaps);
  // Pieces of one picture split where a dark or pale band of it matched the
  // base are one frame: pieces that fall in one place of the strip's pitch
  // counted from the nearest frame seen whole, or, with none seen whole,
  // pieces that lie within one frame length.
  const int pitch = length + gap;
  // The start of the frame seen whole nearest to position t.
  auto anchor = [&](int t) -> std::optional<int> {
    std::optional<int> at;
    for (const Span& r : runs)
      if (whole(r) && (!at || std::abs(r.lo - t) < std::abs(*at - t))) at = r.lo;
    return at;
  };
  auto place = [&](const Span& r, int from) {
    return static_cast<int>(std::floor(((r.lo + r.hi) / 2.0 - from) / pitch));
  };
  for (std::size_t k = 1; k < runs.size();) {
    const bool pieces = runs[k].hi - runs[k].lo < 0.9 * length && runs[k - 1].hi - runs[k - 1].lo < 0.9 * length;
    const std::optional<int> from = anchor(runs[k - 1].hi);
    const bool one = from ? place(runs[k - 1], *from) == place(runs[k], *from)
                          : runs[k].hi - runs[k - 1].lo <= 1.1 * length;
    if (pieces && one) {
      runs[k - 1].hi = runs[k].hi;
      runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      ++k;
    }
  }
  const int slack = static_cast<int>(1.0 * mm + 0.5);
  std::vector<Span> frames;
  std::vector<bool> placed;  // set for a frame given the strip's length, not measured whole
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const Span r = runs[k];
    const int len = r.hi - r.lo;
    if (len > 1.12 * length) {
      // Frames whose gap did not show: as many as fit, evenly from both ends.
      const int count =
          std::max(2, static_cast<int>(std::floor((len + gap) / static_cast<double>(length + gap) + 0.5)));
      const double step = (len - length) / static_cast<double>(count - 1);
      for (int f = 0; f < count; ++f) {
        const int lo = r.lo + static_cast<int>(f * step + 0.5);
        frames.push_back({lo, lo + length});
        placed.push_back(false);
      }
      continue;
    }
    // A camera's gate makes every frame of a strip as long as the others.
    if (std::abs(len - length) <= std::max(1, static_cast<int>(0.015 * length + 0.5))) {
      frames.push_back(r);
      placed.push_back(false);
      continue;
    }
    // A frame fading into the base at an end (or blurred into a gap) keeps
    // the edge it shares with a gap of the strip's width, the more usual of
    // two; with neither, it keeps the strip's pitch from the frame before
    // it, or the one after it, and else it is centred where it shows.
    const int before = k > 0 ? r.lo - runs[k - 1].hi : n;
    const int after = k + 1 < runs.size() ? runs[k + 1].lo - r.hi : n;
    const bool keepLo = before <= gap + slack, keepHi = after <= gap + slack;
    int lo = (r.lo + r.hi - length) / 2;
    if (keepLo && keepHi) {
      const int dLo = std::abs(before - gap), dHi = std::abs(after - gap);
      if (dLo < dHi)
        lo = r.lo;
      else if (dHi < dLo)
        lo = r.hi - length;
    } else if (keepLo) {
      lo = r.lo;
    } else if (keepHi) {
      lo = r.hi - length;
    } else if (const std::optional<int> on =
                   OnPitch(frames.empty() ? std::nullopt : std::optional<int>(frames.back().hi + gap), 1, r, length,
                           gap, slack)) {
      lo = *on;
    } else if (const std::optional<int> back =
                   OnPitch(k + 1 < runs.size() && runs[k + 1].hi - runs[k + 1].lo >= 0.9 * length
                               ? std::optional<int>(runs[k + 1].lo - gap - length)
                               : std::nullopt,
                           -1, r, length, gap, slack)) {
      lo = *back;
    }
    frames.push_back({lo, lo + length});
    placed.push_back(true);
  }
  // Two frames closer than a gap: a frame given the strip's length moves
  // away from one measured whole, keeping its length (as far as the frame on
  // its other side allows); else the later one starts a gap after the other.
  for (std::size_t k = 1; k < frames.size(); ++k) {
    if (frames[k].lo >= frames[k - 1].hi + gap) continue;
    if (placed[k - 1] && !placed[k]) {
      const int floor = k >= 2 ? frames[k - 2].hi + gap : 0;
      frames[k - 1].hi = frames[k].lo - gap;
      frames[k - 1].lo = std::max(floor, frames[k - 1].hi - length);
      if (frames[k - 1].hi <= frames[k - 1].lo) frames[k - 1].hi = frames[k - 1].lo + 1;
    } else if (placed[k] && !placed[k - 1]) {
      frames[k].lo = frames[k - 1].hi + gap;
      frames[k].hi = std::min(n, frames[k].lo + length);
      if (frames[k].hi <= frames[k].lo) frames[k].hi = frames[k].lo + 1;
    } else {
      frames[k].lo = std::min(frames[k].hi - 1, frames[k - 1].hi + gap);
    }
  }
  // Where the strip's pitch leaves room for a frame on the film (before the
  // first, between two, after the last), a dark picture showing only a
  // little of itself (a night scene's lights) is a frame all the same.
  auto shows = [&](int lo) {
    if (lo < 0 || lo + length > n) return false;
    double mass = 0.0, peak = 0.0;
    for (int i = lo; i < lo + length; ++i) {
      mass += content[static_cast<std::size_t>(i)];
      peak = std::max(peak, content[static_cast<std::size_t>(i)]);
    }
    return peak >= kFaintPeak && mass >= kFaintFrame * length;
  };
  if (!frames.empty()) {
    std::vector<Span> all;
    std::vector<Span> before;
    for (int lo = frames.front().lo - gap - length; shows(lo); lo -= gap + length) before.push_back({lo, lo + length});
    all.assign(before.rbegin(), before.rend());
    for (std::size_t k = 0; k < frames.size(); ++k) {
      all.push_back(frames[k]);
      // Between two frames the pitch is the strip's, give or take a
      // millimetre of its gaps.
      const int limit = k + 1 < frames.size() ? frames[k + 1].lo - gap + slack : n;
      for (int lo = frames[k].hi + gap; lo + length <= limit && shows(lo); lo += gap + length)
        all.push_back({lo, std::min(lo + length, k + 1 < frames.size() ? frames[k + 1].lo - 1 : n)});
    }
    frames.swap(all);
  }
  return frames;
}

}  // namespace

namespace {

// One strip to cut: its geometry (centre line, axis, skew), the stretch of
// along positions that lie on the film, and the across positions at which
// its bare base shows beside the frames.
struct Band {
  SprocketStrip s;
  int t0 = 0, t1 = 0;
  std::vector<double> baseAt;
  // Further positions where the base shows when the film is bare there
  // (the rebates outside the hole rows, which a holder's window may cover):
  // read only where they agree with the others.
  std::vector<double> maybeBaseAt;
};

void FrameSides(const StripSampler& sample, const Band& band, const std::vector<Rgb>& base,
                const std::vector<Span>& spans, double mm, double& lo, double& hi);

// The frames of one band as along spans [lo, hi) from its t0, and the
// frames' edges across the band (`lo`, `hi`, pixels from its middle).
std::vector<Span> CutBand(const ZudevoduvAnalysis& a, const Band& band, int lamp, double mm, double& lo, double& hi) {
  const double frameLong = kFrameLongMm * mm, half = kFrameShortMm * mm / 2;
  StripSampler sample(a, band.s);
  const int t0 = band.t0, n = band.t1 - band.t0;
  if (n < 1) return {};
  // The base beside each line.
  std::vector<std::vector<int>> rebate(3, std::vector<int>());
  std::vector<Rgb> base(static_cast<std::size_t>(n), Rgb{{-1, -1, -1}});
  std::vector<std::vector<Rgb>> beside(static_cast<std::size_t>(n));
  auto read = [&](const std::vector<double>& at, std::vector<std::vector<Rgb>>& into) {
    for (int i = 0; i < n; ++i)
      for (double v : at) {
        Rgb p;
        if (sample.At(t0 + i, v, p) && std::min({p.c[0], p.c[1], p.c[2]}) < lamp)
          into[static_cast<std::size_t>(i)].push_back(p);
      }
  };
  read(band.baseAt, beside);
  if (!band.maybeBaseAt.empty()) {
    std::vector<std::vector<Rgb>> more(static_cast<std::size_t>(n));
    read(band.maybeBaseAt, more);
    auto level = [](const std::vector<std::vector<Rgb>>& from, int c) {
      std::vector<int> v;
      for (const std::vector<Rgb>& line : from)
        for (const Rgb& p : line) v.push_back(p.c[c]);
      return Median(v);
    };
    bool agree = true;
    for (int c = 0; c < 3 && agree; ++c) {
      const int a = level(beside, c), b = level(more, c);
      agree = a >= 0 && b >= 0 && std::abs(a - b) <= kSameBase;
    }
    if (agree)
      for (int i = 0; i < n; ++i)
        beside[static_cast<std::size_t>(i)].insert(beside[static_cast<std::size_t>(i)].end(),
                                                    more[static_cast<std::size_t>(i)].begin(),
                                                    more[static_cast<std::size_t>(i)].end());
  }
  const int window = std::max(2, static_cast<int>(5.0 * mm));
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) rebate[static_cast<std::size_t>(c)].clear();
    for (int k = std::max(0, i - window); k <= std::min(n - 1, i + window); ++k)
      for (const Rgb& p : beside[static_cast<std::size_t>(k)])
        for (int c = 0; c < 3; ++c) rebate[static_cast<std::size_t>(c)].push_back(p.c[c]);
    for (int c = 0; c < 3; ++c) base[static_cast<std::size_t>(i)].c[c] = Median(rebate[static_cast<std::size_t>(c)]);
  }
  // The film's grain: the spread of the bare base about its level.
  std::vector<int> spread;
  for (int i = 0; i < n; ++i)
    for (const Rgb& p : beside[static_cast<std::size_t>(i)])
      if (base[static_cast<std::size_t>(i)].c[0] >= 0)
        for (int c = 0; c < 3; ++c) spread.push_back(std::abs(p.c[c] - base[static_cast<std::size_t>(i)].c[c]));
  const int mad = spread.empty() ? 2 : Median(spread);
  const int tolerance = std::max(10, 4 * mad + 4);
  // Each line's share off the base across the band, and its mean distance.
  std::vector<double> content(static_cast<std::size_t>(n), 0.0), distance(static_cast<std::size_t>(n), 0.0);
  const int across = std::max(1, static_cast<int>(kBandShare * 2 * half));
  for (int i = 0; i < n; ++i) {
    const Rgb& b = base[static_cast<std::size_t>(i)];
    if (b.c[0] < 0) continue;
    int seen = 0, off = 0;
    double far = 0.0;
    for (int k = -across / 2; k <= across / 2; ++k) {
      Rgb p;
      if (!sample.At(t0 + i, k, p)) continue;
      ++seen;
      const int d = std::max({std::abs(p.c[0] - b.c[0]), std::abs(p.c[1] - b.c[1]), std::abs(p.c[2] - b.c[2])});
      off += d > tolerance ? 1 : 0;
      far += d;
    }
    content[static_cast<std::size_t>(i)] = seen > 0 ? static_cast<double>(off) / seen : 0.0;
    distance[static_cast<std::size_t>(i)] = seen > 0 ? far / seen : 0.0;
  }
  std::vector<Span> spans = FrameSpans(content, distance, frameLong, mm, tolerance);
  FrameSides(sample, band, base, spans, mm, lo, hi);
  return spans;
}

// The frames' edges across the band: where the mean distance from the base
// over the frames falls half way from the picture to the bare base, each
// side outward from the middle; the nominal 24 mm about the middle when
// the measured width is not within 10 % of it.
void FrameSides(const StripSampler& sample, const Band& band, const std::vector<Rgb>& base,
                const std::vector<Span>& spans, double mm, double& lo, double& hi) {
  const double half = kFrameShortMm * mm / 2;
  lo = -half, hi = half;
  if (spans.empty() || band.baseAt.empty()) return;
  double reach = 0.0;
  for (double v : band.baseAt) reach = std::max(reach, std::fabs(v));
  reach = std::min(reach, kInnerRebateMm * mm);
  const int m = static_cast<int>(reach), mid = static_cast<int>(8 * mm);
  if (m < 2 || mid > m) return;
  std::vector<double> far(static_cast<std::size_t>(2 * m + 1), 0.0);
  std::vector<int> seen(far.size(), 0);
  for (const Span& f : spans)
    for (int t = f.lo + (f.hi - f.lo) / 8; t < f.hi - (f.hi - f.lo) / 8; ++t) {
      const Rgb& b = base[static_cast<std::size_t>(t)];
      if (b.c[0] < 0) continue;
      for (int v = -m; v <= m; ++v) {
        Rgb p;
        if (!sample.At(band.t0 + t, v, p)) continue;
        far[static_cast<std::size_t>(v + m)] +=
            std::max({std::abs(p.c[0] - b.c[0]), std::abs(p.c[1] - b.c[1]), std::abs(p.c[2] - b.c[2])});
        ++seen[static_cast<std::size_t>(v + m)];
      }
    }
  for (std::size_t k = 0; k < far.size(); ++k) far[k] = seen[k] > 0 ? far[k] / seen[k] : 0.0;
  std::vector<double> middle(far.begin() + m - mid, far.begin() + m + mid + 1);
  std::nth_element(middle.begin(), middle.begin() + static_cast<std::ptrdiff_t>(middle.size() / 2), middle.end());
  const double inside = middle[middle.size() / 2];
  const double outside = std::min(far.front(), far.back());
  if (inside < 2.0 * outside + 10.0) return;
  const double level = (inside + outside) / 2;
  // From the middle outward, the last position still at half contrast or
  // above before two below it.
  auto edge = [&](int step) {
    int last = 0;
    for (int v = 0, below = 0; std::abs(v) <= m && below < 2; v += step) {
      if (far[static_cast<std::size_t>(v + m)] >= level) {
        last = v;
        below = 0;
      } else {
        ++below;
      }
    }
    return last;
  };
  const double l = edge(-1) - 0.5, h = edge(1) + 0.5;
  if (std::fabs((h - l) / (2 * half) - 1.0) <= 0.1) lo = l, hi = h;
}

// The darkest channel of each pixel.
AnalysisBuffer<unsigned char> Darkest(const ZudevoduvAnalysis& a) {
  const std::size_t pixels = static_cast<std::size_t>(a.m_width) * static_cast<std::size_t>(a.m_height);
  AnalysisBuffer<unsigned char> darkest = MakeAnalysisBuffer<unsigned char>(pixels);
  if (darkest == nullptr) return darkest;
  const bool colour = a.m_bits_per_pixel == 24 && a.m_red && a.m_green && a.m_blue;
  for (std::size_t i = 0; i < pixels; ++i)
    darkest[i] = colour ? std::min({a.m_red[i], a.m_green[i], a.m_blue[i]}) : a.m_gray[i];
  return darkest;
}

// The strips whose sprocket holes show: the frames lie within a pitch of
// the last holes seen whole, the bare base on the rebates inside and
// outside the hole rows.
std::vector<Band> RebateBands(const ZudevoduvAnalysis& a, const unsigned char* darkest) {
  std::vector<Band> bands;
  const SprocketGeometry g(a.m_resolution);
  const double mm = g.mm;
  for (const SprocketStrip& s : FindSprocketStrips(darkest, a.m_width, a.m_height, a.m_resolution)) {
    Band b;
    b.s = s;
    b.t0 = static_cast<int>(std::floor(s.from - g.pitch));
    b.t1 = static_cast<int>(std::ceil(s.to + g.pitch));
    b.baseAt = {-kInnerRebateMm * mm, kInnerRebateMm * mm};
    b.maybeBaseAt = {-kOuterRebateMm * mm, kOuterRebateMm * mm};
    bands.push_back(b);
  }
  return bands;
}

// Strips in a holder window that hides their rebates but shows a margin of
// bare base beside the frames: the windows the dark holder encloses that
// are a frame's width plus a margin across and longer than two frames; the
// base is read just inside the window's long edges.
int WindowBands(ZudevoduvAnalysis& a, std::vector<Band>& bands) {
  bands.clear();
  int smoothed[256];
  int hi = 0;
  const int peak = DarkPeak(a, smoothed, hi);
  if (peak != 0) return peak < 0 ? -1 : 0;
  FilmMaps maps;
  if (maps.Make(a, NegativeDarkThreshold(smoothed, hi)) != 0) return -1;
  if (DarkRegionsToHoles(a, maps.dark.get(), maps.work.get()) != 0) return -1;
  PolygonList list;
  if (list.TraceBlocks(a, maps.work.get(), a.m_width, a.m_height, -1) != 0) return -1;
  const double mm = a.m_resolution / 25.4;
  const double narrowest = (kFrameShortMm + 2.0) * mm, widest = 38.0 * mm, shortest = 2.1 * kFrameLongMm * mm;
  for (int i = 0; i < list.count; ++i) {
    const RegionPolygon& r = *list.items[i];
    const int w = r.m_Xmax - r.m_Xmin, h = r.m_Ymax - r.m_Ymin;
    const bool down = h >= shortest && w >= narrowest && w <= widest;
    const bool along = w >= shortest && h >= narrowest && h <= widest;
    if (!down && !along) continue;
    // A window is a rectangle: its pixels fill its box.
    if (r.m_Sizeinpixels < 0.9 * static_cast<double>(w) * h) continue;
    Band b;
    b.s.alongX = along;
    b.s.cx = (r.m_Xmin + r.m_Xmax) / 2.0;
    b.s.cy = (r.m_Ymin + r.m_Ymax) / 2.0;
    b.s.ax = along ? 1.0 : 0.0, b.s.ay = along ? 0.0 : 1.0;
    b.s.nx = along ? 0.0 : 1.0, b.s.ny = along ? 1.0 : 0.0;
    const double length = along ? w : h, width = along ? h : w;
    b.t0 = static_cast<int>(-length / 2);
    b.t1 = static_cast<int>(length / 2);
    // The bare base between the frames' edge (12 mm out) and the window's,
    // short of where the hole rows would begin; out at the window's edge
    // only where that agrees.
    const double edge = width / 2 - 1.5, inner = std::min(edge, kInnerRebateMm * mm);
    b.baseAt = {-inner, inner};
    if (edge > inner + 1.0) b.maybeBaseAt = {-edge, edge};
    bands.push_back(b);
  }
  return 0;
}

// The frames of the bands into m_polygon_regions (replacing any held), each
// with the skew of its strip; the number of bands that gave frames.
int BandFrames(ZudevoduvAnalysis& a, const std::vector<Band>& bands, int lamp,
               std::vector<std::pair<const RegionPolygon*, double>>& skews) {
  skews.clear();
  ReleasePolygons(a);
  const double mm = a.m_resolution / 25.4, half = kFrameShortMm * mm / 2;
  struct Frame {
    double t0, t1, v0, v1;
    const SprocketStrip* strip;
  };
  std::vector<Frame> frames;
  int used = 0;
  for (const Band& b : bands) {
    double v0 = -half, v1 = half;
    const std::vector<Span> spans = CutBand(a, b, lamp, mm, v0, v1);
    if (spans.empty()) continue;
    ++used;
    // Line i is sampled at b.t0 + i; a span's ends lie between lines.
    for (const Span& f : spans) frames.push_back({b.t0 + f.lo - 0.5, b.t0 + f.hi - 0.5, v0, v1, &b.s});
  }
  if (frames.empty()) return 0;
  PolygonList list;
  if (list.Create(static_cast<int>(frames.size())) != 0) return -1;
  if (AppendPolygonRegions(a, list) != 0) return -1;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const Frame& f = frames[k];
    const SprocketStrip& s = *f.strip;
    const double ts[4] = {f.t0, f.t1, f.t1, f.t0}, vs[4] = {f.v0, f.v0, f.v1, f.v1};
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

// The frames the bands give as the full regions, ordered column by column;
// `found` tells whether there were any. The status of the steps.
int AdoptBandFrames(ZudevoduvAnalysis& a, const std::vector<Band>& bands, int lamp, bool& found) {
  std::vector<std::pair<const RegionPolygon*, double>> skews;
  const int strips = BandFrames(a, bands, lamp, skews);
  if (strips <= 0) return strips;
  found = true;
  if (a.ZudevoduvOrganizeNegatives() != 0) return -1;
  std::vector<double> skew(static_cast<std::size_t>(a.m_number_of_polygon_regions), 0.0);
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i)
    for (const auto& [region, turn] : skews)
      if (region == a.m_polygon_regions[i]) skew[static_cast<std::size_t>(i)] = turn;
  a.m_Skew = skew.empty() ? 0.0 : skew.front();
  if (const int status = a.ZudevoduvSlidesNegativesPerformRegionalization(); status != 0) return status;
  // Each frame turns with its own strip; its edges were measured on the film.
  for (int i = 0; i < a.m_number_of_full_regions && i < static_cast<int>(skew.size()); ++i) {
    a.m_full_regions[i]->m_Skew = skew[static_cast<std::size_t>(i)];
    a.m_full_regions[i]->m_Cost = kCutFromFilmBase;
  }
  return 0;
}

}  // namespace

int FindRebateStripFrames(ZudevoduvAnalysis& a, bool& found) {
  found = false;
  ReleasePolygons(a);
  if (a.m_width < 1 || a.m_height < 1 || a.m_gray == nullptr || a.m_resolution < 1) return 0;
  AnalysisBuffer<unsigned char> darkest = Darkest(a);
  if (darkest == nullptr) return -1;
  const std::vector<Band> bands = RebateBands(a, darkest.get());
  if (bands.empty()) return 0;
  const int lamp = SprocketLampLevel(darkest.get(), a.m_width, a.m_height, a.m_resolution);
  darkest.reset();
  return AdoptBandFrames(a, bands, lamp, found);
}

int FindWindowStripFrames(ZudevoduvAnalysis& a, bool& found) {
  found = false;
  ReleasePolygons(a);
  if (a.m_width < 1 || a.m_height < 1 || a.m_gray == nullptr || a.m_resolution < 1) return 0;
  std::vector<Band> bands;
  if (WindowBands(a, bands) != 0) return -1;
  ReleasePolygons(a);
  if (bands.empty()) return 0;
  AnalysisBuffer<unsigned char> darkest = Darkest(a);
  if (darkest == nullptr) return -1;
  const int lamp = SprocketLampLevel(darkest.get(), a.m_width, a.m_height, a.m_resolution);
  darkest.reset();
  return AdoptBandFrames(a, bands, lamp, found);
}

}  // namespace layout
