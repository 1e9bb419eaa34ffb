/*
 * Builds a shadow-lightening mask in one pipe run and adds it to the lines of later runs. postInit
 * chooses between bypass, gathering and applying, and sizes the planes; postGetImage then either
 * collects lightness rows or changes the samples in place; postTerm turns the gathered rows into
 * the mask and writes it to the record's store. m_linesProcessed ties each batch to its row in the
 * planes and, while applying, to the mask lines read so far, so lines must arrive in order from
 * the top.
 */
#include "VarnixExpress/retinex/Tretinex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/store/FileBacker.h"
#include "VarnixExpress/store/TImageRecDest.h"

namespace {

constexpr char kModule[] = "Tretinex";

struct LogTables {
  std::uint16_t loga[65536];
  std::uint16_t antiloga[65536];
  LogTables() {
    // With this k, about 5909.2, a doubling of the sample adds about 4096 to its logarithm:
    // loga[2] is 4096. The clamps of the iteration and the mask values are in these units.
    const double k = 65535.0 / std::log(65535.0);
    // Zero has no logarithm and shares the entry of 1; on the way back, antiloga[0] is 1.
    loga[0] = 0;
    for (int x = 1; x < 65536; ++x) {
      const double v = std::floor(k * std::log(static_cast<double>(x)) + 0.5);
      loga[x] = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
    }
    for (int y = 0; y < 65536; ++y) {
      const double v = std::floor(std::exp(static_cast<double>(y) / k) + 0.5);
      antiloga[y] = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
    }
  }
};

// Filled once, by the first stage that needs them.
const LogTables& Tables() {
  static const LogTables tables;
  return tables;
}

bool storeUsable(const TbufferBacked* store) { return store && (store->folderSet() || store->fileExists()); }

void releasePlane(Tbuffer* plane) {
  if (plane) plane->resize(0);
}

}  // namespace

const std::uint16_t* Tretinex::loga16() { return Tables().loga; }
const std::uint16_t* Tretinex::antiloga16() { return Tables().antiloga; }

Tretinex::Tretinex(cCollaborationDictionary* dict, int imageIndex)
    : TransformSW(dict),
      m_linesProcessed(0),
      m_on(0),
      m_task(IM_TASK_RENDER),
      m_strength(0.0),
      m_maskStore(nullptr),
      m_R(nullptr),
      m_N(nullptr),
      m_P(nullptr),
      m_M(nullptr),
      m_imageIndex(imageIndex) {
  WhoAmI("Tretinex");
  m_retinexMap = m_inMap;
  m_retinexMap.m_format = static_cast<IMAGE_FORMAT>(2);
  m_retinexMap.type(static_cast<IMAGE_TYPE>(18));
  m_R = new Tbuffer(&m_retinexMap);
  m_N = new Tbuffer(&m_retinexMap);
  m_P = new Tbuffer(&m_retinexMap);
  m_M = new Tbuffer(&m_retinexMap);
  // Building the tables here keeps that cost out of the first batch of lines.
  Tables();
}

Tretinex::~Tretinex() {
  // The store belongs to the image record, so it is closed but not deleted; the four planes are
  // this object's own.
  if (m_maskStore) m_maskStore->Close();
  delete m_R;
  delete m_N;
  delete m_P;
  delete m_M;
}

int Tretinex::setDefaults(IM_PIPELINE_TASK task) {
  m_task = task;
  if (task == IM_TASK_CONVERT) {
    m_on = 0;
    return 0;
  }
  m_on = CoGetValue(CM_RETINEX_ENABLE, m_imageIndex) != 0 ? 1 : 0;
  m_strength = CoGetDouble(CM_RETINEX, m_imageIndex);
  return 0;
}

TImageRecDest* Tretinex::destination() {
  return TImageRecDest::fromBus(
      CoGetBufferValue(CM_IMAGE_BUFFER, IM_BUFFER_RETINEX, m_retinexMap.m_resLevel, m_imageIndex));
}

void Tretinex::freePlanes() {
  releasePlane(m_R);
  releasePlane(m_N);
  releasePlane(m_P);
  releasePlane(m_M);
}

void Tretinex::flush() {
  m_linesProcessed = 0;
  if (m_maskStore) m_maskStore->Flush();
  freePlanes();
}

