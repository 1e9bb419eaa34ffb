// What the chooser sheets (the profile chooser, the destination chooser and
// the file-type accessory) need of their windows, views and panels, without
// any toolkit: a controller asks the installed nib factories for a window
// or view by nib name and drives it through these interfaces. The Qt views
// install factories that build Qt widgets; headless tests install their own,
// whose modal run plays a script of user actions.
//
// A sheet is a window-modal run over a host window, a modal session an
// application-modal one; "order out" hides a window, "close" closes it.
#pragma once

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/profile/SplitViewController.h"
#include "framework/support/ZQButtonLayoutView.h"
#include "framework/support/ZQGeometry.h"
#include "framework/support/ZQProgressTracker.h"
#include "platform/KeyValueObserving.h"

// The buttons of a chooser's list pane and its two pop-up menus.
enum class ZQChooserButton { Add, Info, Action };
enum class ZQChooserMenu { Create, Action };

// One item of a pop-up menu: its title, its tag and the owner's action it
// sends.
struct ZQMenuItem {
  std::string title;
  int tag = 0;
  std::string action;
};

// A view a nib made (the file-type controls); the toolkit's view behind it.
class ZQView {
 public:
  virtual ~ZQView() = default;
};
using ZQViewPtr = std::shared_ptr<ZQView>;

// The settings pane a chooser lays out for a person: groups of rows, each
// row one control bound to a named property of the owner, with its label,
// the localized names of its values and the rule that shows or enables it.
// The owner describes the pane; the view builds it and asks the rules again
// whenever a key of `refreshOn` is announced. Tests ask them without a view.
enum class ZQSettingControl {
  Text,      // a line of text
  LongText,  // several lines of text
  Check,     // a check box titled with the label
  PopUp,     // one of `options` (coded values) or of the list `choicesKey`
  ComboBox,  // text that may also be picked from the list `choicesKey`
  Number,    // a whole number in minimum ... maximum
  Decimal,   // a number with two decimals in minimum ... maximum
  Path,      // a path shown read-only, with the button of `action`
  Picture,   // the picture file the key names
  Info,      // a text shown read-only
};

// A coded value of a pop-up menu and its localized name.
struct ZQSettingOption {
  std::string title;
  vxplat::PlistValue value;
};

struct ZQSettingRow {
  std::string key;
  std::string label;
  ZQSettingControl control = ZQSettingControl::Text;
  std::string choicesKey;
  std::vector<ZQSettingOption> options;
  // A button beside the control: its title and the owner's action it sends.
  std::string buttonTitle;
  std::string action;
  // Text after the control ("%").
  std::string unit;
  double minimum = 0, maximum = 0;
  // None: always shown, enabled when the key is writable.
  std::function<bool()> shown;
  std::function<bool()> enabled;
  // None: the value is written to the key.
  std::function<void(const vxplat::PlistValue&)> write;
};

struct ZQSettingGroup {
  std::string title;
  std::vector<ZQSettingRow> rows;
  std::function<bool()> shown;
  // The group holds the file-type view (the destination's Format group).
  bool holdsFileTypeView = false;
};

struct ZQSettingsPane {
  // Rows above the list and the pane (the scanner of the profile chooser).
  std::vector<ZQSettingRow> header;
  std::vector<ZQSettingGroup> groups;
  // None: always enabled. False: nothing is there to edit, the whole pane
  // is disabled.
  std::function<bool()> enabled;
  // Keys whose notice re-reads every control and asks every rule again.
  std::vector<std::string> refreshOn;
};

// Whether a row (or group) is shown and enabled now.
bool ZQSettingShown(const ZQSettingRow& row);
bool ZQSettingShown(const ZQSettingGroup& group);
bool ZQSettingEnabled(const ZQSettingRow& row, vxplat::KeyValueObservable& target);
// The keys of the rows shown now, groups in order (the header's first).
std::vector<std::string> ZQShownSettingKeys(const ZQSettingsPane& pane);
// The row of `key`; null when the pane has none.
const ZQSettingRow* ZQFindSettingRow(const ZQSettingsPane& pane, const std::string& key);
// Writes `value` the row's way (its writer, else the key).
void ZQWriteSetting(const ZQSettingRow& row, vxplat::KeyValueObservable& target, const vxplat::PlistValue& value);

// The owner of a nib: the object its controls bind to, send their actions
// to and ask about their menu items.
class ZQNibOwner {
 public:
  virtual ~ZQNibOwner() { *m_alive = false; }
  // False once the owner is gone: a view may outlive its owner (a save
  // panel holding the accessory), and its bindings must then let go quietly.
  std::shared_ptr<const bool> aliveToken() const { return m_alive; }
  virtual vxplat::KeyValueObservable& bindingTarget() = 0;
  // An action by its name ("chooseSheetProfile", "newPictureProfile", ...);
  // an unknown name does nothing.
  virtual void performAction(const std::string& action) = 0;
  virtual bool validateMenuItem(const ZQMenuItem& item) { return (void)item, true; }
  // The settings pane of the owner's window; none without one.
  virtual std::optional<ZQSettingsPane> settingsPane() { return std::nullopt; }

