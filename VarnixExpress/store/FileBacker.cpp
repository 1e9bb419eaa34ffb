/*
 * Keeps image data in a private temporary file, as one block or as a sequence of lines. The block
 * side moves between memory and file by m_state, and m_dirty decides whether moving out needs a
 * write. The line side shares the same file and name but writes and reads through its own streams,
 * of which at most one direction is open at a time. Its usual order is SetupFile, setMap,
 * WriteLines up to the map's height, then ReadLines or ReadSingleLine. Errors are logged where
 * they occur, and the line methods also return them as codes.
 */
#include "VarnixExpress/store/FileBacker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/FileRemoval.h"
#include "VarnixExpress/foundation/Portability.h"
#include "platform/TempRoot.h"

namespace {

constexpr char kModuleBacker[] = "CFileBacker";
constexpr char kModuleBuffer[] = "TbufferBacked";

std::size_t defaultWriter(const void* data, std::size_t size, std::size_t count, std::FILE* file) {
  return std::fwrite(data, size, count, file);
}

}  // namespace

// ---------------------------------------------------------------------------
// CFileBacker

CFileBacker::CFileBacker()
    : m_state(0),
      m_dirty(0),
      m_size(0),
      m_block(nullptr),
      m_fileExists(0),
      m_folderSet(0),
      m_shortName(L"-------"),
      m_writer(&defaultWriter) {}

// Runs after the derived destructor, which has closed its stream by then, so no stream of the line
// cache is still open when the file is removed.
CFileBacker::~CFileBacker() {
  std::free(m_block);
  m_block = nullptr;
  if (m_fileExists) {
    const std::string name = m_fileName.narrow();
    logStore("CFileBacker Deleting file %s", name.c_str());
    vxio::RemoveFile(name);
    m_fileExists = 0;
  }
}

// Text beyond 1023 characters is cut off, so a very long path may appear shortened in the log.
void CFileBacker::logStore(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteLog("Sequence", 3, text);
  WriteLog("Pipelines", 3, text);
}

void CFileBacker::setFileWriter(FileWriter writer) { m_writer = writer ? writer : &defaultWriter; }

void CFileBacker::SetupFile(CStringW* folder) { SetupFile(folder ? folder->GetString() : nullptr); }

// A null folder is stored as an empty one, which CreateDefaultFile refuses. A file that exists
// already stays where it is; the new folder counts only for the next file created.
void CFileBacker::SetupFile(const wchar_t* folder) {
  m_folder = folder ? folder : L"";
  if (m_folder.size() > kMaxFolder) m_folder.resize(kMaxFolder);
  m_folderSet = 1;
}

// The block held so far is freed first, so a pointer obtained from Buffer() must not be handed
// back here. The dirty mark makes the next Flush write the new bytes even when a file with older
// content exists.
void CFileBacker::SetBuffer(void* block, int size) {
  std::free(m_block);
  m_block = static_cast<unsigned char*>(block);
  m_size = size > 0 ? size : 0;
  m_dirty = 1;
  m_state = 1;
}

// Returns nothing, so callers test m_fileExists afterwards. An existing file is kept and reused,
// which lets successive images share one file.
void CFileBacker::CreateDefaultFile() {
  if (m_fileExists) return;
  // Without a folder (or with an empty one, which would put the file in the
  // root folder) nothing is created.
  if (!m_folderSet || m_folder.empty()) {
    LogErrorLoc(kStoreBadArgument, "CFileBacker no folder for the backing file", kModuleBacker, __LINE__);
    return;
  }
  wchar_t name[MAX_PATH] = {};
  // With 0 as the unique number the call picks a free name and creates the file itself, so later
  // opens need no create flag.
  if (GetTempFileNameW(m_folder.c_str(), L"zqf", 0, name) == 0 || name[0] == 0) {
    LogErrorLoc(kStoreDiskFull, "CFileBacker could not create a backing file", kModuleBacker, __LINE__);
    return;
  }
  m_fileName = name;
  m_fileExists = 1;
  // The short name: what follows the folder and its separators.
  std::wstring path(name);
  std::wstring rest;
  // For the folder /tmp/a and the path /tmp/a/zqf1.tmp the rest is /zqf1.tmp, and the short name
  // zqf1.tmp. A path that does not begin with the folder is cut after its last slash instead.
  if (path.compare(0, m_folder.size(), m_folder) == 0) {
    rest = path.substr(m_folder.size());
    std::size_t skip = 0;
    while (skip < rest.size() && rest[skip] == L'/') ++skip;
    rest.erase(0, skip);
  } else {
    const std::size_t slash = path.rfind(L'/');
    rest = slash == std::wstring::npos ? path : path.substr(slash + 1);
  }
  m_shortName = rest;
  const std::string narrow = m_fileName.narrow();
  logStore("CFileBacker Creating file %s", narrow.c_str());
}

