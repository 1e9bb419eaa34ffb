/*
 * Decides the colour type of a rectangle by counting what kind of pixels it holds and comparing
 * fractions of those counts. FindColorLevel clips the rectangle, measures its pixels into
 * m_counts, and then runs the decision, whose stages hand over to one another and mostly end in
 * findImageTypeGray. The counters are zeroed at the start of each call and stay readable
 * afterwards, while the region pointer is valid only during the call. The decision also depends on
 * analysis slots set elsewhere.
 */
#include "Dravik/toolkit/ColorLevel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "Dravik/toolkit/ImageUtils.h"

namespace {

// The first bin whose upper limit the value is below; then `last` − 1 up to
// `top` inclusive, and `last` above.
int Bin(int v, const int (&limits)[8], int top) {
  // A saturation of 300 passes 102 and 205 but is below 307, so it lands in bin 2; a value equal
  // to a limit goes to the next bin.
  for (int i = 0; i < 8; ++i)
    if (v < limits[i]) return i;
  return v <= top ? 8 : 9;
}

constexpr int kSaturationLimits[8] = {102, 205, 307, 410, 512, 614, 717, 819};
constexpr int kLightnessLimits[8] = {25, 51, 76, 102, 127, 153, 178, 204};

}  // namespace

CColorLevel::CColorLevel(unsigned char* image, int width, int height, int rowBytes)
    : m_image(image), m_width(width), m_height(height), m_rowBytes(rowBytes), m_log("TypeLog", "_LogType.txt") {
  m_log.ClearLog();
  Init();
}

void CColorLevel::Init() { m_counts = Counters{}; }

namespace {

// What the two measurements make of one pixel, packed: the saturation bin
// (bits 0-3), the lightness bin (4-7), the hue slot (8-11; kAchromatic for
// none), the light-warm mark (12) and the RGB class (13-15).
constexpr std::uint32_t kAchromatic = 12;
enum RgbClass : std::uint32_t { kWhite, kBlack, kColour, kTinted, kDarkNeutral, kLightNeutral };

std::uint32_t HlsClass(int R, int G, int B) {
  const int max = std::max({R, G, B}), min = std::min({R, G, B});
  const int delta = max - min, sum = max + min;
  const int L = sum / 2;
  bool chromatic = false;
  int hue = 0;
  std::uint32_t saturation = 0;
  // Pixels whose channels differ by 14 or less count as achromatic and keep saturation bin 0. The
  // larger delta also keeps the divisors below from being zero.
  if (delta > 14) {
    chromatic = true;
    int S;
    if (L > 127)
      S = 510 - sum == 0 ? 1024 : delta * 1024 / (510 - sum);
    else
      S = delta * 1024 / sum;
    int h;
    // h is in twentieths of a degree. For (200, 100, 50) delta is 150, so h = 50 × 1200 / 150 =
    // 400 and hue = 20 degrees; S = 150 × 1024 / 250 = 614, which is bin 6.
    if (max == R)
      h = (G - B) * 1200 / delta;
    else if (max == G)
      h = (B - R) * 1200 / delta + 2400;
    else
      h = (R - G) * 1200 / delta + 4800;
    hue = h / 20;
    // Only the red branch can go negative, when blue exceeds green; those hues wrap to the top of
    // the circle.
    if (hue < 0) hue += 360;
    saturation = static_cast<std::uint32_t>(Bin(S, kSaturationLimits, 921));
  }
  const auto lightness = static_cast<std::uint32_t>(Bin(L, kLightnessLimits, 228));
  const std::uint32_t slot = !chromatic ? kAchromatic : hue < 300 ? hue / 30 : hue < 330 ? 10 : 11;
  // Light achromatic pixels carry this mark too, so plain light paper counts as light-warm.
  const bool warm = L >= 178 && L <= 228 && (!chromatic || hue < 60);
  return saturation | lightness << 4 | slot << 8 | (warm ? 1u : 0u) << 12;
}

std::uint32_t RgbClassOf(int R, int G, int B) {
  if (R >= 205 && G >= 205 && B >= 205) return kWhite;
  if (R < 64 && G < 64 && B < 64) return kBlack;
  const int Y = (3 * R + 6 * G + B) / 10;
  const int d[3] = {std::abs(R - Y), std::abs(G - Y), std::abs(B - Y)};
  // Two channels must stray from the luminance, not just one. (110, 100, 96) has Y = 102 and
  // distances 8, 2 and 6: none reaches 10 but two reach 4, so it is tinted.
  auto atLeast = [&d](int v) { return (d[0] >= v) + (d[1] >= v) + (d[2] >= v); };
  if (atLeast(10) >= 2) return kColour;
  if (atLeast(4) >= 2) return kTinted;
  return Y < 162 ? kDarkNeutral : kLightNeutral;
}

void CountHls(CColorLevel::Counters& c, std::uint32_t packed) {
  ++c.saturation[packed & 15];
  ++c.lightness[packed >> 4 & 15];
  const std::uint32_t slot = packed >> 8 & 15;
  if (slot == kAchromatic)
    ++c.achromatic;
  else
    ++c.hue[slot];
  if (packed >> 12 & 1) ++c.lightWarm;
}

void CountRgb(CColorLevel::Counters& c, std::uint32_t cls) {
  switch (cls) {
    case kWhite: ++c.white; break;
    case kBlack: ++c.black; break;
    case kColour: ++c.colour; break;
    case kTinted: ++c.tinted; break;
    case kDarkNeutral: ++c.darkNeutral; break;
    default: ++c.lightNeutral; break;
  }
}

}  // namespace

