/*
 * Appends time-stamped lines to one file per local day in a log folder. DailyLog takes its folder
 * and clock as functions and calls them again for each line. CLogFile routes to one process-wide
 * DailyLog whose clock is GlobalNow. GlobalNow returns the clock set for testing when one is set,
 * and the system clock otherwise. Each line opens, appends to and closes its file.
 */
#include "app/services/log/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "app/services/system/program_folder.h"

namespace vantrel {
namespace {

std::tm LocalTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return local;
}

std::string Format(std::chrono::system_clock::time_point when, const char* format) {
  const std::tm local = LocalTime(when);
  char text[64] = {};
  // strftime returns 0 when the result does not fit in 64 bytes, which gives empty text.
  const size_t length = std::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

// Appends the whole buffer with one write where the kernel allows; O_APPEND
// keeps each write at the end even when another process appends too.
bool AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // EINTR retries the write. A short write loops on the rest, and zero or any other error stops
    // with false.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  ::close(fd);
  return ok;
}

std::mutex& GlobalClockMutex() {
  static std::mutex mutex;
  return mutex;
}

LogClock& GlobalClock() {
  static LogClock clock;
  return clock;
}

std::chrono::system_clock::time_point GlobalNow() {
  std::lock_guard lock(GlobalClockMutex());
  // The lock keeps SetClockForTesting from replacing the clock function while it is being called.
  return GlobalClock() ? GlobalClock()() : std::chrono::system_clock::now();
}

DailyLog& GlobalLog() {
  static DailyLog log([] { return CLogFile::Folder(); }, [] { return GlobalNow(); });
  return log;
}

}  // namespace

DailyLog::DailyLog(std::function<std::filesystem::path()> folder, LogClock clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {}

std::string DailyLog::FileNameFor(std::chrono::system_clock::time_point when) {
  // Year first with zero-padded month and day, so file names sort in day order.
  return Format(when, "%Y-%m-%d") + ".log";
}

std::string DailyLog::LinePrefixFor(std::chrono::system_clock::time_point when) {
  return Format(when, "[%H:%M:%S] ");
}

void DailyLog::WriteLine(std::string_view text) {
  // One lock over time, folder and append: lines leave in the order of their
  // time stamps and a line never lands in the file of the day before.
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  std::string line = LinePrefixFor(now);
  line.append(text);
  line.append("\r\n");

  const std::filesystem::path folder = folder_();
  // With no folder the line is dropped without any report.
  if (folder.empty()) return;
  std::error_code error;
  // Creates only the last folder level; if that fails, the open in AppendToFile fails and the line
  // is lost.
  if (!std::filesystem::is_directory(folder, error)) std::filesystem::create_directory(folder, error);
  AppendToFile(folder / FileNameFor(now), line);
}

void CLogFile::WriteLine(std::string_view text) { GlobalLog().WriteLine(text); }

std::filesystem::path CLogFile::Folder() {
  const std::string writable = GetWritableFolder();
  // Empty path when no writable folder exists, which DailyLog::WriteLine treats as nowhere to
  // write.
  if (writable.empty()) return {};
  return std::filesystem::path(writable) / "Log";
}

void CLogFile::SetClockForTesting(LogClock clock) {
  std::lock_guard lock(GlobalClockMutex());
  GlobalClock() = std::move(clock);
}

}  // namespace vantrel
