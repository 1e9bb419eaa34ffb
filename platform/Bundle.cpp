/*
 * Finds resource files and translated strings in a bundle folder and loads its property lists on
 * first use. The constructor settles the path and the language, which stay fixed and are read
 * without a lock; the info dictionary is filled under a once flag and the strings tables under a
 * mutex. Copies of a Bundle share one State, and with it the caches and their locks. The framework
 * functions at the end choose a folder and build a new Bundle, with empty caches, on each call.
 */
#include "platform/Bundle.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/InstallPaths.h"
#include "platform/TempRoot.h"

#ifndef VX_FRAMEWORK_BUNDLE_PATH
#define VX_FRAMEWORK_BUNDLE_PATH "/usr/local/share/varnixscan/VarnixScan.framework"
#endif
#ifndef VX_FRAMEWORK_BUNDLE_BELOW_LIBDIR
#define VX_FRAMEWORK_BUNDLE_BELOW_LIBDIR "../share/varnixscan/VarnixScan.framework"
#endif

namespace vxplat {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The languages the environment asks for, most specific first.
std::vector<std::string> RequestedLanguages() {
  std::string wanted;
  // The first non-empty variable decides even if no folder matches it later: with LC_ALL=C and
  // LANG=fr_FR, only "C" is asked for.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      wanted = v;
      break;
    }
  }
  std::vector<std::string> out;
  wanted = wanted.substr(0, wanted.find_first_of(".@"));
  if (!IsSafePathComponent(wanted)) return out;
  out.push_back(wanted);
  // "zh_CN" gives "zh_CN", then "zh". The test for cut > 0 keeps a leading separator from adding
  // an empty language.
  std::size_t cut = wanted.find_first_of("_-");
  if (cut != std::string::npos && cut > 0) out.push_back(wanted.substr(0, cut));
  return out;
}

}  // namespace

// Held by shared pointer because the once flag and the mutex can be neither copied nor moved,
// while Bundle objects are returned by value.
struct Bundle::State {
  std::string path;
  std::string language;
  std::once_flag infoOnce;
  PlistValue info;
  std::mutex lock;
  std::map<std::string, PlistValue> tables;  // "<lang>/<table>" -> dictionary
};

Bundle::Bundle(std::string path) : state_(std::make_shared<State>()) {
  // Must come before resourcePath(), which reads state_->path.
  state_->path = std::move(path);
  state_->language = "en";
  const std::string resources = resourcePath();
  for (const std::string& lang : RequestedLanguages()) {
    if (IsFolder(resources + "/" + lang + ".lproj")) {
      state_->language = lang;
      break;
    }
  }
}

const std::string& Bundle::bundlePath() const { return state_->path; }

bool Bundle::exists() const { return IsFolder(state_->path); }

const std::string& Bundle::localization() const { return state_->language; }

const PlistValue& Bundle::infoDictionary() const {
  // Concurrent first callers wait here until the read is over. Nothing changes the dictionary
  // afterwards, so the returned reference is read without a lock and stays valid while a copy of
  // the bundle lives.
  std::call_once(state_->infoOnce, [this] {
    // A missing Info.plist is quietly empty; one that is there but cannot
    // be used is said once.
    const std::string file = state_->path + "/Contents/Info.plist";
    struct stat st;
    // lstat, not stat: a dangling link counts as present and goes on to the reader instead of
    // being passed over quietly.
    if (lstat(file.c_str(), &st) != 0) return;
    PlistValue info;
    std::string error;
    if (!ReadPropertyListFile(file, info, &error))
      std::fprintf(stderr, "varnix: bundle information not read: %s\n", error.c_str());
    else if (!info.isDictionary())
      std::fprintf(stderr, "varnix: bundle information %s: not a dictionary\n", file.c_str());
    else
      state_->info = std::move(info);
  });
  return state_->info;
}

std::string Bundle::resourcePath() const { return state_->path + "/Contents/Resources"; }

std::string Bundle::pathForResource(const std::string& name, const std::string& type) const {
  if (!IsSafePathComponent(name) || (!type.empty() && !IsSafePathComponent(type))) return std::string();
  const std::string file = type.empty() ? name : name + "." + type;
  if (!IsSafePathComponent(file)) return std::string();
  const std::string resources = resourcePath();
  // The shared folder comes first, so an unlocalized "logo.png" hides one in "fr.lproj". The "en"
  // folder is not tried when another language was chosen.
  for (const std::string& folder : {resources, resources + "/" + state_->language + ".lproj"}) {
    std::string candidate = folder + "/" + file;
    if (IsRegularFile(candidate)) return candidate;
  }
  return std::string();
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& table) const {
  const std::string fallback = value.empty() ? key : value;
  const std::string name = table.empty() ? std::string("Localizable") : table;
  if (!IsSafePathComponent(name)) return fallback;
  // Held through loading as well as lookup, so one thread parses a table while others wait. The
  // result is copied out before the lock is released.
  std::lock_guard<std::mutex> hold(state_->lock);
  const PlistValue* strings = nullptr;
  // The fallback to "en" is for whole tables: a key absent from a usable "fr" table gives the
  // fallback text, not the English entry. When the language is already "en", the second pass just
  // meets the cached result.
  for (const std::string& lang : {state_->language, std::string("en")}) {
    const std::string cacheKey = lang + "/" + name;
    auto it = state_->tables.find(cacheKey);
    if (it == state_->tables.end()) {
      PlistValue parsed;
      std::string file = resourcePath() + "/" + lang + ".lproj/" + name + ".strings";
      std::optional<PlistValue> table;
      if (IsRegularFile(file)) {
        std::string error;
        if (!ReadPropertyListFile(file, parsed, &error))
          std::fprintf(stderr, "varnix: strings table not read: %s\n", error.c_str());
        else if (!parsed.isDictionary())
          std::fprintf(stderr, "varnix: strings table %s: not a dictionary\n", file.c_str());
        else
          table = std::move(parsed);
      }
      // A missing table is remembered too (as a scalar), so it is not looked
      // for again on every lookup.
      it = state_->tables.emplace(cacheKey, table ? std::move(*table) : PlistValue::Boolean(false)).first;
    }
    if (it->second.isDictionary()) {
      strings = &it->second;
      break;
    }
  }
  if (!strings) return fallback;
  const PlistValue* text = strings->find(key);
  return text && text->isString() ? text->string() : fallback;
}

std::string FrameworkBundlePath() {
  const char* configured = std::getenv(kFrameworkBundleVariable);
  if (configured && *configured) return configured;
  const std::string installed = FindBelowLibraryFolder(VX_FRAMEWORK_BUNDLE_BELOW_LIBDIR);
  return installed.empty() ? VX_FRAMEWORK_BUNDLE_PATH : installed;
}

Bundle FrameworkBundle() {
  Bundle bundle(FrameworkBundlePath());
  static std::atomic<bool> reported{false};
  // exchange returns the previous value, so one thread alone prints, once per process. It runs
  // only when the folder is missing, so a bundle that exists does not use up the report.
  if (!bundle.exists() && !reported.exchange(true))
    std::fprintf(stderr, "varnix: framework bundle %s not found; its resources are missing\n",
                 bundle.bundlePath().c_str());
  return bundle;
}

}  // namespace vxplat
