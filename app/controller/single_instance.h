// One running program per user session.
//
// The first instance listens on a local socket named per user:
// $XDG_RUNTIME_DIR/vantrelpc-<uid> when the session's runtime folder is ours;
// otherwise <temp>/vantrelpc-<uid>/vantrelpc-<uid>, in a folder we create with
// mode 0700 (and refuse when it is not ours: then the program runs without the
// one-instance check rather than let another user make it exit silently).
// The lock file sits next to the socket. A later start connects, sends the tray message a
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

  // True when this process is now the instance (listening), or when there is
  // no safe name to claim (empty server name). False when another instance
  // runs; it has been sent the restore message.
  bool Claim();

  // Hands the claim over to whoever claims next: stops listening and removes
  // the socket (under the lock, so a start deciding right now finds either
  // this instance answering or nobody). For a restart: the new process
  // becomes the instance while this one is still ending, and this one's end
  // can no longer remove the new one's socket.
  void Release();

  // The socket path for this user; empty when no safe folder exists for it.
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

// Creates `folder` with mode 0700, or accepts it when it already is a folder
// (not a link) of this user, closing it to others when needed. False, with
// the reason in *problem, otherwise.
bool EnsurePrivateFolder(const QString& folder, QString* problem = nullptr);

}  // namespace vantrel
