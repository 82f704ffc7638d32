/*
 * Each task is queued on receiver_, so it runs inside the UI thread's event loop.
 */
#include "app/controller/qt_ui_thread.h"

#include <QMetaObject>

namespace vantrel {

void QtUiThread::Deliver(Task task) {
  QMetaObject::invokeMethod(&receiver_, std::move(task), Qt::QueuedConnection);
}

}  // namespace vantrel
