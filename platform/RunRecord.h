// Who made a folder of leftovers, and whether that run has ended.
//
// A folder a run makes for its own files (a spool, an image staged for
// standard output, the files staged beside an output) holds a record
// ".owner": the boot of the kernel it ran under (its boot id), its pid
// namespace, its process id and that process's start time. A later run
// removes such a folder only when the record proves its run is over: the
// same boot and the same pid namespace as its own (so the process id means
// the same process), and no process of that id running, or one started at
// another time. A folder without such a record, or with one made on another
// host, boot or pid namespace, is never removed.
#pragma once

#include <string>

namespace vxplat {

// The name of the record inside a folder.
inline constexpr char kRunRecordName[] = ".owner";

// This process as a record names it. `boot` is empty when it cannot be
// told (no /proc): such a process proves no run over, and sweeps nothing.
struct RunIdentity {
  std::string boot;          // /proc/sys/kernel/random/boot_id
  std::string pidNamespace;  // the link /proc/self/ns/pid, e.g. "pid:[4026531836]"
  long pid = 0;
  unsigned long long start = 0;  // clock ticks since boot (ProcessStartTime)
};
const RunIdentity& ThisRun();

// The record's text for `run`, and its reading; false for any other text
// (a record of an older form among them).
std::string RunRecordText(const RunIdentity& run);
bool ParseRunRecord(const std::string& text, RunIdentity* run);

// Writes this process's record into the folder open at `dirfd`, created
// exclusively (never through a link). False when it cannot.
bool WriteRunRecord(int dirfd);

// Whether the folder open at `dirfd` is this user's and holds a record,
// itself a regular file of this user, of a run of process `pid` on this
// boot and in this pid namespace that has ended.
bool RecordedRunEnded(int dirfd, long pid);

// Makes the folder `base`/`prefix`<pid>-XXXXXX (six letters or digits, the
// folder made exclusively, mode 0700) with this process's record in it.
// Returns its path (no trailing '/'), or empty with `error` (may be null).
std::string MakeRunFolder(const std::string& base, const std::string& prefix, std::string* error);

// Whether `name` has exactly the shape MakeRunFolder gives with `prefix`;
// the process id it names in `pid`.
bool RunFolderName(const char* name, const std::string& prefix, long* pid);

// Removes the folders in `base` of MakeRunFolder's shape with `prefix`
// whose record proves their run ended (real folders of this user, never
// links), with what they hold. Returns the number removed.
int SweepEndedRunFolders(const std::string& base, const std::string& prefix);

// Removes the spool folders "<pid>-<n>" inside `base` (a folder of this
// user) whose record proves their run ended, with what they hold. Returns
// the number removed.
int SweepDeadSpools(const std::string& base);

}  // namespace vxplat
