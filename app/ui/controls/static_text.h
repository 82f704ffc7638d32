// CStaticText: one line of text (or several, when multi-line) with an
// ellipsis where it does not fit, an optional icon at the left and an
// optional highlighted ending in a second colour. CTimerStaticText shows a
// text for a while and then clears itself.
#pragma once

#include "app/ui/controls/control_base_font.h"
#include "app/ui/controls/skin_image.h"

namespace vantrel::ui {

class CStaticText : public CControlBaseFont {
 public:
  CStaticText(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, const QString& text = {});

  void SetIcon(int resource_id);
  // A text that ends the label, drawn in `colour`.
  void SetHighlight(const QString& text, QColor colour);
  // Lines split at "\n", each with its own ellipsis.
  void SetMultiLine(bool multi_line);
  // Labels that act for a button notify presses and clicks like one.
  void SetClickable(bool clickable);

  void Draw(QPainter& painter, const QRect& rect) override;
  void Activate() override;
  bool AcceptsKeyboardFocus() const override { return clickable_; }
  QAccessible::Role AccessibleRole() const override {
    return clickable_ ? QAccessible::PushButton : QAccessible::StaticText;
  }

 protected:
  bool OnMouseMove(const QPoint& point) override;
  bool OnLButtonDown(const QPoint& point) override;
  bool OnLButtonUp(const QPoint& point) override;

 private:
  SkinImage icon_;
  QString highlight_;
  QColor highlight_colour_;
  bool multi_line_ = false;
  bool clickable_ = false;
  bool armed_ = false;  // pressed inside, waiting for the release
};

// Shows a text for a number of milliseconds (the window timer with the
// control's id), then clears it.
class CTimerStaticText : public CStaticText {
 public:
  static constexpr int kDefaultId = 2000;

  CTimerStaticText(ControlHost& host, CMessageInterface& container, int id, const QRect& rect);

  void ShowText(const QString& text, int milliseconds);
  bool OnTimer(int timer_id) override;
};

}  // namespace vantrel::ui
