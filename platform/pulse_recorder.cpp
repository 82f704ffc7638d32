#include "platform/pulse_recorder.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint8_t kChannels = 2;
constexpr size_t kBytesPerSecond = size_t{kRate} * kChannels * 2;
// The server keeps at most this much for a reader that falls behind; older
// sound is dropped rather than delivered late.
constexpr uint32_t kMaxQueuedBytes = kBytesPerSecond / 2;
// Largest piece one Read hands out (the packetizer takes less than 16384).
constexpr size_t kMaxReadBytes = 4096;

// Holds the threaded main loop's lock for one scope.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace

struct PulseRecorder::State {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  std::atomic<bool> failed{false};

  // Wakes the reader: set by the stream's callbacks and by Interrupt.
  std::mutex wake_mutex;
  std::condition_variable wake;
  bool data_arrived = false;  // guarded by wake_mutex
  bool interrupted = false;   // guarded by wake_mutex

  // Sound taken off the stream but not handed out yet (reading thread only).
  std::vector<uint8_t> pending;
  size_t pending_offset = 0;

  ~State() {
    if (loop == nullptr) return;
    {
      LoopLock lock(loop);
      if (stream != nullptr) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
      }
      if (context != nullptr) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
      }
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
  }

  void WakeReader() {
    {
      std::lock_guard lock(wake_mutex);
      data_arrived = true;
    }
    wake.notify_all();
  }

  // Runs on the main loop's thread.
  static void OnContextState(pa_context* context, void* user) {
    auto* state = static_cast<State*>(user);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
      state->failed = true;
      state->WakeReader();
    }
    pa_threaded_mainloop_signal(state->loop, 0);
  }
  static void OnStreamState(pa_stream* stream, void* user) {
    auto* state = static_cast<State*>(user);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
      state->failed = true;
      state->WakeReader();
    }
    pa_threaded_mainloop_signal(state->loop, 0);
  }
  static void OnReadable(pa_stream*, size_t, void* user) { static_cast<State*>(user)->WakeReader(); }

  // Waits (loop lock held) until the operation is done; false when the
  // connection broke meanwhile.
  bool Wait(pa_operation* operation) {
    if (operation == nullptr) return false;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !failed) pa_threaded_mainloop_wait(loop);
    pa_operation_unref(operation);
    return !failed;
  }

  // Restarts the render clock of the null sink that `source` monitors, so it
  // renders at the small latency this stream asked for from now on instead
  // of after the 2 s it may have rendered ahead. Other sinks are left alone.
  void RestartMonitoredNullSink() {
    struct Query {
      State* state;
      uint32_t sink = PA_INVALID_INDEX;
      bool null_sink = false;
    } query{this};
    auto on_source = [](pa_context*, const pa_source_info* info, int eol, void* user) {
      auto* q = static_cast<Query*>(user);
      if (eol == 0 && info != nullptr) q->sink = info->monitor_of_sink;
      pa_threaded_mainloop_signal(q->state->loop, 0);
    };
    if (!Wait(pa_context_get_source_info_by_index(context, pa_stream_get_device_index(stream), on_source, &query)) ||
        query.sink == PA_INVALID_INDEX)
      return;
    auto on_sink = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
      auto* q = static_cast<Query*>(user);
      if (eol == 0 && info != nullptr && info->driver != nullptr)
        q->null_sink = std::strstr(info->driver, "module-null-sink") != nullptr;
      pa_threaded_mainloop_signal(q->state->loop, 0);
    };
    if (!Wait(pa_context_get_sink_info_by_index(context, query.sink, on_sink, &query)) || !query.null_sink) return;
    auto on_done = [](pa_context*, int, void* user) {
      pa_threaded_mainloop_signal(static_cast<State*>(user)->loop, 0);
    };
    Wait(pa_context_suspend_sink_by_index(context, query.sink, 1, on_done, this));
    Wait(pa_context_suspend_sink_by_index(context, query.sink, 0, on_done, this));
  }

  // Moves the stream's next fragment into `pending` (loop lock held); false
  // when there was none.
  bool TakeFragment() {
    const void* data = nullptr;
    size_t length = 0;
    if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) return false;
    if (data != nullptr) {
      pending.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
      pending_offset = 0;
    }
    pa_stream_drop(stream);  // a hole (data == nullptr) is skipped
    return data != nullptr;
  }

  // Moves the next fragment that holds sound into `pending` (loop lock held).
  bool TakeReadable() {
    for (;;) {
      const size_t readable = pa_stream_readable_size(stream);
      if (readable == static_cast<size_t>(-1) || readable == 0) return false;
      if (TakeFragment()) return true;
    }
  }

  bool Connect(const std::string& source, size_t fragment_bytes, std::string& error);

  std::span<const uint8_t> HandOut() {
    const size_t size = std::min(kMaxReadBytes, pending.size() - pending_offset);
    const std::span<const uint8_t> piece(pending.data() + pending_offset, size);
    pending_offset += size;
    return piece;
  }
};

