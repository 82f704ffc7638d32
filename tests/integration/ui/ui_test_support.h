// Shared pieces of the interface tests: a dialog whose controls each test
// builds, which records every notification it receives, and a bounded wait.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <vector>

#include "app/ui/host/dlg_base.h"

namespace vantrel::ui::testing {

struct Received {
  int id;
  int code;
  QByteArray data;
  friend bool operator==(const Received& a, const Received& b) {
    return a.id == b.id && a.code == b.code && a.data == b.data;
  }
};

class TestDialog : public CDlgBase {
 public:
  using Builder = std::function<void(TestDialog&)>;

  explicit TestDialog(Builder build, QSize size = QSize(300, 200), DialogFlags flags = DialogFlags{})
      : CDlgBase(nullptr, size, flags), build_(std::move(build)) {}

  int OnMessage(int control_id, int code, const QByteArray& data) override {
    received.push_back({control_id, code, data});
    return 0;
  }
  void OnChildMessage(int popup_id, int code, const QByteArray& data) override {
    child_messages.push_back({popup_id, code, data});
  }

  std::vector<Received> received;
  std::vector<Received> child_messages;

 protected:
  void InitUI(const QRect& /*client*/) override {
    if (build_) build_(*this);
  }
  void OnLayout(Qt::WindowStates /*state*/, const QRect& /*client*/) override {}

 private:
  Builder build_;
};

// Drops the enter and leave events the platform makes up from its own idea
// of the pointer: the tests move the pointer themselves.
class PointerFromTestsOnly : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    return event->type() == QEvent::Enter || event->type() == QEvent::Leave;
  }
};

// Opens a dialog and waits until the window system shows it (input reaches it then).
inline void Show(CDlgBase& dialog) {
  dialog.installEventFilter(new PointerFromTestsOnly(&dialog));  // owned by the dialog
  dialog.Open();
  (void)QTest::qWaitForWindowExposed(&dialog);
  QCoreApplication::processEvents();
}

// Moves the pointer to `point` (with `buttons` held), delivered at once:
// no cursor emulation of the platform in between.
inline void MoveTo(QWidget& widget, const QPoint& point, Qt::MouseButtons buttons = Qt::NoButton) {
  QMouseEvent move(QEvent::MouseMove, QPointF(point), QPointF(widget.mapToGlobal(point)), Qt::NoButton, buttons,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &move);
}

// Processes events until `condition` holds or `timeout_ms` passed.
inline bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

// Sum of every control's back-buffer redraws.
inline int TotalRedraws(const CDlgBase& dialog) {
  int total = 0;
  dialog.surface().ForEach([&total](CControlBase& control) { total += control.redraw_count(); });
  return total;
}

}  // namespace vantrel::ui::testing
