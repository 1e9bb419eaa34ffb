/*
 * Builds the Qt windows, settings forms, file panels and cells of the choosers, and registers them
 * as factories. A form ties each control to a key of the owner's binding target: an edit is
 * written there, then refresh reads the values back into the controls, and observers trigger the
 * same refresh when a key changes elsewhere. Buttons and menu items do no work themselves but pass
 * an action name to the owner's performAction. The signal handlers hold plain pointers to the form
 * or window, so the widgets must go before these do.
 */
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
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAbstractButton>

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

QtView::QtView(QWidget* widget) : m_widget(widget) {}
QtView::QtView(QWidget* widget, std::unique_ptr<ZQSettingsForm> form) : m_widget(widget), m_form(std::move(form)) {}
// The body runs before the members are destroyed, so the widget goes first and the form after it;
// the controls' handlers point into the form.
QtView::~QtView() { delete m_widget.data(); }

// --- Bound settings ------------------------------------------------------------------

namespace {

// Turns a stored value into display text. Booleans become 1 or 0, and a missing value or another
// kind, such as an array, gives an empty string.
QString Text(const std::optional<PlistValue>& v) {
  if (!v) return QString();
  if (v->isString()) return QString::fromStdString(v->string());
  if (v->isBoolean()) return v->boolean() ? "1" : "0";
  if (v->isInteger()) return QString::number(v->integer());
  if (v->isReal()) return QString::number(v->real());
  return QString();
}

// A missing value counts as off, and a number counts as on unless it is zero.
bool Flag(const std::optional<PlistValue>& v) {
  return v && ((v->isBoolean() && v->boolean()) || (v->isNumber() && v->real() != 0.0));
}

// Entries that are not strings are skipped, and an empty key or a value that is no array gives an
// empty list.
QStringList Choices(KeyValueObservable& target, const std::string& key) {
  QStringList list;
  if (key.empty()) return list;
  if (std::optional<PlistValue> choices = target.valueForKey(key); choices && choices->isArray())
    for (const PlistValue& c : choices->items())
      if (c.isString()) list << QString::fromStdString(c.string());
  return list;
}

// Several lines of text, written when the editing ends (the focus leaves).
class LongTextEdit : public QPlainTextEdit {
 public:
  // Called at each loss of focus, whether or not the text changed; the receiver has to check for a
  // change.
  std::function<void()> finished;

 protected:
  void focusOutEvent(QFocusEvent* e) override {
    QPlainTextEdit::focusOutEvent(e);
    if (finished) finished();
  }
};

// Labels line up across the groups of a pane; the check boxes of a group
// stand under its fields, a little in.
constexpr int kLabelWidth = 112;
constexpr int kCheckIndent = 24;

}  // namespace

// One settings row as built on screen. Signal handlers keep a pointer to it, so it must stay at
// one address while its controls live.
struct ZQSettingsForm::RowView {
  ZQSettingRow row;
  QPointer<QWidget> control;  // what shows the value
  QPointer<QWidget> field;    // what the form holds (the control, or it with its button)
  QPointer<QLabel> label;     // none for a check box
  QPointer<QAbstractButton> button;
  // Null for a check box that Layout places in the grid; set for a row that sits in the form,
  // whose visibility Refresh handles.
  QPointer<QFormLayout> formLayout;
};

// One group with its box and rows. The rows are held by pointer so that growing the vector does
// not move the RowView objects the handlers refer to.
struct ZQSettingsForm::GroupView {
  QPointer<QWidget> box;
  QPointer<QFormLayout> form;
  // Null unless the rows are all check boxes, which tells Layout to leave the group alone.
  QPointer<QGridLayout> checks;
  std::function<bool()> shown;
  // When false, the group stays enabled even while the form's enabled function answers no.
  bool followsPane = true;
  std::vector<std::unique_ptr<RowView>> rows;
};

