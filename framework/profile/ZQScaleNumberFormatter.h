// The scale field of a profile, in percent: 1 to 9600000, blank text
// replaced by "100".
#pragma once

#include "framework/support/ZQWholeNumberFormatter.h"

class ZQScaleNumberFormatter : public ZQWholeNumberFormatter {
 public:
  ZQScaleNumberFormatter();
};
