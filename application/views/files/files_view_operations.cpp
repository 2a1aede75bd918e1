/*
 * Does the storage work behind creating, exporting and importing documents, without touching any
 * widget. Export walks the chosen paths through the store and feeds one zip writer, sharing a set
 * of written names along the recursion. Import turns picked bytes into documents one file at a
 * time and creates each in the target folder. Only the saving of a new document's state turns
 * exceptions into a result; errors from the store elsewhere reach whoever awaits the task.
 */
#include <application/views/files/files_view_operations.h>

#include <application/api/save/export_helpers.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/handlers/handler_host.h>
#include <application/models/document_defaults.h>
#include <application/services/document_references.h>
#include <application/services/document_state_service.h>
#include <application/services/import/import_service.h>
#include <application/services/quillet_file_system.h>
#include <application/services/zip_writer.h>
#include <application/api/open/picked_file.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/converter/derived_documents.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_display.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/state/document_state_keys.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <application/services/typed_file_systems.h>

#include <algorithm>

namespace quillet {

// Returns true when the location yields no state key, since there is nothing to save, and false
// only when creating the service or saving throws. The file system is taken by reference, so it
// must outlive the awaited task.
QCoro::Task<bool> seedNewDocumentState(QuilletFileSystem& fileSystem, std::optional<ExternalStorage> connection,
                                       AssetLocation location) {
  const bool remoteStorage = connection && connection->is<DavRemoteStorage>();
  const std::optional<QString> pathKey = documentStatePathKeyOrNull(location, remoteStorage);
  if (!pathKey) co_return true;
  try {
    const std::unique_ptr<DocumentStateService> service = documentStateServiceFor(fileSystem, connection);
    const PersistedDocumentState state = PersistedDocumentState().withAutoThumbnail(true).touch(pathKey);
    auto saving = service->save(state, pathKey, true);
    co_await saving;
  } catch (const std::exception& error) {
    logLine(LogLevel::Debug,
            QStringLiteral("Could not save automatic thumbnail setting: ") + QString::fromUtf8(error.what()));
    co_return false;
  }
  co_return true;
}

// Recursive step of the export. The zip writer and the name set are raw pointers held across
// suspensions, so the caller must keep both alive until the task ends, as exportEntriesZip does by
// awaiting each call.
QCoro::Task<> addEntityToArchive(std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> store, ZipWriter* zip,
                                 QSet<QString>* written, FileEntry entry, QString name) {
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (name.isEmpty()) co_return;
  if (const auto* file = entry.asFile()) {
    // Data already carried by the entry saves a second read; otherwise the file is fetched here. A
    // file that still has no data is left out without an error.
    std::optional<QByteArray> bytes = file->data() ? std::optional<QByteArray>(file->data()->data()) : std::nullopt;
    if (!bytes) {
      auto reading = store->getAsset(entry.location().path(), FetchOptions{.listLevel = 0, .readData = true});
      const std::optional<FileEntry> read = co_await reading;
      if (read && read->asFile() && read->asFile()->data()) bytes = read->asFile()->data()->data();
    }
    if (!bytes || written->contains(name)) co_return;
    written->insert(name);
    zip->addFile(name, std::move(*bytes));
    co_return;
  }
  // Asks for the children without their data, so large folders need not be held in memory at once.
  auto reading = store->getAsset(entry.location().path(), FetchOptions{.listLevel = 0, .readData = false});
  const std::optional<FileEntry> folder = co_await reading;
  if (!folder || !folder->isDirectory()) co_return;
  // The trailing slash marks a folder entry and also joins the child names: folder "a" becomes
  // "a/", and its child "a/b.qlet" is stored as "a/b.qlet".
  if (!name.endsWith(QLatin1Char('/'))) name += QLatin1Char('/');
  if (!written->contains(name)) {
    written->insert(name);
    zip->addFolder(name);
  }
  for (const FileEntry& child : folder->asDirectory()->assets()) {
    auto adding = addEntityToArchive(store, zip, written, child, name + baseNameOfPath(child.location().path()));
    co_await adding;
  }
}

QCoro::Task<std::optional<QByteArray>> exportEntriesZip(std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> store,
                                                        QStringList paths) {
  // Gives a fixed archive order whatever order the selection came in.
  std::sort(paths.begin(), paths.end());
  if (paths.isEmpty() || !store) co_return std::nullopt;
  ZipWriter zip;
  QSet<QString> written;
  for (const QString& path : paths) {
    auto reading = store->getAsset(path, FetchOptions{.listLevel = 0, .readData = true});
    const std::optional<FileEntry> entry = co_await reading;
    // A path that no longer resolves is skipped, and the rest is still exported.
    if (!entry) continue;
    auto adding = addEntityToArchive(store, &zip, &written, *entry, baseNameOfPath(path));
    co_await adding;
  }
  // Gives no archive rather than an empty one. An empty folder still counts, because its own name
  // was recorded.
  if (written.isEmpty()) co_return std::nullopt;
  co_return zip.finish();
}

// Files that cannot be loaded are skipped, so the outcome can hold fewer entries than were picked.
QCoro::Task<PickedImportOutcome> importPickedFiles(std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> store,
                                                   std::vector<PickedFile> files, ImportContext context,
                                                   std::optional<ExternalStorage> connection, QString folder,
                                                   std::optional<NoteData> base) {
  PickedImportOutcome outcome;
  for (const PickedFile& picked : files) {
    const ImportedFile file = importedFileNamed(picked.name, picked.bytes);
    // Bytes of no known kind are read as a document.
    const QString extension =
        file.extension.compare(QLatin1String("bin"), Qt::CaseInsensitive) == 0 ? QString() : file.extension.toLower();
    std::shared_ptr<ImportService> service = ImportService::create(ImportService::Options{
        .context = context, .bloc = nullptr, .storage = connection, .directory = folder, .useDefaultStorage = false});
    const NoteData document = base ? createDocument(*base, file.name) : DocumentDefaults::createDocument(file.name);
    auto loading = service->load(file.bytes, document, extension, true,
                                 picked.path.isEmpty() ? std::nullopt : std::optional<QString>(picked.path));
    const std::optional<ImportResult> result = co_await loading;
    if (!result) continue;
    auto exporting = result->exportFile();
    const NoteFile stored = co_await exporting;
    // The document's own display name wins; a missing or blank one falls back to the picked file's
    // name. If that is blank too, the store receives no name.
    std::optional<QString> name;
    if (const std::shared_ptr<const NoteDisplay> display = stored.display()) name = display->name();
    if (!name || name->trimmed().isEmpty()) name = file.name;
    const std::optional<QString> fileName =
        name->trimmed().isEmpty() ? std::nullopt : std::optional<QString>(sanitizeExportFileName(*name));
    auto creating = store->createFileWithName(stored, fileName,
                                              FileNameOptions{.directory = folder, .suffix = QStringLiteral(".qlet")});
    const FileSystemFile<NoteFile> created = co_await creating;
    outcome.stored.emplace_back(created);
  }
  co_return outcome;
}

}  // namespace quillet
