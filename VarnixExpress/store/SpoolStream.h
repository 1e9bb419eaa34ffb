// The streams a line cache walks its backing file with. Lines are appended
// and read back in order, a page at a time of many megabytes, so the file's
// bytes move in blocks of a megabyte on a thread of their own: the writer
// fills the next block while the last one goes to the file, the reader hands
// out one block while the next one is read ahead. What the caller sees is a
// plain sequential file; errors of a block that went out in the background
// are reported by the next call that needs it and by the end of the write.
// A read of a block or more goes straight into the caller's memory instead,
// dealt out over several threads, with no block in between.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>

#include "VarnixExpress/foundation/BlockIo.h"

namespace vxstore {

constexpr std::size_t kSpoolBlockBytes = std::size_t{1} << 20;

// The writing side, as a stdio stream without a buffer of its own (the
// cache's line writers work on a FILE*): every fwrite lands in the current
// block, a full block is handed to the writing thread.
class SpoolWriter {
 public:
  // A stream over `fd`, which is written from its start; the stream owns the
  // descriptor and the writer (fclose ends both, and fails when any byte did
  // not reach the file). Null (the descriptor closed, errno set) without
  // memory.
  static std::FILE* Open(int fd, SpoolWriter** writer);
  // Every byte written so far is in the file, and the file ends where the
  // stream is (whatever a longer earlier content left after it is cut off).
  // False (errno set) when a write failed.
  bool cut();

 private:
  explicit SpoolWriter(int fd);
  ssize_t write(const char* data, std::size_t n);
  int seek(off_t* offset, int whence);
  int close();
  // Hands the current block to the thread; false (errno set) when a write failed.
  bool handOff();
  bool drain();

  int m_fd;
  vxio::BlockIo m_io;
  std::unique_ptr<unsigned char[]> m_blocks[2];
  int m_current = 0;
  std::size_t m_fill = 0;  // bytes in the current block
  off_t m_blockAt = 0;     // the file offset of the current block
  int m_error = 0;         // of the first write that failed
};

// The reading side: a file read from any position, in order, with the block
// after the one being read coming in ahead of time. Owns the descriptor.
class SpoolReader {
 public:
  explicit SpoolReader(int fd);
  ~SpoolReader();
  SpoolReader(const SpoolReader&) = delete;
  SpoolReader& operator=(const SpoolReader&) = delete;

  // Reads up to `n` bytes; fewer only at the end of the file or when a read
  // failed (failed() tells, errno set).
  std::size_t read(void* data, std::size_t n);
  // The next read starts at `at`.
  void seek(off_t at);
  bool failed() const { return m_error != 0; }
  // Closes the descriptor; 0, or -1 when closing failed.
  int close();

 private:
  // The bytes at m_at: from the block read ahead when it holds them, else read now.
  bool fill();
  void readAhead();
  // Reads `n` bytes at m_at straight into `out`; the bytes read.
  std::size_t readDirect(unsigned char* out, std::size_t n);

  int m_fd;
  vxio::BlockIo m_io;
  std::unique_ptr<unsigned char[]> m_blocks[2];
  int m_current = 0;
  off_t m_blockAt = 0;     // the file offset of the current block
  std::size_t m_have = 0;  // bytes in the current block
  off_t m_aheadAt = -1;    // the offset being read ahead into the other block, -1 none
  off_t m_at = 0;          // where the next read starts
  bool m_sequential = false;  // the last read went on from the one before
  bool m_direct = false;      // the last read went straight into the caller's memory
  int m_error = 0;
};

}  // namespace vxstore
