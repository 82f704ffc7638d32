#include <pulse/pulseaudio.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_endpoints.h"

namespace platform {
namespace {

constexpr const char* kRestoreProperty = "tarnel.restore_sink";
// The "Dummy Output" the sound server makes when there is no output at all
// (module-always-sink; pipewire-pulse names its stand-in the same): nothing
// to cast the sound of.
constexpr const char* kDummyOutputName = "auto_null";
constexpr const char* kOwnerProperty = "tarnel.owner_pid";
// pipewire-pulse acknowledges a new default output or an unloaded module
// before its session manager has applied it: for a while the server still
// names the old default, or a sink that is gone. The layer waits this long
// at most for the server to show its own change, so the next query (of this
// or another process) sees a consistent state.
constexpr auto kSettleTimeout = std::chrono::seconds(3);
constexpr auto kSettlePoll = std::chrono::milliseconds(10);
// Start time of the owner process (clock ticks after boot): a later process
// that got the same pid is not the owner.
constexpr const char* kOwnerStartProperty = "tarnel.owner_start";

// Field 22 of /proc/PID/stat; 0 when it cannot be read.
unsigned long long ProcessStartTicks(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name (field 2) may hold spaces and parentheses: count from the last ')'.
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(text.substr(name_end + 1));
  std::string field;
  for (int index = 3; fields >> field; ++index)
    if (index == 22) return std::strtoull(field.c_str(), nullptr, 10);
  return 0;
}

// Whether the process that loaded a cast sink still runs.
bool OwnerAlive(long pid, unsigned long long start_ticks) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  return start_ticks == 0 || ProcessStartTicks(pid) == start_ticks;
}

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

struct SinkInfo {
  uint32_t index = PA_INVALID_INDEX;
  std::string name;
  std::string description;
  bool muted = false;
  uint32_t owner_module = PA_INVALID_INDEX;
  std::string restore_sink;  // only on the cast sink
  long owner_pid = 0;        // only on the cast sink: the process that loaded it
  unsigned long long owner_start = 0;  // and when that process started
};

struct StreamInfo {
  uint32_t index = PA_INVALID_INDEX;
  uint32_t sink = PA_INVALID_INDEX;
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

std::optional<std::vector<SinkInfo>> ListSinks(PulseConnection& pulse) {
  std::vector<SinkInfo> sinks;
  auto on_sink = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
    if (eol != 0 || info == nullptr) return;
    SinkInfo sink;
    sink.index = info->index;
    sink.name = info->name != nullptr ? info->name : "";
    sink.description = info->description != nullptr ? info->description : sink.name;
    sink.muted = info->mute != 0;
    sink.owner_module = info->owner_module;
    if (const char* restore = pa_proplist_gets(info->proplist, kRestoreProperty)) sink.restore_sink = restore;
    if (const char* owner = pa_proplist_gets(info->proplist, kOwnerProperty)) sink.owner_pid = std::atol(owner);
    if (const char* start = pa_proplist_gets(info->proplist, kOwnerStartProperty))
      sink.owner_start = std::strtoull(start, nullptr, 10);
    static_cast<std::vector<SinkInfo>*>(user)->push_back(std::move(sink));
  };
  if (!pulse.Wait(pa_context_get_sink_info_list(pulse.context(), on_sink, &sinks))) return std::nullopt;
  return sinks;
}

std::optional<std::vector<StreamInfo>> ListStreams(PulseConnection& pulse) {
  std::vector<StreamInfo> streams;
  auto on_stream = [](pa_context*, const pa_sink_input_info* info, int eol, void* user) {
    if (eol != 0 || info == nullptr) return;
    static_cast<std::vector<StreamInfo>*>(user)->push_back({info->index, info->sink});
  };
  if (!pulse.Wait(pa_context_get_sink_input_info_list(pulse.context(), on_stream, &streams))) return std::nullopt;
  return streams;
}

void OnSuccess(pa_context*, int ok, void* user) { *static_cast<bool*>(user) = ok != 0; }

const SinkInfo* FindSink(const std::vector<SinkInfo>& sinks, std::string_view name) {
  for (const SinkInfo& sink : sinks)
    if (sink.name == name) return &sink;
  return nullptr;
}

// Asks the server until `settled` holds, at most kSettleTimeout.
template <typename Condition>
bool WaitUntilSettled(Condition settled) {
  const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
  for (;;) {
    if (settled()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kSettlePoll);
  }
}

// Sets the default output and waits until the server names it as such.
bool SetDefaultSink(PulseConnection& pulse, const std::string& name) {
  bool ok = false;
  if (!pulse.Wait(pa_context_set_default_sink(pulse.context(), name.c_str(), OnSuccess, &ok)) || !ok) return false;
  return WaitUntilSettled([&] {
    const auto current = DefaultSinkName(pulse);
    return current && *current == name;
  });
}

// Unloads a module and waits until the sink it held is gone, and the server
// no longer names that sink as its default.
bool UnloadSinkModule(PulseConnection& pulse, uint32_t module, const std::string& sink_name) {
  bool ok = false;
  if (!pulse.Wait(pa_context_unload_module(pulse.context(), module, OnSuccess, &ok)) || !ok) return false;
  return WaitUntilSettled([&] {
    const auto sinks = ListSinks(pulse);
    const auto current = DefaultSinkName(pulse);
    if (!sinks || !current) return false;
    return *current != sink_name && FindSink(*sinks, *current) != nullptr &&
           std::none_of(sinks->begin(), sinks->end(), [&](const SinkInfo& sink) { return sink.name == sink_name; });
  });
}

bool MoveStream(PulseConnection& pulse, uint32_t stream, const std::string& sink) {
  bool ok = false;
  return pulse.Wait(pa_context_move_sink_input_by_name(pulse.context(), stream, sink.c_str(), OnSuccess, &ok)) && ok;
}

bool SetSinkMute(PulseConnection& pulse, const std::string& sink, bool muted) {
  bool ok = false;
  return pulse.Wait(pa_context_set_sink_mute_by_name(pulse.context(), sink.c_str(), muted ? 1 : 0, OnSuccess, &ok)) &&
         ok;
}


// A sink name is written into the cast sink's properties only when it cannot
// break out of the quoted module argument.
bool SafeForModuleArgument(const std::string& name) {
  return !name.empty() && name.find_first_of("'\"\\ ") == std::string::npos;
}

// The cast sink and the routing it holds. The instance that loaded the cast
// sink undoes its routing and unloads it when it goes.
class CastSinkRouting {
 public:
  CastSinkRouting() = default;
  CastSinkRouting(const CastSinkRouting&) = delete;
  CastSinkRouting& operator=(const CastSinkRouting&) = delete;
  ~CastSinkRouting() {
    // Its owner is going away: give the user back default output and streams.
    std::lock_guard lock(mutex_);
    if (own_module_ == PA_INVALID_INDEX) return;
    PulseConnection pulse;
    if (!pulse.ready()) return;
    RouteBack(pulse);
    UnloadSinkModule(pulse, own_module_, kCastSinkName);
  }

