// Screen capture on a real X server (Xvfb + openbox from scripts/with-test-env):
// what the "CaptureScreen" thread encodes is decoded back and compared with
// the picture drawn on the screen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/audio_endpoints.h"
#include "platform/capture_devices.h"
#include "platform/registry.h"
#include "sender/api/cast_session.h"
#include "sender/core/config.h"
#include "sender/core/session_state.h"
#include "sender/mirror/capture_region.h"
#include "sender/mirror/screen_capture.h"
#include "tests/integration/capture/x_test_screen.h"

#if defined(__SANITIZE_THREAD__)
// FFmpeg's pulse input runs libpulse's own main-loop thread; libpulse is not
// built with TSan, and its internal locking is reported as racy now and then.
extern "C" const char* __tsan_default_suppressions() { return "race:libpulsecommon\n"; }
#endif

namespace tarnels::mirror {
namespace {

namespace fs = std::filesystem;
using testsupport::BlockPattern;
using testsupport::DecodedPicture;
using testsupport::LumaOf;
using testsupport::Rgb;

// Bounds every Collector wait, so a stalled capture thread fails the test instead of hanging it.
constexpr auto kCaptureTimeout = std::chrono::seconds(30);

// What one capture session sent, collected from the capture thread.
class Collector {
 public:
  // capture: the capture whose counters tag each chunk (PicturesAtSend).
  explicit Collector(size_t wanted, const ScreenCapture* capture = nullptr) : wanted_(wanted), capture_(capture) {}
  // The callbacks capture `this`, so the collector must outlive the capture thread; every test
  // joins the thread before its collector goes out of scope.
  VideoOutput Output() {
    VideoOutput output;
    output.send_encoded = [this](std::span<const uint8_t> annexb) {
      // Runs on the capture thread, after it counted the picture it sends.
      const int pictures = capture_ != nullptr ? capture_->Activity().pictures : 0;
      std::lock_guard lock(mutex_);
      chunks_.emplace_back(annexb.begin(), annexb.end());
      pictures_at_send_.push_back(pictures);
      // Wakes WaitFor after each chunk so the predicate is checked again.
      changed_.notify_all();
      return true;
    };
    // Tests expect exactly one call per session, made by the thread's clean-up or by StartThread
    // when nothing was set up.
    output.close_connections = [this] {
      std::lock_guard lock(mutex_);
      ++closed_;
    };
    return output;
  }
  // Waits (bounded) until `count` chunks have arrived.
  bool WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    // Returns false on timeout with fewer chunks; a count of 0 or one already reached returns true
    // at once.
    return changed_.wait_for(lock, kCaptureTimeout, [&] { return chunks_.size() >= count; });
  }
  // Returns a copy taken under the lock, so callers can read while the capture thread keeps
  // appending.
  std::vector<std::vector<uint8_t>> Chunks() {
    std::lock_guard lock(mutex_);
    return chunks_;
  }
  // For each chunk, how many new pictures the capture had taken when it was sent.
  std::vector<int> PicturesAtSend() {
    std::lock_guard lock(mutex_);
    return pictures_at_send_;
  }
  int closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  size_t wanted() const { return wanted_; }

