// Device status words and bundle results mapped to device-interface
// results, and the error record handed out once.
#include <cstdint>

#include "tests/device/kesta/KestaFixture.h"

using namespace kestatest;

namespace {

// Checks that a bundle result and a device status word together become the expected
// device-interface result, and that the last failure can be fetched once as a record. Most tests
// build a bare TestKesta and call mapTavroError directly. The jam tests add an ADF status
// interface, first a hand-made one and then the simulated scanner's, because status 100 asks it
// for a finer reason.
constexpr int32_t H(uint32_t v) { return static_cast<int32_t>(v); }

// The hr matters for statuses 0, 3, 12 and 16. Elsewhere -1 stands in as a plain failure. Note
// that mapTavroError takes hr first and status second, the reverse of this row.
struct Row {
  uint32_t status;
  int32_t hr;
  uint32_t expected;
};

// Every row of the mapping (several hr values where the row depends on it).
const Row kRows[] = {
    {0, 0, 0},                                   {0, 5, 0},
    {0, H(0x80000008), 0x8004000D},              {1, -1, 0x80040001},
    {2, -1, 0x80040001},                         {4, -1, 0x80040001},
    {6, -1, 0x80040001},                         {14, -1, 0x80040001},
    {3, H(0x8004000A), 0x80040028},              {3, H(0x8004000F), 0x80040028},
    {3, H(0x80040009), 0x80040003},              {3, H(0x80040010), 0x80040003},
    {5, -1, 0x80040006},                         {7, -1, 0x80040005},
    {8, -1, 0x80000002},                         {9, -1, 0x8004000D},
    {15, -1, 0x8004000D},                        {19, -1, 0x8004000D},
    {99, -1, 0x8004000D},                        {102, -1, 0x8004000D},
    {106, -1, 0x8004000D},                       {109, -1, 0x8004000D},
    {299, -1, 0x8004000D},                       {5000, -1, 0x8004000D},
    {10, -1, 0x80040002},                        {11, -1, 0x80040004},
    {12, H(0x80040021), 0x80040006},             {12, H(0x8004001E), 0x80040032},
    {12, H(0x8004001F), 0x80040033},             {12, H(0x80040020), 0x80040034},
    {12, H(0x80040032), 0x8004001D},             {12, H(0x80040035), 0x8004001D},
    {12, H(0x80040222), 0x80040035},             {12, H(0x80000008), 0x80040007},
    {13, -1, 0x80040008},                        {16, H(0x80040000), 0x8004001F},
    {16, -1, 0x80040009},                        {17, -1, 0x8004000B},
    {300, -1, 0x8004000B},                       {18, -1, 0x80040013},
    {400, -1, 0x80040013},                       {100, -1, 0x8004000A},
    {101, -1, 0x8004000F},                       {103, -1, 0x8004000E},
    {104, -1, 0x80040010},                       {105, -1, 0x80040011},
    {107, -1, 0x80040014},                       {108, -1, 0x80040015},
    {301, -1, 0x80040019},                       {320, -1, 0x8004001A},
    {401, -1, 0x8004001E},
};

class ErrorsTest : public KestaFixture {};

TEST_F(ErrorsTest, EveryStatusRow) {
  TestKesta k;
  // One object serves all the rows, so a result must not depend on the row mapped before it.
  for (const Row& r : kRows) {
    EXPECT_EQ(static_cast<uint32_t>(k.mapTavroError(r.hr, r.status)), r.expected)
        << "status " << r.status << " hr 0x" << std::hex << static_cast<uint32_t>(r.hr);
  }
}

TEST_F(ErrorsTest, NoPaperOnAScrollFedScanner) {
  TestKesta k;
  // The paper path is written straight into the capability record. It turns status 101 from the
  // table's 0x8004000F into 0x80040012.
  tavro_put_u16(k.ScannerCaps(), TAVRO_SC_PAPER_PATH, 1);
  EXPECT_EQ(static_cast<uint32_t>(k.mapTavroError(-1, 101)), 0x80040012u);
}

// A stand-in ADF status interface answering the jam detail.
struct FakeStatus {
  // Must stay the first member: the struct is passed off as a TavroInterface, and the table
  // pointer is read from its start.
  const void* vtbl;
  int32_t result;
  uint32_t detail;
};
// Writes the detail even when the result is a failure, so the last case shows that the result is
// checked first: detail 130 would otherwise give 0x80040016.
int32_t Jam(void* self, uint32_t, uint32_t* code, uint32_t* status) {
  auto* f = static_cast<FakeStatus*>(self);
  *code = f->detail;
  *status = f->result < 0 ? 9 : 0;
  return f->result;
}

TEST_F(ErrorsTest, JamDetailFromTheADFStatusInterface) {
  // The other slots stay null, so only JamDetail may be called through this table.
  TavroADFStatusVtbl vt{};
  vt.JamDetail = Jam;
  struct Case {
    int32_t result;
    uint32_t detail;
    uint32_t expected;
  } cases[] = {{0, 130, 0x80040016}, {0, 131, 0x80040017}, {0, 132, 0x80040018},
               {0, 133, 0x8004000A}, {H(0x80000008), 130, 0x8004000A}};
  for (const auto& c : cases) {
    TestKesta k;
    FakeStatus f{&vt, c.result, c.detail};
    k.ADFStatus() = reinterpret_cast<TavroInterface*>(&f);
    EXPECT_EQ(static_cast<uint32_t>(k.mapTavroError(-1, 100)), c.expected) << c.detail;
    // f is declared after k and so is destroyed first. Clearing the borrowed pointer keeps k's
    // destructor from reaching a dead object.
    k.ADFStatus() = nullptr;
  }
}

TEST_F(ErrorsTest, ErrorRecordIsReportedOnce) {
  TestKesta k;
  k.mapTavroError(H(0x80004005), 5);
  _TAVRO_ERROR_INFO info{};
  EXPECT_EQ(k.getTavroErrorInfo(&info), S_OK);
  EXPECT_EQ(info.bInitialized, 1);
  EXPECT_EQ(static_cast<uint32_t>(info.hr), 0x80004005u);
  EXPECT_EQ(info.dwErrorCode, 5u);
  EXPECT_EQ(k.getTavroErrorInfo(&info), S_OK);
  // The second call also returns S_OK. A caller must look at bInitialized, not at the return
  // value, to know whether a record was delivered.
  EXPECT_EQ(info.bInitialized, 0);
  EXPECT_EQ(k.getTavroErrorInfo(nullptr), KESTA_E_POINTER);
}

TEST_F(ErrorsTest, MappingIsLoggedWithThirtyTwoBitResults) {
  LogTo(0x10000040);
  TestKesta k;
  k.mapTavroError(-1, 100);
  // The digits directly after 0x and the space behind them pin the width: a sign-extended
  // 0xffffffff8004000a would not match.
  EXPECT_NE(Text().find("CKesta::mapTavroError tavroError 100  kestaError 0x8004000a "), std::string::npos);
}

TEST_F(ErrorsTest, JamOnTheSimulatedScanner) {
  DescribeAndInit("{'Scanner': " + kScanner + ", 'ADFStatus': {'Present': 1}, 'JamDetail': 131}");
  EXPECT_EQ(static_cast<uint32_t>(kesta_->mapTavroError(-1, 100)), 0x80040017u);
}

}  // namespace
