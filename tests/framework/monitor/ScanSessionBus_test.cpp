// Gatekeeper and clients as separate processes on the private bus that
// this folder's tests run on (each test inside its own dbus-run-session).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

// A peer program, started and stopped by its process id.
class Peer {
 public:
  explicit Peer(std::vector<std::string> args) {
    // execv takes the program path from argv[0], so it goes in front of the caller's arguments.
    args.insert(args.begin(), VX_TEST_SESSION_PEER);
    int in[2], out[2];
    // Close-on-exec, so no other peer holds these pipes open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    // The copies dup2 puts on 0 and 1 do not inherit close-on-exec and so survive the exec, while
    // the original pipe ends are closed.
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
      std::vector<char*> argv;
      // These point into args, which stays in place until exec replaces the process.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toPeer_ = in[1];
    fromPeer_ = out[0];
  }
  // Closing the input first gives the peer its end of file, and SIGCONT lets a stopped peer run on
  // to see it. The wait has no limit, so the peer has to exit by itself once its input ends.
  ~Peer() {
    Close();
    if (pid_ > 0) {
      ::kill(pid_, SIGCONT);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    ::close(fromPeer_);
  }
  void Send(const std::string& line) {
    std::string l = line + "\n";
    // A failed ASSERT returns from Send only; the test is marked failed but carries on.
    ASSERT_EQ(::write(toPeer_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  void Close() {
    if (toPeer_ >= 0) ::close(toPeer_);
    // Makes a second Close harmless, as when a test closes the peer before the destructor does.
    toPeer_ = -1;
  }
  // Only for use before Kill, which sets pid_ to -1, a value kill() takes to mean every process it
  // may signal.
  void Signal(int sig) { ::kill(pid_, sig); }
  void Kill() {
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
    // Already reaped, so the destructor must not signal or wait for it again.
    pid_ = -1;
  }
  // Reads lines until one contains `part` (true) or the output ends.
  bool Expect(const std::string& part) {
    // Lines are consumed in order: those before the match move to seen_ and a later Expect does
    // not look at them again, so tests must wait for lines in the order they are printed. After a
    // chunk "begin YES\nsta", one line is examined and "sta" stays in buffer_ until its newline
    // arrives.
    for (;;) {
      size_t nl;
      while ((nl = buffer_.find('\n')) != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        seen_.push_back(line);
        if (line.find(part) != std::string::npos) return true;
      }
      // A peer that hangs fails the test instead of blocking it forever.
      pollfd p{fromPeer_, POLLIN, 0};
      // The 60 seconds apply to each silence, not to the whole wait, so a peer that keeps printing
      // extends it.
      if (::poll(&p, 1, 60000) <= 0) return false;
      char chunk[4096];
      ssize_t n = ::read(fromPeer_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Everything up to the end of its output (after Close).
  std::string Rest() {
    std::string all;
    // A text no peer line is expected to contain, so the loop ends only when Expect gives up. The
    // result includes the lines earlier Expect calls consumed.
    while (Expect("\x01never")) {
    }
    for (auto& l : seen_) all += l + "\n";
    return all;
  }
  std::string Seen() const {
    std::string all;
    for (auto& l : seen_) all += l + "\n";
    // Adds the unfinished last line, which helps when a wait has failed.
    return all + buffer_;
  }

 private:
  pid_t pid_ = -1;
  int toPeer_ = -1;
  int fromPeer_ = -1;
  std::string buffer_;
  std::vector<std::string> seen_;
};

class SessionBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* own = std::getenv("VX_PRIVATE_SESSION_BUS");
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A fatal failure in SetUp keeps the test body from running, so with either variable unset or
    // the two different no peer is started on a desktop's real bus.
    ASSERT_TRUE(own && address && std::strcmp(own, address) == 0)
        << "these tests run only on the private bus their CMake starts (dbus-run-session)";
  }
};

// The streamed part is evaluated only on failure, after Expect has read, so it shows everything
// received up to then.
#define EXPECT_LINE(peer, part) EXPECT_TRUE((peer).Expect(part)) << "waiting for \"" << (part) << "\":\n" << (peer).Seen()

TEST_F(SessionBusTest, OwnerAndTwoClientsTheSecondAnsweredNo) {
  Peer owner({"owner", "0x0a42", "1", "100"});
  EXPECT_LINE(owner, "serving yes");
  Peer a({"client", "0x0a42", "1"}), b({"client", "0x0a42", "1"});
  a.Send("begin");
  EXPECT_LINE(owner, "delegate disconnect");
  EXPECT_LINE(a, "begin YES");
  b.Send("begin");
  EXPECT_LINE(b, "begin NO");
  b.Send("status");
  EXPECT_LINE(b, "status ");
  // The matched line is already in seen_, so this looks at the very answer that was waited for.
  EXPECT_EQ(b.Seen().find("status none"), std::string::npos);
  a.Send("end");
  // Waiting for the owner first puts the two processes in order: b asks only once the session has
  // ended.
  EXPECT_LINE(owner, "delegate connect");
  b.Send("begin");
  EXPECT_LINE(b, "begin YES");
}

TEST_F(SessionBusTest, AClientKilledGivesTheScannerBackAtOnce) {
  // The owner's clock barely moves: only the closed connection can end it.
  Peer owner({"owner", "0x0a42", "0.0001", "100"});
  EXPECT_LINE(owner, "serving yes");
  Peer a({"client", "0x0a42", "1"});
  a.Send("begin");
  EXPECT_LINE(a, "begin YES");
  // At a rate of 0.0001, ten silent seconds would last 100,000 real ones, far beyond the 60 that
  // Expect waits.
  a.Kill();
  EXPECT_LINE(owner, "delegate connect");
}

TEST_F(SessionBusTest, AStoppedClientLosesItsSessionAfterTheSilence) {
  // Time runs twenty times as fast for the owner and the client beats as
  // often, so ten silent seconds pass in half a second.
  Peer owner({"owner", "0x0a42", "20", "100"});
  EXPECT_LINE(owner, "serving yes");
  Peer a({"client", "0x0a42", "20"});
  a.Send("begin");
  EXPECT_LINE(a, "begin YES");
  // A stopped process keeps its bus connection, so the owner hears of no departure and only the
  // missing heartbeats can end the session.
  a.Signal(SIGSTOP);
  EXPECT_LINE(owner, "delegate connect");
  a.Signal(SIGCONT);
  EXPECT_LINE(a, "[ScanSessionClient doHeartBeat] failed with error:");
  a.Send("proxy");
  EXPECT_LINE(a, "proxy yes") << "the gatekeeper is still there";
  a.Send("begin");
  EXPECT_LINE(owner, "delegate disconnect");
  EXPECT_LINE(a, "begin YES");
}

TEST_F(SessionBusTest, TheOwnerKilledLeavesNothingToArbitrate) {
  Peer owner({"owner", "0x0a42", "1", "100"});
  EXPECT_LINE(owner, "serving yes");
  Peer a({"client", "0x0a42", "10"});
  a.Send("begin");
  EXPECT_LINE(a, "begin YES");
  owner.Kill();
  EXPECT_LINE(a, "[ScanSessionClient doHeartBeat] failed with error:");
  // With no gatekeeper left the client grants itself the session, and "proxy no" below confirms it
  // has dropped its gatekeeper.
  a.Send("begin");
  EXPECT_LINE(a, "begin YES");
  a.Send("proxy");
  EXPECT_LINE(a, "proxy no");
}

TEST_F(SessionBusTest, ASecondGatekeeperForTheSameIdServesNothing) {
  Peer first({"owner", "0x0a42", "1", "100"});
  EXPECT_LINE(first, "serving yes");
  Peer second({"owner", "0x0a42", "1", "100"});
  EXPECT_LINE(second, "UNABLE TO REGISTER GATEKEEPER:[__ScannerAccessWrapper_0a42__]");
  EXPECT_LINE(second, "serving no");
  Peer a({"client", "0x0a42", "1"});
  a.Send("begin");
  EXPECT_LINE(first, "delegate disconnect");
  EXPECT_LINE(a, "begin YES");
  a.Send("end");
  EXPECT_LINE(first, "delegate connect");
  // Rest reads until the output ends, so the peer's input has to be closed first.
  second.Close();
  EXPECT_EQ(second.Rest().find("delegate disconnect"), std::string::npos) << "the second gatekeeper was never asked";
  // Another id is another name.
  Peer other({"owner", "0x0a43", "1", "100"});
  EXPECT_LINE(other, "serving yes");
}

TEST_F(SessionBusTest, BadCallsGetErrorRepliesAndChangeNothing) {
  Peer owner({"owner", "0x0a42", "1", "100"});
  EXPECT_LINE(owner, "serving yes");
  // Ends in a dot, so each case only appends a method name and its arguments.
  const std::string send =
      "dbus-send --session --print-reply --dest=org.varnixexpress.__ScannerAccessWrapper_0a42__ "
      "/org/varnixexpress/ScanSession org.varnixexpress.ScanSession.";
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {
      {"BEGIN_SESSION string:x", "Error org.freedesktop.DBus.Error.InvalidArgs"},
      {"setScannerSettings int32:5", "Error org.freedesktop.DBus.Error.InvalidArgs"},
      {"NO_SUCH_METHOD", "Error org.freedesktop.DBus.Error.UnknownMethod"},
      {"setScannerSettings string:'<plist><dict>'", "Error org.varnixexpress.Error.Refused"},
      {"END_SESSION", "Error org.varnixexpress.Error.Refused"},
      {"stillAlive", "Error org.varnixexpress.Error.Refused"},
  };
  // The first cases have a wrong argument type or an unknown method; the refused ones are well
  // typed but carry a broken property list or come from a caller without a session. dbus-send
  // exits non-zero on an error reply, and 2>&1 brings its message into the output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    std::string out;
    EXPECT_NE(vxtest::runCommand(send + c.call + " 2>&1", &out), 0);
    EXPECT_NE(out.find(c.error), std::string::npos) << out;
  }
  std::string out;
  // None of the failed calls may have opened a session.
  EXPECT_EQ(vxtest::runCommand(send + "isAlive 2>&1", &out), 0);
  EXPECT_NE(out.find("boolean false"), std::string::npos) << out;
  Peer a({"client", "0x0a42", "1"});
  a.Send("begin");
  EXPECT_LINE(a, "begin YES") << "the gatekeeper still serves, free as before";
}

}  // namespace
