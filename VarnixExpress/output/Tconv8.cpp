#include "VarnixExpress/output/Tconv8.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/RowWorkers.h"
#include "VarnixExpress/store/Tdest.h"
#include "VarnixExpress/transform/PixelRecords.h"

namespace {

constexpr char kModule[] = "Tconv8";

// The destinations of the image store answer the layout they want.
std::atomic<Tconv8::DestinationFormatProbe> g_probe{&Tdest::formatProbe};

inline std::uint16_t sample(const unsigned char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline void putSample(unsigned char* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

inline unsigned char hi8(std::uint16_t v) { return static_cast<unsigned char>(v >> 8); }

#if defined(__x86_64__)
// The high bytes of the sixteen 16-bit samples at `p`, in one register.
inline __m128i highBytes16(const unsigned char* p) {
  const __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 8);
  const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), 8);
  return _mm_packus_epi16(a, b);
}

// Sixteen pixels of three samples at a time: the high bytes of 48 samples
// packed into three registers (R G B R G B ...), then spread four pixels to
// a register with a zero byte before each. Returns the pixels done.
__attribute__((target("ssse3"))) std::size_t highBytesPadded16(const unsigned char* __restrict s,
                                                                unsigned char* __restrict d, std::size_t pixels) {
  const __m128i spread = _mm_setr_epi8(-128, 0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11);
  std::size_t i = 0;
  for (; i + 16 <= pixels; i += 16, s += 96, d += 64) {
    const __m128i h0 = highBytes16(s), h1 = highBytes16(s + 32), h2 = highBytes16(s + 64);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(h0, spread));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_shuffle_epi8(_mm_alignr_epi8(h1, h0, 12), spread));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_shuffle_epi8(_mm_alignr_epi8(h2, h1, 8), spread));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm_shuffle_epi8(_mm_srli_si128(h2, 4), spread));
  }
  return i;
}

// The same sixteen pixels with each pixel's three bytes turned round (blue
// first): every output register gathers its bytes from the one or two
// packed registers they lie in.
__attribute__((target("ssse3"))) std::size_t highBytesTurned16(const unsigned char* __restrict s,
                                                                unsigned char* __restrict d, std::size_t pixels) {
  constexpr char z = -128;
  const __m128i m00 = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, z);
  const __m128i m01 = _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, 1);
  const __m128i m10 = _mm_setr_epi8(z, 15, z, z, z, z, z, z, z, z, z, z, z, z, z, z);
  const __m128i m11 = _mm_setr_epi8(0, z, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, z, 15);
  const __m128i m12 = _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, z, z, z, 0, z);
  const __m128i m21 = _mm_setr_epi8(14, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z);
  const __m128i m22 = _mm_setr_epi8(z, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
  std::size_t i = 0;
  for (; i + 16 <= pixels; i += 16, s += 96, d += 48) {
    const __m128i h0 = highBytes16(s), h1 = highBytes16(s + 32), h2 = highBytes16(s + 64);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_or_si128(_mm_shuffle_epi8(h0, m00), _mm_shuffle_epi8(h1, m01)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(h0, m10), _mm_shuffle_epi8(h1, m11)),
                                  _mm_shuffle_epi8(h2, m12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32),
                     _mm_or_si128(_mm_shuffle_epi8(h1, m21), _mm_shuffle_epi8(h2, m22)));
  }
  return i;
}

// Asked while the library's statics are set up, before the processor's
// features would otherwise be known.
const bool g_ssse3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

// The high bytes of the first three 16-bit samples of each pixel of
// `inPixel` bytes, three bytes a pixel; on pointers that alias nothing else,
// so that the loop keeps its bounds in registers (and, for pixels of three
// samples, runs over the samples as one stream the compiler may widen).
void highBytesOfPixels(const unsigned char* __restrict s, unsigned char* __restrict d, std::size_t pixels,
                       std::size_t inPixel) {
  if (inPixel == 6) {
    std::size_t k = 0;
#if defined(__x86_64__)
    for (; k + 16 <= 3 * pixels; k += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), highBytes16(s + 2 * k));
#endif
    for (; k < 3 * pixels; ++k) d[k] = hi8(sample(s + 2 * k));
    return;
  }
  for (std::size_t i = 0; i < pixels; ++i, s += inPixel, d += 3) {
    d[0] = hi8(sample(s));
    d[1] = hi8(sample(s + 2));
    d[2] = hi8(sample(s + 4));
  }
}

