#include "device/calibration/ScannerProfile.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "device/calibration/SPFSrc.h"
#include "device/log/CallTracer.h"
#include "device/log/DeviceLog.h"
#include "platform/TempRoot.h"

namespace {

constexpr const char* kDelimiters = " ,\t\n\r";

CScannerProfile* s_instance = nullptr;
char s_baseName[CScannerProfile::kBaseNameSize] = {};
std::string s_supportFolder;

// A reader over one text: the position of the next line.
struct LineReader {
  const char* text = nullptr;
  std::size_t pos = 0;

  // Reads the next line, at most n - 1 characters, keeping its LF or CR.
  // False at the end of the text.
  bool next(char* buf, int n) {
    if (!text || n < 2) return false;
    const char* t = text + pos;
    if (!*t) return false;
    int i = 0;
    while (i < n - 1 && t[i]) {
      const char c = t[i];
      buf[i++] = c;
      if (c == '\n' || c == '\r') break;
    }
    buf[i] = 0;
    pos += std::size_t(i);
    return true;
  }
};

// The process-wide reader behind sgets.
LineReader s_reader;

bool isComment(const char* line) {
  return (line[0] == '/' && line[1] == '/') || line[0] == '#';
}

bool isDelimiter(char c, const char* delimiters) {
  return c != 0 && std::strchr(delimiters, c) != nullptr;
}

// Splits `line` in place like strtok, without hidden state.
char* nextToken(char*& cursor, const char* delimiters) {
  while (isDelimiter(*cursor, delimiters)) ++cursor;
  if (!*cursor) return nullptr;
  char* start = cursor;
  while (*cursor && !isDelimiter(*cursor, delimiters)) ++cursor;
  if (*cursor) *cursor++ = 0;
  return start;
}

// Decimal text as the C library reads it in the "C" locale, whatever locale
// the host application has set.
double readNumber(const char* token) {
  static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  if (!cLocale) return std::atof(token);
  return strtod_l(token, nullptr, cLocale);
}

std::string searchKey(const char* key, const char* variant) {
  std::string k = key ? key : "";
  if (variant && *variant) {
    k += '_';
    k += variant;
  }
  return k;
}

// Reads `count` numbers from the lines after the reader's position; comment
// lines are skipped. A step is a line read or a token stored; the search
// gives up after kMaxSteps of them.
int readNumbers(LineReader& r, double* out, const char* delimiters, unsigned short count) {
  if (count == 0) return 1;
  if (!out) return 0;
  char buf[CScannerProfile::kLineSize];
  unsigned stored = 0;
  int steps = 0;
  while (steps < CScannerProfile::kMaxSteps) {
    if (!r.next(buf, CScannerProfile::kLineSize)) return 0;
    ++steps;
    if (isComment(buf)) continue;
    char* cursor = buf;
    while (char* tok = nextToken(cursor, delimiters)) {
      out[stored++] = readNumber(tok);
      if (stored == count) return 1;
      if (++steps >= CScannerProfile::kMaxSteps) return 0;
    }
  }
  return 0;
}

// Moves the reader past the first non-comment line whose first token is
// `key`; false when there is none.
bool findSection(LineReader& r, const std::string& key) {
  char buf[CScannerProfile::kLineSize];
  while (r.next(buf, CScannerProfile::kLineSize)) {
    if (isComment(buf)) continue;
    char* cursor = buf;
    const char* tok = nextToken(cursor, kDelimiters);
    if (tok && key == tok) return true;
  }
  return false;
}

// The first occurrence of `line` at the start of a line of `text`, at or
// after `from`.
const char* findLineStart(const char* text, const char* from, const std::string& line) {
  for (const char* p = std::strstr(from, line.c_str()); p; p = std::strstr(p + 1, line.c_str())) {
    if (p == text || p[-1] == '\n' || p[-1] == '\r') return p;
  }
  return nullptr;
}

}  // namespace

// ---- process-wide instance ---------------------------------------------------

