/*
 * Finds picture frames by building two maps from the image, one of bright pixels and one of local
 * detail. FindRects drives the run: the brightness map gives the row profile and the bands, a
 * column profile of each band gives candidate frames, and the detail map decides which candidates
 * stay. Profiles, bands and accepted frames are members that later steps read, so the order of
 * calls in FindRects matters. Layout hints replace the search for bands and frames, but not the
 * detail test.
 */
#include "Dravik/toolkit/RectsInTmaTemplate.h"

#include <algorithm>
#include <cstdlib>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/toolkit/DebugImage.h"
#include "Dravik/toolkit/EdgeSnap.h"
#include "Dravik/toolkit/ImageUtils.h"

namespace {

constexpr int kSmoothWindow = 4;

int Gray3(const unsigned char* p) { return (p[0] + p[1] + p[2]) / 3; }

}  // namespace

cFindRectsInTmaTemplate::cFindRectsInTmaTemplate()
    : m_depth(static_cast<std::uint16_t>(CoGetValue(AnalysisSlot::depth))),
      m_resolution(static_cast<std::uint16_t>(CoGetValue(AnalysisSlot::analysisResolution))) {}

cFindRectsInTmaTemplate::~cFindRectsInTmaTemplate() = default;

void cFindRectsInTmaTemplate::LoadHints() {
  m_hints.clear();
  const auto* records = reinterpret_cast<const std::vector<STMALayoutDescr>*>(CoGetPtr(AnalysisSlot::layoutRecords));
  if (!records) return;
  const int res = m_resolution;
  for (const STMALayoutDescr& w : *records) {
    if (w.kind != 'W' || w.Int(1) != 3) continue;
    // Fields 2 to 5 are left, top, width and height, scaled by the resolution: at 100, a left of
    // 1.5 and a width of 2 give columns 150 to 350. The clipping below needs m_width and m_height,
    // so FindRects sets them first.
    tagRECT r{static_cast<LONG>(res * w.Float(2)), static_cast<LONG>(res * w.Float(3)),
              static_cast<LONG>(res * (w.Float(2) + w.Float(4))), static_cast<LONG>(res * (w.Float(3) + w.Float(5)))};
    ValidateBmpRect(&r, m_width, m_height);
    if (r.right <= r.left || r.bottom <= r.top) {
      WriteLog("Large format hint outside the image skipped");
      continue;
    }
    m_hints.emplace_back(1, r);
  }
}

bool cFindRectsInTmaTemplate::gray2rgb() {
  // The copy gives the later steps three bytes per pixel and leaves the caller's gray image
  // untouched. m_image then points into m_ownedImage, so the buffer must outlive its readers.
  m_ownedImage = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(m_pixelCount) * 3);
  if (!m_ownedImage) return false;
  for (int i = 0; i < m_pixelCount; ++i) {
    const unsigned char g = m_image[i];
    m_ownedImage[3 * i] = m_ownedImage[3 * i + 1] = m_ownedImage[3 * i + 2] = g;
  }
  m_image = m_ownedImage.get();
  m_ownsImage = 1;
  return true;
}

void cFindRectsInTmaTemplate::threshold_data(int threshold) {
  for (int i = 0; i < m_pixelCount; ++i) {
    const unsigned char* p = m_image + 3 * i;
    const int gray = m_negatives ? (p[0] + p[1]) / 2 : Gray3(p);
    m_brightness[i] = gray >= threshold ? 1 : 0;
  }
  if (CoGetValue(AnalysisSlot::logStyle) == 2)
    WriteDebugMap("_QuobelThreshold.bottommp", m_brightness.get(), m_width, m_height, m_resolution);
}

void cFindRectsInTmaTemplate::generate_entropy_map() {
  std::fill(m_content.get(), m_content.get() + m_pixelCount, 0);
  const int limit = m_negatives ? 25 : 120;
  const int stride = m_width * 3;
  for (int y = 1; y + 1 < m_height; ++y)
    for (int x = 1; x + 1 < m_width; ++x) {
      const unsigned char* c = m_image + y * stride + x * 3;
      // Flat areas give 0. A centre of 100 among diagonal neighbours of 60 gives 400 - 240 = 160,
      // enough for either limit. Border pixels lack a neighbour and keep the 0 filled in above.
      const int l = std::abs(4 * Gray3(c) - Gray3(c - stride - 3) - Gray3(c - stride + 3) - Gray3(c + stride - 3) -
                             Gray3(c + stride + 3));
      m_content[y * m_width + x] = l >= limit ? 255 : 0;
    }
  if (CoGetValue(AnalysisSlot::logStyle) == 2)
    WriteDebugMap("_QuobelContent.bottommp", m_content.get(), m_width, m_height, m_resolution);
}

