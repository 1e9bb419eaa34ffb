// File-backed storage of the image store.
//
// CFileBacker is one block of memory that can be moved out to a private
// temporary file and read back. TbufferBacked is a line cache on top of it:
// the lines of one image are appended to the file and read back in order or
// one by one, either exactly as they are in memory (photo layout) or, for
// documents, as the high byte of every 16-bit sample.
//
// Backing files are made with GetTempFileNameW in the folder given to
// SetupFile (created exclusively, mode 0600), opened without following a
// symbolic link, and removed when the object is cleared or destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "VarnixExpress/conv16/InfraredCache.h"
#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/store/SpoolStream.h"
#include "VarnixExpress/store/TfileName.h"
#include "VarnixExpress/transform/TransformMap.h"

// Line layout of a cache on disk.
enum ML_PIPELINE_MODE : std::int32_t {
  ML_PHOTO_MODE = 0,     // lines as in memory
  ML_DOCUMENT_MODE = 1,  // the high byte of every 16-bit sample
};

// Engine error codes of the image store.
enum : int {
  kStoreOk = 0,
  kStoreNoMemory = 2,
  kStoreDiskFull = 11,
  kStoreCannotOpen = 14,
  kStoreReadError = 16,  // also: a line out of range, a failed seek
  kStoreWriteError = 17,
  kStoreCloseFailed = 18,
  kStoreNoDiskSpace = 21,
  kStoreBadArgument = 22,
};

class CFileBacker {
 public:
  // Writes `count` items of `size` bytes as std::fwrite does (the default),
  // setting errno when it writes fewer. Tests put in a writer that stops
  // early to drive the full-disk paths.
  using FileWriter = std::size_t (*)(const void* data, std::size_t size, std::size_t count, std::FILE* file);

  static constexpr std::size_t kMaxFolder = 1024;

  CFileBacker();
  // Frees a block in memory; removes the file when one exists.
  virtual ~CFileBacker();
  CFileBacker(const CFileBacker&) = delete;
  CFileBacker& operator=(const CFileBacker&) = delete;

  // The folder of the backing file (at most 1024 characters are kept).
  void SetupFile(CStringW* folder);
  void SetupFile(const wchar_t* folder);
  // Takes `block` (allocated with std::malloc; freed here) of `size` bytes:
  // dirty, in memory.
  void SetBuffer(void* block, int size);
  // Creates the backing file when none exists yet (errors are logged).
  void CreateDefaultFile();
  // Moves a block in memory out to the file (written when dirty).
  virtual void Flush();
  // The block, read back from the file when it is there; null without data
  // or on failure. `dirty` is added to the dirty mark.
  unsigned char* Buffer(unsigned char dirty);
  // Removes the backing file; data that lived only there is gone.
  virtual void Clear();

  // 0 no data, 1 in memory, 2 in the file.
  int state() const { return m_state; }
  bool dirty() const { return m_dirty != 0; }
  int size() const { return m_size; }
  bool fileExists() const { return m_fileExists != 0; }
  bool folderSet() const { return m_folderSet != 0; }
  const TfileName& fileName() const { return m_fileName; }
  const std::wstring& folder() const { return m_folder; }
  const std::wstring& shortName() const { return m_shortName; }
  // The backing file's path in narrow form (empty without a file).
  std::string path() const { return m_fileExists ? m_fileName.narrow() : std::string(); }

  void setFileWriter(FileWriter writer);
  FileWriter fileWriter() const { return m_writer; }

 protected:
  // Opens the existing backing file for writing (from its start, the old
  // bytes overwritten; end the write with cutAtEnd) or reading,
  // never following a symbolic link; null on failure (errno set).
  std::FILE* openBacking(bool write) const;
  // Ends a write from the start of the file: the buffered bytes go out and
  // whatever an earlier, longer content left after them is cut off.
  static bool cutAtEnd(std::FILE* f);
  // A line in the categories "Sequence" and "Pipelines" at level 3.
  static void logStore(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // Members, in their fixed order.
  std::int32_t m_state;
  std::int32_t m_dirty;
  std::int32_t m_size;
  unsigned char* m_block;  // owned (std::malloc)
  std::uint8_t m_fileExists;
  std::uint8_t m_folderSet;
  TfileName m_fileName;
  std::wstring m_folder;
  std::wstring m_shortName;
  FileWriter m_writer;
};

class TbufferBacked : public CFileBacker, public TinfraredCache {
 public:
  // Lines one call of a line reader or writer moves at most (they answer a
  // 16-bit count); longer requests are made in chunks.
  static constexpr int kMaxLinesPerCall = 32767;
  // Bytes the document layout converts at a time.
  static constexpr int kConversionBytes = 1 << 20;
  // The buffer of a stream that walks the file.
  static constexpr std::size_t kStreamBufferBytes = 1 << 20;

