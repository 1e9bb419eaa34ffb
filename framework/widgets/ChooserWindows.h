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

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/profile/ChooserWindow.h"

class QFormLayout;
class QMenu;
class QToolButton;
class CustomSplitView;
class ZQButtonLayoutWidget;

// The Qt widget behind a kit view.
class QtView : public ZQView {
 public:
  explicit QtView(QWidget* widget) : m_widget(widget) {}
  ~QtView() override;
  QWidget* widget() const { return m_widget; }

 private:
  QPointer<QWidget> m_widget;
};

// Binds `widget` (a QLineEdit, QCheckBox, QSpinBox, QDoubleSpinBox or
// QComboBox) to `key` of the owner's binding target; a combo box takes its
// items from `choicesKey`. With an `enablingKey` the control is enabled
// exactly when that key reads true; a read-only key's control is disabled.
// The binding lives as long as the widget.
void BindControl(QWidget* widget, ZQNibOwner& owner, const std::string& key,
                 const std::string& choicesKey = std::string(), const std::string& enablingKey = std::string());

// What a settings pane needs beyond its owner's table of named properties:
// which property takes its choices from which list, the keys bound
// elsewhere (the list's selection and the owner's own state), and the keys
// whose notice re-reads every control (a new selection).
struct ZQSettingsVocabulary {
  std::vector<std::pair<std::string, std::string>> choices;  // property -> list of its choices
  std::vector<std::string> boundElsewhere;
  std::vector<std::string> refreshAll;
};
const ZQSettingsVocabulary& ZQProfileSettingsVocabulary();
const ZQSettingsVocabulary& ZQDestinationSettingsVocabulary();

// The key that enables `key`'s control in `table`: `key` + "Enabled" when
// the table has it, else for a switch "xEnabled" the capability
// "xSupported" when the table has it; empty without.
std::string ZQEnablingKey(const vxplat::PropertyTable& table, const std::string& key);

// Adds to `form` a control for every property of the owner's table (by the
// kind of its value: a check box for a boolean, a spin box for a number, a
// line edit for a text or nil, a combo box where the vocabulary names its
// choices), each bound by BindControl and named after its key. Lists and
// dictionaries, the vocabulary's lists of choices, the enabling keys that
// are read-only and the keys bound elsewhere get none. Answers the
// controls by key.
std::map<std::string, QWidget*> BindSettingsPane(QFormLayout* form, ZQNibOwner& owner,
                                                 const ZQSettingsVocabulary& vocabulary);

class QtChooserWindow : public ZQChooserWindow {
 public:
  // `noun` names the window's things ("Profile", "Destination"); the menus
  // hold `createItems` and `actionItems`.
  QtChooserWindow(ZQNibOwner& owner, const std::string& title, std::vector<ZQMenuItem> createItems,
                  std::vector<ZQMenuItem> actionItems, bool withFileTypePlaceholder);
  ~QtChooserWindow() override;

  QDialog* dialog() const { return m_dialog.data(); }
  QWidget* settingsPane() const { return m_settings; }
  QToolButton* button(ZQChooserButton which) const;
  ZQButtonLayoutWidget* listWidget() const { return m_list; }
  QMenu* menu(ZQChooserMenu which) const;
  // The settings pane's control of `key`; null when it has none.
  QWidget* settingsControl(const std::string& key) const;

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
  QWidget* m_fileTypePlaceholder = nullptr;
  std::map<std::string, QWidget*> m_controls;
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
