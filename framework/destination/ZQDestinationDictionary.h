// The destinations file in memory and the store a destination chooser binds
// its controls to: it keeps one destination current, gives new
// destinations their keys and tags, makes them from the prototypes,
// duplicates, resets and deletes them, and writes the whole file back after
// every change (each bound edit is one atomic rewrite of the file).
//
// A destination key is a type letter ("A" application, "F" folder, "M"
// mail, "P" print), "_" and a four-digit index (F_0007); its tag is the
// index. Indices come from the file's counter "Next_Destination_Index";
// one already taken is passed over, and past 9999 (where keys would no
// longer be six characters) nothing is added.
//
// A file that is missing or does not parse raises "ZQDestinationDictionary
// EXCEPTION" (vxplat::PlatformException) at the first operation that needs
// it; a damaged level inside it ("INVALID SUB DICTIONARY") is caught at the
// public operations and logged. The store never re-reads the file.
//
// Main thread only.
#pragma once

#include <QImage>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/destination/ZQDestinationBindings.h"
#include "platform/KeyValueObserving.h"

inline constexpr const char* kDestinationDictionaryException = "ZQDestinationDictionary EXCEPTION";

class ZQDestinationDisplayItem;

class ZQDestinationDictionary : public vxplat::KeyValueObservable {
 public:
  // The destination under `key` (a store selects it, which writes the
  // file's "currentDestination"); none, logged, when there is none.
  static std::optional<PlistValue> destinationDictionaryForKey(const std::string& key);
  // Destination key -> stored display name of every destination.
  static PlistValue destinationKeyDictionary();

  ZQDestinationDictionary();                                      // init
  explicit ZQDestinationDictionary(const std::string& key);       // initForDestinationKey
  ~ZQDestinationDictionary() override = default;

  // The current destination inside the store (valid until the next
  // change of the set of destinations); null when its key has no entry.
  PlistValue* currentDestinationDictionary();
  std::string key();
  void setKey(const OptText& key);
  std::int64_t keyTag();
  void setKeyTag(std::int64_t tag);
  std::vector<std::string> keys();
  PlistValue* destinationForKey(const std::string& key);
  OptText displayNameForKey(const std::string& key);
  OptText destinationTypeForKey(const std::string& key);
  OptText defaultFileDestination();
  OptText defaultMailDestination();
  OptText defaultPrintDestination();
  OptText defaultAppDestination();
  OptText stickyDefaultDocumentFileDestination();
  OptText stickyDefaultImageFileDestination();
  // The new destination's tag, or -1.
  std::int64_t newFileDestination() { return _newDestinationOfType("F"); }
  std::int64_t newMailDestination() { return _newDestinationOfType("M"); }
  std::int64_t newPrintDestination() { return _newDestinationOfType("P"); }
  std::int64_t newAppDestination() { return _newDestinationOfType("A"); }
  std::int64_t duplicateCurrentDestination();
  // A locked destination takes its factory values back, key by key; not
  // saved here.
  void resetCurrentDestination();
  bool canDeleteCurrentDestination();
  void deleteCurrentDestination();
  // Marks the store; saving goes on as before.
  void makeReadOnly() { _readOnly = true; }
  bool readOnly() const { return _readOnly; }
  // A fresh read of the destinations file.
  std::optional<PlistValue> dictionary();

  // A named property of the current destination (ZQDestinationBindings),
  // else the current destination's value at the dotted path; nil without
  // a current destination.
  std::optional<PlistValue> valueForKeyPath(const std::string& path);
  // Sets a named property or the value at a dotted path of the current
  // destination, saves the file and tells the observers of `path`.
  void setValueForKeyPath(const std::optional<PlistValue>& value, const std::string& path);

  // Display name -> key and tag -> key of the destinations.
  const std::map<std::string, std::string>& displayNameToKeyMapping() const { return _displayNameToKeyMapping; }
  std::vector<std::shared_ptr<ZQDestinationDisplayItem>> displayItems();

  // Internal operations the chooser uses too.
  std::vector<std::string> _destinationKeys();
  std::int64_t _tagForKey(const std::string& key) const;
  std::int64_t _nextDestinationIndex();
  std::int64_t _newDestinationOfType(const std::string& letter);
  std::int64_t _addDestination(const PlistValue* source, const OptText& letter);
  void _saveDictionary();
  static std::optional<std::string> _destinationDictionaryPath();
  static std::optional<PlistValue> _destinationBundleDictionary();
  static std::optional<PlistValue> _destinationPrototypesDictionary();

 private:
  void _loadDictionary();
  PlistValue& _dictionary();
  PlistValue* _destinations();
  const std::string& _currentKey();
  OptText RootText(const char* key);

  std::shared_ptr<PlistValue> _file;
  OptText _currentKeyValue;
  std::map<std::string, std::string> _displayNameToKeyMapping;
  std::map<std::int64_t, std::string> _tagToKeyMapping;
  bool _readOnly = false;
};

// One destination for a list cell: its display name and icon. The item
// shares the store's file and sees every change of its destination.
class ZQDestinationDisplayItem : public vxplat::KeyValueObservable {
 public:
  // The destination under `key` of `file`'s destinations; with no key,
  // `file` is the destination itself.
  ZQDestinationDisplayItem(std::shared_ptr<PlistValue> file, std::string key = std::string());

  // Null once the destination is gone.
  const PlistValue* item() const;
  std::string displayName() const;
  void setDisplayName(const std::string&) {}
  std::optional<QImage> displayIconImage() const;
  bool isEqual(const ZQDestinationDisplayItem& other) const { return &other == this || other.item() == item(); }
  bool isEqual(const PlistValue& other) const;
  void update() { setUpdateBindings(true); }
  bool updateBindings() const { return true; }
  void setUpdateBindings(bool) { didChangeValueForKey("updateBindings"); }

 private:
  std::shared_ptr<PlistValue> _file;
  std::string _key;
};

// A new display item over a copy of `destination`.
std::shared_ptr<ZQDestinationDisplayItem> displayItem(const PlistValue& destination);

