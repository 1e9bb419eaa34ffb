// The engine's operations: work the host asks for besides properties.
// Almost every one is a message posted to the image model followed by a
// synchronise; a few reach the sinks directly. All run on the host's main
// thread.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "VarnixExpress/engine/CVarnixExpress.h"
#include "VarnixExpress/engine/EngineProperties.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/model/CImageModelBase.h"
#include "VarnixExpress/sequencer/TsaveToFileSequencer.h"
#include "VarnixExpress/store/TfileName.h"

namespace {

constexpr char kModule[] = "CVarnixExpressOperations.cpp";

// States of a network scanner (CM_NETWORK_STATE).
enum : std::int32_t {
  kNetworkScanReady = 1,
  kNetworkScanWaiting = 2,
  kNetworkCancel = 3,
  kNetworkRefused = 4,
  kNetworkInUse = 33,
};

// Answers of the sinks to the load-paper question.
enum : LONG {
  kPaperAnswerNone = 0,
  kPaperAnswerStop = 3,
  kPaperAnswerCancel = 4,
  kPaperAnswerNotLoaded = 5,
};

// The longest pause between two looks at the cancel-pending flag.
constexpr double kCancelSliceSeconds = 0.1;

std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }

}  // namespace

// ---- Helpers ---------------------------------------------------------------------

std::vector<std::int32_t> CVarnixExpress::ImageIdList() {
  // The list belongs to the image database and is rebuilt at every read:
  // copied at once.
  const auto* ids = reinterpret_cast<const std::vector<std::int32_t>*>(CoGetValue(CM_IMAGE_ID_LIST));
  return ids ? *ids : std::vector<std::int32_t>();
}

LONG CVarnixExpress::FoundValue(LONG id, COLLAB_MSG m) {
  for (std::int32_t known : ImageIdList())
    if (known == id) return IsScanBedImage(known) ? -1 : low32(CoGetValue(m, known));
  return -1;
}

LONG CVarnixExpress::FoundZoneType(LONG id) { return FoundValue(id, CM_ZONE_TYPE); }

LONG CVarnixExpress::FoundPageOrientation(LONG id) { return FoundValue(id, CM_PAGE_ORIENTATION); }

bool CVarnixExpress::IsScanBedImage(std::int32_t id) { return low32(CoGetValue(CM_IS_SCANBED_IMAGE, id)) != 0; }

// ---- Capture, final scan and save -------------------------------------------------

LONG CVarnixExpress::Capture() {
  WriteLog("Interface", 0, "Capture");
  if (!m_sourceReady) InvalidOperation(kVnxErrInvalidState);
  // The scanner could not be opened: the host hears of it once more.
  if (low32(CoGetValue(CM_ERROR_CODE)) == kVnxErrScannerOpen) {
    CoPutValue(CM_ERROR_CODE, kVnxErrScannerOpen);
    return 0;
  }
  const int task = MarkBeginTask("", "");
  FireLampWarmup();
  ClearErrorState();
  // What is still on its way to the host for the old scan-bed image is
  // dropped while the new one is made.
  SetDiscardImageEvents(true);
  CoPostMessage(CM_NEW_SCANBED_IMAGE);
  SetDiscardImageEvents(false);
  m_captured = 1;
  Synchronize();
  if (DeleteCaptureAfterError()) {
    CoPostMessage(CM_DELETE_IMAGE, low32(CoGetValue(CM_CURRENT_IMAGE_ID)));
    SetDeleteCaptureAfterError(false);
  }
  LogEndTask(task, "Pipelines", "Capture Tasks Complete");
  WriteLog("Pipelines", 1, "");
  return 0;
}

void CVarnixExpress::Final() {
  WriteLog("Interface", 0, "Final");
  if (m_finalDestination != 1) InvalidOperation(kVnxErrInvalidState);
  SaveToFile();
  Synchronize();
}

