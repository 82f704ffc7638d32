#include <pulse/pulseaudio.h>

#include <functional>
#include <string>

#include "platform/audio_endpoints.h"

namespace platform {
namespace {

// A connected libpulse context on a private main loop, for short synchronous queries.
class PulseConnection {
 public:
  PulseConnection() {
    loop_ = pa_mainloop_new();
    if (loop_ == nullptr) return;
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "tarnels");
    if (context_ == nullptr) return;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) {
        ready_ = true;
        return;
      }
      if (!PA_CONTEXT_IS_GOOD(state)) return;
      if (pa_mainloop_iterate(loop_, 1, nullptr) < 0) return;
    }
  }
  ~PulseConnection() {
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_ != nullptr) pa_mainloop_free(loop_);
  }
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  bool ready() const { return ready_; }
  pa_context* context() const { return context_; }

  // Runs the loop until the operation finishes; false when the connection broke.
  bool Wait(pa_operation* operation) {
    if (operation == nullptr) return false;
    bool ok = true;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
      if (pa_mainloop_iterate(loop_, 1, nullptr) < 0) {
        ok = false;
        break;
      }
    }
    pa_operation_unref(operation);
    return ok;
  }

 private:
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool ready_ = false;
};

std::optional<std::string> DefaultSinkName(PulseConnection& pulse) {
  std::optional<std::string> name;
  auto on_server = [](pa_context*, const pa_server_info* info, void* user) {
    if (info != nullptr && info->default_sink_name != nullptr)
      *static_cast<std::optional<std::string>*>(user) = info->default_sink_name;
  };
  if (!pulse.Wait(pa_context_get_server_info(pulse.context(), on_server, &name))) return std::nullopt;
  return name;
}

class PulseAudioEndpoints final : public AudioEndpoints {
 public:
  int CountActiveOutputs() override {
    PulseConnection pulse;
    if (!pulse.ready()) return -1;
    int count = 0;
    auto on_sink = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
      if (eol == 0 && info != nullptr) ++*static_cast<int*>(user);
    };
    if (!pulse.Wait(pa_context_get_sink_info_list(pulse.context(), on_sink, &count))) return -1;
    return count;
  }

  std::optional<bool> IsMuted() override {
    PulseConnection pulse;
    if (!pulse.ready()) return std::nullopt;
    auto sink = DefaultSinkName(pulse);
    if (!sink) return std::nullopt;
    std::optional<bool> muted;
    auto on_sink = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
      if (eol == 0 && info != nullptr) *static_cast<std::optional<bool>*>(user) = info->mute != 0;
    };
    if (!pulse.Wait(pa_context_get_sink_info_by_name(pulse.context(), sink->c_str(), on_sink, &muted)))
      return std::nullopt;
    return muted;
  }

  bool SetMuted(bool muted) override {
    PulseConnection pulse;
    if (!pulse.ready()) return false;
    auto sink = DefaultSinkName(pulse);
    if (!sink) return false;
    bool success = false;
    auto on_done = [](pa_context*, int ok, void* user) { *static_cast<bool*>(user) = ok != 0; };
    if (!pulse.Wait(pa_context_set_sink_mute_by_name(pulse.context(), sink->c_str(), muted ? 1 : 0, on_done,
                                                     &success)))
      return false;
    return success;
  }
};

}  // namespace

std::unique_ptr<AudioEndpoints> MakePulseAudioEndpoints() { return std::make_unique<PulseAudioEndpoints>(); }

}  // namespace platform
