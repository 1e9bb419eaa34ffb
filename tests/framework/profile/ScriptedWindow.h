// Headless windows for the chooser tests: nib factories whose windows hold a
// real list and a split view of fixed size, record what the controller does
// to them, and whose modal run plays a script of user actions.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/profile/ChooserWindow.h"

namespace choosertest {

// A host window a sheet hangs on.
class HostWindow : public ZQWindow {
 public:
  ZQRect frame() const override { return ZQRect(0, 0, 800, 600); }
};

// A cell of 94 × 110 with parts tagged 10 and 20.
class FakeCell : public ZQCell {
 public:
  ZQSize frameSize() const override { return {94, 110}; }
  std::optional<ZQRect> frameOfSubviewWithTag(int tag) const override {
    if (tag == 10) return ZQRect(3, 3, 88, 88);
    if (tag == 20) return ZQRect(4, 92, 86, 16);
    return std::nullopt;
  }
};

class FakePrototype : public ZQCellPrototype {
 public:
  std::unique_ptr<ZQCell> instantiateWithOwner(const ZQItemPtr&) override { return std::make_unique<FakeCell>(); }
};

// Two panes side by side; the right one is 0 wide when collapsed.
class FakeSplit : public SplitViewInterface {
 public:
  FakeSplit() : m_frames{ZQRect(0, 0, 200, 400), ZQRect(200, 0, 400, 400)} {}
  ZQRect frame() const override { return ZQRect(0, 0, 600, 400); }
  float dividerThickness() const override { return 0; }
  ZQRect subviewFrame(int index) const override { return m_frames[index]; }
  void setSubviewFrame(int index, const ZQRect& frame) override { m_frames[index] = frame; }
  void adjustSubviews() override {}
  void setDelegate(SplitViewController*) override {}
  void setPostsFrameChangedNotifications(bool) override {}

 private:
  ZQRect m_frames[2];
};

class ScriptedWindow : public ZQChooserWindow {
 public:
  explicit ScriptedWindow(ZQNibOwner& owner) : owner(owner), list(ZQRect(0, 0, 200, 400)) {}

  ZQButtonLayoutView* selector() override { return &list; }
  SplitViewInterface* splitView() override { return &split; }
  bool hasMenu(ZQChooserMenu) const override { return true; }
  bool setFileTypeView(const ZQViewPtr& view) override {
    fileTypeView = view;
    return true;
  }
  void setButtonImage(ZQChooserButton button, const std::optional<QImage>& image) override { images[button] = image; }
  void setButtonToolTip(ZQChooserButton button, const std::string& tip) override { tips[button] = tip; }
  // Records which of `menuItems` the controller enables.
  void popUpMenu(ZQChooserMenu, ZQChooserButton, ZQPoint point,
                 const std::function<bool(const ZQMenuItem&)>& validate) override {
    popupPoint = point;
    enabled.clear();
    for (const ZQMenuItem& item : menuItems) enabled.push_back(validate(item));
  }
  ZQRect frame() const override { return ZQRect(0, 0, 600, 400); }
  void beginSheet(ZQWindow* parent) override {
    sheetParent = parent;
    visible = true;
  }
  void beginModalSession() override {
    session = true;
    visible = true;
  }
  void runModal() override {
    ++runs;
    running = true;
    if (script) script(*this);
    running = false;
  }
  void stopModal() override { stopped = running; }
  void endSheet(int code) override { sheetCode = code; }
  void endModalSession() override { session = false; }
  void orderOut() override { visible = false; }
  void close() override {
    visible = false;
    closed = true;
  }

  // Sends an action as a control of the window would.
  void send(const std::string& action) { owner.performAction(action); }

