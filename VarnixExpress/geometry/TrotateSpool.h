// The spool of the quarter-turn rotation: whole lines of one image kept in
// a private temporary file while the image does not fit in memory.
//
// Lines are appended from the top, then read back in order (the store
// starts again at the first line after the last one was read) or singly by
// number. Two line layouts: photo (0) keeps each line exactly as in memory;
// document (1) keeps the high byte of each 16-bit sample only and reads the
// byte b back as the sample b * 256.
//
// Results are engine error codes: 0 success, 2 no memory, 11 disk full,
// 14 the file cannot be used, 16 a line out of range, 17 another write
// failure, 22 a read of a store with nothing in it.
#pragma once

#include <cstdint>
#include <string>

#include "VarnixExpress/transform/TransformMap.h"

class TrotateSpool {
 public:
  TrotateSpool();
  ~TrotateSpool();  // closes and removes the file

  TrotateSpool(const TrotateSpool&) = delete;
  TrotateSpool& operator=(const TrotateSpool&) = delete;

  // Takes the file `path` (already made, private) as the spool's file and
  // empties it. Any earlier file is removed first. 0, or 14.
  int SetupFile(const char* path);
  // The map and line layout of the lines to come; the store becomes empty.
  void setMap(const TransformMap& map, int layout);

  // Appends `count` lines of the map's bytes per row.
  int WriteLines(const unsigned char* lines, unsigned long count);
  // Ends writing (the map's height becomes the lines written when they
  // differ) or reading.
  void Close();
  // Reads the next `count` lines in order (at most the lines left); after
  // the last line the next read starts at the first again.
  int ReadLines(unsigned char* lines, unsigned long count);
  // Reads line `n` alone.
  int ReadSingleLine(unsigned short* line, int n);
  // Closes and removes the file.
  void Clear();

  const TransformMap& map() const { return m_map; }
  int layout() const { return m_layout; }
  int linesWritten() const { return m_linesWritten; }
  int linesRead() const { return m_linesRead; }
  bool writing() const { return m_writing; }
  const std::string& fileName() const { return m_path; }
  // Bytes read from the file since the file was set up.
  std::uint64_t bytesRead() const { return m_bytesRead; }

 private:
  std::size_t diskLineBytes() const;
  bool ensureConversion(std::size_t bytes);

  TransformMap m_map;
  int m_layout = 0;
  int m_fd = -1;
  std::string m_path;
  std::int32_t m_linesWritten = 0;
  std::int32_t m_linesRead = 0;
  bool m_writing = false;
  std::uint64_t m_bytesRead = 0;
  unsigned char* m_conversion = nullptr;  // document-layout lines on disk
  std::size_t m_conversionSize = 0;
};
