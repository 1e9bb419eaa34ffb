/*
 * Drives a split view controller against a two-pane fake and checks the frames it sets, the
 * boolean it stores under its autosave name and the notifications it posts. The fixture gives each
 * test an empty in-memory framework domain and an observer that collects the view of each resize
 * notification, so a toggle shows in three places: the fake's frames, the domain and `posted`. A
 * last test, which needs no fixture, checks where the divider line is drawn and in which color.
 */
#include "framework/profile/SplitViewController.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

namespace {

// A split view that keeps the frames it is given.
class FakeSplitView : public SplitViewInterface {
 public:
  // The divider's room comes off the right pane: width 500, left 200 and thickness 1 put the right
  // pane at 201 with 299 left.
  FakeSplitView(float width, float leftWidth, float thickness = 0) : m_frame(0, 0, width, 100), m_thickness(thickness) {
    m_sub[0] = ZQRect(0, 0, leftWidth, 100);
    m_sub[1] = ZQRect(leftWidth + thickness, 0, width - leftWidth - thickness, 100);
  }
  ZQRect frame() const override { return m_frame; }
  float dividerThickness() const override { return m_thickness; }
  ZQRect subviewFrame(int i) const override { return m_sub[i]; }
  void setSubviewFrame(int i, const ZQRect& f) override { m_sub[i] = f; }
  void adjustSubviews() override { ++adjusts; }
  void setDelegate(SplitViewController* d) override { delegate = d; }
  void setPostsFrameChangedNotifications(bool p) override { posts = p; }

  int adjusts = 0;
  SplitViewController* delegate = nullptr;
  bool posts = false;

 private:
  ZQRect m_frame;
  float m_thickness;
  ZQRect m_sub[2];
};

constexpr const char* kName = "ZQProfileChooserSplitViewIsCollapsed";

class SplitViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starting from an empty domain makes stored() answer nothing until the controller writes,
    // which the tests use to tell "not written" from "written false".
    vxplat::SetMemoryDomain(vxplat::kFrameworkDomain, vxplat::PlistValue::Dictionary());
    m_observer = vxplat::NotificationCenter::defaultCenter().AddObserver(
        this, kSplitViewDidResizeSubviewsNotification,
        [this](const vxplat::Notification& n) { posted.push_back(n.objectAs<SplitViewInterface>()); });
  }
  void TearDown() override {
    // The callback captures the fixture, so it has to be gone before the fixture is destroyed.
    vxplat::NotificationCenter::defaultCenter().RemoveObserver(m_observer);
    vxplat::ClearMemoryDomain(vxplat::kFrameworkDomain);
  }
  static std::optional<vxplat::PlistValue> stored() { return vxplat::CopyAppValue(kName, vxplat::kFrameworkDomain); }

  std::vector<SplitViewInterface*> posted;

 private:
  vxplat::NotificationCenter::ObserverId m_observer = 0;
};

TEST_F(SplitViewControllerTest, CollapsesAndExpandsBackToTheRecordedWidth) {
  struct Case {
    float width, left, thickness;
    ZQRect collapsedLeft, collapsedRight, expandedLeft, expandedRight;
  };
  // Collapsed, the left pane takes the full 500, divider included, and the right one sits at 500
  // with width 0. Expanded again with a divider of 1, the right pane starts at 200 + 1 and keeps
  // 500 - 201 = 299.
  const Case cases[] = {
      {500, 200, 0, {0, 0, 500, 100}, {500, 0, 0, 100}, {0, 0, 200, 100}, {200, 0, 300, 100}},
      {500, 200, 1, {0, 0, 500, 100}, {500, 0, 0, 100}, {0, 0, 200, 100}, {201, 0, 299, 100}},
  };
  for (const auto& c : cases) {
    FakeSplitView view(c.width, c.left, c.thickness);
    SplitViewController controller(&view, kName);
    EXPECT_EQ(view.delegate, &controller);
    EXPECT_TRUE(view.posts);
    EXPECT_FALSE(controller.leftViewMaximized());

    controller.toggleSplitter();
    EXPECT_EQ(view.subviewFrame(0), c.collapsedLeft);
    EXPECT_EQ(view.subviewFrame(1), c.collapsedRight);
    EXPECT_TRUE(controller.leftViewMaximized());
    ASSERT_TRUE(stored());
    EXPECT_TRUE(stored()->isBoolean() && stored()->boolean());

    controller.toggleSplitter();
    EXPECT_EQ(view.subviewFrame(0), c.expandedLeft);
    EXPECT_EQ(view.subviewFrame(1), c.expandedRight);
    EXPECT_FALSE(controller.leftViewMaximized());
    ASSERT_TRUE(stored());
    EXPECT_TRUE(stored()->isBoolean() && !stored()->boolean());
    // The view is new in each case, so 4 is the count for one collapse and one expansion.
    EXPECT_EQ(view.adjusts, 4);
  }
  // `posted` is not cleared between the cases: two cases of two toggles each make 4.
  EXPECT_EQ(posted.size(), 4u);
}