void CVarnixExpress::SaveToFile() {
  if (CoGetValue(CM_SEQUENCE_RUNNING) == 1) Synchronize();
  const auto* name = reinterpret_cast<const TfileName*>(CoGetValue(CM_SAVE_FILE_NAME));
  if (!name || name->empty()) {
    LogErrorLoc(kVnxErrInvalidState, "NoFname", kModule, __LINE__);
    throw CVNEException(static_cast<double>(kVnxErrInvalidState));
  }
  // An image larger than the file can hold is refused before it is scanned,
  // not after the whole scan has gone through the spool.
  const int id = low32(CoGetValue(CM_CURRENT_IMAGE_ID));
  if (const auto* size = reinterpret_cast<const TimRect*>(CoGetValue(CM_FINAL_SIZE_RECT, id))) {
    const CoValue type = CoGetValue(CM_IMAGE_TYPE, id);
    // Colour (types 3 and 4) is written with 24 bits a pixel; any other type
    // is counted at one bit, so that only what surely does not fit is
    // refused here (the save checks the exact size again).
    const double bitsPerPixel = type == 3 || type == 4 ? 24.0 : 1.0;
    const double rowBytes = std::floor((size->width * bitsPerPixel + 31.0) / 32.0) * 4.0;
    if (size->width > 0 && size->height > 0 && rowBytes * size->height > static_cast<double>(TsaveToFileSequencer::kMaxPixelBytes)) {
      WriteLogFmt("Interface", 0, "SaveToFile  %d x %d pixels: too large", size->width, size->height);
      LogErrorLoc(kVnxErrImageTooLarge, "Image too large for the file", kModule, __LINE__);
      throw CVNEException(static_cast<double>(kVnxErrImageTooLarge));
    }
  }
  CoPostMessage(CM_SETUP_IMAGE_SAVE);
}

// ---- Render, cancel, session ---------------------------------------------------

void CVarnixExpress::RenderImage(LONG id, LONG level, LONG width, LONG height) {
  if (CoGetValue(CM_USER_INTERFACE_ENABLE) == 0 || !m_pImageModel || !m_pImageModel->ValidImage(static_cast<int>(id))) {
    LogErrorLoc(kVnxErrInvalidState, "", kModule, __LINE__);
    return;
  }
  WriteLogFmt("Interface", 0, "RenderImage %2d    Level %d   (W)%5d   (H)%5d", static_cast<int>(id),
              static_cast<int>(level), static_cast<int>(width), static_cast<int>(height));
  m_pImageModel->RenderImage(static_cast<int>(id), level, Trect(0, 0, height, width));
  // A background render's results come later as image callbacks.
  if (level != 1) Synchronize();
}

void CVarnixExpress::Cancel() {
  WriteLog("Interface", 0, "Cancel Command");
  m_cancelState.store(kCancelEngine);
  m_cancelPending.store(1);
  CoPostMessage(CM_SYNC_REQUEST);
  // The pipe thread clears the flag when its synchronised message reaches
  // this engine, before that message is sent on to the main thread. On its
  // way there it hands this thread every message it posts (the cancel's end
  // first of all) and waits until each has been handled; so the wait serves
  // the run loop in short slices, or the pipe thread would sit out the
  // callback time-out on each of them before it could answer.
  using Clock = std::chrono::steady_clock;
  const bool limited = m_synchronizeLimit > 0.0;
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(limited ? m_synchronizeLimit : 0.0));
  while (m_cancelPending.load() != 0) {
    if (limited && Clock::now() >= until) {
      WriteLog("Interface", 0, "Cancel  not answered");
      return;
    }
    vxplat::CFRunLoopRunInMode(vxplat::kCFRunLoopDefaultMode, kCancelSliceSeconds, true);
  }
  m_cancelState.store(kCancelNone);
  WriteLog("Interface", 0, "** Cancel Complete **");
}

void CVarnixExpress::EndSession() {
  WriteLog("Interface", 0, "EndSession");
  CoPostMessage(CM_END_SESSION);
}

// ---- The image list ------------------------------------------------------------

LONG CVarnixExpress::AddImage(sRect r) {
  WriteLogFmt("Interface", 0, "AddImage       (x)%7.2f  (y)%7.2f  (w)%7.2f  (h)%7.2f    (res)%7.2f", r.cx, r.cy,
              r.width, r.height, r.resolution);
  // A rectangle without a usable resolution has no pixel form.
  if (!std::isfinite(r.cx) || !std::isfinite(r.cy) || !std::isfinite(r.width) || !std::isfinite(r.height) ||
      !std::isfinite(r.resolution) || r.resolution <= 0.0)
    InvalidOperation(kVnxErrInvalidArgument);
  if (!m_pImageModel) InvalidOperation(kVnxErrInvalidState);
  TimRect rect(r);
  const int id = m_pImageModel->AddImage(&rect, 0);
  FirePropertyChanged(0);
  return id;
}

