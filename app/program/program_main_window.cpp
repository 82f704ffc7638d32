#include "app/program/program_main_window.h"

#include "app/controller/command_worker.h"
#include "app/controller/media_server_adapter.h"
#include "app/controller/phone_receiver.h"
#include "app/controller/qt_ui_thread.h"
#include "app/controller/services_adapters.h"
#include "app/controller/tarnelr_phone_receiver.h"
#include "app/controller/tarnels_library.h"
#include "app/controller/tarnels_window_catalogue.h"
#include "app/services/log/log_file.h"
#include "app/ui/dialogs/qt_update_prompt.h"
#include "platform/network_watcher.h"

namespace vantrel {
namespace {

class NoLauncher final : public ProgramLauncher {
 public:
  bool StartNewInstance() override {
    CLogFile::WriteLine("restart: no way to start the program here");
    return false;
  }
};

}  // namespace

// In construction order; destroyed in reverse, the controller first.
struct ProgramMainWindow::Parts {
  Parts(RunParams& run_params, const std::string& marker, ProgramLauncher* given_launcher)
      : windows(engine), network(WatchNetwork()), phone(MakeLibraryPhoneReceiver()), update(prompt, launcher) {
    controller = std::make_unique<MainController>(
        ControllerServices{view, ui_thread, worker, engine, windows, media_server, usage, update, *network,
                           given_launcher != nullptr ? *given_launcher : no_launcher, *phone, run_params},
        marker);
    view.SetEvents(controller.get());
    // Once the installer runs, the program ends the way an exit from the menu does.
    prompt.SetQuit([this] { controller->ExitSequence(); });
  }

  // Connectivity changes reach the controller on the UI thread, like a
  // posted window message; none arrive once the window has gone.
  std::unique_ptr<platform::NetworkWatcher> WatchNetwork() {
    std::string error;
    auto watcher = platform::MakeNetlinkNetworkWatcher(
        [this](bool connected) { ui_thread.Post([this, connected] { controller->OnNetworkChanged(connected); }); },
        &error);
    if (!error.empty()) CLogFile::WriteLine("network watcher: " + error);
    return watcher;
  }

  QtUiThread ui_thread;
  ui::VantrelMainView view;
  TarnelsLibrary engine;
  TarnelsWindowCatalogue windows;
  MediaServerAdapter media_server;
  ReporterUsageEvents usage;
  std::unique_ptr<platform::NetworkWatcher> network;
  NoLauncher no_launcher;
  std::unique_ptr<PhoneReceiver> phone;
  ui::QtUpdatePrompt prompt;
  services::DesktopInstallerLauncher launcher;
  ThreadUpdateService update;
  CommandWorker worker;
  std::unique_ptr<MainController> controller;
};

ProgramMainWindow::ProgramMainWindow(RunParams& run_params, const std::string& first_run_marker_path,
                                     ProgramLauncher* launcher)
    : parts_(std::make_unique<Parts>(run_params, first_run_marker_path, launcher)) {}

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
