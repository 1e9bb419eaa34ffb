/*
 * Runs 16-bit samples through tone maps, either in software or by composing the maps onto the
 * scanner's own tables. postGetImage picks a loop by m_mode; the loops size their work with
 * sampleCount, check their maps with fullMap and split the samples over threads. m_active links
 * the two ways: preInit sets it, and delegateToHW clears it when the scanner takes the curves,
 * after which postGetImage leaves the lines alone. Folding therefore has to follow preInit, or the
 * curves would be applied twice. Pixel queries and palettes use slower lookups that also accept
 * maps shorter than 65536 entries.
 */
#include "VarnixExpress/tonestages/Tlut.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/RowWorkers.h"
#include "VarnixExpress/tonestages/LineBlocks.h"
#include "VarnixExpress/tone/ToneMapAlloc.h"

namespace {

// Each of `n` samples through the map; four lookups are started before any
// of their results is stored (the map is never written through `p`).
void lookUp(std::uint16_t* __restrict p, const unsigned short* __restrict m, std::size_t n) {
  // The index is not checked, so `m` needs 65536 entries; doLut1 makes sure of that with fullMap.
  // For n = 10 the first loop handles 8 samples and the second the last 2.
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::uint16_t a = m[p[i]], b = m[p[i + 1]], c = m[p[i + 2]], d = m[p[i + 3]];
    p[i] = a;
    p[i + 1] = b;
    p[i + 2] = c;
    p[i + 3] = d;
  }
  for (; i < n; ++i) p[i] = m[p[i]];
}

constexpr char kModule[] = "Tlut";

std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }

// Entry `v` of a map of any size (the last entry for inputs beyond it).
unsigned short lookup(const Ttonemap& t, unsigned short v) {
  // With a 4096-entry map, input 5000 reads entry 4095. An empty map would give index -1, so
  // callers test usable first.
  const int last = t.size() - 1;
  return t[std::min(static_cast<int>(v), last)];
}

bool usable(const Ttonemap* t) { return t && t->map() && t->size() > 0; }

// Lookups below this many samples (or pixels) stay on one thread.
constexpr std::size_t kSliceSamples = 1 << 14;
// A pixel costs three lookups, so the limit in pixels is a third of that in samples: 16384 / 3 =
// 5461.
constexpr std::size_t kSlicePixels = kSliceSamples / 3;

// A full map whose first 65536 entries (all a 16-bit sample can reach) are
// their own index changes no sample: the lookups it would make are skipped.
// The comparison stops at the first entry that differs, so for any other
// map it costs next to nothing; for such a map it reads the whole map, which
// only pays for itself over a block of many samples (below that the block
// is simply looked up).
constexpr std::size_t kIdentityCheckSamples = kSliceSamples;

// Reads 65536 entries, so the map must have passed fullMap before this is called.
bool changesNothing(const Ttonemap* t) { return Ttonemap::fullMapIsIdentity(t->map()); }

// The number of pixels the step-wise loops visit: every `step`-th sample
// from 0 that still has three samples behind it.
std::size_t pixelSteps(std::size_t n, std::size_t step) { return n >= 3 ? (n - 3) / step + 1 : 0; }

// Maps the first `count` entries of one palette colour forward or back.
void mapColour(Ttonemap* t, std::uint16_t* entries, int count, bool backward) {
  // An absent or empty map leaves the colour as it is. Entries are changed in place.
  if (!usable(t)) return;
  for (int i = 0; i < count; ++i) entries[i] = backward ? t->inverse(entries[i]) : lookup(*t, entries[i]);
}

}  // namespace

// The maps start out null, and until a subclass supplies them the conversion loops return without
// touching a line.
Tlut::Tlut(cCollaborationDictionary* dict)
    : TransformSW(dict),
      m_redMap(nullptr),
      m_greenMap(nullptr),
      m_blueMap(nullptr),
      m_compositeMap(nullptr),
      m_mode(1) {
  WhoAmI("Tlut");
  m_active = 1;
  m_bypass = 0;
}

