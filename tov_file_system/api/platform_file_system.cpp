// The one place that names the directory back ends.

#include <tov_file_system/api/directory_file_system.h>
#include <tov_file_system/api/io_directory_file_system.h>
#include <tov_file_system/dav/dav_remote_directory_file_system.h>

namespace quillet {

// Chooses by the storage record: a WebDAV record gives the remote store, while a local record or
// none gives the IO store. The remote store takes only the default hook from options; useIsolates
// and workers reach the IO store alone.
std::shared_ptr<DirectoryFileSystem> DirectoryFileSystem::fromPlatform(FileSystemConfig config,
                                                                       std::optional<ExternalStorage> storage,
                                                                       PlatformOptions options) {
  if (storage && storage->is<DavRemoteStorage>()) {
    return std::make_shared<DavRemoteDirectoryFileSystem>(std::move(config), *storage->as<DavRemoteStorage>(),
                                                          std::move(options.createDefault));
  }
  IODirectoryFileSystem::Options io{.createDefault = std::move(options.createDefault),
                                    .useIsolates = options.useIsolates,
                                    .workers = std::move(options.workers)};
  // Anything that is not a DavRemoteStorage is read as LocalStorage, so a further kind of record
  // needs its own branch above this.
  if (storage) io.storage = *storage->as<LocalStorage>();
  return std::make_shared<IODirectoryFileSystem>(std::move(config), std::move(io));
}

}  // namespace quillet
