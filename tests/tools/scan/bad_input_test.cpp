// varnix-scan driven as a user would drive it, in a child process: bad
// input, bad targets, a full disk and signals end in one clear line and the
// right exit code, and leave the folder as it was (the old output and
// preview untouched, no temporary file beside them) and no spool in the
// temporary root. A hang fails through the test's time-out.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/RunRecord.h"
#include "tests/support/TestEnv.h"
#include "tools/scan/EngineErrors.h"
#include "tools/scan/SampleImage.h"

extern char** environ;

namespace {

// ---- Bitmaps ----------------------------------------------------------------

void put16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

// A small valid bitmap: 24-bit, or 8-bit with a 256-grey colour table.
std::string bitmap(int w, int h, int bits) {
  const std::size_t colours = bits == 8 ? 256 : 0;
  const std::size_t offset = 54 + 4 * colours;
  const std::size_t stride = (static_cast<std::size_t>(w) * bits / 8 + 3) & ~std::size_t{3};
  std::string s(offset + stride * h, '\x80');
  s[0] = 'B';
  s[1] = 'M';
  put32(s, 2, static_cast<std::uint32_t>(s.size()));
  put32(s, 6, 0);
  put32(s, 10, static_cast<std::uint32_t>(offset));
  put32(s, 14, 40);
  put32(s, 18, static_cast<std::uint32_t>(w));
  put32(s, 22, static_cast<std::uint32_t>(h));
  put16(s, 26, 1);
  put16(s, 28, static_cast<unsigned>(bits));
  put32(s, 30, 0);
  put32(s, 34, static_cast<std::uint32_t>(stride * h));
  put32(s, 38, 3937);  // 100 dpi
  put32(s, 42, 3937);
  put32(s, 46, 0);
  put32(s, 50, 0);
  for (std::size_t i = 0; i < colours; ++i)
    for (int k = 0; k < 3; ++k) s[54 + 4 * i + k] = static_cast<char>(i);
  return s;
}

// ---- The child ----------------------------------------------------------------

struct Result {
  int status = -1;  // the exit code, or 128 + the signal that ended it
  std::string out, err;
};

struct Invocation {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // set for the child ("" unsets)
  rlim_t fileLimit = 0;                    // RLIMIT_FSIZE in bytes; 0: none
  mode_t mask = 022;
  bool pipeOut = false;                    // standard output a pipe the test reads (Child::output)
  std::vector<std::string> wrapper;        // a program that runs varnix-scan (its path and arguments follow)
};

class Child {
 public:
  // Starts varnix-scan in `dir` with the temporary root `root`. Everything
  // the child needs is made before the fork.
  Child(const Invocation& run, const std::string& dir, const std::string& root, const std::string& logs) : m_logs(logs) {
    std::vector<std::string> argv = run.wrapper;
    argv.push_back(VX_SCAN_PROGRAM);
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    std::map<std::string, std::string> env{{"VARNIX_TMPDIR", root}, {"VARNIX_BMP_FILE", ""}};
    for (const auto& [k, v] : run.env) env[k] = v;
    std::vector<std::string> envp;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!env.count(entry.substr(0, entry.find('=')))) envp.push_back(entry);
    }
    for (const auto& [k, v] : env)
      if (!v.empty()) envp.push_back(k + "=" + v);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : envp) e.push_back(s.data());
    e.push_back(nullptr);
    const std::string out = logs + "out", err = logs + "err";
    const rlimit limit{run.fileLimit, run.fileLimit};
    int pipeFds[2] = {-1, -1};
    if (run.pipeOut && pipe2(pipeFds, O_CLOEXEC) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      // The scan ends with the test, whatever happens to it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) signal(s, SIG_DFL);
      umask(run.mask);
      if (run.fileLimit) setrlimit(RLIMIT_FSIZE, &limit);
      const int o = run.pipeOut ? pipeFds[1] : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int r = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o < 0 || r < 0 || dup2(o, 1) < 0 || dup2(r, 2) < 0 || chdir(dir.c_str()) != 0) _exit(126);
      execve(a[0], a.data(), e.data());
      _exit(127);
    }
    if (run.pipeOut) {
      close(pipeFds[1]);
      m_output = pipeFds[0];
    }
  }
  ~Child() {
    closeOutput();
    if (m_pid > 0 && !m_reaped) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  pid_t pid() const { return m_pid; }
  // The read end of standard output with Invocation::pipeOut (else -1).
  int output() const { return m_output; }
  void closeOutput() {
    if (m_output >= 0) close(m_output);
    m_output = -1;
  }

  Result wait() {
    Result r;
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = vxtest::readFile(m_logs + "out");
    r.err = vxtest::readFile(m_logs + "err");
    return r;
  }

 private:
  std::string m_logs;
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_output = -1;
};

// Waits until a file whose name holds `part` is made in `dir` or in a
// folder made in it (the job stages its files in a folder beside the
// output), or the child ends first (false then). Both are events: no
// polling on a clock.
bool waitForFile(const std::string& dir, const std::string& part, pid_t child, int inotifyFd) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (pidfd < 0) return false;
  bool seen = false, ended = false;
  alignas(inotify_event) char buffer[4096];
  // The watches and their folders: `dir`'s is the first the caller made.
  std::map<int, std::string> folders{{1, dir.back() == '/' ? dir : dir + "/"}};
  while (!seen && !ended) {
    pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(inotifyFd, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
        if (ev->len && std::strstr(ev->name, part.c_str())) seen = true;
        // A folder made in a watched one is watched too, and what was made
        // in it before its watch began is looked at once.
        if (ev->len && (ev->mask & IN_ISDIR)) {
          const auto in = folders.find(ev->wd);
          if (in != folders.end()) {
            const std::string sub = in->second + ev->name + "/";
            const int wd = inotify_add_watch(inotifyFd, sub.c_str(), IN_CREATE | IN_MOVED_TO);
            if (wd >= 0) folders[wd] = sub;
            if (DIR* made = opendir(sub.c_str())) {
              while (const dirent* e = readdir(made)) seen = seen || std::strstr(e->d_name, part.c_str());
              closedir(made);
            }
          }
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    } else if (fds[1].revents & POLLIN) {
      ended = true;
    }
  }
  close(pidfd);
  return seen;
}

