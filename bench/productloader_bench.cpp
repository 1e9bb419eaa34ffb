// Loading and saving a product dictionary of 100 profiles and 50 shortcuts,
// and the task-by-event lookup over ten installed products.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/support/CharCodeUtils.h"
#include "framework/support/KJProductLoader.h"

namespace {

// A devices folder with `products` bundles of 100 profiles and 50 shortcuts.
std::string MakeDevices(int products) {
  // mkdtemp replaces the six X characters in place, so the template must be a writable array. Each
  // call creates a new folder, so one fixture never meets another's bundles.
  char tmpl[] = "/tmp/vxproductbenchXXXXXX";
  std::string root = ::mkdtemp(tmpl);
  for (int p = 0; p < products; ++p) {
    char pid[8];
    // Four hex digits and the terminator fit in the eight bytes; product 9 gets "1009".
    std::snprintf(pid, sizeof pid, "%04x", 0x1000 + p);
    PlistValue d = PlistValue::Dictionary();
    d.set("kJDevicePID", PlistValue::String(pid));
    d.set("kJDeviceTasks", PlistValue::Array());
    // The references returned by set() are written through, so extras and profiles fill d itself,
    // and the empty containers are in place before newShortcut and addProfile are called on it.
    PlistValue& extras = d.set("kJDeviceExtras", PlistValue::Dictionary());
    PlistValue& sc = extras.set("Shortcuts", PlistValue::Dictionary());
    sc.set("Shortcuts", PlistValue::Dictionary());
    PlistValue& profiles = extras.set("Profiles", PlistValue::Dictionary());
    profiles.set("LastProfileID", PlistValue::Integer(0));
    profiles.set("Profiles", PlistValue::Dictionary());
    for (int i = 0; i < 50; ++i) newShortcut(d);
    PlistValue profile = PlistValue::Dictionary();
    profile.set("prScanType", PlistValue::String("D"));
    for (int i = 0; i < 12; ++i) profile.set("prValue" + std::to_string(i), PlistValue::Integer(i));
    for (int i = 0; i < 100; ++i) addProfile(d, profile);
    std::string contents = root + "/Product " + std::to_string(p) + ".kJProduct/Contents";
    std::filesystem::create_directories(contents);
    vxplat::WritePropertyListFile(contents + "/Info.plist", d);
  }
  return root;
}

// The member root is initialised before the constructor body runs, so the bundles are on disk by
// the time the environment variable names their folder. The loader is reset only after that, so
// what it loads afterwards can come from the new folder. The poster installed here ignores its
// arguments, which keeps notification delivery out of the timings.
struct Devices {
  explicit Devices(int products) : root(MakeDevices(products)) {
    setenv(kDevicesPathVariable, root.c_str(), 1);
    SetProductNotificationPoster([](const std::string&, const OptValue&) {});
    KJProductLoader::ResetForTests();
  }
  ~Devices() {
    std::filesystem::remove_all(root);
    unsetenv(kDevicesPathVariable);
  }
  std::string root;
};

void BM_LoadProduct(benchmark::State& state) {
  Devices devices(1);
  for (auto _ : state) benchmark::DoNotOptimize(KJProductLoader::reloadKJProductDictionaryForDevice(std::string("Product 0")));
}
BENCHMARK(BM_LoadProduct)->Unit(benchmark::kMillisecond);

void BM_SaveProduct(benchmark::State& state) {
  Devices devices(1);
  KJProductLoader& loader = KJProductLoader::sharedKJProductLoader();
  // Fetched once before the loop, so that the timing covers the save alone; every iteration saves
  // this same dictionary.
  ProductDictionary d = loader._KJProductDictionaryForDevice("Product 0");
  for (auto _ : state) benchmark::DoNotOptimize(loader._saveKJProductDictionary(d, "Product 0"));
}
BENCHMARK(BM_SaveProduct)->Unit(benchmark::kMillisecond);

void BM_TaskByEventOverTenProducts(benchmark::State& state) {
  Devices devices(10);
  // "1009" is the product ID that MakeDevices gives Product 9, the last of the ten. Both codes are
  // converted before the loop and stay out of the timing.
  const uint32_t cls = CharCodeUtils::fourCharCodeFromString("1009");
  const uint32_t id = CharCodeUtils::fourCharCodeFromString("ZQ49");
  for (auto _ : state) benchmark::DoNotOptimize(KJProductLoader::taskForVirtualEventClass(cls, id));
}
BENCHMARK(BM_TaskByEventOverTenProducts)->Unit(benchmark::kMillisecond);

}  // namespace
