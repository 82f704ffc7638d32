/*
 * Drives a drop-down chooser built on a two-state picture button, whose checked state is the open
 * look. A click calls OpenList, which gives the host the entries, current choice, row height and
 * the control's rectangle, then checks the button. The host later calls OnDropListResult, which
 * unchecks it and, for an index in range, selects that entry and reports it through the virtual
 * NotifyChoice. CAppSelBox first messages its owner directly so the entries can be refilled, then
 * opens the list, and reports choices under its own code.
 */
#include "app/ui/controls/combo_box.h"

#include <QPainter>

#include "app/ui/controls/control_base_font.h"

namespace vantrel::ui {

CMyComboBox::CMyComboBox(ControlHost& host, CMessageInterface& container, int id, const QRect& rect,
                         int strip_base, const QString& caption)
    : CPngCheckButton(host, container, id, rect, CheckStripImages(strip_base).first,
                      CheckStripImages(strip_base).second),
      caption_(caption) {
  SetMode(PictureMode::kStretch);
}

void CMyComboBox::AddItem(const QString& text, int value) {
  items_.push_back({text, value});
}

void CMyComboBox::ClearItems() {
  items_.clear();
  // With a choice shown this resets it to -1 and redraws, so the caption shows again; with none it
  // does nothing.
  SetSelected(-1);
}

void CMyComboBox::SetSelected(int index) {
  // Out-of-range input becomes "no choice" rather than being rejected: -2, or 5 with three items,
  // both give -1.
  if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
  if (index == selected_) return;
  selected_ = index;
  Invalidate();
}

QString CMyComboBox::CurrentText() const { return selected_ >= 0 ? items_[static_cast<size_t>(selected_)].text : QString(); }

void CMyComboBox::SetCaption(const QString& caption) {
  caption_ = caption;
  Invalidate();
}

void CMyComboBox::Draw(QPainter& painter, const QRect& rect) {
  CPngCheckButton::Draw(painter, rect);
  const FontSpec font{QStringLiteral("Tahoma"), 14};
  painter.setFont(font.ToFont());
  QColor colour = selected_ >= 0 ? text_colour_ : QColor(0x8A, 0x97, 0xAB);
  if (disabled()) colour = QColor(0xB8, 0xC2, 0xD3);
  painter.setPen(colour);
  // The text keeps 12 pixels clear on the left and 36 on the right.
  const QRect text_rect = rect.adjusted(12, 0, -36, 0);
  painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   ElideText(selected_ >= 0 ? CurrentText() : caption_, font.ToFont(), text_rect.width()));
}

void CMyComboBox::OnClicked() { OpenList(); }

void CMyComboBox::OpenList() {
  DropListRequest request;
  request.popup_id = id();
  request.anchor = rect();
  request.row_height = row_height_;
  request.selected = selected_;
  for (const ComboItem& item : items_) request.items << item.text;
  host().OpenDropList(request);
  // Checked only after the request is with the host; OnDropListResult unchecks it whatever the
  // result.
  SetCheck(true);
}

void CMyComboBox::OnDropListResult(int index) {
  SetCheck(false);
  // A list closed without a choice (-1), or an index past the end, only restores the look and
  // sends no notice.
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  SetSelected(index);
  NotifyChoice(index);
}

void CMyComboBox::NotifyChoice(int index) { Notify(kCodeClicked, IndexPayload(index)); }

QString CMyComboBox::AccessibleName() const {
  const QString name = CPngCheckButton::AccessibleName();
  return name.isEmpty() ? (selected_ >= 0 ? CurrentText() : caption_) : name;
}

CAppSelBox::CAppSelBox(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, int strip_base,
                       const QString& caption, int open_notice_id, int pick_code)
    : CMyComboBox(host, container, id, rect, strip_base, caption),
      open_notice_id_(open_notice_id),
      pick_code_(pick_code) {}

void CAppSelBox::OpenList() {
  // The owner refreshes the entries before they show.
  container().OnMessage(open_notice_id_, kCodeClicked, {});
  CMyComboBox::OpenList();
}

void CAppSelBox::NotifyChoice(int index) { Notify(pick_code_, IndexPayload(index)); }

}  // namespace vantrel::ui
