#pragma once

// The directory file system that keeps its files in memory: bytes by path.
// Folders are not stored; a folder exists while some file lies below it.

#include <tov_file_system/api/directory_file_system.h>
#include <tov_file_system/api/mock_content.h>

namespace quillet {

class MockFileSystem : public DirectoryFileSystem {
 public:
  explicit MockFileSystem(FileSystemConfig config, DirectoryDefault createDefault = {});

  QCoro::Task<bool> isInitialized() override;
  QCoro::Task<> runInitialize() override;

  QCoro::Task<Snapshot> readAsset(QString path, ReadOptions options = {}) override;
  QCoro::Task<Directory> createDirectory(QString path, WriteOptions options = {}) override;
  QCoro::Task<> updateFile(QString path, QByteArray data, WriteOptions options = {}) override;
  QCoro::Task<> deleteAsset(QString path) override;
  QCoro::Task<Snapshot> moveAsset(QString from, QString to) override;
  QCoro::Task<bool> hasAsset(QString path) override;

  // Absolute paths are stored as given, without normalising them.
  QCoro::Task<std::optional<QByteArray>> loadAbsolute(QString path) override;
  QCoro::Task<> saveAbsolute(QString path, QByteArray data) override;
  QCoro::Task<bool> moveAbsolute(QString from, QString to) override;

  const MockContent& content() const { return content_; }

 private:
  MockContent content_;
  bool initialized_ = false;
};

}  // namespace quillet
