/*
 * Opens or creates the document for an editor page and wraps it, with its networking service, in
 * one object that the page drives as its runtime and the canvas calls as its host. Construction
 * hooks that object into the controller as the receiver of messages, questions and dialog
 * requests. The canvas and the import service come later, in `createCanvas`; a dialog request that
 * arrives before then ends without a dialog. Detached work that may outlast the editor shares a
 * flag that turns false on closing or destruction. Closing keeps an order: thumbnail,
 * subscriptions and presence, document, then session.
 */
#include <application/views/editor/full_editor_runtime.h>

#include <application/api/messages/user_messages.h>
#include <application/bloc/document_bloc.h>
#include <application/cubits/document_snapshots.h>
#include <application/cubits/editor_camera_constraints.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/editor_session.h>
#include <application/cubits/editor_tool.h>
#include <application/dialogs/packs/add_to_pack.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/transform_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/logging/logger.h>
#include <application/services/networking/networking_service.h>
#include <application/services/quillet_file_system.h>
#include <application/views/canvas/editor_canvas.h>
#include <application/views/canvas/viewport_input_coordinator.h>
#include <application/views/canvas/editor_canvas_host.h>
#include <application/dialogs/add_dialog.h>
#include <application/dialogs/camera_dialog.h>
#include <application/dialogs/choice_dialog.h>
#include <application/dialogs/collections_dialog.h>
#include <application/dialogs/move_to_layer_dialog.h>
#include <application/dialogs/export/batch_export_dialog.h>
#include <application/services/export/element_export_service.h>
#include <application/handlers/handler.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <application/dialogs/select_pages_dialog.h>
#include <application/dialogs/svg_text_dialog.h>
#include <application/dialogs/widget_import_dialogs.h>
#include <application/i18n/app_localizations.h>
#include <application/services/import/import_service.h>
#include <application/services/import/import_types.h>
#include <application/services/import/import_wizard.h>
#include <application/views/editor/dropped_import.h>
#include <application/views/editor/import_file_dialog.h>
#include <async_state/async/detach.h>
#include <chordkit/shortcut_manager/chordkit.h>
#include <quillet_api/helpers/asset_file_type.h>
#include <quillet_api/models/background/background.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/note_file.h>

#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/window/window_cubit.h>

#include <qcoro/qcorosignal.h>

#include <QPointer>

namespace quillet {

namespace {

// An encrypted file was opened with a password the store does not know:
// it opens from the data the import read.
bool isEncryptedFile(const NoteFile& file) {
  // A check that throws counts as "not encrypted", so a file whose state cannot be told does not
  // stop the factory, which goes on to its other conditions.
  try {
    return file.isEncrypted();
  } catch (const std::exception&) {
    return false;
  }
}

// Declared ahead because the two classes need each other: the host below keeps just a pointer, and
// its method bodies follow the runtime, where the full type is known.
class EditorDocumentRuntime;

// The add dialog's view of the open editor; it does nothing once the editor is gone.
class EditorAddDialogHost : public AddDialogHost {
 public:
  // The flag is shared, so it can still be read after the runtime has been destroyed. The runtime
  // pointer owns nothing and may be followed only after `gone()` has answered false.
  EditorAddDialogHost(EditorDocumentRuntime& runtime, std::shared_ptr<bool> alive)
      : runtime_(&runtime), alive_(std::move(alive)) {}
  QCoro::Task<std::vector<std::pair<QString, NoteData>>> loadPacks() override;
  List<PackAssetLocation> favorites() const override;
  void toggleFavorite(const PackAssetLocation& location) override;
  bool addTool(const Tool& tool) override;
  void playTool(const Tool& tool) override;
  void startImport(ImportType type) override;

 private:
  bool gone() const { return !*alive_; }
  EditorDocumentRuntime* runtime_;
  std::shared_ptr<bool> alive_;
};

// Two marks tell that the editor is over. `closed_` is a member, so reading it needs a living
// object; `alive_` is shared, so a coroutine or dialog that keeps its own copy can ask it first.
// After a wait that the runtime may not survive, test the flag before touching any member.
class EditorDocumentRuntime : public EditorRuntime, public EditorCanvasHost {
  friend class EditorAddDialogHost;

