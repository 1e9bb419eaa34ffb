#include "Dravik/config/ConfigFile.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>

#include "Dravik/config/AnalysisSlot.h"
#include "VarnixExpress/foundation/Portability.h"
#include "platform/FileRead.h"

namespace {

// Set by the engine, read by the analysis (possibly on another thread).
std::mutex g_launchMutex;
std::string g_launchPath;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* SkipBlanks(const char* p) {
  while (*p && IsBlank(*p)) ++p;
  return p;
}

// The next blank-separated word at or after `p` (empty at the end); `p`
// moves past it.
std::string_view NextWord(const char*& p) {
  p = SkipBlanks(p);
  const char* start = p;
  while (*p && !IsBlank(*p)) ++p;
  return std::string_view(start, static_cast<std::size_t>(p - start));
}

// One number as "%d" reads it: blanks, an optional sign, decimal digits. It
// must fit in 32 bits.
bool ReadInt(const char*& p, std::int32_t& out) {
  const char* s = SkipBlanks(p);
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (*s < '0' || *s > '9') return false;
  long long value = 0;
  while (*s >= '0' && *s <= '9') {
    value = value * 10 + (*s++ - '0');
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<std::int32_t>(value);
  p = s;
  return true;
}

// One number as "%f" reads it (decimal, with an optional exponent). Values
// out of single-precision range and infinities or NaNs do not parse: the
// analysis turns these numbers into pixel positions.
bool ReadFloat(const char*& p, float& out) {
  const char* s = SkipBlanks(p);
  if (*s == '+') {
    ++s;
    if (*s == '+' || *s == '-') return false;
  }
  float value = 0.0f;
  auto [end, ec] = std::from_chars(s, s + std::strlen(s), value, std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(value)) return false;
  out = value;
  p = end;
  return true;
}

// Reads the numbers `spec` lists ('d' integer, 'f' float) into record fields
// `first`, `first` + 1, ...; stops at the first that does not parse.
template <class Record>
void ReadFields(const char* p, const char* spec, Record& record, int first = 1) {
  for (int n = first; *spec; ++spec, ++n) {
    if (*spec == 'd') {
      std::int32_t v;
      if (!ReadInt(p, v)) return;
      record.SetInt(n, v);
    } else {
      float v;
      if (!ReadFloat(p, v)) return;
      record.SetFloat(n, v);
    }
  }
}

// The fill-area kind of a key's second letter.
std::int32_t FillKind(char letter) {
  switch (letter) {
    case 'X': return 1;
    case 'M': return 2;
    case 'S': return 3;
    case 'L': return 4;
    default: return 0;
  }
}

std::string_view SlotText(int slot) {
  const char* text = cDataCollab::CoGetText(slot);
  return text ? std::string_view(text) : std::string_view();
}

// Opens the legacy file for reading: never through a link, and only a
// regular file (a device or pipe in its place would block the analysis).
FILE* OpenLegacyFile(const std::string& path) {
  int fd = vxplat::OpenRegularFile(path, nullptr, vxplat::FinalLink::Refuse);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "r");
  if (!file) ::close(fd);
  return file;
}

}  // namespace

// ---- CConfigFileBase -----------------------------------------------------------

void CConfigFileBase::GetLaunchPath(char* path, bool) {
  if (!path) return;
  std::lock_guard<std::mutex> lock(g_launchMutex);
  std::snprintf(path, MAX_PATH, "%s", g_launchPath.c_str());
}

void CConfigFileBase::SetLaunchPath(const char* folder) {
  std::lock_guard<std::mutex> lock(g_launchMutex);
  g_launchPath.clear();
  if (!folder || !*folder) return;
  std::string f = folder;
  if (f.back() != '/') f += '/';
  // The folder, "zqLegacy.dcf" and a zero must fit a MAX_PATH buffer.
  if (f.size() + 13 > static_cast<std::size_t>(MAX_PATH)) {
    std::fprintf(stderr, "varnix: analysis support folder too long: %s\n", folder);
    return;
  }
  g_launchPath = f;
}

// ---- CConfigFile -------------------------------------------------------------------

CConfigFile::CConfigFile()
    : m_general{0, 0.0f, 0.0f},
      m_IB1(kDefaultIB1),
      m_IB2(kDefaultIB2),
      m_sectionSelected(0),
      m_lidRemoval{0, {}},
      m_log("ConfigLog", "_LogConfig.txt") {
  m_log.ClearLog();
}

CConfigFile::~CConfigFile() {
  // The table outlives this object: leave no pointer into it behind.
  auto forget = [](int slot, const void* mine) {
    if (CoGetPtr(slot) == reinterpret_cast<long long>(mine)) CoPutPtr(slot, 0);
  };
  forget(AnalysisSlot::identificationRecords, &m_idDescr);
  forget(AnalysisSlot::layoutRecords, &m_layoutDescr);
  forget(AnalysisSlot::configObject, &m_general);
  forget(AnalysisSlot::fillAreaRecords, &m_fillAreas);
  forget(AnalysisSlot::lidRemovalSetting, &m_lidRemoval);
}

void CConfigFile::Update() {
  m_general.given = 0;
  m_fillAreas.clear();
  m_idDescr.clear();
  m_layoutDescr.clear();
  m_lidRemoval.selector = 0;
  m_lidRemoval.text[0] = 0;
  m_sectionSelected = 0;
  m_IB1 = kDefaultIB1;
  m_IB2 = kDefaultIB2;

  ReadConfigFile();

  CoPutPtr(AnalysisSlot::configObject, reinterpret_cast<long long>(&m_general));
  CoPutPtr(AnalysisSlot::fillAreaRecords, reinterpret_cast<long long>(&m_fillAreas));
  CoPutValue(AnalysisSlot::emptySlideBrightness, m_IB1);
  CoPutValue(AnalysisSlot::templateBrightness, m_IB2);
  CoPutPtr(AnalysisSlot::lidRemovalSetting, reinterpret_cast<long long>(&m_lidRemoval));
  CoPutPtr(AnalysisSlot::identificationRecords, reinterpret_cast<long long>(&m_idDescr));
  CoPutPtr(AnalysisSlot::layoutRecords, reinterpret_cast<long long>(&m_layoutDescr));
}

