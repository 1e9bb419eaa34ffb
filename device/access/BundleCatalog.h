// The bundles in the bundle roots and their property lists, found once per
// process: each root is listed once and each bundle's Info.plist and
// Resources/Tavro.plist are read once, through descriptors of folders that
// passed the loader's checks (see CheckedPath.h). A root or a bundle that
// fails them is skipped with one logged line naming the path and the reason;
// so is a bundle whose Info.plist is unreadable, oversized, malformed or not
// a dictionary. The catalog is made again only when the configured roots
// change.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "device/access/CheckedPath.h"
#include "platform/PropertyList.h"

namespace vxdev {

// One bundle folder as it was read.
struct BundleEntry {
  std::string root;      // the root as configured
  std::string relative;  // the bundle's path below the root (its name when it lies directly in it)
  std::string path;      // root + "/" + relative
  dev_t device = 0;      // of the bundle folder, to recognise it again when it is loaded
  ino_t inode = 0;
  std::string refusal;  // why it is skipped; empty when usable
  vxplat::PlistValue info;        // Info.plist (a dictionary)
  bool hasTavro = false;          // Resources/Tavro.plist was read
  vxplat::PlistValue tavro;       // ... as a property list (of any kind)
  std::string tavroError;         // ... else why not
  bool usable() const { return refusal.empty(); }
  // The folder's name (the last component of `relative`).
  std::string Name() const;
};

// Reads a bundle folder already opened and checked: Contents and its
// Info.plist (which must be a dictionary), then Resources/Tavro.plist when
// there is one. False with `entry->refusal` set when Info.plist cannot be used.
bool ReadBundleFolder(const CheckedFd& bundle, BundleEntry* entry);

// A number of a bundle's device list as it is read: a signed 16-bit value
// (so -1 is 0xFFFF), and the values 32768..65535 written unsigned; a real is
// cut toward zero. False for what is not a number or does not fit 16 bits.
bool ReadDeviceNumber(const vxplat::PlistValue& value, unsigned short* out);

// A device's product id ("pid"): a number from 0 to 65535 (a real cut toward
// zero). A negative number is no product id, whatever its low 16 bits say
// (-1, or 2^64 - 1 as a list holds it, would otherwise read as 0xFFFF).
bool ReadProductId(const vxplat::PlistValue& value, unsigned short* out);

class BundleCatalog {
 public:
  // The catalog of the current roots (made on first use and when the roots
  // change); it stays valid while held.
  static std::shared_ptr<const BundleCatalog> Get();
  // Tests: forget the catalog, so the next Get lists and reads again.
  static void ResetForTests();

  // Roots in search order, bundles in each sorted by name.
  const std::vector<BundleEntry>& Entries() const { return entries_; }
  // Why roots were skipped, in order.
  const std::vector<std::string>& RootRefusals() const { return rootRefusals_; }
  // The entry of `relative` in `root`, null when it was not found there.
  const BundleEntry* Find(const std::string& root, const std::string& relative) const;
  // Every refusal (roots, then bundles), each "path: reason"-like text.
  std::vector<std::string> Refusals() const;

 private:
  explicit BundleCatalog(const std::vector<std::string>& roots);

  std::vector<BundleEntry> entries_;
  std::vector<std::string> rootRefusals_;
};

}  // namespace vxdev
