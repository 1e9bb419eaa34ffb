// The controller of a split view whose right-hand pane collapses and expands
// with one button and whose state is kept in the framework's user defaults,
// and the divider rule of the split view it drives.
#pragma once

#include <optional>
#include <string>

#include "framework/support/ZQColor.h"
#include "framework/support/ZQGeometry.h"

class SplitViewController;

// What the controller needs of its split view: exactly two subviews, left
// (index 0) and right (index 1).
class SplitViewInterface {
 public:
  virtual ~SplitViewInterface() = default;
  virtual ZQRect frame() const = 0;
  virtual float dividerThickness() const = 0;
  virtual ZQRect subviewFrame(int index) const = 0;
  virtual void setSubviewFrame(int index, const ZQRect& frame) = 0;
  virtual void adjustSubviews() = 0;
  virtual void setDelegate(SplitViewController* delegate) = 0;
  virtual void setPostsFrameChangedNotifications(bool posts) = 0;
};

// Posted on the default notification centre after every toggle, with the
// split view (a SplitViewInterface*) as its object.
inline constexpr const char* kSplitViewDidResizeSubviewsNotification = "NSSplitViewDidResizeSubviewsNotification";

// The line a custom split view draws for its divider rectangle: 1 point
// wide at floor(x + width / 2) and ceil(y), with the rectangle's height;
// dark grey when the window is both main and key, grey otherwise. None when
// the rectangle is narrower than 1 (or not finite).
struct ZQDividerLine {
  ZQRect rect;
  ZQColor color;
};
std::optional<ZQDividerLine> CustomSplitViewDividerLine(const ZQRect& rect, bool windowIsMainAndKey);

// Collapses and expands the right-hand pane. The split view is not owned: it
// must outlive the controller, or be replaced with setSplitView first.
class SplitViewController {
 public:
  // Keeps the view and the name, becomes the view's delegate, records the
  // left subview's frame (its width is what expanding gives back) and turns
  // on the view's frame-change notifications.
  SplitViewController(SplitViewInterface* view, std::string autoSaveName);
  static SplitViewController initWithSplitView(SplitViewInterface* view, std::string autoSaveName) {
    return SplitViewController(view, std::move(autoSaveName));
  }
  ~SplitViewController();
  SplitViewController(const SplitViewController&) = delete;
  SplitViewController& operator=(const SplitViewController&) = delete;
  SplitViewController(SplitViewController&& other) noexcept;
  SplitViewController& operator=(SplitViewController&&) = delete;

  SplitViewInterface* splitView() const { return m_splitView; }
  void setSplitView(SplitViewInterface* view) { m_splitView = view; }
  const std::string& autoSaveNameForSplitViewState() const { return m_autoSaveName; }
  void setAutoSaveNameForSplitViewState(std::string name) { m_autoSaveName = std::move(name); }

  // True when the right subview is exactly 0 wide.
  bool leftViewMaximized() const;
  // Collapses the right pane when it is visible, expands it otherwise; then
  // posts kSplitViewDidResizeSubviewsNotification and, with an autosave name,
  // stores whether it collapsed as a boolean under that name in the
  // framework's user defaults.
  void toggleSplitter();
  void expandSplitter();
  void collapseSplitter();
  // Collapses the right pane when the framework's user defaults hold true
  // under the autosave name, expands it otherwise.
  void restoreSplitterState();

  const ZQRect& leftRect() const { return m_leftRect; }

 private:
  ZQRect m_leftRect;
  SplitViewInterface* m_splitView = nullptr;
  std::string m_autoSaveName;
};
