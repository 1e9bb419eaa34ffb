// The stage in front of a destination that turns the engine's 16-bit lines
// (and its indexed and 1-bit lines) into the layout the destination asks
// for: 8-bit gray or colour, 4-bit gray, 16-bit copies, indexed and 1-bit
// rows, with or without the 4-byte row padding of bitmaps.
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"

class Tconv8 : public TransformSW {
 public:
  // How the stage learns the format its output stage wants: answers true
  // and stores the format when `out` is a destination that wants one. The
  // probe in place from the start asks the image store's destinations
  // (Tdest::wantsFormat); without a probe the format stays as it is.
  using DestinationFormatProbe = bool (*)(Transform* out, IMAGE_FORMAT* format);
  static void setDestinationFormatProbe(DestinationFormatProbe probe);
  static DestinationFormatProbe destinationFormatProbe();

  explicit Tconv8(cCollaborationDictionary* dict);
  ~Tconv8() override;

  int getImage(int* lines, Tbuffer* out) override;
  int calcMap() override;
  // The pixel query: 16-bit samples become 8-bit values for the 8-bit
  // formats.
  int getPixel(Tpixel& pixel) override;
  int postInit() override;
  int postTerm() override;
  // Converts line by line.
  bool needsWholeImage() const override { return false; }

  // Sets the format and applies it to the output map.
  void putFormat(IMAGE_FORMAT format);
  // A nonzero flag makes postInit use `format` instead of asking the
  // destination.
  void forceFormat(unsigned char on, IMAGE_FORMAT format);

  IMAGE_FORMAT format() const { return m_format; }
  int linesDelivered() const { return m_linesDelivered; }

  // Whether one call for n lines gives the bytes of n calls for a line each
  // into a buffer of `rowBytes` per row, with the layout set by init: true
  // when every converted row starts a row of the buffer. Some layouts treat
  // a block as one stream of pixels or keep rows at a stride of their own;
  // their blocks differ from their lines.
  bool blockMatchesLines(int rowBytes) const;

  // Members, in their fixed order.
  std::int32_t m_linesDelivered;
  IMAGE_FORMAT m_format;
  Tbuffer* m_inBuf;  // owned, bound to the input map
  std::uint8_t m_formatForced;
  IMAGE_FORMAT m_forcedFormat;

 private:
  // Converts n pulled lines from the input buffer into `out`; false when
  // `out` cannot hold what the conversion writes.
  bool convert(int n, Tbuffer* out);
};
