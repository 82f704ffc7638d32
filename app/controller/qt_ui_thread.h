// UiThread for a Qt program: tasks are delivered to the main thread's event
// loop as queued calls, so they also run while a modal dialog is open.
#pragma once

#include <QObject>

#include "app/controller/ui_thread.h"

namespace vantrel {

class QtUiThread final : public UiThread {
 public:
  // Constructed on the thread that runs the Qt event loop.
  QtUiThread() = default;
  ~QtUiThread() override { Close(); }

 protected:
  void Deliver(Task task) override;

 private:
  QObject receiver_;  // lives on the UI thread; queued calls die with it
};

}  // namespace vantrel
