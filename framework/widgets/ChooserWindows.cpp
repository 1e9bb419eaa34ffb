#include "framework/widgets/ChooserWindows.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QFileSystemModel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include "framework/destination/DestinationChooser.h"
#include "framework/profile/ScanProfile.h"
#include "framework/widgets/ButtonLayoutWidget.h"
#include "framework/widgets/CustomSplitView.h"
#include "framework/widgets/ProgressTrackerWindow.h"
#include "framework/widgets/QtConversions.h"

using vxplat::KeyValueObservable;
using vxplat::PlistValue;

QtView::~QtView() { delete m_widget.data(); }

// --- Bound controls ------------------------------------------------------------------

namespace {

QString Text(const std::optional<PlistValue>& v) {
  if (!v) return QString();
  if (v->isString()) return QString::fromStdString(v->string());
  if (v->isBoolean()) return v->boolean() ? "1" : "0";
  if (v->isNumber()) return QString::number(v->integer());
  return QString();
}

// Re-reads the control from the target.
void Refresh(QWidget* widget, KeyValueObservable& target, const std::string& key, const std::string& choicesKey) {
  const std::optional<PlistValue> value = target.valueForKey(key);
  const QSignalBlocker block(widget);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(Text(value));
  } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
    check->setChecked(value && ((value->isBoolean() && value->boolean()) || (value->isNumber() && value->integer())));
  } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    spin->setValue(value && value->isNumber() ? static_cast<int>(value->integer()) : 0);
  } else if (auto* real = qobject_cast<QDoubleSpinBox*>(widget)) {
    real->setValue(value && value->isNumber() ? value->real() : 0.0);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    combo->clear();
    if (std::optional<PlistValue> choices = target.valueForKey(choicesKey); choices && choices->isArray())
      for (const PlistValue& c : choices->items())
        if (c.isString()) combo->addItem(QString::fromStdString(c.string()));
    // A value outside the list still shows.
    const QString current = Text(value);
    if (!current.isEmpty() && combo->findText(current) < 0) combo->addItem(current);
    combo->setCurrentIndex(combo->findText(current));
  }
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool Contains(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// "destinationFilePrefix" as "Destination file prefix".
QString Label(const std::string& key) {
  std::string text;
  for (char c : key) {
    if (c == '_') continue;
    if (std::isupper(static_cast<unsigned char>(c)) && !text.empty() && !std::isupper(static_cast<unsigned char>(text.back())))
      text += ' ';
    text += text.empty() ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                         : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return QString::fromStdString(text);
}

// BindControl, the control re-read also on every key of `alsoOn`.
void Bind(QWidget* widget, ZQNibOwner& owner, const std::string& key, const std::string& choicesKey,
          const std::string& enablingKey, const std::vector<std::string>& alsoOn) {
  KeyValueObservable& target = owner.bindingTarget();
  const vxplat::PropertyTable* table = target.propertyTable();
  const bool writable = !table || !table->has(key) || table->isWritable(key);
  QPointer<QWidget> guard(widget);
  auto refresh = [guard, &target, key, choicesKey, enablingKey, writable](const std::string& = std::string()) {
    if (!guard) return;
    Refresh(guard, target, key, choicesKey);
    bool enabled = writable;
    if (enabled && !enablingKey.empty()) enabled = vxplat::FromPropertyValue<bool>(target.valueForKey(enablingKey));
    guard->setEnabled(enabled);
  };
  refresh();
  target.addObserver(widget, key, refresh);
  if (!choicesKey.empty()) target.addObserver(widget, choicesKey, refresh);
  if (!enablingKey.empty()) target.addObserver(widget, enablingKey, refresh);
  for (const std::string& other : alsoOn) target.addObserver(widget, other, refresh);
  std::shared_ptr<const bool> alive = owner.aliveToken();
  QObject::connect(widget, &QObject::destroyed, [alive, &target, widget] {
    if (*alive) target.removeObserver(widget);
  });
  if (!writable) return;
  // A setter may refuse or change the value without announcing it: the
  // control shows what is stored afterwards.
  auto write = [&target, key, refresh](const std::optional<PlistValue>& v) {
    target.setValueForKey(v, key);
    refresh();
  };
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    QObject::connect(edit, &QLineEdit::editingFinished, [edit, write] { write(PlistValue::String(edit->text().toStdString())); });
  else if (auto* check = qobject_cast<QCheckBox*>(widget))
    QObject::connect(check, &QCheckBox::toggled, [write](bool on) { write(PlistValue::Boolean(on)); });
  else if (auto* spin = qobject_cast<QSpinBox*>(widget))
    QObject::connect(spin, &QSpinBox::valueChanged, [write](int n) { write(PlistValue::Integer(n)); });
  else if (auto* real = qobject_cast<QDoubleSpinBox*>(widget))
    QObject::connect(real, &QDoubleSpinBox::valueChanged, [write](double x) { write(PlistValue::Real(x)); });
  else if (auto* combo = qobject_cast<QComboBox*>(widget))
    QObject::connect(combo, &QComboBox::textActivated, [write](const QString& t) { write(PlistValue::String(t.toStdString())); });
}

}  // namespace

void BindControl(QWidget* widget, ZQNibOwner& owner, const std::string& key, const std::string& choicesKey,
                 const std::string& enablingKey) {
  Bind(widget, owner, key, choicesKey, enablingKey, {});
}

const ZQSettingsVocabulary& ZQProfileSettingsVocabulary() {
  static const ZQSettingsVocabulary v{
      {{"selectedScannerDisplayName", "scannerDisplayNames"},
       {"finalResolutionString", "resolutionsList"},
       {"userUnits", "unitsList"},
       {"percentScaleString", "scalesList"},
       {"paperSizeUnits", "allPaperSizeUnits"},
       {"paperName", "allPaperNames"}},
      {"selectedScannerName", "selectedProfileTag", "selectedProfile", "profileChanged", "stickyProfileKey"},
      {"selectedProfile", "profileChanged"}};
  return v;
}

const ZQSettingsVocabulary& ZQDestinationSettingsVocabulary() {
  static const ZQSettingsVocabulary v{
      {{"destinationImageType", "allDestinationImageTypes"},
       {"destinationTiffImageCompressionType", "allDestinationTiffImageCompressionTypeLabels"},
       {"mailApp", "mailApps"},
       {"mailApplication", "allMailApps"},
       {"imageTextLayering", "imageTextLayeringChoices"},
       {"ocrStyle", "ocrStyleChoices"},
       {"ocrLanguage", "ocrLanguageChoices"}},
      {"selectedDestinationTag", "updateDestinationBindings"},
      {"updateDestinationBindings", "selectedDestinationTag"}};
  return v;
}

std::string ZQEnablingKey(const vxplat::PropertyTable& table, const std::string& key) {
  if (table.has(key + "Enabled")) return key + "Enabled";
  if (EndsWith(key, "Enabled")) {
    const std::string supported = key.substr(0, key.size() - 7) + "Supported";
    if (table.has(supported)) return supported;
  }
  return std::string();
}

std::map<std::string, QWidget*> BindSettingsPane(QFormLayout* form, ZQNibOwner& owner,
                                                 const ZQSettingsVocabulary& vocabulary) {
  std::map<std::string, QWidget*> controls;
  KeyValueObservable& target = owner.bindingTarget();
  const vxplat::PropertyTable* table = target.propertyTable();
  if (!table) return controls;
  std::map<std::string, std::string> choices(vocabulary.choices.begin(), vocabulary.choices.end());
  std::set<std::string> lists;
  for (const auto& [key, list] : vocabulary.choices) lists.insert(list);
  std::set<std::string> enablers;
  for (const std::string& key : table->names())
    if (std::string e = ZQEnablingKey(*table, key); !e.empty() && !table->isWritable(e)) enablers.insert(e);
  for (const std::string& key : table->names()) {
    if (lists.count(key) || enablers.count(key) || Contains(vocabulary.boundElsewhere, key)) continue;
    const std::optional<PlistValue> value = target.valueForKey(key);
    QWidget* control = nullptr;
    std::string choicesKey;
    if (auto it = choices.find(key); it != choices.end()) {
      control = new QComboBox;
      choicesKey = it->second;
    } else if (!value || value->isString()) {
      control = new QLineEdit;
    } else if (value->isBoolean()) {
      control = new QCheckBox;
    } else if (value->isInteger()) {
      auto* spin = new QSpinBox;
      spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
      spin->setKeyboardTracking(false);  // a setter that snaps must not see every keystroke
      control = spin;
    } else if (value->isReal()) {
      auto* spin = new QDoubleSpinBox;
      spin->setRange(-1e9, 1e9);
      spin->setDecimals(3);
      spin->setKeyboardTracking(false);
      control = spin;
    } else {
      continue;  // a list or a dictionary: shown by no single control
    }
    // A new selection (the vocabulary's refreshAll) re-reads the control
    // whether or not the owner's table of dependent keys names its key.
    control->setObjectName(QString::fromStdString(key));
    form->addRow(Label(key), control);
    Bind(control, owner, key, choicesKey, ZQEnablingKey(*table, key), vocabulary.refreshAll);
    controls[key] = control;
  }
  return controls;
}

// --- The chooser window ----------------------------------------------------------------

QtChooserWindow::QtChooserWindow(ZQNibOwner& owner, const std::string& title, std::vector<ZQMenuItem> createItems,
                                 std::vector<ZQMenuItem> actionItems, bool withFileTypePlaceholder)
    : m_owner(owner), m_dialog(new QDialog) {
  m_dialog->setWindowTitle(QString::fromStdString(title));
  m_dialog->resize(640, 420);
  auto* outer = new QVBoxLayout(m_dialog.data());
  m_split = new CustomSplitView(m_dialog.data());
  outer->addWidget(m_split, 1);

  auto* left = new QWidget;
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  m_list = new ZQButtonLayoutWidget;
  leftLayout->addWidget(ZQButtonLayoutWidget::makeScrollArea(m_list), 1);
  auto* buttons = new QHBoxLayout;
  const std::pair<ZQChooserButton, const char*> kinds[] = {
      {ZQChooserButton::Add, "+"}, {ZQChooserButton::Info, "i"}, {ZQChooserButton::Action, "*"}};
  for (const auto& [kind, label] : kinds) {
    auto* b = new QToolButton;
    b->setText(label);
    buttons->addWidget(b);
    m_buttons[kind] = b;
  }
  buttons->addStretch(1);
  leftLayout->addLayout(buttons);
  m_split->addWidget(left);

  // The settings pane scrolls: it holds a control for every property.
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  auto* pane = new QWidget;
  auto* form = new QFormLayout(pane);
  scroll->setWidget(pane);
  m_settings = scroll;
  if (withFileTypePlaceholder) {
    m_fileTypePlaceholder = new QWidget;
    new QVBoxLayout(m_fileTypePlaceholder);
    form->addRow(m_fileTypePlaceholder);
  }
  m_split->addWidget(m_settings);
  m_split->setSizes({200, 440});

  const bool profile = dynamic_cast<ScanProfile*>(&owner) != nullptr;
  m_items[ZQChooserMenu::Create] = std::move(createItems);
  m_items[ZQChooserMenu::Action] = std::move(actionItems);
  for (auto& [which, items] : m_items) {
    QMenu* menu = new QMenu(m_dialog.data());
    for (const ZQMenuItem& item : items) {
      QAction* action = menu->addAction(QString::fromStdString(item.title));
      const std::string name = item.action;
      QObject::connect(action, &QAction::triggered, [this, name] { m_owner.performAction(name); });
    }
    m_menus[which] = menu;
  }
  const char* prefix = profile ? "Profile" : "Destination";
  auto connect = [this](ZQChooserButton b, std::string action) {
    QObject::connect(m_buttons[b], &QToolButton::clicked, [this, action] { m_owner.performAction(action); });
  };
  connect(ZQChooserButton::Add, std::string("run") + prefix + "CreatePopup");
  connect(ZQChooserButton::Action, std::string("run") + prefix + "ActionsPopup");
  connect(ZQChooserButton::Info, "toggleSettingsView");

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = new QToolButton;
  cancel->setText("Cancel");
  auto* choose = new QToolButton;
  choose->setText("Choose");
  row->addWidget(cancel);
  row->addWidget(choose);
  outer->addLayout(row);
  QObject::connect(cancel, &QToolButton::clicked,
                   [this, profile] { m_owner.performAction(profile ? "endSheet" : "cancelSheet"); });
  QObject::connect(choose, &QToolButton::clicked,
                   [this, profile] { m_owner.performAction(profile ? "chooseSheetProfile" : "chooseSheetDestination"); });

  // The settings controls, one for every property of the owner's table.
  m_controls = BindSettingsPane(form, owner, profile ? ZQProfileSettingsVocabulary() : ZQDestinationSettingsVocabulary());
}

QtChooserWindow::~QtChooserWindow() { delete m_dialog.data(); }

QToolButton* QtChooserWindow::button(ZQChooserButton which) const {
  auto it = m_buttons.find(which);
  return it == m_buttons.end() ? nullptr : it->second;
}

QWidget* QtChooserWindow::settingsControl(const std::string& key) const {
  auto it = m_controls.find(key);
  return it == m_controls.end() ? nullptr : it->second;
}

QMenu* QtChooserWindow::menu(ZQChooserMenu which) const {
  auto it = m_menus.find(which);
  return it == m_menus.end() ? nullptr : it->second;
}

ZQButtonLayoutView* QtChooserWindow::selector() { return &m_list->list(); }
SplitViewInterface* QtChooserWindow::splitView() { return m_split; }

bool QtChooserWindow::setFileTypeView(const ZQViewPtr& view) {
  auto* qt = dynamic_cast<QtView*>(view.get());
  if (!m_fileTypePlaceholder || !qt || !qt->widget()) return false;
  QLayout* layout = m_fileTypePlaceholder->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->setParent(nullptr);
    delete item;
  }
  layout->addWidget(qt->widget());
  m_fileTypeView = view;
  return true;
}