// What a folder holds: every name with its kind, inode, size, mode and time
// of change, so that any file made, removed, replaced or written shows.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::string list;
  vxtest::runCommand("ls -A '" + dir + "'", &list);
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    struct stat st;
    if (lstat((dir + name).c_str(), &st) != 0) continue;
    files[name] = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) +
                  " " + std::to_string(st.st_rdev) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                  std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

std::string describe(const std::map<std::string, std::string>& files) {
  std::string s;
  for (const auto& [name, what] : files) s += name + " (" + what + ")\n";
  return s;
}

int lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vxtest::makeTempDir("bad");
    root_ = vxtest::makeTempDir("root");
    logs_ = vxtest::makeTempDir("logs");
    std::string error;
    ASSERT_TRUE(vxscan::WriteSampleBmp(dir_ + "in.bmp", 100, 2.0, 1.5, &error)) << error;
    vxtest::writeFile(dir_ + "out.tif", "the old output");
    vxtest::writeFile(dir_ + "out.preview.png", "the old preview");
  }
  void TearDown() override {
    for (const std::string& m : mounts_) umount2(m.c_str(), MNT_DETACH);
  }

  Result run(const Invocation& r, const std::string& dir = "") {
    Child child(r, dir.empty() ? dir_ : dir, root_, logs_);
    return child.wait();
  }

  // No spool, no file anywhere under the temporary root, and none of the
  // engine's folders once they are empty.
  void expectCleanRoot(const std::string& what) {
    std::string left;
    vxtest::runCommand("find '" + root_ + "' -mindepth 1", &left);
    EXPECT_EQ(left, "") << what;
  }

  // A private tmpfs of `size` at `path`; false where mounting is not allowed.
  bool mountSmall(const std::string& path, const char* size) {
    mkdir(path.c_str(), 0755);
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) return false;
    mounts_.push_back(path);
    return true;
  }

  std::string dir_, root_, logs_;
  std::vector<std::string> mounts_;
};

// ---- Refusals ---------------------------------------------------------------

