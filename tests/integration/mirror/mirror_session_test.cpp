// startVantrel/stopVantrel of an engine on the real platform against the
// reference receiver on loopback, with the screen of the test environment's
// Xvfb captured and encoded for real.
#include "sender/mirror/mirror_session.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/audio_endpoints.h"
#include "sender/api/engine.h"
#include "sender/api/tarnels.h"
#include "sender/mirror/mac_address.h"
#include "receiver/mirror/mirror_receiver.h"

namespace {

using receiver::mirror::MirrorReceiver;
using receiver::mirror::MirrorReceiverOptions;
using namespace std::chrono_literals;

// Global because CountStatus is handed to the engine as a plain function with no test object to
// write to; SetUp zeroes it before each test so counts from one test never reach the next.
std::atomic<int> g_lost_count{0};
// Only TARNELS_STATUS_CONNECTION_LOST is counted and every other status is ignored, so a test can
// expect exactly one loss (a dropped stream) or none (a normal cast).
void CountStatus(int code) {
  if (code == TARNELS_STATUS_CONNECTION_LOST) ++g_lost_count;
}

// Each test gets a fresh engine on the Linux platform and starts its own receivers through
// StartReceiver; TearDown stops the engine and joins its capture thread, so no session outlives
// its test.
class MirrorSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the X display of scripts/with-test-env";
    g_lost_count = 0;
    engine_ = std::make_unique<tarnels::Engine>(tarnels::LinuxPlatform());
    engine_->SetStatusCallback(CountStatus);
  }

  void TearDown() override {
    // engine_ is null when SetUp skipped before creating it, and then there is nothing to stop.
    if (!engine_) return;
    engine_->StopVantrel();
    WaitForSessionEnd();
    // The engine is destroyed only after StopVantrel and after its capture thread has been joined.
    engine_.reset();
  }

  // The capture thread's clean-up sets iairplaystate back to 0.
  void WaitForSessionEnd() {
    engine_->capture().Join();
    // Polls at most 200 times at 20 ms, about 4 s, after the join; it does not fail when the state
    // stays nonzero, so tests that care check iairplaystate themselves.
    for (int i = 0; i < 200 && engine_->state().iairplaystate != 0; ++i) std::this_thread::sleep_for(20ms);
  }

  // The audio session runs alongside when the PC has sound: its SETUP is
  // answered with a UDP port that exists, so its RTP packets are not refused
  // (a refused packet ends the cast, which is not what these tests look at).
  std::unique_ptr<MirrorReceiver> StartReceiver(MirrorReceiverOptions options) {
    // The UDP sink is made once per fixture and reused by later receivers in the same test, so
    // every SETUP answer names the same port; binding port 0 on loopback lets the kernel pick a
    // free port, which getsockname reads back.
    if (!audio_sink_) {
      audio_sink_.reset(socket(AF_INET, SOCK_DGRAM, 0));
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(audio_sink_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
      socklen_t length = sizeof address;
      getsockname(audio_sink_.get(), reinterpret_cast<sockaddr*>(&address), &length);
      audio_port_ = ntohs(address.sin_port);
    }
    // Only heads starting with "SETUP " are answered, since rfind at position 0 is a prefix test;
    // nullopt leaves other requests to the receiver. The CSeq is echoed, so "CSeq: 7" in the
    // request gives "CSeq: 7" in the answer, or "0" when the request has none.
    options.control_handler = [port = audio_port_](const std::string& head,
                                                   const std::string&) -> std::optional<std::string> {
      if (head.rfind("SETUP ", 0) != 0) return std::nullopt;
      std::smatch cseq;
      std::regex_search(head, cseq, std::regex("CSeq: ([0-9]+)"));
      return "RTSP/1.0 200 OK\r\nCSeq: " + (cseq.size() > 1 ? cseq[1].str() : std::string("0")) +
             "\r\nTransport: RTP/AVP/UDP;unicast;mode=record;server_port=" + std::to_string(port) +
             ";control_port=" + std::to_string(port) + ";timing_port=" + std::to_string(port) + "\r\n\r\n";
    };
    auto receiver = std::make_unique<MirrorReceiver>(std::move(options));
    // EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that returns a
    // value; a failed start is recorded and the test goes on.
    EXPECT_TRUE(receiver->Start());
    return receiver;
  }

  // Returns StartVantrel's code as these tests see it: 0 for a started cast, 1 for a second start
  // in the same mode, 101 when nothing answers on the stream port.
  int Start(const MirrorReceiver& receiver) {
    const std::string raop = std::to_string(receiver.raop_port());
    const std::string airplay = std::to_string(receiver.airplay_port());
    return engine_->StartVantrel(0, "127.0.0.1", raop.c_str(), airplay.c_str());
  }

  // Keeps the heads logged for one connection kind ("raop", "airplay" or "mirror") in logged
  // order, so index 0 is the first request sent on that kind.
  static std::vector<std::string> Heads(const nlohmann::json& requests, const std::string& port) {
    std::vector<std::string> heads;
    for (const auto& request : requests)
      if (request["port"] == port) heads.push_back(request["head"].get<std::string>());
    return heads;
  }

  std::unique_ptr<tarnels::Engine> engine_;
  platform::UniqueFd audio_sink_;
  int audio_port_ = 0;

  // regex_match needs the whole head to match, with only the CSeq number free; an extra or
  // reordered header makes it fail.
  static bool HasTeardown(const nlohmann::json& requests) {
    const std::regex teardown(
        "TEARDOWN rtsp://127\\.0\\.0\\.1/41 RTSP/1\\.0\r\nCSeq: [0-9]+\r\nX-Apple-Device-ID: 0x12345678\r\n"
        "User-Agent: AirParrot /1\\.1\r\n\r\n");
    for (const std::string& head : Heads(requests, "raop"))
      if (std::regex_match(head, teardown)) return true;
    return false;
  }
};

