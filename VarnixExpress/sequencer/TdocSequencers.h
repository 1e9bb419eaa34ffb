// The sequencers of document mode, the in-place format conversions and the
// retinex mask:
//
//   TDocRenderSequencer       renders a document through the document pipe
//   TDocImgAnalysisSequencer  analyses a document image
//   TConvertToStdFmtSequencer rewrites a stored buffer into the standard
//   TConvertInPlaceSequencer  orientation through the Temp level, then swaps
//                             the converted spare in
//   TretinexSequencer         computes the image's retinex mask
#pragma once

#include <cstdint>

#include "VarnixExpress/sequencer/TscanSequencers.h"

class TDocRenderSequencer : public TcontainerSequencer {
 public:
  TDocRenderSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level, Trect const& rect,
                      IM_RENDER_USAGE usage);
  ~TDocRenderSequencer() override;
  bool isJustLikeMe(Tsequencer* later) override;
  int buildPipe() override;
  int preInit() override;
  int postInit() override;
  int postTerm(short reason) override;

  std::int32_t m_rect[4];  // top, left, bottom, right
  IM_RENDER_USAGE m_usage;
  Transform* m_source = nullptr;  // owned
};

class TDocImgAnalysisSequencer : public TpipeSequencer {
 public:
  TDocImgAnalysisSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level);
  ~TDocImgAnalysisSequencer() override;
  int buildPipe() override;
  int postInit() override;
  int postTerm(short reason) override;

  Transform* m_source = nullptr;  // owned
};

// The two conversions differ only in their chain and when they pull the
// whole image.
class TconvertSequencerBase : public TpipeSequencer {
 public:
  TconvertSequencerBase(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_BUFFER_TYPE type,
                        IM_RESLEVEL level, bool required);
  ~TconvertSequencerBase() override;
  int buildPipe() override;
  int preInit() override;
  // A chain whose every stage passes the lines on unchanged would only copy
  // the level into the spare and swap the two: the level is kept as it is,
  // takes the geometry the conversion records, and nothing is copied
  // (nothing to do).
  int postInit() override;
  // Only a conversion that ran to its end and wrote the whole image into
  // the spare swaps it in; a cancelled or failed one leaves the level as it
  // was and empties the spare.
  int postTerm(short reason) override;

  IM_BUFFER_TYPE m_bufferType;
  bool m_required;
  Transform* m_source = nullptr;       // owned
  Transform* m_destination = nullptr;  // owned by the image record

 protected:
  virtual Transform* buildChain(cScannerPipe& pipe) = 0;
  virtual bool wholeImage(cScannerPipe& pipe) const = 0;

 private:
  // The level's buffer when the initialised chain is a plain copy of it.
  TImageRecDest* unchangedLevel();
  // Whether the work ended with the whole converted image in the spare.
  bool converted(short reason) const;

  bool m_spareWritten = false;  // the initialised chain writes the spare
};

class TConvertToStdFmtSequencer : public TconvertSequencerBase {
 public:
  TConvertToStdFmtSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_BUFFER_TYPE type,
                            IM_RESLEVEL level, bool required);

 protected:
  Transform* buildChain(cScannerPipe& pipe) override;
  bool wholeImage(cScannerPipe& pipe) const override;
};

class TConvertInPlaceSequencer : public TconvertSequencerBase {
 public:
  TConvertInPlaceSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_BUFFER_TYPE type,
                           IM_RESLEVEL level, bool required);

 protected:
  Transform* buildChain(cScannerPipe& pipe) override;
  bool wholeImage(cScannerPipe& pipe) const override;
};

class TretinexSequencer : public TpipeSequencer {
 public:
  TretinexSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level);
  ~TretinexSequencer() override;
  int buildPipe() override;
  int postInit() override;
  int postTerm(short reason) override;

  Transform* m_source = nullptr;  // owned
};
