/*
 * Decides the holder type from brightness in the analysis image, at places given in inches by the
 * identification records. The constructor runs the hole, feature and code box tests in that order;
 * each may overwrite the type found before, and a test without its record leaves it alone. Only if
 * the type is still 0 does the lid test look at the dark gaps down the whole image. The tests
 * share the image, the resolution and the type. The object also publishes the address of its
 * origin pair, so it has to outlive the readers of that slot.
 */
#include "Dravik/toolkit/TMAFormat.h"

#include <algorithm>
#include <cstring>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/toolkit/ImageUtils.h"
#include "Dravik/toolkit/TMAFormatSprockets.h"

namespace {

constexpr int kHysteresis = 10;

// Inches to whole pixels, cut off and not rounded: 1.95 inches at 150 dpi is 292.5 and becomes
// 292.
int Pixels(int resolution, double inches) { return static_cast<int>(resolution * inches); }

}  // namespace

CTMAFormat::CTMAFormat(unsigned char* image, int width, int height, int stride)
    : m_image(image),
      m_width(width),
      m_height(height),
      m_stride(stride),
      m_templateType(0),
      m_origin{0, 0},
      m_templateLog("TemplateLog", "_LogTemplate.txt"),
      m_resolution(CoGetValue(AnalysisSlot::analysisResolution)),
      m_records(reinterpret_cast<const std::vector<STMAIDDescr>*>(CoGetPtr(AnalysisSlot::identificationRecords))) {
  m_templateLog.ClearLog();
  // Done before the input check, so the slot points to this object's pair even when the image is
  // refused and the type stays 0.
  CoPutPtr(AnalysisSlot::templateOrigin, reinterpret_cast<long long>(&m_origin));
  if (!m_image || m_width <= 0 || m_height <= 0 || m_stride < m_width * 3 || !m_records) return;
  // The order sets the priority: a later test that reaches a verdict replaces the earlier one.
  IdentifyTemplateFromHoles();
  IdentifyTemplateFromFeatures();
  IdentifyTemplateFromCodeBox();
  // The lid test tells what lies on a lid without a template: a template
  // the holder's own marks named stands.
  if (m_templateType == 0) IdentifyLidMedia();
}

CTMAFormat::~CTMAFormat() {
  // The slot must not keep pointing at a pair that no longer exists.
  if (CoGetPtr(AnalysisSlot::templateOrigin) == reinterpret_cast<long long>(&m_origin))
    CoPutPtr(AnalysisSlot::templateOrigin, 0);
}

// Truncated mean of the three bytes of a pixel. Coordinates are not checked, so callers pass only
// points inside the image.
int CTMAFormat::Gray(int x, int y) const {
  const unsigned char* p = m_image + static_cast<long long>(y) * m_stride + x * 3;
  return (p[0] + p[1] + p[2]) / 3;
}

bool CTMAFormat::PixelRect(float x, float y, float w, float h, const char* what, tagRECT* out) const {
  tagRECT r;
  r.left = Pixels(m_resolution, x);
  r.top = Pixels(m_resolution, y);
  r.right = r.left + Pixels(m_resolution, w);
  r.bottom = r.top + Pixels(m_resolution, h);
  ValidateBmpRect(&r, m_width, m_height);
  // An empty rectangle is refused here, and `out` is left unwritten; the feature test divides by
  // the area and relies on this.
  if (r.right <= r.left || r.bottom <= r.top) {
    WriteLogFmt("TMA %s area outside the image skipped", what);
    return false;
  }
  *out = r;
  return true;
}

