#include "VarnixExpress/geometry/Trotate90.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/transform/PixelRecords.h"

namespace {

constexpr char kModule[] = "Trotate90";
constexpr int kNoTempFile = 11;

// Bytes from one line of `b` to the next: a buffer lying over outside
// memory carries no row length of its own, its lines are the map's.
inline std::size_t strideOf(const Tbuffer* b, int mapBytesPerRow) {
  return static_cast<std::size_t>(b->bytesPerRow() > 0 ? b->bytesPerRow() : mapBytesPerRow);
}

constexpr std::size_t kStagingBytes = 10485760;  // 10 MiB
constexpr std::size_t kTileBytes = 41943040;     // 40 MiB
constexpr std::size_t kBlockBytes = 209715200;   // 200 MiB
// The output block of a quarter turn held in memory.
constexpr std::size_t kMemoryBlockBytes = 4194304;  // 4 MiB

// Rows of `rowBytes` that fit in `bytes`, at least 1 and at most `most`.
int rowsWithin(std::size_t bytes, int rowBytes, int most) {
  if (rowBytes <= 0) return 1;
  const std::size_t n = bytes / static_cast<std::size_t>(rowBytes);
  const std::size_t limited = std::min<std::size_t>(n, static_cast<std::size_t>(most > 0 ? most : 1));
  return limited < 1 ? 1 : static_cast<int>(limited);
}

// The gather walks the image in tiles of kGatherRows input rows by
// kGatherGroup output lines, so the input rows and the output lines of one
// tile are read and written while they are in the cache.
constexpr int kGatherGroup = 16;
constexpr int kGatherRows = 64;

template <int PB>
void gatherFixed(const unsigned char* rows, std::size_t inBpr, int r0, int r1, unsigned char* out, std::size_t stride,
                 int first, int count, bool ninety, int width, int height) {
  for (int t0 = r0; t0 < r1; t0 += kGatherRows) {
    const int t1 = std::min(r1, t0 + kGatherRows);
    for (int j0 = 0; j0 < count; j0 += kGatherGroup) {
      const int jn = std::min(kGatherGroup, count - j0);
      unsigned char* lines = out + stride * static_cast<std::size_t>(j0);
      for (int r = t0; r < t1; ++r) {
        const unsigned char* row = rows + inBpr * static_cast<std::size_t>(r - r0);
        const int x = ninety ? height - 1 - r : r;
        unsigned char* dst = lines + static_cast<std::size_t>(x) * PB;
        if (ninety) {
          const unsigned char* src = row + static_cast<std::size_t>(first + j0) * PB;
          for (int j = 0; j < jn; ++j) std::memcpy(dst + stride * j, src + static_cast<std::size_t>(j) * PB, PB);
        } else {
          const unsigned char* src = row + static_cast<std::size_t>(width - 1 - first - j0) * PB;
          for (int j = 0; j < jn; ++j) std::memcpy(dst + stride * j, src - static_cast<std::size_t>(j) * PB, PB);
        }
      }
    }
  }
}

void gatherAny(int pb, const unsigned char* rows, std::size_t inBpr, int r0, int r1, unsigned char* out,
               std::size_t stride, int first, int count, bool ninety, int width, int height) {
  const std::size_t p = static_cast<std::size_t>(pb);
  for (int r = r0; r < r1; ++r) {
    const unsigned char* row = rows + inBpr * static_cast<std::size_t>(r - r0);
    const int x = ninety ? height - 1 - r : r;
    for (int j = 0; j < count; ++j) {
      const int col = ninety ? first + j : width - 1 - (first + j);
      std::memcpy(out + stride * j + p * x, row + p * col, p);
    }
  }
}

// Pixel `x` of `src` to pixel `width - 1 - x` of `dst` (different lines).
void reverseInto(unsigned char* dst, const unsigned char* src, int width, int pb) {
  const std::size_t p = static_cast<std::size_t>(pb);
  for (int x = 0; x < width; ++x) std::memcpy(dst + p * (width - 1 - x), src + p * x, p);
}

// Reverses the pixels of a line in place.
void reverseInPlace(unsigned char* row, int width, int pb) {
  unsigned char tmp[16];
  const std::size_t p = static_cast<std::size_t>(pb);
  if (p > sizeof tmp) return;
  for (int a = 0, b = width - 1; a < b; ++a, --b) {
    std::memcpy(tmp, row + p * a, p);
    std::memcpy(row + p * a, row + p * b, p);
    std::memcpy(row + p * b, tmp, p);
  }
}

// Whether the pixels of `map` are whole samples of one or two bytes: grey
// (one sample), colour (three) or four samples, 8 or 16 bits each. Those
// are turned pixel by pixel, every sample moving with its pixel; 1- and
// 4-bit lines hold several pixels in a byte.
bool wholeBytePixels(const TransformMap& map) {
  const int samples = map.m_samplesPerPixel;
  const int bytes = map.m_bytesPerSample;
  if (samples != 1 && samples != 3 && samples != 4) return false;
  if (bytes != 1 && bytes != 2) return false;
  const bool fills = bytes == 1 ? map.m_bitsPerSample == 8 : map.m_bitsPerSample > 8 && map.m_bitsPerSample <= 16;
  return fills && map.m_bytesPerPixel == samples * bytes;
}

}  // namespace