int CConfigFile::ReadLine(FILE* file, char* line, int size) {
  if (!line || size <= 0) return 0;
  line[0] = 0;
  if (!file || size < 3) return 0;
  for (;;) {
    if (!std::fgets(line, size - 1, file)) {
      line[0] = 0;
      return 0;
    }
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    if (n > 0) return static_cast<int>(n);
  }
}

void CConfigFile::ReadConfigFile() {
  const char* text = CoGetText(AnalysisSlot::dcfText);
  FILE* file = nullptr;
  if (text) {
    WriteLog("Using SPF-DCF data block");
    // The stream only reads the text; an empty text is an empty stream.
    static char empty[1] = {0};
    const std::size_t size = std::strlen(text);
    file = size ? fmemopen(const_cast<char*>(text), size, "r") : fmemopen(empty, 1, "r");
  } else {
    char folder[MAX_PATH] = {};
    CConfigFileBase::GetLaunchPath(folder, false);
    // Without a known support folder there is no legacy file (never a file
    // of the current folder).
    if (folder[0]) {
      char path[MAX_PATH + 16] = {};
      std::snprintf(path, sizeof path, "%szq%s.dcf", folder, "Legacy");
      file = OpenLegacyFile(path);
    }
    if (file) WriteLog("Using Legacy Dravik Configuration File");
  }
  if (!file) {
    WriteLog("No Config File");
    return;
  }
  ReadLines(file);
  std::fclose(file);
}

void CConfigFile::ReadLines(FILE* file) {
  char line[kLineSize];
  if (ReadLine(file, line, kLineSize) == 0 || std::strncmp(line, "DravikConfig", 12) != 0) {
    WriteLog("!!!!! Invalid Config File");
    return;
  }
  int length;
  while ((length = ReadLine(file, line, kLineSize)) > 0) {
    if (length > 3 && line[0] == '>') ReadKeyLine(line);
  }
}

void CConfigFile::ReadKeyLine(const char* line) {
  // The key is the line's first word without its '>' ("> AM" has no key).
  const char* p = line;
  const std::string_view key = NextWord(p).substr(1);

  if (key == "M") {
    // A section names both the model and the variant; one that lacks a
    // name is never the scanner's.
    const std::string_view model = NextWord(p);
    const std::string_view variant = NextWord(p);
    m_sectionSelected = !model.empty() && !variant.empty() && model == SlotText(AnalysisSlot::modelString) &&
                        variant == SlotText(AnalysisSlot::modelString2);
    return;
  }
  if (!m_sectionSelected) return;

  // Keys of one value go straight to their slot; a value that does not parse
  // leaves the slot as it was.
  auto slotValue = [&](int slot) {
    std::int32_t v;
    if (ReadInt(p, v)) CoPutValue(slot, v);
  };

  if (key == "AM") {
    slotValue(AnalysisSlot::analysisMode);
  } else if (key == "AT") {
    slotValue(AnalysisSlot::photoMode);
  } else if (key == "LC") {
    slotValue(AnalysisSlot::scannerLidColor);
  } else if (key == "G") {
    m_general.given = 1;
    if (ReadFloat(p, m_general.gamma)) ReadFloat(p, m_general.value2);
  } else if (key == "IB") {
    if (ReadInt(p, m_IB1)) ReadInt(p, m_IB2);
  } else if (key == "LR") {
    ReadInt(p, m_lidRemoval.selector);
    if (const char* after = std::strchr(line, 'P')) {
      std::snprintf(m_lidRemoval.text, sizeof m_lidRemoval.text, "%s", after + 1);
    }
  } else if (key.size() == 3 && (key[0] == 'F' || key[0] == 'I') && (key[2] == 'L' || key[2] == 'V')) {
    sFillAreaDescr area{FillKind(key[1]), 0.0f, 0.0f, 0.0f, 0.0f, 0};
    if (ReadFloat(p, area.x) && ReadFloat(p, area.y) && ReadFloat(p, area.width) && ReadFloat(p, area.height)) {
      if (key[2] == 'V') ReadInt(p, area.fill);
    }
    if (key[2] == 'L') area.fill = CoGetValue(AnalysisSlot::scannerLidColor);
    m_fillAreas.push_back(area);
  } else if (key.size() == 3 && key[0] == 'T' && key[1] == 'I') {
    const char* spec = nullptr;
    switch (key[2]) {
      case 'F': spec = "ddffffd"; break;
      case 'H': spec = "ddffff"; break;
      case 'B': spec = "ffff"; break;
      case 'L': spec = "ff"; break;
      default: return;
    }
    STMAIDDescr record{};
    record.kind = key[2];
    ReadFields(p, spec, record);
    m_idDescr.push_back(record);
  } else if (key.size() == 3 && key[0] == 'T' && key[1] == 'L') {
    const char* spec = nullptr;
    switch (key[2]) {
      case 'P': spec = "dff"; break;
      case 'W': spec = "dffff"; break;
      case 'G': spec = "dffffdd"; break;
      default: return;
    }
    STMALayoutDescr record{};
    record.kind = key[2];
    ReadFields(p, spec, record);
    m_layoutDescr.push_back(record);
  }
}
