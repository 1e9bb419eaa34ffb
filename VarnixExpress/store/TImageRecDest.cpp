/*
 * Stores the lines a pipe delivers in a file-backed cache and replays them as the head of another
 * pipe. postInit marks the cache invalid and gives it the map, postGetImage appends the blocks,
 * and postTerm closes the cache and decides whether it is valid; lines written by others are
 * accepted through CacheComplete instead. Only a valid cache lets MakeSource create a source. That
 * source works on the destination's own cache object, so both share its state, and its init starts
 * the count of served lines again.
 */
#include "VarnixExpress/store/TImageRecDest.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModuleDest[] = "TImageRecDest";
constexpr char kModuleSource[] = "TfullImageSource";

}  // namespace

// ---------------------------------------------------------------------------
// TImageRecDest

TImageRecDest::TImageRecDest(cCollaborationDictionary* dict, int imageNumber, IM_RESLEVEL level)
    : Tdest(dict),
      m_dict(dict),
      m_linesReceived(0),
      m_counter2(0),
      m_imageNumber(imageNumber),
      m_cacheInvalid(1),
      m_mirrored(0),
      m_orientation(0),
      m_rotation(0.0),
      m_inputXRes(0),
      m_resLevel(level),
      m_capturedS3L(0),
      m_capturedHwDust(0),
      m_caching(1) {
  WhoAmI("TImageRecDest");
  const CoValue folder = CoGetValue(CM_TEMP_DIRECTORY);
  if (folder != 0) m_cache.SetupFile(reinterpret_cast<CStringW*>(folder));
}

TImageRecDest::~TImageRecDest() = default;

IMAGE_FORMAT TImageRecDest::wantsFormat() { return static_cast<IMAGE_FORMAT>(2); }

int TImageRecDest::postInit() {
  m_linesReceived = 0;
  m_counter2 = 0;
  m_writeFailed = false;
  m_inputXRes = m_inMap.m_xRes;
  // The level has to be in the map before setMap passes the map to the cache.
  m_inMap.m_resLevel = m_resLevel;
  const bool document = CoGetValue(CM_PIPELINE_MODE) == 1;
  m_cache.setMap(m_inMap, document ? ML_DOCUMENT_MODE : ML_PHOTO_MODE);
  // The cache is being written anew: it holds no image until the end.
  m_cacheInvalid = 1;
  return 0;
}

int TImageRecDest::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines || *lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModuleDest, __LINE__);
  const int count = *lines;
  if (count == 0) return 0;
  // A block without data writes nothing, yet its lines still add to m_linesReceived and so to the
  // height postTerm sets. The product is formed in 64 bits so that large blocks cannot overflow
  // it.
  if (buffer && buffer->data() && static_cast<std::int64_t>(count) * buffer->bytesPerRow() != 0) {
    const int cacheRow = m_cache.map().m_bytesPerRow;
    // The cache takes full rows of its own length, so shorter ones would make it read past their
    // end. With a cache row of 6000 bytes, buffer rows of 6016 are accepted and written singly,
    // while rows of 5990 are refused.
    if (buffer->lines() < count || buffer->bytesPerRow() < cacheRow) {
      m_writeFailed = true;
      return LogErrorLoc(kTransformBadArgument, "TImageRecDest block does not hold the lines", kModuleDest,
                         __LINE__);
    }
    // Blocks of up to 100 lines go unmeasured, so small deliveries add no log entries.
    const bool timed = count > 100;
    const int slot = timed ? MarkBeginTask("FileAccess", "WriteCache") : -1;
    int r = 0;
    // Equal row lengths mean the block already lies in memory as the cache expects it, so one call
    // writes it whole.
    if (buffer->bytesPerRow() == cacheRow) {
      r = m_cache.WriteLines(buffer->data(), static_cast<unsigned long>(count));
    } else {
      // Rows further apart than the cache's: one at a time.
      for (int i = 0; i < count && r == 0; ++i)
        r = m_cache.WriteLines(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow(), 1);
    }
    if (timed) {
      LogEndTask(slot, "FileAccess", "WriteCache");
      const std::int64_t bytes = static_cast<std::int64_t>(count) * cacheRow;
      WriteLogFmt("FileAccess", 3, "     WriteCache Size = %d", static_cast<int>(bytes / 1000000));
    }
    if (r != 0) {
      // The flag lasts until the next postInit, so a Close that succeeds later cannot turn an
      // incomplete cache into a valid one.
      m_writeFailed = true;
      return LogErrorLoc(r, "TImageRecDest cache write failed", kModuleDest, __LINE__);
    }
  }
  m_linesReceived += count;
  return 0;
}

int TImageRecDest::postTerm() {
  // The lines that really arrived replace the height announced at the start. This precedes the
  // copy, so both maps agree and a source made from them does not ask for lines that never came.
  m_inMap.height(m_linesReceived);
  m_outMap = m_inMap;
  const int r = m_cache.Close();
  m_cache.Flush();
  // Only an image that reached the disk whole is a valid cache.
  m_cacheInvalid = (r != 0 || m_writeFailed || m_linesReceived < 1) ? 1 : 0;
  if (r != 0) return LogErrorLoc(r, "TImageRecDest cache close failed", kModuleDest, __LINE__);
  return 0;
}

int TImageRecDest::CacheComplete() {
  // Close first, so a cache written short takes its true height.
  const int r = m_cache.Close();
  m_inMap = m_cache.map();
  m_outMap = m_inMap;
  // The flag is only cleared here, not set: when closing fails or no line was written, the cache
  // keeps the validity it had before the call.
  if (r == 0 && m_inMap.m_height >= 1 && m_cache.linesWritten() >= 1) {
    m_cacheInvalid = 0;
    m_cache.Flush();
  }
  return r;
}

