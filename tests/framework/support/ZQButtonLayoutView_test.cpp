/*
 * Checks the grid layout, the selection rules and the cell drawing of ZQButtonLayoutView, with
 * fakes for the items, cells, prototype and host. A Fixture fills a view with named items; the
 * view asks the prototype for a cell per item, reports its containers to the host and sends its
 * action to a counter. The layout tests compare container origins, and the selection tests compare
 * the selected item and the number of actions. The drawing tests give a _ContainerView highlight
 * descriptions and compare the area and colours of the steps it returns.
 */
#include "framework/support/ZQButtonLayoutView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using vxplat::PlistValue;

namespace {

// An item that also stands for a dictionary with its name.
class NamedItem : public ZQLayoutItem {
 public:
  explicit NamedItem(std::string name) : name(std::move(name)) {}
  // A PlistValue matches when its "name" entry equals this item's name; without such an entry it
  // matches nothing. Other objects go to the base class, for which a second NamedItem of the same
  // name is a different item. The removal and selection tests rely on that.
  bool isEqual(const ZQLayoutObject& object) const override {
    if (const auto* d = std::get_if<PlistValue>(&object)) {
      const PlistValue* n = d->find("name");
      return n && n->string() == name;
    }
    return ZQLayoutItem::isEqual(object);
  }
  // Builds the dictionary that isEqual accepts for this item, so tests can refer to an item
  // without holding it.
  PlistValue dictionary() const {
    PlistValue d = PlistValue::Dictionary();
    d.set("name", PlistValue::String(name));
    return d;
  }
  std::string name;
};

class FakeCell : public ZQCell {
 public:
  explicit FakeCell(ZQSize size) : m_size(size) {}
  ZQSize frameSize() const override { return m_size; }
  // Two parts with fixed frames, from which the drawing tests work out their expected areas. Any
  // other tag answers none, which sends a region to its explicit frame.
  std::optional<ZQRect> frameOfSubviewWithTag(int tag) const override {
    if (tag == 10) return ZQRect(10, 5, 80, 40);
    if (tag == 20) return ZQRect(5, 50, 90, 20);
    return std::nullopt;
  }
 private:
  ZQSize m_size;
};

class FakePrototype : public ZQCellPrototype {
 public:
  explicit FakePrototype(ZQSize size, bool works = true) : size(size), works(works) {}
  std::unique_ptr<ZQCell> instantiateWithOwner(const ZQItemPtr&) override {
    // Counts attempts, including those that yield no cell. A null cell stands for a prototype that
    // cannot be loaded.
    ++made;
    return works ? std::make_unique<FakeCell>(size) : nullptr;
  }
  ZQSize size;
  bool works;
  int made = 0;
};

class FakeHost : public ZQButtonLayoutViewHost {
 public:
  void addCellView(_ContainerView&) override { ++cells; }
  void removeCellView(_ContainerView&) override { --cells; }
  void cellFramesChanged() override {}
  void frameSizeChanged(ZQSize s) override { size = s; }
  void setNeedsDisplay() override { ++redisplays; }
  std::optional<ZQRect> documentVisibleRect() const override { return visible; }
  void scrollRectToVisible(const ZQRect& r) override { scrolledTo = r; }

  // `cells` is additions minus removals, so it equals the number of containers the host should be
  // showing.
  int cells = 0, redisplays = 0;
  ZQSize size;
  // None stands for a view outside a scroll view, whose frame size the layout leaves alone.
  std::optional<ZQRect> visible;
  std::optional<ZQRect> scrolledTo;
};

struct Fixture {
  explicit Fixture(float width, int count, ZQSize cell = {100, 80}) : view(ZQRect(0, 0, width, 100), &host) {
    prototype = std::make_shared<FakePrototype>(cell);
    view.setCellPrototypeNib(prototype);
    for (int i = 0; i < count; ++i) add();
    view.setTarget(std::make_shared<int>(7));
    // The lambda keeps this fixture's address, so a Fixture must stay where it was built. The 7
    // shows that the action receives the very target that was set.
    view.setAction([this](const ZQTarget& t, ZQButtonLayoutView& sender) {
      EXPECT_EQ(&sender, &view);
      EXPECT_EQ(*static_cast<int*>(t.get()), 7);
      ++actions;
    });
  }
  std::shared_ptr<NamedItem> add() {
    auto item = std::make_shared<NamedItem>("item" + std::to_string(items.size()));
    EXPECT_TRUE(view.addItem(item));
    items.push_back(item);
    return item;
  }
  ZQPoint originOf(int i) const { return view.cellForItem(items[i])->frame().origin; }

