/*
 * Serves an image's lines either straight from the input or from a complete copy collected first.
 * The first getImage() that asks for lines makes the choice by asking the later stages; when one
 * needs the whole image, collect() pulls the input through the caller's buffer into memory or the
 * spool file, and this and later calls read from that store. After collecting, a non-null m_tiff
 * means the file holds the lines, otherwise m_memory does. m_linesServed and m_collected carry the
 * position between calls; postInit() resets them for a run and term() releases the store.
 */
#include "VarnixExpress/store/TimageSpool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/FileRemoval.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/tiff/TIFFFile.h"

namespace {

constexpr char kModule[] = "TimageSpool.cpp";

// The distance between two lines of a buffer: a buffer over the caller's
// memory records no row length of its own, its rows follow the map.
int strideOf(const Tbuffer* buffer, const TransformMap& map) {
  return buffer->bytesPerRow() > 0 ? buffer->bytesPerRow() : map.m_bytesPerRow;
}
constexpr int kSpoolCloseFailed = 18;
constexpr int kSpoolFileError = 21;

// Shared by all spools and read when a collection starts, so a change does not disturb a spool
// that is already serving lines.
std::atomic<std::int64_t> g_memoryLimit{TimageSpool::kMemoryLimit};

}  // namespace

TimageSpool::TimageSpool(cCollaborationDictionary* dict, int imageNumber)
    : TransformSW(dict),
      m_linesServed(0),
      m_tiff(nullptr),
      m_memory(nullptr),
      m_imageNumber(imageNumber),
      m_autoSharpen(0),
      m_status(0) {
  m_memory = new Tbuffer(&m_inMap);
  const CoValue folder = CoGetValue(CM_TEMP_DIRECTORY);
  const wchar_t* dir = folder ? reinterpret_cast<CStringW*>(folder)->GetString() : nullptr;
  wchar_t name[MAX_PATH] = {};
  // No folder, or an empty one (the root folder), gives no spool file.
  if (dir && *dir && GetTempFileNameW(dir, L"zqp", 0, name) != 0) m_fileName = name;
  WhoAmI("TImageSpool");
}

TimageSpool::~TimageSpool() {
  delete m_tiff;  // a spool TIFF never closed is discarded
  m_tiff = nullptr;
  // The name was reserved by creating the file, so it is removed even when no run spooled to it.
  if (!m_fileName.empty()) vxio::RemoveFile(m_fileName.narrow());
  delete m_memory;
}

void TimageSpool::setMemoryLimit(std::int64_t pixels) { g_memoryLimit = pixels > 0 ? pixels : kMemoryLimit; }

std::int64_t TimageSpool::memoryLimit() { return g_memoryLimit.load(); }

// Compares the pixels with the limit divided by the samples. With three samples the default
// 41943040 allows 13981013 pixels, so 4000 x 3000 stays in memory and 5000 x 3000 goes to the
// file.
bool TimageSpool::spoolsToFile(const TransformMap& map) {
  const std::int64_t spp = map.m_samplesPerPixel > 0 ? map.m_samplesPerPixel : 1;
  return static_cast<std::int64_t>(map.m_width) * map.m_height > g_memoryLimit.load() / spp;
}

int TimageSpool::setDefaults(IM_PIPELINE_TASK) {
  m_autoSharpen = static_cast<std::uint8_t>(CoGetValue(CM_AUTOSHARP_ENABLE, m_imageNumber) != 0);
  return 0;
}

// Setting m_linesServed to zero is also what makes the next getImage() choose its mode and collect
// again.
int TimageSpool::postInit() {
  m_status = 0;
  m_linesServed = 0;
  m_collected = 0;
  m_passing = false;
  return 0;
}

bool TimageSpool::laterStageNeedsWholeImage() const {
  for (const Transform* t = m_output; t; t = t->output())
    if (t->needsWholeImage()) return true;
  return false;
}

void TimageSpool::dropSpoolFile() {
  if (m_tiff) {
    delete m_tiff;
    m_tiff = nullptr;
  }
  if (!m_fileName.empty()) vxio::RemoveFile(m_fileName.narrow());
}

