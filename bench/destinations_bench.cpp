// A bound edit of the destination store: one value of the current
// destination set through a key path, which rewrites the whole
// destinations file (here of 50 destinations made from the prototypes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/destination/ZQDestinationBundle.h"
#include "framework/destination/ZQDestinationDictionary.h"
#include "platform/Bundle.h"

namespace {

// Builds a throwaway framework and destination bundle on disk, names the framework in an
// environment variable, and times key-path edits on a store opened over that tree. The fixture
// fills the bundle through a store of its own, so the measured store starts from a populated file.
// The fixture is declared first and therefore outlives the measured store.
constexpr const char* kPrototypes = VX_BENCH_SOURCE_DIR "/framework/Resources/DestinationPrototypes.plist";

// A framework bundle whose destination bundle holds `count` destinations.
struct Destinations {
  explicit Destinations(int count) {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to the literal.
    char tmpl[] = "/tmp/vxdestbenchXXXXXX";
    root = ::mkdtemp(tmpl);
    const std::string res = root + "/VarnixScan.framework/Contents/Resources";
    const std::string bundle = root + "/Destinations.bundle";
    std::filesystem::create_directories(res);
    std::filesystem::create_directories(bundle + "/Contents");
    std::filesystem::copy_file(kPrototypes, res + "/DestinationPrototypes.plist");
    PlistValue info = PlistValue::Dictionary();
    PlistValue& paths = info.set("ZQScanDestinationSearchPaths", PlistValue::Array());
    paths.append(PlistValue::String(bundle));
    info.set("ZQScanDestinationName", PlistValue::String("Live.plist"));
    info.set("ZQScanDefaultDestinationName", PlistValue::String("Factory.plist"));
    vxplat::WritePropertyListFile(res + "/DestinationInfo.plist", info);
    PlistValue file = PlistValue::Dictionary();
    file.set("ZQSDDestinations", PlistValue::Dictionary());
    setenv(vxplat::kFrameworkBundleVariable, (root + "/VarnixScan.framework").c_str(), 1);
    vxplat::WritePropertyListFile(bundle + "/Contents/Live.plist", file);
    ZQDestinationDictionary store;
    // The index cycles through the four type letters: 0 gives A, 1 F, 2 M, 3 P, 4 A again. With 50
    // destinations that makes 13 each of A and F and 12 each of M and P.
    for (int i = 0; i < count; ++i) store._newDestinationOfType(std::string(1, "AFMP"[i % 4]));
  }
  ~Destinations() {
    std::filesystem::remove_all(root);
    unsetenv(vxplat::kFrameworkBundleVariable);
  }
  std::string root;
};

void BM_BoundEditOf50Destinations(benchmark::State& state) {
  Destinations destinations(50);
  ZQDestinationDictionary store;
  store.setKey(std::string("F_0002"));
  std::int64_t i = 0;
  for (auto _ : state) {
    // The pre-increment gives 1, 2, 3 and so on, so no pass writes the number the previous pass
    // stored.
    store.setValueForKeyPath(PlistValue::Integer(++i), "ZQSDSaveToFileConfigData.ZQSDFileNameLastNumber");
  }
  // The size has to be read here, while the fixture lives, because its destructor deletes the
  // whole tree.
  state.counters["bytes_per_save"] = static_cast<double>(
      std::filesystem::file_size(destinations.root + "/Destinations.bundle/Contents/Live.plist"));
}
BENCHMARK(BM_BoundEditOf50Destinations)->Unit(benchmark::kMillisecond);

}  // namespace
