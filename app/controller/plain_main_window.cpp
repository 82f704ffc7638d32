/*
 * Implements the plain Qt main window behind the controller's view calls. BuildControls creates
 * each widget once and files it under its control id in controls_, so later SetVisible, SetChecked
 * and SetText find it by id. Mode label ids map to their buttons in mode_buttons_. Widget signals
 * come back as events_ calls, by control id, receiver row, window box index, timer id or tray
 * message, and are dropped while events_ is null. Modal dialogs run inside the view method that
 * opens them and return the user's choice. Closing is passed to the controller, until
 * EndMainWindow marks the window ended.
 */
#include "app/controller/plain_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "app/controller/plain_dialogs.h"

namespace vantrel {
namespace {

// A check button whose check state only its owner sets: a click reports the
// event and leaves the state to the controller.
class OwnerCheckedButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  // An empty override stops Qt from toggling the state on a click, so only setChecked changes it.
  void nextCheckState() override {}
};

// The application window box: asks for a fresh list each time it opens.
class WindowBox : public QComboBox {
 public:
  WindowBox(QWidget* parent, std::function<void()> opening) : QComboBox(parent), opening_(std::move(opening)) {}
  void showPopup() override {
    // The event is reported before the popup opens, so entries set through SetWindowBoxEntries
    // during the call are already in the list when it appears.
    opening_();
    QComboBox::showPopup();
  }

 private:
  std::function<void()> opening_;
};

// Draws the icon in code: a rounded blue rectangle with a white triangle on a transparent 32 by 32
// pixmap.
QIcon ProgramIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x1E, 0x88, 0xE5));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(2, 6, 28, 20, 4, 4);
  painter.setBrush(Qt::white);
  painter.drawPolygon(QPolygon({QPoint(13, 11), QPoint(13, 21), QPoint(21, 16)}));
  return QIcon(pixmap);
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Grey text marks a mode flagged unavailable; an empty style sheet restores the default look.
const QString kUnavailableStyle = QStringLiteral("color: #9e9e9e;");

}  // namespace

// Turns a filter of alternating description and pattern parts, split by '|', into Qt name filters;
// a last part without a partner is dropped. Example: "Video (*.mp4)|*.mp4;*.mkv|All|*.*" gives
// "Video (*.mp4 *.mkv)" and "All (*)".
QStringList QtNameFilters(const std::string& filter) {
  QStringList filters;
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    // Only a parenthesis after the first character cuts the description; one at index 0, or none
    // at all, leaves the description whole.
    if (const qsizetype open = description.indexOf(QLatin1Char('(')); open > 0) description.truncate(open);
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns)
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    // A pair with a blank description or no patterns adds no filter.
    if (description.trimmed().isEmpty() || patterns.isEmpty()) continue;
    filters << QStringLiteral("%1 (%2)").arg(description.trimmed(), patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

PlainMainWindow::PlainMainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QString::fromUtf8(kProductName));
  setWindowIcon(ProgramIcon());
  BuildControls();
  resize(420, 560);
}

PlainMainWindow::~PlainMainWindow() = default;

// Checkable buttons are OwnerCheckedButton, so a click never flips them. Both pressed and clicked
// are reported, so one full click reaches the controller as two events.
QPushButton* PlainMainWindow::AddButton(int control_id, const QString& text, bool checkable) {
  QPushButton* button = checkable ? new OwnerCheckedButton(text, this) : new QPushButton(text, this);
  button->setCheckable(checkable);
  button->setObjectName(QStringLiteral("control_%1").arg(control_id));
  connect(button, &QPushButton::pressed, this, [this, control_id] { Report(control_id, ControlEvent::kPressed); });
  connect(button, &QPushButton::clicked, this, [this, control_id] { Report(control_id, ControlEvent::kClicked); });
  controls_[control_id] = button;
  return button;
}

void PlainMainWindow::Report(int control_id, ControlEvent event) {
  // While events_ is null, events are dropped.
  if (events_ != nullptr) events_->OnControlEvent(control_id, event);
}