void QtChooserWindow::setButtonImage(ZQChooserButton which, const std::optional<QImage>& image) {
  if (QToolButton* b = button(which); b && image) b->setIcon(QIcon(QPixmap::fromImage(*image)));
}

void QtChooserWindow::setButtonToolTip(ZQChooserButton which, const std::string& tip) {
  if (QToolButton* b = button(which)) b->setToolTip(QString::fromStdString(tip));
}

void QtChooserWindow::popUpMenu(ZQChooserMenu which, ZQChooserButton sender, ZQPoint point,
                                const std::function<bool(const ZQMenuItem&)>& validate) {
  QMenu* m = menu(which);
  QToolButton* b = button(sender);
  if (!m || !b) return;
  const std::vector<ZQMenuItem>& items = m_items[which];
  const QList<QAction*> actions = m->actions();
  for (int i = 0; i < actions.size() && i < static_cast<int>(items.size()); ++i) actions[i]->setEnabled(validate(items[i]));
  m->popup(b->mapToGlobal(QPoint(static_cast<int>(point.x), static_cast<int>(point.y))));
}

ZQRect QtChooserWindow::frame() const { return m_dialog ? ToZQRect(m_dialog->geometry()) : ZQRect(); }

void QtChooserWindow::beginSheet(ZQWindow* parent) {
  if (!m_dialog) return;
  auto* host = dynamic_cast<QtWindow*>(parent);
  if (host && host->widget()) {
    m_dialog->setParent(host->widget(), m_dialog->windowFlags() | Qt::Dialog);
  }
  m_dialog->setWindowModality(Qt::WindowModal);
}

