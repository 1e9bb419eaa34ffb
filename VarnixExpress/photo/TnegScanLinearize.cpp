/*
 * Linearizes scans of negatives with one lookup table per colour, built from an offset, a gain and
 * a gamma for each channel. The parameters arrive as bus messages, and receive() stores them and
 * marks the tables dirty. The rebuild waits for the next preInit(), so a pass runs on one set of
 * tables, which Tlut applies to the lines. The first instance to find the map messages unpublished
 * becomes their publisher; the others subscribe to them.
 */
#include "VarnixExpress/photo/TnegScanLinearize.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModule[] = "TnegScanLinearize";

constexpr COLLAB_MSG kMapMessages[] = {CM_NEGATIVE_LINEAR_MAP_RED, CM_NEGATIVE_LINEAR_MAP_GREEN,
                                       CM_NEGATIVE_LINEAR_MAP_BLUE, CM_NEGATIVE_LINEAR_MAP_GRAY};

// The first input value of a stretch: the offset truncated toward zero, kept
// below the top of the map so that the stretch never turns around (device
// values outside the range would otherwise invert the tables).
int stretchStart(double offset, int top) {
  // std::clamp hands a NaN through, and converting that to int would be undefined.
  if (std::isnan(offset)) return 0;
  return static_cast<int>(std::clamp(offset, -static_cast<double>(top), static_cast<double>(top - 1)));
}

}  // namespace

// m_dirty starts at 1 so that the first preInit() builds the tables.
TnegScanLinearize::TnegScanLinearize(cCollaborationDictionary* dict, int imageId)
    : Tlut(dict),
      m_imageId(imageId),
      m_dirty(1),
      m_blackOffset{0.0, 0.0, 0.0},
      m_gain{1.0, 1.0, 1.0},
      m_gamma{1.0, 1.0, 1.0},
      m_twelveBit(0),
      m_negativeRender(0),
      m_publisher(0) {
  WhoAmI("TnegScanLinearize");
  m_mode = 3;
  // The loops over the messages and the index arithmetic in receive() depend on this numbering.
  // The tenth message is not covered by it and is handled by name.
  static_assert(CM_NEGATIVE_LINEARIZE_9 - CM_NEGATIVE_LINEARIZE_1 == 8, "the parameter messages are numbered in a row");
  if (CoIsPublished(CM_NEGATIVE_LINEAR_MAP_RED)) {
    for (COLLAB_MSG m : kMapMessages) CoSubscribeAndUpdate(m);
  } else {
    for (COLLAB_MSG m : kMapMessages) CoPublish(m);
    m_publisher = 1;
  }
  for (int m = CM_NEGATIVE_LINEARIZE_1; m <= CM_NEGATIVE_LINEARIZE_9; ++m)
    CoSubscribeAndUpdate(static_cast<COLLAB_MSG>(m));
  CoSubscribeAndUpdate(CM_NEGATIVE_LINEARIZE_10);
  CoSubscribeAndUpdate(CM_NEGATIVE_RENDER);
}

TnegScanLinearize::~TnegScanLinearize() {
  // Only the instance that published the maps may withdraw them.
  if (m_publisher)
    for (COLLAB_MSG m : kMapMessages) CoUnPublish(m);
  for (COLLAB_MSG m : kMapMessages) CoCancelSubscription(m);
  for (int m = CM_NEGATIVE_LINEARIZE_1; m <= CM_NEGATIVE_LINEARIZE_9; ++m)
    CoCancelSubscription(static_cast<COLLAB_MSG>(m));
  CoCancelSubscription(CM_NEGATIVE_LINEARIZE_10);
  CoCancelSubscription(CM_NEGATIVE_RENDER);
}

CoValue TnegScanLinearize::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_NEGATIVE_LINEAR_MAP_RED:
      return reinterpret_cast<CoValue>(m_redMap);
    case CM_NEGATIVE_LINEAR_MAP_GREEN:
      return reinterpret_cast<CoValue>(m_greenMap);
    case CM_NEGATIVE_LINEAR_MAP_BLUE:
      return reinterpret_cast<CoValue>(m_blueMap);
    case CM_NEGATIVE_LINEAR_MAP_GRAY:
      return reinterpret_cast<CoValue>(m_compositeMap);
    default:
      return Tlut::CoPublisherGetValue(m);
  }
}