void cFindRectsInTmaTemplate::do_projection_profile(tagRECT r, profileAxis axis) {
  if (axis == kRows) {
    m_rowProfile.assign(m_height, 0);
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, m_height); ++y)
      for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, m_width); ++x)
        m_rowProfile[y] += m_brightness[y * m_width + x];
    return;
  }
  m_columnProfile.assign(m_width, 0);
  for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, m_width); ++x)
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, m_height); ++y)
      m_columnProfile[x] += m_brightness[y * m_width + x];
  const unsigned int rows = static_cast<unsigned int>(std::max<int>(1, std::min<int>(r.bottom - r.top + 1, m_height)));
  // Dividing by the band's height lets the fixed limits of the frame search hold for low and high
  // bands alike: at resolution 100, 150 bright pixels in 300 rows give 50. The row profile stays a
  // plain count.
  for (unsigned int& v : m_columnProfile) v = m_resolution * v / rows;
}

void cFindRectsInTmaTemplate::smooth_array(unsigned int* values, int n, int window) {
  const int h = window / 2;
  for (int i = 0; i < n; ++i) {
    int from = i - h, to = i + h;
    if (from < 0) {
      to -= from;
      from = 0;
    }
    if (to > n - 1) {
      from = std::max(0, from - (to - (n - 1)));
      to = n - 1;
    }
    unsigned int sum = 0;
    for (int k = from; k <= to; ++k) sum += values[k];
    values[i] = sum / static_cast<unsigned int>(window);
  }
}

void cFindRectsInTmaTemplate::create_superRegions() {
  const unsigned int b = m_negatives ? 20 : 15;
  const int n = static_cast<int>(m_rowProfile.size());
  int i = 0;
  while (i < n) {
    while (i < n && m_rowProfile[i] <= b) ++i;
    if (i >= n) break;
    // A band opens above b but closes only below it, so a row equal to b extends a band without
    // starting one. With b = 15, rows of 15, 16, 15, 14 give a band from 1 to 3, bottom exclusive.
    const int start = i;
    while (i < n && m_rowProfile[i] >= b) ++i;
    const int end = std::min(i, n - 1);
    m_superRegions.push_back({0, start, m_width - 1, end});
    if (i == start) ++i;
  }
}

void cFindRectsInTmaTemplate::create_superRegionsFromHints() {
  for (const auto& h : m_hints) m_superRegions.push_back(h.second);
}

// Returns the most frequent gray of the column, not its middle value; on equal counts the darker
// gray wins, and an empty range gives 0.
int cFindRectsInTmaTemplate::get_median_for_vert_line(int top, int bottom, int x) const {
  int counts[256] = {};
  const int stride = m_width * 3;
  for (int y = std::max(top, 0); y < std::min<int>(bottom, m_height); ++y) ++counts[Gray3(m_image + y * stride + x * 3)];
  int best = 0;
  for (int g = 1; g < 256; ++g)
    if (counts[g] > counts[best]) best = g;
  return best;
}

// Counts detail cells inside a margin of 0.2 times the resolution, which leaves out detail along
// the frame's border, then divides by the whole frame's area. At resolution 100, a frame of 200 by
// 300 has area 6: 60 cells give 10 and pass, 59 give 9 and fail. The early return also keeps a
// zero resolution out of the division.
bool cFindRectsInTmaTemplate::HasContent(tagRECT f) const {
  const int m = static_cast<int>(m_resolution * 0.2);
  const int w = f.right - f.left, h = f.bottom - f.top;
  if (w <= 2 * m || h <= 2 * m || m_resolution == 0) return false;
  long long cells = 0;
  for (int y = std::max<int>(f.top + m, 0); y < std::min<int>(f.bottom - m, m_height); ++y)
    for (int x = std::max<int>(f.left + m, 0); x < std::min<int>(f.right - m, m_width); ++x)
      if (m_content[y * m_width + x] == 255) ++cells;
  const float area = (static_cast<float>(w) / m_resolution) * (static_cast<float>(h) / m_resolution);
  return static_cast<int>(static_cast<float>(cells) / area) > 9;
}

void cFindRectsInTmaTemplate::AcceptFrame(tagRECT f, bool sizeTest) {
  if (sizeTest) {
    const int minimum = static_cast<int>(m_resolution * 0.75);
    if (f.right - f.left < minimum || f.bottom - f.top < minimum) return;
  }
  if (HasContent(f)) m_finalRegions.push_back(f);
}

