#include "framework/monitor/ScanSessionGateKeeper.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/support/ScannerInfo.h"

extern char** environ;

const char* const kScanSessionInterface = "org.varnixexpress.ScanSession";
const char* const kScanSessionPath = "/org/varnixexpress/ScanSession";

namespace {

using Clock = ScanSessionEnvironment::Clock;
using vxbus::Reply;
using vxbus::ReplyKind;

constexpr double kRetrySeconds = 1.0;
constexpr double kSettleSeconds = 2.0;
constexpr double kSilenceSeconds = 10.0;
constexpr double kManagerStartSeconds = 5.0;

// Errors a gatekeeper answers with (the client keeps its proxy on these:
// the gatekeeper is there and said no).
const char* const kRefusedError = "org.varnixexpress.Error.Refused";
const char* const kInvalidError = "org.varnixexpress.Error.InvalidArgs";
const char* const kOwnErrorPrefix = "org.varnixexpress.Error.";

void SystemLog(const std::string& line) { syslog(LOG_ERR, "%s", line.c_str()); }

void Emit(const ScanSessionEnvironment& env, const std::string& line) {
  if (env.log)
    env.log(line);
  else
    SystemLog(line);
}

Clock::time_point Now(const ScanSessionEnvironment& env) { return env.now ? env.now() : Clock::now(); }

std::shared_ptr<vxbus::Bus> BusOf(const ScanSessionEnvironment& env) {
  return env.bus ? env.bus : vxbus::SessionBus();
}

vxbus::ServiceAddress AddressOf(unsigned short pid) {
  return {ScanSessionBusName(pid), kScanSessionPath, kScanSessionInterface};
}

std::optional<vxplat::PlistValue> ScannerList(const ScanSessionEnvironment& env) {
  return env.scanners ? env.scanners(true) : ScannerInfo::connectedScanners(true);
}

// The "pid" of a scanner dictionary when it names a real scanner (1..0xFFFE).
std::optional<unsigned short> ScannerPid(const vxplat::PlistValue& scanner) {
  const vxplat::PlistValue* p = scanner.find(k_scanner_pid_key);
  if (!p || !p->isInteger() || p->integer() < 1 || p->integer() > 0xFFFE) return std::nullopt;
  return static_cast<unsigned short>(p->integer());
}

bool IsScalar(const vxplat::PlistValue& v) { return !v.isDictionary() && !v.isArray(); }

}  // namespace

ScanSessionEnvironment& DefaultScanSessionEnvironment() {
  static ScanSessionEnvironment env;
  return env;
}

const std::vector<vxbus::Method>& _ScanSessionClientProtocol() {
  static const std::vector<vxbus::Method> methods = {
      {"setScannerSettings", true, ReplyKind::Nothing}, {"scannerStatus", false, ReplyKind::Text},
      {"isAlive", false, ReplyKind::Boolean},           {"stillAlive", false, ReplyKind::Nothing},
      {"delegateReAquiredConnection", false, ReplyKind::Nothing},
      {"END_SESSION", false, ReplyKind::Nothing},       {"BEGIN_SESSION", false, ReplyKind::Boolean},
  };
  return methods;
}

std::string ScanSessionBusName(unsigned short pid) {
  return "org.varnixexpress." + ScanSessionGateKeeper::registeredNameForPID(pid);
}

// --- Gatekeeper -------------------------------------------------------------

