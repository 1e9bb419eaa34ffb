/*
 * Drives the progress window through the static calls of the shared tracker and reads the result
 * from the window's widgets. A session is begun for an owner, values and a cancel action are set
 * for that same owner, and ending the session hides the window. The tracker is shared by the whole
 * process, so the fixture resets it before and after each test.
 */
#include "framework/widgets/ProgressTrackerWindow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>

#include "tests/framework/widgets/WidgetTestApp.h"
#include "tests/support/TestEnv.h"

namespace {

class ProgressTrackerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxtest::widgetApp();
    ZQProgressTracker::resetForTests();
    window = std::make_shared<ProgressTrackerWindow>();
    ZQProgressTracker::shared_ZQProgressTracker()->setWindow(window);
  }
  // The window goes before the application does.
  void TearDown() override { ZQProgressTracker::resetForTests(); }

  std::shared_ptr<ProgressTrackerWindow> window;
  // Its address identifies the session's owner; the value is not used.
  int owner = 0;
};

TEST_F(ProgressTrackerWindowTest, ShowsHalfWayAndBusyWithCancelWhenItCan) {
  const std::string dir = vxtest::makeTempDir("progress");
  int cancelled = 0;
  ZQProgressTracker::beginProgressSessionForOwner(&owner);
  // Beginning a session does not show the window yet; the first progress value does.
  EXPECT_FALSE(window->widget()->isVisible());
  ZQProgressTracker::setProgressValue(50, "Scanning", &owner);
  EXPECT_TRUE(window->widget()->isVisible());
  EXPECT_EQ(window->progressBar()->maximum(), 100);
  EXPECT_EQ(window->progressBar()->value(), 50);
  EXPECT_EQ(window->messageField()->text(), "Scanning");
  EXPECT_FALSE(window->cancelButton()->isEnabled());
  const QImage half = window->widget()->grab().toImage();
  EXPECT_TRUE(half.save(QString::fromStdString(dir + "/half.png"), "PNG"));
  EXPECT_FALSE(half.isNull());

  ZQProgressTracker::setCancelTarget(std::make_shared<int>(0), &owner);
  // A target alone does not enable the button; it takes the selector as well.
  EXPECT_FALSE(window->cancelButton()->isEnabled());
  ZQProgressTracker::setCancelSelector([&](const ZQTarget&) { ++cancelled; }, &owner);
  EXPECT_TRUE(window->cancelButton()->isEnabled());
  ZQProgressTracker::setProgressValue(-1, &owner);
  EXPECT_EQ(window->progressBar()->minimum(), 0);
  // A range of 0 to 0 is how QProgressBar is told to show a busy indicator, here caused by the
  // value -1.
  EXPECT_EQ(window->progressBar()->maximum(), 0);  // busy
  const QImage busy = window->widget()->grab().toImage();
  EXPECT_TRUE(busy.save(QString::fromStdString(dir + "/busy.png"), "PNG"));
  EXPECT_EQ(busy.size(), half.size());
  window->cancelButton()->click();
  EXPECT_EQ(cancelled, 1);

  ZQProgressTracker::endProgressSessionForOwner(&owner);
  EXPECT_FALSE(window->widget()->isVisible());
  EXPECT_FALSE(window->cancelButton()->isEnabled());
}

TEST_F(ProgressTrackerWindowTest, AttachesToAndDetachesFromAParentWindow) {
  QWidget parent;
  parent.setGeometry(100, 100, 600, 400);
  parent.show();
  QtWindow parentWindow(&parent);
  ZQProgressTracker::setParentWindow(&parentWindow);
  EXPECT_EQ(window->widget()->parentWidget(), &parent);
  const QRect g = window->widget()->geometry();
  // Centred over the parent: for a window 300 wide this gives 100 + (600 - 300) / 2 = 250.
  EXPECT_EQ(g.x(), 100 + (600 - g.width()) / 2);
  ZQProgressTracker::beginProgressSessionForOwner(&owner);
  ZQProgressTracker::setProgressValue(10, &owner);
  ZQProgressTracker::endProgressSessionForOwner(&owner);
  // Ending the session has to detach the window, because `parent` deletes its child widgets when
  // it goes out of scope.
  EXPECT_EQ(window->widget()->parentWidget(), nullptr);
  EXPECT_EQ(window->parentWindow(), nullptr);
  EXPECT_FALSE(window->widget()->isVisible());
}

}  // namespace
