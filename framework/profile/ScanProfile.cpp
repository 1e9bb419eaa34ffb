/*
 * Runs the profile chooser window from opening to result. A static call builds a chooser, which
 * selects a scanner, loads its window and blocks in runModal() until chooseSheetProfile() or
 * endSheet() stops it; the chosen profile is then copied out of the store the chooser inherits.
 * The store holds the selection and the list follows it through SelectInList(), while a click goes
 * the other way through _profileSelectAction(). _returnSelectedProfile carries the user's decision
 * from the ending action to the waiting run, and _session tells that action how the window was
 * opened.
 */
#include "framework/profile/ScanProfile.h"

#include <cstdio>

#include "framework/support/ScannerInfo.h"
#include "platform/Bundle.h"
#include "platform/PlatformException.h"
#include "platform/Preferences.h"

using vxplat::PlistValue;

// A const at namespace scope is private to its source file by default; the extern declarations in
// the header are what let other files link to these two keys.
const char* const k_scanner_device_id_key = "ProductID";
const char* const k_profile_chooser_split_view_collapsed = "ZQProfileChooserSplitViewIsCollapsed";

namespace {
constexpr const char* kProfileInspectorNib = "ProfileInspector";
constexpr const char* kProfileLayoutItemNib = "ZQProfileLayoutItem";

// Four lower-case hex digits with leading zeros, so 171 becomes "0x00ab". The longest result is
// six characters and a terminator, which fits the eight-byte buffer.
std::string ScannerNameForPID(std::uint16_t pid) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%04x", pid);
  return name;
}
}  // namespace

// Rows compare equal when they share the same display item object. Against a property list value,
// the display item itself decides, which is how SelectInList() can find a row from nothing but a
// key string.
bool ZQProfileLayoutItem::isEqual(const ZQLayoutObject& object) const {
  if (ZQLayoutItem::isEqual(object)) return true;
  if (const auto* item = std::get_if<ZQItemPtr>(&object)) {
    auto* other = dynamic_cast<const ZQProfileLayoutItem*>(item->get());
    return other && other->m_item == m_item;
  }
  const PlistValue& value = std::get<PlistValue>(object);
  if (value.isString()) return m_item->isEqual(value.string());
  return m_item->isEqual(value);
}

// --- Making choosers ---------------------------------------------------------------

ScanProfile::ScanProfile(bool onlyConnected, const PlistValue& records) : ZQProfileDictionary(onlyConnected, records) {
  // More than one connected scanner lets the user switch.
  std::size_t connected = 0;
  for (const PlistValue& record : records.items()) {
    const PlistValue* c = record.isDictionary() ? record.find(k_scanner_connected_key) : nullptr;
    // The connected mark may be a boolean or a number. Records marked true, 1, 0 and one without a
    // mark count as two connected scanners, so switching is allowed; a value that is not a
    // dictionary is passed over.
    if (c && ((c->isBoolean() && c->boolean()) || (c->isNumber() && c->integer() != 0))) ++connected;
  }
  _allowScannerSelection = connected > 1;
}

// The resize observer, the "selectedProfile" observer and the list's action all capture this, so
// they are detached while the object is still whole. The window goes later, with the members.
// _splitViewController is declared after _profileSheet and is therefore destroyed before it, which
// matters because its destructor still calls the split view.
ScanProfile::~ScanProfile() {
  StopObserving();
  removeObserver(this);
  // The list may tell its target of the removals its window's end makes.
  if (ZQButtonLayoutView* list = Selector()) {
    list->setTarget(nullptr);
    list->setAction(nullptr);
  }
}

// Fetching the records comes first because the constructor has no way to report a missing store;
// the result is then null. The constructor is private, so std::make_unique cannot be used here.
std::unique_ptr<ScanProfile> ScanProfile::initWithOnlyConnectedScanners(bool onlyConnected) {
  std::optional<PlistValue> records = StoreRecords(onlyConnected);
  if (!records) return nullptr;
  return std::unique_ptr<ScanProfile>(new ScanProfile(onlyConnected, *records));
}

std::unique_ptr<ScanProfile> ScanProfile::sharedScanProfile() { return initWithOnlyConnectedScanners(true); }

std::unique_ptr<ScanProfile> ScanProfile::sharedScanProfileForOnlyConnectedScanners(bool onlyConnected) {
  return initWithOnlyConnectedScanners(onlyConnected);
}