 private:
  size_t wanted_;
  const ScreenCapture* capture_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> chunks_;
  // Parallel to chunks_: entry i is the tag of chunk i.
  std::vector<int> pictures_at_send_;
  int closed_ = 0;
};

class CaptureScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without an X server the whole fixture is skipped before any file or environment change.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (scripts/with-test-env)";
    ASSERT_TRUE(screen_.ok());
    char pattern[] = "/tmp/capture-test.XXXXXX";
    root_ = mkdtemp(pattern);
    // The temporary folder becomes XDG_CONFIG_HOME before the first registry write; TearDown
    // removes it.
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    ASSERT_TRUE(platform::RegistryKey::Create(platform::kScreenCaptureKey)->Write("default_max_fps", uint32_t{60}));
    state_.audioEndPoint = 0;
    // Tests that do not set a size encode the full 1920x1080 primary monitor.
    SetPictureSize(1920, 1080);
    // The pointer is drawn into the capture: keep it off the areas compared.
    screen_.WarpPointer(screen_.width() - 1, screen_.height() - 1);
  }
  void TearDown() override {
    // root_ stays empty when SetUp skipped, so nothing is removed then.
    if (!root_.empty()) fs::remove_all(root_);
  }

  void SetPictureSize(int width, int height) {
    picture_.iairplaywidth = width;
    picture_.iairplayheight = height;
  }
  static void WriteRegistry(const char* name, uint32_t value) {
    // An ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(platform::RegistryKey::Create(platform::kScreenCaptureKey)->Write(name, value));
  }

  // Runs one session: InitEncoder, the capture thread until `frames` access
  // units arrived (or `during` has run after `during_after` of them), stop, join.
  std::vector<std::vector<uint8_t>> Capture(size_t frames, size_t during_after = 0,
                                            const std::function<void()>& during = {}) {
    Collector collector(frames);
    // InitEncoder must succeed before StartThread; the exit flag is cleared next because the
    // thread runs until it is set.
    EXPECT_EQ(capture_.InitEncoder(), 0);
    state_.bexitsession = false;
    capture_.StartThread(collector.Output());
    // With an action, the `frames` chunks are counted from after it, so the last picture was
    // encoded after the change (e.g. the window move).
    if (during) {
      EXPECT_TRUE(collector.WaitFor(during_after));
      during();
      const size_t so_far = collector.Chunks().size();
      EXPECT_TRUE(collector.WaitFor(so_far + frames));
    } else {
      EXPECT_TRUE(collector.WaitFor(frames));
    }
    // Setting the flag first and then joining ends the thread through its normal clean-up path.
    state_.bexitsession = true;
    capture_.Join();
    EXPECT_EQ(collector.closed(), 1) << "the clean-up closes the connections once";
    // After the session ends the state is back to 0.
    EXPECT_EQ(state_.iairplaystate, 0);
    return collector.Chunks();
  }

  static DecodedPicture LastPicture(const std::vector<std::vector<uint8_t>>& chunks) {
    // All chunks are decoded in order, since only the first carries a keyframe and later pictures
    // depend on it; an empty result yields a default picture whose size checks then fail.
    const auto pictures = testsupport::DecodeH264(chunks);
    EXPECT_FALSE(pictures.empty());
    return pictures.empty() ? DecodedPicture{} : pictures.back();
  }

  // Luma PSNR of a picture against screen pattern, picture (x, y) showing
  // screen (left + x * scale, top + y * scale).
  static double Psnr(const DecodedPicture& picture, const testsupport::Pattern& pattern, int left, int top,
                     double scale = 1.0) {
    const double psnr = testsupport::LumaPsnr(picture, [&](int x, int y) {
      // Each picture pixel samples the middle of its scaled area: with scale 1.5, x = 2 reads
      // screen column left + int(3 + 0.75) = left + 3.
      return LumaOf(
          pattern(left + static_cast<int>(x * scale + scale / 2), top + static_cast<int>(y * scale + scale / 2)));
    });
    std::printf("luma PSNR %.1f dB (%dx%d against +%d+%d scale %.2f)\n", psnr, picture.width, picture.height, left, top,
                scale);
    return psnr;
  }

  testsupport::XTestScreen screen_;
  std::string root_;
  SessionState state_;
  PictureSettings picture_;
  std::unique_ptr<platform::AudioEndpoints> sound_ = platform::MakePulseAudioEndpoints();
  // Declared after state_, picture_ and sound_ because it is built from them, and members are
  // initialised in declaration order.
  ScreenCapture capture_{state_, picture_, sound_.get()};
};

testsupport::Pattern Blocks(int block, uint32_t seed) {
  // Block size and seed are captured by value so the pattern stays valid after the call returns.
  return [=](int x, int y) { return BlockPattern(x, y, block, seed); };
}

