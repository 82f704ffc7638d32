// SkinImage: one decoded picture and its cell size (a strip of equal cells,
// columns x rows). Image controls hold one each.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

namespace vantrel::ui {

class ControlHost;

class SkinImage {
 public:
  // Loads the picture of `resource_id` (its whole strip when columns x rows > 1)
  // at the host's pixel ratio. False when the resource is unknown; the
  // previous picture then stays.
  bool Load(const ControlHost& host, int resource_id, int columns = 1, int rows = 1);
  // Takes an image that is already decoded.
  void Set(const QImage& image, int columns = 1, int rows = 1);

  bool IsNull() const { return image_.isNull(); }
  const QImage& image() const { return image_; }
  int resource_id() const { return resource_id_; }
  // Cell size in logical pixels.
  QSize CellSize() const;
  // A cell's rectangle in the image's own pixels.
  QRectF CellSource(int column, int row = 0) const;

 private:
  QImage image_;
  int columns_ = 1;
  int rows_ = 1;
  int resource_id_ = 0;
};

}  // namespace vantrel::ui
