/*
 * Makes a component out of elements and stores it in a pack the user picks. addToPack reads the
 * packs, asks for a place, reads the chosen pack again, confirms a replacement, then builds and
 * writes the component. Cancelling, or losing the parent widget during the questions, ends the run
 * quietly, while an exception ends in a log line and a snack bar. makeComponent supplies the
 * thumbnail and the elements, transformed by the negated centre of the rectangle.
 */
#include <application/dialogs/packs/add_to_pack.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/renderer_host.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/packs/asset_dialog.h>
#include <application/dialogs/packs/pack_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/renderer.h>
#include <application/services/pack_writes.h>
#include <application/services/stored_packs.h>
#include <async_state/core/log_sink.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/export/export_options.h>
#include <application/services/typed_file_systems.h>

#include <QPointer>
#include <QWidget>

namespace quillet {

namespace {

// Divided by the width of the rectangle, this gives the export quality: a width of 320 gives 2, a
// width of 1280 gives 0.5.
constexpr double kThumbnailWidth = 640;

// Creates a pack in the default connection's store from the pack editor.
AssetDialog::PackCreator packCreator(PackEditorContext context) {
  return [context](QWidget* parent) -> QCoro::Task<std::optional<QuilletFileSystem::PackEntry>> {
    // The inner lambda captures nothing and takes what it needs as parameters. A coroutine copies
    // its parameters into its frame, but captures stay in the closure, which may be gone when the
    // coroutine resumes.
    return [](QPointer<QWidget> parent,
              PackEditorContext context) -> QCoro::Task<std::optional<QuilletFileSystem::PackEntry>> {
      auto asking = runDialogReading(new PackDialog(parent, std::nullopt, context),
                                     [](PackDialog& editor) { return editor.pack(); });
      const std::optional<NoteData> pack = co_await asking;
      // Closing the editor without a pack creates nothing.
      if (!pack || !context.fileSystem) co_return std::nullopt;
      const std::optional<ExternalStorage> connection = context.fileSystem->settings().state().getDefaultRemote();
      auto creating = context.fileSystem->createPack(*pack, connection);
      const QString path = co_await creating;
      co_return QuilletFileSystem::PackEntry(QuilletFileSystem::NoteDataSystem::normalizeRelativePath(path), *pack);
    }(parent, context);
  };
}

}  // namespace

// The parameters are taken by value so that they last across the waits. The renderer is a bare
// pointer, which the caller must keep alive until the task completes.
QCoro::Task<QuilletComponent> makeComponent(DocumentLoadSuccessPtr state, RendererCubit* renderer,
                                            std::vector<PadElement> elements, QRectF rect) {
  std::optional<QByteArray> thumbnail;
  // The width is a divisor below, so an empty rectangle must not get there. Without a renderer or
  // an area the component has no thumbnail.
  if (renderer && rect.width() > 0 && rect.height() > 0) {
    const ImageExportOptions options({.width = rect.width(),
                                      .height = rect.height(),
                                      .x = rect.left(),
                                      .y = rect.top(),
                                      .scale = 1,
                                      .rotation = 0,
                                      .padding = ExportPadding(),
                                      .quality = kThumbnailWidth / rect.width(),
                                      .renderBackground = false});
    auto rendering = renderer->render(RuntimeDocument::of(state), options);
    thumbnail = co_await rendering;
  }
  // Every renderer is set up before any is moved; all set-ups run at once.
  std::vector<std::shared_ptr<RendererBase>> renderers;
  std::vector<QCoro::Task<>> setups;
  for (const PadElement& element : elements) {
    std::shared_ptr<RendererBase> made = RendererBase::fromInstance(element);
    if (made) setups.push_back(made->setup(state->data(), state->assetService().get(), state->page()));
    // A missing renderer is stored as null, so that index i means the same element in both lists.
    renderers.push_back(std::move(made));
  }
  for (QCoro::Task<>& setup : setups) co_await setup;
  const QPointF centre = rect.center();
  std::vector<PadElement> moved;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::shared_ptr<RendererBase>& renderer = renderers[i];
    std::optional<PadElement> element;
    if (renderer) {
      RendererBase::TransformOptions options;
      options.position = -centre;
      if (const std::shared_ptr<RendererBase> shifted = renderer->transform(options)) element = elementOf(*shifted);
      // There are two fallbacks: the element as set up when the transform gives none, and the
      // given element when there is no renderer or it yields none. The component thus keeps the
      // number and order of the elements.
      if (!element) element = elementOf(*renderer);
    }
    moved.push_back(element.value_or(elements[i]));
  }
  co_return QuilletComponent({.thumbnail = thumbnail, .elements = List<PadElement>(std::move(moved))});
}

QCoro::Task<> addToPack(QWidget* parent, PackEditorContext context, RendererCubit* renderer,
                        std::vector<PadElement> elements, QRectF rect) {
  // The widget can be destroyed during any wait, so this guarded pointer is checked after each
  // question and before the next one uses it as a parent.
  QPointer<QWidget> shown(parent);
  DocumentBloc* bloc = context.bloc;
  QuilletFileSystem* fileSystem = context.fileSystem;
  if (!bloc || !fileSystem || !asEditing(bloc->state())) co_return;
  QString failure;
  try {
    auto store = fileSystem->buildDefaultPackSystem();
    auto reading = readStoredPacks(store);
    StoredPacks stored = co_await reading;
    if (!shown) co_return;
    auto* dialog = new AssetDialog(std::move(stored.packs), QString(), shown, packCreator(context));
    auto asking = runDialogReading(dialog, [](AssetDialog& d) { return d.answer(); });
    // Both optionals must hold a value; if either is empty, the run ends without a message.
    const std::optional<std::optional<AssetDialog::Answer>> answered = co_await asking;
    if (!shown || !answered || !*answered) co_return;
    const PackAssetLocation location = (*answered)->location;
    // The pack as stored now; another window may have changed it.
    auto rereading = store->getFile(location.namespace_());
    const std::optional<NoteData> pack = co_await rereading;
    if (!shown) co_return;
    // Caught below, so it reaches the user as a message, unlike the quiet returns around it.
    if (!pack) throw std::runtime_error("The pack could not be read");
    auto confirming = confirmReplaceItem(shown, getComponents(*pack), location.key());
    const bool replace = co_await confirming;
    if (!shown || !replace) co_return;
    // The state of now: the elements are drawn from the page as it is.
    const DocumentLoadSuccessPtr state = asEditing(bloc->state());
    // Editing may have ended while the dialogs were open.
    if (!state) co_return;
    // From here on the parent is not checked again: once confirmed, the component is written even
    // if the widget goes away meanwhile.
    auto making = makeComponent(state, renderer, std::move(elements), rect);
    const QuilletComponent component = co_await making;
    auto writing = writePackLatest(store, location.namespace_(), setComponent(*pack, location.key(), component));
    co_await writing;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (failure.isEmpty()) co_return;
  // The failure is logged even when no widget is left to show it on.
  logLine(LogLevel::Warning, QStringLiteral("The component could not be stored"), failure);
  if (shown) showSnackBar(shown, AppLocalizations::of(shown.data()).packNotSaved(failure));
}

}  // namespace quillet
