/*
 * Keeps a 65536-entry tone curve in step with two controls of one image and hands it to the lookup
 * stage as its composite table. A control message stores the new value and raises a changed flag;
 * preInit does the rebuilding, so several messages between two runs cost one build. The headroom
 * published to other stages is also the one the curve is built from, so both must keep coming from
 * getRenderHeadroom.
 */
#include "VarnixExpress/render/TnegRender.h"

#include <cmath>
#include <new>

#include "VarnixExpress/analysis/TphotoTonemap2.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tone/ToneMapAlloc.h"

namespace {
constexpr char kModule[] = "TnegRender";
constexpr int kCurveEntries = 65536;

short control16(CoValue v) { return static_cast<short>(static_cast<std::int32_t>(v)); }

TphotoTonemap2* newCurve() {
  TphotoTonemap2* c = new (std::nothrow) TphotoTonemap2(kCurveEntries);
  // A curve without its table is dropped here, so later code tests one pointer, and preInit turns
  // null into a memory error.
  if (c && !c->map()) {
    delete c;
    c = nullptr;
  }
  return c;
}
}  // namespace

TnegRender::TnegRender(cCollaborationDictionary* dict, int imageId)
    : Tlut(dict), m_curve(newCurve()), m_highlight(0), m_shadow(0), m_changed(1), m_imageId(imageId) {
  WhoAmI("TnegRender");
  m_mode = 1;
  CoSubscribeAndUpdate(CM_HIGHLIGHT, m_imageId);
  CoSubscribeAndUpdate(CM_SHADOW, m_imageId);
  CoPublish(CM_RENDER_HEADROOM, m_imageId);
}

TnegRender::~TnegRender() {
  CoUnPublish(CM_RENDER_HEADROOM, m_imageId);
  CoCancelSubscription(CM_HIGHLIGHT);
  CoCancelSubscription(CM_SHADOW);
  delete m_curve;
  m_curve = nullptr;
}

CoValue TnegRender::CoPublisherGetValue(COLLAB_MSG m, int /*index*/) {
  if (m == CM_RENDER_HEADROOM) return DoubleToFix(TphotoTonemap2::getRenderHeadroom());
  return 0;
}

void TnegRender::CoReceiveMessage(COLLAB_MSG m, int index) {
  if (index != m_imageId) return;
  if (m == CM_HIGHLIGHT) {
    m_highlight = control16(CoGetValue(CM_HIGHLIGHT, m_imageId));
    m_changed = 1;
  } else if (m == CM_SHADOW) {
    m_shadow = control16(CoGetValue(CM_SHADOW, m_imageId));
    m_changed = 1;
  }
}

int TnegRender::preInit() {
  Tlut::preInit();
  if (!m_compositeMap) {
    m_compositeMap = vxtone::newFullMap();
    if (!m_compositeMap) return LogErrorLoc(kToneNoMemory, "", kModule, __LINE__);
    // A new table holds no curve yet, so it forces a copy even if the controls stand still.
    m_changed = 1;
  }
  // The controls are read again: a value put before this stage subscribed,
  // or without telling its subscribers, still counts.
  const short h = control16(CoGetValue(CM_HIGHLIGHT, m_imageId));
  const short s = control16(CoGetValue(CM_SHADOW, m_imageId));
  if (h != m_highlight || s != m_shadow) {
    m_highlight = h;
    m_shadow = s;
    m_changed = 1;
  }
  if (m_changed) {
    if (!m_curve) return LogErrorLoc(kToneNoMemory, "", kModule, __LINE__);
    // The controls are in hundredths: 25 goes in as 0.25.
    m_curve->makeMap(std::log10(TphotoTonemap2::getRenderHeadroom()), m_highlight / 100.0, m_shadow / 100.0, 1);
    *m_compositeMap = *m_curve;
    m_changed = 0;
  }
  return 0;
}

int TnegRender::postInit() { return 0; }
