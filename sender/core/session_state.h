// State of the casting session, owned by the engine.
//
// The session's threads (capture, audio, keep-alive, event server) and the
// caller's thread share these flags. Each is an atomic so that setting and
// testing whole values from several threads is well defined.
#pragma once

#include <atomic>
#include <mutex>

#include "sender/core/cast_device.h"

namespace tarnels {

struct SessionState {
  std::atomic<int> iairplaystate{0};       // 0 idle, 1 casting, 2 a capture thread failed
  std::atomic<int> iExScreen{-1};          // display mode of the last start: 1 primary, 2 extended
  std::atomic<bool> bexitnornal{false};    // the program asked for the stop
  std::atomic<bool> bexitoccupyed{false};  // another sender took the receiver over
  std::atomic<bool> bexitsession{false};   // every session thread must end
  std::atomic<bool> bvideook{true};
  std::atomic<bool> baudiook{true};
  std::atomic<int> audioEndPoint{0};     // active audio outputs, -1 when the sound input failed
  std::atomic<bool> bkeepmute{false};    // a start replaces a casting session: leave mute alone
  std::atomic<bool> bmutebefore{false};  // the PC was muted when this session began

  // Number of the latest session (counted by each handshake that starts one)
  // and of the last one the program asked to stop: a session whose number is
  // not above stopped_session did not end by itself.
  std::atomic<int> session_number{0};
  std::atomic<int> stopped_session{0};

  // Capture size of the current start (primary or extended screen).
  std::atomic<int> iscreenwidth{0};
  std::atomic<int> iscreenheight{0};
};

// Picture size setting of the mirrored stream (see GetConfig).
struct PictureSettings {
  std::atomic<int> ipix{1};
  std::atomic<int> iairplaywidth{1920};
  std::atomic<int> iairplayheight{1080};
};

// The session record: one CastDevice, guarded because the caller's thread
// fills it while other threads may read a copy.
class SessionRecord {
 public:
  SessionRecord();
  CastDevice Get() const;
  void Set(const CastDevice& device);
  // Empties ip and deviceId, which makes the session "not configured".
  void Unconfigure();
  bool Configured() const;

 private:
  mutable std::mutex mutex_;
  CastDevice device_{};
};

}  // namespace tarnels
