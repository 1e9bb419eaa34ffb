// Debug images: uncompressed 24-bit BMP files of the analysis' intermediate
// images, written to the temporary root while the preference "bitmaps" is
// non-zero (maps need a second switch, EnableWriteMaps).
//
// Lines are written in the order the caller gives them, first line first,
// so a BMP reader shows the image upside down. Each file is written to a new
// private file beside its name and renamed over the name when closed. A file
// that cannot be made is skipped without a word to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "VarnixExpress/dib/CDib.h"

// A minimal BMP writer.
class WriteDebugBmp {
 public:
  static constexpr int kHeaderBytes = 54;
  static constexpr int kModeBytes = 3;    // 8-bit bytes
  static constexpr int kModeSamples = 6;  // 16-bit samples

  WriteDebugBmp() = default;
  WriteDebugBmp(const WriteDebugBmp&) = delete;
  WriteDebugBmp& operator=(const WriteDebugBmp&) = delete;
  ~WriteDebugBmp();

  // Fills both headers, creates the file and writes the 54 header bytes.
  // 0 when the size is not positive, the file would pass 2^31 − 1 bytes, the
  // mode is neither 3 nor 6, or the file cannot be made.
  int Open(const char* name, int width, int height, int mode, int resolution);
  // Mode 3: writes the bytes, counting them on the line; a line that holds
  // its data bytes is padded with copies of its last byte. Mode 6: writes
  // the bytes as they are.
  void WriteBytes(const unsigned char* data, int n);
  // Mode 3: the n bytes in one piece. Mode 6: `data` holds 16-bit samples and
  // each of its n / 6 pixels is written as the high bytes of its samples.
  void WriteLine(const unsigned char* data, int n);
  // Mode 3: v's low byte, counted on the line (no padding).
  void WriteValue(unsigned int v);
  // Closes the file and puts it in place.
  void Close();

  bool IsOpen() const { return m_file != nullptr; }

 private:
  void Put(const unsigned char* data, std::size_t n);

  BITMAPFILEHEADER m_fileHeader{};
  BITMAPINFOHEADER m_infoHeader{};
  std::FILE* m_file = nullptr;
  int m_width = 0;
  int m_height = 0;
  int m_mode = 0;
  int m_dataBytesPerLine = 0;
  int m_paddedBytesPerLine = 0;
  int m_resolution = 0;
  std::string m_name;       // the file's name
  std::string m_private;    // the private file written until Close
  std::int64_t m_room = 0;  // bytes the header leaves for the pixel data

  // Bytes written on the current line, shared by all writers.
  static int s_lineBytes;
};

// When "bitmaps" is set: temporary root + name, width × height pixels of
// 24-bit (R, G, B) or 8-bit (gray) data; other depths give the headers only.
void WriteDebugImage(const char* name, const unsigned char* data, int width, int height, int resolution, int depth);
// When "bitmaps" is set and maps are on: a map whose 0 bytes are black and
// all others white.
void WriteDebugMap(const char* name, const unsigned char* map, int width, int height, int resolution);
// Map writing on when `on` is 1.
void EnableWriteMaps(int on);
// A debug image written in pieces: DebugImageOpen opens it (when "bitmaps"
// is set) and returns Open's result, DebugImageWriteLines adds lines of
// width × depth / 8 bytes, DebugImageClose closes it.
int DebugImageOpen(const char* name, int width, int height, int resolution, int depth);
void DebugImageWriteLines(const unsigned char* data, int lines);
void DebugImageClose();
