// The low-latency record stream on a PulseAudio source, against the test
// environment's daemon: a freshly loaded null sink is heard at once (it used
// to have rendered 2 s ahead, so nothing came for that long), a waiting read
// is woken, and a missing source is a clear error.
#include "platform/pulse_recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/integration/audio/pulse_test_env.h"

namespace {

using namespace audio_test;
using namespace std::chrono_literals;

// A null sink of the test's own, unloaded at the end.
class ScratchSink {
 public:
  ScratchSink()
      : name_("recorder_test_" + std::to_string(::getpid())),
        module_(Shell("pactl load-module module-null-sink sink_name=" + name_ + " rate=44100 channels=2")) {}
  ~ScratchSink() {
    if (!module_.empty()) Shell("pactl unload-module " + module_);
  }
  ScratchSink(const ScratchSink&) = delete;
  ScratchSink& operator=(const ScratchSink&) = delete;
  bool loaded() const { return !module_.empty(); }
  std::string monitor() const { return name_ + ".monitor"; }
  // How far ahead of "now" the sink has rendered, as the server reports it.
  std::optional<long> RenderedAheadUsec() const {
    std::istringstream lines(Shell("pactl list sinks"));
    bool ours = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("Name: ") != std::string::npos) ours = line.find("Name: " + name_) != std::string::npos;
      const size_t at = line.find("Latency: ");
      if (ours && at != std::string::npos) return std::atol(line.c_str() + at + 9);
    }
    return std::nullopt;
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string module_;
};

class PulseRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseAvailable()) GTEST_SKIP() << "no PulseAudio daemon (run under scripts/with-test-env)";
    ASSERT_TRUE(sink_.loaded());
  }
  ScratchSink sink_;  // unloading it also ends a suspend
};

TEST_F(PulseRecorderTest, AFreshNullSinkRendersInSmallStepsOnceRecorded) {
  // Loaded a moment ago with nobody asking for a latency: PulseAudio's null
  // sink has rendered 2 s ahead (pipewire-pulse's has not).
  const std::optional<long> before = sink_.RenderedAheadUsec();
  ASSERT_TRUE(before);
  std::string error;
  auto recorder = platform::PulseRecorder::Open(sink_.monitor(), 1920, error);
  ASSERT_TRUE(recorder) << error;
  const std::optional<long> after = sink_.RenderedAheadUsec();
  ASSERT_TRUE(after);
  std::printf("rendered ahead: %ld us before the recorder, %ld us after\n", *before, *after);
  EXPECT_LT(*after, 100'000);
  // And sound comes (a bounded wait; the old 2 s silence is what is excluded above).
  std::span<const uint8_t> pcm;
  for (int i = 0; i < 100 && pcm.empty(); ++i) pcm = recorder->Read(100ms);
  EXPECT_FALSE(pcm.empty());
  EXPECT_EQ(pcm.size() % 4, 0u);
  EXPECT_FALSE(recorder->Failed());
  EXPECT_TRUE(recorder->Delay());
}

TEST_F(PulseRecorderTest, InterruptEndsAReadThatWaitsForSound) {
  std::string error;
  auto recorder = platform::PulseRecorder::Open(sink_.monitor(), 1920, error);
  ASSERT_TRUE(recorder) << error;
  // An interrupt made before the read ends that read, once.
  recorder->Interrupt();
  EXPECT_TRUE(recorder->Read(60s).empty());
  int late_pieces = 0;
  // A suspended sink's monitor delivers nothing: the read waits until woken.
  Shell("pactl suspend-sink " + sink_.name() + " 1");
  recorder->DropBuffered();
  while (!recorder->Read(300ms).empty()) {
    // What was on its way when the sink stopped; pipewire-pulse goes on
    // delivering, so there is no silent source to wait on there.
    if (++late_pieces > 100) GTEST_SKIP() << "this sound server keeps a suspended sink's monitor running";
  }
  const auto asked = std::chrono::steady_clock::now();
  std::jthread waker([&recorder] {
    std::this_thread::sleep_for(200ms);
    recorder->Interrupt();
  });
  const std::span<const uint8_t> pcm = recorder->Read(60s);
  const auto waited = std::chrono::steady_clock::now() - asked;
  EXPECT_TRUE(pcm.empty());
  EXPECT_LT(waited, 30s);  // woken, not timed out
}

TEST_F(PulseRecorderTest, AMissingSourceIsAClearError) {
  std::string error;
  EXPECT_FALSE(platform::PulseRecorder::Open("no_such_source_" + std::to_string(::getpid()), 1920, error));
  EXPECT_NE(error.find("no_such_source_"), std::string::npos) << error;
}

}  // namespace
