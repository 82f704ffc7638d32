// CPU time per frame of our capture -> scale -> x264 path at 1920x1080,
// against the ffmpeg command line doing x11grab -> libx264 with the same
// preset, tune and bit rate on the same X screen, in the same run.
//
// Runs on $DISPLAY (bench/capture_encode.sh starts an Xvfb for it). Prints
// name=value pairs on its last line, the ratio first.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/capture_devices.h"
#include "platform/registry.h"
#include "sender/core/session_state.h"
#include "sender/mirror/screen_capture.h"
#include "tests/integration/capture/x_test_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFps = 60;
constexpr int kWarmupFrames = 30;
constexpr int kMeasuredFrames = 180;
// Rounds alternate the two sides, so a change of the machine's load during
// the run falls on both alike.
constexpr int kRounds = 2;

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

struct Measure {
  double cpu_ms_per_frame = 0;
  double fps = 0;
};

// Our path: InitEncoder + the "CaptureScreen" thread, measured in-process
// between two frame counts so that set-up is left out.
Measure MeasureOurs(tarnels::SessionState& state, tarnels::mirror::ScreenCapture& capture) {
  std::atomic<int> frames{0};
  std::atomic<double> cpu_at_start{0}, cpu_at_end{0};
  std::atomic<int64_t> wall_start{0}, wall_end{0};
  tarnels::mirror::VideoOutput output;
  output.send_encoded = [&](std::span<const uint8_t>) {
    const int n = ++frames;
    if (n == kWarmupFrames) {
      cpu_at_start = ProcessCpuSeconds();
      wall_start = Clock::now().time_since_epoch().count();
    } else if (n == kWarmupFrames + kMeasuredFrames) {
      cpu_at_end = ProcessCpuSeconds();
      wall_end = Clock::now().time_since_epoch().count();
      state.bexitsession = true;
    }
    return true;
  };
  if (capture.InitEncoder() != 0) {
    std::fprintf(stderr, "capture_encode: InitEncoder failed\n");
    std::exit(1);
  }
  state.bexitsession = false;
  capture.StartThread(output);
  // Bounded: the run gives up rather than exceed the minute.
  const auto deadline = Clock::now() + std::chrono::seconds(25);
  while (!state.bexitsession && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  state.bexitsession = true;
  capture.Join();
  if (frames < kWarmupFrames + kMeasuredFrames) {
    std::fprintf(stderr, "capture_encode: only %d frames\n", frames.load());
    std::exit(1);
  }
  const double wall = static_cast<double>(wall_end - wall_start) * Clock::period::num / Clock::period::den;
  return Measure{(cpu_at_end - cpu_at_start) * 1000.0 / kMeasuredFrames, kMeasuredFrames / wall};
}

// CPU seconds and wall seconds of one ffmpeg run of `frames` frames.
std::pair<double, double> RunFfmpeg(int frames) {
  const std::string display = std::getenv("DISPLAY");
  const std::string count = std::to_string(frames);
  const std::string rate = std::to_string(kFps);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "x11grab", "-framerate",
           rate.c_str(), "-video_size", "1920x1080", "-grab_x", "0", "-grab_y", "0", "-i", display.c_str(), "-frames:v",
           count.c_str(), "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency",
           "-b:v", "8388k", "-f", "null", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "capture_encode: ffmpeg failed\n");
    std::exit(1);
  }
  return {CpuSeconds(usage), std::chrono::duration<double>(Clock::now() - start).count()};
}

// The command line's per-frame cost: the difference of a short and a long
// run, which leaves its start-up out as the in-process measure does.
Measure MeasureFfmpeg() {
  const auto [short_cpu, short_wall] = RunFfmpeg(kWarmupFrames);
  const auto [long_cpu, long_wall] = RunFfmpeg(kWarmupFrames + kMeasuredFrames);
  return Measure{(long_cpu - short_cpu) * 1000.0 / kMeasuredFrames, kMeasuredFrames / (long_wall - short_wall)};
}

}  // namespace

int main() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "capture_encode: needs an X display; run bench/capture_encode.sh\n");
    return 2;
  }
  char pattern[] = "/tmp/capture-bench.XXXXXX";
  const std::string root = mkdtemp(pattern);
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  platform::RegistryKey::Create(platform::kScreenCaptureKey)->Write("default_max_fps", uint32_t{kFps});
  tarnels::SessionState state;
  tarnels::PictureSettings picture;
  picture.iairplaywidth = 1920;
  picture.iairplayheight = 1080;
  state.audioEndPoint = 0;
  tarnels::mirror::ScreenCapture capture(state, picture, nullptr);

  testsupport::XTestScreen screen;
  if (!screen.ok()) return 2;
  screen.Backdrop([](int x, int y) { return testsupport::BlockPattern(x, y, 40, 9); });
  screen.WarpPointer(screen.width() - 1, screen.height() - 1);

  Measure ffmpeg, ours;
  for (int round = 0; round < kRounds; ++round) {
    const Measure f = MeasureFfmpeg();
    const Measure o = MeasureOurs(state, capture);
    ffmpeg.cpu_ms_per_frame += f.cpu_ms_per_frame / kRounds;
    ffmpeg.fps += f.fps / kRounds;
    ours.cpu_ms_per_frame += o.cpu_ms_per_frame / kRounds;
    ours.fps += o.fps / kRounds;
  }
  std::filesystem::remove_all(root);

  std::printf(
      "ours: %.2f ms CPU per frame at %.1f fps; ffmpeg command line: %.2f ms at %.1f fps (%dx%d, %d fps asked)\n",
      ours.cpu_ms_per_frame, ours.fps, ffmpeg.cpu_ms_per_frame, ffmpeg.fps, 1920, 1080, kFps);
  std::printf("cpu_ratio=%.3f ours_cpu_ms_per_frame=%.2f ffmpeg_cpu_ms_per_frame=%.2f ours_fps=%.1f ffmpeg_fps=%.1f\n",
              ours.cpu_ms_per_frame / ffmpeg.cpu_ms_per_frame, ours.cpu_ms_per_frame, ffmpeg.cpu_ms_per_frame, ours.fps,
              ffmpeg.fps);
  return 0;
}
