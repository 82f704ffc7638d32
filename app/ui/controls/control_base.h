// CControlBase: a windowless control. It knows its rectangle in the host
// window's client area, draws itself into a private premultiplied-ARGB back
// buffer only when dirty, and is composited source-over by the host. Mouse
// input arrives from the host (or from a parent control) in client
// coordinates.
#pragma once

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

#include "app/ui/controls/control_host.h"
#include "app/ui/controls/message_interface.h"

class QPainter;

namespace vantrel::ui {

class CControlBase : public CMessageInterface {
 public:
  // `container` receives redraw requests and direct notifications; it owns
  // the control (a host list or a parent's children).
  CControlBase(ControlHost& host, CMessageInterface& container, int id, const QRect& rect);
  ~CControlBase() override;
  CControlBase(const CControlBase&) = delete;
  CControlBase& operator=(const CControlBase&) = delete;

  // CMessageInterface: children's areas are clipped to this control.
  void InvalidateArea(const QRect& area, CControlBase* control) override;

  // Drawing into the back buffer; `rect` is the buffer's rectangle (origin 0, 0).
  virtual void Draw(QPainter& painter, const QRect& rect) = 0;
  // The intersection of `rect` with the control.
  QRect ClipToControl(const QRect& rect) const { return rect & rect_; }
  // Activation from the host: false when another control took the focus.
  virtual bool SetActive(bool /*active*/) { return false; }
  // A hot control that answers true keeps its hover look when the mouse leaves the window.
  virtual bool KeepHoverOnLeave() const { return false; }
  virtual void OnSkinColor(QColor colour);
  virtual void SetRect(const QRect& rect);
  // The hit rectangle: the alternate one when set, else the control's.
  QRect GetRect() const { return alt_hit_set_ ? alt_hit_rect_ : rect_; }
  virtual void SetVisible(bool visible);
  virtual void SetDisabled(bool disabled);
  bool HitTest(const QPoint& point) const { return visible_ && GetRect().contains(point); }
  // A window timer fired; handled when it was this control's. Base: the id is the control's.
  virtual bool OnTimer(int timer_id) { return timer_id == id_; }
  // One animation step; true when the look changed (the control has invalidated itself).
  virtual bool OnTimerTick() { return false; }
  // The host window lost activation or another control was pressed.
  virtual void OnDeactivate() {}
  // Keyboard activation (Space/Enter on the focused control, or an accessibility press).
  virtual void Activate() {}
  // Whether Tab stops here.
  virtual bool AcceptsKeyboardFocus() const { return false; }
  // A drop-down list opened by this control reports; index -1 when it closed without a choice.
  virtual void OnDropListResult(int /*index*/) {}

  // Mouse entry points used by the host and by parents: they check
  // visibility, the mouse-enabled and disabled flags, forward to the captured
  // child, then call the handlers below. `point` is in client coordinates.
  bool MouseMove(const QPoint& point);
  bool LButtonDown(const QPoint& point);
  bool LButtonUp(const QPoint& point);
  bool RButtonDown(const QPoint& point);
  bool RButtonUp(const QPoint& point);
  bool LButtonDblClk(const QPoint& point);
  bool MouseWheel(const QPoint& point, int delta);

  // Redraws the back buffer when dirty (or resized) and blends it, then the
  // children, onto `painter` within `update_rect`.
  void Composite(QPainter& painter, const QRect& update_rect);
  // Marks the buffer stale and asks the container to redraw the control's area.
  void Invalidate();

  // Children: drawn after this control, given the mouse first. Owned.
  template <class T>
  T* AddChild(std::unique_ptr<T> child) {
    T* raw = child.get();
    children_.push_back(std::move(child));
    return raw;
  }
  const std::vector<std::unique_ptr<CControlBase>>& children() const { return children_; }
  CControlBase* FindById(int id);

  // Accessibility: what a screen reader says about the control.
  virtual QAccessible::Role AccessibleRole() const { return QAccessible::Client; }
  virtual QString AccessibleName() const { return accessible_name_; }
  virtual QAccessible::State AccessibleState() const;
  void SetAccessibleName(const QString& name) { accessible_name_ = name; }
  QAccessible::Id accessible_id() const { return accessible_id_; }
  void set_accessible_id(QAccessible::Id id) { accessible_id_ = id; }

  int id() const { return id_; }
  const QRect& rect() const { return rect_; }
  bool visible() const { return visible_; }
  bool disabled() const { return disabled_; }
  bool mouse_enabled() const { return mouse_enabled_; }
  void set_mouse_enabled(bool enabled) { mouse_enabled_ = enabled; }
  bool pressed() const { return pressed_; }
  bool wants_double_click() const { return wants_double_click_; }
  void set_direct_notify(bool direct) { direct_notify_ = direct; }
  Qt::CursorShape cursor() const { return cursor_; }
  void set_cursor(Qt::CursorShape cursor) { cursor_ = cursor; }
  bool dirty() const { return dirty_; }
  bool mouse_inside() const { return mouse_inside_; }
  void SetAlternateHitRect(const QRect& rect) { alt_hit_rect_ = rect, alt_hit_set_ = true; }
  QColor skin_colour() const { return skin_colour_; }
  bool keyboard_focus() const { return keyboard_focus_; }
  void SetKeyboardFocus(bool focus);
  // Times the back buffer was redrawn (for tests and benchmarks).
  int redraw_count() const { return redraw_count_; }
  ControlHost& host() const { return host_; }
  CMessageInterface& container() const { return container_; }

 protected:
  virtual bool OnMouseMove(const QPoint& /*point*/) { return false; }
  virtual bool OnLButtonDown(const QPoint& /*point*/) { return false; }
  virtual bool OnLButtonUp(const QPoint& /*point*/) { return false; }
  virtual bool OnRButtonDown(const QPoint& /*point*/) { return false; }
  virtual bool OnRButtonUp(const QPoint& /*point*/) { return false; }
  virtual bool OnLButtonDblClk(const QPoint& /*point*/) { return false; }
  virtual bool OnMouseWheel(const QPoint& /*point*/, int /*delta*/) { return false; }

  // Tells the owner: directly when direct-notify is set, else as a posted 6024 event.
  void Notify(int code, const QByteArray& data = {});
  // Only marks the buffer stale (the caller invalidates).
  void MarkDirty() { dirty_ = true; }
  void set_wants_double_click(bool wants) { wants_double_click_ = wants; }
  // Accessibility: announces a state change of this control.
  void NotifyAccessibleState(QAccessible::State changed);

 private:
  bool Accepts() const { return visible_ && mouse_enabled_ && !disabled_; }
  // The child under `point` that wants input (the last one in list order).
  CControlBase* ChildAt(const QPoint& point) const;

  ControlHost& host_;
  CMessageInterface& container_;
  QRect rect_;
  bool direct_notify_ = false;
  int id_;
  Qt::CursorShape cursor_ = Qt::ArrowCursor;  // the arrow: the window's own cursor
  bool visible_ = true;
  bool disabled_ = false;
  bool mouse_enabled_ = true;
  bool pressed_ = false;
  bool right_pressed_ = false;
  bool wants_double_click_ = false;
  bool dirty_ = true;
  bool mouse_inside_ = false;
  bool keyboard_focus_ = false;
  std::vector<std::unique_ptr<CControlBase>> children_;
  CControlBase* captured_child_ = nullptr;
  QImage buffer_;
  QColor skin_colour_;
  QRect alt_hit_rect_;
  bool alt_hit_set_ = false;
  int redraw_count_ = 0;
  QString accessible_name_;
  QAccessible::Id accessible_id_ = 0;
};

}  // namespace vantrel::ui
