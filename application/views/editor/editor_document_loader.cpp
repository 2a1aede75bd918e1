#include <application/views/editor/editor_document_loader.h>

#include <application/api/open/file_changes.h>
#include <application/cubits/saving/embed_options.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <application/services/import/import_service.h>
#include <application/services/import/import_types.h>
#include <application/services/networking/networking_service.h>
#include <application/services/quillet_file_system.h>
#include <netweave_socket/share_address.h>
#include <quillet_api/archive/archive_source.h>
#include <quillet_api/converter/derived_documents.h>
#include <quillet_api/helpers/asset_file_type.h>
#include <quillet_api/models/background/background.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system/remote/remote_file_system.h>

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>

#include <exception>

namespace quillet {

namespace {

Q_LOGGING_CATEGORY(loaderLog, "quillet.editor.loader")


// The source being imported: bytes, a stored file's document, or a document.
struct Source {
  // The code below fills exactly one of file and data; importSource looks at data first.
  std::optional<NoteFile> file;
  std::optional<NoteData> data;
  // Where the file lies on this computer, when it is a file there.
  std::optional<QString> path;
};

// The pointer form of any_cast gives null on another type instead of throwing. A value of none of
// the three types therefore counts as no data, and loading goes on with the location.
std::optional<Source> sourceOf(const std::any& value) {
  if (!value.has_value()) return std::nullopt;
  if (const auto* bytes = std::any_cast<QByteArray>(&value)) return Source{NoteFile(*bytes), std::nullopt};
  if (const auto* file = std::any_cast<NoteFile>(&value)) return Source{*file, std::nullopt};
  if (const auto* data = std::any_cast<NoteData>(&value)) return Source{std::nullopt, *data};
  return std::nullopt;
}

// An empty type equals neither value, so an unknown file is not a document.
bool isDocumentType(const std::optional<AssetFileType>& type) {
  return type == AssetFileType::note || type == AssetFileType::textNote;
}

enum class ImportOutcome { document, failed, cancelled };

struct Imported {
  // Starts as failed, so a default Imported means failure even when nothing was imported;
  // loadEditorDocument keeps triedImport to tell the two apart.
  ImportOutcome outcome = ImportOutcome::failed;
  std::optional<NoteData> data;
  std::optional<NoteFile> file;
  // Why it failed, for the user.
  QString reason;
  // The file's own document (not one made from a template or from foreign
  // content): it is saved back where it was read.
  bool ownDocument = false;
};

// Forwards the questions and keeps the errors: the editor shows an error as
// its failure page, so the user reads it once.
class OpeningDialogs : public ImportDialogs {
 public:
  OpeningDialogs(std::shared_ptr<ImportDialogs> inner, std::function<bool()> wanted,
                 std::function<void(NoteData)> preview)
      : inner_(std::move(inner)), wanted_(std::move(wanted)), preview_(std::move(preview)) {}

  // Holds the first error only; later ones do not replace it. importSource reads it once the
  // service has finished.
  std::optional<QString> error;

