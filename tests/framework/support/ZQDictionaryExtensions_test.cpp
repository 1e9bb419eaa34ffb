#include "framework/support/ZQDictionaryExtensions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using vxplat::PlistValue;

PlistValue S(const char* text) { return PlistValue::String(text); }

// Runs `op` and answers whether it raised the key-path exception, checking
// its name, reason and (absent) user information.
bool RaisesInvalidSubDictionary(const std::function<void()>& op) {
  try {
    op();
  } catch (const vxplat::PlatformException& e) {
    EXPECT_EQ("INVALID SUB DICTIONARY", e.name());
    EXPECT_EQ("In an attempt to do setValue:forKeyPath: a non-NSMutableDictionary entry was encountered", e.reason());
    EXPECT_FALSE(e.userInfo().has_value());
    return true;
  }
  return false;
}

TEST(KeyPaths, ReadingWalksOnlyMutableDictionaries) {
  PlistValue inner;
  inner.set("B", PlistValue::Dictionary()).set("C", S("deep"));
  struct Case {
    const char* what;
    PlistValue a;  // the value under "A"
    bool raises;
    const char* found;  // the string at A.B.C, or null for none
  };
  PlistValue withoutB;
  withoutB.set("X", S("x"));
  PlistValue arrayA = PlistValue::Array();
  arrayA.append(S("B"));
  const std::vector<Case> cases = {
      {"A.B.C present", inner, false, "deep"},
      {"A without B", withoutB, false, nullptr},
      {"A a string", S("text"), true, nullptr},
      {"A an array", arrayA, true, nullptr},
      {"A a number", PlistValue::Integer(1), true, nullptr},
      {"A an immutable dictionary", inner.immutableCopy(), true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlistValue root;
    root.set("A", c.a);
    const PlistValue* got = nullptr;
    EXPECT_EQ(c.raises, RaisesInvalidSubDictionary([&] { got = valueForKeyPath(root, "A.B.C"); }));
    if (c.found) {
      ASSERT_NE(nullptr, got);
      EXPECT_EQ(c.found, got->string());
    } else {
      EXPECT_EQ(nullptr, got);
    }
    // Removing meets the same levels: the same raise, or nothing changed.
    PlistValue before = root;
    EXPECT_EQ(c.raises, RaisesInvalidSubDictionary([&] { removeValueForKeyPath(root, "A.B.C"); }));
    if (!c.found) {
      EXPECT_EQ(before, root);
    }
  }
  // A missing first level is none, and the receiver itself may be immutable
  // for reading.
  PlistValue root;
  root.set("A", inner);
  EXPECT_EQ(nullptr, valueForKeyPath(root, "Z.B.C"));
  EXPECT_EQ("deep", valueForKeyPath(root.immutableCopy().find("A")->mutableDeepCopy(), "B.C")->string());
  EXPECT_EQ(nullptr, valueForKeyPath(S("not a dictionary"), "A"));
}

TEST(KeyPaths, WritingCreatesMutableLevels) {
  PlistValue root;
  setValueForKeyPath(root, S("v"), "A.B.C");
  ASSERT_TRUE(root.find("A") && root.find("A")->isMutableDictionary());
  ASSERT_TRUE(root.find("A")->find("B") && root.find("A")->find("B")->isMutableDictionary());
  EXPECT_EQ("v", root.find("A")->find("B")->find("C")->string());
  // A second write replaces in place and keeps the neighbours.
  setValueForKeyPath(root, S("w"), "A.B.D");
  setValueForKeyPath(root, PlistValue::Integer(2), "A.B.C");
  EXPECT_EQ(2, valueForKeyPath(root, "A.B.C")->integer());
  EXPECT_EQ("w", valueForKeyPath(root, "A.B.D")->string());
  EXPECT_EQ("C", root.find("A")->find("B")->entries()[0].first);
  // Writing through a string, an array or an immutable dictionary raises
  // and changes nothing; so does writing into an immutable receiver.
  PlistValue blocked;
  blocked.set("S", S("text"));
  blocked.set("I", PlistValue::Dictionary().immutableCopy());
  const PlistValue before = blocked;
  EXPECT_TRUE(RaisesInvalidSubDictionary([&] { setValueForKeyPath(blocked, S("x"), "S.B"); }));
  EXPECT_TRUE(RaisesInvalidSubDictionary([&] { setValueForKeyPath(blocked, S("x"), "I.B.C"); }));
  EXPECT_EQ(before, blocked);
  PlistValue frozen = blocked.immutableCopy();
  EXPECT_TRUE(RaisesInvalidSubDictionary([&] { setValueForKeyPath(frozen, S("x"), "plain"); }));
  EXPECT_TRUE(RaisesInvalidSubDictionary([&] { removeValueForKeyPath(frozen, "S"); }));
  EXPECT_EQ(before, frozen);
}

TEST(KeyPaths, PlainKeysAndEmptyComponents) {
  PlistValue root;
  // Without a full stop a path is the plain key, for all three operations.
  setValueForKeyPath(root, S("plain"), "key");
  EXPECT_EQ(root.find("key"), valueForKeyPath(root, "key"));
  EXPECT_EQ("plain", valueForKeyPath(root, "key")->string());
  setValueForKeyPath(root, S("empty"), "");
  EXPECT_EQ("empty", root.find("")->string());
  removeValueForKeyPath(root, "key");
  EXPECT_EQ(nullptr, root.find("key"));
  // "a..b" is b under the empty key under a; "a." is the empty key under a.
  setValueForKeyPath(root, S("b"), "a..b");
  EXPECT_EQ("b", root.find("a")->find("")->find("b")->string());
  EXPECT_EQ("b", valueForKeyPath(root, "a..b")->string());
  setValueForKeyPath(root, S("tail"), "a.");
  EXPECT_EQ("tail", root.find("a")->find("")->string());
  // The dictionary under the empty key is now a string: "a..b" meets it.
  EXPECT_TRUE(RaisesInvalidSubDictionary([&] { valueForKeyPath(root, "a..b"); }));
}

TEST(KeyPaths, RemovingThroughAMissingLevelChangesNothing) {
  PlistValue root;
  setValueForKeyPath(root, S("v"), "A.B.C");
  const PlistValue before = root;
  for (const char* path : {"X.B.C", "A.X.C", "A.B.X", "A.B.C.D.E"}) {
    SCOPED_TRACE(path);
    if (std::string(path) == "A.B.C.D.E") {
      // C holds a string: walking into it raises.
      EXPECT_TRUE(RaisesInvalidSubDictionary([&] { removeValueForKeyPath(root, path); }));
    } else {
      EXPECT_FALSE(RaisesInvalidSubDictionary([&] { removeValueForKeyPath(root, path); }));
    }
    EXPECT_EQ(before, root);
  }
  removeValueForKeyPath(root, "A.B.C");
  EXPECT_EQ(nullptr, valueForKeyPath(root, "A.B.C"));
  EXPECT_TRUE(root.find("A")->find("B")->isDictionary());  // the levels stay
}

}  // namespace
