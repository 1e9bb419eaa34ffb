/*
 * Maps USB product ids to model classes, keeps one current model for the process and fills the
 * record that describes the device to scan with. One table serves both the class name lookup and
 * the creation of a model. TScanMacKesta guards its shared pointer with a mutex and lets an
 * outgoing model go only after the mutex is free. The device lookup asks for a connected scanner
 * first and otherwise turns to one further source, chosen by the name it was given.
 */
#include "device/models/ModelFactory.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "device/access/ScannerDetection.h"
#include "device/access/TavroConnect.h"
#include "device/models/FlatbedModels.h"
#include "device/models/KestaAio.h"
#include "device/models/KestaBmp.h"
#include "device/models/KestaKelto.h"
#include "device/models/KestaPavesta.h"

namespace {

enum class Model {
  None, Quarlo, Brenvikar, Tazmet, Ivra, Zorvin, Kelto, Pavesta, Drumelo, Olvaro, Nimbrel, Aio, Veriko, Morvay, Bmp,
  Sundro, Tolvek, Caskel
};

struct Row {
  unsigned int pid;
  Model model;
  const char* name;
};

// Find takes the first match, so an id belongs here once, while a model may have several ids. A
// new Model value also needs a case in CreateKestaModel; without it the id has a class name but no
// object.
constexpr Row kModels[] = {
    {0x2505, Model::Quarlo, "CKestaQuarlo"},     {0x0A01, Model::Brenvikar, "CKestaBrenvikar"},
    {0x1405, Model::Brenvikar, "CKestaBrenvikar"}, {0x2605, Model::Tazmet, "CKestaTazmet"},
    {0x2805, Model::Tazmet, "CKestaTazmet"},     {0x4105, Model::Ivra, "CKestaIvra"},
    {0x4205, Model::Ivra, "CKestaIvra"},         {0x2305, Model::Zorvin, "CKestaZorvin"},
    {0x2405, Model::Zorvin, "CKestaZorvin"},     {0x1205, Model::Kelto, "CKestaKelto"},
    {0x1305, Model::Kelto, "CKestaKelto"},       {0x1705, Model::Kelto, "CKestaKelto"},
    {0x1805, Model::Kelto, "CKestaKelto"},       {0x3005, Model::Pavesta, "CKestaPavesta"},
    {0x1B05, Model::Drumelo, "CKestaDrumelo"},   {0x1605, Model::Olvaro, "CKestaOlvaro"},
    {0x0B01, Model::Nimbrel, "CKestaNimbrel"},   {0x3805, Model::Nimbrel, "CKestaNimbrel"},
    {0x3905, Model::Nimbrel, "CKestaNimbrel"},   {0x4111, Model::Aio, "CKestaAio"},
    {0x4211, Model::Aio, "CKestaAio"},           {0x4311, Model::Aio, "CKestaAio"},
    {0x4511, Model::Aio, "CKestaAio"},           {0x4611, Model::Aio, "CKestaAio"},
    {0x4811, Model::Aio, "CKestaAio"},           {0x4911, Model::Aio, "CKestaAio"},
    {0x4B11, Model::Aio, "CKestaAio"},           {0x4C11, Model::Aio, "CKestaAio"},
    {0x4D11, Model::Aio, "CKestaAio"},           {0x4505, Model::Veriko, "CKestaVeriko"},
    {0x4605, Model::Veriko, "CKestaVeriko"},     {0x2005, Model::Morvay, "CKestaMorvay"},
    {0x2205, Model::Morvay, "CKestaMorvay"},     {0xFFFF, Model::Bmp, "CKestaBmp"},
    {0x4305, Model::Sundro, "CKestaSundro"},     {0x4705, Model::Tolvek, "CKestaTolvek"},
    {0x4805, Model::Tolvek, "CKestaTolvek"},     {0x2905, Model::Caskel, "CKestaCaskel"},
};

const Row* Find(unsigned int pid) {
  for (const Row& r : kModels)
    if (r.pid == pid) return &r;
  return nullptr;
}

template <class T>
std::unique_ptr<CKesta> Make() {
  // Running out of memory gives null, which callers cannot tell from an unknown product id.
  return std::unique_ptr<CKesta>(new (std::nothrow) T());
}

// Copies an 8-bit text into a wide field, cut to the field.
void Widen(wchar_t* out, size_t size, const char* in) {
  // One place is kept for the terminator, so a field of 16 takes at most 15 characters. size must
  // be at least 1, because the terminator is written even for a null text. The cast stops 0xE9
  // from being sign-extended.
  size_t i = 0;
  for (; in && in[i] && i + 1 < size; ++i) out[i] = static_cast<unsigned char>(in[i]);
  out[i] = 0;
}

void FillFromInstalled(const InstalledDevice& d, _SCAN_DEV_INFO* record) {
  // The installed names may fill their arrays without a terminator; the extra zeroed byte supplies
  // one.
  char name[sizeof d.modelName + 1] = {}, number[sizeof d.modelNumber + 1] = {};
  std::memcpy(name, d.modelName, sizeof d.modelName);
  std::memcpy(number, d.modelNumber, sizeof d.modelNumber);
  Widen(record->name, 256, name);
  Widen(record->family, 256, "Lumora");
  record->ioType = 6;
  record->productId = d.pid;
  Widen(record->modelNumber, 16, number);
}

}  // namespace

