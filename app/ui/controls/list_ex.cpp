/*
 * Implements a scrollable list of card-like rows and a single menu row, both font controls.
 * CListEx keeps rows, selection, hover, the pressed row and a pixel scroll offset. RowRect and
 * RowAt map between row indices and host coordinates through that offset, and Draw, the mouse
 * handlers and the wheel all rely on them. A click counts only when press and release hit the same
 * row; it selects the row and sends kCodeClicked with the row's index. CMenuItem tracks hot and
 * chosen flags for drawing and notifies on a release inside its rect.
 */
#include "app/ui/controls/list_ex.h"

#include <QPainter>
#include <algorithm>

namespace vantrel::ui {
namespace {

const QColor kInk(0x1F, 0x2A, 0x3D);
const QColor kInkQuiet(0x6B, 0x7A, 0x90);
const QColor kAccent(0x2F, 0x6F, 0xEB);
const QColor kHoverFill(0xF1, 0xF5, 0xFD);
const QColor kSelectedFill(0xEA, 0xF1, 0xFE);

}  // namespace

CListEx::CListEx(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, int row_height,
                 int icon_resource, int selected_mark_resource)
    : CControlBaseFont(host, container, id, rect), row_height_(row_height) {
  SetFont(QStringLiteral("Tahoma"), 14);
  SetTextColor(kInk);
  if (icon_resource != 0) icon_.Load(host, icon_resource);
  if (selected_mark_resource != 0) selected_mark_.Load(host, selected_mark_resource);
  set_cursor(Qt::PointingHandCursor);
}

void CListEx::AddRow(const ListRow& row) {
  rows_.push_back(row);
  Invalidate();
}

void CListEx::ClearRows() {
  rows_.clear();
  // Indices would point at rows that no longer exist, so all reset to -1 and scrolling restarts at
  // the top.
  selected_ = hovered_ = pressed_row_ = -1;
  scroll_ = 0;
  Invalidate();
}

void CListEx::MoveRowToTop(int index) {
  // Index 0 is already on top, and out-of-range indices are ignored.
  if (index <= 0 || index >= row_count()) return;
  const ListRow moved = rows_[static_cast<size_t>(index)];
  rows_.erase(rows_.begin() + index);
  rows_.insert(rows_.begin(), moved);
  // Rows above index each move down one. With rows A B C D and B (1) selected, MoveRowToTop(3)
  // gives D A B C with selection 2; a selection below index stays put.
  if (selected_ == index) {
    selected_ = 0;
  } else if (selected_ >= 0 && selected_ < index) {
    ++selected_;
  }
  Invalidate();
}

void CListEx::SetSelected(int index) {
  // Any out-of-range index clears the selection.
  if (index < -1 || index >= row_count()) index = -1;
  if (index == selected_) return;
  selected_ = index;
  Invalidate();
}

QRect CListEx::RowRect(int index) const {
  // The rect is in host coordinates, shifted up by scroll_, so rows scrolled off the top start
  // above rect().top().
  return {rect().left(), rect().top() + index * row_height_ - scroll_, rect().width(), row_height_};
}

int CListEx::RowAt(const QPoint& point) const {
  if (!rect().contains(point)) return -1;
  // With row height 40, scroll_ 50 and a point 30 px below the top, (30 + 50) / 40 gives row 2.
  // Points below the last row give -1.
  const int index = (point.y() - rect().top() + scroll_) / row_height_;
  return index < row_count() ? index : -1;
}

// This is zero when all rows fit, which stops wheel scrolling and hides the position mark.
int CListEx::MaxScroll() const { return std::max(0, row_count() * row_height_ - rect().height()); }

void CListEx::Draw(QPainter& painter, const QRect& rect) {
  const QFont font = font_spec().ToFont();
  QFont detail_font = font;
  // Detail text is 3 px smaller than the main font, but no smaller than 10 px.
  detail_font.setPixelSize(std::max(10, font_spec().pixel_size - 3));
  for (int index = 0; index < row_count(); ++index) {
    const QRect row_rect = RowRect(index).translated(-this->rect().topLeft());
    // rect is the area to repaint in local coordinates, and rows outside it are skipped.
    if (!row_rect.intersects(rect)) continue;
    const QRectF card = QRectF(row_rect).adjusted(4.5, 3.5, -4.5, -3.5);
    if (index == selected_) {
      painter.setPen(QPen(kAccent, 1.2));
      painter.setBrush(kSelectedFill);
      painter.drawRoundedRect(card, 10, 10);
    } else if (index == hovered_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(kHoverFill);
      painter.drawRoundedRect(card, 10, 10);
    }
    // The text gets the space left between the icon on the left and, for the selected row, the
    // mark on the right.
    int left = row_rect.left() + 16;
    if (!icon_.IsNull()) {
      const QSize icon = icon_.CellSize();
      painter.drawImage(QRect(QPoint(left, row_rect.top() + (row_rect.height() - icon.height()) / 2), icon), icon_.image());
      left += icon.width() + 10;
    }
    int right = row_rect.right() - 14;
    if (index == selected_ && !selected_mark_.IsNull()) {
      const QSize mark = selected_mark_.CellSize();
      right -= mark.width();
      painter.drawImage(QRect(QPoint(right, row_rect.top() + (row_rect.height() - mark.height()) / 2), mark),
                        selected_mark_.image());
      right -= 8;
    }
    const ListRow& row = rows_[static_cast<size_t>(index)];
    const int width = std::max(0, right - left);
    painter.setFont(font);
    painter.setPen(index == selected_ ? kAccent : text_colour());
    if (row.detail.isEmpty()) {
      painter.drawText(QRect(left, row_rect.top(), width, row_rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       ElideText(row.text, font, width));
    } else {
      // A row with a detail line splits in halves: the main text is bottom-aligned in the top half
      // and the detail top-aligned in the bottom half.
      const int half = row_rect.height() / 2;
      painter.drawText(QRect(left, row_rect.top() + 4, width, half - 2), Qt::AlignLeft | Qt::AlignBottom,
                       ElideText(row.text, font, width));
      painter.setFont(detail_font);
      painter.setPen(kInkQuiet);
      painter.drawText(QRect(left, row_rect.top() + half + 2, width, half - 6), Qt::AlignLeft | Qt::AlignTop,
                       ElideText(row.detail, detail_font, width));
    }
  }
  // Rows below the fold: a thin position mark at the right.
  if (MaxScroll() > 0) {
    const int track = rect.height() - 8;
    // The thumb's share of the track matches the visible share of the rows, with a minimum of 20
    // px. For a 200 px list of 10 rows of 40 px: track 192, thumb 96, MaxScroll 200; at scroll_
    // 100 the thumb's top is 4 + 96*100/200 = 52.
    const int thumb = std::max(20, track * rect.height() / (row_count() * row_height_));
    const int top = 4 + (track - thumb) * scroll_ / MaxScroll();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC3, 0xCC, 0xDB));
    painter.drawRoundedRect(QRectF(rect.right() - 5, top, 3, thumb), 1.5, 1.5);
  }
}

