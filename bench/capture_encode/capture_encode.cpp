// Our capture -> convert -> x264 path at 1920x1080 and 60 frames per second
// asked, against the ffmpeg command line doing x11grab -> libx264 with the
// same preset, tune and bit rate on the same X screen, in the same run:
//   - a static screen: CPU seconds per second;
//   - a screen that changes all over 60 times a second (another process
//     flips two pictures): frames delivered per second and CPU per frame.
// The animation's own cost falls on neither side (it runs in a child
// process, and the X server's work is outside both).
//
// Runs on $DISPLAY (bench/capture_encode.sh starts an Xvfb for it). Prints
// name=value pairs on its last line, the ratios first. With --ours-only it
// runs our side alone on the moving screen for 20 s (for a profiler).
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture_devices.h"
#include "platform/registry.h"
#include "sender/core/session_state.h"
#include "sender/mirror/screen_capture.h"
#include "tests/integration/capture/x_test_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFps = 60;
constexpr double kStaticSeconds = 4.0;
constexpr double kMotionSeconds = 4.0;
constexpr double kWarmupSeconds = 0.5;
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
  double cpu_seconds = 0;
  double wall_seconds = 0;
  int frames = 0;
  double fps() const { return frames / wall_seconds; }
  double cpu_per_second() const { return cpu_seconds / wall_seconds; }
  double cpu_ms_per_frame() const { return frames > 0 ? cpu_seconds * 1000.0 / frames : 0; }
};

// Our path: InitEncoder + the "CaptureScreen" thread, measured in-process
// over `seconds` after a warm-up, so that set-up is left out.
Measure MeasureOurs(tarnels::SessionState& state, tarnels::mirror::ScreenCapture& capture, double seconds) {
  std::atomic<int> frames{0};
  tarnels::mirror::VideoOutput output;
  output.send_encoded = [&](std::span<const uint8_t>) {
    ++frames;
    return true;
  };
  if (capture.InitEncoder() != 0) {
    std::fprintf(stderr, "capture_encode: InitEncoder failed\n");
    std::exit(1);
  }
  state.bexitsession = false;
  capture.StartThread(output);
  std::this_thread::sleep_for(std::chrono::duration<double>(kWarmupSeconds));
  const int frames_at_start = frames;
  const double cpu_at_start = ProcessCpuSeconds();
  const auto wall_start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  Measure measure;
  measure.frames = frames - frames_at_start;
  measure.cpu_seconds = ProcessCpuSeconds() - cpu_at_start;
  measure.wall_seconds = std::chrono::duration<double>(Clock::now() - wall_start).count();
  state.bexitsession = true;
  capture.Join();
  return measure;
}

// One ffmpeg run for `seconds`: its CPU, wall time and frames encoded.
Measure RunFfmpeg(double seconds) {
  const std::string display = std::getenv("DISPLAY");
  const std::string duration = std::to_string(seconds);
  const std::string rate = std::to_string(kFps);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::exit(1);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-stats", "-f", "x11grab",
           "-framerate", rate.c_str(), "-video_size", "1920x1080", "-grab_x", "0", "-grab_y", "0", "-i",
           display.c_str(), "-t", duration.c_str(), "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast",
           "-tune", "zerolatency", "-b:v", "8388k", "-f", "null", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string stats;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) stats.append(buffer, static_cast<size_t>(got));
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "capture_encode: ffmpeg failed\n%s\n", stats.c_str());
    std::exit(1);
  }
  Measure measure;
  measure.cpu_seconds = CpuSeconds(usage);
  measure.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The last "frame=  N" of the progress line.
  const size_t at = stats.rfind("frame=");
  if (at != std::string::npos) measure.frames = std::atoi(stats.c_str() + at + 6);
  return measure;
}

// The command line's steady cost: a long run less a short one, which leaves
// its start-up out as the in-process measure does.
Measure MeasureFfmpeg(double seconds) {
  const Measure shorter = RunFfmpeg(kWarmupSeconds);
  const Measure longer = RunFfmpeg(kWarmupSeconds + seconds);
  Measure measure;
  measure.cpu_seconds = longer.cpu_seconds - shorter.cpu_seconds;
  measure.wall_seconds = longer.wall_seconds - shorter.wall_seconds;
  measure.frames = longer.frames - shorter.frames;
  return measure;
}

