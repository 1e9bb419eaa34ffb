/*
 * Keeps a grid of cells in step with a list of items, tracks one selected item and turns its
 * highlight description into drawing steps. Adding an item instantiates the prototype through
 * _NIB_CONTENTS_, which owns the cell and its container; _cellMap and m_subviews hold plain
 * pointers to that container, so its _nibMap entry must outlive them. Changes to the list end in
 * doLayout, which places the cells and fits the frame height to the rows. A selection marks one
 * container and scrolls it into view; mouse clicks and some removals also send the action.
 */
#include "framework/support/ZQButtonLayoutView.h"

#include <algorithm>
#include <cmath>

using vxplat::PlistValue;

// A plain value in `object` makes get_if null and the answer false; an item matches by address
// alone.
bool ZQLayoutItem::isEqual(const ZQLayoutObject& object) const {
  const auto* item = std::get_if<ZQItemPtr>(&object);
  return item && item->get() == this;
}

// ---- _ContainerView ----

_ContainerView::_ContainerView(const ZQRect& frame) : _frame(ZQSanitizedRect(frame)) {}

namespace {

// A missing, non-string or unreadable colour gives none, and regionStep then uses the container's
// selected colours.
std::optional<ZQColor> colorOf(const PlistValue& region, const char* key) {
  const PlistValue* v = region.find(key);
  if (!v || !v->isString()) return std::nullopt;
  return NSColorFromString(v->string());
}

}  // namespace

std::optional<ZQDrawStep> _ContainerView::regionStep(const PlistValue& region) const {
  if (!region.isDictionary()) return std::nullopt;
  ZQRect rect;
  const PlistValue* tag = region.find(K_ButtonLayoutSelectionTag);
  // The tag wins over the frame text: the text is read only when no part has the tag or the part's
  // frame is 0 by 0.
  if (tag && tag->isNumber() && _contentView) {
    if (auto f = _contentView->frameOfSubviewWithTag(static_cast<int>(tag->integer()))) rect = *f;
  }
  if (rect.width() == 0 && rect.height() == 0) {
    const PlistValue* frame = region.find(K_ButtonLayoutSelectionFrame);
    if (!frame || !frame->isString()) return std::nullopt;
    auto parsed = NSRectFromString(frame->string());
    if (!parsed) return std::nullopt;
    rect = *parsed;
  }
  rect = ZQSanitizedRect(rect);
  if (rect.width() == 0 || rect.height() == 0) return std::nullopt;

  float radius = 0;
  if (const PlistValue* r = region.find(K_ButtonLayoutSelectionCornerRadius); r && r->isNumber())
    radius = static_cast<float>(r->real());
  if (!std::isfinite(radius) || radius < 0) radius = 0;
  ZQSize outset;
  if (const PlistValue* o = region.find(K_ButtonLayoutSelectionFrameInset); o && o->isString())
    outset = NSSizeFromString(o->string()).value_or(ZQSize{});
  // A positive size shrinks the region and a negative one grows it: 40 by 20 with {-2, -2} becomes
  // 44 by 24. The check below drops a region shrunk to nothing.
  rect = NSInsetRect(rect, outset.width, outset.height);
  if (!(rect.width() > 0) || !(rect.height() > 0)) return std::nullopt;

  ZQDrawStep step;
  step.fill = colorOf(region, K_ButtonLayoutSelectionFillColor).value_or(_selectFillColor);
  step.stroke = colorOf(region, K_ButtonLayoutSelectionStrokeColor).value_or(_selectStrokeColor);
  step.path = _bezierPathWithRoundedRect(rect, radius);
  return step;
}