ScanSessionGateKeeper::ScanSessionGateKeeper(unsigned short pid, _ScanSessionDelegate* delegate,
                                             ScanSessionEnvironment env)
    : _pid(pid), env_(std::move(env)), _delegate(delegate) {
  vxbus::ServiceHandlers handlers;
  handlers.call = [this](const std::string& method, const vxbus::Caller& caller, const std::string& text,
                         vxbus::Responder answer) { OnCall(method, caller, text, std::move(answer)); };
  handlers.peerLeft = [this](const std::string& name) { OnPeerLeft(name); };
  std::string error;
  std::unique_ptr<vxbus::Service> service =
      BusOf(env_)->Serve(AddressOf(_pid), _ScanSessionClientProtocol(), std::move(handlers), &error);
  if (!service) {
    // Another process (or another gatekeeper here) serves this scanner:
    // this one serves nothing and never becomes that one's client.
    Log("******************************************************\n"
        "UNABLE TO REGISTER GATEKEEPER:[" + registeredNameForPID(_pid) + "] (" + error + ")\n"
        "******************************************************");
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  service_ = std::move(service);
}

ScanSessionGateKeeper::~ScanSessionGateKeeper() { disconnect(); }

void ScanSessionGateKeeper::Log(const std::string& line) const { Emit(env_, line); }

std::string ScanSessionGateKeeper::registeredNameForPID(unsigned short pid) {
  char name[40];
  std::snprintf(name, sizeof name, "__ScannerAccessWrapper_%04x__", static_cast<unsigned>(pid));
  return name;
}

std::optional<vxplat::PlistValue> ScanSessionGateKeeper::connectedScanners(bool onlyConnected) {
  return ScannerInfo::connectedScanners(onlyConnected);
}

void ScanSessionGateKeeper::setScanSessionDelegate(_ScanSessionDelegate* delegate) {
  std::lock_guard<std::recursive_mutex> lock(delegateMutex_);
  _delegate = delegate;
}

void ScanSessionGateKeeper::disconnect() {
  std::unique_ptr<vxbus::Service> service;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    service = std::move(service_);
  }
  wake_.notify_all();
  service.reset();  // no bus call runs after this
  for (auto& t : beginners_)
    if (t.joinable()) t.join();
  beginners_.clear();
  if (checker_.joinable()) checker_.join();
}

bool ScanSessionGateKeeper::Pause(double seconds) {
  if (env_.sleep) {
    env_.sleep(seconds);
    std::lock_guard<std::mutex> lock(mutex_);
    return !stopping_;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
  return !stopping_;
}

ScanSessionGateKeeper::Grant ScanSessionGateKeeper::Begin(const std::string& holder) {
  auto giveUp = [this](bool released) {
    if (released) {
      // The owner let go for a session that is not granted: give it back.
      std::lock_guard<std::recursive_mutex> d(delegateMutex_);
      if (_delegate) _delegate->connect();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = false;
    pendingLeft_ = false;
    return Grant::GaveUp;
  };
  for (int ask = 1;; ++ask) {
    std::uint64_t ends;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return !ending_ || stopping_; });
      if (stopping_) return giveUp(false);
      ends = endCount_;
    }
    bool agreed;
    {
      std::lock_guard<std::recursive_mutex> d(delegateMutex_);
      if (!_delegate) {
        Log("ScanSessionGateKeeper: BEGIN_SESSION refused: no delegate to release the scanner");
        return giveUp(false);
      }
      agreed = _delegate->disconnect();
    }
    if (!agreed) {
      if (ask >= env_.maxDelegateAsks) {
        Log("ScanSessionGateKeeper: BEGIN_SESSION refused: the delegate did not release the scanner after " +
            std::to_string(ask) + " asks");
        return giveUp(false);
      }
      if (!Pause(kRetrySeconds)) return giveUp(false);
      continue;
    }
    if (!Pause(kSettleSeconds)) return giveUp(true);
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return !ending_ || stopping_; });
    if (stopping_ || pendingLeft_) {
      lock.unlock();
      return giveUp(true);
    }
    if (endCount_ != ends) {
      // A session ended meanwhile and handed the scanner back: ask again.
      if (ask >= env_.maxDelegateAsks) {
        lock.unlock();
        return giveUp(false);
      }
      continue;
    }
    pending_ = false;
    _inUse = true;
    holder_ = holder;
    _lastAliveTick = Now(env_);
    checking_ = true;
    if (!checker_.joinable()) checker_ = std::thread([this] { CheckLoop(); });
    wake_.notify_all();
    return Grant::Granted;
  }
}

bool ScanSessionGateKeeper::BEGIN_SESSION() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (_inUse || pending_ || stopping_) return false;
    pending_ = true;
    pendingHolder_.clear();
  }
  return Begin(std::string()) == Grant::Granted;
}

