// Casting from a Wayland desktop: a headless sway with PipeWire and the
// ScreenCast portal (scripts/with-wayland-env). The cast goes through
// startVantrel to the reference receiver and is compared with what the
// compositor shows, read back with grim.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/capture_devices.h"
#include "platform/ffmpeg_handles.h"
#include "platform/registry.h"
#include "platform/screen_source.h"
#include "sender/api/engine.h"
#include "sender/api/tarnels.h"
#include "sender/mirror/screen_capture.h"
#include "receiver/mirror/mirror_receiver.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A luma plane.
struct Luma {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rows;
  // Row-major, no bounds check: (x, y) is byte y × width + x.
  uint8_t at(int x, int y) const { return rows[static_cast<size_t>(y) * width + x]; }
};

Luma LumaOfFrame(const AVFrame& frame) {
  Luma luma{frame.width, frame.height, {}};
  luma.rows.resize(static_cast<size_t>(frame.width) * frame.height);
  // Copied row by row because linesize may exceed width through padding.
  for (int y = 0; y < frame.height; ++y)
    std::copy_n(frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0], frame.width,
                luma.rows.begin() + static_cast<ptrdiff_t>(y) * frame.width);
  return luma;
}

// The luma of an image file (grim's PNG), in the stream's colour matrix.
Luma LumaOfImage(const fs::path& path) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return {};
  const platform::InputContextPtr input(raw);
  // Every failure returns an empty Luma, which Psnr scores as 0, so a bad file shows up as a
  // failed comparison.
  if (avformat_find_stream_info(raw, nullptr) < 0 || raw->nb_streams < 1) return {};
  const AVCodec* codec = avcodec_find_decoder(raw->streams[0]->codecpar->codec_id);
  platform::CodecContextPtr decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), raw->streams[0]->codecpar);
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return {};
  platform::PacketPtr packet(av_packet_alloc());
  platform::FramePtr frame(av_frame_alloc());
  // Packets are fed until the decoder returns its first frame; later packets are not read.
  while (av_read_frame(raw, packet.get()) >= 0) {
    avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    if (avcodec_receive_frame(decoder.get(), frame.get()) == 0) break;
  }
  // Width stays 0 when no frame was decoded.
  if (frame->width <= 0) return {};
  platform::FramePtr yuv(av_frame_alloc());
  yuv->format = AV_PIX_FMT_YUV420P;
  yuv->width = frame->width;
  yuv->height = frame->height;
  av_frame_get_buffer(yuv.get(), 32);
  const platform::ScalerPtr scaler(sws_getContext(frame->width, frame->height,
                                                  static_cast<AVPixelFormat>(frame->format), frame->width,
                                                  frame->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr,
                                                  nullptr));
  // Point sampling at the same size only changes the pixel format, so the Y plane is comparable
  // with the decoded stream.
  sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, yuv->data, yuv->linesize);
  return LumaOfFrame(*yuv);
}

double Psnr(const Luma& a, const Luma& b) {
  // Mismatched or empty planes score 0; identical ones score 99 instead of an infinite value.
  if (a.width != b.width || a.height != b.height || a.width == 0) return 0;
  double squared = 0;
  for (size_t i = 0; i < a.rows.size(); ++i) {
    const double d = static_cast<double>(a.rows[i]) - b.rows[i];
    squared += d * d;
  }
  const double mse = squared / static_cast<double>(a.rows.size());
  // For example an MSE of 6.5 gives 10 × log10(65025 / 6.5) ≈ 40.0 dB.
  return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Returns system()'s raw status, 0 when the command succeeded.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class WaylandCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VANTREL_WAYLAND_ENV") == nullptr) GTEST_SKIP() << "needs scripts/with-wayland-env";
    char pattern[] = "/tmp/wayland-capture.XXXXXX";
    root_ = mkdtemp(pattern);
    // The temporary folder holds the configuration; the log is created in the current folder, so
    // the test changes into root_ before making the Engine.
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ASSERT_TRUE(platform::RegistryKey::Create(platform::kScreenCaptureKey)->Write("default_max_fps", uint32_t{60}));
    ASSERT_TRUE(platform::RegistryKey::Create("Software\\vantrel")->Write("pixel_s", uint32_t{1}));
    // The library's log, read back by the tests: "tarnel.log" in the current folder.
    previous_dir_ = fs::current_path();
    fs::current_path(root_);
    std::ofstream("tarnel.log").close();
    engine_ = std::make_unique<tarnels::Engine>(tarnels::LinuxPlatform());
  }
  void TearDown() override {
    if (root_.empty()) return;
    // Stop and join the capture before destroying the engine, then leave root_ before removing it.
    engine_->StopVantrel();
    engine_->capture().Join();
    engine_.reset();
    fs::current_path(previous_dir_);
    fs::remove_all(root_);
  }

  // Shows a detailed picture as the output's background (swaybg, drawn by
  // the compositor) and waits until grim reads it back.
  Luma ShowBackground(bool make = true) {
    const fs::path picture = root_ / "background.png";
    if (make) {
      // testsrc2 draws a detailed 1920x1080 test picture; with make false the existing file is
      // shown again.
      EXPECT_EQ(Shell("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=1920x1080 -frames:v 1 " + picture.string()), 0);
    }
    chmod(root_.c_str(), 0755);  // swaybg runs as the compositor's user
    chmod(picture.c_str(), 0644);
    EXPECT_EQ(Shell("swaymsg output HEADLESS-1 bg " + picture.string() + " stretch"), 0);
    const Luma shown = LumaOfImage(picture);
    Luma grabbed;
    // Up to 100 tries 50 ms apart (about 5 seconds); failed screenshots are retried.
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(50ms);
      if (Shell("grim -o HEADLESS-1 " + (root_ / "shot.png").string()) != 0) continue;
      grabbed = LumaOfImage(root_ / "shot.png");
      if (Psnr(grabbed, shown) > 30) break;
    }
    EXPECT_GT(Psnr(grabbed, shown), 30) << "the compositor shows the background";
    return grabbed;
  }

  std::string Log() const {
    std::ifstream in(root_ / "tarnel.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  int Start(const receiver::mirror::MirrorReceiver& receiver) {
    const std::string raop = std::to_string(receiver.raop_port());
    const std::string airplay = std::to_string(receiver.airplay_port());
    // The first argument 0 is the primary-screen start, as in the capture tests.
    return engine_->StartVantrel(0, "127.0.0.1", raop.c_str(), airplay.c_str());
  }

  fs::path root_;
  fs::path previous_dir_;
  std::unique_ptr<tarnels::Engine> engine_;
};