// Turns one strip into test areas: the whole strip for a count of 0 or less, otherwise squares as
// wide as its short side, first at the start, then at the far end, then in the middle. A count
// above 3 gives the same three. At 100 dpi a strip at y = 2, 0.5 wide and 3 high, gives squares of
// 50 pixels at y = 200, 450 and 325.
void CTMAFormat::LoadArea(AreaStruct* areas, int* count, SIDHole hole) {
  const int res = m_resolution;
  const int x = Pixels(res, hole.x);
  const int y = Pixels(res, hole.y);
  const int w = Pixels(res, hole.width);
  const int h = Pixels(res, hole.height);
  const int side = std::min(w, h);
  const bool vertical = w <= h;

  auto add = [&](int ax, int ay, int aw, int ah) {
    // Protects the caller's fixed array; areas beyond the limit are dropped without a log line.
    if (*count >= kMaxAreas) return;
    tagRECT r{ax, ay, ax + aw, ay + ah};
    ValidateBmpRect(&r, m_width, m_height);
    if (r.right <= r.left || r.bottom <= r.top) {
      WriteLog("TMA hole area outside the image skipped");
      return;
    }
    AreaStruct& a = areas[(*count)++];
    a = AreaStruct{};
    a.x = r.left;
    a.y = r.top;
    a.width = r.right - r.left;
    a.height = r.bottom - r.top;
    a.holeClass = hole.holeClass;
  };

  if (hole.count <= 0)
    add(x, y, w, h);
  else
    add(x, y, side, side);
  if (hole.count >= 2) {
    if (vertical)
      add(x, Pixels(res, hole.y + hole.height - hole.width), side, side);
    else
      add(Pixels(res, hole.x + hole.width - hole.height), y, side, side);
  }
  if (hole.count >= 3) {
    if (vertical)
      add(x, Pixels(res, (hole.height - hole.width) * 0.5 + hole.y), side, side);
    else
      add(Pixels(res, (hole.width - hole.height) * 0.5 + hole.x), y, side, side);
  }
}

// Follows the profile between turns larger than the hysteresis and keeps the greatest height
// between a high and a low. For 20, 20, 80, 80, 20, 20 the height is 60 with its top at index 2;
// the flanks below 70 lie at 1 and 4, so the centre is 2, and the width of 3 cuts the strength to
// 18.
void CTMAFormat::FindPeak(const int* profile, int n, int* centre, int* strength, int* falls) {
  enum State { kInitial, kRising, kFallen };
  *centre = 0;
  *strength = 0;
  *falls = 0;
  if (!profile || n <= 0) return;
  int lo = 255, hi = 0, hiAt = 0, best = 0, bestAt = 0;
  State state = kInitial;
  for (int i = 0; i < n; ++i) {
    const int v = profile[i];
    if (v < lo) lo = v;
    if (v > hi) {
      hi = v;
      hiAt = i;
    }
    if ((state == kInitial || state == kFallen) && v > lo + kHysteresis) {
      if (hi - lo > best) {
        best = hi - lo;
        bestAt = hiAt;
      }
      // The high starts again at the current value, so a taller peak passed earlier does not hide
      // the one now beginning.
      hi = v;
      hiAt = i;
      state = kRising;
    }
    if ((state == kRising || state == kInitial) && v < hi - kHysteresis) {
      ++*falls;
      if (hi - lo > best) {
        best = hi - lo;
        bestAt = hiAt;
      }
      lo = v;
      state = kFallen;
    }
  }
  // A profile that ends before its next turn still has its last stretch judged.
  if (hi - lo > best) {
    best = hi - lo;
    bestAt = hiAt;
  }
  // The flanks are where the profile drops more than the hysteresis below the top. A side without
  // such a drop keeps the end of the profile as its limit.
  const int t = profile[bestAt] - kHysteresis;
  int left = 0, right = n - 1;
  for (int i = bestAt; i >= 0; --i)
    if (profile[i] < t) {
      left = i;
      break;
    }
  for (int i = bestAt; i < n; ++i)
    if (profile[i] < t) {
      right = i;
      break;
    }
  const int width = right - left;
  // Peaks narrower than 10 pixels lose strength in proportion, so a thin bright spot weighs less
  // than a hole.
  if (width < 10) best = best * width / 10;
  *strength = best;
  *centre = (left + right) / 2;
}

