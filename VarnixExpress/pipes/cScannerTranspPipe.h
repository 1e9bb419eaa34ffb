// The pipe of slides and positive film: the shared stages plus the slide
// lineariser (also the media linearizer), the slide photo stage and the
// slide matrix. Its chains follow the print pipe's with the slide stages in
// the three media places.
#pragma once

#include "VarnixExpress/pipes/Tpipe.h"

class Tphoto;
class TtransparencyLinearize;
class TmatrSlide;

class cScannerTranspPipe : public cScannerPipe {
 public:
  cScannerTranspPipe(cCollaborationDictionary* dict, int id, unsigned char noTransforms);
  ~cScannerTranspPipe() override;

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
  TtransparencyLinearize* lineariser() const { return m_lineariser; }
  TmatrSlide* matrix() const { return m_matrix; }

  // Members after the base, in their fixed order.
  Tphoto* m_photo = nullptr;                       // owned
  TtransparencyLinearize* m_lineariser = nullptr;  // owned
  TmatrSlide* m_matrix = nullptr;                  // owned

 private:
  void deleteSlideTransforms();
  Transform* analysisChain();
};
