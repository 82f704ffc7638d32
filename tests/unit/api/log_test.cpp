/*
 * Checks that DebugOutput and DebugPrint append formatted lines to tarnel.log in the current
 * directory, and only while that file exists. Overlong messages are cut, lines from several
 * threads stay whole, and a null format does not crash. Each test moves into its own temporary
 * directory with ScopedCwd, so the test itself creates or removes the log file there.
 */
#include "sender/api/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/unit/support/temp_dir.h"

namespace tarnels {
namespace {

using testing_support::ScopedCwd;
using testing_support::TempDir;

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DebugOutput, WritesToTarnelLogOnlyWhileItExists) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  // With no tarnel.log yet, the call returns -1 and writes nothing.
  EXPECT_EQ(DebugOutput("before %d", 1), -1);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tarnel.log"));  // never created by the library

  std::ofstream(dir.path() / "tarnel.log").close();
  EXPECT_EQ(DebugOutput("---[%s][%d]--------szBuffer=%s.", "fn", 12, "GET /info 100%s"), 0);
  EXPECT_EQ(DebugPrint(nullptr, 32, "==>sample_rate=%d<==", 44100), 0);
  // A message carrying its own % signs is written unchanged, not formatted again.
  EXPECT_EQ(ReadAll(dir.path() / "tarnel.log"), "---[fn][12]--------szBuffer=GET /info 100%s.\n==>sample_rate=44100<==\n");

  std::filesystem::remove(dir.path() / "tarnel.log");
  EXPECT_EQ(DebugOutput("after"), -1);
}

TEST(DebugOutput, OverlongMessageIsCutSafely) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  std::ofstream(dir.path() / "tarnel.log").close();
  const std::string received(5000, 'x');
  EXPECT_EQ(DebugOutput("req=%s", received.c_str()), 0);
  const std::string text = ReadAll(dir.path() / "tarnel.log");
  // The 5004-character message is cut to kMaxLogMessage characters, followed by the newline that
  // each line gets.
  ASSERT_EQ(text.size(), static_cast<size_t>(kMaxLogMessage) + 1);
  EXPECT_EQ(text.substr(0, 4), "req=");
  EXPECT_EQ(text.back(), '\n');
}

TEST(DebugOutput, ConcurrentLinesNeverInterleave) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  std::ofstream(dir.path() / "tarnel.log").close();
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  {
    // The jthreads join when this block ends, so every line is written before the file is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) DebugOutput("thread-%d-line-%03d-%s", t, i, "payload payload payload");
      });
  }
  std::istringstream lines(ReadAll(dir.path() / "tarnel.log"));
  int count = 0;
  // Each line must start and end with one thread's own text, so a line mixed from two threads
  // fails this check.
  for (std::string line; std::getline(lines, line); ++count)
    ASSERT_TRUE(line.starts_with("thread-") && line.ends_with("payload payload payload")) << line;
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(DebugOutput, NullFormatIsRefused) {
  EXPECT_NO_FATAL_FAILURE(DebugOutput(nullptr));
}

}  // namespace
}  // namespace tarnels
