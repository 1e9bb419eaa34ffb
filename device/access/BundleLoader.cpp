/*
 * Turns configured root folders and a requested kind of bundle into a dlopen handle. Load resolves
 * a path and picks the root that holds it, LoadNamed takes the matching entries of the bundle
 * catalog, and both end in LoadIn, which walks from the root to the executable through checked
 * descriptors, compares the property lists with the kind and maps the file. Both unload the
 * current bundle first, and LoadIn relies on that because it overwrites the handle. Descriptors of
 * loaded executables sit in one process-wide list under a mutex, shared by the LoadedBundle
 * objects.
 */
#include "device/access/BundleLoader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "device/abi/TavroBundle.h"
#include "device/access/AccessLog.h"
#include "device/access/BundleCatalog.h"
#include "device/access/CheckedPath.h"
#include "platform/InstallPaths.h"
#include "platform/PropertyList.h"
#include "platform/TempRoot.h"

#ifndef VX_BUNDLE_ROOT_DEFAULT
#define VX_BUNDLE_ROOT_DEFAULT "/usr/local/lib/varnixscan/Bundles"
#endif

namespace vxdev {
namespace {

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return {};
  return buffer;
}

// Purely textual, so both paths must be resolved beforehand. The root itself does not count as
// inside. With root "/opt/b", "/opt/b/x" passes, while "/opt/bc" fails because the character after
// the prefix is 'c' and not a slash.
bool Inside(const std::string& path, const std::string& root) {
  if (root.empty() || path.size() <= root.size()) return false;
  // Here the slash is the prefix itself, so the test below would look one character too far: for
  // "/x" it would find 'x'.
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

std::string Hex16(unsigned value) {
  // "0x" with four digits and the terminator takes 7 bytes; the mask keeps it to four digits, so
  // 0x14211 gives "0x4211".
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
  return text;
}

// Whether the bundle's own device list names `productId`.
bool ListsProductId(const BundleEntry& bundle, unsigned productId) {
  if (!bundle.hasTavro) return false;
  const vxplat::PlistValue* devices = bundle.tavro.find("devices");
  if (!devices || !devices->isArray()) return false;
  for (const auto& d : devices->items()) {
    const vxplat::PlistValue* pid = d.isDictionary() ? d.find("pid") : nullptr;
    // An entry without a usable id is passed over, so it does not hide a match further down the
    // list.
    unsigned short value = 0;
    if (pid && ReadProductId(*pid, &value) && value == (productId & 0xFFFF)) return true;
  }
  return false;
}

// Whether Info.plist names the bundle as `kind`; the executable's file name
// in `exe`.
bool MatchesKind(const BundleEntry& bundle, const BundleKind& kind, std::string* exe, std::string* why) {
  const std::string info = bundle.path + "/Contents/Info.plist";
  const vxplat::PlistValue* id = bundle.info.find("CFBundleIdentifier");
  if (!id || !id->isString() || id->string().empty()) {
    *why = info + " names no CFBundleIdentifier";
    return false;
  }
  if (!kind.signature.empty()) {
    const vxplat::PlistValue* sig = bundle.info.find("CFBundleSignature");
    if (!sig || !sig->isString() || sig->string() != kind.signature) {
      *why = info + " does not name a bundle of signature \"" + kind.signature + "\"";
      return false;
    }
  }
  const vxplat::PlistValue* name = bundle.info.find("CFBundleExecutable");
  if (!name || !name->isString() || name->string().empty()) {
    *why = info + " names no CFBundleExecutable";
    return false;
  }
  // The name becomes the last component opened below Contents/Linux, so it has to be a single
  // plain component for the folder-by-folder walk to hold.
  if (!vxplat::IsSafePathComponent(name->string())) {
    *why = info + " names an unsafe executable \"" + name->string() + "\"";
    return false;
  }
  if (kind.productId != 0 && !ListsProductId(bundle, kind.productId)) {
    *why = bundle.path + " does not list product id " + Hex16(kind.productId);
    return false;
  }
  *exe = name->string() + ".so";
  return true;
}

// Descriptors of the executables loaded in this process, one per file, kept
// open for the life of the process. The loader names an executable to
// dlopen by its descriptor ("/proc/self/fd/N"), and the dynamic linker knows
// it by that name for as long as it stays mapped, which may be longer than
// the bundle is held; a descriptor number must therefore never come to mean
// another file.
struct KeptExecutable {
  dev_t device;
  ino_t inode;
  int fd;
};
std::mutex g_keptMutex;
std::vector<KeptExecutable>& Kept() {
  static std::vector<KeptExecutable> kept;
  return kept;
}

// Takes the descriptor over, or returns the one already kept for the same device and inode.
// Loading one bundle repeatedly therefore adds one descriptor in total and gives dlopen the same
// name again.
int KeepExecutable(CheckedFd&& exe) {
  // Held over both the search and the insertion, so two threads loading the same file cannot each
  // add an entry.
  std::lock_guard<std::mutex> lock(g_keptMutex);
  for (const auto& k : Kept())
    if (k.device == exe.Stat().st_dev && k.inode == exe.Stat().st_ino) return k.fd;  // `exe` closes
  // Braced initialisers run left to right. Release leaves the caller's object without a
  // descriptor, so its destructor cannot close the one kept here.
  KeptExecutable k{exe.Stat().st_dev, exe.Stat().st_ino, exe.Release()};
  Kept().push_back(k);
  return k.fd;
}

}  // namespace

std::vector<std::string> BundleRoots() {
  std::vector<std::string> roots;
  const char* env = std::getenv("VARNIX_BUNDLE_PATH");
  // Unset, the bundles installed beside the framework library, else the
  // folder it was built for.
  std::string list = env && *env ? env : vxplat::FindBelowLibraryFolder("varnixscan/Bundles");
  if (list.empty()) list = VX_BUNDLE_ROOT_DEFAULT;
  size_t at = 0;
  // Runs while `at` equals the size too, so the piece after a final ':' is looked at and dropped
  // as empty. "/a::/b/" gives "/a" and "/b".
  while (at <= list.size()) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    std::string root = list.substr(at, end - at);
    if (!root.empty() && root[0] == '~') {
      const char* home = std::getenv("HOME");
      // Just the leading character is replaced: with HOME "/home/u", "~/B" becomes "/home/u/B".
      // Without HOME it becomes "/B".
      root = std::string(home ? home : "") + root.substr(1);
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (!root.empty()) roots.push_back(root);
    at = end + 1;
  }
  return roots;
}

std::string FindBundle(const std::string& bundleName) {
  // The name must be one component, as it is appended to each root; a slash or ".." would lead
  // elsewhere.
  if (bundleName.empty() || bundleName.find('/') != std::string::npos || bundleName == "." || bundleName == "..")
    return {};
  for (const auto& root : BundleRoots()) {
    std::string path = root + "/" + bundleName;
    struct stat st {};
    // A plain stat that follows links and looks at neither owner nor mode. Finding a path here
    // says nothing about whether Load will accept it.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  }
  return {};
}

// A `productId` of 0 switches off the device list test in MatchesKind, leaving the signature and
// the two entry points.
BundleKind DeviceBundleKind(unsigned productId) {
  return {"zqTL", productId, {TAVRO_ENTRY_OPEN, TAVRO_ENTRY_CLOSE}};
}
BundleKind BusAccessBundleKind() { return {"zqAC", 0, {TAVRO_ENTRY_FIND_SCANNER}}; }
BundleKind DiscoveryBundleKind() { return {"zqAD", 0, {TAVRO_ENTRY_GET_AIO_DEVICE}}; }

LoadedBundle::~LoadedBundle() { Unload(); }

// Sets the members only on full success; on failure `why` is filled and the object stays unloaded.
// `relative` must have its links resolved already, since a link among its folders is refused.
bool LoadedBundle::LoadIn(const std::string& root, const std::string& relative, const BundleKind& kind,
                          std::string* why) {
  // The root, then each folder down to the bundle, each opened in the one
  // above it.
  CheckedFd folder = OpenChecked(AT_FDCWD, root, CheckedKind::Folder, root, why);
  if (!folder.valid()) return false;
  std::string shown = root;
  size_t at = 0;
  while (at < relative.size()) {
    size_t end = relative.find('/', at);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    shown += "/" + part;
    // The new folder is opened through the old descriptor before the assignment closes that one.
    folder = OpenChecked(folder.get(), part, CheckedKind::Folder, shown, why);
    if (!folder.valid()) return false;
  }

  // Its property lists as the catalog read them, when this is still the
  // folder it read; else read again through the descriptor just checked.
  std::shared_ptr<const BundleCatalog> catalog = BundleCatalog::Get();
  const BundleEntry* known = catalog->Find(root, relative);
  BundleEntry fresh;
  // Device and inode tell whether the path still names the folder the catalog read. A bundle
  // replaced since then has another inode and is read afresh, so its old property lists do not
  // vouch for new code.
  if (!known || !known->usable() || known->device != folder.Stat().st_dev || known->inode != folder.Stat().st_ino) {
    fresh.root = root;
    fresh.relative = relative;
    fresh.path = shown;
    if (!ReadBundleFolder(folder, &fresh)) return *why = fresh.refusal, false;
    known = &fresh;
  }
  std::string exeName;
  if (!MatchesKind(*known, kind, &exeName, why)) return false;

  CheckedFd contents = OpenChecked(folder.get(), "Contents", CheckedKind::Folder, shown + "/Contents", why);
  if (!contents.valid()) return false;
  CheckedFd linuxFolder = OpenChecked(contents.get(), "Linux", CheckedKind::Folder, shown + "/Contents/Linux", why);
  if (!linuxFolder.valid()) return false;
  const std::string exePath = shown + "/Contents/Linux/" + exeName;
  CheckedFd exe = OpenChecked(linuxFolder.get(), exeName, CheckedKind::File, exePath, why);
  if (!exe.valid()) return false;
  struct stat now {};
  // Looks the name up once more without following links and compares it with the open file, which
  // catches an executable swapped between the open and this point.
  if (::fstatat(linuxFolder.get(), exeName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      now.st_dev != exe.Stat().st_dev || now.st_ino != exe.Stat().st_ino)
    return *why = exePath + " changed while it was checked", false;

  // Loaded from the descriptor: the file checked is the file mapped,
  // whatever the path names by now.
  const std::string viaFd = "/proc/self/fd/" + std::to_string(KeepExecutable(std::move(exe)));
  // Clears an older error, so the text fetched after a failed dlopen belongs to this call.
  dlerror();
  // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps
  // the bundle's symbols from resolving references in libraries loaded later.
  void* handle = ::dlopen(viaFd.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* err = dlerror();
    return *why = "cannot load " + exePath + ": " + (err ? err : "unknown error"), false;
  }
  for (const auto& symbol : kind.entryPoints) {
    // The handle is still local at this point, so a refused bundle is closed here and the
    // destructor has nothing to undo.
    if (!::dlsym(handle, symbol.c_str())) {
      ::dlclose(handle);
      return *why = exePath + " lacks the entry point " + symbol, false;
    }
  }
  handle_ = handle;
  executable_ = exePath;
  bundle_ = shown;
  return true;
}

// The bundle held before is gone even when the new one is refused, so symbols obtained from it
// must not be used after this call.
bool LoadedBundle::Load(const std::string& bundlePath, const BundleKind& kind, std::string* reason) {
  Unload();
  std::string why;
  std::string real = RealPath(bundlePath);
  bool ok = false;
  if (real.empty()) {
    why = "bundle " + bundlePath + " does not exist";
  } else {
    std::string root, relative;
    for (const auto& r : BundleRoots()) {
      std::string rr = RealPath(r);
      if (Inside(real, rr)) {
        root = r;
        // Cuts the resolved root and its slash: "/opt/b/x.bundle" below "/opt/b" leaves
        // "x.bundle". For "/" just the one character goes. The root is passed on as configured, so
        // LoadIn still refuses one whose last component is a link.
        relative = real.substr(rr == "/" ? 1 : rr.size() + 1);
        break;
      }
    }
    if (root.empty()) why = "bundle " + bundlePath + " (" + real + ") lies outside the configured bundle roots";
    else ok = LoadIn(root, relative, kind, &why);
  }
  if (!ok) {
    AccessLog(true, "Bundle refused: %s", why.c_str());
    if (reason) *reason = why;
  }
  return ok;
}

bool LoadedBundle::Load(const std::string& bundlePath, std::string* reason) {
  return Load(bundlePath, BundleKind{}, reason);
}

// A refused entry does not end the search; the next root holding the same name gets its turn.
// `refusals` can therefore be filled even when the result is true.
bool LoadedBundle::LoadNamed(const std::string& bundleName, const BundleKind& kind,
                             std::vector<std::string>* refusals) {
  Unload();
  std::shared_ptr<const BundleCatalog> catalog = BundleCatalog::Get();
  for (const auto& entry : catalog->Entries()) {
    if (entry.relative != bundleName) continue;
    std::string why = entry.refusal;  // logged when the catalog was made
    if (entry.usable()) {
      if (LoadIn(entry.root, entry.relative, kind, &why)) return true;
      AccessLog(true, "Bundle refused: %s", why.c_str());
    }
    if (refusals) refusals->push_back(why);
  }
  return false;
}

// Clearing the handle makes a second call, or the destructor after it, do nothing.
void LoadedBundle::Unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  executable_.clear();
  bundle_.clear();
}

void* LoadedBundle::Symbol(const char* name) const {
  // A null handle must not reach dlsym, where glibc takes it as RTLD_DEFAULT and searches the
  // whole process.
  if (!handle_ || !name) return nullptr;
  return ::dlsym(handle_, name);
}

}  // namespace vxdev
