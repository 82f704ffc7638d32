// A pushed file fetched by the receiver in byte ranges from the tarnelcast
// file server, directly and through `tarnelcast push`.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "sender/api/tarnels.h"
#include "sender/push/quenta_client.h"
#include "tests/integration/push/status_recorder.h"
#include "receiver/push/push_receiver.h"
#include "tools/tarnelcast/range_file_server.h"

namespace tarnels::push {
namespace {

using receiver::push::PushReceiver;
using receiver::push::PushReceiverOptions;
using tarnelcast::ChooseRange;
using tarnelcast::RangeKind;
using testing::StatusRecorder;

// The test file is 5 * 65536 + 1234 bytes. A fetch in 64 KiB ranges therefore takes five full
// ranges and one of 1234 bytes, which is the 6 range requests expected below.
constexpr std::size_t kRangeBytes = 64 * 1024;

// Expected results: an empty header, a last below its first, several ranges, a non-numeric bound,
// another unit or an overflowing number all fall back to the whole file. A last past the end is
// clamped to 999. The suffix "-100" means bytes 900 to 999, and a suffix longer than the file
// means all of it. A start at 1000 or the suffix "-0" is unsatisfiable.
TEST(ChooseRangeTest, SingleRangesAgainstAFileOf1000Bytes) {
  struct Case {
    const char* header;
    RangeKind kind;
    std::uint64_t first;
    std::uint64_t last;
  };
  const Case cases[] = {
      {"", RangeKind::kWhole, 0, 0},
      {"bytes=0-99", RangeKind::kPartial, 0, 99},
      {"bytes=900-", RangeKind::kPartial, 900, 999},
      {"bytes=900-5000", RangeKind::kPartial, 900, 999},
      {"bytes=-100", RangeKind::kPartial, 900, 999},
      {"bytes=-5000", RangeKind::kPartial, 0, 999},
      {"bytes=1000-", RangeKind::kUnsatisfiable, 0, 0},
      {"bytes=-0", RangeKind::kUnsatisfiable, 0, 0},
      {"bytes=5-2", RangeKind::kWhole, 0, 0},
      {"bytes=0-1,5-6", RangeKind::kWhole, 0, 0},
      {"bytes=x-1", RangeKind::kWhole, 0, 0},
      {"items=0-1", RangeKind::kWhole, 0, 0},
      {"bytes=99999999999999999999999-", RangeKind::kWhole, 0, 0},
  };
  for (const Case& c : cases) {
    const auto choice = ChooseRange(c.header, 1000);
    EXPECT_EQ(choice.kind, c.kind) << c.header;
    // First and last only mean something for a partial result, so the other kinds check only the
    // kind.
    if (c.kind == RangeKind::kPartial) {
      EXPECT_EQ(choice.range.first, c.first) << c.header;
      EXPECT_EQ(choice.range.last, c.last) << c.header;
    }
  }
}

class MediaFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the directory name keeps concurrent test processes from sharing or
    // removing each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("push-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The space in the file name checks that the server percent-encodes it, giving
    // /clip%20one.mp4.
    file_ = dir_ / "clip one.mp4";
    // A fixed seed gives the same content on every run. Random bytes make any range that is
    // misplaced, repeated or missing show up in the byte comparison.
    std::mt19937 random(7);
    content_.resize(5 * kRangeBytes + 1234);
    for (char& c : content_) c = static_cast<char>(random());
    std::ofstream(file_, std::ios::binary).write(content_.data(), static_cast<std::streamsize>(content_.size()));
    ASSERT_TRUE(receiver_.Start());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static PushReceiverOptions FetchingReceiver() {
    PushReceiverOptions options;
    options.fetch.range_bytes = kRangeBytes;
    return options;
  }

