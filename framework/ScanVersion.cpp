/*
 * Reports the version string set at build time, else "0.0.0".
 */
#include "framework/ScanVersion.h"

#ifndef VX_VERSION
#define VX_VERSION "0.0.0"
#endif

const char* VarnixScanVersion() { return VX_VERSION; }
