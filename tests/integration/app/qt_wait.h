// Waiting in tests of Qt code: runs the event loop until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace vantrel::testing {

// Runs the event loop until done() holds, at most limit_ms; false on timeout.
inline bool RunEventsUntil(const std::function<bool()>& done, int limit_ms = 30'000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace vantrel::testing
