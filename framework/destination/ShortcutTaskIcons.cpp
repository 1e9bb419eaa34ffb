#include "framework/destination/ShortcutTaskIcons.h"

#include <sys/stat.h>

#include <cstdio>

#include "framework/destination/ZQDestinationBundle.h"
#include "framework/profile/ZQProfileStrings.h"
#include "framework/support/IconBuilder.h"
#include "platform/Bundle.h"
#include "platform/PlatformException.h"
#include "platform/TempRoot.h"

namespace {

constexpr const char* kDefaultTaskIcon = "ZQScan";

bool Inside(const std::string& path, const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return path.size() > f.size() && path.compare(0, f.size(), f) == 0 && path[f.size()] == '/';
}

std::optional<std::string> Text(const OptValue& v) {
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}

}  // namespace

void updateIconForKJTaskIndex(KJProductLoader& loader, std::int32_t index, const std::string& device) {
  std::optional<std::string> bundlePath = loader._KJProductBundlePathForDevice(device);
  ProductDictionary d = bundlePath ? loader._KJProductDictionaryForDevice(device) : nullptr;
  if (!d) return;
  try {
    OptValue task = kJDeviceTaskAtIndex(*d, index);
    const vxplat::PlistValue* id = task ? task->find(k_kjproduct_kJTask_shortcut_key) : nullptr;
    const std::optional<std::string> key = id ? Text(*id) : std::nullopt;
    if (!key) return;
    const std::optional<std::string> destinationKey = Text(destinationKeyForShortcutKey(*d, *key));
    const std::optional<std::string> profileKey = Text(profileKeyForShortcutKey(*d, *key));
    if (!destinationKey || !profileKey) return;

    OptValue all = profiles(*d);
    const vxplat::PlistValue* profile = all && all->isDictionary() ? all->find(*profileKey) : nullptr;
    if (!profile || !profile->isDictionary()) {
      loader.setKJTaskValue(vxplat::PlistValue::String(kDefaultTaskIcon), device, index, k_kjprod_icon_key);
      return;
    }
    std::optional<IconImage> profileImage =
        ZQDestinationBundle::imageForName(ZQProfileStrings::profileIconForProfile(profile));
    if (!profileImage) {
      std::fprintf(stderr, "missing profileIcon\n");
      return;
    }
    std::optional<ZQDestinationIcon> destinationImage = ZQDestinationBundle::iconForDestinationKey(*destinationKey);
    if (!destinationImage) {
      std::fprintf(stderr, "missing destinationIcon\n");
      return;
    }
    if (!vxplat::IsSafePathComponent(*key)) {
      std::fprintf(stderr, "updateIconForKJTaskIndex: the shortcut key \"%s\" is not a file name, no icon written\n",
                   key->c_str());
      return;
    }
    // An installed bundle is copied to the user's folder by a save before
    // anything is written into it.
    const std::vector<std::string> roots = loader._searchPaths();
    if (!roots.empty() && !Inside(*bundlePath, roots.front())) {
      loader._saveKJProductDictionary(d, device);
      bundlePath = loader._KJProductBundlePathForDevice(device);
      if (!bundlePath || !Inside(*bundlePath, roots.front())) {
        std::fprintf(stderr, "updateIconForKJTaskIndex: no user copy of the bundle of %s, no icon written\n",
                     device.c_str());
        return;
      }
    }
    const std::string resources = vxplat::Bundle(*bundlePath).resourcePath();
    ::mkdir(resources.c_str(), 0755);  // a bundle without resources gets the folder
    if (!IconBuilder::composeShortcutIconsWithProfileImage(*profileImage, destinationImage->image,
                                                          resources + "/" + *key + ".icns"))
      return;
    loader.setKJTaskValue(vxplat::PlistValue::String(*key), device, index, k_kjprod_icon_key);
  } catch (const vxplat::PlatformException& e) {
    std::fprintf(stderr, "updateIconForKJTaskIndex: %s\n", e.what());
  }
}