void PlainMainWindow::BuildControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  setCentralWidget(central);

  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(kProductName)), this);
  header->addWidget(title, 1);
  header->addWidget(AddButton(control::kMainMenuButton, QStringLiteral("菜单"), false));
  header->addWidget(AddButton(control::kHelpButton, QStringLiteral("帮助"), false));
  layout->addLayout(header);

  // The receiver view (2600 stands for the group) and the no-receiver view (2601).
  auto* receiver_view = new QWidget(this);
  receiver_view->setObjectName(QStringLiteral("control_2600"));
  auto* receiver_layout = new QVBoxLayout(receiver_view);
  receiver_layout->setContentsMargins(0, 0, 0, 0);
  receiver_layout->addWidget(new QLabel(QStringLiteral("选择接收端（电视）"), receiver_view));
  receiver_list_ = new QListWidget(receiver_view);
  receiver_list_->setObjectName(QStringLiteral("control_%1").arg(control::kReceiverList));
  receiver_layout->addWidget(receiver_list_);
  connect(receiver_list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (events_ != nullptr) events_->OnReceiverRowClicked(receiver_list_->row(item));
  });
  // The receiver group and the no-receiver label are filed under fixed ids, so SetVisible can
  // switch between them.
  controls_[2600] = receiver_view;
  controls_[control::kReceiverList] = receiver_list_;
  auto* no_receiver = new QLabel(QStringLiteral("没有发现接收端。\n请确认电视和电脑连接在同一个网络，并已打开接收端。"), this);
  no_receiver->setObjectName(QStringLiteral("control_2601"));
  no_receiver->setAlignment(Qt::AlignCenter);
  no_receiver->setWordWrap(true);
  // The no-receiver view starts hidden, so the receiver view is the one shown first.
  no_receiver->setVisible(false);
  controls_[2601] = no_receiver;
  layout->addWidget(receiver_view, 1);
  layout->addWidget(no_receiver, 1);

  auto* modes = new QHBoxLayout;
  const std::pair<int, int> mode_ids[] = {{control::kModePcScreen, control::kLabelPcScreen},
                                          {control::kModeAppWindow, control::kLabelAppWindow},
                                          {control::kModeMediaFile, control::kLabelMediaFile}};
  const QString mode_texts[] = {QStringLiteral("电脑屏幕"), QStringLiteral("应用窗口"), QStringLiteral("影音文件")};
  // Three is the length of both mode_ids and mode_texts, and the two arrays must stay in step.
  for (int i = 0; i < 3; ++i) {
    QPushButton* button = AddButton(mode_ids[i].first, mode_texts[i], true);
    mode_buttons_[mode_ids[i].first] = button;
    mode_buttons_[mode_ids[i].second] = button;  // the label is drawn on the button
    modes->addWidget(button);
  }
  layout->addLayout(modes);

  window_box_ = new WindowBox(this, [this] { Report(control::kAppWindowBoxOpens, ControlEvent::kClicked); });
  window_box_->setObjectName(QStringLiteral("control_%1").arg(control::kAppWindowBox));
  window_box_->setPlaceholderText(QStringLiteral("选择要投屏的窗口"));
  // activated fires only when the user picks an entry, not on setCurrentIndex, so a selection set
  // in code sends no event.
  connect(window_box_, &QComboBox::activated, this, [this](int index) {
    if (events_ != nullptr) events_->OnWindowEntryPicked(index);
  });
  controls_[control::kAppWindowBox] = window_box_;
  layout->addWidget(window_box_);

  auto* media_box = new QWidget(this);
  media_box->setObjectName(QStringLiteral("control_%1").arg(control::kMediaFileBox));
  auto* media_layout = new QHBoxLayout(media_box);
  media_layout->setContentsMargins(0, 0, 0, 0);
  media_file_ = new QLabel(media_box);
  media_file_->setObjectName(QStringLiteral("media_file_name"));
  media_layout->addWidget(media_file_, 1);
  media_layout->addWidget(AddButton(control::kMediaChooseButton, QStringLiteral("选择文件"), false));
  media_layout->addWidget(AddButton(control::kMediaRemoveButton, QStringLiteral("删除"), false));
  controls_[control::kMediaFileBox] = media_box;
  layout->addWidget(media_box);
  // Starts with the no-file caption and an empty tooltip.
  ShowMediaFile({});

  auto* cast_row = new QHBoxLayout;
  cast_button_ = AddButton(control::kCastButton, QStringLiteral("开始投屏"), true);
  cast_button_->setMinimumHeight(40);
  cast_row->addWidget(cast_button_, 1);
  busy_bar_ = new QProgressBar(this);
  busy_bar_->setObjectName(QStringLiteral("cast_busy"));
  busy_bar_->setRange(0, 0);  // a moving bar: busy without a known end
  busy_bar_->setMaximumWidth(90);
  busy_bar_->setTextVisible(false);
  busy_bar_->setVisible(false);
  cast_row->addWidget(busy_bar_);
  layout->addLayout(cast_row);

  message_line_ = new QLabel(this);
  message_line_->setObjectName(QStringLiteral("control_%1").arg(control::kMessageLine));
  message_line_->setAlignment(Qt::AlignCenter);
  message_line_->setMinimumHeight(24);
  controls_[control::kMessageLine] = message_line_;
  layout->addWidget(message_line_);
  // Single-shot: each ShowTimedText restarts it, so only the newest message's delay counts.
  message_clear_ = new QTimer(this);
  message_clear_->setSingleShot(true);
  connect(message_clear_, &QTimer::timeout, message_line_, &QLabel::clear);

  auto* phone = new QHBoxLayout;
  phone->addWidget(AddButton(control::kPhoneReceiveToggle, QStringLiteral("手机投屏到电脑"), true));
  auto* phone_status = new QLabel(this);
  phone_status->setObjectName(QStringLiteral("control_%1").arg(control::kPhoneReceiveStatus));
  controls_[control::kPhoneReceiveStatus] = phone_status;
  phone->addWidget(phone_status, 1);
  phone->addWidget(AddButton(control::kPhoneSettingsButton, QStringLiteral("设置"), false));
  layout->addLayout(phone);
}

