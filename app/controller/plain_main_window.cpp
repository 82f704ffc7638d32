#include "app/controller/plain_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>

namespace vantrel {

PlainMainWindow::PlainMainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QString::fromUtf8(kProductName));
  setCentralWidget(new QLabel(QString::fromUtf8(kProductName), this));
  resize(640, 420);
}

WindowRect PlainMainWindow::ScreenRect() const {
  // Where move() puts the window (its frame's top-left) and the size resize()
  // sets (its content): MoveWindow then gives back the same window, whether or
  // not the decorations are known yet, instead of growing by them each time.
  const QRect frame = frameGeometry();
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

void PlainMainWindow::RestoreAndRaise() {
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  showNormal();
  raise();
  activateWindow();
}

void PlainMainWindow::HideWindow() { hide(); }

ExitChoice PlainMainWindow::AskExit(bool /*casting*/) {
  // The exit confirmation comes with the skinned dialogs; until then closing exits.
  return ExitChoice::kExit;
}

void PlainMainWindow::EndMainWindow(int /*result*/) {
  ended_ = true;
  QApplication::quit();
}

void PlainMainWindow::closeEvent(QCloseEvent* event) {
  if (ended_ || controller_ == nullptr) {
    event->accept();
    return;
  }
  // The window's fate is the controller's choice: hide, exit or stay.
  event->ignore();
  controller_->OnCloseButton();
}

}  // namespace vantrel
