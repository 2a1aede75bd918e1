/*
 * Supplies the byte store's fallback behaviour: streamed writes become whole-buffer writes through
 * the base class, and no asset is reported as a local file.
 */
#include <tov_file_system/api/directory_file_system.h>

namespace quillet {

template class GeneralDirectoryFileSystem<QByteArray>;

DirectoryFileSystem::DirectoryFileSystem(FileSystemConfig config, DirectoryDefault createDefault)
    : GeneralDirectoryFileSystem(std::move(config)), createDefault_(std::move(createDefault)) {}

// The hook is copied into the task, so replacing it mid-run doesn't disturb this run; the store
// itself must outlive the task.
QCoro::Task<> DirectoryFileSystem::runDefault() { return runDefaultHook(createDefault_, this); }

QCoro::Task<> DirectoryFileSystem::updateFileStreamed(QString path, StreamWriter write, WriteOptions options) {
  // The content is complete before updateFile is called, so an exception while collecting means no
  // update starts.
  auto writing = updateFile(std::move(path), collectStreamed(write), options);
  co_await writing;
}

QCoro::Task<> DirectoryFileSystem::saveAbsoluteStreamed(QString path, StreamWriter write) {
  auto saving = saveAbsolute(std::move(path), collectStreamed(write));
  co_await saving;
}

QCoro::Task<std::optional<QString>> DirectoryFileSystem::localFile(QString) { co_return std::nullopt; }

QCoro::Task<std::optional<DirectoryFileSystem::File>> DirectoryFileSystem::readAbsoluteAsset(QString path) {
  auto loading = loadAbsolute(path);
  const std::optional<QByteArray> bytes = co_await loading;
  // Only an absent result gives none; an empty file still yields a File of size 0.
  if (!bytes) co_return std::nullopt;
  co_return File({.location = AssetLocation({.remote = remoteName(), .path = path, .absolute = true}),
                  .size = std::int64_t(bytes->size()),
                  .data = *bytes});
}

}  // namespace quillet