// The base class frees all four maps, so a subclass that deletes one itself must replace the
// pointer or set it to null.
Tlut::~Tlut() {
  deleteMap(m_redMap);
  deleteMap(m_greenMap);
  deleteMap(m_blueMap);
  deleteMap(m_compositeMap);
}

Ttonemap* Tlut::newFullMap() { return vxtone::newFullMap(); }

void Tlut::deleteMap(Ttonemap* map) { vxtone::deleteMap(map); }

int Tlut::preInit() {
  m_active = 1;
  return 0;
}

int Tlut::postInit() { return 0; }

int Tlut::postTerm() { return 0; }

// ---------------------------------------------------------------------------
// Line conversion

std::size_t Tlut::sampleCount(const Tbuffer* buffer, int lines) const {
  if (!buffer || !buffer->data() || lines <= 0) return 0;
  const int bpr = m_outMap.m_bytesPerRow;
  if (bpr <= 0) return 0;
  // Never past the memory the buffer holds, whatever the map claims.
  const std::size_t held = vxtone::heldBytes(buffer, bpr);
  // Widened before multiplying, so that a large line count does not overflow int. If 10 lines of
  // 600 bytes are asked but 4800 bytes are held, the answer is 4800 / 2 = 2400 samples.
  const std::size_t asked = static_cast<std::size_t>(lines) * static_cast<std::size_t>(bpr);
  return std::min(asked, held) / 2;
}

int Tlut::postGetImage(int* lines, Tbuffer* buffer) {
  if (!buffer || !lines || !m_active || m_bypass) return 0;
  switch (m_mode) {
    case 1:
      doLut1(buffer, *lines);
      return 0;
    case 3:
      // Without at least three samples per pixel there are no separate channels to map, so the
      // composite map is used instead.
      if (m_outMap.m_format == 2 && m_outMap.m_samplesPerPixel > 2)
        doLut3(buffer, *lines);
      else
        doLut1(buffer, *lines);
      return 0;
    case 4:
      doLut4(buffer, *lines);
      return 0;
    default:
      return LogErrorLoc(kToneBadArgument, "Tlut: no such lookup mode", kModule, __LINE__);
  }
}

void Tlut::doLut1(Tbuffer* buffer, int lines) {
  if (!fullMap(m_compositeMap) || lines <= 0) return;
  const std::size_t n = sampleCount(buffer, lines);
  // The length test comes first so that short blocks never pay for reading the map.
  if (n >= kIdentityCheckSamples && changesNothing(m_compositeMap)) return;
  std::uint16_t* p = reinterpret_cast<std::uint16_t*>(buffer->data());
  const unsigned short* m = m_compositeMap->map();
  // Slices do not overlap and the map is only read, so the threads need no locking.
  vxrows::ForSlices(n, kSliceSamples, [p, m](std::size_t begin, std::size_t end) { lookUp(p + begin, m, end - begin); });
}

void Tlut::doLut3(Tbuffer* buffer, int lines) {
  if (!fullMap(m_redMap) || !fullMap(m_greenMap) || !fullMap(m_blueMap) || lines <= 0) return;
  if (m_outMap.m_format != 2) return;
  const int spp = m_outMap.m_samplesPerPixel;
  if (spp == 1) {
    doLut1(buffer, lines);
    return;
  }
  if (spp <= 2) return;
  const std::size_t n = sampleCount(buffer, lines);
  // Three maps may have to be read in full here, so the block must be three times as long as in
  // doLut1 before the check is worth it.
  if (n >= 3 * kIdentityCheckSamples && changesNothing(m_redMap) && changesNothing(m_greenMap) &&
      changesNothing(m_blueMap))
    return;
  std::uint16_t* p = reinterpret_cast<std::uint16_t*>(buffer->data());
  const unsigned short* r = m_redMap->map();
  const unsigned short* g = m_greenMap->map();
  const unsigned short* b = m_blueMap->map();
  const std::size_t step = static_cast<std::size_t>(spp);
  // Indices count pixels, not samples. With 12 samples and step 4, pixelSteps gives (12 - 3) / 4 +
  // 1 = 3 pixels, starting at samples 0, 4 and 8; the fourth sample of each is left unchanged.
  vxrows::ForSlices(pixelSteps(n, step), kSlicePixels, [=](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin * step; i < end * step; i += step) {
      p[i] = r[p[i]];
      p[i + 1] = g[p[i + 1]];
      p[i + 2] = b[p[i + 2]];
    }
  });
}