void ScanSessionGateKeeper::END_SESSION() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ending_) return;  // one end at a time; the running one hands the scanner back
    ending_ = true;
    _lastAliveTick.reset();
    checking_ = false;
  }
  wake_.notify_all();
  {
    std::lock_guard<std::recursive_mutex> d(delegateMutex_);
    if (_delegate) _delegate->connect();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    _inUse = false;
    holder_.clear();
    ending_ = false;
    ++endCount_;
  }
  wake_.notify_all();
}

void ScanSessionGateKeeper::stillAlive() {
  std::lock_guard<std::mutex> lock(mutex_);
  _lastAliveTick = Now(env_);
}

bool ScanSessionGateKeeper::isAlive() {
  std::lock_guard<std::mutex> lock(mutex_);
  return AliveLocked();
}

bool ScanSessionGateKeeper::AliveLocked() const {
  if (!_lastAliveTick) return false;
  double age = std::chrono::duration<double>(Now(env_) - *_lastAliveTick).count();
  return std::fabs(age) < kSilenceSeconds;
}

void ScanSessionGateKeeper::delegateReAquiredConnection() {
  std::lock_guard<std::mutex> lock(mutex_);
  _inUse = false;
}

void ScanSessionGateKeeper::testHeartBeat() {
  bool end;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    end = (_inUse || _lastAliveTick) && !AliveLocked() && !ending_;
  }
  if (end) END_SESSION();
}

void ScanSessionGateKeeper::CheckLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!checking_) {
      wake_.wait(lock, [this] { return stopping_ || checking_; });
      continue;
    }
    if (wake_.wait_for(lock, env_.checkInterval, [this] { return stopping_ || !checking_; })) continue;
    lock.unlock();
    testHeartBeat();
    lock.lock();
  }
}

std::optional<vxplat::PlistValue> ScanSessionGateKeeper::scannerStatus() {
  std::lock_guard<std::recursive_mutex> d(delegateMutex_);
  return _delegate ? _delegate->scannerStatus() : std::nullopt;
}

void ScanSessionGateKeeper::setScannerSettings(const std::optional<vxplat::PlistValue>& settings) {
  std::lock_guard<std::recursive_mutex> d(delegateMutex_);
  if (_delegate && settings) _delegate->setScannerSettings(*settings);
}

bool ScanSessionGateKeeper::ValidSettings(const std::string& text, vxplat::PlistValue* out, std::string* why) {
  if (text.size() > kMaxSessionSettingsBytes) {
    *why = "larger than " + std::to_string(kMaxSessionSettingsBytes) + " bytes";
    return false;
  }
  std::string error;
  if (!vxplat::ParsePropertyList(text, *out, &error)) {
    *why = "not a property list (" + error + ")";
    return false;
  }
  if (!out->isDictionary()) {
    *why = "not a dictionary";
    return false;
  }
  std::vector<std::string> keys;
  {
    std::lock_guard<std::recursive_mutex> d(delegateMutex_);
    if (_delegate) keys = _delegate->scannerSettingsKeys();
  }
  for (const auto& [key, value] : out->entries()) {
    if (!IsScalar(value)) {
      *why = "value of \"" + key + "\" is not a scalar";
      return false;
    }
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      *why = "key \"" + key + "\" is not a setting of the scanner";
      return false;
    }
  }
  return true;
}

