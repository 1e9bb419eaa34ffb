/*
 * Drives one unit of work from Ready to FinishedWorking. sequence() calls the subclass's init(),
 * then doWork() until the state is FinishedWorking, then term(). With m_runToCompletion all of
 * this happens in one call, otherwise a call makes one step and returns. Errors and cancellation
 * pass through Abort, so that term() runs before the call returns.
 */
#include "VarnixExpress/sequencer/Tsequencer.h"

#include <cstdarg>
#include <cstdio>

#include "VarnixExpress/foundation/EngineLog.h"

Tsequencer::Tsequencer(cCollaborationDictionary* dict, int imageId)
    : cCollaborator(dict),
      m_name{'?', 0},
      m_imageId(imageId),
      m_next(nullptr),
      m_runToCompletion(true),
      m_mustComplete(true),
      m_state(Ready),
      m_beginMsg(kNoCollabMsg),
      m_progressMsg(kNoCollabMsg),
      m_endMsg(kNoCollabMsg),
      m_failureMsg(kNoCollabMsg),
      m_percentStart(0),
      m_percentEnd(100),
      m_resLevel(FullRes),
      m_idle(false) {}

Tsequencer::~Tsequencer() = default;

void Tsequencer::setName(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_name, sizeof m_name, format, args);
  va_end(args);
}

// Abort is set first because abort() calls term() only in an open state, and a failing doWork()
// may already have left FinishedWorking. The work then ends for good: a further sequence() returns
// 0 without doing anything.
int Tsequencer::abortWork(int result) {
  m_state = Abort;
  WriteLog("Sequence", 1, "State - Abort");
  abort(static_cast<short>(result));
  m_state = FinishedWorking;
  WriteLog("Sequence", 1, "State - FinishedWorking");
  return result;
}

int Tsequencer::sequence() {
  int result = 0;
  for (;;) {
    const int state = m_state;
    if (state == Ready) {
      const int r = init();
      if (r == kNothingToDo) {
        m_state = FinishedWorking;
        WriteLogFmt("Pipelines", 1, "Quit  No-Op   - %s", m_name);
        result = 0;
      } else if (r != 0) {
        // abort() ignores Ready, so the state must be Abort for term() to clean up after an init()
        // that stopped halfway. Going back to Ready lets a later call try init() again.
        m_state = Abort;
        WriteLog("Sequence", 1, "State - Abort");
        abort(static_cast<short>(r));
        m_state = Ready;
        WriteLog("Sequence", 1, "State - Ready");
        result = r;
      } else if (m_state == Ready) {
        // An init that succeeded has opened the work even when the class
        // did not say so; otherwise the next call would initialise again.
        m_state = Initialized;
      }
    } else if (state == Initialized || state == DoingWork) {
      if (m_runToCompletion) {
        while (m_state != FinishedWorking && result == 0) {
          if (CoGetValue(CM_CANCEL_STATE) != 0) {
            result = abortWork(1);
            break;
          }
          const int r = doWork();
          if (r != 0) result = abortWork(r);
        }
        if (result == 0) result = term(0);
      } else {
        const int r = doWork();
        if (r != 0) result = abortWork(r);
        else if (m_state == FinishedWorking) result = term(0);
      }
    } else {
      result = 0;  // FinishedWorking
    }
    if (result != 0 || !m_runToCompletion || m_state == FinishedWorking) break;
  }
  // Cancelling counts as a failure here: its result of 1 posts the message too.
  if (result != 0 && m_failureMsg != kNoCollabMsg) CoPostMessage(m_failureMsg, m_imageId);
  return result;
}

void Tsequencer::abort(short reason) {
  if (m_state == Initialized || m_state == DoingWork || m_state == Abort) term(reason);
}

int Tsequencer::percentComplete() { return 0; }

bool Tsequencer::isJustLikeMe(Tsequencer*) { return false; }

void Tsequencer::EnterIdle() { m_idle = true; }

bool Tsequencer::IsBusy() { return m_idle; }

void Tsequencer::ExitIdle() { m_idle = false; }
