// Image data on its way from the pipe thread to the host's main thread, and
// the packed bitmap information block the host receives with an image.
#pragma once

#include <cstdint>
#include <vector>

#include "VarnixExpress/dib/CDib.h"
#include "VarnixExpress/transform/Tbuffer.h"

// One unit of image data waiting for its message to reach the main thread.
// The lines are not copied: the band buffer handed over by the preview
// window is owned here until the host has seen it.
class CTransferObject {
 public:
  // Takes ownership of `buffer` (may be null).
  CTransferObject(int imageId, CDibHeader const& header, int usage, int lines, Tbuffer* buffer);
  ~CTransferObject();
  CTransferObject(const CTransferObject&) = delete;
  CTransferObject& operator=(const CTransferObject&) = delete;

  // Bytes of the lines held (bytes per row x lines, bounded by what the
  // buffer holds); 0 without a buffer.
  std::int64_t DataBytes() const;

  // Fields, in their fixed order.
  std::int32_t m_imageId;
  CDibHeader m_header;
  std::int32_t m_usage;
  std::int32_t m_lines;
  Tbuffer* m_buffer;  // owned
};

// Number of colour-table entries the info block of this header carries: the
// colours-used field, or 2^bits for 1 to 8 bits per pixel when that is 0.
std::uint32_t DibInfoColorEntries(BITMAPINFOHEADER const& header);

// The info block: the 40-byte bitmap information header (host byte order)
// followed by the colour-table entries (blue, green, red, reserved). Entries
// a short table does not hold are zero; a header without any table (8-bit
// gray, 1-bit) gets a gray ramp.
std::vector<unsigned char> PackDibInfo(CDibHeader& dib);
