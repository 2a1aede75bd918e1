/*
 * Stores values of type T under keys by encoding them for a wrapped byte store and decoding what
 * it returns. Listing, lookup, storage and initialisation are passed straight through, so the
 * wrapped store holds the state and this class adds only the codec and the default hook.
 * Initialising goes down to the wrapped store, whose hook leads back up to runDefault, so that
 * defaults can be written as values.
 */
#pragma once

// A key file system over values: wraps a plain one and converts through a
// codec.

#include <tov_file_system/api/key_file_system.h>
#include <tov_file_system/api/typed_codec.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quillet {

template <class T>
class TypedKeyFileSystem : public GeneralKeyFileSystem<T> {
  using Base = GeneralKeyFileSystem<T>;

 public:
  using Default = DefaultHook<TypedKeyFileSystem>;

  // Over fileSystem, whose createDefault hook it takes over.
  TypedKeyFileSystem(FileSystemConfig config, TypedCodec<T> codec, std::shared_ptr<KeyFileSystem> fileSystem,
                     Default createDefault = {})
      : Base(std::move(config)),
        codec_(std::move(codec)),
        fileSystem_(std::move(fileSystem)),
        createDefault_(std::move(createDefault)) {
    // The hook holds a bare this, and the wrapped store is shared and may outlive this object, so
    // the destructor has to take the hook out again. fileSystem must not be null, and it should
    // serve one typed store at a time, since it is given a single hook.
    fileSystem_->setCreateDefault([this](KeyFileSystem&) { return runDefault(); });
  }
  ~TypedKeyFileSystem() override { fileSystem_->setCreateDefault({}); }

  // Over a key directory store of the back end that fromPlatform picks.
  static std::shared_ptr<TypedKeyFileSystem> build(FileSystemConfig config, TypedCodec<T> codec,
                                                   std::optional<ExternalStorage> storage, Default createDefault = {}) {
    // config is copied here because the next statement moves it into the typed store.
    auto keys = KeyDirectoryFileSystem::build(config, {}, std::move(storage));
    return std::make_shared<TypedKeyFileSystem>(std::move(config), std::move(codec), std::move(keys),
                                                std::move(createDefault));
  }

  const std::shared_ptr<KeyFileSystem>& fileSystem() const { return fileSystem_; }
  std::optional<ExternalStorage> storage() const override { return fileSystem_->storage(); }

  QCoro::Task<> runDefault() { return runDefaultHook(createDefault_, this); }

  QCoro::Task<QStringList> getKeys() override {
    auto listing = fileSystem_->getKeys();
    QStringList keys = co_await listing;
    co_return keys;
  }
  QCoro::Task<bool> hasKey(QString key) override {
    auto checking = fileSystem_->hasKey(key);
    const bool found = co_await checking;
    co_return found;
  }
  // None for a missing key, without asking the codec.
  QCoro::Task<std::optional<T>> getFile(QString key) override {
    auto reading = fileSystem_->getFile(key);
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes) co_return std::nullopt;
    // A decoder that throws fails the awaiting caller, so bad bytes are told apart from a missing
    // key.
    co_return codec_.onDecode(*bytes);
  }
  // Through the codec's streamed encoder when it has one, like the directory store.
  QCoro::Task<> updateFile(QString key, T value) override {
    if (codec_.onEncodeTo) {
      // The writer owns its copies of the encoder and the value, so it depends on neither this
      // store nor the caller's value when it runs on a worker thread.
      StreamWriter write = [encode = codec_.onEncodeTo, value = std::move(value)](QIODevice& out) {
        encode(value, out);
      };
      auto streaming = fileSystem_->updateFileStreamed(key, std::move(write));
      co_await streaming;
      co_return;
    }
    auto writing = fileSystem_->updateFile(key, codec_.onEncode(value));
    co_await writing;
  }
  QCoro::Task<> deleteFile(QString key) override {
    auto deleting = fileSystem_->deleteFile(key);
    co_await deleting;
  }
  QCoro::Task<> reset() override {
    auto resetting = fileSystem_->reset();
    co_await resetting;
  }
  QCoro::Task<bool> isInitialized() override {
    auto checking = fileSystem_->isInitialized();
    const bool ready = co_await checking;
    co_return ready;
  }
  QCoro::Task<> runInitialize() override {
    auto running = fileSystem_->runInitialize();
    co_await running;
  }
  // Takes bytes already in their stored form; the codec is not applied.
  QCoro::Task<> saveAbsolute(QString path, QByteArray data) override {
    auto saving = fileSystem_->saveAbsolute(path, std::move(data));
    co_await saving;
  }

  // Applies onCreate, then stores under the first free key.
  QCoro::Task<QString> createFile(QString key, T value) override {
    if (codec_.onCreate) {
      // An empty result keeps the value as given; a direct updateFile does not run this hook.
      if (std::optional<T> adjusted = codec_.onCreate(value)) value = std::move(*adjusted);
    }
    auto creating = Base::createFile(key, std::move(value));
    QString used = co_await creating;
    co_return used;
  }

 private:
  TypedCodec<T> codec_;
  std::shared_ptr<KeyFileSystem> fileSystem_;
  Default createDefault_;
};

}  // namespace quillet
