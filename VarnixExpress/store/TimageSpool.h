// A stage that collects the whole image from its input before it hands out
// the first line, then serves the lines from its own store: small images in
// memory, large ones in a temporary TIFF file. Used where a later stage
// needs the complete image first. When no stage after it wants the whole
// image in this run (the sharpening it is placed for passes the image on),
// it hands the lines straight on as its input gives them and stores
// nothing: the image is not held twice for nothing.
//
// The spool file is named (and created, privately) in the folder of
// CM_TEMP_DIRECTORY when the stage is made; the TIFF is big-endian, one
// uncompressed strip, with the input's samples: 16 bits for 16-bit lines
// and the lines' own depth otherwise.
#pragma once

#include <cstdint>

#include "VarnixExpress/store/TfileName.h"
#include "VarnixExpress/transform/Transform.h"

class TIFFFile;

class TimageSpool : public TransformSW {
 public:
  // Images of more pixels than this over their samples per pixel go to the
  // file.
  static constexpr std::int64_t kMemoryLimit = 41943040;  // 40 MiB

  TimageSpool(cCollaborationDictionary* dict, int imageNumber);
  ~TimageSpool() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int postInit() override;
  int getImage(int* lines, Tbuffer* buffer) override;
  int term() override;

  // Whether an image of `map` is spooled to the file.
  static bool spoolsToFile(const TransformMap& map);
  // Tests lower the limit to send small images to the file; 0 restores it.
  static void setMemoryLimit(std::int64_t pixels);
  static std::int64_t memoryLimit();

  const TfileName& spoolFileName() const { return m_fileName; }
  bool spooling() const { return m_tiff != nullptr; }
  int linesServed() const { return m_linesServed; }
  int linesCollected() const { return m_collected; }
  // Whether this run hands the lines straight on (decided at the first
  // request, once every stage after it is initialised).
  bool passingThrough() const { return m_passing; }
  unsigned char autoSharpen() const { return m_autoSharpen; }

  // Members after the base, in their fixed order.
  TfileName m_fileName;
  std::int32_t m_linesServed;
  TIFFFile* m_tiff;    // owned; null when none
  Tbuffer* m_memory;   // owned, on the input map
  std::int32_t m_imageNumber;
  std::uint8_t m_autoSharpen;
  std::uint8_t m_status;

 private:
  int collect(int count, Tbuffer* buffer);
  int openSpoolFile();
  void dropSpoolFile();
  bool writeRows(unsigned char* rows, int first, int count, int stride);
  bool readRows(unsigned char* rows, int first, int count, int stride);
  bool laterStageNeedsWholeImage() const;
  std::int32_t m_collected = 0;  // lines the input delivered
  bool m_passing = false;        // lines go straight on this run
};