// Each collection starts with the old file removed and reuses its name. m_tiff is set only once
// the header is written, so on failure it stays null and the new TIFFFile is deleted here.
int TimageSpool::openSpoolFile() {
  m_memory->resize(0);
  dropSpoolFile();
  if (m_fileName.empty()) return LogErrorLoc(kTransformNoMemory, "no spool file name", kModule, __LINE__);
  const std::string path = m_fileName.narrow();
  auto* tiff = new (std::nothrow) TIFFFile(path.c_str(), kTiffBigEndian);
  cTiffLibrary* t = tiff ? tiff->library() : nullptr;
  if (!t || !t->isOpen()) {
    delete tiff;
    return LogErrorLoc(kTransformNoMemory, "no spool file", kModule, __LINE__);
  }
  const int samples = std::clamp(m_inMap.m_samplesPerPixel, 1, static_cast<int>(cTiffLibrary::kMaxSamples));
  // 16-bit lines are spooled as 16-bit samples; lines of fewer bits keep
  // their own depth, so no band is read beyond its end.
  const int bits = m_inMap.m_bitsPerSample > 8 ? 16 : std::max(m_inMap.m_bitsPerSample, 1);
  t->ImageWidth = static_cast<DWORD>(m_inMap.m_width);
  t->ImageLength = static_cast<DWORD>(m_inMap.m_height);
  t->SamplesPerPixel = static_cast<SHORT>(samples);
  for (int i = 0; i < samples; ++i) t->BitsPerSample[i] = static_cast<SHORT>(bits);
  t->RowsPerStrip = m_inMap.m_height;
  t->Compression = 1;
  t->PlanarConfiguration = 1;
  t->XResolution[0] = static_cast<DWORD>(m_inMap.m_xRes > 0 ? m_inMap.m_xRes : 0);
  t->XResolution[1] = 1;
  t->YResolution[0] = static_cast<DWORD>(m_inMap.m_yRes > 0 ? m_inMap.m_yRes : 0);
  t->YResolution[1] = 1;
  t->PhotometricInterpretation = samples == 3 ? 2 : 1;
  if (t->PutSubfile() != kTiffOK) {
    delete tiff;
    return LogErrorLoc(kTransformNoMemory, "spool file header", kModule, __LINE__);
  }
  m_tiff = tiff;
  return 0;
}

bool TimageSpool::writeRows(unsigned char* rows, int first, int count, int stride) {
  const int bpl = m_tiff->library()->bytesPerLine();
  // Rows packed exactly as in the file go in one call. Wider rows go singly, so that their padding
  // stays out of the file; narrower ones are refused because a file line would reach past the row.
  if (stride == bpl) return m_tiff->writeLines(rows, first, count);
  if (stride < bpl) return false;
  for (int i = 0; i < count; ++i)
    if (!m_tiff->writeLines(rows + static_cast<std::size_t>(i) * stride, first + i, 1)) return false;
  return true;
}

// The counterpart of writeRows(): a row shorter than a file line is refused, since reading into it
// would run on into the next row.
bool TimageSpool::readRows(unsigned char* rows, int first, int count, int stride) {
  const int bpl = m_tiff->library()->bytesPerLine();
  if (stride == bpl) return m_tiff->readLines(rows, first, count);
  if (stride < bpl) return false;
  for (int i = 0; i < count; ++i)
    if (!m_tiff->readLines(rows + static_cast<std::size_t>(i) * stride, first + i, 1)) return false;
  return true;
}

