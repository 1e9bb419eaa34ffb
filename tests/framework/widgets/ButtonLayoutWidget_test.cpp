/*
 * Checks the Qt side of the button list: painting the selection, growing to fit its rows, mouse
 * clicks and scrolling. Items go into the list, a prototype makes a cell widget for them, and
 * highlight regions name the tagged part of a cell to paint when it is selected. The fixture fixes
 * the sizes so that pixel and scroll positions can be worked out by hand: 100 by 80 cells in a 350
 * wide area. A last test checks the frame of a plain bordered view.
 */
#include "framework/widgets/ButtonLayoutWidget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include "framework/widgets/BorderedCustomView.h"
#include "tests/framework/widgets/WidgetTestApp.h"
#include "tests/support/TestEnv.h"

using vxplat::PlistValue;

namespace {

// A 100 x 80 cell with parts tagged 10 (an image) and 20 (a title).
QWidget* makeCell(const ZQItemPtr&) {
  auto* cell = new QWidget;
  cell->resize(100, 80);
  auto* image = new QWidget(cell);
  image->setGeometry(10, 5, 80, 40);
  // The tag ties a part to the highlight settings: a region with tag 20 is painted where the title
  // sits.
  image->setProperty(kCellTagProperty, 10);
  auto* title = new QWidget(cell);
  title->setGeometry(5, 50, 90, 20);
  title->setProperty(kCellTagProperty, 20);
  return cell;
}

PlistValue titleHighlight() {
  PlistValue region = PlistValue::Dictionary();
  region.set(K_ButtonLayoutSelectionTag, PlistValue::Integer(20));
  region.set(K_ButtonLayoutSelectionCornerRadius, PlistValue::Real(4));
  region.set(K_ButtonLayoutSelectionFillColor, PlistValue::String("#FF0000"));
  region.set(K_ButtonLayoutSelectionStrokeColor, PlistValue::String("#FF0000"));
  PlistValue regions = PlistValue::Array();
  regions.append(region);
  PlistValue h = PlistValue::Dictionary();
  h.set(K_ButtonLayoutSelectionRegions, regions);
  return h;
}

struct ListFixture {
  ListFixture() {
    // Qt needs its application object before a widget is constructed, so this stays first.
    vxtest::widgetApp();
    widget = new ZQButtonLayoutWidget;
    area = ZQButtonLayoutWidget::makeScrollArea(widget);
    // A visible scroll bar or frame would take space from the 350 by 200 viewport and shift the
    // columns and scroll values expected below.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    area->resize(350, 200);
    area->show();
    widget->list().setCellPrototypeNib(std::make_shared<WidgetCellPrototype>(makeCell));
    widget->list().setSelectionHighlights(titleHighlight());
    // Three cells fit in a row, and the 50 left over puts the columns at x = 25, 125 and 225.
    // Seven items thus fill rows of 3, 3 and 1, which is 240 high.
    for (int i = 0; i < 7; ++i) {
      items.push_back(std::make_shared<ZQLayoutItem>());
      EXPECT_TRUE(widget->list().addItem(items.back()));
    }
  }
  // A QScrollArea owns the widget set on it, so deleting the area is enough; deleting widget as
  // well would free it twice.
  ~ListFixture() { delete area; }

  QScrollArea* area;
  ZQButtonLayoutWidget* widget;
  std::vector<ZQItemPtr> items;
};

TEST(ButtonLayoutWidget, SelectedCellDrawsItsRegionAndTheListGrowsToItsRows) {
  ListFixture f;
  f.widget->list().setSelectedObject(f.items[4]);  // row 2, column 2: origin (125, 80)
  EXPECT_EQ(f.widget->size(), QSize(350, 240));
  EXPECT_EQ(f.widget->widgetForCell(*f.widget->list().cellForItem(f.items[6]))->geometry(), QRect(25, 160, 100, 80));

  const QImage image = f.widget->grab().toImage();
  // The coordinates below hold only if the grab has one image pixel per widget pixel.
  ASSERT_EQ(image.size(), QSize(350, 240));
  const std::string png = vxtest::makeTempDir("grab") + "/list.png";
  ASSERT_TRUE(image.save(QString::fromStdString(png), "PNG"));
  // Inside the tag-20 region of the selected cell, and outside every region.
  const auto px = vxtest::PixelsOf(png, {"(175, 140)", "(175, 100)", "(75, 140)", "(w - 1, h - 1)"});
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[0], (std::array<int, 3>{255, 0, 0}));
  for (int i = 1; i < 4; ++i) EXPECT_NE(px[i], (std::array<int, 3>{255, 0, 0})) << i;
  EXPECT_EQ(image.pixel(175, 140), qRgb(255, 0, 0));
}

TEST(ButtonLayoutWidget, AClickSelectsAndTheSelectionIsScrolledIntoView) {
  ListFixture f;
  int actions = 0;
  f.widget->list().setTarget(std::make_shared<int>(0));
  f.widget->list().setAction([&](const ZQTarget&, ZQButtonLayoutView&) { ++actions; });
  // x = 230 is just inside the third column, which starts at 225, and y = 10 is in the first row:
  // item 2.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(230, 10), QPointF(230, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(230, 10), QPointF(230, 10), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(f.widget, &press);
  EXPECT_EQ(f.widget->list().selectedObject(), nullptr);  // the press does nothing
  QApplication::sendEvent(f.widget, &release);
  EXPECT_EQ(f.widget->list().selectedObject(), f.items[2]);
  EXPECT_EQ(actions, 1);

  f.widget->list().setSelectedObject(f.items[6]);  // the third row, below the visible 200
  // The third row ends at 240 and the viewport shows 200, so scrolling by 40 is the least that
  // brings it fully into view.
  EXPECT_EQ(f.area->verticalScrollBar()->value(), 40);
  f.widget->list().removeAll();
  // The cell containers must be gone as soon as removeAll returns, without waiting for the event
  // loop.
  EXPECT_EQ(f.widget->findChildren<ContainerViewWidget*>().size(), 0);
  EXPECT_EQ(f.widget->size(), QSize(350, 240));  // fitting only ever grows the height
}

TEST(ButtonLayoutWidget, BorderedViewFramesItsBoundsInLightGrey) {
  vxtest::widgetApp();
  BorderedCustomView view;
  view.resize(20, 10);
  const QImage image = view.grab().toImage();
  const QRgb grey = qRgb(170, 170, 170);
  EXPECT_EQ(image.pixel(0, 0), grey);
  // The last pixel of a 20 by 10 view, so the frame has to be drawn inside the bounds. The check
  // at (10, 5) makes sure the grey does not fill the interior.
  EXPECT_EQ(image.pixel(19, 9), grey);
  EXPECT_EQ(image.pixel(10, 9), grey);
  EXPECT_NE(image.pixel(10, 5), grey);
}

}  // namespace