  // Declared before the view, which is given its address, so the host is still alive when the view
  // is destroyed.
  FakeHost host;
  ZQButtonLayoutView view;
  std::shared_ptr<FakePrototype> prototype;
  std::vector<std::shared_ptr<NamedItem>> items;
  int actions = 0;
};

TEST(ZQButtonLayoutView, LaysCellsOutInCentredRows) {
  struct Case {
    float width;
    int count;
    float cellWidth;
    std::vector<ZQPoint> origins;
  };
  // As many whole columns as fit, at least one, with the rest of the width split evenly. 350 / 100
  // gives 3 columns and a margin of (350 - 300) / 2 = 25; the seventh cell starts row three at
  // {25, 160}, not centred by itself. A view 60 wide still gets one column, at (60 - 100) / 2 =
  // -20.
  const Case cases[] = {
      {350, 7, 100, {{25, 0}, {125, 0}, {225, 0}, {25, 80}, {125, 80}, {225, 80}, {25, 160}}},
      {60, 2, 100, {{-20, 0}, {-20, 80}}},
      {300, 3, 100, {{0, 0}, {100, 0}, {200, 0}}},
      // A cell 0 wide: one column, no division by zero.
      {300, 2, 0, {{150, 0}, {150, 80}}},
  };
  for (const auto& c : cases) {
    Fixture f(c.width, c.count, ZQSize{c.cellWidth, 80});
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(f.originOf(i), c.origins[i]) << c.width << " cell " << i;
    EXPECT_EQ(f.host.cells, c.count);
    EXPECT_EQ(f.view.frame().size, (ZQSize{c.width, 100}));  // outside a scroll view the size stays
  }
}

TEST(ZQButtonLayoutView, BadSizesCountAsZeroAndLayoutStillEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A width that is not a number and a negative height both become 0. That leaves one column at
  // 300 / 2 = 150 and rows without height, so all three cells share one origin.
  Fixture f(300, 3, ZQSize{nan, -5});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.originOf(i), (ZQPoint{150, 0}));
  // The rule holds for the view's own frame too: the NaN origin, the infinite width and the
  // negative height each become 0.
  f.view.setFrame(ZQRect(nan, 0, std::numeric_limits<float>::infinity(), -10));
  EXPECT_EQ(f.view.frame(), ZQRect(0, 0, 0, 0));
  EXPECT_EQ(f.originOf(2), (ZQPoint{0, 0}));
  // A visible rectangle with bad sizes must not bring them back into the frame.
  f.host.visible = ZQRect(0, 0, nan, -1);
  f.view.doLayout();
  EXPECT_EQ(f.view.frame().size, (ZQSize{0, 0}));
}

TEST(ZQButtonLayoutView, InAScrollViewKeepsTheVisibleHeightOrGrows) {
  // Starts empty so that the visible rectangle is in place before the first item is laid out.
  Fixture f(350, 0);
  f.host.visible = ZQRect(0, 0, 350, 300);
  for (int i = 0; i < 7; ++i) f.add();
  // Seven cells in 3 columns take 3 rows, 3 * 80 = 240 high. The larger of that and the visible
  // height wins: 300 here, 240 once only 100 is visible.
  EXPECT_EQ(f.view.frame().size, (ZQSize{350, 300}));
  f.host.visible = ZQRect(0, 0, 350, 100);
  f.view.doLayout();
  EXPECT_EQ(f.view.frame().size, (ZQSize{350, 240}));
  EXPECT_EQ(f.host.size, (ZQSize{350, 240}));
  // The width follows the visible width.
  f.host.visible = ZQRect(0, 0, 250, 100);
  f.view.setFrame(ZQRect(0, 0, 999, 10));
  // The requested 999 gives way to the visible 250: 2 columns, a margin of 25 and 4 rows, so 320
  // high. The seventh cell is alone in the last row, at y = 3 * 80 = 240.
  EXPECT_EQ(f.view.frame().size, (ZQSize{250, 320}));
  EXPECT_EQ(f.originOf(6), (ZQPoint{25, 240}));
}