  std::optional<std::vector<OutputEndpoint>> ListActiveOutputs() {
    std::lock_guard lock(mutex_);
    PulseConnection pulse;
    if (!pulse.ready()) return std::nullopt;
    CleanUpLeftoverOnce(pulse);
    const auto sinks = ListSinks(pulse);
    if (!sinks) return std::nullopt;
    std::vector<OutputEndpoint> outputs;
    for (const SinkInfo& sink : *sinks)
      if (sink.name != kCastSinkName && sink.name != kDummyOutputName) outputs.push_back({sink.name, sink.description});
    return outputs;
  }

  std::optional<bool> IsMuted() {
    std::lock_guard lock(mutex_);
    PulseConnection pulse;
    if (!pulse.ready()) return std::nullopt;
    CleanUpLeftoverOnce(pulse);
    // Right after a change (ours or another process's) a sound server with a
    // session manager may name a default output it has not listed yet.
    std::optional<std::string> default_sink;
    std::optional<std::vector<SinkInfo>> sinks;
    WaitUntilSettled([&] {
      default_sink = DefaultSinkName(pulse);
      sinks = ListSinks(pulse);
      return default_sink && sinks && FindSink(*sinks, *default_sink) != nullptr;
    });
    if (!default_sink || !sinks) return std::nullopt;
    if (*default_sink == kCastSinkName) return true;  // the streams are away on the cast sink
    const SinkInfo* sink = FindSink(*sinks, *default_sink);
    if (sink == nullptr) return std::nullopt;
    return sink->muted;
  }

