#include "sender/api/log.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tarnels {
namespace {

constexpr const char* kLogFileName = "tarnel.log";

bool DebugChannelEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("TARNELS_DEBUG");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
  }();
  return enabled;
}

// Writes all of buffer or gives up; the log never blocks its caller on errors.
void WriteFully(int fd, const char* buffer, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, buffer, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    buffer += written;
    length -= static_cast<size_t>(written);
  }
}

}  // namespace

int VLog(const char* format, va_list args) {
  // One extra byte for the line end appended below.
  char message[kMaxLogMessage + 2];
  if (format == nullptr) format = "(null format)";
  int length = std::vsnprintf(message, kMaxLogMessage + 1, format, args);
  if (length < 0) length = 0;
  if (length > kMaxLogMessage) length = kMaxLogMessage;
  message[length] = '\n';

  if (DebugChannelEnabled()) WriteFully(STDERR_FILENO, message, static_cast<size_t>(length) + 1);

  // O_APPEND without O_CREAT: the file log is on only while the file exists.
  // Text and line end go out in one write so lines of concurrent threads never mix.
  const int fd = ::open(kLogFileName, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return -1;
  WriteFully(fd, message, static_cast<size_t>(length) + 1);
  ::close(fd);
  return 0;
}

int DebugPrint(const void* /*context*/, int /*level*/, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = VLog(format, args);
  va_end(args);
  return result;
}

void LogTimeLine(const char* function, int line) {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  DebugOutput("---[%s][%d]------------%4d/%02d/%02d %02d:%02d:%02d.%03d 星期%1d-----", function, line,
              local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
              local.tm_sec, static_cast<int>(now.tv_usec / 1000), local.tm_wday);
}

}  // namespace tarnels

extern "C" TARNELS_API int DebugOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = tarnels::VLog(format, args);
  va_end(args);
  return result;
}