// The high bytes of the first three samples of each pixel behind a zero
// byte, four bytes a pixel. Pixels of three samples are read eight bytes at
// a time on a little-endian machine (the last pixel, whose eight bytes would
// reach past the row, one sample at a time).


void highBytesPadded(const unsigned char* __restrict s, unsigned char* __restrict d, std::size_t pixels,
                     std::size_t inPixel) {
  std::size_t i = 0;
#if defined(__x86_64__)
  if (inPixel == 6 && g_ssse3) i = highBytesPadded16(s, d, pixels);
#endif
  if constexpr (std::endian::native == std::endian::little) {
    if (inPixel == 6)
      for (; i + 1 < pixels; ++i) {
        std::uint64_t v;
        std::memcpy(&v, s + 6 * i, 8);
        const auto out = static_cast<std::uint32_t>((v & 0xFF00u) | ((v >> 8) & 0xFF0000u) | ((v >> 16) & 0xFF000000u));
        std::memcpy(d + 4 * i, &out, 4);
      }
  }
  for (; i < pixels; ++i) {
    const unsigned char* p = s + inPixel * i;
    unsigned char* q = d + 4 * i;
    q[0] = 0;
    q[1] = hi8(sample(p));
    q[2] = hi8(sample(p + 2));
    q[3] = hi8(sample(p + 4));
  }
}

// The same with the colour order of each pixel turned round (blue first).
void highBytesTurned(const unsigned char* __restrict s, unsigned char* __restrict d, std::size_t pixels,
                     std::size_t inPixel) {
  if (inPixel == 6) {
    std::size_t i = 0;
#if defined(__x86_64__)
    if (g_ssse3) i = highBytesTurned16(s, d, pixels);
#endif
    for (; i < pixels; ++i) {
      d[3 * i] = hi8(sample(s + 6 * i + 4));
      d[3 * i + 1] = hi8(sample(s + 6 * i + 2));
      d[3 * i + 2] = hi8(sample(s + 6 * i));
    }
    return;
  }
  for (std::size_t i = 0; i < pixels; ++i, s += inPixel, d += 3) {
    d[0] = hi8(sample(s + 4));
    d[1] = hi8(sample(s + 2));
    d[2] = hi8(sample(s));
  }
}

// Blocks of fewer pixels than about this many are converted on one thread.
constexpr std::size_t kSlicePixels = 1 << 15;

// Rows of `width` pixels in one slice.
std::size_t sliceRows(std::size_t width) { return std::max<std::size_t>(1, kSlicePixels / std::max<std::size_t>(width, 1)); }

}  // namespace

void Tconv8::setDestinationFormatProbe(DestinationFormatProbe probe) { g_probe = probe; }

Tconv8::DestinationFormatProbe Tconv8::destinationFormatProbe() { return g_probe.load(); }

Tconv8::Tconv8(cCollaborationDictionary* dict)
    : TransformSW(dict),
      m_linesDelivered(0),
      m_format(static_cast<IMAGE_FORMAT>(2)),
      m_inBuf(nullptr),
      m_formatForced(0),
      m_forcedFormat(static_cast<IMAGE_FORMAT>(4)) {
  WhoAmI("Tconv8");
  m_bypass = 0;
  m_inBuf = new Tbuffer(&m_inMap);
}

Tconv8::~Tconv8() { delete m_inBuf; }

void Tconv8::putFormat(IMAGE_FORMAT format) {
  m_format = format;
  m_outMap.format(format);
}

void Tconv8::forceFormat(unsigned char on, IMAGE_FORMAT format) {
  m_formatForced = on;
  m_forcedFormat = format;
}

