#pragma once

// Fetching locations across several connections, such as the recent files.

#include <async_state/core/failure.h>
#include <tov_file_system/api/general_directory_file_system.h>

#include <QHash>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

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
  using System = GeneralDirectoryFileSystem<T>;
  std::vector<FileSystemEntity<T>> results;
  for (const AssetLocation& location : locations) {
    const std::shared_ptr<System> system = systems.value(location.remote());
    if (!system) continue;
    std::optional<std::size_t> slot;
    typename System::SnapshotSink sink = [&](const typename System::Snapshot& snapshot) {
      if (!snapshot) return;
      if (!slot) {
        slot = results.size();
        results.push_back(*snapshot);
      } else {
        results[*slot] = *snapshot;
      }
      onList(List<FileSystemEntity<T>>(results));
    };
    try {
      auto fetching = system->fetchAsset(location.path(), FetchOptions{.absolute = location.absolute()}, sink);
      co_await fetching;
    } catch (...) {
      if (onError) onError(std::current_exception());
    }
  }
}

}  // namespace quillet