// --- Class-level runs ----------------------------------------------------------------

ScanProfile::Profile ScanProfile::returnProfileDictionaryForDeviceWithPID(std::uint16_t pid, ZQWindow* window) {
  return returnProfileDictionaryForDeviceWithPID(pid, window, true);
}

// The chooser lives only for this call. What comes back is a deep copy of the profile, so it stays
// valid after the chooser and its window are gone.
ScanProfile::Profile ScanProfile::returnProfileDictionaryForDeviceWithPID(std::uint16_t pid, ZQWindow* window,
                                                                          bool onlyConnected) {
  std::unique_ptr<ScanProfile> chooser = sharedScanProfileForOnlyConnectedScanners(onlyConnected);
  return chooser ? chooser->_openProfilesForDeviceWithPID(pid, window) : std::nullopt;
}

ScanProfile::Profile ScanProfile::returnProfileDictionaryForDeviceWithName(const Key& name, ZQWindow* window) {
  return returnProfileDictionaryForDeviceWithName(name, window, true);
}

ScanProfile::Profile ScanProfile::returnProfileDictionaryForDeviceWithName(const Key& name, ZQWindow* window,
                                                                           bool onlyConnected) {
  std::unique_ptr<ScanProfile> chooser = sharedScanProfileForOnlyConnectedScanners(onlyConnected);
  return chooser ? chooser->_openProfilesForDeviceWithName(name, window) : std::nullopt;
}

namespace {
// A finished run writes the key into the dictionary it returns, so the key can be read from there.
// A cancelled run has no dictionary and gives no key.
ScanProfile::Key KeyOf(const ScanProfile::Profile& profile) {
  if (!profile) return std::nullopt;
  const PlistValue* key = profile->find(k_profile_key_key);
  return key && key->isString() ? ScanProfile::Key(key->string()) : std::nullopt;
}
}  // namespace

ScanProfile::Key ScanProfile::returnProfileKeyForDeviceWithPID(std::uint16_t pid, ZQWindow* window) {
  return KeyOf(returnProfileDictionaryForDeviceWithPID(pid, window, true));
}

ScanProfile::Key ScanProfile::returnProfileKeyForDeviceWithPID(std::uint16_t pid, ZQWindow* window, bool onlyConnected) {
  return KeyOf(returnProfileDictionaryForDeviceWithPID(pid, window, onlyConnected));
}

ScanProfile::Key ScanProfile::returnProfileKeyForDeviceWithName(const Key& name, ZQWindow* window) {
  return returnProfileKeyForDeviceWithName(name, window, true, std::nullopt);
}

ScanProfile::Key ScanProfile::returnProfileKeyForDeviceWithName(const Key& name, ZQWindow* window, bool onlyConnected) {
  return returnProfileKeyForDeviceWithName(name, window, onlyConnected, std::nullopt);
}

// The other key-by-name forms end here with no preselected key. Here selectedKey is handed to the
// run, which sets it before the window loads.
ScanProfile::Key ScanProfile::returnProfileKeyForDeviceWithName(const Key& name, ZQWindow* window, bool onlyConnected,
                                                                const Key& selectedKey) {
  std::unique_ptr<ScanProfile> chooser = sharedScanProfileForOnlyConnectedScanners(onlyConnected);
  return chooser ? KeyOf(chooser->_openProfilesForDeviceWithName(name, window, selectedKey)) : std::nullopt;
}

// --- One run --------------------------------------------------------------------------

ScanProfile::Profile ScanProfile::_openProfilesForDeviceWithPID(std::uint16_t pid, ZQWindow* window) {
  _selectedPID = pid;
  // Product id 0 stands for no particular scanner: it passes no name, so the run picks the first
  // scanner itself and leaves scanner switching as the constructor set it.
  return _openProfilesForDeviceWithName(pid == 0 ? Key() : Key(ScannerNameForPID(pid)), window);
}

