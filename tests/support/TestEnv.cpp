/*
 * Gives the test process a private folder and environment variables that point into it, set up
 * during static initialisation and deleted when static objects are destroyed. makeTempDir hands
 * out folders below that root, while the shell and file helpers move bytes in and out. PixelsOf
 * builds on runCommand and leaves decoding to PIL.
 */
#include "tests/support/TestEnv.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

namespace vxtest {
namespace {

struct ProcessEnv {
  std::string root;
  ProcessEnv() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vxtest-XXXXXX";
    // mkdtemp replaces the X's in place, so templ names the real folder afterwards.
    if (!mkdtemp(templ.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    root = templ + "/";
    setenv("VARNIX_TMPDIR", root.c_str(), 1);
    std::string prefs = root + "prefs.plist";
    setenv("VARNIX_PREFS", prefs.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
    // The framework bundle of the build tree, never an installed one.
    setenv("VARNIX_FRAMEWORK_BUNDLE", VX_TEST_FRAMEWORK_BUNDLE, 1);
  }
  ~ProcessEnv() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which out of a destructor
    // would end the process.
    std::filesystem::remove_all(root, ec);
  }
};

ProcessEnv& env() {
  static ProcessEnv e;
  return e;
}

// Set the environment up before any test (or static initialiser of the code
// under test that looks at it) runs.
[[maybe_unused]] const bool kEnvReady = (env(), true);

}  // namespace

const std::string& tempRoot() { return env().root; }

std::string makeTempDir(const std::string& stem) {
  static std::atomic<int> counter{0};
  // One counter serves all stems: "t" and then "listing" give t0 and listing1. The root is private
  // to the process, so the number alone keeps names apart.
  std::string dir = tempRoot() + stem + std::to_string(counter++);
  std::filesystem::create_directories(dir);
  return dir + "/";
}

std::string sourceDir() {
  const char* s = std::getenv("VX_SOURCE_DIR");
#ifdef VX_DEFAULT_SOURCE_DIR
  return s ? s : VX_DEFAULT_SOURCE_DIR;
#else
  return s ? s : ".";
#endif
}

int runCommand(const std::string& cmd, std::string* output) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  if (output) *output = out;
  // A shell ended by a signal gives -1, like a failed popen; a command the shell cannot find gives
  // its 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::vector<std::array<int, 3>> PixelsOf(const std::string& path, const std::vector<std::string>& points) {
  std::string script = "from PIL import Image\nim = Image.open('" + path + "').convert('RGB')\nw, h = im.size\n";
  for (const std::string& p : points) script += "print(*im.getpixel(" + p + "))\n";
  std::string out;
  if (runCommand("/usr/bin/python3 -c \"" + script + "\"", &out) != 0) return {};
  std::vector<std::array<int, 3>> pixels;
  std::istringstream in(out);
  for (std::array<int, 3> px{}; in >> px[0] >> px[1] >> px[2];) pixels.push_back(px);
  // All or nothing: a short list would pair colours with the wrong points.
  if (pixels.size() != points.size()) return {};
  return pixels;
}

}  // namespace vxtest
