// The PC's sound reaches the reference receiver: a tone played into the
// PulseAudio test sink during a cast is captured from the cast sink's monitor,
// encoded as AAC-ELD, sent as RTP over UDP on loopback, decoded by the
// receiver with FFmpeg's own decoder and found again; the RAOP dialogue and
// the PC mute rules are checked on the way.
#include "sender/audio/audio_cast.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/audio_endpoints.h"
#include "platform/capture_devices.h"
#include "sender/api/cast_session.h"
#include "sender/core/cast_device.h"
#include "tests/integration/audio/pulse_test_env.h"
#include "receiver/raop/raop_receiver.h"

namespace {

using namespace audio_test;
using tarnels::SoundFormat;
using tarnels::audio::AudioCast;
using tarnels::audio::RaopPeer;

platform::UniqueFd ConnectLoopback(int port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.reset();
  return fd;
}

tarnels::CastDevice LoopbackDevice() {
  tarnels::CastDevice device{};
  tarnels::CopyField(device.ip, "127.0.0.1");
  tarnels::CopyField(device.deviceId, "12345678");
  tarnels::CopyField(device.displayName, "zilo");
  tarnels::CopyField(device.name, "Qinlu2017");
  return device;
}

class AudioCastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseAvailable()) GTEST_SKIP() << "no PulseAudio daemon (run under scripts/with-test-env)";
    ASSERT_EQ(DefaultSink(), "test_sink");
    endpoints_ = platform::MakePulseAudioEndpoints();
    session_ = std::make_unique<tarnels::CastSession>(
        state_, record_, tarnels::SessionPlatform{endpoints_.get(), nullptr, [](auto) {}}, tarnels::SessionHooks{});
  }

  tarnels::SessionState state_;
  tarnels::SessionRecord record_;
  std::unique_ptr<platform::AudioEndpoints> endpoints_;
  std::unique_ptr<tarnels::CastSession> session_;
};