void CColorLevel::HLSMeasurements(const unsigned char* p) { CountHls(m_counts, HlsClass(p[0], p[1], p[2])); }

void CColorLevel::RGBMeasurements(const unsigned char* p) { CountRgb(m_counts, RgbClassOf(p[0], p[1], p[2])); }

void CColorLevel::TakeMeasurements() {
  if (!m_region) return;
  // What the measurements made of the colours met, in a small direct-mapped
  // memo (a slot holds the colour plus one above its classes): a photo
  // repeats few colours many times over.
  constexpr std::size_t kSlots = 4096;
  std::uint64_t memo[kSlots] = {};
  for (int y = 0; y < m_regionHeight; ++y) {
    const unsigned char* row = m_region + static_cast<std::int64_t>(y) * m_regionRowBytes;
    for (int x = 0; x < m_regionWidth; ++x) {
      const unsigned char* p = row + 3 * x;
      const std::uint32_t colour = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
      // The upper 12 bits of the colour are folded onto the lower 12, so all three channels
      // influence the slot.
      std::uint64_t& slot = memo[(colour ^ colour >> 12) & (kSlots - 1)];
      // With the key one above the colour, a zeroed slot cannot pass for black (0, 0, 0). Another
      // colour in the same slot is overwritten and costs only a recomputation.
      if (slot >> 32 != colour + 1)
        slot = static_cast<std::uint64_t>(colour + 1) << 32 | HlsClass(p[0], p[1], p[2]) |
               RgbClassOf(p[0], p[1], p[2]) << 13;
      // The cast drops the key in the upper half and leaves 13 bits of HLS classes with the RGB
      // class above them.
      const auto packed = static_cast<std::uint32_t>(slot);
      CountHls(m_counts, packed & 0x1fff);
      CountRgb(m_counts, packed >> 13);
    }
  }
}

int CColorLevel::FindColorLevel(tagRECT r) {
  Init();
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, m_width);
  r.bottom = std::min<LONG>(r.bottom, m_height);
  // An unusable image or empty rectangle gives area 0 and no measurements; the decision still runs
  // and answers from its small-area cases.
  const bool usable = m_image && m_rowBytes >= 3 * m_width && r.right > r.left && r.bottom > r.top;
  m_regionWidth = usable ? r.right - r.left : 0;
  m_regionHeight = usable ? r.bottom - r.top : 0;
  m_area = m_regionWidth * m_regionHeight;
  AnalysisBuffer<unsigned char> copy;
  if (usable) {
    copy = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(m_area) * 3);
    if (copy) {
      ExtractImage(copy.get(), m_image, r, m_rowBytes);
      m_region = copy.get();
      m_regionRowBytes = m_regionWidth * 3;
    } else {
      // Without a copy the pixels are read in place with the image's own row stride, so the counts
      // do not depend on the allocation.
      m_region = m_image + static_cast<std::int64_t>(r.top) * m_rowBytes + static_cast<std::int64_t>(r.left) * 3;
      m_regionRowBytes = m_rowBytes;
    }
  }
  TakeMeasurements();
  const int type = AnalyzeMeasurements();
  // The copy is released on return, so the pointer must not outlive this call.
  m_region = nullptr;
  return type;
}

