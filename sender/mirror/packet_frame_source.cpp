#include "sender/mirror/packet_frame_source.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform/capture_devices.h"
#include "sender/core/log.h"
#include "sender/mirror/capture_pipeline.h"

namespace tarnels::mirror {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kInitFFmpeg = "initFFmpeg";
constexpr const char* kCaptureScreen = "CaptureScreen";
// Pause after a failed read, so an input that fails at once cannot spin a core.
constexpr auto kReadRetryPause = std::chrono::milliseconds(2);
// How often the size of a tracked window is compared with what is grabbed.
constexpr auto kWindowCheckInterval = std::chrono::milliseconds(500);

void LogFfmpegFailure(int line, int error) {
  LogAt(kInitFFmpeg, line, "-------fail-----ret=%d...buf=%s.", error, FfmpegErrorText(error).c_str());
}

class PacketFrameSource final : public platform::FrameSource {
 public:
  PacketFrameSource(DecodedInput input, std::optional<uint32_t> tracked_window, WindowReopener reopen)
      : input_(std::move(input)), tracked_window_(tracked_window), reopen_(std::move(reopen)) {
    if (!input_.input) next_window_check_ = Clock::now();
  }

  platform::FrameWait Wait(Clock::time_point deadline) override {
    // The read blocks until the input's next frame (x11grab paces itself).
    if (!packet_ || !decoded_) return platform::FrameWait::kFailed;
    if (!input_.input) return WaitForWindow(deadline);
    if (tracked_window_ && Clock::now() >= next_window_check_) {
      FollowTrackedWindowSize();
      next_window_check_ = Clock::now() + kWindowCheckInterval;
    }
    if (av_read_frame(input_.input.get(), packet_.get()) < 0) {
      if (tracked_window_ && !platform::MappedWindowSize(*tracked_window_)) {
        LogAt(kCaptureScreen, __LINE__, "-------tracked window %u is not viewable: holding its last picture.",
              *tracked_window_);
        input_ = DecodedInput{};
        next_window_check_ = Clock::now() + kWindowCheckInterval;
        return platform::FrameWait::kPaused;
      }
      std::this_thread::sleep_for(kReadRetryPause);
      return platform::FrameWait::kPaused;
    }
    const bool video = packet_->stream_index == input_.stream_index;
    const int sent = video ? avcodec_send_packet(input_.decoder.get(), packet_.get()) : 0;
    av_packet_unref(packet_.get());
    if (!video) return platform::FrameWait::kPaused;
    ++counters_.change_events;
    if (sent < 0) return Failed("the decoder refused a packet");
    av_frame_unref(decoded_.get());
    const int received = avcodec_receive_frame(input_.decoder.get(), decoded_.get());
    if (received == AVERROR(EAGAIN)) return platform::FrameWait::kPaused;
    if (received < 0) return Failed("decoding failed: " + FfmpegErrorText(received));
    ++counters_.grabs;
    counters_.grabbed_rows += static_cast<uint64_t>(decoded_->height);
    return View() ? platform::FrameWait::kFrame : Failed("cannot convert the decoded frame");
  }

  const platform::FrameView& Frame() const override { return frame_; }
  int width() const override { return input_.decoder ? input_.decoder->width : 0; }
  int height() const override { return input_.decoder ? input_.decoder->height : 0; }
  std::string Describe() const override {
    return std::string("FFmpeg ") + (input_.input ? input_.input->iformat->name : "input");
  }
  std::string Error() const override { return error_; }
  platform::FrameSourceCounters Counters() const override { return counters_; }

  bool Ready() const { return packet_ && decoded_; }

 private:
  platform::FrameWait Failed(std::string why) {
    error_ = std::move(why);
    return platform::FrameWait::kFailed;
  }