std::vector<ZQDrawStep> _ContainerView::drawRect() const {
  std::vector<ZQDrawStep> steps;
  if (!_selected) return steps;
  const PlistValue* regions = _selectionHighlights ? _selectionHighlights->find(K_ButtonLayoutSelectionRegions) : nullptr;
  // A dictionary without a region list passes this test and draws nothing, whereas a missing
  // description gets the plain highlight.
  if (!_selectionHighlights || !_selectionHighlights->isDictionary() || (regions && !regions->isArray())) {
    const ZQRect inner = NSInsetRect(bounds(), 2, 2);
    if (inner.width() > 0 && inner.height() > 0)
      steps.push_back({_bezierPathWithRoundedRect(inner, 6), _selectFillColor, std::nullopt});
    return steps;
  }
  if (!regions) return steps;
  for (const PlistValue& region : regions->items())
    if (auto step = regionStep(region)) steps.push_back(std::move(*step));
  return steps;
}

// ---- _NIB_CONTENTS_ ----

std::unique_ptr<_NIB_CONTENTS_> _NIB_CONTENTS_::initWithNib(ZQCellPrototype& nib, const ZQItemPtr& owner) {
  std::unique_ptr<_NIB_CONTENTS_> contents(new _NIB_CONTENTS_());
  contents->_owner = owner;
  contents->_nibContents = nib.instantiateWithOwner(owner);
  // Returning here destroys a half-built object, which is why the destructor tests both pointers.
  if (!contents->_nibContents) return nullptr;
  const ZQSize size = ZQSanitizedSize(contents->_nibContents->frameSize());
  contents->_container = _ContainerView::initWithFrame(ZQRect(0, 0, size.width, size.height));
  contents->_container->setContentView(contents->_nibContents.get());
  return contents;
}

_NIB_CONTENTS_::~_NIB_CONTENTS_() {
  if (_nibContents) _nibContents->releaseContent();
  // The container lets go of the cell before the cell goes.
  if (_container) _container->setContentView(nullptr);
}

// ---- ZQButtonLayoutView ----

ZQButtonLayoutView::ZQButtonLayoutView(const ZQRect& frame, ZQButtonLayoutViewHost* host)
    : m_frame(ZQSanitizedRect(frame)), m_host(host) {
  _cellMap.reserve(8);
  _nibMap.reserve(8);
}

ZQButtonLayoutView::~ZQButtonLayoutView() = default;

void ZQButtonLayoutView::setNeedsDisplay() {
  if (m_host) m_host->setNeedsDisplay();
}

void ZQButtonLayoutView::sendAction() {
  if (_target && _action) _action(_target, *this);
}

void ZQButtonLayoutView::setCellPrototypeNib(ZQCellPrototypePtr nib) {
  _cellNib = std::move(nib);
  _rebuildCells();
}

void ZQButtonLayoutView::setSelectedCellPrototypeNib(ZQCellPrototypePtr nib) {
  _selectedCellNib = std::move(nib);
  _rebuildCells();
}

_ContainerView* ZQButtonLayoutView::cellForItem(const ZQItemPtr& item) const {
  // Matches by pointer, not by isEqual; a value must first be turned into its item by
  // _keyForSelection.
  for (const auto& [key, cell] : _cellMap)
    if (key == item) return cell;
  return nullptr;
}

_ContainerView* ZQButtonLayoutView::_viewForItem(const ZQItemPtr& item) {
  if (!item || !_cellNib) return nullptr;
  for (auto& [key, contents] : _nibMap)
    if (key == item) return &contents->container();
  auto contents = _NIB_CONTENTS_::initWithNib(*_cellNib, item);
  if (!contents) return nullptr;
  _ContainerView* cell = &contents->container();
  // Growing the vector moves only the unique_ptr, so container pointers handed out earlier stay
  // valid.
  _nibMap.emplace_back(item, std::move(contents));
  return cell;
}

void ZQButtonLayoutView::_rebuildCells() {
  if (!_cellNib || _cellMap.empty()) return;
  for (auto& [item, cell] : _cellMap) {
    _ContainerView* made = _viewForItem(item);
    if (!made) continue;
    if (std::find(m_subviews.begin(), m_subviews.end(), made) == m_subviews.end()) {
      m_subviews.push_back(made);
      if (m_host) m_host->addCellView(*made);
    }
    cell = made;
  }
  doLayout();
}

