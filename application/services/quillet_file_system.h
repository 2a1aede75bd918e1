#pragma once

// The application's one entry to stored data: for the default local storage
// and every storage connection of the settings it builds, on demand, the
// stores of the five kinds (documents, templates, packs, document view states
// and backups), caches them per connection and drops a connection's stores
// when what they are built from changes. UI thread only.

#include <async_state/async/async_mutex.h>
#include <async_state/core/subscription.h>
#include <async_state/state/holder.h>
#include <quillet_api/models/pack/color_palette.h>
#include <quillet_api/models/pack/pack_item.h>
#include <quillet_api/models/text/text_style_sheet.h>
#include <tov_file_system/models/file_system_config.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QIODevice;

namespace quillet {

class DirectoryFileSystem;
template <class T>
class FileSystemFile;
template <class T>
class FileSystemEntity;
template <class T>
class TypedDirectoryFileSystem;
template <class T>
class TypedKeyFileSystem;
class NoteDisplay;
class NoteFile;
class PasswordStorage;
class PersistedDocumentState;
class PackAssetLocation;
class QuilletSettings;
class SettingsCubit;
class Workers;

// A write reached a kind that the connection switched off, or the operation
// needs something that is not there (no backup connection, for example).
class StorageStateError : public std::logic_error {
 public:
  explicit StorageStateError(const QString& message) : std::logic_error(message.toStdString()) {}
};

class QuilletFileSystem {
 public:
  using DocumentSystem = TypedDirectoryFileSystem<NoteFile>;
  using NoteDataSystem = TypedKeyFileSystem<NoteData>;
  using DocumentStateSystem = TypedKeyFileSystem<PersistedDocumentState>;
  using BackupSystem = DirectoryFileSystem;
  using PackEntry = std::pair<QString, NoteData>;

  struct Options {
    // The data directory given on the command line; wins over every setting.
    std::optional<QString> overrideDirectory;
    // Connection login passwords; the platform's credential store when none.
    std::shared_ptr<PasswordStorage> passwordStorage;
    // Background workers of the document and backup stores; a shared pool when none.
    std::shared_ptr<Workers> workers;
    // The platform's documents folder; QStandardPaths' when not given.
    std::function<QString()> platformDocuments;
  };

  // Follows the holder from here on; the holder outlives the file system.
  explicit QuilletFileSystem(SettingsCubit& settings, Options options = {});
  ~QuilletFileSystem();
  QuilletFileSystem(const QuilletFileSystem&) = delete;
  QuilletFileSystem& operator=(const QuilletFileSystem&) = delete;

  SettingsCubit& settings() const { return settings_; }

  // Every build call returns a store that its user still initialises. None
  // is the default local storage, not the setting defaultRemote.
  std::shared_ptr<DocumentSystem> buildDocumentSystem(const std::optional<ExternalStorage>& connection = std::nullopt);
  std::shared_ptr<NoteDataSystem> buildTemplateSystem(const std::optional<ExternalStorage>& connection = std::nullopt);
  std::shared_ptr<NoteDataSystem> buildPackSystem(const std::optional<ExternalStorage>& connection = std::nullopt);
  std::shared_ptr<DocumentStateSystem> buildDocumentStateSystem(const std::optional<ExternalStorage>& connection);
  // The one lock of a connection's view states, shared by every document
  // state service over them; it outlives the cached store, which a changed
  // connection rebuilds while an editor still writes through the old one.
  std::shared_ptr<AsyncMutex> documentStateLock(const std::optional<ExternalStorage>& connection);
  std::shared_ptr<BackupSystem> buildBackupSystem(const ExternalStorage& connection);

  // The stores of the connection named by defaultRemote, else of the default local storage.
  std::shared_ptr<DocumentSystem> buildDefaultDocumentSystem();
  std::shared_ptr<NoteDataSystem> buildDefaultTemplateSystem();
  std::shared_ptr<NoteDataSystem> buildDefaultPackSystem();
  // "" for the default local storage, then each connection in the settings' order.
  std::vector<std::pair<QString, std::shared_ptr<DocumentSystem>>> buildAllDocumentSystems();

  void removeCachedDocumentSystem(const std::optional<ExternalStorage>& connection);
  void removeCachedTemplateSystem(const std::optional<ExternalStorage>& connection);
  void removeCachedPackSystem(const std::optional<ExternalStorage>& connection);
  void removeCachedDocumentStateSystem(const std::optional<ExternalStorage>& connection);
  void removeCachedBackupSystem(const std::optional<ExternalStorage>& connection);
  void removeCachedFileSystem(const std::optional<ExternalStorage>& connection);

