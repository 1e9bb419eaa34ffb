/*
 * Chooses the palette that the diffusion in the base class works with: system, web, custom or one
 * computed from the image. For the computed one, an analysis run counts the pixels of each band in
 * postGetImage, and postTerm reduces the counts to a palette and copies it into m_palette.
 * setDefaults decides whether a run collects, so it has to come before the first band. A new
 * palette reaches the inverse table only when the base postInit runs next.
 */
#include "VarnixExpress/output/TpalDiffusion.h"

#include <cstring>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tone/Ttonemap.h"

namespace {

constexpr char kModule[] = "TpalDiffusion";

void clearCubelet(Cubelet& c, int id) {
  c = Cubelet{};
  c.id = static_cast<std::uint16_t>(id);
}

}  // namespace

TpalDiffusion::TpalDiffusion(cCollaborationDictionary* dict, int imageId)
    : Tdiffusion(dict, imageId),
      m_optimizedPalette(new ThtPalette),
      m_customPalette(new ThtPalette),
      m_histogram(new Cubelet[kCubelets]),
      m_clusters(new Cubelet[kClusters]),
      m_sortTable(new Cubelet*[kCubelets]),
      m_cubeletCount(kCubelets),
      m_paletteSize(0),
      m_gammaMap(nullptr),
      m_task(IM_TASK_RENDER),
      m_collecting(0) {
  WhoAmI("TpalDiffusion");
  // Points at a member of this object, so the destructor does not delete it. It must be set before
  // the subscriptions below, since CoReceiveMessage writes through it.
  m_gammaMap = &m_gammaMapStore;
  m_optimizedPalette->setSystemPalette();
  m_customPalette->setSystemPalette();
  m_bypass = 1;
  resetHistogram();
  for (int i = 0; i < kCubelets; ++i) m_sortTable[i] = &m_histogram[i];
  CoPublish(CM_CUSTOM_PALETTE, m_imageId);
  CoPublish(CM_OPTIMIZED_PALETTE, m_imageId);
  CoPublish(CM_PALETTE_CHANGED, m_imageId);
  CoSubscribeAndUpdate(CM_PALETTE_GAMMA, m_imageId);
  CoSubscribeAndUpdate(CM_MIDTONE_GAMMA, m_imageId);
  TpalDiffusion::buildWindowsPalette();
}

TpalDiffusion::~TpalDiffusion() {
  CoUnPublish(CM_CUSTOM_PALETTE, m_imageId);
  CoUnPublish(CM_OPTIMIZED_PALETTE, m_imageId);
  CoUnPublish(CM_PALETTE_CHANGED, m_imageId);
  delete m_optimizedPalette;
  delete m_customPalette;
  delete[] m_histogram;
  delete[] m_clusters;
  delete[] m_sortTable;
}

// Also puts the cell numbers back into the ids, which sortCubelet replaces with ranks.
void TpalDiffusion::resetHistogram() {
  for (int i = 0; i < kCubelets; ++i) clearCubelet(m_histogram[i], i);
  for (int i = 0; i < kClusters; ++i) clearCubelet(m_clusters[i], i);
}

CoValue TpalDiffusion::CoPublisherGetValue(COLLAB_MSG m, int index) {
  // Hands out the address of the stage's own palette, so it is valid only as long as the stage
  // lives.
  if (m == CM_OPTIMIZED_PALETTE) return reinterpret_cast<CoValue>(m_optimizedPalette);
  return Tdiffusion::CoPublisherGetValue(m, index);
}

// For the custom palette the value is the address of a full ThtPalette, which is copied; 0 is
// ignored. The copy goes into use when buildWindowsPalette next runs with kind 4.
void TpalDiffusion::CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) {
  if (m == CM_CUSTOM_PALETTE) {
    if (value == 0) return;
    std::memcpy(m_customPalette, reinterpret_cast<const void*>(value), ThtPalette::kBytes);
    // A count outside what a palette holds is kept to 0..256.
    m_customPalette->m_count = static_cast<std::int16_t>(m_customPalette->usedEntries());
    return;
  }
  Tdiffusion::CoPublisherPutValue(m, value, index);
}

