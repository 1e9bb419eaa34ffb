// varnix-scan run as a child process on images of many sizes and
// resolutions: what it accepts comes out at its exact size on both paths,
// what the engine cannot do is refused up front with the least (or the
// most) it takes,
// and a served file cut short while a scan reads it ends the scan with an
// error. Each child runs under `timeout`: a hang fails the test.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

void put16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 24-bit bottom-up bitmap of w × h pixels at `dpi`, its pixels a pattern
// that changes along both axes (a lost row or column changes the picture).
void writeBmp(const std::string& path, int w, int h, int dpi) {
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  std::string file(54 + stride * h, '\0');
  file[0] = 'B';
  file[1] = 'M';
  put32(file, 2, static_cast<std::uint32_t>(file.size()));
  put32(file, 10, 54);
  put32(file, 14, 40);
  put32(file, 18, static_cast<std::uint32_t>(w));
  put32(file, 22, static_cast<std::uint32_t>(h));
  put16(file, 26, 1);
  put16(file, 28, 24);
  put32(file, 34, static_cast<std::uint32_t>(stride * h));
  const auto ppm = static_cast<std::uint32_t>(dpi / 0.0254 + 0.5);
  put32(file, 38, ppm);
  put32(file, 42, ppm);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      char* p = &file[54 + stride * y + 3 * static_cast<std::size_t>(x)];
      p[0] = static_cast<char>(x * 7);
      p[1] = static_cast<char>(y * 5);
      p[2] = static_cast<char>((x + y) * 3);
    }
  vxtest::writeFile(path, file);
}

struct ChildRun {
  int status = -1;  // exit code; 124 when `timeout` stopped it
  std::string output;
};

// The whole image into one file unless `args` mark an area.
std::string oneFile(const std::string& args) {
  return args.find("-a ") == std::string::npos ? " --whole-bed " + args : " " + args;
}

ChildRun scan(const std::string& args) {
  ChildRun r;
  r.status =
      vxtest::runCommand("timeout 120 " + std::string(VX_SCAN_PROGRAM) + " -q" + oneFile(args) + " 2>&1", &r.output);
  return r;
}

