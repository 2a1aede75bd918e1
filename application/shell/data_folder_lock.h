#pragma once

// One program per data folder: a lock file in the folder names the process
// that holds it ("<data>/.quillet.lock"), and is taken over only from a
// process that no longer runs. The holder listens on a local socket named
// after the folder, through which a second start brings its window forward
// and hands over the file it was asked to open; two programs never write
// the same notes behind each other's backs.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QLocalServer;
class QLockFile;

namespace quillet {

// The folder is held by another running program.
class DataFolderInUseError : public std::runtime_error {
 public:
  DataFolderInUseError(QString folder, qint64 pid);
  const QString& folder() const { return folder_; }
  // The holder's process id; 0 when the lock file did not say.
  qint64 pid() const { return pid_; }

 private:
  QString folder_;
  qint64 pid_;
};

class DataFolderLock {
 public:
  // Takes the folder's lock. Throws DataFolderInUseError when a running
  // program holds it. A folder where no lock file can be made (read-only)
  // is no one's to hold: none, and the run goes on without.
  static std::unique_ptr<DataFolderLock> acquire(const QString& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // Answers second starts from now on: `forward` brings the window forward
  // and opens what their command lines name (absolute paths).
  void listen(std::function<void(const QStringList& arguments)> forward);

  // Asks the holder of the folder to come forward with these arguments;
  // true when it answered.
  static bool forwardToHolder(const QString& folder, const QStringList& arguments);

  // The name of the lock file within the folder.
  static constexpr char kFileName[] = ".quillet.lock";

 private:
  DataFolderLock(QString folder, std::unique_ptr<QLockFile> file);
  QString folder_;
  std::unique_ptr<QLockFile> file_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace quillet
