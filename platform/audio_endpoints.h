// The PC's sound outputs: how many are active, and the mute switch.
#pragma once

#include <memory>
#include <optional>

namespace platform {

class AudioEndpoints {
 public:
  virtual ~AudioEndpoints() = default;
  // Number of active output endpoints; 0 for none, -1 when the sound server cannot be asked.
  virtual int CountActiveOutputs() = 0;
  // Whether the PC's output is silent; nullopt when it cannot be asked.
  virtual std::optional<bool> IsMuted() = 0;
  // Silences or restores the PC's own output; true on success.
  virtual bool SetMuted(bool muted) = 0;
};

// PulseAudio implementation (libpulse); the server comes from the usual
// environment (PULSE_SERVER, XDG_RUNTIME_DIR).
std::unique_ptr<AudioEndpoints> MakePulseAudioEndpoints();

}  // namespace platform
