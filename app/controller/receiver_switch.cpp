#include "app/controller/receiver_switch.h"

#include <cstdio>

#include "app/controller/cast_device_text.h"

namespace vantrel {
namespace {

constexpr int kRestartDelayMs = 1000;

// Used for the selected receiver when no row is selected.
CastDevice DefaultRecord() {
  CastDevice device{};
  device.airplayPort = 52233;
  device.raopPort = 52244;
  device.mirrorPort = 7100;
  device.reserved = 7010;
  std::snprintf(device.reserved2, sizeof device.reserved2, "%s", "local.");
  std::snprintf(device.deviceUuid, sizeof device.deviceUuid, "%s", "550E8400-E29B-11D4-A716-446655440000");
  device.quentaPort = 54566;
  return device;
}

}  // namespace

void ReceiverSwitch::SelectReceiverRow(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= core_.receivers.rows().size()) return;
  if (core_.Busy()) {
    core_.ShowReceiverList();  // the click does not change the selection
    return;
  }
  const CastDevice clicked = core_.receivers.rows()[static_cast<std::size_t>(row)];
  bool is_switch = false;
  if (core_.state.cast_state == CastState::kCasting) {
    if (!core_.s.view.Confirm(text::kSwitchTo + DisplayName(clicked))) {
      core_.ShowReceiverList();
      return;
    }
    is_switch = true;
    core_.state.switched = true;
  }
  // The list may have changed while the question was open.
  if (!core_.receivers.MoveToTop(core_.receivers.Find(clicked))) {
    core_.ShowReceiverList();
    return;
  }
  core_.ShowReceiverList();
  core_.s.view.Redraw();
  // The selection notice: a receiver is chosen now.
  if (core_.state.cast_state == CastState::kNoReceiver) core_.state.cast_state = CastState::kIdle;
  if (!is_switch) return;

  core_.BeginCommand();
  core_.RunOnWorker([this] {
    core_.s.engine.StopVantrel();
    core_.OnUi([this] {
      core_.state.cast_state = CastState::kConnecting;
      core_.StatusDisplay();
      ChooseSelectedReceiver();
    });
  });
}

void ReceiverSwitch::ChooseSelectedReceiver() {
  core_.TakeSelectedReceiver(core_.receivers.SelectedRecord().value_or(DefaultRecord()), /*with_quenta_port=*/true);
  if (core_.state.cast_mode == CastMode::kMediaFile)
    media_.PushToSelected();
  else
    core_.s.view.SetTimer(timer::kStartCasting, kRestartDelayMs);
}

void ReceiverSwitch::StartCastingToSelected() {
  if (core_.state.exiting) {
    core_.EndCommand();
    return;
  }
  core_.s.view.SetCastBusy(true);
  core_.RunOnWorker([this, receiver = core_.state.selected] {
    const int result = core_.StartMirroring(receiver);
    core_.OnUi([this, result] {
      // 1 would mean the old session never ended: nothing new casts.
      core_.SettleMirrorStart(result);
      core_.EndCommand();
    });
  });
}

}  // namespace vantrel
