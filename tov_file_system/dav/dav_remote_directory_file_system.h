#pragma once

// The remote file system of a WebDAV connection: the remote primitives over
// PROPFIND, GET, PUT, MOVE, DELETE and MKCOL. Folder URLs end in "/" for
// MKCOL, DELETE and MOVE, which strict servers require. Uploads and deletes
// never replace or remove a version this device has not seen; moves never
// replace anything. Every answer is read within a limit.

#include <tov_file_system/remote/remote_file_system.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

class DavTransport;
struct DavReply;
class PasswordStorage;
namespace dav {
struct DavMultiStatus;
struct DavResponse;
}  // namespace dav

// How much of the server's answers is read at most.
struct DavLimits {
  // A multistatus answer (a folder listing); the tree read from it spends as
  // much again at most.
  std::int64_t multistatusBytes = std::int64_t(64) << 20;
  // A file's content: the largest document archive there is.
  std::int64_t contentBytes = std::int64_t(4) << 30;
};

class DavRemoteDirectoryFileSystem : public RemoteFileSystem {
 public:
  DavRemoteDirectoryFileSystem(FileSystemConfig config, DavRemoteStorage storage, DirectoryDefault createDefault = {},
                               std::shared_ptr<Scheduler> scheduler = nullptr, DavLimits limits = {});
  ~DavRemoteDirectoryFileSystem() override;

  const DavRemoteStorage& remoteStorage() const override { return storage_; }

  QCoro::Task<Snapshot> fetchRemoteAsset(QString path, std::optional<QDateTime> modified,
                                         std::optional<std::int64_t> size, bool readData) override;
  QCoro::Task<std::optional<RemoteMetadata>> getRemoteMetadata(QString path) override;
  QCoro::Task<std::optional<RemoteMetadata>> downloadRemoteFile(QString path, DownloadSink sink,
                                                                DownloadOptions options = {}) override;
  QCoro::Task<std::optional<RemoteMetadata>> uploadFile(QString path, QByteArray data,
                                                        UploadCondition condition) override;
  QCoro::Task<> moveRemoteAsset(QString from, QString to) override;
  QCoro::Task<> deleteRemoteAsset(QString path, DeleteCondition condition) override;
  QCoro::Task<> createRemoteDirectory(QString path) override;

  QCoro::Task<bool> hasAsset(QString path) override;
  QCoro::Task<bool> isInitialized() override;
  QCoro::Task<> runInitialize() override;

  // Whether the server answers for the record with the store's password;
  // never throws.
  static QCoro::Task<bool> checkConnectivity(std::shared_ptr<PasswordStorage> passwords, DavRemoteStorage storage,
                                             std::optional<QString> certificateSha1 = std::nullopt,
                                             DavLimits limits = {});

 private:
  struct Listed;
  QString relative(const QString& path) const;
  QUrl urlOf(const QString& relativePath, bool folder = false) const;
  QCoro::Task<DavReply> propfind(QString relativePath, QByteArray depth);
  // A GET of the file's content into target, within downloadLimit of the listed size.
  QCoro::Task<DavReply> receiveContent(QString relativePath, std::vector<std::pair<QByteArray, QByteArray>> headers,
                                       std::optional<std::int64_t> listedSize, std::shared_ptr<AtomicFile> target);
  // The multistatus of a 207 answer; none for a not-found body.
  std::optional<dav::DavMultiStatus> readMultiStatus(const DavReply& reply, const QString& relativePath) const;
  // The direct children of a folder that a listing names, each with its
  // metadata; entries that are not ours are left out with a warning and
  // counted in skipped.
  std::vector<Listed> childrenOf(const std::vector<dav::DavResponse>& responses, const QString& folderUrlPath,
                                 const QString& folderPath, int* skipped = nullptr) const;
  QCoro::Task<> deleteFolder(QString path, DeleteCondition condition);
  QCoro::Task<> deleteOne(QString path, bool folder, std::optional<QString> ifMatch);
  QCoro::Task<> makeCollection(QString serverPath, int budget);

  DavRemoteStorage storage_;
  DavLimits limits_;
  std::unique_ptr<DavTransport> transport_;
};

}  // namespace quillet
