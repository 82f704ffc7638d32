// CDropDlg: the pop-up list under a combo box, and the program's menus (the
// tray menu, the main menu). A click on an entry reports (popup id, 2,
// (index, 257)) to the owner and closes the list; Up, Down and Enter work too.
#pragma once

#include <QStringList>

#include "app/ui/host/dlg_popup.h"

namespace vantrel::ui {

class CMenuItem;

class CDropDlg : public CDlgPopup {
  Q_OBJECT

 public:
  // Margin around the rows that holds the frame's shadow.
  static constexpr int kMargin = 6;

  // The list's top-left corner at `screen_pos`, `width` wide, one row per item.
  CDropDlg(QWidget* owner, int popup_id, const QPoint& screen_pos, int width, int row_height, const QStringList& items,
           int selected);

  int hot_row() const { return hot_row_; }
  CMenuItem* Item(int index) const;
  int item_count() const { return static_cast<int>(items_.size()); }

  int OnMessage(int control_id, int code, const QByteArray& data) override;

 protected:
  void InitUI(const QRect& client) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetHotRow(int row);

  QStringList items_;
  int row_height_;
  int selected_;
  int hot_row_ = -1;
};

}  // namespace vantrel::ui