TEST(ZQButtonLayoutView, RemovalMovesTheSelectionAsTheRulesSay) {
  {  // the selected last item: the new last one is selected, the action sent
    Fixture f(350, 4);
    f.view.setSelectedObject(f.items[3]);
    // Selecting from code sends no action; only a removal that moves the selection does, once.
    EXPECT_EQ(f.actions, 0);
    f.view.removeOjbect(f.items[3]);
    EXPECT_EQ(f.view.selectedObject(), f.items[2]);
    EXPECT_TRUE(f.view.cellForItem(f.items[2])->selected());
    EXPECT_EQ(f.actions, 1);
    EXPECT_EQ(f.host.cells, 3);
  }
  {  // an unselected item: the selection stays, nothing is sent
    Fixture f(350, 4);
    f.view.setSelectedObject(f.items[1]);
    f.view.removeOjbect(f.items[3]);
    // Item 3 lies behind the selected item and item 0 before it. The second removal shifts the
    // selected item's index from 1 to 0, yet the selection must stay with the item.
    f.view.removeOjbect(f.items[0]);
    EXPECT_EQ(f.view.selectedObject(), f.items[1]);
    EXPECT_EQ(f.actions, 0);
    EXPECT_EQ(f.originOf(1), (ZQPoint{25, 0}));  // laid out again
  }
  {  // nothing selected: the item taking its place is selected
    Fixture f(350, 4);
    f.view.removeOjbect(f.items[1]);
    EXPECT_EQ(f.view.selectedObject(), f.items[2]);
    EXPECT_EQ(f.actions, 1);
  }
  {  // by the dictionary an item stands for; the last one leaves nothing selected
    Fixture f(350, 1);
    f.view.setSelectedObject(f.items[0]);
    f.view.removeOjbect(f.items[0]->dictionary());
    EXPECT_EQ(f.view.selectedObject(), nullptr);
    EXPECT_EQ(f.view.count(), 0u);
    EXPECT_EQ(f.actions, 0);
  }
  {  // an object no item equals, or none, changes nothing
    Fixture f(350, 2);
    f.view.removeOjbect(std::make_shared<NamedItem>("item0"));
    f.view.removeOjbect(ZQItemPtr());
    EXPECT_EQ(f.view.count(), 2u);
    EXPECT_EQ(f.actions, 0);
  }
}

TEST(ZQButtonLayoutView, SelectsByItemOrByWhatItStandsFor) {
  Fixture f(350, 3);
  // Selecting through a dictionary stores the view's own item, not the dictionary, and scrolls its
  // cell into view.
  f.view.setSelectedObject(f.items[1]->dictionary());
  EXPECT_EQ(f.view.selectedObject(), f.items[1]);
  EXPECT_EQ(f.host.scrolledTo, f.view.cellForItem(f.items[1])->frame());
  f.view.setSelectedObject(f.items[1]);
  EXPECT_EQ(f.view.selectedObject(), f.items[1]);
  // None of these equals an item: another object of the same name, a string that is no dictionary,
  // and a null item. Each leaves the selection as it was instead of clearing it.
  for (const ZQLayoutObject& none : {ZQLayoutObject(std::make_shared<NamedItem>("item2")),
                                     ZQLayoutObject(PlistValue::String("item0")), ZQLayoutObject(ZQItemPtr())}) {
    f.view.setSelectedObject(none);
    EXPECT_EQ(f.view.selectedObject(), f.items[1]);
  }
  int selected = 0;
  // Each selected container adds 1, so a flag left behind on a previously selected cell would show
  // here.
  for (auto* c : f.view.subviews()) selected += c->selected();
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(f.actions, 0);
}

TEST(ZQButtonLayoutView, MouseUpSelectsTheCellUnderThePointAndSendsTheAction) {
  Fixture f(350, 7);
  // Column (130 - 25) / 100 = 1 and row 85 / 80 = 1, so the index is 1 * 3 + 1 = 4.
  f.view.mouseUp({130, 85});  // second row, second column
  EXPECT_EQ(f.view.selectedObject(), f.items[4]);
  EXPECT_EQ(f.actions, 1);
  f.view.mouseUp({10, 10});  // the margin: no cell
  EXPECT_EQ(f.view.selectedObject(), f.items[4]);
  EXPECT_EQ(f.actions, 1);
  // Without a target the click still selects, here row 2, column 0, so item 6, but no action goes
  // out.
  f.view.setTarget(nullptr);
  f.view.mouseUp({30, 170});
  EXPECT_EQ(f.view.selectedObject(), f.items[6]);
  EXPECT_EQ(f.actions, 1);
}

