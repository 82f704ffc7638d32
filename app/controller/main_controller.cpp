#include "app/controller/main_controller.h"

#include "app/controller/settings_store.h"
#include "app/services/log/log_file.h"

namespace vantrel {

MainController::MainController(MainView& view, SenderLibrary& library, RunParams& run_params,
                               const std::string& first_run_marker_path)
    : view_(view),
      library_(library),
      run_params_(run_params),
      first_run_(ConsumeFirstRunMarker(first_run_marker_path)) {}

void MainController::OnInitDialog() {
  CLogFile::WriteLine("OnInitDialog");
  NormaliseCaptureRate();
  run_params_.LoadRunParams();
  ReadRestartState(view_, restart_flags_, library_);
  library_.DebugLine("---------OnInitDialog ReadRect---------");
}

void MainController::OnTrayMessage(int mouse_event) {
  if (mouse_event == kTrayLeftButtonDown || mouse_event == kTrayLeftDoubleClick) view_.RestoreAndRaise();
}

void MainController::OnCloseButton() {
  switch (view_.AskExit(cast_state() == CastState::kCasting)) {
    case ExitChoice::kHideToTray: view_.HideWindow(); break;
    case ExitChoice::kExit: ExitSequence(); break;
    case ExitChoice::kCancel: break;
  }
}

void MainController::ExitSequence() {
  if (cast_state() == CastState::kCasting) {
    if (cast_mode() == CastMode::kMediaFile) {
      library_.StopMedia();
    } else {
      library_.StopVantrel();
      set_cast_state(CastState::kConnecting);
    }
  }
  library_.StopVantrel();
  library_.StopMdnsService();
  view_.EndMainWindow(kExitResult);
}

void MainController::OnTeardown() {
  library_.StopMdnsService();
  CLogFile::WriteLine("~CvantrelDlg");
}

void MainController::RememberReceiver(const std::string& ip, int raop_port, int airplay_port) {
  run_params_.SetRunParamText(kRunParamReceiverIp, ip);
  run_params_.SetRunParamInt(kRunParamRaopPort, raop_port);
  run_params_.SetRunParamInt(kRunParamAirPlayPort, airplay_port);
}

}  // namespace vantrel