 private:
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class ZQChooserWindow : public ZQWindow {
 public:
  // Outlets; null when the window has none.
  virtual ZQButtonLayoutView* selector() = 0;
  virtual SplitViewInterface* splitView() = 0;
  virtual bool hasMenu(ZQChooserMenu menu) const = 0;
  // The placeholder that receives the file-type view: takes out what it
  // holds and shows `view` instead. False when the window has none.
  virtual bool setFileTypeView(const ZQViewPtr& view) { return (void)view, false; }

  // Images and tool tips of the list pane's buttons; none leaves them unset.
  virtual void setButtonImage(ZQChooserButton button, const std::optional<QImage>& image) = 0;
  virtual void setButtonToolTip(ZQChooserButton button, const std::string& tip) = 0;
  // Pops `menu` up at `point` of `sender`'s coordinates; each item is
  // enabled by `validate`.
  virtual void popUpMenu(ZQChooserMenu menu, ZQChooserButton sender, ZQPoint point,
                         const std::function<bool(const ZQMenuItem&)>& validate) = 0;

  // Shows the window as a sheet over `parent`, or in a modal session.
  virtual void beginSheet(ZQWindow* parent) = 0;
  virtual void beginModalSession() = 0;
  // Runs until stopModal (or until the window can run no longer).
  virtual void runModal() = 0;
  virtual void stopModal() = 0;
  virtual void endSheet(int returnCode) = 0;
  virtual void endModalSession() = 0;
  virtual void orderOut() = 0;
  virtual void close() = 0;
};

// A save panel, as the accessory needs it.
class ZQSavePanel {
 public:
  virtual ~ZQSavePanel() = default;
  virtual void setAccessoryView(const ZQViewPtr& view) = 0;
};

// An open panel run as a sheet over a chooser window; the completion gets
// the return code (1 OK, 0 Cancel) and the chosen paths.
struct ZQOpenPanelOptions {
  bool canChooseDirectories = false;
  bool canCreateDirectories = false;
  bool canChooseFiles = true;
  std::string directory;              // empty: no particular folder
  std::vector<std::string> fileTypes;  // empty: any
  std::function<bool(const std::string& path)> shouldShowFilename;
};
class ZQOpenPanel {
 public:
  using Completion = std::function<void(int returnCode, const std::vector<std::string>& paths)>;
  virtual ~ZQOpenPanel() = default;
  virtual void beginSheet(const ZQOpenPanelOptions& options, ZQChooserWindow* window, Completion done) = 0;
};

// The installed makers of windows, views, cell prototypes and open panels.
// A maker that is unset or answers none is a nib that does not load; a view
// nib that loads but leaves its view unset answers a null view.
struct ZQNibFactories {
  std::function<std::unique_ptr<ZQChooserWindow>(const std::string& nib, ZQNibOwner& owner)> window;
  std::function<std::optional<ZQViewPtr>(const std::string& nib, ZQNibOwner& owner)> view;
  std::function<ZQCellPrototypePtr(const std::string& nib)> cell;
  std::function<std::unique_ptr<ZQOpenPanel>()> openPanel;
};
void ZQSetNibFactories(ZQNibFactories factories);
const ZQNibFactories& ZQInstalledNibFactories();
std::unique_ptr<ZQChooserWindow> ZQLoadWindowNib(const std::string& nib, ZQNibOwner& owner);
std::optional<ZQViewPtr> ZQLoadViewNib(const std::string& nib, ZQNibOwner& owner);
ZQCellPrototypePtr ZQLoadCellNib(const std::string& nib);
std::unique_ptr<ZQOpenPanel> ZQMakeOpenPanel();

// The selection highlights of both choosers' lists: tag 10 with radius 4
// and the frame size {4, 4} ("SelectionFrameOutset") in light grey, then
// tag 20 with radius 8 in the selected text background colour.
vxplat::PlistValue ZQChooserSelectionHighlights();
// The "tif" resource `name` of the framework bundle; none when it does not
// load.
std::optional<QImage> ZQChooserTifImage(const std::string& name);
// Images and tips of the list pane (the info button's for `listMaximized`);
// `noun` is "Profile" or "Destination".
void ZQUpdateChooserButtons(ZQChooserWindow& window, bool listMaximized, const std::string& noun);
// The popup point of every chooser menu, in the sender's coordinates.
inline constexpr ZQPoint kChooserMenuPoint{0, 26};
// Pops `menu` of `window` up under `sender` at that point, each item enabled
// by `validate`; nothing when there is no window or it lacks the menu.
void ZQPopUpChooserMenu(ZQChooserWindow* window, ZQChooserMenu menu, ZQChooserButton sender,
                        const std::function<bool(const ZQMenuItem&)>& validate);
