// Arbitration of one scanner between processes.
//
// The process that owns a scanner runs a `ScanSessionGateKeeper` for its USB
// product id: a session-bus service named "org.varnixexpress." followed by
// `registeredNameForPID`. Another process obtains a `ScanSessionClient` and
// begins a session; the gatekeeper asks its delegate (the owner) to let go of
// the scanner, grants the session, watches the client's heartbeat (once a
// second) and hands the scanner back to the delegate with `connect` when the
// session ends, the client falls silent for ten seconds or leaves the bus.
//
// Only the connection that began a session may end it, beat for it, reclaim
// it and pass settings while it holds it; callers of another user are
// refused. Status and settings travel as XML property lists (empty: none).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/PropertyList.h"
#include "platform/dbus/SessionBus.h"

// What the owning process does for its gatekeeper.
class _ScanSessionDelegate {
 public:
  virtual ~_ScanSessionDelegate() = default;
  // True once the scanner is released.
  virtual bool disconnect() = 0;
  // Take the scanner back.
  virtual void connect() = 0;
  virtual std::optional<vxplat::PlistValue> scannerStatus() = 0;
  virtual void setScannerSettings(const vxplat::PlistValue& settings) = 0;
  // The keys a client may set; settings with another key are refused.
  virtual std::vector<std::string> scannerSettingsKeys() { return {}; }
};

// Time, waits, the bus and the scanner list the session classes use;
// tests replace them.
struct ScanSessionEnvironment {
  using Clock = std::chrono::steady_clock;
  std::shared_ptr<vxbus::Bus> bus;                       // null: the session bus
  std::function<Clock::time_point()> now;                // null: the steady clock
  std::function<void(double seconds)> sleep;             // null: a wait that stopping ends
  std::function<std::optional<vxplat::PlistValue>(bool onlyConnected)> scanners;  // null: ScannerInfo
  std::function<void(const std::string& line)> log;      // null: the system log
  int maxDelegateAsks = 60;                              // `disconnect` asks before giving up
  std::chrono::milliseconds checkInterval{1000};         // gatekeeper heartbeat check
  std::chrono::milliseconds beatInterval{1000};          // client heartbeat
  std::chrono::milliseconds beginTimeout{120000};        // a client's BEGIN_SESSION call
  std::chrono::milliseconds callTimeout{25000};          // its other calls
};

// The environment of objects made without one (tests may replace it).
ScanSessionEnvironment& DefaultScanSessionEnvironment();

// The interface and path of a gatekeeper's object, and its methods.
extern const char* const kScanSessionInterface;
extern const char* const kScanSessionPath;
const std::vector<vxbus::Method>& _ScanSessionClientProtocol();
// The bus name of the gatekeeper of `pid`.
std::string ScanSessionBusName(unsigned short pid);
// Settings text at most this long.
inline constexpr std::size_t kMaxSessionSettingsBytes = 64 * 1024;

class ScanSessionGateKeeper {
 public:
  // initWithPID:sessionDelegate: — registers the service; when the name is
  // taken the banner is logged and the gatekeeper serves nothing.
  ScanSessionGateKeeper(unsigned short pid, _ScanSessionDelegate* delegate,
                        ScanSessionEnvironment env = DefaultScanSessionEnvironment());
  ~ScanSessionGateKeeper();
  ScanSessionGateKeeper(const ScanSessionGateKeeper&) = delete;
  ScanSessionGateKeeper& operator=(const ScanSessionGateKeeper&) = delete;

  // The delegate is not owned; setting another waits for a running call of
  // the old one to end.
  void setScanSessionDelegate(_ScanSessionDelegate* delegate);
  // Stops serving and the heartbeat check; a pending BEGIN_SESSION answers NO.
  void disconnect();
  bool serving() const { return service_ != nullptr; }

  // The session operations, as the owning process calls them itself.
  bool BEGIN_SESSION();
  void END_SESSION();
  void stillAlive();
  bool isAlive();
  void delegateReAquiredConnection();
  void testHeartBeat();
  std::optional<vxplat::PlistValue> scannerStatus();
  void setScannerSettings(const std::optional<vxplat::PlistValue>& settings);

  static std::optional<vxplat::PlistValue> connectedScanners(bool onlyConnected);
  static std::string registeredNameForPID(unsigned short pid);