void TpalDiffusion::CoReceiveMessage(COLLAB_MSG m, int index) {
  if (m == CM_PALETTE_GAMMA) {
    const double g = CoGetDouble(CM_PALETTE_GAMMA, m_imageId);
    // A gamma of 0 counts as 1, which avoids a division by zero.
    m_gammaMap->gamma(g == 0.0 ? 1.0 : 1.0 / g);
    return;
  }
  if (m == CM_MIDTONE_GAMMA) {
    int mid = static_cast<std::int32_t>(CoGetValue(CM_MIDTONE_GAMMA, m_imageId));
    // Outside -100..100 the gamma would become infinite or negative.
    if (mid < -100) mid = -100;
    if (mid > 100) mid = 100;
    // Maps -100..100 onto 1..4: a midtone of 0 gives 2.5, and the map receives 1 / 2.5 = 0.4.
    const double g = 1.0 + 3.0 * (mid + 100) / 200.0;
    m_gammaMap->gamma(1.0 / g);
    return;
  }
  if (m == CM_PALETTE_CHANGED) {
    m_paletteChangedSeen = 1;
    return;
  }
  Tdiffusion::CoReceiveMessage(m, index);
}

int TpalDiffusion::setDefaults(IM_PIPELINE_TASK task) {
  m_task = task;
  if (CoGetValue(CM_IMAGE_TYPE, m_imageId) != 4) m_bypass = 1;
  m_paletteKind = static_cast<std::int32_t>(CoGetValue(CM_PALETTE_TYPE, m_imageId));
  // Only an analysis run for kind 3 collects. For that kind the palette is not rebuilt here, so
  // m_palette keeps its colours until postTerm has new ones.
  m_collecting = (task == IM_TASK_ANALYSIS && m_paletteKind == 3) ? 1 : 0;
  if (m_paletteKind != 3) buildWindowsPalette();
  return Tdiffusion::setDefaults(task);
}

int TpalDiffusion::postInit() { return Tdiffusion::postInit(); }

// Copies the chosen colours into the existing m_palette object, so the output map's pointer to it
// stays good. An unknown kind leaves both palette and output type as they were.
int TpalDiffusion::buildWindowsPalette() {
  if (CoGetValue(CM_IMAGE_TYPE, m_imageId) != 4) return 0;
  switch (m_paletteKind) {
    case 1: m_palette->setSystemPalette(); break;
    case 2: m_palette->setWebPalette(); break;
    case 3: std::memcpy(m_palette, m_optimizedPalette, ThtPalette::kBytes); break;
    case 4: std::memcpy(m_palette, m_customPalette, ThtPalette::kBytes); break;
    default: return 0;
  }
  m_outputType = static_cast<IMAGE_TYPE>(20);
  return 0;
}

bool TpalDiffusion::collectsFrom(const TransformMap& map) const {
  return map.m_format == 2 && map.m_samplesPerPixel == 3 && m_task == IM_TASK_ANALYSIS && m_collecting;
}

int TpalDiffusion::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines || *lines < 0 || !buffer) return LogErrorLoc(kTransformBadArgument, "", kModule, 226);
  if (collectsFrom(m_inMap) && m_paletteKind == 3) return doHistogram(lines, buffer);
  return 0;
}

int TpalDiffusion::doHistogram(int* lines, Tbuffer* buffer) {
  if (!lines || *lines < 0 || !buffer || !buffer->data()) return 0;
  const std::size_t w = m_inMap.m_width > 0 ? static_cast<std::size_t>(m_inMap.m_width) : 0;
  const std::size_t row = buffer->bytesPerRow() > 0 ? static_cast<std::size_t>(buffer->bytesPerRow()) : 0;
  int n = *lines;
  if (n > buffer->lines()) n = buffer->lines();
  // Rows shorter than three 16-bit samples per pixel are not counted, as reading them would run
  // past the row.
  if (row < 6 * w) return 0;
  for (int y = 0; y < n; ++y) {
    const unsigned char* p = buffer->data() + static_cast<std::size_t>(y) * row;
    for (std::size_t x = 0; x < w; ++x, p += 6) {
      std::uint16_t r, g, b;
      std::memcpy(&r, p, 2);
      std::memcpy(&g, p + 2, 2);
      std::memcpy(&b, p + 4, 2);
      // Blue is the high digit here, unlike in the inverse table. That does no harm, because the
      // colour is later taken from the sums and not from the cell number.
      Cubelet& c = m_histogram[(b >> 12) * 256 + (g >> 12) * 16 + (r >> 12)];
      const double r8 = r >> 8, g8 = g >> 8, b8 = b >> 8;
      ++c.count;
      c.red += r8;
      c.green += g8;
      c.blue += b8;
      c.red2 += r8 * r8;
      c.green2 += g8 * g8;
      c.blue2 += b8 * b8;
    }
  }
  return 0;
}

