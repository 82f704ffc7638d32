/*
 * Packs and reads the little-endian 32-bit blocks that notifications carry, and posts NotifyEvent
 * objects to a receiver's event queue.
 */
#include <QCoreApplication>
#include <QtEndian>
#include <memory>

#include "app/ui/controls/message_interface.h"
#include "app/ui/controls/notify_event.h"

namespace vantrel::ui {

QByteArray IndexPayload(int index) {
  QByteArray data(8, '\0');
  qToLittleEndian<int32_t>(index, data.data());
  // The second integer is always 257, so an index block is 8 bytes long.
  qToLittleEndian<int32_t>(257, data.data() + 4);
  return data;
}

QByteArray IntPayload(int value) {
  QByteArray data(4, '\0');
  qToLittleEndian<int32_t>(value, data.data());
  return data;
}

int32_t PayloadInt(const QByteArray& data, int n, int32_t fallback) {
  // Integer n occupies bytes 4n to 4n+3. For a 6-byte block, n = 1 needs 8 bytes, so it gets the
  // fallback.
  if (n < 0 || data.size() < (n + 1) * 4) return fallback;
  return qFromLittleEndian<int32_t>(data.constData() + n * 4);
}

void PostNotify(QObject* receiver, QEvent::Type type, int sender_id, int code, QByteArray data) {
  if (receiver == nullptr) return;
  // The queue takes ownership of the event.
  QCoreApplication::postEvent(receiver, std::make_unique<NotifyEvent>(type, sender_id, code, std::move(data)).release());
}

}  // namespace vantrel::ui
