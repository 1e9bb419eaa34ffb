// Linearisation of slide scans from the transparency adapter: from the
// slide coefficients the scanner publishes it builds per-channel black-level
// stretches, gamma curves and gains (with a second coefficient set for
// Kodachrome slides), optionally straightens the dark end, and pulls the
// deepest shadows of each line toward grey.
//
// The first stage on a dictionary owns the map publications
// (CM_TRANSPARENCY_LINEARIZE_RED_MAP and its green, blue and grey
// companions); later ones only watch them.
#pragma once

#include <cstdint>

#include "VarnixExpress/tonestages/Tlut.h"

class TtransparencyLinearize : public Tlut {
 public:
  // Desaturation level at construction: the effect reaches pixels whose
  // R + 2G + B is below four times this.
  static constexpr int kDefaultDesaturationLevel = 436;

  TtransparencyLinearize(cCollaborationDictionary* dict, int imageId);
  ~TtransparencyLinearize() override;

  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  using Tlut::CoPublisherGetValue;
  void CoReceiveMessage(COLLAB_MSG m) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;

  // Makes missing maps (2 when they cannot be had) and rebuilds dirty ones.
  int preInit() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  void loadCorrectors();
  void desaturateShadows(int* lines, Tbuffer* buffer);

  // One coefficient set, per channel red, green, blue.
  struct Coefficients {
    double gamma[3];
    double gain[3];
    double black[3];
    bool neutral() const;
  };

  // Members, in their fixed order.
  std::int32_t m_imageId;
  std::uint8_t m_spare;
  std::uint8_t m_desaturate;
  std::uint8_t m_blackAndWhite;
  std::uint8_t m_dirty;
  std::int32_t m_desaturationLevel;
  Coefficients m_normal;
  Coefficients m_kodachrome;
  std::int32_t m_darkCentre;
  std::int32_t m_darkWidth;
  double m_blackOffset;
  std::uint8_t m_eightBitUnits;
  std::uint8_t m_darkValuesFix;
  std::uint8_t m_mapOwner;

 private:
  static constexpr int kCoefficientCount = 18;
  static COLLAB_MSG coefficientMessage(int i);
  double* coefficientSlot(int i);
};
