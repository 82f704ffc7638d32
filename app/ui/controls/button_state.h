// The look of a button, shared by the button controls: four states (normal,
// hover, pressed, disabled), a hover fade of a number of steps, and how the
// mouse moves between them. The control redraws when a call says the look
// changed and sends the notifications.
#pragma once

namespace vantrel::ui {

class ControlHost;

class ButtonState {
 public:
  enum : int { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };
  enum class Release { kNone, kOutside, kClick };

  explicit ButtonState(int fade_steps) : fade_steps_(fade_steps) {}

  int state() const { return state_; }
  int fade_level() const { return fade_level_; }
  int fade_steps() const { return fade_steps_; }
  bool hover_fade() const { return hover_fade_; }
  void set_hover_fade(bool enabled) { hover_fade_ = enabled; }
  // A hover fade is half way: the look blends normal and hover.
  bool Fading() const;

  // Each returns true when the look changed.
  bool Move(bool inside, bool disabled, ControlHost& host);
  bool Press(bool inside, ControlHost& host);
  // Release: a click when it was pressed and is released inside.
  Release Up(bool inside, ControlHost& host, bool* changed);
  bool SetDisabled(bool disabled);
  // One animation step of the fade.
  bool Tick();

 private:
  bool Set(int state, ControlHost& host);

  const int fade_steps_;
  int state_ = kNormal;
  bool hover_fade_ = false;
  int fade_level_ = 0;  // 0 normal .. fade_steps_ hover
};

}  // namespace vantrel::ui
