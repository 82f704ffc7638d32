/*
 * Holds the controls of one window in four owning lists and routes painting, mouse, timer and
 * keyboard traffic to them. Painting walks the lists in one order, while the mouse only ever
 * reaches the main and base lists. MouseMove decides the hot control; the press, release,
 * double-click and wheel handlers first replay a move when the pointer moved, then act on that hot
 * control, so they rely on hot_ being current. A left or right press sets a held flag that
 * captures further moves to the hot control until release.
 */
#include "app/ui/host/control_surface.h"

#include <QPainter>
#include <algorithm>

namespace vantrel::ui {
namespace {

// Lists painted later cover earlier ones, so group 3 is drawn over everything else.
constexpr std::array kPaintOrder = {ControlList::kMain, ControlList::kGroup2, ControlList::kBase, ControlList::kGroup3};
constexpr std::array kMouseOrder = {ControlList::kMain, ControlList::kBase};

// Visible, mouse-enabled and enabled are all required for a control to be hit.
bool AcceptsMouse(const CControlBase& control) {
  return control.visible() && control.mouse_enabled() && !control.disabled();
}

// Pre-order: a parent is visited before its children, recursively.
void VisitTree(CControlBase& control, const std::function<void(CControlBase&)>& visit) {
  visit(control);
  for (const auto& child : control.children()) VisitTree(*child, visit);
}

}  // namespace

void ControlSurface::Clear() {
  // The raw pointers are dropped before the lists free the controls, so none of them is left
  // pointing at a deleted control.
  hot_ = focus_ = keyboard_focus_ = nullptr;
  for (auto& list : lists_) list.clear();
}

CControlBase* ControlSurface::Find(int id) const {
  // Lists are searched in their index order, not paint order; with duplicate ids the first match
  // wins.
  for (const auto& list : lists_) {
    for (const auto& control : list) {
      if (CControlBase* found = control->FindById(id)) return found;
    }
  }
  return nullptr;
}

void ControlSurface::ForEach(const std::function<void(CControlBase&)>& visit) const {
  for (const ControlList list : kPaintOrder) {
    for (const auto& control : lists_[static_cast<size_t>(list)]) VisitTree(*control, visit);
  }
}

std::vector<CControlBase*> ControlSurface::TopLevel() const {
  std::vector<CControlBase*> controls;
  for (const ControlList list : kPaintOrder) {
    for (const auto& control : lists_[static_cast<size_t>(list)]) controls.push_back(control.get());
  }
  return controls;
}

void ControlSurface::Composite(QPainter& painter, const QRect& update_rect) const {
  for (const ControlList list : kPaintOrder) {
    for (const auto& control : lists_[static_cast<size_t>(list)]) control->Composite(painter, update_rect);
  }
  // The focus ring is drawn after every control so nothing covers it: a dotted 2-pixel outline 2
  // pixels outside the control, corners of radius 6.
  if (keyboard_focus_ != nullptr && keyboard_focus_->visible()) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x2F, 0x6F, 0xEB, 200), 2, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(keyboard_focus_->rect()).adjusted(-2, -2, 2, 2), 6, 6);
    painter.restore();
  }
}

CControlBase* ControlSurface::HitControl(const QPoint& point) const {
  CControlBase* hit = nullptr;
  for (const ControlList list : kMouseOrder) {
    for (const auto& control : lists_[static_cast<size_t>(list)]) {
      // Every candidate is tested and the last hit kept, so a base control beats a main one at the
      // same point, and within a list the later-added control wins.
      if (AcceptsMouse(*control) && control->HitTest(point)) hit = control.get();
    }
  }
  return hit;
}

bool ControlSurface::MouseMove(const QPoint& point) {
  last_point_ = point;
  bool handled = false;
  // The hot control hears the move when the point is inside it, or when its remembered inside
  // state no longer matches its rectangle, which is how it learns the pointer left.
  if (hot_ != nullptr && (hot_->HitTest(point) || hot_->mouse_inside() != hot_->GetRect().contains(point))) {
    handled = hot_->MouseMove(point);
  }
  // While a button is held on a control, nothing else is considered.
  if (button_held() && hot_ != nullptr) return handled;
  for (const ControlList list : kMouseOrder) {
    for (const auto& control : lists_[static_cast<size_t>(list)]) {
      // The other controls still see the move so they can drop any hover state of their own.
      if (control.get() != hot_) handled |= control->MouseMove(point);
    }
  }
  hot_ = HitControl(point);
  return handled || hot_ != nullptr;
}

bool ControlSurface::LButtonDown(const QPoint& point) {
  // Replaying the move first makes hot_ the control under the press point.
  if (point != last_point_) MouseMove(point);
  // Pressing anywhere other than the current focus control takes focus away from it.
  if (focus_ != nullptr && focus_ != hot_) {
    focus_->SetActive(false);
    focus_->OnDeactivate();
  }
  // Returning false lets the window treat the press as on the background, for example to start a
  // drag.
  if (hot_ == nullptr || !hot_->visible() || !hot_->HitTest(point)) return false;
  focus_ = hot_;
  left_down_ = true;
  hot_->LButtonDown(point);
  return true;
}

