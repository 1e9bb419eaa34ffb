// The engine log: category files, error lines, task timers and the
// preference reads behind every switch. The profiler is in EngineProfile.cpp.
#include "VarnixExpress/foundation/EngineLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "VarnixExpress/foundation/EngineLogState.h"
#include "VarnixExpress/foundation/LogClock.h"
#include "VarnixExpress/foundation/Portability.h"
#include "platform/TempRoot.h"

namespace vxlog {

EngineLogState& State() {
  static EngineLogState s;
  return s;
}

}  // namespace vxlog

using vxlog::State;

namespace {

constexpr char kLogFolderName[] = "VarnixExpressLog";
constexpr int kFormatRoom = 1024;  // 1023 characters and the terminator

// Appends `line` to the category's file in one write. Categories are names
// chosen by the engine's own code; anything that is not a plain file name is
// refused rather than turned into a path.
void AppendToCategory(const std::string& folder, char const* category, const std::string& line) {
  if (folder.empty() || !category || !vxplat::IsSafePathComponent(category)) return;
  std::string path = folder + category + ".txt";
  int fd = vxplat::OpenNoFollow(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return;
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::string TimeStamp() {
  std::tm tm{};
  vxlog::LogLocalTime(&tm);
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, "%b %d,%Y %H:%M:%S", &tm);
  return std::string(buf, n);
}

// Unlinks a file of the log folder relative to the folder's descriptor,
// never following a link (a link itself is removed, not its target).
void UnlinkInFolder(const std::string& folder, const std::string& name) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return;
  ::unlinkat(dfd, name.c_str(), 0);
  ::close(dfd);
}

}  // namespace

void WriteLogInit() {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (GetRegistryDWord("LogEnable") == 0) return;
  std::string folder = vxplat::MakePrivateDir(vxplat::TempRoot() + kLogFolderName);
  if (folder.empty()) return;  // no usable folder: logging stays off
  s.pathname = folder;
  s.logLevel = GetRegistryDWord("LogLevel");
  s.enable.store(1, std::memory_order_release);
}

int LogEnabled() { return State().enable.load(std::memory_order_acquire); }

unsigned LogLevel() { return State().logLevel; }

const char* LogFolder() { return State().pathname.c_str(); }

void ClearAllLogs() {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!LogEnabled() || GetRegistryDWord("LogNoClear") != 0) return;
  int dfd = ::open(s.pathname.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return;
  int scan = ::dup(dfd);
  DIR* dir = scan >= 0 ? ::fdopendir(scan) : nullptr;
  if (!dir) {
    if (scan >= 0) ::close(scan);
    ::close(dfd);
    return;
  }
  while (struct dirent* e = ::readdir(dir)) {
    std::size_t len = std::strlen(e->d_name);
    if (len <= 4 || std::strcmp(e->d_name + len - 4, ".txt") != 0) continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Only our own plain files (and stray links, which are removed as links).
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    ::unlinkat(dfd, e->d_name, 0);
  }
  ::closedir(dir);
  ::close(dfd);
}

void ClearLog(char const* category) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  for (auto& t : s.startTime) t = 0;
  if (!LogEnabled() || !category || !vxplat::IsSafePathComponent(category)) return;
  UnlinkInFolder(s.pathname, std::string(category) + ".txt");
}

void SuspendLogDateTime(bool suspend) { State().suspendDateTime.store(suspend ? 1 : 0); }

void WriteLog(char const* category, unsigned level, char const* text) {
  auto& s = State();
  if (!s.enable.load(std::memory_order_acquire)) return;
  if (!category || !*category) return;
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (level > s.logLevel) return;
  if (GetRegistryDWord(category) == 0) return;
  std::string line;
  if (GetRegistryDWord("LogNoDateTime") != 0 || s.suspendDateTime.load()) {
    line = text ? text : "";
  } else {
    line = TimeStamp() + "   " + (text ? text : "");
  }
  line += '\n';
  AppendToCategory(s.pathname, category, line);
}

void WriteLogFmt(char const* category, unsigned level, char const* format, ...) {
  if (!State().enable.load(std::memory_order_acquire)) return;
  char buf[kFormatRoom];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format ? format : "", args);
  va_end(args);
  WriteLog(category, level, buf);
}

