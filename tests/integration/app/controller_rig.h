// One main window controller on fakes, for tests that drive it like a user
// and read what the window shows and what the engine was asked. By default
// engine jobs run inline, so a command has finished when its call returns;
// with CommandWorker::Mode::kThread they run on the real worker and the test
// thread is the UI thread's event loop (FakeUiThread::RunUntil).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/command_worker.h"
#include "app/controller/controller_texts.h"
#include "app/controller/main_controller.h"
#include "app/controller/run_params.h"
#include "tests/integration/app/controller_fakes.h"

namespace vantrel::testing {

class ControllerRig {
 public:
  explicit ControllerRig(CommandWorker::Mode mode = CommandWorker::Mode::kInline,
                         const std::filesystem::path& run_params_file = {}, const std::string& marker = {})
      : params(run_params_file), worker(mode) {
    controller = std::make_unique<MainController>(
        ControllerServices{view, ui, worker, engine, windows, media_server, usage, update, network, launcher, phone,
                           params},
        marker);
    controller->set_engine_busy_pause(std::chrono::milliseconds(0));
  }
  ~ControllerRig() { controller.reset(); }

  MainController& c() { return *controller; }
  const ControllerState& state() const { return controller->state(); }
  ControllerState& mutable_state() { return controller->mutable_state(); }

  // Discovery reports a new receiver table (505 on the calling thread).
  void Discover(std::vector<CastDevice> table) {
    engine.SetTable(std::move(table));
    engine.Raise(TARNELS_STATUS_RECEIVERS_CHANGED);
  }
  // A button as the user clicks it: pressed, then clicked.
  void Click(int control_id) {
    controller->OnControlEvent(control_id, ControlEvent::kPressed);
    controller->OnControlEvent(control_id, ControlEvent::kClicked);
  }
  // Fires a timer the controller set; false when it is not running.
  bool Fire(int id) {
    if (!view.timers.contains(id)) return false;
    controller->OnTimer(id);
    return true;
  }
  // Casting the whole screen to the first receiver of `table`, settled.
  void CastScreen(std::vector<CastDevice> table) {
    Discover(std::move(table));
    controller->OnReceiverRowClicked(0);
    Click(control::kCastButton);
    Fire(timer::kSettleCastButton);
  }

  FakeView view;
  FakeEngine engine;
  FakeCatalogue windows;
  FakeMediaServer media_server;
  FakeUsage usage;
  FakeUpdate update;
  FakeNetwork network;
  FakeLauncher launcher;
  FakePhone phone;
  RunParams params;
  FakeUiThread ui;
  CommandWorker worker;
  std::unique_ptr<MainController> controller;
};

}  // namespace vantrel::testing
