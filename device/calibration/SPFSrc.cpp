#include "device/calibration/SPFSrc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "device/calibration/Huff.h"
#include "device/calibration/ScannerProfile.h"
#include "device/log/DeviceLog.h"
#include "platform/FileRead.h"

CSPFSrc::~CSPFSrc() { Reset(); }

void CSPFSrc::Reset() {
  delete[] m_text;
  m_text = nullptr;
  m_version = -1.0;
}

int CSPFSrc::LoadFromFile(std::string path) {
  // Never through a link, and only a regular file: a FIFO or a device in its
  // place would block the open or never end. A file that is simply absent is
  // no fault (the profile has other sources).
  std::string error;
  int fd = vxplat::OpenRegularFile(path, &error, vxplat::FinalLink::Refuse);
  if (fd < 0) {
    if (errno != ENOENT)
      theLog.LogPrintf(static_cast<LONG>(LOG_CLASS_ERROR), "SPF: %.300s, .SPF file not read", error.c_str());
    return 0;
  }
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return 0;
  }
  CHuff huff;
  huff.HuffDecode(f);  // closes the file
  Reset();
  const DWORD size = huff.GetSize();
  if (size != 0) {
    m_text = new (std::nothrow) char[std::size_t(size) + 1];
    if (m_text) {
      huff.CopyBytes(m_text, size);
      m_text[size] = 0;
    }
  }
  return 1;
}

int CSPFSrc::LoadFromBuffer(const char* data, LONG size, int encoded) {
  if (!data || encoded != 0 || size < 0) return 0;
  Reset();
  m_text = new (std::nothrow) char[std::size_t(size) + 1];
  if (!m_text) return 0;
  std::memcpy(m_text, data, std::size_t(size));
  m_text[size] = 0;
  return 1;
}

LONG CSPFSrc::Size() const {
  if (!m_text) return 0;
  return static_cast<LONG>(std::strlen(m_text) + 1);
}

int CSPFSrc::CopyDataTo(char* dst, LONG n) const {
  if (!dst || !m_text) return 0;
  const LONG size = Size();
  const LONG k = n < size ? n : size;
  if (k > 0) std::memcpy(dst, m_text, std::size_t(k));
  return 1;
}

double CSPFSrc::Version() {
  if (!m_text || !*m_text) return 0.0;
  double v = 0.0;
  if (!CScannerProfile::ParseScannerProfile("VERSION", "", &v, 1, m_text)) v = 0.0;
  m_version = v;
  return v;
}
