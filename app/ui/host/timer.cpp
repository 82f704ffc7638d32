/*
 * Maps a window's own timer numbers to QObject timer ids so numbered timers can be restarted,
 * killed and recognised.
 */
#include "app/ui/host/timer.h"

#include <QTimerEvent>

namespace vantrel::ui {

CTimer::~CTimer() {
  for (const auto& [id, qt_id] : qt_ids_) owner_.killTimer(qt_id);
}

void CTimer::SetTimer(int id, int interval_ms) {
  KillTimer(id);
  // A restart replaces the old timer; negative intervals become 0, and a failed start (id 0)
  // leaves the number unregistered.
  const int qt_id = owner_.startTimer(std::max(0, interval_ms), Qt::PreciseTimer);
  if (qt_id != 0) qt_ids_[id] = qt_id;
}

void CTimer::KillTimer(int id) {
  const auto found = qt_ids_.find(id);
  if (found == qt_ids_.end()) return;
  owner_.killTimer(found->second);
  qt_ids_.erase(found);
}

std::optional<int> CTimer::TimerIdOf(const QTimerEvent& event) const {
  for (const auto& [id, qt_id] : qt_ids_) {
    if (qt_id == event.timerId()) return id;
  }
  return std::nullopt;
}

}  // namespace vantrel::ui
