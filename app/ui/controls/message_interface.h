// The protocol between windowless controls and whoever contains them (a
// dialog, a pop-up, or a control with children): notifications travel up as
// (control id, code, data), redraw requests as areas of the host's client.
#pragma once

#include <QByteArray>
#include <QRect>
#include <cstdint>

namespace vantrel::ui {

class CControlBase;

// Notification codes of the button family and the scroll bar.
inline constexpr int kCodeScrolled = 0;  // data: the new position, 4 bytes
inline constexpr int kCodePressed = 1;   // left button went down inside
inline constexpr int kCodeClicked = 2;   // released inside after a press; list choices carry IndexPayload

class CMessageInterface {
 public:
  virtual ~CMessageInterface() = default;

  // A notification from a child control. The base ignores it.
  virtual int OnMessage(int /*control_id*/, int /*code*/, const QByteArray& /*data*/) { return 0; }
  // A child asks for `area` (host client coordinates) to be redrawn.
  virtual void InvalidateArea(const QRect& area, CControlBase* control) = 0;
};

// The 8-byte block of a list choice: the chosen index, then 257.
QByteArray IndexPayload(int index);
// The 4-byte block of a scroll position.
QByteArray IntPayload(int value);
// The n-th 32-bit integer of a block; `fallback` when the block is too short.
int32_t PayloadInt(const QByteArray& data, int n, int32_t fallback = -1);

}  // namespace vantrel::ui
