// The input line buffer: reads its input in large blocks and serves them to
// its output one request at a time, so that a slow or block-oriented input
// (typically the scanner source) is asked for many lines at once. It can
// report reading progress on the bus.
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Transform.h"

class TinpBuf : public TransformSW {
 public:
  explicit TinpBuf(cCollaborationDictionary* dict);
  ~TinpBuf() override;

  // The byte limit, held within 4096..1048576 (kept, not used for sizing);
  // switches to byte mode.
  void maxBufSize(int bytes);
  // The block size in lines, held within 1..1024; switches to line mode.
  void maxBufLines(int lines);

  // Switches progress reporting on for the current run (init clears it):
  // CM_INPUT_PROGRESS_LINES follows the lines read, scaled by width / height
  // when `scaled` is set, and CM_THERMOMETER_UPDATE is posted per block.
  void reportProgress(bool scaled);

  int postInit() override;
  int getImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;
  // Blocks of lines, taken as they come.
  bool needsWholeImage() const override { return false; }

  // Reads the next block from the input when no lines are buffered.
  int fillBuffer();

  int byteLimit() const { return m_byteLimit; }
  int lineLimit() const { return m_lineLimit; }
  bool lineMode() const { return m_lineMode != 0; }
  const Tbuffer* buffer() const { return m_buffer; }
  int totalLines() const { return m_totalLines; }

 private:
  Tbuffer* m_buffer;  // owned, laid out as the input map
  std::int32_t m_totalLines;
  std::int32_t m_readIndex;
  std::int32_t m_linesLeft;
  std::int32_t m_progressLines;
  std::int32_t m_byteLimit;
  std::int32_t m_lineLimit;
  std::uint8_t m_lineMode;
  std::uint8_t m_progress;
  std::uint8_t m_scaledProgress;
};
