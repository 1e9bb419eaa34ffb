// The concrete base of every sequencer of the engine: it has a media pipe
// build a chain of stages, initialises the chain, pulls the image through it
// in strips of lines into one reused buffer, and terminates the chain. The
// sequencers built on it only choose the chain (buildPipe) and what to do
// around each phase (the pre/post hooks).
#pragma once

#include <atomic>
#include <cstdint>

#include "VarnixExpress/sequencer/Tsequencer.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"
#include "VarnixExpress/transform/TransformMap.h"

// The media pipe that builds a sequencer's chain. The sequencer only keeps
// the pointer for its buildPipe(); the pipe classes define it.
class Tpipe;

class TpipeSequencer : public Tsequencer {
 public:
  // Strip sizes in bytes: the default, the final scan's (unless the bus gives
  // a line count) and the progressive preview's. Renders, geometry, source
  // scale and page analysis pull the whole image (m_wholeImage).
  static constexpr int kStripBytesDefault = 32768;
  static constexpr int kStripBytesFinalScan = 524288;
  static constexpr int kStripBytesProgressive = 4096;
  // The fewest lines one strip asks for, so that neighbourhood stages always
  // receive two lines.
  static constexpr int kMinStripLines = 2;

  // The final scan's strip: `finalStripLines` lines of `bytesPerLine` when
  // the line count is set (non-zero), else kStripBytesFinalScan.
  static int finalScanStripBytes(int finalStripLines, int bytesPerLine);

  TpipeSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe);
  ~TpipeSequencer() override;

  using Tsequencer::CoPublisherGetValue;
  // The progress message reads percentComplete(); anything else 0.
  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  int percentComplete() override;
  int init() override;
  int doWork() override;
  int term(short reason) override;

  // Sets m_head to the last stage of the chain (owned by the pipe), or leaves
  // it null and answers a code.
  virtual int buildPipe() = 0;
  virtual int preInit();
  virtual int postInit();
  virtual int preDoWork();
  virtual int postDoWork();
  virtual int preTerm(short reason);
  virtual int postTerm(short reason);

  // Lines the next strip asks for: the output height for whole-image pulls
  // (or no strip size), else strip bytes / bytes per line, at least two.
  int stripLines() const;
  int linesDone() const { return m_linesDone.load(std::memory_order_relaxed); }
  Tbuffer* buffer() const { return m_buffer; }
  // For postTerm: whether the work being ended ran to its end, that is it
  // was neither cancelled nor failed (`reason` 0) and the chain ended
  // without an error.
  bool workFinished(short reason) const { return reason == 0 && m_chainTermResult == 0; }

  // Fields, in their fixed order.
  std::int32_t m_pipeImageId;
  std::int32_t m_stripBytes;
  Transform* m_head;  // owned by the pipe
  Tpipe* m_pipe;      // not owned
  Tbuffer* m_buffer;  // owned, bound to m_outputMap
  TransformMap m_outputMap;
  // Lines delivered so far. Progress is read under the model's lock from
  // other threads than the pipe thread, hence atomic, with the height it is
  // measured against.
  std::atomic<std::int32_t> m_linesDone;
  bool m_wholeImage;

 private:
  std::atomic<std::int32_t> m_progressHeight{0};
  int m_chainTermResult = 0;  // what the chain's term() answered last
};
