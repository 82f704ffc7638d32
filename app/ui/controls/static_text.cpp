/*
 * Draws a text control with an optional icon, either as several lines or as one line with a
 * coloured highlight kept at its end. A clickable label sends code 1 on a press and code 2 on a
 * release inside after a press. CTimerStaticText shows text until the window timer with its id
 * fires, then clears it.
 */
#include "app/ui/controls/static_text.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vantrel::ui {

CStaticText::CStaticText(ControlHost& host, CMessageInterface& container, int id, const QRect& rect,
                         const QString& text)
    : CControlBaseFont(host, container, id, rect, text) {}

void CStaticText::SetIcon(int resource_id) {
  // A failed load keeps the old icon and skips the redraw.
  if (icon_.Load(host(), resource_id)) Invalidate();
}

void CStaticText::SetHighlight(const QString& text, QColor colour) {
  highlight_ = text;
  highlight_colour_ = colour;
  Invalidate();
}

void CStaticText::SetMultiLine(bool multi_line) {
  multi_line_ = multi_line;
  Invalidate();
}

void CStaticText::SetClickable(bool clickable) {
  clickable_ = clickable;
  set_cursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CStaticText::Draw(QPainter& painter, const QRect& rect) {
  QRect text_rect = rect;
  if (!icon_.IsNull()) {
    const QSize icon = icon_.CellSize();
    painter.drawImage(QRect(QPoint(rect.left(), rect.top() + (rect.height() - icon.height()) / 2), icon),
                      icon_.image(), icon_.CellSource(0));
    // The icon is vertically centred at the left, and the text starts 6 pixels past it.
    text_rect.setLeft(rect.left() + icon.width() + 6);
  }
  QColor colour = text_colour();
  // Disabled text is drawn at half its alpha.
  if (disabled()) colour.setAlphaF(colour.alphaF() * 0.5);
  if (multi_line_) {
    const QFont font = font_spec().ToFont();
    const QFontMetricsF metrics(font);
    const QStringList lines = GetText().split(QLatin1Char('\n'));
    const int line_height = static_cast<int>(std::ceil(metrics.lineSpacing()));
    int top = text_rect.top();
    // Each line takes ceil(line spacing). Centring subtracts the whole block's height, so three
    // 14-pixel lines in 60 pixels start 9 pixels down.
    if (valign() == VAlign::kCentre) top += (text_rect.height() - line_height * static_cast<int>(lines.size())) / 2;
    if (valign() == VAlign::kBottom) top = text_rect.bottom() + 1 - line_height * static_cast<int>(lines.size());
    for (const QString& line : lines) {
      DrawTextLine(painter, QRect(text_rect.left(), top, text_rect.width(), line_height), line, colour);
      top += line_height;
    }
    return;
  }
  if (highlight_.isEmpty()) {
    DrawTextLine(painter, text_rect, GetText(), colour);
    return;
  }
  // The highlight keeps its place at the end; the main text gives way.
  const QFont font = font_spec().ToFont();
  const int highlight_width = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(highlight_)));
  const int main_width = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(GetText())));
  // With width 100, a highlight of 30 and main text of 90, the main text gets 70 and is elided to
  // fit, and the highlight follows at 70.
  const int available = std::max(0, text_rect.width() - highlight_width);
  const int shown_main = std::min(main_width, available);
  int left = text_rect.left();
  if (halign() == HAlign::kCentre) left += (text_rect.width() - shown_main - highlight_width) / 2;
  if (halign() == HAlign::kFar) left = text_rect.right() + 1 - shown_main - highlight_width;
  painter.setFont(font);
  painter.setPen(colour);
  const Qt::Alignment vertical = ToQtAlignment(HAlign::kNear, valign()) & Qt::AlignVertical_Mask;
  painter.drawText(QRect(left, text_rect.top(), shown_main, text_rect.height()),
                   static_cast<int>(Qt::AlignLeft | vertical | Qt::TextSingleLine), ElideText(GetText(), font, shown_main));
  painter.setPen(highlight_colour_);
  painter.drawText(QRect(left + shown_main, text_rect.top(), highlight_width + 1, text_rect.height()),
                   static_cast<int>(Qt::AlignLeft | vertical | Qt::TextSingleLine), highlight_);
}

bool CStaticText::OnMouseMove(const QPoint& /*point*/) { return true; }

bool CStaticText::OnLButtonDown(const QPoint& point) {
  if (!clickable_ || !GetRect().contains(point)) return false;
  // armed_ records a press inside the label, which a click requires.
  armed_ = true;
  Notify(kCodePressed);
  return true;
}

bool CStaticText::OnLButtonUp(const QPoint& point) {
  const bool was_armed = armed_;
  // armed_ is cleared on every release, so a later release without a fresh press never clicks.
  armed_ = false;
  if (!clickable_ || !was_armed || !GetRect().contains(point)) return false;
  Notify(kCodeClicked);
  return true;
}

void CStaticText::Activate() {
  // Keyboard activation of a clickable, enabled, visible label sends both codes at once.
  if (!clickable_ || disabled() || !visible()) return;
  Notify(kCodePressed);
  Notify(kCodeClicked);
}

CTimerStaticText::CTimerStaticText(ControlHost& host, CMessageInterface& container, int id, const QRect& rect)
    : CStaticText(host, container, id, rect) {
  set_mouse_enabled(false);
}

void CTimerStaticText::ShowText(const QString& text, int milliseconds) {
  SetText(text);
  // The timer with the control's id clears the text when it fires.
  host().SetTimer(id(), milliseconds);
}

bool CTimerStaticText::OnTimer(int timer_id) {
  if (timer_id != id()) return false;
  SetText(QString());
  // Clearing the text and killing the timer makes the text disappear once rather than on every
  // tick.
  host().KillTimer(id());
  return true;
}

}  // namespace vantrel::ui
