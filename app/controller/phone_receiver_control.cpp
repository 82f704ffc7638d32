/*
 * Drives the phone receiver service from the main window's toggle, timers and settings. It keeps
 * core_.state.phone_service_started, the toggle's check mark and the status text in step with
 * whether the service runs. Every start goes through Configure, which hands the service the
 * picture size, the name and a callback into OnReceiverCallback. That callback turns receiver
 * events into tasks posted to the UI thread.
 */
#include "app/controller/phone_receiver_control.h"

#include "app/controller/settings_store.h"
#include "app/services/analytics/usage_reporter.h"

namespace vantrel {
namespace {

// How long the feature-closed note stays before timer kClearPhoneStatus clears it.
constexpr int kStatusNoteMs = 2000;

}  // namespace

void PhoneReceiverControl::OnToggle() {
  // Any value other than 1, a missing setting included, keeps the feature closed and leaves the
  // service as it is.
  if (ReadSettingInt(kSettingsKey, kPhoneToggleValue).value_or(0) != 1) {
    SayNotOpen();
    return;
  }
  if (!core_.state.phone_service_started) {
    StartService();
    return;
  }
  // Stopping a running service resets the flag, the status text and the toggle together.
  core_.s.phone.StopService();
  core_.state.phone_service_started = false;
  core_.s.view.SetText(control::kPhoneReceiveStatus, "");
  core_.s.view.SetChecked(control::kPhoneReceiveToggle, false);
}

void PhoneReceiverControl::SayNotOpen() {
  core_.s.view.SetText(control::kPhoneReceiveStatus, text::kPhoneFeatureClosed);
  core_.s.view.SetTimer(timer::kClearPhoneStatus, kStatusNoteMs);
  // The toggle starts nothing: it keeps showing whether the service runs.
  core_.s.view.SetChecked(control::kPhoneReceiveToggle, core_.state.phone_service_started);
}

void PhoneReceiverControl::ClearStatusText() { core_.s.view.SetText(control::kPhoneReceiveStatus, ""); }

void PhoneReceiverControl::Configure() {
  const ReceiverPictureSize& size = settings_page_.receiver_size;
  core_.s.phone.Configure(size.width, size.height, ReceiverName(core_.s.phone),
                          [this](int type, int value) { return OnReceiverCallback(type, value); });
}

bool PhoneReceiverControl::StartService() {
  Configure();
  if (!core_.s.phone.StartService()) {
    SayNotOpen();  // the service cannot run here
    return false;
  }
  core_.state.phone_service_started = true;
  core_.s.view.SetText(control::kPhoneReceiveStatus, text::kPhoneWaiting);
  core_.s.view.SetChecked(control::kPhoneReceiveToggle, true);
  return true;
}

void PhoneReceiverControl::Open() {
  if (core_.state.phone_service_started) return;
  StartService();
  // The start result is not checked: state 0 is written either way, where a network restart writes
  // 1 before it launches a new instance.
  settings_page_.kind = SettingsPageKind::kPhoneToPc;
  WriteRestartState(0, core_.s.view);
}

void PhoneReceiverControl::Restart() {
  if (!core_.state.phone_service_started) return;
  // The resolution is reread before Configure, so the new start uses the size that was just
  // applied.
  settings_page_.LoadReceiverResolution();
  core_.s.engine.DebugLine("---------RestartRecvServer ReadRegistera---------");
  core_.s.phone.StopService();
  Configure();
  // If the service will not start again, the flag drops, so the toggle and later restarts treat it
  // as stopped.
  if (!core_.s.phone.StartService()) {
    core_.state.phone_service_started = false;
    SayNotOpen();
  }
}

int PhoneReceiverControl::OnReceiverCallback(int type, int value) {
  namespace usage_event = services::usage_event;
  MainView& view = core_.s.view;
  switch (type) {
    // These types only reach the player's status handler; the window does not react to them.
    case 100:
    case 101:
    case 204:
    case 205:
    case 206:
      break;
    case 201:  // a phone connected
      core_.s.usage.StartEvent(usage_event::kRecvPhoneMirror, "");
      core_.s.ui.Post([&view] {
        view.SetText(control::kPhoneReceiveStatus, text::kPhoneConnected);
        view.MinimiseWindow();
      });
      break;
    case 202:  // it went
      core_.s.ui.Post([&view] {
        view.SetText(control::kPhoneReceiveStatus, text::kPhoneWaiting);
        view.ShowWindowNormal();
      });
      break;
    case 203:  // its mirroring ended
      core_.s.usage.EndEvent(usage_event::kRecvPhoneMirror);
      // The cast state and the cast button change inside the posted task on the UI thread, not on
      // the service's thread.
      core_.s.ui.Post([this] {
        core_.state.cast_state = CastState::kIdle;
        core_.SetCastChecked(false);
      });
      break;
    default:
      // Any other type shows its number in an error box and is recorded as a mirroring error with
      // that number as detail.
      core_.s.ui.Post([&view, type] { view.ShowErrorBox(std::to_string(type)); });
      core_.s.usage.StartEvent(usage_event::kPhoneMirrorError, std::to_string(type));
      break;
  }
  // Every type, handled or not, is forwarded, and the player's answer is what the service gets
  // back.
  return core_.s.phone.PlayerStatus(type, value);
}

}  // namespace vantrel
