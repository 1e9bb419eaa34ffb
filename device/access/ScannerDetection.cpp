#include "device/access/ScannerDetection.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "VarnixExpress/foundation/Portability.h"
#include "device/abi/TavroBundle.h"
#include "device/access/AccessLog.h"
#include "device/access/BundleLoader.h"
#include "platform/PropertyList.h"

namespace {

constexpr const char* kSignature = "zqTL";

// Copies UTF-8 text into a fixed field, cut to width - 1 bytes without
// splitting a character.
void CopyText(char* to, size_t width, const std::string& from) {
  size_t n = std::min(from.size(), width - 1);
  if (n < from.size())
    while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80) --n;
  std::memcpy(to, from.data(), n);
  std::memset(to + n, 0, width - n);
}

struct DeviceReader {
  const std::string& path;
  const vxplat::PlistValue& dict;
  std::string badKey;

  bool Text(const char* key, char* to, size_t width, bool required) {
    const vxplat::PlistValue* v = dict.find(key);
    if (!v) {
      if (required) badKey = key;
      return !required;
    }
    if (!v->isString()) {
      badKey = key;
      return false;
    }
    CopyText(to, width, v->string());
    return true;
  }
  bool Number(const char* key, WORD* to, bool required) {
    const vxplat::PlistValue* v = dict.find(key);
    if (!v) {
      if (required) badKey = key;
      return !required;
    }
    if (!v->isInteger() || v->integer() < 0 || v->integer() > 0xFFFF) {
      badKey = key;
      return false;
    }
    *to = static_cast<WORD>(v->integer());
    return true;
  }
};

}  // namespace

ScannerDetection::ScannerDetection() { GenerateDeviceList(); }
ScannerDetection::~ScannerDetection() { m_list.clear(); }

std::vector<std::string> ScannerDetection::GetDirectoryItemNamesWithSuffix(const std::string& folder,
                                                                           const std::string& suffix) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void ScannerDetection::GenerateDeviceList() {
  for (const auto& root : vxdev::BundleRoots()) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    for (const auto& name : GetDirectoryItemNamesWithSuffix(root, ".bundle")) ReadBundle(root, name);
  }
}