  bool mounted() const override { return (!inner_ || inner_->mounted()) && (!wanted_ || wanted_()); }
  void previewDocument(NoteData firstPart) override {
    if (preview_ && mounted()) preview_(std::move(firstPart));
  }
  QCoro::Task<> showError(QString text) override {
    if (!error) error = std::move(text);
    co_return;
  }
  void showErrorLater(QString text) override {
    if (!error) error = std::move(text);
  }
  QCoro::Task<std::optional<QString>> askPassword(std::optional<QString> refused) override {
    if (!inner_) co_return std::nullopt;
    auto asking = inner_->askPassword(std::move(refused));
    co_return co_await asking;
  }
  QCoro::Task<std::optional<bool>> confirmTemplate(FileMetadata metadata) override {
    if (!inner_) co_return std::nullopt;
    auto asking = inner_->confirmTemplate(std::move(metadata));
    co_return co_await asking;
  }
  QCoro::Task<bool> confirmPack(FileMetadata metadata) override {
    if (!inner_) co_return false;
    auto asking = inner_->confirmPack(std::move(metadata));
    co_return co_await asking;
  }
  QCoro::Task<std::optional<NoteDialogCallback>> chooseDocumentParts(QStringList pages, QStringList packs) override {
    if (!inner_) co_return std::nullopt;
    auto asking = inner_->chooseDocumentParts(std::move(pages), std::move(packs));
    co_return co_await asking;
  }
  QCoro::Task<std::optional<PageDialogCallback>> choosePdfPages(std::shared_ptr<PdfPreviews> previews,
                                                                std::optional<QString> name,
                                                                bool spreadPages) override {
    if (!inner_) co_return std::nullopt;
    auto asking = inner_->choosePdfPages(std::move(previews), std::move(name), spreadPages);
    co_return co_await asking;
  }
  QCoro::Task<std::optional<OneNoteXpsFallback>> askXpsFallback(bool notInstalled, QString fileName) override {
    if (!inner_) co_return std::nullopt;
    auto asking = inner_->askXpsFallback(notInstalled, std::move(fileName));
    co_return co_await asking;
  }
  QCoro::Task<std::optional<OneNoteManualXpsAction>> askManualXpsConversion(QString fileName, QString printoutName,
                                                                            bool exported,
                                                                            std::optional<QString> message) override {
    if (!inner_) co_return std::nullopt;
    auto asking = inner_->askManualXpsConversion(std::move(fileName), std::move(printoutName), exported, std::move(message));
    co_return co_await asking;
  }
  QCoro::Task<> exportXps(QByteArray bytes, QString fileName) override {
    if (!inner_) co_return;
    auto exporting = inner_->exportXps(std::move(bytes), std::move(fileName));
    co_await exporting;
  }
  QCoro::Task<std::optional<PickedImportFile>> pickPdf(QString title) override {
    if (!inner_) co_return std::nullopt;
    auto picking = inner_->pickPdf(std::move(title));
    co_return co_await picking;
  }
  std::unique_ptr<LoadingHandle> showLoading() override { return inner_ ? inner_->showLoading() : nullptr; }
  void tell(QString text) override {
    if (inner_) inner_->tell(std::move(text));
  }
  const AppLocalizations& localizations() const override {
    return inner_ ? inner_->localizations() : ImportDialogs::localizations();
  }

