// CScrollV: a vertical scroll bar drawn from a three-cell picture (track,
// thumb, thumb under the mouse). Dragging the thumb, clicking the track and
// the wheel move the position; every change tells the owner (code 0 with the
// position in 4 bytes).
#pragma once

#include "app/ui/controls/control_base.h"
#include "app/ui/controls/skin_image.h"

namespace vantrel::ui {

class CScrollV : public CControlBase {
 public:
  CScrollV(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, int strip_resource);

  // Positions run from 0 to `maximum`; `page` is how much one view shows.
  void SetRange(int maximum, int page);
  void SetPosition(int position);
  int position() const { return position_; }
  int maximum() const { return maximum_; }
  QRect ThumbRect() const;

  void Draw(QPainter& painter, const QRect& rect) override;
  QAccessible::Role AccessibleRole() const override { return QAccessible::ScrollBar; }

 protected:
  bool OnMouseMove(const QPoint& point) override;
  bool OnLButtonDown(const QPoint& point) override;
  bool OnLButtonUp(const QPoint& point) override;
  bool OnMouseWheel(const QPoint& point, int delta) override;

 private:
  // Sets the position and tells the owner when it changed.
  void MoveTo(int position);

  SkinImage image_;
  int maximum_ = 0;
  int page_ = 1;
  int position_ = 0;
  bool thumb_hot_ = false;
  bool dragging_ = false;
  int drag_offset_ = 0;  // pointer to thumb top while dragging
};

}  // namespace vantrel::ui