ScanProfile::Profile ScanProfile::_openProfilesForDeviceWithName(const Key& name, ZQWindow* window, const Key& key) {
  if (name) {
    // A caller who names a scanner fixes it for the run, so the user may not switch even when
    // several are connected.
    _allowScannerSelection = false;
    // Names starting with "0x" are taken as scanner names unchanged; others are treated as display
    // names and looked up. The base class setter is called directly because the window is not
    // loaded yet and there is no list to refill.
    if (name->rfind("0x", 0) == 0 || name->rfind("0X", 0) == 0) {
      ZQProfileDictionary::setSelectedScannerName(*name);
    } else {
      // Without a match the scanner stays none, and awakeFromNib() falls back to the first one if
      // the store still reports no selection. When two scanners share a display name, the last in
      // the mapping wins, as the loop does not stop at a match.
      Key scanner;
      for (const auto& [display, hex] : keyMapping())
        if (display == *name) scanner = hex;
      ZQProfileDictionary::setSelectedScannerName(scanner);
    }
  } else if (!nameMapping().empty()) {
    std::string first = nameMapping().front().first;
    // "0xffff" is passed over when there is another entry: a mapping of "0xffff", "0x00ab" selects
    // "0x00ab", while "0xffff" alone is still selected.
    if (first == "0xffff" && nameMapping().size() > 1) first = nameMapping()[1].first;
    ZQProfileDictionary::setSelectedScannerName(first);
  }
  if (key) setSelectedProfileKey(key);
  _loadProfileNib();
  if (window) {
    _profileSheet->beginSheet(window);
    // EndRun() reads this to undo the matching kind of opening, so it must be set before
    // runModal() starts handling actions.
    _session = false;
  } else {
    _profileSheet->beginModalSession();
    _session = true;
  }
  // Blocks until EndRun() calls stopModal(). The lines below therefore see the selection and the
  // flags as the ending action left them.
  _profileSheet->runModal();
  StopObserving();

  std::optional<PlistValue> profile = selectedProfile();
  const Key& selectedKey = _selectedProfileKey();
  const Key scanner = selectedScannerName();
  if (_returnSelectedProfile && profile && selectedKey && scanner) {
    // The three values are written into the stored profile before it is copied, so the store and
    // the caller's copy both carry them. Later changes to the store do not reach the caller.
    if (PlistValue* stored = SelectedProfileInCache(); stored && stored->isMutableDictionary()) {
      stored->set(k_profile_key_key, PlistValue::String(*selectedKey));
      stored->set(k_scanner_model_name_key, PlistValue::String(selectedScannerDisplayName().value_or("")));
      stored->set(k_scanner_device_id_key, PlistValue::Integer(pidFromProfileKey(*selectedKey)));
      return stored->mutableDeepCopy();
    }
  }
  // These messages name only what is absent. Cancelling with a profile, key and scanner in place
  // returns none without printing anything.
  if (!profile) std::fprintf(stderr, "missing profile\n");
  if (!selectedKey) std::fprintf(stderr, "missing profile key\n");
  if (!scanner) std::fprintf(stderr, "missing scanner name\n");
  return std::nullopt;
}

// The window is loaded once and kept, but awakeFromNib() runs on each call. A failed load throws
// before any sheet or session has begun, so there is nothing to end.
void ScanProfile::_loadProfileNib() {
  if (!_profileSheet) {
    _profileSheet = ZQLoadWindowNib(kProfileInspectorNib, *this);
    if (!_profileSheet) throw vxplat::PlatformException("PROFILE CHOOSER ERROR", "Unable to open ProfileInspector.nib");
  }
  awakeFromNib();
}

void ScanProfile::awakeFromNib() {
  if (ZQButtonLayoutView* list = Selector()) {
    // Every selection, by key, by index or by a removal, moves the highlight.
    removeObserver(this, "selectedProfile");
    // The earlier observer is removed first so that waking a second time does not leave two
    // callbacks for each change.
    addObserver(this, "selectedProfile", [this](const std::string&) { SelectInList(); });
    list->setCellPrototypeNib(ZQLoadCellNib(kProfileLayoutItemNib));
    list->setSelectionHighlights(ZQChooserSelectionHighlights());
    // The chooser is the target; the list does not own it.
    list->setTarget(ZQTarget(static_cast<void*>(this), [](void*) {}));
    list->setAction([this](const ZQTarget&, ZQButtonLayoutView&) { _profileSelectAction(); });
    _populateProfileMatrixWithProfiles();
  }
  // The name is read before clear() and set again after it. The setter used here is the override,
  // so setting it also refills the list and selects the scanner's sticky profile.
  Key scanner = selectedScannerName();
  if (!scanner && !nameMapping().empty()) scanner = nameMapping().front().first;
  clear();
  setSelectedScannerName(scanner);

  SplitViewInterface* split = _profileSheet ? _profileSheet->splitView() : nullptr;
  if (!split) return;
  _splitViewController = std::make_unique<SplitViewController>(split, k_profile_chooser_split_view_collapsed);
  // Restoring may toggle the splitter and post a resize notification before the observer below
  // exists, and posts nothing when the state already fits. The buttons are therefore updated by
  // hand at the end.
  _splitViewController->restoreSplitterState();
  StopObserving();
  _resizeObserver = vxplat::NotificationCenter::defaultCenter().AddObserver(
      this, kSplitViewDidResizeSubviewsNotification, [this](const vxplat::Notification&) { _updateMatrixButtons(); });
  _updateMatrixButtons();
}