int Tconv8::postInit() {
  if (m_formatForced) {
    m_format = m_forcedFormat;
  } else if (DestinationFormatProbe probe = g_probe.load(); probe && m_output) {
    IMAGE_FORMAT wanted{};
    if (probe(m_output, &wanted)) m_format = wanted;
  }
  m_outMap = m_inMap;
  m_outMap.format(m_format);
  m_linesDelivered = 0;
  calcMap();
  return 0;
}

int Tconv8::calcMap() {
  if (m_input) {
    m_inMap = *m_input->getOutputMap();
    m_outMap = m_inMap;
  }
  const int f = static_cast<int>(m_format);
  if (f == 8 || f == 10) {
    const CoValue id = CoGetValue(CM_CURRENT_IMAGE_ID);
    const CoValue kind = CoGetValue(CM_IMAGE_TYPE, static_cast<int>(id));
    if (kind == 3 && m_inMap.m_samplesPerPixel == 3) m_outMap.type(static_cast<IMAGE_TYPE>(9));
    if (kind == 2) m_outMap.type(static_cast<IMAGE_TYPE>(18));
  }
  m_outMap.format(m_format);
  return m_output ? m_output->calcMap() : 0;
}

int Tconv8::getPixel(Tpixel& pixel) {
  if (m_bypass) return Transform::getPixel(pixel);
  const int r = m_input ? m_input->getPixel(pixel) : 0;
  if (r != 0 && m_inMap.m_format != 2) return 0;
  const int f = static_cast<int>(m_format);
  if (f < 3 || f > 10) return 0;
  for (int c = 0; c < 3; ++c) {
    pixel.source[c] = static_cast<std::uint16_t>(pixel.source[c] >> 8);
    pixel.result[c] = static_cast<std::uint16_t>(pixel.result[c] >> 8);
  }
  return r;
}

int Tconv8::postTerm() {
  m_inBuf->resize(0);
  return TransformSW::postTerm();
}

int Tconv8::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) return Transform::getImage(lines, out);
  if (!lines || *lines < 0 || !out) return LogErrorLoc(kTransformBadArgument, "", kModule, 280);
  if (!m_inBuf->resize(*lines)) return LogErrorLoc(kTransformNoMemory, "", kModule, 288);
  const int r = Transform::getImage(lines, m_inBuf);
  if (r != 0) return LogErrorLoc(r, "", kModule, 331);
  int n = *lines;
  if (n > m_inBuf->lines()) n = m_inBuf->lines();  // never read past what was pulled
  if (n < 0) n = 0;
  if (n > 0 && !convert(n, out)) return LogErrorLoc(kTransformBadArgument, "output buffer too small", kModule, 340);
  m_linesDelivered += n;
  *lines = n;
  return 0;
}

