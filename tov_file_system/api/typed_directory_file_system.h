#pragma once

// A directory file system over values: wraps a plain one and converts
// through a codec, bytes to a value on every read and a value to bytes on
// every write.

#include <tov_file_system/api/directory_file_system.h>
#include <tov_file_system/api/typed_codec.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

template <class T>
class TypedDirectoryFileSystem : public GeneralDirectoryFileSystem<T> {
  using Base = GeneralDirectoryFileSystem<T>;

 public:
  using typename Base::Directory;
  using typename Base::Entity;
  using typename Base::File;
  using typename Base::Snapshot;
  using Bytes = DirectoryFileSystem;
  using Default = DefaultHook<TypedDirectoryFileSystem>;

  // Over fileSystem, whose createDefault hook it takes over.
  TypedDirectoryFileSystem(FileSystemConfig config, TypedCodec<T> codec, std::shared_ptr<Bytes> fileSystem,
                           Default createDefault = {})
      : Base(std::move(config)),
        codec_(std::move(codec)),
        fileSystem_(std::move(fileSystem)),
        createDefault_(std::move(createDefault)) {
    fileSystem_->setCreateDefault([this](Bytes&) { return runDefault(); });
  }
  ~TypedDirectoryFileSystem() override { fileSystem_->setCreateDefault({}); }

  // Over the back end that fromPlatform picks for the record, writing local
  // files in a background worker so that large documents do not block.
  static std::shared_ptr<TypedDirectoryFileSystem> build(FileSystemConfig config, TypedCodec<T> codec,
                                                         Default createDefault, std::optional<ExternalStorage> storage,
                                                         std::shared_ptr<Workers> workers = {}) {
    auto bytes = DirectoryFileSystem::fromPlatform(config, std::move(storage),
                                                   PlatformOptions{.useIsolates = true, .workers = std::move(workers)});
    return std::make_shared<TypedDirectoryFileSystem>(std::move(config), std::move(codec), std::move(bytes),
                                                      std::move(createDefault));
  }

  const std::shared_ptr<Bytes>& fileSystem() const { return fileSystem_; }
  std::optional<ExternalStorage> storage() const override { return fileSystem_->storage(); }

  QCoro::Task<> runDefault() { return runDefaultHook(createDefault_, this); }

  QCoro::Task<bool> isInitialized() override {
    auto checking = fileSystem_->isInitialized();
    const bool ready = co_await checking;
    co_return ready;
  }
  QCoro::Task<> runInitialize() override {
    auto running = fileSystem_->runInitialize();
    co_await running;
  }
  // Empties the wrapped store, undecodable files included.
  QCoro::Task<> reset() override {
    auto resetting = fileSystem_->reset();
    co_await resetting;
  }