std::FILE* CFileBacker::openBacking(bool write) const {
  if (!m_fileExists) {
    errno = ENOENT;
    return nullptr;
  }
  const std::string name = m_fileName.narrow();
  // A rewrite overwrites the old bytes and cuts the file at its new end
  // (cutAtEnd) instead of emptying it first: a file emptied and written
  // again is pushed to the disk when it is closed, while these files are
  // read back soon and deleted, most often before they ever need the disk.
  const int fd = vxplat::OpenNoFollow(name, write ? O_WRONLY : O_RDONLY);
  if (fd < 0) return nullptr;
  // Unlike fopen, fdopen does not empty the file for "wb", so the old bytes stay until cutAtEnd.
  std::FILE* f = fdopen(fd, write ? "wb" : "rb");
  if (!f) {
    // close may change errno, and callers report the cause of the fdopen failure.
    const int err = errno;
    close(fd);
    errno = err;
  }
  return f;
}

// Flushing first brings a failed write to light before the tail is dropped. If 600 bytes are
// written over an old content of 1000, the position is 600 and the last 400 bytes go.
bool CFileBacker::cutAtEnd(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
  const off_t end = ftello(f);
  return end >= 0 && ftruncate(fileno(f), end) == 0;
}

// Moves from state 1 to state 2. A block fetched with Buffer(0) after an earlier Flush is not
// dirty and is freed without a write. In state 2 there is nothing to move.
void CFileBacker::Flush() {
  if (m_state == 0) return;
  if (!m_fileExists) CreateDefaultFile();
  if (!m_fileExists) {
    LogErrorLoc(kStoreDiskFull, "CFileBacker no backing file", kModuleBacker, __LINE__);
    return;
  }
  if (m_state != 1) return;
  const std::string name = m_fileName.narrow();
  if (m_dirty) {
    std::FILE* f = openBacking(true);
    if (!f) {
      LogErrorLoc(kStoreDiskFull, "CFileBacker could not open the backing file", kModuleBacker, __LINE__);
      return;
    }
    const std::size_t bytes = static_cast<std::size_t>(m_size);
    // A size of 0 counts as written without calling the writer, and the cut then leaves an empty
    // file.
    const bool wrote = bytes == 0 || (m_block && m_writer(m_block, 1, bytes, f) == bytes);
    // Buffered bytes that cannot reach the disk fail at the cut or the close.
    const bool cut = cutAtEnd(f);
    const bool closed = std::fclose(f) == 0;
    // The stream is closed by now whatever failed. State, block and dirty mark are untouched, so a
    // later Flush writes everything again from the start.
    if (!wrote || !cut || !closed) {
      LogErrorLoc(kStoreDiskFull, "CFileBacker short write, the block stays in memory", kModuleBacker, __LINE__);
      return;
    }
    logStore("CFileBacker Wrote %d bytes to file %s", m_size, name.c_str());
  }
  std::free(m_block);
  m_block = nullptr;
  m_dirty = 0;
  m_state = 2;
}

