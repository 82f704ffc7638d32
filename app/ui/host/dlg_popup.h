// CDlgPopup: a pop-up window owned by another window, with its own
// windowless controls. It renders into a premultiplied ARGB image: with a
// compositing manager the window shows it with per-pixel alpha, without one
// the window is shaped to the image's opaque pixels. It reports to its owner
// with posted 6124 events carrying its popup id, and closes when its work is
// done (or when the user clicks elsewhere or presses Esc).
#pragma once

#include <QBasicTimer>
#include <QPointer>
#include <QWidget>

#include "app/ui/controls/control_host.h"
#include "app/ui/controls/message_interface.h"
#include "app/ui/controls/skin_image.h"
#include "app/ui/host/control_surface.h"
#include "app/ui/host/timer.h"

namespace vantrel::ui {

// Code of a 6124 report from a pop-up that closed without a choice.
inline constexpr int kCodePopupDismissed = 0;

class CDlgPopup : public QWidget, public CTimer, public CMessageInterface, public ControlHost {
  Q_OBJECT

 public:
  // `owner` receives the reports; the pop-up covers `screen_rect`.
  CDlgPopup(QWidget* owner, int popup_id, const QRect& screen_rect);
  ~CDlgPopup() override;

  // Lays the controls out and shows the pop-up in front.
  void Open();
  // Closes without reporting anything (its owner is replacing or leaving it).
  void CloseSilently();
  int popup_id() const { return popup_id_; }
  // Background from a resource: 9-slice with `corner` when corner > 0, else at natural size.
  void SetBackground(int resource_id, int corner);
  bool translucent() const { return translucent_; }
  const ControlSurface& surface() const { return surface_; }
  ControlSurface& surface() { return surface_; }
  // The last rendered frame (what the window shows).
  const QImage& frame() const { return frame_; }

  // ControlHost
  QWidget* HostWidget() override { return this; }
  void SetTimer(int id, int interval_ms) override { CTimer::SetTimer(id, interval_ms); }
  void KillTimer(int id) override { CTimer::KillTimer(id); }
  void RequestAnimation() override;
  void OpenDropList(const DropListRequest& /*request*/) override {}
  qreal DevicePixelRatio() const override { return devicePixelRatioF(); }
  // CMessageInterface
  void InvalidateArea(const QRect& area, CControlBase* control) override;

 protected:
  virtual void InitUI(const QRect& client) = 0;
  // Drawn between the background and the controls.
  virtual void DrawContent(QPainter& /*painter*/, const QRect& /*client*/) {}
  // Tells the owner (6124 with the popup id). A pop-up that reported does not report its dismissal.
  void Report(int code, const QByteArray& data = {});
  // Reports and closes.
  void Finish(int code, const QByteArray& data = {});

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Render();

  QPointer<QWidget> owner_;
  int popup_id_;
  SkinImage background_;
  int background_corner_ = 0;
  ControlSurface surface_;
  QBasicTimer animation_timer_;
  QImage frame_;
  bool frame_stale_ = true;
  bool translucent_ = false;
  bool reported_ = false;
  bool opened_ = false;
};

}  // namespace vantrel::ui
