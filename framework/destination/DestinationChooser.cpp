/*
 * Runs the chooser in which the user picks, creates and edits stored destinations, and hands back
 * the picked one. A run loads the window, fills its list, blocks in a modal loop and then reads
 * the result that the OK or Cancel action left in the chooser's members. The settings controls
 * read and write through a property table, which passes most keys on to the current destination in
 * the store. The store's current key is therefore the central state: after it changes, the code
 * announces updateDestinationBindings so that the controls read their values again. The same
 * object can instead supply only the file type view, attached to a save panel.
 */
#include "framework/destination/DestinationChooser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "framework/destination/ZQDestinationBundle.h"
#include "framework/destination/ZQDestinationStrings.h"
#include "framework/support/IconBuilder.h"
#include "framework/support/ZQPrinterExtensions.h"
#include "platform/Bundle.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

using vxplat::KeyValueObservable;
using vxplat::PropertyTable;
using S = ZQDestinationStrings;

const char* const k_destination_chooser_split_view_collapsed = "ZQDestinationChooserSplitViewIsCollapsed";

namespace {
constexpr const char* kDestinationChooserNib = "DestinationChooser";
constexpr const char* kFileTypeChooserNib = "ImageFileTypeChooser";
constexpr const char* kDestinationLayoutItemNib = "ZQDestinationLayoutItem";
// TIFF's number for LZW compression. A chooser run with _isBW set drops this type's label from the
// list and replaces it when it is the stored choice.
constexpr std::int64_t kLZW = 5;

// "/Applications/Mail.app" gives "Mail.app"; a name without a slash comes back whole, and a path
// that ends in a slash gives an empty string.
std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The cast is unchecked. It holds because ChooserTable is handed to KeyValueObservable only by the
// DestinationChooser constructor, so every object the table's functions receive is a chooser.
DestinationChooser& Chooser(KeyValueObservable& o) { return static_cast<DestinationChooser&>(o); }

// How a forwarding property writes.
enum class Write { None, Save, SaveRefresh };

// A property read from the current destination's property of `storeName`
// (its default without a store, a current destination or a value) and
// written back through the store, which saves.
void Forward(PropertyTable& t, const std::string& name, std::optional<PlistValue> fallback, Write write,
             const std::string& storeName = std::string()) {
  // The public name and the store's name may differ: destinationFilePrefix is kept in the store as
  // destinationImageFilePrefix. The setter writes to the store's name but announces the public
  // one, which is what controls are bound to.
  const std::string source = storeName.empty() ? name : storeName;
  PropertyTable::Setter setter;
  // With Write::None the setter stays an empty function and is passed to the table that way, which
  // marks the property as having no write of its own.
  if (write != Write::None)
    setter = [name, source, write](KeyValueObservable& o, const std::optional<PlistValue>& v) {
      DestinationChooser& c = Chooser(o);
      // Without a store the write ends here and nothing is announced. With a store but no current
      // destination the value is dropped, yet the change is still announced, so a bound control
      // goes back to the fallback.
      if (!c.store()) return;
      if (c.currentDestination()) c.store()->setValueForKeyPath(v, source);
      if (write == Write::SaveRefresh) c.updateDestinationSelector();
      c.didChangeValueForKey(name);
    };
  // The getter and setter capture names and the fallback by value and get the chooser as an
  // argument. They must not capture a particular chooser, because one table serves them all.
  t.add(
      name,
      [source, fallback](KeyValueObservable& o) -> std::optional<PlistValue> {
        DestinationChooser& c = Chooser(o);
        if (!c.store() || !c.currentDestination()) return fallback;
        std::optional<PlistValue> v = c.store()->valueForKeyPath(source);
        return v ? v : fallback;
      },
      setter);
}

std::optional<PlistValue> Text(const std::string& text) { return PlistValue::String(text); }
std::optional<PlistValue> Flag(bool on) { return PlistValue::Boolean(on); }

const PropertyTable& ChooserTable() {
  // Built on first use and then shared by every chooser for the rest of the process, so nothing
  // that depends on one chooser may be evaluated while it is being built.
  static const PropertyTable table = [] {
    PropertyTable t;
    using O = std::optional<PlistValue>;
    t.add("destinationType", [](KeyValueObservable& o) -> O {
      DestinationChooser& c = Chooser(o);
      // The setter below does nothing: a write to the type is accepted and dropped, since the type
      // comes from the stored destination.
      return c.store() && c.currentDestination() ? c.store()->valueForKeyPath(k_destination_type_key) : std::nullopt;
    }, [](KeyValueObservable&, const O&) {});
    // The first character of the type, or an empty string when there is no destination or the type
    // is not text. With no destination, stuffHidden is thus false and imageTypeUsed true, because
    // both only compare against "P".
    auto abbreviation = [](KeyValueObservable& o) {
      O type = o.valueForKey("destinationType");
      return type && type->isString() && !type->string().empty() ? type->string().substr(0, 1) : std::string();
    };
    t.add("destinationTypeAbbreviation", [abbreviation](KeyValueObservable& o) -> O { return Text(abbreviation(o)); },
          [](KeyValueObservable&, const O&) {});
    t.add("stuffHidden", [abbreviation](KeyValueObservable& o) -> O { return Flag(abbreviation(o) == "P"); });
    t.add("imageTypeUsed", [abbreviation](KeyValueObservable& o) -> O { return Flag(abbreviation(o) != "P"); },
          [](KeyValueObservable&, const O&) {});
    // SaveRefresh goes to values that can alter what the selected list cell shows; the others use
    // Save and leave the cell alone.
    Forward(t, "destinationDisplayName", std::nullopt, Write::SaveRefresh);
    Forward(t, "useDestinationTargetForDisplayName", Flag(true), Write::SaveRefresh);
    Forward(t, "destinationFilePath", std::nullopt, Write::Save);
    Forward(t, "localizedDestinationFilePath", std::nullopt, Write::None);
    Forward(t, "destinationFilePrefix", std::nullopt, Write::Save, "destinationImageFilePrefix");
    t.add("hideOpenDirectoryCheckBox", [](KeyValueObservable&) -> O { return Flag(true); });
    Forward(t, "openDirectoryInFinderAfterSave", Flag(false), Write::Save);
    Forward(t, "destinationImageFileNumbering", Flag(true), Write::Save);
    t.add("allDestinationImageTypes",
          [](KeyValueObservable&) -> O { return vxplat::ToPropertyValue(S::allLocalizedImageTypeNames()); });
    t.add("destinationImageType", [](KeyValueObservable& o) -> O {
      DestinationChooser& c = Chooser(o);
      O v = c.store() && c.currentDestination() ? c.store()->valueForKeyPath("destinationImageType") : std::nullopt;
      return v ? v : Text(k_destination_img_tiff_type);
    }, [](KeyValueObservable& o, const O& v) {
      DestinationChooser& c = Chooser(o);
      if (c.store() && c.currentDestination()) c.store()->setValueForKeyPath(v, "destinationImageType");
      c.didChangeValueForKey("destinationImageType");
      // The label property ignores the value it is given; its setter only announces. Writing
      // nullopt here therefore erases nothing and just makes the panel label be read again for the
      // new image type.
      c.setValueForKey(std::nullopt, "destinationImageTypePanelLabel");
    });
    t.add("destinationImageTypePanelLabel", [](KeyValueObservable& o) -> O {
      DestinationChooser& c = Chooser(o);
      O v = c.store() && c.currentDestination() ? c.store()->valueForKeyPath("destinationImageTypePanelLabel")
                                                : std::nullopt;
      return v ? v : Text("-");
    }, [](KeyValueObservable& o, const O&) { o.didChangeValueForKey("destinationImageTypePanelLabel"); });
    Forward(t, "localizedSaveFileString", Text(""), Write::None);
    Forward(t, "localizedCreateAttachementString", Text(""), Write::None);
    t.add("allDestinationTiffImageCompressionTypeLabels", [](KeyValueObservable& o) -> O {
      return vxplat::ToPropertyValue(Chooser(o).allDestinationTiffImageCompressionTypeLabels());
    });
    // Reading goes through the chooser's own method, which may replace LZW in a black-and-white
    // run, while writing stores the given label as it is.
    t.add("destinationTiffImageCompressionType",
          [](KeyValueObservable& o) -> O { return Text(Chooser(o).destinationTiffImageCompressionType()); },
          [](KeyValueObservable& o, const O& v) {
            DestinationChooser& c = Chooser(o);
            if (c.store() && c.currentDestination()) c.store()->setValueForKeyPath(v, "destinationTiffImageCompressionType");
            c.didChangeValueForKey("destinationTiffImageCompressionType");
          });
    t.add("destinationCopiesToPrint", [](KeyValueObservable& o) -> O {
      DestinationChooser& c = Chooser(o);
      O v = c.store() && c.currentDestination() ? c.store()->valueForKeyPath("destinationCopiesToPrint") : std::nullopt;
      return v ? v : PlistValue::Integer(1);
    }, [](KeyValueObservable& o, const O& v) {
      // A missing or non-number value is passed on as 0, which setDestinationCopiesToPrint raises
      // to 1.
      Chooser(o).setDestinationCopiesToPrint(v && v->isNumber() ? v->integer() : 0);
    });
    t.add("destinationApplicationPath", [](KeyValueObservable& o) -> O {
      DestinationChooser& c = Chooser(o);
      return c.store() && c.currentDestination() ? c.store()->valueForKeyPath(k_destination_app_path_key) : std::nullopt;
    }, [](KeyValueObservable& o, const O& v) {
      Chooser(o).setDestinationApplicationPath(vxplat::FromPropertyValue<OptText>(v));
    });
    Forward(t, "localizedDestinationApplicationPath", std::nullopt, Write::None);
    t.add("mailApps", [](KeyValueObservable& o) -> O { return vxplat::ToPropertyValue(Chooser(o).mailApps()); });
    t.add("mailApp", [](KeyValueObservable& o) -> O { return Text(Chooser(o).mailApp()); },
          [](KeyValueObservable& o, const O& v) { Chooser(o).setMailApp(vxplat::FromPropertyValue<OptText>(v)); });
    Forward(t, "allMailApps", std::nullopt, Write::None);
    Forward(t, "mailApplication", Text("Mail"), Write::SaveRefresh);
    Forward(t, "mailSubject", Text(""), Write::Save);
    Forward(t, "mailBody", Text(""), Write::Save);
    Forward(t, "mailRescaleImage", Flag(false), Write::Save);
    for (const char* name : {"createMultiPageFiles", "createBookMarks", "includeGraphics", "retainTextColors", "embedFonts"})
      Forward(t, name, Flag(false), Write::Save);
    // These flags are read from the store and default to true, so the controls stay enabled while
    // no destination is current. They are tied to imageTextLayering in the rows below.
    for (const char* name : {"createMultiPageFilesEnabled", "createBookMarksEnabled", "includeGraphicsEnabled",
                             "retainTextColorsEnabled", "embedFontsEnabled", "ocrLanguageEnabled"})
      Forward(t, name, Flag(true), Write::None);
    for (const char* name : {"imageTextLayeringChoices", "ocrStyleChoices", "ocrLanguageChoices"})
      Forward(t, name, std::nullopt, Write::None);
    Forward(t, "imageTextLayering", Text("Text"), Write::Save);
    Forward(t, "ocrStyle", std::nullopt, Write::Save);
    Forward(t, "ocrLanguage", Text("English"), Write::Save);
    // This property carries no data: it reads as true and any write counts as true. It exists as a
    // trigger, since the dependencies below make the keys in `everything` announce along with it.
    t.add("updateDestinationBindings", [](KeyValueObservable&) -> O { return Flag(true); },
          [](KeyValueObservable& o, const O&) { Chooser(o).setUpdateDestinationBindings(true); });
    t.add("selectedDestinationTag",
          [](KeyValueObservable& o) -> O { return PlistValue::Integer(Chooser(o).selectedDestinationTag()); },
          [](KeyValueObservable& o, const O& v) {
            // Anything but a number selects tag 0, the value for which selectedDestinationTag asks
            // the store again.
            Chooser(o).setSelectedDestinationTag(v && v->isNumber() ? v->integer() : 0);
          });
    t.add("defaultPrinterName", [](KeyValueObservable&) -> O { return Text(DestinationChooser::defaultPrinterName()); });

    // Which keys announce with which.
    auto& deps = t.dependencies();
    // Each row holds a changed key and then the keys whose values depend on it. For example, a new
    // destinationFilePath also announces the folder icon, the localized path, the destination's
    // icon and its display name. A new property computed from another one needs an entry here, or
    // its control keeps showing the old value.
    const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
        {"destinationImageType",
         {"localizedSaveFileString", "localizedCreateAttachementString", "destinationImageTypePanelLabel"}},
        {"destinationFilePath",
         {"targetFolderIcon", "localizedDestinationFilePath", "destinationIcon", "destinationDisplayName"}},
        {"destinationApplicationPath", {"localizedDestinationApplicationPath", "destinationIcon", "destinationDisplayName"}},
        {"mailApplication", {"destinationIcon"}},
        {"useDestinationTargetForDisplayName", {"destinationDisplayName"}},
        {"imageTextLayering",
         {"createBookMarks", "includeGraphics", "retainTextColors", "embedFonts", "createMultiPageFilesEnabled",
          "createBookMarksEnabled", "includeGraphicsEnabled", "retainTextColorsEnabled", "embedFontsEnabled",
          "ocrLanguageEnabled"}},
    };
    // The keys to read again when another destination becomes current. The loop below adds the
    // dependents from the rows that are not listed here yet, such as destinationIcon.
    std::vector<std::string> everything = {
        "useDestinationTargetForDisplayName", "stuffHidden", "imageTypeUsed", "destinationImageCompressionType",
        "destinationTypeAbbreviation", "destinationFilePath", "destinationFilePrefix", "destinationApplicationPath",
        "mailApps", "mailApp", "destinationImageType", "destinationTiffImageCompressionType",
        "hideOpenDirectoryCheckBox", "openDirectoryInFinderAfterSave", "destinationImageFileNumbering",
        "destinationCopiesToPrint", "allMailApps", "mailApplication", "mailSubject", "mailBody",
        "createMultiPageFiles", "imageTextLayering", "ocrStyle", "ocrLanguage"};
    for (const auto& [changed, dependents] : rows) {
      for (const std::string& d : dependents) {
        // A dependent may stand in several rows: destinationDisplayName is registered with the
        // file path, the application path and the use-target flag. The rows work together only as
        // long as a later registration adds to the earlier ones.
        deps.setKeysTriggeringChangeNotifications({changed}, d);
        // "Enabled" has 7 characters. The size test must come first, because for a shorter name
        // the unsigned size - 7 would wrap and compare would throw. Names with this ending are not
        // added to `everything`, so here they are registered with imageTextLayering alone.
        const bool enabled = d.size() > 7 && d.compare(d.size() - 7, 7, "Enabled") == 0;
        if (!enabled && std::find(everything.begin(), everything.end(), d) == everything.end()) everything.push_back(d);
      }
    }
    for (const std::string& d : everything)
      deps.setKeysTriggeringChangeNotifications({"updateDestinationBindings", "selectedDestinationTag"}, d);
    return t;
  }();
  return table;
}

