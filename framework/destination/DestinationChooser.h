// The destination chooser: the sheet (or free-standing modal window) in
// which a user picks, makes, copies, resets and deletes scan destinations
// and edits the settings of the one picked, the bindings facade between its
// destination store and the controls of its window ("DestinationChooser"),
// the file-type accessory of save panels, and class-level shortcuts to the
// destination store.
//
// Bound properties (named properties of the key-value layer) read the
// store's current destination and answer their defaults without a store or
// a current destination; their setters forward to the destination and save.
// A key the chooser does not define is the store's (value / setValue).
//
// Main thread only.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/destination/FileTypeChooser.h"
#include "framework/destination/ZQBundleExtensions.h"
#include "framework/destination/ZQDestinationDictionary.h"
#include "framework/profile/ChooserWindow.h"
#include "platform/NotificationCenter.h"

extern const char* const k_destination_chooser_split_view_collapsed;  // "ZQDestinationChooserSplitViewIsCollapsed"

// One destination of the list: a cell's owner, equal to its destination
// dictionary.
class ZQDestinationLayoutItem : public ZQLayoutItem {
 public:
  explicit ZQDestinationLayoutItem(std::shared_ptr<ZQDestinationDisplayItem> item) : m_item(std::move(item)) {}
  bool isEqual(const ZQLayoutObject& object) const override;
  ZQDestinationDisplayItem& displayItem() const { return *m_item; }

 private:
  std::shared_ptr<ZQDestinationDisplayItem> m_item;
};

class DestinationChooser : public vxplat::KeyValueObservable, public ZQNibOwner {
 public:
  using Destination = std::optional<PlistValue>;

  // A new chooser with a new store (`store` null: a chooser without one).
  DestinationChooser();
  explicit DestinationChooser(std::unique_ptr<ZQDestinationDictionary> store);
  ~DestinationChooser() override;

  // --- Class-level operations (each on a chooser of its own) --------------
  static std::unique_ptr<DestinationChooser> sharedDestinationChooser();
  static Destination openDestinationsInSheetForWindow(ZQWindow* window, bool isBW);
  static Destination returnDestinationDictionaryUsingSheetForWindow(ZQWindow* window, bool isBW);
  static OptText returnDestinationKeyUsingSheetForWindow(ZQWindow* window, bool isBW);
  static OptText returnDestinationKeyUsingSheetForWindow(ZQWindow* window, bool isBW, const OptText& key);
  // The chooser whose file-type view the panel now shows; none on failure.
  static std::unique_ptr<DestinationChooser> attachFileTypeChooserToSavePanel(ZQSavePanel* panel);
  static OptText defaultFileDestination();
  static OptText defaultMailDestination();
  static OptText defaultPrintDestination();
  static OptText defaultAppDestination();
  static Destination destinationDictionaryForKey(const std::string& key);
  static PlistValue destinationKeyDictionary();
  static std::unique_ptr<FileTypeChooser> fileTypeChooser();
  static std::unique_ptr<FileTypeChooser> fileTypeChooserForDestination(std::shared_ptr<PlistValue> destination);
  static std::unique_ptr<FileTypeChooser> attachFileTypeChooserForDestination(std::shared_ptr<PlistValue> destination,
                                                                              ZQSavePanel* panel);
  static std::string destinationImageFileExtensionForType(const OptText& type);

  // --- Runs ------------------------------------------------------------------
  OptText returnDestinationKeyUsingSheetForWindowWithKey(ZQWindow* window, bool isBW, const OptText& key);
  Destination _openDestinationsInSheetForWindow(ZQWindow* window, bool isBW, const OptText& key);
  // Builds the window once (and wakes it); false when it does not load.
  bool _loadDestinationNib();
  void awakeFromNib();
  // The file-type view, built on first use; null when its nib does not
  // load or leaves it unset.
  ZQViewPtr fileTypeView();
  bool _attachFileTypeChooserToSavePanel(ZQSavePanel* panel);

  // --- The store -------------------------------------------------------------
  ZQDestinationDictionary* store() const { return _dictionary.get(); }
  PlistValue* currentDestination() const;
  PlistValue* destinationDictionaryForKeyInStore(const std::string& key) const;
  void setKey(const OptText& key);
  void makeReadOnly();
  void saveDictionary();
  OptText _defaultFileDestination() const;
  OptText _defaultMailDestination() const;
  OptText _defaultPrintDestination() const;
  OptText _defaultAppDestination() const;
  OptText stickyDefaultDocumentFileDestination() const;
  OptText stickyDefaultImageFileDestination() const;
  std::nullptr_t destinations() const { return nullptr; }
  // The store's keys by their numbers (the type letter plays no part).
  std::vector<std::string> _destinationKeys() const;
  static int _keyNumberSort(const std::string& a, const std::string& b);
  std::int64_t _tagForKey(const std::string& key) const;
  bool canDeleteCurrentDestination() const;