void CVarnixExpress::DeleteImage(LONG id) {
  WriteLogFmt("Interface", 0, "DeleteImage  %2d", static_cast<int>(id));
  if (low32(CoGetValue(CM_IMAGE_COUNT)) == 2) return;
  const std::int32_t current = low32(CoGetValue(CM_CURRENT_IMAGE_ID));
  CoPostMessage(CM_DELETE_IMAGE, static_cast<int>(id));
  if (id != current) return;
  // The second id of the list left after the deletion; none when fewer
  // than two images remain.
  const std::vector<std::int32_t> ids = ImageIdList();
  CoPutValue(CM_CURRENT_IMAGE_ID, ids.size() >= 2 ? ids[1] : 0);
}

void CVarnixExpress::DeleteAllImages() {
  WriteLog("Interface", 0, "DeleteAllImages");
  CoPostMessage(CM_CLEAR_IMAGE_BASE);
}

void CVarnixExpress::ResetImage(LONG id) {
  WriteLogFmt("Interface", 0, "ResetImage  %2d   ----  Not Implemented", static_cast<int>(id));
}

LONG CVarnixExpress::NumberOfImages() {
  LONG count = 0;
  for (std::int32_t id : ImageIdList())
    if (!IsScanBedImage(id)) ++count;
  WriteLogFmt("Interface", 0, "NumberOfImages  (return)%2d", static_cast<int>(count));
  return count;
}

LONG CVarnixExpress::GetImageID(LONG index) {
  if (index >= 0) {
    LONG n = 0;
    for (std::int32_t id : ImageIdList()) {
      if (IsScanBedImage(id)) continue;
      if (n++ == index) {
        WriteLogFmt("Interface", 0, "GetImageID      (return)%2d", static_cast<int>(id));
        return id;
      }
    }
  }
  WriteLog("Interface", 0, "GetImageID      (return) 0 ERROR");
  return 0;
}

LONG CVarnixExpress::GetCurrentImageID() { return low32(CoGetValue(CM_CURRENT_IMAGE_ID)); }

void CVarnixExpress::PutCurrentImageID(LONG id) {
  WriteLogFmt("Interface", 0, "PutCurrentImageID   %2d", static_cast<int>(id));
  CoPutValue(CM_CURRENT_IMAGE_ID, id);
  FirePropertyChanged(0);
}

// ---- One-shot operations --------------------------------------------------------

void CVarnixExpress::DoOperation(LONG tag) {
  const int id = low32(CoGetValue(CM_CURRENT_IMAGE_ID));
  WriteLogFmt("Interface", 0, "Do Operation     %2d %8s", static_cast<int>(tag), TagDescr(tag));
  switch (tag) {
    // The pipe that sets up the image's next analysis reads the flag and
    // puts it back to 0.
    case tAutoExpose: CoPutValue(CM_DO_AUTO_EXPOSE, 1, id); break;
    case tAutoColor: CoPutValue(CM_DO_AUTO_COLOR, 1, id); break;
    case tAutoThreshold: CoPutValue(CM_DO_AUTO_THRESHOLD, 1, id); break;
    case tEnhancedColor: break;
    case tNetworkMode: SetupNetworkConnection(); break;
    default: TagUsageCheck(tag);
  }
}

