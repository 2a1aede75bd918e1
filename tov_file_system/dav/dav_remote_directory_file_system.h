#pragma once

// The remote file system of a WebDAV connection: the remote primitives over
// PROPFIND, GET, PUT, MOVE, DELETE and MKCOL. Folder URLs end in "/" for
// MKCOL, DELETE and MOVE, which strict servers require. Uploads never
// replace a version this device has not seen; moves never replace anything.

#include <tov_file_system/remote/remote_file_system.h>

#include <memory>
#include <optional>

namespace quillet {

class DavTransport;
struct DavReply;
class PasswordStorage;

class DavRemoteDirectoryFileSystem : public RemoteFileSystem {
 public:
  DavRemoteDirectoryFileSystem(FileSystemConfig config, DavRemoteStorage storage, DirectoryDefault createDefault = {},
                               std::shared_ptr<Scheduler> scheduler = nullptr);
  ~DavRemoteDirectoryFileSystem() override;

  const DavRemoteStorage& remoteStorage() const override { return storage_; }

  QCoro::Task<Snapshot> fetchRemoteAsset(QString path, std::optional<QDateTime> modified,
                                         std::optional<std::int64_t> size, bool readData) override;
  QCoro::Task<std::optional<RemoteMetadata>> getRemoteMetadata(QString path) override;
  QCoro::Task<std::optional<RemoteMetadata>> uploadFile(QString path, QByteArray data,
                                                        UploadCondition condition) override;
  QCoro::Task<> moveRemoteAsset(QString from, QString to) override;
  QCoro::Task<> deleteRemoteAsset(QString path) override;
  QCoro::Task<> createRemoteDirectory(QString path) override;

  QCoro::Task<bool> hasAsset(QString path) override;
  QCoro::Task<bool> isInitialized() override;
  QCoro::Task<> runInitialize() override;

  // Whether the server answers for the record with the store's password;
  // never throws.
  static QCoro::Task<bool> checkConnectivity(std::shared_ptr<PasswordStorage> passwords, DavRemoteStorage storage,
                                             std::optional<QString> certificateSha1 = std::nullopt);

 private:
  QString relative(const QString& path) const;
  QUrl urlOf(const QString& relativePath, bool folder = false) const;
  QCoro::Task<DavReply> propfind(QString relativePath, QByteArray depth);
  QCoro::Task<> makeCollection(QString serverPath, int budget);

  DavRemoteStorage storage_;
  std::unique_ptr<DavTransport> transport_;
};

}  // namespace quillet