 public:
  EditorDocumentRuntime(std::shared_ptr<NetworkingService> networking, std::unique_ptr<EditorDocument> document,
                        EditorRuntimeContext context)
      : networking_(std::move(networking)), document_(std::move(document)), context_(context) {
    joinSession();
    connectQuestions();
    connectDialogs();
    // Without a window cubit the controller gets no full-screen access from here. Both lambdas
    // capture the window and not the runtime, so they rely on the window outliving the editor, as
    // the context requires.
    if (WindowCubit* window = context_.windowCubit)
      document_->controller().setFullScreenAccess([window] { return window->state().fullScreen; },
                                                  [window](bool fullScreen) { window->changeFullScreen(fullScreen); });
  }

 private:
  // The session: its end and its notices are told, and the presence of this
  // user and of the peers goes both ways.
  void joinSession() {
    // Binds the service to this document's bloc before anything subscribes to it. The user name is
    // taken from the view state once, at this moment.
    networking_->setup(document_->bloc(), context_.settings, document_->controller().viewCubit().state().userName);
    // A session that ends without the user asking is never left unsaid.
    endedSubscription_ = networking_->subscribeEnded([this](const QString& reason) {
      // The session can end before `createCanvas` has run or after the canvas widget has gone;
      // there is then no widget to take the language from, and English stands in.
      const AppLocalizations& texts = canvas_ ? AppLocalizations::of(canvas_.data()) : AppLocalizations::english();
      showMessage(texts.collaborationEnded(reason));
    });
    // Nor a change the session did not take, a peer's or this user's.
    noticeSubscription_ = networking_->subscribeNotice([this](const NetworkingService::Notice& notice) {
      const AppLocalizations& texts = canvas_ ? AppLocalizations::of(canvas_.data()) : AppLocalizations::english();
      showMessage(notice.kind == NetworkingService::Notice::Kind::refused
                      ? texts.collaborationChangeRefused(notice.reason)
                      : texts.collaborationChangeNotShared(notice.reason));
    });
    // The peers see this user's pointer and strokes in progress; this canvas
    // shows theirs, following every change of their presence.
    document_->controller().setPresenceSink([this](NetworkingUser user) {
      // `close()` waits for the thumbnail before it clears this sink, so presence produced in
      // between has to be dropped here.
      if (!closed_) networking_->sendUser(std::move(user));
    });
    presenceSubscription_ = networking_->subscribe([this] { showPresence(); });
    // A joined client heard of the others before its document existed.
    showPresence();
  }

  // What the tool handlers tell and ask: messages, context menus, files to
  // import, names, pages and choices, in the language of the canvas.
  void connectQuestions() {
    // What the tool handlers have to tell reaches the user the same way.
    document_->controller().setMessageSink([this](const QString& text) { showMessage(text); });
    document_->controller().setContextMenuSink([this](QPointF at, ContextMenuEntries entries) {
      if (canvas_) canvas_->showContextMenu(at, std::move(entries));
    });
    // The picker answers through `done` and not through a return value, so the sink returns at
    // once and the picking runs detached.
    document_->controller().setFilePicker(
        [this](FilePickRequest request, std::function<void(std::vector<PickedFile>)> done) {
          if (!canvas_) return;
          detach(pickImportFiles(std::move(request), std::move(done),
                                 [alive = std::weak_ptr<bool>(alive_), this](const QString& text) {
                                   // A late answer finds the editor closed or gone.
                                   auto live = alive.lock();
                                   // Two tests are needed: the lock fails once the last holder of
                                   // the flag is gone, while a false value means that the editor
                                   // was closed though something still holds the flag. `this` is
                                   // touched only after both.
                                   if (live && *live) showMessage(text);
                                 }),
                 QStringLiteral("Picking files to import"));
        });
    document_->controller().setNameDialogSink([this](NameRequest request) { return askName(std::move(request)); });
    document_->controller().setPageChooserSink(
        [this](std::vector<PageChoice> pages) { return choosePages(std::move(pages)); });
    document_->controller().setChoiceSink(
        [this](QString title, QStringList labels) { return chooseFrom(std::move(title), std::move(labels)); });
    // Handlers speak the language of the canvas they act on.
    document_->controller().setLocalizations([this]() -> const AppLocalizations& {
      // Evaluated at each call, so a handler that asked in English before the canvas existed gets
      // the canvas's language once there is one.
      return canvas_ ? AppLocalizations::of(canvas_.data()) : AppLocalizations::english();
    });
  }