void Tlut::doLut4(Tbuffer* buffer, int lines) {
  if (!fullMap(m_redMap) || !fullMap(m_greenMap) || !fullMap(m_blueMap) || !fullMap(m_compositeMap) ||
      lines <= 0)
    return;
  if (m_outMap.m_format != 2) return;
  const int spp = m_outMap.m_samplesPerPixel;
  if (spp == 1) {
    doLut1(buffer, lines);
    return;
  }
  if (spp <= 2) return;
  const std::size_t n = sampleCount(buffer, lines);
  std::uint16_t* p = reinterpret_cast<std::uint16_t*>(buffer->data());
  const unsigned short* r = m_redMap->map();
  const unsigned short* g = m_greenMap->map();
  const unsigned short* b = m_blueMap->map();
  const unsigned short* c = m_compositeMap->map();
  const std::size_t step = static_cast<std::size_t>(spp);
  vxrows::ForSlices(pixelSteps(n, step), kSlicePixels, [=](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin * step; i < end * step; i += step) {
      // The channel map comes first: if r[100] is 200 and c[200] is 50, a red sample of 100
      // becomes 50. Swapping the two would generally give another result.
      p[i] = c[r[p[i]]];
      p[i + 1] = c[g[p[i + 1]]];
      p[i + 2] = c[b[p[i + 2]]];
    }
  });
}

// ---------------------------------------------------------------------------
// Folding into the scanner

int Tlut::delegateToHW(TscanControl* control) {
  TlutControl* lut = dynamic_cast<TlutControl*>(control);
  // A block of another kind is passed over with 1 while the stage still has work, and with 2 once
  // it is inactive.
  if (!lut) return m_active ? 1 : 2;
  if (!m_active) return 2;
  // Cleared on the assumption that the scanner takes the curves; the software branch below sets it
  // again.
  m_active = 0;

  const bool deepPixel = CoGetValue(CM_SCAN_DEEP_PIXEL) != 0;
  const std::int32_t maxDepth = low32(CoGetValue(CM_MAX_PIXEL_DEPTH));
  bool staySoftware;
  if (m_mode != 1) {
    bool mapsEqual;
    // Equality needs all three maps or none of them; an incomplete set counts as different.
    if (m_redMap && m_greenMap && m_blueMap)
      mapsEqual = !(*m_redMap != *m_greenMap) && !(*m_greenMap != *m_blueMap);
    else
      mapsEqual = !m_redMap && !m_greenMap && !m_blueMap;
    // A scanner without separate colour maps can still take the stage if the three curves are the
    // same.
    const bool canTake = CoGetValue(CM_SCANNER_HAS_RGB_TONEMAPS) != 0 || mapsEqual;
    staySoftware = !canTake || (deepPixel && maxDepth == 12);
  } else {
    staySoftware = deepPixel && maxDepth == 10 && CoGetValue(CM_SCANNER_HAS_CONVOLUTIONS) == 0;
  }
  if (staySoftware) {
    m_active = 1;
    return 3;
  }

  // The device maps come first: result = stage(device(x)).
  if (m_redMap && m_greenMap && m_blueMap) {
    if (lut->m_red) *lut->m_red *= *m_redMap;
    if (lut->m_green) *lut->m_green *= *m_greenMap;
    if (lut->m_blue) *lut->m_blue *= *m_blueMap;
  }
  // Composed after the channel maps, so a sample goes through device, channel and composite curve
  // in that order, as in doLut4.
  if (m_compositeMap) {
    if (lut->m_red) *lut->m_red *= *m_compositeMap;
    if (lut->m_green) *lut->m_green *= *m_compositeMap;
    if (lut->m_blue) *lut->m_blue *= *m_compositeMap;
  }
  // m_active stays 0 from here on, which keeps postGetImage from applying the same curves again.
  lut->m_folded = 1;
  return 2;
}

