// The verdict of the non-crop map analysis from its two p-values: each flag
// is set (never cleared) when its p-value exceeds the caller's threshold,
// and the threshold is replaced by the combined value.
#pragma once

namespace layout {

inline void CombineNonCropPValues(double text, double nonText, bool& textFound, bool& nonTextFound, double& p) {
  if (text > p) textFound = true;
  if (nonText > p) nonTextFound = true;
  p = 1.0 - (1.0 - text) * (1.0 - nonText);
}

}  // namespace layout
