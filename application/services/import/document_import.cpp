/*
 * Imports whole documents, templates, packs and archives of them, and either hands back an
 * ImportResult to be opened or writes straight to a store. importQlet opens one file and sends it
 * on by the type in its metadata; importArchive takes raw bytes, tells a document from an archive
 * of documents, and stores what it finds. Both archive kinds end in storeArchiveDocuments, which
 * runs importQlet on one entry at a time with a flag that stops a further archive from being
 * unpacked. Failures are gathered as text inside the try blocks and reported once after them.
 */
#include <application/services/import/import_service.h>

#include <application/api/credentials/connection_encryption.h>
#include <application/api/save/export_helpers.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/services/import/archive_entries.h>
#include <application/services/import/import_types.h>
#include <application/services/quillet_file_system.h>
#include <async_state/workers/pool_workers.h>
#include <quillet_api/archive/packed_archive.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/converter/derived_documents.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/models/document/file_metadata.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system_api/location/universal_path.h>

#include <exception>

namespace quillet {

namespace {

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// The folder path inside the document store, "" for its root.
QString joinedPath(const std::optional<QString>& directory, const QString& name) {
  // Trailing slashes go first, so "notes//" and "a.qlet" give "notes/a.qlet". A folder of "/"
  // shrinks to nothing and gives "a.qlet", the same as no folder at all.
  QString folder = directory.value_or(QString());
  while (folder.endsWith(u'/')) folder.chop(1);
  return folder.isEmpty() ? name : folder + u'/' + name;
}

}  // namespace

// An empty result does not by itself mean failure: it also stands for a cancelled question, an
// installed pack, or an archive whose documents were stored directly. Failures have been reported
// by the time this returns, so callers need not report them again.
QCoro::Task<std::optional<ImportResult>> ImportService::importQlet(NoteFile file, Arguments arguments) {
  // The coroutine can be suspended for as long as a dialog stays open. This reference keeps the
  // service alive until the coroutine ends, and it is also what the results carry as their
  // service.
  auto keep = shared_from_this();
  // C++ does not allow co_await inside a catch handler, so the handler only records the text and
  // the report is awaited after the try. The other methods here follow the same pattern.
  QString failure;
  try {
    const bool encrypted = file.isEncrypted();
    // Used when unpacking an archive: an encrypted entry is passed on still encrypted, so no
    // password is asked for in the middle of a batch.
    if (encrypted && arguments.preserveEncrypted) co_return ImportResult::ofFile(file, keep);

    std::optional<NoteData> opened;
    if (encrypted) {
      if (const std::optional<QString> stored = readConnectionEncryptionPassword(effectiveStorage())) {
        opened = file.load(*stored);
        // A stored password counts only if the document it opens also has metadata. Otherwise the
        // result is dropped and the user is asked.
        if (opened && !opened->getMetadata()) opened.reset();
      }
      // A mistyped password is asked again, saying so, until one opens the
      // document or the question is cancelled.
      std::optional<QString> refused;
      while (!opened) {
        // Checked on every round, because the interface may have gone away while the previous
        // question was open.
        if (!mounted()) co_return std::nullopt;
        auto asking = dialogs().askPassword(refused);
        const std::optional<QString> typed = co_await asking;
        if (!typed) co_return std::nullopt;
        const NoteLoadResult loaded = file.loadResult(*typed);
        opened = loaded.document;
        // Only a wrong password leads to another question. Success leaves the loop here too, and
        // so does any other failure, which then has no document and ends in the general message
        // below.
        if (loaded.failure != NoteLoadResult::Failure::wrongPassword) break;
        refused = QStringLiteral("The password is wrong");
      }
    } else {
      const NoteLoadResult loaded = file.loadResult();
      opened = loaded.document;
      // Only an unreadable file with a message of its own keeps that message; other failures get
      // the general text about an unknown type.
      if (!opened && loaded.failure == NoteLoadResult::Failure::unreadable && !loaded.message.isEmpty())
        failure = loaded.message;
    }

    const std::optional<FileMetadata> metadata = opened ? opened->getMetadata() : std::nullopt;
    if (opened && metadata) {
      switch (metadata->type()) {
        case NoteFileType::document: {
          auto importing = importDocument(*opened, arguments.advanced);
          co_return co_await importing;
        }
        case NoteFileType::template_: {
          auto importing = importTemplate(*opened);
          co_return co_await importing;
        }
        case NoteFileType::pack: {
          auto importing = importPack(*opened, arguments.packsToStore);
          co_return co_await importing;
        }
      }
    }
    // storeArchiveDocuments sets insideArchive, so nesting stops at the first level: the inner
    // archive is reported as a failure and the outer one carries on with its next entry.
    if (opened && !metadata && !encrypted && arguments.insideArchive) {
      failure = QStringLiteral("An archive inside the archive is not unpacked");
    } else if (opened && !metadata && !encrypted) {
      // An archive without a description is no document but a ZIP of them.
      auto unpacking = unpackArchive(file.data());
      // The returned flag is not needed: unpackArchive reports its own failures, and the documents
      // it stored leave nothing to open here.
      co_await unpacking;
      co_return std::nullopt;
    }
    // Reached without a text when nothing could be opened, or when an encrypted file opened but
    // has no metadata.
    if (failure.isEmpty()) failure = dialogs().localizations().unknownImportType();
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  auto reporting = reportError(failure);
  co_await reporting;
  co_return std::nullopt;
}

// Without the advanced choice the whole document is taken and no dialog appears. With it, the user
// picks pages and packs, and cancelling gives no result.
QCoro::Task<std::optional<ImportResult>> ImportService::importDocument(NoteData document, bool advanced) {
  auto keep = shared_from_this();
  if (!advanced) co_return ImportResult::ready(document, keep);
  if (!mounted()) co_return std::nullopt;
  auto choosing = dialogs().chooseDocumentParts(document.getPages(), getBundledPacks(document));
  const std::optional<NoteDialogCallback> chosen = co_await choosing;
  if (!chosen) co_return std::nullopt;
  co_return ImportResult::ready(document, keep, chosen->pages, chosen->packs);
}

QCoro::Task<std::optional<ImportResult>> ImportService::importTemplate(NoteData templ) {
  auto keep = shared_from_this();
  const std::optional<FileMetadata> metadata = templ.getMetadata();
  if (!metadata) co_return std::nullopt;
  // Stays empty when there is no interface to ask through. Only an explicit yes stores the
  // template; with any other answer the code still goes on to create a document from it.
  std::optional<bool> answer;
  if (mounted()) {
    auto asking = dialogs().confirmTemplate(*metadata);
    answer = co_await asking;
  }
  if (answer == true && mounted() && options_.context.fileSystem) {
    // Kept only when the write succeeded; a failure is told, and the
    // template still opens as a new document.
    QString failure;
    try {
      auto store = options_.useDefaultStorage ? options_.context.fileSystem->buildDefaultTemplateSystem()
                                              : options_.context.fileSystem->buildTemplateSystem(options_.storage);
      auto initializing = store->initialize();
      co_await initializing;
      // Trimming only decides whether the name is blank: "  " becomes "template", while any other
      // name goes to the sanitizer untrimmed.
      const QString name = metadata->name().trimmed().isEmpty() ? QStringLiteral("template")
                                                                : sanitizeExportFileName(metadata->name());
      auto creating = store->createFile(name, templ);
      co_await creating;
    } catch (const std::exception& error) {
      failure = QStringLiteral("The template could not be saved: ") + errorText(error);
    }
    if (!failure.isEmpty()) {
      auto reporting = reportError(failure);
      co_await reporting;
    }
  }
  ImportResult result;
  result.service = keep;
  result.document = createDocument(templ);
  result.wholeDocument = true;
  co_return result;
}

// A pack ends in one of two places. With a document open and toStore false, it is returned in the
// result; otherwise it is written to the pack store and the result is empty even on success, since
// there is nothing left to open.
QCoro::Task<std::optional<ImportResult>> ImportService::importPack(NoteData pack, bool toStore) {
  auto keep = shared_from_this();
  const std::optional<FileMetadata> metadata = pack.getMetadata();
  if (!metadata || !mounted()) co_return std::nullopt;
  auto asking = dialogs().confirmPack(*metadata);
  const bool confirmed = co_await asking;
  // The interface is checked again after the answer, because it may have closed during the wait
  // and dialogs are used further down.
  if (!confirmed || !mounted()) co_return std::nullopt;
  if (options_.bloc && !toStore) {
    // Into the open document: the result carries it, so submit adds it.
    ImportResult result;
    result.service = keep;
    result.packs.push_back(pack);
    co_return result;
  }
  if (!options_.context.fileSystem) co_return std::nullopt;
  QString failure;
  try {
    const std::optional<ExternalStorage> storage = options_.useDefaultStorage ? settings().getDefaultRemote()
                                                                               : options_.storage;
    auto creating = options_.context.fileSystem->createPack(pack, storage);
    const QString key = co_await creating;
    dialogs().tell(QStringLiteral("The pack was installed as \"%1\"").arg(key));
  } catch (const std::exception& error) {
    failure = QStringLiteral("The pack could not be installed: ") + errorText(error);
  }
  if (!failure.isEmpty()) {
    auto reporting = reportError(failure);
    co_await reporting;
  }
  co_return std::nullopt;
}

namespace {

// The archive is taken by value, so the coroutine holds its own share of it for as long as the
// read lasts.
QCoro::Task<QByteArray> readZipEntry(std::shared_ptr<const ZipArchive> archive, std::size_t index) {
  co_return archive->read(index);
}

// Unpacking runs on a worker; the reader is used by one at a time.
QCoro::Task<QByteArray> readPackedEntry(Workers* workers, std::shared_ptr<PackedArchive::Reader> reader,
                                        std::size_t index) {
  // The job captures the shared reader, so the reader outlives the read even if the caller lets go
  // of it. The Workers pointer must stay valid as well, which the pool behind workers() does.
  auto reading = workers->run([reader, index] { return reader->read(index); });
  co_return co_await reading;
}

// ZIP records begin with these two letters. This is only a quick sorting test; ZipArchive::open
// does the real checking.
bool isZipBytes(const QByteArray& bytes) { return bytes.startsWith("PK"); }

}  // namespace

// Returns true when the import ran through and false when it failed or gave no result to store. An
// archive whose entries were all skipped still counts as true.
QCoro::Task<bool> ImportService::importArchive(QByteArray bytes) {
  auto keep = shared_from_this();
  // Tar (plain, gzip, bzip2) and 7z archives unpack under a ZIP's rules.
  if (!isZipBytes(bytes) && PackedArchive::recognizes(bytes)) {
    auto unpacking = unpackPackedArchive(std::move(bytes));
    co_return co_await unpacking;
  }
  bool isDocument = false;
  QString failure;
  try {
    // Opened here only to see whether the ZIP describes itself as a document. The bytes are kept,
    // because both routes below start from them again.
    const NoteData read = archiveNoteDataMigrator(ZipArchive::open(bytes));
    isDocument = read.getMetadata().has_value();
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!failure.isEmpty()) {
    auto reporting = reportError(failure);
    co_await reporting;
    co_return false;
  }
  if (!isDocument) {
    auto unpacking = unpackArchive(std::move(bytes));
    co_return co_await unpacking;
  }
  // The ZIP is one document: stored whole, under its own name. A pack or
  // template goes to its own store, never into a document file.
  auto importing = importQlet(NoteFile(bytes), Arguments{.packsToStore = true});
  const std::optional<ImportResult> result = co_await importing;
  if (!result || !options_.context.fileSystem) co_return false;
  try {
    auto exporting = result->exportFile();
    const NoteFile file = co_await exporting;
    QString name = QStringLiteral("document");
    // The name comes from the document in the result; without one, or with a blank name, the file
    // is called "document".
    if (const std::optional<NoteData> opened = result->document)
      if (const auto metadata = opened->getMetadata(); metadata && !metadata->name().trimmed().isEmpty())
        name = metadata->name();
    auto opening = documentStore();
    auto store = co_await opening;
    // Stored with its extension, so the file browser opens it as a document.
    const QString extension = QStringLiteral(".qlet");
    auto creating = store->createFile(
        joinedPath(options_.directory, sanitizeExportFileName(name, int(extension.size())) + extension), file);
    co_await creating;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!failure.isEmpty()) {
    auto reporting = reportError(failure);
    co_await reporting;
    co_return false;
  }
  co_return true;
}

Workers& ImportService::workers() {
  // Created on first use and shared by all instances of the service until the program ends, so
  // pointers to it stay valid across suspended coroutines.
  static PoolWorkers pool;
  return pool;
}

QCoro::Task<bool> ImportService::unpackArchive(QByteArray bytes) {
  auto keep = shared_from_this();
  QString failure;
  try {
    // The archive layer refuses unsafe names and caps sizes and ratios on
    // opening; the document entries are checked once more, all of them,
    // before the first is written.
    const std::shared_ptr<const ZipArchive> archive = ZipArchive::open(bytes);
    const std::vector<ArchiveDocumentEntry> entries = documentEntries(*archive);
    // Throwing leads to the same report as an archive that cannot be opened. The text mentions the
    // description because a damaged document without one also ends up here.
    if (entries.empty())
      throw std::invalid_argument(
          "It holds no documents, and its description (META-INF/quillet.json) is missing or cannot be read");
    // The callback holds a share of the archive, which must stay open until the last entry is
    // read. If storing fails halfway, the documents already written stay in the store.
    auto storing = storeArchiveDocuments(entries, [archive](std::size_t index) { return readZipEntry(archive, index); });
    co_await storing;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (failure.isEmpty()) co_return true;
  auto reporting = reportError(failure);
  co_await reporting;
  co_return false;
}

QCoro::Task<bool> ImportService::unpackPackedArchive(QByteArray bytes) {
  auto keep = shared_from_this();
  QString failure;
  // Set only for a single compressed file, so after the try it tells that case apart from an
  // archive whose entries have already been stored.
  std::optional<QByteArray> compressed;
  try {
    // Every header is read, and checked as a ZIP's directory is, before
    // anything is written; a compressed stream is unpacked off the UI thread.
    auto opening = workers().run([bytes = std::move(bytes)]() mutable { return PackedArchive::open(std::move(bytes)); });
    const std::shared_ptr<const PackedArchive> archive = co_await opening;
    // One reader serves all the entries. That works because storeArchiveDocuments awaits each read
    // before it starts the next.
    auto reader = std::make_shared<PackedArchive::Reader>(archive->reader());
    if (archive->isSingleFile()) {
      auto reading = readPackedEntry(&workers(), reader, 0);
      compressed = co_await reading;
    } else {
      const std::vector<ArchiveDocumentEntry> entries = documentEntries(*archive);
      if (entries.empty()) throw std::invalid_argument("It holds no documents (.qlet files)");
      Workers* pool = &workers();
      auto storing =
          storeArchiveDocuments(entries, [pool, reader](std::size_t index) { return readPackedEntry(pool, reader, index); });
      co_await storing;
    }
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  // A document or a ZIP of documents, compressed as one file.
  if (failure.isEmpty() && compressed && !isZipBytes(*compressed))
    failure = QStringLiteral("The compressed file holds neither a document nor a ZIP archive of documents");
  if (failure.isEmpty() && compressed) {
    auto importing = importArchive(std::move(*compressed));
    co_return co_await importing;
  }
  if (failure.isEmpty()) co_return true;
  auto reporting = reportError(failure);
  co_await reporting;
  co_return false;
}

// The read callback hides which kind of archive the entries come from. An entry that importQlet
// refuses is reported there and the loop goes on, but an exception from reading, exporting or
// writing leaves this method and stops the rest.
QCoro::Task<> ImportService::storeArchiveDocuments(std::vector<ArchiveDocumentEntry> entries,
                                                   std::function<QCoro::Task<QByteArray>(std::size_t)> read) {
  auto keep = shared_from_this();
  auto opening = documentStore();
  auto store = co_await opening;
  int stored = 0;
  for (const ArchiveDocumentEntry& entry : entries) {
    auto reading = read(entry.index);
    const QByteArray content = co_await reading;
    // An entry without content is passed over silently and not counted.
    if (content.isEmpty()) continue;
    auto importing = importQlet(
        NoteFile(content), Arguments{.advanced = false, .preserveEncrypted = true, .packsToStore = true, .insideArchive = true});
    const std::optional<ImportResult> result = co_await importing;
    // No result means, for instance, a pack that went to its own store or an entry whose failure
    // was already reported. Neither is counted as a document.
    if (!result) continue;
    auto exporting = result->exportFile();
    const NoteFile file = co_await exporting;
    // The entry keeps its folders below the chosen one: "a/b.qlet" imported into "notes" is stored
    // as "notes/a/b.qlet".
    auto creating = store->createFile(joinedPath(options_.directory, entry.path), file);
    co_await creating;
    ++stored;
  }
  dialogs().tell(stored == 1 ? QStringLiteral("1 document was imported")
                             : QStringLiteral("%1 documents were imported").arg(stored));
}

}  // namespace quillet