void TImageRecDest::ClearCache() {
  m_cache.Clear();
  // MakeSource returns null from here on, until a new run or CacheComplete makes the cache valid
  // again.
  m_cacheInvalid = 1;
}

void TImageRecDest::FlushCache() { m_cache.Flush(); }

TfullImageSource* TImageRecDest::MakeSource() {
  if (m_cacheInvalid) return nullptr;
  // The level may have been changed through its setter since postInit, so the map is brought up to
  // date before the source copies it. The result is also null when memory runs out.
  m_inMap.m_resLevel = m_resLevel;
  return new (std::nothrow) TfullImageSource(m_dict, m_imageNumber, &m_inMap, this);
}

void TImageRecDest::LogAttributes() {
  const std::string file = m_cache.shortFileName();
  WriteLogFmt("Attributes", 1, "  %s   W %4d    H  %4d    Filename %s", strResLevel(m_resLevel), m_inMap.m_width,
              m_inMap.m_height, file.c_str());
}

// ---------------------------------------------------------------------------
// TfullImageSource

TfullImageSource::TfullImageSource(cCollaborationDictionary* dict, int imageNumber, TransformMap* map,
                                   TImageRecDest* dest)
    : TransformSW(dict),
      m_imageNumber(imageNumber),
      m_linesServed(0),
      m_dest(dest),
      m_cache(dest ? dest->Cache() : nullptr),
      m_reserved(0) {
  WhoAmI("TfullImageSource");
  if (map) {
    m_inMap = *map;
    m_outMap = *map;
  }
  // A constructor has no result to return, so an empty map is only logged. With a height of 0
  // getImage then delivers no lines.
  if (!map || map->m_width == 0 || map->m_height == 0)
    LogErrorLoc(kTransformBadArgument, "TfullImageSource empty map", kModuleSource, __LINE__);
}

TfullImageSource::~TfullImageSource() = default;

int TfullImageSource::init() {
  m_linesServed = 0;
  m_outMap = m_inMap;
  WriteLogFmt("Pipelines", 3, "Init %c%-25s w %d   h %d   rx %d   ry %d", '*', m_name, m_outMap.m_width,
              m_outMap.m_height, m_outMap.m_xRes, m_outMap.m_yRes);
  // The constructor accepts a null destination, so its absence is reported here, before the cache
  // is used.
  if (!m_dest) return LogErrorLoc(kTransformBadArgument, "TfullImageSource without a cache", kModuleSource, __LINE__);
  // The lines go to the disk and the memory is free before the replay.
  m_cache = m_dest->Cache();
  m_cache->Flush();
  if (!m_cache->IsDiskSpace()) return LogErrorLoc(kStoreNoDiskSpace, "", kModuleSource, __LINE__);
  return 0;
}

int TfullImageSource::getImage(int* lines, Tbuffer* buffer) {
  if (!lines || *lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModuleSource, __LINE__);
  // The caller's wish is cut to what remains: with a height of 100 and 90 lines served, a request
  // for 32 becomes 10. Once all are served it becomes 0, which returns success and tells the
  // caller the image has ended.
  int count = std::min(*lines, m_inMap.m_height - m_linesServed);
  if (count < 0) count = 0;
  *lines = count;
  if (count == 0) return 0;
  if (!m_cache || !buffer || !buffer->data()) {
    *lines = 0;
    return LogErrorLoc(kTransformBadArgument, "TfullImageSource without cache or buffer", kModuleSource, __LINE__);
  }
  // The buffer may hold fewer lines than asked for; the rest stays for the next call, since
  // m_linesServed advances only by what was read.
  count = std::min(count, buffer->lines());
  const int cacheRow = m_cache->map().m_bytesPerRow;
  // Longer buffer rows are filled line by line below, but shorter ones would be overrun by a cache
  // row.
  if (buffer->bytesPerRow() < cacheRow) {
    *lines = 0;
    return LogErrorLoc(kTransformBadArgument, "TfullImageSource rows too short", kModuleSource, __LINE__);
  }
  int r = 0;
  int delivered = 0;
  if (buffer->bytesPerRow() == cacheRow) {
    r = m_cache->ReadLines(buffer->data(), static_cast<unsigned long>(count));
    // When a block read fails, the cache itself tells how many lines arrived before the error; the
    // loop below counts its single lines instead.
    delivered = r == 0 ? count : m_cache->lastLinesRead();
  } else {
    for (int i = 0; i < count && r == 0; ++i) {
      r = m_cache->ReadLines(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow(), 1);
      if (r == 0) ++delivered;
    }
  }
  // After a failed read only the lines actually read count as delivered.
  m_linesServed += delivered;
  *lines = delivered;
  if (r != 0) return LogErrorLoc(r, "TfullImageSource cache read failed", kModuleSource, __LINE__);
  return 0;
}

int TfullImageSource::term() {
  if (m_cache) m_cache->Close();
  // A source that ends without having served a line leaves m_profileCookie as it was.
  if (m_linesServed > 0) m_profileCookie = -1;
  return 0;
}

TransformMap* TfullImageSource::getOutputMap() { return &m_outMap; }

// These are looked up in the destination at each call, so a value changed there after the source
// was made is seen. Without a destination the first three give 0, and ResLevel falls back to the
// copied map.
unsigned char TfullImageSource::Mirrored() const { return m_dest ? m_dest->mirrored() : 0; }
int TfullImageSource::Orientation() const { return m_dest ? m_dest->orientation() : 0; }
double TfullImageSource::Rotation() const { return m_dest ? m_dest->rotation() : 0.0; }
IM_RESLEVEL TfullImageSource::ResLevel() const { return m_dest ? m_dest->resLevel() : m_inMap.m_resLevel; }
