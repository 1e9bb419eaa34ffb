// An explicit 16-bit test image, shared by the stage tests that serve exact
// pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxtest {

// A 16-bit image: width x height pixels of spp samples, rows top first.
struct Image16 {
  int width = 0;
  int height = 0;
  int spp = 1;
  std::vector<std::uint16_t> s;

  Image16() = default;
  Image16(int w, int h, int samples, std::uint16_t fill = 0)
      : width(w), height(h), spp(samples), s(static_cast<std::size_t>(w) * h * samples, fill) {}
  std::uint16_t& at(int x, int y, int c = 0) { return s[(static_cast<std::size_t>(y) * width + x) * spp + c]; }
  std::uint16_t at(int x, int y, int c = 0) const { return s[(static_cast<std::size_t>(y) * width + x) * spp + c]; }
  const std::uint16_t* row(int y) const { return s.data() + static_cast<std::size_t>(y) * width * spp; }
  template <class F>
  static Image16 make(int w, int h, int spp, F f) {
    Image16 im(w, h, spp);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < spp; ++c) im.at(x, y, c) = static_cast<std::uint16_t>(f(x, y, c));
    return im;
  }
};

}  // namespace vxtest
