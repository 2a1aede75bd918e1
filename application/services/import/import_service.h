#pragma once

// The one road of foreign content into a document: a file of any importable
// kind, bytes with a type text, dropped or pasted items, or a batch of
// picked files. Every entry ends in an ImportResult, or in none when
// the user cancels, the type is unknown or the import failed (the importer
// has then told the user itself). The service never changes the open
// document: its caller submits or exports the result. UI thread only.

#include <application/services/import/import_dialogs.h>
#include <application/services/import/import_result.h>
#include <quillet_api/helpers/asset_file_type.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quillet {

class DocumentBloc;
class DocumentLoadSuccess;
class EditorController;
class QuilletFileSystem;
class QuilletSettings;
class SettingsCubit;
class TextStyleSheet;
class Workers;
struct ArchiveDocumentEntry;
template <class T>
class TypedDirectoryFileSystem;
template <class T>
class NamedItem;

// Bytes with their MIME type, as a drop or the clipboard hands them over.
struct ImportContent {
  QByteArray data;
  QString type;
};
// One dropped or pasted item; the name is a file name with its extension,
// the path where a dropped file lies.
struct DroppedItem {
  ImportContent content;
  std::optional<QString> name;
  std::optional<QString> sourcePath = std::nullopt;
};
// One item of a batch: its kind, bytes and base name (no extension), and
// where it was read from when it is a file on this computer.
struct ImportItem {
  AssetFileType type;
  QByteArray bytes;
  std::optional<QString> name;
  std::optional<QString> sourcePath = std::nullopt;
};

// What the service reaches of the application around it.
struct ImportContext {
  SettingsCubit* settings = nullptr;
  QuilletFileSystem* fileSystem = nullptr;
  std::shared_ptr<ImportDialogs> dialogs;
  // The logical size of the application's window; none when unknown.
  std::function<std::optional<QSizeF>()> windowSize;
};

class ImportService : public std::enable_shared_from_this<ImportService> {
 public:
  struct Options {
    ImportContext context;
    // The open document's holder; none while a document is being opened
    // and in the file browser.
    DocumentBloc* bloc = nullptr;
    // The connection worked against (none: the default local one), unless
    // useDefaultStorage takes the settings' default connection.
    std::optional<ExternalStorage> storage;
    // Where archive imports put their documents inside the document store.
    std::optional<QString> directory;
    bool useDefaultStorage = false;
  };

  struct Arguments {
    // The interactive variants: choosers before importing.
    bool advanced = true;
    // The document the content goes into, or becomes.
    std::optional<NoteData> document;
    std::optional<QString> name;
    // Where elements go, in document coordinates; none: the user places them.
    std::optional<QPointF> position;
    // Encrypted documents are passed on unopened.
    bool preserveEncrypted = false;
    // A pack goes into the pack store even with an open document (the
    // packs of an unpacked archive).
    bool packsToStore = false;
    // The bytes are an entry of an archive being unpacked: a ZIP of
    // documents inside it is not unpacked again, so a ZIP that holds
    // itself cannot loop and folders are not flattened.
    bool insideArchive = false;
    // Where the bytes were read from on this computer, when they are a file
    // there: a notebook's table of contents reads the sections beside it.
    std::optional<QString> sourcePath;
  };

  // What load takes: bytes, text, a stored file, or a document (imported
  // at once, without a chooser).
  using LoadContent = std::variant<QByteArray, QString, NoteFile, NoteData>;

  static std::shared_ptr<ImportService> create(Options options);
  explicit ImportService(Options options);

  const ImportContext& context() const { return options_.context; }
  DocumentBloc* bloc() const { return options_.bloc; }
  const std::optional<QString>& directory() const { return options_.directory; }
  // The screen went away: dialogs are no longer shown and nothing reaches
  // the bloc.
  void disconnect();
  bool mounted() const;

  const QuilletSettings& settings() const;
  std::optional<ExternalStorage> effectiveStorage() const;
  // The bloc's editing state; none without a bloc and in every other state.
  std::shared_ptr<const DocumentLoadSuccess> editingState() const;
  // The bloc's runtime, when it is the editor's.
  EditorController* editorController() const;
  ImportDialogs& dialogs() const { return *options_.context.dialogs; }