ZQSettingsForm::ZQSettingsForm(ZQNibOwner& owner, QWidget* anchor, std::vector<std::string> refreshOn,
                               std::function<bool()> enabled)
    : m_owner(owner), m_anchor(anchor), m_alive(owner.aliveToken()), m_refreshOn(std::move(refreshOn)),
      m_enabled(std::move(enabled)) {
  for (const std::string& key : m_refreshOn) Observe(key);
}

// The owner may be destroyed before the form, and its binding target can then no longer be
// reached, so the token is tested first.
ZQSettingsForm::~ZQSettingsForm() {
  if (*m_alive) m_owner.bindingTarget().removeObserver(this);
}

// Registers one observer per key, however many rows share it, so that a change does not cause a
// refresh for each row. Rows without a choices key pass an empty string, which is ignored.
void ZQSettingsForm::Observe(const std::string& key) {
  if (key.empty() || std::find(m_observed.begin(), m_observed.end(), key) != m_observed.end()) return;
  m_observed.push_back(key);
  m_owner.bindingTarget().addObserver(this, key, [this](const std::string&) { refresh(); });
}

// Builds a box with a form layout above a check box grid, makes a control for each row, connects
// it to a write and observes its keys. The widget given as before takes the first line of the
// form. The caller receives the box and puts it into a layout.
QWidget* ZQSettingsForm::addGroup(const std::string& title, const std::vector<ZQSettingRow>& rows,
                                  std::function<bool()> shown, QWidget* before, bool followsPane) {
  auto group = std::make_unique<GroupView>();
  group->followsPane = followsPane;
  QWidget* box = title.empty() ? new QWidget : new QGroupBox(QString::fromStdString(title));
  auto* outer = new QVBoxLayout(box);
  if (title.empty()) outer->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setRowWrapPolicy(QFormLayout::DontWrapRows);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (before) form->addRow(before);
  outer->addLayout(form);
  auto* checks = new QGridLayout;
  checks->setContentsMargins(kCheckIndent, 0, 0, 0);
  outer->addLayout(checks);
  group->box = box;
  group->form = form;
  group->checks = checks;
  group->shown = std::move(shown);
  KeyValueObservable& target = m_owner.bindingTarget();
  // A group of check boxes only stands them in two columns.
  const bool allChecks = std::all_of(rows.begin(), rows.end(),
                                     [](const ZQSettingRow& r) { return r.control == ZQSettingControl::Check; });
  if (!allChecks) group->checks.clear();

  for (const ZQSettingRow& r : rows) {
    auto view = std::make_unique<RowView>();
    view->row = r;
    RowView* v = view.get();
    const QString labelText = QString::fromStdString(r.label);
    // Shared by the editable controls: it stores the value, then refreshes the whole form, because
    // one setting can decide whether other rows are shown or enabled. The lambda is copied into
    // each handler, so it captures the stable RowView and not the loop's row.
    auto write = [this, v](const PlistValue& value) {
      ZQWriteSetting(v->row, m_owner.bindingTarget(), value);
      refresh();
    };
    QWidget* control = nullptr;
    switch (r.control) {
      case ZQSettingControl::Text: {
        auto* edit = new QLineEdit;
        QObject::connect(edit, &QLineEdit::editingFinished,
                         [edit, write] { write(PlistValue::String(edit->text().toStdString())); });
        control = edit;
        break;
      }
      case ZQSettingControl::LongText: {
        auto* edit = new LongTextEdit;
        // Tab has to leave the field, since leaving it is what saves the text.
        edit->setTabChangesFocus(true);
        // Room for four lines plus 12 pixels: a line spacing of 15 gives 72.
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + 12);
        edit->finished = [edit, write] {
          // Refresh clears the modified mark when it loads the text, so leaving the field
          // untouched writes nothing.
          if (edit->document()->isModified()) write(PlistValue::String(edit->toPlainText().toStdString()));
        };
        control = edit;
        break;
      }
      case ZQSettingControl::Check: {
        auto* check = new QCheckBox(labelText);
        QObject::connect(check, &QCheckBox::toggled, [write](bool on) { write(PlistValue::Boolean(on)); });
        control = check;
        break;
      }
      case ZQSettingControl::PopUp: {
        auto* combo = new QComboBox;
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // A pop-up with fixed options writes the value behind the chosen index, while one filled
        // from a choices key writes the chosen text itself.
        if (!r.options.empty())
          QObject::connect(combo, &QComboBox::activated, [v, write](int index) {
            // Refresh may append an entry for a stored value that no option names. Its index lies
            // past the options, so choosing it writes nothing.
            if (index >= 0 && index < static_cast<int>(v->row.options.size())) write(v->row.options[index].value);
          });
        else
          QObject::connect(combo, &QComboBox::textActivated,
                           [write](const QString& text) { write(PlistValue::String(text.toStdString())); });
        control = combo;
        break;
      }
      case ZQSettingControl::ComboBox: {
        auto* combo = new QComboBox;
        combo->setEditable(true);
        // Typed text is stored as the setting's value and not added to the list, which Refresh
        // rebuilds from the choices key.
        combo->setInsertPolicy(QComboBox::NoInsert);
        auto commit = [combo, write] { write(PlistValue::String(combo->currentText().toStdString())); };
        QObject::connect(combo, &QComboBox::textActivated, commit);
        QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, commit);
        control = combo;
        break;
      }
      case ZQSettingControl::Number: {
        auto* spin = new QSpinBox;
        spin->setRange(static_cast<int>(r.minimum), static_cast<int>(r.maximum));
        // Without this, typing 300 would write 3, 30 and 300 in turn; now the value is reported
        // once the entry is finished.
        spin->setKeyboardTracking(false);
        QObject::connect(spin, &QSpinBox::valueChanged, [write](int n) { write(PlistValue::Integer(n)); });
        control = spin;
        break;
      }
      case ZQSettingControl::Decimal: {
        auto* spin = new QDoubleSpinBox;
        spin->setRange(r.minimum, r.maximum);
        spin->setDecimals(2);
        spin->setKeyboardTracking(false);
        QObject::connect(spin, &QDoubleSpinBox::valueChanged, [write](double x) { write(PlistValue::Real(x)); });
        control = spin;
        break;
      }
      case ZQSettingControl::Path: {
        auto* edit = new QLineEdit;
        // The path cannot be typed; it changes through the binding target, for instance by the
        // action of the row's button.
        edit->setReadOnly(true);
        control = edit;
        break;
      }
      case ZQSettingControl::Picture: {
        auto* picture = new QLabel;
        // Refresh scales the picture to this height, so it is fixed before a picture is loaded.
        picture->setFixedHeight(96);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        control = picture;
        break;
      }
      case ZQSettingControl::Info: {
        auto* info = new QLabel;
        info->setTextInteractionFlags(Qt::TextSelectableByMouse);
        control = info;
        break;
      }
    }
    // Controls are named after their key and action buttons after their action, so they can be
    // looked up by object name.
    control->setObjectName(QString::fromStdString(r.key));
    v->control = control;
    QWidget* field = control;
    // A unit or a button needs a wrapper so that the form still sees one field. The control takes
    // the spare width, and v->control keeps pointing at the control itself.
    if (!r.action.empty() || !r.unit.empty()) {
      field = new QWidget;
      auto* line = new QHBoxLayout(field);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(control, 1);
      if (!r.unit.empty()) line->addWidget(new QLabel(QString::fromStdString(r.unit)));
      if (!r.action.empty()) {
        auto* button = new QPushButton(QString::fromStdString(r.buttonTitle));
        button->setObjectName(QString::fromStdString(r.action));
        // A copy for the handler, because r refers to the caller's rows, which may be gone when
        // the button is clicked.
        const std::string action = r.action;
        QObject::connect(button, &QPushButton::clicked, [this, action] { m_owner.performAction(action); });
        line->addWidget(button);
        v->button = button;
      }
    }
    v->field = field;
    if (r.control == ZQSettingControl::Check && allChecks) {
      // Placed by Layout, in two columns; the group holds it while hidden.
      field->setParent(box);
      field->hide();
    } else if (r.control == ZQSettingControl::Check) {
      // Among other rows a check box keeps its place, under the fields.
      v->formLayout = form;
      // The empty label keeps the check box in the field column.
      form->addRow(QString(), field);
    } else {
      auto* label = new QLabel(labelText.isEmpty() ? QString() : labelText + ":");
      label->setMinimumWidth(kLabelWidth);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      label->setBuddy(control);
      v->label = label;
      v->formLayout = form;
      form->addRow(label, field);
    }
    Observe(r.key);
    // The list of choices can change while the value stays the same, so it is observed too.
    Observe(r.choicesKey);
    (void)target;
    group->rows.push_back(std::move(view));
  }
  QWidget* result = box;
  // The group has to be stored before refresh, which walks m_groups to fill in the new controls.
  m_groups.push_back(std::move(group));
  Layout(*m_groups.back());
  refresh();
  return result;
}

