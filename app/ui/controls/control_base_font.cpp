/*
 * Supplies the text side of controls: a FontSpec becomes a QFont, the alignment enums map to Qt
 * flags, and text is elided to a width. CControlBaseFont keeps text, font, colour and alignment;
 * each setter returns early on an unchanged value and otherwise invalidates, so redraws happen
 * only on real change. DrawTextLine applies all of them when a subclass draws.
 */
#include "app/ui/controls/control_base_font.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/ui/art/fonts.h"

namespace vantrel::ui {

QFont FontSpec::ToFont() const {
  // The face named by kUiFontFace comes from UiFont; any other face is looked up by name. Size,
  // weight and slant are then set on either.
  QFont font = face == QLatin1String(kUiFontFace) ? UiFont(pixel_size) : QFont(face);
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

Qt::Alignment ToQtAlignment(HAlign horizontal, VAlign vertical) {
  // Any value other than centre or far gives left alignment, and vertically top.
  Qt::Alignment flags = horizontal == HAlign::kCentre ? Qt::AlignHCenter
                        : horizontal == HAlign::kFar  ? Qt::AlignRight
                                                      : Qt::AlignLeft;
  flags |= vertical == VAlign::kCentre ? Qt::AlignVCenter : vertical == VAlign::kBottom ? Qt::AlignBottom : Qt::AlignTop;
  return flags;
}

QString ElideText(const QString& text, const QFont& font, int width) {
  const QFontMetricsF metrics(font);
  // Trailing spaces are measured like any other character.
  if (metrics.horizontalAdvance(text) <= width) return text;
  return metrics.elidedText(text, Qt::ElideRight, width);
}

CControlBaseFont::CControlBaseFont(ControlHost& host, CMessageInterface& container, int id, const QRect& rect,
                                   const QString& text)
    : CControlBase(host, container, id, rect), text_(text) {}

void CControlBaseFont::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  Invalidate();
  // Announced because the default accessible name is the text; only when an interface exists and
  // accessibility is active.
  if (accessible_id() != 0 && QAccessible::isActive()) {
    QAccessibleEvent event(QAccessible::accessibleInterface(accessible_id()), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void CControlBaseFont::SetTextColor(QColor colour) {
  if (colour == text_colour_) return;
  text_colour_ = colour;
  Invalidate();
}

void CControlBaseFont::SetAlignment(HAlign horizontal, VAlign vertical) {
  if (horizontal == halign_ && vertical == valign_) return;
  halign_ = horizontal;
  valign_ = vertical;
  Invalidate();
}

void CControlBaseFont::SetFont(const QString& face, int pixel_size, bool bold, bool italic) {
  const FontSpec spec{face, pixel_size, bold, italic};
  // Compared field by field since FontSpec has no equality operator.
  if (spec.face == font_.face && spec.pixel_size == font_.pixel_size && spec.bold == font_.bold &&
      spec.italic == font_.italic) {
    return;
  }
  font_ = spec;
  Invalidate();
}

QString CControlBaseFont::AccessibleName() const {
  const QString name = CControlBase::AccessibleName();
  // An explicit accessible name wins; with none set, the shown text is read out.
  return name.isEmpty() ? text_ : name;
}

void CControlBaseFont::DrawTextLine(QPainter& painter, const QRect& rect, const QString& text, QColor colour) const {
  const QFont font = font_.ToFont();
  painter.setFont(font);
  painter.setPen(colour);
  // TextSingleLine keeps the text on one line; text too wide for the rectangle ends in an
  // ellipsis.
  painter.drawText(rect, static_cast<int>(ToQtAlignment(halign_, valign_) | Qt::TextSingleLine),
                   ElideText(text, font, rect.width()));
}

}  // namespace vantrel::ui