int Tretinex::postInit() {
  m_maskStore = nullptr;
  freePlanes();
  const int type = static_cast<int>(m_inMap.m_type);
  // Lines of one or three 16-bit samples only: the per-pixel loops know no
  // other layout.
  const bool samplesOk = (m_inMap.m_samplesPerPixel == 1 || m_inMap.m_samplesPerPixel == 3) &&
                         m_inMap.m_bytesPerSample == 2;
  // Whatever fails this test passes through untouched: bypass is reported as success, so the rest
  // of the pipe still runs.
  bool filter = m_on && m_task != IM_TASK_CONVERT && static_cast<int>(m_inMap.m_format) == 2 && type != 22 &&
                type != 24 && samplesOk && m_inMap.m_resLevel != Temp && m_inMap.m_width > 0 && m_inMap.m_height > 0;
  // A render without a finished mask is bypassed from the start. The other applying tasks stay
  // active and are caught in postGetImage, which logs the missing mask.
  if (filter && m_task == IM_TASK_RENDER &&
      CoGetBufferValue(CM_BUFFER_COMPLETE, IM_BUFFER_RETINEX, m_inMap.m_resLevel, m_imageIndex) == 0)
    filter = false;
  m_linesProcessed = 0;
  m_outMap = m_inMap;
  m_bypass = filter ? 0 : 1;
  if (!filter) return 0;

  m_retinexMap = m_inMap;
  m_retinexMap.type(static_cast<IMAGE_TYPE>(18));
  TImageRecDest* dest = destination();
  if (!dest) return LogErrorLoc(2, "no retinex buffer", kModule, __LINE__);
  m_maskStore = dest->Cache();
  if (!storeUsable(m_maskStore)) {
    m_maskStore = nullptr;
    return LogErrorLoc(2, "retinex buffer not open", kModule, __LINE__);
  }
  m_maskStore->setMap(m_retinexMap, ML_PHOTO_MODE);
  // An applying pass reads the mask from its first line, whatever an
  // earlier reader left open.
  if (!building() && m_maskStore->isOpen() && !m_maskStore->isWriting()) m_maskStore->Close();
  const int H = m_retinexMap.m_height;
  // Both kinds of run need the mask plane, but only a gathering run needs lightness. The two
  // estimate planes wait until postTerm, so they take no memory while lines are still flowing.
  if (!m_M->resize(H)) return LogErrorLoc(2, "mask plane", kModule, __LINE__);
  if (building() && !m_R->resize(H)) return LogErrorLoc(2, "lightness plane", kModule, __LINE__);
  return 0;
}

// The lightness of a pixel is the logarithm of its largest channel: samples 100, 200 and 50 give
// loga[200]. The delivered lines themselves are not changed, and rows beyond the plane are
// dropped.
void Tretinex::formInputImage(int lines, Tbuffer* buffer) {
  const std::uint16_t* loga = loga16();
  const int W = m_retinexMap.m_width;
  const int spp = m_inMap.m_samplesPerPixel;
  for (int i = 0; i < lines; ++i) {
    const int row = m_linesProcessed + i;
    if (row < 0 || row >= m_R->lines()) break;
    std::uint16_t* r = m_R->buf16(0, row);
    const auto* in = reinterpret_cast<const std::uint16_t*>(buffer->data() + static_cast<std::size_t>(i) *
                                                                                 buffer->bytesPerRow());
    if (spp == 3) {
      for (int x = 0; x < W; ++x, in += 3) r[x] = loga[std::max({in[0], in[1], in[2]})];
    } else {
      for (int x = 0; x < W; ++x) r[x] = loga[in[x]];
    }
  }
}

