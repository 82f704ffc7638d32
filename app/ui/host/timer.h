// CTimer: a window's numbered timers (repeating until killed), on top of
// QObject's timers. The window maps each QTimerEvent back to its number.
#pragma once

#include <QObject>
#include <map>
#include <optional>

class QTimerEvent;

namespace vantrel::ui {

class CTimer {
 public:
  explicit CTimer(QObject& owner) : owner_(owner) {}
  ~CTimer();
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  // Starts (or restarts with the new interval) timer `id`.
  void SetTimer(int id, int interval_ms);
  void KillTimer(int id);
  bool IsTimerActive(int id) const { return qt_ids_.count(id) != 0; }
  // The number of a timer event of ours; nullopt for other timers.
  std::optional<int> TimerIdOf(const QTimerEvent& event) const;

 private:
  QObject& owner_;
  std::map<int, int> qt_ids_;  // our id -> QObject timer id
};

}  // namespace vantrel::ui