void Log(const char* text) { std::fprintf(stderr, "%s\n", text); }
}  // namespace

// Compares in three steps: the base class's test, then the display items of two destination items,
// then this item against a plain destination value. A layout item of another class is unequal. The
// plain value matters because setSelectedDestinationTag hands the list a destination, not a layout
// item.
bool ZQDestinationLayoutItem::isEqual(const ZQLayoutObject& object) const {
  if (ZQLayoutItem::isEqual(object)) return true;
  if (const auto* item = std::get_if<ZQItemPtr>(&object)) {
    auto* other = dynamic_cast<const ZQDestinationLayoutItem*>(item->get());
    return other && other->m_item->isEqual(*m_item);
  }
  return m_item->isEqual(std::get<PlistValue>(object));
}

// --- Making choosers ----------------------------------------------------------------------

DestinationChooser::DestinationChooser() : DestinationChooser(std::make_unique<ZQDestinationDictionary>()) {}

// A null store is accepted. The instance methods test _dictionary before they use it and then
// return defaults or do nothing, while value and setValue create a store when they need one.
DestinationChooser::DestinationChooser(std::unique_ptr<ZQDestinationDictionary> store)
    : KeyValueObservable(&ChooserTable()), _dictionary(std::move(store)) {}

DestinationChooser::~DestinationChooser() {
  // The observer's function and the list's action both capture this, so both are detached before
  // any member goes away.
  StopObserving();
  // The list may tell its target of the removals its window's end makes.
  if (ZQButtonLayoutView* list = Selector()) {
    list->setTarget(nullptr);
    list->setAction(nullptr);
  }
}

