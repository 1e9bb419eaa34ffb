// The printing manager in the manner of the desktop platform, over CUPS.
//
// A session is the connection to the print server. It lists the server's
// printers (the CUPS destinations, in the order CUPS gives them), names the
// default one, and reads a printer's papers: each as a `cups_size_t` (media
// name, sheet width and length and the four margins, in hundredths of a
// millimetre) with its display name.
//
// Two backends make sessions: CUPS, the one in use unless another is set,
// and a fake that tests fill with printers and papers (no print server is
// needed). A session whose connection cannot be made is not open: it lists
// no printers and no default one, and leaves the reporting to its caller.
// Lists that cannot be read answer none and are logged on standard error,
// one line each; nothing here raises.
#pragma once

#include <cups/cups.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vxplat {

// One paper a printer offers.
struct PMPaper {
  cups_size_t size{};
  std::string localizedName;  // the display name; empty when there is none
};

// Builds a paper from a media name, its sizes in hundredths of a millimetre
// and its display name (a name too long for `cups_size_t` is cut).
PMPaper MakePMPaper(const std::string& media, int width, int length, int top, int left, int bottom, int right,
                    std::string localizedName = std::string());

class PMSession;

// A printer of a session's print server. It keeps its session alive.
class PMPrinter {
 public:
  PMPrinter(std::shared_ptr<PMSession> session, std::string name);

  const std::string& name() const { return name_; }
  // The printer's papers in its own order; none when the list cannot be read.
  std::optional<std::vector<PMPaper>> paperList() const;

 private:
  std::shared_ptr<PMSession> session_;
  std::string name_;
};

class PMSession : public std::enable_shared_from_this<PMSession> {
 public:
  virtual ~PMSession() = default;

  // Whether the connection to the print server was made.
  virtual bool isOpen() const = 0;
  // The server's printers in its order (none when not open); none when the
  // list cannot be read.
  virtual std::optional<std::vector<PMPrinter>> serverPrinterList() = 0;
  // The default printer; none when there is none or the session is not open.
  virtual std::optional<PMPrinter> defaultPrinter() = 0;
  // The papers of the printer called `printerName`; none when the printer is
  // unknown or its list cannot be read.
  virtual std::optional<std::vector<PMPaper>> paperList(const std::string& printerName) = 0;
};

class PrinterBackend {
 public:
  virtual ~PrinterBackend() = default;
  // A new session (never null; check isOpen()).
  virtual std::shared_ptr<PMSession> createSession() = 0;
};

// CUPS: the server CUPS itself chooses (CUPS_SERVER, client.conf, the local
// socket), connected with a bounded wait, so a missing server answers at once.
class CupsPrinterBackend : public PrinterBackend {
 public:
  std::shared_ptr<PMSession> createSession() override;
};

// Printers and papers kept in memory. Safe to change while sessions run.
class FakePrinterBackend : public PrinterBackend {
 public:
  // Appends a printer (its papers in their order).
  void addPrinter(const std::string& name, std::vector<PMPaper> papers);
  // The default printer's name; empty for none.
  void setDefaultPrinter(const std::string& name);
  // Sessions fail to connect.
  void setSessionFails(bool fails);
  // Reading the printer list fails.
  void setPrinterListFails(bool fails);
  // Reading this printer's paper list fails.
  void setPaperListFails(const std::string& name, bool fails);

  std::shared_ptr<PMSession> createSession() override;

 private:
  friend class FakePMSession;
  struct Printer {
    std::string name;
    std::vector<PMPaper> papers;
    bool paperListFails = false;
  };
  mutable std::mutex mutex_;
  std::vector<Printer> printers_;
  std::string defaultName_;
  bool sessionFails_ = false;
  bool listFails_ = false;
};

// The backend in use (CUPS until one is set); null restores CUPS.
std::shared_ptr<PrinterBackend> CurrentPrinterBackend();
void SetPrinterBackend(std::shared_ptr<PrinterBackend> backend);

// A new session of the backend in use.
std::shared_ptr<PMSession> PMCreateSession();

// A printer as the host's print settings name it.
struct NSPrinter {
  std::string name;
};

// The printer of the shared print information: the default printer of the
// print server; none when there is none or the server cannot be reached.
std::optional<NSPrinter> SharedPrintInfoPrinter();

}  // namespace vxplat