// Fills the grid again from the visible check boxes, so hidden ones leave no gaps. Three visible
// boxes take row 0 column 0, row 0 column 1 and row 1 column 0.
void ZQSettingsForm::Layout(GroupView& group) {
  if (!group.checks) return;
  // Taking an item out leaves its widget alone.
  while (group.checks->count() > 0) delete group.checks->takeAt(0);
  int shown = 0;
  for (const auto& v : group.rows) {
    if (v->row.control != ZQSettingControl::Check || !v->field || v->formLayout) continue;
    const bool visible = ZQSettingShown(v->row);
    v->field->setVisible(visible);
    if (!visible) continue;
    group.checks->addWidget(v->field, shown / 2, shown % 2);
    ++shown;
  }
}

// Loads one row from the binding target into its control, then sets whether the row is enabled
// and, for rows in the form, whether it is visible. The control's own type decides how the value
// is shown.
void ZQSettingsForm::Refresh(RowView& v) {
  if (!v.control) return;
  KeyValueObservable& target = m_owner.bindingTarget();
  const ZQSettingRow& r = v.row;
  const std::optional<PlistValue> value = target.valueForKey(r.key);
  // Setting a value in code would emit the same signals as an edit and write the value straight
  // back, so the control's signals are blocked until the function returns.
  const QSignalBlocker block(v.control.data());
  QWidget* c = v.control;
  if (auto* check = qobject_cast<QCheckBox*>(c)) {
    check->setChecked(Flag(value));
  } else if (auto* spin = qobject_cast<QSpinBox*>(c)) {
    // A missing value or one that is no number shows the minimum. The decimal field below is given
    // 0 instead, which the spin box moves into its range, so a range of 1 to 5 shows 1.
    spin->setValue(value && value->isNumber() ? static_cast<int>(value->integer()) : spin->minimum());
  } else if (auto* real = qobject_cast<QDoubleSpinBox*>(c)) {
    real->setValue(value && value->isNumber() ? value->real() : 0.0);
  } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
    combo->clear();
    // Stays at -1, meaning no selection, when there is nothing to show.
    int current = -1;
    if (!r.options.empty()) {
      for (std::size_t i = 0; i < r.options.size(); ++i) {
        combo->addItem(QString::fromStdString(r.options[i].title));
        const PlistValue& o = r.options[i].value;
        // Two numbers are compared through integer(), so their numeric kinds may differ; other
        // values must be equal. The loop runs on after a match, so the last of several matching
        // options is selected.
        if (value && value->isNumber() && o.isNumber() ? value->integer() == o.integer() : value && *value == o)
          current = static_cast<int>(i);
      }
      // A stored code no option names still shows.
      if (current < 0 && value) {
        combo->addItem(Text(value));
        current = combo->count() - 1;
      }
    } else {
      combo->addItems(Choices(target, r.choicesKey));
      const QString shown = Text(value);
      current = combo->findText(shown);
      // A stored text that is not among the choices is added at the end, so the control still
      // shows what is set. An empty value adds no entry.
      if (current < 0 && !shown.isEmpty()) {
        combo->addItem(shown);
        current = combo->count() - 1;
      }
    }
    combo->setCurrentIndex(current);
    // Comes after setCurrentIndex, which replaces the text of an editable combo box.
    if (combo->isEditable()) combo->setEditText(Text(value));
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(c)) {
    // The text is saved when the focus leaves, so a refresh during typing must not replace what
    // has been entered so far.
    if (!text->hasFocus()) {
      text->setPlainText(Text(value));
      text->document()->setModified(false);
    }
  } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
    edit->setText(Text(value));
    // Puts the start of a long text in view rather than its end.
    edit->setCursorPosition(0);
  } else if (auto* label = qobject_cast<QLabel*>(c)) {
    if (r.control == ZQSettingControl::Picture) {
      // The value is taken as the path of an image file. If it cannot be loaded, an empty pixmap
      // removes the previous picture.
      const QImage image(Text(value));
      label->setPixmap(image.isNull() ? QPixmap()
                                      : QPixmap::fromImage(image.scaledToHeight(label->height(), Qt::SmoothTransformation)));
    } else {
      label->setText(Text(value));
    }
  }
  const bool enabled = ZQSettingEnabled(r, target);
  c->setEnabled(enabled);
  if (v.button) v.button->setEnabled(enabled);
  // Hides the label together with the field. Check boxes in a grid have no form layout and are
  // shown or hidden by Layout.
  if (v.field && v.formLayout) v.formLayout->setRowVisible(v.field, ZQSettingShown(r));
}

