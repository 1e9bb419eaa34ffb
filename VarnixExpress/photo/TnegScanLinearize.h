// Linearisation of film scans at the head of the negative pipe: per channel
// it removes a black offset, scales by a gain and applies a gamma. Its
// parameters come from the scanner's attributes over the bus; the offsets
// are in 16-bit units, or in 12-bit units (12-bit flag) or 8-bit units
// (negative-render flag).
//
// The first stage on a dictionary publishes its tables
// (CM_NEGATIVE_LINEAR_MAP_RED and its green, blue and grey companions);
// later ones only watch them.
#pragma once

#include <cstdint>

#include "VarnixExpress/tonestages/Tlut.h"

class TnegScanLinearize : public Tlut {
 public:
  TnegScanLinearize(cCollaborationDictionary* dict, int imageId);
  ~TnegScanLinearize() override;

  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  using Tlut::CoPublisherGetValue;
  void CoReceiveMessage(COLLAB_MSG m) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;

  // Makes missing tables (2 when they cannot be had) and rebuilds them when
  // a parameter changed.
  int preInit() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  // Draws the three tables from the parameters; without memory for its
  // working map the tables stay as they were and the stage stays dirty.
  void makeMaps();

  // Members, in their fixed order.
  std::int32_t m_imageId;
  std::uint8_t m_dirty;
  double m_blackOffset[3];
  double m_gain[3];
  double m_gamma[3];
  std::uint8_t m_twelveBit;
  std::uint8_t m_negativeRender;
  std::uint8_t m_publisher;

 private:
  void receive(COLLAB_MSG m);
};
