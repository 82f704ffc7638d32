// Pieces every light dialog shares: its background and frame, a title, the
// close button, and the caption buttons with text.
#pragma once

#include "app/ui/controls/image_button.h"
#include "app/ui/controls/png_button.h"
#include "app/ui/controls/static_text.h"
#include "app/ui/host/dlg_base.h"

namespace vantrel::ui {

// White page, thin frame.
void StyleLightDialog(CDlgBase& dialog);
// The title at the top left.
CStaticText* AddDialogTitle(CDlgBase& dialog, int id, const QString& title);
// The close button at the top right of a dialog `width` wide.
CPngButton* AddCloseButton(CDlgBase& dialog, int id, int width, int strip_base);
// A text button: the primary (filled) or secondary (outlined) look.
CImageButton* AddTextButton(CDlgBase& dialog, int id, const QRect& rect, const QString& caption, bool primary);

}  // namespace vantrel::ui
