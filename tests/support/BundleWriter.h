// Bundle folders written by Python's plistlib, for tests that need device
// bundles of their own in a bundle root.
#pragma once

#include <string>

#include "tests/support/TestEnv.h"

namespace vxtest {

// Writes `root`/`name`.bundle with an Info.plist of `signature` and a
// Tavro.plist whose "devices" is the Python expression `devices`.
inline void WriteBundle(const std::string& root, const std::string& name, const std::string& signature,
                        const std::string& devices) {
  std::string script = root + name + ".py";
  writeFile(script,
            "import plistlib, os, sys\n"
            "b = sys.argv[1]\n"
            "os.makedirs(b + '/Contents/Resources', exist_ok=True)\n"
            "os.makedirs(b + '/Contents/Linux', exist_ok=True)\n"
            "with open(b + '/Contents/Info.plist', 'wb') as f:\n"
            "    plistlib.dump({'CFBundleExecutable': 'X', 'CFBundleSignature': '" + signature + "'}, f)\n"
            "with open(b + '/Contents/Resources/Tavro.plist', 'wb') as f:\n"
            "    plistlib.dump({'devices': " + devices + "}, f)\n");
  runCommand("/usr/bin/python3 '" + script + "' '" + root + name + ".bundle'");
}

}  // namespace vxtest
