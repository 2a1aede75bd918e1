#pragma once

// The key file system that keeps its values in memory, in insertion order.

#include <tov_file_system/api/key_file_system.h>
#include <tov_file_system/api/mock_content.h>

namespace quillet {

class MockKeyFileSystem : public KeyFileSystem {
 public:
  explicit MockKeyFileSystem(FileSystemConfig config, KeyDefault createDefault = {});

  QCoro::Task<QStringList> getKeys() override;
  QCoro::Task<bool> hasKey(QString key) override;
  QCoro::Task<std::optional<QByteArray>> getFile(QString key) override;
  QCoro::Task<> updateFile(QString key, QByteArray value) override;
  QCoro::Task<> deleteFile(QString key) override;
  // Empties the store and makes it new again (not initialised).
  QCoro::Task<> reset() override;
  QCoro::Task<bool> isInitialized() override;
  QCoro::Task<> runInitialize() override;

 private:
  MockContent content_;
  bool initialized_ = false;
};

}  // namespace quillet
