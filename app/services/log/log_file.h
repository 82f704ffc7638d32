// The program's daily log.
//
// One file per local calendar day, named "%Y-%m-%d" + ".log", in the folder
// "Log" below the writable program folder (program_folder.h). Each line is
// "[%H:%M:%S] " of the local time, the message, then "\r\n". Lines are only
// appended: the file is opened, written with one append and closed per line,
// under a lock, so lines from several threads (and processes) never mix.
// A failure to open the file drops the line silently.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vantrel {

using LogClock = std::function<std::chrono::system_clock::time_point()>;

// A daily log in a given folder with a given clock; the folder is created
// (one level) on the first write when missing.
class DailyLog {
 public:
  explicit DailyLog(std::function<std::filesystem::path()> folder,
                    LogClock clock = [] { return std::chrono::system_clock::now(); });

  void WriteLine(std::string_view text);

  // "YYYY-MM-DD.log" and "[hh:mm:ss] " for a moment, in local time.
  static std::string FileNameFor(std::chrono::system_clock::time_point when);
  static std::string LinePrefixFor(std::chrono::system_clock::time_point when);

 private:
  std::function<std::filesystem::path()> folder_;
  LogClock clock_;
  std::mutex mutex_;
};

// The process-wide program log.
class CLogFile {
 public:
  virtual ~CLogFile() = default;

  // Appends one line to today's file in GetWritableFolder() + "/Log".
  static void WriteLine(std::string_view text);

  // Folder of the program log (writable folder + "/Log").
  static std::filesystem::path Folder();

  // Replaces the clock of the process-wide log; an empty clock restores the
  // system clock. For tests of the day change.
  static void SetClockForTesting(LogClock clock);
};

}  // namespace vantrel
