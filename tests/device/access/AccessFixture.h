// Shared helpers of the device-access tests: the bundle-root environment,
// copies of the build's bundles and planted foreign code.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/BundleWriter.h"
#include "tests/support/TestEnv.h"

namespace vxtest {

inline const std::string kBuildRoot = VX_TEST_BUNDLE_ROOT;

inline void SetRoots(const std::string& roots) { setenv("VARNIX_BUNDLE_PATH", roots.c_str(), 1); }

// A copy of a bundle of the build at `dest`.
inline void CopyBuiltBundle(const std::string& name, const std::string& dest) {
  runCommand("cp -r '" + kBuildRoot + "/" + name + "' '" + dest + "'");
}

// The foreign object (see ForeignObject.c) put in place of `file`.
inline void PlantForeignObject(const std::string& file) {
  runCommand("cp '" VX_TEST_FOREIGN_OBJECT "' '" + file + "' && chmod 0755 '" + file + "'");
}

// Hands `path` (and all below it) to the user nobody, as another user of
// the machine would own it.
inline void GiveToNobody(const std::string& path) { runCommand("chown -R nobody '" + path + "'"); }

// Rewrites a key of a bundle's Info.plist (a Python value; None removes it).
inline void SetInfoKey(const std::string& bundle, const std::string& key, const std::string& value) {
  std::string script = bundle + ".info.py";
  writeFile(script,
            "import plistlib, sys\n"
            "p = sys.argv[1] + '/Contents/Info.plist'\n"
            "d = plistlib.load(open(p, 'rb'))\n"
            "v = " + value + "\n"
            "if v is None: d.pop('" + key + "', None)\n"
            "else: d['" + key + "'] = v\n"
            "plistlib.dump(d, open(p, 'wb'))\n");
  runCommand("/usr/bin/python3 '" + script + "' '" + bundle + "'");
}

}  // namespace vxtest