  bool SetMuted(bool muted) {
    std::lock_guard lock(mutex_);
    PulseConnection pulse;
    if (!pulse.ready()) return false;
    CleanUpLeftoverOnce(pulse);
    capture_only_ = false;  // from now on the routing is the mute itself
    return muted ? RouteToCastSink(pulse) : Unmute(pulse);
  }

  std::optional<std::string> PrepareCaptureSource() {
    std::lock_guard lock(mutex_);
    PulseConnection pulse;
    if (!pulse.ready()) return std::nullopt;
    CleanUpLeftoverOnce(pulse);
    if (!EnsureCastSink(pulse)) return std::nullopt;
    // With the real output muted the streams are silent where they are: bring
    // them to the cast sink so the cast hears them (the speakers stay silent).
    const auto default_sink = DefaultSinkName(pulse);
    const auto sinks = ListSinks(pulse);
    if (default_sink && sinks && *default_sink != kCastSinkName) {
      const SinkInfo* real = FindSink(*sinks, *default_sink);
      if (real != nullptr && real->muted && RouteToCastSink(pulse)) capture_only_ = true;
    }
    return std::string(kCastSinkName) + ".monitor";
  }

  void EndCapture() {
    std::lock_guard lock(mutex_);
    if (!capture_only_) return;
    capture_only_ = false;
    PulseConnection pulse;
    if (pulse.ready()) RouteBack(pulse);
  }

 private:
  // Loads the cast sink when it is not there yet; it remembers the current
  // default output so that a later process can restore it.
  bool EnsureCastSink(PulseConnection& pulse) {
    const auto sinks = ListSinks(pulse);
    if (!sinks) return false;
    if (FindSink(*sinks, kCastSinkName) != nullptr) return true;
    std::string properties = "device.description=\"Tarnel cast\" " + std::string(kOwnerProperty) + "=\"" +
                             std::to_string(::getpid()) + "\" " + kOwnerStartProperty + "=\"" +
                             std::to_string(ProcessStartTicks(::getpid())) + "\"";
    const auto default_sink = DefaultSinkName(pulse);
    if (default_sink && *default_sink != kCastSinkName && SafeForModuleArgument(*default_sink))
      properties += std::string(" ") + kRestoreProperty + "=\"" + *default_sink + "\"";
    const std::string arguments = std::string("sink_name=") + kCastSinkName +
                                  " rate=44100 channels=2 sink_properties='" + properties + "'";
    uint32_t index = PA_INVALID_INDEX;
    auto on_loaded = [](pa_context*, uint32_t loaded, void* user) { *static_cast<uint32_t*>(user) = loaded; };
    if (!pulse.Wait(pa_context_load_module(pulse.context(), "module-null-sink", arguments.c_str(), on_loaded, &index)))
      return false;
    if (index == PA_INVALID_INDEX) return false;
    own_module_ = index;
    // The new sink may show a moment after the module is reported loaded.
    return WaitUntilSettled([&] {
      const auto now = ListSinks(pulse);
      return now && FindSink(*now, kCastSinkName) != nullptr;
    });
  }

  bool RouteToCastSink(PulseConnection& pulse) {
    const auto default_sink = DefaultSinkName(pulse);
    if (!default_sink) return false;
    if (*default_sink == kCastSinkName) return true;
    if (!EnsureCastSink(pulse)) return false;
    const auto sinks = ListSinks(pulse);
    const auto streams = ListStreams(pulse);
    if (!sinks || !streams) return false;
    const SinkInfo* cast = FindSink(*sinks, kCastSinkName);
    if (cast == nullptr) return false;
    real_sink_ = *default_sink;
    moved_.clear();
    if (!SetDefaultSink(pulse, kCastSinkName)) return false;
    for (const StreamInfo& stream : *streams) {
      if (stream.sink == cast->index) continue;
      std::string origin;
      for (const SinkInfo& sink : *sinks)
        if (sink.index == stream.sink) origin = sink.name;
      if (MoveStream(pulse, stream.index, kCastSinkName)) moved_[stream.index] = origin;
    }
    return true;
  }