QWidget* PlainMainWindow::Control(int control_id) const {
  const auto it = controls_.find(control_id);
  return it != controls_.end() ? it->second : nullptr;
}

// isHidden reads only the bar's own flag, which SetCastBusy sets, so the answer holds even while
// the window itself is hidden or not yet shown.
bool PlainMainWindow::busy() const { return !busy_bar_->isHidden(); }

QString PlainMainWindow::message() const { return message_line_->text(); }

WindowRect PlainMainWindow::ScreenRect() const {
  // Where move() puts the window (its frame's top-left) and the size resize()
  // sets (its content): MoveWindow then gives back the same window, whether or
  // not the decorations are known yet, instead of growing by them each time.
  const QRect frame = frameGeometry();
  // Example: a frame whose top-left is at (100, 50), around a 420 by 560 content area, gives {100,
  // 50, 520, 610}.
  return {frame.left(), frame.top(), frame.left() + width(), frame.top() + height()};
}

void PlainMainWindow::MoveWindow(const WindowRect& rect) {
  move(rect.left, rect.top);
  // A saved rectangle without area keeps the current size.
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width > 0 && height > 0) resize(width, height);
  update();
}

void PlainMainWindow::SetVisible(int control_id, bool visible) {
  if (QWidget* widget = Control(control_id)) widget->setVisible(visible);
}

void PlainMainWindow::SetChecked(int control_id, bool checked) {
  // The cast button also swaps its caption, so its check state goes through ShowCastChecked.
  if (control_id == control::kCastButton) {
    ShowCastChecked(checked);
    return;
  }
  // Unknown ids and controls that are not buttons are ignored.
  if (auto* button = qobject_cast<QPushButton*>(Control(control_id))) button->setChecked(checked);
}

void PlainMainWindow::ShowCastChecked(bool checked) {
  cast_button_->setChecked(checked);
  cast_button_->setText(checked ? QStringLiteral("停止投屏") : QStringLiteral("开始投屏"));
}

void PlainMainWindow::SetLabelUnavailable(int label_id, bool unavailable) {
  // label_id may be a mode's label id or its button id; both reach the same button.
  if (auto it = mode_buttons_.find(label_id); it != mode_buttons_.end())
    it->second->setStyleSheet(unavailable ? kUnavailableStyle : QString());
}