std::string sizeOf(const std::string& image) {
  std::string out;
  if (vxtest::runCommand("identify -format '%w x %h' '" + image + "' 2>/dev/null", &out) == 0) return out;
  // ImageMagick's policy refuses sides above 16384 pixels; libtiff's reader
  // tells those.
  if (vxtest::runCommand("tiffinfo '" + image + "' 2>/dev/null | sed -n 's/.*Image Width: \\([0-9]*\\) Image Length: "
                         "\\([0-9]*\\).*/\\1 x \\2/p'",
                         &out) != 0 ||
      out.empty())
    return "none";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool haveIdentify() { return vxtest::runCommand("command -v identify > /dev/null 2>&1") == 0; }

TEST(ScanSizes, EveryAcceptedImageKeepsItsExactSize) {
  if (!haveIdentify()) GTEST_SKIP() << "ImageMagick missing";
  const std::string dir = vxtest::makeTempDir("sizes");
  struct Case {
    int w, h, dpi;
    const char* options;
    const char* expected;  // the output's size
    bool direct;           // also the same through --direct
  } cases[] = {
      {640, 480, 150, "", "640 x 480", true},
      {640, 480, 72, "", "640 x 480", true},
      {100, 80, 150, "", "100 x 80", true},
      {11, 11, 150, "", "11 x 11", true},
      {333, 777, 200, "", "333 x 777", true},
      {37, 41, 96, "", "37 x 41", true},
      {1001, 999, 300, "", "1001 x 999", true},
      {602, 604, 600, "", "602 x 604", true},
      {10, 10, 150, "", "10 x 10", true},
      {20, 20, 300, "", "20 x 20", true},
      {1, 1, 150, "", "1 x 1", true},
      {200, 200, 150, "-r 12", "16 x 16", false},
      {300, 300, 300, "-a 0.25,0.25,0.5,0.5", "150 x 150", false},
      // Thinner than the preview's picture can show at full width or
      // height (1500 : 1 at the preview's 75 dpi): one row or column of it.
      {60000, 40, 300, "", "60000 x 40", false},
      {40, 60000, 300, "", "40 x 60000", false},
      {32000, 40, 300, "-r 100", "10667 x 13", false},
      // One rule sizes an area in both directions on both paths: its origin
      // and its size each at the nearest 1/300 inch, its pixels the nearest
      // whole number of steps x dpi / 300 (halves up), wherever the area
      // lies; the whole bed at the image's own resolution is the image.
      {1275, 1650, 150, "-a 0,0.0017,1.0017,1.0017 -r 150", "151 x 151", true},
      {1275, 1650, 150, "-a 0,0.0017,1.0017,1.0017 -r 300", "301 x 301", false},
      {1275, 1650, 150, "-a 0.001,0.002,1.2345,1.2345 -r 300", "370 x 370", false},
      {1275, 1650, 150, "-a 0.5,0.5,1.01,1.01 -r 150", "152 x 152", true},
      {1275, 1650, 150, "-a 1,1,1.0033,1.0033 -r 150", "151 x 151", true},
      {1275, 1650, 150, "-r 75", "638 x 825", true},
      {1275, 1650, 150, "-a 0.5,0.25,1.01,1.01 -r 75", "76 x 76", true},
      {1275, 1650, 150, "-a 0.5,0.25,1.01,1.01 -r 50", "51 x 51", true},
      {1275, 1650, 150, "-a 0.33,0.21,1.1,0.77 -r 97", "107 x 75", true},
      {1275, 1650, 150, "-a 2.2,3.3,1.234,1.234 -r 120", "148 x 148", true},
      {1275, 1650, 150, "-a 7.9,10.3,0.6,0.7 -r 133", "80 x 93", true},
      {101, 101, 240, "", "101 x 101", true},
      {101, 101, 240, "-r 75", "32 x 32", true},
      {101, 101, 240, "-r 100", "42 x 42", true},
  };
  for (const Case& c : cases) {
    const std::string in = dir + "in.bmp";
    writeBmp(in, c.w, c.h, c.dpi);
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.dpi) +
                             " dpi " + c.options;
    if (c.direct) {
      const std::string out = dir + "direct.tif";
      const ChildRun r = scan("--direct -i '" + in + "' -o '" + out + "' " + c.options);
      ASSERT_EQ(r.status, 0) << what << ": " << r.output;
      EXPECT_EQ(sizeOf(out), c.expected) << what << " --direct";
    }
    // The engine path needs five pixels of its preview on each side.
    if (std::min(c.w * 75 / c.dpi, c.h * 75 / c.dpi) < 5) continue;
    const std::string out = dir + "engine.tif";
    const ChildRun r = scan("-i '" + in + "' -o '" + out + "' " + c.options);
    ASSERT_EQ(r.status, 0) << what << ": " << r.output;
    EXPECT_EQ(sizeOf(out), c.expected) << what;
  }
}

TEST(ScanSizes, WhatTheEngineCannotDoIsRefusedUpFront) {
  const std::string dir = vxtest::makeTempDir("refused");
  struct Case {
    int w, h, dpi;
    const char* options;
    int status;
    const char* message;
  } cases[] = {
      {200, 200, 150, "-r 10", 2, "resolution must be a number of dpi from 12 to 4800, not \"10\""},
      {200, 200, 150, "-r 11", 2, "from 12 to 4800"},
      {1, 1, 150, "", 1, "the image is too small: 0.007 x 0.007 in; the engine needs at least 0.067 in (5 pixels at 75 dpi) on each side"},
      {65535, 4, 150, "", 1, "the image is too small: 436.900 x 0.027 in"},
      {4, 65535, 150, "", 1, "the image is too small: 0.027 x 436.900 in"},
      {10, 10, 300, "", 1, "the image is too small"},
      {600, 600, 150, "-a 0,0,1,0.05", 1, "the scan area is too small: 1.000 x 0.050 in; the engine needs at least 0.067 in"},
      {600, 600, 150, "-a 0,0,0.2,0.2 -r 12", 1, "needs at least 0.417 in (5 pixels at 12 dpi)"},
      {601, 604, 600, "", 1, "601 x 604 pixels at 600 dpi fill no whole number of the bed's 1/300 inch steps"},
      {603, 604, 600, "--direct", 1, "multiples of 2 pixels fit"},
      {1000, 1000, 150, "-r 4800", 1, "the image would be 3.1 GB (32000 x 32000 pixels at 4800 dpi); the limit is 2.1 GB"},
      // At the preview's resolution or below the scan is made from the
      // preview, which the engine holds to 20 : 1.
      {8000, 10, 75, "", 1,
       "the image is 800 : 1 (106.667 x 0.133 in); at 75 dpi or less the engine makes the scan from its 75-dpi "
       "preview, which it holds to at most 20 : 1, so rows would be added"},
      {1600, 40, 300, "-r 50", 1, "the image is 40 : 1"},
      {40, 1600, 300, "-r 75", 1, "so columns would be added"},
      {600, 600, 150, "-a 0,0,3,0.1 -r 70", 1, "the scan area is 30 : 1 (3.000 x 0.100 in); at 75 dpi or less"},
  };
  for (const Case& c : cases) {
    const std::string in = dir + "in.bmp";
    writeBmp(in, c.w, c.h, c.dpi);
    const std::string out = dir + "out.tif";
    const ChildRun r = scan("-i '" + in + "' -o '" + out + "' " + c.options);
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.options;
    EXPECT_EQ(r.status, c.status) << what << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << what << ": " << r.output;
    struct stat st;
    EXPECT_NE(lstat(out.c_str(), &st), 0) << what;
    EXPECT_NE(lstat((dir + "out.preview.png").c_str(), &st), 0) << what;
  }
}

