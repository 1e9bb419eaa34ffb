// The device-model factory: the class of every product id, model objects
// handed out and replaced, and the lookup of the scan device record.
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <typeinfo>

#include "device/models/FlatbedModels.h"
#include "device/models/KestaAio.h"
#include "device/models/KestaBmp.h"
#include "device/models/KestaKelto.h"
#include "device/models/KestaPavesta.h"
#include "device/models/ModelFactory.h"
#include "tests/device/models/ModelFixture.h"

namespace {

// The class is held as a type_index, which can be copied and compared, unlike the type_info that
// typeid yields.
struct PidRow {
  unsigned int pid;
  std::type_index type;
  const char* name;
};

// Type and expected name both come from the one macro argument, so a row cannot pair a class with
// another class's name.
#define ROW(pid, cls) PidRow{pid, std::type_index(typeid(cls)), #cls}

// The whole id decides, not its high byte: 0x4505 makes a CKestaVeriko and 0x4511 a CKestaAio, and
// 0x4805 and 0x4811 differ in the same way. A new product id needs a row here to be covered.
const PidRow kPids[] = {
    ROW(0x2505, CKestaQuarlo),  ROW(0x0A01, CKestaBrenvikar), ROW(0x1405, CKestaBrenvikar),
    ROW(0x2605, CKestaTazmet),  ROW(0x2805, CKestaTazmet),    ROW(0x4105, CKestaIvra),
    ROW(0x4205, CKestaIvra),    ROW(0x2305, CKestaZorvin),    ROW(0x2405, CKestaZorvin),
    ROW(0x1205, CKestaKelto),   ROW(0x1305, CKestaKelto),     ROW(0x1705, CKestaKelto),
    ROW(0x1805, CKestaKelto),   ROW(0x3005, CKestaPavesta),   ROW(0x1B05, CKestaDrumelo),
    ROW(0x1605, CKestaOlvaro),  ROW(0x0B01, CKestaNimbrel),   ROW(0x3805, CKestaNimbrel),
    ROW(0x3905, CKestaNimbrel), ROW(0x4111, CKestaAio),       ROW(0x4211, CKestaAio),
    ROW(0x4311, CKestaAio),     ROW(0x4511, CKestaAio),       ROW(0x4611, CKestaAio),
    ROW(0x4811, CKestaAio),     ROW(0x4911, CKestaAio),       ROW(0x4B11, CKestaAio),
    ROW(0x4C11, CKestaAio),     ROW(0x4D11, CKestaAio),       ROW(0x4505, CKestaVeriko),
    ROW(0x4605, CKestaVeriko),  ROW(0x2005, CKestaMorvay),    ROW(0x2205, CKestaMorvay),
    ROW(0xFFFF, CKestaBmp),     ROW(0x4305, CKestaSundro),    ROW(0x4705, CKestaTolvek),
    ROW(0x4805, CKestaTolvek),  ROW(0x2905, CKestaCaskel),
};

TEST(ModelFactory, EveryProductIdMakesItsClass) {
  for (const PidRow& row : kPids) {
    std::unique_ptr<CKesta> m = CreateKestaModel(row.pid);
    // The check must stop the test, since typeid on a dereferenced null pointer throws. On a real
    // object it yields the dynamic class behind the CKesta pointer, which is what the row names.
    ASSERT_NE(m, nullptr) << std::hex << row.pid;
    EXPECT_EQ(std::type_index(typeid(*m)), row.type) << std::hex << row.pid;
    EXPECT_STREQ(KestaModelClassName(row.pid), row.name);
  }
  // These ids lie close to known ones: 0x1505 sits between 0x1405 and 0x1605, 0x4011 is just below
  // 0x4111, and 0x0A05 differs from 0x0A01 in its low byte. 0x12345 does not fit in 16 bits.
  for (unsigned int unknown : {0x1505u, 0x0000u, 0x4011u, 0x0A05u, 0x12345u}) {
    EXPECT_EQ(CreateKestaModel(unknown), nullptr) << std::hex << unknown;
    EXPECT_EQ(KestaModelClassName(unknown), nullptr);
  }
}

TEST(ModelFactory, ReplacedModelsLiveWhileHeldAndNoneLeaks) {
  TScanMacKesta factory;
  std::shared_ptr<IKesta> first, second, unknown;
  EXPECT_EQ(TScanMacKesta::OpenMacKesta(0x1305, &first), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TScanMacKesta::Current(), first);
  // A weak pointer watches the model without holding it, so expired() tells whether the factory or
  // a source still does.
  std::weak_ptr<IKesta> firstAlive = first;

  EXPECT_EQ(TScanMacKesta::OpenMacKesta(0x1305, &second), 0);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first) << "each source gets a new model";
  EXPECT_EQ(TScanMacKesta::Current(), second);
  EXPECT_FALSE(firstAlive.expired()) << "the first source still drives its model";
  first.reset();
  EXPECT_TRUE(firstAlive.expired()) << "the replaced model goes with its last holder";