// Despite the name, nothing is shared: each call makes a new chooser with a new store, owned by
// the caller.
std::unique_ptr<DestinationChooser> DestinationChooser::sharedDestinationChooser() {
  return std::make_unique<DestinationChooser>();
}

DestinationChooser::Destination DestinationChooser::openDestinationsInSheetForWindow(ZQWindow* window, bool isBW) {
  // The chooser is a temporary that is gone once this statement ends, so the result has to be a
  // value and not the store's pointer to the current destination.
  return sharedDestinationChooser()->_openDestinationsInSheetForWindow(window, isBW, std::nullopt);
}

DestinationChooser::Destination DestinationChooser::returnDestinationDictionaryUsingSheetForWindow(ZQWindow* window,
                                                                                                   bool isBW) {
  return openDestinationsInSheetForWindow(window, isBW);
}

OptText DestinationChooser::returnDestinationKeyUsingSheetForWindow(ZQWindow* window, bool isBW) {
  return returnDestinationKeyUsingSheetForWindow(window, isBW, std::nullopt);
}

OptText DestinationChooser::returnDestinationKeyUsingSheetForWindow(ZQWindow* window, bool isBW, const OptText& key) {
  return sharedDestinationChooser()->returnDestinationKeyUsingSheetForWindowWithKey(window, isBW, key);
}

std::unique_ptr<DestinationChooser> DestinationChooser::attachFileTypeChooserToSavePanel(ZQSavePanel* panel) {
  std::unique_ptr<DestinationChooser> chooser = sharedDestinationChooser();
  // When the view can't be attached, the new chooser is destroyed here and the caller gets null.
  if (!chooser->_attachFileTypeChooserToSavePanel(panel)) return nullptr;
  return chooser;
}

