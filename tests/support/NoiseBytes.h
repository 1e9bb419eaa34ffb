// Bytes of no pattern, the same for the same seed: file contents whose every
// byte a round trip must bring back.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace vxtest {

inline std::vector<unsigned char> NoiseBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

}  // namespace vxtest
