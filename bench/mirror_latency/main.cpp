// Latency from a change on the screen to the receiver decoding the frame that
// shows it. A frame counter is drawn on the root window as 16 black/white
// blocks; the reference receiver (in this process) reads the blocks back from
// every decoded picture's luma. Prints name=value pairs on its last line.
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/registry.h"
#include "sender/api/tarnels.h"
#include "receiver/mirror/mirror_receiver.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBits = 12;        // counter bits drawn
constexpr int kBlock = 64;       // block size in screen pixels (1920x1080 picture: no scaling)
constexpr int kFrames = 300;     // counter values drawn
constexpr auto kChangeEvery = std::chrono::milliseconds(40);
constexpr double kGoalMs = 50.0;

struct Marks {
  std::mutex mutex;
  std::vector<Clock::time_point> drawn = std::vector<Clock::time_point>(1 << kBits);
  std::vector<double> latency_ms = std::vector<double>(1 << kBits, -1.0);
};

// Counter value shown by a decoded picture; -1 when the blocks are unclear.
int ReadCounter(const AVFrame& frame) {
  int value = 0;
  for (int bit = 0; bit < kBits; ++bit) {
    const int x = bit * kBlock + kBlock / 2;
    const int y = kBlock / 2;
    if (x >= frame.width || y >= frame.height) return -1;
    const uint8_t luma = frame.data[0][y * frame.linesize[0] + x];
    if (luma > 80 && luma < 176) return -1;  // a block caught mid-change
    if (luma >= 176) value |= 1 << bit;
  }
  // Marker block right of the bits: always white, so a black screen reads as "no counter".
  const int x = kBits * kBlock + kBlock / 2;
  if (frame.data[0][(kBlock / 2) * frame.linesize[0] + x] < 176) return -1;
  return value;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
  return values[index];
}

}  // namespace

int main() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "mirror_latency: needs an X display (run bench/mirror_latency.sh)\n");
    return 1;
  }
  // Settings in a private store: capture at 60 frames per second, 1920x1080 stream.
  const std::filesystem::path config = std::filesystem::temp_directory_path() / ("mirror_latency." + std::to_string(getpid()));
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (auto key = platform::RegistryKey::Create("Software\\screen-capture-recorder")) key->Write("default_max_fps", uint32_t{60});
  if (auto key = platform::RegistryKey::Create("Software\\vantrel")) key->Write("pixel_s", uint32_t{1});

  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "mirror_latency: cannot open the display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const xcb_gcontext_t white = xcb_generate_id(x);
  const xcb_gcontext_t black = xcb_generate_id(x);
  uint32_t white_value = screen->white_pixel, black_value = screen->black_pixel;
  xcb_create_gc(x, white, screen->root, XCB_GC_FOREGROUND, &white_value);
  xcb_create_gc(x, black, screen->root, XCB_GC_FOREGROUND, &black_value);
  auto draw = [&](int value) {
    std::array<xcb_rectangle_t, kBits + 1> on{}, off{};
    int on_count = 0, off_count = 0;
    for (int bit = 0; bit < kBits; ++bit) {
      const xcb_rectangle_t r{static_cast<int16_t>(bit * kBlock), 0, kBlock, kBlock};
      if (value & (1 << bit)) on[on_count++] = r; else off[off_count++] = r;
    }
    on[on_count++] = xcb_rectangle_t{static_cast<int16_t>(kBits * kBlock), 0, kBlock, kBlock};
    xcb_poly_fill_rectangle(x, screen->root, white, on_count, on.data());
    if (off_count > 0) xcb_poly_fill_rectangle(x, screen->root, black, off_count, off.data());
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));  // drawn once this returns
  };

  Marks marks;
  std::atomic<int> decoded{0};
  receiver::mirror::MirrorReceiverOptions options;
  options.on_frame = [&](const AVFrame& frame) {
    ++decoded;
    const int value = ReadCounter(frame);
    if (value < 0) return;
    const auto now = Clock::now();
    std::lock_guard lock(marks.mutex);
    if (marks.latency_ms[value] < 0 && marks.drawn[value] != Clock::time_point())
      marks.latency_ms[value] = std::chrono::duration<double, std::milli>(now - marks.drawn[value]).count();
  };
  receiver::mirror::MirrorReceiver receiver(options);
  if (!receiver.Start()) return 1;
  draw(0);
  const std::string raop = std::to_string(receiver.raop_port());
  const std::string airplay = std::to_string(receiver.airplay_port());
  const int result = startVantrel(0, "127.0.0.1", raop.c_str(), airplay.c_str());
  if (result != 0) {
    std::fprintf(stderr, "mirror_latency: startVantrel gave %d\n", result);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the first keyframe

  for (int value = 1; value <= kFrames; ++value) {
    {
      std::lock_guard lock(marks.mutex);
      marks.drawn[value] = Clock::now();
    }
    draw(value);
    std::this_thread::sleep_for(kChangeEvery);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stopVantrel();
  receiver.Stop();
  xcb_disconnect(x);
  std::filesystem::remove_all(config);

  std::vector<double> latencies;
  for (int value = 1; value <= kFrames; ++value)
    if (marks.latency_ms[value] >= 0) latencies.push_back(marks.latency_ms[value]);
  if (latencies.size() < kFrames / 2) {
    std::fprintf(stderr, "mirror_latency: only %zu of %d changes were seen\n", latencies.size(), kFrames);
    return 1;
  }
  const double median = Percentile(latencies, 0.5);
  const double p95 = Percentile(latencies, 0.95);
  std::printf("changes=%d seen=%zu decoded_frames=%d\n", kFrames, latencies.size(), decoded.load());
  std::printf("median_to_goal=%.2f median_ms=%.1f p95_ms=%.1f seen=%zu changes=%d\n", median / kGoalMs, median, p95,
              latencies.size(), kFrames);
  return 0;
}