void QtChooserWindow::beginModalSession() {
  if (m_dialog) m_dialog->setWindowModality(Qt::ApplicationModal);
}

void QtChooserWindow::runModal() {
  if (!m_dialog) return;
  m_running = true;
  m_dialog->exec();
  m_running = false;
}

void QtChooserWindow::stopModal() {
  if (m_running && m_dialog) m_dialog->done(0);
}

void QtChooserWindow::orderOut() {
  if (m_dialog) m_dialog->hide();
}

void QtChooserWindow::close() {
  if (m_dialog) m_dialog->close();
}

// --- Panels --------------------------------------------------------------------------------

QtSavePanel::QtSavePanel(QWidget* parent) : m_dialog(new QFileDialog(parent)) {
  m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  m_dialog->setAcceptMode(QFileDialog::AcceptSave);
}

QtSavePanel::~QtSavePanel() {
  m_accessory.reset();
  delete m_dialog.data();
}

void QtSavePanel::setAccessoryView(const ZQViewPtr& view) {
  auto* qt = dynamic_cast<QtView*>(view.get());
  if (!qt || !qt->widget() || !m_dialog) return;
  if (auto* grid = qobject_cast<QGridLayout*>(m_dialog->layout()))
    grid->addWidget(qt->widget(), grid->rowCount(), 0, 1, grid->columnCount());
  else if (m_dialog->layout())
    m_dialog->layout()->addWidget(qt->widget());
  m_accessory = view;
}