Trotate90::Trotate90(cCollaborationDictionary* dict, int imageIndex)
    : TransformSW(dict),
      m_imageIndex(imageIndex),
      m_angle(0),
      m_outHeight(0),
      m_outWidth(0),
      m_sourceLoaded(0),
      m_produced(0),
      m_srcFile(0),
      m_image(nullptr),
      m_staging(new Tbuffer(&m_inMap)),
      m_outBlock(nullptr),
      m_blockFirst(0),
      m_blockDelivered(0),
      m_blockSize(0),
      m_rotatedLines(0),
      m_stagingBytes(kStagingBytes),
      m_tileBytes(kTileBytes),
      m_blockBytes(kBlockBytes),
      m_memoryLimit(0) {
  WhoAmI("Trotate90");
  m_active = 1;
  m_bypass = 0;
}

Trotate90::~Trotate90() {
  delete m_image;
  delete m_staging;
  delete m_outBlock;
}

void Trotate90::rotate(short degrees) {
  int q = degrees / 90;
  while (q < 0) q += 4;
  while (q >= 4) q -= 4;
  m_angle = 90 * q;
}

int Trotate90::GetXPARotation() {
  if (CoGetValue(CM_SCANNER_USE_XPA) == 0) return 0;
  return static_cast<int>(CoGetValue(CM_XPA_ROTATION));
}

int Trotate90::GetADFRotation() {
  if (CoGetValue(CM_ADF_SCANNER) == 0 || CoGetValue(CM_APPLY_ADF_ROTATION) == 0) return 0;
  return static_cast<int>(CoGetValue(CM_ADF_ROTATION));
}

void Trotate90::spoolSizes(std::size_t stagingBytes, std::size_t tileBytes, std::size_t blockBytes) {
  m_stagingBytes = stagingBytes ? stagingBytes : kStagingBytes;
  m_tileBytes = tileBytes ? tileBytes : kTileBytes;
  m_blockBytes = blockBytes ? blockBytes : kBlockBytes;
}

int Trotate90::preInit() {
  m_produced = 0;
  m_outHeight = 0;  // set once postInit has settled the turned size
  m_sourceLoaded = 0;
  m_bypass = 0;
  return 0;
}

int Trotate90::postInit() {
  m_lineCount = 0;
  if (m_angle == 0) {
    m_bypass = 1;
    return 0;
  }
  if (m_inMap.m_format != 2) {
    WriteLogFmt("Pipelines", 1, "Trotate90: input format %d is not turned", static_cast<int>(m_inMap.m_format));
    m_bypass = 1;
    return 0;
  }
  if (!wholeBytePixels(m_inMap)) {
    // Lines the stage cannot turn are refused: passing them on unturned
    // would put the image in the wrong orientation without a word.
    char text[96];
    std::snprintf(text, sizeof text, "type %d: %d samples of %d bits are not turned", static_cast<int>(m_inMap.m_type),
                  m_inMap.m_samplesPerPixel, m_inMap.m_bitsPerSample);
    return LogErrorLoc(kTransformBadArgument, text, kModule, __LINE__);
  }
  const int inWidth = m_inMap.m_width;
  const int inHeight = m_inMap.m_height;
  if (inWidth <= 2 || m_outMap.m_width <= 2 || inHeight < 1)
    return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  if (m_angle == 90 || m_angle == 270) {
    m_outMap.width(inHeight);
    m_outMap.height(inWidth);
    // Rows and columns change places, and with them their resolutions.
    m_outMap.m_xRes = m_inMap.m_yRes;
    m_outMap.m_yRes = m_inMap.m_xRes;
  }
  m_outWidth = m_outMap.m_width;
  m_outHeight = m_outMap.m_height;
  if (m_outWidth < 3) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);

  m_srcFile = 0;
  if (createSrcFile() != 0) return LogErrorLoc(kNoTempFile, "", kModule, __LINE__);

  delete m_image;
  m_image = nullptr;
  delete m_outBlock;
  m_outBlock = nullptr;
  std::size_t bytes = 0;
  const bool fits =
      Tbuffer::byteSize(inHeight, m_inMap.m_bytesPerRow, 0, &bytes) && (m_memoryLimit == 0 || bytes <= m_memoryLimit);
  if (fits) {
    m_image = new Tbuffer(&m_inMap);
    if (!m_image->resize(inHeight)) {
      delete m_image;
      m_image = nullptr;
    }
  }
  if (!m_image) m_outBlock = new Tbuffer(&m_outMap);
  if (!m_staging) return LogErrorLoc(kTransformNoMemory, "", kModule, __LINE__);
  return 0;
}

