/*
 * Turns engine error codes into sentences for the user, and tries out the temporary root before a
 * scan relies on it. The two jobs share no state. The table of sentences answers null for a code
 * it lacks, and its public wrapper then puts in a general phrase, with the number appended either
 * way. The folder check runs from plain queries to a real trial, stops at the first failure and
 * leaves the reason in `error`, which is untouched on success.
 */
#include "tools/scan/EngineErrors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "VarnixExpress/engine/VNXError.h"
#include "platform/RunRecord.h"
#include "platform/TempRoot.h"

namespace vxscan {

namespace {

const char* sentence(long code) {
  switch (code) {
    case kVnxErrCancelled: return "the scan was cancelled";
    case kVnxErrNoMemory: return "the engine ran out of memory";
    case kVnxErrScannerOpen: return "the scanner could not be opened";
    case 6: return "the scanner cannot scan this area at this resolution";
    // The device's "communication failed" comes as the same code as the
    // load-paper answer.
    case kVnxErrLoadPaper: return "the scanner stopped delivering the image, or no paper was loaded";
    case kVnxErrCacheWrite: return "a file could not be written (is the disk full?)";
    case kVnxErrCacheIO:
    case kVnxErrCacheSeek: return "the engine's spool in the temporary root cannot be used (full, or not writable?)";
    case kVnxErrSpool: return "the image spool failed (is the temporary root full?)";
    case kVnxErrConversion: return "a conversion stage failed";
    case kVnxErrInvalidArgument: return "the engine was given a bad image, size or state";
    case kVnxErrImageType: return "the image type is not supported";
    case kVnxErrDevice: return "the scanner reported an error during the scan";
    case kVnxErrImageTooLarge: return "the image is too large (a file holds at most 2 GB of pixels)";
    case kVnxErrNetworkInUse: return "the scanner is in use";
    case kVnxErrScaleCrop: return "the area or the resolution is too small for the scaler";
    case kVnxErrPipeBuild: return "the engine could not set up the scan";
    case kVnxErrInvalidState: return "the engine was not ready for this step";
    case kVnxErrNetwork: return "the network scanner refused the scan";
    default: return nullptr;
  }
}

}  // namespace

std::string EngineErrorText(long code) {
  // Null has to be replaced before the string is built, since std::string cannot be made from a
  // null pointer.
  const char* text = sentence(code);
  return std::string(text ? text : "the engine failed") + " (engine error " + std::to_string(code) + ")";
}

bool CheckTemporaryRoot(std::string* error) {
  const std::string root = vxplat::TempRoot();
  // A variable set to nothing counts as unset here. It only chooses the wording of the messages;
  // the folder tested is the one TempRoot gives.
  const char* set = std::getenv("VARNIX_TMPDIR");
  const std::string name = set && *set ? "VARNIX_TMPDIR " + root : "the temporary root " + root;
  struct stat st;
  // ENOTDIR means that a parent in the path is a plain file, as in /a/file/tmp.
  if (::stat(root.c_str(), &st) != 0)
    return *error = errno == ENOTDIR ? name + " is not a folder" : name + ": " + std::strerror(errno), false;
  if (!S_ISDIR(st.st_mode)) return *error = name + " is not a folder", false;
  // Making an entry in a folder takes search permission as well as write permission, so both are
  // asked for.
  if (::access(root.c_str(), W_OK | X_OK) != 0)
    return *error = name + " takes no new files (" + std::strerror(errno) + ")", false;
  // A folder that the permissions let in may still take none (/proc): one
  // folder of this run's is made there and removed again.
  std::string why;
  // The run's record file is unlinked before the folder because rmdir removes only an empty one.
  const std::string probe = vxplat::MakeRunFolder(root, "varnix-scan-", &why);
  if (probe.empty()) return *error = name + " takes no new folders (" + why + ")", false;
  ::unlink((probe + "/" + vxplat::kRunRecordName).c_str());
  ::rmdir(probe.c_str());
  return true;
}

}  // namespace vxscan
