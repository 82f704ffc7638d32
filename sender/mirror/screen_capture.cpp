#include "sender/mirror/screen_capture.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/capture_devices.h"
#include "sender/core/log.h"
#include "sender/mirror/audio_input_description.h"
#include "sender/mirror/capture_pipeline.h"
#include "sender/mirror/ffmpeg_log.h"

namespace tarnels::mirror {
namespace {

constexpr const char* kInitFFmpeg = "initFFmpeg";
constexpr const char* kCaptureScreen = "CaptureScreen";
// Pause after a failed read, so an input that fails at once cannot spin a core.
constexpr auto kReadRetryPause = std::chrono::milliseconds(2);
// How often the size of a tracked window is compared with what is grabbed,
// and how often a held picture goes out while the window is not viewable.
constexpr auto kWindowCheckInterval = std::chrono::milliseconds(500);
constexpr auto kNoWait = std::chrono::milliseconds(0);
// Longest sleep while a held picture waits, so that a stop is seen soon.
constexpr auto kHeldWait = std::chrono::milliseconds(50);

}  // namespace

// The capture side of the mirroring session. InitEncoder prepares one
// CaptureResources; StartThread hands it to a new "CaptureScreen" thread,
// which alone uses it until its clean-up releases it.
class ScreenCapture::Impl {
 public:
  Impl(SessionState& state, PictureSettings& picture, platform::AudioEndpoints* sound, CaptureDeviceOpener open_device)
      : state_(state), picture_(picture), sound_(sound), open_device_(std::move(open_device)) {}

  int InitEncoder() {
    const int result = InitFFmpeg();
    LogAt("initEncoder", __LINE__, "------------.");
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
    if (SetUpEncoder(*resources, width, height) != kStartOk) {
      LogAt(kInitFFmpeg, __LINE__, "-------fail-----x264 %dx%d.", width, height);
      return kStartEncoderFailed;
    }
    LogAt(kInitFFmpeg, __LINE__, "------------.");

    resources->video_stream_index = -1;
    if (!platform::CaptureDeviceAvailable(platform::kScreenCaptureDevice))
      LogAt(kInitFFmpeg, __LINE__, "--------pInputFormat is null----.");
    platform::OpenedCaptureDevice video = open_device_(platform::kScreenCaptureDevice, nullptr);
    LogAt(kInitFFmpeg, __LINE__, "-------%s: %s.", platform::kScreenCaptureDevice.data(), video.description.c_str());
    if (!video.input && !video.window_not_viewable) {
      LogAt(kInitFFmpeg, __LINE__, "-------fail-----ret=%d...buf=%s.", video.error,
            FfmpegErrorText(video.error).c_str());
      return kStartOpenVideoFailed;
    }
    if (!video.input)
      LogAt(kInitFFmpeg, __LINE__, "-------tracked window %u is not viewable: black until it is.",
            video.tracked_window.value_or(0));
    resources->video_input = std::move(video.input);
    resources->tracked_window = video.tracked_window;
    LogAt(kInitFFmpeg, __LINE__, "------------.");

    OpenAudioInput(*resources);

    if (const int result = SetUpVideoPath(*resources, width, height); result != kStartOk) {
      SetAudioInput(nullptr);
      return result;
    }
    prepared_ = std::move(resources);
    LogAt(kInitFFmpeg, __LINE__, "------------.");
    return kStartOk;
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
      LogAt(kCaptureScreen, __LINE__, "-------nothing set up, capture not started.");
      if (output.close_connections) output.close_connections();
      return;
    }
    thread_ = std::jthread([this, owned = std::move(resources), out = std::move(output)](
                               const std::stop_token& stop) mutable { Run(stop, std::move(owned), out); });
  }

  void Join(bool ask_to_stop) {
    std::lock_guard lock(thread_mutex_);
    if (!thread_.joinable()) return;
    if (ask_to_stop) thread_.request_stop();
    thread_.join();
  }

