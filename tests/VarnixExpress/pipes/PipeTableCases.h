// The shared tables of the media pipes' stages, each beside the same table
// computed afresh, for the warm-up's tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VarnixExpress/conv16/Tconv16.h"
#include "VarnixExpress/correct/TselDarkProcessing.h"
#include "VarnixExpress/pipes/PipeTableWarmUp.h"
#include "VarnixExpress/retinex/Tretinex.h"
#include "VarnixExpress/spatial/NoiseEst.h"
#include "VarnixExpress/tone/Tdensity.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "VarnixExpress/tonestages/Tgamma.h"

namespace pipetables {

// A map that draws the sRGB curve itself, as every map did before the
// shared curve.
struct DrawnSRGB : Ttonemap {
  // Constructed as a power curve and then drawn, so the result does not come from the shared table
  // it is compared with.
  explicit DrawnSRGB(int size = kFullMapEntries) : Ttonemap(size, GAMMA_POWER) { curveFromFunction(0); }
};

using Table = std::vector<std::uint16_t>;

// Copies the entries, so a table taken earlier can be compared after the shared one is asked for
// again. Null gives an empty table, which a test can report instead of crashing.
inline Table of(const std::uint16_t* p, int n) { return p ? Table(p, p + n) : Table(); }

struct Case {
  std::string name;
  vxpipes::PipeTableFamily family;
  std::function<Table()> shared;  // read after the family is computed
  std::function<Table()> fresh;
};

// The entries only hold functions, so building the list reads no table. Call shared after its
// family has been computed.
inline std::vector<Case> cases() {
  using F = vxpipes::PipeTableFamily;
  constexpr int kFull = Ttonemap::kFullMapEntries;
  return {
      {"sRGB curve", F::StandardGamma, [] { return of(Ttonemap::sharedSRGBMap()->map(), kFull); },
       [] { return of(DrawnSRGB().map(), kFull); }},
      {"inverse sRGB curve", F::StandardGamma,
       [] {
         const Ttonemap* t = TremoveStandardGamma::sharedInverseSRGBCurve();
         return t ? of(t->map(), kFull) : Table();
       },
       [] {
         DrawnSRGB t;
         // Inverts in place: source and destination are the same map.
         t.inverse(t);
         return of(t.map(), kFull);
       }},
      {"dark curve", F::DarkCurve, [] { return of(TselDarkProcessing::sharedStartingCurve(), kFull); },
       [] {
         Table t(kFull);
         // Flare density 0.0 and knee radius 2.0 are the settings a new stage starts with.
         TselDarkProcessing::drawCurve(0.0, 2.0, t.data());
         return t;
       }},
      {"retinex log", F::RetinexLog, [] { return of(Tretinex::loga16(), kFull); },
       [] {
         Table t(kFull, 0);
         const double k = 65535.0 / std::log(65535.0);
         // Starts at 1 because 0 has no logarithm; entry 0 keeps its initial 0. The factor k makes
         // 65535 map to itself.
         for (int x = 1; x < kFull; ++x)
           t[x] = static_cast<std::uint16_t>(std::clamp(std::floor(k * std::log(double(x)) + 0.5), 0.0, 65535.0));
         return t;
       }},
      {"retinex antilog", F::RetinexLog, [] { return of(Tretinex::antiloga16(), kFull); },
       [] {
         Table t(kFull);
         // The same factor as in the log table, so the two undo each other up to rounding. Entry 0
         // becomes exp(0) = 1, not 0.
         const double k = 65535.0 / std::log(65535.0);
         for (int y = 0; y < kFull; ++y)
           t[y] = static_cast<std::uint16_t>(std::clamp(std::floor(std::exp(y / k) + 0.5), 0.0, 65535.0));
         return t;
       }},
      {"noise square roots", F::NoiseSqrt, [] { return of(NoiseEst::SqrtTable, NoiseEst::kSqrtTableSize); },
       [] {
         Table t(NoiseEst::kSqrtTableSize, 0);
         // The cast cuts the fraction off: entry 3 is sqrt(16384) = 128, and entry 1 is 73, from
         // about 73.9.
         for (int i = 1; i < NoiseEst::kSqrtTableSize; ++i)
           t[i] = static_cast<std::uint16_t>(std::sqrt(static_cast<double>(i) * 16384.0 / 3.0));
         return t;
       }},
      // Read while the caller holds a Tdensity user.
      {"density", F::Density, [] { return of(Tdensity::m_toDensity, kFull); },
       [] {
         Table t(kFull);
         // Full white, 65535, has density 0, and 4.9 is scaled to 65535. Zero has no finite
         // density, so it borrows the entry of 1.
         for (int v = 1; v < kFull; ++v) {
           const double d = -std::log10(v / 65535.0);
           t[v] = d > 4.9 ? 65535 : static_cast<std::uint16_t>(d * 65535 / 4.9);
         }
         t[0] = t[1];
         return t;
       }},
      {"expansion curve", F::DeviceExpansion,
       [] {
         const Ttonemap* t = Tconv16::sharedExpansionCurve();
         return t ? of(t->map(), kFull) : Table();
       },
       [] {
         Ttonemap t(kFull, GAMMA_POWER);
         t.gamma(2.2, 4.0);
         // The curve is drawn forward first and then inverted in place, so the steps cannot be
         // exchanged.
         t.inverse(t);
         return of(t.map(), kFull);
       }},
      {"radiance", F::Density, [] { return of(Tdensity::m_toRadiance, kFull); },
       [] {
         Table t(kFull);
         // Runs opposite to the density table: code 0 gives 65535, and the last code gives 65535 *
         // 10^-4.9, about 0.83, which is cut to 0.
         for (int c = 0; c < kFull; ++c) t[c] = static_cast<std::uint16_t>(65535 * std::pow(10.0, -(c / 65535.0 * 4.9)));
         return t;
       }},
  };
}

}  // namespace pipetables