  // The built-in pack first (as "Core.qlet", completed by a stored copy when
  // there is one), then the user's packs in listed order.
  QCoro::Task<std::vector<PackEntry>> getCoreAndUserPacks(std::optional<ExternalStorage> connection = std::nullopt);
  // The first item that find yields, walking the packs in that order.
  template <class T>
  QCoro::Task<std::optional<PackItem<T>>> findPack(std::function<std::optional<NamedItem<T>>(const NoteData&)> find,
                                                   std::optional<ExternalStorage> connection = std::nullopt) {
    auto loading = getCoreAndUserPacks(std::move(connection));
    const std::vector<PackEntry> packs = co_await loading;
    // No structured bindings here: GCC 12 miscompiles them inside coroutines.
    for (const PackEntry& entry : packs) {
      if (std::optional<NamedItem<T>> item = find(entry.second)) co_return toPack(*item, entry.second, entry.first);
    }
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<PackItem<TextStyleSheet>>> findDefaultStyleSheet(
      std::optional<ExternalStorage> connection = std::nullopt);
  QCoro::Task<std::optional<PackItem<ColorPalette>>> findDefaultPalette();
  // The key the pack was stored under: the name (else the pack's name, else
  // "pack") with ".qlet", made free with a counter.
  QCoro::Task<QString> createPack(NoteData pack, std::optional<ExternalStorage> connection,
                                  std::optional<QString> name = std::nullopt);
  // Writes the pack over the stored one of the location's namespace in the
  // pack store of the connection (none: the local storage, where
  // getCoreAndUserPacks reads by default), or creates it there. Writes of
  // one pack run in order, an overtaken one skipped (writePackLatest).
  QCoro::Task<> updatePack(PackAssetLocation location, NoteData pack, std::optional<ExternalStorage> connection);

  // The data directory, "/"-separated: the command-line directory, else the
  // setting documentPath (with usePrefs), else the platform's documents
  // folder followed by "/Tovari/Quillet".
  QString getQuilletDirectory(bool usePrefs = true) const;
  // The connection's documents cache folder (its paths are not consulted),
  // or the default local storage's documents folder.
  QString getQuilletDocumentsDirectory(const std::optional<ExternalStorage>& connection = std::nullopt) const;
  // The setting defaultFileName resolved with the current local time; the
  // date name when it is empty or cannot be resolved.
  QString unnamedDocumentName() const;

  // Told after a document was written (a save, the thumbnail a closing note
  // stores once its page is gone), so that lists showing documents read
  // them again.
  [[nodiscard]] Subscription onDocumentWritten(std::function<void()> listener);
  void reportDocumentWritten();

  // Stops following the settings and empties the caches; a second call does nothing.
  void dispose();

  // The identifier that keys a connection's stores ("" for none).
  static QString cacheKey(const std::optional<ExternalStorage>& connection);

 private:
  struct Context;
  template <class Store>
  using Cache = std::map<QString, std::shared_ptr<Store>>;

  FileSystemConfig makeConfig(const QString& variant, const QString& folder, std::optional<QString> defaultFileName,
                              std::function<QString()> unnamed) const;
  std::shared_ptr<NoteDataSystem> buildNoteDataSystem(const FileSystemConfig& config, Cache<NoteDataSystem>& cache,
                                                      const std::optional<ExternalStorage>& connection);
  void onSettings(const QuilletSettings& next);

  SettingsCubit& settings_;
  std::shared_ptr<const Context> context_;
  FileSystemConfig documentsConfig_;
  FileSystemConfig templatesConfig_;
  FileSystemConfig packsConfig_;
  FileSystemConfig documentStatesConfig_;
  FileSystemConfig backupsConfig_;
  Cache<DocumentSystem> documentSystems_;
  Cache<NoteDataSystem> templateSystems_;
  Cache<NoteDataSystem> packSystems_;
  Cache<DocumentStateSystem> documentStateSystems_;
  Cache<BackupSystem> backupSystems_;
  Cache<AsyncMutex> documentStateLocks_;
  std::unique_ptr<QuilletSettings> lastSettings_;
  Subscription subscription_;
  // How many documents were written: a new count tells the listeners.
  Holder<std::uint64_t> writes_{0};
  bool disposed_ = false;
};

// Whether a change between two records of one connection must rebuild its
// stores: its kind, address, user, certificate, paths or pinned paths changed.
// The sync time, name, icon, starred paths and extra settings do not.
bool storageRecordNeedsRebuild(const ExternalStorage& before, const ExternalStorage& after);

// The stored bytes as a document file.
NoteFile decodeNoteFile(const QByteArray& bytes);
// The archive bytes of a template or pack.
QByteArray encodeNoteData(const NoteData& data);
// The same bytes written to out as they are made.
void encodeNoteDataTo(const NoteData& data, QIODevice& out);
// Bytes read as a document without password; throws when they are none.
NoteData decodeNoteData(const QByteArray& bytes);

// The pack's metadata name, trimmed, else the key's last segment without ".qlet".
QString getPackDisplayName(const NoteDisplay& pack, const QString& key);

// The document of a listed file: read again from the store, else the
// entry's own bytes; none when neither gives a document. Never throws.
QCoro::Task<std::optional<NoteData>> loadFileSystemNoteData(std::shared_ptr<QuilletFileSystem::DocumentSystem> store,
                                                            FileSystemEntity<NoteFile> entry);
// Renames a file (its extension kept) or folder to a free name in its
// folder and points the settings' references and the view states at the
// new place; the entry unchanged when the name is the same, none when
// nothing moved.
QCoro::Task<std::optional<FileSystemEntity<NoteFile>>> renameDocumentAsset(
    std::shared_ptr<QuilletFileSystem::DocumentSystem> store, QuilletFileSystem& fileSystem,
    FileSystemEntity<NoteFile> entry, QString newName);

}  // namespace quillet
