// The engine log: one text file per category in the private log folder
// "<temp root>VarnixExpressLog/", each category switched on by a preference
// value of its own name, plus task timers and the stage/phase profiler whose
// report goes to the "Profile" category.
//
// Every switch is read through the registry emulation (GetRegValue): a
// missing value reads 0, so without preferences nothing is written.
//
// All state is process-wide and meant for the thread that runs jobs; nothing
// here reports failure to its caller (a file that cannot be opened loses the
// line).
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/WinTypes.h"

// Bits of the "Profile" preference: which kinds of job are profiled.
enum PROFILE_TASK : std::int32_t {
  PROFILE_NONE = 0,
  PROFILE_PREVIEW = 0x1,   // preview scans
  PROFILE_SCAN = 0x2,      // final scans
  PROFILE_ANALYSIS = 0x4,  // page analysis and image finding
  PROFILE_FILE = 0x8,      // file sources and destinations (open, save)
  PROFILE_ALL = 0x7FFFFFFF,
};

// Phases of a profiled job, passed to SetProfileStage.
enum : int {
  PROFILE_STAGE_INIT = 0,
  PROFILE_STAGE_WORK = 1,
  PROFILE_STAGE_TERM = 2,
};

// ---- Log set-up and lines ----------------------------------------------

// Reads "LogEnable"; when non-zero turns logging on, makes the private log
// folder and reads "LogLevel". Called once when the engine object is made.
void WriteLogInit();

int LogEnabled();
unsigned LogLevel();

// The log folder in use, ending in '/' (empty while logging is off).
const char* LogFolder();

// Deletes every "*.txt" file in the log folder unless "LogNoClear" is set
// (only while logging is on).
void ClearAllLogs();

// Frees all task timer slots; while logging is on deletes the category's file.
void ClearLog(char const* category);

// Appends "<time stamp>   <text>\n" (or "<text>\n" without time stamp) to
// "<category>.txt" when logging is on, the category's preference is non-zero
// and `level` is at most the configured level.
void WriteLog(char const* category, unsigned level, char const* text);

// Formats into at most 1023 characters, then WriteLog.
void WriteLogFmt(char const* category, unsigned level, char const* format, ...)
    __attribute__((format(printf, 3, 4)));

// Records an engine error: "ERROR  %d  %s    %s  Line#%d" at level 0 in the
// categories "Pipelines", "Flip", "Sequence" and "Interface". `file` is the
// source module's name or path (only its last component is written).
// Returns `code` unchanged.
int LogErrorLoc(int code, char const* text, char const* file, int line);

// While set, lines are written without time stamp.
void SuspendLogDateTime(bool suspend);

// ---- Task timers ---------------------------------------------------------

// Takes the first free slot of 10..99, starts its clock, writes
// "Time --- Start" to `category` (none when the category is empty or null)
// and returns the slot; -1 when no slot is free.
int MarkBeginTask(char const* category, char const* text);

// Starts the caller-chosen slot (0..9; larger slots are ignored) and writes
// "Time --- Start  <text>" unless the category is empty.
void MarkBeginTask(int slot, char const* category, char const* text);

// When the slot is running writes "Time <text>  <seconds>"; frees the slot.
void LogEndTask(int slot, char const* category, char const* text);

// ---- Names for log lines -------------------------------------------------

// "ThmbRes", "ScrnRes", "FullRes", "HighRes", "Temp  ", "None  "; "" outside.
char const* strResLevel(int level);
// "Image  ", "IR     ", "Retinex"; "" outside.
char const* strBufferType(int type);

// ---- Preference access ---------------------------------------------------

// The 32-bit number stored under `name`; 0 when missing or not a number.
DWORD GetRegistryDWord(char const* name);
// Clears `out`, copies the preference's text (at most room - 1 characters,
// terminated) and returns the length copied; a length of 1 is returned as 0.
int GetRegistryString(char const* name, char* out, int room);
// Nothing can be written through the emulation: always 0.
int SetRegistryDWord(char const* name, DWORD value);

// ---- Profiler --------------------------------------------------------------

// Starts a profile labelled `label` when `task` shares a bit with the
// "Profile" preference (otherwise profiling stays off).
void StartProfile(PROFILE_TASK task, char const* label);
bool ProfileRunning();

// A new cookie (2..99) named `name`; 0 while profiling is off; 99 once the
// cookies are used up.
int CreateProfileCookie(char const* name);
// The cookie named `name`, or 0.
int ProfileCookieExists(char const* name);

// The phase, PROFILE_STAGE_INIT/WORK/TERM; anything else becomes INIT.
void SetProfileStage(int stage);

// Charges the time since the last change to the running segment and makes
// `cookie` the running one (the interrupted one is stacked).
void StartProfileSegment(int cookie);
// Ends the running segment `cookie` and resumes the interrupted one; a cookie
// out of sequence is logged through LogErrorLoc and stops profiling.
void EndProfileSegment(int cookie);

// Writes the profile report to "Profile" and stops profiling.
void WriteLogProfile();

// ---- Test support ----------------------------------------------------------

namespace vxlog {

// Forgets every piece of process-wide log and profiler state, so the next
// WriteLogInit reads the preferences anew.
void ResetEngineLogForTests();

}  // namespace vxlog
