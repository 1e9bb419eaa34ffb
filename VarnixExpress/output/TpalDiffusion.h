// Error diffusion with a choice of palettes for indexed images: the system
// palette, the web palette, a palette handed over the bus, or a palette of
// up to 240 colours learnt from a colour histogram of one pass of the image
// (pipeline task 1) and used by the passes that follow.
#pragma once

#include <cstdint>

#include "VarnixExpress/output/Tdiffusion.h"
#include "VarnixExpress/tone/Ttonemap.h"

// One cell of 4 bits per channel of the colour histogram, or one cluster of
// the optimised palette.
struct Cubelet {
  std::uint16_t id;
  std::uint32_t count;
  double recip;        // 1 / count
  double red, green, blue;        // sums of 8-bit values, then means
  double red2, green2, blue2;     // sums of squares, then variances
  double variance;                // total variance
};

class TpalDiffusion : public Tdiffusion {
 public:
  static constexpr int kCubelets = 4096;
  static constexpr int kClusters = 240;

  TpalDiffusion(cCollaborationDictionary* dict, int imageId);
  ~TpalDiffusion() override;

  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;
  using Tdiffusion::CoPublisherGetValue;
  using Tdiffusion::CoPublisherPutValue;
  using Tdiffusion::CoReceiveMessage;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;
  int buildWindowsPalette() override;

  int doHistogram(int* lines, Tbuffer* buffer);
  int sortCubelet();
  void buildOptimizedPalette();

  // Members, in their fixed order.
  ThtPalette* m_optimizedPalette;  // owned
  ThtPalette* m_customPalette;     // owned
  Cubelet* m_histogram;            // owned, kCubelets
  Cubelet* m_clusters;             // owned, kClusters
  Cubelet** m_sortTable;           // owned, kCubelets
  std::int32_t m_cubeletCount;
  std::int32_t m_paletteSize;
  Ttonemap* m_gammaMap;  // the map below, 256 entries
  IM_PIPELINE_TASK m_task;
  std::uint8_t m_collecting;
  // The gamma map itself (the tone map is not meant to be deleted through
  // a pointer).
  Ttonemap m_gammaMapStore{256, GAMMA_POWER};
  // Set when the palette-changed message came by.
  std::uint8_t m_paletteChangedSeen = 0;

 private:
  bool collectsFrom(const TransformMap& map) const;
  void resetHistogram();
};