TEST_F(BadInput, EveryRefusalIsOneLineAndLeavesTheFolderAsItWas) {
  using Setup = std::function<void(const std::string&)>;
  auto header = [](std::size_t at, std::uint32_t value, int bits, bool wide) -> Setup {
    return [=](const std::string& dir) {
      std::string b = bitmap(20, 10, bits);
      if (wide) put32(b, at, value);
      else put16(b, at, value);
      vxtest::writeFile(dir + "bad.bmp", b);
    };
  };
  // Both resolution fields at `ppm` pixels per metre.
  auto resolution = [](std::int32_t ppm) -> Setup {
    return [=](const std::string& dir) {
      std::string b = bitmap(20, 10, 24);
      put32(b, 38, static_cast<std::uint32_t>(ppm));
      put32(b, 42, static_cast<std::uint32_t>(ppm));
      vxtest::writeFile(dir + "bad.bmp", b);
    };
  };
  auto os2 = [](const std::string& dir) {
    // A 12-byte OS/2 header: width, height, planes and bits in 16-bit fields.
    std::string b(26 + 20 * 3 * 10, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 26);
    put32(b, 14, 12);
    put16(b, 18, 20);
    put16(b, 20, 10);
    put16(b, 22, 1);
    put16(b, 24, 24);
    vxtest::writeFile(dir + "bad.bmp", b);
  };
  auto fifo = [](const char* name) -> Setup {
    return [=](const std::string& dir) { ASSERT_EQ(mkfifo((dir + name).c_str(), 0644), 0); };
  };
  auto device = [](const std::string& dir) {
    // The numbers of /dev/null, made in this private folder.
    ASSERT_EQ(mknod((dir + "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  };
  auto socketNode = [](const std::string& dir) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir + "sock";
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  };
  auto link = [](const char* to, const char* name) -> Setup {
    return [=](const std::string& dir) { ASSERT_EQ(symlink(to, (dir + name).c_str()), 0); };
  };
  auto hardLink = [](const char* name) -> Setup {
    return [=](const std::string& dir) { ASSERT_EQ(::link((dir + "in.bmp").c_str(), (dir + name).c_str()), 0); };
  };
  struct Row {
    const char* name;
    std::vector<std::string> args;
    Setup setup;
    std::map<std::string, std::string> env;  // "@" stands for the folder
    int exit;
    const char* message;
  } rows[] = {
      // The input, the output and the preview are distinct files.
      {"output is the input", {"-i", "in.bmp", "-o", "in.bmp"}, nullptr, {}, 2, "is the input file"},
      {"output is the input by another name", {"-i", "in.bmp", "-o", "./in.bmp"}, nullptr, {}, 2, "is the input file"},
      {"output is a link of the input", {"-i", "in.bmp", "-o", "same.bmp"}, hardLink("same.bmp"), {}, 2,
       "is the input file"},
      {"preview is the input", {"-i", "in.bmp", "--preview", "in.png"}, hardLink("in.png"), {}, 2,
       "is the input file"},
      {"preview names a bitmap", {"-i", "in.bmp", "--preview", "in.bmp"}, nullptr, {}, 2, "the preview is a PNG"},
      // What the device would refuse or misread, refused up front.
      {"pixels at byte 0", {"-i", "bad.bmp", "-o", "out.tif"}, header(10, 0, 24, true), {}, 1, "inside its headers"},
      {"pixels at byte 20", {"-i", "bad.bmp", "-o", "out.tif"}, header(10, 20, 24, true), {}, 1, "inside its headers"},
      {"header size 0xFFFFFFFF", {"-i", "bad.bmp", "-o", "out.tif"}, header(14, 0xFFFFFFFF, 24, true), {}, 1,
       "unsupported bitmap header"},
      {"no planes", {"-i", "bad.bmp", "-o", "out.tif"}, header(26, 0, 24, false), {}, 1, "one plane"},
      {"three planes", {"-i", "bad.bmp", "-o", "out.tif"}, header(26, 3, 8, false), {}, 1, "one plane"},
      {"OS/2 header", {"-i", "bad.bmp", "-o", "out.tif"}, os2, {}, 1, "OS/2"},
      {"palette over the pixels", {"-i", "bad.bmp", "-o", "out.tif"}, header(10, 54 + 64, 8, true), {}, 1,
       "palette overlaps pixel data"},
      {"two resolutions", {"-i", "bad.bmp", "-o", "out.tif"}, header(42, 11811, 24, true), {}, 1,
       "bad.bmp: its resolutions differ (100 dpi across, 300 dpi down)"},
      {"two resolutions, direct", {"--direct", "-i", "bad.bmp", "-o", "out.tif"}, header(42, 5906, 8, true), {}, 1,
       "its resolutions differ (100 dpi across, 150 dpi down)"},
      // A resolution the device does not serve is refused, never taken
      // for 300 dpi.
      {"1 dpi", {"-i", "bad.bmp", "-o", "out.tif"}, resolution(39), {}, 1,
       "bad.bmp: its resolution across of 1 dpi (39 pixels per metre) lies outside the 10 to 19200 dpi"},
      {"a negative resolution", {"-i", "bad.bmp", "-o", "out.tif"}, resolution(-3937), {}, 1,
       "bad.bmp: its resolution across is negative (-3937 pixels per metre)"},
      {"2^31 - 1 pixels per metre", {"--direct", "-i", "bad.bmp", "-o", "out.tif"}, resolution(0x7FFFFFFF), {}, 1,
       "of 54546085 dpi (2147483647 pixels per metre) lies outside"},
      // The temporary root is checked before the engine needs it.
      {"temporary root missing", {"-i", "in.bmp", "-o", "out.tif"}, nullptr, {{"VARNIX_TMPDIR", "@missing"}}, 1,
       "VARNIX_TMPDIR"},
      {"temporary root a file", {"-i", "in.bmp", "-o", "out.tif"}, nullptr, {{"VARNIX_TMPDIR", "@in.bmp"}}, 1,
       "is not a folder"},
      {"temporary root that takes no folders", {"-i", "in.bmp", "-o", "out.tif"}, nullptr, {{"VARNIX_TMPDIR", "/proc/"}},
       1, "VARNIX_TMPDIR /proc/ takes no new folders (No such file or directory)"},
      {"temporary root missing, to standard output", {"-i", "in.bmp", "-o", "-"}, nullptr,
       {{"VARNIX_TMPDIR", "@missing"}}, 1, "missing/ (VARNIX_TMPDIR): No such file or directory"},
      // Names reach the terminal with what a terminal acts on escaped.
      {"input named with controls", {"-i", "in\x1b[2J\xe2\x80\xae" "gpj.bmp", "-o", "out.tif"}, nullptr, {}, 1,
       "cannot read in\\x1b[2J\\u202egpj.bmp"},
      {"area too small", {"-i", "in.bmp", "-a", "1,1,0.00000000001,1"}, nullptr, {}, 2,
       "-a 1,1,0.00000000001,1: the area is too small to scan: its width is under 1/600 inch"},
      // Names and formats.
      {"empty input name", {"--input="}, nullptr, {}, 2, "input file name"},
      {"PNG output name", {"-i", "in.bmp", "-o", "s.png"}, nullptr, {}, 2, "not PNG"},
      {"format against the name", {"-i", "in.bmp", "-o", "s.tif", "-f", "bmp"}, nullptr, {}, 2, "does not match"},
      {"output a folder", {"-i", "in.bmp", "-o", "sub"}, [](const std::string& d) { mkdir((d + "sub").c_str(), 0755); },
       {}, 1, "is a folder"},
      {"output a folder name", {"-i", "in.bmp", "-o", "sub/"}, nullptr, {}, 2, "names a folder"},
      {"output in a missing folder", {"-i", "in.bmp", "-o", "missing/out.tif"}, nullptr, {}, 1, "cannot create"},
      // Outputs are only ever regular files.
      {"output a FIFO", {"-i", "in.bmp", "-o", "fifo"}, fifo("fifo"), {}, 1, "FIFO"},
      {"output a character device", {"-i", "in.bmp", "-o", "null"}, device, {}, 1, "character device"},
      {"output a socket", {"-i", "in.bmp", "-o", "sock"}, socketNode, {}, 1, "socket"},
      {"preview a FIFO", {"-i", "in.bmp", "--preview", "p.png"}, fifo("p.png"), {}, 1, "FIFO"},
      {"direct output a FIFO", {"--direct", "-i", "in.bmp", "-o", "fifo.tif"}, fifo("fifo.tif"), {}, 1, "FIFO"},
      {"direct output a device", {"--direct", "-i", "in.bmp", "-o", "null.tif"},
       [](const std::string& d) { ASSERT_EQ(mknod((d + "null.tif").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); }, {},
       1, "character device"},
      {"sample over a FIFO", {"--make-sample", "fifo"}, fifo("fifo"), {}, 1, "FIFO"},
      // A symbolic link is neither replaced nor written through, whatever
      // it leads to.
      {"output a link to /dev/null", {"-i", "in.bmp", "-o", "link.tif"}, link("/dev/null", "link.tif"), {}, 1,
       "-o link.tif: it is a symbolic link (to /dev/null), not a regular file"},
      {"output a link to a file", {"-i", "in.bmp", "-o", "link.tif"}, link("out.tif", "link.tif"), {}, 1,
       "it is a symbolic link (to out.tif)"},
      {"output a dangling link", {"-i", "in.bmp", "-o", "link.tif"}, link("absent.tif", "link.tif"), {}, 1,
       "it is a symbolic link (to absent.tif)"},
      {"direct output a link", {"--direct", "-i", "in.bmp", "-o", "link.bmp"}, link("out.tif", "link.bmp"), {}, 1,
       "it is a symbolic link"},
      {"preview a link", {"-i", "in.bmp", "--preview", "p.png"}, link("out.preview.png", "p.png"), {}, 1,
       "--preview p.png: it is a symbolic link"},
      {"regions a link", {"-i", "in.bmp", "--regions", "r.json"}, link("out.tif", "r.json"), {}, 1,
       "--regions r.json: it is a symbolic link"},
      {"a photo's file a link", {"-i", VX_SCAN_SAMPLE_FILE, "-o", "photo.tif"}, link("out.tif", "photo-1.tif"), {}, 1,
       "photo-1.tif: it is a symbolic link"},
      {"sample over a link", {"--make-sample", "link.bmp"}, link("out.tif", "link.bmp"), {}, 1,
       "it is a symbolic link"},
      // The direct path does not scale.
      {"direct above the image's resolution", {"--direct", "-i", "in.bmp", "-o", "out.tif", "-r", "200"}, nullptr, {},
       2, "needs the engine"},
      {"direct below its least resolution", {"--direct", "-i", "in.bmp", "-o", "out.tif", "-r", "49"}, nullptr, {},
       2, "--direct scans at 50 to 100 dpi"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string dir = vxtest::makeTempDir("row");
    ASSERT_EQ(::link((dir_ + "in.bmp").c_str(), (dir + "in.bmp").c_str()), 0);
    vxtest::writeFile(dir + "out.tif", "the old output");
    vxtest::writeFile(dir + "out.preview.png", "the old preview");
    if (row.setup) row.setup(dir);
    Invocation r;
    r.args = row.args;
    r.args.push_back("-q");
    for (auto [k, v] : row.env) r.env[k] = v.starts_with("@") ? dir + v.substr(1) : v;
    const auto before = snapshot(dir);
    const Result result = run(r, dir);
    EXPECT_EQ(result.status, row.exit) << result.err;
    EXPECT_EQ(lines(result.err), 1) << result.err;
    EXPECT_TRUE(result.err.starts_with("varnix-scan: ")) << result.err;
    EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(describe(snapshot(dir)), describe(before));
    EXPECT_EQ(vxtest::readFile(dir + "out.tif"), "the old output");
    expectCleanRoot(row.name);
  }
}

// A file name from the command line is printed with its controls and
// reordering characters escaped; the file itself has the name given.
TEST_F(BadInput, NamesReachTheTerminalEscaped) {
  const std::string name = "o\x1b]0;x\a\xe2\x80\xae" "fit.tif";
  Invocation r;
  r.args = {"-a", "0,0,1,1", "-i", "in.bmp", "-o", name, "--preview", "p\x9b" "2J.png", "-q"};
  const Result result = run(r);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("-> o\\x1b]0;x\\a\\u202efit.tif: "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("preview: p\\x9b2J.png"), std::string::npos) << result.out;
  for (char c : result.out + result.err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << result.out;
  EXPECT_EQ(result.out.find("\xe2\x80\xae"), std::string::npos) << result.out;
  EXPECT_GT(vxtest::readFile(dir_ + name).size(), 1000u);
}

// Output names up to the longest name a folder takes are scanned whatever
// the job stages beside them; a name that is too long, or whose preview or
// first photo would be, is refused before the scan with the lengths.
TEST_F(BadInput, LongNamesAreScannedOrRefusedBeforeTheScan) {
  auto name = [](std::size_t n) { return std::string(n - 4, 'c') + ".tif"; };
  struct Row {
    std::vector<std::string> args;
    const char* said;  // empty: the scan succeeds
  } rows[] = {
      {{"-a", "0,0,1,1", "-o", name(240), "--preview", "p.png"}, ""},
      {{"-a", "0,0,1,1", "-o", name(255), "--preview", "p.png"}, ""},
      {{"--direct", "-a", "0,0,1,1", "-o", name(255)}, ""},
      {{"-a", "0,0,1,1", "-o", name(256), "--preview", "p.png"}, ": its name is 256 bytes long, and a file name there holds at most 255 bytes"},
      {{"-a", "0,0,1,1", "-o", name(250)}, "the preview cc"},
      {{"-i", VX_SCAN_SAMPLE_FILE, "-o", name(254), "--preview", "p.png"}, "(a found photo is saved as cc"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[row.args.size() - (row.args.back() == "p.png" ? 3 : 1)].size());
    const auto before = snapshot(dir_);
    Invocation r;
    r.args = row.args;
    r.args.push_back("-q");
    const Result result = run(r);
    auto after = snapshot(dir_);
    if (*row.said == 0) {
      EXPECT_EQ(result.status, 0) << result.err;
      const std::string& out = row.args[row.args[0] == "--direct" ? 4 : 3];
      EXPECT_GT(vxtest::readFile(dir_ + out).size(), 1000u);
      after.erase(out);
      after.erase("p.png");
      unlink((dir_ + out).c_str());
      unlink((dir_ + "p.png").c_str());
    } else {
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_EQ(lines(result.err), 1) << result.err;
      EXPECT_NE(result.err.find(row.said), std::string::npos) << result.err;
    }
    EXPECT_EQ(describe(after), describe(before));
    expectCleanRoot("after a long name");
  }
}

// ---- What is honoured ---------------------------------------------------------

TEST_F(BadInput, SettingsAndNamesThatWork) {
  std::string error;
  ASSERT_TRUE(vxscan::WriteSampleBmp(dir_ + "small.bmp", 100, 0.4, 0.3, &error)) << error;
  // A resolution given only down is the image's resolution.
  std::string downOnly = vxtest::readFile(dir_ + "small.bmp");
  put32(downOnly, 38, 0);
  vxtest::writeFile(dir_ + "down.bmp", downOnly);
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* printed;  // a part of the report line
    const char* file;     // the file written
    const char* magic;    // its first bytes
  } rows[] = {
      {"VARNIX_BMP_FILE is the input without -i", {"--direct", "-o", "env.tif"},
       {{"VARNIX_BMP_FILE", dir_ + "small.bmp"}}, "small.bmp -> env.tif: 40 x 30 pixels", "env.tif", "II*"},
      {"-i wins over VARNIX_BMP_FILE", {"--direct", "-i", "in.bmp", "-o", "wins.tif"},
       {{"VARNIX_BMP_FILE", dir_ + "small.bmp"}}, "in.bmp -> wins.tif: 200 x 150 pixels", "wins.tif", "II*"},
      {"a .bmp name makes a bitmap", {"--whole-bed", "-i", "in.bmp", "-o", "named.bmp"}, {}, "BMP", "named.bmp", "BM"},
      {"a name without a format's extension makes a TIFF", {"--whole-bed", "-i", "in.bmp", "-o", "plain"}, {}, "TIFF", "plain",
       "II*"},
      {"--direct at a lower resolution", {"--direct", "-i", "in.bmp", "-o", "low.tif", "-r", "50"}, {},
       "100 x 75 pixels, 8-bit RGB, 50 dpi", "low.tif", "II*"},
      {"a resolution given only down", {"--whole-bed", "-i", "down.bmp", "-o", "down.tif"}, {},
       "40 x 30 pixels, 8-bit RGB, 100 dpi", "down.tif", "II*"},
      {"a resolution given only down, direct", {"--direct", "-i", "down.bmp", "-o", "down.tif"}, {},
       "40 x 30 pixels, 8-bit RGB, 100 dpi", "down.tif", "II*"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Invocation r;
    r.args = row.args;
    r.args.push_back("-q");
    r.env = row.env;
    const Result result = run(r);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(row.printed), std::string::npos) << result.out;
    EXPECT_TRUE(vxtest::readFile(dir_ + row.file).starts_with(row.magic));
  }
  expectCleanRoot("after the scans");
}

// An area that runs off the bed is scanned where it lies on the bed, and
// standard error says so; one on the bed is scanned without a word.
TEST_F(BadInput, AnAreaOffTheBedIsSaid) {
  struct Row {
    const char* area;  // on the 2 x 1.5 inch bed of in.bmp at 100 dpi
    const char* size;  // of the image written
    const char* said;  // on standard error; null: nothing
  } rows[] = {
      {"1.5,1,1,1", "50 x 50", "the scan area 1.500, 1.000 in, 1.000 x 1.000 in runs off the 2.000 x 1.500 in bed; "
                               "scanning the part on it: 1.500, 1.000 in, 0.500 x 0.500 in"},
      {"0,1.25,2,0.5", "200 x 25", "runs off the 2.000 x 1.500 in bed"},
      {"0.5,0.5,1,1", "100 x 100", nullptr},
      {"0,0,2,1.5", "200 x 150", nullptr},
  };
  for (const char* path : {"engine", "--direct"}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(path) + " -a " + row.area);
      Invocation r;
      r.args = {"-q", "-i", "in.bmp", "-a", row.area, "-o", "area.tif"};
      if (std::string(path) == "--direct") r.args.push_back(path);
      const Result result = run(r);
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_NE(result.out.find(std::string("area.tif: ") + row.size + " pixels"), std::string::npos) << result.out;
      if (row.said) {
        EXPECT_EQ(lines(result.err), 1) << result.err;
        EXPECT_TRUE(result.err.starts_with("varnix-scan: ")) << result.err;
        EXPECT_NE(result.err.find(row.said), std::string::npos) << result.err;
      } else {
        EXPECT_EQ(result.err, "");
      }
    }
  }
}

TEST_F(BadInput, OutputsTakeTheUmaskOrKeepTheModeTheyReplace) {
  vxtest::writeFile(dir_ + "keep.tif", "old");
  chmod((dir_ + "keep.tif").c_str(), 0604);
  vxtest::writeFile(dir_ + "keep.preview.png", "old");
  chmod((dir_ + "keep.preview.png").c_str(), 0660);
  vxtest::writeFile(dir_ + "keep.bmp", "old");
  chmod((dir_ + "keep.bmp").c_str(), 0666);
  struct Row {
    std::vector<std::string> args;
    const char* file;
    mode_t mode;
  } rows[] = {{{"-o", "new.tif"}, "new.tif", 0640},          {{"-o", "new.tif"}, "new.preview.png", 0640},
              {{"-o", "new.bmp"}, "new.bmp", 0640},          {{"--direct", "-o", "direct.tif"}, "direct.tif", 0640},
              {{"--direct", "-o", "direct.bmp"}, "direct.bmp", 0640}, {{"-o", "keep.tif"}, "keep.tif", 0604},
              {{"-o", "keep.tif"}, "keep.preview.png", 0660}, {{"-o", "keep.bmp"}, "keep.bmp", 0666}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    Invocation r;
    r.args = row.args;
    r.args.insert(r.args.end(), {"-q", "--whole-bed", "-i", "in.bmp"});
    r.mask = 027;
    const Result result = run(r);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(modeOf(dir_ + row.file), row.mode);
    EXPECT_NE(vxtest::readFile(dir_ + row.file), "old");
  }
}

// ---- Signals, limits and a full disk --------------------------------------------

TEST_F(BadInput, SignalsCancelTheScanAndLeaveNothingBehind) {
  // A scan long enough to be caught in the middle: the letter sample at
  // four times its resolution, and for the direct path a large bitmap
  // (sparse: its pixels cost no disk).
  const std::string big = dir_ + "big.bmp";
  {
    std::string head = bitmap(1, 1, 24).substr(0, 54);
    put32(head, 18, 4000);
    put32(head, 22, 4000);
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), 54);
    ASSERT_EQ(ftruncate(fd, 54 + 4000LL * 12000), 0);
    close(fd);
  }
  struct Row {
    int signal;
    bool direct;
    const char* when;  // a part of the name of the file whose making sets off the signal
  } rows[] = {{SIGINT, false, "~save"},  {SIGTERM, false, "~save"},    {SIGHUP, false, "~save"},
              {SIGTERM, false, ".bmp"},  {SIGTERM, false, ".partial"}, {SIGINT, true, ".partial"},
              {SIGTERM, true, ".partial"}, {SIGHUP, true, ".partial"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(strsignal(row.signal)) + (row.direct ? " direct" : " engine") + " at " + row.when);
    Invocation r;
    if (row.direct) r.args = {"-q", "--direct", "-i", big, "-o", "out.tif"};
    else r.args = {"-q", "--whole-bed", "-i", VX_SCAN_SAMPLE_FILE, "-r", "600", "-o", "out.tif"};
    const auto before = snapshot(dir_);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    Child child(r, dir_, root_, logs_);
    const bool seen = waitForFile(dir_, row.when, child.pid(), watch);
    close(watch);
    if (seen) kill(child.pid(), row.signal);
    const Result result = child.wait();
    ASSERT_TRUE(seen) << "the scan ended before it was caught: " << result.err;
    EXPECT_EQ(result.status, 128 + row.signal) << result.err;
    EXPECT_EQ(lines(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("interrupted by SIG"), std::string::npos) << result.err;
    EXPECT_EQ(describe(snapshot(dir_)), describe(before));
    EXPECT_EQ(vxtest::readFile(dir_ + "out.tif"), "the old output");
    EXPECT_EQ(vxtest::readFile(dir_ + "out.preview.png"), "the old preview");
    expectCleanRoot("after the signal");
  }
}

// Names in `dir` that hold `part`.
std::vector<std::string> namesWith(const std::string& dir, const std::string& part) {
  std::vector<std::string> names;
  for (const auto& [name, what] : snapshot(dir))
    if (name.find(part) != std::string::npos) names.push_back(name);
  return names;
}

// The record a run of process `pid` on this boot, in this pid namespace,
// would have left in a folder it made.
std::string recordOf(long pid, unsigned long long start = 12345) {
  vxplat::RunIdentity run = vxplat::ThisRun();
  run.pid = pid;
  run.start = start;
  return vxplat::RunRecordText(run);
}

// Makes `depth` nested folders named "d" under `top` relative to
// descriptors, the deepest holding a spool file.
void nest(const std::string& top, int depth) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0700), 0);
    const int sub = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(sub, 0);
    fd = sub;
  }
  const int file = openat(fd, "zqf1.TMP", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  close(file);
  close(fd);
}

