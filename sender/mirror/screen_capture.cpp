/*
 * Prepares and runs the screen capture of a mirroring session. InitFFmpeg builds one
 * CaptureResources under capture_lock_ (encoder, screen source, optional sound input, video path)
 * and keeps it in prepared_. StartThread moves that into a new jthread whose Run drives the
 * capture loop and then CleanUp, so InitEncoder must come before StartThread. The sound input is
 * also published as a shared pointer under audio_mutex_, so other threads can keep it past the
 * clean-up. Its deleter closes it and ends the sound server's capture.
 */
#include "sender/mirror/screen_capture.h"

#include <mutex>
#include <string>
#include <thread>

#include "platform/capture_devices.h"
#include "sender/core/log.h"
#include "sender/mirror/audio_input_description.h"
#include "sender/mirror/capture_loop.h"
#include "sender/mirror/capture_pipeline.h"
#include "sender/mirror/ffmpeg_log.h"

namespace tarnels::mirror {
namespace {

constexpr const char* kInitFFmpeg = "initFFmpeg";
constexpr const char* kCaptureScreen = "CaptureScreen";

}  // namespace

// The capture side of the mirroring session. InitEncoder prepares one
// CaptureResources; StartThread hands it to a new "CaptureScreen" thread,
// which alone uses it until its clean-up releases it.
class ScreenCapture::Impl {
 public:
  Impl(SessionState& state, PictureSettings& picture, platform::AudioEndpoints* sound, CaptureDeviceOpener open_device,
       ScreenSourceOpener open_screen)
      : state_(state),
        picture_(picture),
        sound_(sound),
        open_device_(std::move(open_device)),
        open_screen_(std::move(open_screen)) {}

  int InitEncoder() {
    const int result = InitFFmpeg();
    LogAt("initEncoder", __LINE__, "------------.");
    return result;
  }