TEST_F(AudioCastTest, ToneReachesTheReceiverAndThePcIsSilentMeanwhile) {
  receiver::raop::RaopReceiver receiver({});
  ASSERT_TRUE(receiver.Start());
  const int control_port = receiver.Listen();
  ASSERT_GT(control_port, 0);

  // The capture set-up opens the sound input by name: the cast sink's monitor.
  platform::OpenedCaptureDevice opened = platform::OpenCaptureDevice(platform::kAudioCaptureDevice, endpoints_.get());
  ASSERT_TRUE(opened.input) << opened.error;
  EXPECT_STREQ(opened.input->url, "tarnel_cast.monitor");
  std::shared_ptr<AVFormatContext> input(opened.input.release(), platform::InputFormatCloser{});

  // A program plays a tone on the PC before the cast starts.
  Tone tone(1000);
  ASSERT_TRUE(tone.started());
  ASSERT_TRUE(WaitFor([] { return StreamSinks() == std::vector<std::string>{"test_sink"}; }));

  // Start of the cast: the PC is muted by moving its sound to the cast sink.
  session_->MuteAtStart();
  EXPECT_FALSE(state_.bmutebefore);
  EXPECT_EQ(endpoints_->IsMuted(), true);
  EXPECT_EQ(DefaultSink(), "tarnel_cast");
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"tarnel_cast"});
  EXPECT_FALSE(SinkMuted("test_sink"));  // the user's own mute switch is untouched

  state_.bexitsession = false;
  state_.bvideook = true;
  state_.baudiook = true;
  state_.iairplaystate = 1;
  state_.audioEndPoint = 1;
  tarnels::audio::AudioCarryOver carry;
  tarnels::CSeqCounter cseq;
  AudioCast cast(state_, carry,
                 tarnels::audio::AudioSource{[input] { return input; }, [] { return SoundFormat{}; }, {}}, nullptr);
  cast.SetKeepAlivePeriod(std::chrono::milliseconds(500));
  ASSERT_EQ(cast.InitEncoder(), 0);
  const int first_cseq = cseq.Current();
  auto control = std::make_shared<tarnels::RtspControl>(ConnectLoopback(control_port), cseq);
  ASSERT_TRUE(control->IsOpen());
  const tarnels::CastDevice device = LoopbackDevice();
  cast.Start(device, control);

  // Cast for a few seconds (bounded wait on the packet count).
  ASSERT_TRUE(WaitFor([&] { return receiver.Stats().packets >= 400; }, std::chrono::seconds(30)));

  // Stop: the stop flag, TEARDOWN, threads joined, then the PC is unmuted.
  state_.bexitsession = true;
  const RaopPeer peer = tarnels::audio::PeerOf(device);
  tarnels::audio::SendTeardown(*control, peer);
  cast.Stop();
  session_->MuteAtStop();
  EXPECT_EQ(endpoints_->IsMuted(), false);
  EXPECT_EQ(DefaultSink(), "test_sink");
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"test_sink"});

  ASSERT_TRUE(WaitFor([&] { return receiver.Requests().size() >= 8 && receiver.Requests().back().method == "TEARDOWN"; }));
  receiver.Stop();

  // The dialogue: six handshake requests, keep-alives, TEARDOWN; exact texts,
  // CSeq 0 for ANNOUNCE and then one more per request.
  const std::vector<receiver::raop::RtspRequest> requests = receiver.Requests();
  ASSERT_GE(requests.size(), 8u);
  const SoundFormat format;
  const std::vector<std::string> handshake = {
      tarnels::audio::BuildAnnounce(peer),
      tarnels::audio::BuildAudioSetup(peer, first_cseq + 1, format),
      tarnels::audio::BuildVideoSetup(peer, first_cseq + 2),
      tarnels::audio::BuildRecord(peer, first_cseq + 3),
      tarnels::audio::BuildVolumeQuery(peer, first_cseq + 4),
      tarnels::audio::BuildInitialVolume(peer, first_cseq + 5, 0.0f),
  };
  for (size_t i = 0; i < handshake.size(); ++i) EXPECT_EQ(requests[i].text, handshake[i]) << i;
  int expected = first_cseq + 6;
  for (size_t i = handshake.size(); i + 1 < requests.size(); ++i, ++expected)
    EXPECT_EQ(requests[i].text, tarnels::audio::BuildKeepAlive("12345678", expected % 1000)) << i;
  EXPECT_EQ(requests.back().text, tarnels::audio::BuildTeardown(peer, expected));
  EXPECT_EQ(carry.data_port.load(), receiver.audio_port());

  // RTP: payload type 96, consecutive sequence numbers, timestamps 480 apart,
  // about 44100/480 packets per second, every unit decodable.
  const receiver::raop::RaopStats stats = receiver.Stats();
  EXPECT_EQ(stats.wrong_payload_type, 0u);
  EXPECT_EQ(stats.sequence_breaks, 0u);
  EXPECT_EQ(stats.timestamp_breaks, 0u);
  EXPECT_EQ(stats.decode_errors, 0u);
  EXPECT_EQ(static_cast<uint16_t>(stats.last_sequence - stats.first_sequence + 1), stats.packets);
  EXPECT_NEAR(stats.packets_per_second, 91.875, 15.0);

  // The tone: skip the first half second (codec delay, routing), then find it.
  const std::vector<float> sound = receiver.Sound();
  ASSERT_GT(sound.size(), 2u * 44100 * 3);
  std::vector<float> left;
  for (size_t i = 2 * 22050; i + 1 < sound.size(); i += 2) left.push_back(sound[i]);
  const double frequency = ZeroCrossingFrequency(left, 44100.0);
  // SNR in half-second windows: every window must hold a clean tone, so a
  // lost or mangled frame anywhere shows.
  double worst_snr = 1000;
  for (size_t w = 0; w + 22050 <= left.size(); w += 22050) {
    const std::vector<float> part(left.begin() + static_cast<long>(w), left.begin() + static_cast<long>(w + 22050));
    worst_snr = std::min(worst_snr, BestSineSnr(part, frequency, 44100.0));
  }
  std::printf("packets=%llu rate=%.3f/s tone=%.2f Hz worst-window snr=%.1f dB\n",
              static_cast<unsigned long long>(stats.packets), stats.packets_per_second, frequency, worst_snr);
  EXPECT_NEAR(frequency, 1000.0, 5.0);
  EXPECT_GT(worst_snr, 30.0);
}

TEST_F(AudioCastTest, SetupWithoutPortsRaises502AndTheCastGoesOn) {
  std::atomic<int> last_status{0};
  receiver::raop::RaopReceiver::Options options;
  options.announce_ports = false;
  receiver::raop::RaopReceiver receiver(options);
  ASSERT_TRUE(receiver.Start());
  const int control_port = receiver.Listen();
  tarnels::CSeqCounter cseq;
  auto control = std::make_shared<tarnels::RtspControl>(ConnectLoopback(control_port), cseq);
  tarnels::audio::AudioCarryOver carry;
  tarnels::audio::InitAudioCast(*control, tarnels::audio::PeerOf(LoopbackDevice()), SoundFormat{}, carry,
                                [&](int code) { last_status = code; });
  EXPECT_EQ(last_status.load(), tarnels::kStatusAudioSetupNoPort);
  EXPECT_EQ(carry.data_port.load(), 7777);
  ASSERT_TRUE(WaitFor([&] { return receiver.Requests().size() == 6; }));
}

}  // namespace