  std::shared_ptr<AVFormatContext> AudioInput() {
    std::lock_guard lock(audio_mutex_);
    return audio_input_;
  }
  SoundFormat CapturedFormat() {
    std::lock_guard lock(audio_mutex_);
    return audio_format_;
  }
  int Packets() const { return packets_; }

 private:
  void SetAudioInput(std::shared_ptr<AVFormatContext> input) {
    std::lock_guard lock(audio_mutex_);
    audio_input_ = std::move(input);
  }

  // Step 5 of the set-up: the sound input, when the PC has a sound output.
  void OpenAudioInput(CaptureResources& resources) {
    if (state_.audioEndPoint < 1) {
      LogAt(kInitFFmpeg, __LINE__, "----not audio output.audioEndPoint=%d", state_.audioEndPoint.load());
      return;
    }
    if (!platform::CaptureDeviceAvailable(platform::kAudioCaptureDevice))
      LogAt(kInitFFmpeg, __LINE__, "--------pInputFormatA is null----.");
    platform::OpenedCaptureDevice audio = open_device_(platform::kAudioCaptureDevice, sound_);
    if (!audio.input) {
      LogAt(kInitFFmpeg, __LINE__, "-------fail-----ret=%d...buf=%s.", audio.error,
            FfmpegErrorText(audio.error).c_str());
      state_.audioEndPoint = -1;
      return;
    }
    const std::string url(platform::kAudioCaptureDevice);
    const SoundFormat format = DescribeAudioInput(*audio.input, url.c_str());
    // The sound input lives as long as its last user (the capture's clean-up
    // or a failed set-up, and the audio thread); when it goes, whatever the
    // sound server was asked to arrange for the capture alone is undone.
    platform::AudioEndpoints* sound = sound_;
    resources.audio_input = std::shared_ptr<AVFormatContext>(audio.input.release(), [sound](AVFormatContext* input) {
      platform::InputFormatCloser{}(input);
      if (sound != nullptr) sound->EndCapture();
    });
    std::lock_guard lock(audio_mutex_);
    audio_format_ = format;
    audio_input_ = resources.audio_input;
  }

  void Run(const std::stop_token& stop, std::unique_ptr<CaptureResources> resources, const VideoOutput& output) {
    state_.bvideook = true;
    state_.baudiook = true;
    packets_ = 0;
    LogTimeLine(kCaptureScreen, __LINE__, ("num[" + std::to_string(packets_.load()) + "].").c_str());
    platform::PacketPtr packet(av_packet_alloc());
    // Without a video input (a tracked window that is not viewable) the first
    // held picture goes out at once.
    auto next_window_check =
        std::chrono::steady_clock::now() + (resources->video_input ? kWindowCheckInterval : kNoWait);
    while (packet && !state_.bexitsession && !stop.stop_requested()) {
      const auto now = std::chrono::steady_clock::now();
      if (!resources->video_input) {
        // The tracked window is away: its last picture (black before the
        // first) goes out at every check until it can be grabbed again.
        if (now < next_window_check) {
          std::this_thread::sleep_for(
              std::min<std::chrono::steady_clock::duration>(kHeldWait, next_window_check - now));
          continue;
        }
        next_window_check = now + kWindowCheckInterval;
        if (!RegrabTrackedWindow(*resources)) EncodeHeldPicture(*resources, output, state_);
      } else {
        if (resources->tracked_window && now >= next_window_check) {
          FollowTrackedWindowSize(*resources);
          next_window_check = now + kWindowCheckInterval;
        }
        if (av_read_frame(resources->video_input.get(), packet.get()) < 0) {
          if (resources->tracked_window && !platform::MappedWindowSize(*resources->tracked_window)) {
            LogAt(kCaptureScreen, __LINE__, "-------tracked window %u is not viewable: holding its last picture.",
                  *resources->tracked_window);
            ReleaseVideoInput(*resources);
            next_window_check = now;
          } else {
            std::this_thread::sleep_for(kReadRetryPause);
          }
          continue;
        }
        if (packet->stream_index == resources->video_stream_index) {
          ++packets_;
          ProcessVideoPacket(*resources, *packet, output, state_);
        }
        av_packet_unref(packet.get());
      }
      if (state_.bvideook && state_.baudiook) {
        state_.iairplaystate = 1;
        continue;
      }
      LogAt(kCaptureScreen, __LINE__, "----------fail...");
      LogAt(kCaptureScreen, __LINE__, "----------fail...");
      state_.iairplaystate = 2;
      state_.bexitsession = true;
      break;
    }
    packet.reset();
    CleanUp(*resources, output);
    state_.iairplaystate = 0;
    LogAt(kCaptureScreen, __LINE__, "--------mirror----end.");
  }

