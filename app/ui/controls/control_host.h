// What a windowless control needs from the window it lives in. Implemented by
// the host windows (dialogs and pop-ups).
#pragma once

#include <QRect>
#include <QStringList>

class QWidget;

namespace vantrel::ui {

// A drop-down list opened under a control, or a menu at a point.
struct DropListRequest {
  int popup_id = 0;         // reported back with the choice (6124)
  QRect anchor;             // host client coordinates; the list opens under it, as wide
  QStringList items;
  int row_height = 32;
  int selected = -1;        // shown as chosen
};

class ControlHost {
 public:
  virtual ~ControlHost() = default;

  // The window whose client area the controls live in (notifications are posted to it).
  virtual QWidget* HostWidget() = 0;
  // A repeating window timer; OnTimer(id) is offered to the controls until one takes it.
  virtual void SetTimer(int id, int interval_ms) = 0;
  virtual void KillTimer(int id) = 0;
  // Keeps calling OnTimerTick on every control while any of them changes.
  virtual void RequestAnimation() = 0;
  // Opens a drop-down list; the choice comes back as a 6124 event with the popup id.
  virtual void OpenDropList(const DropListRequest& request) = 0;
  // Pixels per logical pixel of the window's screen.
  virtual qreal DevicePixelRatio() const = 0;
};

}  // namespace vantrel::ui