// Whether process `pid` has `path` open.
bool hasOpen(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  DIR* d = opendir(fds.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    char target[4096];
    const ssize_t n = readlink((fds + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    if (path == target) found = true;
  }
  closedir(d);
  return found;
}

// Starts varnix-scan on `in`, waits until it reads the file with `ready`
// true, then cuts the file to its header and a few rows while the scan is
// held. The exit code of the scan, and what it said.
ChildRun cutWhileScanning(const std::string& in, const std::string& args, const std::function<bool()>& ready) {
  ChildRun r;
  const std::string log = in + ".log";
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execl("/bin/sh", "sh", "-c",
          (std::string("exec ") + VX_SCAN_PROGRAM + " -q -i '" + in + "'" + oneFile(args)).c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  bool cut = false;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!cut && std::chrono::steady_clock::now() < limit) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      r.output = "finished before the file was cut: " + vxtest::readFile(log);
      return r;
    }
    if (hasOpen(child, in) && ready()) {
      kill(child, SIGSTOP);
      cut = truncate(in.c_str(), 54 + 100 * 9000) == 0;
      kill(child, SIGCONT);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  if (!cut) kill(child, SIGKILL);  // the test failed; the child goes with it
  int status = 0;
  waitpid(child, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.output = vxtest::readFile(log);
  return r;
}

bool anyFileBut(const std::string& dir, const std::vector<std::string>& known) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isKnown = false;
    for (const std::string& k : known) isKnown = isKnown || name == k;
    found = found || !isKnown;
  }
  closedir(d);
  return found;
}

TEST(ScanSizes, AFileCutShortDuringTheScanEndsItWithAnError) {
  const std::string dir = vxtest::makeTempDir("cut");
  const std::string in = dir + "in.bmp";
  // 3000 x 4000 at 300 dpi: rows of 9000 bytes, long enough to cut midway.
  const std::vector<std::string> known{"in.bmp", "in.bmp.log"};
  {
    writeBmp(in, 3000, 4000, 300);
    // Cut once the output's temporary file shows the rows are being read.
    const ChildRun r = cutWhileScanning(in, "--direct -o '" + dir + "out.tif'", [&] { return anyFileBut(dir, known); });
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("varnix-scan: "), std::string::npos) << r.output;
    // Said as what it is, naming the file, not as a scanner failure.
    EXPECT_NE(r.output.find("the input file " + in + " was cut short while it was scanned"), std::string::npos)
        << r.output;
    EXPECT_FALSE(anyFileBut(dir, known)) << "--direct left a file";
  }
  {
    writeBmp(in, 3000, 4000, 300);
    // Cut once the preview's staged file shows the preview is done: the
    // final scan reads the rows then.
    const ChildRun r = cutWhileScanning(in, "-o '" + dir + "out.tif'", [&] { return anyFileBut(dir, known); });
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("the final scan into"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("the input file " + in + " was cut short while it was scanned"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("engine error"), std::string::npos) << r.output;
    EXPECT_FALSE(anyFileBut(dir, known)) << "the engine path left a file";
    struct stat st;
    EXPECT_NE(lstat((dir + "out.tif").c_str(), &st), 0);
  }
}

}  // namespace