// Sorts the cells by falling pixel count and returns how many are in use, stopping at the first
// empty one. Sums turn into means in place, so it may run only once per histogram; resetHistogram
// has to come before the next.
int TpalDiffusion::sortCubelet() {
  for (int i = 0; i < kCubelets; ++i) m_sortTable[i] = &m_histogram[i];
  // Every position is settled, the last one too, so that an image that
  // fills all 4096 cells keeps its last colour.
  for (int i = 0; i < kCubelets; ++i) {
    for (int j = i + 1; j < kCubelets; ++j)
      if (m_sortTable[j]->count > m_sortTable[i]->count) std::swap(m_sortTable[i], m_sortTable[j]);
    Cubelet& c = *m_sortTable[i];
    c.id = static_cast<std::uint16_t>(i);
    if (c.count == 0) return i;
    c.recip = 1.0 / c.count;
    c.red *= c.recip;
    c.green *= c.recip;
    c.blue *= c.recip;
    // Mean of the squares minus square of the mean, so the means above must be ready first. For 10
    // and 20 that is 250 - 225 = 25.
    c.red2 = c.red2 * c.recip - c.red * c.red;
    c.green2 = c.green2 * c.recip - c.green * c.green;
    c.blue2 = c.blue2 * c.recip - c.blue * c.blue;
    c.variance = c.red2 + c.green2 + c.blue2;
    if (i < kClusters) {
      Cubelet& k = m_clusters[i];
      k.count = c.count;
      k.recip = c.recip;
      k.red = c.red;
      k.green = c.green;
      k.blue = c.blue;
    }
  }
  return kCubelets;
}

void TpalDiffusion::buildOptimizedPalette() {
  int n = sortCubelet();
  // The most frequent cells became clusters in sortCubelet; each remaining cell is merged into one
  // of them, in order of falling count.
  if (n > kClusters) {
    for (int p = kClusters; p < n; ++p) {
      const Cubelet& c = *m_sortTable[p];
      int best = 0;
      double bestCost = 1.96608e12;
      for (int k = 0; k < kClusters; ++k) {
        const Cubelet& q = m_clusters[k];
        const double dr = c.red - q.red, dg = c.green - q.green, db = c.blue - q.blue;
        // The cost is the squared error the merge would add, so small clusters are cheaper to
        // join. At a squared distance of 100, counts 1 and 100 cost about 99, counts 100 and 100
        // cost 5000.
        const double cost = (dr * dr + dg * dg + db * db) / (1.0 / c.count + q.recip);
        if (cost < bestCost) {
          bestCost = cost;
          best = k;
        }
      }
      Cubelet& q = m_clusters[best];
      const double total = static_cast<double>(q.count) + c.count;
      q.red = (q.red * q.count + c.red * c.count) / total;
      q.green = (q.green * q.count + c.green * c.count) / total;
      q.blue = (q.blue * q.count + c.blue * c.count) / total;
      // The count changes only after the three means, which are weighted by the old count. The
      // reciprocal must follow it, as the next cell's cost uses it.
      q.count += c.count;
      q.recip = 1.0 / q.count;
    }
    n = kClusters;
  }
  m_paletteSize = n;
  m_optimizedPalette->init();
  m_optimizedPalette->m_count = static_cast<std::int16_t>(n);
  // Rounds to the nearest level: 127.6 becomes 128.
  auto level = [](double mean) { return static_cast<std::uint16_t>(static_cast<int>(mean + 0.5) & 0xFF); };
  for (int i = 0; i < n; ++i) {
    const Cubelet& q = m_clusters[i];
    m_optimizedPalette->m_entries[i] = {static_cast<std::uint16_t>(i), level(q.red), level(q.green), level(q.blue)};
  }
  if (n < kClusters) m_optimizedPalette->fillPalette();
}

int TpalDiffusion::postTerm() {
  if (collectsFrom(m_inMap)) {
    buildOptimizedPalette();
    if (m_paletteKind == 3 && m_paletteSize >= 1) {
      // Needed besides the call below, which returns without copying when the image type is not 4.
      std::memcpy(m_palette, m_optimizedPalette, ThtPalette::kBytes);
      buildWindowsPalette();
      CoPostMessage(CM_PALETTE_CHANGED, m_imageId);
    }
    // The cells now hold means instead of sums and cannot be added to. Clearing m_collecting as
    // well keeps a second postTerm from building a palette out of the empty histogram.
    resetHistogram();
    m_collecting = 0;
  }
  return Tdiffusion::postTerm();
}
