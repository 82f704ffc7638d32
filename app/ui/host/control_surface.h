// ControlSurface: the controls of one host window and how the mouse reaches
// them. Dialogs and pop-ups both keep one: four lists of controls (painted in
// the order main, group 2, base, group 3; the mouse goes to main, then base),
// the hot control under the mouse, the focus control last pressed, the
// keyboard focus for Tab, and compositing of the back buffers.
#pragma once

#include <QPoint>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/controls/control_base.h"

class QPainter;

namespace vantrel::ui {

enum class ControlList { kMain = 0, kBase = 1, kGroup2 = 2, kGroup3 = 3 };

class ControlSurface {
 public:
  template <class T>
  T* Add(ControlList list, std::unique_ptr<T> control) {
    T* raw = control.get();
    lists_[static_cast<size_t>(list)].push_back(std::move(control));
    return raw;
  }
  // Deletes every control (the dialog is going).
  void Clear();
  CControlBase* Find(int id) const;
  // Every control (and child), in paint order.
  void ForEach(const std::function<void(CControlBase&)>& visit) const;
  // The top-level controls in paint order.
  std::vector<CControlBase*> TopLevel() const;

  // Blends every visible control touching `update_rect`, then the keyboard focus ring.
  void Composite(QPainter& painter, const QRect& update_rect) const;

  // Mouse routing; each returns whether a control took the event.
  bool MouseMove(const QPoint& point);
  // Left press: true when a control under the pointer took it (no window drag then).
  bool LButtonDown(const QPoint& point);
  bool LButtonUp(const QPoint& point);
  bool RButtonDown(const QPoint& point);
  bool RButtonUp(const QPoint& point);
  bool LButtonDblClk(const QPoint& point);
  bool MouseWheel(const QPoint& point, int delta);
  // The pointer left the window.
  void MouseLeave();
  // Re-runs the hover logic at the last pointer position (after a control moved or changed).
  void RefreshHover();
  // The cursor the hot control asks for (the arrow when none).
  Qt::CursorShape Cursor() const;
  bool button_held() const { return left_down_ || right_down_; }
  CControlBase* hot() const { return hot_; }
  CControlBase* focus() const { return focus_; }

  // Timers and animation: offers timer `id` to the controls until one takes it.
  bool OfferTimer(int id);
  // One animation step for every control; true when any of them changed.
  bool Tick();

  // Keyboard: Tab order over visible, enabled controls that accept focus.
  void MoveKeyboardFocus(bool forward);
  CControlBase* keyboard_focus() const { return keyboard_focus_; }
  void SetKeyboardFocus(CControlBase* control);
  // Space/Enter: activates the keyboard focus control; false when there is none.
  bool ActivateKeyboardFocus();

 private:
  CControlBase* HitControl(const QPoint& point) const;

  std::array<std::vector<std::unique_ptr<CControlBase>>, 4> lists_;
  CControlBase* hot_ = nullptr;
  CControlBase* focus_ = nullptr;
  CControlBase* keyboard_focus_ = nullptr;
  bool left_down_ = false;   // pressed on a control, not yet released
  bool right_down_ = false;
  QPoint last_point_{-1, -1};
};

}  // namespace vantrel::ui