CScannerProfile* CScannerProfile::Instance(const char* baseName, _SCAN_DEV_INFO*,
                                           const wchar_t*, const unsigned char* deviceData,
                                           DWORD deviceSize) {
  if (!s_instance) {
    std::memset(s_baseName, 0, sizeof s_baseName);
    if (baseName) std::strncpy(s_baseName, baseName, kBaseNameSize - 1);
    s_instance = new CScannerProfile(s_baseName, deviceData, deviceSize);
  }
  return s_instance;
}

void CScannerProfile::SelfDestruct() {
  delete s_instance;
  s_instance = nullptr;
  std::memset(s_baseName, 0, sizeof s_baseName);
}

void CScannerProfile::SetSupportFolder(const std::string& folder) { s_supportFolder = folder; }
std::string CScannerProfile::SupportFolder() { return s_supportFolder; }

CScannerProfile::CScannerProfile(const char* baseName, const unsigned char* deviceData,
                                 DWORD deviceSize)
    : m_log(std::make_unique<CLog>()) {
  CHRESULT trace("CScannerProfile::Constructor", 0, nullptr, 0);
  Choose(baseName, deviceData, deviceSize);
}

CScannerProfile::~CScannerProfile() = default;

void CScannerProfile::Choose(const char* baseName, const unsigned char* deviceData,
                             DWORD deviceSize) {
  CSPFSrc device, library, file;

  // 1. The data the device delivered through its profile interface. An
  // empty buffer counts as no data, so it never outranks a real file.
  if (deviceData && deviceSize <= 0x7FFFFFFFu) {
    device.LoadFromBuffer(reinterpret_cast<const char*>(deviceData),
                          static_cast<LONG>(deviceSize), 0);
  }
  if (device.Size() <= 1) {
    m_log->LogString(LOG_DETAIL_DEVICE, "SPF: ISPF interface not available");
  }

  // 2. The model's file in the support folder. The name comes from the
  // device, so it must be one plain path component.
  const std::string name = std::string(baseName ? baseName : "") + ".spf";
  const std::string folder = s_supportFolder;
  if (!vxplat::IsSafePathComponent(baseName ? baseName : "") ||
      !vxplat::IsSafePathComponent(name)) {
    m_log->LogPrintf(static_cast<LONG>(LOG_CLASS_ERROR),
                     "SPF: profile name \"%.259s\" is not a plain file name, .SPF file not read",
                     baseName ? baseName : "");
  } else if (folder.empty()) {
    m_log->LogString(LOG_DETAIL_DEVICE, "SPF: no support folder, .SPF file not read");
  } else {
    std::string path = folder;
    if (path.back() != '/') path += '/';
    file.LoadFromFile(path + name);
  }

  // 3. The library source stays empty.

  const bool haveDevice = device.Size() > 1;
  const bool haveLibrary = library.Size() > 1;
  const bool haveFile = file.Size() > 1;
  if (!haveDevice && !haveLibrary && !haveFile) {
    m_log->LogString(LOG_CLASS_ERROR, "Failed load of SPF data from all sources");
    return;
  }

  const CSPFSrc* chosen = nullptr;
  double version = -1.0;
  if (haveDevice) {
    chosen = &device;
    version = device.Version();
    m_log->LogPrintf(static_cast<LONG>(LOG_DETAIL_DEVICE), "using ISPF data: version %f, size %d",
                     version, device.Size());
  }
  if (haveLibrary && library.Version() > version) {
    chosen = &library;
    version = library.Version();
    m_log->LogPrintf(static_cast<LONG>(LOG_DETAIL_DEVICE),
                     "using SPF data from .DLL: version %f, size %d", version, library.Size());
  }
  if (haveFile && file.Version() > version) {
    chosen = &file;
    version = file.Version();
    m_log->LogPrintf(static_cast<LONG>(LOG_DETAIL_DEVICE),
                     "using SPF data from .SPF: version %f, size %d", version, file.Size());
  }
  if (chosen) {
    m_textSize = std::strlen(chosen->Text());
    m_text.reset(new char[m_textSize + 1]);
    std::memcpy(m_text.get(), chosen->Text(), m_textSize + 1);
    m_version = version;
  }

  if (m_log->IsEnabled(LOG_DETAIL_PROFILE_DUMP)) {
    if (haveDevice) DumpText("SPF_hw.txt", device.Text());
    if (haveLibrary) DumpText("SPF_DLL.txt", library.Text());
  }
}

