// The sequencer that writes one image of the image database to a BMP file
// in a single sequence() call: a source over the stored image, the media
// pipe's save chain and a file destination stage, then a 54-byte header (a
// colour table behind it for 8 bits per pixel or fewer) and the rows the
// chain delivers (top row first, in the bitmap layout), placed bottom-up as
// bitmap files keep them. A 16-bit final image is saved with 48 bits per
// pixel: three little-endian 16-bit samples, blue first (a grey sample
// three times), rows unpadded as the engine's deep bitmaps are.
//
// The file is written under a temporary name in the target's folder and
// renamed over the target only when every row was written, so a failed or
// cancelled save leaves any earlier file of that name as it was. Blocks of
// rows go to the file on a thread of their own while the next block is
// gathered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "VarnixExpress/foundation/NeuronBase.h"
#include "VarnixExpress/sequencer/TpipeSequencer.h"
#include "VarnixExpress/store/TfileName.h"

class TImageIOFile;

// The host's final file type.
using UI_FILE_FORMAT = std::int32_t;

// Engine error of an image too large for a BMP file.
constexpr int kSaveImageTooLarge = 31;
// Engine error of an output whose colour table cannot be built.
constexpr int kSaveBadColourTable = 23;

class TsaveToFileSequencer : public TpipeSequencer {
 public:
  // Largest pixel data (H x S bytes) a file may hold.
  static constexpr std::int64_t kMaxPixelBytes = 2147483646;

  TsaveToFileSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level,
                       TfileName& name, UI_FILE_FORMAT format);
  ~TsaveToFileSequencer() override;

  int sequence() override;
  int percentComplete() override;
  int buildPipe() override;
  int preInit() override { return 0; }
  int postTerm(short reason) override;
  void CoReceiveMessage(COLLAB_MSG m) override;
  using TpipeSequencer::CoReceiveMessage;
  bool IsDiskSpace() const { return true; }

  // Local date and time as in TIFF headers: "YYYY:MM:DD HH:MM:SS".
  static std::string formatMDYString();

  // The 14 + 40 header bytes and the colour table of a BMP of the given
  // output (exposed for tests and other writers). Outputs of 8 bits per
  // pixel or fewer get a table: the output map's palette where it has one
  // (a pixel value is its entry's index), black and white for 1 bit, a grey
  // ramp for grey. False, with the reason in `why`, when the palette holds
  // more entries than the depth allows or an indexed output has none.
  static bool bmpHeader(const TransformMap& map, std::string* header, std::string* why);
  // The layout the file keeps for an output: the output's own, but 16-bit
  // grey as 48-bit colour; and one output row in that layout.
  static TransformMap fileLayout(const TransformMap& output);
  static void fileRow(const TransformMap& output, const unsigned char* in, unsigned char* out);

  // How far a save has come, for a follower that reads the file while it
  // is written: the top `rows` rows of the `height` are in the file
  // `written`, which is renamed over `target` once every row is in. The
  // last report of a save has `ended` set, with `complete` when the file
  // was put in place (else `written` is gone).
  struct RowsReport {
    const std::string& target;
    const std::string& written;
    int rows;
    int height;
    bool ended;
    bool complete;
  };
  using RowsFollower = std::function<void(const RowsReport&)>;
  // The process's one follower of saves (empty: none). Reports come on the
  // threads of the save (the rows from the one writing them, the end from
  // the sequencer's), one at a time and in order; once this returns no
  // report reaches the follower it replaced.
  static void followRows(RowsFollower follower);

  // Fields after the base, in their fixed order.
  UI_FILE_FORMAT m_fileFormat = -1;
  cCollaborationDictionary* m_dict;
  Transform* m_source = nullptr;       // owned
  TImageIOFile* m_fileStage = nullptr;  // owned
  TfileName m_fileName;
  UI_FILE_FORMAT m_requestedFormat;
  std::int32_t m_result = 0;
  Neuron<TsaveToFileSequencer>* m_neuron;  // owned

 private:
  // Rows of `rowBytes` to ask the chain for at once: a block when its last
  // stages give the same bytes for a block as for its lines one by one,
  // else one.
  int chainBlockRows(std::size_t rowBytes, int height) const;
  int writeFile();
};
