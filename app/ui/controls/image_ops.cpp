/*
 * Provides stateless picture helpers shared by the controls: the average colour of an image, RGB
 * to HSL, nine-slice frame drawing, alpha fades over a whole image or its top-left corner, and
 * multi-line text measurement. The fade routines convert the image in place to premultiplied ARGB
 * before scaling pixels.
 */
#include "app/ui/controls/image_ops.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vantrel::ui {

QColor AverageColour(const QImage& image) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return QColor(0, 0, 0);
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  // The sums stay far below 2^64, since each pixel adds at most 255 per channel.
  uint64_t red = 0, green = 0, blue = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      red += qRed(line[x]);
      green += qGreen(line[x]);
      blue += qBlue(line[x]);
    }
  }
  const uint64_t count = static_cast<uint64_t>(rgb.width()) * static_cast<uint64_t>(rgb.height());
  // Integer division truncates: pixels (255,0,0) and (0,0,255) average to (127,0,127).
  return QColor(static_cast<int>(red / count), static_cast<int>(green / count), static_cast<int>(blue / count));
}

Hsl RgbToHsl(QColor colour) {
  const double r = colour.redF(), g = colour.greenF(), b = colour.blueF();
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  const double lightness = (max + min) / 2;
  double hue = 0, saturation = 0;
  // Greys (max == min) keep hue and saturation 0.
  if (max > min) {
    const double delta = max - min;
    saturation = lightness > 0.5 ? delta / (2 - max - min) : delta / (max + min);
    if (max == r) {
      // Adding 6 before fmod keeps the red sector non-negative when blue exceeds green.
      hue = std::fmod((g - b) / delta + 6, 6);
    } else if (max == g) {
      hue = (b - r) / delta + 2;
    } else {
      hue = (r - g) / delta + 4;
    }
    hue *= 60;
  }
  // % 360 folds a hue that rounds to 360 back to 0. Pure red (1,0,0) gives lightness 0.5, delta 1,
  // saturation 1/(1+0) = 1 and hue 0, i.e. {0, 100, 50}.
  return {static_cast<int>(std::lround(hue)) % 360, static_cast<int>(std::lround(saturation * 100)),
          static_cast<int>(std::lround(lightness * 100))};
}

void DrawNineSlice(QPainter& painter, const QRect& target, const QImage& image, const QRectF& source, int corner) {
  if (image.isNull() || target.isEmpty()) return;
  const qreal ratio = image.devicePixelRatio();
  // Corners are capped at half the source and half the target so opposite corners never overlap.
  // With a 100x20 target and corner 16, dst_corner is 10; the middle row then has zero height and
  // is skipped below.
  const qreal src_corner = std::min({corner * ratio, source.width() / 2, source.height() / 2});
  const int dst_corner = std::min({corner, target.width() / 2, target.height() / 2});
  const qreal sx[4] = {source.left(), source.left() + src_corner, source.right() - src_corner, source.right()};
  const qreal sy[4] = {source.top(), source.top() + src_corner, source.bottom() - src_corner, source.bottom()};
  const int dx[4] = {target.left(), target.left() + dst_corner, target.left() + target.width() - dst_corner,
                     target.left() + target.width()};
  const int dy[4] = {target.top(), target.top() + dst_corner, target.top() + target.height() - dst_corner,
                     target.top() + target.height()};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // A QRect built from two points includes its bottom-right pixel, hence the -1.
      const QRect to(QPoint(dx[column], dy[row]), QPoint(dx[column + 1] - 1, dy[row + 1] - 1));
      const QRectF from(QPointF(sx[column], sy[row]), QPointF(sx[column + 1], sy[row + 1]));
      if (to.width() > 0 && to.height() > 0 && from.width() > 0 && from.height() > 0) {
        painter.drawImage(to, image, from);
      }
    }
  }
}

void DrawNineSlice(QPainter& painter, const QRect& target, const QImage& image, int corner) {
  DrawNineSlice(painter, target, image, QRectF(0, 0, image.width(), image.height()), corner);
}

void FadeOutLines(QImage& image, bool vertical) {
  // The premultiplied format lets all four channels be scaled by the same factor.
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int steps = vertical ? image.height() : image.width();
  // A single row or column would divide by zero below; the image is still converted.
  if (steps <= 1) return;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int position = vertical ? y : x;
      // With height 5 and vertical set, rows get alpha 255, 192, 128, 64 and 0.
      const int alpha = 255 - (255 * position) / (steps - 1);
      const QRgb pixel = line[x];
      line[x] = qRgba(qRed(pixel) * alpha / 255, qGreen(pixel) * alpha / 255, qBlue(pixel) * alpha / 255,
                      qAlpha(pixel) * alpha / 255);
    }
  }
}

void FadeCorner(QImage& image, int radius) {
  if (radius <= 0) return;
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < std::min(radius, image.height()); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < std::min(radius, image.width()); ++x) {
      // The distance is measured from the point (radius, radius). Pixels within radius keep their
      // alpha, and farther ones lose 255 per radius of extra distance. With radius 10, pixel (0,0)
      // is about 14.14 away and gets alpha 255 - 105 = 150.
      const double distance = std::hypot(radius - x, radius - y);
      const int alpha = distance <= radius ? 255 : std::max(0, 255 - static_cast<int>((distance - radius) * 255 / radius));
      const QRgb pixel = line[x];
      line[x] = qRgba(qRed(pixel) * alpha / 255, qGreen(pixel) * alpha / 255, qBlue(pixel) * alpha / 255,
                      qAlpha(pixel) * alpha / 255);
    }
  }
}

QSizeF MeasureText(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  qreal width = 0;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  // Empty text still splits into one empty line, which gives width 0 and a height of one line
  // spacing.
  return {width, metrics.lineSpacing() * lines.size()};
}

}  // namespace vantrel::ui
