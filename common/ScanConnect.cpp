#include "common/ScanConnect.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "device/access/TavroConnect.h"

namespace {

std::mutex& ConnectionMutex() {
  static std::mutex m;
  return m;
}
// m_pInterfaceTable: the connection whose table is used.
std::shared_ptr<ICATavroConnect::Connection>& SharedConnection() {
  static std::shared_ptr<ICATavroConnect::Connection> connection;
  return connection;
}

}  // namespace

std::shared_ptr<ICATavroConnect::Connection> ScanConnect::CurrentConnection() {
  std::lock_guard<std::mutex> lock(ConnectionMutex());
  return SharedConnection();
}

void ScanConnect::ResetForTests() {
  std::lock_guard<std::mutex> lock(ConnectionMutex());
  SharedConnection().reset();
}

bool ScanConnect::Adopt(int result) {
  if (!result) return false;
  std::shared_ptr<ICATavroConnect::Connection> next = ICATavroConnect::Instance()->AcquireConnection();
  if (!next) return false;
  std::lock_guard<std::mutex> lock(ConnectionMutex());
  SharedConnection() = std::move(next);
  return true;
}

bool ScanConnect::InitializeScannerWithPID(unsigned short pid) {
  return Adopt(ICATavroConnect::Instance()->InitializeScannerFromPID(pid));
}

bool ScanConnect::InitializeScannerWithPathAndPID(const char* path, unsigned short pid) {
  return Adopt(ICATavroConnect::Instance()->InitializeScannerFromPath(pid, path));
}

bool ScanConnect::InitializeScannerWithPathPIDAndData(const char* path, unsigned short pid, void* data) {
  ICATavroConnect* connector = ICATavroConnect::Instance();
  return Adopt(data ? connector->InitializeScannerFromPathAndData(pid, path, data)
                    : connector->InitializeScannerFromPath(pid, path));
}

unsigned char ScanConnect::getButtonStatus() {
  std::shared_ptr<ICATavroConnect::Connection> connection = CurrentConnection();
  if (!connection) return 0;
  void* object = connection->table.entry[TAVRO_IF_BUTTONS];
  if (!object) return 0;
  const auto* ops = static_cast<const TavroButtonsVtbl*>(static_cast<TavroInterface*>(object)->vtbl);
  if (!ops || !ops->GetCount || !ops->GetStatus) return 0;

  uint16_t count = 0;
  uint32_t word = 0;
  int32_t result = ops->GetCount(object, 0, &count, &word);
  if (result < 0) {
    std::fprintf(stderr, "ScanConnect: the button count failed (result %d, status %u)\n", result, word);
    return 0;
  }
  if (count == 0) return 0;
  // The status read carries one byte per button within a fixed buffer; a
  // device reporting more buttons is read for the first ones only.
  const unsigned read = count < TAVRO_BUTTON_STATUS_SIZE ? count : TAVRO_BUTTON_STATUS_SIZE;
  uint8_t buttons[TAVRO_BUTTON_STATUS_SIZE];
  std::memset(buttons, 0, sizeof buttons);
  result = ops->GetStatus(object, 0, static_cast<uint8_t>(read), buttons, &word);
  if (result < 0) {
    std::fprintf(stderr, "ScanConnect: the button status failed (result %d, status %u)\n", result, word);
    return 0;
  }
  unsigned char pressed = 0;
  for (unsigned i = 0; i < read; ++i) {
    if (buttons[i] != 1) continue;
    pressed = static_cast<unsigned char>(i + 1);
    if (ops->Acknowledge) ops->Acknowledge(object, 0, &word);
  }
  return pressed;
}