 private:
  std::shared_ptr<ImportDialogs> inner_;
  std::function<bool()> wanted_;
  std::function<void(NoteData)> preview_;
};

// Every kind of file opens through the import service: a document as
// itself, anything else as a new document made of it.
// How the loader asks and shows while it imports.
struct ImportHooks {
  std::shared_ptr<ImportDialogs> dialogs;
  std::function<bool()> wanted;
  // The first part of the document the source becomes.
  std::function<void(NoteData)> preview;
};

QCoro::Task<Imported> importSource(Source source, QString importType, QuilletFileSystem& fileSystem,
                                   std::optional<ExternalStorage> connection, NoteData prepared, ImportHooks hooks) {
  if (source.data) co_return Imported{ImportOutcome::document, source.data, std::nullopt, QString(), true};
  if (!source.file) co_return Imported{};
  if (source.file->source()->size() == 0) co_return Imported{.reason = QStringLiteral("the file is empty")};
  auto opening =
      std::make_shared<OpeningDialogs>(std::move(hooks.dialogs), std::move(hooks.wanted), std::move(hooks.preview));
  auto service = ImportService::create({.context = {.settings = &fileSystem.settings(),
                                                    .fileSystem = &fileSystem,
                                                    .dialogs = opening},
                                        .storage = std::move(connection)});
  auto loading = service->load(*source.file, prepared, importType, false, source.path);
  const std::optional<ImportResult> result = co_await loading;
  if (!result) {
    if (opening->error) co_return Imported{.reason = *opening->error};
    co_return Imported{ImportOutcome::cancelled};
  }
  auto exporting = result->exportDocument();
  NoteData data = co_await exporting;
  // A template or foreign content opens as a new document, which is not the file.
  const bool isOwn = result->wholeDocument && isDocumentType(importTypeOfText(importType));
  co_return Imported{ImportOutcome::document, std::move(data), source.file, QString(), isOwn};
}

// A new document from the default template (or the built-in one), named.
QCoro::Task<NoteData> newDocument(QuilletFileSystem& fileSystem, std::optional<ExternalStorage> connection,
                                  QString name, std::optional<NoteData>* templateUsed) {
  const QuilletSettings settings = fileSystem.settings().state();
  // Stays empty when the settings name no default template or the named one is not found; both
  // cases fall back to the built-in template.
  std::optional<NoteData> templ;
  if (!settings.defaultTemplate().isEmpty()) {
    auto templates = fileSystem.buildTemplateSystem(connection);
    auto finding = templates->getDefaultFile(settings.defaultTemplate());
    templ = co_await finding;
  }
  const NoteData base = templ ? *templ : DocumentDefaults::createTemplate();
  // Hands the template back so that the caller can read the folder from its metadata.
  if (templateUsed) *templateUsed = base;
  co_return createDocument(base, name, QDateTime::currentDateTime());
}

// The error page's text: the file and why it could not be opened.
QString cannotOpen(const QString& path, const QString& reason) {
  return QStringLiteral("Could not open \"%1\": %2").arg(path, reason);
}

QString importTypeOf(const ProjectPageOptions& options, const std::optional<AssetFileType>& fileType) {
  // A type given in the request wins over the one told by the file name.
  if (!options.type.isEmpty()) return options.type;
  // Keeps what follows the first dot, so "Type.note" would give "note"; a text without a dot gives
  // an empty string.
  return fileType ? AssetFileTypeHelper::toString(*fileType).section(u'.', 1) : QString();
}

// The version the file was stored with: loading lifts older documents to
// the current version, so the loaded metadata no longer tells.
int storedFileVersion(const std::optional<NoteFile>& file, const FileMetadata& loaded) {
  // The size test comes first because the one-byte read below needs at least one byte.
  if (file && file->source()->size() > 0) {
    try {
      char first = 0;
      file->source()->readAt(0, &first, 1);
      // A zip archive starts with the letters PK. Other content is not opened as an archive, and
      // an archive that throws here is passed over too; both use the loaded metadata. Stored
      // metadata without a version gives -1 straight away.
      if (first == 'P')
        if (const auto stored = NoteData::fromArchiveSource(file->source()).getMetadata())
          return stored->fileVersion().value_or(-1);
    } catch (...) {
    }
  }
  return loaded.fileVersion().value_or(-1);
}

// Brings the cached copy of a remote note up to the server's version; what
// the user is told when the server could not be asked, else none.
QCoro::Task<std::optional<QString>> freshenRemoteCopy(std::shared_ptr<DirectoryFileSystem> store, QString path,
                                                      const AppLocalizations* texts) {
  auto remote = std::dynamic_pointer_cast<RemoteFileSystem>(store);
  if (!remote) co_return std::nullopt;
  std::optional<QString> problem;
  try {
    auto refreshing = remote->refreshForOpen(path);
    const FreshOpenResult fresh = co_await refreshing;
    if (fresh.outcome == FreshOpen::offline) problem = fresh.error.value_or(QString());
  } catch (const std::exception& error) {
    // The server answered, but not in a way that says which version is
    // newer: the cached copy opens, and the user knows.
    problem = QString::fromUtf8(error.what());
  }
  if (!problem) co_return std::nullopt;
  qCWarning(loaderLog) << "Opened the cached copy of" << path << "without the server:" << *problem;
  const QString name = path.section(u'/', -1, -1, QString::SectionSkipEmpty);
  co_return texts->openedOffline(*problem, name);
}

// "a/b/c" gives "a/b", while "c" and "/c" both give an empty folder.
QString parentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash < 0 ? QString() : path.left(slash);
}

// What decides where an opened document lives and how it is saved.
struct PlaceRules {
  bool absolute = false;
  std::optional<SaveEmbedding> embedding;
  std::optional<ExternalStorage> connection;
  std::optional<AssetFileType> fileType;
  bool isNew = false;
};

// The opening's place, from where its source lies: a foreign file inside a
// connection becomes a new document beside it, one outside them is only read.
void place(EditorOpening& opening, AssetLocation location, std::optional<QString> directory, bool ownFile,
           const PlaceRules& rules) {
  if (location.remote().isEmpty() && rules.connection && !rules.absolute) {
    location = location.withRemote(rules.connection->identifier());
  }
  const bool ownDocument = opening.loaded && isDocumentType(rules.fileType) && ownFile;
  if (!rules.absolute && !rules.embedding && !location.path().isEmpty() && !ownDocument) {
    directory = opening.loaded ? parentOf(location.path()) : location.path();
    location = location.withPath(QString());
  }
  opening.location = location;
  opening.directory = directory;
  opening.absoluteRead = rules.absolute && opening.loaded && !ownDocument;
  opening.markUnsaved = opening.loaded && !rules.absolute && !ownDocument;
  opening.automaticThumbnail = (rules.isNew || !opening.loaded) && !rules.absolute && !rules.embedding;
  opening.embedding = rules.embedding;
}

// The first part of a foreign file's document, opened where the whole will be.
std::function<void(NoteData)> previewOf(std::function<void(EditorOpening)> preview, PlaceRules rules,
                                        AssetLocation location, std::optional<QString> directory,
                                        std::optional<NoteFile> content) {
  if (!preview) return {};
  return [preview = std::move(preview), rules = std::move(rules), location = std::move(location),
          directory = std::move(directory), content = std::move(content)](NoteData firstPart) {
    EditorOpening opening;
    opening.loaded = true;
    opening.data = std::move(firstPart);
    opening.content = content;
    place(opening, location, directory, false, rules);
    preview(std::move(opening));
  };
}

}  // namespace

