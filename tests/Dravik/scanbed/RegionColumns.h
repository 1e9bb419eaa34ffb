// One field of every region of a list, in list order, for the tests that
// compare a whole list's links, depths, marks or types at once.
#pragma once

#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"

namespace dravik_test {

template <typename T>
std::vector<int> Column(const ScanBedAnalysis& a, T ScanBedRegionFields::*field) {
  std::vector<int> out;
  for (int i = 0; i < a.regionCount; ++i) out.push_back(static_cast<int>(a.regions[i]->*field));
  return out;
}

}  // namespace dravik_test