// What a run killed with SIGKILL leaves (its staging folder beside the
// output, its spool, the folder of an image for standard output) holds the
// record of its run: the next run removes it, and a stale spool folder of
// any depth, and leaves the temporary root without the empty folders it
// made.
TEST_F(BadInput, TheNextRunRemovesWhatAKilledRunLeft) {
  const std::string big = dir_ + "big.bmp";
  {
    std::string head = bitmap(1, 1, 24).substr(0, 54);
    put32(head, 18, 4000);
    put32(head, 22, 4000);
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), 54);
    ASSERT_EQ(ftruncate(fd, 54 + 4000LL * 12000), 0);
    close(fd);
  }
  struct Row {
    std::vector<std::string> args;
    const char* watched;  // "dir" or "root": where the file that sets off the kill is made
    const char* when;     // a part of its name
  } rows[] = {
      {{"--whole-bed", "-i", VX_SCAN_SAMPLE_FILE, "-r", "600", "-o", "out.tif"}, "dir", "~save"},
      {{"--whole-bed", "-i", VX_SCAN_SAMPLE_FILE, "-r", "600", "-o", "out.tif"}, "dir", ".partial"},
      {{"--direct", "-i", big, "-o", "out.tif"}, "dir", ".partial"},
      {{"--whole-bed", "-i", VX_SCAN_SAMPLE_FILE, "-r", "600", "-o", "-"}, "root", "~save"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back() + " killed at " + row.when);
    const auto before = snapshot(dir_);
    Invocation r;
    r.args = row.args;
    r.args.push_back("-q");
    const std::string watched = std::string(row.watched) == "dir" ? dir_ : root_;
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, watched.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    pid_t killed = 0;
    {
      Child child(r, dir_, root_, logs_);
      killed = child.pid();
      const bool seen = waitForFile(watched, row.when, child.pid(), watch);
      close(watch);
      if (seen) kill(child.pid(), SIGKILL);
      const Result result = child.wait();
      ASSERT_TRUE(seen) << "the scan ended before it was caught: " << result.err;
      ASSERT_EQ(result.status, 128 + SIGKILL);
    }
    const std::string id = std::to_string(killed);
    if (std::string(row.watched) == "dir") {
      EXPECT_FALSE(namesWith(dir_, ".~vxscan-" + id + "-").empty()) << describe(snapshot(dir_));
    } else {
      EXPECT_FALSE(namesWith(root_, "varnix-scan-" + id + "-").empty()) << describe(snapshot(root_));
    }
    // A spool folder a run long gone left, nested 300 deep.
    const long gone = [] {
      const pid_t p = fork();
      if (p == 0) _exit(0);
      waitpid(p, nullptr, 0);
      return static_cast<long>(p);
    }();
    const std::string stale = root_ + "VarnixExpressTemp/" + std::to_string(gone) + "-1";
    ASSERT_EQ(vxtest::runCommand("mkdir -p '" + stale + "'"), 0);
    vxtest::writeFile(stale + "/" + vxplat::kRunRecordName, recordOf(gone));
    nest(stale, 300);

    Invocation next;
    next.args = {"-q", "-i", "in.bmp", "-a", "0,0,1,1", "-o", "next.tif"};
    const Result result = run(next);
    ASSERT_EQ(result.status, 0) << result.err;
    auto now = snapshot(dir_);
    EXPECT_EQ(now.erase("next.tif") + now.erase("next.preview.png"), 2u);
    EXPECT_EQ(describe(now), describe(before));
    EXPECT_EQ(vxtest::readFile(dir_ + "out.tif"), "the old output");
    expectCleanRoot("after the next run");
    unlink((dir_ + "next.tif").c_str());
    unlink((dir_ + "next.preview.png").c_str());
  }
}