void ScanSessionGateKeeper::OnCall(const std::string& method, const vxbus::Caller& caller, const std::string& text,
                                   vxbus::Responder answer) {
  const std::uint32_t own = BusOf(env_)->OwnUid();
  if (!caller.uidKnown || caller.uid != own) {
    Log("ScanSessionGateKeeper: " + method + " from " + caller.uniqueName + " refused: caller of another user");
    answer(Reply::Error(kRefusedError, "caller of another user"));
    return;
  }
  auto isHolder = [&] { return !holder_.empty() && holder_ == caller.uniqueName; };
  auto refuse = [&](const std::string& why) {
    Log("ScanSessionGateKeeper: " + method + " from " + caller.uniqueName + " refused: " + why);
    answer(Reply::Error(kRefusedError, why));
  };

  if (method == "BEGIN_SESSION") {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (_inUse || pending_ || stopping_) {
        answer(Reply::Bool(false));
        return;
      }
      pending_ = true;
      pendingLeft_ = false;
      pendingHolder_ = caller.uniqueName;
    }
    // Answered off the bus thread, so heartbeats and departures keep flowing.
    std::string holder = caller.uniqueName;
    beginners_.erase(std::remove_if(beginners_.begin(), beginners_.end(),
                                    [](std::thread& t) {
                                      // Only finished answers are left here (one answer is pending at a time).
                                      if (t.joinable()) t.join();
                                      return true;
                                    }),
                     beginners_.end());
    beginners_.emplace_back([this, holder, answer] { answer(Reply::Bool(Begin(holder) == Grant::Granted)); });
    return;
  }
  if (method == "END_SESSION") {
    bool holder;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      holder = isHolder();
    }
    if (!holder) return refuse("the caller holds no session");
    END_SESSION();
    answer(Reply::Done());
    return;
  }
  if (method == "stillAlive" || method == "delegateReAquiredConnection") {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (isHolder() && (_inUse || _lastAliveTick)) {
        if (method == "stillAlive")
          _lastAliveTick = Now(env_);
        else
          _inUse = false;
        answer(Reply::Done());
        return;
      }
    }
    return refuse("the caller holds no session");
  }
  if (method == "isAlive") {
    answer(Reply::Bool(isAlive()));
    return;
  }
  if (method == "scannerStatus") {
    std::optional<vxplat::PlistValue> status = scannerStatus();
    std::string out;
    if (status) {
      out = vxplat::ToXmlPropertyList(*status);
      if (out.empty()) Log("ScanSessionGateKeeper: the scanner status cannot be written as a property list; answered none");
    }
    answer(Reply::Text(out));
    return;
  }
  if (method == "setScannerSettings") {
    bool holds;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      holds = _inUse && isHolder();
    }
    if (!holds) return refuse("the caller holds no session");
    if (text.empty()) {  // none: nothing to pass on
      answer(Reply::Done());
      return;
    }
    vxplat::PlistValue settings;
    std::string why;
    if (!ValidSettings(text, &settings, &why)) {
      Log("ScanSessionGateKeeper: settings from " + caller.uniqueName + " refused: " + why);
      answer(Reply::Error(kInvalidError, "settings refused: " + why));
      return;
    }
    setScannerSettings(settings);
    answer(Reply::Done());
    return;
  }
  answer(Reply::Error("org.freedesktop.DBus.Error.UnknownMethod", "no method " + method));
}

void ScanSessionGateKeeper::OnPeerLeft(const std::string& uniqueName) {
  bool end = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_ && pendingHolder_ == uniqueName) pendingLeft_ = true;
    end = !holder_.empty() && holder_ == uniqueName && (_inUse || _lastAliveTick);
  }
  // The session's connection is gone: the scanner goes back at once.
  if (end) END_SESSION();
}

// --- Clients ----------------------------------------------------------------

ScanSessionClient::ScanSessionClient(unsigned short pid, const ScanSessionEnvironment& env) : env_(env) {
  std::string error;
  std::unique_ptr<vxbus::Proxy> proxy = BusOf(env_)->Connect(AddressOf(pid), _ScanSessionClientProtocol(), &error);
  _clientProxy = std::move(proxy);
}

ScanSessionClient::ScanSessionClient(NoProxy, const ScanSessionEnvironment& env) : env_(env) {}

ScanSessionClient::~ScanSessionClient() {
  ScanSessionClient::END_SESSION();
  StopHeartBeat();
  std::lock_guard<std::mutex> lock(proxyMutex_);
  _clientProxy.reset();
}

void ScanSessionClient::Log(const std::string& line) const { Emit(env_, line); }

std::shared_ptr<vxbus::Proxy> ScanSessionClient::CurrentProxy() const {
  std::lock_guard<std::mutex> lock(proxyMutex_);
  return _clientProxy;
}

bool ScanSessionClient::hasProxy() const { return CurrentProxy() != nullptr; }