 private:
  enum class Grant { Refused, Granted, GaveUp };
  Grant Begin(const std::string& holder);  // the delegate loop, settle time and grant
  void EndIfHolder(const std::string& caller);
  void OnCall(const std::string& method, const vxbus::Caller& caller, const std::string& text,
              vxbus::Responder answer);
  void OnPeerLeft(const std::string& uniqueName);
  bool Pause(double seconds);  // false when stopping
  bool AliveLocked() const;
  void CheckLoop();
  void Log(const std::string& line) const;
  bool ValidSettings(const std::string& text, vxplat::PlistValue* out, std::string* why);

  const unsigned short _pid;
  ScanSessionEnvironment env_;

  std::recursive_mutex delegateMutex_;  // held during every delegate call
  _ScanSessionDelegate* _delegate;

  std::mutex mutex_;  // the session state below
  std::condition_variable wake_;
  bool _inUse = false;
  bool pending_ = false;       // a BEGIN_SESSION waits for the delegate
  std::string pendingHolder_;  // and who asked
  bool pendingLeft_ = false;   // who asked left the bus meanwhile
  bool ending_ = false;        // an END_SESSION hands the scanner back
  std::uint64_t endCount_ = 0;
  std::optional<ScanSessionEnvironment::Clock::time_point> _lastAliveTick;
  std::string holder_;  // unique name of the connection that began the session
  bool checking_ = false;  // the heartbeat check runs
  bool stopping_ = false;
  std::thread checker_;
  std::vector<std::thread> beginners_;  // answer BEGIN_SESSION off the bus thread

  std::unique_ptr<vxbus::Service> service_;  // _connection
};

class ScanSessionClient {
 public:
  static std::unique_ptr<ScanSessionClient> clientForPID(unsigned short pid,
                                                         const ScanSessionEnvironment& env = DefaultScanSessionEnvironment());
  // initClientForPID: — without a gatekeeper the client has no proxy.
  explicit ScanSessionClient(unsigned short pid, const ScanSessionEnvironment& env = DefaultScanSessionEnvironment());
  virtual ~ScanSessionClient();
  ScanSessionClient(const ScanSessionClient&) = delete;
  ScanSessionClient& operator=(const ScanSessionClient&) = delete;

  virtual bool BEGIN_SESSION();
  virtual void END_SESSION();
  std::optional<vxplat::PlistValue> scannerStatus();
  void setScannerSettings(const std::optional<vxplat::PlistValue>& settings);

  bool hasProxy() const;
  bool holdsSession() const { return _haveSessionAllready.load(); }

  // Starts the shortcut manager (VARNIX_SHORTCUT_MANAGER, an absolute path
  // of an executable; no shell, no arguments) and waits 5 s for it to
  // register its services. Unset or unusable: logged, no wait. Returns the
  // started process's id, 0 when none was started.
  static pid_t contactZQShortcutManager(const ScanSessionEnvironment& env = DefaultScanSessionEnvironment());

 protected:
  struct NoProxy {};
  ScanSessionClient(NoProxy, const ScanSessionEnvironment& env);
  std::atomic<bool> _haveSessionAllready{false};
  ScanSessionEnvironment env_;

 private:
  void doHeartBeat();
  void StopHeartBeat();
  std::shared_ptr<vxbus::Proxy> CurrentProxy() const;
  void Log(const std::string& line) const;

  mutable std::mutex proxyMutex_;
  std::shared_ptr<vxbus::Proxy> _clientProxy;

  std::mutex beatMutex_;
  std::condition_variable beatWake_;
  bool beatStop_ = false;
  std::thread heartbeat_;
};

// One client per connected scanner: holds only when every member agreed.
class _ScanSessionAll : public ScanSessionClient {
 public:
  explicit _ScanSessionAll(const ScanSessionEnvironment& env = DefaultScanSessionEnvironment());
  ~_ScanSessionAll() override;
  void initClients();
  bool BEGIN_SESSION() override;
  void END_SESSION() override;
  std::size_t memberCount() const { return _clientProxies.size(); }

 private:
  std::vector<std::unique_ptr<ScanSessionClient>> _clientProxies;
};

// The bitmap pseudo device: nothing to arbitrate.
class _ScanSessionBMP : public ScanSessionClient {
 public:
  explicit _ScanSessionBMP(const ScanSessionEnvironment& env = DefaultScanSessionEnvironment());
  bool BEGIN_SESSION() override { return true; }
  void END_SESSION() override {}
};
