// The spool a killed varnix-scan leaves in the temporary root is reclaimed
// by the next run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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

TEST(ScanSpool, AKilledRunsSpoolIsReclaimedByTheNextRun) {
  const std::string dir = vxtest::makeTempDir("spool");
  const std::string sample = VX_SCAN_SAMPLE_FILE;
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(VX_SCAN_PROGRAM, VX_SCAN_PROGRAM, "-q", "-i", sample.c_str(), "-o", (dir + "killed.tif").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string spool = vxtest::tempRoot() + "VarnixExpressTemp/" + std::to_string(child) + "-1";
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  bool ended = false;
  while (!holdsSpool(spool) && std::chrono::steady_clock::now() < limit) {
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_FALSE(ended) << "the scan ended before it spooled anything";
  struct stat st;
  ASSERT_EQ(lstat(spool.c_str(), &st), 0) << "a killed run leaves its spool";

  std::string printed;
  ASSERT_EQ(vxtest::runCommand("timeout 120 " + std::string(VX_SCAN_PROGRAM) + " -q -a 0,0,1,1 -i '" + sample +
                                   "' -o '" + dir + "next.tif' 2>&1",
                               &printed),
            0)
      << printed;
  EXPECT_NE(lstat(spool.c_str(), &st), 0) << "the next run reclaims it";
}

}  // namespace
