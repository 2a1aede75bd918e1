#pragma once

// The directory file system over a folder of the local disk: the folder of a
// LocalStorage record, or the default local storage's folder for the kind.
// Writes are atomic and run one at a time under the write lock; with
// useIsolates, updateFile, the streamed writes and the reads of contents run in
// a background worker.

#include <async_state/async/async_mutex.h>
#include <tov_file_system/api/directory_file_system.h>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class Workers;

class IODirectoryFileSystem : public DirectoryFileSystem {
 public:
  struct Options {
    DirectoryDefault createDefault;
    // None: the default local storage.
    std::optional<LocalStorage> storage;
    bool useIsolates = false;
    // The workers of useIsolates; a shared thread pool when not given.
    std::shared_ptr<Workers> workers;
  };

  IODirectoryFileSystem(FileSystemConfig config, Options options);

  std::optional<ExternalStorage> storage() const override;
  bool useIsolates() const { return useIsolates_; }

  QCoro::Task<bool> isInitialized() override;
  QCoro::Task<> runInitialize() override;

  QCoro::Task<Snapshot> readAsset(QString path, ReadOptions options = {}) override;
  QCoro::Task<Directory> createDirectory(QString path, WriteOptions options = {}) override;
  QCoro::Task<> updateFile(QString path, QByteArray data, WriteOptions options = {}) override;
  // Writes the content into the temporary file as it is made, with the same
  // lock, confinement and worker as updateFile: with useIsolates the writer
  // runs on the worker.
  QCoro::Task<> updateFileStreamed(QString path, StreamWriter write, WriteOptions options = {}) override;
  QCoro::Task<> deleteAsset(QString path) override;
  QCoro::Task<Snapshot> moveAsset(QString from, QString to) override;
  // A stat, not a read: the free-name search asks this for every candidate.
  QCoro::Task<bool> hasAsset(QString path) override;
  QCoro::Task<QString> findAvailableName(QString path) override;

  QCoro::Task<std::optional<QByteArray>> loadAbsolute(QString path) override;
  // The file inside the folder, as readAsset finds it.
  QCoro::Task<std::optional<QString>> localFile(QString path) override;
  QCoro::Task<> saveAbsolute(QString path, QByteArray data) override;
  QCoro::Task<> saveAbsoluteStreamed(QString path, StreamWriter write) override;
  // Renames, or copies and deletes where a rename cannot; takes no lock.
  QCoro::Task<bool> moveAbsolute(QString from, QString to) override;

 private:
  // The local path of a store path, refused when links take it outside the
  // storage folder; with keepLink a link at the path itself is not followed.
  QCoro::Task<QString> confinedPath(QString path, bool keepLink = false);
  // Writes the file atomically under the write lock, on the worker with useIsolates.
  QCoro::Task<> writeLocked(QString absolute, StreamWriter write);
  // The files' bytes in order, on the worker with useIsolates; throws when one cannot be read.
  QCoro::Task<std::vector<QByteArray>> readContents(std::vector<QString> paths);

  std::optional<LocalStorage> storage_;
  bool useIsolates_;
  std::shared_ptr<Workers> workers_;
  AsyncMutex writeLock_;
};

}  // namespace quillet
