/*
 * Builds the exit confirmation dialog: a picture chosen by the caller, and either a single exit
 * button or a tray button beside exit. The result is the id of the button pressed, so callers
 * compare it with kSureHideId or kSureExitId.
 */
#include "app/ui/dialogs/sure_dlg.h"

#include "app/ui/art/art_catalog.h"
#include "app/ui/controls/picture.h"
#include "app/ui/dialogs/dialog_parts.h"

namespace vantrel::ui {

CSureDlg::CSureDlg(QWidget* owner, int picture_resource)
    : CDlgBase(owner, QSize(380, 196), DialogFlags{}), picture_resource_(picture_resource) {
  StyleLightDialog(*this);
}

void CSureDlg::InitUI(const QRect& client) {
  AddDialogTitle(*this, 2634, QString::fromUtf8(kWindowTitle));
  AddCloseButton(*this, kSureCloseId, client.width(), art::kDialogClose);
  auto* picture = AddControl<CPicture>(ControlList::kMain, 2635, QRect(0, 42, client.width(), 68), picture_resource_);
  picture->SetImageAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // The accessible text follows the picture: the casting variant gets its own wording.
  picture->SetAccessibleName(picture_resource_ == art::kSureExitCasting ? QStringLiteral("正在投屏中，退出将结束投屏，确定退出吗？")
                                                                        : QStringLiteral("确定要退出 Qinlu投屏 吗？"));
  const int centre = client.width() / 2;
  // hide_available_ is read only here, so it has to be set before InitUI runs. For a 380-wide
  // client, centre 190 places the tray button at 54 to 184 and exit at 196 to 326; a lone exit
  // button spans 125 to 255.
  if (hide_available_) {
    AddTextButton(*this, kSureHideId, QRect(centre - 136, 136, 130, 36), QStringLiteral("最小化到托盘"), false);
    AddTextButton(*this, kSureExitId, QRect(centre + 6, 136, 130, 36), QStringLiteral("退出"), true);
  } else {
    AddTextButton(*this, kSureExitId, QRect(centre - 65, 136, 130, 36), QStringLiteral("退出"), true);
  }
}

int CSureDlg::OnMessage(int control_id, int code, const QByteArray& /*data*/) {
  if (code != kCodeClicked) return 0;
  // The button's control id becomes the dialog's result.
  if (control_id == kSureHideId || control_id == kSureExitId) EndDialog(control_id);
  // The close button goes through OnClose rather than ending with an id of its own.
  if (control_id == kSureCloseId) OnClose();
  return 0;
}

}  // namespace vantrel::ui
