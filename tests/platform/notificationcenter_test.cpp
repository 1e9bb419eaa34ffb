// The in-process notification centre: delivery by name and sender, in the
// order of registration, with observers that post, add and remove while
// being called.
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vxplat::Notification;
using vxplat::NotificationCenter;
using vxplat::PlistValue;

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder) {
  NotificationCenter center;
  std::vector<std::string> heard;
  int senderA = 0, senderB = 0;
  center.AddObserver(&heard, "Ping", [&](const Notification& n) { heard.push_back("first " + n.name); });
  center.AddObserver(&heard, "", [&](const Notification& n) { heard.push_back("any " + n.name); });
  center.AddObserver(&heard, "Ping", [&](const Notification&) { heard.push_back("from A"); }, &senderA);
  center.Post("Ping");
  center.Post("Pong", {}, std::nullopt, &senderB);
  center.Post("Ping", {}, std::nullopt, &senderA);
  EXPECT_EQ(heard, (std::vector<std::string>{"first Ping", "any Ping", "any Pong", "first Ping", "any Ping",
                                             "from A"}));
  center.RemoveObserver(&heard);
  EXPECT_EQ(center.ObserverCount(), 0u);
}

TEST(NotificationCenter, CarriesNumbersPointersAndNil) {
  NotificationCenter center;
  std::vector<Notification> got;
  center.AddObserver(nullptr, "", [&](const Notification& n) { got.push_back(n); });
  int thing = 0;
  center.Post("A", std::int64_t{42}, PlistValue::Integer(7));
  center.Post("B", &thing);
  center.Post("C");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].objectNumber(), 42);
  EXPECT_EQ(got[0].userInfoNumber(), 7);
  EXPECT_EQ(got[1].objectAs<int>(), &thing);
  EXPECT_EQ(got[1].objectNumber(), std::nullopt);
  EXPECT_EQ(got[2].objectAs<int>(), nullptr);
  EXPECT_FALSE(got[2].object.has_value());
  EXPECT_FALSE(got[2].userInfo.has_value());
}

TEST(NotificationCenter, ObserversMayPostAddAndRemoveWhileCalled) {
  NotificationCenter center;
  std::vector<std::string> heard;
  NotificationCenter::ObserverId second = 0;
  center.AddObserver(nullptr, "Go", [&](const Notification&) {
    heard.push_back("first");
    center.RemoveObserver(second);  // not called for this post any more
    center.AddObserver(nullptr, "Go", [&](const Notification&) { heard.push_back("late"); });
    center.Post("Inner");
  });
  second = center.AddObserver(nullptr, "Go", [&](const Notification&) { heard.push_back("second"); });
  center.AddObserver(nullptr, "Inner", [&](const Notification&) { heard.push_back("inner"); });
  center.Post("Go");
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "inner"}));
  heard.clear();
  center.RemoveAllObservers();
  center.Post("Go");
  EXPECT_TRUE(heard.empty());
}

}  // namespace
