/*
 * Sends notifications between separate centers over a real D-Bus session bus and checks what
 * arrives. Handlers put each delivery into an Inbox, and the test waits there until enough have
 * come, since post returns without waiting for the observers. The tests rely on messages arriving
 * in the order they were sent: something that must not be delivered is posted first, so it would
 * already show by the time the later, expected one is in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dbus/DistributedNotificationCenter.h"
#include "tests/support/TestEnv.h"

using namespace vxtest;
using vxbus::DistributedNotificationCenter;
using vxplat::PlistValue;

namespace {

// What an observer received, with a wait that ends when `count` arrived.
struct Inbox {
  // Guards got, which handlers fill on the delivering thread while the test waits.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::string, std::optional<PlistValue>>> got;
  void add(const std::string& name, const std::optional<PlistValue>& info) {
    std::lock_guard<std::mutex> lock(m);
    got.emplace_back(name, info);
    cv.notify_all();
  }
  // True once at least count entries are in, even if they came before the call; false after 20
  // seconds.
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(m);
    // The bound only keeps a broken bus from hanging the test.
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return got.size() >= count; });
  }
};

class DistributedNotificationTest : public ::testing::Test {
 protected:
  // Without the launcher's bus the tests are skipped, so they don't post to the session bus of the
  // user's desktop.
  void SetUp() override {
    if (!std::getenv("VX_PRIVATE_SESSION_BUS")) GTEST_SKIP() << "needs the private session bus of the test launcher";
  }
};

TEST_F(DistributedNotificationTest, PostsReachObserversOfTheirNameInOtherCenters) {
  std::string error;
  auto poster = DistributedNotificationCenter::Create(&error);
  auto listener = DistributedNotificationCenter::Create(&error);
  ASSERT_TRUE(poster && listener) << error;
  Inbox inbox, other;
  listener->addObserver("kJProduct_Task_Added", [&](const std::string& n, const auto& i) { inbox.add(n, i); });
  // The returned number is the handle for removal. This observer is gone before the first post, so
  // other must stay empty.
  std::uint64_t gone =
      listener->addObserver("kJProduct_Task_Removed", [&](const std::string& n, const auto& i) { other.add(n, i); });
  listener->removeObserver(gone);

  PlistValue task = PlistValue::Dictionary();
  task.set("ExecuteEventID", PlistValue::String("ZQ00"));
  // Posted ahead of the two awaited ones, so a wrong delivery to the removed observer would come
  // before them and no extra wait is needed.
  ASSERT_TRUE(poster->post("kJProduct_Task_Removed", std::nullopt, &error)) << error;
  ASSERT_TRUE(poster->post("kJProduct_Task_Added", task, &error)) << error;
  ASSERT_TRUE(poster->post("kJProduct_Task_Added", std::nullopt, &error)) << error;
  ASSERT_TRUE(inbox.waitFor(2));
  // If the dictionary was lost, value_or supplies an array, which differs from task and fails the
  // check without an exception.
  EXPECT_EQ(inbox.got[0].second.value_or(PlistValue::Array()), task);
  EXPECT_FALSE(inbox.got[1].second);
  EXPECT_TRUE(other.got.empty());

  // Too large a payload is refused before it is sent.
  PlistValue big = PlistValue::Dictionary();
  // One byte over the limit in the data alone, before any encoding adds to it.
  big.set("blob", PlistValue::Data(std::vector<uint8_t>(vxbus::kMaxNotificationPayload + 1, 7)));
  EXPECT_FALSE(poster->post("kJProduct_Task_Added", big, &error));
  EXPECT_NE(error.find("1 MiB"), std::string::npos);
}

TEST_F(DistributedNotificationTest, APeerProcessPostsAndGarbageIsDropped) {
  std::string error;
  auto listener = DistributedNotificationCenter::Create(&error);
  ASSERT_TRUE(listener) << error;
  Inbox inbox;
  listener->addObserver("kJProduct_Task_Added", [&](const std::string& n, const auto& i) { inbox.add(n, i); });
  // Another program on the bus: first a payload that is no property list,
  // then a task written by plistlib.
  std::string dir = makeTempDir("notify");
  // dbus-send puts the signal together by hand, so the listener is tested against the wire format
  // and not against the project's own sender.
  writeFile(dir + "send.py",
            "import plistlib, subprocess\n"
            "def send(flag, data):\n"
            "    subprocess.run(['dbus-send', '--session', '--type=signal', '/org/varnixscan/DistributedNotification',"
            " 'org.varnixscan.DistributedNotification.Posted', 'string:kJProduct_Task_Added', 'boolean:' + flag,"
            " 'array:byte:' + ','.join(str(b) for b in data)], check=True)\n"
            "send('true', b'not a plist')\n"
            "send('true', plistlib.dumps({'ExecuteEventID': 'ZQ07'}, fmt=plistlib.FMT_BINARY))\n");
  // check=True turns a failed dbus-send into a failed script, so a message that was never sent
  // can't pass as one that was dropped.
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + dir + "send.py'"), 0);
  ASSERT_TRUE(inbox.waitFor(1));
  // The garbage went out first; exactly one entry shows that it was dropped and that the listener
  // kept working after it.
  ASSERT_EQ(inbox.got.size(), 1u);
  ASSERT_TRUE(inbox.got[0].second);
  EXPECT_EQ(inbox.got[0].second->find("ExecuteEventID")->string(), "ZQ07");
}

}  // namespace
