#include "device/access/BundleCatalog.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "device/access/AccessLog.h"
#include "device/access/BundleLoader.h"

namespace vxdev {
namespace {

constexpr const char* kBundleSuffix = ".bundle";

// Reads and parses a property list in a checked folder.
bool ReadPropertyListAt(const CheckedFd& folder, const std::string& name, const std::string& shown,
                        vxplat::PlistValue* out, std::string* why) {
  CheckedFd file = OpenChecked(folder.get(), name, CheckedKind::File, shown, why);
  if (!file.valid()) return false;
  std::string bytes;
  if (!ReadChecked(file, kMaxBundlePropertyListBytes, shown, &bytes, why)) return false;
  std::string error;
  if (!vxplat::ParsePropertyList(bytes, *out, &error)) {
    *why = shown + " is not a readable property list: " + error;
    return false;
  }
  return true;
}

// The names in an open folder ending with ".bundle", sorted.
std::vector<std::string> BundleNames(const CheckedFd& folder) {
  int fd = ::dup(folder.get());
  if (fd < 0) return {};
  return NamesWithSuffix(fd, kBundleSuffix);
}

std::mutex g_mutex;
std::shared_ptr<const BundleCatalog> g_catalog;
std::vector<std::string> g_roots;

}  // namespace

std::string BundleEntry::Name() const {
  size_t slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

bool ReadBundleFolder(const CheckedFd& bundle, BundleEntry* entry) {
  entry->device = bundle.Stat().st_dev;
  entry->inode = bundle.Stat().st_ino;
  std::string why;
  CheckedFd contents = OpenChecked(bundle.get(), "Contents", CheckedKind::Folder, entry->path + "/Contents", &why);
  vxplat::PlistValue info;
  if (!contents.valid() ||
      !ReadPropertyListAt(contents, "Info.plist", entry->path + "/Contents/Info.plist", &info, &why)) {
    entry->refusal = why;
    return false;
  }
  if (!info.isDictionary()) {
    entry->refusal = entry->path + "/Contents/Info.plist is not a dictionary";
    return false;
  }
  entry->info = std::move(info);
  const std::string resourcesShown = entry->path + "/Contents/Resources";
  CheckedFd resources = OpenChecked(contents.get(), "Resources", CheckedKind::Folder, resourcesShown, &why);
  entry->hasTavro = resources.valid() &&
                    ReadPropertyListAt(resources, "Tavro.plist", resourcesShown + "/Tavro.plist", &entry->tavro, &why);
  if (!entry->hasTavro) entry->tavroError = why;
  return true;
}

bool ReadDeviceNumber(const vxplat::PlistValue& value, unsigned short* out) {
  if (!value.isNumber()) return false;
  if (value.isReal() && !(value.real() > -32769.0 && value.real() < 65536.0)) return false;  // NaN too
  const std::int64_t n = value.integer();
  if (n < -32768 || n > 0xFFFF) return false;
  *out = static_cast<unsigned short>(n & 0xFFFF);
  return true;
}

bool ReadProductId(const vxplat::PlistValue& value, unsigned short* out) {
  if (!value.isNumber()) return false;
  if (value.isReal() && !(value.real() > -1.0 && value.real() < 65536.0)) return false;  // NaN too
  const std::int64_t n = value.integer();
  if (n < 0 || n > 0xFFFF) return false;
  *out = static_cast<unsigned short>(n);
  return true;
}

BundleCatalog::BundleCatalog(const std::vector<std::string>& roots) {
  for (const auto& root : roots) {
    std::string why;
    CheckedFd folder = OpenChecked(AT_FDCWD, root, CheckedKind::Folder, root, &why);
    if (!folder.valid()) {
      AccessLog(true, "Bundle root skipped: %s", why.c_str());
      rootRefusals_.push_back(why);
      continue;
    }
    for (const auto& name : BundleNames(folder)) {
      BundleEntry entry;
      entry.root = root;
      entry.relative = name;
      entry.path = root + "/" + name;
      CheckedFd bundle = OpenChecked(folder.get(), name, CheckedKind::Folder, entry.path, &why);
      if (!bundle.valid()) entry.refusal = why;
      else ReadBundleFolder(bundle, &entry);
      if (!entry.usable()) AccessLog(true, "Bundle skipped: %s", entry.refusal.c_str());
      entries_.push_back(std::move(entry));
    }
  }
}

std::shared_ptr<const BundleCatalog> BundleCatalog::Get() {
  std::vector<std::string> roots = BundleRoots();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_catalog || roots != g_roots) {
    g_catalog.reset(new BundleCatalog(roots));
    g_roots = std::move(roots);
  }
  return g_catalog;
}

void BundleCatalog::ResetForTests() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_catalog.reset();
  g_roots.clear();
}

const BundleEntry* BundleCatalog::Find(const std::string& root, const std::string& relative) const {
  for (const auto& e : entries_)
    if (e.root == root && e.relative == relative) return &e;
  return nullptr;
}

std::vector<std::string> BundleCatalog::Refusals() const {
  std::vector<std::string> all = rootRefusals_;
  for (const auto& e : entries_)
    if (!e.usable()) all.push_back(e.refusal);
  return all;
}

}  // namespace vxdev
