// The stand-in device bundles and the shipped destinations bundle carry what
// a product does, so that every factory profile and every shipped
// destination shows its own icon, not the unknown one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/destination/ZQDestinationBundle.h"
#include "framework/profile/ZQProfileDictionary.h"
#include "framework/profile/ZQProfileStrings.h"
#include "framework/support/ZQDictionaryExtensions.h"
#include "platform/Workspace.h"
#include "tests/support/TestEnv.h"

namespace {

using vxplat::PlistValue;

std::string BinaryDir() {
  const char* dir = std::getenv("VX_BINARY_DIR");
  return dir ? dir : VX_DEFAULT_BINARY_DIR;
}

// Each factory profile names its type and image type (the icon), and its
// key is one of its scanner's: the product id of the container, below the
// counter.
TEST(ShippedIcons, EveryFactoryProfileOfTheStandInDevicesHasItsIcon) {
  int profiles = 0;
  for (const char* model : {"ZQ Lumora Simulated Scanner", "ZQ Lumora BMP Driver"}) {
    for (const char* file : {"Info.plist", "DefaultInfo.plist"}) {
      SCOPED_TRACE(std::string(model) + "/" + file);
      PlistValue product;
      ASSERT_TRUE(vxplat::ReadPropertyListFile(
          BinaryDir() + "/bundles/devices/" + model + ".kJProduct/Contents/" + file, product));
      const PlistValue* container = valueForKeyPath(product, k_profiles_keypath);
      ASSERT_TRUE(container && container->isDictionary());
      const PlistValue* pid = container->find("ProductID");
      ASSERT_TRUE(pid && pid->isNumber());
      EXPECT_EQ(pid->integer(), std::stoll(product.find("kJDevicePID")->string(), nullptr, 16));
      const std::int64_t counter = container->find("LastProfileID")->integer();
      for (const auto& [key, profile] : container->find(k_profiles_sub_key)->entries()) {
        SCOPED_TRACE(key);
        ++profiles;
        EXPECT_NE(ZQProfileStrings::profileIconForProfile(&profile), "Profile_Unknown");
        EXPECT_EQ(ZQProfileDictionary::pidFromProfileKey(key), pid->integer());
        EXPECT_LT(ZQProfileDictionary::tagFromProfileKey(key), counter);
        EXPECT_GT(profile.find("tFinalResolution")->integer(), 0);
      }
    }
  }
  EXPECT_EQ(profiles, 16);
}

// On a desktop with its opener and mail composer (xdg-utils) and a
// Pictures folder, no shipped destination shows the unknown icon.
TEST(ShippedIcons, EveryShippedDestinationHasItsIcon) {
  const std::string home = vxtest::makeTempDir("icons") + "home";
  vxtest::runCommand("mkdir -p '" + home + "/Pictures'");
  const char* oldHome = std::getenv("HOME");
  const std::string keptHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  vxplat::WorkspaceTable desktop;
  desktop.applications = {{"xdg-open", "/usr/bin/xdg-open"}, {"xdg-email", "/usr/bin/xdg-email"}};
  desktop.pictures = {{"/usr/bin/xdg-open", vxplat::kWorkspaceApplicationPicture},
                      {"/usr/bin/xdg-email", vxplat::kWorkspaceApplicationPicture},
                      {home + "/Pictures", vxplat::kWorkspaceFolderPicture}};
  vxplat::SetWorkspaceForTests(desktop);
  const std::optional<IconImage> unknown = ZQDestinationBundle::imageForName("Destination_Unknown");
  ASSERT_TRUE(unknown);
  PlistValue live;
  ASSERT_TRUE(vxplat::ReadPropertyListFile(
      vxtest::sourceDir() + "/framework/Resources/Destinations.bundle/Contents/ScanDestinations.plist", live));
  for (const auto& [key, destination] : live.find("ZQSDDestinations")->entries()) {
    SCOPED_TRACE(key);
    std::optional<ZQDestinationIcon> icon = ZQDestinationBundle::cellIconForDestination(&destination);
    ASSERT_TRUE(icon);
    EXPECT_NE(icon->image.representations.front(), unknown->representations.front());
  }
  vxplat::SetWorkspaceForTests(std::nullopt);
  setenv("HOME", keptHome.c_str(), 1);
}

}  // namespace
