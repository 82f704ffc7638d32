// The PC's sound outputs: how many are active, the mute switch, and the
// source that carries the PC's sound for casting.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct OutputEndpoint {
  std::string name;         // identifier (PulseAudio sink name)
  std::string description;  // friendly name
};

class AudioEndpoints {
 public:
  virtual ~AudioEndpoints() = default;
  // Whether the PC's output is silent; nullopt when it cannot be asked.
  virtual std::optional<bool> IsMuted() = 0;
  // Silences or restores the PC's own output; true on success.
  virtual bool SetMuted(bool muted) = 0;

  // The active outputs (the sound server's "Dummy Output" is none); nullopt
  // when the sound server cannot be asked.
  virtual std::optional<std::vector<OutputEndpoint>> ListActiveOutputs() = 0;
  // Number of active outputs; 0 for none, -1 when the sound server cannot be asked.
  int CountActiveOutputs() {
    const auto outputs = ListActiveOutputs();
    return outputs ? static_cast<int>(outputs->size()) : -1;
  }
  // Name of the capture source that carries the PC's sound while it is cast
  // (it keeps sounding while the PC is muted); nullopt when there is none.
  // Called when a cast opens its sound input.
  virtual std::optional<std::string> PrepareCaptureSource() { return std::nullopt; }
  // The cast's sound input is done: undo what PrepareCaptureSource arranged
  // for capture alone (never the mute itself).
  virtual void EndCapture() {}
};

// PulseAudio implementation (libpulse); the server comes from the usual
// environment (PULSE_SERVER, XDG_RUNTIME_DIR).
//
// Muting a PulseAudio sink also silences its monitor, so the PC is not muted
// by muting the sink that is captured. Instead the library keeps a null sink
// of its own, the cast sink, whose monitor is the capture source:
//  - "mute the PC" moves the desktop's playing streams and the default output
//    to the cast sink, so the speakers fall silent while the cast still hears
//    everything;
//  - "unmute" moves each stream back to the sink it came from and restores the
//    default (and clears the real output's own mute);
//  - "the PC is muted" means the streams are away on the cast sink, or the
//    real default output is muted;
//  - a cast that starts while the real output is muted (nobody hears the
//    streams anyway) moves the streams to the cast sink as well, so the cast
//    is not silent; EndCapture moves them back to the still muted output.
// The cast sink records the user's default output in its properties; a cast
// sink left behind by a process that ended mid-cast is undone (default and
// streams restored) and unloaded the first time an instance is used. The
// routing belongs to the instance that made it: one instance per user of the
// sound server (the engine keeps one); it undoes its routing when it goes.
std::unique_ptr<AudioEndpoints> MakePulseAudioEndpoints();

// Sink name of the cast sink (its monitor is "<name>.monitor").
inline constexpr const char* kCastSinkName = "tarnel_cast";

}  // namespace platform
