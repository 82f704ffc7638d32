/*
 * Connects a PipeWire stream, through the descriptor the ScreenCast portal handed over, to the
 * portal's node, and turns its buffers into FrameViews. Open starts a PipeWire thread loop; on
 * that loop thread OnParamChanged records the negotiated size and format, and OnProcess copies the
 * newest buffer into incoming_ under mutex_ and signals arrived_. Wait runs on the capture thread:
 * it swaps incoming_ into current_ and exposes current_ through frame_, whose changed band is
 * always the whole picture. A stream error or disconnect, or a closed portal session, makes Wait
 * return kFailed; OpenPipeWireSource returns null when Open fails.
 */
#include "platform/pipewire_source.h"

#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// pw_init is process-wide; call_once lets sources opened on different threads initialize it only
// once.
void InitPipeWireOnce() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Only the four formats offered in Connect map to a pixel format; anything else becomes
// AV_PIX_FMT_NONE, which makes CopyOut drop every buffer.
AVPixelFormat ToPixelFormat(uint32_t format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
      return AV_PIX_FMT_BGR0;
    case SPA_VIDEO_FORMAT_BGRA:
      return AV_PIX_FMT_BGRA;
    case SPA_VIDEO_FORMAT_RGBx:
      return AV_PIX_FMT_RGB0;
    case SPA_VIDEO_FORMAT_RGBA:
      return AV_PIX_FMT_RGBA;
    default:
      return AV_PIX_FMT_NONE;
  }
}

// A packed picture copied out of a PipeWire buffer.
struct Picture {
  // Rows are packed at width * 4 bytes, whatever stride the PipeWire buffer had.
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
};

class PipeWireSource final : public FrameSource {
 public:
  PipeWireSource(PortalStream stream, int max_fps) : portal_(std::move(stream)), max_fps_(max_fps) {}

  // The loop thread stops first so no callback runs during teardown; the objects then go in the
  // reverse order of their creation.
  ~PipeWireSource() override {
    if (loop_ != nullptr) pw_thread_loop_stop(loop_);
    if (stream_ != nullptr) pw_stream_destroy(stream_);
    if (core_ != nullptr) pw_core_disconnect(core_);
    if (context_ != nullptr) pw_context_destroy(context_);
    if (loop_ != nullptr) pw_thread_loop_destroy(loop_);
  }

  // On any failure the objects made so far stay in the members and the destructor releases them.
  bool Open(std::string* error) {
    InitPipeWireOnce();
    loop_ = pw_thread_loop_new("vantrel-pipewire", nullptr);
    if (loop_ == nullptr) return Fail(error, "cannot make a PipeWire loop");
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (context_ == nullptr) return Fail(error, "cannot make a PipeWire context");
    if (pw_thread_loop_start(loop_) < 0) return Fail(error, "cannot start the PipeWire loop");

    // Holding the loop lock keeps the loop thread from running callbacks until the stream is fully
    // set up.
    pw_thread_loop_lock(loop_);
    const bool connected = Connect(error);
    pw_thread_loop_unlock(loop_);
    return connected;
  }

  FrameWait Wait(Clock::time_point deadline) override {
    bool fresh = false;
    {
      std::unique_lock lock(mutex_);
      // The failure test comes first, so a picture that arrived before a stream error is not
      // delivered.
      arrived_.wait_until(lock, deadline, [&] { return fresh_ || !failure_.empty(); });
      if (!failure_.empty()) {
        error_ = failure_;
        return FrameWait::kFailed;
      }
      if (fresh_) {
        // Swapping reuses the old current_ memory as the next incoming_, and frame_.data stays
        // valid until the next Wait because the loop thread writes only incoming_.
        std::swap(incoming_, current_);
        fresh_ = false;
        fresh = true;
      }
    }
    // Checked after every wait, including timeouts, so a closed session is noticed even when no
    // buffer arrives.
    if (portal_.session && portal_.session->Closed()) {
      error_ = "the desktop ended the screen sharing";
      return FrameWait::kFailed;
    }
    if (!fresh) return FrameWait::kUnchanged;
    frame_.data = current_.pixels.data();
    frame_.width = current_.width;
    frame_.height = current_.height;
    frame_.stride = current_.width * 4;
    frame_.format = current_.format;
    // The stream gives no damage information, so every picture is reported as changed throughout.
    frame_.changed = {RowBand{0, current_.height}};
    return FrameWait::kFrame;
  }

