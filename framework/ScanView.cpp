/*
 * Turns the engine's callbacks into images for the image-object model and notifications for the
 * host. Init creates the facade and connects this object as its event sink; pictures then arrive
 * through ImageCallback, progress through ThermometerUpdate, and messages and errors through their
 * own handlers. Bitmap headers are checked before any line is copied. A preview grows band by band
 * in one image held here, while other pictures are handed to the model. The preview flag ties the
 * handlers together: a begin sets it, and an end or a cancel clears it, after which further bands
 * are ignored.
 */
#include "framework/ScanView.h"

#include <syslog.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "VarnixExpress/engine/EngineProperties.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "framework/ScanNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

namespace {

// Header fields read from the packed bitmap information block, at their
// standard offsets, in host byte order.
constexpr LONG kInfoBytesNeeded = 24;
// The engine hands over every image and preview band top row first (the
// rows of its chains in the order they are pulled). The framework's own
// views keep that order; a consumer that takes the images in the bitmap
// convention (used with ICA) gets them bottom row first, so their lines are
// laid in from the end. Thumbnails keep the order of arrival either way.
char flipFor(std::int32_t usedWithICA) { return usedWithICA ? 1 : 0; }
// How long one SystemProcessing pass serves the host.
constexpr double kSystemProcessingSeconds = 0.05;
// Preview lines that may wait before the host is told of them.
constexpr LONG kPreviewPendingLimit = 11;

struct InfoHeader {
  LONG width = 0;
  LONG height = 0;
  std::uint32_t bitCount = 0;
  std::uint32_t imageSize = 0;
};

template <typename T>
T field(const unsigned char* p, int offset) {
  // Copied bytewise rather than read through a cast pointer, because a field may lie at an address
  // not aligned for T.
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

// Reads the four fields the sink uses; false when the block is too short to
// hold them.
bool readInfo(LONG infoLength, const unsigned char* info, InfoHeader& out) {
  // The last field starts at byte 20 and takes 4, hence the 24 bytes required; the length is
  // tested before anything is read.
  if (!info || infoLength < kInfoBytesNeeded) return false;
  out.width = field<LONG>(info, 4);
  out.height = field<LONG>(info, 8);
  out.bitCount = field<WORD>(info, 14);
  out.imageSize = field<DWORD>(info, 20);
  return true;
}

// Whether the header describes an image whose lines can be copied: a bit
// count the image classes draw, whole lines of size / height bytes that hold
// a row of the width, and no more than a 4-byte aligned row. A height of 0 is
// accepted only where the caller allows it (the image then takes no lines).
const char* checkInfo(const InfoHeader& h, bool allowNoLines) {
  // The result is null for a usable header, otherwise the reason to log.
  if (h.width <= 0) return "width not positive";
  if (h.height < 0 || (h.height == 0 && !allowNoLines)) return "height not positive";
  switch (h.bitCount) {
    case 1: case 2: case 4: case 8: case 24: break;
    default: return "unsupported bit count";
  }
  if (h.imageSize > static_cast<std::uint32_t>(INT32_MAX)) return "image size too large";
  // Without rows there is nothing to divide by, so the line checks below are skipped.
  if (h.height == 0) return nullptr;
  const std::uint32_t rows = static_cast<std::uint32_t>(h.height);
  if (h.imageSize % rows != 0) return "image size not a whole number of lines";
  const std::uint64_t line = h.imageSize / rows;
  // Computed in 64 bits because width times bit count can exceed 32. A width of 10 at 24 bits
  // gives 240 bits, so a line must hold at least 30 bytes and at most 32, the row rounded up to a
  // multiple of 4.
  const std::uint64_t bits = static_cast<std::uint64_t>(h.width) * h.bitCount;
  if (line < (bits + 7) / 8) return "lines shorter than the width";
  if (line > (bits + 31) / 32 * 4) return "lines longer than a bitmap row";
  return nullptr;
}

void logRefused(LONG use, LONG imageId, const char* why) {
  WriteLogFmt("Interface", 0, "ImageCallback  Use %d  ID %d  refused: %s", static_cast<int>(use),
              static_cast<int>(imageId), why);
}

void post(const char* name, std::any object = {}, std::optional<vxplat::PlistValue> userInfo = std::nullopt) {
  vxplat::NotificationCenter::defaultCenter().Post(name, std::move(object), std::move(userInfo));
}

// Returns a reference to the one shared logger, so that SetSystemLog can replace it in place; it
// writes to syslog until then.
ScanView::SystemLog& systemLog() {
  static ScanView::SystemLog log = [](const std::string& line) { syslog(LOG_ERR, "%s", line.c_str()); };
  return log;
}

// The engine's answers through the facade.
class FacadeLink final : public ScanEngineLink {
 public:
  // The facade is borrowed: ScanView deletes it and must drop this link first.
  explicit FacadeLink(CIVarnixExpress* facade) : m_facade(facade) {}
  LONG GetCurrentImageID() override { return m_facade->GetCurrentImageID(); }
  LONG NumberOfImages() override { return m_facade->NumberOfImages(); }
  CVNXError LastError() override { return m_facade->LastError(); }

 private:
  CIVarnixExpress* m_facade;
};

}  // namespace

// An empty function brings back the syslog default, so the logger can be called without a test.
void ScanView::SetSystemLog(SystemLog log) {
  systemLog() = log ? std::move(log) : [](const std::string& line) { syslog(LOG_ERR, "%s", line.c_str()); };
}

ScanView::ScanView() : m_pModel(&ImageObjectModel::instance()) {}

ScanView::~ScanView() {
  // The process-wide model outlives this sink: it forgets the owner with it.
  if (m_pModel && m_pOwner && m_pModel->scanControl() == m_pOwner) m_pModel->setScanControl(nullptr);
  // Events are disconnected before the engine shuts down. A CVNEException from either call is
  // logged rather than let out of the destructor, and the facade is deleted all the same.
  if (m_pFacade) {
    try {
      m_pFacade->DisconnectEvents(m_nSinkCookie);
      m_pFacade->Shutdown();
    } catch (const CVNEException& e) {
      WriteLogFmt("Interface", 0, "ScanView shutdown failed: %d", static_cast<int>(e.Code()));
    }
    m_pFacadeLink.reset();
    delete m_pFacade;
    m_pFacade = nullptr;
  }
  m_pPreviewImage.reset();
}

// A link set in m_pEngineLink takes precedence over the facade; otherwise a wrapper around the
// facade is made at first use and kept. Null when there is neither, which callers must test for.
ScanEngineLink* ScanView::engine() {
  if (m_pEngineLink) return m_pEngineLink;
  if (!m_pFacade) return nullptr;
  if (!m_pFacadeLink) m_pFacadeLink = std::make_unique<FacadeLink>(m_pFacade);
  return m_pFacadeLink.get();
}

// Returns the facade, which this object keeps and deletes, or null on failure. When the engine
// throws, its error code is posted as a notification before Init returns; when memory runs out,
// nothing is posted.
CIVarnixExpress* ScanView::Init(ScanControlLink* owner, bool usedWithICA, const wchar_t* deviceName) {
  m_pOwner = owner;
  m_bUsedWithICA = usedWithICA ? 1 : 0;
  try {
    m_pFacade = new CIVarnixExpress();
  } catch (const std::bad_alloc&) {
    m_pFacade = nullptr;
    return nullptr;
  }
  // A null device name is passed on as an empty string.
  std::wstring name = deviceName ? deviceName : L"";
  try {
    m_pFacade->PutPropStr(tDeviceName, name.data());
    // The sink is connected before Startup, so it is already in place for events raised while the
    // engine starts.
    m_pFacade->ConnectEvents(this, &m_nSinkCookie);
    m_pFacade->Startup();
  } catch (const CVNEException& e) {
    m_pFacade->DisconnectEvents(m_nSinkCookie);
    m_pFacade->Shutdown();
    // The link holds the bare facade pointer, so it goes before the facade does.
    m_pFacadeLink.reset();
    delete m_pFacade;
    m_pFacade = nullptr;
    m_nErrorCode = static_cast<LONG>(e.Code());
    SendError();
  }
  m_bInitialised = 1;
  m_pModel->setScanControl(owner);
  return m_pFacade;
}

// Posts whatever m_nErrorCode holds, so callers store the code first.
void ScanView::SendError() { post(kErrorMessageNotification, std::int64_t{m_nErrorCode}); }

void ScanView::Reset() { m_pModel->reset(); }

const char* ScanView::TagDescr(LONG tag) {
  static const char* const kLabels[] = {
      "All Tags", "ImgType ", "ScBed_ID", "HighLite", "Shadow  ", "MidGama ", "Gamma   ", "WhiteLvl", "BlackLvl",
      "Britenes", "Contrast", "Saturatn", "HueX    ", "HueY    ", "HistData", "HistDtBW", "ImgRect ", "RefRect ",
      "Scale   ", "Mirror  ", "Orient  ", "OrntDelt", "SmalAngl", "SmAngDlt", nullptr,    "FinalRes", "AutoExps",
      "Retinex ", "ShdwClip", "HlitClip", "AutColor", "EnhColor", "FadColor", "AutTresh", "BlkIsZer", "B&WTresh",
      "BWScnChn", "InvColor", "SparpLvl", "NoiseRed", "Dust&Scr", "Kodchrom", nullptr,    "Demoire ", "DeepPixl",
      "HWD&S   ", "S3L     ", "CaptRes ", "CptRsMod", "RndrRect", "ThmbRect", nullptr,    "RndrMode", "AFGroup ",
      "AFAlgrth", "AutoType", nullptr,    "AutoStrt", "PiplnMod", "UI      ", nullptr,    nullptr,    nullptr,
      nullptr,    nullptr,    nullptr,    "FinlDest", "FinlType", "FileName", "Finl DC ", nullptr,    nullptr,
      nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,    nullptr,
      nullptr,    "ScnSrc ",  nullptr,    nullptr,    nullptr,    nullptr,    "NetwMode", "FinalSiz",
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == 89);
  if (tag >= 0 && tag <= 88 && kLabels[tag]) return kLabels[tag];
  // One static buffer serves all unlabelled tags: tag 24 has a null label and gives "Undefined
  // 24", and the next such call overwrites that text. Use or copy the result before calling again.
  static char undefined[32];
  std::snprintf(undefined, sizeof undefined, "Undefined %d", static_cast<int>(tag));
  return undefined;
}

void ScanView::PropertyChanged(LONG tag) {
  ScanEngineLink* e = engine();
  if (!e) return;
  // Changes made while the scan bed is the current image are not passed to the host.
  if (e->GetCurrentImageID() != m_pModel->scanbedID()) post(kPropertyChangedNotification, std::int64_t{tag});
}

void ScanView::ImageCallback(LONG use, LONG imageId, LONG infoLength, unsigned char* info, LONG dataLength,
                             unsigned char* data) {
  const bool hasInfo = infoLength >= 1 || info != nullptr;
  switch (use) {
    case kImageUsePreviewBegin: {
      if (hasInfo) {
        // The old preview is dropped before the new header is checked, so a refused header leaves
        // no image for bands to be written into.
        m_pPreviewImage.reset();
        m_nPreviewBytesPerLine = 0;
        InfoHeader h;
        const char* why = readInfo(infoLength, info, h) ? checkInfo(h, true) : "info block truncated";
        if (why) {
          logRefused(use, imageId, why);
        } else {
          auto image = std::make_unique<ScanCGImage>();
          image->setProcess(reinterpret_cast<std::intptr_t>(m_pOwner));
          if (!image->createImageFromWidth(static_cast<std::uint32_t>(h.width), static_cast<std::uint32_t>(h.height),
                                           h.bitCount, h.imageSize) &&
              !image->bufferPtr()) {
            logRefused(use, imageId, "no memory for the preview");
          } else {
            m_pPreviewImage = std::move(image);
            m_pModel->setScanbedID(imageId);
            // A height of 0 yields 0 bytes per line, on which the band case drops its data instead
            // of dividing by it.
            m_nPreviewBytesPerLine = h.height == 0 ? 0 : h.imageSize / static_cast<std::uint32_t>(h.height);
            post(kImagePreviewInitNotification, m_pPreviewImage.get());
          }
        }
      }
      // Reached even when the header was refused: the step counts as begun, its bands are skipped
      // for want of an image, and its end is still announced.
      if (m_pOwner) m_pOwner->setScanning(true);
      m_nPreviewLinesShown = 0;
      m_nPreviewLinesPending = 0;
      m_nLastProgress = -1;
      m_nLastProgressMode = -1;
      m_bPreviewActive = 1;
      break;
    }
    case kImageUseBand: {
      if (!m_bPreviewActive) break;
      // A band without data marks the end of the preview.
      if (dataLength <= 0) {
        m_bPreviewActive = 0;
        post(kImagePreviewEndNotification);
        break;
      }
      if (m_nPreviewBytesPerLine == 0 || !m_pPreviewImage) break;
      if (!data) {
        logRefused(use, imageId, "band without data");
        break;
      }
      // Only whole lines count: 1000 bytes at 300 per line give 3 lines, and the remaining 100
      // bytes are left out.
      const LONG lines = static_cast<LONG>(static_cast<std::uint32_t>(dataLength) / m_nPreviewBytesPerLine);
      m_pPreviewImage->appendLines(lines, data, 1, flipFor(m_bUsedWithICA));
      m_nPreviewLinesPending += lines;
      // Small bands are gathered before the host is told. With 5-line bands and a height of 100, 5
      // and then 10 lines wait, and the third band makes 15, which is over 11 and posts. Once
      // shown and pending lines reach the height, the update goes out however few are waiting, so
      // the last lines are not held back.
      if (m_nPreviewLinesPending <= kPreviewPendingLimit &&
          static_cast<std::int64_t>(m_nPreviewLinesShown) + m_nPreviewLinesPending <
              static_cast<std::int64_t>(m_pPreviewImage->height()))
        break;
      m_nPreviewLinesShown += m_nPreviewLinesPending;
      m_nPreviewLinesPending = 0;
      post(kImagePreviewUpdateNotification, m_pPreviewImage.get());
      break;
    }
    case kImageUseEnd:
      m_bPreviewActive = 0;
      post(kImagePreviewEndNotification);
      break;
    case kImageUseWhole:
    case kImageUseCropView:
    case kImageUseThumbnail:
      if (hasInfo) newImageFromHeader(use, imageId, infoLength, info, dataLength, data);
      break;
    default: break;
  }
}

void ScanView::newImageFromHeader(LONG use, LONG imageId, LONG infoLength, unsigned char* info, LONG dataLength,
                                  unsigned char* data) {
  // Checks the header, limits the lines to the data present, then builds the image and passes it
  // to the model according to its use. A refusal at any check leaves the model unchanged.
  InfoHeader h;
  if (!readInfo(infoLength, info, h)) {
    logRefused(use, imageId, "info block truncated");
    return;
  }
  // A whole image of another height is no image.
  if (use == kImageUseWhole && h.height <= 0) return;
  if (const char* why = checkInfo(h, false)) {
    logRefused(use, imageId, why);
    return;
  }
  const std::uint32_t w = static_cast<std::uint32_t>(h.width);
  const std::uint32_t rows = static_cast<std::uint32_t>(h.height);
  // Not 0 here: checkInfo has made sure that a line holds at least the bits of a positive width,
  // so the division by it below is sound.
  const std::uint32_t line = h.imageSize / rows;
  // All lines are as many as the header's height, but never more than the
  // data hold.
  int lines = static_cast<int>(rows);
  // With 100 rows of 32 bytes and 1600 bytes of data, 50 lines are held and copied, though the
  // image is still created with 100 rows. Missing data count as 0 lines.
  const std::uint32_t held = data && dataLength > 0 ? static_cast<std::uint32_t>(dataLength) / line : 0;
  if (held < rows) {
    WriteLogFmt("Interface", 0, "ImageCallback  Use %d  ID %d  holds %u of %u lines", static_cast<int>(use),
                static_cast<int>(imageId), held, rows);
    lines = static_cast<int>(held);
  }
  // Builds an image of the full header size and fills in the available lines. The buffer decides
  // success; null means the refusal is already logged and the caller must skip the update.
  auto make = [&](char bgr, char flip) -> std::unique_ptr<ScanCGImage> {
    auto image = std::make_unique<ScanCGImage>();
    image->createImageFromWidth(w, rows, h.bitCount, h.imageSize);
    if (!image->bufferPtr()) {
      logRefused(use, imageId, "no memory for the image");
      return nullptr;
    }
    image->appendLines(lines, data, bgr, flip);
    return image;
  };

  switch (use) {
    case kImageUseWhole: {
      // Tested before the bed's id, so a whole image with a side of exactly 100, say 100 by 140,
      // is stored as a thumbnail even for the bed, and no view update is posted from here.
      if (h.width == 100 || h.height == 100) {
        if (auto image = make(1, 0)) m_pModel->updateImageType(kImageKindThumbnail, std::move(image), imageId);
      } else if (imageId != m_pModel->scanbedID()) {
        auto image = make(1, flipFor(m_bUsedWithICA));
        if (!image) return;
        // Taken before ownership passes to the model, since after the move `image` can no longer
        // supply the pointer for the notification.
        ScanCGImage* shown = image.get();
        m_pModel->updateImageType(kImageKindImage, std::move(image), imageId);
        post(kOutputViewUpdateNotification, shown, vxplat::PlistValue::Integer(imageId));
      } else {
        // For the framework's own views the bed's whole image replaces the preview's contents: the
        // image is sized anew from this header and filled from the first line. With ICA the
        // preview is left as it is, and only the thumbnail below is made.
        if (!m_bUsedWithICA) {
          if (m_pPreviewImage) {
            m_pPreviewImage->createImageFromWidth(w, rows, h.bitCount, h.imageSize);
            m_pPreviewImage->appendLines(lines, data, 1, 0);
          }
          post(kImagePreviewUpdateNotification, m_pPreviewImage.get());
        }
        // The data are now in red-green-blue order (unless the preview was
        // left alone), hence no swap here.
        if (auto image = make(0, flipFor(m_bUsedWithICA)))
          m_pModel->updateImageType(kImageKindThumbnail, std::move(image), imageId);
      }
      break;
    }
    case kImageUseCropView: {
      auto image = make(1, flipFor(m_bUsedWithICA));
      if (!image) return;
      ScanCGImage* shown = image.get();
      m_pModel->updateImageType(kImageKindExtended, std::move(image), imageId);
      post(kCropViewUpdateNotification, shown);
      break;
    }
    case kImageUseThumbnail: {
      if (auto image = make(1, 0)) m_pModel->updateImageType(kImageKindThumbnail, std::move(image), imageId);
      ScanEngineLink* e = engine();
      // Compared after the model has been given this thumbnail. The scan is complete when the
      // engine's image count equals the model's output count, and this is looked at only while a
      // scan is under way.
      if (m_pOwner && m_pOwner->scanning() && e && e->NumberOfImages() == m_pModel->outputCount()) {
        m_pOwner->setScanComplete(true);
        post(kScanCompleteNotification);
      }
      break;
    }
    default: break;
  }
}

void ScanView::MessageCallback(LONG message, LONG* /*data*/) {
  switch (message) {
    case kMessageLampWarmup: post(kModeThermometerNotification, std::int64_t{5}); break;
    case kMessageCancel:
      if (m_pOwner) m_pOwner->setScanning(false);
      // Later bands are now ignored, and a progress call that finds the scan cancelled will not
      // post a preview cancel as well.
      m_bPreviewActive = 0;
      post(kHardwareCancelNotification);
      break;
    default: break;  // the answer word stays as the engine set it
  }
}

void ScanView::ThermometerUpdate(LONG kind, LONG value, signed char* cancel) {
  switch (kind) {
    case kThermometerBegin:
      m_nLastProgress = -1;
      m_nLastProgressMode = -1;
      post(kCreateThermometerNotification);
      break;
    case kThermometerEnd: post(kDisposeThermometerNotification); break;
    case kThermometerPercent:
      // Progress only moves forward within a step: after 40, a 35 or another 40 is dropped. The
      // start value of -1 lets 0 through.
      if (value > m_nLastProgress) {
        m_nLastProgress = value;
        // For 50 percent this is 3276803, and shifting right by 16 gives 50 again.
        post(kUpdateThermometerNotification, static_cast<std::int64_t>(value) * 65536 + 3);
      }
      break;
    case kThermometerMode:
      if (value != m_nLastProgressMode) {
        m_nLastProgressMode = value;
        post(kModeThermometerNotification, std::int64_t{value});
      }
      break;
    default: break;
  }
  // Asked on every call, whatever its kind, so progress calls are where a host's cancel reaches
  // the engine. The answer is only ever set to 1 here, never cleared.
  if (m_pOwner && m_pOwner->isScanCancelled()) {
    if (cancel) *cancel = 1;
    // Clearing the flag right after keeps further progress calls from announcing the same cancel
    // again.
    if (m_bPreviewActive) post(kImagePreviewCanceledNotification);
    m_bPreviewActive = 0;
  }
}

void ScanView::ErrorHandler() {
  ScanEngineLink* e = engine();
  if (!e) return;
  const CVNXError error = e->LastError();
  m_nErrorCode = error.code;
  // Only the first triplet goes to the system log; the notification is sent even when there is
  // none.
  if (!error.triplets.empty()) {
    const CErrorTriplet& t = error.triplets.front();
    systemLog()("Error.ID = " + std::to_string(t.ID));
    systemLog()("Error.Error = " + std::to_string(t.Error));
    systemLog()("Error.HResult = " + std::to_string(static_cast<std::int32_t>(t.HResult)));
  }
  SendError();
}

// Gives the host about 0.05 seconds and returns true on every path. During a scan the host's own
// event handler is tried first, and if it returns true the pass is over.
bool ScanView::SystemProcessing() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSystemProcessingSeconds);
  if (m_pOwner && m_pOwner->scanning() && m_hostEvents && m_hostEvents(kSystemProcessingSeconds)) return true;
  // If the handler returned false after 0.02 seconds, the run loop gets the remaining 0.03; once
  // the time is used up it is not run at all.
  const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
  if (left > 0) vxplat::CFRunLoopRunInMode(vxplat::kCFRunLoopDefaultMode, left, false);
  return true;
}
