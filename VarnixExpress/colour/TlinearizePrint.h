// Linearisation of reflective scans (flatbed and document feeder).
//
// A lookup-table stage in mode 3: the red, green and blue maps on colour
// data, the composite map on single-sample data. The scanner's attributes
// publish thirteen linearisation coefficients and two dark-tuning
// coefficients (16.16 fixed point, the dark ones as integers); the stage
// turns them into its four 65536-entry maps: per channel a black-level
// stretch, a gamma and a gain, and optionally a straightened dark end.
//
// The first instance on a dictionary publishes its maps under
// CM_PRINT_LINEARIZE_RED_MAP, _GREEN_MAP, _BLUE_MAP and _GRAY_MAP; a later
// one only subscribes to them. Coefficient changes only mark the maps dirty;
// they are rebuilt at the next preInit.
#pragma once

#include <cstdint>

#include "VarnixExpress/tonestages/Tlut.h"

class TlinearizePrint : public Tlut {
 public:
  explicit TlinearizePrint(cCollaborationDictionary* dict);
  ~TlinearizePrint() override;

  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  void CoReceiveMessage(COLLAB_MSG m) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;

  // Creates missing maps (2 when one cannot be had; the build is then
  // skipped and the stage stays dirty) and rebuilds dirty maps.
  int preInit() override;
  // Bypassed for data the maps cannot serve and for neutral coefficients.
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  // Rebuilds the four maps from the coefficients; clears the dirty flag.
  void buildTables();

  // Members, in their fixed order.
  double m_gamma[3];       // red, green, blue: CM_PRINT_LINEARIZE_1.._3
  double m_black[3];       // input level (8-bit units) mapped to 0: _7.._9
  double m_gain[3];        // _4.._6
  double m_grayBlack;      // _10
  double m_grayGain;       // _11
  double m_grayGamma;      // _12
  std::int32_t m_darkCentre;  // CM_DARK_TUNING_COEFF_1, 8-bit units
  std::int32_t m_darkWidth;   // CM_DARK_TUNING_COEFF_2, 8-bit units
  std::uint8_t m_dirty;
  std::uint8_t m_composedGamma;  // CM_PRINT_LINEARIZE_13: the second build variant
  std::uint8_t m_darkValuesFix;  // CM_DARK_VALUES_FIX_ENABLE: no straightening here
  std::uint8_t m_mapOwner;       // 1: this instance publishes the maps

 private:
  void buildFromBlackLevel();   // the plain variant
  void buildComposedGamma();    // the composed-gamma variant
  void buildNegativeFeeder();   // the negative render through the feeder
  bool straighten() const;
  static const COLLAB_MSG kMapMessages[4];
};
