/*
 * Implements the controller reactions that the other parts share. The status display turns the
 * cast state into a message, a settle timer and the checked state of the cast button. The file
 * also handles the mode labels and the receiver view, and takes and remembers the selected
 * receiver. StartMirroring is the one method here that runs on the command worker, retrying the
 * engine start. SettleMirrorStart then brings its result back into the state on the UI thread.
 */
#include "app/controller/controller_core.h"

#include <thread>

#include "app/controller/cast_device_text.h"

namespace vantrel {
namespace {

// Indexed by the CastMode value; the order must stay 0 screen, 1 window, 2 media file.
constexpr int kModeLabels[] = {control::kLabelPcScreen, control::kLabelAppWindow, control::kLabelMediaFile};
constexpr int kSettleAfterPushMs = 200;
// A mirror waits longer than a media push before the cast button settles.
constexpr int kSettleAfterCastMs = 2000;
constexpr int kSettleAfterFailureMs = 200;

}  // namespace

void ControllerCore::ShowMessage(const std::string& text, int milliseconds) {
  s.view.ShowTimedText(text, milliseconds);
}

void ControllerCore::StatusDisplay() {
  switch (state.cast_state) {
    case CastState::kCasting:
      ShowMessage(state.switched ? text::kSwitchSucceeded : text::kCastSucceeded);
      // Cleared after one use, so only the message right after a switch is the switch message.
      state.switched = false;
      s.view.SetTimer(timer::kSettleCastButton,
                      state.cast_mode == CastMode::kMediaFile ? kSettleAfterPushMs : kSettleAfterCastMs);
      break;
    case CastState::kFailed:
      // A failed start is cleared at once: the engine stop is queued behind any other job, and the
      // state drops to idle so that the next press starts afresh.
      RunOnWorker([this] { s.engine.StopVantrel(); });
      state.cast_state = CastState::kIdle;
      ShowMessage(text::kCastFailed);
      s.view.SetTimer(timer::kSettleCastButton, kSettleAfterFailureMs);
      break;
    case CastState::kConnecting:
      ShowMessage(text::kConnecting);
      break;
    case CastState::kNoReceiver:
      ShowMessage(text::kChooseReceiver);
      SetCastChecked(false);
      break;
    case CastState::kIdle:
      SetCastChecked(false);
      break;
  }
  UpdateModeLabels();
}

void ControllerCore::SettleCastButton() {
  s.view.SetCastBusy(false);
  // The checked state follows the cast state here, at settle time, after the timer that the status
  // display set.
  SetCastChecked(state.cast_state == CastState::kCasting);
  UpdateModeLabels();
}

void ControllerCore::SetCastChecked(bool checked) {
  state.cast_button_checked = checked;
  s.view.SetChecked(control::kCastButton, checked);
}

void ControllerCore::UpdateModeLabels() {
  const int mode_in_use = static_cast<int>(state.cast_mode);
  for (int mode = 0; mode < 3; ++mode)
    s.view.SetLabelUnavailable(kModeLabels[mode], state.cast_button_checked && mode != mode_in_use);
}

void ControllerCore::ShowReceiverView(bool show) {
  for (const int id : control::kReceiverViewIds) s.view.SetVisible(id, show);
  for (const int id : control::kNoReceiverViewIds) s.view.SetVisible(id, !show);
}

void ControllerCore::ShowReceiverList() { s.view.ShowReceivers(receivers.ViewRows(), receivers.selected()); }

void ControllerCore::RememberSelectedReceiver() {
  s.run_params.SetRunParamText(kRunParamReceiverIp, state.selected.ip);
  s.run_params.SetRunParamInt(kRunParamRaopPort, state.selected.raop_port);
  s.run_params.SetRunParamInt(kRunParamAirPlayPort, state.selected.airplay_port);
}

void ControllerCore::TakeSelectedReceiver(const std::optional<CastDevice>& record, bool with_quenta_port) {
  const CastDevice device = record.value_or(CastDevice{});
  state.selected.ip = FieldText(device.ip);
  state.selected.raop_port = device.raopPort;
  state.selected.airplay_port = device.airplayPort;
  // Without with_quenta_port the quenta port keeps its earlier value.
  if (with_quenta_port) state.selected.quenta_port = device.quentaPort;
}

bool ControllerCore::TakeSelectedRow(bool with_quenta_port) {
  const std::optional<CastDevice> record = receivers.SelectedRecord();
  if (!record) {
    state.cast_state = CastState::kNoReceiver;
    StatusDisplay();
    return false;
  }
  TakeSelectedReceiver(record, with_quenta_port);
  return true;
}

int ControllerCore::StartMirroring(const SelectedReceiver& receiver) {
  SenderLibrary& engine = s.engine;
  int result = engine.StartVantrel(receiver.ip, receiver.raop_port, receiver.airplay_port);
  // With kStartAttempts 5 there are starts 1 to 5, each repeat coming after a stop and a pause of
  // engine_busy_pause (600 ms by default); any answer other than 1 ends the loop at once.
  for (int attempt = 1; result == 1 && attempt < kStartAttempts; ++attempt) {
    engine.StopVantrel();
    std::this_thread::sleep_for(engine_busy_pause);
    result = engine.StartVantrel(receiver.ip, receiver.raop_port, receiver.airplay_port);
  }
  return result;
}

void ControllerCore::SettleMirrorStart(int result) {
  // The flag is cleared here, and the start's result is dropped without going through the status
  // display.
  if (state.lost_during_command) {
    state.lost_during_command = false;
    ShowConnectionLost();
    return;
  }
  state.cast_state = result == 0 ? CastState::kCasting : CastState::kFailed;
  if (result == 0) RememberSelectedReceiver();
  StatusDisplay();
}

void ControllerCore::ShowConnectionLost() {
  state.cast_state = CastState::kIdle;
  ShowMessage(text::kConnectionLost);
  s.view.SetCastBusy(false);
  SetCastChecked(false);
  UpdateModeLabels();
}

bool ControllerCore::Busy() {
  // While exiting it returns true without showing a message.
  if (state.exiting) return true;
  if (!state.command_running) return false;
  ShowMessage(text::kConnecting);
  return true;
}

}  // namespace vantrel
