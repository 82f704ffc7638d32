/*
 * Builds the update prompt: a caption picture with the app icon on it, a centred title of a fixed
 * text plus the version, centred release notes, and two image buttons side by side. The caller
 * sets the version and notes before the dialog runs, because InitUI measures both texts once to
 * size their labels. A click on either button ends the dialog with its result, and the dialog is
 * kept above other windows and brought to the front when shown.
 */
#include "app/ui/dialogs/upgrade_dlg.h"

#include <QFontMetrics>

#include "app/ui/art/art_catalog.h"
#include "app/ui/art/palette.h"
#include "app/ui/controls/image_ops.h"
#include "app/ui/controls/picture.h"
#include "app/ui/controls/png_button.h"
#include "app/ui/controls/static_text.h"
#include "app/ui/dialogs/dialog_parts.h"

namespace vantrel::ui {

CUpgradeDlg::CUpgradeDlg(QWidget* owner) : CDlgBase(owner, QSize(502, 352), DialogFlags{}) {
  StyleLightDialog(*this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
}

void CUpgradeDlg::InitUI(const QRect& client) {
  AddControl<CPicture>(ControlList::kMain, 2642, QRect(0, 0, client.width(), 120), art::kUpgradeCaption);
  auto* logo = AddControl<CPicture>(ControlList::kMain, 2643, QRect(44, 28, 64, 64), art::kAppIcon);
  logo->SetAccessibleName(QString::fromUtf8(kWindowTitle));
  AddCloseButton(*this, kCloseButtonId, client.width(), art::kCaptionClose);

  const QFont label_font = FontSpec{QStringLiteral("Tahoma"), 16, true}.ToFont();
  const QString label = QStringLiteral("Qinlu投屏 PC 版 ") + version_;
  // The title is as wide as its text plus 20, capped at the client width less 40; on the 502-pixel
  // client the cap is 462, and x = (502 - width) / 2 centres it.
  const int label_width = std::min(client.width() - 40, QFontMetrics(label_font).horizontalAdvance(label) + 20);
  auto* title = AddControl<CStaticText>(ControlList::kMain, 2644,
                                        QRect((client.width() - label_width) / 2, 134, label_width, 26), label);
  title->SetFont(QStringLiteral("Tahoma"), 16, true);
  title->SetTextColor(palette::kInk);
  title->SetAlignment(HAlign::kCentre, VAlign::kCentre);
  title->set_mouse_enabled(false);

  // The notes: at least 213 pixels wide, as wide as their longest line plus 20.
  const QFont notes_font = FontSpec{QStringLiteral("Tahoma"), 13}.ToFont();
  // For example, notes measuring 300 pixels give 320, placed at x = (502 - 320) / 2 = 91; notes
  // measuring 150 give 170, raised to 213.
  const int notes_width =
      std::clamp(static_cast<int>(MeasureText(notes_, notes_font).width()) + 20, 213, client.width() - 40);
  auto* notes = AddControl<CStaticText>(ControlList::kMain, 2645,
                                        QRect((client.width() - notes_width) / 2, 166, notes_width, 112), notes_);
  notes->SetMultiLine(true);
  notes->SetFont(QStringLiteral("Tahoma"), 13);
  notes->SetTextColor(palette::kInkQuiet);
  notes->SetAlignment(HAlign::kCentre, VAlign::kTop);
  notes->set_mouse_enabled(false);

  // With the 502-pixel client the centre is 251, so "下次更新" spans 91 to 241 and "立即更新" spans 261 to
  // 411, leaving a 20-pixel gap around the centre.
  const int centre = client.width() / 2;
  auto* later = AddControl<CPngButton>(ControlList::kMain, kUpgradeLaterId, QRect(centre - 160, 292, 150, 40),
                                       StripImages(art::kUpgradeLater));
  later->SetAccessibleName(QStringLiteral("下次更新"));
  auto* now = AddControl<CPngButton>(ControlList::kMain, kUpgradeNowId, QRect(centre + 10, 292, 150, 40),
                                     StripImages(art::kUpgradeNow));
  now->SetAccessibleName(QStringLiteral("立即更新"));
}

void CUpgradeDlg::showEvent(QShowEvent* event) {
  CDlgBase::showEvent(event);
  // Raising and activating after the base show puts the prompt in front with input focus, not just
  // on top.
  raise();
  activateWindow();
}

int CUpgradeDlg::OnMessage(int control_id, int code, const QByteArray& /*data*/) {
  // Only clicks end the dialog; any other code from a control is ignored, and the return value is
  // 0 in every case.
  if (code != kCodeClicked) return 0;
  if (control_id == kUpgradeNowId) EndDialog(kUpgradeNowResult);
  if (control_id == kUpgradeLaterId) EndDialog(kUpgradeLaterResult);
  return 0;
}

}  // namespace vantrel::ui