// The returned pointer stays owned by this object and is valid until the next Flush, SetBuffer or
// destruction. Pass a nonzero mark when the bytes will be changed, or Flush may drop the change
// without writing it.
unsigned char* CFileBacker::Buffer(unsigned char dirty) {
  if (m_state == 0) return nullptr;
  m_dirty |= dirty;
  if (m_state == 2) {
    const std::size_t bytes = static_cast<std::size_t>(m_size);
    // At least one byte is requested because malloc(0) may return null, which would look like a
    // lack of memory.
    auto* block = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    if (!block) {
      LogErrorLoc(kStoreNoMemory, "CFileBacker no memory for the block", kModuleBacker, __LINE__);
      return nullptr;
    }
    std::FILE* f = openBacking(false);
    const bool ok = f && (bytes == 0 || std::fread(block, 1, bytes, f) == bytes);
    if (f) std::fclose(f);
    // State 2 is kept on failure, so the data still counts as being in the file and a later call
    // can try again.
    if (!ok) {
      std::free(block);
      LogErrorLoc(kStoreDiskFull, "CFileBacker could not read the block back", kModuleBacker, __LINE__);
      return nullptr;
    }
    const std::string name = m_fileName.narrow();
    logStore("CFileBacker Read %d bytes from file %s", m_size, name.c_str());
    m_block = block;
    m_state = 1;
  }
  return m_block;
}

// A block in memory survives the removal of the file. In state 2 the cache becomes empty and
// Buffer returns null from then on.
void CFileBacker::Clear() {
  if (!m_fileExists) return;
  const std::string name = m_fileName.narrow();
  logStore("CFileBacker Deleting file %s", name.c_str());
  vxio::RemoveFile(name);
  m_fileExists = 0;
  // Data that lived only in the file is gone with it.
  if (m_state == 2) m_state = 0;
}

// ---------------------------------------------------------------------------
// TbufferBacked

TbufferBacked::TbufferBacked()
    : m_mapSet(0),
      m_linesWritten(0),
      m_linesRead(0),
      m_reserved(0),
      m_layout(ML_PHOTO_MODE),
      m_readers{&TbufferBacked::readPhoto, &TbufferBacked::readDocument},
      m_writers{&TbufferBacked::writePhoto, &TbufferBacked::writeDocument},
      m_conversion(nullptr),
      m_conversionSize(0),
      m_stream(nullptr),
      m_streamWriting(0) {}

// The stream must be closed here, because the base destructor that follows removes the file and
// knows nothing of the streams.
TbufferBacked::~TbufferBacked() {
  closeStream();
  delete[] m_conversion;
  m_conversion = nullptr;
}

ML_PIPELINE_MODE TbufferBacked::diskLayout() const {
  // Only 16-bit samples have a high byte to keep; any other layout is stored
  // as it is, so no line is cut.
  return m_layout == ML_DOCUMENT_MODE && m_map.m_bytesPerSample == 2 ? ML_DOCUMENT_MODE : ML_PHOTO_MODE;
}

// A line of 100 pixels with three 16-bit samples has 600 bytes in memory and takes 300 in the
// document layout. SetLinePos relies on this figure for its offsets.
int TbufferBacked::diskLineBytes() const {
  const int bpr = m_map.m_bytesPerRow > 0 ? m_map.m_bytesPerRow : 0;
  return diskLayout() == ML_DOCUMENT_MODE ? bpr / 2 : bpr;
}

std::string TbufferBacked::shortFileName() const { return vxstore::narrowText(m_shortName); }

void TbufferBacked::setMap(TransformMap& map, int layout) {
  setMap(map, layout == ML_DOCUMENT_MODE ? ML_DOCUMENT_MODE : ML_PHOTO_MODE);
}

// For an equal map the call returns before the layout is looked at, so a different layout alone
// has no effect. Otherwise the file itself stays, and the next WriteLines overwrites it from the
// start.
void TbufferBacked::setMap(TransformMap& map, ML_PIPELINE_MODE layout) {
  if (m_mapSet && map == m_map) return;
  m_map = map;
  m_mapSet = 1;
  closeStream();
  m_streamWriting = 0;
  m_layout = layout == ML_DOCUMENT_MODE ? ML_DOCUMENT_MODE : ML_PHOTO_MODE;
  m_state = 0;
  // The lines of the old image are no longer readable as this one.
  m_linesWritten = 0;
  m_linesRead = 0;
}

