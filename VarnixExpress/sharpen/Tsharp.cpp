/*
 * Sharpens the centre line of the window with a kernel on each sample and its four direct
 * neighbours. processLine picks a virtual variant by samples per pixel and media; the variants
 * here end in uniform, which uses one kernel for the whole line, or in banded, which looks the
 * kernel up by the sample's brightness. Both take their strength from m_sharpenLevel, so the level
 * and media must be set before lines arrive. Subclasses can replace single variants and keep the
 * dispatch and its checks.
 */
#include "VarnixExpress/sharpen/Tsharp.h"

#include <cstring>

#include "VarnixExpress/sharpen/FilterSupport.h"

using vxsharpen::clamp16;
using vxsharpen::low32;

namespace {

// The kernels, on the centre c and the sum s of its four direct neighbours.
enum Kernel : std::uint8_t { I = 0, S1, S2, S3, S4, B, A };

// The weights of each kernel add up to 1, so flat areas keep their value. With c = 1000 and s =
// 3600, S1 gives 8400 / 8 = 1050, S4 gives 1400, B gives 950 and A gives 900. Sharpening can leave
// the 16-bit range, so callers clamp the result.
inline int applyKernel(int k, int c, int s) {
  switch (k) {
    case S1: return (12 * c - s) >> 3;  // centre 1.5, neighbours -1/8
    case S2: return (8 * c - s) >> 2;   // centre 2, neighbours -1/4
    case S3: return (6 * c - s) >> 1;   // centre 3, neighbours -1/2
    case S4: return 5 * c - s;          // centre 5, neighbours -1
    case B: return (4 * c + s) >> 3;    // blur: centre 1/2, neighbours 1/8
    case A: return s >> 2;              // mean of the four neighbours
    default: return c;
  }
}

// Bands of the centre value: 0 at or above the first threshold, 1 from the
// second up to the first, 2 from the third up to the second, 3 from 1 up to
// the third, 4 at zero. Each table row (level 1 to 4) names the kernel of
// each band.
constexpr int kPrintThresholds[3] = {721, 481, 241};
// The slide bands start higher: a sample of 1000 is in band 0 for print but in band 2 for slides.
constexpr int kSlideThresholds[3] = {1441, 1201, 801};

constexpr std::uint8_t kPrintGray[4][5] = {
    {S1, I, I, I, I}, {S2, S1, I, I, I}, {S3, S2, S1, I, I}, {S4, S3, S2, S1, I}};
constexpr std::uint8_t kPrintColor[4][5] = {
    {S1, B, B, B, B}, {S2, S1, B, B, B}, {S3, S2, S1, B, B}, {S4, S3, S2, S1, I}};
// A drops the centre value altogether, so dark slide samples at levels 1 to 3 become the mean of
// their neighbours.
constexpr std::uint8_t kSlideColor[4][5] = {
    {S1, B, A, A, A}, {S2, S1, B, A, A}, {S3, S2, S1, A, A}, {S4, S3, S2, S1, B}};

// The tests run from the top down, so the thresholds must be in descending order.
inline int bandOf(int c, const int* t) {
  if (c >= t[0]) return 0;
  if (c >= t[1]) return 1;
  if (c >= t[2]) return 2;
  if (c >= 1) return 3;
  return 4;
}

}  // namespace

Tsharp::Tsharp(cCollaborationDictionary* dict, int imageIndex)
    : Tbuf5(dict), m_media(kNormal), m_sharpenLevel(0), m_imageIndex(imageIndex) {
  WhoAmI("Tsharp");
}

Tsharp::~Tsharp() = default;

// The level is stored without a range check; uniform and banded copy the line for levels outside 1
// to 4.
int Tsharp::setDefaults(IM_PIPELINE_TASK) {
  m_sharpenLevel = low32(CoGetValue(CM_SHARPEN_LEVEL, m_imageIndex));
  return 0;
}

int Tsharp::postInit() {
  const int r = Tbuf5::postInit();
  if (r != 0) return r;
  // This check can raise the pass-through flag but does not clear it, so a subclass that wants to
  // filter has to clear the flag itself.
  if (m_inMap.m_width < 5 || m_inMap.m_height < 5 || !vxsharpen::isWorking16(m_inMap)) m_bypass = 1;
  return 0;
}

// The return value is 1 on every path, even with nothing written; the result of a variant is kept
// in m_error instead.
int Tsharp::processLine(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                        unsigned short* line3, unsigned short* line4) {
  if (!out || !line2) return 1;
  const int spp = m_inMap.m_samplesPerPixel;
  if (!vxsharpen::isWorking16(m_inMap) || !line1 || !line3 || (spp != 1 && spp != 3) || m_inMap.m_width < 3) {
    // Lines this stage cannot sharpen go on unchanged.
    if (spp > 0 && m_inMap.m_bytesPerRow > 0) std::memcpy(out, line2, static_cast<std::size_t>(m_inMap.m_bytesPerRow));
    return 1;
  }
  int r = 0;
  if (spp == 1) {
    switch (m_media) {
      case kSlide: r = slideGray(out, line0, line1, line2, line3, line4); break;
      case kNegative: r = negativeGray(out, line0, line1, line2, line3, line4); break;
      case kPrint: r = printGray(out, line0, line1, line2, line3, line4); break;
      // Any media value without a case of its own is handled as normal.
      default: r = normalGray(out, line0, line1, line2, line3, line4); break;
    }
  } else {
    switch (m_media) {
      case kSlide: r = slideColor(out, line0, line1, line2, line3, line4); break;
      case kNegative: r = negativeColor(out, line0, line1, line2, line3, line4); break;
      case kPrint: r = printColor(out, line0, line1, line2, line3, line4); break;
      default: r = normalColor(out, line0, line1, line2, line3, line4); break;
    }
  }
  m_error = static_cast<std::int16_t>(r);
  return 1;
}