// These static forms each ask a store made for that one call; the forms with a leading underscore
// further down ask this chooser's own store.
OptText DestinationChooser::defaultFileDestination() { return ZQDestinationDictionary().defaultFileDestination(); }
OptText DestinationChooser::defaultMailDestination() { return ZQDestinationDictionary().defaultMailDestination(); }
OptText DestinationChooser::defaultPrintDestination() { return ZQDestinationDictionary().defaultPrintDestination(); }
OptText DestinationChooser::defaultAppDestination() { return ZQDestinationDictionary().defaultAppDestination(); }

DestinationChooser::Destination DestinationChooser::destinationDictionaryForKey(const std::string& key) {
  return ZQDestinationDictionary::destinationDictionaryForKey(key);
}

PlistValue DestinationChooser::destinationKeyDictionary() { return ZQDestinationDictionary::destinationKeyDictionary(); }

std::unique_ptr<FileTypeChooser> DestinationChooser::fileTypeChooser() {
  auto chooser = std::make_unique<FileTypeChooser>();
  return chooser->loadNib() ? std::move(chooser) : nullptr;
}

std::unique_ptr<FileTypeChooser> DestinationChooser::fileTypeChooserForDestination(std::shared_ptr<PlistValue> destination) {
  auto chooser = std::make_unique<FileTypeChooser>(std::move(destination));
  return chooser->loadNib() ? std::move(chooser) : nullptr;
}

std::unique_ptr<FileTypeChooser> DestinationChooser::attachFileTypeChooserForDestination(
    std::shared_ptr<PlistValue> destination, ZQSavePanel* panel) {
  std::unique_ptr<FileTypeChooser> chooser = fileTypeChooserForDestination(std::move(destination));
  // Without a panel the chooser is still returned, loaded but not attached; null means that its
  // nib did not load.
  if (chooser && panel) chooser->attachToSavePanel(panel);
  return chooser;
}

std::string DestinationChooser::destinationImageFileExtensionForType(const OptText& type) {
  return S::imageExtensionForImageType(type);
}

// --- Runs -----------------------------------------------------------------------------------

OptText DestinationChooser::returnDestinationKeyUsingSheetForWindowWithKey(ZQWindow* window, bool isBW,
                                                                           const OptText& key) {
  // A cancelled run gives no destination and therefore no key.
  Destination chosen = _openDestinationsInSheetForWindow(window, isBW, key);
  return chosen ? destinationKey(*chosen) : std::nullopt;
}

DestinationChooser::Destination DestinationChooser::_openDestinationsInSheetForWindow(ZQWindow* window, bool isBW,
                                                                                      const OptText& key) {
  // Set before the nib is loaded, because the compression list and the current compression type
  // depend on it as soon as controls read them.
  _isBW = isBW;
  // The key must also be set before loading: awakeFromNib selects the list entry from the store's
  // current key tag. Without a key the store's own current destination is preselected.
  if (key) setKey(key);
  _parentWindow = window ? window : _destinationSheet.get();
  if (_loadDestinationNib()) {
    if (window) {
      _destinationSheet->beginSheet(window);
      // Remembers how the window was opened, since chooseSheetDestination and cancelSheet must end
      // a sheet and a modal session differently. It has to be set before runModal, during which
      // those two are called.
      _session = false;
    } else {
      _destinationSheet->beginModalSession();
      _session = true;
    }
    _destinationSheet->runModal();
  }
  // Read after the modal loop has ended. chooseSheetDestination sets the flag and cancelSheet
  // clears it; even with the flag set the result is empty when no destination is current, for
  // instance after the last one was deleted.
  if (_dictionary && _returnSelectedDestination)
    if (PlistValue* current = currentDestination()) return *current;
  return std::nullopt;
}

bool DestinationChooser::_loadDestinationNib() {
  // The window is kept, so a second run on the same chooser shows it again instead of loading
  // another.
  if (!_destinationSheet) _destinationSheet = ZQLoadWindowNib(kDestinationChooserNib, *this);
  if (!_destinationSheet) return false;
  awakeFromNib();
  if (ZQViewPtr view = fileTypeView()) _destinationSheet->setFileTypeView(view);
  return true;
}

// Called from each of the three loading paths, so it may run several times and also before there
// is a list. _SelectorLoaded is set only once a list is found, and from then on later calls return
// at once, so the list isn't filled twice.
void DestinationChooser::awakeFromNib() {
  ZQButtonLayoutView* list = Selector();
  if (!list || _SelectorLoaded) return;
  _SelectorLoaded = true;
  list->setCellPrototypeNib(ZQLoadCellNib(kDestinationLayoutItemNib));
  list->setSelectionHighlights(ZQChooserSelectionHighlights());
  // The chooser is the target; the list does not own it.
  list->setTarget(ZQTarget(static_cast<void*>(this), [](void*) {}));
  list->setAction([this](const ZQTarget&, ZQButtonLayoutView&) { _destinationSelectAction(); });
  // The list is filled before the selection is made, since setSelectedDestinationTag highlights an
  // entry that must already be there.
  _populateDestinationsMatrix();
  if (_dictionary) setSelectedDestinationTag(_dictionary->keyTag());
  SplitViewInterface* split = _destinationSheet->splitView();
  // Without a split view _splitViewController stays null, and ExpandSettings, toggleSettingsView
  // and _updateMatrixButtons do nothing.
  if (!split) return;
  _splitViewController = std::make_unique<SplitViewController>(split, k_destination_chooser_split_view_collapsed);
  _splitViewController->restoreSplitterState();
  StopObserving();
  _resizeObserver = vxplat::NotificationCenter::defaultCenter().AddObserver(
      this, kSplitViewDidResizeSubviewsNotification, [this](const vxplat::Notification&) { _updateMatrixButtons(); });
  // The splitter was restored before the observer was registered, so the buttons are brought in
  // line with its position once by hand.
  _updateMatrixButtons();
}

// Zero means that no observer is registered, which makes a repeated call harmless.
void DestinationChooser::StopObserving() {
  if (_resizeObserver) vxplat::NotificationCenter::defaultCenter().RemoveObserver(_resizeObserver);
  _resizeObserver = 0;
}

