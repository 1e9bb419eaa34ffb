// The spool a killed varnix-scan leaves in the temporary root is reclaimed
// by the next run; while a scan runs, the temporary root holds about twice
// the image at most.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

// Whether `folder` holds a file whose name ends in ".TMP" (a spool file).
bool holdsSpool(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    found = found || (name.size() > 4 && name.compare(name.size() - 4, 4, ".TMP") == 0);
  }
  closedir(d);
  return found;
}

// Follows the spool folder of `child` under `spools` (inotify on `watch`,
// which watched `spools` before the child started, so no change is missed)
// until the child ends or `enough()`, asked after each change, says so.
// True when the child ended.
template <class Enough>
bool followSpool(pid_t child, int watch, const std::string& spools, Enough enough) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  EXPECT_GE(pidfd, 0);
  if (pidfd < 0) return true;
  const std::string mine = spools + "/" + std::to_string(child) + "-1";
  bool watching = false, ended = false;
  alignas(inotify_event) char buffer[1 << 16];
  for (;;) {
    pollfd fds[2] = {{watch, POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    while (read(watch, buffer, sizeof buffer) > 0) {
    }
    if (!watching && inotify_add_watch(watch, mine.c_str(),
                                       IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_TO | IN_CLOSE_WRITE) >= 0)
      watching = true;
    ended = (fds[1].revents & POLLIN) != 0;
    if (enough() || ended) break;
  }
  close(pidfd);
  return ended;
}

// A temporary root of its own, its spool folder made and watched.
struct WatchedRoot {
  std::string root, spools;
  int watch = -1;
  explicit WatchedRoot(const char* name) : root(vxtest::makeTempDir(name)), spools(root + "VarnixExpressTemp") {
    EXPECT_EQ(mkdir(spools.c_str(), 0700), 0);
    watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(inotify_add_watch(watch, spools.c_str(), IN_CREATE), 0);
  }
  ~WatchedRoot() { close(watch); }
};

TEST(ScanSpool, AKilledRunsSpoolIsReclaimedByTheNextRun) {
  const std::string dir = vxtest::makeTempDir("spool");
  const std::string sample = VX_SCAN_SAMPLE_FILE;
  WatchedRoot tmp("killroot");
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("VARNIX_TMPDIR", tmp.root.c_str(), 1);
    alarm(300);  // a hang ends the child, and the test fails
    execl(VX_SCAN_PROGRAM, VX_SCAN_PROGRAM, "-q", "--whole-bed", "-i", sample.c_str(), "-o",
          (dir + "killed.tif").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string spool = tmp.spools + "/" + std::to_string(child) + "-1";
  // Killed as soon as its spool holds a file.
  const bool ended = followSpool(child, tmp.watch, tmp.spools, [&] { return holdsSpool(spool); });
  int status = 0;
  if (!ended) kill(child, SIGKILL);
  waitpid(child, &status, 0);
  ASSERT_FALSE(ended) << "the scan ended before it spooled anything";
  struct stat st;
  ASSERT_EQ(lstat(spool.c_str(), &st), 0) << "a killed run leaves its spool";

  std::string printed;
  ASSERT_EQ(vxtest::runCommand("VARNIX_TMPDIR='" + tmp.root + "' timeout 120 " + std::string(VX_SCAN_PROGRAM) +
                                   " -q -a 0,0,1,1 -i '" + sample + "' -o '" + dir + "next.tif' 2>&1",
                               &printed),
            0)
      << printed;
  EXPECT_NE(lstat(spool.c_str(), &st), 0) << "the next run reclaims it";
}

// The bytes of the files under `dir`.
std::uint64_t bytesUnder(const std::string& dir) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
  }
  return total;
}

struct PeakRun {
  int status = -1;
  std::uint64_t peak = 0;  // the most the temporary root held
  std::string output;
};

// Runs varnix-scan with `args` in a temporary root of its own and follows
// every change to its spool folder (inotify), summing the root's files after
// each: the peak is what the root held at its fullest.
PeakRun scanWatchingTheRoot(const std::vector<std::string>& args) {
  PeakRun r;
  WatchedRoot tmp("peakroot");
  const std::string log = vxtest::makeTempDir("peaklog") + "out.txt";
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("VARNIX_TMPDIR", tmp.root.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(VX_SCAN_PROGRAM), const_cast<char*>("-q")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    alarm(300);  // a hang ends the child, and the test fails
    execv(VX_SCAN_PROGRAM, argv.data());
    _exit(127);
  }
  followSpool(child, tmp.watch, tmp.spools, [&] {
    r.peak = std::max(r.peak, bytesUnder(tmp.root));
    return false;
  });
  int status = 0;
  waitpid(child, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.output = vxtest::readFile(log);
  return r;
}

// The bytes of the image a scan made, from its report line: pixels times
// samples times bytes per sample.
std::uint64_t imageBytes(const std::string& said) {
  int w = 0, h = 0, bits = 0;
  const std::size_t at = said.find(": ", said.find(" -> "));
  if (at == std::string::npos || std::sscanf(said.c_str() + at, ": %d x %d pixels, %d-bit", &w, &h, &bits) != 3)
    return 0;
  return static_cast<std::uint64_t>(w) * h * 3 * (bits / 8);
}

TEST(ScanSpool, TheTemporaryRootHoldsAboutTwiceTheImageAtMost) {
  const std::string dir = vxtest::makeTempDir("peak");
  const std::string sample = VX_SCAN_SAMPLE_FILE;  // a letter page at 150 dpi
  struct Row {
    std::vector<std::string> options;
  } rows[] = {
      {{"-r", "600"}},                         // 96 MiB: a scale stage feeds the file
      {{"-r", "300", "-d", "16"}},             // 16-bit samples
      {{"-r", "400", "-f", "tiff-lzw"}},
      {{"-r", "600", "-a", "1,1,4,3"}},        // a part of the bed
  };
  for (const Row& row : rows) {
    std::vector<std::string> args{"-i", sample, "-o", dir + "out.tif"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    // One file of the whole bed unless an area is marked.
    if (std::find(args.begin(), args.end(), "-a") == args.end()) args.push_back("--whole-bed");
    std::string what;
    for (const std::string& a : row.options) what += a + " ";
    SCOPED_TRACE(what);
    const PeakRun r = scanWatchingTheRoot(args);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::uint64_t image = imageBytes(r.output);
    ASSERT_GT(image, 0u) << r.output;
    // The engine's 16-bit copy of the scanned image and the preview's levels
    // may be there; a second copy of the final image may not.
    EXPECT_GT(r.peak, 0u) << "nothing seen in the temporary root";
    EXPECT_LE(r.peak, image * 2 + image / 4) << r.peak << " bytes for an image of " << image;
  }
}

}  // namespace