// Reloads the rows and lays out the groups. A call that arrives during a pass, such as one from an
// observer, only sets m_again; the running pass then repeats until no further call came in. This
// avoids recursion while the controls are being rebuilt and still picks up the late change.
void ZQSettingsForm::refresh() {
  if (!*m_alive) return;
  if (m_refreshing) {
    m_again = true;
    return;
  }
  m_refreshing = true;
  do {
    m_again = false;
    // A form without an enabled function counts as enabled.
    const bool enabled = !m_enabled || m_enabled();
    for (auto& group : m_groups) {
      for (auto& row : group->rows) Refresh(*row);
      Layout(*group);
      if (group->box) {
        // Wraps the group's condition in a temporary group with no title or rows, because
        // ZQSettingShown takes a group.
        group->box->setVisible(ZQSettingShown(ZQSettingGroup{std::string(), {}, group->shown}));
        group->box->setEnabled(enabled || !group->followsPane);
      }
    }
  } while (m_again);
  m_refreshing = false;
}

// If several rows use the same key, the first in the order of adding is returned; an unknown key
// gives null.
QWidget* ZQSettingsForm::control(const std::string& key) const {
  for (const auto& group : m_groups)
    for (const auto& row : group->rows)
      if (row->row.key == key) return row->control;
  return nullptr;
}

