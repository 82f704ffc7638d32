/*
 * Builds the shared pieces of the light dialogs on a given CDlgBase: its colours, a title, a close
 * button and captioned text buttons. Each adder creates the control through AddControl and returns
 * it, so callers can restyle or move it afterwards, as the guide does with its title.
 */
#include "app/ui/dialogs/dialog_parts.h"

#include "app/ui/art/art_catalog.h"
#include "app/ui/art/palette.h"
#include "app/ui/controls/png_button.h"

namespace vantrel::ui {

void StyleLightDialog(CDlgBase& dialog) {
  dialog.SetBackgroundColour(palette::kSurface);
  dialog.SetBorderColour(palette::kLine);
}

CStaticText* AddDialogTitle(CDlgBase& dialog, int id, const QString& title) {
  // The title takes a fixed 260 by 28 box at (20, 12), whatever the dialog's width.
  auto* text = dialog.AddControl<CStaticText>(ControlList::kMain, id, QRect(20, 12, 260, 28), title);
  text->SetFont(QStringLiteral("Tahoma"), 15, true);
  text->SetTextColor(palette::kInk);
  text->SetAlignment(HAlign::kNear, VAlign::kCentre);
  text->set_mouse_enabled(false);
  return text;
}

CPngButton* AddCloseButton(CDlgBase& dialog, int id, int width, int strip_base) {
  // The button sits 38 pixels in from `width` and is 28 wide, leaving 10 pixels on its right.
  // Unlike the other pieces it goes on the kBase list.
  auto* button = dialog.AddControl<CPngButton>(ControlList::kBase, id, QRect(width - 38, 10, 28, 28), StripImages(strip_base));
  button->SetAccessibleName(QStringLiteral("关闭"));
  button->SetHoverFade(true);
  return button;
}

CImageButton* AddTextButton(CDlgBase& dialog, int id, const QRect& rect, const QString& caption, bool primary) {
  auto* button = dialog.AddControl<CImageButton>(ControlList::kMain, id, rect,
                                                 primary ? art::kButtonPrimary : art::kButtonSecondary, caption);
  button->SetFont(QStringLiteral("Tahoma"), 14);
  button->SetTextColor(primary ? palette::kOnAccent : palette::kInk);
  button->SetAlignment(HAlign::kCentre, VAlign::kCentre);
  return button;
}

}  // namespace vantrel::ui
