// The pipe of document mode, whatever the media: automatic levels instead
// of photo correction, the sharpening map instead of automatic sharpening,
// no retinex, dark processing, palette diffusion or dust removal, and a
// smoothed final scan. Black-and-white documents are rendered at gamma 2.2.
#pragma once

#include "VarnixExpress/pipes/Tpipe.h"

class Tsmooth5;
class TlinearizePrint;
class TautoDocPrint;
class TmatrPrint;

class cScannerDocPipe : public cScannerPipe {
 public:
  cScannerDocPipe(cCollaborationDictionary* dict, int id, unsigned char noTransforms);
  ~cScannerDocPipe() override;

  Transform* buildThumbRenderPipe() override;
  Transform* buildDocRenderPipe(Trect const& rect) override;
  Transform* buildRenderPipe(Trect const& rect) override;
  Transform* buildReferenceRenderPipe(Trect const& rect) override;
  Transform* buildRapidRenderPipe(Trect const& rect) override;
  Transform* buildSaveToFilePipe(Tpoint const& size, int resolution) override;
  Transform* buildImageAnalysisPipe() override;
  Transform* buildRetinexPipe() override { return nullptr; }
  Transform* buildFinalScanPipe() override;
  Transform* buildProgressiveScanPipe() override;
  Transform* buildConvertToStdFmtPipe() override;

  TautoDocPrint* levels() const { return m_levels; }

  // Members after the base, in their fixed order.
  Tsmooth5* m_smoother = nullptr;           // owned
  TlinearizePrint* m_lineariser = nullptr;  // owned
  TautoDocPrint* m_levels = nullptr;        // owned
  TmatrPrint* m_matrix = nullptr;           // owned

 private:
  void deleteDocTransforms();
  // The render chain shared by the document, photo and reference renders.
  Transform* renderChain(Trect const& rect);
  // Gamma 2.2 for the black-and-white image types (0 and 1); `other` for the
  // rest, or the stage's default when `other` is 0.
  void documentGamma(double other);
};