void CScannerProfile::DumpText(const char* fileName, const char* text) {
  const std::string path = vxplat::TempRoot() + fileName;
  // A fresh private file each time; an old one (or a link in its place) is
  // removed first, never written through.
  ::unlink(path.c_str());
  int fd = vxplat::CreateExclusiveFile(path);
  if (fd < 0) return;
  const std::size_t n = std::strlen(text);
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, text + done, n - done);
    if (w <= 0) break;
    done += std::size_t(w);
  }
  ::close(fd);
  m_log->LogPrintf(static_cast<LONG>(LOG_DETAIL_DEVICE), "txt version of SPF data dumped to %s",
                   path.c_str());
}

// ---- section readers ---------------------------------------------------------

char* CScannerProfile::sgets(char* buf, int n, const char* text) {
  if (n == -1) {
    s_reader.text = text;
    s_reader.pos = 0;
    return buf;
  }
  if (s_reader.text != text) {  // a new text starts at its beginning
    s_reader.text = text;
    s_reader.pos = 0;
  }
  return s_reader.next(buf, n) ? buf : nullptr;
}

int CScannerProfile::GetTheMatrix(double* out, const char* delimiters, unsigned short count,
                                  const char* text) {
  if (s_reader.text != text) {
    s_reader.text = text;
    s_reader.pos = 0;
  }
  return readNumbers(s_reader, out, delimiters ? delimiters : kDelimiters, count);
}

int CScannerProfile::ParseScannerProfile(const char* key, const char* variant, double* out,
                                         unsigned short count, const char* text) {
  if (!text || !*text || !key) return 0;
  s_reader.text = text;
  s_reader.pos = 0;
  if (!findSection(s_reader, searchKey(key, variant))) return 0;
  return readNumbers(s_reader, out, kDelimiters, count);
}

void CScannerProfile::BuildIndex() {
  m_indexed = true;
  if (!m_text) return;
  LineReader r{m_text.get(), 0};
  char buf[kLineSize];
  while (r.next(buf, kLineSize)) {
    if (isComment(buf)) continue;
    char* cursor = buf;
    if (const char* tok = nextToken(cursor, kDelimiters)) m_index.emplace(tok, r.pos);
  }
}

int CScannerProfile::ParseScannerProfile(const char* key, const char* variant, double* out,
                                         unsigned short count) {
  if (!m_text || !*m_text.get() || !key) return 0;
  if (!m_indexed) BuildIndex();
  auto it = m_index.find(searchKey(key, variant));
  if (it == m_index.end()) return 0;
  LineReader r{m_text.get(), it->second};
  return readNumbers(r, out, kDelimiters, count);
}

int CScannerProfile::ParseScannerProfileRaw(const char* key, char* out, DWORD outSize,
                                            DWORD* length, const char* text) {
  if (!key || !*key || !out || outSize == 0 || !length || !text || !*text) return 0;
  const std::string open = std::string(key) + "\r\n";
  const std::string close = "/" + open;
  const char* begin = findLineStart(text, text, open);
  if (!begin) return 0;
  begin += open.size();
  const char* end = findLineStart(text, begin, close);
  if (!end) return 0;
  std::size_t n = std::size_t(end - begin);
  if (n > outSize - 1) n = outSize - 1;
  std::memcpy(out, begin, n);
  out[n] = 0;
  *length = static_cast<DWORD>(n);
  return 1;
}

int CScannerProfile::ParseScannerProfileRaw(const char* key, char* out, DWORD outSize,
                                            DWORD* length) {
  return ParseScannerProfileRaw(key, out, outSize, length, m_text.get());
}
