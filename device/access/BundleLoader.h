// Where device bundles are found and how their code is loaded.
//
// Bundles are found in the bundle roots: the folders named by the
// environment variable VARNIX_BUNDLE_PATH (separated by ':'; a leading "~" is
// $HOME), else the compiled-in default under the install prefix.
//
// Nothing of a bundle is trusted by its path. A root, every folder from it
// down to the bundle's executable (Contents/Linux/<CFBundleExecutable>.so),
// the executable and the bundle's property lists are opened one by one
// relative to the folder above them, never following a link, and checked on
// the descriptor: each must belong to root or to the current user and must
// not be group- or world-writable (a sticky system temporary folder is
// refused like any other world-writable one). The executable is then loaded
// from that descriptor, so what was checked is what runs. Before its code is
// loaded, a bundle's Info.plist must name it as the kind of bundle asked
// for; after loading, the entry points asked for must be there, else the
// bundle is unloaded again. Every refusal is logged with the path and the
// reason.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vxdev {

// The roots in search order (as configured; not resolved).
std::vector<std::string> BundleRoots();

// The path of the first bundle named `bundleName` (e.g. "zqAccess.bundle")
// in the roots, or empty when none exists.
std::string FindBundle(const std::string& bundleName);

// What a caller asks a bundle to be. Checked before any of its code loads
// (signature, identifier and executable name from Info.plist, the product id
// from the device list in Resources/Tavro.plist) and after loading (the
// entry points).
struct BundleKind {
  std::string signature;                // CFBundleSignature; empty: any
  unsigned productId = 0;               // nonzero: the bundle lists a device with it
  std::vector<std::string> entryPoints;  // symbols that must be there
};

// The kinds the device layer loads.
BundleKind DeviceBundleKind(unsigned productId);  // a scanner family's bundle
BundleKind BusAccessBundleKind();                 // "zqAccess.bundle"
BundleKind DiscoveryBundleKind();                 // "ZQ AiO Discovery.bundle"

// A loaded bundle executable; unloads on destruction.
class LoadedBundle {
 public:
  LoadedBundle() = default;
  ~LoadedBundle();
  LoadedBundle(const LoadedBundle&) = delete;
  LoadedBundle& operator=(const LoadedBundle&) = delete;

  // Checks and loads the bundle at `bundlePath` (which must lie inside one
  // of the roots) as described above. False, with the reason logged and kept
  // in `reason`, when refused or failed.
  bool Load(const std::string& bundlePath, const BundleKind& kind, std::string* reason = nullptr);
  // Any kind of bundle (only the generic checks of Info.plist).
  bool Load(const std::string& bundlePath, std::string* reason = nullptr);
  // The first bundle named `bundleName` in the roots that passes every
  // check; the reasons of those refused are added to `refusals`.
  bool LoadNamed(const std::string& bundleName, const BundleKind& kind, std::vector<std::string>* refusals = nullptr);
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }
  // Null when not loaded or the symbol is missing.
  void* Symbol(const char* name) const;
  // The executable's path as it lies in its root.
  const std::string& ExecutablePath() const { return executable_; }
  // The bundle folder loaded from.
  const std::string& BundlePath() const { return bundle_; }

 private:
  bool LoadIn(const std::string& root, const std::string& relative, const BundleKind& kind, std::string* why);

  void* handle_ = nullptr;
  std::string executable_;
  std::string bundle_;
};

}  // namespace vxdev