PulseRecorder::PulseRecorder(std::unique_ptr<State> state) : state_(std::move(state)) {}
PulseRecorder::~PulseRecorder() = default;

// Connects context and stream (the loop's lock held throughout); false with
// a reason in `error`.
bool PulseRecorder::State::Connect(const std::string& source, size_t fragment_bytes, std::string& error) {
  LoopLock lock(loop);
  context = pa_context_new(pa_threaded_mainloop_get_api(loop), "tarnels cast capture");
  if (context == nullptr) {
    error = "cannot make a PulseAudio context";
    return false;
  }
  pa_context_set_state_callback(context, OnContextState, this);
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    while (!failed && pa_context_get_state(context) != PA_CONTEXT_READY) pa_threaded_mainloop_wait(loop);
  } else {
    failed = true;
  }
  if (failed) {
    error = std::string("cannot reach the sound server: ") + pa_strerror(pa_context_errno(context));
    return false;
  }

  const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, kChannels};
  stream = pa_stream_new(context, "cast", &spec, nullptr);
  if (stream == nullptr) {
    error = std::string("cannot make a record stream: ") + pa_strerror(pa_context_errno(context));
    return false;
  }
  pa_stream_set_state_callback(stream, OnStreamState, this);
  pa_stream_set_read_callback(stream, OnReadable, this);
  pa_buffer_attr attributes{};
  attributes.maxlength = kMaxQueuedBytes;
  attributes.fragsize = static_cast<uint32_t>(std::clamp<size_t>(fragment_bytes, 4, kMaxQueuedBytes));
  attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(stream, source.empty() ? nullptr : source.c_str(), &attributes, flags) >= 0) {
    while (!failed && pa_stream_get_state(stream) != PA_STREAM_READY) pa_threaded_mainloop_wait(loop);
  } else {
    failed = true;
  }
  if (failed) {
    error = std::string("cannot record from '") + source + "': " + pa_strerror(pa_context_errno(context));
    return false;
  }
  RestartMonitoredNullSink();
  if (failed) {
    error = "the sound server went away";
    return false;
  }
  return true;
}

std::unique_ptr<PulseRecorder> PulseRecorder::Open(const std::string& source, size_t fragment_bytes,
                                                   std::string& error) {
  auto state = std::make_unique<State>();
  state->loop = pa_threaded_mainloop_new();
  if (state->loop == nullptr || pa_threaded_mainloop_start(state->loop) < 0) {
    error = "cannot start the PulseAudio main loop";
    return nullptr;
  }
  if (!state->Connect(source, fragment_bytes, error)) return nullptr;
  return std::unique_ptr<PulseRecorder>(new PulseRecorder(std::move(state)));
}

std::span<const uint8_t> PulseRecorder::Read(std::chrono::milliseconds timeout) {
  State& s = *state_;
  if (s.pending_offset < s.pending.size()) return s.HandOut();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(s.wake_mutex);
      if (s.interrupted) {
        s.interrupted = false;
        return {};
      }
      // Cleared before looking, so sound that arrives after the look wakes the wait below.
      s.data_arrived = false;
    }
    bool taken = false;
    {
      LoopLock lock(s.loop);
      if (s.failed) return {};
      taken = s.TakeReadable();
    }
    if (taken) return s.HandOut();
    std::unique_lock lock(s.wake_mutex);
    if (!s.wake.wait_until(lock, deadline, [&s] { return s.data_arrived || s.interrupted; })) return {};
  }
}

void PulseRecorder::Interrupt() {
  {
    std::lock_guard lock(state_->wake_mutex);
    state_->interrupted = true;
  }
  state_->wake.notify_all();
}

void PulseRecorder::DropBuffered() {
  State& s = *state_;
  s.pending.clear();
  s.pending_offset = 0;
  LoopLock lock(s.loop);
  if (s.failed) return;
  while (s.TakeReadable()) {
  }
  s.pending.clear();
  s.pending_offset = 0;
}

std::optional<std::chrono::microseconds> PulseRecorder::Delay() {
  State& s = *state_;
  pa_usec_t latency = 0;
  int negative = 0;
  {
    LoopLock lock(s.loop);
    if (s.failed || pa_stream_get_latency(s.stream, &latency, &negative) < 0) return std::nullopt;
  }
  // A monitor source reports sound that is rendered ahead of being played
  // as a negative delay: it waited no time at all.
  const auto queued = std::chrono::microseconds(negative != 0 ? 0 : static_cast<int64_t>(latency));
  const size_t held = s.pending.size() - s.pending_offset;
  return queued + std::chrono::microseconds(static_cast<int64_t>(held * 1'000'000 / kBytesPerSecond));
}

bool PulseRecorder::Failed() const { return state_->failed; }

}  // namespace platform