std::unique_ptr<ScanSessionClient> ScanSessionClient::clientForPID(unsigned short pid,
                                                                   const ScanSessionEnvironment& env) {
  if (pid == 0xFFFF) return std::make_unique<_ScanSessionBMP>(env);
  if (pid != 0) return std::make_unique<ScanSessionClient>(pid, env);
  std::optional<vxplat::PlistValue> list = ScannerList(env);
  if (!list || list->size() == 0) return nullptr;
  if (list->size() == 1) {
    const vxplat::PlistValue* p = list->at(0)->find(k_scanner_pid_key);
    if (!p || !p->isInteger() || p->integer() < 0 || p->integer() > 0xFFFF) return nullptr;
    return std::make_unique<ScanSessionClient>(static_cast<unsigned short>(p->integer()), env);
  }
  std::vector<unsigned short> pids;
  for (const auto& s : list->items())
    if (auto p = ScannerPid(s)) pids.push_back(*p);
  if (pids.size() > 1) {
    auto all = std::make_unique<_ScanSessionAll>(env);
    all->initClients();
    return all;
  }
  if (pids.size() == 1) return std::make_unique<ScanSessionClient>(pids[0], env);
  return nullptr;
}

bool ScanSessionClient::BEGIN_SESSION() {
  std::shared_ptr<vxbus::Proxy> proxy = CurrentProxy();
  if (!proxy || _haveSessionAllready.load()) return true;
  StopHeartBeat();  // a heartbeat that ended on a failure
  Reply r = proxy->Call("BEGIN_SESSION", std::string(), env_.beginTimeout);
  if (r.failed()) {
    Log("[ScanSessionClient BEGIN_SESSION] failed with error: " + r.errorName + ": " + r.errorMessage);
    if (r.errorName == "org.freedesktop.DBus.Error.ServiceUnknown") {
      std::lock_guard<std::mutex> lock(proxyMutex_);
      _clientProxy.reset();  // no gatekeeper serves the scanner any more
    }
    return false;
  }
  _haveSessionAllready.store(r.boolean);
  if (r.boolean) heartbeat_ = std::thread([this] { doHeartBeat(); });
  return r.boolean;
}

void ScanSessionClient::doHeartBeat() {
  for (;;) {
    std::shared_ptr<vxbus::Proxy> proxy = CurrentProxy();
    if (!_haveSessionAllready.load() || !proxy) return;
    Reply r = proxy->Call("stillAlive", std::string(), env_.callTimeout);
    if (r.failed()) {
      _haveSessionAllready.store(false);
      // A gatekeeper that answered (the session is no longer ours) stays
      // our gatekeeper; one that is gone leaves nothing to arbitrate.
      if (r.errorName.rfind(kOwnErrorPrefix, 0) != 0) {
        std::lock_guard<std::mutex> lock(proxyMutex_);
        _clientProxy.reset();
      }
      // Said once the client's state is settled, so whoever reads it sees the new state.
      Log("[ScanSessionClient doHeartBeat] failed with error: " + r.errorName + ": " + r.errorMessage);
      return;
    }
    std::unique_lock<std::mutex> lock(beatMutex_);
    if (beatWake_.wait_for(lock, env_.beatInterval, [this] { return beatStop_; })) return;
  }
}

void ScanSessionClient::StopHeartBeat() {
  {
    std::lock_guard<std::mutex> lock(beatMutex_);
    beatStop_ = true;
  }
  beatWake_.notify_all();
  if (heartbeat_.joinable()) heartbeat_.join();
  std::lock_guard<std::mutex> lock(beatMutex_);
  beatStop_ = false;
}

void ScanSessionClient::END_SESSION() {
  if (!_haveSessionAllready.exchange(false)) return;
  StopHeartBeat();
  std::shared_ptr<vxbus::Proxy> proxy = CurrentProxy();
  if (!proxy) return;
  Reply r = proxy->Call("END_SESSION", std::string(), env_.callTimeout);
  if (r.failed()) Log("[ScanSessionClient END_SESSION] failed with error: " + r.errorName + ": " + r.errorMessage);
}