  std::weak_ptr<IKesta> secondAlive = second;
  second.reset();
  EXPECT_FALSE(secondAlive.expired()) << "the factory keeps the current model";
  // The answer is 0 for an unknown device too, so a caller has to look at the pointer and not only
  // at the result.
  EXPECT_EQ(TScanMacKesta::OpenMacKesta(0x1505, &unknown), 0);
  EXPECT_EQ(unknown, nullptr) << "an unknown device gets no model";
  EXPECT_EQ(TScanMacKesta::Current(), nullptr) << "and is not driven by the earlier class";
  // The test gave up its own hold above, so the failed open itself must have made the factory drop
  // the second model.
  EXPECT_TRUE(secondAlive.expired());

  EXPECT_EQ(TScanMacKesta::OpenMacKesta(0xFFFF, &first), 0);
  secondAlive = first;
  // With this hold gone the factory is the last owner, and ReleaseCurrent has to destroy the
  // model.
  first.reset();
  TScanMacKesta::ReleaseCurrent();
  EXPECT_TRUE(secondAlive.expired());
}

// The lookup reads both variables from the process environment. They are cleared before each test
// as well as after, so values set outside the test program cannot add devices.
class LookupTest : public modeltest::ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    unsetenv("VARNIX_AIO_DEVICE");
    unsetenv("VARNIX_ATTACHED_PIDS");
  }
  void TearDown() override {
    unsetenv("VARNIX_AIO_DEVICE");
    unsetenv("VARNIX_ATTACHED_PIDS");
    ModelFixture::TearDown();
  }
};

TEST_F(LookupTest, FirstConnectedNamedAndAllInOne) {
  _SCAN_DEV_INFO r;
  EXPECT_EQ(MacKesta::GetScanningDevice(nullptr, &r), 0) << "nothing attached";
  // A failed lookup leaves product id 0 in the record, so no earlier or random id can be taken for
  // a device.
  EXPECT_EQ(r.productId, 0u);

  setenv("VARNIX_ATTACHED_PIDS", "0x2505", 1);
  // An empty name accepts the attached scanner, whatever it is called.
  ASSERT_EQ(MacKesta::GetScanningDevice(L"", &r), 1);
  EXPECT_STREQ(r.name, L"ZQ Lumora Simulated Scanner");
  EXPECT_STREQ(r.family, L"Lumora");
  EXPECT_STREQ(r.modelNumber, L"SIM2505");
  EXPECT_EQ(r.ioType, 6u);
  EXPECT_EQ(r.productId, 0x2505u);

  ASSERT_EQ(MacKesta::GetScanningDevice(L"ZQ Lumora Simulated Scanner", &r), 1);
  EXPECT_EQ(r.productId, 0x2505u);
  EXPECT_EQ(MacKesta::GetScanningDevice(L"ZQ Lumora Nothing Like It", &r), 0) << "looked up by the whole name";

  // Without the prefix the name goes to the all-in-one discovery.
  EXPECT_EQ(MacKesta::GetScanningDevice(L"Office Printer", &r), 0);
  setenv("VARNIX_AIO_DEVICE", "Office Printer 9", 1);
  // The shorter name finds "Office Printer 9", and the record carries the discovered name, not the
  // requested one. Its id 0x4211 is one that the factory turns into a CKestaAio.
  ASSERT_EQ(MacKesta::GetScanningDevice(L"Office Printer", &r), 1);
  EXPECT_EQ(r.productId, 0x4211u);
  EXPECT_EQ(r.ioType, 6u);
  EXPECT_STREQ(r.name, L"Office Printer 9");
  EXPECT_STREQ(r.family, L"Lumora AiO");
  EXPECT_STREQ(r.modelNumber, L"AiODevice");
}

TEST_F(LookupTest, ConnectedDeviceWinsWhateverTheName) {
  // The connection is opened through the shared instance. No all-in-one device is configured, so
  // the name alone would find nothing, and the record can come only from this open connection.
  ASSERT_EQ(ICATavroConnect::Instance()->InitializeScannerFromPID(0xFFFF), 1);
  _SCAN_DEV_INFO r;
  ASSERT_EQ(MacKesta::GetScanningDevice(L"Office Printer", &r), 1);
  EXPECT_EQ(r.productId, 0xFFFFu);
  EXPECT_STREQ(r.modelNumber, L"BMPDEV01");
}

}  // namespace
