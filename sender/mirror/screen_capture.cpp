#include "sender/mirror/screen_capture.h"

#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/capture_devices.h"
#include "platform/screen_source.h"
#include "sender/api/log.h"
#include "sender/api/session_state.h"
#include "sender/mirror/audio_input_description.h"
#include "sender/mirror/capture_loop.h"
#include "sender/mirror/capture_pipeline.h"
#include "sender/mirror/ffmpeg_log.h"

namespace tarnels::mirror {
namespace {

constexpr const char* kInitFFmpeg = "initFFmpeg";
constexpr const char* kCaptureScreen = "CaptureScreen";

void LogCaptureStart(int line, int packets) {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  DebugOutput("---[%s][%d]------------%4d/%02d/%02d %02d:%02d:%02d.%03d 星期%1d-----num[%d].", kCaptureScreen, line,
              local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
              static_cast<int>(now.tv_usec / 1000), local.tm_wday, packets);
}

// The process-wide capture side of the mirroring session. InitEncoder prepares
// one CaptureResources; StartThread hands it to a new "CaptureScreen" thread,
// which alone uses it until its clean-up releases it.
class ScreenCapture {
 public:
  ScreenCapture() : state_(Session()), picture_(Picture()) {}  // those outlive this object

  void SetAudioEncoderSetup(std::function<int()> setup) {
    std::lock_guard lock(hook_mutex_);
    audio_encoder_setup_ = std::move(setup);
  }

  int InitEncoder() {
    std::function<int()> setup;
    {
      std::lock_guard lock(hook_mutex_);
      setup = audio_encoder_setup_;
    }
    if (setup) {
      if (const int result = setup(); result != 0) return result;
    }
    const int result = InitFFmpeg();
    DebugOutput("---[%s][%d]------------.", "initEncoder", __LINE__);
    return result;
  }

  int InitFFmpeg() {
    std::lock_guard capture(capture_lock_);
    RouteFfmpegLogToLibraryLog();
    prepared_.reset();
    SetAudioInput(nullptr);
    auto resources = std::make_unique<CaptureResources>();
    const int width = picture_.iairplaywidth;
    const int height = picture_.iairplayheight;
    if (SetUpEncoder(*resources, width, height) != kSetupOk) {
      DebugOutput("---[%s][%d]-------fail-----x264 %dx%d.", kInitFFmpeg, __LINE__, width, height);
      return kSetupEncoderFailed;
    }
    DebugOutput("---[%s][%d]------------.", kInitFFmpeg, __LINE__);

    if (!OpenVideoSource(*resources)) return kSetupOpenVideoFailed;
    DebugOutput("---[%s][%d]------------.", kInitFFmpeg, __LINE__);

    OpenAudioInput(*resources);

    if (const int result = SetUpVideoPath(*resources, width, height); result != kSetupOk) {
      SetAudioInput(nullptr);
      return result;
    }
    prepared_ = std::move(resources);
    DebugOutput("---[%s][%d]------------.", kInitFFmpeg, __LINE__);
    return kSetupOk;
  }

  void StartThread(VideoOutput output) {
    std::unique_ptr<CaptureResources> resources;
    {
      std::lock_guard capture(capture_lock_);
      resources = std::move(prepared_);
    }
    std::lock_guard lock(thread_mutex_);
    // A thread of an earlier session that has not noticed its end yet would
    // otherwise run on, since the handshake has just cleared bexitsession.
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    if (!resources) {
      DebugOutput("---[%s][%d]-------nothing set up, capture not started.", kCaptureScreen, __LINE__);
      if (output.close_connections) output.close_connections();
      return;
    }
    thread_ = std::jthread([this, owned = std::move(resources), out = std::move(output)](
                               const std::stop_token& stop) mutable { Run(stop, std::move(owned), out); });
  }

  void Join() {
    std::lock_guard lock(thread_mutex_);
    if (thread_.joinable()) thread_.join();
  }

  std::shared_ptr<AVFormatContext> AudioInput() {
    std::lock_guard lock(audio_mutex_);
    return audio_input_;
  }
  AudioCaptureFormat CapturedFormat() {
    std::lock_guard lock(audio_mutex_);
    return audio_format_;
  }
  const CaptureCounters& Counters() const { return counters_; }

 private:
  void SetAudioInput(std::shared_ptr<AVFormatContext> input) {
    std::lock_guard lock(audio_mutex_);
    audio_input_ = std::move(input);
  }

