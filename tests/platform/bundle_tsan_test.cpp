/*
 * Four threads put the same three questions to one const Bundle and count the right answers, so
 * that a race in its loading on first use shows up as a wrong count or a thread sanitizer report.
 */
#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

// One bundle shared by several threads: its Info.plist and strings tables
// are read once, whoever asks first.
TEST(BundleThreads, SharedBundleAnswersEveryThread) {
  const std::string root = vxtest::makeTempDir() + "Shared.framework";
  // English is the only localization here, so the language of the environment doesn't matter.
  for (const std::string& d : {root, root + "/Contents", root + "/Contents/Resources", root + "/Contents/Resources/en.lproj"})
    mkdir(d.c_str(), 0700);
  vxtest::writeFile(root + "/Contents/Info.plist",
                    "<plist version=\"1.0\"><dict><key>CFBundleName</key><string>Shared</string></dict></plist>");
  vxtest::writeFile(root + "/Contents/Resources/en.lproj/Localizable.strings",
                    "<plist version=\"1.0\"><dict><key>k</key><string>v</string></dict></plist>");
  // Nothing is asked before the threads start; an early lookup would load the data and hide the
  // race.
  const vxplat::Bundle bundle(root);
  std::vector<std::thread> threads;
  // Each thread writes its own element, so the counters need no lock.
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        good[t] += bundle.localizedStringForKey("k") == "v";
        good[t] += bundle.localizedStringForKey("k", "", "Missing") == "k";
        good[t] += bundle.infoDictionary().find("CFBundleName")->string() == "Shared";
      }
    });
  }
  for (std::thread& th : threads) th.join();
  // 50 rounds of three right answers make 150.
  for (int g : good) EXPECT_EQ(150, g);
}

}  // namespace
