// The chooser sheets in Qt: the window of the profile and destination
// choosers (a list pane with its three buttons beside a settings pane, in a
// custom split view), the file-type view of save panels, the list cells,
// and non-native file dialogs behind the kit's panel interfaces. The
// controllers (ScanProfile, DestinationChooser, FileTypeChooser) get them
// through the nib factories InstallQtNibFactories installs.
//
// Settings controls bind to the owner's named properties: each reads its
// key again when the owner announces it, and writes it back when edited.
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/profile/ChooserWindow.h"

class QMenu;
class QToolButton;
class CustomSplitView;
class ZQButtonLayoutWidget;

// The Qt widget behind a kit view.
class ZQSettingsForm;
class QtView : public ZQView {
 public:
  explicit QtView(QWidget* widget);
  QtView(QWidget* widget, std::unique_ptr<ZQSettingsForm> form);
  ~QtView() override;
  QWidget* widget() const { return m_widget; }
  ZQSettingsForm* form() const { return m_form.get(); }

 private:
  QPointer<QWidget> m_widget;
  std::unique_ptr<ZQSettingsForm> m_form;
};

// A form of settings rows bound to an owner: each row's control shows its
// key's value, writes an edit back (the row's writer, else the key) and
// shows what is stored afterwards; every row is read again, and its rules
// asked again, when a key of `refreshOn`, a row's key or its list of
// choices is announced. Check boxes of a group stand in two columns. The
// binding lives as long as the form's widget.
class ZQSettingsForm {
 public:
  ZQSettingsForm(ZQNibOwner& owner, QWidget* anchor, std::vector<std::string> refreshOn,
                 std::function<bool()> enabled = nullptr);
  ~ZQSettingsForm();
  ZQSettingsForm(const ZQSettingsForm&) = delete;
  ZQSettingsForm& operator=(const ZQSettingsForm&) = delete;

  // A group box titled `title` (none: a plain widget) holding `rows`, shown
  // by `shown`; `before` goes first, across the form. A group that follows
  // the pane is disabled while the form's `enabled` reads false.
  QWidget* addGroup(const std::string& title, const std::vector<ZQSettingRow>& rows, std::function<bool()> shown,
                    QWidget* before = nullptr, bool followsPane = true);
  // Reads every row again and asks every rule again.
  void refresh();
  QWidget* control(const std::string& key) const;
  // The label shown for a row (a check box's title).
  QString label(const std::string& key) const;

 private:
  struct RowView;
  struct GroupView;
  void Observe(const std::string& key);
  void Refresh(RowView& row);
  void Layout(GroupView& group);

  ZQNibOwner& m_owner;
  QPointer<QWidget> m_anchor;
  std::shared_ptr<const bool> m_alive;
  std::vector<std::string> m_refreshOn;
  std::function<bool()> m_enabled;
  std::vector<std::unique_ptr<GroupView>> m_groups;
  std::vector<std::string> m_observed;
  bool m_refreshing = false, m_again = false;
};

// The file-type controls (the view "ImageFileTypeChooser") of `owner`.
std::shared_ptr<QtView> MakeFileTypeView(ZQNibOwner& owner);

class QtChooserWindow : public ZQChooserWindow {
 public:
  // `noun` names the window's things ("Profile", "Destination"); the menus
  // hold `createItems` and `actionItems`.
  QtChooserWindow(ZQNibOwner& owner, const std::string& title, std::vector<ZQMenuItem> createItems,
                  std::vector<ZQMenuItem> actionItems, bool withFileTypePlaceholder);
  ~QtChooserWindow() override;

  // The default size: the settings of every type fit its width.
  static constexpr int kDefaultWidth = 720, kDefaultHeight = 540;
  QDialog* dialog() const { return m_dialog.data(); }
  QWidget* settingsPane() const { return m_settings; }
  // The rows above the list and the pane.
  QWidget* header() const { return m_header; }
  QToolButton* button(ZQChooserButton which) const;
  ZQButtonLayoutWidget* listWidget() const { return m_list; }
  QMenu* menu(ZQChooserMenu which) const;
  // The control of `key` in the pane or the header; null when there is none.
  QWidget* settingsControl(const std::string& key) const;
  QString settingsLabel(const std::string& key) const;
  ZQSettingsForm* settingsForm() const { return m_form.get(); }

  ZQButtonLayoutView* selector() override;
  SplitViewInterface* splitView() override;
  bool hasMenu(ZQChooserMenu menu) const override { return this->menu(menu) != nullptr; }
  bool setFileTypeView(const ZQViewPtr& view) override;
  void setButtonImage(ZQChooserButton button, const std::optional<QImage>& image) override;
  void setButtonToolTip(ZQChooserButton button, const std::string& tip) override;
  void popUpMenu(ZQChooserMenu menu, ZQChooserButton sender, ZQPoint point,
                 const std::function<bool(const ZQMenuItem&)>& validate) override;
  ZQRect frame() const override;
  void beginSheet(ZQWindow* parent) override;
  void beginModalSession() override;
  void runModal() override;
  void stopModal() override;
  void endSheet(int) override {}
  void endModalSession() override {}
  void orderOut() override;
  void close() override;

 private:
  ZQNibOwner& m_owner;
  // A sheet's dialog is its host's child: whichever goes first takes it.
  QPointer<QDialog> m_dialog;
  CustomSplitView* m_split = nullptr;
  ZQButtonLayoutWidget* m_list = nullptr;
  QWidget* m_settings = nullptr;
  QWidget* m_header = nullptr;
  QWidget* m_fileTypePlaceholder = nullptr;
  std::unique_ptr<ZQSettingsForm> m_form;
  std::map<ZQChooserButton, QToolButton*> m_buttons;
  std::map<ZQChooserMenu, QMenu*> m_menus;
  std::map<ZQChooserMenu, std::vector<ZQMenuItem>> m_items;
  ZQViewPtr m_fileTypeView;
  bool m_running = false;
};

// A save panel: a non-native QFileDialog whose layout takes the accessory.
class QtSavePanel : public ZQSavePanel {
 public:
  explicit QtSavePanel(QWidget* parent = nullptr);
  ~QtSavePanel() override;
  QFileDialog* dialog() const { return m_dialog.data(); }
  void setAccessoryView(const ZQViewPtr& view) override;

 private:
  QPointer<QFileDialog> m_dialog;  // its parent's child, if it has one
  ZQViewPtr m_accessory;
};

// An open panel: a non-native QFileDialog, window-modal over the chooser.
class QtOpenPanel : public ZQOpenPanel {
 public:
  void beginSheet(const ZQOpenPanelOptions& options, ZQChooserWindow* window, Completion done) override;
  QFileDialog* dialog() const { return m_dialog; }

 private:
  QPointer<QFileDialog> m_dialog;
};

// The factories of the windows "ProfileInspector" and "DestinationChooser",
// the view "ImageFileTypeChooser", the cells "ZQProfileLayoutItem" and
// "ZQDestinationLayoutItem", and open panels.
void InstallQtNibFactories();
