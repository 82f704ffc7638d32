// The media server as receivers on a LAN meet it: real players (ffprobe and a
// seeking ffmpeg, with nginx serving the same file as the reference), and
// peers that hold connections or stop reading (a stopped curl, a rate-limited
// curl, raw sockets).
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/mediaserver/media_server.h"
#include "tests/integration/mediaserver/http_client.h"
#include "tests/support/child_process.h"
#include "tests/support/nginx_server.h"
#include "tests/unit/mediaserver/temp_tree.h"

namespace mediaserver {
namespace {

using namespace std::chrono_literals;

struct CommandResult {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string output;
};

// Runs a shell command and returns its standard output and exit status.
CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits up to `timeout` for `done`; true when it came.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

MediaServer::Options LoopbackOptions() {
  MediaServer::Options options;
  options.bind_address = "127.0.0.1";
  return options;
}

// ---------------------------------------------------------------------------
// Players: the answers must let FFmpeg open, probe and seek a file exactly as
// it does against nginx.

class PlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new testing::TempTree;
    // FFmpeg's MP4 muxer writes the index ("moov") after the media data unless
    // asked to move it: a player has to fetch the end of the file first.
    const std::string movie = tree_->Path("www/clip.mp4");
    std::filesystem::create_directories(tree_->Path("www"));
    const CommandResult made = RunCommand(
        "ffmpeg -nostdin -v error -f lavfi -i testsrc=duration=8:size=320x240:rate=25 -f lavfi "
        "-i sine=frequency=440:duration=8 -c:v mpeg4 -q:v 4 -g 25 -c:a aac -shortest -y '" + movie + "'");
    ASSERT_EQ(made.status, 0) << "ffmpeg could not make the test clip";
    const std::string bytes = ReadWholeFile(movie);
    ASSERT_GT(bytes.find("moov"), bytes.find("mdat")) << "the clip's index must sit at its end";
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }

  void SetUp() override {
    server_ = std::make_unique<MediaServer>(LoopbackOptions());
    ASSERT_TRUE(server_->StartMediaServer());
    server_->ChooseFile(tree_->Path("www/clip.mp4"));
    std::filesystem::create_directories(tree_->Path("nginx-" + std::to_string(::getpid())));
    nginx_ = std::make_unique<vantrel::testing_support::NginxServer>(
        tree_->Path("www"), tree_->Path("nginx-" + std::to_string(::getpid())));
    ASSERT_TRUE(nginx_->running());
  }

  std::string OurUrl() const { return "http://127.0.0.1:" + server_->PortText() + "/clip.mp4"; }
  std::string NginxUrl() const { return "http://" + nginx_->HostText() + "/clip.mp4"; }
  static std::string LocalPath() { return tree_->Path("www/clip.mp4"); }

  static testing::TempTree* tree_;
  std::unique_ptr<MediaServer> server_;
  std::unique_ptr<vantrel::testing_support::NginxServer> nginx_;
};

testing::TempTree* PlayerTest::tree_ = nullptr;

TEST_F(PlayerTest, FfprobeReadsTheClipAsFromNginx) {
  const std::string probe =
      "ffprobe -v error -show_entries format=duration,size:stream=codec_name,nb_frames -of default=nw=1 ";
  const CommandResult reference = RunCommand(probe + "'" + NginxUrl() + "' 2>&1");
  ASSERT_EQ(reference.status, 0) << reference.output;
  ASSERT_NE(reference.output.find("codec_name=mpeg4"), std::string::npos) << reference.output;
  const CommandResult ours = RunCommand(probe + "'" + OurUrl() + "' 2>&1");
  EXPECT_EQ(ours.status, 0) << ours.output;
  EXPECT_EQ(ours.output, reference.output);
}

TEST_F(PlayerTest, SeekingFfmpegDecodesTheSameFramesAsFromNginx) {
  // Input seeking over HTTP: FFmpeg asks for the index at the end, then for
  // the byte range of the chosen moment, and decodes from there.
  for (const char* moment : {"5.0", "1.2", "7.5"}) {
    SCOPED_TRACE(moment);
    const std::string seek = std::string("ffmpeg -nostdin -v error -ss ") + moment + " -i ";
    const std::string tail = " -map 0:v -frames:v 10 -f framemd5 - 2>&1";
    const CommandResult local = RunCommand(seek + "'" + LocalPath() + "'" + tail);
    ASSERT_EQ(local.status, 0) << local.output;
    ASSERT_NE(local.output.find("\n0,          9,"), std::string::npos) << local.output;  // ten frames
    const CommandResult reference = RunCommand(seek + "'" + NginxUrl() + "'" + tail);
    EXPECT_EQ(reference.status, 0) << reference.output;
    EXPECT_EQ(reference.output, local.output);
    const CommandResult ours = RunCommand(seek + "'" + OurUrl() + "'" + tail);
    EXPECT_EQ(ours.status, 0) << ours.output;
    EXPECT_EQ(ours.output, local.output);
  }
  // Both servers were asked for ranges, not only for the whole file.
  EXPECT_NE(nginx_->AccessLog().find("\" 206 "), std::string::npos);
}