TEST_F(CaptureScreenTest, PrimaryScreenIsEncodedWithHeadersFirstAndDecodesBack) {
  const auto pattern = Blocks(40, 1);
  screen_.Backdrop(pattern);
  const auto chunks = Capture(8);
  ASSERT_GE(chunks.size(), 8u);

  // NAL unit types 5, 7 and 8 are the H.264 IDR slice, SPS and PPS; `at` gives first.size() when a
  // type is missing.
  const std::vector<int> first = testsupport::NalTypes(chunks.front());
  const auto at = [&](int type) { return std::find(first.begin(), first.end(), type) - first.begin(); };
  ASSERT_LT(at(5), static_cast<ptrdiff_t>(first.size())) << "the first output is an IDR picture";
  EXPECT_LT(at(7), at(8)) << "SPS before PPS";
  EXPECT_LT(at(8), at(5)) << "PPS before the IDR slice";
  for (size_t i = 1; i < chunks.size(); ++i) {
    const std::vector<int> types = testsupport::NalTypes(chunks[i]);
    EXPECT_EQ(std::count(types.begin(), types.end(), 5), 0) << "no further keyframes";
  }

  const DecodedPicture picture = LastPicture(chunks);
  ASSERT_EQ(picture.width, 1920);
  ASSERT_EQ(picture.height, 1080);
  const double psnr = Psnr(picture, pattern, 0, 0);
  EXPECT_GT(psnr, 30.0);
  // The screen is wider than one monitor, so the area from x 1920 holds other content and must
  // match at least 10 dB worse.
  EXPECT_LT(Psnr(picture, pattern, 1920, 0), psnr - 10.0) << "the primary (left) monitor, not the right half";
  // At least 8 video packets, one per awaited chunk.
  EXPECT_GT(capture_.CapturedVideoPackets(), 7);
}

