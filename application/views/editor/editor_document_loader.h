#pragma once

// Turns what a route hands to the editor into the document to open: the
// handed-over data, else the stored file (through the import service, so
// any importable kind opens), else a new document from the default template.
// Pure of widgets, so every source rule is testable alone.

#include <application/cubits/saving/document_save_state.h>
#include <application/views/navigation/route_table.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system_api/location/asset_location.h>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quillet {

class ImportDialogs;
class NetworkingService;
class QuilletFileSystem;

// A document ready to be shown.
struct EditorOpening {
  NoteData data;
  AssetLocation location = AssetLocation::local(QString());
  // Where a new document is saved first.
  std::optional<QString> directory;
  // Read from storage or handed over (false: a new document).
  bool loaded = false;
  // Opened from a foreign file outside every connection: saving writes a
  // document, never over the foreign file.
  bool absoluteRead = false;
  // Imported content that is not stored as a document yet.
  bool markUnsaved = false;
  // The stored file the document was read from.
  std::optional<NoteFile> content;
  // Thumbnails are on by default only for documents made here.
  bool automaticThumbnail = true;
  // The options of an editor embedded in a host page.
  std::optional<SaveEmbedding> embedding;
  // What the user is told as the document opens (a file that was not found).
  std::optional<QString> notice;
  // The session the document was joined through; none for a document of
  // this machine.
  std::shared_ptr<NetworkingService> networking;
};

// The open failed: the editor shows the error page.
struct EditorLoadFailure {
  QString message;
  std::optional<QString> stackTrace;
};

// The user declined (a password prompt or a version warning): back home.
struct EditorLoadCancelled {};

using EditorLoadResult = std::variant<EditorOpening, EditorLoadFailure, EditorLoadCancelled>;

struct EditorLoaderHooks {
  // Asked for a document whose file version this build does not write
  // without changes (isFileVersionSupported); true opens it. None opens it.
  std::function<QCoro::Task<bool>(int fileVersion)> confirmFileVersion;
  // The localised text of an import that gave no document.
  QString importFailedMessage = QStringLiteral("An error occurred while importing the file");
  // What the import asks of the user (a password, a chooser, whether to
  // keep a template); without them every question counts as cancelled.
  // Errors are not shown there: they become the failure's text.
  std::shared_ptr<ImportDialogs> dialogs;
  // False once the load is no longer wanted (a newer one, or the page is
  // gone): the import stops. None: wanted to its end.
  std::function<bool()> wanted;
  // The document as it will open, with only its first pages, while the rest
  // of a large file is still read; the result then holds the same document
  // whole, or comes as a failure or a cancel. None: nothing is shown early.
  std::function<void(EditorOpening)> preview;
};

QCoro::Task<EditorLoadResult> loadEditorDocument(ProjectPageOptions options, QuilletFileSystem& fileSystem,
                                                 EditorLoaderHooks hooks);

}  // namespace quillet
