/*
 * Checks how progress sessions, keyed by the address of their owner, drive one progress window
 * through a shared tracker. A caller begins a session, stores a value, a message or a cancel
 * handler in it, and ends it; the window mirrors the session open longest, while later ones keep
 * their state until their turn. The fake window records what it was told, and the tests read most
 * outcomes there. Since the tracker outlives a single test, the fixture resets it before and after
 * each one. The last test drives the settings object of a session on its own, without tracker or
 * window.
 */
#include "framework/support/ZQProgressTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/framework/support/ProgressTestWindow.h"

namespace {

class ZQProgressTrackerTest : public ::testing::Test {
 protected:
  // The reset comes first so that sessions left from earlier use cannot change the counts. The
  // pointer kept in tracker is good until the next reset; after that the instance has to be
  // fetched again.
  void SetUp() override {
    ZQProgressTracker::resetForTests();
    window = std::make_shared<FakeProgressWindow>();
    tracker = ZQProgressTracker::shared_ZQProgressTracker();
    tracker->setWindow(window);
  }
  void TearDown() override { ZQProgressTracker::resetForTests(); }

  std::shared_ptr<FakeProgressWindow> window;
  ZQProgressTracker* tracker = nullptr;
  const int a = 0, b = 0;  // owners are identities
  const void* A = &a;
  const void* B = &b;
};

TEST_F(ZQProgressTrackerTest, ShowsTheOldestOpenSession) {
  ZQProgressTracker::beginProgressSessionForOwner(A);
  ZQProgressTracker::beginProgressSessionForOwner(B);
  ZQProgressTracker::beginProgressSessionForOwner(A);  // again: nothing changes
  EXPECT_EQ(tracker->sessionCount(), 2u);
  // B now has a value and a message, but A is older, so the window comes up with A's untouched
  // state: value 0, no message and a determinate bar.
  ZQProgressTracker::setProgressValue(50, "Scanning", B);
  EXPECT_TRUE(window->visible);
  EXPECT_EQ(window->value, 0.0);
  EXPECT_EQ(window->message, "");
  EXPECT_FALSE(window->indeterminate);

  ZQProgressTracker::setProgressMessage("Preview", A);
  EXPECT_EQ(window->message, "Preview");
  ZQProgressTracker::setProgressValue(10, A);
  EXPECT_EQ(window->value, 10);

  // With A gone B is the oldest, and its stored 50 and "Scanning" appear without another call for
  // B.
  ZQProgressTracker::endProgressSessionForOwner(A);
  EXPECT_EQ(window->value, 50);
  EXPECT_EQ(window->message, "Scanning");
  EXPECT_TRUE(window->visible);
  ZQProgressTracker::endProgressSessionForOwner(B);
  EXPECT_FALSE(window->visible);
  EXPECT_TRUE(window->indeterminate);  // no session
  EXPECT_EQ(window->value, 0.0);
}

TEST_F(ZQProgressTrackerTest, ValueDecidesTheKindOfBar) {
  struct Case {
    double value;
    bool indeterminate;
  };
  const Case cases[] = {{-1, true},
                        {0.0, false},
                        {100, false},
                        {std::numeric_limits<double>::quiet_NaN(), true},
                        {std::numeric_limits<double>::infinity(), true}};
  ZQProgressTracker::beginProgressSessionForOwner(A);
  for (const auto& c : cases) {
    ZQProgressTracker::setProgressValue(c.value, A);
    EXPECT_EQ(window->indeterminate, c.indeterminate) << c.value;
  }
  // The loop ended on infinity; a plain 0 afterwards must reach the window as 0.
  ZQProgressTracker::setProgressValue(0.0, A);
  EXPECT_EQ(window->value, 0.0);
}

TEST_F(ZQProgressTrackerTest, ASessionThatOnlyBeginsAndEndsNeverShowsTheWindow) {
  ZQProgressTracker::beginProgressSessionForOwner(A);
  ZQProgressTracker::endProgressSessionForOwner(A);
  EXPECT_EQ(window->shows, 0);
  EXPECT_FALSE(window->visible);
}

// Without a begin call the setters create no session and keep nothing for later. Ending an unknown
// owner does not even close the window, hence closes stays 0.
TEST_F(ZQProgressTrackerTest, OwnersWithoutASessionAreIgnored) {
  int cancels = 0;
  ZQProgressTracker::setProgressValue(20, "x", A);
  ZQProgressTracker::setProgressMessage("y", A);
  ZQProgressTracker::setCancelTarget(std::make_shared<int>(1), A);
  ZQProgressTracker::setCancelSelector([&](const ZQTarget&) { ++cancels; }, A);
  ZQProgressTracker::endProgressSessionForOwner(A);
  tracker->cancel();
  EXPECT_EQ(window->shows, 0);
  EXPECT_EQ(window->closes, 0);
  EXPECT_EQ(cancels, 0);
  EXPECT_EQ(tracker->sessionCount(), 0u);
}

TEST_F(ZQProgressTrackerTest, CancelReachesTheOldestOpenSessionOnly) {
  std::vector<int> reached;
  // Records the number behind the target, so reached tells whose session was cancelled: 1 for A, 2
  // for B.
  auto selector = [&](const ZQTarget& t) { reached.push_back(*static_cast<int*>(t.get())); };
  ZQProgressTracker::beginProgressSessionForOwner(A);
  ZQProgressTracker::beginProgressSessionForOwner(B);
  tracker->cancel();  // no target
  ZQProgressTracker::setCancelSelector(selector, A);
  tracker->cancel();  // a selector, still no target
  EXPECT_FALSE(window->cancelEnabled);
  EXPECT_TRUE(reached.empty());

  // B is now complete, yet the button stays disabled because A, still the oldest, lacks a target.
  // Cancelling does not fall through to a younger session.
  ZQProgressTracker::setCancelTarget(std::make_shared<int>(2), B);
  ZQProgressTracker::setCancelSelector(selector, B);
  EXPECT_FALSE(window->cancelEnabled);  // B is not shown
  ZQProgressTracker::setCancelTarget(std::make_shared<int>(1), A);
  EXPECT_TRUE(window->cancelEnabled);
  tracker->cancel();
  EXPECT_EQ(reached, std::vector<int>{1});

  // A cancel that ends its own session.
  ZQProgressTracker::setCancelSelector([&](const ZQTarget&) { ZQProgressTracker::endProgressSessionForOwner(A); }, A);
  // The selector removes the session it belongs to while it is running, so cancel has to survive
  // that. One session is left, and the next cancel reaches B and appends 2.
  tracker->cancel();
  EXPECT_EQ(tracker->sessionCount(), 1u);
  tracker->cancel();
  EXPECT_EQ(reached, (std::vector<int>{1, 2}));
}

TEST_F(ZQProgressTrackerTest, ParentWindowPlacesAndEndingDetaches) {
  FakeParentWindow parent(ZQRect(100, 100, 600, 400));
  ZQProgressTracker::setParentWindow(&parent);
  // The parent's centre is (400, 300), so this is the origin of a 200 by 100 window centred on it.
  EXPECT_EQ(window->frame().origin, (ZQPoint{300, 250}));
  EXPECT_EQ(parent.children, 1);
  // With a parent the location is an offset from the parent's origin: 100 + 10 and 100 + 20.
  ZQProgressTracker::setParentLocation({10, 20});
  EXPECT_EQ(window->frame().origin, (ZQPoint{110, 120}));

  ZQProgressTracker::beginProgressSessionForOwner(A);
  ZQProgressTracker::setProgressValue(5, A);
  EXPECT_EQ(window->centred, 0);  // over a parent it is not centred on the screen
  ZQProgressTracker::endProgressSessionForOwner(A);
  // The last session's end also drops the link to the parent. That matters here because parent is
  // a local and is destroyed before TearDown runs.
  EXPECT_EQ(parent.children, 0);
  EXPECT_EQ(window->parentWindow(), nullptr);
  EXPECT_FALSE(window->visible);

  // The same location without a parent is taken as it stands, not as an offset.
  ZQProgressTracker::setParentLocation({10, 20});
  EXPECT_EQ(window->frame().origin, (ZQPoint{10, 20}));
  ZQProgressTracker::beginProgressSessionForOwner(A);
  ZQProgressTracker::setProgressValue(5, A);
  EXPECT_EQ(window->centred, 1);
  ZQProgressTracker::hide();
  EXPECT_FALSE(window->visible);
  ZQProgressTracker::show();
  EXPECT_TRUE(window->visible);
}

TEST_F(ZQProgressTrackerTest, OneInstanceWithAnIdleRefreshThread) {
  EXPECT_EQ(ZQProgressTracker::shared_ZQProgressTracker(), tracker);
  EXPECT_EQ(ZQProgressTracker::shared_ZQProgressTracker(), ZQProgressTracker::shared_ZQProgressTracker());
  EXPECT_TRUE(tracker->refreshLoopRunning());
  EXPECT_TRUE(tracker->shouldUpdate());
  const int before = window->announcements;
  // Passing false does not switch updating off: the call makes its four announcements and the
  // getter still answers true.
  tracker->setShouldUpdate(false);
  EXPECT_EQ(window->announcements, before + 4);  // one per bound key
  EXPECT_TRUE(tracker->shouldUpdate());
  ZQProgressTracker::resetForTests();  // stops and joins the thread at once
  auto* fresh = ZQProgressTracker::shared_ZQProgressTracker();
  EXPECT_EQ(fresh->sessionCount(), 0u);
  // The loop was running in the fixture's tracker, which had a window; a new instance without one
  // has not started it.
  EXPECT_FALSE(fresh->refreshLoopRunning());  // no window yet
  ZQProgressTracker::beginProgressSessionForOwner(A);
  ZQProgressTracker::setProgressValue(5, A);  // without a window nothing breaks
  EXPECT_EQ(fresh->progressValue(), 5);
}

TEST(ProgressSettings, CancelNeedsTargetAndSelector) {
  _ProgressSettings s;
  int calls = 0;
  EXPECT_FALSE(s.canCancel());
  EXPECT_FALSE(s.needsUpdate());
  s.setProgressCancelSelector([&](const ZQTarget&) { ++calls; });
  s.doCancel();
  EXPECT_FALSE(s.canCancel());
  s.setProgressCancelTarget(std::make_shared<int>(0));
  EXPECT_TRUE(s.canCancel());
  s.doCancel();
  // Clearing the selector makes doCancel do nothing again, so the count stays at the single call
  // made while both parts were set.
  s.setProgressCancelSelector(nullptr, nullptr);
  s.doCancel();
  EXPECT_EQ(calls, 1);
  s.setProgressValue(-1);
  s.setProgressMessage("m");
  EXPECT_TRUE(s.needsUpdate());
  EXPECT_EQ(s.progressValue(), -1);
  EXPECT_EQ(s.progressMessage(), "m");
}

}  // namespace
