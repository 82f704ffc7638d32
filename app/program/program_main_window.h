// The program's main window put together: the skinned window, the
// controller, and the real outside world it talks to (the engine's C
// interface, the window catalogue, the media server, the online services,
// the phone receiver, the network watcher), with the UI-thread gate, the
// command worker and the skinned update prompt. The program runs it between
// Start and Finish; end-to-end tests drive the same assembly.
#pragma once

#include <memory>
#include <string>

#include "app/controller/main_controller.h"
#include "app/controller/program_launcher.h"
#include "app/controller/run_params.h"
#include "app/ui/main/vantrel_main_view.h"

namespace vantrel {

class ProgramMainWindow {
 public:
  // launcher starts the program anew when a network comes back while the
  // phone receiver runs; without one such a restart only ends the window.
  ProgramMainWindow(RunParams& run_params, const std::string& first_run_marker_path,
                    ProgramLauncher* launcher = nullptr);
  ~ProgramMainWindow();
  ProgramMainWindow(const ProgramMainWindow&) = delete;
  ProgramMainWindow& operator=(const ProgramMainWindow&) = delete;

  // Initialises the controller and shows the window.
  void Start();
  // After the window's run ended: the teardown, then the update check ends.
  void Finish();

  MainController& controller();
  ui::VantrelMainView& view();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  bool finished_ = false;
};

}  // namespace vantrel