// Returns the label as given in the row, without the colon that addGroup adds on screen.
QString ZQSettingsForm::label(const std::string& key) const {
  for (const auto& group : m_groups)
    for (const auto& row : group->rows)
      if (row->row.key == key) return QString::fromStdString(row->row.label);
  return QString();
}

// Makes a widget whose only content is one untitled group of file type rows. The returned view
// takes the form along with the widget, since the controls need the form for as long as they
// exist.
std::shared_ptr<QtView> MakeFileTypeView(ZQNibOwner& owner) {
  auto* view = new QWidget;
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  auto form = std::make_unique<ZQSettingsForm>(owner, view, ZQFileTypeRefreshKeys());
  layout->addWidget(form->addGroup(std::string(), ZQFileTypeSettingRows(owner.bindingTarget()), nullptr));
  view->adjustSize();
  return std::make_shared<QtView>(view, std::move(form));
}

// --- The chooser window ----------------------------------------------------------------

QtChooserWindow::QtChooserWindow(ZQNibOwner& owner, const std::string& title, std::vector<ZQMenuItem> createItems,
                                 std::vector<ZQMenuItem> actionItems, bool withFileTypePlaceholder)
    : m_owner(owner), m_dialog(new QDialog) {
  m_dialog->setWindowTitle(QString::fromStdString(title));
  m_dialog->resize(kDefaultWidth, kDefaultHeight);
  auto* outer = new QVBoxLayout(m_dialog.data());
  std::optional<ZQSettingsPane> pane = owner.settingsPane();
  // Made even when the owner has no settings pane, in which case it observes nothing and holds no
  // groups.
  m_form = std::make_unique<ZQSettingsForm>(owner, m_dialog.data(), pane ? pane->refreshOn : std::vector<std::string>(),
                                            pane ? pane->enabled : nullptr);
  if (pane && !pane->header.empty()) {
    // The last argument keeps the header usable while the rest of the pane is disabled.
    m_header = m_form->addGroup(std::string(), pane->header, nullptr, nullptr, false);
    outer->addWidget(m_header);
  }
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

  // The settings pane: the owner's groups, one under the other, scrolling
  // up and down when the window is short.
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  scroll->setWidget(content);
  m_settings = scroll;
  if (pane) {
    for (const ZQSettingGroup& group : pane->groups) {
      QWidget* before = nullptr;
      // The first group that asks for the file type view gets the placeholder, at the top of its
      // form; later groups find it already made.
      if (group.holdsFileTypeView && withFileTypePlaceholder && !m_fileTypePlaceholder) {
        m_fileTypePlaceholder = new QWidget;
        auto* holder = new QVBoxLayout(m_fileTypePlaceholder);
        holder->setContentsMargins(0, 0, 0, 0);
        before = m_fileTypePlaceholder;
      }
      column->addWidget(m_form->addGroup(group.title, group.rows, group.shown, before));
    }
  }
  // No group took the placeholder, so it goes below the groups and setFileTypeView still has a
  // place to fill.
  if (withFileTypePlaceholder && !m_fileTypePlaceholder) {
    m_fileTypePlaceholder = new QWidget;
    new QVBoxLayout(m_fileTypePlaceholder);
    column->addWidget(m_fileTypePlaceholder);
  }
  // Takes up the spare height so that the groups stay together at the top.
  column->addStretch(1);
  m_split->addWidget(m_settings);
  m_split->setSizes({210, kDefaultWidth - 210});

  // The owner's type decides which action names the buttons below send.
  const bool profile = dynamic_cast<ScanProfile*>(&owner) != nullptr;
  m_items[ZQChooserMenu::Create] = std::move(createItems);
  m_items[ZQChooserMenu::Action] = std::move(actionItems);
  for (auto& [which, items] : m_items) {
    QMenu* menu = new QMenu(m_dialog.data());
    for (const ZQMenuItem& item : items) {
      // Actions are added in the order of m_items, and popUpMenu relies on that order to pair the
      // two by index.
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
  // The names are put together from the prefix: a ScanProfile owner receives
  // runProfileCreatePopup, another owner runDestinationCreatePopup.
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

  m_form->refresh();
}

// Deletes the dialog and its child widgets while the form and the other members still exist,
// because the widgets' handlers refer to them.
QtChooserWindow::~QtChooserWindow() { delete m_dialog.data(); }

QToolButton* QtChooserWindow::button(ZQChooserButton which) const {
  auto it = m_buttons.find(which);
  return it == m_buttons.end() ? nullptr : it->second;
}

QWidget* QtChooserWindow::settingsControl(const std::string& key) const { return m_form ? m_form->control(key) : nullptr; }
QString QtChooserWindow::settingsLabel(const std::string& key) const { return m_form ? m_form->label(key) : QString(); }

QMenu* QtChooserWindow::menu(ZQChooserMenu which) const {
  auto it = m_menus.find(which);
  return it == m_menus.end() ? nullptr : it->second;
}

ZQButtonLayoutView* QtChooserWindow::selector() { return &m_list->list(); }
SplitViewInterface* QtChooserWindow::splitView() { return m_split; }

// Puts the view's widget into the placeholder in place of the one there. It answers false and
// changes nothing when the window has no placeholder or the view has no Qt widget.
bool QtChooserWindow::setFileTypeView(const ZQViewPtr& view) {
  auto* qt = dynamic_cast<QtView*>(view.get());
  if (!m_fileTypePlaceholder || !qt || !qt->widget()) return false;
  QLayout* layout = m_fileTypePlaceholder->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    // The old widget is detached before its view is let go below, so it no longer belongs to this
    // window; the view deletes it.
    if (QWidget* w = item->widget()) w->setParent(nullptr);
    delete item;
  }
  layout->addWidget(qt->widget());
  // A widget given a new parent is hidden until shown again.
  qt->widget()->show();
  // Holding the view keeps its widget alive while the window shows it.
  m_fileTypeView = view;
  return true;
}

void QtChooserWindow::setButtonImage(ZQChooserButton which, const std::optional<QImage>& image) {
  if (QToolButton* b = button(which); b && image) b->setIcon(QIcon(QPixmap::fromImage(*image)));
}

void QtChooserWindow::setButtonToolTip(ZQChooserButton which, const std::string& tip) {
  if (QToolButton* b = button(which)) b->setToolTip(QString::fromStdString(tip));
}

// Enables or disables each item through validate, then opens the menu. The point is in the
// button's coordinates and is mapped to the screen. popup returns at once; the chosen item arrives
// later through its triggered signal.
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

// Ties the dialog to its parent window but does not show it; runModal does that.
void QtChooserWindow::beginSheet(ZQWindow* parent) {
  if (!m_dialog) return;
  auto* host = dynamic_cast<QtWindow*>(parent);
  if (host && host->widget()) {
    // Setting a parent without flags would embed the dialog as a child widget, so the flags are
    // passed to keep it a window of its own.
    m_dialog->setParent(host->widget(), m_dialog->windowFlags() | Qt::Dialog);
  }
  m_dialog->setWindowModality(Qt::WindowModal);
}

void QtChooserWindow::beginModalSession() {
  // Blocks the application's other windows, where a sheet blocks just the windows it belongs to.
  if (m_dialog) m_dialog->setWindowModality(Qt::ApplicationModal);
}

// Shows the dialog and returns when it is closed, since exec runs its own event loop. m_running
// tells stopModal that there is such a loop to end.
void QtChooserWindow::runModal() {
  if (!m_dialog) return;
  m_running = true;
  m_dialog->exec();
  m_running = false;
}

void QtChooserWindow::stopModal() {
  // done would also hide a dialog that is not in exec, so it is called only while runModal is
  // active.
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
  // setAccessoryView adds a widget to the dialog's layout, which works with Qt's own dialog and
  // not with a native one.
  m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  m_dialog->setAcceptMode(QFileDialog::AcceptSave);
}

QtSavePanel::~QtSavePanel() {
  // The view is released while the dialog that holds its widget still exists.
  m_accessory.reset();
  delete m_dialog.data();
}

void QtSavePanel::setAccessoryView(const ZQViewPtr& view) {
  auto* qt = dynamic_cast<QtView*>(view.get());
  if (!qt || !qt->widget() || !m_dialog) return;
  // Adds the view as a new last row across all columns: with four rows, numbered 0 to 3, rowCount
  // is 4, the first free index.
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
  // Passes the full path of each row to the predicate, folders as well as files. Without a
  // predicate or a file system source, every row is shown.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!model || !m_show) return true;
    return m_show(model->filePath(model->index(row, 0, parent)).toStdString());
  }

 private:
  std::function<bool(const std::string&)> m_show;
};
}  // namespace