// A photo job stages every file and checks every destination again before
// it puts the first in place: a destination that becomes a folder during
// the scan fails the job with no file written, and the files already there
// stay as they were.
TEST_F(BadInput, APhotoJobWritesNoFileWhenADestinationFailsDuringTheScan) {
  for (const char* turned : {"s-3.tif", "s-1.tif", "s.preview.png", "r.json"}) {
    SCOPED_TRACE(turned);
    vxtest::writeFile(dir_ + "s-1.tif", "the old photo");
    vxtest::writeFile(dir_ + "r.json", "the old regions");
    const auto before = snapshot(dir_);
    Invocation r;
    r.args = {"-q", "-i", VX_SCAN_SAMPLE_FILE, "-o", "s.tif", "--regions", "r.json"};
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    Child child(r, dir_, root_, logs_);
    // The first photo's save has begun: the destinations were checked
    // before the scan, and one of them is made a folder now.
    const bool seen = waitForFile(dir_, "~save", child.pid(), watch);
    close(watch);
    const std::string folder = dir_ + turned;
    unlink(folder.c_str());
    const bool made = mkdir(folder.c_str(), 0755) == 0;
    const Result result = child.wait();
    ASSERT_TRUE(seen && made) << result.err;
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(lines(result.err), 1) << result.err;
    EXPECT_NE(result.err.find(std::string("cannot write ") + turned + ": it is a folder"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("no file was written"), std::string::npos) << result.err;
    rmdir(folder.c_str());
    if (std::string(turned) == "s-1.tif" || std::string(turned) == "r.json") {
      // Made anew by the test: only its content is compared.
      auto now = snapshot(dir_);
      auto then = before;
      now.erase(turned);
      then.erase(turned);
      EXPECT_EQ(describe(now), describe(then));
    } else {
      EXPECT_EQ(describe(snapshot(dir_)), describe(before));
      EXPECT_EQ(vxtest::readFile(dir_ + "s-1.tif"), "the old photo");
      EXPECT_EQ(vxtest::readFile(dir_ + "r.json"), "the old regions");
    }
    expectCleanRoot(turned);
  }
}

// A scan running in another pid namespace (another container on the same
// kernel) keeps its files while a run here scans into the same folder: its
// process id means nothing here, and its record says so.
TEST_F(BadInput, ARunInAnotherPidNamespaceKeepsItsFiles) {
  if (vxtest::runCommand("/usr/bin/unshare --pid --fork --mount-proc /bin/true 2>/dev/null") != 0)
    GTEST_SKIP() << "no pid namespace can be made here";
  const std::string big = dir_ + "big.bmp";
  {
    std::string head = bitmap(1, 1, 24).substr(0, 54);
    put32(head, 18, 4000);
    put32(head, 22, 4000);
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), 54);
    ASSERT_EQ(ftruncate(fd, 54 + 4000LL * 12000), 0);
    close(fd);
  }
  Invocation inner;
  // In its namespace the scan's process id is past 300 ids used up first,
  // one that names no process here (or the test is skipped).
  inner.wrapper = {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "/bin/sh", "-c",
                   "i=0; while [ $i -lt 300 ]; do /bin/true & i=$((i+1)); done; wait; \"$0\" \"$@\""};
  inner.args = {"-q", "--direct", "-i", big, "-o", "inner.tif"};
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  Child child(inner, dir_, root_, vxtest::makeTempDir("innerlogs"));
  const bool seen = waitForFile(dir_, ".partial", child.pid(), watch);
  close(watch);
  // The scan itself (the child of the shell unshare started) is held while
  // the run here sweeps the folder.
  auto childOf = [](pid_t parent) {
    return static_cast<pid_t>(std::atol(
        vxtest::readFile("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children").c_str()));
  };
  const pid_t shell = childOf(child.pid());
  const pid_t scan = shell > 0 ? childOf(shell) : 0;
  // Its id in its own namespace: the last of the ids its status lists.
  long innerPid = 0;
  {
    const std::string status = scan > 0 ? vxtest::readFile("/proc/" + std::to_string(scan) + "/status") : "";
    const auto at = status.find("NSpid:");
    const auto end = at == std::string::npos ? at : status.find('\n', at);
    const auto last = at == std::string::npos ? at : status.find_last_of(" \t", end);
    if (last != std::string::npos && last > at) innerPid = std::atol(status.c_str() + last + 1);
  }
  const bool innerIdFree = innerPid > 0 && vxtest::runCommand("test -e /proc/" + std::to_string(innerPid)) != 0;
  if (seen && scan > 0 && innerIdFree) kill(scan, SIGSTOP);
  Invocation here;
  here.args = {"-q", "-i", "in.bmp", "-a", "0,0,1,1", "-o", "here.tif"};
  const Result mine = innerIdFree ? run(here) : Result{};
  if (scan > 0) kill(scan, SIGCONT);
  const Result result = child.wait();
  ASSERT_TRUE(seen) << "the scan ended before it was caught: " << result.err;
  if (!innerIdFree) GTEST_SKIP() << "the scan's id in its namespace, " << innerPid << ", names a process here";
  EXPECT_EQ(mine.status, 0) << mine.err;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(vxtest::readFile(dir_ + "inner.tif").size(), 48000000u + 204u);
}

