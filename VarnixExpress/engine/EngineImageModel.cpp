#include "VarnixExpress/engine/EngineImageModel.h"

#include <atomic>
#include <new>

#include "VarnixExpress/model/CImageModelBase.h"

namespace {

CImageModelBase* makeModelBase(cCollaborationDictionary* dict) { return new (std::nothrow) CImageModelBase(dict); }

std::atomic<EngineImageModelFactory> g_factory{nullptr};

}  // namespace

EngineImageModelFactory SetEngineImageModelFactory(EngineImageModelFactory factory) {
  EngineImageModelFactory before = g_factory.exchange(factory);
  return before ? before : makeModelBase;
}

CImageModelBase* CreateEngineImageModel(cCollaborationDictionary* dict) {
  EngineImageModelFactory f = g_factory.load();
  return f ? f(dict) : makeModelBase(dict);
}
