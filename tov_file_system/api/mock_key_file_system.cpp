/*
 * Serves keys and their bytes from an in-memory container, with coroutines that have nothing to
 * wait for except the default hook. Keys pass through normalizePath before a lookup or change, so
 * spellings that normalise alike share one entry. The initialised flag is held apart from the
 * content: writing a file leaves it alone, while reset clears both.
 */
#include <tov_file_system/api/mock_key_file_system.h>

namespace quillet {

MockKeyFileSystem::MockKeyFileSystem(FileSystemConfig config, KeyDefault createDefault)
    : KeyFileSystem(std::move(config), std::move(createDefault)) {}

QCoro::Task<QStringList> MockKeyFileSystem::getKeys() {
  QStringList keys;
  for (const auto& entry : content_.entries()) keys.append(entry.first);
  co_return keys;
}

QCoro::Task<bool> MockKeyFileSystem::hasKey(QString key) { co_return content_.contains(normalizePath(key)); }

QCoro::Task<std::optional<QByteArray>> MockKeyFileSystem::getFile(QString key) {
  const QByteArray* bytes = content_.find(normalizePath(key));
  co_return bytes ? std::optional<QByteArray>(*bytes) : std::nullopt;
}

QCoro::Task<> MockKeyFileSystem::updateFile(QString key, QByteArray value) {
  content_.set(normalizePath(key), std::move(value));
  co_return;
}

QCoro::Task<> MockKeyFileSystem::deleteFile(QString key) {
  content_.remove(normalizePath(key));
  co_return;
}

QCoro::Task<> MockKeyFileSystem::reset() {
  content_.clear();
  initialized_ = false;
  co_return;
}

QCoro::Task<bool> MockKeyFileSystem::isInitialized() { co_return initialized_; }

QCoro::Task<> MockKeyFileSystem::runInitialize() {
  // Set before the hook runs, so a hook that asks isInitialized already gets true.
  initialized_ = true;
  auto defaults = runDefault();
  co_await defaults;
}

}  // namespace quillet
