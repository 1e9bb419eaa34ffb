#include <gtest/gtest.h>

#include "framework/monitor/ScanSessionGateKeeper.h"
#include "tests/framework/monitor/SessionFixture.h"

using namespace vxtest;

namespace {

constexpr unsigned short kPid = 0x0a43;

// The client's heartbeat thread beats as fast as it can while the session
// is ended, begun again and the client destroyed; the gatekeeper's check
// runs on its own thread all the while.
TEST(ScanSessionThreads, HeartbeatAgainstEndAndDestruction) {
  SessionWorld w;
  w.env.beatInterval = std::chrono::milliseconds(0);
  w.env.checkInterval = std::chrono::milliseconds(1);
  ScriptedDelegate d;
  ScanSessionGateKeeper gk(kPid, &d, w.env);
  for (int i = 0; i < 40; ++i) {
    auto client = std::make_unique<ScanSessionClient>(kPid, w.env);
    ASSERT_TRUE(client->BEGIN_SESSION());
    if (i % 2 == 0) {
      client->END_SESSION();
      ASSERT_TRUE(client->BEGIN_SESSION());
    }
    if (i % 3 == 0) w.Advance(20.0);  // the check ends the session under the beating client
    client.reset();
  }
  EXPECT_GE(d.Connects(), 40);
}

TEST(ScanSessionThreads, OwnerGoesWhileTheClientBeats) {
  SessionWorld w;
  w.env.beatInterval = std::chrono::milliseconds(0);
  ScriptedDelegate d;
  for (int i = 0; i < 20; ++i) {
    auto gk = std::make_unique<ScanSessionGateKeeper>(kPid, &d, w.env);
    ScanSessionClient client(kPid, w.env);
    ASSERT_TRUE(client.BEGIN_SESSION());
    gk.reset();
    if (i % 2) client.END_SESSION();
  }
}

}  // namespace
