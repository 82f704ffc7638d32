/*
 * Offer may run on any thread and keeps only the newest picture in offered_, queueing at most one
 * TakeOffered on the window's thread, which moves it into shown_ and repaints. paintEvent reads
 * only shown_, so it needs no lock.
 */
#include "receiver/show/picture_window.h"

#include <QMetaObject>
#include <QPainter>

namespace receiver::show {

PictureWindow::PictureWindow(const QString& receiver_name, const QString& program)
    : waiting_text_(QStringLiteral("%1\nWaiting for a sender to cast to this receiver").arg(receiver_name)) {
  setWindowTitle(QStringLiteral("%1 - %2").arg(receiver_name, program));
  // paintEvent fills the whole area black first, so Qt need not clear it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(960, 540);
}

void PictureWindow::Offer(QImage picture) {
  std::lock_guard lock(mutex_);
  offered_ = std::move(picture);
  // The already queued take will pick up this newer picture; earlier ones not yet taken are
  // dropped.
  if (take_queued_) return;
  take_queued_ = true;
  // Runs on the window's thread; dropped by Qt if the window is gone by then.
  QMetaObject::invokeMethod(this, [this] { TakeOffered(); }, Qt::QueuedConnection);
}

void PictureWindow::TakeOffered() {
  {
    std::lock_guard lock(mutex_);
    shown_ = std::move(offered_);
    offered_ = QImage();
    // Cleared under the lock so the next Offer queues a new take.
    take_queued_ = false;
  }
  update();
}

void PictureWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (shown_.isNull()) {
    painter.setPen(Qt::lightGray);
    painter.drawText(rect(), Qt::AlignCenter, waiting_text_);
    return;
  }
  QSize fitted = shown_.size();
  // A 1920 x 1080 picture in a 960 x 600 window becomes 960 x 540, centred with black bands above
  // and below.
  fitted.scale(size(), Qt::KeepAspectRatio);
  QRect target(QPoint(0, 0), fitted);
  target.moveCenter(rect().center());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, shown_);
}

}  // namespace receiver::show