// Bounded wait for a condition on the capture's counters.
bool WaitForActivity(const ScreenCapture& capture, const std::function<bool(const CaptureActivity&)>& condition) {
  // 1000 tries of 10 ms bound the wait to about 10 seconds.
  for (int i = 0; i < 1000; ++i) {
    if (condition(capture.Activity())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(CaptureScreenTest, AStaticScreenIsNotReadAgainAndAChangeIsInTheNextPicture) {
  const auto before = Blocks(40, 11);
  const auto after = Blocks(20, 12);
  const xcb_window_t backdrop = screen_.Backdrop(before);
  // The collector reads capture_'s counters so each chunk records how many new pictures existed
  // when it was sent.
  Collector collector(0, &capture_);
  ASSERT_EQ(capture_.InitEncoder(), 0);
  state_.bexitsession = false;
  capture_.StartThread(collector.Output());
  ASSERT_TRUE(collector.WaitFor(1));

  // Nothing changes: the last picture is sent again, the screen is not read.
  const CaptureActivity settled = capture_.Activity();
  // Three more repeats prove the loop is running while the screen stays static, so unchanged grab
  // and picture counts are meaningful.
  ASSERT_TRUE(WaitForActivity(capture_, [&](const CaptureActivity& a) { return a.repeats >= settled.repeats + 3; }));
  const CaptureActivity idle = capture_.Activity();
  EXPECT_EQ(idle.grabs, settled.grabs) << "no reads of a static screen";
  EXPECT_EQ(idle.pictures, settled.pictures);

  // One change: the next new picture shows it, and only its rows are read.
  struct {
    int x = 300, y = 200, width = 400, height = 100;
  } const change;
  const auto changed = [&](int x, int y) {
    const bool inside = x >= change.x && x < change.x + change.width && y >= change.y && y < change.y + change.height;
    return inside ? after(x, y) : before(x, y);
  };
  screen_.Paint(backdrop, change.x, change.y, change.width, change.height, changed);
  ASSERT_TRUE(WaitForActivity(capture_, [&](const CaptureActivity& a) { return a.pictures > idle.pictures; }));
  const CaptureActivity seen = capture_.Activity();
  EXPECT_GE(seen.grabs, idle.grabs + 1);
  // At most 2 × 100 = 200 rows may be read for the 100-row change, far below the 1080 rows of a
  // full screen read.
  EXPECT_LE(seen.grabbed_rows - idle.grabbed_rows, static_cast<uint64_t>(2 * change.height))
      << "the changed rows are read, not the screen";
  // Finds the first chunk tagged with a picture count above the idle one; if none has arrived yet
  // it waits for one more chunk, and on timeout returns tags.size(), which fails the ASSERT_LT
  // below.
  const size_t first_new = [&] {
    for (size_t sent = collector.Chunks().size();; sent = collector.Chunks().size()) {
      const std::vector<int> tags = collector.PicturesAtSend();
      for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i] > idle.pictures) return i;
      if (!collector.WaitFor(sent + 1)) return tags.size();
    }
  }();
  state_.bexitsession = true;
  capture_.Join();
  std::vector<std::vector<uint8_t>> chunks = collector.Chunks();
  ASSERT_LT(first_new, chunks.size());
  // Keeping chunks up to first_new makes the last decoded picture the first new one; dropping it
  // next leaves the picture sent just before.
  chunks.resize(first_new + 1);
  const double with_change = Psnr(LastPicture(chunks), changed, 0, 0);
  EXPECT_GT(with_change, 30.0) << "the first picture after the change shows it";
  chunks.resize(first_new);
  EXPECT_LT(Psnr(LastPicture(chunks), changed, 0, 0), with_change - 10.0) << "and the pictures before it do not";
}

TEST_F(CaptureScreenTest, X11grabStillServesServersWithoutDamageOrSharedMemory) {
  const auto pattern = Blocks(40, 13);
  screen_.Backdrop(pattern);
  // The variable selects the x11grab path; it is unset right after so later tests use the default
  // capture.
  setenv("VANTREL_SCREEN_CAPTURE", "x11grab", 1);
  const auto chunks = Capture(4);
  unsetenv("VANTREL_SCREEN_CAPTURE");
  EXPECT_GT(Psnr(LastPicture(chunks), pattern, 0, 0), 30.0);
  // Unlike the default path, this path's grab count rises with every frame, so 4 chunks mean at
  // least 4 grabs.
  EXPECT_GE(capture_.Activity().grabs, 4u) << "x11grab reads every frame, changed or not";
}

TEST_F(CaptureScreenTest, PictureSizeTwoScalesTheScreenTo1280x720) {
  const auto pattern = Blocks(60, 2);
  screen_.Backdrop(pattern);
  // pixel_s 2 makes GetConfig choose 1280x720, so each picture pixel covers 1920/1280 = 1.5 screen
  // pixels.
  ASSERT_TRUE(platform::RegistryKey::Create("Software\\vantrel")->Write("pixel_s", uint32_t{2}));
  ASSERT_EQ(GetConfig(picture_), 2);
  ASSERT_EQ(picture_.iairplaywidth, 1280);
  const DecodedPicture picture = LastPicture(Capture(6));
  ASSERT_EQ(picture.width, 1280);
  ASSERT_EQ(picture.height, 720);
  const double psnr = Psnr(picture, pattern, 0, 0, 1.5);
  EXPECT_GT(psnr, 30.0);
  // Comparing at scale 1.0 tests a crop of the top-left corner, which must match clearly worse.
  EXPECT_LT(Psnr(picture, pattern, 0, 0, 1.0), psnr - 6.0) << "scaled, not cropped";
}

TEST_F(CaptureScreenTest, RegionValuesGrabExactlyThatRectangle) {
  const auto pattern = Blocks(40, 3);
  screen_.Backdrop(pattern);
  struct Region {
    uint32_t x, y, width, height;
  };
  // The second region starts at x 2220, on the monitor right of the 1920-pixel primary.
  for (const Region r : {Region{100, 50, 640, 360}, Region{1920 + 300, 200, 800, 600}}) {
    WriteRegistry("start_x", r.x);
    WriteRegistry("start_y", r.y);
    WriteRegistry("capture_width", r.width);
    WriteRegistry("capture_height", r.height);
    SetPictureSize(static_cast<int>(r.width), static_cast<int>(r.height));
    const DecodedPicture picture = LastPicture(Capture(6));
    ASSERT_EQ(picture.width, static_cast<int>(r.width));
    const int x = static_cast<int>(r.x), y = static_cast<int>(r.y);
    const double psnr = Psnr(picture, pattern, x, y);
    EXPECT_GT(psnr, 30.0) << r.x << "," << r.y;
    // Shifting the expected origin by one pixel must cost 8 dB, so the grabbed rectangle is exact,
    // not merely close.
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, -1}})
      EXPECT_LT(Psnr(picture, pattern, x + dx, y + dy), psnr - 8.0) << "off by " << dx << "," << dy;
  }
  // Clears the region values written above.
  ResetCaptureRegion();
}