// Joins the session at the address: the document is the host's, and the
// service that holds the session goes with it to the editor.
static QCoro::Task<EditorLoadResult> joinDocument(const QString& address, const std::any& sessionSettings,
                                           QuilletFileSystem& fileSystem) {
  NetworkingService::Options serviceOptions{.settingsCubit = &fileSystem.settings()};
  // An empty holder or one of another type gives null, and the service keeps its default settings.
  if (const auto* chosen = std::any_cast<CollaborationSettings>(&sessionSettings))
    serviceOptions.initialSettings = *chosen;
  auto service = std::make_shared<NetworkingService>(serviceOptions);
  try {
    // Trimmed because the caller trims only for its blank test and passes the address on as it was
    // given.
    auto joining = service->createClient(QUrl(address.trimmed()));
    const QByteArray bytes = co_await joining;
    EditorOpening opening;
    opening.data = NoteData::fromArchiveBytes(bytes);
    opening.automaticThumbnail = false;
    // Sharing the service with the opening keeps the session alive after this coroutine ends. When
    // joining fails, nothing is handed on and the local reference is dropped.
    opening.networking = service;
    co_return opening;
  } catch (const std::exception& error) {
    // The log gets the address in redacted form only.
    qCWarning(loaderLog) << "Joining" << redactedAddress(QUrl(address)) << "failed:" << error.what();
    co_return EditorLoadFailure{QString::fromUtf8(error.what()), std::nullopt};
  }
}

