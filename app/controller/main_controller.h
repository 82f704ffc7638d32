// Logic of the main window that does not draw: what happens when the window
// is built, initialised, asked to show itself, closed and torn down. Plain
// C++ behind MainView, so it runs without a screen.
#pragma once

#include <atomic>
#include <string>

#include "app/controller/restart_state.h"
#include "app/controller/run_params.h"
#include "app/controller/sender_library.h"
#include "app/controller/settings_page.h"

namespace vantrel {

// Tray messages: the callback message and the mouse events it carries.
inline constexpr int kTrayMessage = 3024;
inline constexpr int kTrayLeftButtonDown = 513;
inline constexpr int kTrayLeftDoubleClick = 515;

// The main window ends its run with this result on exit.
inline constexpr int kExitResult = 2;

enum class CastState : int { kIdle = 0, kCasting = 1, kFailed = 2, kConnecting = 3, kNoReceiver = 4 };
enum class CastMode : int { kPcScreen = 0, kAppWindow = 1, kMediaFile = 2 };

// Answer of the exit confirmation.
enum class ExitChoice { kHideToTray, kExit, kCancel };

class MainView : public RestartWindow {
 public:
  virtual void RestoreAndRaise() = 0;
  virtual void HideWindow() = 0;
  virtual ExitChoice AskExit(bool casting) = 0;
  // Ends the main window's run; start-up then continues with the exit path.
  virtual void EndMainWindow(int result) = 0;
};

class MainController {
 public:
  // Construction of the main window: consumes the first-run marker.
  MainController(MainView& view, SenderLibrary& library, RunParams& run_params,
                 const std::string& first_run_marker_path);

  // Initialisation once the window exists: log, capture rate, run parameters,
  // restart hint.
  void OnInitDialog();
  // The tray icon's callback message; a second instance sends 513.
  void OnTrayMessage(int mouse_event);
  void OnCloseButton();
  void ExitSequence();
  // Destruction of the main window.
  void OnTeardown();

  // A receiver started casting: remember it for the next run. Safe on the
  // library's status thread.
  void RememberReceiver(const std::string& ip, int raop_port, int airplay_port);

  bool first_run() const { return first_run_; }
  const RestartFlags& restart_flags() const { return restart_flags_; }
  SettingsPage& settings_page() { return settings_page_; }
  CastState cast_state() const { return cast_state_.load(); }
  void set_cast_state(CastState state) { cast_state_.store(state); }
  CastMode cast_mode() const { return cast_mode_.load(); }
  void set_cast_mode(CastMode mode) { cast_mode_.store(mode); }

 private:
  MainView& view_;
  SenderLibrary& library_;
  RunParams& run_params_;
  const bool first_run_;
  RestartFlags restart_flags_;
  SettingsPage settings_page_;
  std::atomic<CastState> cast_state_{CastState::kNoReceiver};
  std::atomic<CastMode> cast_mode_{CastMode::kPcScreen};
};

}  // namespace vantrel
