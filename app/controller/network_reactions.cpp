#include "app/controller/network_reactions.h"

#include "app/services/log/log_file.h"

namespace vantrel {
namespace {

constexpr char kHandlerName[] = "CvantrelDlg::OnNetworkChanged";
constexpr int kNoNetworkViewDelayMs = 1000;
// The main window's run ends with this result when the program restarts.
constexpr int kRestartResult = 2;

// "-----------[CvantrelDlg::OnNetworkChanged][line]....what\n": the handler's
// diagnostic lines, each naming its step.
std::string StepLine(int line, const std::string& what) {
  return std::string("-----------[") + kHandlerName + "][" + std::to_string(line) + "]...." + what + "\n";
}

}  // namespace

void NetworkReactions::OnNetworkChanged(bool connected) {
  core_.s.engine.DebugLine(StepLine(3595, "blocalnetwork=" + std::to_string(connected ? 1 : 0)));
  if (!core_.state.phone_service_started) return;
  if (connected) {
    RestartProgram();
  } else {
    StopNetworkServices();
  }
}

void NetworkReactions::RestartProgram() {
  if (core_.state.exiting) return;  // a restart (or exit) is under way already
  core_.s.engine.DebugLine("---------OnNetworkChanged restartapp---------");
  // The new instance reopens the phone receiver in this window's place.
  WriteRestartState(1, core_.s.view);
  if (!core_.s.launcher.StartNewInstance()) CLogFile::WriteLine("restart: the new instance did not start");
  // This window ends all the same; the teardown stops what still runs.
  core_.state.exiting = true;
  core_.s.view.EndMainWindow(kRestartResult);
}

void NetworkReactions::StopNetworkServices() {
  // The engine and the service are stopped on the worker, in order after
  // any command queued before; the window then shows that nothing runs.
  // The cast state and the service's started flag stay as they are, so a
  // network that comes back restarts the program.
  core_.RunOnWorker([this] {
    SenderLibrary& engine = core_.s.engine;
    engine.DebugLine(StepLine(3602, "stopMDNSService"));
    engine.StopMdnsService();
    engine.DebugLine(StepLine(3604, "stopVantrelService"));
    core_.s.phone.StopService();
    core_.OnUi([this] {
      MainView& view = core_.s.view;
      core_.s.engine.DebugLine(StepLine(3606, "pBtPhonePostPc->SetUnCheck()"));
      view.SetChecked(control::kPhoneReceiveToggle, false);
      view.SetText(control::kPhoneReceiveStatus, "");
      core_.SetCastChecked(false);
      core_.s.engine.DebugLine(StepLine(3613, "OK"));
      view.SetTimer(timer::kNoNetworkView, kNoNetworkViewDelayMs);
    });
  });
}

}  // namespace vantrel
