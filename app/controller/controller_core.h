// What every part of the main window controller shares: the outside world it
// talks to, its state (controller_state.h), the receiver list, and the
// reactions several parts use — the status display, the cast button's
// settle, the mode labels, the receiver view.
//
// Everything here runs on the UI thread. Engine calls go to the command
// worker (RunOnWorker); a worker job comes back to the window with OnUi.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "app/controller/command_worker.h"
#include "app/controller/controller_state.h"
#include "app/controller/controller_texts.h"
#include "app/controller/main_view.h"
#include "app/controller/media_file_server.h"
#include "app/controller/phone_receiver.h"
#include "app/controller/program_launcher.h"
#include "app/controller/program_services.h"
#include "app/controller/receiver_list.h"
#include "app/controller/run_params.h"
#include "app/controller/sender_library.h"
#include "app/controller/ui_thread.h"
#include "app/controller/window_catalogue.h"
#include "platform/network_watcher.h"

namespace vantrel {

// The controller's outside world; every reference outlives the controller.
struct ControllerServices {
  MainView& view;
  UiThread& ui;
  CommandWorker& worker;
  SenderLibrary& engine;
  WindowCatalogue& windows;
  MediaFileServer& media_server;
  UsageEvents& usage;
  UpdateService& update;
  platform::NetworkWatcher& network;
  ProgramLauncher& launcher;
  PhoneReceiver& phone;
  RunParams& run_params;
};

class ControllerCore {
 public:
  explicit ControllerCore(const ControllerServices& services) : s(services) {}
  ControllerCore(const ControllerCore&) = delete;
  ControllerCore& operator=(const ControllerCore&) = delete;

  ControllerServices s;
  ControllerState state;
  ReceiverList receivers;

  // The message line, for the usual 3 seconds unless said otherwise.
  void ShowMessage(const std::string& text, int milliseconds = kMessageMilliseconds);

  // Status display: shows the cast state on the message line and settles
  // what follows from it (message 1125).
  void StatusDisplay();
  // Cast button settle: the busy animation stops; the button is checked
  // exactly while casting (message 1128).
  void SettleCastButton();
  void SetCastChecked(bool checked);
  // While the cast button is checked the two modes not in use show as
  // unavailable; otherwise all three show as available.
  void UpdateModeLabels();
  // The receiver view (true) or the no-receiver view (false).
  void ShowReceiverView(bool show);
  // The receiver list as the view shows it.
  void ShowReceiverList();

  // The selected receiver becomes the remembered one ("selcastdevice.*").
  void RememberSelectedReceiver();
  // Sets the selected receiver from a record (a zeroed one when none); the
  // quenta port only when asked.
  void TakeSelectedReceiver(const std::optional<CastDevice>& record, bool with_quenta_port);
  // A cast begins with the list's selected row as the selected receiver.
  // Without a selected row there is nothing to cast to: the status display
  // asks for a receiver and false is returned.
  bool TakeSelectedRow(bool with_quenta_port);

  // On the worker: startVantrel to receiver. While the engine answers 1
  // (its previous session has not ended yet, which takes a moment after
  // stopVantrel), stops it and tries again, up to kStartAttempts starts in
  // all, engine_busy_pause apart. 1 after the last attempt stays 1.
  int StartMirroring(const SelectedReceiver& receiver);
  static constexpr int kStartAttempts = 5;
  // On the UI thread, after StartMirroring: the cast state from its result
  // (remembering a receiver that started), shown by the status display; a
  // connection lost meanwhile ends it as lost instead.
  void SettleMirrorStart(int result);
  // The cast ended because the receiver went: state idle, the message, the
  // cast button unchecked and still.
  void ShowConnectionLost();
  std::chrono::milliseconds engine_busy_pause{600};

  // Runs job on the command worker (engine calls happen there).
  void RunOnWorker(CommandWorker::Job job) { s.worker.Post(std::move(job)); }
  // From a worker job: runs task on the UI thread and waits for it. False
  // once the window is going; the task then did not run.
  bool OnUi(UiThread::Task task) { return s.ui.Invoke(std::move(task)); }

  // True while a casting command is under way (the user is told to wait)
  // or the program is exiting: a new command must not start then.
  bool Busy();
  // A command whose engine calls run on the worker begins, or has ended
  // (after its last step on the UI thread).
  void BeginCommand() {
    state.command_running = true;
    state.lost_during_command = false;
  }
  void EndCommand() {
    state.command_running = false;
    state.lost_during_command = false;
  }
};

}  // namespace vantrel
