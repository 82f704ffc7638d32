// Picture routines the controls and hosts share: 9-slice frames, average
// colour and HSL (the skin colour of a dropped background), fades.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace vantrel::ui {

struct Hsl {
  int hue = 0;         // 0-360
  int saturation = 0;  // 0-100
  int lightness = 0;   // 0-100
  friend bool operator==(const Hsl&, const Hsl&) = default;
};

// Average of each channel over all pixels (alpha ignored); black for an empty image.
QColor AverageColour(const QImage& image);
Hsl RgbToHsl(QColor colour);

// `source` (a part of `image` in its own pixels) drawn into `target` as a
// 9-slice frame: the four corners of `corner` logical pixels unscaled, the
// edges and the centre stretched.
void DrawNineSlice(QPainter& painter, const QRect& target, const QImage& image, const QRectF& source, int corner);
// Same over the whole image.
void DrawNineSlice(QPainter& painter, const QRect& target, const QImage& image, int corner);

// Alpha falling linearly from 255 to 0 across the height (vertical) or the width.
void FadeOutLines(QImage& image, bool vertical);
// Alpha falling radially from 255 at `radius` pixels from the top-left corner's centre to 0 at the corner.
void FadeCorner(QImage& image, int radius);
// Size of a multi-line text ("\n" separated) in `font`.
QSizeF MeasureText(const QString& text, const QFont& font);

}  // namespace vantrel::ui
