// CEditNormal: an edit box. It draws a 9-slice frame and, while empty and not
// being edited, a hint picture (or else its text); a click hosts a real edit
// window (CBaseEdit) over it for typing. SetActive(false) ends editing.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

#include "app/ui/controls/control_base.h"
#include "app/ui/controls/skin_image.h"

namespace vantrel::ui {

// The real edit window: multi-line (wrapping, Enter accepted) or single-line.
// An input rule may rewrite what was typed (digits only, a length limit).
class CBaseEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  using InputRule = std::function<QString(const QString& typed)>;

  CBaseEdit(QWidget* parent, bool multi_line);

  void SetInputRule(InputRule rule) { rule_ = std::move(rule); }
  bool multi_line() const { return multi_line_; }

 signals:
  // Esc or, for a single line, Enter: editing is over.
  void editingFinished();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void ApplyRule();

  bool multi_line_;
  bool applying_rule_ = false;
  InputRule rule_;
};

struct EditStyle {
  bool multi_line = false;
  int font_pixel_size = 14;
  int font_weight = QFont::Normal;
  int frame_resource = 0;  // 9-slice frame
  int frame_corner = 8;
  int hint_resource = 0;   // shown while empty
};

class CEditNormal : public CControlBase {
 public:
  CEditNormal(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, const EditStyle& style);
  ~CEditNormal() override;

  QString GetText() const;
  void SetText(const QString& text);
  void SetInputRule(CBaseEdit::InputRule rule);
  bool editing() const { return editing_; }
  // Starts editing: the hint hides, the edit window shows with the keyboard focus.
  void BeginEdit();
  CBaseEdit* edit_window() const { return edit_; }

  void Draw(QPainter& painter, const QRect& rect) override;
  bool SetActive(bool active) override;
  void OnDeactivate() override { SetActive(false); }
  void SetVisible(bool visible) override;
  void SetDisabled(bool disabled) override;
  void SetRect(const QRect& rect) override;
  void Activate() override { BeginEdit(); }
  bool AcceptsKeyboardFocus() const override { return true; }
  QAccessible::Role AccessibleRole() const override { return QAccessible::EditableText; }
  QAccessible::State AccessibleState() const override;

 protected:
  bool OnLButtonDown(const QPoint& point) override;

 private:
  QRect EditGeometry() const;

  EditStyle style_;
  SkinImage frame_;
  SkinImage hint_;
  QPointer<CBaseEdit> edit_;
  bool editing_ = false;
};

}  // namespace vantrel::ui
