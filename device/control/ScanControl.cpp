/*
 * Lifetimes of the scan control blocks: those with tone maps obtain them from newFullMap and hand
 * them back through deleteMap, so a copied block would delete the same maps twice, which the base
 * class prevents by forbidding copies.
 */
#include "device/control/ScanControl.h"

#include <cstring>

#include "VarnixExpress/tone/ToneMapAlloc.h"

using vxtone::deleteMap;
using vxtone::newFullMap;

TscanControl::~TscanControl() = default;

TlutControl::TlutControl()
    : m_red(newFullMap()), m_green(newFullMap()), m_blue(newFullMap()), m_folded(0) {}

TlutControl::~TlutControl() {
  deleteMap(m_red);
  deleteMap(m_green);
  deleteMap(m_blue);
}

TcompressionControl::TcompressionControl() : m_imageType(0), m_toneMap(newFullMap()), m_uncompressed(0) {}

TcompressionControl::~TcompressionControl() { deleteMap(m_toneMap); }

TimtypControl::~TimtypControl() = default;

TmatrixControl::~TmatrixControl() = default;

ThalfControl::~ThalfControl() = default;

void ThalfControl::clear() { std::memset(m_thresholds, 0, sizeof m_thresholds); }