  // Moves every stream on the cast sink back (to where it came from when that
  // sink still exists, else to the restored default) and restores the default.
  // Returns the default output now in use, empty when none could be found.
  std::string RouteBack(PulseConnection& pulse) {
    const auto sinks = ListSinks(pulse);
    const auto streams = ListStreams(pulse);
    const auto default_sink = DefaultSinkName(pulse);
    if (!sinks || !streams || !default_sink) return {};
    const SinkInfo* cast = FindSink(*sinks, kCastSinkName);
    std::string target = *default_sink;
    if (target == kCastSinkName) {
      target.clear();
      if (FindSink(*sinks, real_sink_) != nullptr) target = real_sink_;
      if (target.empty() && cast != nullptr && FindSink(*sinks, cast->restore_sink) != nullptr)
        target = cast->restore_sink;
      for (const SinkInfo& sink : *sinks)
        if (target.empty() && sink.name != kCastSinkName) target = sink.name;
      if (target.empty()) return {};
      SetDefaultSink(pulse, target);
    }
    if (cast != nullptr) {
      for (const StreamInfo& stream : *streams) {
        if (stream.sink != cast->index) continue;
        const auto origin = moved_.find(stream.index);
        const bool origin_exists = origin != moved_.end() && FindSink(*sinks, origin->second) != nullptr;
        MoveStream(pulse, stream.index, origin_exists ? origin->second : target);
      }
    }
    moved_.clear();
    real_sink_.clear();
    return target;
  }

  bool Unmute(PulseConnection& pulse) {
    const std::string target = RouteBack(pulse);
    if (target.empty()) return false;
    const auto sinks = ListSinks(pulse);
    if (!sinks) return false;
    const SinkInfo* sink = FindSink(*sinks, target);
    if (sink != nullptr && sink->muted) return SetSinkMute(pulse, target, false);
    return true;
  }

  // A cast sink whose process is gone was left by one that ended mid-cast:
  // restore the default output and streams it recorded, unload it. (The
  // server is local, so the recorded process id can be checked here.)
  void CleanUpLeftoverOnce(PulseConnection& pulse) {
    if (leftover_checked_) return;
    leftover_checked_ = true;
    // A process that ended a moment ago may have left the server mid-change
    // (pipewire-pulse tears down what it loaded and picks a new default in
    // the background): wait until the default output is a sink that exists
    // and a cast sink, if any, is fully there, before judging what is left.
    WaitUntilSettled([&] {
      const auto now = ListSinks(pulse);
      const auto default_sink = DefaultSinkName(pulse);
      if (!now || !default_sink) return false;
      const SinkInfo* cast = FindSink(*now, kCastSinkName);
      return FindSink(*now, *default_sink) != nullptr && (cast == nullptr || cast->owner_module != PA_INVALID_INDEX);
    });
    const auto sinks = ListSinks(pulse);
    if (!sinks) return;
    const SinkInfo* cast = FindSink(*sinks, kCastSinkName);
    if (cast == nullptr || cast->owner_module == PA_INVALID_INDEX) return;
    if (OwnerAlive(cast->owner_pid, cast->owner_start)) return;  // its process still runs and casts
    const uint32_t module = cast->owner_module;
    RouteBack(pulse);
    UnloadSinkModule(pulse, module, kCastSinkName);
  }

  std::mutex mutex_;
  bool leftover_checked_ = false;
  uint32_t own_module_ = PA_INVALID_INDEX;
  std::string real_sink_;                 // default output before the streams were moved away
  std::map<uint32_t, std::string> moved_;  // stream index → sink it was moved from
  bool capture_only_ = false;  // the streams were moved for capture alone (the output was muted already)
};

class PulseAudioEndpoints final : public AudioEndpoints {
 public:
  std::optional<std::vector<OutputEndpoint>> ListActiveOutputs() override { return routing_.ListActiveOutputs(); }
  std::optional<bool> IsMuted() override { return routing_.IsMuted(); }
  bool SetMuted(bool muted) override { return routing_.SetMuted(muted); }
  std::optional<std::string> PrepareCaptureSource() override { return routing_.PrepareCaptureSource(); }
  void EndCapture() override { routing_.EndCapture(); }

 private:
  CastSinkRouting routing_;
};

}  // namespace

std::unique_ptr<AudioEndpoints> MakePulseAudioEndpoints() { return std::make_unique<PulseAudioEndpoints>(); }

}  // namespace platform
