#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/PlistBytes.h"
#include "tests/support/TestEnv.h"

namespace {

using vxplat::PlistValue;
using namespace vxtest;

// Runs a Python snippet with plistlib imported; `out` is bound to argv[1].
int RunPython(const std::string& body, const std::string& arg, std::string* output = nullptr) {
  std::string script = vxtest::makeTempDir("py") + "s.py";
  vxtest::writeFile(script, "import plistlib, sys, datetime, os\nout = sys.argv[1]\n" + body + "\n");
  return vxtest::runCommand("python3 '" + script + "' '" + arg + "' 2>&1", output);
}

TEST(PropertyList, ReadsEveryKindInFileOrder) {
  std::string path = vxtest::makeTempDir() + "all.plist";
  ASSERT_EQ(0, RunPython(R"(
d = {"zeta": "Gr\u00fc\u00dfe", "alpha": -42, "big": 1 << 40, "real": 0.1, "yes": True, "no": False,
     "blob": b"\x00\x01\xff", "when": datetime.datetime(2001, 1, 1, 0, 0, 10),
     "list": [1, "two", [3.5]], "nested": {"b": 1, "a": 2}}
for fmt in (plistlib.FMT_XML, plistlib.FMT_BINARY):
    with open(out + (".bin" if fmt == plistlib.FMT_BINARY else ""), "wb") as f:
        plistlib.dump(d, f, fmt=fmt, sort_keys=False)
)", path));
  for (const std::string& file : {path, path + ".bin"}) {
    SCOPED_TRACE(file);
    PlistValue v;
    std::string error;
    ASSERT_TRUE(vxplat::ReadPropertyListFile(file, v, &error)) << error;
    ASSERT_TRUE(v.isDictionary());
    std::vector<std::string> keys;
    for (const auto& e : v.entries()) keys.push_back(e.first);
    EXPECT_EQ((std::vector<std::string>{"zeta", "alpha", "big", "real", "yes", "no", "blob", "when", "list", "nested"}),
              keys);
    EXPECT_EQ("Gr\xc3\xbc\xc3\x9f" "e", v.find("zeta")->string());
    EXPECT_EQ(-42, v.find("alpha")->integer());
    EXPECT_EQ(int64_t{1} << 40, v.find("big")->integer());
    EXPECT_EQ(0.1, v.find("real")->real());
    EXPECT_TRUE(v.find("yes")->isBoolean() && v.find("yes")->boolean());
    EXPECT_FALSE(v.find("no")->boolean());
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 255}), v.find("blob")->data());
    EXPECT_TRUE(v.find("when")->isDate());
    EXPECT_DOUBLE_EQ(10.0, v.find("when")->date());
    const PlistValue* list = v.find("list");
    ASSERT_EQ(3u, list->size());
    EXPECT_EQ("two", list->at(1)->string());
    EXPECT_EQ(3.5, list->at(2)->at(0)->real());
    EXPECT_EQ(nullptr, list->at(3));
    EXPECT_EQ("b", v.find("nested")->entries()[0].first);
  }
}

