// The PC mute rules over the cast sink, on the test environment's PulseAudio.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "platform/audio_endpoints.h"
#include "platform/capture_devices.h"
#include "sender/api/cast_session.h"
#include "sender/api/engine.h"
#include "sender/audio/endpoint_names.h"
#include "tests/integration/audio/pulse_test_env.h"
#include "tests/unit/support/fake_platform.h"
#include "receiver/mirror/mirror_receiver.h"

namespace {

using namespace audio_test;

std::string Probe(const std::string& command) { return Shell(std::string(AUDIO_ENDPOINTS_PROBE) + " " + command); }

class AudioMuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseAvailable()) GTEST_SKIP() << "no PulseAudio daemon (run under scripts/with-test-env)";
    ASSERT_EQ(DefaultSink(), "test_sink");
    ASSERT_FALSE(SinkMuted("test_sink"));
    endpoints_ = platform::MakePulseAudioEndpoints();
    session_ = std::make_unique<tarnels::CastSession>(
        state_, record_, tarnels::SessionPlatform{endpoints_.get(), nullptr, [](auto) {}}, tarnels::SessionHooks{});
    tone_ = std::make_unique<Tone>(440);
    ASSERT_TRUE(tone_->started());
    ASSERT_TRUE(WaitFor([] { return StreamSinks() == std::vector<std::string>{"test_sink"}; }));
  }
  void TearDown() override {
    tone_.reset();
    Shell("pactl set-sink-mute test_sink 0");
    Shell("pactl set-default-sink test_sink");
  }

  tarnels::SessionState state_;
  tarnels::SessionRecord record_;
  std::unique_ptr<platform::AudioEndpoints> endpoints_;
  std::unique_ptr<tarnels::CastSession> session_;
  std::unique_ptr<Tone> tone_;
};

TEST_F(AudioMuteTest, ThePcIsMutedDuringTheCastAndAudibleAfterIt) {
  session_->MuteAtStart();
  EXPECT_FALSE(state_.bmutebefore);
  EXPECT_EQ(endpoints_->IsMuted(), true);
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"tarnel_cast"});
  // A program that starts playing during the cast goes to the default: the cast sink.
  Tone late(660);
  ASSERT_TRUE(WaitFor([] { return StreamSinks().size() == 2; }));
  EXPECT_EQ(StreamSinks(), (std::vector<std::string>{"tarnel_cast", "tarnel_cast"}));

  session_->MuteAtStop();
  EXPECT_EQ(endpoints_->IsMuted(), false);
  EXPECT_EQ(DefaultSink(), "test_sink");
  EXPECT_EQ(StreamSinks(), (std::vector<std::string>{"test_sink", "test_sink"}));
  EXPECT_FALSE(SinkMuted("test_sink"));
}

TEST_F(AudioMuteTest, APcMutedBeforeTheCastStaysMutedAndTheCastStillHearsIt) {
  Shell("pactl set-sink-mute test_sink 1");
  // The cast opens its sound input first: the silent streams go to the cast sink.
  ASSERT_TRUE(endpoints_->PrepareCaptureSource().has_value());
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"tarnel_cast"});
  session_->MuteAtStart();
  EXPECT_TRUE(state_.bmutebefore);
  EXPECT_TRUE(SinkMuted("test_sink"));
  session_->MuteAtStop();  // muted before: nothing is toggled
  EXPECT_TRUE(SinkMuted("test_sink"));
  endpoints_->EndCapture();  // the cast's sound input is done
  EXPECT_EQ(DefaultSink(), "test_sink");
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"test_sink"});
  EXPECT_TRUE(SinkMuted("test_sink"));
  EXPECT_EQ(endpoints_->IsMuted(), true);
}

TEST_F(AudioMuteTest, EndCaptureLeavesAMuteOfTheCastAlone) {
  ASSERT_TRUE(endpoints_->PrepareCaptureSource().has_value());
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"test_sink"});  // audible PC: nothing moved yet
  session_->MuteAtStart();
  endpoints_->EndCapture();
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"tarnel_cast"});  // still muted until the stop
  session_->MuteAtStop();
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"test_sink"});
}

TEST_F(AudioMuteTest, AReplacedSessionLeavesTheMuteAlone) {
  session_->MuteAtStart();
  ASSERT_EQ(endpoints_->IsMuted(), true);
  // The old session's stop while a new start replaces it: the PC stays muted.
  state_.bkeepmute = true;
  session_->MuteAtStop();
  EXPECT_EQ(endpoints_->IsMuted(), true);
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"tarnel_cast"});
  // The replacing session's own stop restores the PC.
  state_.bkeepmute = false;
  session_->MuteAtStop();
  EXPECT_EQ(endpoints_->IsMuted(), false);
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"test_sink"});
}

TEST_F(AudioMuteTest, UserUnmutingDuringTheCastIsNotUndone) {
  session_->MuteAtStart();
  endpoints_->SetMuted(false);  // the user unmutes while casting
  session_->MuteAtStop();       // nothing to restore
  EXPECT_EQ(endpoints_->IsMuted(), false);
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"test_sink"});
}

