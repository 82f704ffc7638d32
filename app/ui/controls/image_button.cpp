#include "app/ui/controls/image_button.h"

#include <QPainter>

#include "app/ui/controls/image_ops.h"

namespace vantrel::ui {
namespace {

constexpr int kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3;

}  // namespace

CImageButton::CImageButton(ControlHost& host, CMessageInterface& container, int id, const QRect& rect,
                           int strip_base, const QString& caption)
    : CControlBaseFont(host, container, id, rect, caption) {
  SetFont(QStringLiteral("Tahoma"), 12);
  image_.Load(host, strip_base, 4, 1);
}

bool CImageButton::SetImage(int strip_base) {
  if (!image_.Load(host(), strip_base, 4, 1)) return false;
  strip_ = QImage();
  Invalidate();
  return true;
}

void CImageButton::SetText(const QString& text) {
  strip_ = QImage();
  CControlBaseFont::SetText(text);
}

void CImageButton::BuildStrip() {
  const qreal ratio = host().DevicePixelRatio();
  const QSize cell = rect().size();
  strip_ = QImage(QSize(cell.width() * (4 + kFadeCells), cell.height()) * ratio, QImage::Format_ARGB32_Premultiplied);
  strip_.setDevicePixelRatio(ratio);
  strip_.fill(Qt::transparent);
  strip_cell_size_ = cell;
  QPainter painter(&strip_);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  const QColor caption_colours[4] = {text_colour(), text_colour(), text_colour(), QColor(255, 255, 255, 200)};
  const auto draw_state = [&](int state, const QRect& target) {
    if (!image_.IsNull()) DrawNineSlice(painter, target, image_.image(), image_.CellSource(state), target.height() / 2);
    DrawTextLine(painter, target.adjusted(6, 0, -6, 0), GetText(), caption_colours[state]);
  };
  for (int state = 0; state < 4; ++state) draw_state(state, QRect(QPoint(state * cell.width(), 0), cell));
  // Cross-fades: the normal cell fading out while the hover cell fades in.
  for (int k = 1; k <= kFadeCells; ++k) {
    const QRect target(QPoint((3 + k) * cell.width(), 0), cell);
    painter.setOpacity(1.0 - static_cast<qreal>(k) / kFadeCells);
    draw_state(kNormal, target);
    painter.setOpacity(static_cast<qreal>(k) / kFadeCells);
    draw_state(kHover, target);
  }
}

int CImageButton::VisibleCell() const {
  if (hover_fade_ && state_ != kPressed && state_ != kDisabled && fade_level_ > 0 && fade_level_ < kFadeCells) {
    return 3 + fade_level_;
  }
  return state_;
}

void CImageButton::Draw(QPainter& painter, const QRect& rect) {
  if (strip_.isNull() || strip_cell_size_ != rect.size() || !qFuzzyCompare(strip_.devicePixelRatio(), host().DevicePixelRatio())) {
    BuildStrip();
  }
  const qreal ratio = strip_.devicePixelRatio();
  const QRectF source(VisibleCell() * rect.width() * ratio, 0, rect.width() * ratio, rect.height() * ratio);
  painter.drawImage(rect, strip_, source);
}

void CImageButton::SetState(int state) {
  if (state == state_) return;
  state_ = state;
  if (hover_fade_ && (state == kHover || state == kNormal)) {
    host().RequestAnimation();
  } else {
    fade_level_ = state == kHover ? kFadeCells : 0;
  }
  Invalidate();
}

bool CImageButton::OnTimerTick() {
  if (!hover_fade_) return false;
  const int target = state_ == kHover ? kFadeCells : 0;
  if (fade_level_ == target) return false;
  fade_level_ += fade_level_ < target ? 1 : -1;
  Invalidate();
  return true;
}

void CImageButton::SetDisabled(bool disabled) {
  CControlBase::SetDisabled(disabled);
  state_ = disabled ? kDisabled : kNormal;
  fade_level_ = 0;
  Invalidate();
}

bool CImageButton::OnMouseMove(const QPoint& point) {
  if (disabled() || state_ == kPressed) return false;
  SetState(GetRect().contains(point) ? kHover : kNormal);
  return true;
}

bool CImageButton::OnLButtonDown(const QPoint& point) {
  if (!GetRect().contains(point)) return false;
  SetState(kPressed);
  Notify(kCodePressed);
  return true;
}

bool CImageButton::OnLButtonUp(const QPoint& point) {
  const bool was_pressed = state_ == kPressed;
  if (!GetRect().contains(point)) {
    SetState(kNormal);
    return was_pressed;
  }
  SetState(kHover);
  if (was_pressed) Notify(kCodeClicked);
  return was_pressed;
}

void CImageButton::Activate() {
  if (disabled() || !visible()) return;
  Notify(kCodePressed);
  Notify(kCodeClicked);
}

}  // namespace vantrel::ui
