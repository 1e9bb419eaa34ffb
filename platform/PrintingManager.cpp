#include "platform/PrintingManager.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vxplat {
namespace {

void Log(const std::string& line) { std::fprintf(stderr, "varnix: %s\n", line.c_str()); }

// How long a connection to the print server may take to be made.
constexpr int kConnectMilliseconds = 5000;
// More papers than any printer offers: a count above it is a damaged answer.
constexpr int kMaxPapers = 10000;

// The destination's name as the printer list shows it: "name" or
// "name/instance".
std::string DestName(const cups_dest_t& dest) {
  // A name "Office" with instance "draft" gives "Office/draft"; a null or empty instance leaves
  // "Office". paperList() matches against this same form, so both must change together.
  std::string name = dest.name ? dest.name : "";
  if (dest.instance && *dest.instance) name += "/" + std::string(dest.instance);
  return name;
}

// The mutex serialises use of the connection and the cached destinations. isOpen() needs no lock,
// because http_ is set in the constructor and not changed until the destructor.
class CupsSession : public PMSession {
 public:
  CupsSession() {
    // AF_UNSPEC allows any address family, and the 1 asks for a blocking connection. A failed
    // connect leaves http_ null, which the other methods turn into an empty optional.
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMilliseconds,
                         nullptr);
  }
  ~CupsSession() override {
    if (dests_) cupsFreeDests(numDests_, dests_);
    if (http_) httpClose(http_);
  }

  bool isOpen() const override { return http_ != nullptr; }

  std::optional<std::vector<PMPrinter>> serverPrinterList() override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<PMPrinter> printers;
    if (!readDests()) return std::nullopt;
    // Each printer gets a copied name and a share of this session, not a pointer into dests_, so
    // it stays usable after the list is dropped.
    for (int i = 0; i < numDests_; ++i) printers.emplace_back(shared_from_this(), DestName(dests_[i]));
    return printers;
  }

  std::optional<PMPrinter> defaultPrinter() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!readDests()) return std::nullopt;
    // With a null name and instance, cupsGetDest looks for the default destination. The result
    // points into dests_ and must not be freed on its own.
    const cups_dest_t* dest = cupsGetDest(nullptr, nullptr, numDests_, dests_);
    if (!dest) return std::nullopt;
    return PMPrinter(shared_from_this(), DestName(*dest));
  }

  std::optional<std::vector<PMPaper>> paperList(const std::string& printerName) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!readDests()) return std::nullopt;
    cups_dest_t* dest = nullptr;
    for (int i = 0; i < numDests_ && !dest; ++i)
      if (DestName(dests_[i]) == printerName) dest = &dests_[i];
    if (!dest) return std::nullopt;
    // From here on info must reach cupsFreeDestInfo below, so later failures reset papers and fall
    // through instead of returning.
    cups_dinfo_t* info = cupsCopyDestInfo(http_, dest);
    if (!info) {
      Log("paper list of printer " + printerName + " not read: " + cupsLastErrorString());
      return std::nullopt;
    }
    std::optional<std::vector<PMPaper>> papers(std::in_place);
    const unsigned flags = CUPS_MEDIA_FLAGS_DEFAULT;
    const int count = cupsGetDestMediaCount(http_, dest, info, flags);
    // A count of 0 passes and gives an empty list, which differs from the empty optional of a
    // failed read.
    if (count < 0 || count > kMaxPapers) {
      Log("paper list of printer " + printerName + " not read: " + std::to_string(count) + " papers");
      papers.reset();
    }
    for (int i = 0; papers && i < count; ++i) {
      PMPaper paper;
      // The index is only meaningful with the same flags that were used for the count.
      if (!cupsGetDestMediaByIndex(http_, dest, info, i, flags, &paper.size)) {
        Log("paper list of printer " + printerName + " not read: paper " + std::to_string(i) + ": " +
            cupsLastErrorString());
        // One unreadable paper discards those already gathered, so a caller does not take a
        // partial list for the full one.
        papers.reset();
        break;
      }
      paper.size.media[sizeof paper.size.media - 1] = '\0';
      if (const char* display = cupsLocalizeDestMedia(http_, dest, info, flags, &paper.size)) {
        paper.localizedName = display;
      }
      papers->push_back(std::move(paper));
    }
    cupsFreeDestInfo(info);
    return papers;
  }

 private:
  // Reads the destinations once; false when the session is not open or the
  // list cannot be read (logged once).
  bool readDests() {
    // Callers must hold mutex_. A closed session is not logged here, as reporting that is left to
    // whoever made it.
    if (!http_) return false;
    if (!destsRead_) {
      // Set before the request, so a failure is remembered too: later calls neither ask again nor
      // log again. A fresh list needs a new session.
      destsRead_ = true;
      numDests_ = cupsGetDests2(http_, &dests_);
      const ipp_status_t status = cupsLastError();
      // A server without printers answers "not found": that is an empty list.
      if (numDests_ <= 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND) {
        Log(std::string("printer list not read: ") + cupsLastErrorString());
        destsFailed_ = true;
      }
      // Keeps the loops and cupsFreeDests on a valid count after a failed request.
      if (numDests_ < 0) numDests_ = 0;
    }
    return !destsFailed_;
  }

  std::mutex mutex_;
  http_t* http_ = nullptr;
  cups_dest_t* dests_ = nullptr;
  int numDests_ = 0;
  bool destsRead_ = false;
  bool destsFailed_ = false;
};