  // --- Selection and the list -------------------------------------------------
  std::int64_t selectedDestinationTag();
  void setSelectedDestinationTag(std::int64_t tag);
  bool updateDestinationBindings() const { return true; }
  void setUpdateDestinationBindings(bool) { didChangeValueForKey("updateDestinationBindings"); }
  void updateDestinationSelector();
  void _populateDestinationsMatrix();
  void _updateMatrixButtons();
  std::optional<QImage> _cellIconForDestination(const PlistValue* destination) const;

  // --- Actions -------------------------------------------------------------------
  void chooseSheetDestination();
  void cancelSheet();
  void runDestinationCreatePopup();
  void runDestinationActionsPopup();
  void newFileDestination() { NewDestination(&ZQDestinationDictionary::newFileDestination); }
  void newMailDestination() { NewDestination(&ZQDestinationDictionary::newMailDestination); }
  void newPrintDestination() { NewDestination(&ZQDestinationDictionary::newPrintDestination); }
  void newAppDestination() { NewDestination(&ZQDestinationDictionary::newAppDestination); }
  void duplicateCurrentDestination() { NewDestination(&ZQDestinationDictionary::duplicateCurrentDestination); }
  void resetCurrentDestination();
  void deleteCurrentDestination();
  void toggleSettingsView();
  void _destinationSelectAction();
  void browseForFilePath();
  void browseForApplication();
  void filePathPanelDidEnd(int returnCode, const std::vector<std::string>& paths);
  void applicationPanelDidEnd(int returnCode, const std::vector<std::string>& paths);
  // The folder panel shows existing writable folders only.
  static bool panelShouldShowFilename(const std::string& path);

  // Items whose action is deleteCurrentDestination are enabled exactly when
  // the current destination can be deleted, resetCurrentDestination exactly
  // when it cannot.
  bool validateMenuItem(const ZQMenuItem& item) override;
  vxplat::KeyValueObservable& bindingTarget() override { return *this; }
  void performAction(const std::string& action) override;
  // The settings of the current destination: its name, what its type uses
  // and its file format; disabled while there is no current destination.
  std::optional<ZQSettingsPane> settingsPane() override;
  bool hasCurrentDestination() const;

  // --- Bound properties with rules of their own (the rest are in the table) ---
  // Any value: a string keeps its digits ("1" with none, "9999" above
  // 9999); a number is held to 1 ... 9999.
  static PlistValue validateDestinationCopiesToPrint(const PlistValue& value);
  void setDestinationCopiesToPrint(std::int64_t copies);
  void setDestinationApplicationPath(const OptText& path);
  std::vector<std::string> mailApps() const;
  std::string mailApp();
  void setMailApp(const OptText& name);
  std::vector<std::string> allDestinationTiffImageCompressionTypeLabels() const;
  std::string destinationTiffImageCompressionType() const;
  std::optional<QImage> destinationIcon() const;
  // 48 × 48: the Documents folder's picture without a file path, the
  // folder's, else its parent folder's, else none.
  std::optional<QImage> targetFolderIcon() const;
  static std::optional<QImage> GetIconRefFromPath(const std::string& path);
  static std::optional<QImage> _imageForName(const std::string& name);
  void _setIconsForCell(std::optional<QImage>& image, std::optional<QImage>& alternate, std::string& title,
                        const PlistValue& destination) const;
  static PlistValue _dictionaryForOCRFileName(const std::string& fileName, std::uint32_t langCode,
                                              std::uint32_t regionCode, std::uint32_t riLangID,
                                              std::uint32_t stringIndex);
  static std::string defaultPrinterName();

  // Any key: the chooser's property, else the store's value (a store is
  // made first when there is none).
  std::optional<PlistValue> value(const std::string& key);
  void setValue(const std::optional<PlistValue>& value, const std::string& key);

  bool isBW() const { return _isBW; }
  void setIsBW(bool bw) { _isBW = bw; }
  ZQChooserWindow* destinationSheet() const { return _destinationSheet.get(); }
  SplitViewController* splitViewController() const { return _splitViewController.get(); }
  ZQWindow* parentWindow() const { return _parentWindow; }

 private:
  void NewDestination(std::int64_t (ZQDestinationDictionary::*make)());
  void ExpandSettings();
  void StopObserving();
  ZQButtonLayoutView* Selector() const { return _destinationSheet ? _destinationSheet->selector() : nullptr; }

  ZQWindow* _parentWindow = nullptr;
  std::unique_ptr<ZQChooserWindow> _destinationSheet;
  bool _SelectorLoaded = false;
  std::optional<ZQViewPtr> _fileTypeView;  // none: not built yet
  std::unique_ptr<SplitViewController> _splitViewController;
  bool _session = false;
  std::uint32_t _returnCode = 0;
  bool _returnSelectedDestination = false;
  bool _isBW = false;
  std::int64_t _selectedDestinationTag = 0;
  std::unique_ptr<ZQDestinationDictionary> _dictionary;
  vxplat::NotificationCenter::ObserverId _resizeObserver = 0;
};

