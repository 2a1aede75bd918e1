#pragma once

// The files view's work on the stores that needs no widget of its own: the
// view state a new note starts with, the ZIP of selected entries, and the
// import of picked files into a folder.

#include <application/views/files/files_view_order.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

struct ImportContext;
class NoteData;
class QuilletFileSystem;
class ZipWriter;
struct PickedFile;
template <class T>
class TypedDirectoryFileSystem;

// A new note's view state: automatic thumbnails on, stored under the note's
// path key in its connection's view-state store (nothing while the settings
// keep no view states). False when it could not be written; the note is
// made all the same.
QCoro::Task<bool> seedNewDocumentState(QuilletFileSystem& fileSystem, std::optional<ExternalStorage> connection,
                                       AssetLocation location);

// Adds the entry under name (a folder with everything in it, depth first),
// reading what the listing did not; a name already written is skipped.
QCoro::Task<> addEntityToArchive(std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> store, ZipWriter* zip,
                                 QSet<QString>* written, FileEntry entry, QString name);
// The ZIP of the paths at its top level under their base names, in text
// order; none when no entry could be read.
QCoro::Task<std::optional<QByteArray>> exportEntriesZip(std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> store,
                                                        QStringList paths);

// What an import of picked files did.
struct PickedImportOutcome {
  std::vector<FileEntry> stored;
};
// Each file in turn through the import service into the folder, named by
// its document's name, else its own; a file the service refuses is
// skipped. The base document of each is the template's, else the default.
QCoro::Task<PickedImportOutcome> importPickedFiles(std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> store,
                                                   std::vector<PickedFile> files, ImportContext context,
                                                   std::optional<ExternalStorage> connection, QString folder,
                                                   std::optional<NoteData> base);

}  // namespace quillet