// Opens the panel and returns at once; the result reaches done later, when the dialog finishes. A
// window of another kind leaves the panel without a parent.
void QtOpenPanel::beginSheet(const ZQOpenPanelOptions& options, ZQChooserWindow* window, Completion done) {
  auto* chooser = dynamic_cast<QtChooserWindow*>(window);
  m_dialog = new QFileDialog(chooser ? chooser->dialog() : nullptr);
  // The dialog deletes itself after closing, so the finished handler reads the paths while it
  // still exists.
  m_dialog->setAttribute(Qt::WA_DeleteOnClose);
  m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  m_dialog->setOption(QFileDialog::ReadOnly, !options.canCreateDirectories);
  // Folders are the choice only if files are not allowed; with both allowed, the panel picks an
  // existing file.
  if (options.canChooseDirectories && !options.canChooseFiles) {
    m_dialog->setFileMode(QFileDialog::Directory);
    m_dialog->setOption(QFileDialog::ShowDirsOnly, true);
  } else {
    m_dialog->setFileMode(QFileDialog::ExistingFile);
  }
  if (!options.directory.empty()) m_dialog->setDirectory(QString::fromStdString(options.directory));
  if (!options.fileTypes.empty()) {
    QStringList filters;
    // An extension such as jpg becomes the pattern *.jpg.
    for (const std::string& t : options.fileTypes) filters << QString::fromStdString("*." + t);
    m_dialog->setNameFilters(filters);
  }
  if (options.shouldShowFilename) m_dialog->setProxyModel(new PanelFilter(options.shouldShowFilename, m_dialog));
  m_dialog->setWindowModality(Qt::WindowModal);
  QFileDialog* dialog = m_dialog;
  QObject::connect(dialog, &QFileDialog::finished, [dialog, done](int result) {
    std::vector<std::string> paths;
    // The paths are collected whatever the outcome, so the receiver must look at the first
    // argument, 1 for accepted and 0 otherwise.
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
  // The tags set below are what WidgetCell searches for when the list asks for the frame of a
  // part.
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
  // Used for the first display and for later updates. The icon is fitted into 64 by 64 with its
  // proportions kept, so 128 by 96 becomes 64 by 48.
  auto show = [picture, title](const std::optional<QImage>& image, const std::string& text) {
    // An icon that does not decode leaves the title alone.
    if (image && !image->isNull())
      picture->setPixmap(QPixmap::fromImage(image->scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    title->setText(QString::fromStdString(text));
  };
  show(icon, name);
  // With an item, the cell follows its changes: each updateBindings notice reads the icon and name
  // again. The handlers keep a plain pointer to the item, so it must outlive the cell.
  if (item) {
    QPointer<QWidget> guard(cell);
    item->addObserver(cell, "updateBindings", [guard, show, read](const std::string&) {
      if (!guard) return;
      auto [image, text] = read();
      show(image, text);
    });
    // The cell's address is the observer's identity, so it is unregistered when the cell is
    // destroyed.
    QObject::connect(cell, &QObject::destroyed, [item, cell] { item->removeObserver(cell); });
  }
  return cell;
}

// The last string of each entry is the action name that performAction receives when the item is
// chosen; the order here is the order in the menu.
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

// Fills in the factories for windows, views, cells and open panels, then hands them over in one
// call. Each of the first three picks by nib name and returns an empty result for a name it does
// not know.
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
    return ZQViewPtr(MakeFileTypeView(owner));
  };
  f.cell = [](const std::string& nib) -> ZQCellPrototypePtr {
    if (nib == "ZQProfileLayoutItem")
      return std::make_shared<WidgetCellPrototype>([](const ZQItemPtr& owner) -> QWidget* {
        auto* item = dynamic_cast<ZQProfileLayoutItem*>(owner.get());
        // An item of another type gives no widget, and instantiateWithOwner then makes no cell.
        if (!item) return nullptr;
        ZQProfileDisplayItem* d = &item->displayItem();
        auto read = [d] { return std::pair{d->displayIconImage(), d->displayName()}; };
        return MakeCell(d->displayIconImage(), d->displayName(), d, read);
      });
    if (nib == "ZQDestinationLayoutItem")
      return std::make_shared<WidgetCellPrototype>([](const ZQItemPtr& owner) -> QWidget* {
        auto* item = dynamic_cast<ZQDestinationLayoutItem*>(owner.get());
        if (!item) return nullptr;
        // Points into the layout item; the cell reads its icon and name through this pointer at
        // each update.
        ZQDestinationDisplayItem* d = &item->displayItem();
        auto read = [d] { return std::pair{d->displayIconImage(), d->displayName()}; };
        return MakeCell(d->displayIconImage(), d->displayName(), d, read);
      });
    return nullptr;
  };
  f.openPanel = [] { return std::make_unique<QtOpenPanel>(); };
  ZQSetNibFactories(std::move(f));
}