// The end pixels have no neighbour on one side, so the variants must stay inside the returned
// range. With 3 colour pixels n is 9 and the range is [3, 6), the middle pixel.
void Tsharp::edges(unsigned short* out, const unsigned short* line2, int spp, int* first, int* end) const {
  const int n = m_inMap.m_width * spp;
  for (int s = 0; s < spp; ++s) {
    out[s] = line2[s];
    out[n - spp + s] = line2[n - spp + s];
  }
  *first = spp;
  *end = n - spp;
}

// The level doubles as the kernel number: levels 1 to 4 equal S1 to S4 in the Kernel enum, so
// reordering that enum would change the sharpening.
int Tsharp::uniform(unsigned short* out, unsigned short* line1, unsigned short* line2, unsigned short* line3, int spp,
                    bool negative) {
  int first = 0, end = 0;
  edges(out, line2, spp, &first, &end);
  const int level = m_sharpenLevel;
  if (level < 1 || level > 4) {
    // No kernel for such a level: the samples stay as they are.
    std::memcpy(out + first, line2 + first, static_cast<std::size_t>(end - first) * sizeof(unsigned short));
    return 0;
  }
  const int o = spp;
  for (int i = first; i < end; ++i) {
    const int c = line2[i];
    const int w = line2[i - o], e = line2[i + o];
    // The mean is rounded down: neighbours of 100 and 103 leave a centre of 101 untouched,
    // whatever the lines above and below hold.
    if (negative && ((w + e) >> 1) == c) {
      out[i] = static_cast<unsigned short>(c);
      continue;
    }
    const int s = line1[i] + line3[i] + w + e;
    out[i] = static_cast<unsigned short>(clamp16(applyKernel(level, c, s)));
  }
  return 0;
}

int Tsharp::banded(unsigned short* out, unsigned short* line1, unsigned short* line2, unsigned short* line3, int spp,
                   const int* thresholds, const std::uint8_t (*table)[5]) {
  int first = 0, end = 0;
  edges(out, line2, spp, &first, &end);
  const int level = m_sharpenLevel;
  if (level < 1 || level > 4) {
    std::memcpy(out + first, line2 + first, static_cast<std::size_t>(end - first) * sizeof(unsigned short));
    return 0;
  }
  // Level 3 on print grey takes the row S3, S2, S1, I, I; a sample of 300 is in band 2 and gets
  // S1. In colour each channel is banded by its own value, so one pixel may mix kernels.
  const std::uint8_t* row = table[level - 1];
  const int o = spp;
  for (int i = first; i < end; ++i) {
    const int c = line2[i];
    const int s = line1[i] + line3[i] + line2[i - o] + line2[i + o];
    out[i] = static_cast<unsigned short>(clamp16(applyKernel(row[bandOf(c, thresholds)], c, s)));
  }
  return 0;
}

// The outer lines line0 and line4 are part of the shared signature, but the kernels reach one line
// up and down.
int Tsharp::normalGray(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                       unsigned short* line3, unsigned short*) {
  return uniform(out, line1, line2, line3, 1, false);
}

int Tsharp::negativeGray(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                         unsigned short* line3, unsigned short*) {
  return uniform(out, line1, line2, line3, 1, true);
}

int Tsharp::printGray(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                      unsigned short* line3, unsigned short*) {
  return banded(out, line1, line2, line3, 1, kPrintThresholds, kPrintGray);
}

int Tsharp::slideGray(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                      unsigned short* line3, unsigned short*) {
  // Slide grey has the print-grey shape on the slide bands.
  return banded(out, line1, line2, line3, 1, kSlideThresholds, kPrintGray);
}

int Tsharp::normalColor(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                        unsigned short* line3, unsigned short*) {
  return uniform(out, line1, line2, line3, 3, false);
}

// A step of 3 samples keeps each channel among its own neighbours, and the test against the left
// and right mean is also made per channel.
int Tsharp::negativeColor(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                          unsigned short* line3, unsigned short*) {
  return uniform(out, line1, line2, line3, 3, true);
}

int Tsharp::printColor(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                       unsigned short* line3, unsigned short*) {
  return banded(out, line1, line2, line3, 3, kPrintThresholds, kPrintColor);
}

int Tsharp::slideColor(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                       unsigned short* line3, unsigned short*) {
  return banded(out, line1, line2, line3, 3, kSlideThresholds, kSlideColor);
}