TEST_F(MirrorSessionTest, CastsTheScreenWithExactRequestsAndPackets) {
  // Paints the root window a known colour so the centre of the last decoded frame can be checked
  // against it.
  ASSERT_EQ(std::system("xsetroot -solid '#2040E0'"), 0);
  MirrorReceiverOptions options;
  options.width = 1280;
  options.height = 720;
  auto receiver = StartReceiver(options);

  ASSERT_EQ(Start(*receiver), 0);
  // A still screen is sent again four times a second.
  EXPECT_TRUE(receiver->WaitUntil([&] { return receiver->video_packets() >= 10; }, 30s));
  EXPECT_EQ(engine_->state().iairplaystate, 1);
  engine_->StopVantrel();
  EXPECT_TRUE(receiver->WaitUntil([&] { return receiver->stream_connections_ended() >= 1; }, 30s));
  WaitForSessionEnd();
  receiver->Stop();

  // Read after receiver->Stop so the request log is complete.
  const nlohmann::json requests = receiver->Requests();
  const std::vector<std::string> control = Heads(requests, "raop");
  ASSERT_GE(control.size(), 3u);
  EXPECT_EQ(control[0],
            "GET /stream RTSP/1.0\r\nX-Apple-Device-ID: 12345678\r\nX-Apple-Device-Name: zilo\r\n"
            "X-Apple-ProtocolVersion: 0\r\nX-Apple-Client-Name: Qinlu2017\r\nX-Apple-Device-Mac: " +
                tarnels::mirror::MacAddressText() + "\r\nX-Apple-User-ID: \r\neventPort: " +
                std::to_string(engine_->event_port().Port()) + "\r\nContent-Length: 0\r\nKorda: sundrel\r\n\r\n");
  EXPECT_EQ(control[1],
            "GET /info RTSP/1.0\r\nX-Apple-ProtocolVersion: 0\r\nDACP-ID: X8436J92K982TS0\r\n"
            "Active-Remote: 4192837465\r\nUser-Agent: AirPlay/310.17\r\n\r\n");
  EXPECT_TRUE(HasTeardown(requests));
  EXPECT_TRUE(Heads(requests, "airplay").empty()) << "nothing is sent on the AirPlay connection";
  const std::vector<std::string> mirror = Heads(requests, "mirror");
  // The mirror connection carries exactly two heads, the stream.xml request and then the POST of
  // the stream setup.
  ASSERT_EQ(mirror.size(), 2u) << "the stream went to the port named in the answer";
  EXPECT_EQ(mirror[0],
            "GET /stream.xml HTTP/1.1\r\nX-Apple-Device-ID: 12345678\r\nX-Apple-Device-Name: zilo\r\n"
            "X-Apple-ProtocolVersion: 0\r\nX-Apple-Client-Name: Qinlu2017\r\nUser-Agent: AirParrot /1.1\r\n"
            "Kordapc: Vantrelpc/1.0\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(mirror[1],
            "POST /stream HTTP/1.1\r\nX-Apple-Device-ID: 12345678\r\nContent-Type: application/octet-stream\r\n"
            "X-Apple-Client-Name: Qinlu2017\r\nContent-Length: 262\r\nUser-Agent: Vantrel/1.0\r\n"
            "Korda: sundrel\r\n\r\n");

  const nlohmann::json summary = receiver->Summary();
  ASSERT_EQ(summary["stream_setups"].size(), 1u);
  // The expected body comes from the sender's own StreamSetupBody and is compared as uppercase
  // hex, two characters per byte, so the 262-byte body gives 524 characters; part holds two digits
  // and the terminator.
  const std::vector<uint8_t> body = tarnels::mirror::StreamSetupBody("12345678");
  std::string body_hex;
  for (uint8_t b : body) {
    char part[4];
    std::snprintf(part, sizeof part, "%02X", b);
    body_hex += part;
  }
  EXPECT_EQ(summary["stream_setups"][0]["content_length"], 262);
  EXPECT_EQ(summary["stream_setups"][0]["body_hex"], body_hex);
  EXPECT_EQ(summary["stream_setups"][0]["plist"]["sessionID"], 12345678);

  EXPECT_EQ(summary["codec_packets"], 1);
  EXPECT_EQ(summary["packet_types_head"][0], 1) << "codec data first";
  EXPECT_EQ(summary["packet_types_head"][1], 0);
  EXPECT_EQ(summary["header_violation_count"], 0) << summary["header_violations"].dump(1);
  EXPECT_TRUE(summary["payload_errors"].empty()) << summary["payload_errors"].dump(1);
  EXPECT_GE(summary["video_packets"].get<int>(), 10);
  // Equal counts mean every video packet that arrived was decoded into a frame.
  EXPECT_EQ(summary["frames_decoded"], summary["video_packets"]) << "one decoded frame per video packet";
  EXPECT_EQ(summary["decode_errors"], 0);
  EXPECT_EQ(summary["frame_width"], 1280);
  EXPECT_EQ(summary["frame_height"], 720);
  EXPECT_TRUE(summary["frame_sizes_consistent"].get<bool>());
  // The root window's colour comes through the encoder (mouse pointer aside).
  const auto centre = summary["last_frame_centre_rgb"];
  // A tolerance of 12 per channel allows for colour loss in encoding and decoding.
  EXPECT_NEAR(centre[0].get<int>(), 0x20, 12);
  EXPECT_NEAR(centre[1].get<int>(), 0x40, 12);
  EXPECT_NEAR(centre[2].get<int>(), 0xE0, 12);
  EXPECT_EQ(g_lost_count, 0);
}

