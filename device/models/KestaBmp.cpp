/*
 * Answers that a gamma table is needed and hands the device's calibration data to the shared XPA
 * naming rule.
 */
#include "device/models/KestaBmp.h"

HRESULT CKestaBmp::needsGammaTable(BYTE* needed) {
  MODEL_TRACE("CKestaBmp::needsGammaTable");
  if (!needed) MODEL_RETURN(KESTA_E_POINTER);
  *needed = 1;
  MODEL_RETURN(S_OK);
}

HRESULT CKestaBmp::loadScanAttrib() {
  const std::vector<unsigned char> data = ReadDeviceCalibrationData();
  return LoadWithXPA(&data);
}
