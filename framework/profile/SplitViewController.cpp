/*
 * Collapses and expands the right-hand pane of a split view and remembers the state in the
 * preferences. Both directions go through toggleSplitter(), which sets the two frames, posts the
 * resize notification and saves the result; the other calls only decide whether a toggle is
 * needed. The controller is the view's delegate and does not own it, so the view must outlive it.
 */
#include "framework/profile/SplitViewController.h"

#include <cmath>

#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

std::optional<ZQDividerLine> CustomSplitViewDividerLine(const ZQRect& rect, bool windowIsMainAndKey) {
  // Each value is tested for being finite because a NaN width would slip past the "less than 1"
  // comparison.
  if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
      !std::isfinite(rect.height()) || rect.width() < 1)
    return std::nullopt;
  ZQDividerLine line;
  // The line is one unit wide at the divider's middle: x 300 and width 9 give 304.5, rounded down
  // to 304.
  line.rect = ZQRect(std::floor(rect.x() + rect.width() * 0.5f), std::ceil(rect.y()), 1,
                     ZQSanitizedLength(rect.height()));
  line.color = windowIsMainAndKey ? ZQNamedColor::darkGray : ZQNamedColor::gray;
  return line;
}

SplitViewController::SplitViewController(SplitViewInterface* view, std::string autoSaveName)
    : m_splitView(view), m_autoSaveName(std::move(autoSaveName)) {
  if (!m_splitView) return;
  m_splitView->setDelegate(this);
  // Expanding goes back to this width, so the controller should be made while the left pane still
  // has its normal size.
  m_leftRect = ZQSanitizedRect(m_splitView->subviewFrame(0));
  m_splitView->setPostsFrameChangedNotifications(true);
}

SplitViewController::SplitViewController(SplitViewController&& other) noexcept
    : m_leftRect(other.m_leftRect), m_splitView(other.m_splitView), m_autoSaveName(std::move(other.m_autoSaveName)) {
  // The source gives up the view, or its destructor would clear the delegate set on the next line.
  other.m_splitView = nullptr;
  if (m_splitView) m_splitView->setDelegate(this);
}

SplitViewController::~SplitViewController() {
  if (m_splitView) m_splitView->setDelegate(nullptr);
}

bool SplitViewController::leftViewMaximized() const {
  return m_splitView && m_splitView->subviewFrame(1).width() == 0;
}

void SplitViewController::toggleSplitter() {
  if (!m_splitView) return;
  const float t = ZQSanitizedLength(m_splitView->dividerThickness());
  const ZQRect s = ZQSanitizedRect(m_splitView->frame());
  const ZQRect left = m_splitView->subviewFrame(0);
  const float W = s.width(), H = s.height();
  // With a width of 800, a divider of 10 and a left pane of 300, 790 is more than 300, so it
  // collapses and the left pane takes all 800. The next toggle finds 790 below 800 and expands
  // again: left 300, right starting at 310 and 490 wide.
  const bool collapse = W - t > left.width();
  m_splitView->adjustSubviews();
  if (collapse) {
    m_splitView->setSubviewFrame(0, ZQRect(s.x(), s.y(), W, H));
    m_splitView->setSubviewFrame(1, ZQRect(s.x() + W, s.y(), 0, H));
  } else {
    const float w = m_leftRect.width();
    m_splitView->setSubviewFrame(0, ZQRect(s.x(), s.y(), w, H));
    m_splitView->setSubviewFrame(1, ZQRect(s.x() + w + t, s.y(), ZQSanitizedLength(W - w - t), H));
  }
  m_splitView->adjustSubviews();
  vxplat::NotificationCenter::defaultCenter().Post(kSplitViewDidResizeSubviewsNotification, m_splitView, std::nullopt,
                                                   this);
  if (!m_autoSaveName.empty())
    vxplat::SetAppValue(m_autoSaveName, vxplat::PlistValue::Boolean(collapse), vxplat::kFrameworkDomain);
}

void SplitViewController::expandSplitter() {
  if (leftViewMaximized()) toggleSplitter();
}

void SplitViewController::collapseSplitter() {
  if (m_splitView && !leftViewMaximized()) toggleSplitter();
}

// A missing or non-boolean value counts as expanded. If the view is already in the wanted state,
// nothing is toggled, posted or saved.
void SplitViewController::restoreSplitterState() {
  const std::optional<vxplat::PlistValue> collapsed = vxplat::CopyAppValue(m_autoSaveName, vxplat::kFrameworkDomain);
  if (collapsed && collapsed->isBoolean() && collapsed->boolean())
    collapseSplitter();
  else
    expandSplitter();
}