int Tretinex::applyMask(int lines, Tbuffer* buffer) {
  if (!storeUsable(m_maskStore)) return LogErrorLoc(2, "retinex buffer not open", kModule, __LINE__);
  if (lines <= 0) return 0;
  if (m_linesProcessed + lines > m_M->lines()) return LogErrorLoc(2, "mask plane", kModule, __LINE__);
  std::uint16_t* mask = m_M->buf16(0, m_linesProcessed);
  const int r = m_maskStore->ReadLines(mask, static_cast<unsigned long>(lines));
  if (r != 0) {
    // The count moves on here because postGetImage returns on an error before its own addition.
    m_linesProcessed += lines;
    return LogErrorLoc(r, "retinex mask read", kModule, __LINE__);
  }
  const std::uint16_t* loga = loga16();
  const std::uint16_t* antiloga = antiloga16();
  const int W = m_retinexMap.m_width;
  const int spp = m_inMap.m_samplesPerPixel;
  // The bound keeps the product with a 16-bit mask value far inside the range of long long,
  // whatever strength the bus delivers.
  const double strength = std::clamp(m_strength, -65536.0, 65536.0);
  for (int i = 0; i < lines; ++i) {
    const std::uint16_t* m = m_M->buf16(0, m_linesProcessed + i);
    auto* px = reinterpret_cast<std::uint16_t*>(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow());
    for (int x = 0; x < W; ++x) {
      // One gain serves all channels of a pixel, so their ratios hold until a channel hits the
      // clamp. Adding in the logarithmic domain multiplies: a mask value of 4096 at strength 1
      // turns a sample of 1000 into about 2000.
      const long long g = static_cast<long long>(m[x] * strength + 0.5);
      for (int c = 0; c < spp; ++c, ++px) {
        const long long idx = std::clamp<long long>(loga[*px] + g, 0, 65535);
        *px = antiloga[idx];
      }
    }
  }
  return 0;
}

int Tretinex::postGetImage(int* lines, Tbuffer* buffer) {
  // The base goes first and may change the line count, which is then cut to the rows still left in
  // the image so that no plane is overrun.
  int r = TransformSW::postGetImage(lines, buffer);
  if (r != 0 || m_bypass) return r;
  *lines = std::max(0, std::min(*lines, m_outMap.m_height - m_linesProcessed));
  if (!buffer->data()) return LogErrorLoc(2, "no line memory", kModule, __LINE__);
  const int count = *lines;
  if (building()) {
    formInputImage(count, buffer);
  } else if (CoGetBufferValue(CM_BUFFER_COMPLETE, IM_BUFFER_RETINEX, m_inMap.m_resLevel, m_imageIndex) == 0) {
    WriteLogFmt("Pipelines", 0, "TRetinex - Ignoring error: no kRetinexBuffer for id=%d res=%d pipe=%d", m_imageIndex,
                static_cast<int>(m_inMap.m_resLevel), static_cast<int>(m_task));
  } else {
    r = applyMask(count, buffer);
    if (r != 0) return r;
  }
  m_linesProcessed += count;
  return 0;
}

void Tretinex::formWhiteImage(Tbuffer* plane, int height) {
  const int W = plane->bytesPerRow() / 2;
  for (int y = 0; y < height && y < plane->lines(); ++y) std::fill_n(plane->buf16(0, y), W, kWhiteStart);
}

// One pass compares each pixel with the one at distance (dx, dy). The neighbour's estimate plus
// the logarithmic ratio, capped at white, is averaged with the pixel's own estimate. The ranges
// leave out pixels whose neighbour lies outside: with width 10 and dx 3, x runs from 0 to 6. Those
// pixels keep what N already holds, so N must equal P on entry.
void Tretinex::calculateRetinexPass(int width, int height, int dx, int dy) {
  const int x0 = std::max(0, -dx), x1 = std::min(width, width - dx);
  const int y0 = std::max(0, -dy), y1 = std::min(height, height - dy);
  for (int y = y0; y < y1; ++y) {
    const std::uint16_t* R = m_R->buf16(0, y);
    const std::uint16_t* Rp = m_R->buf16(0, y + dy) + dx;
    const std::uint16_t* P = m_P->buf16(0, y);
    const std::uint16_t* Pp = m_P->buf16(0, y + dy) + dx;
    std::uint16_t* N = m_N->buf16(0, y);
    for (int x = x0; x < x1; ++x) {
      // The limit of 8192 is a ratio of about four. With both estimates at 63695 and lightness
      // 30000 against 20000, r is cut to 8192, v to 65535, and N becomes 64615.
      const int r = std::clamp(static_cast<int>(R[x]) - static_cast<int>(Rp[x]), -8192, 8192);
      const int v = std::clamp(static_cast<int>(Pp[x]) + r, 0, 65535);
      N[x] = static_cast<std::uint16_t>((v + P[x] + 1) >> 1);
    }
  }
}