namespace {
// Shows only what the panel's filter lets through.
class PanelFilter : public QSortFilterProxyModel {
 public:
  explicit PanelFilter(std::function<bool(const std::string&)> show, QObject* parent)
      : QSortFilterProxyModel(parent), m_show(std::move(show)) {}

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!model || !m_show) return true;
    return m_show(model->filePath(model->index(row, 0, parent)).toStdString());
  }

 private:
  std::function<bool(const std::string&)> m_show;
};
}  // namespace

void QtOpenPanel::beginSheet(const ZQOpenPanelOptions& options, ZQChooserWindow* window, Completion done) {
  auto* chooser = dynamic_cast<QtChooserWindow*>(window);
  m_dialog = new QFileDialog(chooser ? chooser->dialog() : nullptr);
  m_dialog->setAttribute(Qt::WA_DeleteOnClose);
  m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  m_dialog->setOption(QFileDialog::ReadOnly, !options.canCreateDirectories);
  if (options.canChooseDirectories && !options.canChooseFiles) {
    m_dialog->setFileMode(QFileDialog::Directory);
    m_dialog->setOption(QFileDialog::ShowDirsOnly, true);
  } else {
    m_dialog->setFileMode(QFileDialog::ExistingFile);
  }
  if (!options.directory.empty()) m_dialog->setDirectory(QString::fromStdString(options.directory));
  if (!options.fileTypes.empty()) {
    QStringList filters;
    for (const std::string& t : options.fileTypes) filters << QString::fromStdString("*." + t);
    m_dialog->setNameFilters(filters);
  }
  if (options.shouldShowFilename) m_dialog->setProxyModel(new PanelFilter(options.shouldShowFilename, m_dialog));
  m_dialog->setWindowModality(Qt::WindowModal);
  QFileDialog* dialog = m_dialog;
  QObject::connect(dialog, &QFileDialog::finished, [dialog, done](int result) {
    std::vector<std::string> paths;
    for (const QString& p : dialog->selectedFiles()) paths.push_back(p.toStdString());
    if (done) done(result == QDialog::Accepted ? 1 : 0, paths);
  });
  m_dialog->open();
}