// A spool the engine cannot make fails the step that needed it, and the
// message names the step without a file name when there is none (-o -); a
// folder that cannot be made is said once, not once for each image.
TEST_F(BadInput, AnUnusableSpoolFailsThePreviewWithoutAnEmptyName) {
  // A temporary root of a few inodes: its own, the folder of the image for
  // standard output with its record, the engine's folder, then one more or
  // none.
  const struct {
    const char* inodes;
    int lines;
  } rows[] = {{"6", 1}, {"5", 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.inodes) + " inodes");
    const std::string small = dir_ + "small" + row.inodes + "/";
    if (!mountSmall(small, (std::string("10m,nr_inodes=") + row.inodes).c_str()))
      GTEST_SKIP() << "no tmpfs can be mounted here";
    Invocation r;
    r.args = {"-q", "--whole-bed", "-i", "in.bmp", "-o", "-"};
    r.env["VARNIX_TMPDIR"] = small;
    const Result result = run(r);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(lines(result.err), row.lines) << result.err;
    EXPECT_NE(result.err.find("varnix-scan: the preview failed: the engine's spool"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("for  failed"), std::string::npos) << result.err;
    std::string left;
    vxtest::runCommand("find '" + small + "' -mindepth 1", &left);
    EXPECT_EQ(left, "");
  }
}