TEST_F(CaptureScreenTest, TrackedWindowIsGrabbedAloneAndFollowedWhenItMoves) {
  const auto backdrop = Blocks(40, 4);
  const auto window_pattern = Blocks(20, 5);
  screen_.Backdrop(backdrop);
  const xcb_window_t window = screen_.ManagedWindow(400, 300, window_pattern);
  // From here on the capture follows this window rather than the screen.
  TrackWindow(static_cast<int>(window));
  SetPictureSize(400, 300);
  const auto before = screen_.Position(window);

  std::pair<int, int> after;
  // After 4 chunks the window is moved, then 6 more chunks are awaited so the last picture comes
  // from its new place.
  const auto chunks = Capture(6, 4, [&] {
    screen_.Move(window, 900, 500, 400, 300, window_pattern);
    after = screen_.Position(window);
  });
  EXPECT_NE(before, after) << "the window manager moved the window";
  const DecodedPicture picture = LastPicture(chunks);
  ASSERT_EQ(picture.width, 400);
  ASSERT_EQ(picture.height, 300);
  const double psnr = Psnr(picture, window_pattern, 0, 0);
  EXPECT_GT(psnr, 30.0);
  // The desktop at the window's new position must match worse, proving the window's own content is
  // captured.
  EXPECT_LT(Psnr(picture, backdrop, after.first, after.second), psnr - 10.0) << "the window, not the screen";
  ClearTrackedWindow();
}

// A cast of one window never shows more than that window: while it is not
// viewable (withdrawn, minimised, on another desktop) its last picture goes
// on being sent, never the desktop behind it.
TEST_F(CaptureScreenTest, WithdrawnWindowKeepsItsLastPictureUntilItIsBack) {
  const auto backdrop = Blocks(40, 4);
  screen_.Backdrop(backdrop);
  const auto window_pattern = Blocks(20, 8);
  const xcb_window_t window = screen_.ManagedWindow(320, 240, window_pattern);
  const auto position = screen_.Position(window);
  TrackWindow(static_cast<int>(window));
  SetPictureSize(320, 240);
  Collector collector(0);
  ASSERT_EQ(capture_.InitEncoder(), 0);
  state_.bexitsession = false;
  capture_.StartThread(collector.Output());
  ASSERT_TRUE(collector.WaitFor(3));

  screen_.Unmap(window);
  // Lets reads begun before the unmap finish, so chunks counted from here are sent while the
  // window is away.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // reads in flight end
  const size_t at_unmap = collector.Chunks().size();
  EXPECT_TRUE(collector.WaitFor(at_unmap + 2)) << "the last picture goes on while the window is away";
  EXPECT_FALSE(state_.bexitsession) << "a withdrawn window does not end the session";
  const auto while_away = testsupport::DecodeH264(collector.Chunks());
  ASSERT_FALSE(while_away.empty());
  EXPECT_GT(Psnr(while_away.back(), window_pattern, 0, 0), 30.0) << "the window's last picture";
  // Near-zero similarity to the backdrop under the window shows the desktop was never sent in its
  // place.
  EXPECT_LT(Psnr(while_away.back(), backdrop, position.first, position.second), 20.0) << "not the desktop behind it";

  screen_.Remap(window, 320, 240, window_pattern);
  const size_t at_remap = collector.Chunks().size();
  EXPECT_TRUE(collector.WaitFor(at_remap + 5)) << "the capture goes on once the window is back";
  state_.bexitsession = true;
  capture_.Join();
  EXPECT_GT(Psnr(LastPicture(collector.Chunks()), window_pattern, 0, 0), 30.0);
  ClearTrackedWindow();
}

TEST_F(CaptureScreenTest, AWindowThatIsNotViewableAtTheStartIsBlackNotTheDesktop) {
  const auto backdrop = Blocks(40, 11);
  screen_.Backdrop(backdrop);
  const auto window_pattern = Blocks(20, 12);
  const xcb_window_t window = screen_.ManagedWindow(320, 240, window_pattern);
  screen_.Unmap(window);
  TrackWindow(static_cast<int>(window));
  SetPictureSize(320, 240);
  Collector collector(0);
  ASSERT_EQ(capture_.InitEncoder(), 0) << "a window that is away is no failure";
  state_.bexitsession = false;
  capture_.StartThread(collector.Output());
  ASSERT_TRUE(collector.WaitFor(2));
  const DecodedPicture first = LastPicture(collector.Chunks());
  ASSERT_EQ(first.width, 320);
  EXPECT_GT(Psnr(
                first,
                [](int, int) {
                  // All-black expectation for a window that was never viewable.
                  return Rgb{0, 0, 0};
                },
                0, 0),
            30.0)
      << "black, not the desktop";

  screen_.Remap(window, 320, 240, window_pattern);
  EXPECT_TRUE(collector.WaitFor(collector.Chunks().size() + 5)) << "the window once it is viewable";
  state_.bexitsession = true;
  capture_.Join();
  EXPECT_GT(Psnr(LastPicture(collector.Chunks()), window_pattern, 0, 0), 30.0);
  ClearTrackedWindow();
}

