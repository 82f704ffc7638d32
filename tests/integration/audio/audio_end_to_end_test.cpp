// A whole cast through the engine behind the exports, on the real platform:
// startVantrel against the reference receiver (mirroring and audio sides on
// loopback) while a tone plays on the PC, then stopVantrel. The receiver
// hears the tone; the PC is silent during the cast and audible again
// afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/audio_endpoints.h"
#include "sender/api/engine.h"
#include "tests/integration/audio/pulse_test_env.h"
#include "receiver/mirror/mirror_side.h"
#include "receiver/raop/raop_side.h"

namespace {

using namespace audio_test;

// The reference receiver (mirroring and audio sides on loopback) and an
// engine on the real platform; StartCast plays a tone on the PC and casts.
class AudioEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || !PulseAvailable()) GTEST_SKIP() << "needs scripts/with-test-env";
    ASSERT_EQ(DefaultSink(), "test_sink");
    ASSERT_TRUE(audio_.Start());
    ASSERT_TRUE(mirror_.Start());
  }

  void StartCast() {
    tone_.emplace(1000);
    ASSERT_TRUE(tone_->started());
    ASSERT_TRUE(WaitFor([] { return StreamSinks() == std::vector<std::string>{"test_sink"}; }));
    const std::string raop = std::to_string(mirror_.receiver().raop_port());
    const std::string airplay = std::to_string(mirror_.receiver().airplay_port());
    ASSERT_EQ(engine_.StartVantrel(0, "127.0.0.1", raop.c_str(), airplay.c_str()), 0);
  }

  void StopReceiver() {
    mirror_.Stop();
    audio_.Stop();
  }

  receiver::ReceiverOptions options_;
  receiver::raop::RaopSide audio_{options_};
  receiver::mirror::MirrorSide mirror_{options_, audio_.ControlHandler()};
  std::optional<Tone> tone_;
  tarnels::Engine engine_{tarnels::LinuxPlatform()};
};

TEST_F(AudioEndToEnd, StartVantrelCastsThePcSoundAndStopRestoresTheSpeakers) {
  ASSERT_NO_FATAL_FAILURE(StartCast());
  EXPECT_GT(engine_.state().audioEndPoint.load(), 0);
  ASSERT_TRUE(WaitFor([&] { return audio_.receiver().Stats().packets >= 300; }, std::chrono::seconds(60)));
  // While casting the speakers are silent: the tone plays into the cast sink.
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"tarnel_cast"});
  EXPECT_EQ(platform::MakePulseAudioEndpoints()->IsMuted(), true);
  engine_.SetVolume(12.5f);

  EXPECT_EQ(engine_.StopVantrel(), 0);
  engine_.capture().Join();
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"test_sink"});
  EXPECT_EQ(DefaultSink(), "test_sink");
  ASSERT_TRUE(WaitFor([&] {
    const auto requests = audio_.receiver().Requests();
    return !requests.empty() && requests.back().method == "TEARDOWN";
  }));
  StopReceiver();

  const nlohmann::json summary = audio_.Summary();
  std::vector<std::string> methods;
  for (const auto& request : summary["requests"]) methods.push_back(request["method"]);
  ASSERT_GE(methods.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(methods.begin(), methods.begin() + 6),
            (std::vector<std::string>{"ANNOUNCE", "SETUP", "SETUP", "RECORD", "GET_PARAMETER", "SET_PARAMETER"}));
  EXPECT_EQ(methods[methods.size() - 2], "SET_PARAMETER");  // setVolume during the cast
  EXPECT_EQ(audio_.receiver().Volume(), -12.5f);
  EXPECT_EQ(summary["sequence_breaks"], 0);
  EXPECT_EQ(summary["timestamp_breaks"], 0);
  EXPECT_EQ(summary["decode_errors"], 0);
  EXPECT_NEAR(summary["tone_hz"].get<double>(), 1000.0, 10.0);
}

TEST_F(AudioEndToEnd, APcMutedBeforeTheCastIsStillCastAndStaysMuted) {
  Shell("pactl set-sink-mute test_sink 1");
  ASSERT_NO_FATAL_FAILURE(StartCast());
  EXPECT_TRUE(engine_.state().bmutebefore.load());
  ASSERT_TRUE(WaitFor([&] { return audio_.receiver().Stats().decoded_frames >= 3 * 44100; }, std::chrono::seconds(60)));
  EXPECT_EQ(engine_.StopVantrel(), 0);
  engine_.capture().Join();
  // The audio thread ends by itself after the stop and moves the streams back.
  EXPECT_TRUE(WaitFor([] { return StreamSinks() == std::vector<std::string>{"test_sink"}; }));
  EXPECT_EQ(DefaultSink(), "test_sink");
  EXPECT_TRUE(SinkMuted("test_sink"));
  StopReceiver();
  EXPECT_NEAR(audio_.Summary()["tone_hz"].get<double>(), 1000.0, 10.0);
  Shell("pactl set-sink-mute test_sink 0");
}

// A tone plays on the PC through the whole cast. From the first picture on,
// the receiver gets sound for all of the time the picture has been flowing
// but a little (the sound used to start about 2 s late, and that much was
// lost); once TEARDOWN has reached it, no sound packet follows.
TEST_F(AudioEndToEnd, SoundStartsWithThePictureAndNothingFollowsTeardown) {
  ASSERT_NO_FATAL_FAILURE(StartCast());
  constexpr uint64_t kPacketsPerSecond = 44100 / 480;
  ASSERT_TRUE(WaitFor([&] { return audio_.receiver().Stats().packets >= 3 * kPacketsPerSecond; },
                      std::chrono::seconds(60)));

  // Sound received so far against the time since the first picture came,
  // read at one moment: the sound covers all of it but half a second.
  const auto first_picture = mirror_.receiver().FirstVideoArrival();
  ASSERT_TRUE(first_picture);
  const double picture_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - *first_picture).count();
  const double sound_seconds = static_cast<double>(audio_.receiver().Stats().packets) * 480.0 / 44100.0;
  EXPECT_GE(sound_seconds, picture_seconds - 0.5) << "picture " << picture_seconds << " s";

  EXPECT_EQ(engine_.StopVantrel(), 0);
  ASSERT_TRUE(WaitFor([&] { return audio_.receiver().Stats().teardown_seen; }));
  // Packets sent after TEARDOWN would come within a few milliseconds; the
  // old fault sent them for up to 2 s. Wait for more than three packet
  // periods' worth of time, then look.
  engine_.capture().Join();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const receiver::raop::RaopStats stats = audio_.receiver().Stats();
  EXPECT_EQ(stats.packets_after_teardown, 0u);
  StopReceiver();
  EXPECT_EQ(stats.sequence_breaks, 0u);
  EXPECT_NEAR(audio_.Summary()["tone_hz"].get<double>(), 1000.0, 10.0);
}

}  // namespace