  // The dialogs the handlers open over the canvas: import, export, add to
  // pack, and the document's own (area export, move to layer, collections).
  void connectDialogs() {
    // No test for canvas or closing is needed here, because `runImportWizard` itself returns when
    // there is no import service or the editor is closed.
    document_->controller().setImportWizardSink([this](ImportType type, bool advanced, std::optional<QPointF> at) {
      detach(runImportWizard(type, advanced, at), QStringLiteral("import"));
    });
    document_->controller().setElementExportSink([this](const PadElement& element) {
      if (!canvas_ || closed_) return;
      // `exportElement` takes its element by value, so the detached coroutine works on its own
      // copy after the caller's reference has ended. A reference parameter there would dangle at
      // the first wait.
      detach(exportElement(element), QStringLiteral("export an element"));
    });
    document_->controller().setExportDialogSink([this](const ExportOptions& options) {
      if (!canvas_ || closed_) return;
      detach(openExportDialog({.options = options}), QStringLiteral("export"));
    });
    document_->controller().setAddToPackSink([this](std::vector<PadElement> elements, QRectF rect) {
      if (!canvas_ || closed_) return;
      // Over the canvas: the dialogs go with the editor.
      detach(quillet::addToPack(canvas_, {.fileSystem = context_.fileSystem, .bloc = &document_->bloc(), .fonts = context_.fonts},
                                &document_->controller().rendererCubit(), std::move(elements), rect),
             QStringLiteral("add to pack"));
    });
    document_->controller().setDocumentDialogSinks(
        {.areaExport =
             [this](const Area& area, AreaExportFormat format) {
               if (!canvas_ || closed_) return;
               // Area formats are mapped to export formats one by one; whatever is neither svg nor
               // pdf becomes png, so a format added to the enum would silently export as png until
               // it gets its own case.
               const ExportFormat as = format == AreaExportFormat::svg   ? ExportFormat::svg
                                       : format == AreaExportFormat::pdf ? ExportFormat::pdf
                                                                         : ExportFormat::png;
               detach(openExportDialog(
                          {.areas = {AreaPreset({.page = QString(), .name = area.name(), .quality = 1, .area = area})},
                           .format = as}),
                      QStringLiteral("export"));
             },
         .moveToLayer =
             [this](QStringList elements) {
               if (!canvas_ || closed_) return;
               detach(showMoveToLayerDialog(canvas_->window(), &document_->bloc(), std::move(elements)),
                      QStringLiteral("move to layer"));
             },
         .collections =
             [this] {
               if (!canvas_ || closed_) return;
               detach(showCollectionsDialog(canvas_->window(), &document_->bloc(), &document_->controller()),
                      QStringLiteral("collections"));
             }});
  }

