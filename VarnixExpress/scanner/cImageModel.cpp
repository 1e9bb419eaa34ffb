/*
 * Joins image scheduling and the scanner side in one object; as the most derived class, it must
 * itself initialise the virtual bases, the shared scheduling base included.
 */
#include "VarnixExpress/scanner/cImageModel.h"

#include "VarnixExpress/engine/EngineImageModel.h"

cImageModel::cImageModel(cCollaborationDictionary* dict)
    : cVarnixModelBase(dict), cScannerMixinModel(dict), m_modelDictionary(dict) {}

cImageModel::~cImageModel() = default;

void cImageModel::startUp() {
  cVarnixModelBase::startUp();
  cScannerMixinModel::startUp();
}

CImageModelBase* CreateImageModel(cCollaborationDictionary* dict) { return new cImageModel(dict); }

void InstallImageModelFactory() { SetEngineImageModelFactory(&CreateImageModel); }