int Trotate90::createSrcFile() {
  char folder[MAX_PATH] = {};
  const DWORD n = GetTempPath(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder) return 1;
  std::string dir(folder);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  char name[MAX_PATH] = {};
  if (GetTempFileName(dir.c_str(), "zqg", 0, name) == 0) return 1;
  if (m_spool.SetupFile(name) != 0) {
    _unlink(name);
    return 1;
  }
  // The document layout keeps the high byte of 16-bit samples; 8-bit lines
  // are kept as they are in either mode.
  const bool document = CoGetValue(CM_PIPELINE_MODE) == 1 && m_inMap.m_bytesPerSample == 2;
  m_spool.setMap(m_inMap, document ? 1 : 0);
  return 0;
}

void Trotate90::deleteSrcFile() { m_srcFile = 0; }

int Trotate90::postTerm() {
  if (!m_bypass && m_outHeight > 0) m_outMap.height(m_outHeight);
  m_spool.Clear();
  m_srcFile = 0;
  delete m_image;
  m_image = nullptr;
  if (m_staging) m_staging->resize(0);
  delete m_outBlock;
  m_outBlock = nullptr;
  return 0;
}

int Trotate90::getPixel(Tpixel& pixel) {
  if (!m_input) return 0;
  if (m_bypass || !m_active || pixel.x < 0 || pixel.y < 0) return m_input->getPixel(pixel);
  const int x = pixel.x;
  const int y = pixel.y;
  const int w = m_inMap.m_width;
  const int h = m_inMap.m_height;
  // The same mapping as the lines: exact, so the pixel answered is the one
  // shown at (x, y).
  switch (m_angle) {
    case 90:
      pixel.x = y;
      pixel.y = h - 1 - x;
      break;
    case 180:
      pixel.x = w - 1 - x;
      pixel.y = h - 1 - y;
      break;
    case 270:
      pixel.x = w - 1 - y;
      pixel.y = x;
      break;
    default: break;
  }
  const int r = m_input->getPixel(pixel);
  pixel.x = x;
  pixel.y = y;
  return r;
}

int Trotate90::loadSource() {
  const int height = m_inMap.m_height;
  const int inBpr = m_inMap.m_bytesPerRow;
  const int stageLines = rowsWithin(m_stagingBytes, inBpr, height);
  // Into memory the blocks are pulled straight to their rows of the
  // whole-image buffer; the staging buffer serves the spool.
  if (!m_image && (!m_staging || !m_staging->resize(stageLines)))
    return LogErrorLoc(kTransformNoMemory, "", kModule, __LINE__);
  const std::size_t row = static_cast<std::size_t>(inBpr);
  int loaded = 0;
  int r = 0;
  while (loaded < height) {
    int n = std::min(stageLines, height - loaded);
    if (m_image) {
      Tbuffer rows(&m_inMap, n, m_image->data() + row * static_cast<std::size_t>(loaded));
      rows.m_bytesPerRow = inBpr;
      r = m_input->getImage(&n, &rows);
    } else {
      r = m_input->getImage(&n, m_staging);
    }
    if (r != 0) break;
    if (n <= 0) break;
    n = std::min(n, height - loaded);
    if (!m_image) {
      r = m_spool.WriteLines(m_staging->data(), static_cast<unsigned long>(n));
      if (r != 0) break;
      m_srcFile = 1;
    }
    loaded += n;
  }
  if (r == 0 && !m_image && loaded < height) {
    // The input ended early: the missing rows are white, as they are in a
    // whole-image buffer, so the output keeps its size either way.
    std::memset(m_staging->data(), 0xFF, row * static_cast<std::size_t>(stageLines));
    while (r == 0 && loaded < height) {
      const int n = std::min(stageLines, height - loaded);
      r = m_spool.WriteLines(m_staging->data(), static_cast<unsigned long>(n));
      loaded += n;
    }
  }
  m_staging->resize(0);
  if (r != 0) return r;
  if (!m_image) m_spool.Close();
  m_sourceLoaded = 1;
  m_blockFirst = 0;
  m_blockDelivered = 0;
  m_blockSize = 0;
  m_rotatedLines = 0;
  m_produced = 0;
  return 0;
}

