#pragma once

// What every store shares, in both shapes (directory and key): its
// configuration, initialisation under one lock, the path rules that keep
// every access inside the storage directory, and the absolute-path hooks.
//
// A store is used from one thread, and must outlive the operations it runs.

#include <async_state/async/async_mutex.h>
#include <tov_file_system/models/file_system_config.h>
#include <tov_file_system_api/names/file_names.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace quillet {

class GeneralFileSystem {
 public:
  explicit GeneralFileSystem(FileSystemConfig config);
  virtual ~GeneralFileSystem();
  GeneralFileSystem(const GeneralFileSystem&) = delete;
  GeneralFileSystem& operator=(const GeneralFileSystem&) = delete;

  const FileSystemConfig& config() const { return config_; }
  AsyncMutex& lock() { return lock_; }

  // Makes the store ready; with force, empties it first and sets it up again.
  // Calls run one after the other.
  QCoro::Task<> initialize(bool force = false);
  virtual QCoro::Task<bool> isInitialized() = 0;
  virtual QCoro::Task<> runInitialize() = 0;
  // Removes the content; completes once everything is removed, and fails
  // with the errors of what could not be.
  virtual QCoro::Task<> reset() = 0;

  // The connection record the store serves; none for the default local
  // storage and the in-memory stores.
  virtual std::optional<ExternalStorage> storage() const { return std::nullopt; }
  // The record's identifier, or "": the remote of every location it returns.
  QString remoteName() const;

  // "/" followed by the path's segments with ".", ".." and empty segments
  // resolved. Throws InvalidArgumentError when the path climbs above the root
  // or names an absolute local path (a drive such as "C:"), and for a NUL or
  // a lone surrogate in it.
  static QString normalizePath(const QString& path);
  // normalizePath without the leading "/" ("" for the root).
  static QString normalizeRelativePath(const QString& path);

  // The storage directory: a local record's own folder for this kind, else
  // the configuration's.
  QCoro::Task<QString> getDirectory();
  // The local path of a path inside the store, checked to lie inside the
  // storage directory.
  QCoro::Task<QString> getAbsolutePath(QString relativePath);

  QString convertNameToFileSystem(const std::optional<QString>& name, const FileNameOptions& options = {}) const;

  // Files by absolute local paths outside the storage. By default nothing is
  // read, written or moved.
  virtual QCoro::Task<std::optional<QByteArray>> loadAbsolute(QString path);
  virtual QCoro::Task<> saveAbsolute(QString path, QByteArray data);
  virtual QCoro::Task<bool> moveAbsolute(QString from, QString to);

 private:
  FileSystemConfig config_;
  AsyncMutex lock_;
};

}  // namespace quillet