  QCoro::Task<std::optional<ImportResult>> import(AssetFileType type, QByteArray bytes, Arguments arguments);
  QCoro::Task<std::optional<ImportResult>> load(LoadContent content, std::optional<NoteData> document, QString type,
                                                bool preserveEncrypted = false,
                                                std::optional<QString> sourcePath = std::nullopt);
  QCoro::Task<std::optional<ImportResult>> importBatch(std::vector<ImportItem> items, bool advanced,
                                                       std::optional<NoteData> document,
                                                       std::optional<QPointF> position);
  // An unsupported item is reported to onError (when given) and skipped.
  QCoro::Task<std::optional<ImportResult>> importContents(std::vector<DroppedItem> items,
                                                          std::optional<NoteData> document,
                                                          std::optional<QPointF> position,
                                                          std::function<void(const QString&)> onError = {});

  // The importers of each kind.
  // A document, template or pack; a stored file is read as it lies.
  QCoro::Task<std::optional<ImportResult>> importQlet(NoteFile file, Arguments arguments);
  QCoro::Task<std::optional<ImportResult>> importImage(QByteArray bytes, std::optional<NoteData> document,
                                                       std::optional<QPointF> position);
  QCoro::Task<std::optional<ImportResult>> importSvg(QByteArray bytes, std::optional<NoteData> document,
                                                     std::optional<QPointF> position);
  QCoro::Task<std::optional<ImportResult>> importText(QByteArray bytes, std::optional<NoteData> document,
                                                      bool markdown, std::optional<QPointF> position);
  QCoro::Task<std::optional<ImportResult>> importPage(QByteArray bytes, std::optional<NoteData> document,
                                                      std::optional<QPointF> position);
  QCoro::Task<std::optional<ImportResult>> importXopp(QByteArray bytes);
  // A OneNote section, or a notebook package (package, or bytes that begin
  // with a cabinet's "MSCF"), as a new document named name or "OneNote". A
  // notebook's table of contents (.onetoc2) reads as the notebook of the
  // sections in its folder, which sourcePath names.
  QCoro::Task<std::optional<ImportResult>> importOneNote(QByteArray bytes, bool advanced, bool package,
                                                         std::optional<QString> name,
                                                         std::optional<QString> sourcePath = std::nullopt);
  QCoro::Task<std::optional<ImportResult>> importPdf(QByteArray bytes, std::optional<NoteData> document,
                                                     bool advanced, std::optional<QString> name,
                                                     std::optional<QPointF> position);
  // Unpacks an archive of documents (ZIP, tar plain or compressed with gzip
  // or bzip2, 7z) into the document store, or stores one that is itself a
  // document (a ZIP, or one compressed as a single file); true when
  // something was stored.
  QCoro::Task<bool> importArchive(QByteArray bytes);

 private:
  QCoro::Task<std::optional<ImportResult>> importDocument(NoteData document, bool advanced);
  QCoro::Task<std::optional<ImportResult>> importTemplate(NoteData templ);
  QCoro::Task<std::optional<ImportResult>> importPack(NoteData pack, bool toStore);
  QCoro::Task<bool> unpackArchive(QByteArray bytes);
  QCoro::Task<bool> unpackPackedArchive(QByteArray bytes);
  // Writes the documents of checked entries, each read by read(index), into
  // the document store below the directory, and tells how many it wrote.
  QCoro::Task<> storeArchiveDocuments(std::vector<ArchiveDocumentEntry> entries,
                                      std::function<QCoro::Task<QByteArray>(std::size_t)> read);
  // Where the import unpacks and reads files off the UI thread.
  static Workers& workers();
  QCoro::Task<std::optional<ImportResult>> importPageContent(DocumentPage page, std::optional<NoteData> document,
                                                             std::optional<QPointF> position);
  QCoro::Task<std::optional<NamedItem<TextStyleSheet>>> findStyleSheet() const;
  // The scale of an image the user places: it covers at most imageScale of
  // the window at the zoom of the moment, and never more than its own size.
  std::optional<double> placedScale(double width, double height) const;
  QCoro::Task<> reportError(QString text) const;
  // Reports the failure and yields no result.
  QCoro::Task<std::optional<ImportResult>> failWith(QString text) const;
  // The document store worked against, ready for writes.
  QCoro::Task<std::shared_ptr<TypedDirectoryFileSystem<NoteFile>>> documentStore() const;

  Options options_;
  bool disconnected_ = false;
};

// The per-page arithmetic of the PDF import, pure for its tests.
namespace pdf_import {
// The preview's pixel size of a page in points: the longer side at most
// 512, never enlarged, never 0.
QSize previewSize(QSizeF points);
// "<base> <n>" for a base name, else the localized "Page <n>".
QString pageName(const std::optional<QString>& base, int position);
}  // namespace pdf_import

}  // namespace quillet