// Each band passes through the caller's buffer on its way to the store, so getImage() has to fill
// that buffer again afterwards. With a height of 100 and a count of 32, an input that delivers in
// full is asked for 32, 32, 32 and 4 lines.
int TimageSpool::collect(int count, Tbuffer* buffer) {
  const bool toFile = spoolsToFile(m_outMap);
  if (toFile) {
    const int r = openSpoolFile();
    if (r != 0) return r;
  } else {
    dropSpoolFile();
    if (!m_memory->resize(m_inMap.m_height))
      return LogErrorLoc(kTransformNoMemory, "no memory for the spool", kModule, __LINE__);
  }
  const int height = m_inMap.m_height;
  m_collected = 0;
  int request = std::min(count, height);
  while (m_collected < height && m_collected < m_outMap.m_height && request > 0) {
    int n = request;
    const int r = Transform::getImage(&n, buffer);
    if (r != 0) return LogErrorLoc(r, "spool input", kModule, __LINE__);
    // An input that ends early ends the collection: only the lines it gave
    // are served.
    if (n <= 0) break;
    // Cuts a line count the input reports too high, so that neither the store nor the buffer is
    // overrun.
    n = std::min({n, height - m_collected, buffer->lines()});
    const int stride = strideOf(buffer, m_inMap);
    if (m_tiff) {
      if (!writeRows(buffer->data(), m_collected, n, stride))
        return LogErrorLoc(kSpoolFileError, "spool write", kModule, __LINE__);
    } else {
      const std::size_t row = static_cast<std::size_t>(std::min(stride, m_memory->bytesPerRow()));
      for (int i = 0; i < n; ++i)
        std::memcpy(m_memory->data() + static_cast<std::size_t>(m_collected + i) * m_memory->bytesPerRow(),
                    buffer->data() + static_cast<std::size_t>(i) * stride, row);
    }
    m_collected += n;
    request = std::min(count, height - m_collected);
  }
  if (m_tiff && m_collected > 0 && m_collected < height) {
    // The file records the lines it holds, so that they can be read back.
    cTiffLibrary* t = m_tiff->library();
    // An input that stops after 60 of 100 lines leaves a file of height 60 with one strip of 60
    // rows.
    t->ImageLength = static_cast<DWORD>(m_collected);
    t->RowsPerStrip = m_collected;
    if (!m_tiff->updateHeight()) return LogErrorLoc(kSpoolFileError, "spool height", kModule, __LINE__);
  }
  return 0;
}

int TimageSpool::getImage(int* lines, Tbuffer* buffer) {
  if (m_hardware) return Transform::getImage(lines, buffer);
  if (!lines || *lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  int count = std::max(0, std::min(*lines, m_inMap.m_height - m_linesServed));
  if (count > 0 && (!buffer || !buffer->data())) {
    *lines = 0;
    return LogErrorLoc(kTransformBadArgument, "spool without a buffer", kModule, __LINE__);
  }
  if (buffer) count = std::min(count, buffer->lines());
  // Settled with the first lines and then kept: lines already passed on are in no store and could
  // not be collected later.
  if (m_linesServed == 0 && count > 0) m_passing = !laterStageNeedsWholeImage();
  if (m_passing) {
    // Straight on: the input fills the caller's buffer, never beyond the
    // image's height.
    int n = count;
    const int r = count > 0 ? Transform::getImage(&n, buffer) : 0;
    if (r != 0) {
      *lines = 0;
      return LogErrorLoc(r, "spool input", kModule, __LINE__);
    }
    n = std::clamp(n, 0, count);
    m_collected += n;
    m_linesServed += n;
    *lines = n;
    return 0;
  }
  if (m_linesServed == 0 && count > 0) {
    // Collection runs inside this one call, which returns only when the input has ended, the
    // height is reached or a step has failed.
    const int r = collect(count, buffer);
    if (r != 0) {
      *lines = 0;
      return r;
    }
  }
  // Never beyond what the input delivered.
  count = std::max(0, std::min(count, m_collected - m_linesServed));
  *lines = count;
  if (count == 0) return 0;
  const int stride = strideOf(buffer, m_inMap);
  if (m_tiff) {
    if (!readRows(buffer->data(), m_linesServed, count, stride)) {
      *lines = 0;
      return LogErrorLoc(kSpoolFileError, "spool read", kModule, __LINE__);
    }
  } else {
    const std::size_t row = static_cast<std::size_t>(std::min(stride, m_memory->bytesPerRow()));
    for (int i = 0; i < count; ++i)
      std::memcpy(buffer->data() + static_cast<std::size_t>(i) * stride,
                  m_memory->data() + static_cast<std::size_t>(m_linesServed + i) * m_memory->bytesPerRow(), row);
  }
  m_linesServed += count;
  return 0;
}

// Releases the store but keeps the file name, so a further run can use it again. A failed close
// takes precedence over the base class's result, yet Transform::term() is called either way. In
// hardware mode getImage() stores nothing, so the base class alone has work to do.
int TimageSpool::term() {
  int result = 0;
  if (!m_hardware) {
    if (m_tiff) {
      if (m_tiff->closeFile() != 0) result = LogErrorLoc(kSpoolCloseFailed, "spool close", kModule, __LINE__);
      delete m_tiff;
      m_tiff = nullptr;
    }
    if (!m_fileName.empty()) vxio::RemoveFile(m_fileName.narrow());
    m_memory->resize(0);
    if (result == 0 && m_status != 0) result = m_status;
  }
  const int r = Transform::term();
  return result != 0 ? result : r;
}