// The upper limit comes from the 16-bit count the line movers return. With 5000 bytes per stored
// line a chunk is 1048576 / 5000 = 209 lines; with 10 bytes it is held at 32767. A line longer
// than a megabyte still moves, one at a time.
int TbufferBacked::linesPerChunk() const {
  // The document layout goes through the conversion buffer, which is kept
  // to about a megabyte however many lines are asked for at once.
  if (diskLayout() != ML_DOCUMENT_MODE) return kMaxLinesPerCall;
  const int half = std::max(m_map.m_bytesPerRow / 2, 1);
  return std::clamp(kConversionBytes / half, 1, static_cast<int>(kMaxLinesPerCall));
}

bool TbufferBacked::openStream(bool write) {
  if (!m_fileExists) {
    errno = ENOENT;
    return false;
  }
  const int fd = vxplat::OpenNoFollow(m_fileName.narrow(), write ? O_WRONLY : O_RDONLY);
  if (fd < 0) return false;
  if (!write) {
    m_reader.reset(new (std::nothrow) vxstore::SpoolReader(fd));
    // When the allocation gives null the reader's constructor has not run, so the descriptor is
    // closed here.
    if (!m_reader) {
      ::close(fd);
      errno = ENOMEM;
    }
    return m_reader != nullptr;
  }
  m_stream = vxstore::SpoolWriter::Open(fd, &m_spoolWriter);
  if (m_stream) return true;
  // Without the memory for the writer's blocks, a plain stream with a
  // buffer of its own, or the small one stdio gives.
  m_spoolWriter = nullptr;
  m_stream = openBacking(true);
  if (!m_stream) return false;
  m_streamBuffer.reset(new (std::nothrow) char[kStreamBufferBytes]);
  // setvbuf has to come before the first write. The stream keeps using this memory until fclose,
  // so closeWriting releases it only after that.
  if (m_streamBuffer) std::setvbuf(m_stream, m_streamBuffer.get(), _IOFBF, kStreamBufferBytes);
  return true;
}

bool TbufferBacked::cutStream() { return m_spoolWriter ? m_spoolWriter->cut() : cutAtEnd(m_stream); }

// The stream is closed even when the cut fails. The errno of the cut is saved first because fclose
// may overwrite it, and EIO stands in when a failure left no errno, so that 0 means success only.
// The spool writer belongs to the stream, so its pointer is cleared once the stream is closed.
int TbufferBacked::closeWriting() {
  errno = 0;
  const bool cut = cutStream();
  const int cutErr = errno;
  const int closed = std::fclose(m_stream) == 0 && cut ? 0 : -1;
  const int err = cut ? errno : cutErr;
  m_stream = nullptr;
  m_spoolWriter = nullptr;
  m_streamBuffer.reset();
  m_streamWriting = 0;
  return closed == 0 ? 0 : (err ? err : EIO);
}

// The result of the close is dropped, which suits setMap and the destructor, where the lines are
// given up. Close is the way to learn of a late write error.
void TbufferBacked::closeStream() {
  if (m_stream) closeWriting();
  m_stream = nullptr;
  m_reader.reset();
}

// ENOMEM can come from writeDocument, which sets it when its buffer cannot grow. Any other value,
// 0 included, becomes the general write error.
int TbufferBacked::errorFromErrno(int err) {
  if (err == ENOSPC) return kStoreDiskFull;
  if (err == ENOMEM) return kStoreNoMemory;
  return kStoreWriteError;
}

// The old buffer is freed before the new one is allocated, so its contents are lost; callers fill
// it afresh after each call. It does not shrink until Close frees it.
bool TbufferBacked::growConversion(std::size_t bytes) {
  if (bytes <= m_conversionSize && m_conversion) return true;
  delete[] m_conversion;
  m_conversion = new (std::nothrow) unsigned char[bytes ? bytes : 1];
  m_conversionSize = m_conversion ? bytes : 0;
  return m_conversion != nullptr;
}

std::int16_t TbufferBacked::writePhoto(unsigned char* lines, int count) {
  const std::size_t bpr = static_cast<std::size_t>(m_map.m_bytesPerRow);
  // One line is one item, so the writer's answer is already a number of whole lines.
  return static_cast<std::int16_t>(m_writer(lines, bpr, static_cast<std::size_t>(count), m_stream));
}

