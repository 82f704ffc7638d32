/*
 * Hosts windowless controls in an owned pop-up that draws everything into one cached image,
 * frame_, and copies it to the screen. Changes only mark the frame stale; the next paintEvent
 * re-renders background, content and controls in one pass, and without a compositor also reshapes
 * the window to the image's alpha. Mouse, wheel and timer events go to the control surface, whose
 * Tick drives a 25 ms animation timer. Report, CloseSilently and hideEvent share reported_, so a
 * dismissal report follows only when nothing was reported before.
 */
#include "app/ui/host/dlg_popup.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui/controls/image_ops.h"
#include "app/ui/controls/notify_event.h"
#include "app/ui/host/compositor.h"
#include "app/ui/host/host_accessible.h"

namespace vantrel::ui {

CDlgPopup::CDlgPopup(QWidget* owner, int popup_id, const QRect& screen_rect)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      CTimer(static_cast<QObject&>(*this)),
      owner_(owner),
      popup_id_(popup_id) {
  InstallHostAccessibility();
  // Per-pixel alpha needs a running compositor; without one, Render falls back to a window mask.
  translucent_ = CompositorRunning();
  if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setGeometry(screen_rect);
}

CDlgPopup::~CDlgPopup() { surface_.Clear(); }

void CDlgPopup::Open() {
  if (!opened_) {
    opened_ = true;
    // Controls are created once, on the first Open, against a client rectangle at the origin;
    // later Opens only show the window again.
    InitUI(QRect(QPoint(0, 0), size()));
  }
  show();
  raise();
  activateWindow();
}

void CDlgPopup::CloseSilently() {
  // Setting reported_ first keeps hideEvent from sending the dismissal report.
  reported_ = true;
  hide();
}

void CDlgPopup::SetBackground(int resource_id, int corner) {
  background_.Load(*this, resource_id);
  background_corner_ = corner;
  frame_stale_ = true;
  update();
}

void CDlgPopup::RequestAnimation() {
  // One 25 ms timer serves every animating control; timerEvent stops it once the surface's Tick
  // returns false.
  if (!animation_timer_.isActive()) animation_timer_.start(25, this);
}

void CDlgPopup::InvalidateArea(const QRect& area, CControlBase* /*control*/) {
  frame_stale_ = true;
  update(area);
}

void CDlgPopup::Report(int code, const QByteArray& data) {
  // Marked before posting so a later hide does not add a dismissal report.
  reported_ = true;
  PostNotify(owner_, kChildNotifyEvent, popup_id_, code, data);
}

void CDlgPopup::Finish(int code, const QByteArray& data) {
  Report(code, data);
  hide();
}

void CDlgPopup::Render() {
  const qreal ratio = devicePixelRatioF();
  // The frame is kept in device pixels: a 122x96 pop-up at ratio 2 gets a 244x192 image,
  // reallocated only when that size changes.
  const QSize pixels = size() * ratio;
  if (frame_.size() != pixels) {
    frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    frame_.setDevicePixelRatio(ratio);
  }
  frame_.fill(Qt::transparent);
  QPainter painter(&frame_);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  const QRect client = rect();
  if (!background_.IsNull()) {
    if (background_corner_ > 0) {
      DrawNineSlice(painter, client, background_.image(), background_corner_);
    } else {
      painter.drawImage(QRect(QPoint(0, 0), background_.CellSize()), background_.image());
    }
  }
  DrawContent(painter, client);
  surface_.Composite(painter, client);
  painter.end();
  frame_stale_ = false;
  if (!translucent_) {
    // No compositor: the window takes the shape of the picture's visible pixels.
    QImage alpha = frame_.createAlphaMask(Qt::ThresholdAlphaDither);
    // The mask is in logical pixels, so a high-DPI alpha image is scaled down to the widget size.
    if (alpha.size() != size()) alpha = alpha.scaled(size());
    setMask(QBitmap::fromImage(alpha));
  }
}

void CDlgPopup::paintEvent(QPaintEvent* event) {
  if (frame_stale_ || frame_.isNull()) Render();
  QPainter painter(this);
  // Source mode copies the frame's alpha as it is instead of blending it over what was there.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(event->rect(), frame_, QRectF(QPointF(event->rect().topLeft()) * frame_.devicePixelRatio(),
                                                  QSizeF(event->rect().size()) * frame_.devicePixelRatio()));
}

void CDlgPopup::mouseMoveEvent(QMouseEvent* event) {
  surface_.MouseMove(event->position().toPoint());
  const Qt::CursorShape shape = surface_.Cursor();
  if (shape == Qt::ArrowCursor) {
    unsetCursor();
  } else {
    setCursor(shape);
  }
}

void CDlgPopup::mousePressEvent(QMouseEvent* event) {
  // While a Qt::Popup is open it receives presses anywhere; QWidget's handler closes it, and
  // hideEvent then reports the dismissal.
  if (!rect().contains(event->position().toPoint())) {
    QWidget::mousePressEvent(event);  // outside: the pop-up closes
    return;
  }
  if (event->button() == Qt::LeftButton) surface_.LButtonDown(event->position().toPoint());
  if (event->button() == Qt::RightButton) surface_.RButtonDown(event->position().toPoint());
}

void CDlgPopup::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) surface_.LButtonUp(event->position().toPoint());
  if (event->button() == Qt::RightButton) surface_.RButtonUp(event->position().toPoint());
}

void CDlgPopup::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) surface_.LButtonDblClk(event->position().toPoint());
}

void CDlgPopup::wheelEvent(QWheelEvent* event) {
  surface_.MouseWheel(event->position().toPoint(), event->angleDelta().y());
}

void CDlgPopup::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  surface_.MouseLeave();
}

void CDlgPopup::timerEvent(QTimerEvent* event) {
  if (event->timerId() == animation_timer_.timerId()) {
    if (!surface_.Tick()) animation_timer_.stop();
    return;
  }
  if (const auto id = TimerIdOf(*event)) {
    surface_.OfferTimer(*id);
    return;
  }
  QWidget::timerEvent(event);
}

void CDlgPopup::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Runs for Esc, outside clicks and plain hide(); only a pop-up that has not reported sends
  // kCodePopupDismissed.
  if (!reported_) Report(kCodePopupDismissed);
}

}  // namespace vantrel::ui