  // Step 4 of the set-up: the screen device, from whatever the session
  // offers (X11 damage, the Wayland portal, or x11grab).
  bool OpenVideoSource(CaptureResources& resources) {
    platform::OpenedScreenSource screen = platform::OpenScreenSource();
    resources.frame_rate = screen.frame_rate;
    if (screen.source) {
      DebugOutput("---[%s][%d]-------%s: %s, at most %d fps.", kInitFFmpeg, __LINE__,
                  platform::kScreenCaptureDevice.data(), screen.description.c_str(), screen.frame_rate);
      resources.source = std::move(screen.source);
      return true;
    }
    if (!screen.use_x11grab) {
      DebugOutput("---[%s][%d]-------fail-----%s: %s.", kInitFFmpeg, __LINE__, platform::kScreenCaptureDevice.data(),
                  screen.error.c_str());
      return false;
    }
    if (!platform::CaptureDeviceAvailable(platform::kScreenCaptureDevice))
      DebugOutput("---[%s][%d]--------pInputFormat is null----.", kInitFFmpeg, __LINE__);
    platform::OpenedCaptureDevice video = platform::OpenCaptureDevice(platform::kScreenCaptureDevice);
    DebugOutput("---[%s][%d]-------%s: %s.", kInitFFmpeg, __LINE__, platform::kScreenCaptureDevice.data(),
                video.description.c_str());
    if (!video.input) {
      DebugOutput("---[%s][%d]-------fail-----ret=%d...buf=%s.", kInitFFmpeg, __LINE__, video.error,
                  FfmpegErrorText(video.error).c_str());
      return false;
    }
    resources.video_input = std::move(video.input);
    resources.tracked_window = video.tracked_window;
    return true;
  }

  // Step 5 of the set-up: the sound input, when the PC has a sound output.
  void OpenAudioInput(CaptureResources& resources) {
    if (state_.audioEndPoint < 1) {
      DebugOutput("---[%s][%d]----not audio output.audioEndPoint=%d", kInitFFmpeg, __LINE__,
                  state_.audioEndPoint.load());
      return;
    }
    if (!platform::CaptureDeviceAvailable(platform::kAudioCaptureDevice))
      DebugOutput("---[%s][%d]--------pInputFormatA is null----.", kInitFFmpeg, __LINE__);
    platform::OpenedCaptureDevice audio = platform::OpenCaptureDevice(platform::kAudioCaptureDevice);
    if (!audio.input) {
      DebugOutput("---[%s][%d]-------fail-----ret=%d...buf=%s.", kInitFFmpeg, __LINE__, audio.error,
                  FfmpegErrorText(audio.error).c_str());
      state_.audioEndPoint = -1;
      return;
    }
    const std::string url(platform::kAudioCaptureDevice);
    const AudioCaptureFormat format = DescribeAudioInput(*audio.input, url.c_str());
    resources.audio_input = std::shared_ptr<AVFormatContext>(audio.input.release(), platform::InputFormatCloser{});
    std::lock_guard lock(audio_mutex_);
    audio_format_ = format;
    audio_input_ = resources.audio_input;
  }

  void Run(const std::stop_token& stop, std::unique_ptr<CaptureResources> resources, const VideoOutput& output) {
    state_.bvideook = true;
    state_.baudiook = true;
    LogCaptureStart(__LINE__, 0);
    counters_.Reset();
    RunCaptureLoop(*resources, output, state_, stop, counters_);
    CleanUp(*resources, output);
    state_.iairplaystate = 0;
    DebugOutput("---[%s][%d]--------mirror----end.", kCaptureScreen, __LINE__);
  }

  void CleanUp(CaptureResources& resources, const VideoOutput& output) {
    std::lock_guard capture(capture_lock_);
    if (output.close_connections) output.close_connections();
    {
      // Drop the shared reference only when it is still this session's input.
      std::lock_guard lock(audio_mutex_);
      if (audio_input_ == resources.audio_input) audio_input_.reset();
    }
    resources.Release();
  }

  SessionState& state_;
  PictureSettings& picture_;
  std::recursive_mutex capture_lock_;           // set-up against clean-up
  std::unique_ptr<CaptureResources> prepared_;  // guarded by capture_lock_
  std::mutex hook_mutex_;
  std::function<int()> audio_encoder_setup_;  // guarded by hook_mutex_
  std::mutex audio_mutex_;
  std::shared_ptr<AVFormatContext> audio_input_;  // guarded by audio_mutex_
  AudioCaptureFormat audio_format_;               // guarded by audio_mutex_
  CaptureCounters counters_;
  std::mutex thread_mutex_;
  std::jthread thread_;  // guarded by thread_mutex_; declared last, joined first
};

ScreenCapture& Capture() {
  static ScreenCapture capture;
  return capture;
}

}  // namespace

int InitEncoder() { return Capture().InitEncoder(); }
void StartScreenCaptureThread(VideoOutput output) { Capture().StartThread(std::move(output)); }
void JoinScreenCaptureThread() { Capture().Join(); }
void SetAudioEncoderSetup(std::function<int()> setup) { Capture().SetAudioEncoderSetup(std::move(setup)); }
std::shared_ptr<AVFormatContext> AudioInput() { return Capture().AudioInput(); }
AudioCaptureFormat CapturedAudioFormat() { return Capture().CapturedFormat(); }
int CapturedVideoPackets() {
  const CaptureCounters& counters = Capture().Counters();
  return counters.pictures + counters.repeats;
}
CaptureActivity CurrentCaptureActivity() {
  const CaptureCounters& counters = Capture().Counters();
  return CaptureActivity{counters.pictures, counters.repeats, counters.grabs, counters.grabbed_rows};
}

}  // namespace tarnels::mirror