TEST_F(SplitViewControllerTest, ExpandWhileExpandedAndCollapseWhileCollapsedDoNothing) {
  FakeSplitView view(500, 200);
  SplitViewController controller(&view, kName);
  controller.expandSplitter();
  EXPECT_EQ(view.subviewFrame(1), ZQRect(200, 0, 300, 100));
  EXPECT_FALSE(stored());
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(view.adjusts, 0);

  controller.collapseSplitter();
  ASSERT_EQ(posted.size(), 1u);
  // Emptying the domain after the first collapse makes a second write visible: had the repeated
  // collapse stored anything, stored() would find it.
  vxplat::SetMemoryDomain(vxplat::kFrameworkDomain, vxplat::PlistValue::Dictionary());
  controller.collapseSplitter();
  EXPECT_EQ(view.subviewFrame(0), ZQRect(0, 0, 500, 100));
  EXPECT_FALSE(stored());
  EXPECT_EQ(posted.size(), 1u);

  // The repeated collapse must not record the collapsed width of 500 either, or this expansion
  // could not return to 200.
  controller.expandSplitter();
  EXPECT_EQ(view.subviewFrame(0), ZQRect(0, 0, 200, 100));
  EXPECT_EQ(posted.size(), 2u);
}

TEST_F(SplitViewControllerTest, PostsTheViewAfterEveryToggleWithOrWithoutAName) {
  // With an empty name the state has no key to be stored under, but the notifications are posted
  // just the same.
  for (const char* name : {"", "ZQDestinationChooserSplitViewIsCollapsed"}) {
    posted.clear();
    vxplat::SetMemoryDomain(vxplat::kFrameworkDomain, vxplat::PlistValue::Dictionary());
    FakeSplitView view(400, 100);
    SplitViewController controller(&view, name);
    controller.toggleSplitter();
    controller.toggleSplitter();
    // The odd third toggle leaves the view collapsed, so the value expected below is true.
    controller.toggleSplitter();
    ASSERT_EQ(posted.size(), 3u) << name;
    for (auto* p : posted) EXPECT_EQ(p, &view);
    const auto all = vxplat::CopyDomain(vxplat::kFrameworkDomain);
    if (*name) {
      ASSERT_NE(all.find(name), nullptr);
      EXPECT_TRUE(all.find(name)->boolean());
      EXPECT_EQ(all.size(), 1u);
    } else {
      EXPECT_EQ(all.size(), 0u);
    }
  }
}

TEST_F(SplitViewControllerTest, AutosaveNameAndViewCanBeReplaced) {
  FakeSplitView a(500, 200), b(300, 100);
  SplitViewController controller(&a, "");
  controller.setAutoSaveNameForSplitViewState(kName);
  EXPECT_EQ(controller.autoSaveNameForSplitViewState(), kName);
  // After the exchange a toggle works on `b` alone: its right pane goes to 300 with width 0, while
  // `a` keeps its panes of 200 and 300.
  controller.setSplitView(&b);
  EXPECT_EQ(controller.splitView(), &b);
  controller.toggleSplitter();
  EXPECT_EQ(b.subviewFrame(1), ZQRect(300, 0, 0, 100));
  EXPECT_EQ(a.subviewFrame(1), ZQRect(200, 0, 300, 100));
  EXPECT_TRUE(stored() && stored()->boolean());
}

TEST_F(SplitViewControllerTest, BadFramesCountAsZero) {
  // A width of -50 gives the fake a right pane of -50 - 20 = -70. After a collapse and an
  // expansion the pane must be 0 wide, not negative.
  FakeSplitView view(-50, 20);
  SplitViewController controller(&view, "");
  controller.toggleSplitter();
  controller.toggleSplitter();
  EXPECT_EQ(view.subviewFrame(1).width(), 0);
  EXPECT_EQ(posted.size(), 2u);
  // Without a view a toggle changes no state and posts nothing, so the count stays at the 2 of the
  // view above.
  SplitViewController none(nullptr, kName);
  none.toggleSplitter();
  EXPECT_FALSE(none.leftViewMaximized());
  EXPECT_EQ(posted.size(), 2u);
}

TEST(CustomSplitViewDivider, DrawsAOnePointLineAtTheMiddleOrNothing) {
  struct Case {
    ZQRect rect;
    bool active;
    std::optional<ZQRect> line;
    ZQColor color;
  };
  // A rect 3 wide at x 10 has its middle at 11.5 and the line starts at 11; a y of 0.25 moves up
  // to 1. Widths of 0.5 and NaN draw no line. The active flag picks only the color, dark gray or
  // gray.
  const Case cases[] = {
      {{10, 0, 0.5f, 50}, true, std::nullopt, {}},
      {{10, 0, 3, 50}, true, ZQRect(11, 0, 1, 50), ZQNamedColor::darkGray},
      {{10, 0, 3, 50}, false, ZQRect(11, 0, 1, 50), ZQNamedColor::gray},
      {{10, 0.25f, 1, 50}, false, ZQRect(10, 1, 1, 50), ZQNamedColor::gray},
      {{10, 0, std::numeric_limits<float>::quiet_NaN(), 50}, true, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto line = CustomSplitViewDividerLine(c.rect, c.active);
    ASSERT_EQ(line.has_value(), c.line.has_value());
    if (!line) continue;
    EXPECT_EQ(line->rect, *c.line);
    EXPECT_EQ(line->color, c.color);
  }
}

}  // namespace
