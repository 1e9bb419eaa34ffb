/*
 * Checks the functions that read and edit a product dictionary: its tasks, shortcuts, front panel
 * buttons, profiles and scanner settings. A shortcut is spread over several places joined by its
 * key, such as ZQ00: a task in the task array, an entry with profile and destination, and perhaps
 * a button that starts it. Adding and removing must therefore keep these in step, and new keys
 * come from counters stored in the same tree. Fixtures are written as Python expressions and
 * turned into property lists, and the fixture class collects the notifications that edits post.
 * Many tests compare the whole tree before and after to show that a refused edit left no trace.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/support/ZQDictionaryExtensions.h"
#include "framework/support/kJProductDictionaryExtensions.h"
#include "tests/support/TestEnv.h"

using namespace vxtest;

namespace {

// One notification as the poster received it; info is empty when the event carried none.
struct Posted {
  std::string name;
  OptValue info;
};

// A product dictionary written by plistlib from the Python expression `root`
// and read back, so the fixtures are real files' trees.
PlistValue Product(const std::string& root) {
  std::string dir = makeTempDir("product");
  // The expression is pasted into the script unquoted, so callers write Python: True, not true,
  // and 2**40 for a number too large for 32 bits.
  writeFile(dir + "w.py", "import plistlib\nplistlib.dump(" + root + ", open('" + dir + "p.plist', 'wb'))\n");
  // The checks here are EXPECT because the fatal ASSERT forms cannot be used in a function that
  // returns a value. After a failure the test goes on with whatever was read.
  EXPECT_EQ(runCommand("/usr/bin/python3 '" + dir + "w.py'"), 0);
  PlistValue d;
  std::string error;
  EXPECT_TRUE(vxplat::ReadPropertyListFile(dir + "p.plist", d, &error)) << error;
  // The setters under test edit the tree in place, so the fixture is handed out as a mutable copy.
  return d.mutableDeepCopy();
}

// The buttons list the shortcuts in the opposite order to the tasks, so mixing up a button index
// with a task index gives a wrong answer. The third task has neither DisplayName nor LCDName, and
// the counters stand at 3 for shortcuts and 9 for profiles.
const char* const kTwoShortcuts =
    "{'kJDevicePID': '0a42', 'CFBundleName': 'ZQ Lumora 42',"
    " 'kJDeviceTasks': ["
    "   {'DisplayName': 'Scan', 'DisplayDescription': 'Scan it', 'ExecuteEventID': 'ZQ00', 'LCDName': 'SCN',"
    "    'LCDInclude': True},"
    "   {'DisplayName': 'Copy', 'ExecuteEventID': 'ZQ01', 'LCDName': 'CPY', 'LCDInclude': False},"
    "   {'ExecuteEventID': 'ZQ02', 'LCDInclude': True}],"
    " 'kJDeviceExtras': {"
    "   'Shortcuts': {'Next ID': 3, 'Shortcuts': {"
    "      'ZQ00': {'Profile': 'D_0a420001', 'Destination': 'A1'},"
    "      'ZQ01': {'Profile': 'P_0a420002', 'Destination': 'A2'},"
    "      'ZQ02': {'Profile': '__NO_PROFILE__', 'Destination': '__NO_DESTINATION__'}}},"
    "   'FrontPanelButtons': [{'HWButtonName': 'One', 'Shortcut': 'ZQ01'},"
    "                         {'HWButtonName': 'Two', 'Shortcut': 'ZQ00'}],"
    "   'Profiles': {'LastProfileID': 9, 'Profiles': {}}}}";

class ProductDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProductNotificationPoster([this](const std::string& name, const OptValue& info) {
      posted.push_back({name, info});
    });
  }
  // The poster captures this fixture, so it has to be taken out before the fixture is destroyed.
  void TearDown() override { SetProductNotificationPoster(nullptr); }
  std::vector<Posted> posted;
};

TEST_F(ProductDictionaryTest, ReadersAnswerTheirDefaultsForMissingOrMistypedValues) {
  PlistValue d = Product(
      "{'kJDeviceFeatures': {'LCDMaxChars': '16', 'LCDMaxLines': 4, 'configurableFrontPanelLCD': True},"
      " 'kJDeviceExtras': {'ScannerSettings': {'duration': '10', 'energySave': 'yes', 'onTime': [1, 2]}}}");
  // The duration is the string '10', not a number, so the default of 8 is returned and the text is
  // not converted. LCDMaxChars '16' gives 0 for the same reason, while the numeric LCDMaxLines
  // comes through as 4.
  EXPECT_FLOAT_EQ(scannerOnDuration(d), 8.0f);
  // No such setting is in the tree, and a missing one counts as enabled.
  EXPECT_TRUE(frontPanelButtonsEnabled(d));
  EXPECT_EQ(scannerFrontPanelLCDMaxChars(d), 0);
  EXPECT_EQ(scannerFrontPanelLCDMaxLines(d), 4);
  EXPECT_TRUE(scannerHasConfigurableFrontPanelLCD(d));
  EXPECT_FALSE(scannerEnergySave(d));
  EXPECT_EQ(scannerOnTime(d)->size(), 2u);
  EXPECT_TRUE(hasExtras(d));
  EXPECT_FALSE(deviceName(d));
  EXPECT_FALSE(allShortcutTitles(d));
  EXPECT_EQ(frontPanelButtonCount(d), 0u);
  EXPECT_FALSE(hasExtras(Product("{'CFBundleName': 'x'}")));

  // Power-setting writers store numbers and mark the settings changed.
  setScannerOnDuration(d, 2.5f);
  EXPECT_FLOAT_EQ(scannerOnDuration(d), 2.5f);
  EXPECT_TRUE(scannerSettingsChanged(d));
  // The mark is cleared between the two writers, so the check after the second shows that
  // setScannerEnergySave sets it by itself.
  setScannerSettingsChanged(d, false);
  setScannerEnergySave(d, true);
  EXPECT_TRUE(scannerEnergySave(d));
  EXPECT_TRUE(scannerSettingsChanged(d));

  // A string where a dictionary stands mid-path raises.
  PlistValue bad = Product("{'kJDeviceExtras': 'flat'}");
  // A wrong type at the end of a path gives a default, but here the path cannot be walked at all,
  // and the reader throws instead of hiding the damage.
  EXPECT_THROW(scannerOnDuration(bad), vxplat::PlatformException);
}

TEST_F(ProductDictionaryTest, TasksByIndexAndKey) {
  PlistValue d = Product(kTwoShortcuts);
  const PlistValue before = d;
  EXPECT_EQ(indexOfShortcutWithKey(d, std::string("ZQ01")), 1);
  EXPECT_EQ(indexOfShortcutWithKey(d, std::string("ZQ99")), -1);
  EXPECT_EQ(indexOfShortcutWithKey(d, std::nullopt), -1);
  EXPECT_FALSE(_kJTaskForShortcutKey(d, std::string("ZQ99")));
  EXPECT_EQ(titleForShortcutKey(d, std::string("ZQ00")).value_or(""), "Scan");
  EXPECT_EQ(profileKeyForShortcutKey(d, "ZQ01")->string(), "P_0a420002");
  // Goes from index to task, from the task's ExecuteEventID to the shortcut entry: 0, ZQ00, then
  // its Destination A1.
  EXPECT_EQ(shortcutDataForKJTaskIndex(d, 0)->find("Destination")->string(), "A1");

  // Titles stay aligned with tasks; short names only of included tasks.
  std::vector<std::string> titles, names;
  const OptValue allTitles = allShortcutTitles(d), allNames = allShortcutShortNames(d);
  ASSERT_TRUE(allTitles && allNames);
  for (const auto& t : allTitles->items()) titles.push_back(t.string());
  for (const auto& t : allNames->items()) names.push_back(t.string());
  // The third task has no name and yields an empty string. Leaving it out would shift later titles
  // away from their task indexes.
  EXPECT_EQ(titles, (std::vector<std::string>{"Scan", "Copy", ""}));
  // Copy is dropped because its LCDInclude is false. The third task is included but has no
  // LCDName, so it adds nothing, not even an empty string.
  EXPECT_EQ(names, (std::vector<std::string>{"SCN"}));

  // Indexes outside the task array answer none and change nothing.
  for (int32_t index : {-1, 3, 1000, INT32_MIN}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(kJDeviceTaskAtIndex(d, index));
    EXPECT_FALSE(kJTaskForTaskIndex(d, index));
    EXPECT_FALSE(shortcutForKJTaskIndex(d, index));
    EXPECT_FALSE(shortcutDataForKJTaskIndex(d, index));
    EXPECT_FALSE(keyForShorcutAtIndex(d, index));
    EXPECT_FALSE(titleForShorcutAtIndex(d, index));
    EXPECT_FALSE(kJTaskValueForTaskIndex(d, index, "DisplayName"));
    setKJDeviceTask(d, PlistValue::Dictionary(), index);
    setKJTaskValue(d, PlistValue::String("x"), index, "DisplayName");
    setShortcutData(d, PlistValue::Dictionary(), index);
  }
  EXPECT_EQ(d, before);
}

TEST_F(ProductDictionaryTest, FrontPanelButtonsReadTheirTasks) {
  PlistValue d = Product(kTwoShortcuts);
  // Button 1 holds no DisplayName itself. Its shortcut ZQ00 leads to the first task, whose title
  // is Scan, whereas HWButtonName below is read from the button entry.
  EXPECT_EQ(frontPanelObjectForIndex(d, 1, std::string("DisplayName"))->string(), "Scan");
  EXPECT_EQ(frontPanelObjectForIndex(d, 0, std::string("HWButtonName"))->string(), "One");
  EXPECT_FALSE(frontPanelObjectForIndex(d, 2, std::string("Shortcut")));
  EXPECT_FALSE(frontPanelObjectForIndex(d, 0, std::nullopt));
  const PlistValue before = d;
  // Neither the title, which belongs to the task, nor the hardware name can be written through a
  // button. Index 7 lies past the two buttons and is ignored too.
  setFrontPanelObject(d, PlistValue::String("X"), 0, std::string("DisplayName"));
  setFrontPanelObject(d, PlistValue::String("X"), 0, std::string("HWButtonName"));
  setFrontPanelButtonShortcut(d, PlistValue::String("ZQ02"), 7);
  EXPECT_EQ(d, before);
  setFrontPanelButtonShortcut(d, PlistValue::String("ZQ02"), 0);
  EXPECT_EQ(shortcutForFrontPanelButtonIndex(d, 0)->string(), "ZQ02");

  setFrontPanelButtonsEnabled(d, false);
  EXPECT_FALSE(frontPanelButtonsEnabled(d));
  // The writes above leave one post between them, and it carries no info.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].name, "kJProduct_Task_Renamed");
  EXPECT_FALSE(posted[0].info);
}

TEST_F(ProductDictionaryTest, NewShortcutsTakeTheCounterAndAnnounceTheirTask) {
  PlistValue d = Product("{'kJDevicePID': '0a42', 'kJDeviceTasks': [], 'kJDeviceExtras': {'Shortcuts': {'Shortcuts': {}}}}");
  std::optional<std::string> key = newShortcut(d);
  ASSERT_TRUE(key);
  // There is no Next ID in this tree, so counting starts at 0: the key becomes ZQ00 and 1 is
  // stored for the next call.
  EXPECT_EQ(*key, "ZQ00");
  EXPECT_EQ(valueForKeyPath(d, k_kjprod_next_id_path)->integer(), 1);
  OptValue task = _kJTaskForShortcutKey(d, key);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->find("ExecuteEventClass")->string(), "0a42");
  EXPECT_EQ(task->find("DisplayIcon")->string(), "ZQScan");
  EXPECT_EQ(task->find("TargetSignature")->string(), "zqSM");
  EXPECT_EQ(profileKeyForShortcutKey(d, "ZQ00")->string(), "__NO_PROFILE__");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].name, "kJProduct_Task_Added");
  // Listeners get the finished task itself, equal to the one now found under the new key.
  EXPECT_EQ(*posted[0].info, *task);

  setValueForKeyPath(d, PlistValue::Integer(100), k_kjprod_next_id_path);
  // Two digits are a minimum width, not a limit: 0 gives ZQ00 and 100 gives ZQ100.
  EXPECT_EQ(newShortcut(d).value_or(""), "ZQ100");

  // Counters out of range and missing containers change nothing.
  struct Case {
    const char* name;
    std::string root;
  };
  // A missing counter is accepted as 0, as shown above, but one that is present and unusable is
  // refused. The string '4' is not converted, and 2**40 does not fit a 32-bit number.
  const Case refused[] = {
      {"no Shortcuts", "{'kJDeviceTasks': [], 'kJDeviceExtras': {}}"},
      {"no task array", "{'kJDeviceExtras': {'Shortcuts': {'Shortcuts': {}, 'Next ID': 4}}}"},
      {"negative Next ID", "{'kJDeviceTasks': [], 'kJDeviceExtras': {'Shortcuts': {'Shortcuts': {}, 'Next ID': -1}}}"},
      {"Next ID beyond 32 bits",
       "{'kJDeviceTasks': [], 'kJDeviceExtras': {'Shortcuts': {'Shortcuts': {}, 'Next ID': 2**40}}}"},
      {"Next ID a string", "{'kJDeviceTasks': [], 'kJDeviceExtras': {'Shortcuts': {'Shortcuts': {}, 'Next ID': '4'}}}"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    PlistValue r = Product(c.root);
    const PlistValue before = r;
    EXPECT_FALSE(newShortcut(r));
    // Both containers are needed, so a refusal must come before anything is written; otherwise an
    // entry without a task, or a raised counter, would remain.
    EXPECT_EQ(r, before);
  }
}

TEST_F(ProductDictionaryTest, DuplicateAndRemoveShortcuts) {
  PlistValue d = Product(kTwoShortcuts);
  std::optional<std::string> copy = duplicateShortcutWithKey(d, "ZQ00");
  // The copy takes the stored counter 3. Its title gains " Copy", while description, profile and
  // destination are carried over, so both shortcuts share the profile D_0a420001.
  ASSERT_EQ(copy.value_or(""), "ZQ03");
  EXPECT_EQ(titleForShortcutKey(d, copy).value_or(""), "Scan Copy");
  EXPECT_EQ(descriptionForShortcutKey(d, copy).value_or(""), "Scan it");
  EXPECT_EQ(profileKeyForShortcutKey(d, *copy)->string(), "D_0a420001");
  EXPECT_EQ(destinationKeyForShortcutKey(d, *copy)->string(), "A1");

  // Button 2 starts ZQ00: removing it rebinds the button to the first
  // remaining shortcut.
  posted.clear();
  removeShortcutForKey(d, "ZQ00");
  EXPECT_EQ(indexOfShortcutWithKey(d, std::string("ZQ00")), -1);
  EXPECT_FALSE(shortcutForKey(d, "ZQ00"));
  // ZQ01 is now first among the remaining tasks, so button index 1 gets it, although the other
  // button already starts it.
  EXPECT_EQ(shortcutForFrontPanelButtonIndex(d, 1)->string(), "ZQ01");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].name, "kJProduct_Task_Removed");
  // The removal passes a dictionary holding the key, since the task can no longer be looked up by
  // listeners.
  EXPECT_EQ(posted[0].info->find("info")->string(), "ZQ00");

  // The last shortcut gone, its buttons are unbound; the removal is
  // announced even without a task.
  PlistValue last = Product(
      "{'kJDeviceTasks': [], 'kJDeviceExtras': {'Shortcuts': {'Shortcuts': {'ZQ05': {}}},"
      " 'FrontPanelButtons': [{'Shortcut': 'ZQ07'}, {'Shortcut': 'ZQ05'}]}}");
  posted.clear();
  removeShortcutForKey(last, "ZQ05");
  EXPECT_EQ(shortcutForFrontPanelButtonIndex(last, 1)->string(), "");
  // Just the button bound to the removed key is emptied. ZQ07 names no shortcut in this tree, yet
  // it is left alone because it was not the key being removed.
  EXPECT_EQ(shortcutForFrontPanelButtonIndex(last, 0)->string(), "ZQ07");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].name, "kJProduct_Task_Removed");
}

TEST_F(ProductDictionaryTest, AddProfileRaisesTheCounterAndNeverReplacesAProfile) {
  PlistValue d = Product(kTwoShortcuts);
  PlistValue profile = PlistValue::Dictionary();
  profile.set("prScanType", PlistValue::String("D"));
  addProfile(d, profile);
  EXPECT_EQ(valueForKeyPath(d, k_kjproduct_profiles_last_id_path)->integer(), 10);
  // The key is built from the scan type D, the device's 0a42 and the raised counter as four
  // decimal digits: 9 + 1 gives 0010.
  EXPECT_TRUE(profileForKey(d, "D_0a420010"));

  // A key the profile store already made is skipped.
  setProfile(d, PlistValue::String("kept"), "D_0a420011");
  // The last profile added was 10, and 11 is occupied, so this one lands on 12 and the counter is
  // stored as 12. The plain string "kept" makes an overwrite easy to see.
  addProfile(d, profile);
  EXPECT_EQ(profileForKey(d, "D_0a420011")->string(), "kept");
  EXPECT_TRUE(profileForKey(d, "D_0a420012"));
  EXPECT_EQ(valueForKeyPath(d, k_kjproduct_profiles_last_id_path)->integer(), 12);

  // A counter that is negative, too large or a string makes addProfile give up and leave the tree
  // unchanged. It does not start again from 0, which could hand out keys already in use.
  for (const char* counter : {"-3", "2**40", "'9'"}) {
    SCOPED_TRACE(counter);
    PlistValue r = Product(std::string("{'kJDevicePID': '0a42', 'kJDeviceExtras': {'Profiles': {'LastProfileID': ") +
                           counter + ", 'Profiles': {}}}}");
    const PlistValue before = r;
    addProfile(r, profile);
    EXPECT_EQ(r, before);
  }
}

}  // namespace