int Tlut::compressionSpecs(TcompressionControl* control) {
  if (!control || !control->m_toneMap) return 3;
  if (m_mode == 1 && m_compositeMap) *control->m_toneMap *= *m_compositeMap;
  return 2;
}

// ---------------------------------------------------------------------------
// Pixels and palettes

void Tlut::mapPixel(Tpixel& pixel) {
  if (m_mode == 1) {
    if (!usable(m_compositeMap)) return;
    // The short-map lookup is used here, so the composite map need not be full, unlike in doLut1.
    for (auto& s : pixel.result) s = lookup(*m_compositeMap, s);
    return;
  }
  if (m_outMap.m_samplesPerPixel != 3) return;
  if (usable(m_redMap)) pixel.result[0] = lookup(*m_redMap, pixel.result[0]);
  if (usable(m_greenMap)) pixel.result[1] = lookup(*m_greenMap, pixel.result[1]);
  if (usable(m_blueMap)) pixel.result[2] = lookup(*m_blueMap, pixel.result[2]);
}

int Tlut::getPixel(Tpixel& pixel) {
  const int r = Transform::getPixel(pixel);
  // The pixel is mapped only when the base call answers non-zero; getAnimTable reads its base call
  // the other way round, with 0 as success.
  if (r != 0 && !m_bypass) mapPixel(pixel);
  return r;
}

int Tlut::getAnimTable(Tpalette** table) {
  const int r = Transform::getAnimTable(table);
  if (r != 0) return r;
  if (table && *table) {
    Tpalette& p = **table;
    const int n = p.usedEntries();
    if (m_mode == 1) {
      // A table coming back is mapped through the inverse curves, undoing what putAnimTable
      // applied on the way out.
      mapColour(m_compositeMap, p.red, n, true);
      mapColour(m_compositeMap, p.green, n, true);
      mapColour(m_compositeMap, p.blue, n, true);
    } else {
      mapColour(m_redMap, p.red, n, true);
      mapColour(m_greenMap, p.green, n, true);
      mapColour(m_blueMap, p.blue, n, true);
    }
  }
  return 0;
}

int Tlut::putAnimTable(Tpalette* table) {
  if (table) {
    // The caller's table is rewritten before it is passed on, so sending the same table twice
    // would map it twice.
    const int n = table->usedEntries();
    if (m_mode == 1) {
      mapColour(m_compositeMap, table->red, n, false);
      mapColour(m_compositeMap, table->green, n, false);
      mapColour(m_compositeMap, table->blue, n, false);
    } else {
      mapColour(m_redMap, table->red, n, false);
      mapColour(m_greenMap, table->green, n, false);
      mapColour(m_blueMap, table->blue, n, false);
    }
  }
  return Transform::putAnimTable(table);
}

// ---------------------------------------------------------------------------
// Range conversions

int Tlut::convRange(int x, int lo, int hi, int outLo, int outHi) {
  // An empty input range would divide by zero, so it answers outHi for every x.
  if (lo == hi) return outHi;
  double y = (static_cast<double>(x) - lo) / (static_cast<double>(hi) - lo) *
                 (static_cast<double>(outHi) - outLo) +
             outLo;
  // Inputs outside the range take the nearer end, and a reversed range (lo > hi) needs the
  // comparisons turned round.
  if (lo < hi) {
    if (x < lo) y = outLo;
    if (x > hi) y = outHi;
  } else {
    if (x < hi) y = outHi;
    if (x > lo) y = outLo;
  }
  // An exact half goes down: 5 from 0..10 into 0..255 gives 127.5, then 127.999, and the cast
  // leaves 127.
  const double r = y + 0.499;
  if (std::isnan(r)) return 0;
  // Casting a double beyond the int range is undefined, so the ends are pinned before the cast.
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

double Tlut::fConvRange(double x, double lo, double hi, double outLo, double outHi) {
  return Ttonemap::convRange(x, lo, hi, outLo, outHi);
}