// The sweep of a later run removes only what it can prove is a leftover of
// an ended run of this user on this boot and in this pid namespace: a
// folder of the shape it makes, with its record. A user's folders and
// hidden files that look alike, the files of a running scan, what a run
// in another pid namespace or on another host left, and the staged files
// of runs from before the records, all stay.
TEST_F(BadInput, TheSweepRemovesOnlyWhatItCanProveALeftover) {
  const long gone = [] {
    const pid_t p = fork();
    if (p == 0) _exit(0);
    waitpid(p, nullptr, 0);
    return static_cast<long>(p);
  }();
  const std::string g = std::to_string(gone), me = std::to_string(getpid());
  vxplat::RunIdentity elsewhere = vxplat::ThisRun();
  elsewhere.pid = gone;
  elsewhere.start = 12345;
  elsewhere.pidNamespace = "pid:[1]";
  const std::string otherNamespace = vxplat::RunRecordText(elsewhere);
  elsewhere = vxplat::ThisRun();
  elsewhere.pid = gone;
  elsewhere.boot = "00000000-1111-2222-3333-444444444444";
  const std::string otherBoot = vxplat::RunRecordText(elsewhere);
  struct Entry {
    std::string path;    // a folder when it ends in '/'
    std::string record;  // the folder's record; empty: none
    bool stays;
  } entries[] = {
      {root_ + "varnix-scan-" + g + "-results/", "", true},
      {root_ + "varnix-scan-" + g + "-Qw12Er/", "", true},
      {root_ + "varnix-scan-" + g + "-Pq98Rs/", recordOf(gone), false},
      {root_ + "varnix-scan-" + g + "-Zz98Rs/", otherNamespace, true},
      {root_ + "VarnixExpressTemp/" + g + "-2/", otherBoot, true},
      {root_ + "VarnixExpressTemp/" + g + "-3/", "", true},
      {root_ + "VarnixExpressTemp/" + g + "-4/", recordOf(gone), false},
      {dir_ + ".notes.~vxscan" + g + ".txt", "", true},
      {dir_ + ".a.~vxscan" + g + ".tif.~vxscan" + me + ".Ab12Cd.tif", "", true},
      {dir_ + ".out.tif.~vxscan" + g + ".Ab12Cd.bmp", "", true},
      {dir_ + ".~vxscan-" + g + "-Ab12Cd/", otherNamespace, true},
      {dir_ + ".~vxscan-" + g + "-Ab12Ce/", "", true},
      {dir_ + ".~vxscan-" + g + "-Xy34Zw/", recordOf(gone), false},
  };
  for (const Entry& e : entries) {
    if (e.path.back() != '/') {
      vxtest::writeFile(e.path, "the user's");
      continue;
    }
    ASSERT_EQ(vxtest::runCommand("mkdir -p '" + e.path + "sub'"), 0);
    vxtest::writeFile(e.path + "report.txt", "the user's");
    if (!e.record.empty()) vxtest::writeFile(e.path + vxplat::kRunRecordName, e.record);
  }
  Invocation r;
  r.args = {"-q", "-i", "in.bmp", "-a", "0,0,1,1", "-o", "next.tif"};
  const Result result = run(r);
  ASSERT_EQ(result.status, 0) << result.err;
  for (const Entry& e : entries) {
    struct stat st;
    EXPECT_EQ(lstat((e.path.back() == '/' ? e.path + "report.txt" : e.path).c_str(), &st) == 0, e.stays) << e.path;
  }
}