  // A file that does not decode fails the read; in a folder it is left out.
  QCoro::Task<Snapshot> readAsset(QString path, ReadOptions options = {}) override {
    auto reading = fileSystem_->readAsset(path, ReadOptions{options.readData, false});
    const auto entry = co_await reading;
    co_return convert(entry);
  }
  QCoro::Task<Directory> createDirectory(QString path, WriteOptions options = {}) override {
    auto creating = fileSystem_->createDirectory(path, options);
    const auto folder = co_await creating;
    co_return convertDirectory(folder);
  }
  // With the codec's streamed encoder the value is encoded where the wrapped
  // store writes (a local store's worker), into the file; otherwise it is
  // encoded on the caller's thread and the wrapped store writes the bytes.
  QCoro::Task<> updateFile(QString path, T data, WriteOptions options = {}) override {
    if (codec_.onEncodeTo) {
      auto streaming = fileSystem_->updateFileStreamed(path, streamOf(std::move(data)), options);
      co_await streaming;
      co_return;
    }
    auto writing = fileSystem_->updateFile(path, codec_.onEncode(data), options);
    co_await writing;
  }
  // Bytes made by write, past the codec (a value already in its stored
  // form); where the wrapped store runs the writer, as for a streamed encoder.
  virtual QCoro::Task<> updateFileStreamed(QString path, StreamWriter write, WriteOptions options = {}) {
    auto streaming = fileSystem_->updateFileStreamed(path, std::move(write), options);
    co_await streaming;
  }
  virtual QCoro::Task<> saveAbsoluteStreamed(QString path, StreamWriter write) {
    auto streaming = fileSystem_->saveAbsoluteStreamed(path, std::move(write));
    co_await streaming;
  }
  // The same at the first free name, without the codec's creation hook: the
  // file (without its data) at the name it got.
  virtual QCoro::Task<File> createFileStreamed(QString path, StreamWriter write) {
    auto finding = this->findAvailableName(path);
    const QString free = co_await finding;
    auto writing = updateFileStreamed(free, std::move(write));
    co_await writing;
    co_return File({.location = this->locationOf(free)});
  }
  QCoro::Task<> deleteAsset(QString path) override {
    auto deleting = fileSystem_->deleteAsset(path);
    co_await deleting;
  }
  QCoro::Task<Snapshot> moveAsset(QString from, QString to) override {
    auto moving = fileSystem_->moveAsset(from, to);
    const auto entry = co_await moving;
    co_return convert(entry);
  }
  QCoro::Task<bool> hasAsset(QString path) override {
    auto checking = fileSystem_->hasAsset(path);
    const bool found = co_await checking;
    co_return found;
  }
  QCoro::Task<std::optional<File>> readAbsoluteAsset(QString path) override {
    auto reading = fileSystem_->readAbsoluteAsset(path);
    const auto file = co_await reading;
    if (!file) co_return std::nullopt;
    co_return convertFile(*file);
  }
  // The local file of the asset, as the store over bytes finds it.
  QCoro::Task<std::optional<QString>> localFile(QString path) {
    auto finding = fileSystem_->localFile(path);
    auto found = co_await finding;
    co_return found;
  }
  QCoro::Task<std::optional<QByteArray>> loadAbsolute(QString path) override {
    auto loading = fileSystem_->loadAbsolute(path);
    auto bytes = co_await loading;
    co_return bytes;
  }
  QCoro::Task<> saveAbsolute(QString path, QByteArray data) override {
    auto saving = fileSystem_->saveAbsolute(path, std::move(data));
    co_await saving;
  }
  QCoro::Task<bool> moveAbsolute(QString from, QString to) override {
    auto moving = fileSystem_->moveAbsolute(from, to);
    const bool moved = co_await moving;
    co_return moved;
  }

  // Applies onCreate, then writes at the first free name.
  QCoro::Task<File> createFile(QString path, T data) override {
    if (codec_.onCreate) {
      if (std::optional<T> adjusted = codec_.onCreate(data)) data = std::move(*adjusted);
    }
    auto creating = Base::createFile(path, std::move(data));
    File file = co_await creating;
    co_return file;
  }

 private:
  // The codec's encoder and a copy of the value: nothing of this store.
  StreamWriter streamOf(T data) const {
    return [encode = codec_.onEncodeTo, data = std::move(data)](QIODevice& out) { encode(data, out); };
  }
  File convertFile(const typename Bytes::File& file) const {
    std::optional<T> data;
    if (file.data()) data = codec_.onDecode(*file.data());
    return File({.location = file.location(),
                 .lastModified = file.lastModified(),
                 .created = file.created(),
                 .size = file.size(),
                 .data = std::move(data)});
  }
  Directory convertDirectory(const typename Bytes::Directory& folder) const {
    std::vector<Entity> children;
    for (const auto& child : folder.assets()) {
      try {
        if (auto converted = convert(child)) children.push_back(std::move(*converted));
      } catch (...) {
        // A file that does not decode is left out of the listing.
      }
    }
    return Directory({.location = folder.location(), .assets = List<Entity>(std::move(children))});
  }
  Snapshot convert(const std::optional<typename Bytes::Entity>& entry) const {
    if (!entry) return std::nullopt;
    if (const auto* file = entry->asFile()) return Entity(convertFile(*file));
    return Entity(convertDirectory(*entry->asDirectory()));
  }

  TypedCodec<T> codec_;
  std::shared_ptr<Bytes> fileSystem_;
  Default createDefault_;
};

}  // namespace quillet