const char* KestaModelClassName(unsigned int productId) {
  const Row* r = Find(productId);
  return r ? r->name : nullptr;
}

std::unique_ptr<CKesta> CreateKestaModel(unsigned int productId) {
  const Row* r = Find(productId);
  switch (r ? r->model : Model::None) {
    case Model::Quarlo: return Make<CKestaQuarlo>();
    case Model::Brenvikar: return Make<CKestaBrenvikar>();
    case Model::Tazmet: return Make<CKestaTazmet>();
    case Model::Ivra: return Make<CKestaIvra>();
    case Model::Zorvin: return Make<CKestaZorvin>();
    case Model::Kelto: return Make<CKestaKelto>();
    case Model::Pavesta: return Make<CKestaPavesta>();
    case Model::Drumelo: return Make<CKestaDrumelo>();
    case Model::Olvaro: return Make<CKestaOlvaro>();
    case Model::Nimbrel: return Make<CKestaNimbrel>();
    case Model::Aio: return Make<CKestaAio>();
    case Model::Veriko: return Make<CKestaVeriko>();
    case Model::Morvay: return Make<CKestaMorvay>();
    case Model::Bmp: return Make<CKestaBmp>();
    case Model::Sundro: return Make<CKestaSundro>();
    case Model::Tolvek: return Make<CKestaTolvek>();
    case Model::Caskel: return Make<CKestaCaskel>();
    case Model::None: break;
  }
  return nullptr;
}

// ---- TScanMacKesta --------------------------------------------------------------------

std::mutex TScanMacKesta::s_mutex;
std::shared_ptr<IKesta> TScanMacKesta::s_pCKesta;

// The current model is static, so destroying any one of these objects drops it for the whole
// process.
TScanMacKesta::~TScanMacKesta() { ReleaseCurrent(); }

int TScanMacKesta::OpenMacKesta(unsigned int productId, std::shared_ptr<IKesta>* device) {
  // Built before the mutex is taken, so Current() is not held up by a model's constructor.
  std::shared_ptr<IKesta> made(CreateKestaModel(productId).release());
  // Declared outside the locked block so that a last reference is dropped after the mutex is free.
  // A model destructor that called Current() under the lock would deadlock.
  std::shared_ptr<IKesta> earlier;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    earlier = std::move(s_pCKesta);
    s_pCKesta = made;
  }
  if (device) *device = std::move(made);
  return 0;  // `earlier` goes here unless a source still holds it
}

std::shared_ptr<IKesta> TScanMacKesta::Current() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_pCKesta;
}

void TScanMacKesta::ReleaseCurrent() {
  // Must stay above the lock: locals are destroyed in reverse order, so the mutex is released
  // first and the model goes after it.
  std::shared_ptr<IKesta> earlier;
  std::lock_guard<std::mutex> lock(s_mutex);
  earlier = std::move(s_pCKesta);
}

// ---- MacKesta ---------------------------------------------------------------------------

int MacKesta::GetScanningDevice(const wchar_t* name, _SCAN_DEV_INFO* record) {
  if (!record) return 0;
  std::memset(record, 0, sizeof *record);
  ScannerDetection detection;
  ICATavroConnect* connect = ICATavroConnect::Instance();
  _SCAN_DEV_INFO connected;
  // A connected device is answered whatever name asks for; name matters only when there is none.
  if (connect->GetScanDevInfo(connected)) {
    *record = connected;
    return 1;
  }
  InstalledDevice device;
  std::memset(&device, 0, sizeof device);
  if (!name || !*name) {
    if (!detection.GetFirstScanner(&device)) return 0;
    FillFromInstalled(device, record);
    return 1;
  }
  static const wchar_t kPrefix[] = L"ZQ Lumora";
  // Compares the start only and is case-sensitive.
  if (std::wcsncmp(name, kPrefix, std::wcslen(kPrefix)) == 0) {
    if (!detection.GetScannerFromModelNameW(name, &device)) return 0;
    FillFromInstalled(device, record);
    return 1;
  }
  CAiOTavroDevice aio;
  TavroDeviceID id;
  std::memset(&id, 0, sizeof id);
  if (!aio.LoadAiODiscoveryModule() || aio.GetAiOTavroDevice(&id) != 1) return 0;
  // The block holds two texts, the second at a fixed offset. These zeros end each of them, so
  // Widen cannot read on from the first into the second or past the block.
  id.text[TAVRO_DEVICEID_NAME_OFFSET - 1] = 0;
  id.text[TAVRO_DEVICEID_SIZE - 1] = 0;
  // A fixed id whichever device was discovered; kModels gives it CKestaAio.
  record->productId = 0x4211;
  record->ioType = 6;
  Widen(record->name, 256, id.text + TAVRO_DEVICEID_NAME_OFFSET);
  Widen(record->family, 256, id.text);
  Widen(record->modelNumber, 16, "AiODevice");
  return 1;
}