std::mutex gBackendMutex;
std::shared_ptr<PrinterBackend>& BackendSlot() {
  static std::shared_ptr<PrinterBackend> backend;
  return backend;
}

}  // namespace

// A copy of the fake backend's state when the session was made.
class FakePMSession : public PMSession {
 public:
  // The lock is needed only while copying; the methods then read the session's own members, and
  // later changes to the backend show up only in new sessions.
  FakePMSession(const FakePrinterBackend& backend) {
    std::lock_guard<std::mutex> lock(backend.mutex_);
    open_ = !backend.sessionFails_;
    listFails_ = backend.listFails_;
    printers_ = backend.printers_;
    defaultName_ = backend.defaultName_;
  }

  bool isOpen() const override { return open_; }

  std::optional<std::vector<PMPrinter>> serverPrinterList() override {
    if (!open_) return std::nullopt;
    if (listFails_) {
      Log("printer list not read: the fake printer list fails");
      return std::nullopt;
    }
    std::vector<PMPrinter> printers;
    for (const auto& printer : printers_) printers.emplace_back(shared_from_this(), printer.name);
    return printers;
  }

  std::optional<PMPrinter> defaultPrinter() override {
    if (!open_ || listFails_ || defaultName_.empty()) return std::nullopt;
    // A default name that matches no printer added gives none.
    for (const auto& printer : printers_)
      if (printer.name == defaultName_) return PMPrinter(shared_from_this(), printer.name);
    return std::nullopt;
  }

  // With two printers of the same name, the first one added answers.
  std::optional<std::vector<PMPaper>> paperList(const std::string& printerName) override {
    if (!open_) return std::nullopt;
    for (const auto& printer : printers_) {
      if (printer.name != printerName) continue;
      if (printer.paperListFails) {
        Log("paper list of printer " + printerName + " not read: the fake paper list fails");
        return std::nullopt;
      }
      return printer.papers;
    }
    return std::nullopt;
  }

 private:
  bool open_ = false;
  bool listFails_ = false;
  std::vector<FakePrinterBackend::Printer> printers_;
  std::string defaultName_;
};

PMPaper MakePMPaper(const std::string& media, int width, int length, int top, int left, int bottom, int right,
                    std::string localizedName) {
  PMPaper paper;
  // Leaves room for the terminator, since media is a fixed array. For an A4 sheet the sizes would
  // be width 21000 and length 29700.
  const std::size_t n = std::min(media.size(), sizeof paper.size.media - 1);
  std::memcpy(paper.size.media, media.data(), n);
  paper.size.media[n] = '\0';
  paper.size.width = width;
  paper.size.length = length;
  paper.size.top = top;
  paper.size.left = left;
  paper.size.bottom = bottom;
  paper.size.right = right;
  paper.localizedName = std::move(localizedName);
  return paper;
}

PMPrinter::PMPrinter(std::shared_ptr<PMSession> session, std::string name)
    : session_(std::move(session)), name_(std::move(name)) {}

std::optional<std::vector<PMPaper>> PMPrinter::paperList() const {
  if (!session_) return std::nullopt;
  return session_->paperList(name_);
}

std::shared_ptr<PMSession> CupsPrinterBackend::createSession() { return std::make_shared<CupsSession>(); }

void FakePrinterBackend::addPrinter(const std::string& name, std::vector<PMPaper> papers) {
  std::lock_guard<std::mutex> lock(mutex_);
  printers_.push_back(Printer{name, std::move(papers), false});
}

void FakePrinterBackend::setDefaultPrinter(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaultName_ = name;
}

void FakePrinterBackend::setSessionFails(bool fails) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessionFails_ = fails;
}

void FakePrinterBackend::setPrinterListFails(bool fails) {
  std::lock_guard<std::mutex> lock(mutex_);
  listFails_ = fails;
}

void FakePrinterBackend::setPaperListFails(const std::string& name, bool fails) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& printer : printers_)
    if (printer.name == name) printer.paperListFails = fails;
}

// The session's constructor locks mutex_ itself, so it must not be held here: std::mutex is not
// recursive.
std::shared_ptr<PMSession> FakePrinterBackend::createSession() { return std::make_shared<FakePMSession>(*this); }

std::shared_ptr<PrinterBackend> CurrentPrinterBackend() {
  std::lock_guard<std::mutex> lock(gBackendMutex);
  auto& slot = BackendSlot();
  // Filled on demand, which is also how setting a null backend brings CUPS back. The caller gets
  // its own share, so a replaced backend lives on while in use.
  if (!slot) slot = std::make_shared<CupsPrinterBackend>();
  return slot;
}

void SetPrinterBackend(std::shared_ptr<PrinterBackend> backend) {
  std::lock_guard<std::mutex> lock(gBackendMutex);
  BackendSlot() = std::move(backend);
}

// The slot's lock is released before createSession() runs, so a slow connection does not hold up
// SetPrinterBackend().
std::shared_ptr<PMSession> PMCreateSession() { return CurrentPrinterBackend()->createSession(); }

std::optional<NSPrinter> SharedPrintInfoPrinter() {
  const auto printer = PMCreateSession()->defaultPrinter();
  if (!printer) return std::nullopt;
  // Only the name is copied out; the session goes away with the local printer on return.
  return NSPrinter{printer->name()};
}

}  // namespace vxplat
