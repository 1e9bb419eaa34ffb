// Small fixtures of the colour stage tests: a matrix stage with a matrix set
// by hand, and one run of a stage over a block of 16-bit lines.
#pragma once

#include <cstdint>
#include <vector>

#include "VarnixExpress/colour/TmatrixMult.h"
#include "tests/VarnixExpress/tonestages/ToneStageFixtures.h"

namespace colourtest {

// The software matrix stage with its matrix and log matrix set directly.
class FixedMatrix : public TmatrixMult {
 public:
  explicit FixedMatrix(cCollaborationDictionary* dict) : TmatrixMult(dict) {}
  int builds = 0;
  void buildMatrixTables() override { ++builds; }
  void setRows(const std::vector<double>& nine) { m_matrix.mat(nine.data()); }
};

// A matrix whose three rows are (d, o, o), (o, d, o), (o, o, d).
inline std::vector<double> diagonal(double d, double o) { return {d, o, o, o, d, o, o, o, d}; }

// preInit, the layout of the lines, postInit and one strip; the lines'
// samples afterwards.
inline std::vector<std::uint16_t> runLines(Transform& stage, tonetest::Lines& lines, int count = -1) {
  stage.preInit();
  tonetest::setLayout(stage, lines.map);
  stage.postInit();
  int n = count < 0 ? lines.buffer.lines() : count;
  stage.postGetImage(&n, &lines.buffer);
  return lines.samples();
}

// One RGB pixel through a stage's lines.
inline std::vector<std::uint16_t> runPixel(Transform& stage, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  tonetest::Lines lines(3, 1, 1, {r, g, b});
  return runLines(stage, lines);
}

using Px = std::vector<std::uint16_t>;

}  // namespace colourtest