int Trotate90::getImage(int* lines, Tbuffer* out) {
  if (!lines || *lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  if (m_bypass) {
    const int r = Transform::getImage(lines, out);
    if (r == 0) m_lineCount += *lines;
    return r;
  }
  if (!out || !out->data() || !m_input) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
  int want = std::min(*lines, m_outHeight - m_produced);
  want = std::min(want, out->lines());
  if (want <= 0) {
    *lines = 0;
    return 0;
  }
  if (!m_sourceLoaded) {
    const int r = loadSource();
    if (r != 0) {
      *lines = 0;
      return r;
    }
  }
  int r = 0;
  const std::size_t stride = strideOf(out, m_outMap.m_bytesPerRow);
  const int samples = m_inMap.m_samplesPerPixel;
  if (m_image && m_angle == 180) {
    r = samples == 1 ? mem_rotate_90_Gray(out->data(), stride, m_produced, want)
                     : mem_rotate_90_Color(out->data(), stride, m_produced, want);
  } else if (m_image) {
    // Quarter turns gather a block of output lines at a time: a pull of two
    // lines would otherwise touch every input row for four pixels.
    r = serveFromBlock(out, want);
  } else if (m_angle == 180) {
    const int pb = m_inMap.m_bytesPerPixel;
    for (int j = 0; j < want && r == 0; ++j) {
      auto* line = reinterpret_cast<unsigned short*>(out->data() + stride * static_cast<std::size_t>(j));
      r = m_spool.ReadSingleLine(line, m_inMap.m_height - 1 - (m_produced + j));
      if (r == 0) reverseInPlace(out->data() + stride * static_cast<std::size_t>(j), m_inMap.m_width, pb);
    }
  } else {
    r = samples == 1 ? rotate_90_Gray(out, want) : rotate_90_Color(out, want);
  }
  if (r != 0) {
    *lines = 0;
    return LogErrorLoc(r, "", kModule, __LINE__);
  }
  m_produced += want;
  m_lineCount += want;
  *lines = want;
  return 0;
}

void Trotate90::gatherRows(const unsigned char* rows, int r0, int r1, unsigned char* out, std::size_t stride, int first,
                           int count) const {
  const std::size_t inBpr = static_cast<std::size_t>(m_inMap.m_bytesPerRow);
  const bool ninety = m_angle == 90;
  const int w = m_inMap.m_width;
  const int h = m_inMap.m_height;
  switch (m_inMap.m_bytesPerPixel) {
    case 2: gatherFixed<2>(rows, inBpr, r0, r1, out, stride, first, count, ninety, w, h); break;
    case 6: gatherFixed<6>(rows, inBpr, r0, r1, out, stride, first, count, ninety, w, h); break;
    case 8: gatherFixed<8>(rows, inBpr, r0, r1, out, stride, first, count, ninety, w, h); break;
    default: gatherAny(m_inMap.m_bytesPerPixel, rows, inBpr, r0, r1, out, stride, first, count, ninety, w, h); break;
  }
}

int Trotate90::mem_rotate_90_Gray(unsigned char* out, std::size_t stride, int first, int count) {
  if (!m_image) return kTransformBadArgument;
  if (m_angle == 180) {
    const std::size_t inBpr = static_cast<std::size_t>(m_inMap.m_bytesPerRow);
    for (int j = 0; j < count; ++j) {
      const int row = m_inMap.m_height - 1 - (first + j);
      reverseInto(out + stride * static_cast<std::size_t>(j), m_image->data() + inBpr * static_cast<std::size_t>(row),
                  m_inMap.m_width, m_inMap.m_bytesPerPixel);
    }
    return 0;
  }
  gatherRows(m_image->data(), 0, m_inMap.m_height, out, stride, first, count);
  return 0;
}

int Trotate90::mem_rotate_90_Color(unsigned char* out, std::size_t stride, int first, int count) {
  // Every sample of a pixel moves with it; the walk is the grey one.
  return mem_rotate_90_Gray(out, stride, first, count);
}

int Trotate90::tiledGather(unsigned char* out, std::size_t stride, int first, int count) {
  const int height = m_inMap.m_height;
  const int tileRows = rowsWithin(m_tileBytes, m_inMap.m_bytesPerRow, height);
  Tbuffer tile(&m_inMap);
  if (!tile.resize(tileRows)) return LogErrorLoc(kTransformNoMemory, "", kModule, __LINE__);
  // Each pass reads the spool from its first line.
  m_spool.Close();
  for (int r0 = 0; r0 < height; r0 += tileRows) {
    const int n = std::min(tileRows, height - r0);
    const int r = m_spool.ReadLines(tile.data(), static_cast<unsigned long>(n));
    if (r != 0) return LogErrorLoc(r, "", kModule, __LINE__);
    gatherRows(tile.data(), r0, r0 + n, out, stride, first, count);
  }
  return 0;
}

int Trotate90::tiled_rotate_90_Gray(unsigned char* out, std::size_t stride, int first, int count) {
  return tiledGather(out, stride, first, count);
}

int Trotate90::tiled_rotate_90_Color(unsigned char* out, std::size_t stride, int first, int count) {
  return tiledGather(out, stride, first, count);
}

int Trotate90::serveFromBlock(Tbuffer* out, int count) {
  if (!m_outBlock) m_outBlock = new Tbuffer(&m_outMap);
  const std::size_t outBpr = static_cast<std::size_t>(m_outMap.m_bytesPerRow);
  const std::size_t stride = strideOf(out, m_outMap.m_bytesPerRow);
  const bool gray = m_inMap.m_samplesPerPixel == 1;
  int done = 0;
  while (done < count) {
    if (m_blockDelivered >= m_blockSize) {
      int size = rowsWithin(m_image ? kMemoryBlockBytes : m_blockBytes, m_outMap.m_bytesPerRow, m_outHeight);
      size = std::min(size, m_outHeight - m_rotatedLines);
      if (size <= 0) break;
      // A block that cannot be had is halved: the spool exists because
      // memory is short, and the image is never refused for its size.
      while (m_outBlock->lines() < size && !m_outBlock->resize(size)) {
        if (size == 1) return LogErrorLoc(kTransformNoMemory, "", kModule, __LINE__);
        size = (size + 1) / 2;
      }
      const std::size_t blockStride = strideOf(m_outBlock, m_outMap.m_bytesPerRow);
      int r = 0;
      if (m_image)
        r = gray ? mem_rotate_90_Gray(m_outBlock->data(), blockStride, m_rotatedLines, size)
                 : mem_rotate_90_Color(m_outBlock->data(), blockStride, m_rotatedLines, size);
      else
        r = gray ? tiled_rotate_90_Gray(m_outBlock->data(), blockStride, m_rotatedLines, size)
                 : tiled_rotate_90_Color(m_outBlock->data(), blockStride, m_rotatedLines, size);
      if (r != 0) return r;
      m_blockFirst = m_rotatedLines;
      m_blockSize = size;
      m_blockDelivered = 0;
      m_rotatedLines += size;
    }
    const int n = std::min(count - done, m_blockSize - m_blockDelivered);
    const std::size_t blockStride = strideOf(m_outBlock, m_outMap.m_bytesPerRow);
    for (int j = 0; j < n; ++j)
      std::memcpy(out->data() + stride * static_cast<std::size_t>(done + j),
                  m_outBlock->data() + blockStride * static_cast<std::size_t>(m_blockDelivered + j), outBpr);
    done += n;
    m_blockDelivered += n;
  }
  return 0;
}

int Trotate90::rotate_90_Color(Tbuffer* out, int count) { return serveFromBlock(out, count); }

// Grey lines go through the output block as colour lines do: rotating each
// pull's lines straight from the spool would read the whole spool once per
// pull, which grows with the square of the image size.
int Trotate90::rotate_90_Gray(Tbuffer* out, int count) { return serveFromBlock(out, count); }
