/*
 * Runs the start and stop sequences of a cast over shared session state, the session record and
 * injected display, audio and sleep layers. Start clears the record, counts audio endpoints and
 * refuses to repeat the mode that is already mirroring. Replace then stops the old session,
 * switches the display, waits for the old session to end and for the monitor count to settle,
 * fills the record and runs the handshake. Stop marks the session stopped, restores the internal
 * display and the mute, and sends teardown only when the record is configured. The flags bkeepmute
 * and bmutebefore carry mute decisions between Start, MuteAtStart and MuteAtStop.
 */
#include "sender/api/cast_session.h"

#include "sender/audio/endpoint_names.h"
#include "sender/core/log.h"

namespace tarnels {
namespace {
constexpr const char* kStart = "startCast";
constexpr auto kWaitStep = std::chrono::milliseconds(600);
}  // namespace

CastSession::CastSession(SessionState& state, SessionRecord& record, SessionPlatform platform, SessionHooks hooks)
    : state_(state), record_(record), platform_(std::move(platform)), hooks_(std::move(hooks)) {}

bool CastSession::WaitForOldSession() {
  // Checks at most four times, 600 ms apart (up to 2.4 s), for iairplaystate to fall to 0. The
  // final check decides, so a state that clears during the last sleep still counts.
  for (int wait = 1; wait <= 4 && state_.iairplaystate != 0; ++wait) {
    platform_.sleep(kWaitStep);
    LogAt(kStart, __LINE__, "------is mirroring...wating %d..iairplaystate[%d]", wait, state_.iairplaystate.load());
  }
  return state_.iairplaystate == 0;
}

// Waits up to five re-checks for the monitor count the requested mode needs.
int CastSession::SettleMonitors(int requested_mode) {
  // Mode 2 (extended) needs more than one monitor, so a count of 1 means not ready; mode 1 treats
  // a count of 2 as not ready.
  const int unwanted_count = requested_mode == 2 ? 1 : 2;
  const char* what = requested_mode == 2 ? "ExScreen" : "PrScreen";
  // Sleeps up to five times, 600 ms each, while the count is still the unwanted one. The attempt
  // numbers 2 to 6 only label the log.
  for (int attempt = 2; attempt <= 6 && platform_.displays->MonitorCount() == unwanted_count; ++attempt) {
    platform_.sleep(kWaitStep);
    LogAt(kStart, __LINE__, "------%s is not ready, try %d again.", what, attempt);
  }
  if (platform_.displays->MonitorCount() == unwanted_count) {
    LogAt(kStart, __LINE__, "------%s is not ready, return fail.", what);
    if (requested_mode == 2) {
      // Setting iExScreen back to 1 means a later Stop will not switch the display back to
      // internal.
      state_.iExScreen = 1;
      return kStartExtendedNotReady;
    }
    return kStartPrimaryNotReady;
  }
  if (requested_mode == 2) {
    int width = 0;
    int height = 0;
    // Without the hook, width and height stay 0 and overwrite the primary monitor's size that
    // Replace stored.
    if (hooks_.setup_extended_capture) {
      if (const int result = hooks_.setup_extended_capture(width, height); result != 0) return result;
    }
    state_.iscreenwidth = width;
    state_.iscreenheight = height;
    LogAt(kStart, __LINE__, "------iscreenwidth=[%d],iscreenheight=[%d].", width, height);
  }
  return kStartOk;
}

int CastSession::Start(char mode, const char* ip, const char* raop_port, const char* airplay_port) {
  record_.Unconfigure();

  state_.audioEndPoint = audio::PrintEndpointNames(*platform_.audio);
  if (state_.audioEndPoint <= 0)
    LogAt(kStart, __LINE__, "---error---audioEndPoint=[%d]...", state_.audioEndPoint.load());

  // A caller mode of 1 requests extended (2); any other value requests primary (1).
  const int requested_mode = mode == 1 ? 2 : 1;
  LogAt(kStart, __LINE__, "------iExScreen[%d]...iExScr[%d]", state_.iExScreen.load(), requested_mode);
  // Asking again for the mode that is already mirroring returns kStartBusy and leaves the running
  // session untouched.
  if (requested_mode == state_.iExScreen && state_.iairplaystate == 1) {
    LogAt(kStart, __LINE__, "------is mirroring...");
    return kStartBusy;
  }

  // Set when replacing a running cast, except for a primary start on one monitor. The Stop inside
  // Replace then leaves the PC muted, and MuteAtStart is skipped.
  if (!(requested_mode == 1 && platform_.displays->MonitorCount() == 1) && state_.iairplaystate == 1)
    state_.bkeepmute = true;
  const int result = Replace(requested_mode, ip, raop_port, airplay_port);
  // A start that replaced a casting session kept the PC muted for the new one;
  // if it failed, nothing casts any more.
  if (result != kStartOk && state_.bkeepmute) {
    state_.bkeepmute = false;
    MuteAtStop();
  }
  // Cleared on every path, so the next Stop restores the mute in the usual way.
  state_.bkeepmute = false;
  return result;
}

int CastSession::Replace(int requested_mode, const char* ip, const char* raop_port, const char* airplay_port) {
  Stop();
  // Stop has just set this flag; it is cleared before the new session is set up.
  state_.bexitnornal = false;

  if (requested_mode == 1) {
    if (platform_.displays->MonitorCount() != 1) platform_.displays->Switch(platform::DisplayMode::kInternal);
  } else {
    platform_.displays->Switch(platform::DisplayMode::kExtend);
  }
  state_.iExScreen = requested_mode;

  // Gives kStartBusy when the old session still reports a nonzero iairplaystate after about 2.4 s.
  if (!WaitForOldSession()) return kStartBusy;

  const platform::Monitor primary = platform_.displays->PrimaryMonitor();
  state_.iscreenwidth = primary.width;
  state_.iscreenheight = primary.height;
  LogAt(kStart, __LINE__, "------iscreenwidth=[%d],iscreenheight=[%d]. SM_CMONITORS=[%d].", primary.width,
        primary.height, platform_.displays->MonitorCount());
  if (hooks_.reset_capture_region) hooks_.reset_capture_region();

  if (const int result = SettleMonitors(requested_mode); result != kStartOk) return result;

  CastDevice device = record_.Get();
  // A null ip leaves the field all zero, and a port text with no leading digits becomes 0.
  CopyField(device.ip, ip != nullptr ? std::string_view(ip) : std::string_view());
  device.raopPort = LeadingDecimal(raop_port);
  device.airplayPort = LeadingDecimal(airplay_port);
  device.mirrorPort = 7100;
  device.reserved = 7010;
  CopyField(device.name, "Qinlu2017");
  CopyField(device.deviceId, "12345678");
  CopyField(device.displayName, "zilo");
  CopyField(device.deviceUuid, "550E8400-E29B-11D4-A716-446655440000");
  record_.Set(device);
  LogTimeLine(kStart, __LINE__);

  // The event port listens before the handshake announces it, whatever the
  // handshake's result.
  if (hooks_.start_event_server) hooks_.start_event_server();
  // With no handshake hook the start fails with kStartConnectFailed, even though the event server
  // has already been started.
  const int result = hooks_.handshake ? hooks_.handshake(device) : kStartConnectFailed;
  // Only a successful start mutes, and not when a replaced session left the PC muted.
  if (result == kStartOk && !state_.bkeepmute) MuteAtStart();
  return result;
}

int CastSession::Stop() {
  Log("------------stopVantrel.");
  state_.stopped_session = state_.session_number.load();
  state_.bexitnornal = true;
  state_.bexitsession = true;
  if (hooks_.reset_capture_region) hooks_.reset_capture_region();
  // An unconfigured record means no cast was set up, so display, mute and teardown are left alone;
  // Stop still returns 0.
  if (record_.Configured()) {
    if (state_.iExScreen == 2) {
      platform_.displays->Switch(platform::DisplayMode::kInternal);
      state_.iExScreen = 1;
    }
    MuteAtStop();
    if (hooks_.send_teardown) hooks_.send_teardown(record_.Get());
    record_.Unconfigure();
  }
  LogTimeLine("stopVantrel", __LINE__);
  return 0;
}

void CastSession::MuteAtStart() {
  const std::optional<bool> muted = platform_.audio->IsMuted();
  // Records whether the PC was already muted, with an unknown state counted as unmuted, so
  // MuteAtStop does not undo a mute the PC had before the cast.
  state_.bmutebefore = muted.value_or(false);
  Log("--[%s][%d]---get windows nute--return bret=%d.  bMute=%d", kStart, __LINE__, 1, muted.value_or(false) ? 1 : 0);
  if (!muted.value_or(false)) platform_.audio->SetMuted(true);
}

void CastSession::MuteAtStop() {
  const std::optional<bool> muted = platform_.audio->IsMuted();
  Log("----->get windows nute--return bret=%d.  bMute=%d", 1, muted.value_or(false) ? 1 : 0);
  // Unmutes only when the PC is muted now, was not muted before the cast, and no replacing start
  // asked to keep it muted.
  if (!state_.bkeepmute && muted.value_or(false) && !state_.bmutebefore) {
    Log("------------to set windows mute back.");
    platform_.audio->SetMuted(false);
  }
}

}  // namespace tarnels
