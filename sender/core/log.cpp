#include "sender/core/log.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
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

// A message being formatted: at most kMaxLogMessage bytes plus the line end.
class Message {
 public:
  void Append(const char* format, va_list args) __attribute__((format(printf, 2, 0))) {
    if (format == nullptr) format = "(null format)";
    const int room = kMaxLogMessage - length_;
    if (room <= 0) return;
    const int written = std::vsnprintf(text_ + length_, static_cast<size_t>(room) + 1, format, args);
    if (written > 0) length_ += written < room ? written : room;
  }
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    Append(format, args);
    va_end(args);
  }

  // Writes the line to the debug channel and, while it exists, to the file.
  int Write() {
    text_[length_] = '\n';
    const size_t size = static_cast<size_t>(length_) + 1;
    if (DebugChannelEnabled()) WriteFully(STDERR_FILENO, text_, size);
    // O_APPEND without O_CREAT: the file log is on only while the file exists.
    // Text and line end go out in one write so lines of concurrent threads never mix.
    const int fd = ::open(kLogFileName, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return -1;
    WriteFully(fd, text_, size);
    ::close(fd);
    return 0;
  }

 private:
  char text_[kMaxLogMessage + 2] = {};  // one extra byte for the line end
  int length_ = 0;
};

}  // namespace

int VLog(const char* format, va_list args) {
  Message message;
  message.Append(format, args);
  return message.Write();
}

int Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = VLog(format, args);
  va_end(args);
  return result;
}

int LogAt(const char* function, int line, const char* format, ...) {
  Message message;
  message.AppendFormat("---[%s][%d]", function != nullptr ? function : "", line);
  va_list args;
  va_start(args, format);
  message.Append(format, args);
  va_end(args);
  return message.Write();
}

int DebugPrint(const void* /*context*/, int /*level*/, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = VLog(format, args);
  va_end(args);
  return result;
}

void LogTimeLine(const char* function, int line, const char* suffix) {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  LogAt(function, line, "------------%4d/%02d/%02d %02d:%02d:%02d.%03d 星期%1d-----%s", local.tm_year + 1900,
        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
        static_cast<int>(now.tv_usec / 1000), local.tm_wday, suffix);
}

}  // namespace tarnels
