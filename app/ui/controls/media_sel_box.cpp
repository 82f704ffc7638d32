/*
 * Implements a button that picks one media file and then shows its name. Until a file is set it
 * draws as a picture button, and a click only sends a notice to the container. ChooseFile runs the
 * chooser with the filter converted to Qt's syntax. Once SetFile stores a path, the box draws a
 * rounded box with the elided file name and shows a child remove button at its right end; Reset
 * returns it to the empty look.
 */
#include "app/ui/controls/media_sel_box.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>

#include "app/ui/controls/control_base_font.h"

namespace vantrel::ui {

// The filter holds label and pattern-list pairs separated by '|', with patterns separated by ';'
// and a trailing '|'.
const char kMediaFileFilter[] =
    "常见媒体格式(*.avi;*.wmv;*.wmp;*.wm;*.asf;*.rm;*.ram;*.rmvb;*.mpg;*.mpeg;*.mpe;*.m1v;*.m2v;*.mpv2;*.mp2v;*.dat;*.mp4;"
    "*.m4v;*.m4p;*.vob;*.ac3;*.dts;*.mov;*.qt;*.3gp;*.3gpp;*.3g2;*.3gp2;*.swf;*.ogg;*.wma;*.wav;*.mid;*.midi;*.mpa;*.mp2;"
    "*.mp3;*.m1a;*.m2a;*.m4a;*.aac;*.aif;*.aifc;*.aiff;*.rpm;*.ra;*.rt;*.rp;*.ts;*.wv;*.m2ts;*.cda;*.flv;*.asx;*.m3u;"
    "*.pls;*.wvx;*.wax;*.wmx;*.au;*.snd;*.ogm;*.fli;*.flc;*.flic;*.d2v;*.mkv;*.mka)|*.avi;*.wmv;*.wmp;*.wm;*.asf;*.rm;"
    "*.ram;*.rmvb;*.mpg;*.mpeg;*.mpe;*.m1v;*.m2v;*.mpv2;*.mp2v;*.dat;*.mp4;*.m4v;*.m4p;*.vob;*.ac3;*.dts;*.mov;*.qt;"
    "*.3gp;*.3gpp;*.3g2;*.3gp2;*.swf;*.ogg;*.wma;*.wav;*.mid;*.midi;*.mpa;*.mp2;*.mp3;*.m1a;*.m2a;*.m4a;*.aac;*.aif;"
    "*.aifc;*.aiff;*.rpm;*.ra;*.rt;*.rp;*.ts;*.wv;*.m2ts;*.cda;*.flv;*.asx;*.m3u;*.pls;*.wvx;*.wax;*.wmx;*.au;*.snd;"
    "*.ogm;*.fli;*.flc;*.flic;*.d2v;*.mkv;*.mka|所有文件(*.*)|*.*|";

QString ToQtFileFilter(const QString& filter) {
  // Pairs of label and patterns; Qt wants "label (patterns separated by spaces)".
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  // "Text(*.txt;*.log)|*.txt;*.log|" splits into "Text(*.txt;*.log)", "*.txt;*.log" and an empty
  // tail. The loop stops before the lone tail and yields "Text (*.txt *.log)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString label = parts[i];
    const QString patterns = parts[i + 1];
    if (label.isEmpty() || patterns.isEmpty()) continue;
    // Patterns are matched case-insensitively on every platform the box runs on.
    QStringList globs = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& glob : globs) glob = glob.trimmed();
    const qsizetype paren = label.indexOf(QLatin1Char('('));
    // The label's own parenthesised pattern list is dropped, because the format below appends the
    // patterns again.
    if (paren >= 0) label = label.left(paren);
    filters << QStringLiteral("%1 (%2)").arg(label.trimmed(), globs.join(QLatin1Char(' ')));
  }
  // Qt separates filters with ";;".
  return filters.join(QStringLiteral(";;"));
}

CMediaSelBox::CMediaSelBox(ControlHost& host, CMessageInterface& container, int id, const QRect& rect,
                           int strip_base, int remove_strip_base)
    : CPngButton(host, container, id, rect, StripImages(strip_base)) {
  SetMode(PictureMode::kStretch);
  // The remove button is a child with its own id, and it stays hidden until a file is set.
  remove_button_ = AddChild(std::make_unique<CPngButton>(host, container, kMediaRemoveButtonId, RemoveButtonRect(),
                                                         StripImages(remove_strip_base)));
  remove_button_->SetAccessibleName(QStringLiteral("删除文件"));
  remove_button_->SetVisible(false);
  SetAccessibleName(QStringLiteral("选择影音文件"));
  // chooser_ is a replaceable callable. The default opens Qt's open-file dialog in the home
  // folder, which returns an empty string on cancel.
  chooser_ = [](QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("选择影音文件"), QDir::homePath(), filter);
  };
}

QRect CMediaSelBox::RemoveButtonRect() const {
  const QRect box = rect();
  // A 20x20 square, centred vertically, whose left edge is 29 px left of the box's right edge.
  return {box.right() - 29, box.top() + (box.height() - 20) / 2, 20, 20};
}

void CMediaSelBox::SetRect(const QRect& rect) {
  CPngButton::SetRect(rect);
  // The remove button is placed from the box's rect, so it moves with it.
  if (remove_button_ != nullptr) remove_button_->SetRect(RemoveButtonRect());
}

// A click does not open the dialog; it sends kMediaChooseNoticeId to the container.
void CMediaSelBox::OnClicked() { container().OnMessage(kMediaChooseNoticeId, kCodePressed, {}); }

bool CMediaSelBox::ChooseFile() {
  const QString path = chooser_ ? chooser_(host().HostWidget(), ToQtFileFilter(QString::fromUtf8(kMediaFileFilter)))
                                : QString();
  // An empty path, from a cancelled dialog or a missing chooser, leaves the current file
  // unchanged.
  if (path.isEmpty()) return false;
  SetFile(path);
  return true;
}

void CMediaSelBox::SetFile(const QString& path) {
  const QFileInfo info(path);
  path_ = path;
  // folder_ uses native separators, and path_ keeps the path as given.
  folder_ = QDir::toNativeSeparators(info.absolutePath());
  file_name_ = info.fileName();
  remove_button_->SetVisible(true);
  Invalidate();
}

void CMediaSelBox::Reset() {
  path_.clear();
  folder_.clear();
  file_name_.clear();
  remove_button_->SetVisible(false);
  Invalidate();
}

void CMediaSelBox::Draw(QPainter& painter, const QRect& rect) {
  if (!has_file()) {
    CPngButton::Draw(painter, rect);
    return;
  }
  // A chosen file: a plain box with its name.
  painter.setPen(QColor(0xDD, 0xE3, 0xEC));
  painter.setBrush(state() == kStateHover ? QColor(0xF5, 0xF8, 0xFF) : QColor(Qt::white));
  painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QFont font = FontSpec{QStringLiteral("Tahoma"), 14}.ToFont();
  painter.setFont(font);
  painter.setPen(QColor(0x1F, 0x2A, 0x3D));
  // The right 40 px stay clear for the remove button.
  const QRect text_rect = rect.adjusted(12, 0, -40, 0);
  painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   ElideText(file_name_, font, text_rect.width()));
}

QString CMediaSelBox::AccessibleName() const {
  // With a file set, the accessible name is the file name.
  return has_file() ? file_name_ : CPngButton::AccessibleName();
}

}  // namespace vantrel::ui
