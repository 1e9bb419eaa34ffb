// Device events: the callback interface a device model calls when the
// scanner reports progress or a state change during a scan.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/WinTypes.h"

namespace Tavro {

// Event bits; a subscription names the events it wants by their mask.
enum TAVRO_EVENT : std::int32_t {
  T_EVENT_SW_CANCEL = 1,         // the engine asks the device to cancel
  T_EVENT_PROGRESS_PERCENT = 2,  // value: percent done
  T_EVENT_STATE_1 = 4,           // progress states 1..5
  T_EVENT_STATE_2 = 8,
  T_EVENT_STATE_3 = 16,
  T_EVENT_STATE_4 = 32,
  T_EVENT_STATE_5 = 64,
};

class IEventCallback {
 public:
  virtual HRESULT EventCallback(DWORD cookie, TAVRO_EVENT event, LONG value, DWORD* reserved) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IEventCallback() = default;
};

}  // namespace Tavro
