/*
 * Finds the pictures on film strips by looking only where the layout records place a slot.
 * FindStrips has GetStripLocations turn the records into padded pixel slots and then runs
 * FindRegionsInStrip on each. That step snaps the slot to the film with FindEdge, cuts out and
 * brightens its pixels and lets the layout analysis find the frames. Frames come back in cut-out
 * coordinates and are moved by the slot's corner into the image. m_skews grows in step with the
 * caller's list, so the same index must serve both.
 */
#include "Dravik/finder/StripTemplate.h"

#include <algorithm>
#include <cmath>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/ImageUtils.h"
#include "Dravik/toolkit/TMAFormatSprockets.h"
#include "Dravik/toolkit/Tonemap.h"
#include "VarnixExpress/foundation/EngineLog.h"

#include <memory>
#include <new>

namespace {

// The first byte gets the red weight, so pixels must be in R, G, B order. The weights add up to 1,
// which keeps the result within a 256-entry table.
int Luma(const unsigned char* p) { return static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]); }

bool DetailedLog() { return GetRegistryDWord("DetailedLogEnabled") != 0; }

}  // namespace

void Tonemap(int t, unsigned char* table) {
  for (int i = 0; i < 256; ++i) table[i] = i > t ? 255 : 0;
}

int ThresholdDifferential(int a, int b, bool rising) { return (rising ? a > b : a < b) ? a : 0; }

// Means are compared as whole numbers, so 10.2 and 10.9 count as equal. The comparison must stay
// strict, as std::sort requires.
bool lessthan_EdgePredicate(const CStats& a, const CStats& b) {
  return static_cast<int>(a.Mean()) < static_cast<int>(b.Mean());
}
bool greaterthan_EdgePredicate(const CStats& a, const CStats& b) {
  return static_cast<int>(a.Mean()) > static_cast<int>(b.Mean());
}

// The first cluster that fits takes the position, not the nearest, and its mean moves with each
// value. After 100 and 103 the mean is 101.5: 105 joins, while 106 would open a new cluster.
void AddEdge(std::vector<CStats>& clusters, int position) {
  for (CStats& c : clusters)
    if (std::fabs(c.Mean() - position) < 4.0) {
      c.AddValue(position);
      return;
    }
  clusters.emplace_back();
  clusters.back().AddValue(position);
}

// Walks across the film on every step-th line and collects the places where light turns dark
// (falling) or dark turns light (rising). Edges seen at nearly the same position on several lines
// gather in one cluster, so a speck on a single line does not pass for the film's edge.
int FindEdge(BitmapIterator& outer, BitmapIterator& inner, int step) {
  unsigned char table[256];
  // After this table a pixel is either 0 or 255, so each change is a jump of 255 and clears the
  // limit of 50 below.
  Tonemap(235, table);
  std::vector<CStats> rising, falling;
  for (outer.Restart(); outer.Position() != outer.end(); outer += step) {
    // -1 stands for no pixel yet, which keeps the first pixel of a walk from counting as an edge.
    int previous = -1;
    for (inner.Restart(); inner.Position() != inner.end(); inner++) {
      const unsigned char* p = *inner;
      if (!p) continue;
      const int v = table[Luma(p)];
      if (previous >= 0 && v - previous > 50) AddEdge(rising, inner.Position());
      if (previous >= 0 && previous - v > 50) AddEdge(falling, inner.Position());
      previous = v;
    }
  }
  // A backward walk meets high positions first. Sorting in walk order puts the cluster nearest the
  // start in front in both directions.
  const bool forward = inner.end() >= inner.begin();
  auto order = forward ? lessthan_EdgePredicate : greaterthan_EdgePredicate;
  std::sort(rising.begin(), rising.end(), order);
  std::sort(falling.begin(), falling.end(), order);
  // The first cluster of more than four edges; with the detailed log on,
  // every cluster looked at on the way is logged.
  const bool detailed = DetailedLog();
  auto firstCounted = [detailed](const std::vector<CStats>& list, const char* format) -> const CStats* {
    for (const CStats& c : list) {
      if (detailed) WriteLogFmt(format, static_cast<double>(c.Count()), c.Mean());
      if (c.Count() > 4) return &c;
    }
    return nullptr;
  };
  auto position = [](const CStats* c) { return c ? static_cast<int>(c->Mean()) : 0; };
  if (falling.empty()) return 0;
  if (rising.empty()) return position(firstCounted(falling, "WB Edge %3.2f %3.2f"));
  // A missing cluster stands at position 0: a rising edge that comes first,
  // well inside the walk, means the film reaches the walk's start.
  const int r = position(firstCounted(rising, "BW Edge %3.2f %3.2f"));
  const int f = position(firstCounted(falling, "WB Edge %3.2f %3.2f"));
  const bool before = forward ? r < f : r > f;
  // On a forward walk from 100 with a rising edge at 150 and a falling one at 400 the result is
  // 100. With the rising edge at 110, only 10 from the start, it is 400.
  if (before && std::abs(r - inner.begin()) > 19) return inner.begin();
  return f;
}