// Measures along two crossing lines: the brightest row gives the peak column, then the column
// through that peak gives the peak row. The strength is the mean of both. Peak positions count
// from the area's corner, and the area must not be empty, which LoadArea ensures.
void CTMAFormat::EvaluateArea(AreaStruct& a) {
  std::vector<int> profile(static_cast<std::size_t>(std::max(a.width, a.height)));
  int bestRow = 0;
  // Starts below any possible mean, so even a black first row is taken.
  long long bestMean = -1;
  for (int r = 0; r < a.height; ++r) {
    long long sum = 0;
    for (int c = 0; c < a.width; ++c) sum += Gray(a.x + c, a.y + r);
    const long long mean = sum / a.width;
    if (mean > bestMean) {
      bestMean = mean;
      bestRow = r;
    }
  }
  for (int c = 0; c < a.width; ++c) profile[c] = Gray(a.x + c, a.y + bestRow);
  int px = 0, rowStrength = 0, falls = 0;
  FindPeak(profile.data(), a.width, &px, &rowStrength, &falls);
  for (int r = 0; r < a.height; ++r) profile[r] = Gray(a.x + px, a.y + r);
  int py = 0, columnStrength = 0;
  FindPeak(profile.data(), a.height, &py, &columnStrength, &falls);
  a.strength = (rowStrength + columnStrength) / 2;
  a.peakX = px;
  a.peakY = py;
}

void CTMAFormat::IdentifyTemplateFromHoles() {
  AreaStruct areas[kMaxAreas];
  int count = 0;
  for (const STMAIDDescr& rec : *m_records) {
    if (rec.kind != 'H') continue;
    SIDHole hole{rec.Int(1), rec.Int(2), rec.Float(3), rec.Float(4), rec.Float(5), rec.Float(6), rec.Int(7)};
    LoadArea(areas, &count, hole);
  }
  if (count == 0) return;

  // Class 0 is the baseline: 10 plus the strength of any class-0 hole.
  long long sum[4] = {10, 0, 0, 0};
  int n[4] = {1, 0, 0, 0};
  for (int i = 0; i < count; ++i) {
    EvaluateArea(areas[i]);
    const int c = areas[i].holeClass;
    // Areas of other classes are measured but do not vote; the check also keeps the index inside
    // the tables.
    if (c < 0 || c > 3) continue;
    sum[c] += areas[i].strength;
    ++n[c];
  }
  for (int c = 1; c <= 3; ++c)
    if (n[c] > 0) sum[c] /= n[c];
  int best = 0;
  // A tie goes to the higher class. Class 0 has at least 10, so a class without areas, at 0,
  // cannot win, and a class averaging 9 still leaves type 0.
  for (int c = 1; c <= 3; ++c)
    if (sum[c] >= sum[best]) best = c;
  m_templateType = best;
}

void CTMAFormat::IdentifyTemplateFromFeatures() {
  const STMAIDDescr* rec = nullptr;
  for (const STMAIDDescr& r : *m_records)
    if (r.kind == 'F') {
      rec = &r;
      break;
    }
  if (!rec) return;
  tagRECT r;
  if (!PixelRect(rec->Float(3), rec->Float(4), rec->Float(5), rec->Float(6), "feature", &r)) return;
  long long sum = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    const unsigned char* p = m_image + static_cast<long long>(y) * m_stride + r.left * 3;
    for (int x = r.left; x < r.right; ++x, p += 3) sum += p[0] + p[1] + p[2];
  }
  const long long mean = sum / (static_cast<long long>(r.right - r.left) * (r.bottom - r.top) * 3);
  // Brighter than the limit in field 7 selects the type in field 1; equal or darker selects the
  // one in field 2.
  m_templateType = mean > rec->Int(7) ? rec->Int(1) : rec->Int(2);
}

