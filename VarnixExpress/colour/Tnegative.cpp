/*
 * Complements image samples and runs the inter-image corrector over 16-bit colour lines. Tnegative
 * reads two switches from the bus in setDefaults, and preInit turns them into the active and
 * bypass flags that later calls test, so setDefaults must come before preInit. TpaperInterImage
 * creates its corrector in preInit, and postInit then looks at the corrector's coefficients. In
 * both stages postGetImage changes the lines in place, while getPixel handles a single pixel.
 */
#include "VarnixExpress/colour/Tnegative.h"

#include <algorithm>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tonestages/LineBlocks.h"

namespace {

constexpr char kPaperModule[] = "TpaperInterImage";

// Bytes of the first `lines` lines that the buffer really holds.
std::size_t stripBytes(const Tbuffer* buffer, int lines, int mapRowBytes) {
  // A missing buffer, no lines or an unknown row length gives 0, so the callers' loops do not run.
  if (!buffer || !buffer->data() || lines <= 0) return 0;
  const int row = vxtone::bufferRowBytes(buffer, mapRowBytes);
  if (row <= 0) return 0;
  const std::size_t asked = static_cast<std::size_t>(lines) * static_cast<std::size_t>(row);
  // The smaller figure wins: ten lines of 600 bytes ask for 6000, but a buffer holding 4800 yields
  // 4800.
  return std::min(asked, vxtone::heldBytes(buffer, mapRowBytes));
}

}  // namespace

// ---------------------------------------------------------------------------
// Tnegative

Tnegative::Tnegative(cCollaborationDictionary* dict, int imageId)
    : TransformSW(dict), m_imageId(imageId), m_invert(0), m_blackIsZero(1), m_palette(new ThtPalette) {
  WhoAmI("Tnegative");
}

// The output map may still point at this palette, so the stage must outlive the users of that map.
Tnegative::~Tnegative() { delete m_palette; }

int Tnegative::setDefaults(IM_PIPELINE_TASK) {
  // Both bus values are reduced to 0 or 1, because preInit compares them with each other.
  m_blackIsZero = CoGetValue(CM_BLACK_IS_ZERO, m_imageId) != 0 ? 1 : 0;
  m_invert = CoGetValue(CM_INVERT_COLORS, m_imageId) != 0 ? 1 : 0;
  return 0;
}

int Tnegative::preInit() {
  const bool invert = m_invert == m_blackIsZero;
  m_active = invert ? 1 : 0;
  m_bypass = invert ? 0 : 1;
  return 0;
}

int Tnegative::postInit() {
  // The map's second flag carries the polarity of the data.
  m_outMap.m_flag2 = m_blackIsZero;
  if (m_active && CoGetValue(CM_IMAGE_TYPE, m_imageId) == 4) {
    const ThtPalette* in = m_inMap.m_palette;
    if (!in) return 0;  // nothing to invert
    m_palette->m_count = in->m_count;
    // Entries beyond m_count are converted too, so no stale colours stay in the output table.
    for (int i = 0; i < ThtPalette::kMaxEntries; ++i) {
      const ThtPaletteEntry& e = in->m_entries[i];
      ThtPaletteEntry& o = m_palette->m_entries[i];
      o.index = e.index;
      // Palette colours are complemented within 8 bits, so 40 becomes 215.
      o.red = static_cast<std::uint16_t>(255 - e.red);
      o.green = static_cast<std::uint16_t>(255 - e.green);
      o.blue = static_cast<std::uint16_t>(255 - e.blue);
    }
    m_outMap.m_palette = m_palette;
    CoPostMessage(CM_PALETTE_CHANGED, m_imageId);
  }
  return 0;
}

int Tnegative::getPixel(Tpixel& pixel) {
  const int r = Transform::getPixel(pixel);
  if (r != 0 && !m_bypass)
    for (auto& s : pixel.result) s = static_cast<std::uint16_t>(65535 - s);
  return r;
}

int Tnegative::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines) return kTransformBadArgument;
  const int type = static_cast<int>(m_outMap.m_type);
  if (buffer && m_active && type < 25 && *lines > 0) {
    const std::size_t bytes = stripBytes(buffer, *lines, m_outMap.m_bytesPerRow);
    switch (type) {
      case 0:
      case 12:
      case 14:
      case 22:
      case 24: {
        unsigned char* p = buffer->data();
        // Padding at the end of a row is complemented along with the samples.
        for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(~p[i]);
        break;
      }
      case 9:
      case 18: {
        auto* p = reinterpret_cast<std::uint16_t*>(buffer->data());
        const std::size_t n = bytes / 2;
        // For a 16-bit sample ~v equals 65535 - v, as in getPixel: 1000 becomes 64535.
        for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint16_t>(~p[i]);
        break;
      }
      default: break;
    }
  }
  if (*lines > 0) m_lineCount += *lines;
  return 0;
}

// ---------------------------------------------------------------------------
// TpaperInterImage

TpaperInterImage::TpaperInterImage(cCollaborationDictionary* dict) : TransformSW(dict) {
  WhoAmI("TpaperInterImage");
  m_active = 1;
}

TpaperInterImage::~TpaperInterImage() = default;

int TpaperInterImage::preInit() {
  if (!m_interImage) {
    m_interImage.reset(new (std::nothrow) TinterImage(m_dictionary));
    if (!m_interImage) return LogErrorLoc(kTransformNoMemory, "", kPaperModule, __LINE__);
  }
  // Here 0 means failure, unlike the stage methods, where 0 is success. A corrector from an
  // earlier run is kept and initialised again.
  if (m_interImage->initialize() == 0) return LogErrorLoc(kTransformNoMemory, "", kPaperModule, __LINE__);
  m_bypass = 0;
  m_active = 1;
  return 0;
}

int TpaperInterImage::postInit() {
  bool allZero = true;
  if (m_interImage)
    for (std::int32_t k : m_interImage->m_k) allZero = allZero && k == 0;
  // Zero coefficients alone do not bypass the stage; m_active must be clear as well.
  m_bypass = (!m_interImage || (allZero && !m_active)) ? 1 : 0;
  return 0;
}

bool TpaperInterImage::colour16() const {
  return m_outMap.m_format == 2 && m_outMap.m_samplesPerPixel == 3 && m_outMap.m_bytesPerSample == 2;
}

int TpaperInterImage::getPixel(Tpixel& pixel) {
  const int r = Transform::getPixel(pixel);
  if (r != 0 && colour16() && !m_bypass && m_interImage)
    m_interImage->apply(&pixel.result[0], &pixel.result[1], &pixel.result[2]);
  return r;
}

int TpaperInterImage::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines) return kTransformBadArgument;
  if (m_bypass || !colour16() || !m_interImage || !buffer) return 0;
  // Six bytes make one pixel of three 16-bit samples, and an incomplete pixel at the end is left
  // alone.
  const std::size_t pixels = stripBytes(buffer, *lines, m_outMap.m_bytesPerRow) / 6;
  auto* p = reinterpret_cast<unsigned short*>(buffer->data());
  for (std::size_t i = 0; i < pixels; ++i, p += 3) m_interImage->apply(p, p + 1, p + 2);
  return 0;
}

int TpaperInterImage::postTerm() { return 0; }
