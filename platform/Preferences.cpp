#include "platform/Preferences.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include "platform/TempRoot.h"

namespace vxplat {
namespace {

struct CachedFile {
  bool present = false;
  struct timespec mtime {};
  off_t size = 0;
  ino_t inode = 0;
  PlistValue values;
  bool loggedBad = false;
};

struct Store {
  std::mutex lock;
  std::map<std::string, PlistValue> memory;
  std::map<std::string, CachedFile> files;
};

Store& store() {
  static Store s;
  return s;
}

// The current values of a file-backed domain, re-read when the file changed.
const PlistValue& LoadFile(Store& s, const std::string& path) {
  CachedFile& c = s.files[path];
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    c = CachedFile();
    return c.values;
  }
  if (c.present && c.size == st.st_size && c.inode == st.st_ino && c.mtime.tv_sec == st.st_mtim.tv_sec &&
      c.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return c.values;
  bool loggedBad = c.loggedBad;
  c = CachedFile();
  c.present = true;
  c.mtime = st.st_mtim;
  c.size = st.st_size;
  c.inode = st.st_ino;
  std::string error;
  PlistValue v;
  if (!ReadPropertyListFile(path, v, &error)) {
    if (!loggedBad) std::fprintf(stderr, "varnix: preferences not read: %s\n", error.c_str());
    c.loggedBad = true;
  } else if (!v.isDictionary()) {
    if (!loggedBad) std::fprintf(stderr, "varnix: preferences %s: top level is not a dictionary\n", path.c_str());
    c.loggedBad = true;
  } else {
    c.values = std::move(v);
  }
  return c.values;
}

}  // namespace

std::string PreferencesFilePath(const std::string& domain) {
  if (domain == kEngineDomain) {
    const char* over = std::getenv("VARNIX_PREFS");
    if (over && *over) return over;
  }
  if (!IsSafePathComponent(domain)) return std::string();
  std::string folder;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') {
    folder = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    folder = std::string(home) + "/.config";
  }
  if (folder.back() != '/') folder += '/';
  return folder + domain + ".plist";
}

PlistValue CopyDomain(const std::string& domain) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  auto m = s.memory.find(domain);
  if (m != s.memory.end()) return m->second;
  std::string path = PreferencesFilePath(domain);
  if (path.empty()) return PlistValue::Dictionary();
  return LoadFile(s, path);
}

std::optional<PlistValue> CopyAppValue(const std::string& key, const std::string& domain) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  const PlistValue* values = nullptr;
  auto m = s.memory.find(domain);
  if (m != s.memory.end()) {
    values = &m->second;
  } else {
    std::string path = PreferencesFilePath(domain);
    if (path.empty()) return std::nullopt;
    values = &LoadFile(s, path);
  }
  const PlistValue* v = values->find(key);
  if (!v) return std::nullopt;
  return *v;
}

bool SetAppValue(const std::string& key, const std::optional<PlistValue>& value, const std::string& domain) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  auto m = s.memory.find(domain);
  if (m != s.memory.end()) {
    if (value)
      m->second.set(key, *value);
    else
      m->second.erase(key);
    return true;
  }
  std::string path = PreferencesFilePath(domain);
  if (path.empty()) return false;
  PlistValue values = LoadFile(s, path);
  if (value)
    values.set(key, *value);
  else
    values.erase(key);
  std::string error;
  if (!WritePropertyListFile(path, values, &error)) {
    std::fprintf(stderr, "varnix: preferences not written: %s\n", error.c_str());
    return false;
  }
  s.files.erase(path);
  return true;
}

void SetMemoryDomain(const std::string& domain, const PlistValue& values) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  s.memory[domain] = values.isDictionary() ? values : PlistValue::Dictionary();
}

void ClearMemoryDomain(const std::string& domain) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  s.memory.erase(domain);
}

void ResetPreferences() {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  s.memory.clear();
  s.files.clear();
}

}  // namespace vxplat
