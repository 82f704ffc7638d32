// One running program per user session.
//
// The first instance listens on a local socket named per user
// ($XDG_RUNTIME_DIR/vantrelpc-<uid>, or vantrelpc-<uid> in the temp folder
// without a runtime folder). A later start connects, sends the tray message a
// left click would send ("3024 513 513\n"), and ends; the first instance
// passes the mouse event on, which restores and raises its window. A lock
// file makes the connect-or-listen decision one at a time, so two starts at
// the same moment cannot both become the instance, and a socket left behind
// by a crashed instance is replaced.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace vantrel {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(QString server_name = DefaultServerName(), QObject* parent = nullptr);

  // True when this process is now the instance (listening). False when
  // another instance runs; it has been sent the restore message.
  bool Claim();

  static QString DefaultServerName();

  // Longest message line accepted from a connecting process.
  static constexpr qsizetype kMaxMessageBytes = 64;

 signals:
  // A later start asked this instance to show itself.
  void trayMessage(int mouse_event);

 private:
  bool AskRunningInstance();
  void OnNewConnection();

  QString server_name_;
  QLocalServer server_;
};

// Parses "message wparam lparam" (decimal, blank separated); the tray mouse
// event when message is the tray message, else -1.
int ParseInstanceMessage(const QByteArray& line);

}  // namespace vantrel
