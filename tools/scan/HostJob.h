// A scan as a host application runs it, through the scan-control object:
// start the engine on the bitmap pseudo device, capture a preview of the bed
// (written as a PNG), mark the scan area as an image, and save its final
// scan. The engine saves bitmaps; a TIFF output is converted from a
// temporary bitmap in the output's folder, which is always removed.
#pragma once

#include <string>

#include "tools/scan/ScanJob.h"
#include "tools/scan/ScanOptions.h"

namespace vxscan {

// Runs the job; false with `error` set when anything fails (no output file
// and no preview of this run are left behind then). The report describes
// the file written.
bool RunHostScan(const ScanOptions& options, ScanReport* report, std::string* error);

}  // namespace vxscan
