#pragma once

// The directory shape of a store (files and folders under "/"-separated
// paths) over values of type T: the operations each back end supplies, and
// the ones every back end shares (listing as growing snapshots, free names,
// creating and duplicating, the root folder, reset).

#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <tov_file_system/api/asset_options.h>
#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/api/free_name.h>
#include <tov_file_system/api/general_file_system.h>
#include <tov_file_system_api/entity/file_system_entity.h>
#include <tov_file_system_api/location/universal_path.h>

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

template <class T>
class GeneralDirectoryFileSystem : public GeneralFileSystem {
 public:
  using Entity = FileSystemEntity<T>;
  using File = FileSystemFile<T>;
  using Directory = FileSystemDirectory<T>;
  using Snapshot = std::optional<Entity>;
  // Receives every snapshot of a listing, the complete entry last.
  using SnapshotSink = std::function<void(const Snapshot&)>;

  using GeneralFileSystem::GeneralFileSystem;

  // --- supplied by each back end ---

  // A file (with its data when readData), a folder with its direct children
  // (child folders unlisted), or none when nothing exists there.
  virtual QCoro::Task<Snapshot> readAsset(QString path, ReadOptions options = {}) = 0;
  // Creates the folder and its missing parents.
  virtual QCoro::Task<Directory> createDirectory(QString path, WriteOptions options = {}) = 0;
  // Creates or replaces the file, parents included.
  virtual QCoro::Task<> updateFile(QString path, T data, WriteOptions options = {}) = 0;
  // A file, or a folder with everything in it; nothing there is no error.
  virtual QCoro::Task<> deleteAsset(QString path) = 0;
  // The entry at its new place, or none when nothing moved.
  virtual QCoro::Task<Snapshot> moveAsset(QString from, QString to) = 0;
  // A file read by an absolute local path, or none.
  virtual QCoro::Task<std::optional<File>> readAbsoluteAsset(QString path) = 0;
  // Whether anything exists at the path; back ends answer without reading contents.
  virtual QCoro::Task<bool> hasAsset(QString path);

  // --- shared ---

  // Emits the entry, then, for a folder, a snapshot after each child is known.
  // Child folders that cannot be read are left out. Throws when the entry
  // itself cannot be read.
  QCoro::Task<> fetchAsset(QString path, FetchOptions options, SnapshotSink sink);
  // The last snapshot of fetchAsset: the complete entry.
  QCoro::Task<Snapshot> getAsset(QString path, FetchOptions options = {});
  // The path, or the first of "name (1).ext", "name (2).ext", … that is free.
  virtual QCoro::Task<QString> findAvailableName(QString path);
  // Writes the value at the first free name and returns the new file.
  virtual QCoro::Task<File> createFile(QString path, T data);
  QCoro::Task<File> createFileWithName(T data, std::optional<QString> name, FileNameOptions options = {});
  // Copies a file (to a free name) or a folder tree (merging into an existing folder).
  QCoro::Task<Snapshot> duplicateAsset(QString from, QString to);
  // The root folder listed to listLevel, or an empty folder when it does not exist.
  QCoro::Task<Directory> getRootDirectory(int listLevel = 1);
  // Deletes every top-level entry, one after the other, and reports the ones that failed.
  QCoro::Task<> reset() override;

 protected:
  using DirectorySink = std::function<void(const Directory&)>;

  AssetLocation locationOf(const QString& path) const { return AssetLocation({.remote = remoteName(), .path = path}); }

 private:
  QCoro::Task<Snapshot> fetchTree(QString path, FetchOptions options, const SnapshotSink* sink);
  QCoro::Task<Directory> listChildren(Directory folder, FetchOptions options, const DirectorySink* sink);
};

// --- implementation ---------------------------------------------------------

template <class T>
QCoro::Task<bool> GeneralDirectoryFileSystem<T>::hasAsset(QString path) {
  auto getting = getAsset(path);
  const Snapshot entry = co_await getting;
  co_return entry.has_value();
}

template <class T>
QCoro::Task<> GeneralDirectoryFileSystem<T>::fetchAsset(QString path, FetchOptions options, SnapshotSink sink) {
  auto fetching = fetchTree(path, options, &sink);
  co_await fetching;
}

template <class T>
QCoro::Task<typename GeneralDirectoryFileSystem<T>::Snapshot> GeneralDirectoryFileSystem<T>::getAsset(
    QString path, FetchOptions options) {
  // No sink: the tree is built once, without intermediate snapshots.
  auto fetching = fetchTree(path, options, nullptr);
  Snapshot entry = co_await fetching;
  co_return entry;
}

template <class T>
QCoro::Task<typename GeneralDirectoryFileSystem<T>::Snapshot> GeneralDirectoryFileSystem<T>::fetchTree(
    QString path, FetchOptions options, const SnapshotSink* sink) {
  if (options.absolute) {
    auto reading = readAbsoluteAsset(path);
    const std::optional<File> file = co_await reading;
    Snapshot entry = file ? Snapshot(Entity(*file)) : std::nullopt;
    if (sink) (*sink)(entry);
    co_return entry;
  }
  auto reading = readAsset(path, ReadOptions{options.readData, options.forceRemote});
  Snapshot entry = co_await reading;
  if (options.listLevel == 0 || !entry || !entry->isDirectory()) {
    if (sink) (*sink)(entry);
    co_return entry;
  }
  DirectorySink forward;
  if (sink) forward = [sink](const Directory& snapshot) { (*sink)(Snapshot(Entity(snapshot))); };
  auto listing = listChildren(*entry->asDirectory(), options, sink ? &forward : nullptr);
  Directory listed = co_await listing;
  co_return Snapshot(Entity(std::move(listed)));
}

