// Every stage of the folder over many small images of odd sizes, layouts,
// settings and inputs that end early: each run must finish without error
// and deliver every line it received (the sanitizer build checks that no
// read or write leaves its lines).
#include <gtest/gtest.h>

#include <memory>

#include "VarnixExpress/sharpen/Tautosharp.h"
#include "VarnixExpress/sharpen/TbiselSmooth5.h"
#include "VarnixExpress/sharpen/Tdescreen.h"
#include "VarnixExpress/sharpen/TsharpMap.h"
#include "VarnixExpress/sharpen/TsharpMeasure.h"
#include "VarnixExpress/sharpen/Tsmooth5.h"
#include "tests/VarnixExpress/sharpen/SharpenFixtures.h"

using sharptest::Image;
using sharptest::ImageRecord;
using sharptest::MapSpec;

TEST(SharpenStages, SurviveOddSizesSettingsAndShortInputs) {
  std::uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  const int types[] = {9, 18, 11};
  for (int round = 0; round < 240; ++round) {
    const int type = types[next(3)];
    const int spp = type == 9 ? 3 : (type == 11 ? 4 : 1);
    const int w = 1 + next(70);
    const int h = 1 + next(70);
    const int deliver = next(4) == 0 ? next(h + 1) : h;
    const int stageKind = next(6);
    const int block = 1 + next(9);
    const Image in = Image::make(w, h, spp, [&](int x, int y, int c) {
      return next(3) ? sharptest::hashNoise(x, y, c, 65536) : ((x / 3 + y / 5) & 1) * 65535;
    });

    cCollaborationDictionary dict;
    vxtest::BusValues plain(&dict);
    for (COLLAB_MSG m : {CM_SHARP_SMOOTH_COEFF_1, CM_SHARP_SMOOTH_COEFF_2, CM_SHARP_SMOOTH_COEFF_3,
                         CM_SHARP_SMOOTH_COEFF_4, CM_SHARP_SMOOTH_COEFF_5, CM_SHARP_SMOOTH_COEFF_6,
                         CM_SHARP_SMOOTH_COEFF_7})
      plain.set(m, next(401) - 200);
    ImageRecord image(&dict, 0);
    image.set(CM_AUTOSHARP_ENABLE, 1);
    image.set(CM_SHARPEN_LEVEL, next(7) - 1);
    image.set(CM_NOISE_REDUCTION, next(2));
    image.set(CM_DEMOIRE_ENABLE, 1);
    if (next(2)) {
      const float s = static_cast<float>(next(100000)) / 100000.0f;
      image.measurement(s, s, s, s);
    }
    MapSpec spec;
    spec.type = type;
    spec.resLevel = next(6);
    spec.scaled = next(2) != 0;
    spec.scale = static_cast<double>(next(300)) / 100.0;

    std::unique_ptr<Transform> stage;
    switch (stageKind) {
      case 0: stage = std::make_unique<Tsmooth5>(&dict, 0); break;
      case 1: {
        auto s = std::make_unique<TbiselSmooth5>(&dict, static_cast<unsigned char>(next(2)));
        s->enable(1);
        stage = std::move(s);
        break;
      }
      case 2: stage = std::make_unique<Tdescreen>(&dict, 0); break;
      case 3: stage = std::make_unique<TsharpMap>(&dict, 0); break;
      case 4: stage = std::make_unique<TsharpMeasure>(&dict, 0); break;
      default: stage = std::make_unique<Tautosharp>(&dict, 0); break;
    }
    stage->setDefaults(stageKind == 4 ? IM_TASK_ANALYSIS : IM_TASK_RENDER);
    const auto run = sharptest::runStage(*stage, in, spec, block, nullptr, deliver);
    ASSERT_EQ(run.code, 0) << "round " << round << " stage " << stageKind;
    if (stageKind <= 3 && deliver < h) {
      // The five-line window repeats the last line it holds on the calls
      // after a short input's end, two of them at most.
      EXPECT_GE(run.lines, deliver) << "round " << round;
      EXPECT_LE(run.lines, deliver + 2) << "round " << round;
    } else {
      EXPECT_EQ(run.lines, deliver) << "round " << round << " stage " << stageKind << " " << w << "x" << h;
    }
  }
}