void ScannerDetection::ReadBundle(const std::string& root, const std::string& name) {
  const std::string path = root + "/" + name;
  vxplat::PlistValue info;
  std::string error;
  if (!vxplat::ReadPropertyListFile(path + "/Contents/Info.plist", info, &error)) return;  // not a bundle of ours
  const vxplat::PlistValue* sig = info.find("CFBundleSignature");
  if (!sig || !sig->isString() || sig->string() != kSignature) return;

  const std::string tavroPath = path + "/Contents/Resources/Tavro.plist";
  vxplat::PlistValue tavro;
  if (!vxplat::ReadPropertyListFile(tavroPath, tavro, &error) || !tavro.isDictionary()) {
    vxdev::AccessLog(true, "ScannerDetection: %s is not a readable property list: %s", tavroPath.c_str(),
                     error.c_str());
    return;
  }
  const vxplat::PlistValue* devices = tavro.find("devices");
  if (!devices || !devices->isArray()) {
    vxdev::AccessLog(true, "ScannerDetection: %s: key \"devices\" missing or not an array", tavroPath.c_str());
    return;
  }
  if (name.size() > 31) {
    vxdev::AccessLog(true, "ScannerDetection: %s: bundle name longer than 31 characters, skipped", path.c_str());
    return;
  }
  size_t index = 0;
  for (const auto& d : devices->items()) {
    auto rec = std::make_unique<InstalledDevice>();
    std::memset(rec.get(), 0, sizeof *rec);
    if (!d.isDictionary()) {
      vxdev::AccessLog(true, "ScannerDetection: %s: devices[%zu] is not a dictionary, skipped", tavroPath.c_str(), index++);
      continue;
    }
    DeviceReader r{tavroPath, d, {}};
    bool ok = r.Number("pid", &rec->pid, true) && r.Number("button_number", &rec->buttonCount, false) &&
              r.Text("ModelNumber", rec->modelNumber, 32, true) && r.Text("ModelName", rec->modelName, 32, true) &&
              r.Number("defaultResolutionDocument", &rec->defaultResolutionDocument, false) &&
              r.Number("defaultResolutionFilm", &rec->defaultResolutionFilm, false) &&
              r.Number("defaultResolutionPhoto", &rec->defaultResolutionPhoto, false) &&
              r.Number("defaultScalingDocument", &rec->defaultScalingDocument, false) &&
              r.Number("defaultScalingFilm", &rec->defaultScalingFilm, false) &&
              r.Number("defaultScalingPhoto", &rec->defaultScalingPhoto, false);
    if (ok) {
      if (const vxplat::PlistValue* k = d.find("kodachromeSlideSupport")) {
        if (k->isBoolean()) rec->kodachromeSlideSupport = k->boolean() ? 1 : 0;
        else ok = false, r.badKey = "kodachromeSlideSupport";
      }
    }
    if (ok && rec->buttonCount != 0) {
      const vxplat::PlistValue* buttons = d.find("buttons");
      if (buttons && !buttons->isArray()) {
        ok = false;
        r.badKey = "buttons";
      } else if (buttons) {
        size_t b = 0;
        for (const auto& item : buttons->items()) {
          if (b == 10) break;  // at most ten; further names are ignored
          if (!item.isString()) {
            ok = false;
            r.badKey = "buttons";
            break;
          }
          CopyText(rec->buttons[b++], 64, item.string());
        }
      }
    }
    if (!ok) {
      vxdev::AccessLog(true, "ScannerDetection: %s: devices[%zu]: key \"%s\" missing or out of range, device skipped",
                       tavroPath.c_str(), index++, r.badKey.c_str());
      continue;
    }
    CopyText(rec->bundle, 32, name);
    rec->connected = FindScannerOnBus(rec->pid) != 0 ? 1 : 0;
    if (rec->pid == 0xFFFF) {
      DWORD type = 0, value = 0, size = sizeof value;
      if (GetRegValue("UseBmpFile", &type, reinterpret_cast<unsigned char*>(&value), &size) == 0 && size == 4 &&
          value == 1)
        rec->connected = 1;
    }
    m_list.push_back(std::move(rec));
    ++index;
  }
}

unsigned short ScannerDetection::FindScannerOnBus(unsigned short pid) {
  if (pid == 0) return 0;
  std::string path = vxdev::FindBundle("zqAccess.bundle");
  if (path.empty()) return 0;
  vxdev::LoadedBundle bundle;
  if (!bundle.Load(path)) return 0;
  auto find = reinterpret_cast<TavroFindScannerFn>(bundle.Symbol(TAVRO_ENTRY_FIND_SCANNER));
  if (!find) {
    vxdev::AccessLog(true, "FindScannerOnBus: %s has no %s", path.c_str(), TAVRO_ENTRY_FIND_SCANNER);
    return 0;
  }
  return find(pid) != 0 ? pid : 0;
}

const InstalledDevice* ScannerDetection::First(unsigned short pid) const {
  for (const auto& d : m_list)
    if (d->pid == pid) return d.get();
  return nullptr;
}

const char* ScannerDetection::TavroLibFromPID(unsigned short pid) const {
  const InstalledDevice* d = First(pid);
  return d ? d->bundle : nullptr;
}
const char* ScannerDetection::ModelNameFromPID(unsigned short pid) const {
  const InstalledDevice* d = First(pid);
  return d ? d->modelName : nullptr;
}
const char* ScannerDetection::ModelNumberFromPID(unsigned short pid) const {
  const InstalledDevice* d = First(pid);
  return d ? d->modelNumber : nullptr;
}

int ScannerDetection::GetFirstScanner(InstalledDevice* out) const {
  for (const auto& d : m_list)
    if (d->connected) {
      if (out) *out = *d;
      return 1;
    }
  return 0;
}

int ScannerDetection::GetScannerFromModelNameW(const wchar_t* name, InstalledDevice* out) const {
  if (!name) return 0;
  char narrow[256] = {};
  if (std::snprintf(narrow, sizeof narrow, "%ls", name) < 0) return 0;
  for (const auto& d : m_list)
    if (std::strcmp(d->modelName, narrow) == 0) {
      if (out) *out = *d;
      return 1;
    }
  return 0;
}
