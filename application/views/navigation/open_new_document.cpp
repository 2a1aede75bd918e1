/*
 * Makes a document from a template and the `/new` route that opens it, and stores the document
 * first when autosave is on and the template's file name pattern gives a name. A stored document
 * is referred to by `path`; otherwise the route carries the template's directory, if it has one.
 * Failing to resolve the name or to store the file falls back to the unsaved form, so the user
 * still gets a document. The document is returned beside the location and is not part of the
 * query.
 */
#include <application/views/navigation/open_new_document.h>

#include <application/api/credentials/connection_encryption.h>
#include <application/api/save/template_file_name.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/models/document_defaults.h>
#include <application/services/quillet_file_system.h>
#include <application/views/navigation/page_navigator.h>
#include <quillet_api/converter/derived_documents.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/page/document_page.h>
#include <record_kit/core/errors.h>
#include <application/services/typed_file_systems.h>

#include <QLoggingCategory>
#include <QUrlQuery>

namespace quillet {

namespace {

Q_LOGGING_CATEGORY(newDocumentLog, "quillet.newDocument")

NoteData withInitialArea(const NoteData& document, const Area& area) {
  const QStringList stems = document.getPages(true);
  // A document without pages gets a new one that already holds the area.
  if (stems.isEmpty()) return document.addPage(DocumentDefaults::createPage().withAreas({area}), QString()).first;
  const std::optional<DocumentPage> page = document.getPage(stems.front());
  // A page that cannot be read is kept as it was stored, without the area.
  if (!page) return document;
  std::vector<Area> areas(page->areas().begin(), page->areas().end());
  // Existing areas keep their order and the new one goes last.
  areas.push_back(area);
  return document.setPage(page->withAreas(List<Area>(std::move(areas))), stems.front()).first;
}

}  // namespace

// The returned function holds the bare pointer, so the navigator must outlive it; with a null
// navigator it does nothing.
RouteOpener routeOpener(PageNavigator* navigator) {
  return [navigator](const QString& location, std::any extra, bool replace) {
    if (!navigator) return;
    if (replace) {
      navigator->go(location, std::move(extra));
    } else {
      navigator->push(location, std::move(extra));
    }
  };
}

// The file system is held by reference across the awaits and must live until the task ends; the
// other arguments are copies owned by the coroutine. Without a template no document is made, and
// the route carries at most the remote.
QCoro::Task<NewDocumentRoute> prepareNewDocument(QuilletFileSystem& fileSystem, std::optional<NoteData> templ,
                                                 NewDocumentOptions options, QDateTime now) {
  std::optional<QString> path;
  std::optional<QString> directory;
  std::optional<QString> remote = options.remote;
  std::optional<NoteData> document;
  if (templ) {
    const std::optional<FileMetadata> metadata = templ->getMetadata();
    const QString pattern = metadata ? metadata->fileName().trimmed() : QString();
    QString name;
    bool autoSave = options.autoSave;
    if (!pattern.isEmpty()) {
      try {
        name = resolveTemplateFileName(pattern, now);
      } catch (const JsonFormatError&) {
        // A pattern that cannot be resolved leaves the name empty and the document unsaved.
        autoSave = false;
      }
    }
    NoteData made = createDocument(*templ, name);
    if (options.initialArea) made = withInitialArea(made, *options.initialArea);
    if (metadata) {
      directory = metadata->directory();
      const std::optional<ExternalStorage> connection = fileSystem.settings().state().getRemote(options.remote);
      made = addConnectionPasswordToNoteData(connection, made);
      if (autoSave && !name.isEmpty()) {
        try {
          auto store = fileSystem.buildDocumentSystem(connection);
          auto starting = store->initialize();
          co_await starting;
          const NoteFile file = addConnectionPasswordToNoteFile(connection, NoteFile(made.exportAsBytes()));
          auto creating = store->createFileWithName(
              file, name, FileNameOptions{.directory = *directory, .suffix = QStringLiteral(".qlet")});
          const FileSystemFile<NoteFile> created = co_await creating;
          path = created.location().path();
          // The remote now follows the connection really used. It is set even when there was none,
          // so the query still gets its `remote` item.
          remote = connection ? connection->identifier() : QString();
          // The path already says where the file is, so the two never appear together in the
          // route.
          directory.reset();
        } catch (const std::exception& error) {
          // The path is still unset and the directory still set at this point, so the route opens
          // the document as unsaved.
          qCWarning(newDocumentLog) << "Failed to create document from filename pattern:" << error.what();
        }
      }
    }
    if (!options.autoSave || !path) path.reset();
    document = std::move(made);
  }
  QUrlQuery query;
  if (path) query.addQueryItem(QStringLiteral("path"), *path);
  if (directory && !directory->isEmpty()) query.addQueryItem(QStringLiteral("directory"), *directory);
  if (remote) query.addQueryItem(QStringLiteral("remote"), *remote);
  QString location = QStringLiteral("/new");
  // Encoding keeps a path from breaking the query: the directory `notes/a b` alone gives
  // `/new?directory=notes/a%20b`.
  if (!query.isEmpty()) location += u'?' + query.toString(QUrl::FullyEncoded);
  co_return NewDocumentRoute{.location = location, .document = std::move(document)};
}

}  // namespace quillet
