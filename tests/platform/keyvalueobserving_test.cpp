#include "platform/KeyValueObserving.h"

#include <gtest/gtest.h>

using namespace vxplat;

namespace {

// A small observable with two named properties and a dependent key chain:
// "label" changes with "value", "summary" with "label" and "flag", and a
// cycle between "a" and "b".
class Gauge : public KeyValueObservable {
 public:
  Gauge() : KeyValueObservable(&Table()) {}
  static const PropertyTable& Table() {
    static const PropertyTable table = [] {
      PropertyTable t;
      t.add("value", [](KeyValueObservable& o) { return std::optional(ToPropertyValue(static_cast<Gauge&>(o).value)); },
            [](KeyValueObservable& o, const std::optional<PlistValue>& v) {
              static_cast<Gauge&>(o).setValue(FromPropertyValue<std::int32_t>(v));
            });
      t.add("label", [](KeyValueObservable& o) {
        return std::optional(ToPropertyValue(std::to_string(static_cast<Gauge&>(o).value)));
      });
      t.dependencies().setKeysTriggeringChangeNotifications({"value"}, "label");
      t.dependencies().setKeysTriggeringChangeNotifications({"label", "flag", "label"}, "summary");
      t.dependencies().setKeysTriggeringChangeNotifications({"a"}, "b");
      t.dependencies().setKeysTriggeringChangeNotifications({"b"}, "a");
      return t;
    }();
    return table;
  }
  void setValue(std::int32_t v) {
    value = v;
    didChangeValueForKey("value");
  }
  std::int32_t value = 0;
};

TEST(KeyValueObserving, NoticesReachDependentKeysOnceEachAndCyclesEnd) {
  const DependentKeyTable& d = Gauge::Table().dependencies();
  EXPECT_EQ(d.keysAffecting("summary"), (std::vector<std::string>{"label", "flag"}));
  EXPECT_EQ(d.keysChangedWith("value"), (std::vector<std::string>{"value", "label", "summary"}));
  EXPECT_EQ(d.keysChangedWith("a"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d.keysChangedWith("other"), (std::vector<std::string>{"other"}));

  Gauge g;
  std::vector<std::string> told;
  int me = 0, other = 0;
  for (const char* key : {"summary", "label", "flag"})
    g.addObserver(&me, key, [&](const std::string& k) { told.push_back(k); });
  g.addObserver(&other, "summary", [&](const std::string& k) { told.push_back("other:" + k); });
  g.setValue(3);
  EXPECT_EQ(told, (std::vector<std::string>{"label", "summary", "other:summary"}));
  told.clear();
  g.didChangeValueForKey("flag");
  EXPECT_EQ(told, (std::vector<std::string>{"flag", "summary", "other:summary"}));
  told.clear();
  g.removeObserver(&me, "summary");
  g.didChangeValueForKey("flag");
  EXPECT_EQ(told, (std::vector<std::string>{"flag", "other:summary"}));
  g.removeObserver(&me);
  EXPECT_EQ(g.observerCount(), 1u);
}

TEST(KeyValueObserving, ObserversMayRemoveOthersAndThemselvesInsideANotice) {
  Gauge g;
  int a = 0, b = 0;
  std::vector<std::string> told;
  KeyValueObservable::ObserverId later = 0;
  g.addObserver(&a, "value", [&](const std::string&) {
    told.push_back("a");
    g.removeObserver(later);  // the next one is not called
    g.removeObserver(&a);     // nor this one again
    g.addObserver(&b, "value", [&](const std::string&) { told.push_back("new"); });
  });
  later = g.addObserver(&b, "value", [&](const std::string&) { told.push_back("b"); });
  g.setValue(1);
  EXPECT_EQ(told, (std::vector<std::string>{"a"})) << "one added during the notice waits for the next";
  g.setValue(2);
  EXPECT_EQ(told, (std::vector<std::string>{"a", "new"}));
}

TEST(KeyValueObserving, NamedPropertiesReadAndWriteThroughTheClassTable) {
  Gauge g;
  int me = 0;
  std::vector<std::string> told;
  g.addObserver(&me, "label", [&](const std::string& k) { told.push_back(k); });
  EXPECT_TRUE(g.setValueForKey(PlistValue::String("42"), "value"));
  EXPECT_EQ(g.value, 42);
  EXPECT_EQ(g.valueForKey("label")->string(), "42");
  EXPECT_EQ(told, (std::vector<std::string>{"label"}));
  EXPECT_FALSE(g.setValueForKey(PlistValue::String("1"), "label")) << "read-only";
  EXPECT_FALSE(g.setValueForKey(PlistValue::Integer(1), "missing"));
  EXPECT_FALSE(g.valueForKey("missing"));
  EXPECT_TRUE(Gauge::Table().isWritable("value"));
  EXPECT_FALSE(Gauge::Table().isWritable("label"));

  struct Case {
    std::optional<PlistValue> in;
    std::int32_t asInt;
    bool asBool;
  };
  const Case cases[] = {
      {std::nullopt, 0, false},
      {PlistValue::Real(1e30), 2147483647, true},  // clamped, never out of range
      {PlistValue::Real(-1e30), -2147483647 - 1, true},
      {PlistValue::Real(2.9), 2, true},
      {PlistValue::Boolean(true), 1, true},
      {PlistValue::String("118"), 118, true},
      {PlistValue::String("dpi"), 0, false},
      {PlistValue::Array(), 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromPropertyValue<std::int32_t>(c.in), c.asInt);
    EXPECT_EQ(FromPropertyValue<bool>(c.in), c.asBool);
  }
  EXPECT_EQ(FromPropertyValue<std::optional<std::string>>(PlistValue::Integer(3)), std::nullopt);
  EXPECT_EQ(ToPropertyValue(std::vector<std::string>{"72", "100"}).size(), 2u);
}

}  // namespace