 public:
  // --- the page's view ---
  DocumentBloc& bloc() override { return document_->bloc(); }
  DocumentSaveCubit& saveCubit() override { return document_->controller().saveCubit(); }
  TransformCubit& transform() override { return document_->transformCubit(); }
  EditorInputCubit* input() override { return &document_->controller().inputCubit(); }
  ToolCubit* tools() override { return &document_->controller().toolCubit(); }
  EditorViewCubit* view() override { return &document_->controller().viewCubit(); }
  // Builds the canvas over the controller's cubits with this object as its host, then the import
  // service, whose dialogs need the canvas as parent. Pasting, dropping and the import wizard do
  // nothing until this has run.
  QWidget* createCanvas(QWidget* parent) override {
    EditorController& controller = document_->controller();
    auto* canvas = new EditorCanvas(
        {controller.rendererCubit(), document_->transformCubit(), controller.toolCubit(), controller.inputCubit()},
        *this, parent);
    // A `QPointer`, since the parent widget owns the canvas and may delete it at any time. It then
    // reads as null, which is what the `canvas_` tests throughout this class rely on.
    canvas_ = canvas;
    // Drops, pastes and the import tools go through one import service,
    // whose dialogs open over the canvas.
    importService_ = ImportService::create(
        {.context = {.settings = context_.settings,
                     .fileSystem = context_.fileSystem,
                     .dialogs = std::make_shared<WidgetImportDialogs>(canvas, [this](const QString& text) { showMessage(text); }),
                     .windowSize = [this]() -> std::optional<QSizeF> {
                       // Read when the import asks, not when the service is made, so a window
                       // resized since then gives its present size.
                       if (!canvas_) return std::nullopt;
                       return QSizeF(canvas_->window()->size());
                     }},
         .bloc = &document_->bloc(),
         .useDefaultStorage = true});
    // Every new document state is passed on to the canvas until `close()` cancels the
    // subscription. The state itself is ignored, as the canvas can fetch the current one through
    // `documentState()`.
    blocSubscription_ = document_->bloc().subscribe([this](const DocumentStatePtr&) {
      if (canvas_) canvas_->documentChanged();
    });
    return canvas;
  }
  // The order matters: finishing the input can add edits to the bloc, so the bloc is waited for
  // second. Waiting the other way round could return with a stroke's last edit still on its way.
  QCoro::Task<> settle() override {
    // A stroke's end still in the input queue becomes an edit there.
    if (QPointer<EditorCanvas> canvas = canvas_) {
      auto settling = canvas->input().settled();
      co_await settling;
    }
    // The editor may have been closed while the input settled; the bloc is then left to `close()`.
    if (closed_) co_return;
    auto idle = document_->bloc().idle();
    co_await idle;
  }
  // A closed session counts as having nothing pending, whatever it last held, so the page does not
  // wait for a write that can no longer happen.
  bool hasPendingViewState() const override {
    return !document_->session().isClosed() && document_->session().hasPendingSave();
  }
  QCoro::Task<> saveViewState() override {
    auto saving = document_->session().saveNow();
    co_await saving;
  }
  void discardViewState() override { document_->session().discard(); }
  bool isEditingText() const override { return document_->controller().isEditingText(); }
  // Serves two directions. The stored handler answers the intents the canvas sends through
  // `invokeIntent`; the lambda below translates the controller's own commands into the same named
  // intents, so `selectAll` reaches the page as `SelectAllIntent`. Paste is the exception and is
  // handled here.
  void setIntentHandler(std::function<bool(const ShortcutIntent& intent)> handler) override {
    intents_ = std::move(handler);
    // The handlers' commands are the page's intents of the same names.
    document_->controller().setIntentHandler([this](ApplicationIntent intent) {
      switch (intent) {
        case ApplicationIntent::paste:
          // What the tool did not paste itself comes through the import.
          detach(pasteClipboard(), QStringLiteral("paste"));
          // True means that the paste was taken on, not that it worked: the clipboard is read
          // later, and failures are told by message.
          return true;
        case ApplicationIntent::selectAll: return invokeIntent({QStringLiteral("SelectAllIntent"), {}});
        case ApplicationIntent::toggleFullScreen: return invokeIntent({QStringLiteral("FullScreenIntent"), {}});
      }
      return false;
    });
  }
  void changeTool(int index) override {
    if (closed_) return;
    EditorController& controller = document_->controller();
    detach(controller.toolCubit().changeTool(controller, {.index = index, .select = true}),
           QStringLiteral("change tool"));
  }
  void bakeViewport() override {
    // The canvas supplies both the size and the pixel ratio of the image, so there is nothing to
    // bake without one.
    if (closed_ || !canvas_) return;
    detach(bake(QSizeF(canvas_->size()), canvas_->devicePixelRatioF()), QStringLiteral("bake"));
  }
  // A dialog that outlives an editor destroyed without closing finds it gone too.
  ~EditorDocumentRuntime() override { *alive_ = false; }
  // Nothing is left to start: the factory has already waited for the document before this object
  // is made.
  QCoro::Task<> start() override { co_return; }
  QCoro::Task<> close() override {
    if (closed_) co_return;
    // Set before the first wait, so that a second call returns at once and callbacks arriving
    // during the waits below find the editor closed. That second call does not wait for the first
    // to finish.
    closed_ = true;
    *alive_ = false;
    blocSubscription_.cancel();
    if (importService_) importService_->disconnect();
    // A failed thumbnail never keeps the document open.
    try {
      // The thumbnail is drawn from the live document and controller, so it has to be finished
      // before the document closes further down.
      auto capturing = captureAutomaticThumbnail(document_->bloc(), document_->controller());
      co_await capturing;
    } catch (const std::exception& error) {
      Logger::instance().warning(QStringLiteral("Could not update automatic thumbnail: ") +
                                 QString::fromUtf8(error.what()));
    }
    // These stay active while the thumbnail is made, and go before the document closes so that no
    // session event reaches a controller that is shutting down.
    endedSubscription_.cancel();
    noticeSubscription_.cancel();
    presenceSubscription_.cancel();
    document_->controller().setPresenceSink({});
    networking_->unbind();
    auto closing = document_->close();
    co_await closing;
    // The service's own close comes last, after the document has finished closing. A runtime given
    // a running session by the opening ends that session here too.
    auto leaving = networking_->close();
    co_await leaving;
  }
  NetworkingService* networking() override { return networking_.get(); }

  void showPresence() {
    if (closed_) return;
    detach(document_->controller().updateNetworkingState(networking_->users(), networking_->settings()),
           QStringLiteral("show the collaborators"));
  }