// Any message marks the tables dirty, including one about the maps themselves.
void TnegScanLinearize::receive(COLLAB_MSG m) {
  m_dirty = 1;
  if (m >= CM_NEGATIVE_LINEARIZE_1 && m <= CM_NEGATIVE_LINEARIZE_9) {
    const int k = m - CM_NEGATIVE_LINEARIZE_1;
    // Messages 1 to 3 are offsets, 4 to 6 gains and 7 to 9 gammas, each in the order red, green,
    // blue. Message 5 gives k = 4 and so sets m_gain[1], the green gain.
    double* group = k < 3 ? m_blackOffset : k < 6 ? m_gain : m_gamma;
    group[k % 3] = CoGetDouble(m);
  } else if (m == CM_NEGATIVE_LINEARIZE_10) {
    m_twelveBit = CoGetValue(m) != 0 ? 1 : 0;
  } else if (m == CM_NEGATIVE_RENDER) {
    m_negativeRender = CoGetValue(m) != 0 ? 1 : 0;
  }
}

void TnegScanLinearize::CoReceiveMessage(COLLAB_MSG m) { receive(m); }
void TnegScanLinearize::CoReceiveMessage(COLLAB_MSG m, int /*index*/) { receive(m); }

// Allocates only the tables that are missing and rebuilds only when something changed.
int TnegScanLinearize::preInit() {
  m_bypass = 0;
  m_active = 1;
  Ttonemap** tables[3] = {&m_redMap, &m_greenMap, &m_blueMap};
  for (Ttonemap** t : tables) {
    if (*t) continue;
    // Set before the allocation, so after a failure the next preInit() still knows that it has to
    // build.
    m_dirty = 1;
    *t = newFullMap();
    if (!*t) return LogErrorLoc(kToneNoMemory, "", kModule, __LINE__);
  }
  if (m_dirty) makeMaps();
  return 0;
}

void TnegScanLinearize::makeMaps() {
  // Both early returns leave m_dirty set, so the build is tried again at the next preInit().
  if (!m_redMap || !m_greenMap || !m_blueMap) return;
  // One scratch table serves all three channels, refilled with each channel's gamma and freed on
  // return.
  std::unique_ptr<Ttonemap> gamma(new (std::nothrow) Ttonemap(m_redMap->size(), GAMMA_POWER_FINE));
  if (!gamma || !gamma->map() || gamma->size() != m_redMap->size()) return;
  const int top = m_redMap->size() - 1;
  Ttonemap* tables[3] = {m_redMap, m_greenMap, m_blueMap};
  // The order of gain and gamma matters because a gamma isn't linear: doubling before a square
  // root scales the result by about 1.41, doubling after it by 2.
  if (!m_twelveBit && !m_negativeRender) {
    // Offsets in 16-bit units; gains before the gammas.
    for (int c = 0; c < 3; ++c) {
      tables[c]->identity();
      tables[c]->stretch(stretchStart(m_blackOffset[c], top), top, 0, top);
      *tables[c] *= m_gain[c];
      gamma->gamma(m_gamma[c]);
      *tables[c] *= *gamma;
    }
  } else {
    // Offsets in 8-bit units with the negative-render flag, else in 12-bit
    // units; gains after the gammas.
    for (int c = 0; c < 3; ++c) {
      // 0.00390625 is 1/256, so an offset of 10 becomes 2560 with the negative-render flag and
      // about 160 in 12-bit units. The flag wins when both modes are set.
      const double offset =
          m_negativeRender ? m_blackOffset[c] * 65536 * 0.00390625 : m_blackOffset[c] * 65536 / 4095;
      tables[c]->identity();
      tables[c]->stretch(stretchStart(offset, top), top, 0, top);
      gamma->gamma(m_gamma[c]);
      *tables[c] *= *gamma;
      *tables[c] *= m_gain[c];
    }
  }
  m_dirty = 0;
}

// Nothing is left to do here, as preInit() has already prepared the tables.
int TnegScanLinearize::postInit() { return 0; }

int TnegScanLinearize::postGetImage(int* lines, Tbuffer* buffer) {
  if (!m_active) return 0;
  return Tlut::postGetImage(lines, buffer);
}

// Leaves the tables in place, so the next pass can reuse them if no message has come in.
int TnegScanLinearize::postTerm() { return 0; }
