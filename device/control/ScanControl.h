// Scan control blocks. A hardware stage at the head of a scanning chain
// describes in a block what it would have the scanner do; the scanner source
// offers the block to the software stages behind it (delegateToHW), which may
// fold their own work into it so that the device does that work. The device
// layer fills the blocks in and reads them back.
#pragma once

#include <cstdint>

#include "VarnixExpress/tone/Tmatrix.h"

class Ttonemap;

// The empty base of every control block; polymorphic so that a stage can
// tell which kind of block it was offered.
class TscanControl {
 public:
  TscanControl() = default;
  virtual ~TscanControl();
  TscanControl(const TscanControl&) = delete;
  TscanControl& operator=(const TscanControl&) = delete;
};

// The block of the hardware tone-table stage: the device's red, green and
// blue tone maps (65536 entries, formula 1, identity until a stage folds into
// them). The block owns its maps; a map that could not be allocated is null.
class TlutControl : public TscanControl {
 public:
  TlutControl();
  ~TlutControl() override;

  Ttonemap* m_red;
  Ttonemap* m_green;
  Ttonemap* m_blue;
  // Set to 1 by a stage that composed its maps onto the block.
  std::int16_t m_folded;
};

// The block of the device-data expansion stage: the curve the scanner uses to
// compress its samples, which stages behind it may compose their maps onto.
class TcompressionControl : public TscanControl {
 public:
  TcompressionControl();
  ~TcompressionControl() override;

  std::int32_t m_imageType;      // device image type under negotiation
  Ttonemap* m_toneMap;           // owned; 65536-entry identity, null when out of memory
  std::uint8_t m_uncompressed;   // set by a stage that needs uncompressed device data
};

// The halftone block of the hardware tone-table stage: a matrix of 64
// one-byte thresholds the scanner applies when it makes bilevel data itself.
class ThalfControl : public TscanControl {
 public:
  static constexpr int kEntries = 64;
  ThalfControl() { clear(); }
  ~ThalfControl() override;
  void clear();

  std::uint8_t m_thresholds[kEntries];
};

// Answers of delegateToHW.
enum : int {
  kDelegateStopHere = 1,  // the block stops at this stage
  kDelegatePassOn = 2,    // pass it on to the next software stage
  kDelegateStopAll = 3,   // stop delegating altogether
};

// The device image type the scanner is to deliver. A software stage may
// change it (a gray stage turns colour into gray, ...).
class TimtypControl : public TscanControl {
 public:
  explicit TimtypControl(std::int32_t imageType = 0) : m_imageType(imageType) {}
  ~TimtypControl() override;

  std::int32_t m_imageType;
};

// The block of the hardware colour-matrix stage: the 3x3 matrix the scanner
// applies (identity until a stage folds its matrix into it). The device layer
// sends it in the scanner's nine-byte format (Tmatrix::scannerFormat).
class TmatrixControl : public TscanControl {
 public:
  TmatrixControl() = default;
  ~TmatrixControl() override;

  Tmatrix m_matrix;
};