template <class T>
QCoro::Task<FileSystemDirectory<T>> GeneralDirectoryFileSystem<T>::listChildren(Directory folder, FetchOptions options,
                                                                                const DirectorySink* sink) {
  std::vector<Entity> children;
  children.reserve(folder.assets().size());
  const auto publish = [&] {
    if (sink) (*sink)(folder.withAssets(List<Entity>(children)));
  };
  publish();
  FetchOptions inner = options;
  if (inner.listLevel > 0) --inner.listLevel;
  const ReadOptions read{options.readData, options.forceRemote};
  for (const Entity& child : folder.assets()) {
    if (!child.isDirectory()) {
      children.push_back(child);
      publish();
      continue;
    }
    Snapshot entry;
    try {
      auto reading = readAsset(child.location().path(), read);
      entry = co_await reading;
    } catch (...) {
      // A sub-folder that cannot be read is left out; the listing goes on.
      logLine(LogLevel::Debug, QStringLiteral("Left an unreadable folder out of a listing"),
              describeException(std::current_exception()));
      continue;
    }
    if (!entry) continue;
    const Directory* sub = entry->asDirectory();
    if (inner.listLevel == 0 || !sub) {
      children.push_back(*entry);
      publish();
      continue;
    }
    // The sub-folder's first snapshot takes a place in the list; later ones replace it.
    std::optional<std::size_t> slot;
    DirectorySink subSink = [&](const Directory& snapshot) {
      if (!slot) {
        slot = children.size();
        children.push_back(snapshot);
      } else {
        children[*slot] = snapshot;
      }
      publish();
    };
    auto listing = listChildren(*sub, inner, sink ? &subSink : nullptr);
    Directory listed = co_await listing;
    if (!sink) children.push_back(std::move(listed));
  }
  co_return folder.withAssets(List<Entity>(std::move(children)));
}

template <class T>
QCoro::Task<QString> GeneralDirectoryFileSystem<T>::findAvailableName(QString path) {
  auto finding = findFreeName(normalizePath(path), [this](QString candidate) { return hasAsset(candidate); });
  QString free = co_await finding;
  co_return free;
}

template <class T>
QCoro::Task<FileSystemFile<T>> GeneralDirectoryFileSystem<T>::createFile(QString path, T data) {
  auto finding = findAvailableName(path);
  const QString free = co_await finding;
  auto writing = updateFile(free, data);
  co_await writing;
  co_return File({.location = locationOf(free), .data = std::move(data)});
}

template <class T>
QCoro::Task<FileSystemFile<T>> GeneralDirectoryFileSystem<T>::createFileWithName(T data, std::optional<QString> name,
                                                                                 FileNameOptions options) {
  auto creating = createFile(convertNameToFileSystem(name, options), std::move(data));
  File file = co_await creating;
  co_return file;
}

template <class T>
QCoro::Task<typename GeneralDirectoryFileSystem<T>::Snapshot> GeneralDirectoryFileSystem<T>::duplicateAsset(
    QString from, QString to) {
  const QString source = normalizePath(from);
  auto getting = getAsset(source, FetchOptions{.listLevel = 0, .readData = false});
  const Snapshot entry = co_await getting;
  if (!entry) co_return std::nullopt;
  if (const File* file = entry->asFile()) {
    std::optional<T> data = file->data();
    if (!data) {
      auto rereading = getAsset(source, FetchOptions{.listLevel = 0, .readData = true});
      const Snapshot full = co_await rereading;
      if (full && full->asFile()) data = full->asFile()->data();
    }
    if (!data) co_return std::nullopt;
    auto creating = createFile(to, std::move(*data));
    File created = co_await creating;
    co_return Snapshot(Entity(std::move(created)));
  }
  auto creating = createDirectory(to);
  Directory created = co_await creating;
  for (const Entity& child : entry->asDirectory()->assets()) {
    const QString name = upath::basename(child.location().path());
    auto copying = duplicateAsset(source + u'/' + name, to + u'/' + name);
    co_await copying;
  }
  co_return Snapshot(Entity(std::move(created)));
}

template <class T>
QCoro::Task<FileSystemDirectory<T>> GeneralDirectoryFileSystem<T>::getRootDirectory(int listLevel) {
  auto getting = getAsset(QString(), FetchOptions{.listLevel = listLevel});
  const Snapshot root = co_await getting;
  if (root && root->asDirectory()) co_return Directory(*root->asDirectory());
  co_return Directory({.location = locationOf(QString())});
}

template <class T>
QCoro::Task<> GeneralDirectoryFileSystem<T>::reset() {
  // Names are all it needs: neither contents nor deeper levels are read.
  auto getting = getAsset(QString(), FetchOptions{.listLevel = 0, .readData = false});
  const Snapshot root = co_await getting;
  if (!root || !root->asDirectory()) co_return;
  QStringList failures;
  for (const Entity& child : root->asDirectory()->assets()) {
    try {
      auto deleting = deleteAsset(child.location().path());
      co_await deleting;
    } catch (...) {
      failures.append(child.location().path() + QStringLiteral(": ") + describeException(std::current_exception()));
    }
  }
  if (!failures.isEmpty()) {
    throw FileSystemError(QStringLiteral("Could not delete %1 of the storage's entries: %2")
                              .arg(failures.size())
                              .arg(failures.join(u"; ")));
  }
}

}  // namespace quillet
