#include <application/views/editor/texture_import.h>

#include <application/api/messages/user_messages.h>
#include <application/api/open/picked_file.h>
#include <application/bloc/document_bloc.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/protocol/document_event.h>

namespace quillet {

namespace {

const DocumentLoaded* loadedDocument(DocumentBloc* bloc) {
  if (!bloc) return nullptr;
  const DocumentStatePtr& state = bloc->state();
  if (!state || (state->kind() != DocumentState::Kind::editing && state->kind() != DocumentState::Kind::presenting))
    return nullptr;
  return static_cast<const DocumentLoaded*>(state.get());
}

}  // namespace

std::function<void(PaintKind, QWidget*, std::function<void(QString)>)> documentTextureImporter(
    std::function<DocumentBloc*()> bloc, UserMessages* messages) {
  return [bloc = std::move(bloc), messages](PaintKind kind, QWidget* parent, std::function<void(QString)> done) {
    if (!loadedDocument(bloc())) return;
    const bool image = kind == PaintKind::image;
    importFiles(
        parent, {image ? AssetFileType::image : AssetFileType::svg}, false,
        [bloc, image, done = std::move(done)](std::vector<ImportedFile> files) {
          DocumentBloc* target = bloc();
          const DocumentLoaded* loaded = loadedDocument(target);
          if (!loaded || files.empty()) return;
          const ImportedFile& file = files.front();
          const QString extension =
              file.extension.isEmpty() ? QString(image ? "png" : "svg") : file.extension.toLower();
          // A presentation stores into the document it presents: its data is that one's.
          const QString path = importTexture(loaded->data(), file.bytes, extension).second;
          target->add(AssetUpdated({.path = path, .data = file.bytes}));
          done(path);
        },
        [messages](const QString& problem) {
          if (messages) messages->show({.text = problem});
        });
  };
}

}  // namespace quillet
