// One scheduled unit of pipe work (a preview capture, a final scan, a render,
// an analysis pass, a conversion or a file save) as a state machine.
//
// The image model keeps sequencers in its queues, linked through `m_next`,
// and its pipe thread calls sequence() on the running one until it reports
// that it has finished. A sequencer is made on the scheduling thread and from
// then on touched only by the pipe thread; it takes no lock itself.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/ImageLevels.h"

// "No message" for the begin, progress, end and failure messages.
constexpr COLLAB_MSG kNoCollabMsg = static_cast<COLLAB_MSG>(0);

class Tsequencer : public cCollaborator {
 public:
  enum State : std::int32_t {
    Ready = 0,
    Initialized = 1,
    DoingWork = 2,
    FinishedWorking = 3,
    Abort = 4,  // held only while abort() runs inside sequence()
  };

  // What init() answers when the work has nothing to do.
  static constexpr int kNothingToDo = -2;

  Tsequencer(cCollaborationDictionary* dict, int imageId);
  virtual ~Tsequencer();

  // One step of work: 0 when the call ended normally (finished, or more to
  // do), 1 when the work was cancelled or dropped, else an engine error code.
  // The caller keeps calling while the answer is 0 and the state is not
  // FinishedWorking.
  virtual int sequence();
  // Terminates the chain when one is open (Initialized, DoingWork, Abort);
  // nothing in Ready and FinishedWorking.
  virtual void abort(short reason);
  virtual int percentComplete();
  // True when this waiting sequencer is made useless by `later`.
  virtual bool isJustLikeMe(Tsequencer* later);
  virtual void EnterIdle();
  virtual bool IsBusy();
  virtual void ExitIdle();
  virtual int init() = 0;
  virtual int doWork() = 0;
  virtual int term(short reason) = 0;

  bool mustComplete() const { return m_mustComplete; }
  int imageId() const { return m_imageId; }
  int state() const { return m_state; }
  const char* name() const { return m_name; }
  // Formats the name used in every log line (at most 99 characters kept).
  void setName(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Fields, in their fixed order; the model and the concrete sequencers set
  // them directly.
  char m_name[100];
  std::int32_t m_imageId;
  Tsequencer* m_next;  // link of the model's queue
  bool m_runToCompletion;
  bool m_mustComplete;
  std::int32_t m_state;
  COLLAB_MSG m_beginMsg;     // posted once init has succeeded
  COLLAB_MSG m_progressMsg;  // published at init, posted after every strip
  COLLAB_MSG m_endMsg;       // posted when the chain has been terminated
  COLLAB_MSG m_failureMsg;   // posted with the image id when sequence() fails
  std::int32_t m_percentStart;
  std::int32_t m_percentEnd;
  IM_RESLEVEL m_resLevel;
  bool m_idle;

 private:
  // Abort path of a failed or cancelled work step.
  int abortWork(int result);
};
