/*
 * Checks the destination store: how it numbers, selects, copies, resets, deletes and edits
 * destinations, and what of that reaches the file. A test writes a property list with
 * Destinations(), builds a ZQDestinationDictionary over it, acts on it, and then compares the
 * object's answers with what Saved() reads back from disk. The store loads the file at first use,
 * not at construction, so the file has to be in place before the first call. Comparing Mtime()
 * before and after an operation shows whether it wrote anything.
 */
#include <string>
#include <vector>

#include "platform/PlatformException.h"
#include "tests/framework/destination/DestinationFixture.h"

namespace desttest {
namespace {

// The counter holds the last number handed out, and a new key is a type letter plus the next
// number in four digits. The number is shared by all four types, so F_0001 is followed by M_0002
// and not by M_0001.
TEST_F(DestinationTest, NewDestinationsTakeTheNextFreeIndex) {
  Destinations("{'ZQSDDestinations': {}}");
  ZQDestinationDictionary store;
  EXPECT_EQ(store.newFileDestination(), 1);
  EXPECT_EQ(Saved("sorted(d['ZQSDDestinations'])"), "['F_0001']");
  EXPECT_EQ(Saved("d['Next_Destination_Index']"), "1");
  // The creating method decides the type, and a new destination starts out unlocked, so it can be
  // deleted.
  EXPECT_EQ(Saved("d['ZQSDDestinations']['F_0001']['ZQSDType'], d['ZQSDDestinations']['F_0001']['dstLocked']"),
            "Finder False");
  EXPECT_EQ(store.newMailDestination(), 2);
  EXPECT_EQ(store.newPrintDestination(), 3);
  EXPECT_EQ(store.newAppDestination(), 4);
  EXPECT_EQ(Saved("sorted(d['ZQSDDestinations'])"), "['A_0004', 'F_0001', 'M_0002', 'P_0003']");
  // The new one is not current; its tag selects it.
  EXPECT_EQ(store.key(), "F_0001");
  store.setKeyTag(3);
  EXPECT_EQ(store.key(), "P_0003");
  EXPECT_EQ(store.keyTag(), 3);
  // No key ends in 77, so the selection stays on P_0003.
  store.setKeyTag(77);
  EXPECT_EQ(store.key(), "P_0003");

  // Counters that are lost, edited or at the end.
  struct Case {
    const char* counter;  // Python value, None: no entry
    std::int64_t tag;     // of the new destination
    const char* saved;    // the counter afterwards
  };
  // The four destinations use numbers 1 to 4. A counter that is absent, negative, a string, out of
  // range or behind them (2) is passed over in favour of the highest number in use, giving 5. A
  // counter ahead of them wins, so 7 gives 8. After 9999 no four-digit number is left: the answer
  // is -1 and nothing is added.
  const Case cases[] = {{"None", 5, "5"}, {"-3", 5, "5"}, {"'7'", 5, "5"}, {"2", 5, "5"}, {"7", 8, "8"},
                        {"9999", -1, "9999"}, {"1e300", 5, "5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    std::string file = kFourDestinations;
    // 29 is the exact length of the text searched for, so the whole entry goes, comma included. If
    // the fixture text no longer holds it, find() gives npos and replace() throws.
    file.replace(file.find(", 'Next_Destination_Index': 4"), 29,
                 std::string(c.counter) == "None" ? "" : std::string(", 'Next_Destination_Index': ") + c.counter);
    Destinations(file);
    // A fresh store for each row, because one that has already loaded would go on using the
    // earlier file's contents.
    ZQDestinationDictionary s;
    EXPECT_EQ(s.newFileDestination(), c.tag);
    EXPECT_EQ(Saved("d.get('Next_Destination_Index')"), std::string(c.counter) == "None" && c.tag < 0 ? "None" : c.saved);
    EXPECT_EQ(Saved("len(d['ZQSDDestinations'])"), c.tag < 0 ? "4" : "5");
  }
}

// A key selects when it has a known type letter, an underscore and exactly four digits, and is
// also present in the file. Otherwise the call is ignored without an error, so callers have to
// read key() to learn whether the selection moved.
TEST_F(DestinationTest, OnlyWellFormedKeysOfTheFileSelect) {
  Destinations(kFourDestinations);
  ZQDestinationDictionary store;
  EXPECT_EQ(store.key(), "A_0001");
  const std::string before = Mtime(LiveFile());
  // In turn: three digits, an unknown letter, a wrong separator, a well-formed key with no entry,
  // five digits, and no text.
  for (const char* key : {"F_001", "X_0001", "F-0001", "F_0099", "F_00021", ""}) {
    SCOPED_TRACE(key);
    store.setKey(std::string(key));
    EXPECT_EQ(store.key(), "A_0001");
  }
  store.setKey(std::nullopt);
  // Neither the refused keys nor the missing one caused a save.
  EXPECT_EQ(Mtime(LiveFile()), before);
  store.setKey(std::string("P_0004"));
  EXPECT_EQ(store.key(), "P_0004");
  // Selecting writes at once: the choice is stored, and the saved entry carries its own key under
  // '__KEY__'.
  EXPECT_EQ(Saved("d['currentDestination'], d['ZQSDDestinations']['P_0004']['__KEY__']"), "P_0004 P_0004");
  // This is the name as stored. The display item for the same destination shows the localized
  // "Imprimante" instead.
  EXPECT_EQ(store.displayNameForKey("P_0004"), "Printer Destination");
  EXPECT_EQ(store.destinationTypeForKey("M_0003"), "Mail");
  EXPECT_EQ(store.keys(), (std::vector<std::string>{"A_0001", "F_0002", "M_0003", "P_0004"}));
}

TEST_F(DestinationTest, WithoutCurrentDestinationTheFirstKeyIsCurrentUnwritten) {
  std::string file = kFourDestinations;
  // 32 is the length of the removed text, so the remaining Python dict still parses.
  file.replace(file.find(", 'currentDestination': 'A_0001'"), 32, "");
  Destinations(file);
  const std::string before = Mtime(LiveFile());
  ZQDestinationDictionary store;
  EXPECT_EQ(store.key(), "A_0001");
  EXPECT_EQ(destinationType(*store.currentDestinationDictionary()), "Application");
  // Falling back to the first key is a matter of reading alone. A store that is merely opened and
  // asked must not change the user's file.
  EXPECT_EQ(Mtime(LiveFile()), before);
  EXPECT_EQ(Saved("'currentDestination' in d"), "False");
}

// A copy keeps the type letter and takes the next free number, so F_0002 becomes F_0005 when 4 was
// the last one used. It is unlocked even when its source is locked, which makes it the editable
// form of a locked destination.
TEST_F(DestinationTest, DuplicatesAreUnlockedCopiesOfTheirOwn) {
  Destinations(kFourDestinations);
  ZQDestinationDictionary store;
  store.setKey(std::string("F_0002"));
  EXPECT_FALSE(store.canDeleteCurrentDestination());
  // The return value is the tag of the copy. The source stays current, so the test has to select
  // tag 5 before editing.
  EXPECT_EQ(store.duplicateCurrentDestination(), 5);
  EXPECT_EQ(store.displayNameToKeyMapping().at("Pictures Folder"), "F_0005");
  EXPECT_EQ(Saved("d['ZQSDDestinations']['F_0005']['dstLocked'], d['ZQSDDestinations']['F_0002']['dstLocked']"),
            "False True");
  // The copy shares no sub-dictionary with its source.
  store.setKeyTag(5);
  store.setValueForKeyPath(PlistValue::String("~/Desktop"), "ZQSDSaveToFileConfigData.ZQSDFilePath");
  EXPECT_EQ(Saved("d['ZQSDDestinations']['F_0002']['ZQSDSaveToFileConfigData']['ZQSDFilePath']"), "~/Pictures");
  EXPECT_EQ(Saved("d['ZQSDDestinations']['F_0005']['ZQSDSaveToFileConfigData']['ZQSDFilePath']"), "~/Desktop");
  // The same question got false for F_0002 above; the answer follows the current destination's own
  // lock.
  EXPECT_TRUE(store.canDeleteCurrentDestination());
}

// The second argument is the factory file. Reset copies each top-level entry found there over the
// current destination and leaves entries the factory file does not mention. It works on locked
// destinations alone and changes memory only.
TEST_F(DestinationTest, ResetRestoresLockedDestinationsKeyByKey) {
  Destinations(kFourDestinations,
               "{'ZQSDDestinations': {'F_0002': {'ZQSDDisplayName': 'Factory Name', 'ZQSDSaveToFileConfigData':"
               " {'ZQSDFilePath': '~/Documents'}}, 'A_0001': {'ZQSDDisplayName': 'Factory App'}}}");
  ZQDestinationDictionary store;
  store.resetCurrentDestination();  // A_0001 is not locked
  EXPECT_EQ(destinationKey(*store.currentDestinationDictionary()), std::nullopt);
  // The factory file does have a name for A_0001, "Factory App", but an unlocked destination
  // belongs to the user and keeps "Viewer".
  EXPECT_EQ(store.displayNameForKey("A_0001"), "Viewer");
  store.setKey(std::string("F_0002"));
  const std::string before = Mtime(LiveFile());
  store.resetCurrentDestination();
  PlistValue* d = store.currentDestinationDictionary();
  EXPECT_EQ(store.displayNameForKey("F_0002"), "Factory Name");
  EXPECT_EQ(valueForKeyPath(*d, "ZQSDSaveToFileConfigData.ZQSDFilePath")->string(), "~/Documents");
  // The merge is one level deep: the factory's sub-dictionary takes the place of the old one, so a
  // file name prefix it lacks is gone.
  EXPECT_EQ(valueForKeyPath(*d, "ZQSDSaveToFileConfigData.ZQSDFileNamePrefix"), nullptr);  // replaced whole
  // "Extra" is not in the factory entry and therefore survives.
  EXPECT_EQ(d->find("Extra")->integer(), 1);
  EXPECT_EQ(Mtime(LiveFile()), before);  // the caller saves
  store._saveDictionary();
  EXPECT_EQ(Saved("d['ZQSDDestinations']['F_0002']['ZQSDDisplayName'], d['ZQSDDestinations']['F_0002']['Extra']"),
            "Factory Name 1");
}

// Deleting does not move the selection to a neighbour. Until another key is set there is no
// current dictionary, reads give none, and edits do nothing.
TEST_F(DestinationTest, DeleteLeavesNoCurrentDestination) {
  Destinations(kFourDestinations);
  ZQDestinationDictionary store;
  ASSERT_TRUE(store.canDeleteCurrentDestination());
  store.deleteCurrentDestination();
  EXPECT_EQ(store.currentDestinationDictionary(), nullptr);
  EXPECT_FALSE(store.canDeleteCurrentDestination());
  // The name of the removed destination remains, both here and in the file, so a key from key()
  // does not prove that the entry exists.
  EXPECT_EQ(store.key(), "A_0001");
  EXPECT_EQ(Saved("sorted(d['ZQSDDestinations']), d['currentDestination']"),
            "['F_0002', 'M_0003', 'P_0004'] A_0001");
  EXPECT_FALSE(store.valueForKeyPath("ZQSDType"));
  store.setValueForKeyPath(PlistValue::String("x"), "ZQSDType");  // nothing to edit
  EXPECT_EQ(Saved("len(d['ZQSDDestinations'])"), "3");
  store.setKey(std::string("F_0002"));
  // The call itself checks the lock; callers that skip canDeleteCurrentDestination() still cannot
  // remove a locked destination.
  store.deleteCurrentDestination();  // locked
  EXPECT_EQ(Saved("len(d['ZQSDDestinations'])"), "3");
}

TEST_F(DestinationTest, BoundEditsReachTheCurrentDestinationAndAreSaved) {
  Destinations(kFourDestinations);
  ZQDestinationDictionary store;
  store.setKey(std::string("M_0003"));
  // A key path that names no property addresses the entry's own tree, and the edit is saved within
  // the call.
  store.setValueForKeyPath(PlistValue::String("~/Desktop"), "ZQSDSaveToFileConfigData.ZQSDFilePath");
  EXPECT_EQ(Saved("d['ZQSDDestinations']['M_0003']['ZQSDSaveToFileConfigData']"), "{'ZQSDFilePath': '~/Desktop'}");
  EXPECT_EQ(store.valueForKeyPath("ZQSDSaveToFileConfigData.ZQSDFilePath")->string(), "~/Desktop");

  // Named properties go through the bindings, and their dependents are told.
  std::vector<std::string> told;
  // The test object serves as the token under which both callbacks are registered, so one
  // removeObserver() call drops them together.
  store.addObserver(this, "isPDF", [&](const std::string& key) { told.push_back(key); });
  store.addObserver(this, "embedFontsEnabled", [&](const std::string& key) { told.push_back(key); });
  store.setValueForKeyPath(PlistValue::String("PDF"), "destinationImageType");
  // The property name is a binding: the value is stored at a different place, inside the image
  // settings of the current destination.
  EXPECT_EQ(Saved("d['ZQSDDestinations']['M_0003']['ZQSDImageConfigData']['ZQSDImageType']"), "PDF");
  EXPECT_EQ(store.valueForKeyPath("isPDF"), PlistValue::Boolean(true));
  // Only the dependent of the changed property is told, and once; embedFontsEnabled hears nothing
  // yet.
  EXPECT_EQ(told, std::vector<std::string>{"isPDF"});
  store.setValueForKeyPath(PlistValue::String("Image"), "imageTextLayering");
  EXPECT_EQ(store.valueForKeyPath("embedFontsEnabled"), PlistValue::Boolean(false));
  EXPECT_EQ(told, (std::vector<std::string>{"isPDF", "embedFontsEnabled"}));
  store.setKey(std::string("A_0001"));
  EXPECT_EQ(store.valueForKeyPath("isPDF"), PlistValue::Boolean(false));
  // Changing the selection can change each bound value, so both observers are told again: two
  // earlier calls plus two.
  EXPECT_EQ(told.size(), 4u);
  // The callbacks refer to `told`, which is destroyed before `store` because it was declared
  // later.
  store.removeObserver(this);

  // A damaged level is logged; nothing is stored or saved.
  Destinations("{'ZQSDDestinations': {'F_0001': {'ZQSDType': 'Finder', 'ZQSDSaveToFileConfigData': 'text'}}}");
  ZQDestinationDictionary damaged;
  const std::string before = Mtime(LiveFile());
  // The path needs a dictionary at its first step but finds the string 'text'. The edit must not
  // replace it, since that would discard what the user's file holds.
  damaged.setValueForKeyPath(PlistValue::String("~/x"), "ZQSDSaveToFileConfigData.ZQSDFilePath");
  EXPECT_FALSE(damaged.valueForKeyPath("ZQSDSaveToFileConfigData.ZQSDFilePath"));
  EXPECT_EQ(Mtime(LiveFile()), before);
  EXPECT_EQ(damaged.valueForKeyPath("destinationFilePath"), std::nullopt);
}

// Constructing a store succeeds whatever the file looks like; the exception comes from the first
// method that needs the data. The reason text tells which part could not be used.
TEST_F(DestinationTest, MissingOrDamagedFilesRaiseTheStoresExceptionAtFirstUse) {
  // Any other exception type passes through and fails the test; the closing text makes a missing
  // exception show up as a plain mismatch.
  auto reasonOf = [](auto&& body) -> std::string {
    try {
      body();
    } catch (const vxplat::PlatformException& e) {
      EXPECT_EQ(e.name(), "ZQDestinationDictionary EXCEPTION");
      return e.reason();
    }
    return "no exception";
  };
  ZQDestinationDictionary none;  // no bundle at all
  EXPECT_EQ(reasonOf([&] { none.key(); }), "UNABLE TO LOAD THE DESTIONATION DICTIONARY");
  Destinations("{}");
  vxtest::writeFile(LiveFile(), "<plist><dict><key>x</key>");
  ZQDestinationDictionary broken;
  EXPECT_EQ(reasonOf([&] { broken.keys(); }), "UNABLE TO LOAD THE DESTIONATION DICTIONARY");
  Destinations("{'ZQSDDestinations': 'not a dictionary'}");
  ZQDestinationDictionary empty;
  // With no current key stored and no usable destinations to take a first key from, the current
  // key is what fails.
  EXPECT_EQ(reasonOf([&] { empty.currentDestinationDictionary(); }),
            "UNABLE TO LOAD THE DESTIONATION DICTIONARY.currentDestination VALUE");
  // Creation reports the same damage as -1 and does not throw.
  EXPECT_EQ(empty.newFileDestination(), -1);
  // Here the current key is known, so loading gets one step further and the missing destinations
  // are what is reported.
  Destinations("{'currentDestination': 'F_0001'}");
  ZQDestinationDictionary noDestinations;
  EXPECT_EQ(reasonOf([&] { noDestinations.currentDestinationDictionary(); }),
            "UNABLE TO LOAD THE DESTIONATION DICTIONARY DESTINATIONS DICTIONARY");
  // The class operations answer none instead.
  EXPECT_FALSE(ZQDestinationDictionary::destinationDictionaryForKey("F_0001"));
}

TEST_F(DestinationTest, ClassOperationsAndDisplayItems) {
  Destinations(kFourDestinations);
  std::optional<PlistValue> printer = ZQDestinationDictionary::destinationDictionaryForKey("P_0004");
  ASSERT_TRUE(printer);
  EXPECT_EQ(destinationType(*printer), "Print");
  // The lookup is not a pure read: it also makes P_0004 current in the file.
  EXPECT_EQ(Saved("d['currentDestination']"), "P_0004");
  EXPECT_FALSE(ZQDestinationDictionary::destinationDictionaryForKey("P_0009"));
  const PlistValue names = ZQDestinationDictionary::destinationKeyDictionary();
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(names.find("M_0003")->string(), "Mail it");

  // Built after the class operation has saved, so it loads that result, and then selects A_0001
  // again for the steps below.
  ZQDestinationDictionary store;
  store.setKey(std::string("A_0001"));
  auto items = store.displayItems();
  ASSERT_EQ(items.size(), 4u);
  // Items come in key order, so index 3 is P_0004 and index 0 is A_0001.
  EXPECT_EQ(items[3]->displayName(), "Imprimante");
  EXPECT_TRUE(items[1]->displayIconImage());
  EXPECT_TRUE(items[3]->isEqual(*store.destinationForKey("P_0004")));
  int told = 0;
  items[0]->addObserver(this, "displayIconImage", [&](const std::string&) { ++told; });
  // update() announces the icon to observers even though nothing about the destination has
  // changed.
  items[0]->update();
  EXPECT_EQ(told, 1);
  // An item sees the store's edits, and none once its destination is gone.
  store.setValueForKeyPath(PlistValue::Boolean(false), "useDestinationTargetForDisplayName");
  store.setValueForKeyPath(PlistValue::String("Renamed"), "destinationDisplayName");
  EXPECT_EQ(items[0]->displayName(), "Renamed");
  store.deleteCurrentDestination();
  // The item outlives its destination: it stays usable and answers null and empty text, so a list
  // still holding it can be drawn.
  EXPECT_EQ(items[0]->item(), nullptr);
  EXPECT_EQ(items[0]->displayName(), "");
  // An item can also be made from a dictionary alone, without a store.
  EXPECT_EQ(displayItem(*printer)->displayName(), "Imprimante");
}

}  // namespace
}  // namespace desttest