bool Tconv8::blockMatchesLines(int rowBytes) const {
  if (m_bypass) return true;
  const int inType = static_cast<int>(m_inMap.m_type);
  const int f = static_cast<int>(m_format);
  const std::size_t w = m_inMap.m_width > 0 ? static_cast<std::size_t>(m_inMap.m_width) : 0;
  const std::size_t inRow = m_inMap.m_bytesPerRow > 0 ? static_cast<std::size_t>(m_inMap.m_bytesPerRow) : 0;
  const std::size_t outRow = m_outMap.m_bytesPerRow > 0 ? static_cast<std::size_t>(m_outMap.m_bytesPerRow) : 0;
  const std::size_t outType = static_cast<std::size_t>(m_outMap.m_type);
  if (rowBytes <= 0) return false;
  // The distance between two converted rows in the output, as convert()
  // places them; 0 when it writes nothing.
  std::size_t stride = 0;
  switch (inType) {
    case 18:
      if (outType == 14 || outType == 15) {
        const std::size_t payload = (w + 1) / 2;
        stride = (f == 3 || f == 4) ? std::max(outRow, payload) : payload;
      } else if (f == 8 || f == 10) {
        stride = inRow;
      } else {
        stride = (f == 3 || f == 4) ? std::max(outRow, w) : w;
      }
      break;
    case 9:
    case 11: {
      const std::size_t inPixel = inType == 9 ? 6 : 8;
      if (f == 4) {
        stride = std::max(outRow, 3 * w);
      } else {
        // A stream of pixels: rows stay rows only when they hold whole pixels.
        if (inRow % inPixel != 0) return false;
        stride = inRow / inPixel * (f == 3 ? 4 : (f == 8 || f == 10) ? 6 : 3);
      }
      break;
    }
    case 14:
    case 15:
    case 20:
    case 21: {
      if (f == 2 || f == 9) return true;
      const bool unpaddedIn = (inType == 14 || inType == 20);
      const bool sameLayout = unpaddedIn ? (f >= 5 && f <= 8) || f == 10 : (f == 3 || f == 4);
      if (sameLayout) {
        stride = inRow;
      } else {
        std::size_t payload = (inType == 14 || inType == 15) ? (w + 1) / 2 : w;
        if (payload > inRow) payload = inRow;
        stride = std::max(outRow, payload);
      }
      break;
    }
    case 22:
    case 24:
      if (f == 2 || f == 9) return true;
      stride = f == 5 ? inRow : std::max(outRow, inRow);
      break;
    default:
      return true;
  }
  return stride == static_cast<std::size_t>(rowBytes);
}

