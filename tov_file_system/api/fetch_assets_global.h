#pragma once

// Fetching locations across several connections, such as the recent files.

#include <async_state/core/failure.h>
#include <tov_file_system/api/general_directory_file_system.h>

#include <QHash>
#include <qcoro/qcoroasyncgenerator.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

namespace fetch_global {

// What one fetch across connections has found so far, and where it goes.
template <class T>
struct Results {
  QHash<QString, std::shared_ptr<GeneralDirectoryFileSystem<T>>> systems;
  std::function<void(const List<FileSystemEntity<T>>&)> onList;
  std::function<void(std::exception_ptr)> onError;
  std::vector<FileSystemEntity<T>> entries;
};

// One location through the system of its connection; its first snapshot is
// appended, each later one replaces it.
template <class T>
QCoro::Task<> fetchOne(AssetLocation location, std::shared_ptr<Results<T>> results) {
  using System = GeneralDirectoryFileSystem<T>;
  const std::shared_ptr<System> system = results->systems.value(location.remote());
  if (!system) co_return;
  std::optional<std::size_t> slot;
  typename System::SnapshotSink sink = [&](const typename System::Snapshot& snapshot) {
    if (!snapshot) return;
    if (!slot) {
      slot = results->entries.size();
      results->entries.push_back(*snapshot);
    } else {
      results->entries[*slot] = *snapshot;
    }
    results->onList(List<FileSystemEntity<T>>(results->entries));
  };
  try {
    auto fetching = system->fetchAsset(location.path(), FetchOptions{.absolute = location.absolute()}, sink);
    co_await fetching;
  } catch (...) {
    if (results->onError) results->onError(std::current_exception());
  }
}

}  // namespace fetch_global

// Fetches each location, one after the other, through the system of its
// connection ("" the default local storage; a location without one is
// skipped), one level deep with contents. After every change the list of
// entries so far goes to onList. An error while fetching one location goes to
// onError and ends that location alone.
template <class T>
QCoro::Task<> fetchAssetsGlobalSync(List<AssetLocation> locations,
                                    QHash<QString, std::shared_ptr<GeneralDirectoryFileSystem<T>>> systems,
                                    std::function<void(const List<FileSystemEntity<T>>&)> onList,
                                    std::function<void(std::exception_ptr)> onError = {}) {
  auto results = std::make_shared<fetch_global::Results<T>>(
      fetch_global::Results<T>{std::move(systems), std::move(onList), std::move(onError), {}});
  for (const AssetLocation& location : locations) {
    auto fetching = fetch_global::fetchOne<T>(location, results);
    co_await fetching;
  }
}

// The same over a stream of locations: each is fetched as it arrives, and
// the last list comes once the stream ends. An error of the stream itself
// ends the fetch with that error.
template <class T>
QCoro::Task<> fetchAssetsGlobal(QCoro::AsyncGenerator<AssetLocation> locations,
                                QHash<QString, std::shared_ptr<GeneralDirectoryFileSystem<T>>> systems,
                                std::function<void(const List<FileSystemEntity<T>>&)> onList,
                                std::function<void(std::exception_ptr)> onError = {}) {
  auto results = std::make_shared<fetch_global::Results<T>>(
      fetch_global::Results<T>{std::move(systems), std::move(onList), std::move(onError), {}});
  auto it = co_await locations.begin();
  while (it != locations.end()) {
    auto fetching = fetch_global::fetchOne<T>(AssetLocation(*it), results);
    co_await fetching;
    auto advancing = ++it;
    co_await advancing;
  }
}

}  // namespace quillet