TEST_F(AudioMuteTest, ACastSinkLeftByACrashedProcessIsUndone) {
  // The cast sink of this (living) process is never taken for a leftover: remove it
  // so the crashing process loads its own.
  Shell("pactl list short modules | awk '/sink_name=tarnel_cast/ {print $1}' | xargs -r -n1 pactl unload-module");
  ASSERT_FALSE(SinkExists("tarnel_cast"));
  ASSERT_EQ(Probe("mute-and-die"), "");
  ASSERT_EQ(DefaultSink(), "tarnel_cast");
  ASSERT_EQ(StreamSinks(), std::vector<std::string>{"tarnel_cast"});
  // The next process that uses the layer puts the user's set-up back.
  EXPECT_EQ(Probe("is-muted"), "0");
  EXPECT_EQ(DefaultSink(), "test_sink");
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"test_sink"});
  EXPECT_FALSE(SinkExists("tarnel_cast"));
}

TEST_F(AudioMuteTest, ACastSinkOfALivingProcessIsLeftAlone) {
  ASSERT_TRUE(endpoints_->PrepareCaptureSource().has_value());  // this process's sink
  EXPECT_EQ(Probe("is-muted"), "0");                              // another process starts
  EXPECT_TRUE(SinkExists("tarnel_cast"));
}

TEST_F(AudioMuteTest, EndpointCountLeavesTheCastSinkOut) {
  ASSERT_TRUE(endpoints_->PrepareCaptureSource().has_value());
  ASSERT_TRUE(SinkExists("tarnel_cast"));
  EXPECT_EQ(endpoints_->CountActiveOutputs(), 1);
  EXPECT_EQ(tarnels::audio::PrintEndpointNames(*endpoints_), 1);
  Shell("pactl load-module module-null-sink sink_name=second_sink");
  EXPECT_EQ(tarnels::audio::PrintEndpointNames(*endpoints_), 2);
  Shell("pactl unload-module module-null-sink sink_name=second_sink");
  Shell("pactl list short modules | awk '/sink_name=second_sink/ {print $1}' | xargs -r -n1 pactl unload-module");
}

// A start that fails after its capture set-up opened the sound input gives
// the user's output back: the streams moved to the cast sink so the cast
// could hear a muted PC go back, and the default output is the user's again.
TEST_F(AudioMuteTest, AStartThatFailsAfterOpeningTheSoundInputLeavesNoRouting) {
  Shell("pactl set-sink-mute test_sink 1");
  tarnels::EnginePlatform platform;
  platform.audio = platform::MakePulseAudioEndpoints();
  platform.displays = std::make_unique<testing_support::FakeDisplays>();
  platform.sleep = [](std::chrono::milliseconds) {};
  // The screen device opens, but offers no picture: the set-up fails after
  // the sound input was opened.
  platform.open_capture_device = [](std::string_view device, platform::AudioEndpoints* sound) {
    if (device == platform::kScreenCaptureDevice) return testing_support::OpenFilterGraph("anullsrc");
    return platform::OpenCaptureDevice(device, sound);
  };
  platform.open_screen_source = nullptr;
  tarnels::Engine engine(std::move(platform));
  receiver::mirror::MirrorReceiver receiver({});
  ASSERT_TRUE(receiver.Start());
  EXPECT_EQ(engine.StartVantrel(0, "127.0.0.1", std::to_string(receiver.raop_port()).c_str(),
                                std::to_string(receiver.airplay_port()).c_str()),
            tarnels::kStartNoVideoStream);
  EXPECT_EQ(DefaultSink(), "test_sink");
  EXPECT_EQ(StreamSinks(), std::vector<std::string>{"test_sink"});
  EXPECT_TRUE(SinkMuted("test_sink"));
  engine.StopVantrel();
}

// PulseAudio's "Dummy Output", which it makes when there is no real output,
// is no output to cast the sound of.
TEST(AudioEndpointsTest, TheDummyOutputIsNoActiveOutput) {
  if (!PulseAvailable()) GTEST_SKIP() << "no PulseAudio (run under scripts/with-test-env)";
  char pattern[] = "/tmp/pulse-dummy.XXXXXX";
  const std::string runtime = ::mkdtemp(pattern);
  const std::string env = "XDG_RUNTIME_DIR=" + runtime + " ";
  // A sound server of this test's own, with no output but the dummy one.
  ASSERT_EQ(std::system((env +
                         "pulseaudio -D -n --exit-idle-time=-1 --load=module-native-protocol-unix "
                         "--load=module-always-sink --log-target=file:" +
                         runtime + "/pulse.log")
                            .c_str()),
            0);
  const std::string server = "PULSE_SERVER=unix:" + runtime + "/pulse/native ";
  ASSERT_TRUE(WaitFor([&] { return std::system((server + "pactl info >/dev/null 2>&1").c_str()) == 0; }));
  EXPECT_NE(Shell(server + "pactl list short sinks"), "") << "the dummy output is there";
  EXPECT_EQ(Shell(server + AUDIO_ENDPOINTS_PROBE + " count"), "0");
  std::system((env + "pulseaudio --kill").c_str());
  // The daemon removes its own socket and pid file as it ends: wait for that
  // (bounded) so the folder is not emptied under its feet.
  WaitFor([&] { return std::system((env + "pulseaudio --check 2>/dev/null").c_str()) != 0; });
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
}

}  // namespace
