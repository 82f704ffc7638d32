/*
 * Draws two controls that take no input. CArea fills its rectangle with a top-to-bottom alpha
 * gradient of one colour, and that colour can follow skin changes. CPicture draws one SkinImage
 * cell in natural, stretched or nine-slice mode. Subclasses reuse DrawImageCell to draw other
 * images or cells with the same mode and alignment.
 */
#include "app/ui/controls/picture.h"

#include <QLinearGradient>
#include <QPainter>

#include "app/ui/controls/image_ops.h"

namespace vantrel::ui {

CArea::CArea(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, QColor colour,
             int start_alpha, int end_alpha, bool follows_skin)
    : CControlBase(host, container, id, rect),
      colour_(colour),
      start_alpha_(start_alpha),
      end_alpha_(end_alpha),
      follows_skin_(follows_skin) {
  // Neither control takes input, so mouse handling is switched off here.
  set_mouse_enabled(false);
}

void CArea::Draw(QPainter& painter, const QRect& rect) {
  QColor top = colour_, bottom = colour_;
  top.setAlpha(start_alpha_);
  bottom.setAlpha(end_alpha_);
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  painter.fillRect(rect, gradient);
}

void CArea::OnSkinColor(QColor colour) {
  CControlBase::OnSkinColor(colour);
  // Only an area built with follows_skin changes colour, and only for a valid colour that differs
  // from the current one, so repeated skin notices cause no redraw.
  if (follows_skin_ && colour.isValid() && colour != colour_) {
    colour_ = colour;
    Invalidate();
  }
}

CPicture::CPicture(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, int resource_id)
    : CControlBase(host, container, id, rect) {
  set_mouse_enabled(false);
  if (resource_id != 0) image_.Load(host, resource_id);
}

bool CPicture::SetImage(int resource_id) {
  // Asking again for the id already shown skips both the reload and the redraw.
  if (resource_id == image_.resource_id() && !image_.IsNull()) return true;
  if (!image_.Load(host(), resource_id)) return false;
  Invalidate();
  return true;
}

void CPicture::SetMode(PictureMode mode, int corner) {
  mode_ = mode;
  corner_ = corner;
  Invalidate();
}

void CPicture::SetImageAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

void CPicture::Draw(QPainter& painter, const QRect& rect) { DrawImageCell(painter, rect, image_, 0); }

void CPicture::DrawImageCell(QPainter& painter, const QRect& rect, const SkinImage& image, int column) const {
  if (image.IsNull()) return;
  const QRectF source = image.CellSource(column);
  switch (mode_) {
    case PictureMode::kStretch:
      painter.drawImage(rect, image.image(), source);
      return;
    case PictureMode::kNineSlice:
      DrawNineSlice(painter, rect, image.image(), source, corner_);
      return;
    case PictureMode::kNatural:
      break;
  }
  // At natural size the cell is centred first, then each alignment flag pins one edge. A 20x20
  // cell in (10,0,100,40) lands at x 50, or at x 90 with AlignRight, because right() is left +
  // width - 1.
  const QSize cell = image.CellSize();
  int x = rect.left() + (rect.width() - cell.width()) / 2;
  int y = rect.top() + (rect.height() - cell.height()) / 2;
  if (alignment_ & Qt::AlignLeft) x = rect.left();
  if (alignment_ & Qt::AlignRight) x = rect.right() + 1 - cell.width();
  if (alignment_ & Qt::AlignTop) y = rect.top();
  if (alignment_ & Qt::AlignBottom) y = rect.bottom() + 1 - cell.height();
  painter.drawImage(QRect(QPoint(x, y), cell), image.image(), source);
}

}  // namespace vantrel::ui
