// A process of its own for the bus tests: an owner running a gatekeeper, or
// a client taking commands from its standard input. Every event is a line
// on standard output.
//
//   peer owner PID CLOCK SLEEP  time runs CLOCK times as fast for the
//                               heartbeat, the delegate waits SLEEP times
//                               shorter; serves until standard input ends
//   peer client PID BEAT        beats BEAT times a second; commands:
//                               begin, end, status, proxy
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "framework/monitor/ScanSessionGateKeeper.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class Owner : public _ScanSessionDelegate {
 public:
  bool disconnect() override {
    Say("delegate disconnect");
    return true;
  }
  void connect() override { Say("delegate connect"); }
  std::optional<vxplat::PlistValue> scannerStatus() override {
    vxplat::PlistValue s;
    s.set("owner", vxplat::PlistValue::Integer(::getpid()));
    return s;
  }
  void setScannerSettings(const vxplat::PlistValue&) override { Say("settings"); }
};

std::chrono::milliseconds Every(double perSecond) {
  return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(1000.0 / perSecond)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string mode = argv[1];
  const auto pid = static_cast<unsigned short>(std::strtoul(argv[2], nullptr, 0));
  ScanSessionEnvironment env;
  env.log = [](const std::string& line) { Say("log: " + line); };
  if (mode == "owner" && argc == 5) {
    const double clock = std::atof(argv[3]), sleep = std::atof(argv[4]);
    const auto base = ScanSessionEnvironment::Clock::now();
    env.now = [=] {
      auto real = ScanSessionEnvironment::Clock::now() - base;
      return base + std::chrono::duration_cast<ScanSessionEnvironment::Clock::duration>(real * clock);
    };
    env.sleep = [=](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s / sleep)); };
    env.checkInterval = Every(clock);
    Owner owner;
    ScanSessionGateKeeper gk(pid, &owner, env);
    Say(gk.serving() ? "serving yes" : "serving no");
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    gk.disconnect();
    return 0;
  }
  if (mode == "client") {
    env.beatInterval = Every(std::atof(argv[3]));
    std::unique_ptr<ScanSessionClient> client = ScanSessionClient::clientForPID(pid, env);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "begin")
        Say(client->BEGIN_SESSION() ? "begin YES" : "begin NO");
      else if (line == "end") {
        client->END_SESSION();
        Say("end");
      } else if (line == "status") {
        auto s = client->scannerStatus();
        const vxplat::PlistValue* owner = s ? s->find("owner") : nullptr;
        Say("status " + (owner ? std::to_string(owner->integer()) : std::string("none")));
      } else if (line == "proxy") {
        Say(client->hasProxy() ? "proxy yes" : "proxy no");
      }
    }
    return 0;
  }
  return 2;
}
