// The preview window destination: the tail of a render or preview chain
// whose image goes to the host on screen. It builds the bitmap header of the
// image and hands the lines over band by band: each block the chain delivers
// is copied into a band buffer and announced on the bus, and the engine
// takes header, band record and band off the bus. In whole-image mode
// nothing is announced per band; the one block is handed over at the end.
//
// Bus: publishes CM_WINDOW_BAND_INFO (address of the band record),
// CM_WINDOW_DIB_HEADER (address of the header), CM_WINDOW_BAND_BUFFER (the
// band, a Tbuffer* whose ownership passes to the reader) and
// CM_WINDOW_IMAGE_ID; posts CM_WINDOW_IMAGE_BEGIN, CM_WINDOW_BAND_READY,
// CM_WINDOW_IMAGE_END and CM_WINDOW_WHOLE_IMAGE; listens to
// CM_PALETTE_CHANGED and CM_WINDOW_CANCEL.
//
// The band's Tbuffer is bound to the window's output map: a reader uses its
// data() and lines(), which stay valid after the window is gone.
#pragma once

#include <cstdint>

#include "VarnixExpress/dib/CDib.h"
#include "VarnixExpress/store/FileDest.h"

class TVarnixWindow : public TDibDest {
 public:
  // The band record on the bus.
  struct BandInfo {
    std::int32_t firstLine;
    std::int32_t reserved;  // 0
    std::int32_t nextLine;  // the line after the band
    std::int32_t width;     // pixels, from the header
  };
  static_assert(sizeof(BandInfo) == 16);

  TVarnixWindow(cCollaborationDictionary* dict, int imageId);
  ~TVarnixWindow() override;

  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  using TDibDest::CoPublisherGetValue;
  void CoReceiveMessage(COLLAB_MSG m) override;
  using TDibDest::CoReceiveMessage;

  int preInit() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* block) override;
  int postTerm() override;
  using Tdest::wantsFormat;
  IMAGE_FORMAT wantsFormat() override;
  // The header of the image.
  CDibBase* GetDib() override;

  void wholeImage(unsigned char on) { m_wholeImage = on; }
  unsigned char wholeImage() const { return m_wholeImage; }
  bool cancelRequested() const { return m_cancelRequested != 0; }
  const BandInfo& bandInfo() const { return m_band; }
  const CDibHeader& header() const { return m_header; }
  bool holdsBand() const { return m_bandBuffer != nullptr; }
  int imageId() const { return m_imageId; }

  // Members after the base, in their fixed order.
  CDibHeader m_header;
  BandInfo m_band;
  std::int32_t m_imageId;
  Tbuffer* m_lastBlock;   // not owned
  Tbuffer* m_bandBuffer;  // owned until read from the bus
  std::uint8_t m_cancelRequested;
  std::uint8_t m_wholeImage;

 private:
  void dropBand();
  bool m_onBus = false;
};