void CTMAFormat::IdentifyTemplateFromCodeBox() {
  const STMAIDDescr* rec = nullptr;
  for (const STMAIDDescr& r : *m_records)
    if (r.kind == 'B') {
      rec = &r;
      break;
    }
  if (!rec) return;
  tagRECT r;
  if (!PixelRect(rec->Float(1), rec->Float(2), rec->Float(3), rec->Float(4), "code box", &r)) return;
  double hx = 0, hy = 0;
  // Without a located hole the type found so far stands.
  if (!LocateHole(m_image, r, m_stride, 24, &hx, &hy)) return;
  const double d = hx - r.left;
  // The distance of the hole from the box's left edge selects the type. At 150 dpi the limits are
  // 47 and 94 pixels, so a distance of 60 gives type 2.
  if (d < Pixels(m_resolution, 0.315))
    m_templateType = 3;
  else if (d < Pixels(m_resolution, 0.63))
    m_templateType = 2;
  else
    m_templateType = 1;
}

void CTMAFormat::IdentifyLidMedia() {
  const STMAIDDescr* rec = nullptr;
  // No break here: of several lid records the last one counts, whereas the feature and code box
  // tests take the first.
  for (const STMAIDDescr& r : *m_records)
    if (r.kind == 'L') rec = &r;
  if (!rec) return;
  const int res = m_resolution;
  const int pitch = Pixels(res, 1.95);
  const int minRun = Pixels(res, 0.26);
  // The pitch is a divisor below, and a minimum run of 0 would record an empty run at each bright
  // row.
  if (pitch <= 0 || minRun <= 0) {
    WriteLogInt("TMA lid media: resolution too low, type kept at ", m_templateType);
    return;
  }
  const int a = std::max(0, Pixels(res, rec->Float(1)));
  const int b = std::max(0, Pixels(res, rec->Float(2)));
  const int total = a + b + m_height;

  // The rows added before and after the image stay 0, so they count as dark and lengthen a dark
  // run that touches the image edge.
  std::vector<int> mean(static_cast<std::size_t>(total), 0);
  const int brightLimit = Pixels(res, 1.15);
  int brightRows = 0;
  for (int y = 0; y < m_height; ++y) {
    long long sum = 0;
    int bright = 0;
    for (int x = 0; x < m_width; ++x) {
      const int g = Gray(x, y);
      sum += g;
      if (g > 252) ++bright;
    }
    mean[a + y] = static_cast<int>(sum / m_width);
    if (bright > brightLimit) ++brightRows;
  }
  if (mean[a + m_height - 1] == 205) mean[a + m_height - 1] = 0;

  struct Run {
    int start;
    int length;
  };
  std::vector<Run> runs;
  int start = 0, length = 0;
  for (int y = 0; y < total; ++y) {
    if (mean[y] < 20) {
      if (length == 0) start = y;
      ++length;
      continue;
    }
    if (length >= minRun) runs.push_back({start, length});
    length = 0;
  }
  // A run that reaches the last row has no bright row to close it, so it is recorded here.
  if (length >= minRun) runs.push_back({start, length});

  int expected = total / pitch;
  std::size_t counted = runs.size();
  if (!runs.empty()) {
    const Run& last = runs.back();
    if (last.start + last.length > total - 5 && last.length > pitch / 2) {
      // A long dark run at the end is taken as an unfilled part, and only the rest is divided into
      // pitches, rounded. With a pitch of 292, 1200 rows and a final run of 400, (146 + 1200 −
      // 400) / 292 expects 3 and not 4.
      expected = (pitch / 2 + total - last.length) / pitch;
      counted = runs.size() - 1;
    }
  }
  const int longRun = Pixels(res, 0.58);
  // Each run scores one point and each long one a second. The final run set aside above keeps its
  // first point but cannot earn the other.
  int score = static_cast<int>(runs.size());
  for (std::size_t i = 0; i < counted; ++i)
    if (runs[i].length > longRun) ++score;
  // One point may be missing from two per expected gap: with 4 expected, 7 points are enough for
  // mounted slides. A single row with a wide near-white stretch is enough by itself.
  m_templateType = (brightRows > 0 || score >= 2 * expected - 1) ? 4 : 5;
  // Mounts hide a slide's rebates: film whose rows of sprocket holes show
  // is strips, however much lamp shines beside it.
  if (m_templateType == 4 && ShowsSprocketRows(m_image, m_width, m_height, m_stride, m_resolution)) m_templateType = 5;
}

