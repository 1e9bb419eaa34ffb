// The small file class under the TIFF library.
//
// A new file is written under a temporary name in the same folder and renamed
// over its target when it is closed after a clean write, so a failed write
// never destroys an existing file. Existing files are opened without
// following a symlink. Reads and writes go through a private buffer, so
// the codecs' small blocks do not each cost a system call; a full buffer of
// writes goes to the file on a thread of its own while the next one fills,
// and a failed background write fails the file at the next call that meets
// it or at the close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/BlockIo.h"
#include "VarnixExpress/foundation/WinTypes.h"

class FileIO {
 public:
  explicit FileIO(const char* name);
  // A created file still open here is discarded: only FileClose publishes it.
  virtual ~FileIO();

  FileIO(const FileIO&) = delete;
  FileIO& operator=(const FileIO&) = delete;

  // Every operation returns -1 on failure.
  int FileCreate();   // new file, read and write; -1 when a handle is already held
  int FileOpen();     // existing file (read-write, else read-only)
  int FileClose();    // 0 on success; a created file then takes its name
  int FileDelete();   // removes the file (and an unfinished temporary one)
  int FileRead(unsigned char* buf, unsigned int n);
  int FileWrite(unsigned char* buf, unsigned int n);
  // origin 0 start, 1 current, 2 end; returns the new position or -1.
  LONGLONG FileSeek(unsigned char origin, LONGLONG offset);

  bool isOpen() const { return m_handle > 0; }
  // A created file not yet renamed to its name.
  bool isNew() const { return !m_tempName.empty(); }
  LONGLONG size() const { return m_size; }
  const std::string& name() const { return m_name; }

 private:
  bool flush();
  // Waits for a block going out on the writing thread; false (the file
  // marked failed) when it did not reach the file.
  bool settle();
  // Starts the full buffer out on the writing thread and takes the other one.
  bool handOff();
  // Writes `n` bytes at the position outside the buffer's end: into the
  // buffer when they fall in it, kept for later when they fall before it.
  // n, -1 when kept bytes could not be written, or 0 when they fall partly
  // in or past the buffer (nothing done).
  int patch(const unsigned char* buf, unsigned int n);
  // Writes the bytes kept by patch(), in the order they came; false (the
  // file marked failed) when the file refuses them.
  bool putPatches();

  int m_handle = 0;  // 0 none, -1 after a failed open
  std::string m_name;
  std::string m_tempName;  // set while a created file is being written
  bool m_failed = false;   // a write failed: the created file is dropped
  LONGLONG m_pos = 0;
  LONGLONG m_size = 0;
  std::vector<unsigned char> m_buf;
  std::vector<unsigned char> m_spare;  // the block the writing thread holds, or the next one
  std::unique_ptr<vxio::BlockIo> m_io;
  struct Patch {
    LONGLONG at;
    std::size_t from;  // in m_patchBytes
    unsigned int bytes;
  };
  std::vector<Patch> m_patches;  // small writes before the buffer, not yet in the file
  std::vector<unsigned char> m_patchBytes;
  LONGLONG m_bufStart = 0;
  std::size_t m_bufLen = 0;
  bool m_dirty = false;  // buffer holds unwritten bytes (else it caches reads)
};
