// The pipe of colour and black-and-white negatives: film linearisation
// (also the media linearizer), the negative photo stage, the paper
// inter-image correction, the software colour matrix and, when negative
// rendering is on at construction, the negative render stage behind it.
#pragma once

#include "VarnixExpress/pipes/Tpipe.h"

class Tphoto;
class TnegScanLinearize;
class TpaperInterImage;
class TnegRender;
class TmatrixSW;

class cScannerNegativePipe : public cScannerPipe {
 public:
  cScannerNegativePipe(cCollaborationDictionary* dict, int id, unsigned char noTransforms);
  ~cScannerNegativePipe() override;

  Transform* buildThumbRenderPipe() override;
  Transform* buildRenderPipe(Trect const& rect) override;
  Transform* buildReferenceRenderPipe(Trect const& rect) override;
  Transform* buildRapidRenderPipe(Trect const& rect) override;
  Transform* buildSaveToFilePipe(Tpoint const& size, int resolution) override;
  Transform* buildImageAnalysisPipe() override;
  Transform* buildRetinexPipe() override;
  Transform* buildFinalScanPipe() override;
  Transform* buildProgressiveScanPipe() override;
  Transform* buildConvertToStdFmtPipe() override;

  Tphoto* photo() const { return m_photo; }
  TnegRender* render() const { return m_render; }

  // Members after the base, in their fixed order.
  TnegScanLinearize* m_lineariser = nullptr;  // owned
  TpaperInterImage* m_paper = nullptr;        // owned
  Tphoto* m_photo = nullptr;                  // owned
  TnegRender* m_render = nullptr;             // owned; only with negative rendering
  TmatrixSW* m_matrix = nullptr;              // owned

 private:
  void deleteNegativeTransforms();
  // The render stage when it exists and CM_NEGATIVE_RENDER reads non-zero
  // now, else null (skipped by the chain).
  Transform* renderIfOn();
  Transform* analysisChain();
};
