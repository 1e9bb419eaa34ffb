// Shared helpers: bundle folders written by Python's plistlib, and the
// bundle-root environment.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/TestEnv.h"

namespace vxtest {

inline const std::string kBuildRoot = VX_TEST_BUNDLE_ROOT;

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
