/*
 * Checks that a split view can be collapsed and restored through its controller, and that the
 * divider is painted as one line or not at all. The controller works on the view as its delegate,
 * stores the collapsed state in the framework's preferences and lets go of the view when
 * destroyed. The painting test needs no view, since it draws into an image and reads the pixels
 * back.
 */
#include "framework/widgets/CustomSplitView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "tests/framework/widgets/WidgetTestApp.h"

namespace {

TEST(CustomSplitView, ControllerCollapsesAndExpandsTheSplitter) {
  vxtest::widgetApp();
  vxplat::SetMemoryDomain(vxplat::kFrameworkDomain, vxplat::PlistValue::Dictionary());
  QWidget window;
  window.resize(500, 120);
  CustomSplitView split(&window);
  split.addWidget(new QWidget);
  split.addWidget(new QWidget);
  split.setGeometry(0, 0, 500, 120);
  split.setSizes({200, 300});
  window.show();
  EXPECT_EQ(split.dividerThickness(), 0);
  EXPECT_EQ(split.handleWidth(), 0);
  EXPECT_EQ(split.subviewFrame(0), ZQRect(0, 0, 200, 120));

  int posted = 0;
  auto id = vxplat::NotificationCenter::defaultCenter().AddObserver(
      &posted, kSplitViewDidResizeSubviewsNotification, [&](const vxplat::Notification& n) {
        // The cast picks the interface part of the object, whose address may differ from that of
        // the widget itself.
        EXPECT_EQ(n.objectAs<SplitViewInterface>(), static_cast<SplitViewInterface*>(&split));
        ++posted;
      });
  {
    SplitViewController controller(&split, "ZQProfileChooserSplitViewIsCollapsed");
    EXPECT_EQ(split.delegate(), &controller);
    controller.collapseSplitter();
    // The left view takes the whole 500 and the right one shrinks to 0; expanding must bring back
    // the earlier 200 and 300.
    EXPECT_EQ(split.sizes(), (QList<int>{500, 0}));
    EXPECT_EQ(split.subviewFrame(1), ZQRect(500, 0, 0, 120));
    EXPECT_TRUE(controller.leftViewMaximized());
    EXPECT_TRUE(vxplat::CopyAppValue("ZQProfileChooserSplitViewIsCollapsed", vxplat::kFrameworkDomain)->boolean());
    controller.expandSplitter();
    EXPECT_EQ(split.sizes(), (QList<int>{200, 300}));
    EXPECT_EQ(split.subviewFrame(1), ZQRect(200, 0, 300, 120));
    EXPECT_FALSE(vxplat::CopyAppValue("ZQProfileChooserSplitViewIsCollapsed", vxplat::kFrameworkDomain)->boolean());
  }
  EXPECT_EQ(split.delegate(), nullptr);
  // One notification for the collapse and one for the expansion.
  EXPECT_EQ(posted, 2);
  vxplat::NotificationCenter::defaultCenter().RemoveObserver(id);
  vxplat::ClearMemoryDomain(vxplat::kFrameworkDomain);
}

TEST(CustomSplitView, DividerIsAOnePointLineOrNothing) {
  vxtest::widgetApp();
  const QRgb white = qRgb(255, 255, 255);
  struct Case {
    ZQRect rect;
    bool active;
    int lineX;  // -1: nothing drawn
    QRgb colour;
  };
  // A width of 0.5 draws nothing. For x 10 and width 3 the middle is 11.5, so the line falls in
  // column 11.
  const Case cases[] = {
      {{10, 0, 0.5f, 20}, true, -1, white},
      {{10, 0, 3, 20}, true, 11, qRgb(85, 85, 85)},
      {{10, 0, 3, 20}, false, 11, qRgb(128, 128, 128)},
  };
  for (const auto& c : cases) {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(white);
    {
      QPainter painter(&image);
      // The painter's scope ends before the pixels are read, so the drawing is finished by then.
      CustomSplitView::drawDividerInRect(painter, c.rect, c.active);
    }
    for (int x = 0; x < 30; ++x) {
      const QRgb expected = x == c.lineX ? c.colour : white;
      EXPECT_EQ(image.pixel(x, 10), expected) << "x " << x;
    }
  }
}

}  // namespace