  int InitFFmpeg() {
    std::lock_guard capture(capture_lock_);
    RouteFfmpegLogToLibraryLog();
    // Drops an unstarted earlier set-up and unpublishes its sound input. That input is closed only
    // when its last holder lets go.
    prepared_.reset();
    SetAudioInput(nullptr);
    auto resources = std::make_unique<CaptureResources>();
    const int width = picture_.iairplaywidth;
    const int height = picture_.iairplayheight;
    // On any failure resources is freed and prepared_ stays empty, so a following StartThread only
    // closes the connections.
    if (SetUpEncoder(*resources, width, height) != kStartOk) {
      LogAt(kInitFFmpeg, __LINE__, "-------fail-----x264 %dx%d.", width, height);
      return kStartEncoderFailed;
    }
    LogAt(kInitFFmpeg, __LINE__, "------------.");

    if (!OpenVideoSource(*resources)) return kStartOpenVideoFailed;
    LogAt(kInitFFmpeg, __LINE__, "------------.");

    // A failed sound input does not fail the set-up; it only sets audioEndPoint to -1.
    OpenAudioInput(*resources);

    if (const int result = SetUpVideoPath(*resources, width, height); result != kStartOk) {
      // The sound input opened above was already published, so it is withdrawn here; its deleter
      // runs once no other thread still holds it.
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
      // Moving out empties prepared_, so a second StartThread without a new InitEncoder starts
      // nothing.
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
    // The thread owns the resources. The lambda is mutable so they can be moved into Run.
    thread_ = std::jthread([this, owned = std::move(resources), out = std::move(output)](
                               const std::stop_token& stop) mutable { Run(stop, std::move(owned), out); });
  }

  void Join(bool ask_to_stop) {
    std::lock_guard lock(thread_mutex_);
    if (!thread_.joinable()) return;
    // Join(false) waits for the loop to end by itself; Stop passes true to ask it through the stop
    // token.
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
  const CaptureCounters& Counters() const { return counters_; }

 private:
  void SetAudioInput(std::shared_ptr<AVFormatContext> input) {
    std::lock_guard lock(audio_mutex_);
    audio_input_ = std::move(input);
  }

  // Step 4 of the set-up: the screen device, from whatever the session
  // offers (X11 damage, the Wayland portal, or the FFmpeg device).
  bool OpenVideoSource(CaptureResources& resources) {
    platform::OpenedScreenSource screen;
    // Without open_screen_ this default makes the FFmpeg device the path taken.
    screen.use_x11grab = true;
    if (open_screen_) screen = open_screen_();
    resources.frame_rate = screen.frame_rate;
    if (screen.source) {
      LogAt(kInitFFmpeg, __LINE__, "-------%s: %s, at most %d fps.", platform::kScreenCaptureDevice.data(),
            screen.description.c_str(), screen.frame_rate);
      resources.source = std::move(screen.source);
      return true;
    }
    // A failed screen source that asks for no x11grab fallback fails the whole set-up.
    if (!screen.use_x11grab) {
      LogAt(kInitFFmpeg, __LINE__, "-------fail-----%s: %s.", platform::kScreenCaptureDevice.data(),
            screen.error.c_str());
      return false;
    }
    // Only logs; the open below is tried anyway.
    if (!platform::CaptureDeviceAvailable(platform::kScreenCaptureDevice))
      LogAt(kInitFFmpeg, __LINE__, "--------pInputFormat is null----.");
    platform::OpenedCaptureDevice video = open_device_(platform::kScreenCaptureDevice, nullptr);
    LogAt(kInitFFmpeg, __LINE__, "-------%s: %s.", platform::kScreenCaptureDevice.data(), video.description.c_str());
    // A tracked window that is not viewable yet is accepted without an input; its picture stays
    // black until the window can be grabbed.
    if (!video.input && !video.window_not_viewable) {
      LogAt(kInitFFmpeg, __LINE__, "-------fail-----ret=%d...buf=%s.", video.error,
            FfmpegErrorText(video.error).c_str());
      return false;
    }
    if (!video.input)
      LogAt(kInitFFmpeg, __LINE__, "-------tracked window %u is not viewable: black until it is.",
            video.tracked_window.value_or(0));
    resources.video_input = std::move(video.input);
    resources.tracked_window = video.tracked_window;
    if (resources.tracked_window)
      resources.reopen_tracked_window = [open = open_device_] { return open(platform::kScreenCaptureDevice, nullptr); };
    return true;
  }

  // Step 5 of the set-up: the sound input, when the PC has a sound output.
  void OpenAudioInput(CaptureResources& resources) {
    // Below 1 there is no sound output to capture.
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
      // From here on, anything that requires audioEndPoint > 0, such as starting the audio
      // session, skips sound.
      state_.audioEndPoint = -1;
      return;
    }
    const std::string url(platform::kAudioCaptureDevice);
    const SoundFormat format = DescribeAudioInput(*audio.input, url.c_str());
    // The sound input lives as long as its last user (the capture's clean-up
    // or a failed set-up, and the audio thread); when it goes, whatever the
    // sound server was asked to arrange for the capture alone is undone.
    platform::AudioEndpoints* sound = sound_;
    // The custom deleter closes the input and undoes the capture arrangement when the last copy
    // goes, whether that is the clean-up, a failed set-up or the audio thread.
    resources.audio_input = std::shared_ptr<AVFormatContext>(audio.input.release(), [sound](AVFormatContext* input) {
      platform::InputFormatCloser{}(input);
      if (sound != nullptr) sound->EndCapture();
    });
    std::lock_guard lock(audio_mutex_);
    audio_format_ = format;
    audio_input_ = resources.audio_input;
  }

  void Run(const std::stop_token& stop, std::unique_ptr<CaptureResources> resources, const VideoOutput& output) {
    // Both flags are set before the loop starts.
    state_.bvideook = true;
    state_.baudiook = true;
    LogTimeLine(kCaptureScreen, __LINE__, "num[0].");
    counters_.Reset();
    RunCaptureLoop(*resources, output, state_, stop, counters_);
    CleanUp(*resources, output);
    // The state is reset only after the clean-up has closed the connections and released the
    // resources.
    state_.iairplaystate = 0;
    LogAt(kCaptureScreen, __LINE__, "--------mirror----end.");
  }

  void CleanUp(CaptureResources& resources, const VideoOutput& output) {
    // Clean-up and set-up exclude each other, so a next session's InitFFmpeg cannot run while this
    // one is being released.
    std::lock_guard capture(capture_lock_);
    if (output.close_connections) output.close_connections();
    {
      // Drop the shared reference only when it is still this session's input.
      std::lock_guard lock(audio_mutex_);
      // A later set-up may already have published its own input; comparing the pointers keeps that
      // one.
      if (audio_input_ == resources.audio_input) audio_input_.reset();
    }
    resources.Release();
  }

  SessionState& state_;
  PictureSettings& picture_;
  platform::AudioEndpoints* sound_;  // where the sound input is captured from; may be null
  const CaptureDeviceOpener open_device_;
  const ScreenSourceOpener open_screen_;
  std::recursive_mutex capture_lock_;           // set-up against clean-up
  std::unique_ptr<CaptureResources> prepared_;  // guarded by capture_lock_
  std::mutex audio_mutex_;
  std::shared_ptr<AVFormatContext> audio_input_;  // guarded by audio_mutex_
  SoundFormat audio_format_;                      // guarded by audio_mutex_
  CaptureCounters counters_;
  std::mutex thread_mutex_;
  // The jthread destructor asks for a stop before joining, so the thread ends before the members
  // it uses are destroyed.
  std::jthread thread_;  // guarded by thread_mutex_; declared last, joined first
};

ScreenCapture::ScreenCapture(SessionState& state, PictureSettings& picture, platform::AudioEndpoints* sound,
                             CaptureDeviceOpener open_device, ScreenSourceOpener open_screen)
    : impl_(std::make_unique<Impl>(state, picture, sound, std::move(open_device), std::move(open_screen))) {}
ScreenCapture::~ScreenCapture() = default;

int ScreenCapture::InitEncoder() { return impl_->InitEncoder(); }
void ScreenCapture::StartThread(VideoOutput output) { impl_->StartThread(std::move(output)); }
void ScreenCapture::Join() { impl_->Join(false); }
void ScreenCapture::Stop() { impl_->Join(true); }
std::shared_ptr<AVFormatContext> ScreenCapture::AudioInput() { return impl_->AudioInput(); }
SoundFormat ScreenCapture::CapturedFormat() { return impl_->CapturedFormat(); }
int ScreenCapture::CapturedVideoPackets() const {
  const CaptureCounters& counters = impl_->Counters();
  // Repeated pictures count as sent video packets, as new ones do.
  return counters.pictures + counters.repeats;
}
CaptureActivity ScreenCapture::Activity() const {
  const CaptureCounters& counters = impl_->Counters();
  return CaptureActivity{counters.pictures, counters.repeats, counters.grabs, counters.grabbed_rows};
}

}  // namespace tarnels::mirror
