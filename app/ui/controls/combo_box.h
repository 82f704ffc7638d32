// CMyComboBox: a button showing the chosen entry (or a caption) that opens a
// drop-down list under itself; CAppSelBox: the same for application windows,
// telling its owner before the list opens so that the entries can be
// refreshed.
#pragma once

#include <vector>

#include "app/ui/controls/png_button.h"

namespace vantrel::ui {

struct ComboItem {
  QString text;
  int value = 0;
};

class CMyComboBox : public CPngCheckButton {
 public:
  // `strip_base`: an eight-cell strip, closed then open.
  CMyComboBox(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, int strip_base,
              const QString& caption);

  void AddItem(const QString& text, int value = 0);
  void ClearItems();
  const std::vector<ComboItem>& items() const { return items_; }
  // -1 clears the choice (the caption shows again).
  void SetSelected(int index);
  int selected() const { return selected_; }
  QString CurrentText() const;
  void SetCaption(const QString& caption);
  void SetRowHeight(int pixels) { row_height_ = pixels; }
  void SetTextColour(QColor colour) { text_colour_ = colour; }
  // Opens the drop-down list (also what a click does).
  virtual void OpenList();

  void Draw(QPainter& painter, const QRect& rect) override;
  void OnDropListResult(int index) override;
  QAccessible::Role AccessibleRole() const override { return QAccessible::ComboBox; }
  QString AccessibleName() const override;

 protected:
  void OnClicked() override;
  // The owner's notice of a choice: code 2 with (index, 257).
  virtual void NotifyChoice(int index);

 private:
  std::vector<ComboItem> items_;
  int selected_ = -1;
  QString caption_;
  int row_height_ = 32;
  QColor text_colour_ = QColor(0x1F, 0x2A, 0x3D);
};

class CAppSelBox : public CMyComboBox {
 public:
  // `open_notice_id`: the id under which the owner hears (directly, code 2)
  // that the list is about to open.
  CAppSelBox(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, int strip_base,
             const QString& caption, int open_notice_id, int pick_code = kCodeClicked);

  void OpenList() override;

 protected:
  void NotifyChoice(int index) override;

 private:
  int open_notice_id_;
  int pick_code_;
};

}  // namespace vantrel::ui