bool ControlSurface::LButtonUp(const QPoint& point) {
  // The flag is cleared before the replayed move so that move is no longer captured by the pressed
  // control.
  const bool was_down = left_down_;
  left_down_ = false;
  bool handled = false;
  if (hot_ != nullptr && hot_->visible() && !hot_->disabled()) handled = hot_->LButtonUp(point);
  // Releasing outside the hot control's rectangle forgets it, and the move below picks whatever is
  // now under the pointer.
  if (hot_ != nullptr && !hot_->GetRect().contains(point)) hot_ = nullptr;
  if (was_down) MouseMove(point);
  return handled;
}

bool ControlSurface::RButtonDown(const QPoint& point) {
  if (point != last_point_) MouseMove(point);
  if (hot_ == nullptr || !hot_->visible() || !hot_->HitTest(point)) return false;
  right_down_ = true;
  hot_->RButtonDown(point);
  return true;
}

bool ControlSurface::RButtonUp(const QPoint& point) {
  right_down_ = false;
  bool handled = false;
  if (hot_ != nullptr && hot_->visible() && !hot_->disabled()) handled = hot_->RButtonUp(point);
  if (hot_ != nullptr && !hot_->GetRect().contains(point)) hot_ = nullptr;
  return handled;
}

bool ControlSurface::LButtonDblClk(const QPoint& point) {
  if (point != last_point_) MouseMove(point);
  // Unlike a single press, visibility is not checked here; left_down_ is set so the following
  // release goes through LButtonUp.
  if (hot_ == nullptr || !hot_->HitTest(point)) return false;
  // A control that does not want double clicks sees a second press.
  focus_ = hot_;
  left_down_ = true;
  hot_->LButtonDblClk(point);
  return true;
}

bool ControlSurface::MouseWheel(const QPoint& point, int delta) {
  if (point != last_point_) MouseMove(point);
  if (hot_ == nullptr || hot_->disabled()) return false;
  return hot_->MouseWheel(point, delta);
}

void ControlSurface::MouseLeave() {
  // While a button is held the pressed control keeps the pointer even outside the window.
  if (button_held()) return;
  if (hot_ != nullptr && !hot_->KeepHoverOnLeave()) {
    // The point (-1, -1) lies outside every control, telling the hot control the pointer is gone.
    hot_->MouseMove(QPoint(-1, -1));
    hot_ = nullptr;
  }
  // Resetting the last point makes RefreshHover do nothing until the pointer returns.
  last_point_ = QPoint(-1, -1);
}

void ControlSurface::RefreshHover() {
  if (last_point_ != QPoint(-1, -1)) MouseMove(last_point_);
}

Qt::CursorShape ControlSurface::Cursor() const { return hot_ != nullptr ? hot_->cursor() : Qt::ArrowCursor; }

bool ControlSurface::OfferTimer(int id) {
  bool handled = false;
  ForEach([&handled, id](CControlBase& control) {
    // Once a control has taken the timer the rest are visited but not offered it.
    if (!handled) handled = control.OnTimer(id);
  });
  return handled;
}

bool ControlSurface::Tick() {
  bool changed = false;
  // The |= does not short-circuit, so every control advances even after one reports a change.
  ForEach([&changed](CControlBase& control) { changed |= control.OnTimerTick(); });
  return changed;
}

void ControlSurface::SetKeyboardFocus(CControlBase* control) {
  if (control == keyboard_focus_) return;
  if (keyboard_focus_ != nullptr) keyboard_focus_->SetKeyboardFocus(false);
  keyboard_focus_ = control;
  if (keyboard_focus_ != nullptr) keyboard_focus_->SetKeyboardFocus(true);
}

void ControlSurface::MoveKeyboardFocus(bool forward) {
  std::vector<CControlBase*> stops;
  ForEach([&stops](CControlBase& control) {
    if (control.visible() && !control.disabled() && control.AcceptsKeyboardFocus()) stops.push_back(&control);
  });
  // Reading order: rows from the top, then from the left.
  std::stable_sort(stops.begin(), stops.end(), [](const CControlBase* a, const CControlBase* b) {
    // Rows are 16-pixel bands of the centre y: centres at 100 and 110 both fall in row 6 and order
    // by left edge, while 120 falls in row 7. The stable sort keeps paint order for exact ties.
    const int row_a = a->rect().center().y() / 16, row_b = b->rect().center().y() / 16;
    return row_a != row_b ? row_a < row_b : a->rect().left() < b->rect().left();
  });
  if (stops.empty()) {
    SetKeyboardFocus(nullptr);
    return;
  }
  const auto current = std::find(stops.begin(), stops.end(), keyboard_focus_);
  // When the current focus is not a stop (none, hidden or disabled), Tab starts at the first stop
  // and Shift+Tab at the last.
  if (current == stops.end()) {
    SetKeyboardFocus(forward ? stops.front() : stops.back());
    return;
  }
  const auto index = static_cast<size_t>(current - stops.begin());
  // Wraps both ways: with 4 stops, forward from index 3 gives 0, backward from 0 gives 3.
  const size_t next = forward ? (index + 1) % stops.size() : (index + stops.size() - 1) % stops.size();
  SetKeyboardFocus(stops[next]);
}

bool ControlSurface::ActivateKeyboardFocus() {
  // False lets the caller fall back, as Enter does by confirming the dialog.
  if (keyboard_focus_ == nullptr || !keyboard_focus_->visible() || keyboard_focus_->disabled()) return false;
  keyboard_focus_->Activate();
  return true;
}

}  // namespace vantrel::ui
