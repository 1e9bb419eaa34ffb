/*
 * Paints device exclusion areas into image rows as they arrive, and configured fill areas into a
 * complete image. CExclusionAreas::Init turns the device records into four edge bands and a short
 * list of special areas, and must run before ApplyExclusionAreas, which numbers rows through m_row
 * across calls, so rows have to arrive in order and without gaps. CFillArea keeps no such state:
 * FromConfig selects and converts the configured areas, and DoFill clips and paints each one.
 */
#include "Dravik/toolkit/ExclusionAreas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/toolkit/ImageUtils.h"
#include "Dravik/toolkit/ModelTable.h"

namespace {

// 1/300 inch to analysis pixels.
std::int32_t ToPixels(std::int32_t v, std::int32_t resolution) {
  // The product is formed in 64 bits and truncated: 2550 at resolution 75 gives 637, not 637.5.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(v) * resolution / 300);
}

// The luma windows of the first six special areas of a listed model.
constexpr int kModelWindows[6][2][2] = {
    {{148, 184}, {40, 104}}, {{18, 80}, {0, 1}},   {{150, 210}, {50, 80}},
    {{205, 220}, {0, 1}},    {{130, 225}, {0, 1}}, {{120, 235}, {0, 120}},
};

}  // namespace

// Applies a power curve of 2.2 and rounds to nearest: 0 and 255 stay as they are, 128 becomes 56.
// The clamp keeps the base of the power from being negative.
unsigned char CExclusionAreas::FillGray(int lidGray) {
  const int lid = std::clamp(lidGray, 0, 255);
  return static_cast<unsigned char>(static_cast<int>(255.0 * std::pow(lid / 255.0, 2.2) + 0.5));
}

// Starts every band empty, so calling it again carries nothing over from the previous run. The
// device records are read only here; painting works from the derived values.
void CExclusionAreas::Init() {
  const std::int32_t W = std::max(CoGetValue(AnalysisSlot::analysisWidth), 0);
  const std::int32_t H = std::max(CoGetValue(AnalysisSlot::analysisHeight), 0);
  m_resolutionX = m_resolutionY = CoGetValue(AnalysisSlot::analysisResolution);
  m_lineBytes = W * 3;
  m_topEnd = 0;
  m_leftWidth = 0;
  m_rightWidth = 0;
  // Rows are numbered from 1, so this start leaves rows 1 to height outside the bottom band.
  m_bottomStart = CoGetValue(AnalysisSlot::height) + 1;
  m_row = 0;
  m_gray = FillGray(CoGetValue(AnalysisSlot::scannerLidColor));
  const char *model = CoGetText(AnalysisSlot::modelString);
  std::memset(m_model, 0, sizeof m_model);
  // Copying at most one byte less than the zeroed buffer holds keeps the name terminated.
  if (model) std::strncpy(m_model, model, sizeof m_model - 1);

  m_records = reinterpret_cast<const SExclusionArea *>(CoGetPtr(AnalysisSlot::exclusionAreas));
  m_count = CoGetValue(AnalysisSlot::exclusionAreaCount);
  // A count of 0 makes ApplyExclusionAreas return at once, so with this setting, or without
  // records, nothing is painted.
  if (CoGetValue(AnalysisSlot::scannerUseXPA) != 0 || m_count < 0 || !m_records) m_count = 0;
  WriteLogInt("Num Exclusion Areas", m_count);
  for (int i = 0; i < m_count; ++i) {
    const SExclusionArea &a = m_records[i];
    WriteLogFmt("  <%d>  L %d, T %d, R %d, B %d", static_cast<int>(a.usage), a.left, a.top, a.right, a.bottom);
  }

  const bool fedFromFeeder =
      CoGetValue(AnalysisSlot::adfAvailable) != 0 && CoGetValue(AnalysisSlot::pageFedFromADF) != 0;
  m_specialCount = 0;
  int ignored = 0;
  const bool listed =
      IsListedModel(AnalysisModelList::kSpecialAreaWindows, m_model, CoGetText(AnalysisSlot::modelString2));
  for (int i = 0; i < m_count; ++i) {
    const SExclusionArea &a = m_records[i];
    const tagRECT r{ToPixels(a.left, m_resolutionX), ToPixels(a.top, m_resolutionY), ToPixels(a.right, m_resolutionX),
                    ToPixels(a.bottom, m_resolutionY)};
    // Inverted records and records off the bed paint nothing.
    const bool usable =
        r.right >= r.left && r.bottom >= r.top && r.right >= 0 && r.left < W && r.bottom >= 0 && r.top < H;
    if (!usable) continue;
    // A band belongs to a side when it lies wholly in the outer quarter there: with W = 600,
    // ending by 150 means left and starting from 450 means right. The horizontal and vertical
    // tests are independent, so a corner record sets two bands. A later record for the same side
    // replaces the earlier one.
    if (a.usage & kEdgeBand) {
      if (r.right <= W / 4)
        m_leftWidth = std::min(r.right - r.left + 1, W);
      else if (r.left >= 3 * W / 4)
        m_rightWidth = std::min(r.right - r.left + 1, W);
      if (r.bottom <= H / 4)
        m_topEnd = std::min<std::int32_t>(r.bottom, H);
      else if (r.top >= 3 * H / 4 && !fedFromFeeder)
        m_bottomStart = std::max<std::int32_t>(r.top, 0);
    }
    // Not an alternative to the edge band: a record with both kinds of bits is used for both.
    if (a.usage & (kColourKeyed | kSolid)) {
      if (m_specialCount == kMaxSpecialAreas) {
        ++ignored;
        continue;
      }
      Special &s = m_special[m_specialCount];
      s.r = r;
      // When both bits are set, the colour test wins over solid painting.
      s.keyed = (a.usage & kColourKeyed) != 0;
      // The windows go by position among the accepted special areas, so the order of the records
      // matters. Other models, and the seventh and eighth area, get 100 to 240 and 0 to 100, which
      // together cover every luma up to 240.
      const int(*w)[2] = listed && m_specialCount < 6 ? kModelWindows[m_specialCount] : nullptr;
      s.window[0][0] = w ? w[0][0] : 100;
      s.window[0][1] = w ? w[0][1] : 240;
      s.window[1][0] = w ? w[1][0] : 0;
      s.window[1][1] = w ? w[1][1] : 100;
      ++m_specialCount;
    }
  }
  if (ignored > 0)
    WriteLogFmt("Exclusion areas: %d special areas beyond the first %d ignored", ignored, kMaxSpecialAreas);
  // On a device with neither of these two units the special areas are kept but not painted; the
  // edge bands still are.
  m_honourSpecial = m_specialCount > 0 &&
                    (CoGetValue(AnalysisSlot::adfAvailable) != 0 || CoGetValue(AnalysisSlot::xpaAvailable) != 0);
}