  // A name dialog over the canvas, answered without blocking the loop.
  QCoro::Task<std::optional<QString>> askName(NameRequest request) {
    // Without a canvas there is no window to ask over, and the question counts as cancelled: the
    // caller gets `nullopt`, the same answer as for a rejected dialog.
    QPointer<EditorCanvas> canvas = canvas_;
    if (!canvas) co_return std::nullopt;
    auto validate = request.validate;
    QPointer<NameDialog> dialog = new NameDialog(
        canvas->window(), NameDialogOptions{.validator = [validate](const QString&) -> TextCheck { return validate; },
                                            .value = request.initial,
                                            .title = request.title,
                                            .hint = request.hint,
                                            .button = request.button});
    // `open()` returns at once and leaves the event loop running; the coroutine then sleeps until
    // `finished` is emitted. `exec()` would instead start a nested loop.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog is a child of the window, which may have deleted it during the wait. The tracked
    // pointer is then null, and the text must not be read.
    if (!dialog) co_return std::nullopt;
    const QString text = dialog->text();
    // Deletion is left to the event loop, because this code may be resumed from within the
    // dialog's own signal. The text has been copied out before that.
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return text;
  }

  QCoro::Task<std::optional<QStringList>> choosePages(std::vector<PageChoice> pages) {
    QPointer<EditorCanvas> canvas = canvas_;
    if (!canvas) co_return std::nullopt;
    std::vector<SelectablePage> selectable;
    for (PageChoice& page : pages) selectable.push_back({.label = std::move(page.label), .key = std::move(page.key)});
    auto choosing = selectPages(canvas->window(), std::move(selectable), {});
    co_return co_await choosing;
  }

  QCoro::Task<std::optional<int>> chooseFrom(QString title, QStringList labels) {
    QPointer<EditorCanvas> canvas = canvas_;
    if (!canvas) co_return std::nullopt;
    auto choosing = chooseOne(canvas->window(), std::move(title), std::move(labels));
    co_return co_await choosing;
  }

