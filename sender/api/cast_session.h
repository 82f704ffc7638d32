// The casting session: the start and stop sequences of startVantrel and
// stopVantrel, over injected platform layers and module hooks so that the
// sequencing can be tested with fakes.
#pragma once

#include <chrono>
#include <functional>

#include "platform/audio_endpoints.h"
#include "platform/displays.h"
#include "sender/core/cast_device.h"
#include "sender/core/session_state.h"
#include "sender/core/start_result.h"

namespace tarnels {

struct SessionPlatform {
  platform::AudioEndpoints* audio = nullptr;
  platform::Displays* displays = nullptr;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// What other modules contribute to a session. Missing hooks behave as the
// feature being absent (the handshake then fails with kStartConnectFailed).
struct SessionHooks {
  std::function<void()> reset_capture_region;
  // Lists the monitors, captures the last one; fills its size. Nonzero = error code.
  std::function<int(int& width, int& height)> setup_extended_capture;
  // Runs the mirroring handshake with a copy of the session record.
  std::function<int(CastDevice)> handshake;
  std::function<void()> start_event_server;
  // Sends TEARDOWN on the control connection and closes it.
  std::function<void(const CastDevice&)> send_teardown;
};

class CastSession {
 public:
  CastSession(SessionState& state, SessionRecord& record, SessionPlatform platform, SessionHooks hooks);

  int Start(char mode, const char* ip, const char* raop_port, const char* airplay_port);
  int Stop();

  // Mute rules at the start of a cast and at its end (the restart flag and the
  // start-mute flag decide whether the PC's mute is touched).
  void MuteAtStart();
  void MuteAtStop();

 private:
  // Steps 6 to 17 of a start: the old session stopped, the display settled,
  // the record filled, the handshake run, the PC muted.
  int Replace(int requested_mode, const char* ip, const char* raop_port, const char* airplay_port);
  bool WaitForOldSession();
  int SettleMonitors(int requested_mode);

  SessionState& state_;
  SessionRecord& record_;
  SessionPlatform platform_;
  SessionHooks hooks_;
};

}  // namespace tarnels
