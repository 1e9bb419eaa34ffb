/*
 * Checks who may hold a scanner session and when it ends, with gatekeeper, clients and delegate in
 * one process on the in-process bus. Time is simulated: tests advance the clock and run the
 * gatekeeper's check by hand, and the pauses it asks for are recorded instead of slept. The rule
 * tests send method names through raw proxies, while the client tests go through ScanSessionClient
 * and its variants. Results are read mostly from the delegate's counts, where a Disconnect is a
 * request to give up the scanner and a Connect hands it back, and from the log.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "framework/monitor/ScanSessionGateKeeper.h"
#include "tests/framework/monitor/SessionFixture.h"
#include "tests/support/TestEnv.h"

using namespace vxtest;
using std::chrono::seconds;
using vxplat::PlistValue;

namespace {

// Gatekeeper and proxies must use the same id, since the bus name is built from it.
constexpr unsigned short kPid = 0x0a42;
const std::string kNone;

// NO is a successful reply holding false, whereas an error reply fails the test. Callers that
// expect an error use Call instead.
bool Begin(vxbus::Proxy& p) {
  vxbus::Reply r = p.Call("BEGIN_SESSION", kNone, seconds(60));
  EXPECT_FALSE(r.failed()) << r.errorName;
  return r.boolean;
}
vxbus::Reply Call(vxbus::Proxy& p, const char* method, const std::string& text = kNone) {
  return p.Call(method, text, seconds(60));
}

// Runs the gatekeeper's check once a second from now until the delegate got
// `connect` (or `limit` seconds passed); the time of that check.
double CheckUntilConnect(SessionWorld& w, ScanSessionGateKeeper& gk, ScriptedDelegate& d, int limit = 30) {
  for (int i = 0; i < limit; ++i) {
    // The clock moves before the check, so the first check is at start + 1 and, for a start of 5,
    // a session silent since then ends at 15. Connects() counts from the delegate's creation, so
    // this works only while it is still 0.
    w.Advance(1.0);
    gk.testHeartBeat();
    if (d.Connects() > 0) return w.Now();
  }
  // No clock value, so the caller's comparison with t + 10 fails.
  return -1.0;
}

struct RuleCase {
  const char* name;
  std::function<void(SessionWorld&, ScanSessionGateKeeper&, ScriptedDelegate&)> run;
};

TEST(ScanSessionRules, Table) {
  const RuleCase cases[] = {
      {"a second BEGIN_SESSION while granted answers NO at once, the delegate not asked",
       [](SessionWorld& w, ScanSessionGateKeeper&, ScriptedDelegate& d) {
         auto a = w.Raw(kPid), b = w.Raw(kPid);
         EXPECT_TRUE(Begin(*a));
         // One pause of 2 seconds follows the delegate's YES, before the caller gets its answer.
         EXPECT_EQ(w.Waits(), (std::vector<double>{2.0}));
         EXPECT_FALSE(Begin(*b));
         EXPECT_EQ(d.Disconnects(), 1);
         // Still the single pause of the first request: the second was refused without waiting.
         EXPECT_EQ(w.Waits().size(), 1u);
       }},
      {"a delegate answering NO three times then YES is asked four times; waits 1, 1, 1, 2",
       [](SessionWorld& w, ScanSessionGateKeeper& gk, ScriptedDelegate& d) {
         d.answers = {false, false, false, true};
         auto a = w.Raw(kPid);
         EXPECT_TRUE(Begin(*a));
         EXPECT_EQ(d.Disconnects(), 4);
         // Each NO costs a pause of 1 second before the next ask, and the final YES is followed by
         // the usual 2.
         EXPECT_EQ(w.Waits(), (std::vector<double>{1, 1, 1, 2}));
         EXPECT_TRUE(gk.isAlive());
       }},
      {"a heartbeat stopped at t ends the session at the first check at or after t + 10 s",
       [](SessionWorld& w, ScanSessionGateKeeper& gk, ScriptedDelegate& d) {
         auto a = w.Raw(kPid);
         ASSERT_TRUE(Begin(*a));
         // Regular beats with a check after each keep the session alive; the last one falls at t.
         for (int i = 0; i < 5; ++i) {
           w.Advance(1.0);
           EXPECT_FALSE(Call(*a, "stillAlive").failed());
           gk.testHeartBeat();
         }
         double t = w.Now();
         // Checks come at whole seconds, so the one at t + 9 must leave the session alone and the
         // one at t + 10 must end it.
         EXPECT_DOUBLE_EQ(CheckUntilConnect(w, gk, d), t + 10.0);
         EXPECT_EQ(d.Connects(), 1);
         EXPECT_TRUE(Call(*a, "stillAlive").failed()) << "the ended session takes no heartbeat";
         auto b = w.Raw(kPid);
         EXPECT_TRUE(Begin(*b)) << "the scanner is free again";
       }},
      {"reclaimed then silent ends the session too; another client may begin at once",
       [](SessionWorld& w, ScanSessionGateKeeper& gk, ScriptedDelegate& d) {
         auto a = w.Raw(kPid);
         ASSERT_TRUE(Begin(*a));
         // The clock stands still during calls, so t is the moment of both the grant and the
         // reclaim.
         double t = w.Now();
         EXPECT_FALSE(Call(*a, "delegateReAquiredConnection").failed());
         EXPECT_TRUE(gk.isAlive());
         EXPECT_DOUBLE_EQ(CheckUntilConnect(w, gk, d), t + 10.0);
         auto b = w.Raw(kPid), c = w.Raw(kPid);
         ASSERT_TRUE(Begin(*b));
         // Here b neither ends its session nor falls silent for ten seconds; reclaiming alone lets
         // c in.
         EXPECT_FALSE(Call(*b, "delegateReAquiredConnection").failed());
         EXPECT_TRUE(Begin(*c));
       }},
      {"only the session's connection may end, beat for, reclaim or set; leaving the bus ends it",
       [](SessionWorld& w, ScanSessionGateKeeper&, ScriptedDelegate& d) {
         auto a = w.Raw(kPid), other = w.Raw(kPid);
         ASSERT_TRUE(Begin(*a));
         for (const char* m : {"END_SESSION", "stillAlive", "delegateReAquiredConnection"})
           EXPECT_TRUE(Call(*other, m).failed()) << m;
         EXPECT_TRUE(Call(*other, "setScannerSettings", vxplat::ToXmlPropertyList(PlistValue())).failed());
         EXPECT_EQ(d.Connects(), 0);
         EXPECT_FALSE(Begin(*other)) << "the session is still granted";
         // Destroying the proxy reports the departure on this thread, so the count can be read
         // straight away.
         a.reset();  // its connection leaves the bus
         EXPECT_EQ(d.Connects(), 1);
         EXPECT_TRUE(Begin(*other));
         EXPECT_FALSE(Call(*other, "END_SESSION").failed());
         EXPECT_EQ(d.Connects(), 2);
       }},
      {"callers of another user are refused and the delegate is not asked",
       [](SessionWorld& w, ScanSessionGateKeeper&, ScriptedDelegate& d) {
         // Has to come before the proxy is made, because the bus gives a proxy its uid when it
         // connects. Adding one to our own uid is enough to be another user.
         w.bus->SetCallerUid(static_cast<std::uint32_t>(::getuid()) + 1);
         auto foreign = w.Raw(kPid);
         for (const char* m : {"BEGIN_SESSION", "isAlive", "scannerStatus"})
           EXPECT_TRUE(Call(*foreign, m).failed()) << m;
         EXPECT_EQ(d.Disconnects(), 0);
         EXPECT_TRUE(w.Logged("caller of another user"));
       }},
      {"a delegate that never agrees is asked a bounded number of times, then NO",
       [](SessionWorld& w, ScanSessionGateKeeper&, ScriptedDelegate& d) {
         // This one scripted answer serves all five asks.
         d.answers = {false};
         auto a = w.Raw(kPid);
         EXPECT_FALSE(Begin(*a));
         EXPECT_EQ(d.Disconnects(), 5);
         // Pauses lie between asks, so five asks make four, with none after the last NO.
         EXPECT_EQ(w.Waits(), (std::vector<double>{1, 1, 1, 1}));
         // The delegate never gave the scanner up, so there is nothing to hand back.
         EXPECT_EQ(d.Connects(), 0);
         d.answers = {true};
         EXPECT_TRUE(Begin(*a)) << "the refusal left no session pending";
       }},
      {"a BEGIN_SESSION during the wait of another answers NO",
       [](SessionWorld& w, ScanSessionGateKeeper&, ScriptedDelegate& d) {
         auto a = w.Raw(kPid), b = w.Raw(kPid);
         int second = -1;
         w.onSleep = [&] {
           // The hook runs while a's request is in its pause. The value -1 means not tried yet, so
           // b asks once however often the hook runs.
           if (second < 0) second = Begin(*b) ? 1 : 0;
         };
         EXPECT_TRUE(Begin(*a));
         EXPECT_EQ(second, 0);
         EXPECT_EQ(d.Disconnects(), 1);
       }},
      {"a caller that leaves the bus during the wait is not granted; the scanner goes back",
       [](SessionWorld& w, ScanSessionGateKeeper& gk, ScriptedDelegate& d) {
         auto a = w.Raw(kPid);
         // Announces the departure without destroying the proxy, which is still needed to receive
         // the reply.
         w.onSleep = [&] { w.bus->Left(a->UniqueName()); };
         EXPECT_FALSE(Begin(*a));
         // The delegate had already agreed when the caller left, so the scanner has to be returned
         // to it.
         EXPECT_EQ(d.Connects(), 1);
         EXPECT_FALSE(gk.isAlive());
         w.onSleep = nullptr;
         auto b = w.Raw(kPid);
         EXPECT_TRUE(Begin(*b));
       }},
  };
  // Every case gets its own world, so waits, log lines and delegate counts start from nothing. The
  // gatekeeper is declared last and so destroyed first, before the delegate it points to.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionWorld w;
    w.env.maxDelegateAsks = 5;
    ScriptedDelegate d;
    ScanSessionGateKeeper gk(kPid, &d, w.env);
    ASSERT_TRUE(gk.serving());
    c.run(w, gk, d);
  }
}

TEST(ScanSessionRules, WithoutDelegateNoSessionIsGranted) {
  SessionWorld w;
  ScriptedDelegate d;
  ScanSessionGateKeeper gk(kPid, nullptr, w.env);
  auto a = w.Raw(kPid);
  EXPECT_FALSE(Begin(*a));
  // Refused without any pause, as there is no one to ask.
  EXPECT_TRUE(w.Waits().empty());
  EXPECT_EQ(Call(*a, "scannerStatus").text, "");
  // A delegate may be set after the gatekeeper has begun to serve.
  gk.setScanSessionDelegate(&d);
  EXPECT_TRUE(Begin(*a));
}

TEST(ScanSessionRules, SecondGatekeeperForTheSameIdServesNothing) {
  SessionWorld w;
  ScriptedDelegate d1, d2;
  ScanSessionGateKeeper first(kPid, &d1, w.env);
  ScanSessionGateKeeper second(kPid, &d2, w.env);
  EXPECT_TRUE(first.serving());
  EXPECT_FALSE(second.serving());
  EXPECT_TRUE(w.Logged("UNABLE TO REGISTER GATEKEEPER:[__ScannerAccessWrapper_0a42__]"));
  auto a = w.Raw(kPid);
  EXPECT_TRUE(Begin(*a));
  // The name belongs to whichever gatekeeper registered first, so its delegate is the only one
  // asked.
  EXPECT_EQ(d1.Disconnects(), 1);
  EXPECT_EQ(d2.Disconnects(), 0);
  // The id appears as four lower-case hex digits.
  EXPECT_EQ(ScanSessionGateKeeper::registeredNameForPID(0xFFFF), "__ScannerAccessWrapper_ffff__");
}

TEST(ScanSessionRules, SettingsAndStatusTravelAsPropertyLists) {
  SessionWorld w;
  ScriptedDelegate d;
  PlistValue status;
  status.set("lamp", PlistValue::Boolean(true));
  d.status = status;
  ScanSessionGateKeeper gk(kPid, &d, w.env);
  auto a = w.Raw(kPid);
  // Settings are taken only from the connection that holds the session, so without this every case
  // below would be refused.
  ASSERT_TRUE(Begin(*a));
  PlistValue good;
  good.set("resolution", PlistValue::Integer(300));
  good.set("mode", PlistValue::String("colour"));
  // Differs from the good dictionary only in that one value is an array, so the refusal can have
  // no other cause.
  PlistValue nested = good;
  nested.set("mode", PlistValue::Array());
  PlistValue foreignKey = good;
  foreignKey.set("path", PlistValue::String("/etc/passwd"));
  // 64 KiB is 65,536 bytes, which the 70,000 characters alone exceed.
  PlistValue big;
  big.set("mode", PlistValue::String(std::string(70000, 'x')));
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  } cases[] = {
      {"a dictionary of declared scalars", vxplat::ToXmlPropertyList(good), true},
      {"none", "", true},
      {"nested", vxplat::ToXmlPropertyList(nested), false},
      {"an undeclared key", vxplat::ToXmlPropertyList(foreignKey), false},
      {"not a dictionary", vxplat::ToXmlPropertyList(PlistValue::Integer(3)), false},
      {"malformed", "<?xml version=\"1.0\"?><plist><dict><key>mode</key>", false},
      {"over 64 KiB", vxplat::ToXmlPropertyList(big), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!Call(*a, "setScannerSettings", c.text).failed(), c.accepted);
  }
  // Empty text is accepted as well but is not passed on, so two accepted cases leave one entry.
  ASSERT_EQ(d.settings.size(), 1u) << "only the good dictionary reaches the delegate";
  EXPECT_EQ(d.settings[0], good);
  EXPECT_TRUE(w.Logged("settings from"));
  EXPECT_TRUE(gk.isAlive()) << "refused settings leave the session as it was";

  // This client has not begun a session; reading the status does not need one.
  ScanSessionClient client(kPid, w.env);
  EXPECT_EQ(client.scannerStatus(), status);
  d.status.reset();
  EXPECT_EQ(client.scannerStatus(), std::nullopt);
  PlistValue unwritable = PlistValue::Array();  // nested deeper than a property list may be
  // Each round wraps the value in one more array, giving 2,001 levels. Moving avoids copying the
  // whole nest every time.
  for (int i = 0; i < 2000; ++i) {
    PlistValue outer = PlistValue::Array();
    outer.append(std::move(unwritable));
    unwritable = std::move(outer);
  }
  d.status = unwritable;
  // To the client, a status that cannot be written looks the same as none; only the log tells them
  // apart.
  EXPECT_EQ(client.scannerStatus(), std::nullopt);
  EXPECT_TRUE(w.Logged("cannot be written as a property list"));
}

TEST(ScanSessionClients, ChoosingAClient) {
  SessionWorld w;
  // Builds one entry of a scanner listing, leaving out the pid key when none is given.
  auto scanner = [](std::optional<int> pid) {
    PlistValue s;
    if (pid) s.set("pid", PlistValue::Integer(*pid));
    s.set("modelName", PlistValue::String("ZQ"));
    return s;
  };
  auto list = [&](std::vector<std::optional<int>> pids) {
    PlistValue l = PlistValue::Array();
    for (auto p : pids) l.append(scanner(p));
    return l;
  };
  // The id 0xFFFF yields the variant that grants a session with no gatekeeper on the bus.
  std::unique_ptr<ScanSessionClient> bmp = ScanSessionClient::clientForPID(0xFFFF, w.env);
  ASSERT_TRUE(dynamic_cast<_ScanSessionBMP*>(bmp.get()));
  EXPECT_TRUE(bmp->BEGIN_SESSION());
  bmp->END_SESSION();

  // Id 0 leaves the choice to the listing; two real pids give one client with a member for each.
  w.scanners = list({0x1001, 0x1002});
  std::unique_ptr<ScanSessionClient> all = ScanSessionClient::clientForPID(0, w.env);
  auto* fan = dynamic_cast<_ScanSessionAll*>(all.get());
  ASSERT_TRUE(fan);
  EXPECT_EQ(fan->memberCount(), 2u);

  // A missing pid, 0 and 0xFFFF do not count as real. With { 0x1001, 0 } one real pid remains, so
  // an ordinary client is expected and not the fan-out.
  struct Case {
    const char* name;
    // No value means the listing could not be had, which differs from a listing with no entries.
    std::optional<PlistValue> scanners;
    bool client;
  } cases[] = {
      {"one entry without pid", list({std::nullopt}), false},
      {"one entry with a pid", list({0x1001}), true},
      {"none", list({}), false},
      {"no listing", std::nullopt, false},
      {"two entries, one real pid", list({0x1001, 0}), true},
      {"two entries, no real pid", list({0xFFFF, std::nullopt}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.scanners = c.scanners;
    std::unique_ptr<ScanSessionClient> chosen = ScanSessionClient::clientForPID(0, w.env);
    EXPECT_EQ(chosen != nullptr, c.client);
    if (chosen) {
      EXPECT_FALSE(dynamic_cast<_ScanSessionAll*>(chosen.get()));
    }
  }
}

TEST(ScanSessionClients, SessionsThroughTheClient) {
  SessionWorld w;
  ScriptedDelegate d;
  {
    ScanSessionClient lonely(kPid, w.env);
    EXPECT_FALSE(lonely.hasProxy());
    EXPECT_TRUE(lonely.BEGIN_SESSION()) << "nothing to arbitrate without a gatekeeper";
    // YES without a gatekeeper is only permission: no session exists that would have to be ended.
    EXPECT_FALSE(lonely.holdsSession());
  }
  auto gk = std::make_unique<ScanSessionGateKeeper>(kPid, &d, w.env);
  ScanSessionClient a(kPid, w.env), b(kPid, w.env);
  a.END_SESSION();
  EXPECT_EQ(w.bus->Calls("END_SESSION"), 0) << "a client without a session sends nothing";
  EXPECT_TRUE(a.BEGIN_SESSION());
  EXPECT_TRUE(a.holdsSession());
  EXPECT_TRUE(a.BEGIN_SESSION()) << "held already: not asked again";
  // The second BEGIN_SESSION of a was answered by the client itself and did not reach the bus.
  EXPECT_EQ(w.bus->Calls("BEGIN_SESSION"), 1);
  EXPECT_FALSE(b.BEGIN_SESSION());
  EXPECT_FALSE(b.holdsSession());
  a.END_SESSION();
  EXPECT_EQ(d.Connects(), 1);
  EXPECT_TRUE(b.BEGIN_SESSION());

  // The owner goes: the holder's heartbeat fails, it drops its session and
  // its gatekeeper, and later sessions need no one's leave.
  w.env.beatInterval = std::chrono::milliseconds(1);
  ScanSessionClient c(kPid, w.env);
  // The session has to be free, or c would be answered NO.
  b.END_SESSION();
  ASSERT_TRUE(c.BEGIN_SESSION());
  // May happen in the middle of a beat: the fake bus lets running handlers finish and gives later
  // calls an error reply.
  gk.reset();
  // The failure happens on the heartbeat thread, so the test waits for its log line before going
  // on.
  w.WaitForLog("[ScanSessionClient doHeartBeat] failed with error:");
  c.END_SESSION();  // joins the heartbeat thread
  EXPECT_FALSE(c.holdsSession());
  EXPECT_FALSE(c.hasProxy());
  EXPECT_TRUE(c.BEGIN_SESSION());
}

TEST(ScanSessionClients, FanOutHoldsOnlyWhenEveryMemberAgreed) {
  SessionWorld w;
  ScriptedDelegate first, second;
  ScanSessionGateKeeper gk1(0x1001, &first, w.env), gk2(0x1002, &second, w.env);
  PlistValue l = PlistValue::Array();
  for (int pid : {0x1001, 0x1002}) {
    PlistValue s;
    s.set("pid", PlistValue::Integer(pid));
    l.append(s);
  }
  w.scanners = l;
  // With one ask allowed, a single NO settles the answer.
  w.env.maxDelegateAsks = 1;
  // The second member refuses after the first has agreed, which forces the fan-out to undo a
  // grant.
  second.answers = {false};
  _ScanSessionAll all(w.env);
  all.initClients();
  EXPECT_FALSE(all.BEGIN_SESSION());
  EXPECT_FALSE(all.holdsSession());
  EXPECT_EQ(first.Connects(), 1) << "the member that agreed was ended";
  second.answers = {true};
  EXPECT_TRUE(all.BEGIN_SESSION());
  EXPECT_TRUE(all.holdsSession());
  all.END_SESSION();
  // One hand-back from the undone attempt and one from the real end. The second delegate has only
  // the latter, as its first answer was NO.
  EXPECT_EQ(first.Connects(), 2);
  EXPECT_EQ(second.Connects(), 1);
}

TEST(ScanSessionClients, ShortcutManagerIsStartedByAbsolutePathOnly) {
  SessionWorld w;
  std::string dir = makeTempDir("mgr");
  std::string marker = dir + "started";
  std::string script = dir + "manager.sh";
  // The script writes its argument count to the marker, which shows both that it ran and what it
  // was given.
  writeFile(script, "#!/bin/sh\necho \"$#\" > '" + marker + "'\n");
  runCommand("chmod 0755 '" + script + "'");
  std::string plain = dir + "plain.sh";
  // Written without the execute bit, and left that way on purpose for the case below.
  writeFile(plain, "#!/bin/sh\n");
  struct Case {
    const char* name;
    std::optional<std::string> value;
    // A folder normally has its execute bit set, so checking that permission alone would let it
    // through.
    const char* log;
  } refused[] = {
      {"unset", std::nullopt, "is not set"},
      {"relative", std::string("manager.sh"), "not the absolute path"},
      {"not executable", plain, "not the absolute path"},
      {"a folder", dir, "not the absolute path"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    if (c.value)
      setenv("VARNIX_SHORTCUT_MANAGER", c.value->c_str(), 1);
    else
      unsetenv("VARNIX_SHORTCUT_MANAGER");
    EXPECT_EQ(ScanSessionClient::contactZQShortcutManager(w.env), 0);
    EXPECT_TRUE(w.Logged(c.log));
    // No pause was recorded, so nothing was started.
    EXPECT_TRUE(w.Waits().empty());
  }
  setenv("VARNIX_SHORTCUT_MANAGER", script.c_str(), 1);
  pid_t pid = ScanSessionClient::contactZQShortcutManager(w.env);
  // Cleared before the assertions, so a failure does not leave the variable set for later tests.
  unsetenv("VARNIX_SHORTCUT_MANAGER");
  ASSERT_GT(pid, 0);
  int status = 0;
  ::waitpid(pid, &status, 0);  // may have been reaped already
  // A successful start is followed by one pause of 5 seconds, recorded and not slept.
  EXPECT_EQ(w.Waits(), (std::vector<double>{5.0}));
  // Read only after waitpid, when the script has exited and the marker is complete.
  EXPECT_EQ(readFile(marker), "0\n") << "started without arguments";
}

}  // namespace
