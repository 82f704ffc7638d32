// CControlBaseFont: a control that shows text in its own font and colour.
#pragma once

#include <QFont>

#include "app/ui/controls/control_base.h"

namespace vantrel::ui {

enum class HAlign { kNear = 0, kCentre = 1, kFar = 2 };
enum class VAlign { kTop = 0, kCentre = 1, kBottom = 2 };

// Default text colour: white with alpha 254.
inline constexpr QRgb kDefaultTextColour = 0xFEFFFFFF;

struct FontSpec {
  QString face = QStringLiteral("Tahoma");
  int pixel_size = 12;
  bool bold = false;
  bool italic = false;

  QFont ToFont() const;
};

class CControlBaseFont : public CControlBase {
 public:
  CControlBaseFont(ControlHost& host, CMessageInterface& container, int id, const QRect& rect,
                   const QString& text = {});

  // Each setter that changes a value redraws the control.
  virtual void SetText(const QString& text);
  virtual QString GetText() const { return text_; }
  virtual void SetTextColor(QColor colour);
  virtual void SetAlignment(HAlign horizontal, VAlign vertical);
  virtual void SetHAlign(HAlign horizontal) { SetAlignment(horizontal, valign_); }
  virtual void SetVAlign(VAlign vertical) { SetAlignment(halign_, vertical); }
  virtual void SetFont(const QString& face, int pixel_size, bool bold = false, bool italic = false);

  QString AccessibleName() const override;
  const FontSpec& font_spec() const { return font_; }
  QColor text_colour() const { return text_colour_; }
  HAlign halign() const { return halign_; }
  VAlign valign() const { return valign_; }

 protected:
  // One line of text in `rect`, cut with an ellipsis when it does not fit.
  void DrawTextLine(QPainter& painter, const QRect& rect, const QString& text, QColor colour) const;

 private:
  QString text_;
  FontSpec font_;
  HAlign halign_ = HAlign::kNear;
  VAlign valign_ = VAlign::kTop;
  QColor text_colour_ = QColor::fromRgba(kDefaultTextColour);
};

// Qt alignment flags for a horizontal and vertical alignment.
Qt::Alignment ToQtAlignment(HAlign horizontal, VAlign vertical);
// `text` cut with a trailing ellipsis to fit `width` pixels in `font` (trailing spaces count).
QString ElideText(const QString& text, const QFont& font, int width);

}  // namespace vantrel::ui
