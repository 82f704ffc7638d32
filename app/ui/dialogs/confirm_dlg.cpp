/*
 * Lays out the confirmation dialog and turns button clicks into its result. InitUI reads
 * notice_only_ once, choosing either a lone centred OK or Cancel and OK side by side.
 */
#include "app/ui/dialogs/confirm_dlg.h"

#include "app/ui/art/art_catalog.h"
#include "app/ui/art/palette.h"
#include "app/ui/dialogs/dialog_parts.h"

namespace vantrel::ui {

CConfirmDlg::CConfirmDlg(QWidget* owner, const QString& message)
    : CDlgBase(owner, QSize(368, 186), DialogFlags{}), message_(message) {
  StyleLightDialog(*this);
}

void CConfirmDlg::InitUI(const QRect& client) {
  AddDialogTitle(*this, 2626, QStringLiteral("提示"));
  AddCloseButton(*this, kCloseButtonId, client.width(), art::kDialogClose);
  auto* text = AddControl<CStaticText>(ControlList::kMain, 2627, QRect(24, 46, client.width() - 48, 72), message_);
  text->SetMultiLine(true);
  text->SetFont(QStringLiteral("Tahoma"), 15);
  text->SetTextColor(palette::kInk);
  text->SetAlignment(HAlign::kCentre, VAlign::kCentre);
  text->set_mouse_enabled(false);
  const int centre = client.width() / 2;
  if (notice_only_) {
    // For a 368-wide client the centre is 184, so the lone OK spans 124 to 244.
    AddTextButton(*this, kConfirmOkId, QRect(centre - 60, 132, 120, 36), QStringLiteral("确定"), true);
    return;
  }
  // Cancel (58 to 178) and OK (190 to 310) leave a 12-pixel gap centred on the dialog.
  AddTextButton(*this, kConfirmCancelId, QRect(centre - 126, 132, 120, 36), QStringLiteral("取消"), false);
  AddTextButton(*this, kConfirmOkId, QRect(centre + 6, 132, 120, 36), QStringLiteral("确定"), true);
}

int CConfirmDlg::OnMessage(int control_id, int code, const QByteArray& /*data*/) {
  // Presses and other codes are ignored; only a completed click ends the dialog.
  if (code != kCodeClicked) return 0;
  if (control_id == kConfirmOkId) EndDialog(kResultOk);
  if (control_id == kConfirmCancelId) EndDialog(kResultCancel);
  return 0;
}

}  // namespace vantrel::ui
