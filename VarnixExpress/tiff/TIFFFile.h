// The line-oriented face of the TIFF library that the stages use: opens an
// existing TIFF file or creates a new one in one step, writes and reads whole
// lines, corrects the image height after a short write, and can swap red and
// blue of 8-bit RGB lines on the way out.
#pragma once

#include "VarnixExpress/tiff/TiffLibrary.h"

class TIFFFile {
 public:
  TIFFFile(const char* path, unsigned short byteOrder);
  ~TIFFFile();
  TIFFFile(const TIFFFile&) = delete;
  TIFFFile& operator=(const TIFFFile&) = delete;

  static bool fileExists(const char* path);
  bool isValid() const;
  bool writeLines(unsigned char* lines, int firstLine, int count);
  bool readLines(unsigned char* lines, int firstLine, int count);
  bool updateHeight() const;
  SHORT closeFile();

  cTiffLibrary* library() const { return m_library; }
  void setSwapRedBlue(bool on) { m_swapRedBlue = on ? 1 : 0; }

 private:
  cTiffLibrary* m_library = nullptr;  // owned
  LONG m_openState = 0;
  BYTE m_swapRedBlue = 0;
};