// A child process that flips the whole screen between two pictures at the
// frame rate, until it is killed (or its parent dies).
class Animation {
 public:
  Animation() {
    child_ = fork();
    if (child_ != 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Run();
    _exit(0);
  }
  ~Animation() {
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

 private:
  static void Run() {
    testsupport::XTestScreen screen;
    if (!screen.ok()) return;
    // Two pictures made once and copied over the whole screen in turn.
    const xcb_window_t window = screen.Backdrop([](int, int) { return testsupport::Rgb{0, 0, 0}; });
    screen.Raise(window);
    const xcb_pixmap_t pictures[2] = {
        screen.Pixmap([](int x, int y) { return testsupport::BlockPattern(x, y, 40, 21); }),
        screen.Pixmap([](int x, int y) { return testsupport::BlockPattern(x, y, 40, 22); })};
    screen.WarpPointer(screen.width() - 1, screen.height() - 1);
    const auto interval = std::chrono::microseconds(1'000'000 / kFps);
    auto next = Clock::now();
    // Bounded: the benchmark's run is well under this.
    for (int tick = 0; tick < kFps * 120; ++tick) {
      screen.Show(pictures[tick % 2], window);
      next += interval;
      std::this_thread::sleep_until(next);
    }
  }

  pid_t child_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  // --ours-only: our side on the moving screen alone for 20 s, to profile it.
  const bool ours_only = argc > 1 && std::string(argv[1]) == "--ours-only";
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

  if (ours_only) {
    const Animation animation;
    const Measure ours = MeasureOurs(state, capture, 20.0);
    std::printf("ours_fps=%.1f ours_cpu_ms_per_frame=%.2f\n", ours.fps(), ours.cpu_ms_per_frame());
    std::filesystem::remove_all(root);
    return 0;
  }
  std::vector<Measure> ffmpeg_static, ours_static, ffmpeg_motion, ours_motion;
  for (int round = 0; round < kRounds; ++round) {
    ffmpeg_static.push_back(MeasureFfmpeg(kStaticSeconds));
    ours_static.push_back(MeasureOurs(state, capture, kStaticSeconds));
  }
  {
    const Animation animation;
    for (int round = 0; round < kRounds; ++round) {
      ffmpeg_motion.push_back(MeasureFfmpeg(kMotionSeconds));
      ours_motion.push_back(MeasureOurs(state, capture, kMotionSeconds));
    }
  }
  std::filesystem::remove_all(root);

  const auto sum = [](const std::vector<Measure>& runs) {
    Measure total;
    for (const Measure& m : runs) {
      total.cpu_seconds += m.cpu_seconds;
      total.wall_seconds += m.wall_seconds;
      total.frames += m.frames;
    }
    return total;
  };
  for (int round = 0; round < kRounds; ++round)
    std::printf(
        "round %d: static CPU/s ours %.3f ffmpeg %.3f | motion fps ours %.1f ffmpeg %.1f, CPU ms/frame ours %.2f "
        "ffmpeg %.2f\n",
        round + 1, ours_static[round].cpu_per_second(), ffmpeg_static[round].cpu_per_second(), ours_motion[round].fps(),
        ffmpeg_motion[round].fps(), ours_motion[round].cpu_ms_per_frame(), ffmpeg_motion[round].cpu_ms_per_frame());
  const Measure fs = sum(ffmpeg_static), os = sum(ours_static), fm = sum(ffmpeg_motion), om = sum(ours_motion);
  std::printf(
      "static_cpu_ratio=%.3f motion_fps_ratio=%.3f motion_cpu_per_frame_ratio=%.3f ours_static_cpu_s_per_s=%.3f "
      "ffmpeg_static_cpu_s_per_s=%.3f ours_fps=%.1f ffmpeg_fps=%.1f ours_cpu_ms_per_frame=%.2f "
      "ffmpeg_cpu_ms_per_frame=%.2f\n",
      os.cpu_per_second() / fs.cpu_per_second(), om.fps() / fm.fps(), om.cpu_ms_per_frame() / fm.cpu_ms_per_frame(),
      os.cpu_per_second(), fs.cpu_per_second(), om.fps(), fm.fps(), om.cpu_ms_per_frame(), fm.cpu_ms_per_frame());
  return 0;
}