int CColorLevel::AnalyzeMeasurements() {
  // With this slot set the measurements are not consulted: the answer is 2 for gray-converted
  // scans and 3 otherwise.
  const bool xpa = CoGetValue(AnalysisSlot::scannerUseXPA) != 0;
  if (CoGetValue(AnalysisSlot::grayConverted) == 1) return xpa ? 2 : findImageTypeGray();
  return xpa ? 3 : findImageTypeColor();
}

int CColorLevel::findImageTypeColor() {
  const double A = m_area;
  if (m_area <= 9) return 3;
  const Counters& c = m_counts;
  // Bins 0 to 2 hold saturations below 307. If 985 of 1000 pixels fall there, low is 0.985 and the
  // colour stage is left for the gray one.
  const double low = (c.saturation[0] + c.saturation[1] + c.saturation[2]) / A;
  if (low > 0.98) return findImageTypeGray();
  if (low < 0.9) return isSpotColorOrText();
  const std::int64_t chromatic = static_cast<std::int64_t>(m_area) - c.achromatic;
  // Guards the division below when no pixel has a hue.
  if (chromatic == 0) return isSpotColorOrText();
  // Slots 1 and 2 are hues from 30 to 89 degrees; when they make up over 90% of the chromatic
  // pixels, the colour counts are ignored.
  if (static_cast<double>(c.hue[1] + c.hue[2]) / static_cast<double>(chromatic) > 0.9) return isGrayOrBW();
  return isSpotColorOrText();
}

int CColorLevel::isSpotColorOrText() {
  const double A = m_area > 0 ? m_area : 1;
  const Counters& c = m_counts;
  std::int64_t strong = 0;
  // Bins 5 to 9 hold saturations from 512 up.
  for (int i = 5; i < 10; ++i) strong += c.saturation[i];
  const double high = strong / A;
  const double warm = c.lightWarm / A;
  const double bar = CoGetValue(AnalysisSlot::fullRegionUsed) == 1 ? 0.93 : 0.75;
  if (warm > bar && high < 0.01) return 0;
  return findImageTypeGray();
}

int CColorLevel::isGrayOrBW() {
  // Zeroing also shrinks the total in findImageTypeGray, so its fractions are then of black, white
  // and neutral pixels alone. Counts() shows the zeroed values afterwards.
  m_counts.colour = 0;
  m_counts.tinted = 0;
  return findImageTypeGray();
}

int CColorLevel::findImageTypeGray() {
  const Counters& c = m_counts;
  const std::int64_t n =
      static_cast<std::int64_t>(c.white) + c.black + c.lightNeutral + c.darkNeutral + c.colour + c.tinted;
  // Fewer than 100 counted pixels are too few for fractions, and zero would divide by zero.
  if (n <= 99) return 2;
  const double N = static_cast<double>(n);
  const double w = c.white / N, k = c.black / N, l = c.lightNeutral / N, d = c.darkNeutral / N;
  const double col = c.colour / N, t = c.tinted / N;
  if (CoGetValue(AnalysisSlot::grayConverted) == 1) return 2;
  if (w > 0.1 && l > 0.1 && d > 0.1 && col + t > 0.08) return 3;
  if (col > 0.01) return 3;
  // The order of these tests matters, as the first match decides. With w 0.7, l 0.15, k, d and t
  // 0.05 each, k + d + 0.04 is 0.14 and l + d is 0.2, so the small tint gives 0.
  if (k + d + 0.04 <= 0.45 && l + d <= 0.5) return t >= 0.08 ? 3 : 0;
  if (w >= l && w >= d) return 0;
  if (l + d >= 0.8) return 0;
  if (d <= 0.1 && w <= 0.15) return 0;
  if (w + l >= 0.9) return 0;
  return 2;
}