namespace {

// What a path leads to: the source to import, or why it cannot be opened;
// neither when nothing lies there.
struct FoundSource {
  std::optional<Source> source;
  std::optional<EditorLoadFailure> failure;
  // A file of this computer that is not there: a new note is saved at its path.
  bool notFound = false;
  // What the user is told as it opens (a connection's server not reached).
  std::optional<QString> notice;
};

// A file of this computer. A missing file gives none and opens a new
// document saved at that path; a file that exists but cannot be read, or a
// link that leads nowhere, shows the error page, so its path is never taken
// for a new document that autosave would write.
QCoro::Task<FoundSource> findFileOnComputer(QString path, std::optional<AssetFileType> fileType,
                                            std::shared_ptr<QuilletFileSystem::DocumentSystem> documents) {
  std::optional<NoteFile> stored = isDocumentType(fileType) ? NoteFile::readWhereItLies(path) : std::nullopt;
  std::optional<QByteArray> bytes;
  if (!stored) {
    auto loading = documents->loadAbsolute(path);
    bytes = co_await loading;
    if (bytes) stored = NoteFile(*bytes);
  }
  const QFileInfo file(path);
  if (!stored && file.isSymLink() && !file.exists()) {
    co_return FoundSource{
        .failure = EditorLoadFailure{
            cannotOpen(path, QStringLiteral("it is a link to \"%1\", which does not exist").arg(file.symLinkTarget())),
            std::nullopt}};
  }
  if (!stored && file.exists()) {
    co_return FoundSource{
        .failure = EditorLoadFailure{cannotOpen(path, QStringLiteral("the file could not be read")), std::nullopt}};
  }
  if (!stored) co_return FoundSource{};
  co_return FoundSource{.source = Source{*stored, std::nullopt, path}};
}

// A file of a connection, as its cached copy holds it (brought up to the
// server's version first).
QCoro::Task<FoundSource> findFileInConnection(QString path, std::optional<AssetFileType> fileType,
                                              std::shared_ptr<QuilletFileSystem::DocumentSystem> documents) {
  std::optional<NoteFile> stored;
  if (isDocumentType(fileType)) {
    auto finding = documents->localFile(path);
    const std::optional<QString> local = co_await finding;
    if (local) stored = NoteFile::readWhereItLies(*local);
  }
  QuilletFileSystem::DocumentSystem::Snapshot asset;
  if (!stored) {
    auto getting = documents->getAsset(path);
    asset = co_await getting;
  }
  if (stored) co_return FoundSource{.source = Source{*stored, std::nullopt}};
  if (asset && asset->asFile() && asset->asFile()->data())
    co_return FoundSource{.source = Source{*asset->asFile()->data(), std::nullopt}};
  if (!asset && fileType) {
    // A file that is not there (deleted, moved away) is said so and opens
    // nothing: taken for a folder, the new note's first save would make a
    // folder of its name.
    const QString shown = path.startsWith(u'/') ? path.mid(1) : path;
    co_return FoundSource{
        .failure = EditorLoadFailure{
            cannotOpen(shown, QStringLiteral("there is no such file; it may have been moved or deleted")),
            std::nullopt}};
  }
  co_return FoundSource{};
}

// Where the content comes from: handed over, a file of this computer, or a
// file of a connection, which opens as the server holds it now (a stale
// cached copy would make the first save a conflict).
QCoro::Task<FoundSource> findSource(std::any data, AssetLocation location, bool absolute,
                                    std::optional<AssetFileType> fileType,
                                    std::shared_ptr<QuilletFileSystem::DocumentSystem> documents,
                                    const AppLocalizations* texts) {
  if (std::optional<Source> source = sourceOf(data)) co_return FoundSource{.source = std::move(source)};
  if (location.path().isEmpty()) co_return FoundSource{};
  if (absolute) {
    auto finding = findFileOnComputer(location.path(), fileType, documents);
    FoundSource found = co_await finding;
    found.notFound = !found.source && !found.failure;
    co_return found;
  }
  auto freshening = freshenRemoteCopy(documents->fileSystem(), location.path(), texts);
  std::optional<QString> notice = co_await freshening;
  auto finding = findFileInConnection(location.path(), fileType, documents);
  FoundSource found = co_await finding;
  found.notice = std::move(notice);
  co_return found;
}

// An import that gave no document: handed-over data has no file to name.
EditorLoadFailure importFailure(const Imported& imported, const QString& shownPath, bool handedOver,
                                const QString& importFailedMessage) {
  if (handedOver || shownPath.isEmpty()) {
    return EditorLoadFailure{
        imported.reason.isEmpty() ? importFailedMessage : importFailedMessage + QStringLiteral(": ") + imported.reason,
        std::nullopt};
  }
  return EditorLoadFailure{cannotOpen(shownPath, imported.reason), std::nullopt};
}

// Why a document that was read does not open: its description is missing,
// or the user declined a file version this build does not write unchanged.
// None: it opens.
QCoro::Task<std::optional<EditorLoadResult>> refusalOf(Imported imported, QString shownPath,
                                                       std::function<QCoro::Task<bool>(int)> confirmFileVersion,
                                                       QString importFailedMessage) {
  const std::optional<FileMetadata> metadata = imported.data->getMetadata();
  if (!metadata) {
    co_return EditorLoadFailure{
        cannotOpen(shownPath.isEmpty() ? importFailedMessage : shownPath,
                   QStringLiteral("its description (META-INF/quillet.json) is missing or cannot be read")),
        std::nullopt};
  }
  const int version = storedFileVersion(imported.file, *metadata);
  if (!isFileVersionSupported(version) && confirmFileVersion) {
    auto asking = confirmFileVersion(version);
    if (!co_await asking) co_return EditorLoadCancelled{};
  }
  co_return std::nullopt;
}

QString notFoundNotice(const std::optional<AssetFileType>& fileType, const QString& path) {
  return isDocumentType(fileType) ? QStringLiteral("\"%1\" was not found. This new note will be saved there.").arg(path)
                                  : QStringLiteral("\"%1\" was not found.").arg(path);
}

}  // namespace