TEST_F(MirrorSessionTest, RefusalsGiveTheirCodesAndStopStillSendsTeardown) {
  // Each pair is the status the receiver refuses with and the code StartVantrel must then return.
  const std::vector<std::pair<int, int>> cases = {{453, 506}, {461, 307}};
  for (const auto& [status, expected] : cases) {
    MirrorReceiverOptions options;
    options.faults.refuse = status;
    auto receiver = StartReceiver(options);
    EXPECT_EQ(Start(*receiver), expected) << status;
    engine_->StopVantrel();
    EXPECT_TRUE(receiver->WaitUntil([&] { return HasTeardown(receiver->Requests()); }, 10s)) << status;
    receiver->Stop();
    // value("mirror", 0) gives 0 when no mirror connection was ever counted.
    EXPECT_EQ(receiver->Summary()["connections"].value("mirror", 0), 0) << "no stream after a refusal";
  }
}

TEST_F(MirrorSessionTest, DroppedStreamGivesOne503) {
  MirrorReceiverOptions options;
  // The receiver drops the stream after 5 packets, which the packet count checked after Stop
  // confirms.
  options.faults.drop_after = 5;
  auto receiver = StartReceiver(options);
  ASSERT_EQ(Start(*receiver), 0);
  // The capture thread ends by itself once a send fails.
  for (int i = 0; i < 1500 && engine_->state().iairplaystate != 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(engine_->state().iairplaystate, 0);
  WaitForSessionEnd();
  EXPECT_EQ(g_lost_count, 1);
  // The lost connection restores the PC's sound.
  if (const auto muted = platform::MakePulseAudioEndpoints()->IsMuted()) {
    EXPECT_FALSE(*muted);
  }
  receiver->Stop();
  EXPECT_EQ(receiver->Summary()["packets"], 5);
}

TEST_F(MirrorSessionTest, SecondStartInTheSameModeReturns1AndKeepsCasting) {
  auto receiver = StartReceiver({});
  ASSERT_EQ(Start(*receiver), 0);
  ASSERT_TRUE(receiver->WaitUntil([&] { return receiver->video_packets() >= 5; }, 30s));
  // A second start while the first cast runs must neither fail nor interrupt the packets checked
  // next.
  EXPECT_EQ(Start(*receiver), 1);
  const int before = receiver->video_packets();
  EXPECT_TRUE(receiver->WaitUntil([&] { return receiver->video_packets() >= before + 5; }, 30s)) << "still casting";
  engine_->StopVantrel();  // the session is no longer configured: no TEARDOWN
  EXPECT_TRUE(receiver->WaitUntil([&] { return receiver->stream_connections_ended() >= 1; }, 30s));
  WaitForSessionEnd();
  receiver->Stop();
  EXPECT_FALSE(HasTeardown(receiver->Requests()));
  // Exactly one raop connection shows the second start opened no new control connection.
  EXPECT_EQ(receiver->Summary()["connections"]["raop"], 1);
}

TEST_F(MirrorSessionTest, UnreachableReceiverGives101) {
  // A port that was just free: nothing listens there.
  platform::UniqueFd probe(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  probe.reset();
  EXPECT_EQ(engine_->StartVantrel(0, "127.0.0.1", port.c_str(), port.c_str()), 101);
}

TEST_F(MirrorSessionTest, BrokenAnswersEndTheHandshakeWithoutHanging) {
  // Read before the start so an ignored width can be compared with it.
  const int width_before = engine_->picture().iairplaywidth;
  MirrorReceiverOptions options;
  options.faults.malformed = true;
  auto receiver = StartReceiver(options);
  const auto begin = std::chrono::steady_clock::now();
  const int result = Start(*receiver);
  // The absurd port is ignored, so the stream goes to 7100, where nothing listens here.
  EXPECT_EQ(result, 101);
  // The time bound shows the handshake ends on broken answers instead of waiting on them.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 20s);
  EXPECT_EQ(engine_->picture().iairplaywidth, width_before) << "an absurd picture width is ignored";
  engine_->StopVantrel();
  EXPECT_TRUE(receiver->WaitUntil([&] { return HasTeardown(receiver->Requests()); }, 10s));
}

TEST_F(MirrorSessionTest, ReceiverThatNeverAnswersDoesNotHoldTheStart) {
  MirrorReceiverOptions options;
  options.faults.stall = true;
  auto receiver = StartReceiver(options);
  const auto begin = std::chrono::steady_clock::now();
  // The answer's time-out passes; the default mirroring port 7100 has no listener here.
  EXPECT_EQ(Start(*receiver), 101);
  // The bound covers the answer time-out plus the failed connect to the stream port.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s);
  engine_->StopVantrel();
  receiver->Stop();
}

}  // namespace