void SnapToStrip(tagRECT& slot, unsigned char* image, int width, int height) {
  const int res = CoGetValue(AnalysisSlot::analysisResolution);
  // About eight sampled lines per inch: 150 dpi gives a step of 18. The lower bound of 1 keeps the
  // walk moving at very low resolutions.
  const int step = std::max(1, res / 8);
  // The bottom now names the last row inside the slot, from which the upward walk starts. It stays
  // lowered by one when no edge is found.
  slot.bottom -= 1;
  {
    BitmapRowIterator outer(image, slot.top, slot, 1, width, height);
    BitmapColumnIterator inner(image, &outer, slot, 1, width, height);
    const int top = FindEdge(outer, inner, step);
    // At least 20 rows must remain: with the bottom at 499 a top of 479 is taken and 480 is not.
    if (top != 0 && top <= slot.bottom - 20) slot.top = top;
  }
  {
    // This walk uses the slot with its new top, so the top has to be settled first.
    BitmapRowIterator outer(image, slot.bottom, slot, 1, width, height);
    BitmapColumnIterator inner(image, &outer, slot, 0, width, height);
    const int bottom = FindEdge(outer, inner, step);
    // The 0 for no edge fails this test as well, since the slot's top is not negative.
    if (bottom >= slot.top + 20) slot.bottom = bottom;
  }
  if (DetailedLog()) {
    WriteLogInt("Top", slot.top);
    WriteLogInt("Bottom", slot.bottom);
  }
}

int StripWhitePoint(const std::vector<PeakRecord>& peaks) {
  if (peaks.empty()) return 240;
  const PeakRecord* brightest = &peaks.front();
  for (const PeakRecord& p : peaks)
    if (p.top > brightest->top) brightest = &p;
  // The brightest peak counts, not the largest. With its level at 200 and its end at 215, a share
  // of 30 % gives 215 + 20 = 235, while a share of 3 % gives 200.
  return brightest->share < 5.0 ? brightest->top : brightest->end + (255 - brightest->end) / 2;
}

void CFindRectsInStripTemplate::GetStripLocations() {
  m_strips.clear();
  const int type = CoGetValue(AnalysisSlot::pageAnalysisResult);
  // A result outside 0 to 5 has no slots: the list stays empty and FindStrips finds nothing new.
  if (type < 0 || type > 5) return;
  const auto* records = reinterpret_cast<const std::vector<STMALayoutDescr>*>(CoGetPtr(AnalysisSlot::layoutRecords));
  if (!records || m_width <= 0 || m_height <= 0) return;
  const int res = CoGetValue(AnalysisSlot::analysisResolution);
  const int pad = static_cast<int>(res * 0.09 + 0.5);
  for (const STMALayoutDescr& w : *records) {
    if (w.kind != 'W' || w.Int(1) != type) continue;
    // Fields 2 to 5 are left, top, width and height in inches. At 100 dpi the pad is 9 pixels, so
    // a slot at 1.0 that is 2.0 wide runs from 91 to 309.
    tagRECT r{static_cast<LONG>(res * w.Float(2)) - pad, static_cast<LONG>(res * w.Float(3)) - pad,
              static_cast<LONG>(res * (w.Float(2) + w.Float(4))) + pad,
              static_cast<LONG>(res * (w.Float(3) + w.Float(5))) + pad};
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    if (r.right > m_width) r.right = m_width - 1;
    if (r.bottom > m_height) r.bottom = m_height - 1;
    // A slot that lies wholly beyond the image turns inside out in the clipping above and is
    // dropped here.
    if (r.right <= r.left || r.bottom <= r.top) {
      WriteLog("Strip slot outside the image skipped");
      continue;
    }
    m_strips.push_back(r);
  }
}

