// The born-on date in the scanner's NVRAM and in the preferences.
#include <gtest/gtest.h>

#include <map>

#include "VarnixExpress/foundation/Portability.h"
#include "device/calibration/BornOnDate.h"
#include "platform/Preferences.h"

namespace {

// In-memory item store for the scanner side. The tests set items directly, switch on either
// failure flag and count write attempts through writes.
class FakeNVRAM : public INVRAMItemAccess {
 public:
  // On failure the value is left untouched and the high bit of the result marks the error. An item
  // that was not set reads as 0, because operator[] inserts a zero entry.
  HRESULT ReadItem(DWORD, DWORD item, DWORD* value, DWORD*) override {
    if (failRead) return static_cast<HRESULT>(0x80000008u);
    *value = items[item];
    return 0;
  }
  // The attempt is counted before the failure check, so writes includes failed calls, and a failed
  // call leaves items unchanged.
  HRESULT WriteItem(DWORD, DWORD item, DWORD value, DWORD*) override {
    ++writes;
    if (failWrite) return static_cast<HRESULT>(0x80000008u);
    items[item] = value;
    return 0;
  }
  std::map<DWORD, DWORD> items;
  bool failRead = false, failWrite = false;
  int writes = 0;
};

// Month in the low byte, day in the next, year in the upper half: 2006-03-01 becomes 0x07D60103.
DWORD scannerWord(int y, int m, int d) { return DWORD(m) | DWORD(d) << 8 | DWORD(y) << 16; }
// The preference packs the same date differently, with the year in the low half, then day, then
// month: 2008-03-01 becomes 0x030107D8.
std::int64_t prefWord(int y, int m, int d) {
  return std::int64_t(DWORD(y) | DWORD(d) << 16 | DWORD(m) << 24);
}

class BornOnDate : public ::testing::Test {
 protected:
  // The memory domain outlives a single test, so it is cleared here to keep one test's dates out
  // of the next.
  void TearDown() override { vxplat::ClearMemoryDomain(kRegistryDomain); }
  // Replaces the whole domain with one entry, so a date set earlier for another model is gone.
  void setPref(const char* model, std::int64_t v) {
    vxplat::PlistValue d = vxplat::PlistValue::Dictionary();
    d.set(model, vxplat::PlistValue::Integer(v));
    vxplat::SetMemoryDomain(kRegistryDomain, d);
  }
  void noPrefs() { vxplat::SetMemoryDomain(kRegistryDomain, vxplat::PlistValue::Dictionary()); }
};

// The year argument counts from 1990 and the last three digits are the day of the year: 16 means
// 2006, where March 1 is 31 + 28 + 1 = 60, while 18 means the leap year 2008 and gives 61.
TEST_F(BornOnDate, DateCodes) {
  EXPECT_EQ(CZQSWBornOnDate::ConvertBODdata(3, 1, 16), "16060");
  EXPECT_EQ(CZQSWBornOnDate::ConvertBODdata(3, 1, 18), "18061");
  EXPECT_EQ(CZQSWBornOnDate::ConvertBODdata(1, 5, 13), "13005");
  EXPECT_EQ(CZQSWBornOnDate::ConvertBODdata(12, 31, 10), "10366");  // 2000 is a leap year
  EXPECT_EQ(CZQSWBornOnDate::ConvertBODdata(3, 1, 110), "110060");  // 2100 is not
}

TEST_F(BornOnDate, ValidityRange) {
  EXPECT_TRUE(CZQSWBornOnDate::ValidDate(1, 1, 2000));
  EXPECT_TRUE(CZQSWBornOnDate::ValidDate(12, 31, 2100));
  EXPECT_FALSE(CZQSWBornOnDate::ValidDate(0, 1, 2006));
  EXPECT_FALSE(CZQSWBornOnDate::ValidDate(13, 1, 2006));
  EXPECT_FALSE(CZQSWBornOnDate::ValidDate(1, 0, 2006));
  EXPECT_FALSE(CZQSWBornOnDate::ValidDate(1, 32, 2006));
  EXPECT_FALSE(CZQSWBornOnDate::ValidDate(1, 1, 1999));
  EXPECT_FALSE(CZQSWBornOnDate::ValidDate(1, 1, 2101));
}

TEST_F(BornOnDate, ScannerDateReadBack) {
  FakeNVRAM nv;
  CZQSWBornOnDate bod("M1", &nv, 7);
  // The date is item 8 whatever the third constructor argument is: 7 here, 1 in the next test.
  nv.items[8] = scannerWord(2006, 3, 1);
  DWORD n = 99;
  ASSERT_TRUE(bod.GetBornOnDate(n));
  // The returned word has day and month swapped against the stored one, with the day in the low
  // byte.
  EXPECT_EQ(n, DWORD(1 | 3 << 8 | 2006 << 16));
  std::string code;
  ASSERT_TRUE(bod.GetBornOnDate(code));
  EXPECT_EQ(code, "16060");
  for (DWORD bad : {DWORD(0), scannerWord(1999, 3, 1), scannerWord(2101, 3, 1)}) {
    nv.items[8] = bad;
    EXPECT_FALSE(bod.GetBornOnDate(n));
    // A rejected date also zeroes the output, so the previous good value does not survive the
    // call.
    EXPECT_EQ(n, 0u);
  }
  nv.failRead = true;
  EXPECT_FALSE(bod.GetBornOnDate(code));
  CZQSWBornOnDate none("M1", nullptr, 7);
  EXPECT_FALSE(none.GetBornOnDate(n));
}

TEST_F(BornOnDate, SetStoresPreferenceDateOrToday) {
  FakeNVRAM nv;
  CZQSWBornOnDate bod("M2", &nv, 1);
  // A valid date in the scanner stays.
  nv.items[8] = scannerWord(2004, 6, 7);
  EXPECT_TRUE(bod.SetBornOnDate());
  EXPECT_EQ(nv.writes, 0);
  // Empty scanner, valid preference date.
  nv.items[8] = 0;
  setPref("M2", prefWord(2008, 3, 1));
  EXPECT_TRUE(bod.SetBornOnDate());
  EXPECT_EQ(nv.items[8], scannerWord(2008, 3, 1));
  std::string code;
  ASSERT_TRUE(bod.GetSWBornOnDate(code));
  EXPECT_EQ(code, "18061");
  // Empty scanner, invalid preference date: today.
  nv.items[8] = 0;
  setPref("M2", prefWord(1999, 3, 1));
  EXPECT_FALSE(bod.GetSWBornOnDate(code));
  EXPECT_TRUE(bod.SetBornOnDate());
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(nv.items[8], scannerWord(now.wYear, now.wMonth, now.wDay));
  // No preference at all: today as well; a failed write is reported.
  nv.items[8] = 0;
  noPrefs();
  nv.failWrite = true;
  EXPECT_FALSE(bod.SetBornOnDate());
  // This succeeds while scanner writes still fail, so its result does not depend on the scanner
  // write.
  EXPECT_TRUE(bod.SetSWBornOnDate());
  EXPECT_TRUE(bod.WriteDateToRegistry(now, CZQSWBornOnDate::kRegistryKey, "M2"));
}

}  // namespace
