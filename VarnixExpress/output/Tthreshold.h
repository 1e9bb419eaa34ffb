// Black and white by one threshold: 16-bit gray lines become 1-bit rows.
//
// The threshold can be found from a histogram of an analysis pass
// (automatic threshold), chosen from five presets, or read from the bus;
// the stage also keeps a 4096-bin gray histogram for the host.
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"

class Tthreshold : public TransformSW {
 public:
  static constexpr std::uint16_t kDefaultThreshold = 28160;
  static constexpr int kFullBins = 65536;
  static constexpr int kBins = 4096;

  Tthreshold(cCollaborationDictionary* dict, int imageId);
  ~Tthreshold() override;

  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) override;
  void CoReceiveMessage(COLLAB_MSG m) override;
  using TransformSW::CoReceiveMessage;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int getImage(int* lines, Tbuffer* out) override;
  // Folds the threshold into the scanner's halftone block; answers 2 once
  // the stage passes lines through, else 1.
  int delegateToHW(TscanControl* control) override;
  // Bilevel output needs uncompressed device data; answers 3.
  int compressionSpecs(TcompressionControl* control) override;
  // The pixel query answers black or white for bilevel output.
  int getPixel(Tpixel& pixel) override;
  int preInit() override;
  int postInit() override;
  int postTerm() override;

  // Stores a value kept to 0..65535 and returns it.
  int putThreshold(int value);
  // The automatic threshold from the full histogram.
  void analyzeHisto();
  int thresholdGray(int lines, Tbuffer* in, Tbuffer* out);
  int buildHisto(int* lines, Tbuffer* buffer);

  // The threshold a preset (1..5) stands for; 0 for any other value.
  static int presetThreshold(int preset);

  // Members, in their fixed order.
  std::int32_t m_linesCounted;
  std::int32_t m_imageId;
  std::uint16_t m_threshold;
  std::uint16_t m_savedThreshold;
  std::uint16_t m_defaultThreshold;
  IMAGE_TYPE m_outputType;
  std::int32_t m_analysisLevel;
  std::uint8_t m_automatic;
  std::uint8_t m_histogramWanted;
  std::uint8_t m_invert;
  Tbuffer* m_inBuf;             // owned
  std::uint32_t* m_fullHisto;   // owned, one bin per 16-bit value
  std::uint32_t* m_histo;       // owned, the published 4096 bins
  std::int32_t m_histoLines;
  std::int32_t m_pixelCount;
  std::int32_t m_publishedPixelCount;
  std::int32_t m_auxValue;
  double m_highlightWeight;
  double m_shadowWeight;

 private:
  bool bilevelOutput() const;
};
