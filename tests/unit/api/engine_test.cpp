// A whole engine built from fakes: no X server, no sound server. The screen
// is FFmpeg's test pattern, the receiver the reference receiver's mirroring
// side on loopback; what the engine sends is decoded by the receiver.
#include "sender/api/engine.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp.h"
#include "sender/core/socket_io.h"
#include "sender/core/status.h"
#include "tests/unit/support/fake_platform.h"
#include "tests/unit/support/temp_dir.h"
#include "receiver/mirror/mirror_receiver.h"

namespace tarnels {
namespace {

using receiver::mirror::MirrorReceiver;
using receiver::mirror::MirrorReceiverOptions;
using testing_support::FakeAudio;
using testing_support::FakeDisplays;
using namespace std::chrono_literals;

constexpr auto kWait = 60s;

// Status codes raised by the engine under test (the callback is a plain function).
std::mutex g_status_mutex;
std::vector<int> g_statuses;
void RecordStatus(int code) {
  std::lock_guard lock(g_status_mutex);
  g_statuses.push_back(code);
}
std::vector<int> Statuses() {
  std::lock_guard lock(g_status_mutex);
  return g_statuses;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kWait) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The number after "eventPort: " in a "GET /stream" head; 0 when there is none.
int AnnouncedEventPort(const std::string& head) {
  const size_t at = head.find("eventPort: ");
  return at == std::string::npos ? 0 : std::atoi(head.c_str() + at + 11);
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeEngine(push::kFirstEventPort); }

  void MakeEngine(int first_event_port, mirror::CaptureDeviceOpener open = testing_support::TestPattern(),
                  int sound_outputs = 0) {
    engine_.reset();
    {
      std::lock_guard lock(g_status_mutex);
      g_statuses.clear();
    }
    EnginePlatform platform;
    platform.first_event_port = first_event_port;
    auto audio = std::make_unique<FakeAudio>();
    audio->outputs = sound_outputs;  // 0: picture only
    audio_ = audio.get();
    auto displays = std::make_unique<FakeDisplays>();
    displays_ = displays.get();
    platform.audio = std::move(audio);
    platform.displays = std::move(displays);
    platform.sleep = [](std::chrono::milliseconds) {};
    platform.open_capture_device = std::move(open);
    platform.open_screen_source = nullptr;
    engine_ = std::make_unique<Engine>(std::move(platform));
    engine_->SetStatusCallback(RecordStatus);
  }

  std::unique_ptr<MirrorReceiver> StartReceiver(MirrorReceiverOptions options = {}) {
    options.width = 320;  // the receiver's own size, given in its "GET /info" answer
    options.height = 240;
    auto receiver = std::make_unique<MirrorReceiver>(options);
    EXPECT_TRUE(receiver->Start());
    return receiver;
  }

  int Start(const MirrorReceiver& receiver) {
    return engine_->StartVantrel(0, "127.0.0.1", std::to_string(receiver.raop_port()).c_str(),
                                 std::to_string(receiver.airplay_port()).c_str());
  }

  static std::vector<std::string> ControlHeads(const MirrorReceiver& receiver) {
    std::vector<std::string> heads;
    for (const auto& request : receiver.Requests())
      if (request["port"] == "raop") heads.push_back(request["head"].get<std::string>());
    return heads;
  }

  static bool HasControlRequest(const MirrorReceiver& receiver, const std::string& start) {
    for (const std::string& head : ControlHeads(receiver))
      if (head.starts_with(start)) return true;
    return false;
  }