bool ZQButtonLayoutView::addItem(const ZQItemPtr& item) {
  if (!_cellNib || !item) return false;
  if (cellForItem(item)) return true;  // one cell per item
  _ContainerView* cell = _viewForItem(item);
  if (!cell) return false;
  // Both lists get the cell together: _cellMap finds it by item, m_subviews gives its place in the
  // grid.
  _cellMap.emplace_back(item, cell);
  m_subviews.push_back(cell);
  if (m_host) m_host->addCellView(*cell);
  doLayout();
  return true;
}

void ZQButtonLayoutView::_adjustSize(ZQSize size) {
  if (!m_host) return;
  const auto visible = m_host->documentVisibleRect();
  if (!visible) return;
  const ZQSize s = ZQSanitizedSize(size);
  const ZQRect v = ZQSanitizedRect(*visible);
  // The width always follows the visible area, while the height never falls below it: a visible
  // 200 by 100 and a wanted 50 by 300 give 200 by 300. Without a host or a scroll view the frame
  // stays as it was.
  m_frame.size = ZQSize{v.width(), std::max(v.height(), s.height)};
  m_host->frameSizeChanged(m_frame.size);
}

void ZQButtonLayoutView::doLayout() {
  if (!_cellNib) return;
  // This first call takes over the visible width, which decides the number of columns; the call at
  // the end sets the height once the rows are known.
  _adjustSize(m_frame.size);
  if (m_subviews.empty()) return;
  const float W = ZQSanitizedLength(m_frame.width());
  const ZQSize cellSize = ZQSanitizedSize(m_subviews.front()->frame().size);
  const float cw = cellSize.width, ch = cellSize.height;
  const std::size_t N = m_subviews.size();
  // A cell 0 wide would divide by zero: it gets one column.
  long long C = 1;
  // Width 100 and cells 30 wide give 3 columns; 7 cells then need (7 + 3 - 1) / 3 = 3 rows, and
  // the left margin is (100 - 90) / 2 = 5. A view narrower than a cell still gets one column, with
  // a negative margin that centres it. The cap of 1.0e9 keeps the quotient within what the integer
  // cast can hold.
  if (cw > 0) C = std::clamp<long long>(static_cast<long long>(std::min(W / cw, 1.0e9f)), 1, 1000000000LL);
  const long long R = (static_cast<long long>(N) + C - 1) / C;
  const float L = (W - static_cast<float>(C) * cw) / 2;
  ZQPoint at{L, 0};
  long long column = 0;
  for (_ContainerView* cell : m_subviews) {
    cell->setFrameOrigin(at);
    if (column < C - 1) {
      at.x += cw;
      ++column;
    } else {
      at = ZQPoint{L, at.y + ch};
      column = 0;
    }
  }
  if (m_host) m_host->cellFramesChanged();
  _adjustSize(ZQSize{W, static_cast<float>(R) * ch});
}

void ZQButtonLayoutView::setFrame(const ZQRect& frame) {
  m_frame = ZQSanitizedRect(frame);
  if (m_host) m_host->frameSizeChanged(m_frame.size);
  // The layout must come first, because scrolling uses the selected cell's new frame.
  doLayout();
  _scrollToSelection();
}

void ZQButtonLayoutView::_deselectAll() {
  for (auto& [item, cell] : _cellMap) {
    cell->setSelected(false);
    cell->setSelectionHighlights(std::nullopt);
  }
  setNeedsDisplay();
}

void ZQButtonLayoutView::selectNothing() {
  _selectedObject = nullptr;
  _deselectAll();
}

ZQItemPtr ZQButtonLayoutView::_keyForSelection(const ZQLayoutObject& object) const {
  // The first match in order of adding wins when several items equal the object.
  for (const auto& [item, cell] : _cellMap)
    if (item->isEqual(object)) return item;
  return nullptr;
}

void ZQButtonLayoutView::_setSelectedObject(const ZQLayoutObject& object) {
  if (const auto* p = std::get_if<ZQItemPtr>(&object); p && !*p) return;
  ZQItemPtr key = _keyForSelection(object);
  // An unknown object returns before anything is cleared, so the current selection survives.
  if (!key) return;
  _selectedObject = key;
  // Clearing every cell first keeps at most one selected. The highlight description is copied into
  // the cell below, so one set later shows only from the next selection on.
  _deselectAll();
  if (_ContainerView* cell = cellForItem(key)) {
    cell->setSelected(true);
    cell->setSelectionHighlights(_selectionHighlights);
  }
  _scrollToSelection();
}

