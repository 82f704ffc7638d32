/*
 * Tracks one button's visual state and its hover fade. Move, Press and Up change state_ through
 * Set, which asks the host for animation when a fade applies. Tick then moves fade_level_ one step
 * per call between 0 and fade_steps_.
 */
#include "app/ui/controls/button_state.h"

#include "app/ui/controls/control_host.h"

namespace vantrel::ui {

bool ButtonState::Fading() const {
  // Example with fade_steps_ 4: after hover begins, Tick raises the level to 1, 2, 3 and 4, and
  // Fading is true at 1 to 3.
  return hover_fade_ && state_ != kPressed && state_ != kDisabled && fade_level_ > 0 && fade_level_ < fade_steps_;
}

bool ButtonState::Set(int state, ControlHost& host) {
  if (state == state_) return false;
  state_ = state;
  if (hover_fade_ && (state == kHover || state == kNormal)) {
    host.RequestAnimation();
  } else {
    // Without a fade, or for pressed and disabled, the level jumps straight to its end value.
    fade_level_ = state == kHover ? fade_steps_ : 0;
  }
  return true;
}

bool ButtonState::Move(bool inside, bool disabled, ControlHost& host) {
  if (disabled || state_ == kPressed) return false;
  return Set(inside ? kHover : kNormal, host);
}

bool ButtonState::Press(bool inside, ControlHost& host) { return inside && Set(kPressed, host); }

// A click needs a press and a release both inside; releasing a pressed button outside gives
// kOutside.
ButtonState::Release ButtonState::Up(bool inside, ControlHost& host, bool* changed) {
  const bool was_pressed = state_ == kPressed;
  *changed = Set(inside ? kHover : kNormal, host);
  if (!was_pressed) return Release::kNone;
  return inside ? Release::kClick : Release::kOutside;
}

bool ButtonState::SetDisabled(bool disabled) {
  const int state = disabled ? kDisabled : kNormal;
  // Also true when only a leftover fade level was cleared, so the button is still redrawn.
  const bool changed = state != state_ || fade_level_ != 0;
  state_ = state;
  fade_level_ = 0;
  return changed;
}

bool ButtonState::Tick() {
  if (!hover_fade_) return false;
  const int target = state_ == kHover ? fade_steps_ : 0;
  if (fade_level_ == target) return false;
  fade_level_ += fade_level_ < target ? 1 : -1;
  return true;
}

}  // namespace vantrel::ui