void PlainMainWindow::SetText(int control_id, const std::string& text) {
  // Only QLabel controls take text; for any other id nothing changes.
  if (auto* label = qobject_cast<QLabel*>(Control(control_id))) label->setText(Q(text));
}

void PlainMainWindow::SetCastBusy(bool busy) { busy_bar_->setVisible(busy); }

void PlainMainWindow::ShowTimedText(const std::string& text, int milliseconds) {
  message_line_->setText(Q(text));
  message_clear_->start(milliseconds);
  // The signal carries the text as the label holds it after conversion.
  emit messageShown(message_line_->text());
}

void PlainMainWindow::ShowReceivers(const std::vector<ReceiverRow>& rows, int selected) {
  // Signals are blocked while the list is cleared, refilled and given its current row, so the
  // rebuild reports no selection changes.
  const QSignalBlocker blocker(receiver_list_);
  receiver_list_->clear();
  for (const ReceiverRow& row : rows)
    receiver_list_->addItem(QStringLiteral("%1    %2").arg(Q(row.display_name), Q(row.ip)));
  // A selected value of -1 leaves no row current.
  receiver_list_->setCurrentRow(selected);
}

void PlainMainWindow::SetWindowBoxEntries(const std::vector<std::string>& entries) {
  const QSignalBlocker blocker(window_box_);
  window_box_->clear();
  for (const std::string& entry : entries) window_box_->addItem(Q(entry));
  // After a refill no entry is chosen, so the placeholder text shows.
  window_box_->setCurrentIndex(-1);
}

void PlainMainWindow::SetWindowBoxSelection(int index) {
  const QSignalBlocker blocker(window_box_);
  // An index at or past the entry count clears the selection.
  window_box_->setCurrentIndex(index < window_box_->count() ? index : -1);
}

void PlainMainWindow::SetMediaBoxFile(const std::string& path) { ShowMediaFile(Q(path)); }

void PlainMainWindow::ShowMediaFile(const QString& path) {
  // The label shows only the file name; the full path is in the tooltip.
  media_file_->setText(path.isEmpty() ? QStringLiteral("未选择文件") : QFileInfo(path).fileName());
  media_file_->setToolTip(path);
}

bool PlainMainWindow::Confirm(const std::string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(kProductName), Q(text), QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("confirm_dialog"));
  QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
  box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  box.exec();
  // Escape or the window frame also count as cancel, since only the OK button returns true.
  return box.clickedButton() == ok;
}

ExitChoice PlainMainWindow::AskExit(bool casting) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(kProductName),
                  casting ? QStringLiteral("正在投屏。结束投屏并退出吗？") : QStringLiteral("退出Qinlu投屏吗？"),
                  QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("exit_dialog"));
  // Hiding only makes sense where a tray icon can bring the window back.
  QPushButton* hide = tray_ ? box.addButton(QStringLiteral("最小化到托盘"), QMessageBox::AcceptRole) : nullptr;
  QPushButton* exit = box.addButton(QStringLiteral("退出"), QMessageBox::DestructiveRole);
  box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  box.exec();
  // Any other way of closing the box, Escape included, gives kCancel.
  if (box.clickedButton() == exit) return ExitChoice::kExit;
  if (hide != nullptr && box.clickedButton() == hide) return ExitChoice::kHideToTray;
  return ExitChoice::kCancel;
}

std::optional<int> PlainMainWindow::PopupList(PopupPlace place, const std::vector<std::string>& items,
                                              int item_width, int /*item_height*/) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("popup_list"));
  menu.setMinimumWidth(item_width);
  // Each action stores its index, and the chosen action's index is what the caller gets.
  for (std::size_t i = 0; i < items.size(); ++i) menu.addAction(Q(items[i]))->setData(static_cast<int>(i));
  QPoint at = QCursor::pos();
  // Every other place opens the menu at the mouse pointer.
  if (place == PopupPlace::kUnderMainMenuButton) {
    const QWidget* button = Control(control::kMainMenuButton);
    at = button->mapToGlobal(QPoint(0, button->height()));
  }
  const QAction* chosen = menu.exec(at);
  // Dismissing the menu without a pick gives no choice.
  if (chosen == nullptr) return std::nullopt;
  return chosen->data().toInt();
}