  const FrameView& Frame() const override { return frame_; }
  int width() const override {
    std::lock_guard lock(mutex_);
    return negotiated_width_;
  }
  int height() const override {
    std::lock_guard lock(mutex_);
    return negotiated_height_;
  }
  std::string Describe() const override {
    return "PipeWire node " + std::to_string(portal_.node) + " (ScreenCast portal)";
  }
  std::string Error() const override { return error_; }
  FrameSourceCounters Counters() const override {
    std::lock_guard lock(mutex_);
    return counters_;
  }

 private:
  static bool Fail(std::string* error, const char* why) {
    if (error != nullptr) *error = why;
    return false;
  }

  // On the loop thread, with the loop locked.
  bool Connect(std::string* error) {
    // A duplicate descriptor (at least 3, close-on-exec) goes to the connection, so
    // portal_.pipewire_fd stays open in portal_.
    core_ = pw_context_connect_fd(context_, fcntl(portal_.pipewire_fd.get(), F_DUPFD_CLOEXEC, 3), nullptr, 0);
    if (core_ == nullptr) return Fail(error, "cannot connect to PipeWire through the portal");
    stream_ = pw_stream_new(core_, "vantrel-screen",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (stream_ == nullptr) return Fail(error, "cannot make a PipeWire stream");
    // One event table serves every source; the `this` passed with it routes each callback to its
    // own object.
    static const pw_stream_events kEvents = [] {
      pw_stream_events events{};
      events.version = PW_VERSION_STREAM_EVENTS;
      events.state_changed = OnStateChanged;
      events.param_changed = OnParamChanged;
      events.process = OnProcess;
      return events;
    }();
    pw_stream_add_listener(stream_, &listener_, &kEvents, this);

    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // Any size from 1x1 to 16384x16384 is accepted, 1920x1080 preferred; rates run from 0 up to
    // max_fps_, which is also the preferred rate.
    spa_rectangle default_size = SPA_RECTANGLE(1920, 1080), min_size = SPA_RECTANGLE(1, 1),
                  max_size = SPA_RECTANGLE(16384, 16384);
    spa_fraction default_rate = SPA_FRACTION(static_cast<uint32_t>(max_fps_), 1), min_rate = SPA_FRACTION(0, 1),
                 max_rate = SPA_FRACTION(static_cast<uint32_t>(max_fps_), 1);
    const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&default_size, &min_size, &max_size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&default_rate, &min_rate, &max_rate)));
    const spa_pod* params[] = {format};
    // MAP_BUFFERS has PipeWire map buffer memory so plane.data is CPU-readable in CopyOut.
    const int result =
        pw_stream_connect(stream_, PW_DIRECTION_INPUT, portal_.node,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                          params, 1);
    if (result < 0) return Fail(error, "cannot connect the PipeWire stream to the portal's node");
    return true;
  }

  static void OnStateChanged(void* data, pw_stream_state /*old*/, pw_stream_state state, const char* error) {
    auto* self = static_cast<PipeWireSource*>(data);
    // Only the error and unconnected states end the source; other state changes are ignored.
    if (state != PW_STREAM_STATE_ERROR && state != PW_STREAM_STATE_UNCONNECTED) return;
    std::lock_guard lock(self->mutex_);
    self->failure_ = std::string("the PipeWire stream ended") + (error != nullptr ? ": " : "") +
                     (error != nullptr ? error : "");
    self->arrived_.notify_all();
  }

  static void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<PipeWireSource*>(data);
    // A cleared format (null param) is ignored, so the last negotiated size and format remain.
    if (param == nullptr || id != SPA_PARAM_Format) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    {
      std::lock_guard lock(self->mutex_);
      self->negotiated_width_ = static_cast<int>(info.size.width);
      self->negotiated_height_ = static_cast<int>(info.size.height);
      self->negotiated_format_ = ToPixelFormat(info.format);
    }
    // Plain memory only: the pictures are read by the CPU.
    uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // Only memory-pointer and memfd buffers are accepted, both of which the mapped stream exposes
    // as CPU addresses.
    const spa_pod* buffers = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    const spa_pod* params[] = {buffers};
    pw_stream_update_params(self->stream_, params, 1);
  }

  // On the loop thread: the newest buffer is copied out, older ones dropped.
  static void OnProcess(void* data) {
    auto* self = static_cast<PipeWireSource*>(data);
    pw_buffer* newest = nullptr;
    // Each superseded buffer is handed back at once so the producer does not run short of buffers.
    while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream_)) {
      if (newest != nullptr) pw_stream_queue_buffer(self->stream_, newest);
      newest = next;
    }
    if (newest == nullptr) return;
    self->CopyOut(*newest->buffer);
    // The buffer returns to the producer after the copy, which is why its pixels are copied rather
    // than kept.
    pw_stream_queue_buffer(self->stream_, newest);
  }

  void CopyOut(const spa_buffer& buffer) {
    if (buffer.n_datas < 1) return;
    const spa_data& plane = buffer.datas[0];
    std::lock_guard lock(mutex_);
    // Counted before the checks, so change_events includes buffers without a picture while grabs
    // counts only copied ones.
    ++counters_.change_events;
    const int width = negotiated_width_, height = negotiated_height_;
    if (plane.data == nullptr || plane.chunk == nullptr || plane.chunk->size == 0 ||
        (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0 || negotiated_format_ == AV_PIX_FMT_NONE ||
        width <= 0 || height <= 0)
      return;  // a buffer without a picture (the pointer alone moved, or no format yet)
    // A stride of 0 means rows are packed.
    const int stride = plane.chunk->stride > 0 ? plane.chunk->stride : width * 4;
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    const size_t offset = plane.chunk->offset % plane.maxsize;
    // Example: width 1920, height 1080, stride 7680 needs offset + 7680 * 1079 + 7680 = offset +
    // 8294400 bytes within maxsize.
    if (static_cast<size_t>(stride) < row_bytes ||
        offset + static_cast<size_t>(stride) * (height - 1) + row_bytes > plane.maxsize)
      return;  // a buffer smaller than its format says: not read past its end
    // Resizing to an unchanged size reuses the existing allocation.
    incoming_.pixels.resize(row_bytes * height);
    const uint8_t* source = static_cast<const uint8_t*>(plane.data) + offset;
    for (int row = 0; row < height; ++row)
      std::memcpy(incoming_.pixels.data() + row * row_bytes, source + static_cast<size_t>(row) * stride, row_bytes);
    incoming_.width = width;
    incoming_.height = height;
    incoming_.format = negotiated_format_;
    // A picture Wait has not taken yet is simply overwritten, so Wait always sees the newest one.
    fresh_ = true;
    ++counters_.grabs;
    counters_.grabbed_rows += static_cast<uint64_t>(height);
    arrived_.notify_all();
  }

  PortalStream portal_;
  int max_fps_;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook listener_{};

  mutable std::mutex mutex_;
  // Notified by CopyOut for a new picture and by OnStateChanged for a failure.
  std::condition_variable arrived_;
  // Guarded by mutex_: written on the loop thread.
  Picture incoming_;
  bool fresh_ = false;
  std::string failure_;
  int negotiated_width_ = 0;
  int negotiated_height_ = 0;
  AVPixelFormat negotiated_format_ = AV_PIX_FMT_NONE;
  FrameSourceCounters counters_;
  // The capture thread's own.
  Picture current_;
  FrameView frame_;
  std::string error_;
};

}  // namespace

// A failed Open destroys the half-opened source here, whose destructor releases what was created.
std::unique_ptr<FrameSource> OpenPipeWireSource(PortalStream stream, int max_fps, std::string* error) {
  auto source = std::make_unique<PipeWireSource>(std::move(stream), max_fps);
  if (!source->Open(error)) return nullptr;
  return source;
}

}  // namespace platform