TEST_F(PlayerTest, CurlSuffixRangeAsFromNginx) {
  const std::string our_tail = tree_->Path("ours.tail");
  const std::string nginx_tail = tree_->Path("nginx.tail");
  ASSERT_EQ(RunCommand("curl -sS --max-time 20 -r -500 -o '" + our_tail + "' '" + OurUrl() + "'").status, 0);
  ASSERT_EQ(RunCommand("curl -sS --max-time 20 -r -500 -o '" + nginx_tail + "' '" + NginxUrl() + "'").status, 0);
  const std::string whole = ReadWholeFile(LocalPath());
  EXPECT_EQ(ReadWholeFile(nginx_tail), whole.substr(whole.size() - 500));
  EXPECT_EQ(ReadWholeFile(our_tail), whole.substr(whole.size() - 500));
  const std::string head = RunCommand("curl -sS --max-time 20 -o /dev/null -D - -r -500 '" + OurUrl() + "'").output;
  EXPECT_NE(head.find("Content-Range: bytes " + std::to_string(whole.size() - 500) + "-" +
                      std::to_string(whole.size() - 1) + "/" + std::to_string(whole.size()) + "\r\n"),
            std::string::npos)
      << head;
}

// ---------------------------------------------------------------------------
// Peers that hold connections.

class SlowPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sparse: large enough to fill every socket buffer on loopback, cheap to make.
    const std::string path = tree_.Path("media/big.mp4");
    tree_.Write("media/big.mp4", "");
    std::filesystem::resize_file(path, kBigSize);
    tree_.Write("media/small.mp4", "small-file");
  }

  void Start(MediaServer::Options options) {
    options.log = [this](const std::string& line) {
      std::lock_guard lock(log_mutex_);
      log_.push_back(line);
    };
    server_ = std::make_unique<MediaServer>(std::move(options));
    ASSERT_TRUE(server_->StartMediaServer());
  }
  std::string Url() const { return "http://127.0.0.1:" + server_->PortText() + "/big.mp4"; }
  bool Logged(const std::string& text) {
    std::lock_guard lock(log_mutex_);
    for (const std::string& line : log_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  static constexpr std::uintmax_t kBigSize = std::uintmax_t{256} << 20;
  testing::TempTree tree_;
  std::unique_ptr<MediaServer> server_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

TEST_F(SlowPeerTest, StoppedClientIsClosedAfterTheStallTimeOut) {
  MediaServer::Options options = LoopbackOptions();
  options.send_stall_timeout = 500ms;
  Start(std::move(options));
  server_->ChooseFile(tree_.Path("media/big.mp4"));

  // A real client that stops taking bytes, as a hung player does. It is
  // stopped once the answer's first bytes reached it: stopped any earlier, it
  // may not have sent its request yet, which is a different time-out.
  // (Rate-limited, so it is still receiving when it stops.)
  const std::string received = tree_.Path("received");
  test_support::ChildProcess curl({"curl", "-sS", "--limit-rate", "2M", "-o", received, Url()});
  ASSERT_TRUE(curl.started());
  ASSERT_TRUE(WaitFor([&] {
    std::error_code error;
    return std::filesystem::file_size(received, error) > 0 && !error;
  }));
  ASSERT_EQ(server_->ConnectionCount(), 1u);
  curl.Signal(SIGSTOP);
  ASSERT_TRUE(WaitFor([&] { return server_->ConnectionCount() == 0; })) << "the stalled connection stays open";
  EXPECT_TRUE(Logged("took no byte of the answer for 500 ms; closed"));
  curl.Signal(SIGCONT);
  EXPECT_EQ(curl.WaitFor(30s), 18);  // curl: "transfer closed with bytes remaining"

  server_->ChooseFile(tree_.Path("media/small.mp4"));
  EXPECT_EQ(testing::Exchange(server_->port(), "GET / HTTP/1.1\r\n\r\n").body, "small-file");
}

TEST_F(SlowPeerTest, SlowButSteadyClientGetsTheWholeFile) {
  // The time-out is about a client that takes nothing, not about a long
  // transfer: curl feeding a reader that takes 256 KiB every 20 ms needs
  // longer than the time-out for a file larger than the socket buffers.
  const std::string path = tree_.Path("media/steady.mp4");
  std::string content(24 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
  tree_.Write("media/steady.mp4", content);
  MediaServer::Options options = LoopbackOptions();
  options.send_stall_timeout = 1500ms;
  Start(std::move(options));
  server_->ChooseFile(path);

  const std::string out = tree_.Path("steady.out");
  const std::string reader =
      "import sys, time\n"
      "while True:\n"
      "    chunk = sys.stdin.buffer.read(262144)\n"
      "    if not chunk: break\n"
      "    sys.stdout.buffer.write(chunk)\n"
      "    time.sleep(0.02)\n";
  const auto started = std::chrono::steady_clock::now();
  const CommandResult result = RunCommand("curl -sS 'http://127.0.0.1:" + server_->PortText() +
                                          "/steady.mp4' | python3 -c '" + reader + "' > '" + out + "'");
  EXPECT_EQ(result.status, 0);
  EXPECT_GT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_TRUE(ReadWholeFile(out) == content);
  EXPECT_FALSE(Logged("took no byte"));
}

TEST_F(SlowPeerTest, ConnectionsAreCappedAndTheServerKeepsServing) {
  MediaServer::Options options = LoopbackOptions();
  options.max_connections = 8;
  options.head_timeout = 60s;  // the holders below would otherwise be closed for saying nothing
  Start(std::move(options));
  server_->ChooseFile(tree_.Path("media/small.mp4"));

  // A peer opens many connections and says nothing on them.
  std::vector<platform::UniqueFd> holders;
  for (int i = 0; i < 8; ++i) {
    holders.push_back(testing::ConnectLoopback(server_->port()));
    ASSERT_TRUE(holders.back());
  }
  ASSERT_TRUE(WaitFor([&] { return server_->ConnectionCount() == 8; }));
  // Beyond the cap a connection is told so at once and closed.
  for (int i = 0; i < 40; ++i) {
    const testing::HttpAnswer refused = testing::Exchange(server_->port(), "GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(refused.connected);
    EXPECT_FALSE(refused.timed_out);
    EXPECT_EQ(refused.StatusLine(), "HTTP/1.0 503 Service Unavailable");
  }
  EXPECT_EQ(server_->ConnectionCount(), 8u);
  EXPECT_TRUE(Logged("8 connections open; refusing more"));

  // Once one closes, a receiver is served again.
  holders.pop_back();
  ASSERT_TRUE(WaitFor([&] { return server_->ConnectionCount() == 7; }));
  EXPECT_EQ(testing::Exchange(server_->port(), "GET / HTTP/1.1\r\n\r\n").body, "small-file");
  holders.clear();
  EXPECT_TRUE(WaitFor([&] { return server_->ConnectionCount() == 0; }));
}

TEST_F(SlowPeerTest, StalledReadersCannotExhaustTheServer) {
  // Raw clients that ask for the big file and never read: each is closed after
  // the stall time-out, so their number stays bounded and the slots come back.
  MediaServer::Options options = LoopbackOptions();
  options.max_connections = 6;
  options.send_stall_timeout = 400ms;
  Start(std::move(options));
  server_->ChooseFile(tree_.Path("media/big.mp4"));
  std::vector<platform::UniqueFd> stalled;
  for (int i = 0; i < 20; ++i) {
    platform::UniqueFd fd = testing::ConnectLoopback(server_->port());
    ASSERT_TRUE(fd);
    ASSERT_TRUE(testing::SendAll(fd.get(), "GET / HTTP/1.1\r\n\r\n"));
    stalled.push_back(std::move(fd));
    EXPECT_LE(server_->ConnectionCount(), 6u);
  }
  EXPECT_TRUE(WaitFor([&] { return server_->ConnectionCount() == 6; }));
  ASSERT_TRUE(WaitFor([&] { return server_->ConnectionCount() == 0; }));
  server_->ChooseFile(tree_.Path("media/small.mp4"));
  EXPECT_EQ(testing::Exchange(server_->port(), "GET / HTTP/1.1\r\n\r\n").body, "small-file");
}

}  // namespace
}  // namespace mediaserver