TEST(ZQButtonLayoutView, CellsAreMadeOncePerItemAndOnlyWithAPrototype) {
  ZQButtonLayoutView bare(ZQRect(0, 0, 100, 100));
  // Without a prototype, or with one that yields no cell, addItem refuses the item and the count
  // stays 0, so no item is ever held without a cell.
  EXPECT_FALSE(bare.addItem(std::make_shared<NamedItem>("a")));
  auto broken = std::make_shared<FakePrototype>(ZQSize{100, 80}, false);
  bare.setCellPrototypeNib(broken);
  EXPECT_FALSE(bare.addItem(std::make_shared<NamedItem>("a")));
  EXPECT_EQ(bare.count(), 0u);

  Fixture f(350, 3);
  EXPECT_EQ(f.prototype->made, 3);
  // New prototypes do not rebuild cells already made: the first prototype's count stays at 3, and
  // the third cell keeps its place at 25 + 2 * 100.
  f.view.setSelectedCellPrototypeNib(std::make_shared<FakePrototype>(ZQSize{50, 50}));
  f.view.setCellPrototypeNib(std::make_shared<FakePrototype>(ZQSize{50, 50}));
  EXPECT_EQ(f.prototype->made, 3);
  EXPECT_EQ(f.originOf(2), (ZQPoint{225, 0}));  // existing cells keep their size
  f.view.setSelectedObject(f.items[0]);
  // Clearing drops the selection and takes each container away from the host.
  f.view.removeAll();
  EXPECT_EQ(f.view.count(), 0u);
  EXPECT_EQ(f.view.selectedObject(), nullptr);
  EXPECT_EQ(f.host.cells, 0);
}

// ---- the cell's drawing ----

PlistValue region(std::initializer_list<std::pair<const char*, PlistValue>> entries) {
  PlistValue r = PlistValue::Dictionary();
  for (const auto& [k, v] : entries) r.set(k, v);
  return r;
}

// Wraps regions in the form a highlight description has: a dictionary whose regions key holds an
// array, drawn in that order.
PlistValue highlights(std::vector<PlistValue> regions) {
  PlistValue list = PlistValue::Array();
  for (auto& r : regions) list.append(std::move(r));
  PlistValue h = PlistValue::Dictionary();
  h.set(K_ButtonLayoutSelectionRegions, std::move(list));
  return h;
}

// The rectangle a rounded path spans (its first move and its corner arcs).
ZQRect spanOf(const ZQBezierPath& path) {
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (const auto& e : path.elements) {
    // Close has no point of its own. An arc counts as its centre plus and minus the radius, which
    // reaches exactly to the edges beside its corner because the radius is at most half the
    // smaller side. The path needs at least one other element, or the starting limits would
    // remain.
    if (e.kind == ZQPathElement::Kind::Close) continue;
    const float r = e.kind == ZQPathElement::Kind::Arc ? e.radius : 0;
    minX = std::min(minX, e.point.x - r), maxX = std::max(maxX, e.point.x + r);
    minY = std::min(minY, e.point.y - r), maxY = std::max(maxY, e.point.y + r);
  }
  return ZQRect(minX, minY, maxX - minX, maxY - minY);
}

