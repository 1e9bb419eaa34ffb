// Destinations at the end of the pipes that save, print and preview:
//
//   TFile        a destination that carries the output file name
//   TDibDest     copies every line it receives into a device-independent
//                bitmap its subclass supplies (line 0 into the DIB's top row)
//   TImageIOFile counts the lines passing to the host's image writer and
//                posts CM_THERMOMETER_UPDATE every progress step
#pragma once

#include <cstdint>

#include "VarnixExpress/dib/CDib.h"
#include "VarnixExpress/store/Tdest.h"
#include "VarnixExpress/store/TfileName.h"

class TFile : public Tdest {
 public:
  explicit TFile(cCollaborationDictionary* dict);
  ~TFile() override;

  // Copies the name (wide text and 16-bit copy).
  virtual void fileName(TfileName const& name);
  const TfileName& fileName() const { return m_fileName; }
  // Writes the lines as they come.
  bool needsWholeImage() const override { return false; }
  int linesDelivered() const { return m_linesDelivered; }

  // Members after the base, in their fixed order.
  std::int32_t m_linesDelivered;
  TfileName m_fileName;
};

class TDibDest : public TFile {
 public:
  explicit TDibDest(cCollaborationDictionary* dict);
  ~TDibDest() override;

  // The bitmap the lines go into.
  virtual CDibBase* GetDib() = 0;

  using Tdest::wantsFormat;
  // The padded bitmap rows.
  IMAGE_FORMAT wantsFormat() override;
  // Copies each line delivered into the next DIB row. Lines beyond the
  // DIB's height are dropped, and no row gets more bytes than it holds.
  int postGetImage(int* lines, Tbuffer* buffer) override;
};

class TImageIOFile : public TFile {
 public:
  explicit TImageIOFile(cCollaborationDictionary* dict);
  ~TImageIOFile() override;

  using Tdest::wantsFormat;
  // The format set on the destination, or by the pixel depth when none was.
  IMAGE_FORMAT wantsFormat() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;

  int progressStep() const { return m_progressStep; }

  // Members after the base, in their fixed order.
  std::int32_t m_progressStep;
};
