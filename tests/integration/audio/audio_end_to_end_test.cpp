// A whole cast through the engine behind the exports, on the real platform:
// startVantrel against the reference receiver (mirroring and audio sides on
// loopback) while a tone plays on the PC, then stopVantrel. The receiver
// hears the tone; the PC is silent during the cast and audible again
// afterwards.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio_endpoints.h"
#include "sender/api/engine.h"
#include "tests/integration/audio/pulse_test_env.h"
#include "receiver/mirror/mirror_side.h"
#include "receiver/raop/raop_side.h"

namespace {

using namespace audio_test;

TEST(AudioEndToEnd, StartVantrelCastsThePcSoundAndStopRestoresTheSpeakers) {
  if (std::getenv("DISPLAY") == nullptr || !PulseAvailable()) GTEST_SKIP() << "needs scripts/with-test-env";
  ASSERT_EQ(DefaultSink(), "test_sink");
  receiver::ReceiverOptions options;
  receiver::raop::RaopSide audio(options);
  receiver::mirror::MirrorSide mirror(options, audio.ControlHandler());
  ASSERT_TRUE(audio.Start());
  ASSERT_TRUE(mirror.Start());

  Tone tone(1000);
  ASSERT_TRUE(WaitFor([] { return StreamSinks() == std::vector<std::string>{"test_sink"}; }));

  const std::string raop = std::to_string(mirror.receiver().raop_port());
  const std::string airplay = std::to_string(mirror.receiver().airplay_port());
  tarnels::Engine engine(tarnels::LinuxPlatform());
  ASSERT_EQ(engine.StartVantrel(0, "127.0.0.1", raop.c_str(), airplay.c_str()), 0);
  EXPECT_GT(engine.state().audioEndPoint.load(), 0);
  ASSERT_TRUE(WaitFor([&] { return audio.receiver().Stats().packets >= 300; }, std::chrono::seconds(60)));
  // While casting the speakers are silent: the tone plays into the cast sink.
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"tarnel_cast"});
  EXPECT_EQ(platform::MakePulseAudioEndpoints()->IsMuted(), true);
  engine.SetVolume(12.5f);

  EXPECT_EQ(engine.StopVantrel(), 0);
  engine.capture().Join();
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"test_sink"});
  EXPECT_EQ(DefaultSink(), "test_sink");
  ASSERT_TRUE(WaitFor([&] {
    const auto requests = audio.receiver().Requests();
    return !requests.empty() && requests.back().method == "TEARDOWN";
  }));
  mirror.Stop();
  audio.Stop();

  const nlohmann::json summary = audio.Summary();
  std::vector<std::string> methods;
  for (const auto& request : summary["requests"]) methods.push_back(request["method"]);
  ASSERT_GE(methods.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(methods.begin(), methods.begin() + 6),
            (std::vector<std::string>{"ANNOUNCE", "SETUP", "SETUP", "RECORD", "GET_PARAMETER", "SET_PARAMETER"}));
  EXPECT_EQ(methods[methods.size() - 2], "SET_PARAMETER");  // setVolume during the cast
  EXPECT_EQ(audio.receiver().Volume(), -12.5f);
  EXPECT_EQ(summary["sequence_breaks"], 0);
  EXPECT_EQ(summary["timestamp_breaks"], 0);
  EXPECT_EQ(summary["decode_errors"], 0);
  EXPECT_NEAR(summary["tone_hz"].get<double>(), 1000.0, 10.0);
}

TEST(AudioEndToEnd, APcMutedBeforeTheCastIsStillCastAndStaysMuted) {
  if (std::getenv("DISPLAY") == nullptr || !PulseAvailable()) GTEST_SKIP() << "needs scripts/with-test-env";
  ASSERT_EQ(DefaultSink(), "test_sink");
  Shell("pactl set-sink-mute test_sink 1");
  receiver::ReceiverOptions options;
  receiver::raop::RaopSide audio(options);
  receiver::mirror::MirrorSide mirror(options, audio.ControlHandler());
  ASSERT_TRUE(audio.Start());
  ASSERT_TRUE(mirror.Start());
  Tone tone(1000);
  ASSERT_TRUE(WaitFor([] { return StreamSinks() == std::vector<std::string>{"test_sink"}; }));

  const std::string raop = std::to_string(mirror.receiver().raop_port());
  const std::string airplay = std::to_string(mirror.receiver().airplay_port());
  tarnels::Engine engine(tarnels::LinuxPlatform());
  ASSERT_EQ(engine.StartVantrel(0, "127.0.0.1", raop.c_str(), airplay.c_str()), 0);
  EXPECT_TRUE(engine.state().bmutebefore.load());
  ASSERT_TRUE(WaitFor([&] { return audio.receiver().Stats().decoded_frames >= 3 * 44100; }, std::chrono::seconds(60)));
  EXPECT_EQ(engine.StopVantrel(), 0);
  engine.capture().Join();
  // The audio thread ends by itself after the stop and moves the streams back.
  EXPECT_TRUE(WaitFor([] { return StreamSinks() == std::vector<std::string>{"test_sink"}; }));
  EXPECT_EQ(DefaultSink(), "test_sink");
  EXPECT_TRUE(SinkMuted("test_sink"));
  mirror.Stop();
  audio.Stop();
  EXPECT_NEAR(audio.Summary()["tone_hz"].get<double>(), 1000.0, 10.0);
  Shell("pactl set-sink-mute test_sink 0");
}

}  // namespace
