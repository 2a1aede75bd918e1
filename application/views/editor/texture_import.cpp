/*
 * Lets the user pick an image or SVG file and stores it as a texture in the open document. The
 * returned function checks that a document is loaded, then starts a detached coroutine that waits
 * for the dialog, looks the document up again, adds the asset through the bloc and hands the path
 * to the caller. The document is looked up twice because it can change while the dialog is open.
 */
#include <application/views/editor/texture_import.h>

#include <application/api/messages/user_messages.h>
#include <application/api/open/picked_file.h>
#include <application/bloc/document_bloc.h>
#include <application/views/editor/import_file_dialog.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/protocol/document_event.h>

#include <async_state/async/detach.h>

namespace quillet {

namespace {

// Gives null without a bloc, without a state or in a state other than editing and presenting; that
// check is what permits the cast. The pointer is borrowed from the bloc's current state, so don't
// hold it across a co_await.
const DocumentLoaded* loadedDocument(DocumentBloc* bloc) {
  if (!bloc) return nullptr;
  const DocumentStatePtr& state = bloc->state();
  if (!state || (state->kind() != DocumentState::Kind::editing && state->kind() != DocumentState::Kind::presenting))
    return nullptr;
  return static_cast<const DocumentLoaded*>(state.get());
}

// The texture's file through the system's open dialog, stored once the
// document is still loaded when it comes back.
QCoro::Task<> importTextureFile(std::function<DocumentBloc*()> bloc, UserMessages* messages, bool image,
                                QWidget* parent, std::function<void(QString)> done) {
  const FilePickRequest request{
      .nameFilters = {importNameFilter(importExtensions({image ? AssetFileType::image : AssetFileType::svg}))}};
  auto picking = pickImportFilesAsync(parent, request, [messages](const QString& problem) {
    if (messages) messages->show({.text = problem});
  });
  std::vector<PickedFile> files = co_await picking;
  // Asked for after the wait, so the texture goes to the document that is current now. If none is
  // loaded or no file came back, `done` isn't called.
  DocumentBloc* target = bloc();
  const DocumentLoaded* loaded = loadedDocument(target);
  if (!loaded || files.empty()) co_return;
  const ImportedFile file = importedFileNamed(files.front().name, std::move(files.front().bytes));
  // A file without an extension is taken for what was asked for, and "PNG" becomes "png".
  const QString extension = file.extension.isEmpty() ? QString(image ? "png" : "svg") : file.extension.toLower();
  // A presentation stores into the document it presents: its data is that one's.
  const QString path = importTexture(loaded->data(), file.bytes, extension).second;
  target->add(AssetUpdated({.path = path, .data = file.bytes}));
  done(path);
}

}  // namespace

std::function<void(PaintKind, QWidget*, std::function<void(QString)>)> documentTextureImporter(
    std::function<DocumentBloc*()> bloc, UserMessages* messages) {
  return [bloc = std::move(bloc), messages](PaintKind kind, QWidget* parent, std::function<void(QString)> done) {
    // Checked before the dialog opens, so there is no picking without a place to store the result.
    if (!loadedDocument(bloc())) return;
    // `bloc` is copied because the importer can be called again, while `done` belongs to this one
    // call and is moved.
    detach(importTextureFile(bloc, messages, kind == PaintKind::image, parent, std::move(done)),
           QStringLiteral("Importing a texture"));
  };
}

}  // namespace quillet
