// Fuzz programs whose code under test logs a line for every refused input:
// the lines go to /dev/null while the call runs, the sanitizers' reports
// keep the real standard error.
#pragma once

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace vxfuzz {

class QuietStderr {
 public:
  // Once, from LLVMFuzzerInitialize.
  void init() {
    m_stderr = dup(2);
    m_devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (m_stderr < 0 || m_devnull < 0) std::abort();
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(m_stderr)));
  }
  // Runs `call` with standard error on /dev/null and returns its result.
  template <typename F>
  auto run(F&& call) {
    dup2(m_devnull, 2);
    auto result = call();
    dup2(m_stderr, 2);
    return result;
  }

 private:
  int m_stderr = -1;
  int m_devnull = -1;
};

}  // namespace vxfuzz
