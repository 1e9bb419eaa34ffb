// The selectable grid of the chooser sheets: one cell per item, all of the
// size of the first, filled from a cell prototype whose owner is the item;
// the user selects one cell with the mouse, the selected cell draws its
// highlight as rounded regions read from a highlight description, the
// selection is kept scrolled into view and the target hears of every
// selection the user or a removal makes.
//
// The behaviour lives here without any toolkit; a view draws it through
// ZQButtonLayoutViewHost (cells added and moved, redisplay, scrolling).
// Coordinates are flipped: y grows downward.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "framework/support/TargetAction.h"
#include "framework/support/ZQBezierPath.h"
#include "framework/support/ZQColor.h"
#include "framework/support/ZQGeometry.h"
#include "platform/PropertyList.h"

// Keys of a highlight description and of its regions.
inline constexpr const char* K_ButtonLayoutSelectionRegions = "SelectionRegions";
inline constexpr const char* K_ButtonLayoutSelectionTag = "SelectionTag";
inline constexpr const char* K_ButtonLayoutSelectionFrame = "SelectionFrame";
inline constexpr const char* K_ButtonLayoutSelectionFrameInset = "SelectionFrameOutset";
inline constexpr const char* K_ButtonLayoutSelectionCornerRadius = "SelectionCornerRadius";
inline constexpr const char* K_ButtonLayoutSelectionFillColor = "SelectionFillColor";
inline constexpr const char* K_ButtonLayoutSelectionStrokeColor = "SelectionStrokeColor";
inline constexpr const char* K_ButtonLayoutSelectionTextColor = "SelectionTextColor";

class ZQLayoutItem;
using ZQItemPtr = std::shared_ptr<ZQLayoutItem>;
// What a selection or removal names: an item, or a value an item stands for
// (a destination dictionary, a profile key).
using ZQLayoutObject = std::variant<ZQItemPtr, vxplat::PlistValue>;

// An item of the list. By default it equals only itself; an item that stands
// for a value answers equal for that value too.
class ZQLayoutItem {
 public:
  virtual ~ZQLayoutItem() = default;
  virtual bool isEqual(const ZQLayoutObject& object) const;
};

// One cell a prototype made for an item: its size and the frames of its
// parts by tag, in the cell's own coordinates.
class ZQCell {
 public:
  virtual ~ZQCell() = default;
  virtual ZQSize frameSize() const = 0;
  virtual std::optional<ZQRect> frameOfSubviewWithTag(int tag) const = 0;
  // Called before the cell is dropped: unbinds whatever it shows.
  virtual void releaseContent() {}
};

// Makes cells. None means the prototype could not be instantiated or held no
// view at its top.
class ZQCellPrototype {
 public:
  virtual ~ZQCellPrototype() = default;
  virtual std::unique_ptr<ZQCell> instantiateWithOwner(const ZQItemPtr& owner) = 0;
};
using ZQCellPrototypePtr = std::shared_ptr<ZQCellPrototype>;

// One step of a cell's drawing: fill the path, then stroke it.
struct ZQDrawStep {
  ZQBezierPath path;
  ZQColor fill;
  std::optional<ZQColor> stroke;
};

// The view that holds one cell at its origin and draws its highlight.
class _ContainerView {
 public:
  explicit _ContainerView(const ZQRect& frame);
  static std::unique_ptr<_ContainerView> initWithFrame(const ZQRect& frame) {
    return std::make_unique<_ContainerView>(frame);
  }

  // The cell becomes the only content (not owned).
  void setContentView(ZQCell* content) { _contentView = content; }
  ZQCell* contentView() const { return _contentView; }
  void setSelected(bool selected) { _selected = selected; }
  bool selected() const { return _selected; }
  void setSelectionHighlights(std::optional<vxplat::PlistValue> highlights) {
    _selectionHighlights = std::move(highlights);
  }
  const std::optional<vxplat::PlistValue>& selectionHighlights() const { return _selectionHighlights; }

  const ZQRect& frame() const { return _frame; }
  void setFrameOrigin(ZQPoint origin) { _frame.origin = origin; }
  ZQRect bounds() const { return ZQRect(0, 0, _frame.width(), _frame.height()); }

  // What the cell draws, in its own coordinates: nothing unselected; the
  // bounds inset by 2 with radius 6 in the selected fill colour without a
  // highlight description (or with a region list that is not an array);
  // otherwise one step per region that yields a rectangle.
  std::vector<ZQDrawStep> drawRect() const;
  static ZQBezierPath _bezierPathWithRoundedRect(const ZQRect& rect, float radius) {
    return bezierPathWithRoundedRect(rect, radius);
  }

 private:
  std::optional<ZQDrawStep> regionStep(const vxplat::PlistValue& region) const;

  // The plain fill and stroke colours are kept as the cell has them; only
  // the selected ones are drawn.
  ZQColor _fillColor = ZQNamedColor::white;
  ZQColor _selectFillColor = ZQNamedColor::selectedTextBackground;
  ZQColor _strokeColor = ZQNamedColor::white;
  ZQColor _selectStrokeColor = ZQNamedColor::selectedTextBackground;
  bool _selected = false;
  std::optional<vxplat::PlistValue> _selectionHighlights;
  ZQCell* _contentView = nullptr;
  ZQRect _frame;
};

