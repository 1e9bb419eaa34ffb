#include "device/access/AccessLog.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

#include "device/log/DeviceLog.h"

namespace vxdev {
namespace {
std::mutex g_mutex;
std::deque<std::string>& Lines() {
  static std::deque<std::string> lines;
  return lines;
}
}  // namespace

void AccessLog(bool error, const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  theLog.LogPrintf(static_cast<LONG>(error ? (LOG_CLASS_ERROR | LOG_DETAIL_DEVICE) : (LOG_CLASS_ORDINARY | LOG_DETAIL_DEVICE)),
                   "%s", text);
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& lines = Lines();
  lines.emplace_back(text);
  while (lines.size() > 256) lines.pop_front();
}

std::vector<std::string> RecentAccessLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return {Lines().begin(), Lines().end()};
}

void ClearAccessLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Lines().clear();
}

std::string FirstFewReasons(const std::vector<std::string>& reasons) {
  constexpr size_t kFew = 3;
  std::string text;
  for (size_t i = 0; i < reasons.size() && i < kFew; ++i) text += (i ? "; " : "") + reasons[i];
  if (reasons.size() > kFew) text += " (and " + std::to_string(reasons.size() - kFew) + " more)";
  return text;
}

}  // namespace vxdev
