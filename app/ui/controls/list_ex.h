// CListEx: rows of an icon and a text with hover and selection highlights.
// A click selects a row and tells the owner (code 2 with (row, 257)); the
// wheel scrolls when the rows do not fit.
#pragma once

#include <vector>

#include "app/ui/controls/control_base_font.h"
#include "app/ui/controls/skin_image.h"

namespace vantrel::ui {

struct ListRow {
  QString text;
  QString detail;  // a second, quieter line (an address); may be empty
  int value = 0;
};

class CListEx : public CControlBaseFont {
 public:
  CListEx(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, int row_height, int icon_resource,
          int selected_mark_resource);

  void AddRow(const ListRow& row);
  void ClearRows();
  // Moves `index` to the top and keeps the selection on the same row.
  void MoveRowToTop(int index);
  void SetSelected(int index);
  int selected() const { return selected_; }
  int hovered() const { return hovered_; }
  int row_count() const { return static_cast<int>(rows_.size()); }
  const ListRow& row(int index) const { return rows_[static_cast<size_t>(index)]; }
  // The row under a client point, -1 for none.
  int RowAt(const QPoint& point) const;
  QRect RowRect(int index) const;

  void Draw(QPainter& painter, const QRect& rect) override;
  void Activate() override;
  bool AcceptsKeyboardFocus() const override { return true; }
  QAccessible::Role AccessibleRole() const override { return QAccessible::List; }
  QString AccessibleName() const override;

 protected:
  bool OnMouseMove(const QPoint& point) override;
  bool OnLButtonDown(const QPoint& point) override;
  bool OnLButtonUp(const QPoint& point) override;
  bool OnMouseWheel(const QPoint& point, int delta) override;

 private:
  int MaxScroll() const;

  std::vector<ListRow> rows_;
  int row_height_;
  SkinImage icon_;
  SkinImage selected_mark_;
  int selected_ = -1;
  int hovered_ = -1;
  int pressed_row_ = -1;
  int scroll_ = 0;  // pixels
};

// CMenuItem: one row of a menu or drop-down list; a click tells the owner.
class CMenuItem : public CControlBaseFont {
 public:
  CMenuItem(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, const QString& text);

  void SetChosen(bool chosen);
  void SetHot(bool hot);
  bool hot() const { return hot_; }

  void Draw(QPainter& painter, const QRect& rect) override;
  void Activate() override { Notify(kCodeClicked); }
  QAccessible::Role AccessibleRole() const override { return QAccessible::MenuItem; }

 protected:
  bool OnMouseMove(const QPoint& point) override;
  bool OnLButtonUp(const QPoint& point) override;

 private:
  bool hot_ = false;
  bool chosen_ = false;
};

}  // namespace vantrel::ui
