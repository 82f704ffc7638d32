/*
 * Computes frameless-window resize geometry and cursors, and picks a skin file, with no widget
 * state.
 */
#include "app/ui/host/window_frame.h"

#include <QFileInfo>
#include <algorithm>

namespace vantrel::ui {

Qt::Edges BorderEdgesAt(const QPoint& point, const QSize& client, int border) {
  Qt::Edges edges;
  if (border <= 0) return edges;
  // With a 400x300 client and border 3, point (1,299) is on both the left and the bottom edge, a
  // corner.
  if (point.x() < border) edges |= Qt::LeftEdge;
  if (point.x() >= client.width() - border) edges |= Qt::RightEdge;
  if (point.y() < border) edges |= Qt::TopEdge;
  if (point.y() >= client.height() - border) edges |= Qt::BottomEdge;
  return edges;
}

Qt::CursorShape CursorForEdges(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    // Top-left and bottom-right corners take the backslash diagonal cursor; the other two corners
    // the slash one.
    const bool main_diagonal = (edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge);
    return main_diagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  if (horizontal) return Qt::SizeHorCursor;
  if (vertical) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}

QRect ResizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum,
                      const QSize& maximum) {
  int left = start.left(), top = start.top(), right = start.right(), bottom = start.bottom();
  // QRect's right is left+width-1, so width is right+1-left; a 400-wide window from x=100 (right
  // 499) with minimum width 300 stops its left edge at 200. std::clamp needs the minimum no larger
  // than the maximum.
  if (edges & Qt::LeftEdge) left = std::clamp(left + delta.x(), right + 1 - maximum.width(), right + 1 - minimum.width());
  if (edges & Qt::RightEdge) right = std::clamp(right + delta.x(), left - 1 + minimum.width(), left - 1 + maximum.width());
  if (edges & Qt::TopEdge) top = std::clamp(top + delta.y(), bottom + 1 - maximum.height(), bottom + 1 - minimum.height());
  if (edges & Qt::BottomEdge) bottom = std::clamp(bottom + delta.y(), top - 1 + minimum.height(), top - 1 + maximum.height());
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::optional<QString> PickSkinImage(const QStringList& paths) {
  for (const QString& path : paths) {
    if (QFileInfo(path).isDir()) continue;
    // Only the last three characters are compared, lowercased; a folder is skipped whatever its
    // name.
    const QString ending = path.right(3).toLower();
    if (ending == QLatin1String("bmp") || ending == QLatin1String("jpg") || ending == QLatin1String("png")) return path;
  }
  return std::nullopt;
}

}  // namespace vantrel::ui