QCoro::Task<EditorLoadResult> loadEditorDocument(ProjectPageOptions options, QuilletFileSystem& fileSystem,
                                                 EditorLoaderHooks hooks) {
  if (options.url && !options.url->trimmed().isEmpty()) {
    auto joining = joinDocument(*options.url, options.collaborationSettings, fileSystem);
    co_return co_await joining;
  }
  const QuilletSettings settings = fileSystem.settings().state();
  const bool absolute = options.absolute || options.location.absolute();
  AssetLocation location = options.location.withAbsolute(absolute);
  std::optional<QString> directory = options.directory;
  const std::optional<SaveEmbedding> embedding =
      options.embedding ? std::optional(embeddingFromQuery(*options.embedding)) : std::nullopt;
  try {
    const std::optional<ExternalStorage> connection = settings.getRemote(location.remote());
    if (!absolute && !location.remote().isEmpty() && !connection) {
      throw std::logic_error(
          QStringLiteral("Bad state: Storage connection \"%1\" is unavailable").arg(location.remote()).toStdString());
    }
    auto documents = fileSystem.buildDocumentSystem(connection);
    const std::optional<AssetFileType> fileType = quillet::fileType(location);
    const QString documentName = absolute ? location.fileNameWithoutExtension() : QString();

    // What foreign content becomes: a new document named after the file.
    NoteData prepared;
    if (sourceOf(options.data) || !location.path().isEmpty()) {
      auto preparing = newDocument(fileSystem, connection, location.fileNameWithoutExtension(), nullptr);
      prepared = co_await preparing;
    }
    const PlaceRules rules{.absolute = absolute,
                           .embedding = embedding,
                           .connection = connection,
                           .fileType = fileType,
                           .isNew = options.isNew};
    auto finding = findSource(options.data, location, absolute, fileType, documents,
                              hooks.dialogs ? &hooks.dialogs->localizations() : &AppLocalizations::of(nullptr));
    const FoundSource found = co_await finding;
    if (found.failure) co_return *found.failure;
    Imported imported;
    const bool triedImport = found.source.has_value();
    if (found.source) {
      // What the import asks, and the first pages it shows before the rest.
      const ImportHooks importHooks{hooks.dialogs, hooks.wanted,
                                    previewOf(hooks.preview, rules, location, directory, found.source->file)};
      auto importing =
          importSource(*found.source, importTypeOf(options, fileType), fileSystem, connection, prepared, importHooks);
      imported = co_await importing;
    }
    if (triedImport && imported.outcome == ImportOutcome::cancelled) co_return EditorLoadCancelled{};
    const QString shownPath = location.path().startsWith(u'/') && !absolute ? location.path().mid(1) : location.path();
    if (triedImport && imported.outcome == ImportOutcome::failed)
      co_return importFailure(imported, shownPath, sourceOf(options.data).has_value(), hooks.importFailedMessage);

    EditorOpening opening;
    opening.loaded = imported.data.has_value();
    if (opening.loaded) {
      auto checking = refusalOf(imported, shownPath, hooks.confirmFileVersion, hooks.importFailedMessage);
      if (std::optional<EditorLoadResult> refused = co_await checking) co_return std::move(*refused);
      opening.data = *imported.data;
      opening.content = imported.file;
    } else if (embedding) {
      // An embedded editor without content opens the built-in defaults,
      // at the path its host names.
      if (!absolute && location.path().isEmpty()) location = location.withPath(embedding->fileName());
      opening.data = DocumentDefaults::createDocument(documentName);
    } else {
      if (!absolute) location = location.withPath(QString());
      std::optional<NoteData> base;
      auto making = newDocument(fileSystem, connection, documentName, &base);
      opening.data = co_await making;
      if (!directory && base) {
        if (const auto metadata = base->getMetadata(); metadata && !metadata->directory().isEmpty())
          directory = metadata->directory();
      }
      // A path that named no file is the folder of the new document.
      if (!absolute && !options.location.path().isEmpty()) directory = options.location.path();
    }
    place(opening, location, directory, imported.ownDocument, rules);
    opening.notice = found.notice;
    if (found.notFound) opening.notice = notFoundNotice(fileType, opening.location.path());
    co_return opening;
  } catch (const std::exception& error) {
    co_return EditorLoadFailure{QString::fromUtf8(error.what()), std::nullopt};
  }
}

}  // namespace quillet