  TbufferBacked();
  // Closes the stream; the file backer then removes the file.
  ~TbufferBacked() override;

  // A map that differs from the one held (type, format, width or height)
  // makes the cache empty: the next write starts the file again. An equal
  // map changes nothing.
  void setMap(TransformMap& map, ML_PIPELINE_MODE layout);
  void setMap(TransformMap& map, int layout) override;

  // Appends `count` lines of the map's bytes per row. 0, or 2 / 11 / 14 /
  // 17 / 22 (see the source).
  int WriteLines(unsigned char* lines, unsigned long count) override;
  // Reads the next `count` lines into memory laid out as the map says. 0,
  // or 14 / 16 / 22; after a short read (16) only the lines read are filled
  // (linesRead() tells how many).
  int ReadLines(unsigned char* lines, unsigned long count);
  int ReadLines(unsigned short* lines, unsigned long count);
  // Positions the reading stream at line `line`; 0, 14 or 16.
  int SetLinePos(int line);
  // Reads line `n` alone; 16 when it lies outside the lines written.
  int ReadSingleLine(unsigned short* line, int n);
  // Ends writing or reading. A cache written short takes the true height.
  // 0, or the error of a write that failed only when the stream was closed.
  int Close();
  void Flush() override;
  void Clear() override;
  bool IsDiskSpace() const { return true; }
  std::string shortFileName() const;

  TransformMap& map() { return m_map; }
  const TransformMap& map() const { return m_map; }
  bool mapSet() const { return m_mapSet != 0; }
  int linesWritten() const { return m_linesWritten; }
  int linesRead() const { return m_linesRead; }
  // Lines the last ReadLines call filled.
  int lastLinesRead() const { return m_lastRead; }
  ML_PIPELINE_MODE layout() const { return m_layout; }
  // The layout actually used: the document layout needs 16-bit samples.
  ML_PIPELINE_MODE diskLayout() const;
  // Bytes one line takes in the file.
  int diskLineBytes() const;
  bool isOpen() const { return m_stream != nullptr || m_reader != nullptr; }
  bool isWriting() const { return m_stream != nullptr && m_streamWriting != 0; }
  // Written to the map's full height and closed.
  bool isComplete() const {
    return !isOpen() && m_mapSet && m_map.m_height > 0 && m_linesWritten == m_map.m_height;
  }

 private:
  using LineMover = std::int16_t (TbufferBacked::*)(unsigned char* lines, int count);
  std::int16_t writePhoto(unsigned char* lines, int count);
  std::int16_t writeDocument(unsigned char* lines, int count);
  std::int16_t readPhoto(unsigned char* lines, int count);
  std::int16_t readDocument(unsigned char* lines, int count);
  bool growConversion(std::size_t bytes);
  int linesPerChunk() const;
  static int errorFromErrno(int err);
  // Opens the backing file to be written from its start (m_stream) or read
  // (m_reader), never following a symbolic link; false (errno set) on failure.
  // Lines move in blocks of a megabyte, on a thread of their own.
  bool openStream(bool write);
  // Ends the write: every line in the file, the file cut at its end, the
  // stream closed. 0, or the errno of what failed.
  int closeWriting();
  bool cutStream();
  void closeStream();

  // Members after the file backer, in their fixed order.
  std::uint8_t m_mapSet;
  TransformMap m_map;
  std::int32_t m_linesWritten;
  std::int32_t m_linesRead;
  std::int32_t m_reserved;
  ML_PIPELINE_MODE m_layout;
  LineMover m_readers[2];
  LineMover m_writers[2];
  unsigned char* m_conversion;  // owned
  std::size_t m_conversionSize;
  std::FILE* m_stream;  // while the file is written
  std::uint8_t m_streamWriting;
  std::int32_t m_lastRead = 0;
  std::unique_ptr<char[]> m_streamBuffer;  // a plain writing stream's buffer while it is open
  vxstore::SpoolWriter* m_spoolWriter = nullptr;  // the writing stream's blocks, owned by it
  std::unique_ptr<vxstore::SpoolReader> m_reader;  // while the file is read
};