void ZQButtonLayoutView::_scrollToSelection() {
  if (!_selectedObject) return;
  _ContainerView* cell = cellForItem(_selectedObject);
  if (!cell) return;
  if (m_host) m_host->scrollRectToVisible(cell->frame());
  setNeedsDisplay();
}

std::optional<std::size_t> ZQButtonLayoutView::_containerIndexOfObject(const ZQItemPtr& item) const {
  _ContainerView* cell = cellForItem(item);
  if (!cell) return std::nullopt;
  auto it = std::find(m_subviews.begin(), m_subviews.end(), cell);
  if (it == m_subviews.end()) return std::nullopt;
  return static_cast<std::size_t>(it - m_subviews.begin());
}

ZQItemPtr ZQButtonLayoutView::_objectForContainerIndex(std::size_t index) const {
  if (index >= m_subviews.size()) return nullptr;
  for (const auto& [item, cell] : _cellMap)
    if (cell == m_subviews[index]) return item;
  return nullptr;
}

void ZQButtonLayoutView::mouseUp(ZQPoint point) {
  if (!_cellNib || _cellMap.empty()) return;
  // The list may change under the action; walk a copy of the items.
  std::vector<std::pair<ZQItemPtr, _ContainerView*>> items = _cellMap;
  for (const auto& [item, cell] : items) {
    // The action may have removed items since the copy was made; cellForItem is asked first so
    // that the frame of a destroyed container is not read.
    if (!cellForItem(item) || !NSMouseInRect(point, cell->frame(), isFlipped())) continue;
    _setSelectedObject(item);
    sendAction();
  }
}

void ZQButtonLayoutView::removeOjbect(const ZQLayoutObject& object) {
  if (const auto* p = std::get_if<ZQItemPtr>(&object); p && !*p) return;
  ZQItemPtr key = _keyForSelection(object);
  if (!key) return;
  std::optional<std::size_t> position;
  // The place is noted before the cell leaves m_subviews. It stays empty when another item is
  // selected, and then the selection is kept and no action is sent. With nothing selected, a
  // removal also picks a successor.
  if (!_selectedObject || key == _selectedObject) position = _containerIndexOfObject(key);
  if (key == _selectedObject) _selectedObject = nullptr;

  _ContainerView* cell = cellForItem(key);
  if (cell) {
    m_subviews.erase(std::remove(m_subviews.begin(), m_subviews.end(), cell), m_subviews.end());
    // The host must let go of the container before the _nibMap entry is erased below, since that
    // destroys it. `key` keeps the item itself alive until the end of the method.
    if (m_host) m_host->removeCellView(*cell);
  }
  std::erase_if(_cellMap, [&](const auto& e) { return e.first == key; });
  std::erase_if(_nibMap, [&](const auto& e) { return e.first == key; });

  if (position) {
    if (!_cellMap.empty()) {
      // The cell that moves into the gap is selected, or the new last one: from three cells,
      // removing index 1 selects index 1 of the remaining two, and removing index 2 gives min(2,
      // 1) = 1.
      const std::size_t p = std::min(*position, m_subviews.size() - 1);
      if (ZQItemPtr next = _objectForContainerIndex(p)) {
        _setSelectedObject(next);
        sendAction();
      }
    } else {
      _selectedObject = nullptr;
    }
  }
  doLayout();
  setNeedsDisplay();
}

void ZQButtonLayoutView::removeAll() {
  // The host is told while the containers still exist; clearing _nibMap destroys them. Unlike a
  // single removal, this sends no action.
  for (_ContainerView* cell : m_subviews)
    if (m_host) m_host->removeCellView(*cell);
  m_subviews.clear();
  _cellMap.clear();
  _nibMap.clear();
  _selectedObject = nullptr;
  doLayout();
  setNeedsDisplay();
}
