// Casting one application window: the application window box (its list is
// read from the desktop each time it opens), the window picked in it, and
// switching the cast to another window while casting. The capture follows
// the window named by "hwnd_to_track" (tracked_window.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/controller/controller_core.h"
#include "app/controller/receiver_switch.h"
#include "app/controller/window_catalogue.h"

namespace vantrel {

// Longest window title the box shows whole, in characters.
inline constexpr std::size_t kMaxBoxTitleCharacters = 30;

// A title as the box shows it: one of more than 30 characters is cut to its
// first 30 followed by "...".
std::string BoxTitle(const std::string& title);

class WindowPick {
 public:
  WindowPick(ControllerCore& core, ReceiverSwitch& receiver_switch) : core_(core), switch_(receiver_switch) {}

  // The box is about to open its list (application-window mode): the
  // desktop's windows are read again.
  void RefreshWindowList();
  // An entry of the box was picked; while casting, a confirmed pick of
  // another window switches the cast to it.
  void PickWindow(int position);
  // No window is tracked any more.
  void ClearWindowPick();
  // The mode changed away from casting one window.
  void ForgetChoice() { chosen_index_ = -1; }

  bool HasChosenWindow() const { return chosen_index_ > -1; }
  bool BoxHasSelection() const { return box_selection_ >= 0; }
  std::string BoxText() const;
  std::optional<WindowHandle> tracked_window() const { return tracked_window_; }
  bool TrackedWindowExists();

 private:
  // Switches the running cast to the tracked window.
  void RecastAppWindow();
  void ShowBox();

  ControllerCore& core_;
  ReceiverSwitch& switch_;
  std::vector<CatalogueWindow> catalogue_;  // every window of every entry, in catalogue order
  std::vector<std::string> box_entries_;
  int box_selection_ = -1;
  int chosen_index_ = -1;
  std::optional<WindowHandle> tracked_window_;
};

}  // namespace vantrel