  ZQNibOwner& owner;
  ZQButtonLayoutView list;
  FakeSplit split;
  std::function<void(ScriptedWindow&)> script;
  std::vector<ZQMenuItem> menuItems;
  std::vector<bool> enabled;
  std::optional<ZQPoint> popupPoint;
  std::map<ZQChooserButton, std::optional<QImage>> images;
  std::map<ZQChooserButton, std::string> tips;
  ZQViewPtr fileTypeView;
  ZQWindow* sheetParent = nullptr;
  std::optional<int> sheetCode;
  bool session = false, visible = false, closed = false, stopped = false, running = false;
  int runs = 0;
};

// What the controller owns: forwards to a scripted window the test keeps, so
// the window's record outlives a class-level run's chooser.
class WindowProxy : public ZQChooserWindow {
 public:
  explicit WindowProxy(ScriptedWindow& w) : w(w) {}
  ZQButtonLayoutView* selector() override { return w.selector(); }
  SplitViewInterface* splitView() override { return w.splitView(); }
  bool hasMenu(ZQChooserMenu m) const override { return w.hasMenu(m); }
  bool setFileTypeView(const ZQViewPtr& view) override { return w.setFileTypeView(view); }
  void setButtonImage(ZQChooserButton b, const std::optional<QImage>& i) override { w.setButtonImage(b, i); }
  void setButtonToolTip(ZQChooserButton b, const std::string& t) override { w.setButtonToolTip(b, t); }
  void popUpMenu(ZQChooserMenu m, ZQChooserButton s, ZQPoint p,
                 const std::function<bool(const ZQMenuItem&)>& v) override { w.popUpMenu(m, s, p, v); }
  ZQRect frame() const override { return w.frame(); }
  void beginSheet(ZQWindow* parent) override { w.beginSheet(parent); }
  void beginModalSession() override { w.beginModalSession(); }
  void runModal() override { w.runModal(); }
  void stopModal() override { w.stopModal(); }
  void endSheet(int code) override { w.endSheet(code); }
  void endModalSession() override { w.endModalSession(); }
  void orderOut() override { w.orderOut(); }
  void close() override { w.close(); }
  // The chooser is going: its list's items and actions go with it.
  ~WindowProxy() override {
    w.list.setTarget(nullptr);
    w.list.setAction(nullptr);
    w.list.removeAll();
  }

 private:
  ScriptedWindow& w;
};

// Installs factories for the test's lifetime: windows play `script`; the
// last window made stays reachable; `windows`, `views` and `cells` count the
// builds; `viewLoads` false makes the view nib fail, `viewSet` false leaves
// its view unset.
struct ScriptedNibs {
  std::function<void(ScriptedWindow&)> script;
  std::vector<ZQMenuItem> menuItems;
  ScriptedWindow* last = nullptr;
  std::vector<std::unique_ptr<ScriptedWindow>> kept;
  bool windowLoads = true, viewLoads = true, viewSet = true;
  int windows = 0, views = 0, cells = 0;
  std::vector<std::string> nibs;

  ScriptedNibs() {
    ZQNibFactories f;
    f.window = [this](const std::string& nib, ZQNibOwner& owner) -> std::unique_ptr<ZQChooserWindow> {
      nibs.push_back(nib);
      if (!windowLoads) return nullptr;
      ++windows;
      kept.push_back(std::make_unique<ScriptedWindow>(owner));
      ScriptedWindow& w = *kept.back();
      w.script = script;
      w.menuItems = menuItems;
      last = &w;
      return std::make_unique<WindowProxy>(w);
    };
    f.view = [this](const std::string& nib, ZQNibOwner&) -> std::optional<ZQViewPtr> {
      nibs.push_back(nib);
      if (!viewLoads) return std::nullopt;
      ++views;
      return viewSet ? std::make_shared<ZQView>() : nullptr;
    };
    f.cell = [this](const std::string& nib) -> ZQCellPrototypePtr {
      nibs.push_back(nib);
      ++cells;
      return std::make_shared<FakePrototype>();
    };
    ZQSetNibFactories(std::move(f));
  }
  ~ScriptedNibs() { ZQSetNibFactories({}); }
};

}  // namespace choosertest
