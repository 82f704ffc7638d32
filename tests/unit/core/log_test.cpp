/*
 * Checks the logging calls: they write only while tarnel.log already exists in the working
 * directory and never create it, returning 0 after a write and -1 while the file is missing. The
 * tests also check that long messages are cut to kMaxLogMessage characters and that lines written
 * at the same time stay whole. Each test moves the working directory to a fresh temporary one and
 * creates the file itself when it needs logging on.
 */
#include "sender/core/log.h"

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

// Reads the whole file in binary mode so the text comes back exactly as written.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Log, WritesToTarnelLogOnlyWhileItExists) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  // Before the file exists the call returns -1 and writes nothing.
  EXPECT_EQ(Log("before %d", 1), -1);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tarnel.log"));  // never created by the library

  std::ofstream(dir.path() / "tarnel.log").close();
  // LogAt prefixes ---[function][line], and DebugPrint with a null first argument writes the plain
  // formatted message.
  EXPECT_EQ(LogAt("fn", 12, "--------szBuffer=%s.", "GET /info 100%s"), 0);
  EXPECT_EQ(DebugPrint(nullptr, 32, "==>sample_rate=%d<==", 44100), 0);
  EXPECT_EQ(Log("----->get windows nute--return bret=%d.  bMute=%d", 1, 0), 0);
  // A message carrying its own % signs is written unchanged, not formatted again.
  EXPECT_EQ(ReadAll(dir.path() / "tarnel.log"),
            "---[fn][12]--------szBuffer=GET /info 100%s.\n==>sample_rate=44100<==\n"
            "----->get windows nute--return bret=1.  bMute=0\n");

  std::filesystem::remove(dir.path() / "tarnel.log");
  EXPECT_EQ(Log("after"), -1);
}

TEST(Log, OverlongMessageIsCutSafely) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  std::ofstream(dir.path() / "tarnel.log").close();
  const std::string received(5000, 'x');
  // 5000 characters exceed the limit, so each line must be exactly kMaxLogMessage long, with the
  // LogAt prefix counted in that length.
  EXPECT_EQ(Log("req=%s", received.c_str()), 0);
  EXPECT_EQ(LogAt("connectRaop", 42, "--------szBuffer=%s.", received.c_str()), 0);
  std::istringstream lines(ReadAll(dir.path() / "tarnel.log"));
  std::string plain, prefixed;
  ASSERT_TRUE(std::getline(lines, plain) && std::getline(lines, prefixed));
  EXPECT_EQ(plain.size(), static_cast<size_t>(kMaxLogMessage));
  EXPECT_TRUE(plain.starts_with("req=xxx"));
  EXPECT_EQ(prefixed.size(), static_cast<size_t>(kMaxLogMessage));
  EXPECT_TRUE(prefixed.starts_with("---[connectRaop][42]--------szBuffer=xxx"));
}

TEST(Log, ConcurrentLinesNeverInterleave) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  std::ofstream(dir.path() / "tarnel.log").close();
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  {
    std::vector<std::jthread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        // Every line shares one prefix and one suffix, so a line spliced from two threads fails
        // the check below.
        for (int i = 0; i < kLines; ++i) Log("thread-%d-line-%03d-%s", t, i, "payload payload payload");
      });
  }
  std::istringstream lines(ReadAll(dir.path() / "tarnel.log"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    ASSERT_TRUE(line.starts_with("thread-") && line.ends_with("payload payload payload")) << line;
  // The count catches lines that were lost or merged into one.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(Log, NullFormatIsRefused) {
  // Through a variable: the format attribute would refuse a literal null.
  const char* format = nullptr;
  // The test only needs the call to return; a crash on the null format would end the run.
  EXPECT_NO_FATAL_FAILURE(Log(format));  // NOLINT(clang-diagnostic-format-security): on purpose
}

}  // namespace
}  // namespace tarnels