// Can be called repeatedly: the id is reset to 0, which stands for no observer. The run, the next
// wake and the destructor all rely on this.
void ScanProfile::StopObserving() {
  if (_resizeObserver) vxplat::NotificationCenter::defaultCenter().RemoveObserver(_resizeObserver);
  _resizeObserver = 0;
}

// --- The list ------------------------------------------------------------------------------

bool ScanProfile::scannerSelectionEnabled() const { return _allowScannerSelection && nameMapping().size() > 1; }

// The base must take the name first, because the list is filled from the store's keys. Before the
// window is loaded the refill does nothing, yet the sticky index is still applied.
void ScanProfile::setSelectedScannerName(const std::optional<std::string>& name) {
  ZQProfileDictionary::setSelectedScannerName(name);
  _populateProfileMatrixWithProfiles();
  setSelectedProfileTag(stickyProfileIndex());
}

void ScanProfile::setSelectedProfileKey(const std::optional<std::string>& key) {
  _setSelectedProfileKey(key);
  SelectInList();
}

void ScanProfile::SelectInList() {
  ZQButtonLayoutView* list = Selector();
  if (!list) return;
  const Key& key = _selectedProfileKey();
  if (key && hasSelectedProfile()) {
    list->setSelectedObject(PlistValue::String(*key));
    // The list is asked what it really selected, since the key may have no row. In that case the
    // highlight is cleared rather than left on another profile.
    if (list->selectedObject() && list->selectedObject()->isEqual(PlistValue::String(*key))) return;
  }
  list->selectNothing();
}

void ScanProfile::_updateProfileIcons() {
  ZQButtonLayoutView* list = Selector();
  if (!list) return;
  if (auto* item = dynamic_cast<ZQProfileLayoutItem*>(list->selectedObject().get())) item->displayItem().update();
}

std::optional<QImage> ScanProfile::_imageForName(const std::string& name) { return ZQChooserTifImage(name); }

// Refilling drops the current highlight and goes back to the sticky profile. Callers that want
// another one selected must set its key afterwards. With no display items the list stays empty.
void ScanProfile::_populateProfileMatrixWithProfiles() {
  ZQButtonLayoutView* list = Selector();
  if (!list) return;
  list->removeAll();
  if (std::optional<ZQProfileDisplayItems> items = _profileDisplayItemsForKeys(_profileKeys()))
    for (const auto& item : *items) list->addItem(std::make_shared<ZQProfileLayoutItem>(item));
  setSelectedProfileKey(stickyProfileKey());
}

// With no row selected the store's key is left alone, so an action sent by an empty list does not
// clear the selection.
void ScanProfile::_profileSelectAction() {
  ZQButtonLayoutView* list = Selector();
  if (!list) return;
  if (auto* item = dynamic_cast<ZQProfileLayoutItem*>(list->selectedObject().get()))
    _setSelectedProfileKey(item->displayItem().itemKey());
}

void ScanProfile::_updateMatrixButtons() {
  if (!_profileSheet || !_splitViewController) return;
  ZQUpdateChooserButtons(*_profileSheet, _splitViewController->leftViewMaximized(), "Profile");
}

// --- Commands ------------------------------------------------------------------------------

void ScanProfile::ExpandSettings() {
  if (_splitViewController) _splitViewController->expandSplitter();
}

