// What the scan being made uses: S3L, hardware dust removal, the source
// resolution level, the transparency adapter and negative flags. Global
// messages only.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/Collaboration.h"

class CScanAttributes : public cCollaborator {
 public:
  explicit CScanAttributes(cCollaborationDictionary* dict);
  virtual ~CScanAttributes();

  using cCollaborator::CoPublisherGetValue;
  using cCollaborator::CoPublisherPutValue;
  using cCollaborator::CoReceiveMessage;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  void CoReceiveMessage(COLLAB_MSG m) override;

  static const COLLAB_MSG kMessages[];
  static const int kMessageCount;

 private:
  std::uint8_t m_hwDustAndScratch = 0;
  std::uint8_t m_s3l = 0;
  std::int32_t m_srcResLevel = 2;  // FullRes
  std::uint8_t m_photNeg = 0;
  std::uint8_t m_useXpa = 0;
};
