/*
 * Keeps a data folder to one process and lets a later start pass its arguments to the holder.
 * acquire takes the lock file; when it throws because another process has it, forwardToHolder can
 * reach that process over a local socket, provided it has called listen. Both sides derive the
 * socket's name from the folder and the user id, so they meet without exchanging anything else. A
 * request is one line of compact JSON, an array of strings, and the reply is the line "ok".
 */
#include <application/shell/data_folder_lock.h>

#include <async_state/core/log_sink.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

namespace quillet {

namespace {

// The limit for each single wait in forwardToHolder, not for the whole exchange.
constexpr int kAnswerMs = 3000;
// A line of arguments is short; a peer that sends more is not one of ours.
constexpr qint64 kLongestRequest = 64 * 1024;

// Two spellings of one folder, say through a link, must give the same socket name. A folder that
// does not exist has no canonical path and falls back to its cleaned absolute one.
QString canonicalFolder(const QString& folder) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// The socket of the folder's holder, private to this user.
QString socketName(const QString& folder) {
  // The zero byte keeps path and user id apart: without it "/a1" with id 0 and "/a" with id 10
  // would both give "/a10".
  const QByteArray key = canonicalFolder(folder).toUtf8() + '\0' + QByteArray::number(qulonglong(::getuid()));
  return QStringLiteral("quillet-") +
         QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

}  // namespace

DataFolderInUseError::DataFolderInUseError(QString folder, qint64 pid)
    : std::runtime_error(QStringLiteral("The data folder %1 is in use by another Quillet (process %2)")
                             .arg(folder)
                             .arg(pid)
                             .toStdString()),
      folder_(std::move(folder)),
      pid_(pid) {}

DataFolderLock::DataFolderLock(QString folder, std::unique_ptr<QLockFile> file)
    : folder_(std::move(folder)), file_(std::move(file)) {}

DataFolderLock::~DataFolderLock() {
  // The socket goes first, while the lock is still held: once that is released, a new holder may
  // listen under the same name.
  if (server_) server_->close();
  if (file_) file_->unlock();
}

std::unique_ptr<DataFolderLock> DataFolderLock::acquire(const QString& folder) {
  QDir().mkpath(folder);
  auto file = std::make_unique<QLockFile>(QDir(folder).filePath(QString::fromLatin1(kFileName)));
  // Never taken over by its age: only an owner that no longer runs loses it.
  file->setStaleLockTime(0);
  if (file->tryLock(0)) return std::unique_ptr<DataFolderLock>(new DataFolderLock(folder, std::move(file)));
  if (file->error() == QLockFile::LockFailedError) {
    qint64 pid = 0;
    QString host;
    QString application;
    file->getLockInfo(&pid, &host, &application);
    throw DataFolderInUseError(folder, pid);
  }
  // A folder this user may only read: nothing of it is written anyway.
  logLine(LogLevel::Warning, QStringLiteral("Could not make the lock file of the data folder"), folder);
  return nullptr;
}

void DataFolderLock::listen(std::function<void(const QStringList& arguments)> forward) {
  const QString name = socketName(folder_);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left behind belongs to a holder that is gone: the lock is ours.
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) {
    logLine(LogLevel::Warning, QStringLiteral("A second start cannot reach this window"), server_->errorString());
    return;
  }
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, forward] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, forward] {
        if (peer->bytesAvailable() > kLongestRequest) {
          peer->abort();
          return;
        }
        // A request may arrive in pieces; a later readyRead comes back here until the newline is
        // in.
        if (!peer->canReadLine()) return;
        // Text that is not a JSON array gives an empty list, and forward still runs, with no
        // arguments.
        const QJsonArray values = QJsonDocument::fromJson(peer->readLine()).array();
        QStringList arguments;
        for (const QJsonValue& value : values) arguments << value.toString();
        // Answered before forward runs, so the other process does not wait while a file is opened.
        peer->write("ok\n");
        peer->flush();
        forward(arguments);
      });
    }
  });
}

bool DataFolderLock::forwardToHolder(const QString& folder, const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(socketName(folder));
  if (!socket.waitForConnected(kAnswerMs)) return false;
  // Compact JSON holds no raw line break, as one within an argument is escaped, so the newline
  // marks the end of the request.
  socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
  if (!socket.waitForBytesWritten(kAnswerMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kAnswerMs)) return false;
  }
  return socket.readLine().trimmed() == "ok";
}

}  // namespace quillet
