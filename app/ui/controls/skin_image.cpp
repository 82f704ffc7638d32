/*
 * Loads art at a host's pixel ratio and splits it into a grid of equal cells. It gives cell sizes
 * in logical pixels and source rectangles in device pixels.
 */
#include "app/ui/controls/skin_image.h"

#include "app/ui/art/art_catalog.h"
#include "app/ui/controls/control_host.h"

namespace vantrel::ui {

bool SkinImage::Load(const ControlHost& host, int resource_id, int columns, int rows) {
  const bool whole_strip = columns * rows > 1;
  QImage image = art::LoadArt(resource_id, whole_strip, host.DevicePixelRatio());
  if (image.isNull()) return false;
  Set(image, columns, rows);
  // Set clears the id, so Load records it afterwards.
  resource_id_ = resource_id;
  return true;
}

void SkinImage::Set(const QImage& image, int columns, int rows) {
  image_ = image;
  columns_ = std::max(1, columns);
  rows_ = std::max(1, rows);
  resource_id_ = 0;
}

QSize SkinImage::CellSize() const {
  if (image_.isNull()) return {};
  const QSizeF logical = image_.deviceIndependentSize();
  // A 96x32 image at ratio 2 with 3 columns is 48x16 logical, which gives 16x16 cells; fractions
  // are truncated.
  return {static_cast<int>(logical.width() / columns_), static_cast<int>(logical.height() / rows_)};
}

QRectF SkinImage::CellSource(int column, int row) const {
  // Source rectangles use device pixels, so the same image gives 32x32 cells.
  const qreal width = static_cast<qreal>(image_.width()) / columns_;
  const qreal height = static_cast<qreal>(image_.height()) / rows_;
  return {column * width, row * height, width, height};
}

}  // namespace vantrel::ui
