// The sequencers of scanning, scaling, cropping, analysis and screen
// rendering. Each fetches the stored buffers it needs from the image record
// over the bus (CM_BUFFER_AS_SOURCE: a source replaying a stored level, owned
// by the sequencer; CM_IMAGE_BUFFER: the destination storing a level), hands
// them to the image's media pipe, asks the pipe for one chain and pulls it.
// The container sequencers end the chain with the preview window stage so
// that the host sees the image while it is pulled.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/TimRect.h"
#include "VarnixExpress/sequencer/TpipeSequencer.h"

class TVarnixWindow;
class TImageRecDest;
class cScannerPipe;

// What a render is for.
enum IM_RENDER_USAGE : std::int32_t {
  IM_RENDER_SCREEN = 1,
  IM_RENDER_REFERENCE = 2,
  IM_RENDER_THUMBNAIL = 3,
};

// Engine error of a missing buffer or pipe.
constexpr int kSequencerMissingBuffer = 46;

class TcontainerSequencer : public TpipeSequencer {
 public:
  TcontainerSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe);
  ~TcontainerSequencer() override;
  // Puts the window behind the chain's last stage and makes it the head.
  int preInit() override;
  TVarnixWindow* window() const { return m_window; }

  TVarnixWindow* m_window;  // owned

};

class TfinalScanSequencer : public TpipeSequencer {
 public:
  TfinalScanSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level, Transform* dest);
  int buildPipe() override;
  int preInit() override;
  int postInit() override;
  int postTerm(short reason) override;
  Transform* m_dest;  // not owned
};

class TprogressiveScanSequencer : public TcontainerSequencer {
 public:
  TprogressiveScanSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level);
  int buildPipe() override;
  int preInit() override;
  int postTerm(short reason) override;
};

class TRenderSequencer : public TcontainerSequencer {
 public:
  TRenderSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level, Trect const& rect,
                   IM_RENDER_USAGE usage);
  ~TRenderSequencer() override;
  // A later render of the same image, level and usage makes this one
  // redundant.
  bool isJustLikeMe(Tsequencer* later) override;
  int buildPipe() override;
  int preInit() override;
  int postInit() override;
  int postTerm(short reason) override;

  std::int32_t m_rect[4];  // top, left, bottom, right
  IM_RENDER_USAGE m_usage;
  Transform* m_source = nullptr;  // owned
};

class TRapidRenderSequencer : public TcontainerSequencer {
 public:
  TRapidRenderSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, Trect const& rect);
  ~TRapidRenderSequencer() override;
  bool isJustLikeMe(Tsequencer* later) override;
  int buildPipe() override;
  int preInit() override;
  int postInit() override;
  int postTerm(short reason) override;

  std::int32_t m_rect[4];
  Transform* m_source = nullptr;  // owned
};

class TGeometrySequencer : public TcontainerSequencer {
 public:
  TGeometrySequencer(cCollaborationDictionary* dict, int scanBedId, int imageId, Tpipe* pipe, TimRect const& rect,
                     IM_RESLEVEL level, bool temporary);
  ~TGeometrySequencer() override;
  int buildPipe() override;
  int preInit() override;
  int postTerm(short reason) override;

  TimRect m_rect;
  std::int32_t m_scanBedId;
  bool m_temporary;
  Transform* m_source = nullptr;  // owned
};

class TsourceScaleSequencer : public TpipeSequencer {
 public:
  TsourceScaleSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL source,
                        IM_RESLEVEL destination);
  ~TsourceScaleSequencer() override;
  int buildPipe() override;
  int postTerm(short reason) override;

  IM_RESLEVEL m_sourceLevel;
  IM_RESLEVEL m_destLevel;
  Transform* m_source = nullptr;  // owned
};

class TimageAnalysisSequencer : public TpipeSequencer {
 public:
  TimageAnalysisSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level);
  ~TimageAnalysisSequencer() override;
  int buildPipe() override;
  int postInit() override;
  int postTerm(short reason) override;

  Transform* m_source = nullptr;  // owned
};
