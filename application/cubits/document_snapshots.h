#pragma once

// Snapshots the bloc takes of the open document: the automatic thumbnail
// stored when the editor closes it, and templates made from it.

#include <application/services/quillet_file_system.h>

#include <QString>

#include <qcoro/qcorotask.h>

namespace quillet {

class DocumentBloc;
class EditorController;
class FileMetadata;

// Stores a fresh 640 by 360 thumbnail and saves, when the settings and the
// view state ask for one, the editor is not embedded and the document has
// no unsaved changes (an unsaved edit is never written behind the user's
// back). Nothing when nothing was rendered or the bloc closed meanwhile.
// Errors of the save pass on; the caller closes the document all the same.
QCoro::Task<> captureAutomaticThumbnail(DocumentBloc& bloc, EditorController& controller);

// Stores the open document as a template under the key `name` (the next
// free one when taken) in the template store of the default connection,
// with the first 640 by 360 units of the page as its thumbnail. Nothing
// unless editing; store errors pass on.
QCoro::Task<> createTemplate(DocumentBloc& bloc, EditorController& controller, QString directory, QString fileName,
                             QString name);

// Writes the open document over the template at `key`, keeping the
// metadata's directory, file name, name and description and the document's
// own thumbnail. Nothing unless editing; store errors pass on.
QCoro::Task<> replaceTemplate(DocumentBloc& bloc, QuilletFileSystem::NoteDataSystem& store, QString key,
                              FileMetadata metadata);

}  // namespace quillet
