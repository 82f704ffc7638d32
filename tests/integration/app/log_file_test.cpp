/*
 * Tests DailyLog, which appends each line to a file named for its day, with a "[HH:MM:SS] " prefix
 * and a CRLF end. The folder and the clock are both passed in as callables and read on every
 * write. The fixture sets TZ to UTC and keeps an atomic clock value that tests move between
 * writes, so file names and prefixes are exact. The cases cover the date rollover, appending to an
 * earlier day's file, dropping a line when the folder cannot be made, and whole lines under
 * concurrent writers. The last case checks that the static CLogFile writes under
 * VANTREL_DATA_DIR/Log.
 */
#include "app/services/log/log_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <ctime>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/integration/app/temp_folder.h"

namespace vantrel {
namespace {

using std::chrono::system_clock;
using testing::ReadFileBytes;
using testing::TempFolder;

// Local time is UTC for these tests, so the moments below are exact.
system_clock::time_point Utc(int year, int month, int day, int hour, int minute, int second) {
  // timegm reads the fields as UTC, so the result does not depend on the local zone. tm_year
  // counts from 1900 and tm_mon from 0; for example Utc(2017, 8, 1, 9, 5, 7) is 09:05:07 on
  // 2017-08-01.
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return system_clock::from_time_t(::timegm(&fields));
}

class DailyLogTest : public ::testing::Test {
 protected:
  // With TZ at UTC0, the local-time file names and prefixes that DailyLog produces match the Utc()
  // moments exactly.
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }

  std::filesystem::path LogFolder() const { return temp_.path() / "Log"; }

  // Both callables capture this and are read at each write, so assigning now_ takes effect on the
  // very next line.
  DailyLog MakeLog() {
    return DailyLog([this] { return LogFolder(); }, [this] { return now_.load(); });
  }

  TempFolder temp_;
  std::atomic<system_clock::time_point> now_{Utc(2017, 8, 1, 9, 5, 7)};
};

TEST_F(DailyLogTest, NamesPrefixesAndLineEnds) {
  EXPECT_EQ(DailyLog::FileNameFor(Utc(2017, 8, 1, 0, 0, 0)), "2017-08-01.log");
  EXPECT_EQ(DailyLog::LinePrefixFor(Utc(2017, 8, 1, 23, 4, 5)), "[23:04:05] ");

  DailyLog log = MakeLog();
  // The folder does not exist before the first write; WriteLine has to create it.
  ASSERT_FALSE(std::filesystem::exists(LogFolder()));
  log.WriteLine("OnInitDialog");
  now_ = Utc(2017, 8, 1, 9, 5, 8);
  log.WriteLine("8880");
  EXPECT_EQ(ReadFileBytes(LogFolder() / "2017-08-01.log"), "[09:05:07] OnInitDialog\r\n[09:05:08] 8880\r\n");
}

TEST_F(DailyLogTest, NewFileAtMidnight) {
  DailyLog log = MakeLog();
  now_ = Utc(2017, 12, 31, 23, 59, 59);
  log.WriteLine("last of the year");
  now_ = Utc(2018, 1, 1, 0, 0, 0);
  log.WriteLine("first of the year");
  EXPECT_EQ(ReadFileBytes(LogFolder() / "2017-12-31.log"), "[23:59:59] last of the year\r\n");
  EXPECT_EQ(ReadFileBytes(LogFolder() / "2018-01-01.log"), "[00:00:00] first of the year\r\n");

  // Going back to an earlier day appends to that day's file; nothing is truncated.
  now_ = Utc(2017, 12, 31, 23, 59, 59);
  log.WriteLine("late");
  EXPECT_EQ(ReadFileBytes(LogFolder() / "2017-12-31.log"),
            "[23:59:59] last of the year\r\n[23:59:59] late\r\n");
}

// Two missing ancestors: the write must fail quietly, throw nothing and create no folder at all.
TEST_F(DailyLogTest, UnwritableFolderDropsTheLine) {
  DailyLog log([this] { return temp_.path() / "missing" / "deeper" / "Log"; },
               [this] { return now_.load(); });
  log.WriteLine("dropped");  // only one level is created; the parent is missing
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "missing"));
}

TEST_F(DailyLogTest, ConcurrentWritersKeepWholeLines) {
  DailyLog log = MakeLog();
  constexpr int kThreads = 6;
  constexpr int kLines = 400;
  const std::string filler(300, 'x');  // long lines make a torn write visible
  {
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t)
      writers.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) log.WriteLine("t" + std::to_string(t) + " " + std::to_string(i) + " " + filler);
      });
  }
  std::istringstream lines(ReadFileBytes(LogFolder() / "2017-08-01.log"));
  // getline strips the "\n", leaving the "\r" of CRLF, so each whole line must match one record of
  // exactly 300 fillers.
  const std::regex shape("\\[09:05:07\\] t[0-9] [0-9]+ x{300}\r");
  std::vector<int> next(kThreads, 0);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_TRUE(std::regex_match(line, shape)) << line.substr(0, 40);
    // "[09:05:07] " is 11 bytes and "t" is at 11, so the thread digit sits at 12 and the counter
    // starts at 14; stoi stops at the following space.
    const int thread = line[12] - '0';
    // Each thread's lines appear in its own order.
    EXPECT_EQ(std::stoi(line.substr(14)), next[thread]++);
  }
  // 6 × 400 = 2400 lines: none may be lost, merged or split.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(DailyLogTest, ProgramLogGoesToTheWritableFolder) {
  ::setenv("VANTREL_DATA_DIR", temp_.path().c_str(), 1);
  // The static logger's clock is replaced, then reset with nullptr before the check, so later code
  // gets the real time again.
  CLogFile::SetClockForTesting([this] { return now_.load(); });
  EXPECT_EQ(CLogFile::Folder(), LogFolder());
  CLogFile::WriteLine("~CvantrelDlg");
  CLogFile::SetClockForTesting(nullptr);
  ::unsetenv("VANTREL_DATA_DIR");
  EXPECT_EQ(ReadFileBytes(LogFolder() / "2017-08-01.log"), "[09:05:07] ~CvantrelDlg\r\n");
}

}  // namespace
}  // namespace vantrel