void cFindRectsInTmaTemplate::create_final_regions(tagRECT band) {
  const unsigned int* p = m_columnProfile.data();
  const int limit = std::min<int>(band.right, m_width);
  int x = std::max<int>(band.left, 0);
  while (x < limit) {
    while (x < limit && p[x] <= 10) ++x;
    if (x >= limit) return;
    const int start = x;
    int end = band.right;
    // A profile value of 10 neither starts nor ends a frame. A column whose most frequent gray is
    // 255 ends it even where the profile is high. The ending column is still included, as end lies
    // one past it.
    for (; x < limit; ++x)
      if (p[x] < 10 || get_median_for_vert_line(band.top, band.bottom, x) == 255) {
        end = x + 1;
        break;
      }
    AcceptFrame({start, band.top, end, band.bottom}, true);
    x = std::max(end, start + 1);
  }
}

void cFindRectsInTmaTemplate::create_final_negatives_regions(tagRECT band) {
  const unsigned int* p = m_columnProfile.data();
  const unsigned int u = static_cast<unsigned int>(CoGetValue(AnalysisSlot::templateBrightness) + 20);
  const int limit = std::min<int>(band.right, m_width);
  auto zero = [&](int k) { return k < 0 || k >= limit || p[k] == 0; };
  int x = std::max<int>(band.left, 0);
  while (x < limit) {
    while (x < limit && !(p[x] > 1 && p[x] < u)) ++x;
    if (x >= limit) return;
    const int start = x;
    int end = limit;
    for (++x; x < limit; ++x) {
      // A value above u ends the frame at once. An empty column ends it only near column 0 or
      // limit, or in the middle of five empty ones, so a thin gap doesn't split a frame: with 40
      // to 44 empty, it ends at 42.
      if (p[x] > u) break;
      if (p[x] == 0 && (x < 3 || x >= limit - 3 || (zero(x - 1) && zero(x - 2) && zero(x + 1) && zero(x + 2))))
        break;
    }
    end = x;
    AcceptFrame({start, band.top, end, band.bottom}, true);
  }
}

// The layout sets a hinted frame's size, so only the detail test applies.
void cFindRectsInTmaTemplate::create_final_regions_from_hints(tagRECT hint) { AcceptFrame(hint, false); }

void cFindRectsInTmaTemplate::create_final_negatives_regions_from_hints(tagRECT hint) { AcceptFrame(hint, false); }

int cFindRectsInTmaTemplate::FindRects(unsigned char* image, int width, int height, int& count,
                                       std::vector<tagRECT>& rects) {
  if (!image || width <= 0 || height <= 0 || width > 65535 || height > 65535) return 0;
  m_width = static_cast<std::uint16_t>(width);
  m_height = static_cast<std::uint16_t>(height);
  m_image = image;
  m_pixelCount = width * height;
  m_superRegions.clear();
  m_finalRegions.clear();
  LoadHints();
  m_negatives = CoGetValue(AnalysisSlot::photoNegative) != 0 ? 1 : 0;
  int threshold = CoGetValue(AnalysisSlot::templateBrightness);
  if (!m_negatives) threshold /= 2;
  // Must come before both maps, which read three bytes per pixel.
  if (m_depth == 8 && !gray2rgb()) {
    WriteLog("Large format: no memory for the colour copy");
    return 0;
  }
  m_brightness = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(m_pixelCount));
  m_content = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(m_pixelCount));
  if (!m_brightness || !m_content) return 0;
  threshold_data(threshold);
  generate_entropy_map();
  do_projection_profile({0, 0, width - 1, height - 1}, kRows);
  smooth_array(m_rowProfile.data(), static_cast<int>(m_rowProfile.size()), kSmoothWindow);
  if (!m_hints.empty())
    create_superRegionsFromHints();
  else
    create_superRegions();
  for (std::size_t i = 0; i < m_superRegions.size(); ++i) {
    const tagRECT band = m_superRegions[i];
    do_projection_profile(band, kColumns);
    smooth_array(m_columnProfile.data(), static_cast<int>(m_columnProfile.size()), kSmoothWindow);
    // Hinted bands were appended in the order of m_hints, so one index serves both lists.
    const bool hinted = i < m_hints.size() && m_hints[i].first == 1;
    if (m_negatives)
      hinted ? create_final_negatives_regions_from_hints(band) : create_final_negatives_regions(band);
    else
      hinted ? create_final_regions_from_hints(band) : create_final_regions(band);
  }
  CEdgeSnap snap(m_image, width, height, width * 3, true);
  for (tagRECT r : m_finalRegions) {
    snap.SnapRect(&r, 0);
    rects.push_back(r);
  }
  // rects may already hold frames from before this call, so its size can't serve as the count.
  count = static_cast<int>(m_finalRegions.size());
  return 0;
}
