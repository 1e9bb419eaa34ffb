// Stage debug dumps: the per-stage source and destination TIFF files and the
// text log, switched on per stage and per kind by preference values.
//
// The TIFF writing itself is done by the writer the TIFF library installs
// (TransformDumpWriter); without one, DebugCheck still answers from the
// preferences but no dump file is opened.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/transform/Transform.h"
#include "platform/TempRoot.h"

namespace {

constexpr char kModule[] = "Tform";

std::atomic<TransformDumpWriter*> g_writer{nullptr};

// Dump names handed out and not yet closed in this process: a dump becomes
// visible under its name only when it is closed, so two stages of one name
// dumping at the same time would otherwise pick the same file.
std::mutex g_namesLock;
std::set<std::string>& NamesInUse() {
  static std::set<std::string> names;
  return names;
}
void ReleaseName(const char* name) {
  std::lock_guard<std::mutex> hold(g_namesLock);
  NamesInUse().erase(name);
}

// A 32-bit integer preference value; false when missing or of another type.
bool ReadMask(const char* key, const char* name, DWORD* mask) {
  HKEY h = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  DWORD type = 0, value = 0, size = sizeof value;
  LONG r = RegQueryValueEx(h, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(h);
  if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return false;
  *mask = value;
  return true;
}

struct KindBit {
  const char* kind;
  DWORD bit;
};

constexpr KindBit kGeneralBits[] = {
    {"Src", 1},       {"Dst", 2},      {"Delta", 4},    {"Mask", 4},     {"SrcRot", 4},
    {"Sigma", 8},     {"RtxIn", 8},    {"Crop", 8},     {"RtxOut", 16},  {"Deskew", 16},
    {"SrcComp", 16},  {"DstComp", 32}, {"DeltaComp", 64}, {"txt", 256},
};

constexpr KindBit kDustBits[] = {
    {"txt", 1}, {"Src", 2}, {"Dst", 4}, {"Med", 8}, {"Sigma", 16}, {"IR", 32}, {"IRConf", 64},
};

template <std::size_t N>
DWORD BitOf(const KindBit (&table)[N], const char* kind) {
  for (const KindBit& k : table)
    if (std::strcmp(k.kind, kind) == 0) return k.bit;
  return 0;
}

bool Exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

}  // namespace

void SetTransformDumpWriter(TransformDumpWriter* writer) { g_writer = writer; }

TransformDumpWriter* GetTransformDumpWriter() { return g_writer.load(); }

int Transform::DebugGetImageSrc(int* lines, Tbuffer* buffer) {
  return DebugGetImageFile(lines, buffer ? buffer->data() : nullptr, m_srcDump.fileName, &m_srcDump.tiff,
                           &m_srcDump.linesWritten, &m_inMap);
}

int Transform::DebugGetImageSrc(int* lines, unsigned char* data) {
  return DebugGetImageFile(lines, data, m_srcDump.fileName, &m_srcDump.tiff, &m_srcDump.linesWritten, &m_inMap);
}

int Transform::DebugGetImageDst(int* lines, Tbuffer* buffer) {
  return DebugGetImageFile(lines, buffer ? buffer->data() : nullptr, m_dstDump.fileName, &m_dstDump.tiff,
                           &m_dstDump.linesWritten, &m_outMap);
}

int Transform::DebugGetImageDst(int* lines, unsigned char* data) {
  return DebugGetImageFile(lines, data, m_dstDump.fileName, &m_dstDump.tiff, &m_dstDump.linesWritten, &m_outMap);
}

bool Transform::DebugCheck(char const* stage, char const* kind, bool enabled) {
  if (!enabled || !kind) return false;
  static const char kRoot[] = "SOFTWARE\\Quexlund\\Lumora";
  static const char kStages[] = "SOFTWARE\\Quexlund\\Lumora\\Transform";
  DWORD all = 0;
  const bool haveAll = ReadMask(kRoot, "ImageDebugAll", &all) && all != 0;
  const char* name = stage ? stage : "";
  const bool dustStage = std::strncmp(name, "ThwDustnScratchnSmooth", 22) == 0 ||
                         std::strncmp(name, "Tdustnscratch", 13) == 0;
  if (!haveAll) {
    DWORD dust = 0;
    if (ReadMask(kRoot, "DNSDebug", &dust) && dust != 0 && dustStage) return (dust & BitOf(kDustBits, kind)) != 0;
  }
  DWORD mask = haveAll ? all : 0;
  DWORD own = 0;
  if (*name && ReadMask(kStages, name, &own)) mask |= own;
  return (mask & BitOf(kGeneralBits, kind)) != 0;
}

void Transform::DebugGetFilename(char const* folder, char const* stage, char const* suffix, char* name) {
  // A stage name is one path component: a slash in it would leave the folder.
  std::string own(stage ? stage : "");
  for (char& c : own)
    if (c == '/') c = '_';
  std::lock_guard<std::mutex> hold(g_namesLock);
  bool found = false;
  for (int n = 0; n < 10000 && !found; ++n) {
    std::snprintf(name, 260, "%s/%s%s%.4d.tif", folder, own.c_str(), suffix, n);
    found = !Exists(name) && NamesInUse().count(name) == 0;
  }
  if (!found) {
    std::snprintf(name, 260, "%s/%s%s%.4d.tif", folder, own.c_str(), suffix, 0);
    std::remove(name);
  }
  NamesInUse().insert(name);
  if (!Exists(folder)) CreateDirectory(folder, nullptr);
}

int Transform::DebugCreateFile(char const* file, TIFFFile** tiff, int* lines, TransformMap* map, int samples) {
  if (lines) *lines = 0;
  if (!tiff || !map || !file) return 0;
  *tiff = nullptr;
  TransformDumpWriter* writer = GetTransformDumpWriter();
  if (m_name[0] == '\0' || m_debugFolder[0] == '\0' || map->m_width <= 0 || map->m_height <= 0 || !writer) {
    ReleaseName(file);
    return 0;
  }
  const long long bytes = static_cast<long long>(map->m_height) * map->m_bytesPerRow;
  if (!IsDiskSpace(file, *map, 1) || bytes > 2147483646LL) {
    DebugPrint("Out of disk space to write %s\n", file);
    ReleaseName(file);
    return 2;
  }
  *tiff = writer->create(file, *map, samples);
  if (!*tiff) {
    ReleaseName(file);
    return LogErrorLoc(2, "", kModule, 949);
  }
  return 0;
}

int Transform::DebugGetImageFile(int* lines, unsigned char* data, char const* file, TIFFFile** tiff, int* written,
                                 TransformMap* map) {
  if (!tiff || !*tiff || !lines || *lines < 1 || !written || !map || !data) return 0;
  TransformDumpWriter* writer = GetTransformDumpWriter();
  if (!writer) return 0;
  if (*written > 0 && *written >= map->m_height) {
    DebugTermFile(file, tiff, written, map);
    return 0;
  }
  if (*written == 0 && !writer->putHeader(*tiff)) return LogErrorLoc(21, "", kModule, 1018);
  const int count = std::min(*lines, map->m_height - *written);
  if (!writer->writeLines(*tiff, data, *written, count, map->m_bytesPerRow)) return LogErrorLoc(21, "", kModule, 1018);
  *written += count;
  return 0;
}

int Transform::DebugTermFile(char const* file, TIFFFile** tiff, int* written, TransformMap* map) {
  if (!tiff || !*tiff) return m_debugResult;
  TransformDumpWriter* writer = GetTransformDumpWriter();
  if (!writer) return m_debugResult;
  // The file's own height counts: by the time a stage ends, a chain cut
  // short may already have lowered the map's height to the lines it gave.
  const int height = std::max(map ? map->m_height : 0, writer->height(*tiff));
  const int done = written ? *written : 0;
  bool keep = true;
  if (done < height) {
    // A dump without a line holds no image at all; a short one keeps its
    // true height unless short images count as incomplete.
    if (done == 0 || CoGetValue(CM_SHORT_IMAGE_IS_INCOMPLETE) != 0) keep = false;
    else writer->setHeight(*tiff, done);
  }
  const int r = writer->close(*tiff, keep);
  *tiff = nullptr;
  if (keep) m_debugResult = static_cast<std::int16_t>(r);
  if (r != 0 && keep) LogErrorLoc(r, "", kModule, 1018);
  if (file) ReleaseName(file);
  return m_debugResult;
}

int Transform::DebugInit() {
  m_debugResult = 0;
  m_srcDump.enabled = DebugCheck(m_name, "Src", m_srcDump.enabled != 0) ? 1 : 0;
  if (m_srcDump.enabled) {
    DebugTermFile(m_srcDump.fileName, &m_srcDump.tiff, &m_srcDump.linesWritten, &m_inMap);
    DebugGetFilename(m_debugFolder, m_name, "_Src", m_srcDump.fileName);
    m_debugResult = static_cast<std::int16_t>(DebugCreateFile(m_srcDump.fileName, &m_srcDump.tiff,
                                                              &m_srcDump.linesWritten, &m_inMap,
                                                              m_inMap.m_samplesPerPixel));
    if (m_debugResult != 0) return m_debugResult;
  }
  m_dstDump.enabled = DebugCheck(m_name, "Dst", m_dstDump.enabled != 0) ? 1 : 0;
  if (m_dstDump.enabled) {
    DebugTermFile(m_dstDump.fileName, &m_dstDump.tiff, &m_dstDump.linesWritten, &m_outMap);
    DebugGetFilename(m_debugFolder, m_name, "_Dst", m_dstDump.fileName);
    m_debugResult = static_cast<std::int16_t>(DebugCreateFile(m_dstDump.fileName, &m_dstDump.tiff,
                                                              &m_dstDump.linesWritten, &m_outMap,
                                                              m_outMap.m_samplesPerPixel));
  }
  return m_debugResult;
}

void Transform::DebugActivity(int activity) { m_activity = activity; }

int Transform::DebugTerm() {
  int r = DebugTermFile(m_srcDump.fileName, &m_srcDump.tiff, &m_srcDump.linesWritten, &m_inMap);
  // The destination file is closed even after a failure of the source slot,
  // so that no dump stays open; the first failure is the result.
  const int dst = DebugTermFile(m_dstDump.fileName, &m_dstDump.tiff, &m_dstDump.linesWritten, &m_outMap);
  return r != 0 ? r : dst;
}

void Transform::DebugPrint(char const* format, ...) {
  if (!m_textDumpOn || m_textDumpPath[0] == '\0') return;
  // Appended to without following a link; a new log is private.
  const int fd = vxplat::OpenNoFollow(m_textDumpPath, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return;
  m_textDumpFile = fdopen(fd, "a");
  if (!m_textDumpFile) {
    close(fd);
    return;
  }
  va_list args;
  va_start(args, format);
  std::vfprintf(m_textDumpFile, format, args);
  va_end(args);
  std::fclose(m_textDumpFile);
  m_textDumpFile = nullptr;
}