  std::filesystem::path dir_;
  std::filesystem::path file_;
  std::string content_;
  // Members are built in declaration order before SetUp runs, so the receiver exists with its
  // fetch options and SetUp only starts it.
  PushReceiver receiver_{FetchingReceiver()};
};

TEST_F(MediaFileTest, ReceiverFetchesThePushedFileInRangesAndReportsItsProgress) {
  tarnelcast::RangeFileServer server(file_, "127.0.0.1");
  ASSERT_TRUE(server.Start());
  StatusRecorder statuses;
  QuentaClient client(QuentaOptions{std::chrono::milliseconds(3000), std::chrono::milliseconds(10000),
                                    statuses.Sink()});
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + server.UrlPath();
  EXPECT_EQ(server.UrlPath(), "/clip%20one.mp4");
  ASSERT_EQ(client.StartMedia("127.0.0.1", std::to_string(receiver_.Port()).c_str(), url.c_str()), kMediaOk);
  // Statuses arrive on library threads, so the test waits for completion before reading the list.
  ASSERT_TRUE(statuses.WaitFor(TARNELS_STATUS_MEDIA_COMPLETED));
  // The whole list is compared, so an extra or repeated status, or a different order, fails the
  // test.
  EXPECT_EQ(statuses.Codes(), (std::vector<int>{600, 601, 605}));
  const auto fetch = receiver_.LastFetch();
  ASSERT_TRUE(fetch.has_value());
  ASSERT_TRUE(fetch->ok) << fetch->error;
  EXPECT_EQ(fetch->range_requests, 6);
  EXPECT_EQ(fetch->total_bytes, content_.size());
  EXPECT_TRUE(fetch->data == content_);
}

#ifdef TARNELCAST_PATH
// Runs tarnelcast with args; returns its exit status and stdout.
std::pair<int, std::string> RunTarnelcast(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) return {-1, ""};
  const pid_t child = ::fork();
  // In the child, stdout is pointed at the pipe and both original ends are closed. The parent must
  // also close its write end, as it does after this block, or its read loop would never see end of
  // file.
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    // execv needs a null-terminated array of mutable char pointers. The local copies give writable
    // storage that lasts until execv replaces the process, and 127 is the exit status if execv
    // fails.
    std::vector<char*> argv;
    std::string program = TARNELCAST_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char chunk[4096];
  ssize_t count = 0;
  while ((count = ::read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(count));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that ended by a signal is reported as -1, the same value returned when the pipe cannot
  // be made.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// A local file path is given instead of a URL, so tarnelcast must serve the file itself. --json
// makes its stdout the JSON event lines checked below.
TEST_F(MediaFileTest, TarnelcastServesALocalFileAndPrintsEveryStatus) {
  const auto [exit_code, output] = RunTarnelcast({"--json", "push", "127.0.0.1", "--quenta",
                                                  std::to_string(receiver_.Port()), file_.string(), "--seconds", "60"});
  EXPECT_EQ(exit_code, 0) << output;
  // Standard output is JSON lines only: the engine's own "guid:" lines go to stderr.
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.starts_with("{") && line.ends_with("}")) << "not a JSON line: " << line;
  for (int code : {600, 601, 605})
    EXPECT_NE(output.find("{\"event\":\"status\",\"code\":" + std::to_string(code) + "}"), std::string::npos)
        << code << "\n" << output;
  EXPECT_NE(output.find("{\"event\":\"push\",\"result\":0,"), std::string::npos) << output;
  EXPECT_NE(output.find("{\"event\":\"done\",\"final_status\":605}"), std::string::npos) << output;
  const auto fetch = receiver_.LastFetch();
  ASSERT_TRUE(fetch.has_value());
  EXPECT_TRUE(fetch->ok) << fetch->error;
  EXPECT_TRUE(fetch->data == content_);
  ASSERT_TRUE(receiver_.LastPlay().has_value());
  EXPECT_TRUE(receiver_.LastPlay()->request_line.starts_with("POST /play "));
}

// The receiver's Quenta port is given as 1, where nothing is expected to listen. The push should
// therefore fail with exit status 1 and print the connect error with code 101.
TEST_F(MediaFileTest, TarnelcastReportsAnUnreachableReceiver) {
  const auto [exit_code, output] =
      RunTarnelcast({"push", "127.0.0.1", "--quenta", "1", "http://127.0.0.1:9/a.mp3"});
  EXPECT_EQ(exit_code, 1);
  EXPECT_NE(output.find("could not connect to the receiver's Quenta port (101)"), std::string::npos) << output;
}
#endif

}  // namespace
}  // namespace tarnels::push