ZQViewPtr DestinationChooser::fileTypeView() {
  // The optional and the view in it mean different things. An empty optional says the nib has not
  // been loaded, so the next call tries again; an optional holding a null view says it was loaded
  // but had no view, and it is not loaded a second time.
  if (!_fileTypeView) {
    std::optional<ZQViewPtr> view = ZQLoadViewNib(kFileTypeChooserNib, *this);
    if (!view) return nullptr;
    _fileTypeView = *view;
    awakeFromNib();
  }
  return *_fileTypeView;
}

bool DestinationChooser::_attachFileTypeChooserToSavePanel(ZQSavePanel* panel) {
  if (!_dictionary) return false;
  // Made read-only before the key changes, so the default file destination is selected for the
  // panel on a store that is already read-only.
  _dictionary->makeReadOnly();
  _dictionary->setKey(_dictionary->defaultFileDestination());
  std::optional<ZQViewPtr> view = ZQLoadViewNib(kFileTypeChooserNib, *this);
  if (!view) {
    std::fprintf(stderr, "unable to load nib named:%s\n", kFileTypeChooserNib);
    return false;
  }
  _fileTypeView = *view;
  awakeFromNib();
  if (*view && panel) {
    panel->setAccessoryView(*view);
    return true;
  }
  // Reached when the nib loaded without a view, when there is no panel, or both; each cause gets
  // its own line.
  if (!*view) Log("_fileTypeView not set");
  if (!panel) Log("panel was nil");
  return false;
}

// --- The store ------------------------------------------------------------------------------

PlistValue* DestinationChooser::currentDestination() const {
  return _dictionary ? _dictionary->currentDestinationDictionary() : nullptr;
}

PlistValue* DestinationChooser::destinationDictionaryForKeyInStore(const std::string& key) const {
  return _dictionary ? _dictionary->destinationForKey(key) : nullptr;
}

void DestinationChooser::setKey(const OptText& key) {
  if (_dictionary) _dictionary->setKey(key);
}

void DestinationChooser::makeReadOnly() {
  if (_dictionary) _dictionary->makeReadOnly();
}

void DestinationChooser::saveDictionary() {
  if (_dictionary) _dictionary->_saveDictionary();
}

OptText DestinationChooser::_defaultFileDestination() const { return _dictionary ? _dictionary->defaultFileDestination() : std::nullopt; }
OptText DestinationChooser::_defaultMailDestination() const { return _dictionary ? _dictionary->defaultMailDestination() : std::nullopt; }
OptText DestinationChooser::_defaultPrintDestination() const { return _dictionary ? _dictionary->defaultPrintDestination() : std::nullopt; }
OptText DestinationChooser::_defaultAppDestination() const { return _dictionary ? _dictionary->defaultAppDestination() : std::nullopt; }
OptText DestinationChooser::stickyDefaultDocumentFileDestination() const {
  return _dictionary ? _dictionary->stickyDefaultDocumentFileDestination() : std::nullopt;
}
OptText DestinationChooser::stickyDefaultImageFileDestination() const {
  return _dictionary ? _dictionary->stickyDefaultImageFileDestination() : std::nullopt;
}