std::int16_t TbufferBacked::writeDocument(unsigned char* lines, int count) {
  const std::size_t bpr = static_cast<std::size_t>(m_map.m_bytesPerRow);
  const std::size_t half = bpr / 2;
  if (!growConversion(half * static_cast<std::size_t>(count))) {
    errno = ENOMEM;
    return 0;
  }
  for (int l = 0; l < count; ++l) {
    const unsigned char* in = lines + static_cast<std::size_t>(l) * bpr;
    unsigned char* out = m_conversion + static_cast<std::size_t>(l) * half;
    for (std::size_t i = 0; i < half; ++i) {
      std::uint16_t v;
      std::memcpy(&v, in + 2 * i, 2);
      // The shift works on the value, so the high byte is taken on either byte order: 0xABCD is
      // stored as 0xAB. The memcpy allows lines at any alignment.
      out[i] = static_cast<unsigned char>(v >> 8);
    }
  }
  return static_cast<std::int16_t>(m_writer(m_conversion, half, static_cast<std::size_t>(count), m_stream));
}

std::int16_t TbufferBacked::readPhoto(unsigned char* lines, int count) {
  const std::size_t bpr = static_cast<std::size_t>(m_map.m_bytesPerRow);
  // The division drops an incomplete last line: 1500 bytes read at 600 per line count as 2 lines.
  return static_cast<std::int16_t>(m_reader->read(lines, bpr * static_cast<std::size_t>(count)) / bpr);
}

// The low byte comes back as zero, so a sample 0xABCD that went through the file returns as
// 0xAB00. A buffer that cannot grow yields 0 lines, which ReadLines reports as a short read.
std::int16_t TbufferBacked::readDocument(unsigned char* lines, int count) {
  const std::size_t bpr = static_cast<std::size_t>(m_map.m_bytesPerRow);
  const std::size_t half = bpr / 2;
  if (!growConversion(half * static_cast<std::size_t>(count))) return 0;
  const std::size_t got = m_reader->read(m_conversion, half * static_cast<std::size_t>(count)) / half;
  for (std::size_t l = 0; l < got; ++l) {
    const unsigned char* in = m_conversion + l * half;
    unsigned char* out = lines + l * bpr;
    for (std::size_t i = 0; i < half; ++i) {
      const std::uint16_t v = static_cast<std::uint16_t>(in[i] << 8);
      std::memcpy(out + 2 * i, &v, 2);
    }
  }
  return static_cast<std::int16_t>(got);
}

// Lines are appended while the stream stays open. A count of 0 succeeds before any other check,
// even with null lines. An open reader must be ended with Close before writing.
int TbufferBacked::WriteLines(unsigned char* lines, unsigned long count) {
  if (count == 0) return kStoreOk;
  char text[1024];
  if (!lines || !m_mapSet || m_map.m_bytesPerRow <= 0 || count > 0x7FFFFFFFul) {
    return LogErrorLoc(kStoreBadArgument, "TbufferBacked write without lines or map", kModuleBuffer, __LINE__);
  }
  if (m_reader) {
    return LogErrorLoc(kStoreBadArgument, "TbufferBacked write while the cache is being read", kModuleBuffer,
                       __LINE__);
  }
  // Without an open stream a new image begins: both counters restart and the file is overwritten.
  // Writing after Close, or after the full height was reached, therefore replaces the earlier
  // lines and does not append to them.
  if (!m_stream) {
    CreateDefaultFile();
    const std::string created = m_fileName.narrow();
    if (!openStream(true)) {
      std::snprintf(text, sizeof text, "Tried to create file %s", m_fileExists ? created.c_str() : "");
      return LogErrorLoc(kStoreCannotOpen, text, kModuleBuffer, __LINE__);
    }
    m_streamWriting = 1;
    logStore("Created file %s", created.c_str());
    m_linesWritten = 0;
    m_linesRead = 0;
  }
  const std::string file = m_fileName.narrow();
  // The table is indexed by the layout in effect, not by m_layout, so a document cache of 8-bit
  // samples uses the photo writer.
  const LineMover writer = m_writers[diskLayout()];
  const std::size_t bpr = static_cast<std::size_t>(m_map.m_bytesPerRow);
  const unsigned long chunk = static_cast<unsigned long>(linesPerChunk());
  unsigned long done = 0;
  while (done < count) {
    // A request of 70000 photo lines is moved as 32767, 32767 and 4466.
    const int want = static_cast<int>(count - done > chunk ? chunk : count - done);
    // Cleared so that a short write does not report an error left over from an earlier call.
    errno = 0;
    const std::int16_t got = (this->*writer)(lines + done * bpr, want);
    const int moved = got > 0 ? got : 0;
    m_linesWritten += moved;
    done += static_cast<unsigned long>(moved);
    if (moved < want) {
      const int err = errno;
      const int code = errorFromErrno(err);
      std::snprintf(text, sizeof text,
                    "Number of lines written %d doesn't match number requested %d in file %s, errno %d",
                    static_cast<int>(done), static_cast<int>(count), file.c_str(), err);
      return LogErrorLoc(code, text, kModuleBuffer, __LINE__);
    }
  }
  // Reaching the map's height closes the stream, so reading can start without a call to Close.
  if (m_linesWritten >= m_map.m_height) {
    logStore("Total lines written = %d to file %s", m_linesWritten, file.c_str());
    const int err = closeWriting();
    m_state = 2;
    if (err != 0) {
      // The last buffered lines did not reach the disk.
      std::snprintf(text, sizeof text, "Failure closing file %s, errno %d", file.c_str(), err);
      return LogErrorLoc(errorFromErrno(err), text, kModuleBuffer, __LINE__);
    }
  }
  return kStoreOk;
}

