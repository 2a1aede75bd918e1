#pragma once

// Key file systems over bytes, and the one that keeps each key as a file of
// a directory file system (so the same local folders and servers serve both
// shapes).

#include <tov_file_system/api/directory_file_system.h>
#include <tov_file_system/api/general_key_file_system.h>
#include <tov_file_system/api/stream_writer.h>

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace quillet {

class KeyFileSystem;

// Run with the key system after the first initialisation of its store.
using KeyDefault = DefaultHook<KeyFileSystem>;

// Compiled once, in key_file_system.cpp.
extern template class GeneralKeyFileSystem<QByteArray>;

class KeyFileSystem : public GeneralKeyFileSystem<QByteArray> {
 public:
  explicit KeyFileSystem(FileSystemConfig config, KeyDefault createDefault = {});

  void setCreateDefault(KeyDefault createDefault) { createDefault_ = std::move(createDefault); }
  QCoro::Task<> runDefault();

  // updateFile with the content made by write; by default collected into
  // bytes on the caller's thread.
  virtual QCoro::Task<> updateFileStreamed(QString key, StreamWriter write);

 private:
  KeyDefault createDefault_;
};

class KeyDirectoryFileSystem : public KeyFileSystem {
 public:
  // The key system over directory, whose createDefault hook it takes over.
  KeyDirectoryFileSystem(FileSystemConfig config, std::shared_ptr<DirectoryFileSystem> directory,
                         KeyDefault createDefault = {});
  ~KeyDirectoryFileSystem() override;

  // Over the back end that fromPlatform picks for the record, without background workers.
  static std::shared_ptr<KeyDirectoryFileSystem> build(FileSystemConfig config, KeyDefault createDefault,
                                                       std::optional<ExternalStorage> storage);

  const std::shared_ptr<DirectoryFileSystem>& directory() const { return directory_; }
  std::optional<ExternalStorage> storage() const override { return directory_->storage(); }

  // Every file of the tree, breadth first.
  QCoro::Task<QStringList> getKeys() override;
  // A folder is no key.
  QCoro::Task<bool> hasKey(QString key) override;
  QCoro::Task<std::optional<QByteArray>> getFile(QString key) override;
  // Creates the key's folder first when it is missing.
  QCoro::Task<> updateFile(QString key, QByteArray value) override;
  // Streams where the directory store does.
  QCoro::Task<> updateFileStreamed(QString key, StreamWriter write) override;
  QCoro::Task<> deleteFile(QString key) override;
  // Deletes every key, one after the other; empty folders stay.
  QCoro::Task<> reset() override;
  QCoro::Task<bool> isInitialized() override;
  QCoro::Task<> runInitialize() override;

 private:
  // Creates the key's folder when it is missing; the key's path.
  QCoro::Task<QString> prepareKey(QString key);

  std::shared_ptr<DirectoryFileSystem> directory_;
};

}  // namespace quillet