  // x11grab fixes the grab of a tracked window to the window's size when it
  // opens: a smaller window then fails every grab (the picture freezes) and a
  // larger one is cut. When the size has changed, the input is opened again.
  void FollowTrackedWindowSize(CaptureResources& resources) {
    const std::optional<platform::WindowSize> window = platform::MappedWindowSize(*resources.tracked_window);
    const std::optional<platform::WindowSize> grabbed = GrabbedSize(resources);
    if (!window || !grabbed || *window == *grabbed) return;
    const bool replaced = ReplaceVideoInput(resources, OpenTrackedWindow(resources));
    LogAt(kCaptureScreen, __LINE__, "-------tracked window %dx%d -> %dx%d: %s.", grabbed->width, grabbed->height,
          window->width, window->height, replaced ? "grab reopened" : "reopen failed");
  }

  // Grabs the tracked window again once it is viewable; false while it is not.
  bool RegrabTrackedWindow(CaptureResources& resources) {
    if (!platform::MappedWindowSize(*resources.tracked_window)) return false;
    if (!ReplaceVideoInput(resources, OpenTrackedWindow(resources))) return false;
    LogAt(kCaptureScreen, __LINE__, "-------tracked window %u is viewable again.", *resources.tracked_window);
    return true;
  }

  // The screen device, only when it grabs the window this capture follows:
  // whatever the settings say now, a window cast never turns into more.
  platform::OpenedCaptureDevice OpenTrackedWindow(const CaptureResources& resources) {
    platform::OpenedCaptureDevice video = open_device_(platform::kScreenCaptureDevice, nullptr);
    if (video.input && video.tracked_window != resources.tracked_window) video.input.reset();
    return video;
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
  platform::AudioEndpoints* sound_;  // where the sound input is captured from; may be null
  const CaptureDeviceOpener open_device_;
  std::recursive_mutex capture_lock_;           // set-up against clean-up
  std::unique_ptr<CaptureResources> prepared_;  // guarded by capture_lock_
  std::mutex audio_mutex_;
  std::shared_ptr<AVFormatContext> audio_input_;  // guarded by audio_mutex_
  SoundFormat audio_format_;                      // guarded by audio_mutex_
  std::atomic<int> packets_{0};
  std::mutex thread_mutex_;
  std::jthread thread_;  // guarded by thread_mutex_; declared last, joined first
};

ScreenCapture::ScreenCapture(SessionState& state, PictureSettings& picture, platform::AudioEndpoints* sound,
                             CaptureDeviceOpener open_device)
    : impl_(std::make_unique<Impl>(state, picture, sound, std::move(open_device))) {}
ScreenCapture::~ScreenCapture() = default;

int ScreenCapture::InitEncoder() { return impl_->InitEncoder(); }
void ScreenCapture::StartThread(VideoOutput output) { impl_->StartThread(std::move(output)); }
void ScreenCapture::Join() { impl_->Join(false); }
void ScreenCapture::Stop() { impl_->Join(true); }
std::shared_ptr<AVFormatContext> ScreenCapture::AudioInput() { return impl_->AudioInput(); }
SoundFormat ScreenCapture::CapturedFormat() { return impl_->CapturedFormat(); }
int ScreenCapture::CapturedVideoPackets() const { return impl_->Packets(); }

}  // namespace tarnels::mirror