int TbufferBacked::ReadLines(unsigned short* lines, unsigned long count) {
  return ReadLines(reinterpret_cast<unsigned char*>(lines), count);
}

// Reads on from the current position. When the last line of the map has been read the reader
// closes and m_linesRead returns to 0, so the next call starts again at the first line.
int TbufferBacked::ReadLines(unsigned char* lines, unsigned long count) {
  char text[1024];
  m_lastRead = 0;
  const std::string file = m_fileName.narrow();
  if (m_linesWritten == 0) return LogErrorLoc(kStoreBadArgument, "Tried to read an empty buffer", kModuleBuffer, __LINE__);
  if (m_linesRead >= m_map.m_height) {
    std::snprintf(text, sizeof text, "Tried to read %d lines from buffer of size %d from file %s",
                  static_cast<int>(count), m_map.m_height, file.c_str());
    return LogErrorLoc(kStoreBadArgument, text, kModuleBuffer, __LINE__);
  }
  if (count == 0) return kStoreOk;
  if (!lines || m_map.m_bytesPerRow <= 0 || count > 0x7FFFFFFFul)
    return LogErrorLoc(kStoreBadArgument, "TbufferBacked read without lines or map", kModuleBuffer, __LINE__);
  if (m_stream)
    return LogErrorLoc(kStoreBadArgument, "TbufferBacked read while the cache is being written", kModuleBuffer,
                       __LINE__);
  // A reader opened by SetLinePos skips this block and so keeps its position. A height that
  // differs from the lines written only gives a warning, and the read goes on.
  if (!m_reader) {
    if (!openStream(false)) {
      const int err = errno;
      std::snprintf(text, sizeof text, "Failure %d trying to open file %s", err, file.c_str());
      return LogErrorLoc(kStoreCannotOpen, text, kModuleBuffer, __LINE__);
    }
    logStore("Opened file %s", file.c_str());
    m_linesRead = 0;
    if (m_linesWritten != m_map.m_height) {
      std::snprintf(text, sizeof text,
                    "warning: issued read when number of lines in buffer %d don't match map height %d.",
                    m_linesWritten, m_map.m_height);
      LogErrorLoc(kStoreReadError, text, kModuleBuffer, __LINE__);
    }
  }
  const LineMover reader = m_readers[diskLayout()];
  const std::size_t bpr = static_cast<std::size_t>(m_map.m_bytesPerRow);
  const unsigned long chunk = static_cast<unsigned long>(linesPerChunk());
  unsigned long done = 0;
  int result = kStoreOk;
  m_lastRead = 0;
  while (done < count) {
    const int want = static_cast<int>(count - done > chunk ? chunk : count - done);
    const std::int16_t got = (this->*reader)(lines + done * bpr, want);
    const int moved = got > 0 ? got : 0;
    m_linesRead += moved;
    m_lastRead += moved;
    done += static_cast<unsigned long>(moved);
    if (moved < want) {
      // A damaged or cut file: what was not read must not pass as lines.
      std::snprintf(text, sizeof text, "warning: number of lines read %d don't match number of lines requested %d",
                    static_cast<int>(done), static_cast<int>(count));
      result = LogErrorLoc(kStoreReadError, text, kModuleBuffer, __LINE__);
      break;
    }
  }
  // Close resets m_linesRead, while m_lastRead survives it. With a height of 100, reading 60 lines
  // and then asking for 60 more fills 40, returns the read error and closes; lastLinesRead() still
  // gives 40.
  if (m_linesRead >= m_map.m_height) Close();
  return result;
}

