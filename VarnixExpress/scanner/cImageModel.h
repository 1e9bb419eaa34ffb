// The engine's image model: the image scheduling and the scanner side on one
// shared scheduling base, so that there is one image database, one pair of
// queues and one pipe thread. It adds no behaviour of its own.
#pragma once

#include "VarnixExpress/scanner/cScannerMixin.h"

class cImageModel : public virtual cVarnixModelBase, public virtual cScannerMixinModel {
 public:
  explicit cImageModel(cCollaborationDictionary* dict);
  // The scanner side goes first, then the scheduling base.
  ~cImageModel() override;

  // The scheduling base starts first, then the scanner side.
  void startUp() override;

 private:
  cCollaborationDictionary* m_modelDictionary;
};

// The engine's factory for this model (see EngineImageModel.h).
CImageModelBase* CreateImageModel(cCollaborationDictionary* dict);
// Makes every new engine run this model.
void InstallImageModelFactory();
