#pragma once

// The directory file systems over bytes: the local, in-memory and remote back
// ends, and the factory that picks one for a connection record.

#include <tov_file_system/api/default_hook.h>
#include <tov_file_system/api/general_directory_file_system.h>
#include <tov_file_system/api/stream_writer.h>

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillet {

class DirectoryFileSystem;
class Workers;

// Run with the system after its first initialisation, to create default content.
using DirectoryDefault = DefaultHook<DirectoryFileSystem>;

struct PlatformOptions {
  DirectoryDefault createDefault;
  // Local writes through updateFile run in a background worker.
  bool useIsolates = false;
  // The workers for those writes; a shared thread pool when not given.
  std::shared_ptr<Workers> workers;
};

// Compiled once, in directory_file_system.cpp: its coroutines cost every
// file that calls them a copy otherwise.
extern template class GeneralDirectoryFileSystem<QByteArray>;

class DirectoryFileSystem : public GeneralDirectoryFileSystem<QByteArray> {
 public:
  explicit DirectoryFileSystem(FileSystemConfig config, DirectoryDefault createDefault = {});

  // Replaces the hook (the key and typed stores install theirs here).
  void setCreateDefault(DirectoryDefault createDefault) { createDefault_ = std::move(createDefault); }
  QCoro::Task<> runDefault();

  // updateFile with the content made by write. By default the content is
  // collected into bytes on the caller's thread and goes through updateFile
  // (a store that sends bytes away needs them whole); a store over local
  // files writes them to the file as they are made.
  virtual QCoro::Task<> updateFileStreamed(QString path, StreamWriter write, WriteOptions options = {});
  // saveAbsolute the same way.
  virtual QCoro::Task<> saveAbsoluteStreamed(QString path, StreamWriter write);

  // The local file of the asset at path, so that a large document can be
  // read where it lies; none when there is no such file or the store's
  // files are not local (the default).
  virtual QCoro::Task<std::optional<QString>> localFile(QString path);

  // The bytes of loadAbsolute as a file whose location is absolute.
  QCoro::Task<std::optional<File>> readAbsoluteAsset(QString path) override;

  // The back end for a connection record: the WebDAV store of a
  // DavRemoteStorage, the local folder of a LocalStorage, the default local
  // storage for none. The system is not initialised yet.
  static std::shared_ptr<DirectoryFileSystem> fromPlatform(FileSystemConfig config,
                                                           std::optional<ExternalStorage> storage,
                                                           PlatformOptions options = {});

 private:
  DirectoryDefault createDefault_;
};

}  // namespace quillet