// The new key is kept aside because refilling the list selects the sticky profile; only the last
// call moves the selection to the new one. The pane is opened first so that its settings are in
// view.
void ScanProfile::NewProfile(const std::string& type) {
  ExpandSettings();
  Key key = _newProfileOfType(type);
  _populateProfileMatrixWithProfiles();
  setSelectedProfileKey(key);
}

void ScanProfile::duplicateCurrentProfile() {
  ExpandSettings();
  Key key = _duplicateSelectedProfile();
  _saveDictionary();
  _populateProfileMatrixWithProfiles();
  setSelectedProfileKey(key);
}

// The set of profiles does not change, so the list is not refilled and only the selected row is
// redrawn.
void ScanProfile::resetCurrentProfile() {
  ExpandSettings();
  _resetSelectedProfile();
  _updateProfileIcons();
}

void ScanProfile::deleteCurrentProfile() {
  if (ZQButtonLayoutView* list = Selector()) list->removeAll();
  _removeSelectedProfile();
  _populateProfileMatrixWithProfiles();
}

void ScanProfile::toggleSettingsView() {
  if (_splitViewController) _splitViewController->toggleSplitter();
}

bool ScanProfile::validateMenuItem(const ZQMenuItem& item) {
  if (item.tag == 1) return _profileLocked();
  if (item.tag == 3) return !_profileLocked();
  return true;
}

void ScanProfile::runProfileCreatePopup() {
  ZQPopUpChooserMenu(_profileSheet.get(), ZQChooserMenu::Create, ZQChooserButton::Add,
                     [this](const ZQMenuItem& item) { return validateMenuItem(item); });
}

void ScanProfile::runProfileActionsPopup() {
  ZQPopUpChooserMenu(_profileSheet.get(), ZQChooserMenu::Action, ZQChooserButton::Action,
                     [this](const ZQMenuItem& item) { return validateMenuItem(item); });
}

// --- Ending --------------------------------------------------------------------------------

void ScanProfile::chooseSheetProfile() {
  // Set here as well as in sheetDidEnd(), because a modal session ends without that call and the
  // flag would otherwise keep its initial false.
  _returnSelectedProfile = true;
  _returnCode = 1;
  EndRun();
}

void ScanProfile::endSheet() {
  _returnSelectedProfile = false;
  _returnCode = 0;
  EndRun();
}

void ScanProfile::sheetDidEnd(int returnCode) { _returnSelectedProfile = returnCode == 1; }

// Both branches call stopModal(), which lets the waiting runModal() return. A sheet also passes
// its code through sheetDidEnd(), where 1 means the profile was chosen and anything else means it
// was not.
void ScanProfile::EndRun() {
  if (!_profileSheet) return;
  if (_session) {
    _profileSheet->endModalSession();
    _profileSheet->orderOut();
    _profileSheet->stopModal();
    _profileSheet->close();
  } else {
    _profileSheet->endSheet(static_cast<int>(_returnCode));
    sheetDidEnd(static_cast<int>(_returnCode));
    _profileSheet->orderOut();
    _profileSheet->stopModal();
  }
}

void ScanProfile::performAction(const std::string& action) {
  // The window's controls reach the chooser by action name, so a new action needs an entry here. A
  // name without one is ignored.
  static const std::vector<std::pair<const char*, void (ScanProfile::*)()>> actions = {
      {"chooseSheetProfile", &ScanProfile::chooseSheetProfile},
      {"endSheet", &ScanProfile::endSheet},
      {"runProfileCreatePopup", &ScanProfile::runProfileCreatePopup},
      {"runProfileActionsPopup", &ScanProfile::runProfileActionsPopup},
      {"newPictureProfile", &ScanProfile::newPictureProfile},
      {"newDocumentProfile", &ScanProfile::newDocumentProfile},
      {"newSlideProfile", &ScanProfile::newSlideProfile},
      {"newNegativeProfile", &ScanProfile::newNegativeProfile},
      {"duplicateCurrentProfile", &ScanProfile::duplicateCurrentProfile},
      {"resetCurrentProfile", &ScanProfile::resetCurrentProfile},
      {"deleteCurrentProfile", &ScanProfile::deleteCurrentProfile},
      {"toggleSettingsView", &ScanProfile::toggleSettingsView},
      {"_profileSelectAction", &ScanProfile::_profileSelectAction},
  };
  for (const auto& [name, method] : actions)
    if (action == name) return (this->*method)();
}