bool CFindRectsInStripTemplate::CheckRegionForData(const unsigned char* data, int width, tagRECT r) {
  // The inset keeps the frame's border out of the statistics: a region 80 pixels wide loses 10 on
  // each side. Only columns are held to the image below, so the caller must give rows that lie
  // inside it.
  const int dx = (r.right - r.left) / 8, dy = (r.bottom - r.top) / 8;
  const tagRECT in{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
  CStats stats;
  for (int y = in.top; y < in.bottom; ++y)
    for (int x = std::max<int>(in.left, 0); x < std::min<int>(in.right, width); ++x)
      stats.AddValue(std::clamp(Luma(data + (static_cast<long long>(y) * width + x) * 3), 0, 255));
  const double deviation = stats.StandardDeviation();
  if (deviation > 4.0) return true;
  WriteLogFmt("Region discarded -> StdDev %3.2f: Left %ld, Top %ld, Right %ld, Bottom %ld", deviation,
              static_cast<long>(in.left), static_cast<long>(in.top), static_cast<long>(in.right),
              static_cast<long>(in.bottom));
  return false;
}

void CFindRectsInStripTemplate::ExtractStripData(tagRECT& slot, unsigned char*& data) {
  // Set first, so each early return leaves the caller a null pointer and not an old one.
  data = nullptr;
  const int w = slot.right - slot.left, h = slot.bottom - slot.top;
  if (w <= 0 || h <= 0 || !m_image) return;
  data = new (std::nothrow) unsigned char[static_cast<std::size_t>(w) * h * 3];
  if (!data) return;
  for (int y = 0; y < h; ++y)
    std::copy_n(m_image + (static_cast<long long>(slot.top + y) * m_width + slot.left) * 3, w * 3,
                data + static_cast<std::size_t>(y) * w * 3);
}

void CFindRectsInStripTemplate::FindRegionsInStrip(int index, std::vector<tagRECT>& regions) {
  WriteLogInt("Strip", index);
  // A copy, so that snapping leaves the slot in m_strips as the layout records gave it.
  tagRECT slot = m_strips[static_cast<std::size_t>(index)];
  SnapToStrip(slot, m_image, m_width, m_height);
  if (CoGetValue(AnalysisSlot::pageAnalysisResult) == 3) {
    if (CheckRegionForData(m_image, m_width, slot)) {
      regions.push_back(slot);
      m_skews.push_back(0.0);
    }
    return;
  }
  unsigned char* raw = nullptr;
  ExtractStripData(slot, raw);
  // Takes over the buffer at once, so the returns further down free it.
  std::unique_ptr<unsigned char[]> data(raw);
  if (!data) return;
  const int w = slot.right - slot.left, h = slot.bottom - slot.top;

  CHistogram histogram;
  {
    const tagRECT all{0, 0, w, h};
    BitmapRowIterator outer(data.get(), 0, all, 1, w, h);
    BitmapColumnIterator inner(data.get(), &outer, all, 1, w, h);
    ComputeRegionStats(outer, inner, histogram);
  }
  // The peaks are taken from the scanned pixels; the tonemap below changes the cut-out in place,
  // so this cannot move after it.
  const std::vector<PeakRecord> peaks = histogram.FindPeaks();
  if (DetailedLog())
    for (const PeakRecord& p : peaks)
      WriteLogFmt("%ld %ld %ld %3.2f", static_cast<long>(p.start), static_cast<long>(p.top), static_cast<long>(p.end),
                  p.share);
  CTonemap tonemap;
  tonemap.MakeManualTonemap(2.2, w);
  tonemap.ApplyTonemap(data.get(), h);
  AdjustLevels(data.get(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 24, 0, StripWhitePoint(peaks),
               0, 255);

  const int res = CoGetValue(AnalysisSlot::analysisResolution);
  std::unique_ptr<ZudevoduvAnalysis> analysis(new (std::nothrow) ZudevoduvAnalysis());
  if (!analysis) return;
  // A failure here or in the search below gives up this strip only; FindStrips goes on with the
  // next slot.
  if (analysis->ZudevoduvInternalizeScannerData(24, w, h, res, res, data.get()) != 0) return;
  if (CoGetValue(AnalysisSlot::photoNegative) != 0) {
    WriteLog("\tNegative Strips  >>  ZudevoduvFindNegatives");
    if (analysis->ZudevoduvFindNegatives() != 0) return;
  } else {
    WriteLog("\tPositive Strips  >>  ZudevoduvAnalyzePositiveStrips");
    if (analysis->ZudevoduvAnalyzePositiveStrips() != 0) return;
  }
  // Frames of film whose sprocket rows show were cut where the film's own
  // base showed: they are pictures by their difference from it, however
  // flat (a dense negative). Other frames must show detail.
  const bool rebates = ShowsSprocketRows(data.get(), w, h, w * 3, res);
  for (int i = 0; i < analysis->m_number_of_full_regions; ++i) {
    const RegionFull& r = *analysis->m_full_regions[i];
    if (r.getHiddenflag()) continue;
    // Bounds the analysis reports outside the cut-out are clipped to it.
    tagRECT b{std::clamp(r.getXmin(), 0, w), std::clamp(r.getYmin(), 0, h), std::clamp(r.getXmax(), 0, w),
              std::clamp(r.getYmax(), 0, h)};
    if (b.right <= b.left || b.bottom <= b.top) continue;
    if (!rebates && !CheckRegionForData(data.get(), w, b)) continue;
    // Back to image coordinates: with the slot's left at 91, a frame starting at column 10 of the
    // cut-out starts at 101.
    regions.push_back({b.left + slot.left, b.top + slot.top, b.right + slot.left, b.bottom + slot.top});
    // A region's skew in degrees turns the other way from the layout
    // analysis' skew in radians, as for every region the finder gives.
    m_skews.push_back(r.getSkew() * (-180.0 / 3.14159265359));
  }
}

bool CFindRectsInStripTemplate::FindStrips(unsigned char* image, int width, int height, int& count,
                                           std::vector<tagRECT>& rects) {
  count = 0;
  // Rectangles the caller already holds get a skew of 0, so the skews pushed later line up with
  // their rectangles.
  m_skews.assign(rects.size(), 0.0);
  SetImage(image, width, height);
  if (!image || width <= 0 || height <= 0) return false;
  GetStripLocations();
  for (std::size_t i = 0; i < m_strips.size(); ++i) FindRegionsInStrip(static_cast<int>(i), rects);
  // Counts the whole list, including rectangles that were in it before the call.
  count = static_cast<int>(rects.size());
  return count > 0;
}