// --- Cells and the factories -------------------------------------------------------------

namespace {

// A cell: the icon (tag 10) over the name (tag 20), on a clear ground so the
// highlight under it shows.
QWidget* MakeCell(std::optional<QImage> icon, const std::string& name, KeyValueObservable* item,
                  std::function<std::pair<std::optional<QImage>, std::string>()> read) {
  auto* cell = new QWidget;
  cell->resize(94, 110);
  auto* picture = new QLabel(cell);
  picture->setGeometry(3, 3, 88, 88);
  picture->setAlignment(Qt::AlignCenter);
  picture->setProperty(kCellTagProperty, 10);
  auto* title = new QLabel(cell);
  title->setGeometry(4, 92, 86, 16);
  title->setAlignment(Qt::AlignCenter);
  title->setProperty(kCellTagProperty, 20);
  auto show = [picture, title](const std::optional<QImage>& image, const std::string& text) {
    // An icon that does not decode leaves the title alone.
    if (image && !image->isNull())
      picture->setPixmap(QPixmap::fromImage(image->scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    title->setText(QString::fromStdString(text));
  };
  show(icon, name);
  if (item) {
    QPointer<QWidget> guard(cell);
    item->addObserver(cell, "updateBindings", [guard, show, read](const std::string&) {
      if (!guard) return;
      auto [image, text] = read();
      show(image, text);
    });
    QObject::connect(cell, &QObject::destroyed, [item, cell] { item->removeObserver(cell); });
  }
  return cell;
}

std::vector<ZQMenuItem> ProfileCreateItems() {
  return {{"New Picture Profile", 0, "newPictureProfile"}, {"New Document Profile", 0, "newDocumentProfile"},
          {"New Slide Profile", 0, "newSlideProfile"}, {"New Negative Profile", 0, "newNegativeProfile"}};
}
std::vector<ZQMenuItem> ProfileActionItems() {
  return {{"Duplicate", 2, "duplicateCurrentProfile"}, {"Reset to Factory Settings", 1, "resetCurrentProfile"},
          {"Delete", 3, "deleteCurrentProfile"}};
}
std::vector<ZQMenuItem> DestinationCreateItems() {
  return {{"New Folder Destination", 0, "newFileDestination"}, {"New Mail Destination", 0, "newMailDestination"},
          {"New Print Destination", 0, "newPrintDestination"}, {"New Application Destination", 0, "newAppDestination"}};
}
std::vector<ZQMenuItem> DestinationActionItems() {
  return {{"Duplicate", 0, "duplicateCurrentDestination"}, {"Reset", 0, "resetCurrentDestination"},
          {"Delete", 0, "deleteCurrentDestination"}};
}

}  // namespace

void InstallQtNibFactories() {
  ZQNibFactories f;
  f.window = [](const std::string& nib, ZQNibOwner& owner) -> std::unique_ptr<ZQChooserWindow> {
    if (nib == "ProfileInspector")
      return std::make_unique<QtChooserWindow>(owner, "Scan Profiles", ProfileCreateItems(), ProfileActionItems(), false);
    if (nib == "DestinationChooser")
      return std::make_unique<QtChooserWindow>(owner, "Scan Destinations", DestinationCreateItems(),
                                               DestinationActionItems(), true);
    return nullptr;
  };
  f.view = [](const std::string& nib, ZQNibOwner& owner) -> std::optional<ZQViewPtr> {
    if (nib != "ImageFileTypeChooser") return std::nullopt;
    auto* view = new QWidget;
    auto* form = new QFormLayout(view);
    auto add = [&](const char* label, QWidget* control, const char* key, const char* choices = "") {
      form->addRow(label, control);
      BindControl(control, owner, key, choices);
    };
    add("Format", new QComboBox, "destinationImageType", "allDestinationImageTypes");
    add("Compression", new QComboBox, "destinationTiffImageCompressionType",
        "allDestinationTiffImageCompressionTypeLabels");
    add("Multi-page file", new QCheckBox, "createMultiPageFiles");
    view->adjustSize();
    return std::make_shared<QtView>(view);
  };
  f.cell = [](const std::string& nib) -> ZQCellPrototypePtr {
    if (nib == "ZQProfileLayoutItem")
      return std::make_shared<WidgetCellPrototype>([](const ZQItemPtr& owner) -> QWidget* {
        auto* item = dynamic_cast<ZQProfileLayoutItem*>(owner.get());
        if (!item) return nullptr;
        ZQProfileDisplayItem* d = &item->displayItem();
        auto read = [d] { return std::pair{d->displayIconImage(), d->displayName()}; };
        return MakeCell(d->displayIconImage(), d->displayName(), d, read);
      });
    if (nib == "ZQDestinationLayoutItem")
      return std::make_shared<WidgetCellPrototype>([](const ZQItemPtr& owner) -> QWidget* {
        auto* item = dynamic_cast<ZQDestinationLayoutItem*>(owner.get());
        if (!item) return nullptr;
        ZQDestinationDisplayItem* d = &item->displayItem();
        auto read = [d] { return std::pair{d->displayIconImage(), d->displayName()}; };
        return MakeCell(d->displayIconImage(), d->displayName(), d, read);
      });
    return nullptr;
  };
  f.openPanel = [] { return std::make_unique<QtOpenPanel>(); };
  ZQSetNibFactories(std::move(f));
}