void CVarnixExpress::SetupNetworkConnection() {
  if (!OnNetworkConnection()) return;
  switch (low32(CoGetValue(CM_NETWORK_STATE))) {
    case kNetworkScanReady: ATLTRACE("Starting NETWORK_SCAN_READY\n"); break;
    case kNetworkScanWaiting: {
      ATLTRACE("Starting NETWORK_SCAN_WAITING\n");
      const LONG answer = FireLoadPaperDialog();
      if (answer == kPaperAnswerCancel) {
        CoPutValue(CM_NETWORK_STATE, kNetworkCancel);
      } else if (answer == kPaperAnswerNotLoaded) {
        LogErrorLoc(kVnxErrNetwork, "", kModule, __LINE__);
        CoPutValue(CM_ERROR_CODE, kVnxErrNetwork);
      }
      break;
    }
    case kNetworkCancel: ATLTRACE("Starting NETWORK_CANCEL\n"); break;
    case kNetworkRefused:
      LogErrorLoc(kVnxErrNetwork, "", kModule, __LINE__);
      CoPutValue(CM_ERROR_CODE, kVnxErrNetwork);
      break;
    case kNetworkInUse:
      ATLTRACE("Starting Network Scanner In Use\n");
      LogErrorLoc(kVnxErrNetworkInUse, "", kModule, __LINE__);
      CoPutValue(CM_ERROR_CODE, kVnxErrNetworkInUse);
      break;
    default: break;
  }
}

LONG CVarnixExpress::FireLoadPaperDialog() {
  // A sink may connect or disconnect sinks from inside its call: walk a copy
  // and skip the ones gone meanwhile.
  const std::map<LONG, CVarnixExpressEvents*> sinks = m_sinks;
  for (const auto& [cookie, sink] : sinks) {
    auto it = m_sinks.find(cookie);
    if (it == m_sinks.end() || it->second != sink || !sink) continue;
    LONG answer = kPaperAnswerNone;
    sink->MessageCallback(kMessageLoadPaper, &answer);
    switch (answer) {
      case kPaperAnswerCancel: CoPutValue(CM_ERROR_CODE, kVnxErrCancelled); return answer;
      case kPaperAnswerNotLoaded: CoPutValue(CM_ERROR_CODE, kVnxErrLoadPaper); return answer;
      case kPaperAnswerStop: return answer;
      default: break;
    }
  }
  return kPaperAnswerNone;
}

void CVarnixExpress::SetupDeepPixel(int on) {
  // The flag is the current image's, as tag 44 serves it.
  const int id = low32(CoGetValue(CM_CURRENT_IMAGE_ID));
  const auto old = static_cast<signed char>(CoGetValue(CM_DEEP_PIXEL_ENABLE, id) & 0xFF);
  CoPutValue(CM_DEEP_PIXEL_ENABLE, on, id);
  if (on == old) return;
  // The device has no separate deep-pixel coefficients: the preview stays.
  if (CoGetValue(CM_DEEP_PIXEL_COEFFS) == 0) return;
  if (on != 0) CoPutValue(CM_DO_AUTO_EXPOSE, 1, id);
  if (m_captured) Capture();
}

void CVarnixExpress::RunEasterEgg(LONG code, LONG /*value*/) {
  switch (code) {
    case 0: WriteLogInit(); break;
    case 1: {
      const int id = low32(CoGetValue(CM_CURRENT_IMAGE_ID));
      CoPostMessage(CM_IMAGE_DESELECTED, id);
      CoPostMessage(CM_LOG_IMAGE_ATTRIBUTES, id);
      break;
    }
    case 2: CoPostMessage(CM_LOG_COMMON_ATTRIBUTES); break;
    case 3: CoPostMessage(CM_LOG_CAPTURE_ATTRIBUTES); break;
    case 4:
      for (std::int32_t id : ImageIdList()) {
        if (!IsScanBedImage(id)) continue;
        CoPostMessage(CM_IMAGE_DESELECTED, id);
        CoPostMessage(CM_LOG_IMAGE_ATTRIBUTES, id);
      }
      break;
    case 5: GetPropRect(tFinalSize); break;  // logged by the read
    case 8: {
      const auto simulated = static_cast<std::int32_t>(GetRegistryDWord("ErrorSim"));
      if (simulated == 0) break;
      EnterCriticalSection(&m_lock);
      m_error.code = simulated;
      m_error.triplets.push_back(CErrorTriplet{kTripletEngine, simulated, 0});
      LeaveCriticalSection(&m_lock);
      FireErrorEvents();
      break;
    }
    default: break;
  }
}

// Kept for the host's sake: no component serves the automatic settings
// these once switched off, nor a separate adapter enable.
void CVarnixExpress::TurnOffAutoStuff() {}

void CVarnixExpress::SetupXPAEnable(int /*on*/) {}
