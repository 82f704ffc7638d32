// The main window's controller: what happens when the window is built,
// initialised, driven by the user, told of the casting engine's statuses,
// closed and torn down. Plain C++ behind MainView (main_view.h), so it runs
// without a screen.
//
// The work is split by job: the shared state and reactions
// (controller_core.h), the engine's statuses and the receiver list
// (status_reactions.h), the receiver choice and switch (receiver_switch.h),
// the cast button and modes (casting_commands.h), one window
// (window_pick.h), the media file (media_push.h), the phone receiver
// (phone_receiver_control.h) and network changes (network_reactions.h).
// This class owns them and routes the window's events to them.
//
// Threads: the controller lives on the UI thread; engine calls run on the
// command worker; other threads reach it only through UiThread::Invoke.
#pragma once

#include <string>

#include "app/controller/casting_commands.h"
#include "app/controller/controller_core.h"
#include "app/controller/main_view.h"
#include "app/controller/media_push.h"
#include "app/controller/network_reactions.h"
#include "app/controller/phone_receiver_control.h"
#include "app/controller/receiver_switch.h"
#include "app/controller/restart_state.h"
#include "app/controller/settings_page.h"
#include "app/controller/status_reactions.h"
#include "app/controller/window_pick.h"

namespace vantrel {

// The tray's callback message (a second program start sends it too).
inline constexpr int kTrayMessage = 3024;
// The main window ends its run with this result on exit.
inline constexpr int kExitResult = 2;

class MainController : public MainWindowEvents {
 public:
  // Construction of the main window: consumes the first-run marker.
  MainController(const ControllerServices& services, const std::string& first_run_marker_path);
  ~MainController() override;

  // Initialisation once the window exists: the controls' first state, the
  // tray icon, the media server, the status callback, discovery (by
  // timers), the online services, the stores and the restart hint.
  void OnInitDialog();
  // The exit sequence: stops any cast or push and discovery, then ends the
  // window's run. Also for the tray menu's exit and a termination signal.
  void ExitSequence();
  // Destruction of the main window, after its run ended: nothing reaches the
  // window any more, the engine is left idle.
  void OnTeardown();
  // The PC's connectivity changed (a notice of the network watcher, delivered
  // on the UI thread); connected is true while any network is.
  void OnNetworkChanged(bool connected);

  // MainWindowEvents
  void OnControlEvent(int control_id, ControlEvent event) override;
  void OnReceiverRowClicked(int row) override;
  void OnWindowEntryPicked(int index) override;
  void OnTimer(int id) override;
  void OnTrayMessage(int mouse_event) override;
  SettingsPage& settings_page() override { return settings_page_; }
  void OnSettingsApplied() override;

  bool first_run() const { return first_run_; }
  const RestartFlags& restart_flags() const { return restart_flags_; }
  // UI thread.
  const ControllerState& state() const { return core_.state; }
  const MediaPush& media() const { return media_; }
  const WindowPick& window_pick() const { return windows_; }

  // For tests that start from a given state, and that wait for nothing.
  ControllerState& mutable_state() { return core_.state; }
  void set_engine_busy_pause(std::chrono::milliseconds pause) { core_.engine_busy_pause = pause; }

 private:
  void CreateControls();
  void OnCloseButton();
  void OpenMainMenu();
  void OpenAboutDialog();
  void OpenPhoneSettings();
  void OpenHelpPages();

  ControllerCore core_;
  const bool first_run_;
  RestartFlags restart_flags_;
  SettingsPage settings_page_;
  MediaPush media_;
  ReceiverSwitch switch_;
  WindowPick windows_;
  CastingCommands casting_;
  StatusReactions status_;
  PhoneReceiverControl phone_;
  NetworkReactions network_;
  bool torn_down_ = false;
};

}  // namespace vantrel
