#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbus/SessionBus.h"

namespace {

using namespace std::chrono_literals;

const vxbus::ServiceAddress kAddress{"org.varnixexpress.Test.Answers", "/org/varnixexpress/Test/Answers",
                                     "org.varnixexpress.Test.Answers"};
const std::vector<vxbus::Method> kMethods{{"Even", true, vxbus::ReplyKind::Boolean}};

// Answers that come both from the bus thread, inside the handler, and from
// other threads at the same moment must all get through: neither side may
// wait on the other while holding the connection.
TEST(SessionBusService, AnswersFromTheBusThreadAndWorkersAtOnce) {
  if (!std::getenv("VX_PRIVATE_SESSION_BUS")) GTEST_SKIP() << "needs the private session bus of the test launcher";
  std::mutex workersMutex;
  std::vector<std::thread> workers;
  std::atomic<int> calls{0};
  vxbus::ServiceHandlers handlers;
  handlers.call = [&](const std::string&, const vxbus::Caller&, const std::string& text, vxbus::Responder answer) {
    const bool even = std::stoi(text) % 2 == 0;
    if (calls++ % 2 == 0) {
      answer(vxbus::Reply::Bool(even));
      return;
    }
    std::lock_guard<std::mutex> lock(workersMutex);
    workers.emplace_back([answer, even] { answer(vxbus::Reply::Bool(even)); });
  };
  std::string error;
  auto service = vxbus::SessionBus()->Serve(kAddress, kMethods, handlers, &error);
  ASSERT_TRUE(service) << error;

  constexpr int kClients = 4, kCallsEach = 150;
  std::atomic<int> right{0}, failed{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      std::string why;
      auto proxy = vxbus::SessionBus()->Connect(kAddress, kMethods, &why);
      if (!proxy) {
        failed += kCallsEach;
        return;
      }
      for (int i = 0; i < kCallsEach; ++i) {
        const int n = c * kCallsEach + i;
        vxbus::Reply r = proxy->Call("Even", std::to_string(n), 10s);
        if (r.failed())
          ++failed;
        else if (r.boolean == (n % 2 == 0))
          ++right;
      }
    });
  for (std::thread& t : clients) t.join();
  {
    std::lock_guard<std::mutex> lock(workersMutex);
    for (std::thread& t : workers) t.join();
  }
  service.reset();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(right.load(), kClients * kCallsEach);
}

// An answer given after the service is gone is dropped, not sent.
TEST(SessionBusService, AnAnswerAfterTheServiceIsGoneDoesNothing) {
  if (!std::getenv("VX_PRIVATE_SESSION_BUS")) GTEST_SKIP() << "needs the private session bus of the test launcher";
  std::mutex m;
  vxbus::Responder kept;
  vxbus::ServiceHandlers handlers;
  handlers.call = [&](const std::string&, const vxbus::Caller&, const std::string&, vxbus::Responder answer) {
    std::lock_guard<std::mutex> lock(m);
    kept = std::move(answer);
  };
  std::string error;
  auto service = vxbus::SessionBus()->Serve(kAddress, kMethods, handlers, &error);
  ASSERT_TRUE(service) << error;
  auto proxy = vxbus::SessionBus()->Connect(kAddress, kMethods, &error);
  ASSERT_TRUE(proxy) << error;
  vxbus::Reply r = proxy->Call("Even", "2", 300ms);
  EXPECT_TRUE(r.failed());
  service.reset();
  std::lock_guard<std::mutex> lock(m);
  ASSERT_TRUE(kept);
  kept(vxbus::Reply::Bool(true));
}

}  // namespace