TEST_F(CaptureScreenTest, NewSessionEndsACaptureThreadThatMissedItsStop) {
  screen_.Backdrop(Blocks(40, 10));
  Collector first(0);
  ASSERT_EQ(capture_.InitEncoder(), 0);
  state_.bexitsession = false;
  capture_.StartThread(first.Output());
  ASSERT_TRUE(first.WaitFor(2));

  // The next handshake clears bexitsession before the old thread saw it set.
  Collector second(0);
  ASSERT_EQ(capture_.InitEncoder(), 0);
  // The second StartThread runs while the first thread is still going, because the flag was never
  // set in between.
  state_.bexitsession = false;
  capture_.StartThread(second.Output());
  // StartThread has already ended the old thread by the time it returns, so its collector is
  // closed and gets no more chunks.
  EXPECT_EQ(first.closed(), 1) << "the old thread has ended and closed its connections";
  const size_t first_total = first.Chunks().size();
  EXPECT_TRUE(second.WaitFor(4));
  EXPECT_EQ(first.Chunks().size(), first_total);
  state_.bexitsession = true;
  capture_.Join();
  EXPECT_EQ(second.closed(), 1);
}

TEST_F(CaptureScreenTest, UnreachableDisplayFailsTheSetUpWith102) {
  const std::string display = std::getenv("DISPLAY");
  setenv("DISPLAY", ":4242", 1);
  const int result = capture_.InitEncoder();
  // DISPLAY is restored before the checks so a failing check cannot leave later tests without a
  // display.
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(result, 102);
  Collector collector(0);
  capture_.StartThread(collector.Output());  // nothing set up: no thread, connections closed
  capture_.Join();
  EXPECT_EQ(collector.closed(), 1);
  EXPECT_TRUE(collector.Chunks().empty());
}

TEST_F(CaptureScreenTest, SoundInputIsOpenedOnTheDefaultMonitorOrDroppedWithEndpointMinusOne) {
  if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "needs PulseAudio (scripts/with-test-env)";
  // 1 asks for sound input; after a failed open InitEncoder sets it to -1.
  state_.audioEndPoint = 1;
  ASSERT_EQ(capture_.InitEncoder(), 0);
  EXPECT_EQ(state_.audioEndPoint, 1);
  std::shared_ptr<AVFormatContext> audio = capture_.AudioInput();
  ASSERT_NE(audio, nullptr);
  platform::PacketPtr packet(av_packet_alloc());
  ASSERT_GE(av_read_frame(audio.get(), packet.get()), 0);
  EXPECT_GT(packet->size, 0);
  // Two channels of 2-byte samples make 4 bytes per sample frame.
  EXPECT_EQ(packet->size % 4, 0) << "whole 16-bit stereo samples";
  const SoundFormat format = capture_.CapturedFormat();
  EXPECT_EQ(format.sample_rate, 44100);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.sample_format, 1);
  // The test's references are dropped before the next InitEncoder opens sound again.
  packet.reset();
  audio.reset();

  const std::string server = std::getenv("PULSE_SERVER");
  // A server address that cannot exist makes opening the sound input fail.
  setenv("PULSE_SERVER", "unix:/nonexistent/pulse", 1);
  state_.audioEndPoint = 1;
  const int result = capture_.InitEncoder();
  setenv("PULSE_SERVER", server.c_str(), 1);
  EXPECT_EQ(result, 0) << "no sound is no failure";
  EXPECT_EQ(state_.audioEndPoint, -1);
  EXPECT_EQ(capture_.AudioInput(), nullptr);
  Collector collector(0);
  state_.bexitsession = true;  // release what InitEncoder set up
  capture_.StartThread(collector.Output());
  capture_.Join();
}

