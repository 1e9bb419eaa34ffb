// Small helpers shared by the sequencer families: fetching and releasing the
// stored-level source of an image, and the analysis area put before an
// analysis pass. Internal to the sequencer folder.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/pipes/Tpipe.h"
#include "VarnixExpress/sequencer/TscanSequencers.h"

namespace sequencer_support {

// The stored source of one buffer of an image at a level (owned by the
// caller), or null.
inline Transform* sourceOf(cCollaborator& c, IM_BUFFER_TYPE type, IM_RESLEVEL level, int imageId) {
  return reinterpret_cast<Transform*>(c.CoGetBufferValue(CM_BUFFER_AS_SOURCE, type, level, imageId));
}

inline cScannerPipe* scannerPipe(Tpipe* p) { return dynamic_cast<cScannerPipe*>(p); }

// Forgets the pipe's source and deletes the sequencer's.
inline void releaseSource(Tpipe* pipe, Transform*& source) {
  if (auto* sp = scannerPipe(pipe)) sp->head(nullptr);
  delete source;
  source = nullptr;
}

// The rectangle of the output scaled by 0.8 and centred in it. The value is
// kept per thread so that the address put on the bus stays valid.
inline void putAnalysisArea(cCollaborator& c, int imageId, const TransformMap& map) {
  static thread_local std::int32_t area[4];
  const int w = map.m_width, h = map.m_height;
  const int aw = static_cast<int>(w * 0.8), ah = static_cast<int>(h * 0.8);
  area[0] = (h - ah) / 2;
  area[1] = (w - aw) / 2;
  area[2] = area[0] + ah;
  area[3] = area[1] + aw;
  c.CoPutValue(CM_ANALYSIS_AREA, reinterpret_cast<CoValue>(area), imageId);
}

}  // namespace sequencer_support
