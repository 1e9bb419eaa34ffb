/*
 * Only passes the limit and blank text to the base class.
 */
#include "framework/profile/ZQResolutionNumberFormatter.h"

ZQResolutionNumberFormatter::ZQResolutionNumberFormatter() : ZQWholeNumberFormatter(999999, "72") {}