int LogErrorLoc(int code, char const* text, char const* file, int line) {
  if (!State().enable.load(std::memory_order_acquire)) return code;
  char const* name = file ? file : "";
  for (char const* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  static char const* const kCategories[] = {"Pipelines", "Flip", "Sequence", "Interface"};
  for (char const* category : kCategories) {
    WriteLogFmt(category, 0, "ERROR  %d  %s    %s  Line#%d", code, text ? text : "", name, line);
  }
  return code;
}

int MarkBeginTask(char const* category, char const* /*text*/) {
  auto& s = State();
  std::unique_lock<std::recursive_mutex> lock(s.mutex);
  for (int slot = 10; slot < vxlog::kTaskSlots; ++slot) {
    if (s.startTime[slot] == 0) {
      s.startTime[slot] = vxlog::LogTickCount();
      if (s.startTime[slot] == 0) s.startTime[slot] = 1;  // 0 marks a free slot
      lock.unlock();
      if (category && *category) WriteLog(category, 0, "Time --- Start");
      return slot;
    }
  }
  return -1;
}

void MarkBeginTask(int slot, char const* category, char const* text) {
  if (slot < 0 || slot > 9) return;
  auto& s = State();
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.startTime[slot] = vxlog::LogTickCount();
    if (s.startTime[slot] == 0) s.startTime[slot] = 1;
  }
  if (category && *category) WriteLogFmt(category, 0, "Time --- Start  %s", text ? text : "");
}

void LogEndTask(int slot, char const* category, char const* text) {
  if (slot < 0 || slot >= vxlog::kTaskSlots) return;
  auto& s = State();
  DWORD start;
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    start = s.startTime[slot];
    s.startTime[slot] = 0;
  }
  if (start == 0) return;
  float seconds = static_cast<float>(static_cast<DWORD>(vxlog::LogTickCount() - start)) / 1000.0f;
  if (category && *category) WriteLogFmt(category, 0, "Time %s  %f", text ? text : "", seconds);
}

char const* strResLevel(int level) {
  static char const* const kNames[] = {"ThmbRes", "ScrnRes", "FullRes", "HighRes", "Temp  ", "None  "};
  if (level < 0 || level >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return "";
  return kNames[level];
}

char const* strBufferType(int type) {
  static char const* const kNames[] = {"Image  ", "IR     ", "Retinex"};
  if (type < 0 || type >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return "";
  return kNames[type];
}

DWORD GetRegistryDWord(char const* name) {
  if (!name || !*name) return 0;
  unsigned char data[8] = {};
  DWORD type = 0;
  DWORD size = 4;
  if (GetRegValue(name, &type, data, &size) != 0) return 0;
  if (type == 4 && size == 4) {
    return static_cast<DWORD>(data[0]) | (static_cast<DWORD>(data[1]) << 8) |
           (static_cast<DWORD>(data[2]) << 16) | (static_cast<DWORD>(data[3]) << 24);
  }
  if (type == 4 && size > 0 && size < 4) {
    DWORD v = 0;
    for (DWORD i = 0; i < size; ++i) v |= static_cast<DWORD>(data[i]) << (8 * i);
    return v;
  }
  // A boolean reads as one byte 0 or 1; a text is not a number.
  if (type == 0 && size == 1 && data[0] <= 1) return data[0];
  return 0;
}

int GetRegistryString(char const* name, char* out, int room) {
  if (!out || room <= 0) return 0;
  std::memset(out, 0, static_cast<std::size_t>(room));
  if (!name || !*name) return 0;
  std::string buf(4096, '\0');
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(buf.size());
  if (GetRegValue(name, &type, reinterpret_cast<unsigned char*>(buf.data()), &size) != 0) return 0;
  if (type != 0 || size == 0) return 0;
  std::size_t len = std::strlen(buf.c_str());
  // A one-byte boolean has no text.
  if (size == 1 && static_cast<unsigned char>(buf[0]) <= 1) return 0;
  std::size_t n = len < static_cast<std::size_t>(room - 1) ? len : static_cast<std::size_t>(room - 1);
  std::memcpy(out, buf.data(), n);
  out[n] = '\0';
  return n == 1 ? 0 : static_cast<int>(n);
}

int SetRegistryDWord(char const* /*name*/, DWORD /*value*/) { return 0; }

namespace vxlog {

void ResetEngineLogForTests() {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.enable.store(0);
  s.pathname.clear();
  s.logLevel = 0;
  s.suspendDateTime.store(0);
  for (auto& t : s.startTime) t = 0;
  s.ResetProfile();
}

}  // namespace vxlog