  // --- what the canvas asks ---
  DocumentStatePtr documentState() const override { return document_->bloc().state(); }
  // Null as soon as `close()` has begun, so callers must test it each time and not keep it.
  // `controller()` goes on answering during closing.
  HandlerHost* handlerHost() override { return closed_ ? nullptr : document_->controller().handlerHost(); }
  ToolRuntimeController& toolController() override { return document_->controller(); }
  const QuilletSettings& settings() const override { return context_.settings->state(); }
  Scheduler& scheduler() override { return *context_.scheduler; }
  EditorController* controller() override { return &document_->controller(); }
  CameraConstraints cameraConstraints() const override {
    // The viewport size is passed only while there is a canvas; without one the constraints are
    // worked out with no viewport.
    return editorCameraConstraints(document_->controller(),
                                   canvas_ ? std::optional(QSizeF(canvas_->size())) : std::nullopt);
  }
  std::optional<Area> currentArea() const override {
    const DocumentStatePtr state = document_->bloc().state();
    // The cast below is unchecked, so the kind must be tested first: only an editing state is a
    // `DocumentLoadSuccess`. A missing state, another kind or no current area name all give
    // `nullopt`.
    if (!state || state->kind() != DocumentState::Kind::editing) return std::nullopt;
    const auto* editing = static_cast<const DocumentLoadSuccess*>(state.get());
    if (editing->currentAreaName().isEmpty()) return std::nullopt;
    return editing->page().getAreaByName(editing->currentAreaName());
  }
  bool isEditable() const override { return document_->controller().isEditable(); }
  // The caller can wait for this one, whereas `delayedBake` and `save` return at once and let the
  // bloc's work run detached.
  QCoro::Task<> bake(QSizeF viewportSize, double pixelRatio) override {
    auto baking = document_->bloc().bake(viewportSize, pixelRatio);
    co_await baking;
  }
  void delayedBake(QSizeF viewportSize, double pixelRatio) override {
    detach(document_->bloc().delayedBake(viewportSize, pixelRatio), QStringLiteral("bake"));
  }
  void save() override { detach(document_->bloc().save(false), QStringLiteral("save on leaving the foreground")); }
  QCoro::Task<QStringList> importDroppedContent(DroppedContent content, QPointF position) override {
    QStringList errors;
    const auto editing = asEditing(document_->bloc().state());
    // A local copy keeps the service alive for the whole import, even if the runtime lets go of
    // its own.
    std::shared_ptr<ImportService> service = importService_;
    if (!editing || !service) co_return errors;
    std::vector<DroppedItem> items = droppedItems(content);
    // `errors` is captured by reference. That holds because it lives in this coroutine's frame,
    // which stays until the awaited import has finished.
    auto importing = service->importContents(std::move(items), editing->data(), position,
                                             [&errors](const QString& error) { errors << error; });
    const std::optional<ImportResult> result = co_await importing;
    if (result && !closed_) {
      // The state is read again because the user may have changed page or layer during the import.
      // If page A was shown at the drop and page B is shown now, the result is submitted with B;
      // if the document is no longer being edited, it goes without page or layer.
      const auto now = asEditing(document_->bloc().state());
      result->submit(now ? std::optional(now->pageName()) : std::nullopt,
                     now ? std::optional(now->currentLayer()) : std::nullopt);
    }
    co_return errors;
  }
  // The clipboard's content into the document; the user places it.
  QCoro::Task<> pasteClipboard() {
    std::shared_ptr<ImportService> service = importService_;
    if (!asEditing(document_->bloc().state()) || !service || closed_) co_return;
    // Kept in the coroutine's frame so that it can be read after each wait, before any member.
    // Testing `closed_` first would read a runtime that may be gone.
    std::shared_ptr<bool> alive = alive_;
    auto reading = readSystemClipboard(clipboardMimeTypes());
    PastedContent pasted = co_await reading;
    if (!*alive || closed_) co_return;
    // The document as it is once the clipboard has been read.
    const auto editing = asEditing(document_->bloc().state());
    if (!editing) co_return;
    QStringList errors = std::move(pasted.errors);
    // "Nothing to paste" is told only if reading also gave no errors. With no items but one error,
    // the code runs on with an empty import and reports the failure at the end.
    if (pasted.items.empty() && errors.isEmpty()) {
      showMessage(AppLocalizations::of(canvas_.data()).nothingToPaste());
      co_return;
    }
    // No position is given, unlike a drop, which has the point where it landed.
    auto importing = service->importContents(std::move(pasted.items), editing->data(), std::nullopt,
                                             [&errors](const QString& error) { errors << error; });
    const std::optional<ImportResult> result = co_await importing;
    if (!*alive || closed_) co_return;
    if (result) result->submit();
    // What could be imported is in; the first failure is told.
    if (!errors.isEmpty()) {
      Logger::instance().error(QStringLiteral("Could not import pasted content: %1").arg(errors.first()));
      showMessage(AppLocalizations::of(canvas_.data()).errorWhileImportingContent());
    }
  }
  bool openAddDialog() override {
    if (!canvas_ || closed_) return false;
    // The qualifier is needed: inside this class the plain name would find this member and not the
    // dialog function. The dialog gets a host that shares the flag, so it may stay open after the
    // editor has gone.
    quillet::openAddDialog(canvas_->window(), std::make_shared<EditorAddDialogHost>(*this, alive_));
    return true;
  }
  // Appends the tool, then makes it current unless it acts once.
  QCoro::Task<> appendTool(Tool tool, int index) {
    std::shared_ptr<bool> alive = alive_;
    if (!document_->bloc().add(ToolCreated({.tool = tool}))) co_return;
    // The new tool must be in the document before it can be selected by index, so the edit is
    // waited for. Selecting right after `add` could ask for a place that does not exist yet.
    auto settling = document_->bloc().idle();
    co_await settling;
    // The flag is tested first because the editor may have closed during the wait. A tool that is
    // an action stays on the bar without becoming current.
    if (!*alive || tool.isAction()) co_return;
    changeTool(index);
  }
  QCoro::Task<> exportElement(PadElement element) {
    std::shared_ptr<bool> alive = alive_;
    QString failure;
    try {
      ExportService service(canvas_, &document_->bloc());
      auto saving = service.exportElement(std::move(element));
      co_await saving;
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    }
    // The local copy of the flag decides, as the export may end after the editor has; a failure
    // that comes then is dropped. An empty text means that nothing was thrown.
    if (!failure.isEmpty() && *alive) showMessage(failure);
  }
  QCoro::Task<> openExportDialog(ExportDialogStart start) {
    std::shared_ptr<bool> alive = alive_;
    QString failure;
    try {
      // The window and viewport size are taken as they are when the dialog opens; resizing the
      // canvas later does not change what the dialog was given.
      QPointer<EditorCanvas> canvas = canvas_;
      if (!canvas) co_return;
      auto showing = showExportDialog(canvas->window(), &document_->bloc(), std::move(start),
                                      QSizeF(canvas->size()), context_.workers);
      co_await showing;
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty() && *alive) showMessage(failure);
  }
  // Supplies the wizard with its ways to ask the user: files, SVG text or a photo. The hooks hold
  // a tracked canvas pointer, so one called after the canvas has gone sees null and not a dangling
  // widget.
  QCoro::Task<> runImportWizard(ImportType type, bool advanced, std::optional<QPointF> position) {
    std::shared_ptr<ImportService> service = importService_;
    if (!service || closed_) co_return;
    QPointer<EditorCanvas> canvas = canvas_;
    ImportWizardHooks hooks;
    hooks.pickFiles = [this, canvas, type](FilePickRequest request) -> QCoro::Task<std::vector<PickedFile>> {
      // The dialog is titled by the kind, in the editor's language.
      request.title = localizedName(type, canvas.data());
      return pickImportFilesAsync(canvas, std::move(request), [this](const QString& text) { showMessage(text); });
    };
    hooks.askSvgText = [canvas]() { return askSvgText(canvas); };
    hooks.takePhoto = [canvas]() -> QCoro::Task<std::optional<QByteArray>> {
      // A lambda's captures live in the lambda object, not in the coroutine's frame. The local
      // copy stays valid even if the hook is destroyed while the camera dialog is open.
      QPointer<EditorCanvas> parent = canvas;
      if (!parent) co_return std::nullopt;
      auto taking = showCameraDialog(parent, systemCameraSource());
      co_return co_await taking;
    };
    auto running = showImportAssetWizard(service, type, std::move(hooks), advanced, position);
    co_await running;
  }
  std::optional<SingleActivator> rotationActivator() const override {
    return context_.shortcuts ? context_.shortcuts->getActivatorOrNull(QStringLiteral("rotate_drag")) : std::nullopt;
  }
  const std::vector<ShortcutDefinition>* shortcutDefinitions() const override {
    return context_.shortcuts ? &context_.shortcuts->definitions() : nullptr;
  }
  // With no handler set the answer is false, which tells the canvas that nobody took the intent.
  bool invokeIntent(const ShortcutIntent& intent) override { return intents_ && intents_(intent); }
  void showMessage(const QString& text) override {
    Logger::instance().info(text);
    if (context_.messages) context_.messages->show({.text = text});
  }

