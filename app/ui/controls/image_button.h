// CImageButton: a button from one picture of four equal cells side by side
// (normal, hover, pressed, disabled) with a caption. Its strip of 4 + N cells
// (the states, then N cross-fades from normal to hover) is built once per
// look, so a hover fade step only changes which cell is shown.
#pragma once

#include "app/ui/controls/button_state.h"
#include "app/ui/controls/control_base_font.h"
#include "app/ui/controls/skin_image.h"

namespace vantrel::ui {

class CImageButton : public CControlBaseFont {
 public:
  static constexpr int kFadeCells = 8;

  CImageButton(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, int strip_base,
               const QString& caption);

  bool SetImage(int strip_base);
  void SetHoverFade(bool enabled) { look_.set_hover_fade(enabled); }
  int state() const { return look_.state(); }
  // The strip cell on show: a state, or 4 + k during a fade.
  int VisibleCell() const;

  void Draw(QPainter& painter, const QRect& rect) override;
  void SetDisabled(bool disabled) override;
  void SetText(const QString& text) override;
  bool OnTimerTick() override;
  void Activate() override;
  bool AcceptsKeyboardFocus() const override { return true; }
  QAccessible::Role AccessibleRole() const override { return QAccessible::PushButton; }

 protected:
  bool OnMouseMove(const QPoint& point) override;
  bool OnLButtonDown(const QPoint& point) override;
  bool OnLButtonUp(const QPoint& point) override;

 private:
  // Builds the 4 + N cell strip at the control's size.
  void BuildStrip();

  SkinImage image_;
  QImage strip_;
  QSize strip_cell_size_;
  ButtonState look_{kFadeCells};
};

}  // namespace vantrel::ui