  // The decoded frame as packed 32-bit pixels: as it is, or converted
  // (fast bilinear swscale at the same size) from any other format.
  bool View() {
    const AVFrame& frame = *decoded_;
    frame_.width = frame.width;
    frame_.height = frame.height;
    frame_.changed = {platform::RowBand{0, frame.height}};
    const auto format = static_cast<AVPixelFormat>(frame.format);
    if (platform::IsPacked32(format)) {
      frame_.data = frame.data[0];
      frame_.stride = frame.linesize[0];
      frame_.format = format;
      return true;
    }
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height, format, frame.width,
                                       frame.height, AV_PIX_FMT_BGR0, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) return false;
    if (!packed_ || packed_->width != frame.width || packed_->height != frame.height) {
      packed_.reset(av_frame_alloc());
      if (!packed_) return false;
      packed_->format = AV_PIX_FMT_BGR0;
      packed_->width = frame.width;
      packed_->height = frame.height;
      if (av_frame_get_buffer(packed_.get(), 32) < 0) return false;
    }
    sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, packed_->data, packed_->linesize);
    frame_.data = packed_->data[0];
    frame_.stride = packed_->linesize[0];
    frame_.format = AV_PIX_FMT_BGR0;
    return true;
  }

  // The tracked window is away: checked again every kWindowCheckInterval,
  // and grabbed again once it is viewable.
  platform::FrameWait WaitForWindow(Clock::time_point deadline) {
    if (Clock::now() < next_window_check_) {
      std::this_thread::sleep_until(std::min(deadline, next_window_check_));
      return platform::FrameWait::kPaused;
    }
    next_window_check_ = Clock::now() + kWindowCheckInterval;
    if (!platform::MappedWindowSize(*tracked_window_)) return platform::FrameWait::kPaused;
    std::optional<DecodedInput> reopened = ReopenTrackedWindow();
    if (!reopened) return platform::FrameWait::kPaused;
    input_ = std::move(*reopened);
    LogAt(kCaptureScreen, __LINE__, "-------tracked window %u is viewable again.", *tracked_window_);
    return platform::FrameWait::kPaused;
  }

  // The screen device with its decoder, only when it grabs the window this
  // source follows: whatever the settings say now, a window cast never turns
  // into more.
  std::optional<DecodedInput> ReopenTrackedWindow() {
    if (!reopen_) return std::nullopt;
    platform::OpenedCaptureDevice reopened = reopen_();
    if (!reopened.input || reopened.tracked_window != tracked_window_) return std::nullopt;
    DecodedInput replacement{std::move(reopened.input), -1, nullptr};
    if (OpenInputDecoder(replacement) != kStartOk) return std::nullopt;
    return replacement;
  }

  // x11grab fixes the grab of a tracked window to the window's size when it
  // opens: a smaller window then fails every grab (the picture freezes) and a
  // larger one is cut. When the size has changed, the input is opened again;
  // the old one stays when the new one cannot be used.
  void FollowTrackedWindowSize() {
    const std::optional<platform::WindowSize> window = platform::MappedWindowSize(*tracked_window_);
    const AVCodecParameters* grabbed = input_.input->streams[input_.stream_index]->codecpar;
    const platform::WindowSize was{grabbed->width, grabbed->height};
    if (!window || *window == was) return;
    std::optional<DecodedInput> reopened = ReopenTrackedWindow();
    const bool replaced = reopened.has_value();
    if (replaced) input_ = std::move(*reopened);
    LogAt(kCaptureScreen, __LINE__, "-------tracked window %dx%d -> %dx%d: %s.", was.width, was.height, window->width,
          window->height, replaced ? "grab reopened" : "reopen failed");
  }

  DecodedInput input_;
  std::optional<uint32_t> tracked_window_;
  WindowReopener reopen_;
  Clock::time_point next_window_check_ = Clock::now() + kWindowCheckInterval;
  platform::PacketPtr packet_{av_packet_alloc()};
  platform::FramePtr decoded_{av_frame_alloc()};
  platform::FramePtr packed_;
  platform::ScalerPtr scaler_;
  platform::FrameView frame_;
  platform::FrameSourceCounters counters_;
  std::string error_;
};

// The decoder of the chosen stream, opened with the stream's own codec.
int OpenDecoder(DecodedInput& input) {
  const AVStream* stream = input.input->streams[input.stream_index];
  input.decoder.reset(avcodec_alloc_context3(nullptr));
  if (!input.decoder || avcodec_parameters_to_context(input.decoder.get(), stream->codecpar) < 0) {
    input.decoder.reset();
    LogAt(kInitFFmpeg, __LINE__, "-------pCodecContext_In is NULL.");
    return kStartNoInputCodec;
  }
  const AVCodec* codec = avcodec_find_decoder(input.decoder->codec_id);
  if (codec == nullptr) {
    LogFfmpegFailure(__LINE__, AVERROR_DECODER_NOT_FOUND);
    return kStartDecoderFailed;
  }
  if (const int result = avcodec_open2(input.decoder.get(), codec, nullptr); result < 0) {
    LogFfmpegFailure(__LINE__, result);
    return kStartDecoderFailed;
  }
  return kStartOk;
}

}  // namespace

int OpenInputDecoder(DecodedInput& input) {
  AVFormatContext* context = input.input.get();
  if (const int result = avformat_find_stream_info(context, nullptr); result < 0) {
    LogFfmpegFailure(__LINE__, result);
    return kStartStreamInfoFailed;
  }
  LogAt(kInitFFmpeg, __LINE__, "------------.");
  input.stream_index = -1;
  for (unsigned i = 0; i < context->nb_streams; ++i)
    if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) input.stream_index = static_cast<int>(i);
  if (input.stream_index < 0) {
    // The device offered no picture at all: nothing to decode or encode.
    LogAt(kInitFFmpeg, __LINE__, "-------no video stream in the capture input, nb_streams=%u.",
                context->nb_streams);
    return kStartNoVideoStream;
  }
  return OpenDecoder(input);
}

std::unique_ptr<platform::FrameSource> MakePacketFrameSource(DecodedInput input,
                                                             std::optional<uint32_t> tracked_window,
                                                             WindowReopener reopen) {
  if (!input.input && !tracked_window) return nullptr;
  auto source = std::make_unique<PacketFrameSource>(std::move(input), tracked_window, std::move(reopen));
  if (!source->Ready()) return nullptr;
  return source;
}

}  // namespace tarnels::mirror
