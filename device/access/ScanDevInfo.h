// The scan device record: which device a connection, a source and a device
// model talk to. Fixed size, zeroed before it is filled, copied whole.
#pragma once

#include "VarnixExpress/foundation/WinTypes.h"

struct _SCAN_DEV_INFO {
  wchar_t name[256];         // model name, or the all-in-one device's name
  wchar_t family[256];       // "Lumora", "Lumora %d", or the all-in-one's second text
  DWORD ioType;              // 6 for every device filled by the device layer
  DWORD productId;           // USB product id; 0x4211 all-in-one; 0xFFFF pseudo device
  BYTE unset[12];            // zero
  wchar_t modelNumber[16];   // model number, or "AiODevice"
  wchar_t deviceText[256];   // not filled by the lookup
};
static_assert(sizeof(_SCAN_DEV_INFO) == 3156);
