#include "framework/profile/ChooserWindow.h"

#include <cctype>

#include "framework/support/ZQColor.h"
#include "platform/Bundle.h"

namespace {
ZQNibFactories& Factories() {
  static ZQNibFactories factories;
  return factories;
}
}  // namespace

void ZQSetNibFactories(ZQNibFactories factories) { Factories() = std::move(factories); }
const ZQNibFactories& ZQInstalledNibFactories() { return Factories(); }

std::unique_ptr<ZQChooserWindow> ZQLoadWindowNib(const std::string& nib, ZQNibOwner& owner) {
  return Factories().window ? Factories().window(nib, owner) : nullptr;
}

std::optional<ZQViewPtr> ZQLoadViewNib(const std::string& nib, ZQNibOwner& owner) {
  return Factories().view ? Factories().view(nib, owner) : std::nullopt;
}

ZQCellPrototypePtr ZQLoadCellNib(const std::string& nib) {
  return Factories().cell ? Factories().cell(nib) : nullptr;
}

std::unique_ptr<ZQOpenPanel> ZQMakeOpenPanel() {
  return Factories().openPanel ? Factories().openPanel() : nullptr;
}

vxplat::PlistValue ZQChooserSelectionHighlights() {
  using vxplat::PlistValue;
  PlistValue outer = PlistValue::Dictionary();
  outer.set(K_ButtonLayoutSelectionTag, PlistValue::Integer(10));
  outer.set(K_ButtonLayoutSelectionCornerRadius, PlistValue::Real(4.0));
  outer.set(K_ButtonLayoutSelectionFrameInset, PlistValue::String("{4, 4}"));
  outer.set(K_ButtonLayoutSelectionFillColor, PlistValue::String(*NSStringFromColor(ZQNamedColor::lightGray)));
  PlistValue inner = PlistValue::Dictionary();
  inner.set(K_ButtonLayoutSelectionTag, PlistValue::Integer(20));
  inner.set(K_ButtonLayoutSelectionCornerRadius, PlistValue::Real(8.0));
  inner.set(K_ButtonLayoutSelectionFillColor,
            PlistValue::String(*NSStringFromColor(ZQNamedColor::selectedTextBackground)));
  PlistValue regions = PlistValue::Array();
  regions.append(std::move(outer));
  regions.append(std::move(inner));
  PlistValue highlights = PlistValue::Dictionary();
  highlights.set(K_ButtonLayoutSelectionRegions, std::move(regions));
  return highlights;
}

std::optional<QImage> ZQChooserTifImage(const std::string& name) {
  const std::string path = vxplat::FrameworkBundle().pathForResource(name, "tif");
  if (path.empty()) return std::nullopt;
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return std::nullopt;
  return image;
}

void ZQUpdateChooserButtons(ZQChooserWindow& window, bool listMaximized, const std::string& noun) {
  const vxplat::Bundle framework = vxplat::FrameworkBundle();
  std::string lower = noun;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto tip = [&](const std::string& key) { return framework.localizedStringForKey(key, "", "Localizable"); };
  window.setButtonImage(ZQChooserButton::Info, ZQChooserTifImage(listMaximized ? "BB_Info-N" : "BB_Info-H"));
  window.setButtonToolTip(ZQChooserButton::Info,
                          tip(std::string(listMaximized ? "Show " : "Hide ") + noun + " Settings"));
  window.setButtonToolTip(ZQChooserButton::Add, tip("Create new " + lower));
  window.setButtonToolTip(ZQChooserButton::Action, tip("Perform tasks with the selected " + lower));
}

void ZQPopUpChooserMenu(ZQChooserWindow* window, ZQChooserMenu menu, ZQChooserButton sender,
                        const std::function<bool(const ZQMenuItem&)>& validate) {
  if (window == nullptr || !window->hasMenu(menu)) return;
  window->popUpMenu(menu, sender, kChooserMenuPoint, validate);
}

bool ZQSettingShown(const ZQSettingRow& row) { return !row.shown || row.shown(); }
bool ZQSettingShown(const ZQSettingGroup& group) { return !group.shown || group.shown(); }

bool ZQSettingEnabled(const ZQSettingRow& row, vxplat::KeyValueObservable& target) {
  if (row.enabled) return row.enabled();
  if (row.write || row.control == ZQSettingControl::Info || row.control == ZQSettingControl::Picture ||
      row.control == ZQSettingControl::Path)
    return true;
  const vxplat::PropertyTable* table = target.propertyTable();
  return !table || !table->has(row.key) || table->isWritable(row.key);
}

std::vector<std::string> ZQShownSettingKeys(const ZQSettingsPane& pane) {
  std::vector<std::string> keys;
  for (const ZQSettingRow& row : pane.header)
    if (ZQSettingShown(row)) keys.push_back(row.key);
  for (const ZQSettingGroup& group : pane.groups) {
    if (!ZQSettingShown(group)) continue;
    for (const ZQSettingRow& row : group.rows)
      if (ZQSettingShown(row)) keys.push_back(row.key);
  }
  return keys;
}

const ZQSettingRow* ZQFindSettingRow(const ZQSettingsPane& pane, const std::string& key) {
  for (const ZQSettingRow& row : pane.header)
    if (row.key == key) return &row;
  for (const ZQSettingGroup& group : pane.groups)
    for (const ZQSettingRow& row : group.rows)
      if (row.key == key) return &row;
  return nullptr;
}

void ZQWriteSetting(const ZQSettingRow& row, vxplat::KeyValueObservable& target, const vxplat::PlistValue& value) {
  if (row.write) row.write(value);
  else target.setValueForKey(value, row.key);
}
