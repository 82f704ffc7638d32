/*
 * Implements the shared control behaviour: invalidation clipped and passed up through containers,
 * state setters that redraw and report to accessibility, mouse routing through a captured child,
 * cached drawing and notifications. Invalidate marks the back buffer dirty and asks the container
 * to repaint; Composite later redraws the buffer through the virtual Draw only when it is dirty or
 * its size differs, blits it, then composites the children clipped to the same target. Mouse entry
 * points filter on the visible, mouse-enabled and disabled flags, hand the event to the captured
 * child, and only then call the On* handlers.
 */
#include "app/ui/controls/control_base.h"

#include <QAccessible>
#include <QPainter>
#include <QWidget>
#include <cmath>

#include "app/ui/controls/notify_event.h"

namespace vantrel::ui {

CControlBase::CControlBase(ControlHost& host, CMessageInterface& container, int id, const QRect& rect)
    : host_(host), container_(container), rect_(rect), id_(id) {}

CControlBase::~CControlBase() {
  // Children go first, so their accessible interfaces never outlive the parent's.
  captured_child_ = nullptr;
  children_.clear();
  // AccessibleFor sets the id on first use, so a control never exposed has nothing to delete.
  if (accessible_id_ != 0) QAccessible::deleteAccessibleInterface(accessible_id_);
}

void CControlBase::InvalidateArea(const QRect& area, CControlBase* control) {
  // A child's area is cut to this control before going up, so a child reaching past its parent
  // never repaints outside it; an area wholly outside is dropped.
  const QRect clipped = area & rect_;
  if (!clipped.isEmpty()) container_.InvalidateArea(clipped, control);
}

void CControlBase::OnSkinColor(QColor colour) {
  skin_colour_ = colour;
  for (const auto& child : children_) child->OnSkinColor(colour);
}

void CControlBase::SetRect(const QRect& rect) {
  if (rect == rect_) return;
  const QRect old = rect_;
  rect_ = rect;
  // Both the old and new rectangles repaint so the vacated area is cleared; dirty_ forces a fresh
  // Draw even when the size is unchanged and the buffer is reused.
  dirty_ = true;
  container_.InvalidateArea(old, this);
  container_.InvalidateArea(rect_, this);
}

void CControlBase::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // A hidden control cannot be under the mouse; clearing the flag keeps hotTracked from reporting
  // a stale hover.
  if (!visible) mouse_inside_ = false;
  Invalidate();
  // The state passed marks which flag changed, not its new value.
  NotifyAccessibleState([] {
    QAccessible::State changed;
    changed.invisible = true;
    return changed;
  }());
}

void CControlBase::SetDisabled(bool disabled) {
  if (disabled == disabled_) return;
  disabled_ = disabled;
  // Disabling drops both press flags, so a parent stops routing releases and moves to this control
  // as the one holding a button.
  if (disabled) pressed_ = right_pressed_ = false;
  Invalidate();
  NotifyAccessibleState([] {
    QAccessible::State changed;
    changed.disabled = true;
    return changed;
  }());
}

