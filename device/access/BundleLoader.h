// Where device bundles are found and how their code is loaded.
//
// Bundles are found in the bundle roots: the folders named by the
// environment variable VARNIX_BUNDLE_PATH (separated by ':'; a leading "~" is
// $HOME), else the compiled-in default under the install prefix.
//
// Code is loaded only from a bundle that, after realpath, lies inside one of
// the roots, whose executable (Contents/Linux/<CFBundleExecutable>.so) also
// lies inside that root (so no symlink leads out of it), and whose
// executable and every folder from the bundle down to it belong to root or to
// the current user and are not group- or world-writable. Every refusal is
// logged with its reason.
#pragma once

#include <string>
#include <vector>

namespace vxdev {

// The roots in search order (as configured; not resolved).
std::vector<std::string> BundleRoots();

// The path of the first bundle named `bundleName` (e.g. "zqAccess.bundle")
// in the roots, or empty when none exists.
std::string FindBundle(const std::string& bundleName);

// The bundle's Info.plist value CFBundleExecutable, empty when unreadable.
std::string BundleExecutableName(const std::string& bundlePath);

// A loaded bundle executable; unloads on destruction.
class LoadedBundle {
 public:
  LoadedBundle() = default;
  ~LoadedBundle();
  LoadedBundle(const LoadedBundle&) = delete;
  LoadedBundle& operator=(const LoadedBundle&) = delete;

  // Checks and loads the bundle at `bundlePath` as described above. False
  // (with the reason logged and kept in `reason`) when refused or failed.
  bool Load(const std::string& bundlePath, std::string* reason = nullptr);
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }
  // Null when not loaded or the symbol is missing.
  void* Symbol(const char* name) const;
  const std::string& ExecutablePath() const { return executable_; }

 private:
  void* handle_ = nullptr;
  std::string executable_;
};

// The checks alone: the resolved executable path when the bundle may be
// loaded, else empty with `reason` set (nothing is logged).
std::string CheckBundle(const std::string& bundlePath, std::string* reason);

}  // namespace vxdev
