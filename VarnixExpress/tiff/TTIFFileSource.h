// A chain head that serves the lines of a TIFF file instead of the scanner
// and answers the scanner's questions on the bus with fixed values, so that a
// whole chain can run on a stored image.
//
// The file is the one named at construction; without a name it is
// "tifDump.tif" in the stage debug folder (the private "ImageDebug" folder of
// the temporary root), where a dump can be saved under that name.
// Files the engine cannot serve as one of its line layouts (8-bit gray or
// RGB, 16-bit gray, RGB or four-sample, chunky) are not loaded: every read
// then fails with error 16, as for a missing file.
#pragma once

#include <cstdint>
#include <string>

#include "VarnixExpress/transform/Transform.h"

class TIFFFile;

class TTIFFileSource : public Tsource {
 public:
  TTIFFileSource(cCollaborationDictionary* dict, int imageType);
  TTIFFileSource(cCollaborationDictionary* dict, const char* fileName, int imageType);
  ~TTIFFileSource() override;

  // Opens the file and describes it in `map`; the map keeps its values when
  // the file cannot be served.
  void loadImage(TransformMap& map);

  int init() override;
  int term() override;
  int idle() override;
  int getImage(int* lines, Tbuffer* buffer) override;

  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  using Tsource::CoPublisherGetValue;
  using Tsource::CoPublisherPutValue;

  // The file actually read.
  const std::string& fileName() const { return m_fileName; }
  bool loaded() const { return m_loaded != 0; }
  int linesServed() const { return m_linesServed; }

  // Members, in their fixed order.
  TIFFFile* m_file = nullptr;  // owned
  std::string m_fileName;
  std::int32_t m_type;
  std::int32_t m_linesServed = 0;
  std::uint8_t m_geometryFlag = 0;
  std::uint8_t m_loaded = 0;
  std::uint8_t m_deepPixel = 0;
  std::uint8_t m_fourthFlag = 0;  // answered for the last linearisation messages
  double m_interImageCoeffs[3][6];
  double m_interImageMatrix[9];
  double m_printMatrix[9];
  double m_slideMatrix[9];
  double m_printWeights[3];
  std::int32_t m_xpaState = 0;
  std::int32_t m_reserved1 = 0;
  std::int32_t m_reserved2 = 0;
  std::wstring m_modelName;

 private:
  void setUp();
};