// Moves the reader but not m_linesRead, which the caller has to set to suit. The upper bound is
// not tested here; ReadSingleLine compares with m_linesWritten before it calls.
int TbufferBacked::SetLinePos(int line) {
  char text[1024];
  const std::string file = m_fileName.narrow();
  if (m_stream)
    return LogErrorLoc(kStoreBadArgument, "TbufferBacked seek while the cache is being written", kModuleBuffer,
                       __LINE__);
  if (!m_reader && !openStream(false)) {
    std::snprintf(text, sizeof text, "Trying to open file %s to set line num %d", file.c_str(), line);
    return LogErrorLoc(kStoreCannotOpen, text, kModuleBuffer, __LINE__);
  }
  if (line < 0) {
    std::snprintf(text, sizeof text, "Trying to seek to line num %d in file %s", line, file.c_str());
    return LogErrorLoc(kStoreReadError, text, kModuleBuffer, __LINE__);
  }
  m_reader->seek(static_cast<off_t>(line) * static_cast<off_t>(diskLineBytes()));
  return kStoreOk;
}

// `line` must hold a full row of the map. The reader normally stays open for the next request, and
// a following ReadLines continues at line n + 1.
int TbufferBacked::ReadSingleLine(unsigned short* line, int n) {
  if (n < 0 || n >= m_linesWritten) {
    char text[128];
    std::snprintf(text, sizeof text, "Requested line %d out of range 0..%d.", n, m_linesWritten);
    return LogErrorLoc(kStoreReadError, text, kModuleBuffer, __LINE__);
  }
  // Without this reset, repeated single reads would add up to the map's height, and ReadLines
  // would close the reader or refuse the request.
  m_linesRead = 0;
  const int r = SetLinePos(n);
  if (r != kStoreOk) return r;
  return ReadLines(line, 1);
}

// May be called repeatedly: with nothing open it only frees the conversion buffer and keeps the
// counters, so the lines stay readable.
int TbufferBacked::Close() {
  int result = kStoreOk;
  if (m_stream || m_reader) {
    const std::string file = m_fileName.narrow();
    if (m_linesWritten != m_map.m_height) {
      // If 60 of 100 lines were written, the height becomes 60 and reading ends there. A later
      // setMap with the original 100-line map then counts as a different map and empties the
      // cache.
      m_map.height(m_linesWritten);
      logStore("Total lines actually written = %d to file %s", m_linesWritten, file.c_str());
    }
    const int err = m_stream ? closeWriting() : 0;
    if (err != 0) {
      char text[1024];
      std::snprintf(text, sizeof text, "Failure closing file %s, errno %d", file.c_str(), err);
      result = LogErrorLoc(errorFromErrno(err), text, kModuleBuffer, __LINE__);
    }
    m_reader.reset();
    m_state = 2;
    m_linesRead = 0;
  }
  delete[] m_conversion;
  m_conversion = nullptr;
  m_conversionSize = 0;
  return result;
}

// Lines are already in the file once the stream is closed, so the base call matters for a block
// given to SetBuffer. An error from Close is logged but not returned.
void TbufferBacked::Flush() {
  Close();
  CFileBacker::Flush();
}

// The stream is closed before its file is removed. Map, layout and folder stay set, so WriteLines
// can follow directly and creates a new file.
void TbufferBacked::Clear() {
  Close();
  CFileBacker::Clear();
  m_linesWritten = 0;
  m_linesRead = 0;
}