// The reader of -o - going away (varnix-scan ... -o - | head -c 1000) is a
// signal like the others: a line saying so, 128 + SIGPIPE, and the image
// staged in the temporary root removed.
TEST_F(BadInput, AClosedPipeEndsTheScanLikeTheOtherSignals) {
  struct Row {
    std::vector<std::string> args;
  } rows[] = {{{"--whole-bed"}}, {{"--whole-bed", "-f", "bmp"}}, {{"--direct"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    Invocation r;
    r.args = {"-q", "-i", VX_SCAN_SAMPLE_FILE, "-o", "-"};
    r.args.insert(r.args.end(), row.args.begin(), row.args.end());
    r.pipeOut = true;
    const auto before = snapshot(dir_);
    Child child(r, dir_, root_, logs_);
    ASSERT_GE(child.output(), 0);
    // The first 1000 bytes of the image (6 MB, far more than a pipe holds),
    // then the reader goes away.
    char head[1000];
    std::size_t got = 0;
    while (got < sizeof head) {
      const ssize_t n = read(child.output(), head + got, sizeof head - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    child.closeOutput();
    const Result result = child.wait();
    EXPECT_EQ(got, sizeof head) << result.err;
    EXPECT_EQ(result.status, 128 + SIGPIPE) << result.err;
    EXPECT_EQ(lines(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("varnix-scan: interrupted by SIGPIPE"), std::string::npos) << result.err;
    EXPECT_EQ(describe(snapshot(dir_)), describe(before));
    expectCleanRoot("after the closed pipe");
  }
}

TEST_F(BadInput, FileSizeLimitAndFullDiskKeepTheOldFiles) {
  // The file size limit: SIGXFSZ ends the scan like any other signal.
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct, file size limit" : "engine, file size limit");
    Invocation r;
    r.args = {"-q", "--whole-bed", "-i", VX_SCAN_SAMPLE_FILE, "-o", "out.tif"};
    if (direct) r.args.push_back("--direct");
    r.fileLimit = 2 << 20;
    const auto before = snapshot(dir_);
    const Result result = run(r);
    EXPECT_EQ(result.status, 128 + SIGXFSZ) << result.err;
    EXPECT_EQ(lines(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("SIGXFSZ"), std::string::npos) << result.err;
    EXPECT_EQ(describe(snapshot(dir_)), describe(before));
    expectCleanRoot("after the file size limit");
  }
  // A full disk where the output goes: the sample's 6 MB image fills 3 MB
  // during the engine's save and 8 MB during the TIFF written from it.
  // The message names the output (the first photo's for a photo job),
  // never a file staged beside it.
  struct Row {
    const char* size;
    bool direct, photos;
  } rows[] = {{"3m", false, false}, {"8m", false, false}, {"3m", true, false}, {"2m", false, true},
              {"4m", false, true}};
  int n = 0;
  for (const Row& row : rows) {
    const std::string full = dir_ + "full" + std::to_string(n++) + "/";
    if (!mountSmall(full, row.size)) GTEST_SKIP() << "no tmpfs can be mounted here";
    SCOPED_TRACE(std::string(row.size) + (row.direct ? " direct" : " engine") + (row.photos ? " photos" : ""));
    vxtest::writeFile(full + "out.tif", "the old output");
    vxtest::writeFile(full + "out.preview.png", "the old preview");
    Invocation r;
    r.args = {"-q", "-i", VX_SCAN_SAMPLE_FILE, "-o", full + "out.tif"};
    if (!row.photos) r.args.push_back("--whole-bed");
    if (row.direct) r.args.push_back("--direct");
    const auto before = snapshot(full);
    const Result result = run(r);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(lines(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("disk full"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(full + (row.photos ? "out-" : "out.tif")), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(".~vxscan"), std::string::npos) << result.err;
    EXPECT_EQ(describe(snapshot(full)), describe(before));
    EXPECT_EQ(vxtest::readFile(full + "out.preview.png"), "the old preview");
    expectCleanRoot("after the full disk");
  }
}

// ---- Messages -------------------------------------------------------------------

TEST(EngineErrors, EveryErrorTheToolMeetsHasASentence) {
  for (long code : {1L, 2L, 3L, 6L, 11L, 14L, 16L, 18L, 21L, 22L, 23L, 27L, 31L, 42L, 46L, 52L}) {
    const std::string text = vxscan::EngineErrorText(code);
    EXPECT_FALSE(text.starts_with("the engine failed")) << code;
    EXPECT_TRUE(text.ends_with("(engine error " + std::to_string(code) + ")")) << text;
  }
}

}  // namespace
