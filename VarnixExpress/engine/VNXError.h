// Engine errors: the error record the host reads after an error event, the
// exception raised at once when the host misuses the engine interface, and
// the engine's error codes (the host receives only the numbers).
#pragma once

#include <cstdint>
#include <vector>

#include "VarnixExpress/foundation/ErrorTriplet.h"

// Error codes of the engine and its components.
enum VNX_ERROR_CODE : std::int32_t {
  kVnxErrNone = 0,
  kVnxErrCancelled = 1,          // load-paper answer 4
  kVnxErrNoMemory = 2,           // allocation in transforms, buffers, the device layer
  kVnxErrScannerOpen = 3,        // the scanner source cannot be created
  kVnxErrLoadPaper = 7,          // load-paper answer 5
  kVnxErrCacheWrite = 11,        // image cache file cannot be created, written or flushed
  kVnxErrCacheIO = 14,           // line buffer file cannot be written (or read)
  kVnxErrCacheSeek = 16,         // line buffer file cannot be read or positioned
  kVnxErrSpool = 18,             // the image spool failed
  kVnxErrConversion = 21,        // a conversion stage failed
  kVnxErrInvalidArgument = 22,   // bad image id, buffer, size or state
  kVnxErrImageType = 23,         // unsupported image type
  kVnxErrDevice = 27,            // device error during a capture
  kVnxErrImageTooLarge = 31,     // image exceeds 2147483646 bytes
  kVnxErrNetworkInUse = 33,      // the network scanner is in use
  kVnxErrScaleCrop = 42,         // scale or crop cannot be set up
  kVnxErrPipeBuild = 46,         // the pipe cannot be built or the job scheduled
  kVnxErrNoSuchProperty = 49,    // tag not valid
  kVnxErrAccessDenied = 50,      // access not allowed for this property
  kVnxErrInvalidState = 52,      // operation not allowed in the engine's state
  kVnxErrNetwork = 63,           // network scan refused or failed
};

// Values of CErrorTriplet::ID.
enum : std::int32_t {
  kTripletDevice = 0,     // a report taken from the device
  kTripletComponent = 2,  // a component error whose code becomes the last code
  kTripletEngine = 3,     // an engine error code
};

// The error record: the last code and every error recorded since the last
// clear, oldest first.
struct CVNXError {
  std::int32_t code = 0;
  std::vector<CErrorTriplet> triplets;
};

// The engine exception: thrown when the host asks for something the engine
// cannot do in its present state or for a property it does not serve. The
// engine is left unchanged.
class CVNEException {
 public:
  explicit CVNEException(double code) : m_code(code) {}
  double Code() const { return m_code; }

 private:
  double m_code;
};