  testing_support::TempDir config_;
  testing_support::ScopedEnv config_home_{"XDG_CONFIG_HOME", config_.path().string()};
  FakeAudio* audio_ = nullptr;
  FakeDisplays* displays_ = nullptr;
  std::unique_ptr<Engine> engine_;
};

TEST_F(EngineTest, CastsTheTestPatternAndStopsCleanly) {
  auto receiver = StartReceiver();
  ASSERT_EQ(Start(*receiver), 0);
  EXPECT_TRUE(engine_->record().Configured());
  EXPECT_EQ(audio_->muted, std::optional<bool>(true)) << "the PC is muted while casting";
  ASSERT_TRUE(receiver->WaitUntil([&] { return receiver->video_packets() >= 10; }, kWait));
  EXPECT_EQ(engine_->state().iairplaystate, 1);

  // The volume goes out on the session's control connection.
  engine_->SetVolume(12.5f);
  EXPECT_TRUE(receiver->WaitUntil([&] { return HasControlRequest(*receiver, "SET_PARAMETER "); }, kWait));
  EXPECT_EQ(engine_->Volume(), 12.5f);

  EXPECT_EQ(engine_->StopVantrel(), 0);
  EXPECT_TRUE(receiver->WaitUntil([&] { return HasControlRequest(*receiver, "TEARDOWN "); }, kWait));
  EXPECT_TRUE(receiver->WaitUntil([&] { return receiver->stream_connections_ended() >= 1; }, kWait));
  engine_->capture().Join();
  EXPECT_EQ(engine_->state().iairplaystate, 0);
  EXPECT_FALSE(engine_->record().Configured());
  EXPECT_EQ(audio_->muted, std::optional<bool>(false)) << "audible again after the cast";
  EXPECT_TRUE(displays_->switches.empty()) << "one monitor asked for and found: nothing switched";
  EXPECT_TRUE(Statuses().empty()) << "a stop the program asked for raises nothing";

  receiver->Stop();
  const nlohmann::json summary = receiver->Summary();
  EXPECT_EQ(summary["codec_packets"], 1);
  EXPECT_EQ(summary["header_violation_count"], 0) << summary["header_violations"].dump(1);
  EXPECT_EQ(summary["decode_errors"], 0);
  EXPECT_EQ(summary["frame_width"], 320);
  EXPECT_EQ(summary["frame_height"], 240);
}

TEST_F(EngineTest, EngineThatGoesWhileCastingEndsEveryThreadFirst) {
  auto receiver = StartReceiver();
  ASSERT_EQ(Start(*receiver), 0);
  ASSERT_TRUE(receiver->WaitUntil([&] { return receiver->video_packets() >= 3; }, kWait));
  engine_.reset();  // no stop first: the destructor ends the session's threads itself
  EXPECT_TRUE(receiver->WaitUntil([&] { return receiver->stream_connections_ended() >= 1; }, kWait));
  EXPECT_TRUE(Statuses().empty());
}

TEST_F(EngineTest, UnreachableReceiverFailsTheStartAndTheStopStillTearsDown) {
  // Nothing listens on port 1.
  EXPECT_EQ(engine_->StartVantrel(0, "127.0.0.1", "1", "1"), kStartConnectFailed);
  EXPECT_EQ(audio_->set_calls, 0) << "a failed start does not mute";
  EXPECT_EQ(engine_->StopVantrel(), 0);
  EXPECT_FALSE(engine_->record().Configured());
}

// A receiver may connect to the event port the moment "GET /stream" names it,
// and the port named is the one listened on, also when the first port tried
// is taken. A take-over reported there is 509, and the lost stream that
// follows raises nothing more.
TEST_F(EngineTest, AnnouncedEventPortAcceptsAtOnceAndATakeOverIs509) {
  uint16_t taken_port = 0;
  const platform::UniqueFd taken = platform::ListenTcp("0.0.0.0", 0, 1, &taken_port);
  ASSERT_TRUE(taken);
  MakeEngine(taken_port);

  std::mutex mutex;
  int announced = 0;
  platform::UniqueFd event_connection;
  MirrorReceiverOptions options;
  options.on_stream_request = [&](const std::string& head) {
    std::lock_guard lock(mutex);
    announced = AnnouncedEventPort(head);
    event_connection = platform::ConnectTcp("127.0.0.1", announced, std::chrono::milliseconds(2000));
  };
  auto receiver = StartReceiver(options);
  ASSERT_EQ(Start(*receiver), 0);
  {
    std::lock_guard lock(mutex);
    EXPECT_NE(announced, taken_port) << "the port that was taken is not announced";
    EXPECT_EQ(announced, engine_->event_port().Port());
    ASSERT_TRUE(event_connection) << "nothing accepted on the announced event port " << announced;
    ASSERT_TRUE(platform::SendAll(event_connection.get(), "POST /occupy HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
  }
  ASSERT_TRUE(WaitFor([] { return !Statuses().empty(); }));
  receiver->Stop();  // the receiver now serves the other sender: our stream is closed
  engine_->capture().Join();
  EXPECT_EQ(Statuses(), std::vector<int>{kStatusOccupied});
}

// A session that ends by itself, here because the audio side reports a failed
// send, raises one 503 (and gives the PC its sound back), as a lost video
// connection does.
TEST_F(EngineTest, AnEndTheProgramDidNotAskForRaisesExactlyOne503) {
  auto receiver = StartReceiver();
  ASSERT_EQ(Start(*receiver), 0);
  ASSERT_TRUE(receiver->WaitUntil([&] { return receiver->video_packets() >= 3; }, kWait));
  engine_->state().baudiook = false;  // what the audio thread does when a send fails
  ASSERT_TRUE(WaitFor([&] { return engine_->state().iairplaystate == 0; }));
  engine_->capture().Join();
  EXPECT_EQ(Statuses(), std::vector<int>{kStatusConnectionLost});
  EXPECT_EQ(audio_->muted, std::optional<bool>(false)) << "the PC's sound is back";
  engine_->StopVantrel();
  EXPECT_EQ(Statuses(), std::vector<int>{kStatusConnectionLost}) << "the program's stop afterwards adds nothing";
}

// A take-over ends its own session quietly (509 only), and does not keep the
// next session's lost connection from being reported.
TEST_F(EngineTest, ATakeOverDoesNotSilenceTheNextSessionsLoss) {
  platform::UniqueFd event_connection;
  MirrorReceiverOptions first_options;
  first_options.on_stream_request = [&](const std::string& head) {
    event_connection = platform::ConnectTcp("127.0.0.1", AnnouncedEventPort(head), std::chrono::milliseconds(2000));
  };
  auto first = StartReceiver(first_options);
  ASSERT_EQ(Start(*first), 0);
  ASSERT_TRUE(event_connection);
  ASSERT_TRUE(platform::SendAll(event_connection.get(), "POST /occupy HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
  ASSERT_TRUE(WaitFor([] { return !Statuses().empty(); }));
  first->Stop();
  engine_->capture().Join();
  ASSERT_EQ(Statuses(), std::vector<int>{kStatusOccupied});

  MirrorReceiverOptions second_options;
  second_options.faults.drop_after = 5;
  auto second = StartReceiver(second_options);
  ASSERT_EQ(Start(*second), 0);
  ASSERT_TRUE(WaitFor([&] { return Statuses().size() >= 2; }));
  engine_->capture().Join();
  EXPECT_EQ(Statuses(), (std::vector<int>{kStatusOccupied, kStatusConnectionLost}));
}

// A start that follows another at once, before the first session sent its
// first frame, replaces it without sharing anything with it: the old
// session's clean-up ends its own audio, and the new session's sound goes on.
TEST_F(EngineTest, AQuickRestartKeepsTheNewSessionsSound) {
  MakeEngine(push::kFirstEventPort, testing_support::TestPattern(1, /*with_sound=*/true), /*sound_outputs=*/1);
  // The receiver's audio data port: a UDP socket that counts what arrives.
  platform::UniqueFd rtp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(rtp.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ::getsockname(rtp.get(), reinterpret_cast<sockaddr*>(&address), &size);
  const int rtp_port = ntohs(address.sin_port);
  MirrorReceiverOptions options;
  options.control_handler = [rtp_port](const std::string& head, const std::string&) -> std::optional<std::string> {
    if (!head.starts_with("SETUP ")) return std::nullopt;
    return "RTSP/1.0 200 OK\r\nTransport: RTP/AVP/UDP;unicast;server_port=" + std::to_string(rtp_port) + "\r\n\r\n";
  };
  auto receiver = StartReceiver(options);
  auto packets_within = [&](std::chrono::milliseconds period) {
    int count = 0;
    char datagram[2048];
    const auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end)
      if (WaitReadable(rtp.get(), 50ms) == WaitResult::kReadable && ::recv(rtp.get(), datagram, sizeof datagram, 0) > 0)
        ++count;
    return count;
  };

  ASSERT_EQ(Start(*receiver), 0);
  // The first session has not counted as casting yet when the next start comes.
  engine_->state().iairplaystate = 0;
  ASSERT_EQ(Start(*receiver), 0);
  // One frame a second: the first session's capture thread sleeps through the
  // restart and is ended by the new session's start.
  ASSERT_TRUE(receiver->WaitUntil([&] { return receiver->video_packets() >= 2; }, kWait));
  packets_within(500ms);  // what was under way
  EXPECT_GT(packets_within(1000ms), 40) << "the new session's sound stopped (44100/480 packets a second)";
  EXPECT_EQ(Statuses(), std::vector<int>{});
  EXPECT_EQ(engine_->StopVantrel(), 0);
}

}  // namespace
}  // namespace tarnels