void CControlBase::SetKeyboardFocus(bool focus) {
  if (focus == keyboard_focus_) return;
  keyboard_focus_ = focus;
  // The host draws the focus ring around the rectangle; the buffer is unchanged.
  container_.InvalidateArea(rect_.adjusted(-3, -3, 3, 3), this);
  if (focus && accessible_id_ != 0) {
    QAccessibleEvent event(QAccessible::accessibleInterface(accessible_id_), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}

QAccessible::State CControlBase::AccessibleState() const {
  QAccessible::State state;
  state.invisible = !visible_;
  state.disabled = disabled_;
  state.focusable = AcceptsKeyboardFocus();
  state.focused = keyboard_focus_;
  state.hotTracked = mouse_inside_;
  state.pressed = pressed_;
  return state;
}

void CControlBase::NotifyAccessibleState(QAccessible::State changed) {
  // Nothing is sent before an interface exists or while no accessibility client is active.
  if (accessible_id_ == 0 || !QAccessible::isActive()) return;
  QAccessibleStateChangeEvent event(QAccessible::accessibleInterface(accessible_id_), changed);
  QAccessible::updateAccessibility(&event);
}

CControlBase* CControlBase::FindById(int id) {
  // Depth-first, this control before its children and children in list order, so the first match
  // wins when ids repeat.
  if (id_ == id) return this;
  for (const auto& child : children_) {
    if (CControlBase* found = child->FindById(id)) return found;
  }
  return nullptr;
}

CControlBase* CControlBase::ChildAt(const QPoint& point) const {
  // Walked in reverse because Composite draws children in list order, so the last one is on top.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    const auto& child = *it;
    if (child->Accepts() && child->HitTest(point)) return child.get();
  }
  return nullptr;
}

bool CControlBase::MouseMove(const QPoint& point) {
  if (!Accepts()) return false;
  // Taken from the hit rectangle before any routing, so it stays current even when a child takes
  // the move.
  mouse_inside_ = GetRect().contains(point);
  // While a child holds a button it keeps the mouse.
  if (captured_child_ != nullptr && (captured_child_->pressed_ || captured_child_->right_pressed_)) {
    return captured_child_->MouseMove(point);
  }
  bool handled = false;
  // Every child sees the move, even one not under the point, so each can update its own inside
  // flag and drop its hover look.
  for (const auto& child : children_) handled |= child->MouseMove(point);
  // While no button is held, capture follows the pointer: the topmost accepting child under it
  // gets the next button events.
  captured_child_ = ChildAt(point);
  if (captured_child_ != nullptr) return true;
  return OnMouseMove(point) || handled;
}

bool CControlBase::LButtonDown(const QPoint& point) {
  if (!Accepts()) return false;
  // A press goes to the captured child only when the point is inside it; otherwise this control
  // takes it.
  if (captured_child_ != nullptr && captured_child_->HitTest(point)) return captured_child_->LButtonDown(point);
  pressed_ = GetRect().contains(point);
  return OnLButtonDown(point);
}

bool CControlBase::LButtonUp(const QPoint& point) {
  // disabled_ is checked only after pressed_ is cleared, so a control disabled while held still
  // lets go; its handler is not called.
  if (!visible_ || !mouse_enabled_) return false;
  // The release follows the press: it goes to the child still holding the button wherever the
  // pointer now is.
  if (captured_child_ != nullptr && captured_child_->pressed_) return captured_child_->LButtonUp(point);
  pressed_ = false;
  if (disabled_) return false;
  return OnLButtonUp(point);
}

bool CControlBase::RButtonDown(const QPoint& point) {
  if (!Accepts()) return false;
  if (captured_child_ != nullptr && captured_child_->HitTest(point)) return captured_child_->RButtonDown(point);
  right_pressed_ = GetRect().contains(point);
  return OnRButtonDown(point);
}

bool CControlBase::RButtonUp(const QPoint& point) {
  if (!visible_ || !mouse_enabled_) return false;
  if (captured_child_ != nullptr && captured_child_->right_pressed_) return captured_child_->RButtonUp(point);
  right_pressed_ = false;
  if (disabled_) return false;
  return OnRButtonUp(point);
}

bool CControlBase::LButtonDblClk(const QPoint& point) {
  if (!Accepts()) return false;
  if (captured_child_ != nullptr && captured_child_->HitTest(point)) return captured_child_->LButtonDblClk(point);
  // Without double-click interest the second click of a pair is handled as another press.
  if (!wants_double_click_) return LButtonDown(point);
  return OnLButtonDblClk(point);
}

bool CControlBase::MouseWheel(const QPoint& point, int delta) {
  if (!Accepts()) return false;
  if (captured_child_ != nullptr && captured_child_->HitTest(point)) return captured_child_->MouseWheel(point, delta);
  return OnMouseWheel(point, delta);
}

void CControlBase::Composite(QPainter& painter, const QRect& update_rect) {
  if (!visible_) return;
  const QRect target = update_rect & rect_;
  if (target.isEmpty()) return;
  const qreal ratio = host_.DevicePixelRatio();
  // Buffer size in device pixels, rounded up: a 101×40 control at ratio 1.5 needs 152×60.
  const QSize pixels(static_cast<int>(std::ceil(rect_.width() * ratio)), static_cast<int>(std::ceil(rect_.height() * ratio)));
  if (dirty_ || buffer_.size() != pixels) {
    if (buffer_.size() != pixels) {
      buffer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      buffer_.setDevicePixelRatio(ratio);
    }
    buffer_.fill(Qt::transparent);
    QPainter buffer_painter(&buffer_);
    buffer_painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Draw works in logical coordinates from (0,0); the device pixel ratio on the image scales
    // them.
    Draw(buffer_painter, QRect(QPoint(0, 0), rect_.size()));
    dirty_ = false;
    ++redraw_count_;
  }
  // The target moved into buffer coordinates, then scaled for the source: control at (100,50),
  // target (110,60,20,10) and ratio 2 give source (20,20,40,20).
  const QRect source(target.topLeft() - rect_.topLeft(), target.size());
  painter.drawImage(target, buffer_, QRectF(source.x() * ratio, source.y() * ratio, source.width() * ratio,
                                            source.height() * ratio));
  painter.save();
  // save/restore returns the painter's clip to the host after the children are drawn.
  painter.setClipRect(target, Qt::IntersectClip);
  for (const auto& child : children_) child->Composite(painter, target);
  painter.restore();
}

void CControlBase::Invalidate() {
  dirty_ = true;
  container_.InvalidateArea(rect_, this);
}

void CControlBase::Notify(int code, const QByteArray& data) {
  // Direct notification runs the container's handler before Notify returns; otherwise an event is
  // posted to the host widget and handled later.
  if (direct_notify_) {
    container_.OnMessage(id_, code, data);
    return;
  }
  PostNotify(host_.HostWidget(), kControlNotifyEvent, id_, code, data);
}

}  // namespace vantrel::ui
