#include "app/program/program_main_window.h"

#include "app/controller/command_worker.h"
#include "app/controller/media_server_adapter.h"
#include "app/controller/network_snapshot.h"
#include "app/controller/phone_receiver.h"
#include "app/controller/qt_ui_thread.h"
#include "app/controller/services_adapters.h"
#include "app/controller/tarnels_library.h"
#include "app/controller/tarnels_window_catalogue.h"
#include "app/ui/dialogs/qt_update_prompt.h"

namespace vantrel {

// In construction order; destroyed in reverse, the controller first.
struct ProgramMainWindow::Parts {
  Parts(RunParams& run_params, const std::string& marker)
      : windows(engine),
        network(MakeInterfaceNetworkSnapshot()),
        phone(MakeUnavailablePhoneReceiver()),
        update(prompt, launcher) {
    controller = std::make_unique<MainController>(
        ControllerServices{view, ui_thread, worker, engine, windows, media_server, usage, update, *network, *phone,
                           run_params},
        marker);
    view.SetEvents(controller.get());
    // Once the installer runs, the program ends the way an exit from the menu does.
    prompt.SetQuit([this] { controller->ExitSequence(); });
  }

  QtUiThread ui_thread;
  ui::VantrelMainView view;
  TarnelsLibrary engine;
  TarnelsWindowCatalogue windows;
  MediaServerAdapter media_server;
  ReporterUsageEvents usage;
  std::unique_ptr<NetworkSnapshot> network;
  std::unique_ptr<PhoneReceiver> phone;
  ui::QtUpdatePrompt prompt;
  services::DesktopInstallerLauncher launcher;
  ThreadUpdateService update;
  CommandWorker worker;
  std::unique_ptr<MainController> controller;
};

ProgramMainWindow::ProgramMainWindow(RunParams& run_params, const std::string& first_run_marker_path)
    : parts_(std::make_unique<Parts>(run_params, first_run_marker_path)) {}

ProgramMainWindow::~ProgramMainWindow() { Finish(); }

void ProgramMainWindow::Start() {
  parts_->controller->OnInitDialog();
  parts_->view.Show();
}

void ProgramMainWindow::Finish() {
  if (finished_) return;
  finished_ = true;
  // The update check may be asking on the UI thread: the teardown closes the
  // gate first, and the prompt answers every question "later" from then on.
  parts_->controller->OnTeardown();
  parts_->prompt.Close();
  parts_->update.Stop();
  parts_->view.SetEvents(nullptr);
}

MainController& ProgramMainWindow::controller() { return *parts_->controller; }
ui::VantrelMainView& ProgramMainWindow::view() { return parts_->view; }

}  // namespace vantrel
