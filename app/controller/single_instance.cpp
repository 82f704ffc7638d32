#include "app/controller/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include "app/controller/main_controller.h"

namespace vantrel {
namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr int kLockTimeoutMs = 10000;
constexpr int kIdleConnectionMs = 5000;

QString LockFilePath(const QString& server_name) {
  if (QDir::isAbsolutePath(server_name)) return server_name + ".lock";
  return QDir(QDir::tempPath()).filePath(server_name + ".lock");
}

// A folder given by the session ($XDG_RUNTIME_DIR) counts when it is a
// folder that belongs to us.
bool IsOwnFolder(const QByteArray& path) {
  struct stat info {};
  return !path.isEmpty() && ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid();
}

}  // namespace

bool EnsurePrivateFolder(const QString& folder, QString* problem) {
  const QByteArray path = QFile::encodeName(folder);
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
    if (problem) *problem = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  // lstat: a link planted under our name is not our folder, wherever it points.
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0) {
    if (problem) *problem = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    if (problem) *problem = QStringLiteral("not a folder");
    return false;
  }
  if (info.st_uid != ::getuid()) {
    if (problem) *problem = QStringLiteral("it belongs to another user");
    return false;
  }
  // Ours but open to others (made by an older version, or by hand): close it.
  if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
    if (problem) *problem = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return true;
}

int ParseInstanceMessage(const QByteArray& line) {
  const QList<QByteArray> fields = line.trimmed().simplified().split(' ');
  if (fields.size() != 3) return -1;
  bool ok_message = false, ok_w = false, ok_l = false;
  const int message = fields[0].toInt(&ok_message);
  fields[1].toInt(&ok_w);
  const int mouse_event = fields[2].toInt(&ok_l);
  if (!ok_message || !ok_w || !ok_l || message != kTrayMessage) return -1;
  return mouse_event;
}

SingleInstance::SingleInstance(QString server_name, QObject* parent)
    : QObject(parent), server_name_(std::move(server_name)) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

QString SingleInstance::DefaultServerName() {
  const QString name = QStringLiteral("vantrelpc-%1").arg(::getuid());
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (IsOwnFolder(runtime)) return QDir(QFile::decodeName(runtime)).filePath(name);
  // No session folder: a private one of our own in the temp folder, so that
  // another local user can neither take the name first nor reach the socket.
  const QString folder = QDir(QDir::tempPath()).filePath(name);
  QString problem;
  if (!EnsurePrivateFolder(folder, &problem)) {
    std::fprintf(stderr, "vantrelpc: %s cannot hold the one-instance socket (%s); running without the check\n",
                 qPrintable(folder), qPrintable(problem));
    return {};
  }
  return QDir(folder).filePath(name);
}

bool SingleInstance::AskRunningInstance() {
  QLocalSocket socket;
  socket.connectToServer(server_name_);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write(QByteArray::number(kTrayMessage) + ' ' + QByteArray::number(kTrayLeftButtonDown) + ' ' +
               QByteArray::number(kTrayLeftButtonDown) + '\n');
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectTimeoutMs);
  return true;
}

bool SingleInstance::Claim() {
  // Without a safe place for the socket the program runs unguarded rather
  // than not at all.
  if (server_name_.isEmpty()) return true;
  QLockFile lock(LockFilePath(server_name_));
  const bool locked = lock.tryLock(kLockTimeoutMs);
  if (AskRunningInstance()) return false;
  // Nobody answers: a socket file that is still there was left by an
  // instance that ended without closing it.
  if (locked) QLocalServer::removeServer(server_name_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(server_name_);
  // Without the socket the program still runs; it only cannot be found.
  return true;
}

void SingleInstance::Release() {
  if (!server_.isListening()) return;
  QLockFile lock(LockFilePath(server_name_));
  // Without the lock (a start hanging in its decision) the socket goes all the same.
  lock.tryLock(kLockTimeoutMs);
  server_.close();  // removes the socket file
}

void SingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    // One short line per connection; anything longer is not ours. Reading
    // happens on readyRead and once more at disconnect, since a quick client
    // may be gone before its bytes were looked at.
    const auto take_line = [this, socket] {
      if (socket->property("handled").toBool()) return;
      const QByteArray line = socket->peek(kMaxMessageBytes + 1);
      const qsizetype end = line.indexOf('\n');
      if (end < 0 && line.size() <= kMaxMessageBytes) return;  // wait for the rest
      socket->setProperty("handled", true);
      socket->readAll();
      if (end >= 0) {
        const int mouse_event = ParseInstanceMessage(line.left(end));
        if (mouse_event >= 0) emit trayMessage(mouse_event);
      }
      socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, take_line);
    connect(socket, &QLocalSocket::disconnected, this, [socket, take_line] {
      take_line();
      socket->deleteLater();
    });
    // A peer that connects and says nothing is dropped after a while.
    QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
  }
}

}  // namespace vantrel