std::optional<vxplat::PlistValue> ScanSessionClient::scannerStatus() {
  std::shared_ptr<vxbus::Proxy> proxy = CurrentProxy();
  if (!proxy) return std::nullopt;
  Reply r = proxy->Call("scannerStatus", std::string(), env_.callTimeout);
  if (r.failed()) {
    Log("[ScanSessionClient scannerStatus] failed with error: " + r.errorName + ": " + r.errorMessage);
    return std::nullopt;
  }
  if (r.text.empty()) return std::nullopt;
  vxplat::PlistValue status;
  std::string error;
  if (!vxplat::ParsePropertyList(r.text, status, &error)) {
    Log("[ScanSessionClient scannerStatus] the status is not a property list: " + error);
    return std::nullopt;
  }
  return status;
}

void ScanSessionClient::setScannerSettings(const std::optional<vxplat::PlistValue>& settings) {
  std::shared_ptr<vxbus::Proxy> proxy = CurrentProxy();
  if (!proxy || !settings) return;
  std::string text = vxplat::ToXmlPropertyList(*settings);
  if (text.empty()) {
    Log("[ScanSessionClient setScannerSettings] the settings cannot be written as a property list");
    return;
  }
  Reply r = proxy->Call("setScannerSettings", text, env_.callTimeout);
  if (r.failed()) Log("[ScanSessionClient setScannerSettings] failed with error: " + r.errorName + ": " + r.errorMessage);
}

pid_t ScanSessionClient::contactZQShortcutManager(const ScanSessionEnvironment& env) {
  const char* path = std::getenv("VARNIX_SHORTCUT_MANAGER");
  if (!path || !*path) {
    Emit(env, "contactZQShortcutManager: VARNIX_SHORTCUT_MANAGER is not set; no shortcut manager started");
    return 0;
  }
  struct stat st;
  if (path[0] != '/' || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || ::access(path, X_OK) != 0) {
    Emit(env, std::string("contactZQShortcutManager: VARNIX_SHORTCUT_MANAGER \"") + path +
                  "\" is not the absolute path of an executable file; no shortcut manager started");
    return 0;
  }
  pid_t child = 0;
  char* argv[] = {const_cast<char*>(path), nullptr};
  int rc = ::posix_spawn(&child, path, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    Emit(env, std::string("contactZQShortcutManager: cannot start \"") + path + "\": " + std::strerror(rc));
    return 0;
  }
  // Time for it to start and register its services.
  if (env.sleep)
    env.sleep(kManagerStartSeconds);
  else
    std::this_thread::sleep_for(std::chrono::duration<double>(kManagerStartSeconds));
  int status = 0;
  ::waitpid(child, &status, WNOHANG);  // reaped here when it already ended
  return child;
}

_ScanSessionAll::_ScanSessionAll(const ScanSessionEnvironment& env) : ScanSessionClient(NoProxy{}, env) {}

_ScanSessionAll::~_ScanSessionAll() { _ScanSessionAll::END_SESSION(); }

void _ScanSessionAll::initClients() {
  _clientProxies.clear();
  _clientProxies.reserve(10);
  std::optional<vxplat::PlistValue> list = ScannerList(env_);
  if (!list) return;
  for (const auto& s : list->items())
    if (auto pid = ScannerPid(s))
      if (auto client = clientForPID(*pid, env_)) _clientProxies.push_back(std::move(client));
}

bool _ScanSessionAll::BEGIN_SESSION() {
  if (_haveSessionAllready.load()) return true;
  size_t agreed = 0;
  for (; agreed < _clientProxies.size(); ++agreed)
    if (!_clientProxies[agreed]->BEGIN_SESSION()) break;
  if (agreed == _clientProxies.size()) {
    _haveSessionAllready.store(true);
    return true;
  }
  // Not every scanner is ours: give back the ones that were granted.
  for (size_t i = 0; i < agreed; ++i) _clientProxies[i]->END_SESSION();
  return false;
}

void _ScanSessionAll::END_SESSION() {
  if (!_haveSessionAllready.exchange(false)) return;
  for (auto& c : _clientProxies) c->END_SESSION();
}

_ScanSessionBMP::_ScanSessionBMP(const ScanSessionEnvironment& env) : ScanSessionClient(NoProxy{}, env) {}
