/*
 * Draws an image button from one pre-rendered strip. The strip holds the four state cells of the
 * skin picture, each with the caption, then kFadeCells blends from normal to hover. Draw copies
 * only the cell VisibleCell picks, so each fade step from OnTimerTick is just a repaint. Mouse
 * handlers feed hits to look_, repaint when it reports a change, and send pressed and clicked
 * notices. A new picture or caption, size or device pixel ratio discards the strip, and the next
 * Draw rebuilds it.
 */
#include "app/ui/controls/image_button.h"

#include <QPainter>

#include "app/ui/controls/image_ops.h"

namespace vantrel::ui {
namespace {

constexpr int kNormal = ButtonState::kNormal, kHover = ButtonState::kHover;

}  // namespace

CImageButton::CImageButton(ControlHost& host, CMessageInterface& container, int id, const QRect& rect,
                           int strip_base, const QString& caption)
    : CControlBaseFont(host, container, id, rect, caption) {
  SetFont(QStringLiteral("Tahoma"), 12);
  look_.set_hover_fade(true);
  image_.Load(host, strip_base, 4, 1);
}

bool CImageButton::SetImage(int strip_base) {
  if (!image_.Load(host(), strip_base, 4, 1)) return false;
  // Clearing strip_ makes the next Draw rebuild it with the new picture; a failed load returns
  // before this and keeps the old strip.
  strip_ = QImage();
  Invalidate();
  return true;
}

void CImageButton::SetText(const QString& text) {
  // The caption is baked into the strip, so the strip must be rebuilt.
  strip_ = QImage();
  CControlBaseFont::SetText(text);
}

void CImageButton::BuildStrip() {
  const qreal ratio = host().DevicePixelRatio();
  const QSize cell = rect().size();
  // The size is in device pixels: an 80x30 button at ratio 2 gives (80*12*2)x(30*2) = 1920x60.
  strip_ = QImage(QSize(cell.width() * (4 + kFadeCells), cell.height()) * ratio, QImage::Format_ARGB32_Premultiplied);
  strip_.setDevicePixelRatio(ratio);
  strip_.fill(Qt::transparent);
  strip_cell_size_ = cell;
  QPainter painter(&strip_);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  // The fourth cell's caption is translucent white.
  const QColor caption_colours[4] = {text_colour(), text_colour(), text_colour(), QColor(255, 255, 255, 200)};
  const auto draw_state = [&](int state, const QRect& target) {
    if (!image_.IsNull()) DrawNineSlice(painter, target, image_.image(), image_.CellSource(state), target.height() / 2);
    DrawTextLine(painter, target.adjusted(6, 0, -6, 0), GetText(), caption_colours[state]);
  };
  for (int state = 0; state < 4; ++state) draw_state(state, QRect(QPoint(state * cell.width(), 0), cell));
  // Cross-fades: the normal cell fading out while the hover cell fades in.
  for (int k = 1; k <= kFadeCells; ++k) {
    // Blend k lands in cell 3+k, so the blends fill cells 4 to 11; at k=8 the normal layer has
    // opacity 0 and the cell equals hover.
    const QRect target(QPoint((3 + k) * cell.width(), 0), cell);
    painter.setOpacity(1.0 - static_cast<qreal>(k) / kFadeCells);
    draw_state(kNormal, target);
    painter.setOpacity(static_cast<qreal>(k) / kFadeCells);
    draw_state(kHover, target);
  }
}

int CImageButton::VisibleCell() const { return look_.Fading() ? 3 + look_.fade_level() : look_.state(); }

void CImageButton::Draw(QPainter& painter, const QRect& rect) {
  // The strip is rebuilt when it is missing or when the size or device pixel ratio it was built
  // for no longer matches.
  if (strip_.isNull() || strip_cell_size_ != rect.size() || !qFuzzyCompare(strip_.devicePixelRatio(), host().DevicePixelRatio())) {
    BuildStrip();
  }
  const qreal ratio = strip_.devicePixelRatio();
  // The source rect is in strip device pixels, one cell width per index.
  const QRectF source(VisibleCell() * rect.width() * ratio, 0, rect.width() * ratio, rect.height() * ratio);
  painter.drawImage(rect, strip_, source);
}

bool CImageButton::OnTimerTick() {
  if (!look_.Tick()) return false;
  Invalidate();
  return true;
}

void CImageButton::SetDisabled(bool disabled) {
  CControlBase::SetDisabled(disabled);
  if (look_.SetDisabled(disabled)) Invalidate();
}

bool CImageButton::OnMouseMove(const QPoint& point) {
  if (look_.Move(GetRect().contains(point), disabled(), host())) Invalidate();
  return !disabled();
}

bool CImageButton::OnLButtonDown(const QPoint& point) {
  if (!look_.Press(GetRect().contains(point), host())) return false;
  Invalidate();
  Notify(kCodePressed);
  return true;
}

bool CImageButton::OnLButtonUp(const QPoint& point) {
  bool changed = false;
  const ButtonState::Release release = look_.Up(GetRect().contains(point), host(), &changed);
  if (changed) Invalidate();
  if (release == ButtonState::Release::kClick) Notify(kCodeClicked);
  return release != ButtonState::Release::kNone;
}

void CImageButton::Activate() {
  if (disabled() || !visible()) return;
  Notify(kCodePressed);
  Notify(kCodeClicked);
}

}  // namespace vantrel::ui