 private:
  // Declared first: the controller and the bloc call it until they go.
  std::shared_ptr<NetworkingService> networking_;
  std::unique_ptr<EditorDocument> document_;
  // `settings` and `scheduler` are dereferenced without a test and must be set. `windowCubit`,
  // `shortcuts` and `messages` are tested before use and may be null.
  EditorRuntimeContext context_;
  QPointer<EditorCanvas> canvas_;
  std::shared_ptr<ImportService> importService_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Members are destroyed in reverse order of declaration, so the subscriptions go before the
  // document and the service they listen to. Keep them below both.
  Subscription blocSubscription_;
  Subscription endedSubscription_;
  Subscription noticeSubscription_;
  Subscription presenceSubscription_;
  std::function<bool(const ShortcutIntent&)> intents_;
  bool closed_ = false;
};

QCoro::Task<std::vector<std::pair<QString, NoteData>>> EditorAddDialogHost::loadPacks() {
  std::vector<std::pair<QString, NoteData>> packs;
  // One test before the wait is enough, since the code after it uses just the returned entries and
  // no longer the runtime.
  if (gone() || !runtime_->context_.fileSystem) co_return packs;
  auto loading = runtime_->context_.fileSystem->getCoreAndUserPacks();
  const std::vector<QuilletFileSystem::PackEntry> found = co_await loading;
  for (const QuilletFileSystem::PackEntry& entry : found) packs.emplace_back(entry.first, entry.second);
  co_return packs;
}

List<PackAssetLocation> EditorAddDialogHost::favorites() const {
  if (gone() || !runtime_->context_.settings) return {};
  return runtime_->context_.settings->state().favoriteTools();
}

void EditorAddDialogHost::toggleFavorite(const PackAssetLocation& location) {
  if (gone() || !runtime_->context_.settings) return;
  detach(runtime_->context_.settings->toggleFavoriteTool(location), QStringLiteral("toggle a favourite tool"));
}

bool EditorAddDialogHost::addTool(const Tool& tool) {
  if (gone()) return false;
  const DocumentLoadSuccessPtr editing = asEditing(runtime_->document_->bloc().state());
  if (!editing) return false;
  SRGBColor background(0xFFFFFFFF);
  // Only the first background counts, and only if it is a texture, whose box colour is then handed
  // to `toolToAdd`. A page without backgrounds, or with another kind in front, keeps the starting
  // colour.
  if (!editing->page().backgrounds().empty()) {
    if (const auto* texture = std::get_if<TextureBackground>(&editing->page().backgrounds().front().variant()))
      background = texture->texture().pattern().boxColor();
  }
  // The number of tools before the append is the place the new one will get: with five tools at 0
  // to 4, it lands at 5. It must be read before the edit is sent.
  const int index = int(editing->info().tools().size());
  detach(runtime_->appendTool(toolToAdd(tool, background), index), QStringLiteral("add a tool"));
  // True means that the request was passed on. The append runs detached, and the bloc may still
  // turn it down, in which case nothing is selected.
  return true;
}

void EditorAddDialogHost::playTool(const Tool& tool) {
  if (gone()) return;
  HandlerHost* host = runtime_->document_->controller().handlerHost();
  if (!host) return;
  // Its action once, without a place on the tool bar.
  Handler::fromTool(tool)->onSelected(*host);
}

void EditorAddDialogHost::startImport(ImportType type) {
  if (gone()) return;
  // Started from the dialog, the import is advanced and has no position on the canvas.
  detach(runtime_->runImportWizard(type, true, std::nullopt), QStringLiteral("import"));
}

}  // namespace

// Both parameters are taken by value, so they live in the coroutine's frame across the wait for
// the document. The shared pointer made first has an empty owner: it carries the address but
// deletes nothing when its last copy goes.
QCoro::Task<std::unique_ptr<EditorRuntime>> createEditorRuntime(EditorOpening opening, EditorRuntimeContext context) {
  // The file system outlives every page; the document only borrows it.
  std::shared_ptr<QuilletFileSystem> fileSystem(std::shared_ptr<QuilletFileSystem>(), context.fileSystem);
  EditorDocumentOptions options;
  options.location = opening.location;
  options.absolute = opening.location.absolute();
  options.initialDirectory = opening.directory;
  options.defaultAutoThumbnail = opening.automaticThumbnail;
  options.embedding = opening.embedding;
  options.pixelRatio = context.pixelRatio;
  options.scheduler = context.scheduler;
  options.workers = context.workers;
  options.fonts = context.fonts;
  options.loadProgress = context.loadProgress;
  std::shared_ptr<NetworkingService> networking =
      opening.networking ? opening.networking
                         : std::make_shared<NetworkingService>(NetworkingService::Options{.settingsCubit = context.settings});
  // The document gets a plain pointer, so the service must outlive it. The local shared pointer
  // holds it while the document loads, then the runtime does; moving the shared pointer does not
  // move the service.
  options.collaboration = networking.get();
  if (UserMessages* messages = context.messages) {
    // Captures the message sink alone, because the document may have something to tell while it is
    // loading, before any runtime exists.
    options.tell = [messages](const QString& message) {
      Logger::instance().info(QStringLiteral("Told the user: ") + message);
      messages->show({.text = message, .duration = kReadingDuration});
    };
  }
  const std::optional<AssetFileType> type = fileType(opening.location);
  // All conditions must hold to open from the file. A loaded note at a non-absolute, non-empty
  // path does; the same note is built from `opening.data` if it is embedded, has an absolute
  // location or came with encrypted content.
  const bool storedDocument = opening.loaded && !opening.embedding && !opening.location.absolute() &&
                              !opening.location.path().isEmpty() &&
                              (type == AssetFileType::note || type == AssetFileType::textNote) &&
                              !(opening.content && isEncryptedFile(*opening.content));
  // A stored document is opened from its file, so its view state (found by
  // path or by content) comes back; anything else starts from the data.
  auto making = storedDocument ? EditorDocument::open(*context.settings, fileSystem, options)
                               : EditorDocument::create(*context.settings, fileSystem, opening.data, options);
  // An exception from opening or creating passes straight through to whoever awaits the factory,
  // and no runtime is made.
  std::unique_ptr<EditorDocument> document = co_await making;
  DocumentSaveCubit& save = document->controller().saveCubit();
  // `absoluteRead` wins when both marks are set. With neither, the save state stays as opening or
  // creating left it.
  if (opening.absoluteRead) {
    save.setSaveState({.saved = SaveState::absoluteRead});
  } else if (opening.markUnsaved) {
    save.setSaveState({.saved = SaveState::unsaved});
  }
  co_return std::make_unique<EditorDocumentRuntime>(std::move(networking), std::move(document), context);
}

}  // namespace quillet