// Passes read P and write N, so the result does not depend on the pixel order. Copying back
// afterwards makes the two equal again for the next pass.
void Tretinex::copyRetinexImage(int height) {
  const std::size_t bytes = static_cast<std::size_t>(m_P->bytesPerRow());
  for (int y = 0; y < height; ++y) std::memcpy(m_P->buf16(0, y), m_N->buf16(0, y), bytes);
}

void Tretinex::iterateRetinex(int width, int height) {
  static constexpr int kSteps[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  // Distances halve from half the width down to 1, with two rounds of four directions each. A
  // width of 1000 gives 500, 250, 125, 62, 31, 15, 7, 3 and 1, thus 72 passes. The width sets the
  // vertical distances too; one that reaches the height finds no rows and changes nothing.
  for (int d = width / 2; d > 0; d /= 2) {
    for (const auto& s : kSteps) {
      calculateRetinexPass(width, height, s[0] * d, s[1] * d);
      copyRetinexImage(height);
    }
  }
}

void Tretinex::calculateRetinexMask(int width, int height) {
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* P = m_P->buf16(0, y);
    const std::uint16_t* R = m_R->buf16(0, y);
    std::uint16_t* M = m_M->buf16(0, y);
    // The subtraction is done in int and held at zero, so a pixel brighter than its estimate gets
    // no correction instead of wrapping to a huge one.
    for (int x = 0; x < width; ++x) M[x] = static_cast<std::uint16_t>(std::max(0, static_cast<int>(P[x]) - R[x]));
  }
}

int Tretinex::postTerm() {
  int result = 0;
  if (!m_bypass && building()) {
    TImageRecDest* dest = destination();
    if (!dest) {
      result = LogErrorLoc(2, "no retinex buffer", kModule, __LINE__);
    } else {
      dest->CacheComplete();
      // The store is fetched again after the completion call, and the size is then taken from its
      // own map, since that is what the mask is written against.
      m_maskStore = dest->Cache();
      const TransformMap& sm = m_maskStore->map();
      m_retinexMap.m_format = static_cast<IMAGE_FORMAT>(2);
      m_retinexMap.type(static_cast<IMAGE_TYPE>(18));
      m_retinexMap.m_resLevel = sm.m_resLevel;
      m_retinexMap.width(sm.m_width);
      m_retinexMap.height(sm.m_height);
      m_retinexMap.m_xRes = sm.m_xRes;
      m_retinexMap.m_yRes = sm.m_yRes;
      const int W = m_retinexMap.m_width;
      const int H = m_retinexMap.m_height;
      // The lightness plane was gathered on the map postInit gave the store;
      // a store of another size would be iterated outside it.
      if (W <= 0 || H <= 0 || m_R->lines() < H || m_R->bytesPerRow() != m_retinexMap.m_bytesPerRow) {
        result = LogErrorLoc(22, "retinex buffer does not match the image", kModule, __LINE__);
      } else if (!m_M->resize(H) || !m_N->resize(H) || !m_P->resize(H)) {
        result = LogErrorLoc(2, "retinex planes", kModule, __LINE__);
      } else {
        // Both planes need the start value: N supplies it for border pixels that the first pass
        // skips.
        formWhiteImage(m_N, H);
        formWhiteImage(m_P, H);
        iterateRetinex(W, H);
        // The new estimate is no longer needed and is released before the mask is formed and
        // written.
        m_N->resize(0);
        calculateRetinexMask(W, H);
        result = m_maskStore->WriteLines(m_M->data(), static_cast<unsigned long>(H));
        // Closing through the record lets it take the mask as its buffer.
        const int closed = dest->CacheComplete();
        if (result == 0) result = closed;
        if (result != 0) LogErrorLoc(result, "retinex mask write", kModule, __LINE__);
      }
    }
  } else if (m_maskStore) {
    m_maskStore->Close();
  }
  // Every path comes through here, failed ones included, so the next run starts without planes,
  // store or line count. The base is ended too, but an error from the mask work outranks its
  // result.
  freePlanes();
  m_maskStore = nullptr;
  m_linesProcessed = 0;
  const int base = TransformSW::postTerm();
  return result != 0 ? result : base;
}