// What one instantiation of the prototype produced for an item: the owner,
// the cell and the container made for it.
class _NIB_CONTENTS_ {
 public:
  // None when the prototype makes no cell.
  static std::unique_ptr<_NIB_CONTENTS_> initWithNib(ZQCellPrototype& nib, const ZQItemPtr& owner);
  ~_NIB_CONTENTS_();
  _NIB_CONTENTS_(const _NIB_CONTENTS_&) = delete;
  _NIB_CONTENTS_& operator=(const _NIB_CONTENTS_&) = delete;

  _ContainerView& container() { return *_container; }

 private:
  _NIB_CONTENTS_() = default;
  ZQItemPtr _owner;
  std::unique_ptr<ZQCell> _nibContents;
  std::unique_ptr<_ContainerView> _container;
};

// What the list needs of the view that shows it.
class ZQButtonLayoutViewHost {
 public:
  virtual ~ZQButtonLayoutViewHost() = default;
  // A cell becomes the last subview, or leaves the view.
  virtual void addCellView(_ContainerView& cell) = 0;
  virtual void removeCellView(_ContainerView& cell) = 0;
  // After a layout: the cells' frames and the view's own size.
  virtual void cellFramesChanged() = 0;
  virtual void frameSizeChanged(ZQSize size) = 0;
  virtual void setNeedsDisplay() = 0;
  // The visible part of the enclosing scroll view's document, or none when
  // the view is not in a scroll view.
  virtual std::optional<ZQRect> documentVisibleRect() const = 0;
  virtual void scrollRectToVisible(const ZQRect& rect) = 0;
};

class ZQButtonLayoutView {
 public:
  using Action = std::function<void(const ZQTarget& target, ZQButtonLayoutView& sender)>;

  explicit ZQButtonLayoutView(const ZQRect& frame, ZQButtonLayoutViewHost* host = nullptr);
  ~ZQButtonLayoutView();
  ZQButtonLayoutView(const ZQButtonLayoutView&) = delete;
  ZQButtonLayoutView& operator=(const ZQButtonLayoutView&) = delete;

  void setHost(ZQButtonLayoutViewHost* host) { m_host = host; }

  void setCellPrototypeNib(ZQCellPrototypePtr nib);
  void setSelectedCellPrototypeNib(ZQCellPrototypePtr nib);
  void setSelectionHighlights(std::optional<vxplat::PlistValue> highlights) {
    _selectionHighlights = std::move(highlights);
  }
  void setTarget(ZQTarget target) { _target = std::move(target); }
  const ZQTarget& target() const { return _target; }
  void setAction(Action action) { _action = std::move(action); }
  const Action& action() const { return _action; }

  // False without a prototype or when it makes no cell for the item.
  bool addItem(const ZQItemPtr& item);
  // Removes the cell of the item equal to `object` (the spelling is the
  // list's own).
  void removeOjbect(const ZQLayoutObject& object);
  void removeAll();

  ZQItemPtr selectedObject() const { return _selectedObject; }
  // Selects the cell of the first item equal to `object`; the action is not
  // sent. An object no item equals changes nothing.
  void setSelectedObject(const ZQLayoutObject& object) { _setSelectedObject(object); }
  // No cell is selected afterwards; the action is not sent.
  void selectNothing();

  void doLayout();
  void setFrame(const ZQRect& frame);
  const ZQRect& frame() const { return m_frame; }
  bool isFlipped() const { return true; }
  void mouseDown(ZQPoint) {}
  // Selects the cell under the point (view coordinates) and sends the action.
  void mouseUp(ZQPoint point);

  // The cells in the order they were added (the view's subviews).
  const std::vector<_ContainerView*>& subviews() const { return m_subviews; }
  // The cell of an item, or null.
  _ContainerView* cellForItem(const ZQItemPtr& item) const;
  std::size_t count() const { return _cellMap.size(); }

  // Internal steps, open for the view and for tests.
  _ContainerView* _viewForItem(const ZQItemPtr& item);
  void _rebuildCells();
  void _adjustSize(ZQSize size);
  void _deselectAll();
  ZQItemPtr _keyForSelection(const ZQLayoutObject& object) const;
  void _setSelectedObject(const ZQLayoutObject& object);
  void _scrollToSelection();
  std::optional<std::size_t> _containerIndexOfObject(const ZQItemPtr& item) const;
  ZQItemPtr _objectForContainerIndex(std::size_t index) const;

 private:
  void sendAction();
  void setNeedsDisplay();

  ZQCellPrototypePtr _cellNib;
  ZQCellPrototypePtr _selectedCellNib;
  // In the order of adding.
  std::vector<std::pair<ZQItemPtr, _ContainerView*>> _cellMap;
  std::vector<std::pair<ZQItemPtr, std::unique_ptr<_NIB_CONTENTS_>>> _nibMap;
  ZQItemPtr _selectedObject;
  std::optional<vxplat::PlistValue> _selectionHighlights;
  Action _action;
  ZQTarget _target;

  ZQRect m_frame;
  std::vector<_ContainerView*> m_subviews;
  ZQButtonLayoutViewHost* m_host = nullptr;
};
