// Notifications posted to a host window's event queue. Each event owns a copy
// of its data, so nothing is freed by hand and a window that is gone simply
// never receives it (Qt drops posted events of a deleted receiver).
#pragma once

#include <QByteArray>
#include <QEvent>

namespace vantrel::ui {

// A control tells its host window (the event carries the control's id).
inline constexpr QEvent::Type kControlNotifyEvent = static_cast<QEvent::Type>(6024);
// A pop-up or child dialog tells its owner window (the event carries the sender's id).
inline constexpr QEvent::Type kChildNotifyEvent = static_cast<QEvent::Type>(6124);

class NotifyEvent : public QEvent {
 public:
  NotifyEvent(Type type, int sender_id, int code, QByteArray data)
      : QEvent(type), sender_id_(sender_id), code_(code), data_(std::move(data)) {}

  int sender_id() const { return sender_id_; }
  int code() const { return code_; }
  const QByteArray& data() const { return data_; }

 private:
  int sender_id_;
  int code_;
  QByteArray data_;
};

// Posts a notification to `receiver` (in order with earlier posts).
void PostNotify(QObject* receiver, QEvent::Type type, int sender_id, int code, QByteArray data = {});

}  // namespace vantrel::ui
