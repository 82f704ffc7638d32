// Pure helpers of the borderless windows: which resize edges a point is on,
// a frameless window's drag-to-move and drag-to-resize, and which dropped
// entry becomes the skin background.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <optional>

namespace vantrel::ui {

// Width of the resize border of a resizable window (0 while maximised).
inline constexpr int kResizeBorder = 3;

// The edges within `border` pixels of `point` (client coordinates); none
// when `border` is 0.
Qt::Edges BorderEdgesAt(const QPoint& point, const QSize& client, int border);
// The cursor for a set of edges.
Qt::CursorShape CursorForEdges(Qt::Edges edges);
// The window geometry after dragging `edges` by `delta` from `start`, kept
// within the minimum and maximum sizes.
QRect ResizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum,
                      const QSize& maximum);

// The first dropped entry that is not a folder and ends in "bmp", "jpg" or
// "png" (any case); nullopt when there is none.
std::optional<QString> PickSkinImage(const QStringList& paths);

}  // namespace vantrel::ui
