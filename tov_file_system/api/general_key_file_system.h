#pragma once

// The key shape of a store (a flat map from "/"-separated keys to values of
// type T): the operations each kind supplies, and the shared ones (listing
// every value, a default value, creating a value under a free key). Keys are
// normalised like paths, so "a.qlet", "/a.qlet" and "x/../a.qlet" are one key.

#include <async_state/core/failure.h>
#include <tov_file_system/api/free_name.h>
#include <tov_file_system/api/general_file_system.h>
#include <tov_file_system_api/entity/file_system_entity.h>

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

template <class T>
class GeneralKeyFileSystem : public GeneralFileSystem {
 public:
  using File = FileSystemFile<T>;
  using FileSink = std::function<void(const File&)>;
  using ErrorSink = std::function<void(std::exception_ptr)>;
  // Receives the growing list of values.
  using FilesSink = std::function<void(const List<File>&)>;

  using GeneralFileSystem::GeneralFileSystem;

  // --- supplied by each kind ---
  virtual QCoro::Task<QStringList> getKeys() = 0;
  virtual QCoro::Task<bool> hasKey(QString key) = 0;
  // The value, or none when the key is missing.
  virtual QCoro::Task<std::optional<T>> getFile(QString key) = 0;
  virtual QCoro::Task<> updateFile(QString key, T value) = 0;
  // A missing key is no error.
  virtual QCoro::Task<> deleteFile(QString key) = 0;

  // --- shared ---

  // One file per readable key, in key order. A key that cannot be read goes
  // to onError (when given) and the next is still read.
  QCoro::Task<> listFiles(FileSink onFile, ErrorSink onError = {});
  // An empty list first, then the list again after each value; unreadable values are left out.
  QCoro::Task<> fetchFiles(FilesSink sink);
  // Every value that could be read, in key order.
  QCoro::Task<List<File>> getFiles();
  // The key's value, else the first readable value, else none.
  QCoro::Task<std::optional<T>> getDefaultFile(QString key);
  QCoro::Task<QString> findAvailableKey(QString key);
  // Stores the value under the first free key and returns that key.
  virtual QCoro::Task<QString> createFile(QString key, T value);
  QCoro::Task<QString> createFileWithName(T value, std::optional<QString> name, std::optional<QString> suffix = {});
};

template <class T>
QCoro::Task<> GeneralKeyFileSystem<T>::listFiles(FileSink onFile, ErrorSink onError) {
  auto listing = getKeys();
  const QStringList keys = co_await listing;
  for (const QString& key : keys) {
    std::optional<T> value;
    QString path;
    try {
      path = normalizePath(key);
      auto reading = getFile(path);
      value = co_await reading;
    } catch (...) {
      if (onError) onError(std::current_exception());
      continue;
    }
    if (value) onFile(File({.location = AssetLocation({.path = path}), .data = std::move(value)}));
  }
}

template <class T>
QCoro::Task<> GeneralKeyFileSystem<T>::fetchFiles(FilesSink sink) {
  std::vector<File> files;
  sink(List<File>());
  FileSink collect = [&](const File& file) {
    files.push_back(file);
    sink(List<File>(files));
  };
  auto listing = listFiles(collect);
  co_await listing;
}

template <class T>
QCoro::Task<List<FileSystemFile<T>>> GeneralKeyFileSystem<T>::getFiles() {
  std::vector<File> files;
  FileSink collect = [&](const File& file) { files.push_back(file); };
  auto listing = listFiles(collect);
  co_await listing;
  co_return List<File>(std::move(files));
}

template <class T>
QCoro::Task<std::optional<T>> GeneralKeyFileSystem<T>::getDefaultFile(QString key) {
  auto reading = getFile(key);
  std::optional<T> value = co_await reading;
  if (value) co_return value;
  auto listing = getKeys();
  const QStringList keys = co_await listing;
  for (const QString& other : keys) {
    try {
      auto trying = getFile(other);
      value = co_await trying;
    } catch (...) {
      continue;
    }
    if (value) co_return value;
  }
  co_return std::nullopt;
}

template <class T>
QCoro::Task<QString> GeneralKeyFileSystem<T>::findAvailableKey(QString key) {
  auto finding = findFreeName(normalizePath(key), [this](QString candidate) { return hasKey(candidate); });
  QString free = co_await finding;
  co_return free;
}

template <class T>
QCoro::Task<QString> GeneralKeyFileSystem<T>::createFile(QString key, T value) {
  auto finding = findAvailableKey(key);
  const QString free = co_await finding;
  auto writing = updateFile(free, std::move(value));
  co_await writing;
  co_return QString(free);
}

template <class T>
QCoro::Task<QString> GeneralKeyFileSystem<T>::createFileWithName(T value, std::optional<QString> name,
                                                                 std::optional<QString> suffix) {
  auto creating =
      createFile(convertNameToFileSystem(name, FileNameOptions{.suffix = std::move(suffix)}), std::move(value));
  QString key = co_await creating;
  co_return key;
}

}  // namespace quillet
