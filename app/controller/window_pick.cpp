/*
 * Keeps the application window box in step with the desktop's windows and turns picks into the
 * window the capture follows. RefreshWindowList flattens every catalogue entry into one list whose
 * positions match the box's entries, and PickWindow reads both at the picked position. Outside a
 * cast a pick only records the window and writes the tracked window value; during a cast a
 * confirmed pick of another window either ends as a failure when that window is gone or restarts
 * the cast on the worker.
 */
#include "app/controller/window_pick.h"

#include "app/controller/tracked_window.h"
#include "app/services/analytics/usage_reporter.h"

namespace vantrel {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte begins a character.
bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

std::string BoxTitle(const std::string& title) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < title.size(); ++i) {
    // Only lead bytes are counted; when the 31st character begins, the title is cut before it, so
    // a 31-character title keeps 30 characters plus "..." and a 30-character one stays whole.
    if (StartsCharacter(title[i]) && characters++ == kMaxBoxTitleCharacters) return title.substr(0, i) + "...";
  }
  return title;
}

void WindowPick::RefreshWindowList() {
  if (core_.state.cast_mode != CastMode::kAppWindow) return;
  catalogue_.clear();
  for (const CatalogueEntry& entry : core_.s.windows.Enumerate())
    catalogue_.insert(catalogue_.end(), entry.windows.begin(), entry.windows.end());
  // The catalogue was still cleared, so PickWindow ignores every position until a read finds
  // windows.
  if (catalogue_.empty()) return;  // the box keeps what it had
  box_entries_.clear();
  box_selection_ = -1;
  for (std::size_t i = 0; i < catalogue_.size(); ++i) {
    box_entries_.push_back(BoxTitle(catalogue_[i].title));
    // The tracked window stays shown as the box's choice while it is listed.
    if (tracked_window_ && catalogue_[i].handle == *tracked_window_ && HasChosenWindow())
      box_selection_ = static_cast<int>(i);
  }
  core_.s.view.SetWindowBoxEntries(box_entries_);
  ShowBox();
}

void WindowPick::PickWindow(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= catalogue_.size() ||
      static_cast<std::size_t>(position) >= box_entries_.size())
    return;
  // The box is set back to its previous selection and the pick is dropped.
  if (core_.Busy()) {
    ShowBox();
    return;
  }
  const CatalogueWindow picked = catalogue_[static_cast<std::size_t>(position)];
  const std::string text = box_entries_[static_cast<std::size_t>(position)];

  // A switch is a pick of another window (not merely another title) while casting.
  const bool switching = core_.state.cast_state == CastState::kCasting &&
                         (!tracked_window_ || *tracked_window_ != picked.handle);
  if (!switching) {
    box_selection_ = position;
    ShowBox();
    tracked_window_ = picked.handle;
    WriteTrackedWindow(picked.handle);
    chosen_index_ = position;
    return;
  }

  if (!core_.s.view.Confirm(text::kSwitchTo + text)) {
    ShowBox();
    return;
  }
  box_selection_ = position;
  ShowBox();
  tracked_window_ = picked.handle;
  if (core_.state.cast_mode == CastMode::kAppWindow && HasChosenWindow() &&
      !core_.s.windows.Exists(picked.handle)) {
    // Closed before the switch: the cast ends as a failure.
    core_.state.cast_state = CastState::kFailed;
    core_.StatusDisplay();
    core_.state.cast_state = CastState::kIdle;
    core_.StatusDisplay();
    return;
  }
  core_.state.switched = true;
  core_.s.usage.EndEvent(services::usage_event::kMirrorAppWindow);
  core_.s.usage.StartEvent(services::usage_event::kMirrorAppWindow, text);
  chosen_index_ = position;
  core_.s.view.Redraw();
  RecastAppWindow();
}

void WindowPick::ClearWindowPick() { ClearTrackedWindow(); }

std::string WindowPick::BoxText() const {
  if (box_selection_ < 0 || static_cast<std::size_t>(box_selection_) >= box_entries_.size()) return {};
  return box_entries_[static_cast<std::size_t>(box_selection_)];
}

bool WindowPick::TrackedWindowExists() { return tracked_window_ && core_.s.windows.Exists(*tracked_window_); }

void WindowPick::RecastAppWindow() {
  core_.BeginCommand();
  const WindowHandle window = *tracked_window_;
  core_.RunOnWorker([this, window] {
    core_.OnUi([this] { core_.s.view.SetCastBusy(true); });
    // Written before the engine stops, so the cast that ChooseSelectedReceiver restarts opens its
    // capture on the new window.
    WriteTrackedWindow(window);
    core_.s.engine.StopVantrel();
    core_.OnUi([this] {
      core_.state.cast_state = CastState::kConnecting;
      core_.StatusDisplay();
      switch_.ChooseSelectedReceiver();  // casting restarts with the new window a second later
      core_.s.view.SetCastBusy(false);
    });
    core_.s.windows.RestoreAndActivate(window);
  });
}

void WindowPick::ShowBox() { core_.s.view.SetWindowBoxSelection(box_selection_); }

}  // namespace vantrel