// A keyed area paints only nearly neutral pixels in one of its luma windows. The integer weights
// are scaled by 256, and 32768 shifts chroma to a centre of 128. Gray 200 gives y 200, cb 128, cr
// 128 and can match; 200, 60, 60 gives cr 198, which is 70 off centre, and is kept.
bool CExclusionAreas::SpecialPaints(const Special &s, const unsigned char *p) const {
  if (!s.keyed) return true;
  const int R = p[0], G = p[1], B = p[2];
  const int y = (77 * R + 150 * G + 29 * B) >> 8;
  const int cb = (128 * B - 43 * R - 85 * G + 32768) >> 8;
  const int cr = (128 * R - 107 * G - 21 * B + 32768) >> 8;
  const bool inWindow = (y >= s.window[0][0] && y <= s.window[0][1]) || (y >= s.window[1][0] && y <= s.window[1][1]);
  return inWindow && std::abs(cb - 128) < 18 && std::abs(cr - 128) < 18;
}

int CExclusionAreas::ApplyExclusionAreas(unsigned char *lines, int lineCount) {
  if (m_count == 0 || !lines || lineCount <= 0 || m_lineBytes <= 0) return 1;
  const int W = m_lineBytes / 3;
  const int rightStart = W - m_rightWidth;
  for (int line = 0; line < lineCount; ++line) {
    unsigned char *row = lines + static_cast<std::int64_t>(line) * m_lineBytes;
    // Incremented before use, so the first row after Init is row 1, matching the inclusive top
    // band: an end of 20 paints rows 1 to 20.
    const int y = ++m_row;
    if (!(y > m_topEnd && y < m_bottomStart)) {
      // A row in the top or bottom band is painted whole, so the side bands and special areas are
      // skipped for it.
      for (int x = 0; x < W; ++x) Paint(row + 3 * x);
      continue;
    }
    for (int x = 0; x < m_leftWidth; ++x) Paint(row + 3 * x);
    for (int x = std::max(rightStart, 0); x < W; ++x) Paint(row + 3 * x);
    if (!m_honourSpecial) continue;
    for (int x = m_leftWidth; x < rightStart; ++x) {
      unsigned char *p = row + 3 * x;
      for (int i = 0; i < m_specialCount; ++i) {
        const tagRECT &r = m_special[i].r;
        if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
        // When one area's colour test declines the pixel, overlapping areas still get their turn.
        // After painting, the search must end, as the pixel no longer holds its scanned colour.
        if (SpecialPaints(m_special[i], p)) {
          Paint(p);
          break;
        }
      }
    }
  }
  return 1;
}

