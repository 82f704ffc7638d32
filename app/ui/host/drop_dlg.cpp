/*
 * Builds a pop-up list with one CMenuItem row per string, placed from a top-left screen position,
 * and turns a click or Enter on a row into a Finish with that row's index. Row controls carry ids
 * counted up from kFirstItemId, so Item and OnMessage map between index and id by subtraction.
 * Arrow keys move a hot row that wraps around.
 */
#include "app/ui/host/drop_dlg.h"

#include <QKeyEvent>

#include "app/ui/art/art_catalog.h"
#include "app/ui/controls/list_ex.h"

namespace vantrel::ui {
namespace {

constexpr int kFirstItemId = 100;

// The window starts 4 pixels up and left of `screen_pos` and reaches 4 past the right: for
// (100,200), width 114 and two rows of 40 it covers 122x96 from (96,196).
QRect ListGeometry(const QPoint& screen_pos, int width, int row_height, qsizetype items) {
  return {screen_pos - QPoint(CDropDlg::kMargin - 2, CDropDlg::kMargin - 2), QSize(width + 2 * (CDropDlg::kMargin - 2),
          row_height * static_cast<int>(items) + 2 * CDropDlg::kMargin + 4)};
}

}  // namespace

CDropDlg::CDropDlg(QWidget* owner, int popup_id, const QPoint& screen_pos, int width, int row_height,
                   const QStringList& items, int selected)
    : CDlgPopup(owner, popup_id, ListGeometry(screen_pos, width, row_height, items.size())),
      items_(items),
      row_height_(row_height),
      selected_(selected) {
  SetBackground(art::kPopupFrame, 12);
}

void CDropDlg::InitUI(const QRect& client) {
  for (int index = 0; index < items_.size(); ++index) {
    // Rows start kMargin in from the left and kMargin+2 from the top, each row_height_ below the
    // last.
    const QRect row(client.left() + kMargin, client.top() + kMargin + 2 + index * row_height_,
                    client.width() - 2 * kMargin, row_height_);
    auto item = std::make_unique<CMenuItem>(*this, *this, kFirstItemId + index, row, items_[index]);
    item->set_direct_notify(true);
    item->SetChosen(index == selected_);
    surface().Add(ControlList::kMain, std::move(item));
  }
}

CMenuItem* CDropDlg::Item(int index) const {
  return dynamic_cast<CMenuItem*>(surface().Find(kFirstItemId + index));
}

int CDropDlg::OnMessage(int control_id, int code, const QByteArray& /*data*/) {
  const int index = control_id - kFirstItemId;
  // Only clicks on an existing row finish the list; other codes are ignored.
  if (code == kCodeClicked && index >= 0 && index < items_.size()) Finish(kCodeClicked, IndexPayload(index));
  return 0;
}

void CDropDlg::SetHotRow(int row) {
  hot_row_ = row;
  for (int index = 0; index < item_count(); ++index) {
    if (CMenuItem* item = Item(index)) item->SetHot(index == row);
  }
}

void CDropDlg::keyPressEvent(QKeyEvent* event) {
  const int count = item_count();
  switch (event->key()) {
    case Qt::Key_Down:
      // Wraps around: with three rows, Down from row 2 goes to 0 and Up from row 0 goes to 2.
      if (count > 0) SetHotRow((hot_row_ + 1) % count);
      return;
    case Qt::Key_Up:
      if (count > 0) SetHotRow((hot_row_ + count - 1) % count);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter does nothing until a row has been made hot by the arrow keys.
      if (hot_row_ >= 0) Finish(kCodeClicked, IndexPayload(hot_row_));
      return;
    case Qt::Key_Escape:
      // Hiding without reporting lets hideEvent send the dismissal.
      hide();
      return;
    default:
      CDlgPopup::keyPressEvent(event);
  }
}

}  // namespace vantrel::ui
