/*
 * Serves keys as files of a directory file system. A write first has prepareKey make sure the
 * key's folder exists, then hands the normalised path to the directory store; reads, listing and
 * deletes go to that store directly. Initialisation runs in the directory store too, and comes
 * back to the key system's default through a hook the constructor installs and the destructor
 * clears.
 */
#include <tov_file_system/api/key_file_system.h>

#include <deque>

namespace quillet {

// Emits the members that the header's extern template declaration keeps other sources from
// instantiating; without it they would not link.
template class GeneralKeyFileSystem<QByteArray>;

KeyFileSystem::KeyFileSystem(FileSystemConfig config, KeyDefault createDefault)
    : GeneralKeyFileSystem(std::move(config)), createDefault_(std::move(createDefault)) {}

QCoro::Task<> KeyFileSystem::runDefault() { return runDefaultHook(createDefault_, this); }

QCoro::Task<> KeyFileSystem::updateFileStreamed(QString key, StreamWriter write) {
  // The whole content is in memory before updateFile starts. updateFile is virtual, so a store
  // that overrides only that one still takes streamed writes.
  auto writing = updateFile(std::move(key), collectStreamed(write));
  co_await writing;
}

KeyDirectoryFileSystem::KeyDirectoryFileSystem(FileSystemConfig config, std::shared_ptr<DirectoryFileSystem> directory,
                                               KeyDefault createDefault)
    : KeyFileSystem(std::move(config), std::move(createDefault)), directory_(std::move(directory)) {
  // The hook holds a bare this, which is why the destructor has to take it out again. directory
  // must not be null.
  directory_->setCreateDefault([this](DirectoryFileSystem&) { return runDefault(); });
}

KeyDirectoryFileSystem::~KeyDirectoryFileSystem() {
  // Whoever still holds the directory system must not reach this one.
  directory_->setCreateDefault({});
}

std::shared_ptr<KeyDirectoryFileSystem> KeyDirectoryFileSystem::build(FileSystemConfig config, KeyDefault createDefault,
                                                                      std::optional<ExternalStorage> storage) {
  auto directory = DirectoryFileSystem::fromPlatform(config, std::move(storage));
  // config is moved only here, after fromPlatform has had its own use of it.
  return std::make_shared<KeyDirectoryFileSystem>(std::move(config), std::move(directory), std::move(createDefault));
}

QCoro::Task<QStringList> KeyDirectoryFileSystem::getKeys() {
  // Names are all it needs, so no content is read.
  auto reading = directory_->getAsset(QString(), FetchOptions{.listLevel = -1, .readData = false});
  // The walk below fetches nothing more, so this one call has to bring the whole tree.
  const auto root = co_await reading;
  QStringList keys;
  if (!root || !root->asDirectory()) co_return keys;
  std::deque<DirectoryFileSystem::Entity> queue(root->asDirectory()->assets().begin(),
                                                root->asDirectory()->assets().end());
  while (!queue.empty()) {
    // A copy, because folder is still read after pop_front has destroyed the queue's element.
    const DirectoryFileSystem::Entity entry = queue.front();
    queue.pop_front();
    if (const auto* folder = entry.asDirectory()) {
      // Children join at the back: with folder a holding x, and file b beside it, b is listed
      // before a/x.
      queue.insert(queue.end(), folder->assets().begin(), folder->assets().end());
    } else {
      keys.append(entry.location().path());
    }
  }
  co_return keys;
}

QCoro::Task<bool> KeyDirectoryFileSystem::hasKey(QString key) {
  auto reading = directory_->getAsset(key, FetchOptions{.listLevel = 0, .readData = false});
  const auto entry = co_await reading;
  co_return entry && entry->isFile();
}

QCoro::Task<std::optional<QByteArray>> KeyDirectoryFileSystem::getFile(QString key) {
  auto reading = directory_->getAsset(key, FetchOptions{.listLevel = 0});
  const auto entry = co_await reading;
  // A folder gives the same answer as a missing key.
  if (!entry || !entry->asFile()) co_return std::nullopt;
  co_return entry->asFile()->data();
}

QCoro::Task<QString> KeyDirectoryFileSystem::prepareKey(QString key) {
  const QString p = normalizePath(key);
  // For "/a/b.txt" the last slash is at 2, which leaves "/a"; for "/b.txt" it is at 0 and the
  // parent is empty.
  const QString parent = p.left(p.lastIndexOf(u'/'));
  auto checking = directory_->getAsset(parent, FetchOptions{.listLevel = 0, .readData = false});
  const auto folder = co_await checking;
  if (!folder || !folder->isDirectory()) {
    auto creating = directory_->createDirectory(parent);
    co_await creating;
  }
  co_return p;
}

QCoro::Task<> KeyDirectoryFileSystem::updateFile(QString key, QByteArray value) {
  auto preparing = prepareKey(key);
  const QString p = co_await preparing;
  auto writing = directory_->updateFile(p, std::move(value));
  co_await writing;
}

QCoro::Task<> KeyDirectoryFileSystem::updateFileStreamed(QString key, StreamWriter write) {
  auto preparing = prepareKey(key);
  const QString p = co_await preparing;
  auto writing = directory_->updateFileStreamed(p, std::move(write));
  co_await writing;
}

QCoro::Task<> KeyDirectoryFileSystem::deleteFile(QString key) {
  auto deleting = directory_->deleteAsset(key);
  co_await deleting;
}

QCoro::Task<> KeyDirectoryFileSystem::reset() {
  auto listing = getKeys();
  // The list is complete before the first delete, so a key added meanwhile stays. An exception
  // from one delete leaves the keys after it in place.
  const QStringList keys = co_await listing;
  for (const QString& key : keys) {
    auto deleting = directory_->deleteAsset(key);
    co_await deleting;
  }
}

QCoro::Task<bool> KeyDirectoryFileSystem::isInitialized() {
  auto checking = directory_->isInitialized();
  const bool ready = co_await checking;
  co_return ready;
}

QCoro::Task<> KeyDirectoryFileSystem::runInitialize() {
  // runDefault is not called here, since the constructor's hook already leads to it; a second call
  // would run the default twice.
  auto running = directory_->runInitialize();
  co_await running;
}

}  // namespace quillet