CFillArea::CFillArea(unsigned char *image, int width, int height, int stride)
    : m_image(image), m_width(width), m_height(height), m_stride(stride), m_log("FillLog", "_LogFill.txt") {
  m_log.ClearLog();
}

// Clips before writing; a rectangle that is empty or outside the image makes the loops run zero
// times.
void CFillArea::DoFill(tagRECT r, unsigned char gray) {
  if (!m_image || m_stride < 3 * m_width) return;
  const int left = std::max<int>(r.left, 0), top = std::max<int>(r.top, 0);
  const int right = std::min<int>(r.right, m_width), bottom = std::min<int>(r.bottom, m_height);
  for (int y = top; y < bottom; ++y) {
    unsigned char *row = m_image + static_cast<std::int64_t>(y) * m_stride;
    for (int x = left; x < right; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = gray;
  }
}

void CFillArea::FromConfig() {
  // The slot carries an untyped pointer, so the cast relies on it pointing to exactly this vector
  // type.
  const auto *areas = reinterpret_cast<const std::vector<sFillAreaDescr> *>(CoGetPtr(AnalysisSlot::fillAreaRecords));
  if (!areas || !m_image) return;
  const float res = static_cast<float>(CoGetValue(AnalysisSlot::analysisResolution));
  const std::int32_t xpa = CoGetValue(AnalysisSlot::scannerUseXPA);
  const std::int32_t type = CoGetValue(AnalysisSlot::pageAnalysisResult);
  for (const sFillAreaDescr &a : *areas) {
    bool applies = false;
    // Kinds 0 and 1 depend on the XPA setting, kinds 2 to 4 on the page analysis result. An
    // unknown kind paints nothing.
    switch (a.kind) {
      case 0:
        applies = xpa != 1;
        break;
      case 1:
        applies = xpa == 1;
        break;
      case 2:
        applies = type == 1 || type == 4;
        break;
      case 3:
        applies = type == 2 || type == 5;
        break;
      case 4:
        applies = type == 3;
        break;
      default:
        break;
    }
    // Written as negated comparisons so that a NaN width or height is rejected too.
    if (!applies || !(a.width > 0) || !(a.height > 0)) continue;
    // Products are truncated; numbers past the range of a row index paint
    // nothing.
    const float fl = res * a.x, ft = res * a.y, fw = res * a.width, fh = res * a.height;
    // Has to come before the casts, because converting a float outside the target's range is
    // undefined. The limit of 1e8 also keeps left + width within 32 bits. Width and height are
    // already known to be positive, so they need no fabs.
    if (!std::isfinite(fl) || !std::isfinite(ft) || !std::isfinite(fw) || !std::isfinite(fh) || std::fabs(fl) > 1e8f ||
        std::fabs(ft) > 1e8f || fw > 1e8f || fh > 1e8f)
      continue;
    tagRECT r;
    r.left = static_cast<LONG>(fl);
    r.top = static_cast<LONG>(ft);
    // Position and size are truncated separately: 25.7 + 25.7 gives a right side of 50, not 51. A
    // size below one pixel becomes 0 and is dropped by the next test.
    r.right = r.left + static_cast<LONG>(fw);
    r.bottom = r.top + static_cast<LONG>(fh);
    if (r.left >= m_width || r.top >= m_height || r.right <= 0 || r.bottom <= 0 || r.right <= r.left ||
        r.bottom <= r.top)
      continue;
    ValidateBmpRect(&r, m_width, m_height);
    // Clamped before narrowing: a fill of 300 paints 255 instead of wrapping round to 44.
    DoFill(r, static_cast<unsigned char>(std::clamp<std::int32_t>(a.fill, 0, 255)));
  }
}
