// The error triplet: one error report as it travels on the bus
// (CM_ERROR_TRIPLET carries its address) and in the engine's error record.
#pragma once

#include <cstdint>

struct CErrorTriplet {
  // Source of the report: 3 an engine error code, 2 a component error whose
  // code becomes the last code, 0 an error report taken from the device.
  std::int32_t ID = 0;
  // The error code (for a device report, the device's own error number).
  std::int32_t Error = 0;
  // The result code of the failed device call (0 for engine codes).
  std::uint32_t HResult = 0;
};
