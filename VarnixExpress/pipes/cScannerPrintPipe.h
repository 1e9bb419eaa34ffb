// The pipe of reflective prints: the shared stages plus the print
// lineariser, the print photo stage and the print matrix, and every chain
// that depends on the media.
#pragma once

#include "VarnixExpress/pipes/Tpipe.h"

class TlinearizePrint;
class Tphoto;
class TmatrPrint;

class cScannerPrintPipe : public cScannerPipe {
 public:
  cScannerPrintPipe(cCollaborationDictionary* dict, int id, unsigned char noTransforms);
  ~cScannerPrintPipe() override;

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

  TlinearizePrint* lineariser() const { return m_lineariser; }
  Tphoto* photo() const { return m_photo; }
  TmatrPrint* matrix() const { return m_matrix; }

  // Members after the base, in their fixed order.
  TlinearizePrint* m_lineariser = nullptr;  // owned
  Tphoto* m_photo = nullptr;                // owned
  TmatrPrint* m_matrix = nullptr;           // owned

 private:
  void createPrintTransforms();
  void deletePrintTransforms();
  // The render scaler fits the image into `rect`; enlargement stays off.
  void fitInto(Trect const& rect);
  // The analysis chain shared by image analysis and retinex.
  Transform* analysisChain();
};