TEST_F(WaylandCaptureTest, TheScreenIsCastThroughThePortalAsTheCompositorShowsIt) {
  const Luma shown = ShowBackground();
  std::mutex mutex;
  Luma last;
  receiver::mirror::MirrorReceiverOptions options;
  // Called on the receiver's thread, so the last frame is stored under the lock.
  options.on_frame = [&](const AVFrame& frame) {
    std::lock_guard lock(mutex);
    last = LumaOfFrame(frame);
  };
  receiver::mirror::MirrorReceiver receiver(options);
  ASSERT_TRUE(receiver.Start());
  ASSERT_EQ(Start(receiver), 0) << Log();
  EXPECT_NE(Log().find("ScreenCast portal screen"), std::string::npos) << Log();

  // This compositor sends a picture only when the screen changes: the
  // background is drawn again (the same picture) until one arrives.
  double psnr = 0;
  // Up to 200 × 50 ms = 10 seconds, redrawing the background every 40 tries (2 seconds).
  for (int i = 0; i < 200 && psnr < 30; ++i) {
    if (i % 40 == 0) ShowBackground(false);
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(mutex);
    psnr = Psnr(last, shown);
  }
  std::printf("luma PSNR of the cast against grim: %.1f dB\n", psnr);
  EXPECT_GE(psnr, 30.0);
  EXPECT_EQ(engine_->state().iairplaystate, 1);
  // The sender is stopped and its thread joined before the receiver stops.
  engine_->StopVantrel();
  engine_->capture().Join();
  receiver.Stop();

  // The portal's answer is kept, so the next cast does not ask again.
  const std::optional<std::string> token = platform::RegistryKey::Open(platform::kScreenCaptureKey)
                                               ->ReadString(platform::RestoreTokenValueName(
                                                   platform::PortalSource::kMonitor));
  ASSERT_TRUE(token && !token->empty()) << "a restore token is stored";
  receiver::mirror::MirrorReceiver again(receiver::mirror::MirrorReceiverOptions{});
  ASSERT_TRUE(again.Start());
  ASSERT_EQ(Start(again), 0) << Log();
  EXPECT_NE(Log().find("(restored)"), std::string::npos) << "the second cast gave the token back";
  // This compositor sends a picture only when the screen changes.
  EXPECT_EQ(Shell("swaymsg output HEADLESS-1 bg '#884422' solid_color"), 0);
  EXPECT_TRUE(again.WaitUntil([&] { return again.video_packets() >= 2; }, 20s));
  engine_->StopVantrel();
  engine_->capture().Join();
  again.Stop();
}

TEST_F(WaylandCaptureTest, AWindowCastOnAPortalWithoutWindowsFailsClearlyInsteadOfShowingTheScreen) {
  if ((platform::PortalAvailableSources() & static_cast<uint32_t>(platform::PortalSource::kWindow)) != 0)
    GTEST_SKIP() << "this portal offers windows; its picker would need a person";
  // Any window id makes the start ask the portal for a window source.
  ASSERT_EQ(SetAPPHwndToTrack(0x2a00007), 0);
  receiver::mirror::MirrorReceiver receiver(receiver::mirror::MirrorReceiverOptions{});
  ASSERT_TRUE(receiver.Start());
  EXPECT_EQ(Start(receiver), 102);
  EXPECT_NE(Log().find("cannot share a window"), std::string::npos) << Log();
  EXPECT_EQ(receiver.video_packets(), 0);
  receiver.Stop();
  ClearAPPHwndToTrack();
}

TEST_F(WaylandCaptureTest, WithoutAnyDesktopSessionTheStartSaysWhy) {
  const std::string wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string session = std::getenv("XDG_SESSION_TYPE");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
  unsetenv("DISPLAY");
  // With no X display and no Wayland session the capture cannot be set up.
  EXPECT_EQ(engine_->capture().InitEncoder(), 102);
  setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
  setenv("XDG_SESSION_TYPE", session.c_str(), 1);
  EXPECT_NE(Log().find("neither an X display ($DISPLAY) nor a Wayland session"), std::string::npos) << Log();
}

}  // namespace