bool CListEx::OnMouseMove(const QPoint& point) {
  const int row = RowAt(point);
  if (row != hovered_) {
    hovered_ = row;
    Invalidate();
  }
  // Returns true even when no row is under the point.
  return true;
}

bool CListEx::OnLButtonDown(const QPoint& point) {
  pressed_row_ = RowAt(point);
  // The pressed row is remembered so that a release on a different row is not a click.
  return pressed_row_ >= 0;
}

bool CListEx::OnLButtonUp(const QPoint& point) {
  const int row = RowAt(point);
  const bool clicked = row >= 0 && row == pressed_row_;
  pressed_row_ = -1;
  if (!clicked) return false;
  SetSelected(row);
  Notify(kCodeClicked, IndexPayload(row));
  return true;
}

bool CListEx::OnMouseWheel(const QPoint& /*point*/, int delta) {
  // One wheel notch (delta 120) moves one row height, and a positive delta scrolls toward the top.
  // The clamp keeps scroll_ within 0..MaxScroll().
  const int scroll = std::clamp(scroll_ - delta * row_height_ / 120, 0, MaxScroll());
  if (scroll == scroll_) return false;
  scroll_ = scroll;
  Invalidate();
  return true;
}

void CListEx::Activate() {
  // Keyboard: the next row down (wrapping) becomes the choice.
  if (row_count() == 0) return;
  // With no selection (-1) this picks row 0, and from the last row it wraps to 0.
  const int row = (selected_ + 1) % row_count();
  SetSelected(row);
  Notify(kCodeClicked, IndexPayload(row));
}

QString CListEx::AccessibleName() const {
  const QString name = CControlBaseFont::AccessibleName();
  if (!name.isEmpty()) return name;
  // Without an explicit name, the selected row's text is used.
  return selected_ >= 0 ? rows_[static_cast<size_t>(selected_)].text : QString();
}

CMenuItem::CMenuItem(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, const QString& text)
    : CControlBaseFont(host, container, id, rect, text) {
  SetFont(QStringLiteral("Tahoma"), 14);
  SetTextColor(kInk);
  SetAlignment(HAlign::kNear, VAlign::kCentre);
}

void CMenuItem::SetChosen(bool chosen) {
  // Repaints only on a real change.
  if (chosen == chosen_) return;
  chosen_ = chosen;
  Invalidate();
}

void CMenuItem::SetHot(bool hot) {
  if (hot == hot_) return;
  hot_ = hot;
  Invalidate();
}

void CMenuItem::Draw(QPainter& painter, const QRect& rect) {
  if (hot_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHoverFill);
    painter.drawRoundedRect(QRectF(rect).adjusted(2, 1, -2, -1), 6, 6);
  }
  DrawTextLine(painter, rect.adjusted(12, 0, -12, 0), GetText(), chosen_ ? kAccent : text_colour());
}

bool CMenuItem::OnMouseMove(const QPoint& point) {
  // A point outside the rect clears the hot state.
  SetHot(GetRect().contains(point));
  return true;
}

bool CMenuItem::OnLButtonUp(const QPoint& point) {
  // A release inside the item counts as a click even without a press on it.
  if (!GetRect().contains(point)) return false;
  Notify(kCodeClicked);
  return true;
}

}  // namespace vantrel::ui
