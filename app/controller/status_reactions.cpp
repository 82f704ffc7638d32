/*
 * Routes sender-library status codes. Log-only codes are handled in OnStatus itself. A
 * receiver-list change reads the device table first and then rebuilds the list through the UI
 * invoker. Media and connection codes are handed to React through the same invoker. React moves
 * cast_state between casting, idle, failed and no-receiver and refreshes the status display. A
 * rebuild that loses the receiver during a cast ends it through EndLostCast, which closes the
 * usage event and queues the engine stop on the worker.
 */
#include "app/controller/status_reactions.h"

#include <cstdio>

#include "app/controller/cast_device_text.h"
#include "app/services/analytics/usage_reporter.h"

namespace vantrel {
namespace {

// Fixed 64-byte buffer; snprintf truncates anything longer.
std::string StatusLogLine(int code) {
  char line[64];
  std::snprintf(line, sizeof line, "------------------------statu=%d", code);
  return line;
}

}  // namespace

void StatusReactions::OnStatus(int code) {
  switch (code) {
    case TARNELS_STATUS_RESPONDER_FAILED:
      core_.s.engine.DebugLine(StatusLogLine(code));
      return;
    case TARNELS_STATUS_RECEIVERS_CHANGED: {
      // The table and name are captured by reference below, so this relies on Invoke running the
      // call before this case returns.
      const std::string own_name = ReceiverName(core_.s.phone);
      std::vector<CastDevice> table = ReadReceiverTable();
      core_.s.ui.Invoke([this, &table, &own_name] { RebuildReceiverList(table, own_name); });
      return;
    }
    case TARNELS_STATUS_AUDIO_SETUP_NO_PORT:
    case TARNELS_STATUS_CONNECTION_LOST:
    case TARNELS_STATUS_MEDIA_LOADING:
    case TARNELS_STATUS_MEDIA_PLAYING:
    case TARNELS_STATUS_MEDIA_PAUSED:
    case TARNELS_STATUS_MEDIA_STOPPED:
    case TARNELS_STATUS_MEDIA_ERROR:
    case TARNELS_STATUS_MEDIA_COMPLETED:
    case TARNELS_STATUS_MEDIA_EXITED:
      // The code is copied into the call, so React may run later.
      core_.s.ui.Invoke([this, code] { React(code); });
      return;
    default:
      // Unknown codes (509, a take-over by another sender, among them) are
      // shown as a plain number.
      core_.s.engine.DebugLine(StatusLogLine(code));
      core_.s.ui.Invoke([this, code] { core_.s.view.ShowErrorBox(std::to_string(code)); });
      return;
  }
}

void StatusReactions::React(int code) {
  ControllerState& state = core_.state;
  switch (code) {
    case TARNELS_STATUS_AUDIO_SETUP_NO_PORT:
      core_.ShowMessage(text::kNoAudioPort);
      break;
    case TARNELS_STATUS_CONNECTION_LOST:
      // Raised before a start's result arrives, it must still win over it.
      if (state.command_running) state.lost_during_command = true;
      core_.ShowConnectionLost();
      break;
    case TARNELS_STATUS_MEDIA_PLAYING:
      // Playing while already casting changes nothing; from any other state it is treated like
      // loading.
      if (state.cast_state == CastState::kCasting) break;
      [[fallthrough]];
    case TARNELS_STATUS_MEDIA_LOADING:
      // Example: loading from idle sets casting, remembers the selected receiver and refreshes the
      // status.
      state.cast_state = CastState::kCasting;
      core_.RememberSelectedReceiver();
      core_.StatusDisplay();
      break;
    case TARNELS_STATUS_MEDIA_STOPPED:
    case TARNELS_STATUS_MEDIA_COMPLETED:
    case TARNELS_STATUS_MEDIA_EXITED:
      // Stop-like codes only end a running cast; in any other state they are ignored.
      if (state.cast_state != CastState::kCasting) break;
      state.cast_state = CastState::kIdle;
      core_.StatusDisplay();
      break;
    case TARNELS_STATUS_MEDIA_ERROR:
      // A media error sets failed from any state.
      state.cast_state = CastState::kFailed;
      core_.StatusDisplay();
      break;
    default:  // 602 (paused) changes nothing
      break;
  }
}

std::vector<CastDevice> StatusReactions::ReadReceiverTable() {
  SenderLibrary& engine = core_.s.engine;
  const int count = engine.GetDeviceNum();
  std::vector<CastDevice> table;
  for (int i = 0; i < count; ++i) {
    // A device the library cannot return is listed as a default CastDevice, so the table's indexes
    // follow the library's.
    const CastDevice device = engine.GetCastDevice(i).value_or(CastDevice{});
    char line[256];
    // %20s right-aligns the name in 20 columns of the debug line.
    std::snprintf(line, sizeof line, "UI:   %d.%20s  %s: raop:%d, airplay:%d", i, DisplayName(device).c_str(),
                  FieldText(device.ip).c_str(), device.raopPort, device.airplayPort);
    engine.DebugLine(line);
    table.push_back(device);
  }
  return table;
}

void StatusReactions::RebuildReceiverList(const std::vector<CastDevice>& table, const std::string& own_receiver_name) {
  ControllerState& state = core_.state;
  std::optional<RememberedReceiver> remembered;
  // The remembered receiver comes from the run parameters; missing ports count as 0.
  if (auto ip = core_.s.run_params.GetRunParamText(kRunParamReceiverIp)) {
    remembered = RememberedReceiver{*ip, core_.s.run_params.GetRunParamInt(kRunParamRaopPort).value_or(0),
                                    core_.s.run_params.GetRunParamInt(kRunParamAirPlayPort).value_or(0)};
  }
  RebuildOutcome outcome = RebuildReceiverRows(table, own_receiver_name, state.selected, remembered);
  // When only our own receiver is found, the view is hidden, the rows stay and cast_state is left
  // untouched.
  if (outcome.only_own_receiver) {
    core_.ShowReceiverView(false);  // the list keeps its rows
    return;
  }
  // The view shows while the search is still running, or once rows exist.
  core_.ShowReceiverView(!state.search_done || !outcome.rows.empty());
  // A selection is passed as row 0; no selection is -1.
  core_.receivers.Replace(std::move(outcome.rows), outcome.selection ? 0 : -1);
  core_.ShowReceiverList();
  if (outcome.selection) {
    // The quenta port stays as it was; it is taken when a push starts.
    core_.TakeSelectedReceiver(outcome.selection, /*with_quenta_port=*/false);
    core_.s.view.Redraw();
    // A cast that runs or is connecting goes on; otherwise a receiver is chosen now.
    if (state.cast_state != CastState::kCasting && state.cast_state != CastState::kConnecting)
      state.cast_state = CastState::kIdle;
  } else {
    // Read before the state is overwritten, so that a cast lost together with its receiver is
    // still ended.
    const bool was_casting = state.cast_state == CastState::kCasting;
    state.cast_state = CastState::kNoReceiver;
    state.selected.ip.clear();
    state.selected.raop_port = 0;
    state.selected.airplay_port = 0;
    if (was_casting) EndLostCast();
  }
  // Without a network the view is hidden, whatever the rebuild decided.
  if (!state.have_network) core_.ShowReceiverView(false);
}

void StatusReactions::EndLostCast() {
  namespace usage_event = services::usage_event;
  // Each mode closes its own usage event before its stop is queued on the worker.
  switch (core_.state.cast_mode) {
    case CastMode::kMediaFile:
      core_.s.usage.EndEvent(usage_event::kPostMediaFile);
      core_.RunOnWorker([this] { core_.s.engine.StopMedia(); });
      break;
    case CastMode::kAppWindow:
    case CastMode::kPcScreen:
      core_.s.usage.EndEvent(core_.state.cast_mode == CastMode::kAppWindow ? usage_event::kMirrorAppWindow
                                                                          : usage_event::kMirrorPcScreen);
      core_.RunOnWorker([this] { core_.s.engine.StopVantrel(); });
      break;
  }
  core_.ShowConnectionLost();
  // Set after ShowConnectionLost, so the state ends as no-receiver.
  core_.state.cast_state = CastState::kNoReceiver;
}

}  // namespace vantrel