// Orders keys by the number after their first two characters, so a key ending in 9 comes before
// one ending in 12, which plain text order would reverse. The prefix itself is not compared, and a
// key with no digit at the third place counts as 0.
int DestinationChooser::_keyNumberSort(const std::string& a, const std::string& b) {
  auto number = [](const std::string& key) {
    std::int64_t n = 0;
    // Stops at the first non-digit and after ten digits (positions 2 to 11), which keeps n below
    // 10,000,000,000 and well within 64 bits.
    for (std::size_t i = 2; i < key.size() && i < 12 && key[i] >= '0' && key[i] <= '9'; ++i) n = n * 10 + (key[i] - '0');
    return n;
  };
  const std::int64_t x = number(a), y = number(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<std::string> DestinationChooser::_destinationKeys() const {
  if (!_dictionary) return {};
  std::vector<std::string> keys = _dictionary->keys();
  // The sort is stable because different keys can have the same number; those keep the store's
  // order.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const std::string& a, const std::string& b) { return _keyNumberSort(a, b) < 0; });
  return keys;
}

std::int64_t DestinationChooser::_tagForKey(const std::string& key) const {
  return _dictionary ? _dictionary->_tagForKey(key) : 0;
}

bool DestinationChooser::canDeleteCurrentDestination() const {
  return _dictionary && _dictionary->canDeleteCurrentDestination();
}

// --- Selection and the list ----------------------------------------------------------------------

std::int64_t DestinationChooser::selectedDestinationTag() {
  // Zero stands for "not chosen yet", so the tag is fetched from the store on first use and
  // remembered.
  if (_selectedDestinationTag == 0 && _dictionary) _selectedDestinationTag = _dictionary->keyTag();
  return _selectedDestinationTag;
}

void DestinationChooser::setSelectedDestinationTag(std::int64_t tag) {
  _selectedDestinationTag = tag;
  if (_dictionary) {
    // The store moves to the tag first, because both currentDestination below and the controls
    // woken at the end read from it.
    _dictionary->setKeyTag(tag);
    // The highlight is the current destination's, or none.
    if (ZQButtonLayoutView* list = Selector()) {
      // Cleared first so that no old highlight remains when the store has no current destination
      // for the tag.
      list->selectNothing();
      if (PlistValue* current = currentDestination()) list->setSelectedObject(*current);
    }
  }
  // Comes last, so the controls read the newly selected destination. It runs without a store too,
  // in which case they fall back to their defaults.
  setUpdateDestinationBindings(true);
}

void DestinationChooser::updateDestinationSelector() {
  ZQButtonLayoutView* list = Selector();
  if (!list) return;
  // With nothing selected the cast gives null and nothing is updated.
  if (auto* item = dynamic_cast<ZQDestinationLayoutItem*>(list->selectedObject().get())) item->displayItem().update();
}

void DestinationChooser::_populateDestinationsMatrix() {
  ZQButtonLayoutView* list = Selector();
  if (!list) return;
  // Rebuilding drops the layout items and any highlight on them, so a caller must select a
  // destination again afterwards, as awakeFromNib, NewDestination and deleteCurrentDestination do.
  list->removeAll();
  if (!_dictionary) return;
  // The store's items come in the store's key order.
  std::map<std::string, std::shared_ptr<ZQDestinationDisplayItem>> byKey;
  const std::vector<std::string> storeKeys = _dictionary->_destinationKeys();
  const auto items = _dictionary->displayItems();
  // The keys and the display items are parallel lists: item i belongs to key i. The loop stops at
  // the shorter one, and the map then lets the items be added in the numeric order of
  // _destinationKeys.
  for (std::size_t i = 0; i < items.size() && i < storeKeys.size(); ++i) byKey.emplace(storeKeys[i], items[i]);
  for (const std::string& key : _destinationKeys())
    if (auto it = byKey.find(key); it != byKey.end()) list->addItem(std::make_shared<ZQDestinationLayoutItem>(it->second));
}

void DestinationChooser::_updateMatrixButtons() {
  // A resize may be reported, or this may be called, when there is no window or splitter to read;
  // the buttons are then left as they are.
  if (!_destinationSheet || !_splitViewController) return;
  ZQUpdateChooserButtons(*_destinationSheet, _splitViewController->leftViewMaximized(), "Destination");
}

std::optional<QImage> DestinationChooser::_cellIconForDestination(const PlistValue* destination) const {
  std::optional<ZQDestinationIcon> icon = ZQDestinationBundle::cellIconForDestination(destination);
  if (!icon || icon->image.isNull()) return std::nullopt;
  return IconBuilder::_bestImageForImage(icon->image).representations.front();
}

// --- Actions -------------------------------------------------------------------------------------

void DestinationChooser::_destinationSelectAction() {
  // The list's answer to a selection by the user. The highlight is already right, so this sets the
  // store's key directly instead of going through setSelectedDestinationTag, which would clear the
  // highlight and set it again.
  ZQButtonLayoutView* list = Selector();
  if (!list || !_dictionary) return;
  auto* item = dynamic_cast<ZQDestinationLayoutItem*>(list->selectedObject().get());
  const PlistValue* d = item ? item->displayItem().item() : nullptr;
  if (!d) return;
  _dictionary->setKey(destinationKey(*d));
  setUpdateDestinationBindings(true);
}

void DestinationChooser::ExpandSettings() {
  if (_splitViewController) _splitViewController->expandSplitter();
}

// The common path for creating a destination: `make` is the store's method that adds the entry and
// returns its tag. The settings side is opened first, so it stays open even when nothing was made.
void DestinationChooser::NewDestination(std::int64_t (ZQDestinationDictionary::*make)()) {
  if (!_dictionary) return;
  ExpandSettings();
  const std::int64_t tag = ((*_dictionary).*make)();
  // A tag of zero or less means no destination was added, so the list and the selection stay as
  // they were.
  if (tag <= 0) return;
  _populateDestinationsMatrix();
  setSelectedDestinationTag(tag);
}

void DestinationChooser::resetCurrentDestination() {
  // Reset and delete exclude each other: a destination that can be deleted is not reset, and one
  // that can't be deleted is. validateMenuItem enables the two menu items by the same test.
  if (!_dictionary || canDeleteCurrentDestination()) return;
  _dictionary->resetCurrentDestination();
  setUpdateDestinationBindings(true);
  saveDictionary();
  updateDestinationSelector();
  ExpandSettings();
}

void DestinationChooser::deleteCurrentDestination() {
  if (!canDeleteCurrentDestination()) return;
  std::vector<std::string> keys = _destinationKeys();
  const std::string current = _dictionary->key();
  // The place is noted in display order before the deletion, because the key can't be found
  // afterwards.
  std::size_t position = std::find(keys.begin(), keys.end(), current) - keys.begin();
  _dictionary->deleteCurrentDestination();
  _populateDestinationsMatrix();
  keys = _destinationKeys();
  if (keys.empty()) {
    // Nothing is left to select: the bound controls learn that there is no
    // current destination any more.
    setUpdateDestinationBindings(true);
    return;
  }
  // After the deletion the next entry has moved into the old place. With three entries, deleting
  // the second leaves position 1, which is now the former third; deleting the third gives position
  // 2 of 2 entries, which is lowered to 1, the new last one.
  if (position >= keys.size()) position = keys.size() - 1;
  setSelectedDestinationTag(_tagForKey(keys[position]));
}

void DestinationChooser::toggleSettingsView() {
  if (_splitViewController) _splitViewController->toggleSplitter();
}

bool DestinationChooser::validateMenuItem(const ZQMenuItem& item) {
  if (item.action == "deleteCurrentDestination") return canDeleteCurrentDestination();
  if (item.action == "resetCurrentDestination") return !canDeleteCurrentDestination();
  // Every other action stays enabled.
  return true;
}

void DestinationChooser::runDestinationCreatePopup() {
  ZQPopUpChooserMenu(_destinationSheet.get(), ZQChooserMenu::Create, ZQChooserButton::Add,
                     [this](const ZQMenuItem& item) { return validateMenuItem(item); });
}

void DestinationChooser::runDestinationActionsPopup() {
  ZQPopUpChooserMenu(_destinationSheet.get(), ZQChooserMenu::Action, ZQChooserButton::Action,
                     [this](const ZQMenuItem& item) { return validateMenuItem(item); });
}

void DestinationChooser::chooseSheetDestination() {
  // The result is set before the modal loop is stopped, because _openDestinationsInSheetForWindow
  // reads it as soon as runModal returns.
  _returnSelectedDestination = true;
  _returnCode = 1;
  if (!_destinationSheet) return;
  if (_session) {
    _destinationSheet->endModalSession();
    _destinationSheet->orderOut();
    _destinationSheet->stopModal();
    _destinationSheet->close();
  } else {
    _destinationSheet->endSheet(1);
    _destinationSheet->orderOut();
    _destinationSheet->stopModal();
  }
}

void DestinationChooser::cancelSheet() {
  // Cancelling only makes the run return nothing. Edits already made in the settings went to the
  // store when they were made and are not taken back here.
  _returnSelectedDestination = false;
  _returnCode = 0;
  if (!_destinationSheet) return;
  if (_session)
    _destinationSheet->endModalSession();
  else
    _destinationSheet->endSheet(0);
  _destinationSheet->orderOut();
  _destinationSheet->stopModal();
  _destinationSheet->close();
}

bool DestinationChooser::panelShouldShowFilename(const std::string& path) {
  struct stat st;
  // Lets through only folders that the user can write to. stat follows symbolic links, so a link
  // to a folder counts as a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

void DestinationChooser::browseForFilePath() {
  std::unique_ptr<ZQOpenPanel> panel = ZQMakeOpenPanel();
  if (!panel) return;
  ZQOpenPanelOptions options;
  options.canChooseDirectories = true;
  options.canCreateDirectories = true;
  // Only folders can be picked, since the result becomes destinationFilePath.
  options.canChooseFiles = false;
  options.shouldShowFilename = &DestinationChooser::panelShouldShowFilename;
  panel->beginSheet(options, _destinationSheet.get(),
                    [this](int code, const std::vector<std::string>& paths) { filePathPanelDidEnd(code, paths); });
}

void DestinationChooser::browseForApplication() {
  std::unique_ptr<ZQOpenPanel> panel = ZQMakeOpenPanel();
  if (!panel) return;
  ZQOpenPanelOptions options;
  options.directory = vxplat::ApplicationsRoot();
  options.fileTypes = {"app"};
  options.shouldShowFilename = &ApplicationChooserDelegate::panelShouldShowFilename;
  panel->beginSheet(options, _destinationSheet.get(),
                    [this](int code, const std::vector<std::string>& paths) { applicationPanelDidEnd(code, paths); });
}

void DestinationChooser::filePathPanelDidEnd(int returnCode, const std::vector<std::string>& paths) {
  // Code 1 means the user confirmed, and only the first path is used. Going through the property
  // instead of the store also announces the change, so the folder icon and the other dependents
  // follow.
  if (returnCode == 1 && !paths.empty()) setValueForKey(PlistValue::String(paths.front()), "destinationFilePath");
}

void DestinationChooser::applicationPanelDidEnd(int returnCode, const std::vector<std::string>& paths) {
  if (returnCode == 1 && !paths.empty()) setDestinationApplicationPath(paths.front());
}

void DestinationChooser::performAction(const std::string& action) {
  // Maps the action names used by the controls and menus to methods. A new action must be entered
  // here, because an unknown name is ignored without a message.
  static const std::vector<std::pair<const char*, void (DestinationChooser::*)()>> actions = {
      {"chooseSheetDestination", &DestinationChooser::chooseSheetDestination},
      {"cancelSheet", &DestinationChooser::cancelSheet},
      {"runDestinationCreatePopup", &DestinationChooser::runDestinationCreatePopup},
      {"runDestinationActionsPopup", &DestinationChooser::runDestinationActionsPopup},
      {"newFileDestination", &DestinationChooser::newFileDestination},
      {"newMailDestination", &DestinationChooser::newMailDestination},
      {"newPrintDestination", &DestinationChooser::newPrintDestination},
      {"newAppDestination", &DestinationChooser::newAppDestination},
      {"duplicateCurrentDestination", &DestinationChooser::duplicateCurrentDestination},
      {"resetCurrentDestination", &DestinationChooser::resetCurrentDestination},
      {"deleteCurrentDestination", &DestinationChooser::deleteCurrentDestination},
      {"toggleSettingsView", &DestinationChooser::toggleSettingsView},
      {"_destinationSelectAction", &DestinationChooser::_destinationSelectAction},
      {"browseForFilePath", &DestinationChooser::browseForFilePath},
      {"browseForApplication", &DestinationChooser::browseForApplication},
  };
  for (const auto& [name, method] : actions)
    if (action == name) return (this->*method)();
}

// --- Properties with rules of their own --------------------------------------------------------------

PlistValue DestinationChooser::validateDestinationCopiesToPrint(const PlistValue& value) {
  if (value.isString()) {
    std::string digits;
    for (char c : value.string())
      if (c >= '0' && c <= '9') digits += c;
    if (digits.empty()) return PlistValue::String("1");
    // More than four significant digits is above 9999 whatever their count.
    const std::size_t first = digits.find_first_not_of('0');
    // The order of the tests matters. Text of zeros only has no significant digit, and substr
    // would throw for npos; the length test spares stoll a number too long for it, which would
    // throw as well.
    if (first != std::string::npos && (digits.size() - first > 4 || std::stoll(digits.substr(first)) > 9999))
      return PlistValue::String("9999");
    return PlistValue::String(digits);
  }
  if (value.isNumber()) {
    if (value.real() > 9999) return PlistValue::Integer(9999);
    if (value.real() <= 0) return PlistValue::Integer(1);
  }
  return value;
}

void DestinationChooser::setDestinationCopiesToPrint(std::int64_t copies) {
  // Sets only the lower bound; the upper one of 9999 is applied in
  // validateDestinationCopiesToPrint.
  if (copies <= 0) copies = 1;
  if (_dictionary && currentDestination())
    _dictionary->setValueForKeyPath(PlistValue::Integer(copies), "destinationCopiesToPrint");
  // Announced even when there was no destination to store to, so that the control shows the value
  // that really holds.
  didChangeValueForKey("destinationCopiesToPrint");
}

void DestinationChooser::setDestinationApplicationPath(const OptText& path) {
  if (!_dictionary) return;
  std::optional<PlistValue> value = path ? std::optional(PlistValue::String(*path)) : std::nullopt;
  _dictionary->setValueForKeyPath(value, k_destination_app_path_key);
  // The application's name also becomes the display name: "/Applications/Mail.app" is shown as
  // "Mail.app" and replaces a name entered before. Without a path both values are cleared.
  _dictionary->setValueForKeyPath(path ? std::optional(PlistValue::String(LastComponent(*path))) : std::nullopt,
                                  k_destination_display_name_key);
  saveDictionary();
  // The cell is updated after both values are stored, since its display item is built from the
  // destination.
  updateDestinationSelector();
  didChangeValueForKey("destinationApplicationPath");
}

std::vector<std::string> DestinationChooser::mailApps() const {
  std::vector<std::string> names;
  const std::string root = vxplat::ApplicationsRoot();
  for (const char* app : {"Mail.app", "Eudora Application Folder/Eudora.app", "Microsoft Office 2004/Microsoft Entourage",
                          "AOL"}) {
    struct stat st;
    // Only existence under the applications folder is checked. The name kept is the last path
    // component, so entries inside a subfolder lose the folder part.
    if (::stat((root + "/" + app).c_str(), &st) == 0) names.push_back(LastComponent(app));
  }
  return names;
}

std::string DestinationChooser::mailApp() {
  OptText path = vxplat::FromPropertyValue<OptText>(valueForKey("destinationApplicationPath"));
  // Derived from the application path and not stored separately, so it is empty when no
  // application is set.
  return path ? LastComponent(*path) : std::string();
}

void DestinationChooser::setMailApp(const OptText& name) {
  // The name is stored as the path. LastComponent leaves a name without a slash unchanged, so
  // mailApp returns "Mail.app" after "Mail.app" was set.
  setDestinationApplicationPath(name);
  didChangeValueForKey("mailApp");
}

std::vector<std::string> DestinationChooser::allDestinationTiffImageCompressionTypeLabels() const {
  std::vector<std::string> labels = S::allLocalizedTiffCompressionLabels();
  // The entry is removed by its localized label, because the list holds only labels. When the
  // store of strings has no label for LZW, the list stays complete.
  if (_isBW)
    if (OptText lzw = S::tiffCompressionLocalizedLabelForConstant(kLZW))
      labels.erase(std::remove(labels.begin(), labels.end(), *lzw), labels.end());
  return labels;
}

std::string DestinationChooser::destinationTiffImageCompressionType() const {
  const PlistValue* d = currentDestination();
  if (!d) return "None";
  // The leading :: picks the free function; without it the name would mean this method.
  const std::string label = ::destinationTiffImageCompressionType(*d);
  // LZW is recognised by its stored number or by its label, since either may name it. In a
  // black-and-white run the destination's default type is reported instead, and the stored value
  // stays unchanged.
  if (_isBW && (destinationTIFFCompressionTypeEnumValue(*d) == kLZW || label == S::tiffCompressionLocalizedLabelForConstant(kLZW)))
    return destinationDefaultTiffImageCompressionType(*d);
  return label;
}

std::optional<QImage> DestinationChooser::destinationIcon() const {
  const PlistValue* d = currentDestination();
  return d ? _cellIconForDestination(d) : std::nullopt;
}

std::optional<QImage> DestinationChooser::GetIconRefFromPath(const std::string& path) {
  struct stat st;
  // An empty path or one where nothing exists gives no icon.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::optional<std::string> picture = vxplat::PictureNameForFile(path);
  if (!picture) return std::nullopt;
  return IconBuilder::_imageForName(*picture);
}

std::optional<QImage> DestinationChooser::targetFolderIcon() const {
  const PlistValue* d = currentDestination();
  OptText path = d ? ::destinationFilePath(*d) : std::nullopt;
  std::optional<QImage> icon;
  auto isFolder = [](const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  // A destination without a path shows the icon of the default folder.
  if (!path) {
    icon = GetIconRefFromPath(ZQExpandTilde(k_destination_default_file_path));
  } else {
    std::string folder = ZQExpandTilde(*path);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // When the folder itself does not exist, its parent is tried, one level only. "/tmp/scans/"
    // first loses its last slash; if "/tmp/scans" is missing, "/tmp" is used. For "/scans" the
    // slash is at 0, so one character is kept and the parent is "/". A name without a slash has no
    // parent and gives no icon.
    const std::size_t slash = folder.find_last_of('/');
    const std::string parent = slash == std::string::npos ? std::string() : folder.substr(0, slash ? slash : 1);
    if (isFolder(folder))
      icon = GetIconRefFromPath(folder);
    else if (!parent.empty() && isFolder(parent))
      icon = GetIconRefFromPath(parent);
  }
  if (!icon || icon->isNull()) return std::nullopt;
  // Forced to 48 by 48, even if that distorts a picture that is not square.
  return icon->scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QImage> DestinationChooser::_imageForName(const std::string& name) {
  std::optional<IconImage> image = ZQDestinationBundle::imageForName(name);
  if (!image || image->isNull()) return std::nullopt;
  return IconBuilder::_bestImageForImage(*image).representations.front();
}

void DestinationChooser::_setIconsForCell(std::optional<QImage>& image, std::optional<QImage>& alternate,
                                          std::string& title, const PlistValue& destination) const {
  std::optional<ZQDestinationIcon> icon = ZQDestinationBundle::cellIconForDestination(&destination);
  const bool locked = destinationLocked(destination);
  // Without an icon, image and alternate keep whatever the caller put in them; only the title is
  // always set.
  if (icon && !icon->image.isNull()) {
    image = IconBuilder::iconWithImage(icon->image, locked);
    alternate = IconBuilder::selectedIconWithImage(icon->image, locked);
  }
  title = ::destinationDisplayName(destination);
}

PlistValue DestinationChooser::_dictionaryForOCRFileName(const std::string& fileName, std::uint32_t langCode,
                                                         std::uint32_t regionCode, std::uint32_t riLangID,
                                                         std::uint32_t stringIndex) {
  PlistValue d = PlistValue::Dictionary();
  d.set("fileName", PlistValue::String(fileName));
  d.set("langCode", PlistValue::Integer(langCode));
  d.set("regCode", PlistValue::Integer(regionCode));
  d.set("riLangID", PlistValue::Integer(riLangID));
  d.set("strIndex", PlistValue::Integer(stringIndex));
  return d;
}

// The free function is called through ::, since the bare name would call this method again. No
// default printer gives an empty string.
std::string DestinationChooser::defaultPrinterName() { return ::defaultPrinterName().value_or(""); }

std::optional<PlistValue> DestinationChooser::value(const std::string& key) {
  // Keys in the table win, as they carry defaults and rules of their own. Any other key is looked
  // up directly in the store, which is created here if the chooser has none.
  if (ChooserTable().has(key)) return valueForKey(key);
  if (!_dictionary) _dictionary = std::make_unique<ZQDestinationDictionary>();
  return _dictionary->valueForKeyPath(key);
}

void DestinationChooser::setValue(const std::optional<PlistValue>& value, const std::string& key) {
  if (ChooserTable().has(key)) {
    // The table's setters do their own announcing, so this branch returns without another one. A
    // key that goes straight to the store has no setter here and is announced below.
    setValueForKey(value, key);
    return;
  }
  if (!_dictionary) _dictionary = std::make_unique<ZQDestinationDictionary>();
  _dictionary->setValueForKeyPath(value, key);
  didChangeValueForKey(key);
}
