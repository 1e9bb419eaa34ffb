// The scan-resolution field of a profile: 1 to 999999, blank text replaced
// by "72".
#pragma once

#include "framework/support/ZQWholeNumberFormatter.h"

class ZQResolutionNumberFormatter : public ZQWholeNumberFormatter {
 public:
  ZQResolutionNumberFormatter();
};