TEST(ContainerView, DrawsTheRegionsOfItsHighlightDescription) {
  // The container gets a plain pointer to the cell, so the cell is declared first and outlives it.
  FakeCell cell(ZQSize{100, 80});
  _ContainerView container(ZQRect(0, 0, 100, 80));
  container.setContentView(&cell);
  EXPECT_TRUE(container.drawRect().empty());  // not selected
  container.setSelected(true);

  auto plain = container.drawRect();
  ASSERT_EQ(plain.size(), 1u);
  // Without a description the selection is the container's own 100 by 80 area drawn in by 2 on
  // each side, filled but not stroked.
  EXPECT_EQ(spanOf(plain[0].path), ZQRect(2, 2, 96, 76));
  EXPECT_EQ(plain[0].fill, ZQNamedColor::selectedTextBackground);
  EXPECT_FALSE(plain[0].stroke);

  struct Case {
    const char* what;
    PlistValue region;
    std::optional<ZQRect> span;
  };
  // A tag that names a part comes before the explicit frame. The inset is taken off both sides:
  // the part {10, 5, 80, 40} with {2, 3} becomes {12, 8, 76, 34}. With {0, 15} the 20 high part
  // would end up at 20 - 30 = -10, so nothing is drawn.
  const Case cases[] = {
      {"tag", region({{K_ButtonLayoutSelectionTag, PlistValue::Integer(20)}}), ZQRect(5, 50, 90, 20)},
      {"tag with outset",
       region({{K_ButtonLayoutSelectionTag, PlistValue::Integer(10)},
               {K_ButtonLayoutSelectionFrameInset, PlistValue::String("{2, 3}")}}),
       ZQRect(12, 8, 76, 34)},
      {"frame when the tag names no part",
       region({{K_ButtonLayoutSelectionTag, PlistValue::Integer(99)},
               {K_ButtonLayoutSelectionFrame, PlistValue::String("{{1, 2}, {30, 40}}")}}),
       ZQRect(1, 2, 30, 40)},
      {"no part and no frame", region({{K_ButtonLayoutSelectionTag, PlistValue::Integer(99)}}), std::nullopt},
      {"zero height", region({{K_ButtonLayoutSelectionFrame, PlistValue::String("{{1, 2}, {30, 0}}")}}), std::nullopt},
      {"frame that does not parse", region({{K_ButtonLayoutSelectionFrame, PlistValue::String("{{1, 2}, {x}}")}}),
       std::nullopt},
      {"tag of the wrong type", region({{K_ButtonLayoutSelectionTag, PlistValue::String("20")}}), std::nullopt},
      {"outset that empties it",
       region({{K_ButtonLayoutSelectionTag, PlistValue::Integer(20)},
               {K_ButtonLayoutSelectionFrameInset, PlistValue::String("{0, 15}")}}),
       std::nullopt},
      {"negative frame", region({{K_ButtonLayoutSelectionFrame, PlistValue::String("{{1, 2}, {-30, 40}}")}}),
       std::nullopt},
      {"not a dictionary", PlistValue::String("region"), std::nullopt},
  };
  for (const auto& c : cases) {
    container.setSelectionHighlights(highlights({c.region}));
    auto steps = container.drawRect();
    // A region that gives no usable area is left out; it does not fall back to the plain
    // selection.
    ASSERT_EQ(steps.size(), c.span ? 1u : 0u) << c.what;
    if (c.span) {
      EXPECT_EQ(spanOf(steps[0].path), *c.span) << c.what;
    }
  }

  // Colours and radius, with defaults for what does not parse.
  container.setSelectionHighlights(highlights(
      {region({{K_ButtonLayoutSelectionTag, PlistValue::Integer(20)},
               {K_ButtonLayoutSelectionCornerRadius, PlistValue::Real(20)},
               {K_ButtonLayoutSelectionFillColor, PlistValue::String("#FF000080")},
               {K_ButtonLayoutSelectionStrokeColor, PlistValue::String("#12")}}),
       region({{K_ButtonLayoutSelectionTag, PlistValue::Integer(10)},
               {K_ButtonLayoutSelectionCornerRadius, PlistValue::String("big")},
               {K_ButtonLayoutSelectionStrokeColor, PlistValue::String("#00ff00")}})}));
  auto steps = container.drawRect();
  // One step for each region, in list order. Element 2 of a path is its first corner arc, after
  // the move and a line, so its radius is the one in use.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].path.elements[2].radius, 10);  // half of 20 high
  EXPECT_EQ(steps[0].fill, (ZQColor{1, 0, 0, 128 / 255.0}));
  EXPECT_EQ(steps[0].stroke, ZQNamedColor::selectedTextBackground);
  EXPECT_EQ(steps[1].path.elements[2].radius, 0);
  EXPECT_EQ(steps[1].fill, ZQNamedColor::selectedTextBackground);
  EXPECT_EQ(steps[1].stroke, (ZQColor{0, 1, 0, 1}));

  // A region list that is not an array draws the plain selection; a
  // description without one draws nothing.
  PlistValue bad = PlistValue::Dictionary();
  bad.set(K_ButtonLayoutSelectionRegions, PlistValue::String("regions"));
  container.setSelectionHighlights(bad);
  ASSERT_EQ(container.drawRect().size(), 1u);
  EXPECT_EQ(spanOf(container.drawRect()[0].path), ZQRect(2, 2, 96, 76));
  container.setSelectionHighlights(PlistValue::Dictionary());
  EXPECT_TRUE(container.drawRect().empty());
}

TEST(ContainerView, SelectionCarriesTheViewsHighlightDescription) {
  Fixture f(350, 2);
  f.view.setSelectionHighlights(highlights({region({{K_ButtonLayoutSelectionTag, PlistValue::Integer(20)}})}));
  f.view.setSelectedObject(f.items[0]);
  ASSERT_EQ(f.view.cellForItem(f.items[0])->drawRect().size(), 1u);
  f.view.setSelectedObject(f.items[1]);
  // Deselecting takes the description away as well as the flag, so the old cell draws nothing and
  // holds no highlights.
  EXPECT_TRUE(f.view.cellForItem(f.items[0])->drawRect().empty());
  EXPECT_FALSE(f.view.cellForItem(f.items[0])->selectionHighlights());
  EXPECT_EQ(spanOf(f.view.cellForItem(f.items[1])->drawRect()[0].path), ZQRect(5, 50, 90, 20));
}

}  // namespace
