// The main window controller's state. It lives on the UI thread: every read
// and write happens there. Other threads (the engine's status threads, the
// command worker, the phone receiver's threads) never touch it; they hand
// values to the UI thread with UiThread::Invoke, and jobs on the worker carry
// copies of what they need. That confinement is what keeps it consistent.
#pragma once

#include <string>

namespace vantrel {

enum class CastState : int { kIdle = 0, kCasting = 1, kFailed = 2, kConnecting = 3, kNoReceiver = 4 };
enum class CastMode : int { kPcScreen = 0, kAppWindow = 1, kMediaFile = 2 };

// The receiver used for casting.
struct SelectedReceiver {
  std::string ip;
  int raop_port = 0;
  int airplay_port = 0;
  int quenta_port = 0;
  friend bool operator==(const SelectedReceiver&, const SelectedReceiver&) = default;
};

struct ControllerState {
  CastState cast_state = CastState::kNoReceiver;
  CastMode cast_mode = CastMode::kPcScreen;
  bool switched = false;           // the next success message is the switch message
  SelectedReceiver selected;
  bool have_network = true;        // a connected network was found at initialisation
  bool search_done = false;        // discovery had its first 10 seconds
  bool cast_button_checked = false;
  // A casting command (or a switch, up to its restart) is under way; other
  // casting commands wait for it to finish.
  bool command_running = false;
  // The connection was lost (503) while a command was starting a cast: the
  // start's result must not report a cast that already ended.
  bool lost_during_command = false;
  bool exiting = false;            // the exit sequence has begun
  bool about_open = false;         // an about dialog runs
  bool phone_service_started = false;
};

}  // namespace vantrel