bool Tconv8::convert(int n, Tbuffer* out) {
  const int inType = static_cast<int>(m_inMap.m_type);
  const int outType = static_cast<int>(m_outMap.m_type);
  const int f = static_cast<int>(m_format);
  const std::size_t w = m_inMap.m_width > 0 ? static_cast<std::size_t>(m_inMap.m_width) : 0;
  const std::size_t inRow = m_inMap.m_bytesPerRow > 0 ? static_cast<std::size_t>(m_inMap.m_bytesPerRow) : 0;
  const std::size_t outRow = m_outMap.m_bytesPerRow > 0 ? static_cast<std::size_t>(m_outMap.m_bytesPerRow) : 0;
  const std::size_t lines = static_cast<std::size_t>(n);
  const unsigned char* src = m_inBuf->data();
  unsigned char* dst = out->data();
  if (!src) return true;
  const std::size_t room =
      dst ? static_cast<std::size_t>(out->lines() > 0 ? out->lines() : 0) *
                static_cast<std::size_t>(out->bytesPerRow() > 0 ? out->bytesPerRow() : 0)
          : 0;
  // Every path below writes at most `need` bytes; refuse a smaller buffer.
  auto fits = [&](std::size_t need) { return need <= room && dst; };

  switch (inType) {
    case 18: {
      if (outType == 14 || outType == 15) {
        const std::size_t payload = (w + 1) / 2;
        const bool padded = (f == 3 || f == 4);
        const std::size_t stride = padded ? (outRow > payload ? outRow : payload) : payload;
        if (!fits(lines * stride)) return false;
        for (std::size_t y = 0; y < lines; ++y) {
          const unsigned char* s = src + y * inRow;
          unsigned char* d = dst + y * stride;
          for (std::size_t x = 0; x < w; x += 2) {
            int a = sample(s + 2 * x) >> 12;
            int b = x + 1 < w ? (sample(s + 2 * (x + 1)) >> 12) : -1;
            if (f == 3) {
              a = 15 - a;
              if (b >= 0) b = 15 - b;
            }
            d[x / 2] = static_cast<unsigned char>((a << 4) | (b >= 0 ? b : 0));
          }
          // The pad fills the row behind the last pixel byte (an odd last
          // pixel's byte is part of the payload).
          if (f == 3) std::memset(d + payload, 255, stride - payload);
        }
        return true;
      }
      if (f == 8 || f == 10) {
        if (!fits(lines * inRow)) return false;
        std::memcpy(dst, src, lines * inRow);
        return true;
      }
      const bool padded = (f == 3 || f == 4);
      const std::size_t stride = padded ? (outRow > w ? outRow : w) : w;
      if (!fits(lines * stride)) return false;
      vxrows::ForSlices(lines, sliceRows(w), [=](std::size_t first, std::size_t end) {
        for (std::size_t y = first; y < end; ++y) {
          const unsigned char* s = src + y * inRow;
          unsigned char* d = dst + y * stride;
          if (f == 3) {
            for (std::size_t x = 0; x < w; ++x) d[x] = static_cast<unsigned char>(255 - hi8(sample(s + 2 * x)));
            std::memset(d + w, 255, stride - w);
          } else {
            for (std::size_t x = 0; x < w; ++x) d[x] = hi8(sample(s + 2 * x));
          }
        }
      });
      return true;
    }
    case 9:
    case 11: {
      const std::size_t inPixel = inType == 9 ? 6 : 8;
      if (f == 4) {
        const std::size_t stride = outRow > 3 * w ? outRow : 3 * w;
        if (!fits(lines * stride)) return false;
        vxrows::ForSlices(lines, sliceRows(w), [=](std::size_t first, std::size_t end) {
          for (std::size_t y = first; y < end; ++y) highBytesTurned(src + y * inRow, dst + y * stride, w, inPixel);
        });
        return true;
      }
      // The other layouts treat the block as one stream of pixels.
      const std::size_t pixels = lines * inRow / inPixel;
      if (f == 3) {
        if (!fits(pixels * 4)) return false;
        vxrows::ForSlices(pixels, kSlicePixels, [=](std::size_t first, std::size_t end) {
          highBytesPadded(src + first * inPixel, dst + 4 * first, end - first, inPixel);
        });
      } else if (f == 8 || f == 10) {
        if (!fits(pixels * 6)) return false;
        vxrows::ForSlices(pixels, kSlicePixels, [=](std::size_t first, std::size_t end) {
          const unsigned char* s = src + first * inPixel;
          for (std::size_t i = first; i < end; ++i, s += inPixel) {
            unsigned char* d = dst + 6 * i;
            const std::uint16_t r = sample(s), g = sample(s + 2), b = sample(s + 4);
            putSample(d, f == 8 ? r : b);
            putSample(d + 2, g);
            putSample(d + 4, f == 8 ? b : r);
          }
        });
      } else {
        if (!fits(pixels * 3)) return false;
        vxrows::ForSlices(pixels, kSlicePixels, [=](std::size_t first, std::size_t end) {
          highBytesOfPixels(src + first * inPixel, dst + 3 * first, end - first, inPixel);
        });
      }
      return true;
    }
    case 14:
    case 15:
    case 20:
    case 21: {
      if (f == 2 || f == 9) return true;  // no indexed layout for these
      const bool unpaddedIn = (inType == 14 || inType == 20);
      const bool sameLayout = unpaddedIn ? (f >= 5 && f <= 8) || f == 10 : (f == 3 || f == 4);
      if (sameLayout) {
        if (!fits(lines * inRow)) return false;
        std::memcpy(dst, src, lines * inRow);
        return true;
      }
      std::size_t payload = (inType == 14 || inType == 15) ? (w + 1) / 2 : w;
      if (payload > inRow) payload = inRow;
      const std::size_t stride = outRow > payload ? outRow : payload;
      if (!fits((lines - 1) * stride + payload)) return false;
      for (std::size_t y = 0; y < lines; ++y) std::memcpy(dst + y * stride, src + y * inRow, payload);
      return true;
    }
    case 22:
    case 24: {
      if (f == 2 || f == 9) return true;  // no 1-bit layout for these
      if (f == 5) {
        if (!fits(lines * inRow)) return false;
        std::memcpy(dst, src, lines * inRow);
        return true;
      }
      const std::size_t stride = outRow > inRow ? outRow : inRow;
      if (!fits(lines * stride)) return false;
      for (std::size_t y = 0; y < lines; ++y) {
        std::memcpy(dst + y * stride, src + y * inRow, inRow);
        if (f != 4) std::memset(dst + y * stride + inRow, 0, stride - inRow);
      }
      return true;
    }
    default:
      return true;  // other types are not converted
  }
}
