// varnix-window-shots OUTPUT_FOLDER: opens the framework's windows as a host
// would, on the display it is given (an X server, for example Xvfb), and
// writes what the server shows of each to a PNG file:
//   profile-documents.png    the profile chooser of the bitmap pseudo device,
//                            opened with a stale key of another scanner
//   profile-pictures.png     the profile chooser of the simulated scanner
//                            with its picture profile selected
//   destination-folder.png   the destination chooser on the folder destination
//   destination-mail.png     the destination chooser on the mail destination
//   progress.png             the progress window half way
// It runs on the build tree (framework bundle, stand-in bundles, the shipped
// destinations bundle) in a home folder of its own, so nothing of the user's
// is read or written. Exits 0 when every file was written.
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "framework/destination/DestinationChooser.h"
#include "framework/profile/ScanProfile.h"
#include "framework/support/ZQProgressTracker.h"
#include "framework/widgets/ChooserWindows.h"
#include "framework/widgets/ProgressTrackerWindow.h"

namespace fs = std::filesystem;

namespace {

// Ends when the window is exposed on the server (or after `bound` ms).
class ExposeWait : public QObject {
 public:
  explicit ExposeWait(QWindow* window) : m_window(window) { window->installEventFilter(this); }
  ~ExposeWait() override {
    if (m_window) m_window->removeEventFilter(this);
  }
  bool wait(int bound) {
    if (m_window->isExposed()) return true;
    QTimer::singleShot(bound, &m_loop, &QEventLoop::quit);
    m_loop.exec();
    return m_window->isExposed();
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == m_window && event->type() == QEvent::Expose && m_window->isExposed()) m_loop.quit();
    return false;
  }

 private:
  QPointer<QWindow> m_window;
  QEventLoop m_loop;
};

// The server's pixels of a shown top-level widget.
bool Shoot(QWidget* widget, const std::string& file) {
  widget->show();
  widget->raise();
  QWindow* window = widget->windowHandle();
  if (!window) {
    std::fprintf(stderr, "%s: the window has no handle\n", file.c_str());
    return false;
  }
  if (!ExposeWait(window).wait(10000)) {
    std::fprintf(stderr, "%s: the window was never shown\n", file.c_str());
    return false;
  }
  // Layouts settle and paint before the server's pixels are read.
  QCoreApplication::sendPostedEvents();
  widget->repaint();
  QApplication::sync();
  const QPixmap shot = window->screen()->grabWindow(window->winId());
  if (shot.isNull() || !shot.save(QString::fromStdString(file), "PNG")) {
    std::fprintf(stderr, "%s: not written\n", file.c_str());
    return false;
  }
  std::printf("%s (%d x %d)\n", file.c_str(), shot.width(), shot.height());
  return true;
}

void Setenv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  std::error_code ec;
  fs::create_directories(out, ec);
  const fs::path home = out / "home";
  fs::remove_all(home, ec);
  // A home as a desktop user has it: the usual folders, and the shipped
  // destinations copied to the user's place.
  for (const char* folder : {"Pictures", "Documents", ".local/share/varnixscan", ".config"})
    fs::create_directories(home / folder, ec);
  fs::copy(VX_SHIPPED_DESTINATIONS, home / ".local/share/varnixscan/Destinations.bundle", fs::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "the shipped destinations bundle does not copy: %s\n", ec.message().c_str());
    return 1;
  }
  Setenv("HOME", home.string());
  Setenv("XDG_CONFIG_HOME", (home / ".config").string());
  Setenv("XDG_DATA_HOME", (home / ".local/share").string());
  Setenv("VARNIX_TMPDIR", (home / "tmp").string() + "/");
  fs::create_directories(home / "tmp", ec);
  Setenv("VARNIX_PREFS", (home / ".config/varnix-shots.plist").string());
  Setenv("VARNIX_FRAMEWORK_BUNDLE", VX_BUILD_FRAMEWORK_BUNDLE);
  Setenv("VARNIX_BUNDLE_PATH", VX_BUILD_BUNDLES);
  Setenv("VARNIX_DEVICES_PATH", (home / ".local/share/varnixscan/Devices").string() + ":" + VX_BUILD_DEVICES);

  QApplication app(argc, argv);
  InstallQtNibFactories();
  int failed = 0;

  // The profile chooser of the pseudo device, given a key of the simulated
  // scanner; then the simulated scanner's own picture profile.
  {
    std::unique_ptr<ScanProfile> chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
    if (!chooser) {
      std::fprintf(stderr, "no scanner is installed\n");
      return 1;
    }
    ScanProfile& c = *chooser;
    QTimer::singleShot(0, [&] {
      auto* window = dynamic_cast<QtChooserWindow*>(c.profileSheet());
      if (!window || !Shoot(window->dialog(), (out / "profile-documents.png").string())) ++failed;
      c.performAction("endSheet");
    });
    c._openProfilesForDeviceWithName(std::string("0xffff"), nullptr, std::string("P_25050002"));
  }
  {
    std::unique_ptr<ScanProfile> chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
    ScanProfile& c = *chooser;
    QTimer::singleShot(0, [&] {
      auto* window = dynamic_cast<QtChooserWindow*>(c.profileSheet());
      if (!window || !Shoot(window->dialog(), (out / "profile-pictures.png").string())) ++failed;
      c.performAction("endSheet");
    });
    c._openProfilesForDeviceWithName(std::string("0x2505"), nullptr, std::string("P_25050002"));
  }

  // The destination chooser on the folder and on the mail destination.
  for (const auto& [key, file] : {std::pair{"F_0002", "destination-folder.png"}, std::pair{"M_0003", "destination-mail.png"}}) {
    DestinationChooser chooser;
    QTimer::singleShot(0, [&, file = file] {
      auto* window = dynamic_cast<QtChooserWindow*>(chooser.destinationSheet());
      if (!window || !Shoot(window->dialog(), (out / file).string())) ++failed;
      chooser.performAction("cancelSheet");
    });
    chooser.returnDestinationKeyUsingSheetForWindowWithKey(nullptr, false, std::string(key));
  }

  // The progress window half way through a scan that can be cancelled.
  {
    auto window = std::make_shared<ProgressTrackerWindow>();
    ZQProgressTracker::shared_ZQProgressTracker()->setWindow(window);
    int owner = 0;
    ZQProgressTracker::beginProgressSessionForOwner(&owner);
    ZQProgressTracker::setCancelTarget(std::make_shared<int>(0), &owner);
    ZQProgressTracker::setCancelSelector([](const ZQTarget&) {}, &owner);
    ZQProgressTracker::setProgressValue(50, std::string("Scanning page 1 of 2"), &owner);
    if (!Shoot(window->widget(), (out / "progress.png").string())) ++failed;
    ZQProgressTracker::endProgressSessionForOwner(&owner);
    ZQProgressTracker::resetForTests();
  }
  ZQSetNibFactories({});
  return failed == 0 ? 0 : 1;
}