// Fixed sound outputs for the session: the display part is what is tested.
class NoSound : public platform::AudioEndpoints {
 public:
  // An empty list of outputs, never muted, and muting that always succeeds.
  std::optional<std::vector<platform::OutputEndpoint>> ListActiveOutputs() override {
    return std::vector<platform::OutputEndpoint>{};
  }
  std::optional<bool> IsMuted() override { return false; }
  bool SetMuted(bool) override { return true; }
};

TEST_F(CaptureScreenTest, ExtendAndInternalChangeTheMonitorCountTheStartWaitsFor) {
  auto displays = platform::MakeRandrDisplays();
  NoSound sound;
  ASSERT_EQ(displays->MonitorCount(), 1);
  const auto pattern = Blocks(40, 6);
  screen_.Backdrop(pattern);

  ExtendedScreen extended_screen;
  SessionHooks hooks;
  hooks.reset_capture_region = ResetCaptureRegion;
  // The extend set-up hook builds the second monitor and gives back the capture size through width
  // and height.
  hooks.setup_extended_capture = [&](int& width, int& height) {
    return extended_screen.SetUp(*displays, state_.iscreenwidth, width, height);
  };
  std::vector<std::vector<uint8_t>> extended_chunks;
  // Runs inside session.Start, after the screen size is known, and captures 6 access units of the
  // extended monitor.
  hooks.handshake = [&](CastDevice) {
    SetPictureSize(state_.iscreenwidth, state_.iscreenheight);
    extended_chunks = Capture(6);
    return 0;
  };
  SessionState& state = state_;
  SessionRecord record;
  CastSession session(state, record, SessionPlatform{&sound, displays.get(), [](auto) {}}, hooks);

  const std::vector<std::string> before = EnumerateMonitors(*displays);
  // This start adds a second monitor (count 1 to 2), stores start_x 1920 and captures the area
  // right of the primary.
  ASSERT_EQ(session.Start(1, "127.0.0.1", "5000", "7000"), 0);
  EXPECT_EQ(displays->MonitorCount(), 2);
  const std::vector<std::string> extended = EnumerateMonitors(*displays);
  EXPECT_EQ(extended.size(), 2u);
  EXPECT_EQ(extended.front(), before.front()) << "the primary stays first";
  EXPECT_EQ(EnumerateMonitors(*displays), extended) << "two enumerations in a row agree";
  EXPECT_EQ(state.iExScreen, 2);
  EXPECT_EQ(state.iscreenwidth, 1920);
  EXPECT_EQ(state.iscreenheight, 1080);
  const auto region = platform::RegistryKey::Open(platform::kScreenCaptureKey)->ReadAll();
  EXPECT_EQ(region.at("start_x"), platform::RegistryValue(uint32_t{1920}));
  const DecodedPicture picture = LastPicture(extended_chunks);
  ASSERT_EQ(picture.width, 1920);
  EXPECT_GT(Psnr(picture, pattern, 1920, 0), 30.0) << "the extended monitor is captured";

  // Stop removes the added monitor and the stored region.
  session.Stop();
  EXPECT_EQ(displays->MonitorCount(), 1);
  EXPECT_EQ(EnumerateMonitors(*displays), before) << "the removed monitor no longer appears";
  EXPECT_EQ(state.iExScreen, 1);
  EXPECT_EQ(platform::RegistryKey::Open(platform::kScreenCaptureKey)->ReadAll().count("start_x"), 0u);

  // A primary start with two monitors switches back and waits for one.
  ASSERT_TRUE(displays->Switch(platform::DisplayMode::kExtend));
  ASSERT_EQ(displays->MonitorCount(), 2);
  hooks.handshake = nullptr;
  CastSession primary(state, record, SessionPlatform{&sound, displays.get(), [](auto) {}},
                      SessionHooks{hooks.reset_capture_region, hooks.setup_extended_capture,
                                   [](CastDevice) { return 0; }, nullptr, nullptr});
  EXPECT_EQ(primary.Start(0, "127.0.0.1", "5000", "7000"), 0);
  EXPECT_EQ(displays->MonitorCount(), 1);
  primary.Stop();
}

}  // namespace
}  // namespace tarnels::mirror
