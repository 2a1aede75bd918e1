/*
 * Takes the automatic thumbnail of the open document and makes or overwrites templates from it.
 * Each function is a coroutine that takes the editing state first, and quietly ends when there is
 * none. The bloc, controller and store come in by reference, so the caller must keep them alive
 * until the task has finished.
 */
#include <application/cubits/document_snapshots.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/document_thumbnails.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/editor_session.h>
#include <application/cubits/settings/settings_cubit.h>
#include <quillet_api/converter/derived_documents.h>
#include <application/services/typed_file_systems.h>
#include <quillet_api/models/document/file_metadata.h>

namespace quillet {

namespace {

// All must agree: the settings, the session's view state and the save state. A missing session
// counts as no.
bool wantsAutomaticThumbnail(EditorController& controller) {
  const auto& persistence = controller.settingsCubit().state().documentStatePersistence();
  if (!persistence.enabled() || !persistence.autoThumbnail()) return false;
  const EditorSessionCubit* session = controller.editorSessionCubit();
  if (!session || !session->state().autoThumbnail()) return false;
  const DocumentSaveState& save = controller.saveCubit().state();
  return !save.embedding() && save.saved() == SaveState::saved;
}

}  // namespace

QCoro::Task<> captureAutomaticThumbnail(DocumentBloc& bloc, EditorController& controller) {
  if (bloc.isClosed() || controller.isClosed() || !wantsAutomaticThumbnail(controller)) co_return;
  const bool currentView =
      controller.settingsCubit().state().documentStatePersistence().thumbnailFraming() == ThumbnailFraming::viewport;
  auto rendering = renderAutomaticThumbnail(controller.rendererCubit(), bloc.state(), currentView);
  const std::optional<QByteArray> png = co_await rendering;
  // A failed or empty render leaves the document untouched and still saved.
  if (!png || png->isEmpty()) co_return;
  // Checked again because the editor may have closed, or left the editing state, while the image
  // was being rendered.
  if (bloc.isClosed() || controller.isClosed() || !asEditing(bloc.state())) co_return;
  // The thumbnail is put on the state current at that moment, not on the one rendered, so changes
  // made meanwhile are kept.
  bloc.post([png = *png](const DocumentStatePtr& current) -> DocumentStatePtr {
    const auto editing = asEditing(current);
    if (!editing) return nullptr;
    return editing->copyWith({.data = editing->data().setThumbnail(png)});
  });
  // The posted change has to be in place before the save, or the file would be written without the
  // thumbnail.
  auto settling = bloc.idle();
  co_await settling;
  if (bloc.isClosed() || controller.isClosed()) co_return;
  // The capture began from a saved document, and the new thumbnail makes its data differ from the
  // file, so the state is set to unsaved before saving.
  controller.saveCubit().setSaveState({.saved = SaveState::unsaved});
  auto saving = bloc.save(true);
  co_await saving;
}

QCoro::Task<> createTemplate(DocumentBloc& bloc, EditorController& controller, QString directory, QString fileName,
                             QString name) {
  // Held through all the waits, so data, image and file system come from the same state even if
  // the bloc moves on.
  const auto editing = asEditing(bloc.state());
  if (!editing || controller.isClosed() || !editing->fileSystem()) co_return;
  auto reading = editing->saveData();
  const std::optional<NoteData> data = co_await reading;
  if (!data) co_return;
  // Scale 1 from the origin: one page unit is one pixel, and content beyond 640 by 360 is cut off,
  // not shrunk.
  const ImageExportOptions options({.width = kThumbnailWidth,
                                    .height = kThumbnailHeight,
                                    .x = 0,
                                    .y = 0,
                                    .scale = 1,
                                    .quality = 1,
                                    .renderBackground = true});
  auto rendering = controller.rendererCubit().render(RuntimeDocument::of(editing), options);
  const std::optional<QByteArray> thumbnail = co_await rendering;
  // The description is left out, and a render that gave nothing doesn't stop the template from
  // being made.
  const NoteData made = quillet::createTemplate(*data, directory, fileName, name, std::nullopt, thumbnail);
  auto store = editing->fileSystem()->buildDefaultTemplateSystem();
  // The store is initialized, and that wait finished, before the file is created in it.
  auto starting = store->initialize();
  co_await starting;
  auto creating = store->createFile(name, made);
  co_await creating;
}

QCoro::Task<> replaceTemplate(DocumentBloc& bloc, QuilletFileSystem::NoteDataSystem& store, QString key,
                              FileMetadata metadata) {
  const auto editing = asEditing(bloc.state());
  if (!editing) co_return;
  auto reading = editing->saveData();
  const std::optional<NoteData> data = co_await reading;
  if (!data) co_return;
  // No thumbnail is passed here, unlike in createTemplate above. The file is written at the given
  // key even if the metadata's name differs from it.
  const NoteData made = quillet::createTemplate(*data, metadata.directory(), metadata.fileName(), metadata.name(),
                                                metadata.description());
  auto writing = store.updateFile(key, made);
  co_await writing;
}

}  // namespace quillet
