/*
 * Runs a vertical scroll bar over positions 0 to maximum_, drawing the track and the thumb as
 * nine-slices of a three-cell strip. The mouse handlers change the position through MoveTo, the
 * only path that notifies the owner with code 0. SetPosition and SetRange change the position
 * silently.
 */
#include "app/ui/controls/scroll_v.h"

#include <QPainter>
#include <algorithm>

#include "app/ui/controls/image_ops.h"

namespace vantrel::ui {
namespace {

constexpr int kTrack = 0, kThumb = 1, kThumbHot = 2;
constexpr int kEnd = 3;  // unscaled ends of each part

}  // namespace

CScrollV::CScrollV(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, int strip_resource)
    : CControlBase(host, container, id, rect) {
  image_.Load(host, strip_resource, 3, 1);
}

void CScrollV::SetRange(int maximum, int page) {
  maximum_ = std::max(0, maximum);
  page_ = std::max(1, page);
  // A shrinking range pulls the position back inside it.
  position_ = std::clamp(position_, 0, maximum_);
  Invalidate();
}

void CScrollV::SetPosition(int position) {
  position = std::clamp(position, 0, maximum_);
  if (position == position_) return;
  position_ = position;
  Invalidate();
}

QRect CScrollV::ThumbRect() const {
  const int track = rect().height();
  // Thumb height is the page's share of the track: track 200, page 50 and maximum 150 give
  // 200*50/200 = 50, never under 16. Position 75 puts its top at 150*75/150 = 75.
  const int thumb = maximum_ == 0 ? track : std::max(16, track * page_ / (maximum_ + page_));
  const int top = maximum_ == 0 ? 0 : (track - thumb) * position_ / maximum_;
  return {rect().left(), rect().top() + top, rect().width(), thumb};
}

void CScrollV::Draw(QPainter& painter, const QRect& rect) {
  if (image_.IsNull()) return;
  DrawNineSlice(painter, rect, image_.image(), image_.CellSource(kTrack), kEnd);
  // Shifts the thumb from ThumbRect's coordinates to ones relative to the control's top-left.
  const QRect thumb = ThumbRect().translated(-this->rect().topLeft());
  DrawNineSlice(painter, thumb, image_.image(), image_.CellSource(thumb_hot_ || dragging_ ? kThumbHot : kThumb), kEnd);
}

void CScrollV::MoveTo(int position) {
  position = std::clamp(position, 0, maximum_);
  if (position == position_) return;
  position_ = position;
  Invalidate();
  Notify(kCodeScrolled, IntPayload(position_));
}

bool CScrollV::OnMouseMove(const QPoint& point) {
  if (dragging_) {
    const int free_track = rect().height() - ThumbRect().height();
    // Maps the thumb top back to a position. With free track 150 and maximum 150, a pointer 60
    // below the control top with drag offset 10 gives position 50.
    if (free_track > 0) MoveTo((point.y() - drag_offset_ - rect().top()) * maximum_ / free_track);
    return true;
  }
  const bool hot = ThumbRect().contains(point);
  if (hot != thumb_hot_) {
    thumb_hot_ = hot;
    Invalidate();
  }
  return true;
}

bool CScrollV::OnLButtonDown(const QPoint& point) {
  const QRect thumb = ThumbRect();
  if (thumb.contains(point)) {
    dragging_ = true;
    drag_offset_ = point.y() - thumb.top();
    Invalidate();
  } else if (rect().contains(point)) {
    // A click on the track moves one page_ toward the pointer.
    MoveTo(position_ + (point.y() < thumb.top() ? -page_ : page_));
  }
  return true;
}

bool CScrollV::OnLButtonUp(const QPoint& /*point*/) {
  if (!dragging_) return false;
  dragging_ = false;
  Invalidate();
  return true;
}

bool CScrollV::OnMouseWheel(const QPoint& /*point*/, int delta) {
  // One wheel notch (delta 120) moves a quarter page, at least 1. For example, page 40 and delta
  // 120 move the position up by 10.
  MoveTo(position_ - delta * std::max(1, page_ / 4) / 120);
  return true;
}

}  // namespace vantrel::ui
