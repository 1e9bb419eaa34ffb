// Automatic sharpening works a batch of lines at once over the worker
// threads: however many lines a call asks for, and however many threads
// work a batch, the samples are those of one line at a time on one thread.
#include <gtest/gtest.h>

#include <string>

#include "VarnixExpress/sharpen/Tautosharp.h"
#include "tests/VarnixExpress/sharpen/SharpenFixtures.h"
#include "tests/support/SliceThreads.h"

using sharptest::Image;
using sharptest::ImageRecord;
using sharptest::runStage;

namespace {

constexpr int kIndex = 4;

struct AutoBus {
  cCollaborationDictionary dict;
  ImageRecord image{&dict, kIndex};
  explicit AutoBus(int strength) {
    image.set(CM_AUTOSHARP_ENABLE, 1);
    image.set(CM_SHARPEN_LEVEL, strength);
  }
};

// Soft vertical bars with some noise.
Image bars(int w, int h, int spp) {
  return Image::make(w, h, spp, [](int x, int y, int c) {
    const int phase = x % 24;
    const int v = phase < 12 ? 12000 + phase * 200 : 44000 - (phase - 12) * 200;
    return v + c * 300 + sharptest::hashNoise(x, y, c, 64);
  });
}

// An input that ends early ends the output there all the same.
TEST(Tautosharp, BatchesOfLinesChangeNoSample) {
  struct Case {
    int width, height, deliver;
  } cases[] = {{61, 90, -1}, {300, 75, -1}, {61, 90, 50}, {40, 60, -1}};
  for (const Case& c : cases)
    for (float sharpness : {0.03f, 0.002f})
      for (int spp : {1, 3}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " " + std::to_string(sharpness) +
                     " " + std::to_string(spp));
        auto run = [&](int threads, int block) {
          vxtest::SliceThreadsFor slicing(threads);
          AutoBus bus(3);
          bus.image.measurement(sharpness, sharpness, sharpness, sharpness);
          Tautosharp stage(&bus.dict, kIndex);
          stage.setDefaults(IM_TASK_RENDER);
          const auto r = runStage(stage, bars(c.width, c.height, spp), {}, block, nullptr, c.deliver);
          EXPECT_EQ(r.code, 0);
          EXPECT_FALSE(r.bypass);
          EXPECT_EQ(r.lines, c.deliver < 0 ? c.height : c.deliver);
          return r.out.s;
        };
        const auto lineByLine = run(1, 1);
        EXPECT_TRUE(run(1, c.height) == lineByLine);
        EXPECT_TRUE(run(6, c.height) == lineByLine);
        EXPECT_TRUE(run(4, 7) == lineByLine);
      }
}

}  // namespace
