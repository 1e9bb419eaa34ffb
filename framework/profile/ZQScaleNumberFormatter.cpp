/*
 * Sets the percent field's limit and blank text, nothing more.
 */
#include "framework/profile/ZQScaleNumberFormatter.h"

ZQScaleNumberFormatter::ZQScaleNumberFormatter() : ZQWholeNumberFormatter(9600000, "100") {}