TEST(PropertyList, WrittenTreeIsReadBackByPlistlib) {
  PlistValue d;
  d.set("name", PlistValue::String("scan <&> \xc3\xa9"));
  d.set("count", PlistValue::Integer(-7));
  d.set("huge", PlistValue::Integer(int64_t{1} << 50));
  d.set("ratio", PlistValue::Real(0.15000000000000002));
  d.set("on", PlistValue::Boolean(true));
  d.set("bytes", PlistValue::Data({0, 10, 200}));
  d.set("when", PlistValue::Date(86400.0));  // XML keeps whole seconds
  PlistValue arr = PlistValue::Array();
  arr.append(PlistValue::Integer(1));
  arr.append(PlistValue::Dictionary());
  d.set("arr", arr);
  d.set("count", PlistValue::Integer(-8));  // replaces in place, keeps the position

  std::string dir = vxtest::makeTempDir();
  ASSERT_TRUE(vxplat::WritePropertyListFile(dir + "w.plist", d));
  vxtest::writeFile(dir + "w.bplist", vxplat::ToBinaryPropertyList(d));
  std::string out;
  ASSERT_EQ(0, RunPython(R"(
for name in ("w.plist", "w.bplist"):
    with open(os.path.join(out, name), "rb") as f:
        d = plistlib.load(f)
    assert list(d.keys()) == ["name", "count", "huge", "ratio", "on", "bytes", "when", "arr"], list(d.keys())
    assert d["name"] == "scan <&> \u00e9", d["name"]
    assert d["count"] == -8 and d["huge"] == 1 << 50
    assert d["ratio"] == 0.15000000000000002, repr(d["ratio"])
    assert d["on"] is True and d["bytes"] == b"\x00\n\xc8"
    assert d["when"] == datetime.datetime(2001, 1, 2), d["when"]
    assert d["arr"] == [1, {}]
print("ok")
)", dir, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("ok"));
  // And the XML is well formed for xmllint too.
  EXPECT_EQ(0, vxtest::runCommand("xmllint --noout '" + dir + "w.plist' 2>/dev/null"));

  PlistValue back;
  ASSERT_TRUE(vxplat::ReadPropertyListFile(dir + "w.plist", back));
  EXPECT_EQ(d, back);
}

TEST(PropertyList, BadInputIsAClearError) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<array>";
  for (int i = 0; i < 1000; ++i) deep += "</array>";
  const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  const std::string cases[] = {
      "",
      "not a plist at all",
      head + "<dict><key>a</key><string>x</string>",  // cut short
      std::string("bplist00\x00\x01\x02", 11),           // binary header, garbage body
      head + deep + "</plist>",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    PlistValue v = PlistValue::String("untouched");
    std::string error;
    EXPECT_FALSE(vxplat::ParsePropertyList(text, v, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ("untouched", v.string());
  }
  std::string error;
  PlistValue v;
  EXPECT_FALSE(vxplat::ReadPropertyListFile(vxtest::tempRoot() + "missing.plist", v, &error));
  EXPECT_NE(std::string::npos, error.find("missing.plist"));
}

// An <integer> is a whole number or the list is refused: a parser would read
// "9477.5" as 9477 and an empty one as 0. What passes reads back as written.
TEST(PropertyList, AnIntegerIsAWholeNumberOrRefused) {
  const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  const struct {
    const char* element;
    bool read;
    std::int64_t value;
  } cases[] = {
      {"<integer>9477.5</integer>", false, 0}, {"<integer/>", false, 0},       {"<integer></integer>", false, 0},
      {"<integer> </integer>", false, 0},     {"<integer>12abc</integer>", false, 0},
      {"<integer>1e3</integer>", false, 0},   {"<integer>-</integer>", false, 0},
      {"<integer>9477</integer>", true, 9477}, {"<integer> 42\n</integer>", true, 42},
      {"<integer>-17</integer>", true, -17},   {"<integer>0x2505</integer>", true, 0x2505},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    PlistValue v;
    std::string error;
    const bool read = vxplat::ParsePropertyList(head + "<dict><key>ProductID</key>" + c.element + "</dict></plist>", v, &error);
    EXPECT_EQ(read, c.read) << error;
    if (!c.read) {
      EXPECT_NE(error.find("<integer"), std::string::npos) << error;
    }
    if (c.read && read) {
      ASSERT_NE(v.find("ProductID"), nullptr);
      EXPECT_EQ(v.find("ProductID")->integer(), c.value);
    }
  }
}

// Bytes that would make libplist assert (a NUL inside a string or key),
// overflow the stack building or freeing the tree (deep nesting, XML and
// binary), or expand without end (a binary list whose objects refer to each
// other twice over, or to themselves): each is refused before libplist sees
// it, with a reason.
TEST(PropertyList, HostileBytesAreRefusedBeforeTheyAreParsed) {
  const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  std::vector<std::string> laughs;
  for (std::uint32_t i = 0; i < 40; ++i) laughs.push_back(BplistArray({i + 1, i + 1}));
  laughs.push_back(BplistInteger(7));
  struct Case {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {NulStringXmlPlist(), "NUL"},
      {NulKeyXmlPlist(), "NUL"},
      {head + "<string>x&#0;y</string></plist>", "NUL"},
      {head + "<string>x&#x0000;y</string></plist>", "NUL"},
      {head + "<string>x&#4294967296;y</string></plist>", "beyond Unicode"},  // wraps to 0 in 32 bits
      {head + "<string>x&#;y</string></plist>", "malformed character reference"},
      {NulKeyBinaryPlist(), "NUL"},
      {NulStringBinaryPlist(), "NUL"},
      {Bplist({BplistDict(1, 2), BplistUtf16(u"k"), BplistUtf16(std::u16string(u"x\0y", 3))}), "NUL"},
      {DeepXmlPlist(200000), "nested more than 256 levels"},
      {DeepXmlPlist(256), "nested more than 256 levels"},
      {DeepBinaryPlist(200000), "nested more than 256 levels"},
      {DeepBinaryPlist(256), "nested more than 256 levels"},
      {Bplist(laughs), "more than 262144 values"},
      {Bplist({BplistArray({1}), BplistArray({0})}), "contains itself"},
      {Bplist({BplistArray({5})}), "missing object"},
      {Bplist({BplistSized(5, 100) + "short"}), "past its end"},
      {head + "<array></dict></array></plist>", "closes <dict>"},
      {head + "<array><!-- </array> --></array></plist>", "markup inside a comment"},
      {head + "<array a=\"/>\"></array></plist>", "inside an attribute value"},
      {head + std::string(vxplat::kMaxPropertyListBytes, ' ') + "<true/></plist>", "larger than 16777216 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 80));
    PlistValue v = PlistValue::String("untouched");
    std::string error;
    EXPECT_FALSE(vxplat::ParsePropertyList(c.bytes, v, &error));
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    EXPECT_EQ("untouched", v.string());
  }

  // The bound itself is reachable in both forms.
  for (const std::string& bytes : {DeepXmlPlist(255), DeepBinaryPlist(255)}) {
    PlistValue v;
    std::string error;
    ASSERT_TRUE(vxplat::ParsePropertyList(bytes, v, &error)) << error;
    int levels = 1;
    for (const PlistValue* p = &v; p->isArray(); p = p->at(0)) ++levels;
    EXPECT_EQ(256, levels);
  }
  // A string object shared by many references is fine: each counts once per use.
  PlistValue v;
  std::string error;
  ASSERT_TRUE(vxplat::ParsePropertyList(Bplist({BplistArray({1, 1, 1}), BplistAscii("same")}), v, &error)) << error;
  EXPECT_EQ("same", v.at(2)->string());
}

// A tree large enough that the binary form refers to its objects with
// three-byte numbers reads back from both forms.
TEST(PropertyList, LargeTreesReadBackFromBothForms) {
  PlistValue list = PlistValue::Array();
  for (int i = 0; i < 70000; ++i) list.append(PlistValue::Integer(i));
  for (const std::string& bytes : {vxplat::ToXmlPropertyList(list), vxplat::ToBinaryPropertyList(list)}) {
    PlistValue back;
    std::string error;
    ASSERT_TRUE(vxplat::ParsePropertyList(bytes, back, &error)) << error;
    EXPECT_EQ(list, back);
  }
}

// Trees that cannot be written as they stand are not written cut short (nor,
// in the binary form, garbled: libplist's UTF-16 conversion of a string that
// is not UTF-8 gives a list it cannot read back).
TEST(PropertyList, StringsThatCannotBeWrittenAreRefused) {
  PlistValue d;
  d.set("k", PlistValue::String(std::string("x\0y", 3)));
  EXPECT_EQ("", vxplat::ToXmlPropertyList(d));
  PlistValue k;
  k.set(std::string("a\0b", 3), PlistValue::Integer(1));
  EXPECT_EQ("", vxplat::ToBinaryPropertyList(k));
  PlistValue bad;
  bad.set("k", PlistValue::String("\xff" "zeta"));
  EXPECT_EQ("", vxplat::ToBinaryPropertyList(bad));
  const PlistValue text = PlistValue::String("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80");
  PlistValue back;
  ASSERT_TRUE(vxplat::ParsePropertyList(vxplat::ToBinaryPropertyList(text), back));
  EXPECT_EQ(text, back);
  EXPECT_FALSE(vxplat::WritePropertyListFile(vxtest::makeTempDir() + "nul.plist", d));
}

// Files: only regular ones, within the size bound (the test program's
// TIMEOUT fails a FIFO or /dev/zero that hangs).
TEST(PropertyList, FilesThatAreNotPlainFilesAreRefused) {
  const std::string dir = vxtest::makeTempDir("plf");
  ASSERT_EQ(0, mkfifo((dir + "fifo").c_str(), 0600));
  ASSERT_EQ(0, mkdir((dir + "folder").c_str(), 0700));
  vxtest::writeFile(dir + "big", std::string(vxplat::kMaxPropertyListBytes + 1, ' '));
  for (const std::string& path : {dir + "fifo", dir + "folder", std::string("/dev/zero"), dir + "big"}) {
    SCOPED_TRACE(path);
    PlistValue v;
    std::string error;
    EXPECT_FALSE(vxplat::ReadPropertyListFile(path, v, &error));
    EXPECT_EQ(0u, error.find(path + ": ")) << error;
  }
}

TEST(PropertyList, WrongKindAccessorsAreNeutral) {
  PlistValue s = PlistValue::String("x");
  EXPECT_EQ(0, s.integer());
  EXPECT_EQ(nullptr, s.find("a"));
  EXPECT_EQ(0u, s.size());
  EXPECT_TRUE(s.data().empty());
  EXPECT_EQ(3, PlistValue::Real(3.9).integer());
  EXPECT_EQ(-3, PlistValue::Real(-3.9).integer());
  EXPECT_EQ("", PlistValue::Integer(1).string());
  PlistValue d;
  d.set("a", PlistValue::Integer(1));
  d.set("b", PlistValue::Integer(2));
  EXPECT_TRUE(d.erase("a"));
  EXPECT_FALSE(d.erase("a"));
  EXPECT_EQ("b", d.entries()[0].first);
}

TEST(PropertyList, WrittenFileIsReadByPlistutil) {
  PlistValue d;
  d.set("text", PlistValue::String("a & b \xc3\xa9"));
  d.set("n", PlistValue::Integer(-3));
  d.set("list", PlistValue::Array()).append(PlistValue::Real(2.5));
  d.set("nested", PlistValue::Dictionary()).set("on", PlistValue::Boolean(true));
  const std::string dir = vxtest::makeTempDir();
  ASSERT_TRUE(vxplat::WritePropertyListFile(dir + "w.plist", d));
  // plistutil turns ours into its binary form and back to XML; both must
  // hold the same tree.
  std::string out;
  ASSERT_EQ(0, vxtest::runCommand("plistutil -i '" + dir + "w.plist' -o '" + dir + "w.bin' -f bin 2>&1 && plistutil -i '" +
                                      dir + "w.bin' -o '" + dir + "w2.plist' -f xml 2>&1",
                                  &out))
      << out;
  for (const char* name : {"w.bin", "w2.plist"}) {
    SCOPED_TRACE(name);
    PlistValue back;
    std::string error;
    ASSERT_TRUE(vxplat::ReadPropertyListFile(dir + name, back, &error)) << error;
    EXPECT_EQ(d, back);
  }
}

TEST(PropertyList, ContainersKnowWhetherTheyAreMutable) {
  PlistValue d;
  d.set("inner", PlistValue::Dictionary()).set("list", PlistValue::Array()).append(PlistValue::Dictionary());
  d.set("s", PlistValue::String("x"));
  // Built and parsed trees are mutable all through.
  PlistValue parsed;
  ASSERT_TRUE(vxplat::ParsePropertyList(vxplat::ToXmlPropertyList(d), parsed));
  for (const PlistValue* tree : {&d, &parsed}) {
    EXPECT_TRUE(tree->isMutableDictionary());
    EXPECT_TRUE(tree->find("inner")->isMutableDictionary());
    EXPECT_TRUE(tree->find("inner")->find("list")->isMutable());
    EXPECT_TRUE(tree->find("inner")->find("list")->at(0)->isMutableDictionary());
    EXPECT_FALSE(tree->find("s")->isMutable());
  }
  // The immutable copy is immutable all through; the deep mutable copy of
  // it mutable all through; the original is untouched; all compare equal.
  const PlistValue frozen = d.immutableCopy();
  EXPECT_FALSE(frozen.isMutable());
  EXPECT_TRUE(frozen.isDictionary());
  EXPECT_FALSE(frozen.find("inner")->isMutableDictionary());
  EXPECT_FALSE(frozen.find("inner")->find("list")->isMutable());
  EXPECT_FALSE(frozen.find("inner")->find("list")->at(0)->isMutable());
  EXPECT_TRUE(d.find("inner")->isMutableDictionary());
  const PlistValue thawed = frozen.mutableDeepCopy();
  EXPECT_TRUE(thawed.find("inner")->find("list")->at(0)->isMutableDictionary());
  EXPECT_EQ(d, frozen);
  EXPECT_EQ(frozen, thawed);
  PlistValue other = frozen.mutableDeepCopy();
  other.find("inner")->set("extra", PlistValue::Integer(1));
  EXPECT_NE(frozen, other);
  // An immutable tree written and read again comes back mutable.
  PlistValue reread;
  ASSERT_TRUE(vxplat::ParsePropertyList(vxplat::ToBinaryPropertyList(frozen), reread));
  EXPECT_TRUE(reread.find("inner")->find("list")->at(0)->isMutableDictionary());
}

TEST(PropertyList, BinaryDatesKeepTheirMicrosecondsAndSign) {
  // Read and written again and again, a date stays what it was: no
  // microsecond lost to truncation, no sign lost before the epoch.
  for (double when : {243.473142, -3.25, -7.000001, 10.0, 1e9 + 0.999999, -86400.5}) {
    SCOPED_TRACE(when);
    PlistValue v = PlistValue::Date(when);
    for (int round = 0; round < 3; ++round) {
      PlistValue back;
      ASSERT_TRUE(vxplat::ParsePropertyList(vxplat::ToBinaryPropertyList(v), back));
      EXPECT_NEAR(when, back.date(), 5e-7);
      if (round > 0) {
        EXPECT_EQ(v, back);
      }
      v = back;
    }
  }
}

}  // namespace
