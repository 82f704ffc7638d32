/*
 * Implements a skinned edit box that paints its own frame and its hint picture or text, and shows
 * a real QPlainTextEdit child of the host window only while the user types. BeginEdit sizes, shows
 * and focuses that child. Its editingFinished signal comes from Esc, from Enter on a single line,
 * or from losing focus other than to a popup, and it calls SetActive(false). That hides the child
 * and repaints the text in display mode. An optional input rule rewrites the child's text after
 * each change and keeps the cursor near where it was, and hiding or disabling the control ends
 * editing first.
 */
#include "app/ui/controls/edit_normal.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include "app/ui/art/fonts.h"
#include "app/ui/controls/control_base_font.h"
#include "app/ui/controls/image_ops.h"

namespace vantrel::ui {

CBaseEdit::CBaseEdit(QWidget* parent, bool multi_line) : QPlainTextEdit(parent), multi_line_(multi_line) {
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(true);
  // The transparent background and the viewport fill turned off below let what the host painted
  // beneath the child, such as the frame, stay visible.
  setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: #1F2A3D; }"));
  viewport()->setAutoFillBackground(false);
  // Single-line mode has no wrapping and no scroll bars, so text longer than the box scrolls
  // sideways with the cursor.
  if (!multi_line) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  } else {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // Every text change, whether typed, pasted or set through SetText, runs the input rule.
  connect(this, &QPlainTextEdit::textChanged, this, &CBaseEdit::ApplyRule);
}

void CBaseEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Esc always ends editing, but Enter ends it only in single-line mode; in multi-line mode Enter
  // falls through to the base class and inserts a line break. The event is accepted so it does not
  // reach parent widgets.
  if (event->key() == Qt::Key_Escape || (enter && !multi_line_)) {
    emit editingFinished();
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void CBaseEdit::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // A popup such as the context menu takes focus with PopupFocusReason, and ending editing then
  // would hide the edit window under the open menu.
  if (event->reason() != Qt::PopupFocusReason) emit editingFinished();
}

void CBaseEdit::insertFromMimeData(const QMimeData* source) {
  // simplified() trims the text and turns each run of whitespace, line breaks included, into one
  // space, e.g. "a\n  b\n" becomes "a b".
  if (!multi_line_ && source->hasText()) {
    // A pasted text joins one line.
    insertPlainText(source->text().simplified());
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}

void CBaseEdit::ApplyRule() {
  // applying_rule_ prevents re-entry, because the setPlainText below emits textChanged again.
  if (!rule_ || applying_rule_) return;
  const QString typed = toPlainText();
  const QString kept = rule_(typed);
  // A rule that keeps its input leaves the document and the cursor untouched.
  if (kept == typed) return;
  applying_rule_ = true;
  // The cursor moves back by the number of characters the rule removed. With a digits-only rule,
  // "12a3" with the cursor after "a" (position 3) becomes "123"; the difference is 1, so the
  // cursor lands at 2. The clamp below keeps it within 0..kept.size().
  int cursor = textCursor().position() - static_cast<int>(typed.size() - kept.size());
  // setPlainText resets the cursor, hence the cursor is restored after it.
  setPlainText(kept);
  QTextCursor text_cursor = textCursor();
  text_cursor.setPosition(std::clamp(cursor, 0, static_cast<int>(kept.size())));
  setTextCursor(text_cursor);
  applying_rule_ = false;
}

CEditNormal::CEditNormal(ControlHost& host, CMessageInterface& container, int id, const QRect& rect,
                         const EditStyle& style)
    : CControlBase(host, container, id, rect), style_(style) {
  set_cursor(Qt::IBeamCursor);
  // A zero resource id means no frame or no hint; the SkinImage then stays null and Draw skips it.
  if (style.frame_resource != 0) frame_.Load(host, style.frame_resource);
  if (style.hint_resource != 0) hint_.Load(host, style.hint_resource);
  edit_ = new CBaseEdit(host.HostWidget(), style.multi_line);  // owned by the host window (a child widget)
  QFont font = UiFont(style.font_pixel_size, static_cast<QFont::Weight>(style.font_weight));
  edit_->setFont(font);
  edit_->setGeometry(EditGeometry());
  // The edit window starts hidden, and the control paints its text itself until BeginEdit.
  edit_->hide();
  // The connection's context object is edit_, so it is dropped when the edit window is deleted,
  // including by the destructor below.
  QObject::connect(edit_, &CBaseEdit::editingFinished, edit_, [this] { SetActive(false); });
}

CEditNormal::~CEditNormal() {
  // The host window may already be tearing its children down.
  if (edit_) delete edit_.data();
}

QRect CEditNormal::EditGeometry() const {
  // Multi-line mode insets 6 px on each side. Single-line mode gives a 26 px strip, 8 px in from
  // left and right and centred vertically; e.g. rect (0,100 200x40) gives (8,107 184x26).
  if (style_.multi_line) return rect().adjusted(6, 6, -6, -6);
  constexpr int kLineHeight = 26;
  return {rect().left() + 8, rect().top() + (rect().height() - kLineHeight) / 2, rect().width() - 16, kLineHeight};
}

QString CEditNormal::GetText() const { return edit_ ? edit_->toPlainText() : QString(); }

void CEditNormal::SetText(const QString& text) {
  if (!edit_) return;
  // setPlainText fires textChanged, so the input rule also applies here; Invalidate repaints the
  // display-mode text.
  edit_->setPlainText(text);
  Invalidate();
}

void CEditNormal::SetInputRule(CBaseEdit::InputRule rule) {
  if (edit_) edit_->SetInputRule(std::move(rule));
}

void CEditNormal::BeginEdit() {
  // A disabled or hidden control never starts editing, and editing_ then stays false.
  if (!edit_ || disabled() || !visible()) return;
  editing_ = true;
  // The geometry is set again because the control's rect may have changed since construction.
  edit_->setGeometry(EditGeometry());
  edit_->show();
  // raise() puts the edit window above its sibling widgets in the host so it is not covered.
  edit_->raise();
  edit_->setFocus(Qt::MouseFocusReason);
  // The cursor goes to the end so typing continues after the existing text.
  edit_->moveCursor(QTextCursor::End);
  Invalidate();
}

bool CEditNormal::SetActive(bool active) {
  // Activation always reports true, even when BeginEdit declined because the control is disabled
  // or hidden.
  if (active) {
    BeginEdit();
    return true;
  }
  // A second deactivation, e.g. a focus-out after Esc already ended editing, returns here without
  // repainting.
  if (!editing_) return false;
  editing_ = false;
  if (edit_) {
    edit_->hide();
    edit_->verticalScrollBar()->setValue(0);
  }
  Invalidate();
  return false;
}

void CEditNormal::SetVisible(bool visible) {
  // Editing ends before the base class hides the control, so the child widget never stays shown
  // over a hidden control.
  if (!visible) SetActive(false);
  CControlBase::SetVisible(visible);
}

void CEditNormal::SetDisabled(bool disabled) {
  if (disabled) SetActive(false);
  CControlBase::SetDisabled(disabled);
}

void CEditNormal::SetRect(const QRect& rect) {
  CControlBase::SetRect(rect);
  // The edit window is a separate widget, so it has to follow the control's new rect.
  if (edit_) edit_->setGeometry(EditGeometry());
}

bool CEditNormal::OnLButtonDown(const QPoint& point) {
  // Only a click inside the control's rect is claimed; other clicks are left for other controls.
  if (!GetRect().contains(point)) return false;
  BeginEdit();
  return true;
}

void CEditNormal::Draw(QPainter& painter, const QRect& rect) {
  if (!frame_.IsNull()) DrawNineSlice(painter, rect, frame_.image(), style_.frame_corner);
  if (editing_) return;  // the edit window shows the text
  const QString text = GetText();
  // EditGeometry is in host coordinates, and subtracting the control's top-left gives the same
  // area relative to the painted rect.
  const QRect inner = EditGeometry().translated(-this->rect().topLeft());
  if (text.isEmpty()) {
    if (!hint_.IsNull()) {
      const QSize hint = hint_.CellSize();
      // A single-line hint is centred in the edit area, while a multi-line hint sits 2 px under
      // its top, where the first line starts.
      const int top = style_.multi_line ? inner.top() + 2 : inner.top() + (inner.height() - hint.height()) / 2;
      painter.drawImage(QRect(QPoint(inner.left() + 4, top), hint), hint_.image());
    }
    return;
  }
  // Display mode: the text as it will be sent.
  painter.setFont(UiFont(style_.font_pixel_size, static_cast<QFont::Weight>(style_.font_weight)));
  painter.setPen(disabled() ? QColor(0x9A, 0xA6, 0xB8) : QColor(0x1F, 0x2A, 0x3D));
  const QRect text_rect = inner.adjusted(4, 2, -4, -2);
  if (style_.multi_line) {
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  } else {
    // A single line is elided to the available width instead of being clipped.
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ElideText(text, painter.font(), text_rect.width()));
  }
}

QAccessible::State CEditNormal::AccessibleState() const {
  QAccessible::State state = CControlBase::AccessibleState();
  state.editable = true;
  state.multiLine = style_.multi_line;
  return state;
}

}  // namespace vantrel::ui