std::optional<std::string> PlainMainWindow::RunOpenFileDialog(const std::string& filter) {
  QFileDialog dialog(this, QStringLiteral("选择影音文件"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(QtNameFilters(filter));
  // Cancel, or a dialog with nothing selected, gives nullopt; otherwise the first selected path is
  // returned, converted to UTF-8.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

void PlainMainWindow::RunAboutDialog(SettingsPageKind page) {
  if (events_ == nullptr) return;
  // The dialog needs the controller's settings model, so without events_ nothing opens.
  PlainAboutDialog dialog(this, page, events_->settings_page(), [this] { events_->OnSettingsApplied(); });
  // about_dialog_ points at this stack dialog only while exec runs, so RaiseAboutDialog can bring
  // it forward during that time and does nothing afterwards.
  about_dialog_ = &dialog;
  dialog.exec();
  about_dialog_ = nullptr;
}

void PlainMainWindow::RaiseAboutDialog() {
  if (about_dialog_ == nullptr) return;
  about_dialog_->showNormal();
  about_dialog_->raise();
  about_dialog_->activateWindow();
}

void PlainMainWindow::RunHelpPages() { RunPlainHelpPages(this); }

void PlainMainWindow::ShowErrorBox(const std::string& text) {
  // The box is not modal and deletes itself when closed. show returns at once, so the caller,
  // often a posted task, is not held.
  auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("错误码"), Q(text), QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("error_box"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowFlag(Qt::WindowStaysOnTopHint);
  box->setModal(false);
  box->show();
}

void PlainMainWindow::SetTimer(int id, int milliseconds) {
  // One timer per id, made on first use. It repeats every milliseconds until KillTimer stops it,
  // and calling this again restarts its countdown.
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    connect(timer.get(), &QTimer::timeout, this, [this, id] {
      if (events_ != nullptr) events_->OnTimer(id);
    });
  }
  timer->start(milliseconds);
}

void PlainMainWindow::KillTimer(int id) {
  // An id that was never set is ignored; a stopped timer stays in timers_ for later reuse.
  if (auto it = timers_.find(id); it != timers_.end()) it->second->stop();
}

void PlainMainWindow::AddTrayIcon(const std::string& tip) {
  // Without a system tray no icon is made, and AskExit then offers no choice to hide.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = std::make_unique<QSystemTrayIcon>(windowIcon());
  tray_->setToolTip(Q(tip));
  connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (events_ == nullptr) return;
    switch (reason) {
      // Qt's activation reasons map onto the tray message codes the controller handles; any other
      // reason is dropped.
      case QSystemTrayIcon::Trigger: events_->OnTrayMessage(kTrayLeftButtonDown); break;
      case QSystemTrayIcon::DoubleClick: events_->OnTrayMessage(kTrayLeftDoubleClick); break;
      case QSystemTrayIcon::Context: events_->OnTrayMessage(kTrayRightButtonDown); break;
      default: break;
    }
  });
  tray_->show();
}

// Resetting destroys the icon, which takes it out of the tray.
void PlainMainWindow::RemoveTrayIcon() { tray_.reset(); }

void PlainMainWindow::RestoreAndRaise() {
  // Clearing the minimised bit first lets showNormal bring a minimised window back.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  showNormal();
  raise();
  activateWindow();
}

void PlainMainWindow::HideWindow() { hide(); }

void PlainMainWindow::MinimiseWindow() { showMinimized(); }

void PlainMainWindow::ShowWindowNormal() { showNormal(); }

void PlainMainWindow::Redraw() { repaint(); }

void PlainMainWindow::EndMainWindow(int /*result*/) {
  // ended_ makes any later close event be accepted here, instead of being passed to the
  // controller.
  ended_ = true;
  QApplication::quit();
}

void PlainMainWindow::closeEvent(QCloseEvent* event) {
  if (ended_ || events_ == nullptr) {
    event->accept();
    return;
  }
  // The window's fate is the controller's choice: hide, exit or stay.
  event->ignore();
  // A close from the window frame is sent as a click on the close button, so both paths go through
  // the same controller choice.
  events_->OnControlEvent(control::kCloseButton, ControlEvent::kClicked);
}

}  // namespace vantrel
