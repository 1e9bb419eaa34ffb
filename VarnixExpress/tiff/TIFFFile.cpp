/*
 * Wraps one owned cTiffLibrary and turns its status codes into bools for callers that work in
 * lines. The constructor opens or creates according to whether the path exists. The line
 * operations test the library pointer, since it is null after a failed open and after closeFile().
 */
#include "VarnixExpress/tiff/TIFFFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

TIFFFile::TIFFFile(const char* path, unsigned short byteOrder) {
  m_library = new cTiffLibrary(path, byteOrder);
  bool ok;
  if (fileExists(path)) {
    // An existing file that is not a TIFF is left untouched; the library
    // stays, with no open file, so that every later operation fails.
    if (!isValid()) return;
    ok = m_library->OpenTiff() == kTiffOK && m_library->GetSubfile(0) == kTiffOK;
  } else {
    ok = m_library->CreateTiff() == kTiffOK && m_library->CreateSubfile() == kTiffOK;
  }
  if (!ok) {
    delete m_library;
    m_library = nullptr;
  }
}

TIFFFile::~TIFFFile() {
  // A new file still open here was never closed: it is discarded, as a
  // cancelled save (closeFile publishes it).
  delete m_library;
}

bool TIFFFile::fileExists(const char* path) {
  struct stat st;
  // lstat does not follow a symlink, so a dangling link also counts as existing and is not taken
  // for a free name.
  return path && *path && lstat(path, &st) == 0;
}

bool TIFFFile::isValid() const {
  if (m_openState != 0 || !m_library) return false;
  if (m_library->isOpen()) return true;
  bool ok = m_library->OpenTiff() == kTiffOK;
  // This is only a probe: a file opened here is closed again, and the constructor then opens it
  // afresh.
  if (m_library->isOpen()) m_library->CloseTiff();
  return ok;
}

bool TIFFFile::writeLines(unsigned char* lines, int firstLine, int count) {
  if (count == 0) return true;
  if (!m_library || !lines || count < 0 || firstLine < 0) return false;
  cTiffLibrary& t = *m_library;
  if (static_cast<LONGLONG>(firstLine) + count > t.ImageLength) count = static_cast<int>(t.ImageLength) - firstLine;
  if (count <= 0) return count == 0;
  const int bpl = t.bytesPerLine();
  const bool swap = m_swapRedBlue && t.BitsPerSample[0] == 8 && t.SamplesPerPixel == 3;
  auto exchange = [&]() {
    for (int r = 0; r < count; ++r) {
      unsigned char* p = lines + static_cast<std::ptrdiff_t>(r) * bpl;
      for (DWORD x = 0; x < t.ImageWidth; ++x) std::swap(p[3 * x], p[3 * x + 2]);
    }
  };
  // The swap happens in the caller's buffer, so the second exchange after PutImage puts the bytes
  // back, also when the write failed.
  if (swap) exchange();
  bool ok = t.PutImage(0, firstLine, count, lines, bpl) == kTiffOK;
  if (swap) exchange();
  return ok;
}

bool TIFFFile::readLines(unsigned char* lines, int firstLine, int count) {
  if (!m_library) return false;
  return m_library->GetImage(0, firstLine, count, lines, m_library->bytesPerLine()) == kTiffOK;
}

bool TIFFFile::updateHeight() const { return m_library && m_library->UpdateSubfile(0) == kTiffOK; }

SHORT TIFFFile::closeFile() {
  SHORT r = kTiffNoFile;
  if (m_library) {
    r = m_library->CloseTiff();
    delete m_library;
    m_library = nullptr;
  }
  m_openState = 0;
  return r;
}
