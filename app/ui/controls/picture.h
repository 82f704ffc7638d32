// CArea (a vertical gradient of one colour) and CPicture (one image at its
// natural size, stretched, or as a 9-slice frame). Neither takes input.
#pragma once

#include "app/ui/controls/control_base.h"
#include "app/ui/controls/skin_image.h"

namespace vantrel::ui {

class CArea : public CControlBase {
 public:
  // Fills the rectangle with `colour`, alpha going from `start_alpha` (top) to `end_alpha` (bottom).
  CArea(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, QColor colour, int start_alpha,
        int end_alpha, bool follows_skin = false);

  void Draw(QPainter& painter, const QRect& rect) override;
  void OnSkinColor(QColor colour) override;
  QAccessible::Role AccessibleRole() const override { return QAccessible::Pane; }

 private:
  QColor colour_;
  int start_alpha_;
  int end_alpha_;
  bool follows_skin_;
};

enum class PictureMode { kNatural, kStretch, kNineSlice };

class CPicture : public CControlBase {
 public:
  CPicture(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, int resource_id = 0);

  // Reloads the picture; a missing resource keeps the previous one.
  bool SetImage(int resource_id);
  void SetMode(PictureMode mode, int corner = 0);
  void SetImageAlignment(Qt::Alignment alignment);

  void Draw(QPainter& painter, const QRect& rect) override;
  QAccessible::Role AccessibleRole() const override { return QAccessible::Graphic; }
  const SkinImage& image() const { return image_; }

 protected:
  // Draws the cell at `column` of the image the way the mode says.
  void DrawImageCell(QPainter& painter, const QRect& rect, const SkinImage& image, int column) const;
  SkinImage& mutable_image() { return image_; }

 private:
  SkinImage image_;
  PictureMode mode_ = PictureMode::kNatural;
  int corner_ = 0;
  Qt::Alignment alignment_ = Qt::AlignCenter;
};

}  // namespace vantrel::ui
