/*
 * Binds one open document to the runtimes that draw it, run its tools, read its input and save it,
 * all built and connected in the constructor. A change from the bloc enters through stateChanged,
 * which derives the renderer changes, moves the selection along, updates the images and then
 * refreshes the tool. An undo or redo arrives through reload, which replays it as such a change
 * where it can and otherwise rebuilds everything in reloadRuntime. Handlers reach back through the
 * nested Host, which passes events to the bloc and leaves a request to HandlerHost when no sink is
 * set for it. attach has to run before a bloc is in reach, and close sets disposed_, which resumed
 * coroutines check before they go on.
 */
#include <application/cubits/editor_controller.h>

#include <application/cubits/selection_pictures.h>

#include <application/bloc/collaboration_channel.h>
#include <application/i18n/app_localizations.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/element_arrangement.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/editor_session.h>
#include <application/cubits/renderer_changes.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/history_step.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/cubits/saving/embed_options.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/transform_cubit.h>
#include <application/handlers/area_placement.h>
#include <application/handlers/presentation_handler.h>
#include <application/renderers/asset_service.h>
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/elements/placeholder_renderer.h>
#include <application/renderers/elements/table_renderer.h>
#include <application/services/quillet_file_system.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/models/document/document_info.h>
#include <tov_file_system_api/location/asset_location.h>
#include <tov_sysapi/native/sysapi.h>

#include <algorithm>

namespace quillet {

namespace {

// Converts a plain list into the list type the renderer runtime takes; vec() on that type goes the
// other way.
CameraViewport::Renderers listOf(const RendererList& renderers) { return CameraViewport::Renderers(renderers); }

// Tools that act once when chosen and never stay selected.
bool isActionTool(const Tool& tool) {
  // reloadTool tests this when a document comes back with other tools: an index that lands on one
  // of these falls back to the first tool, as no such tool can stay selected.
  return tool.is<EyeDropperTool>() || tool.is<ExportTool>() || tool.is<FullScreenTool>() || tool.is<CollectionTool>() ||
         tool.is<RedoTool>() || tool.is<UndoTool>() || tool.is<ImportTool>();
}

// Takes the task by value, so the coroutine frame owns the rendering until it ends. The caller
// asks for an image of one pixel, which makes (0, 0) the pixel wanted.
QCoro::Task<std::optional<QColor>> pixelOf(QCoro::Task<std::optional<QImage>> rendering) {
  const std::optional<QImage> image = co_await rendering;
  // A rendering may end without an image or with a null one, and a null image has no pixel to
  // read.
  if (!image || image->isNull()) co_return std::nullopt;
  co_return QColor(image->pixel(0, 0));
}

// A change that only takes elements off, which the renderer runtime may
// follow without touching the rest of the page.
bool onlyRemoves(const DocumentStateChange& change) {
  // Each field that alters the drawing has to be empty here, because the quick path in
  // stateChanged skips deriving renderer changes. A new drawing field in DocumentStateChange needs
  // its test added, or a change that carries it next to a removal would lose it. refreshTool and
  // updateIndex are left out since stateChanged honours them on both paths.
  return !change.removedElements.isEmpty() && change.addedElements.empty() && change.changedElements.isEmpty() &&
         !change.restacked && change.paintOrder.isEmpty() && !change.backgrounds && change.areaUpdates.empty() &&
         change.replacedAreas.empty() && !change.updatedAsset && !change.reset && !change.resetAllLayers &&
         !change.unbake;
}

// Whether deriving the renderers of the change reads the page's renderers.
bool readsRenderers(const DocumentStateChange& change) {
  // False for a change that just adds elements, so stateChanged can pass an empty list. A plain
  // removal gets here too, when the renderer runtime declined to mend its images. Code that makes
  // the derivation read the renderers for a further kind of change must add that kind here.
  return !change.removedElements.isEmpty() || !change.changedElements.isEmpty() || change.restacked ||
         !change.paintOrder.isEmpty() || !change.areaUpdates.empty() || change.updatedAsset;
}

// One pen renderer with a combine id is enough: stateChanged then unbakes the page with the whole
// batch instead of just adding it on top.
bool continuesStroke(const RendererList& added) {
  for (const auto& renderer : added)
    if (const auto* pen = dynamic_cast<const PenRenderer*>(renderer.get()); pen && pen->element().combineId())
      return true;
  return false;
}

// The file system is held until the look-up ends.
QCoro::Task<std::optional<TextStyleSheetItem>> namedStyleSheet(std::shared_ptr<QuilletFileSystem> fileSystem) {
  auto finding = fileSystem->findDefaultStyleSheet();
  const std::optional<PackItem<TextStyleSheet>> found = co_await finding;
  if (!found) co_return std::nullopt;
  co_return found->toNamed();
}

// Normalized, so an area with a negative size still has its left edge on the left: position (10,
// 0) with width -4 and height 5 becomes the rectangle from x 6 to x 10.
QRectF areaRect(const Area& area) { return QRectF(area.position(), QSizeF(area.width(), area.height())).normalized(); }

}  // namespace

// What handlers reach of the editor: the bloc through the controller, the
// runtimes, camera, input and settings.
class EditorController::Host : public HandlerHost {
 public:
  // The controller creates this host and holds it in host_, so a plain reference is enough during
  // a call. Work that goes on after the call has to carry alive_ as well.
  explicit Host(EditorController& owner) : owner_(owner) {}

  DocumentLoadSuccessPtr state() const override { return asEditing(owner_.documentState()); }
  DocumentStatePtr documentState() const override { return owner_.documentState(); }
  // Goes through the controller and not straight to the camera, since the controller also
  // schedules the bake that follows a move.
  void moveCamera(std::optional<QPointF> position, std::optional<double> zoom,
                  std::optional<double> rotation) override {
    if (!owner_.disposed_) owner_.moveCamera(position, zoom, rotation);
  }
  QSizeF viewportSize() const override { return owner_.viewportSize(); }
  bool isFullScreen() const override { return owner_.isFullScreen_ && owner_.isFullScreen_(); }
  void setFullScreen(bool fullScreen) override { owner_.setFullScreen(fullScreen); }
  QCoro::Task<std::optional<QString>> askName(NameRequest request) override {
    // Requests that return a task need one to give back even when the editor is closed, so both a
    // missing sink and a closed editor fall back to HandlerHost. The requests without a result
    // further down drop the call when closed and fall back just for a missing sink.
    if (!owner_.nameDialogSink_ || owner_.disposed_) return HandlerHost::askName(std::move(request));
    return owner_.nameDialogSink_(std::move(request));
  }
  QCoro::Task<std::optional<QStringList>> choosePages(std::vector<PageChoice> pages) override {
    if (!owner_.pageChooserSink_ || owner_.disposed_) return HandlerHost::choosePages(std::move(pages));
    return owner_.pageChooserSink_(std::move(pages));
  }
  QCoro::Task<std::optional<int>> chooseOne(QString title, QStringList labels) override {
    if (!owner_.choiceSink_ || owner_.disposed_) return HandlerHost::chooseOne(std::move(title), std::move(labels));
    return owner_.choiceSink_(std::move(title), std::move(labels));
  }
  void addDocumentEvent(DocumentEvent event) override {
    // With no open bloc the event is dropped without notice. Placement happens here, so handlers
    // need not know whether an area is entered.
    if (DocumentBloc* bloc = owner_.activeDocumentBloc()) bloc->add(placed(std::move(event)));
  }
  void addDocumentEvents(std::vector<DocumentEvent> events) override {
    DocumentBloc* bloc = owner_.activeDocumentBloc();
    if (!bloc) return;
    // Placed one at a time, before the batch goes in as one step, so each creation in it lands
    // inside the entered area.
    for (DocumentEvent& event : events) event = placed(std::move(event));
    bloc->addAsOneStep(std::move(events));
  }
  void refresh(bool allowBake) override {
    if (owner_.disposed_) return;
    // Not awaited: the handler that asks goes on at once and must not expect the refresh to be
    // finished when this returns.
    detach(owner_.tools_->refresh(owner_, allowBake), QStringLiteral("Refreshing the tool"));
  }
  void refreshForegrounds() override {
    if (owner_.disposed_) return;
    detach(owner_.tools_->refreshForegrounds(owner_), QStringLiteral("Refreshing foregrounds"));
  }
  void delayedRefreshForegrounds() override {
    if (owner_.disposed_) return;
    detach(owner_.tools_->delayedRefreshForegrounds(owner_), QStringLiteral("Refreshing foregrounds"));
  }
  void delayedBake() override {
    if (owner_.disposed_) return;
    // Without a loaded document there is nothing to bake and the request is dropped.
    if (const auto document = owner_.activeDocument())
      detach(owner_.renderer_->delayedBake(*document), QStringLiteral("Baking the viewport"));
  }
  void cancelDelayedBake() override { owner_.renderer_->cancelDelayedBake(); }
  void refreshToolbar() override {
    if (owner_.disposed_) return;
    detach(owner_.tools_->refreshToolbar(owner_), QStringLiteral("Refreshing the option bar"));
  }
  void pendingEditChanged() override { owner_.pendingEditChanged(); }
  void selectWhenCreated(const QSet<QString>& ids) override {
    // Goes to the handler of the chosen tool even when a temporary one is active, as the temporary
    // one may be gone by the time the elements exist.
    if (const HandlerPtr& handler = owner_.tools_->state().handler) handler->selectWhenCreated(ids);
  }
  bool isInBounds(QPointF point) const override {
    const std::optional<QRectF> area = placementArea();
    // With no area entered, the whole page is in bounds. With one, its edges count as inside: for
    // an area at (10, 10) sized 20 by 20, the point (30, 30) is in and (31, 30) is out.
    return !area || area->contains(point);
  }
  std::optional<QRectF> placementArea() const override {
    const DocumentLoadSuccessPtr editing = state();
    // No area results in three cases: the document is not being edited, no area is entered, or,
    // below, the entered name is not found on the page.
    if (!editing || editing->currentAreaName().isEmpty()) return std::nullopt;
    const std::optional<Area> area = editing->page().getAreaByName(editing->currentAreaName());
    if (!area) return std::nullopt;
    return areaRect(*area);
  }
  // Elements created on the page while an area is entered go inside it,
  // where alone they show.
  DocumentEvent placed(DocumentEvent event) const {
    const ElementsCreated* created = event.as<ElementsCreated>();
    const std::optional<QRectF> area = created ? placementArea() : std::nullopt;
    // The order of the tests matters: an area was found only with an editing state, so state() can
    // be dereferenced after the first test. A creation that names another page is left as it is,
    // because the entered area belongs to the current page.
    if (!area || (created->pageName() && *created->pageName() != state()->pageName())) return event;
    return ElementsCreated(created->withElements(placeInArea(created->elements(), *area)));
  }
  void updateCursor(std::optional<Qt::CursorShape> cursor) override { owner_.tools_->setCursor(cursor); }
  // The pointers are borrowed from the tool runtime's state. Use them at once and do not keep them
  // across a tool change.
  std::vector<const Handler*> toggleableHandlers() const override {
    std::vector<const Handler*> handlers;
    for (const auto& [position, handler] : owner_.tools_->state().toggleableHandlers) handlers.push_back(handler.get());
    return handlers;
  }
  using HandlerHost::changeTemporaryHandler;
  void changeTemporaryHandler(Tool tool, TemporaryState temporaryState,
                              std::function<void(Handler&)> installed) override {
    if (owner_.disposed_) return;
    // The lambda captures nothing and gets all it needs as parameters. Its closure object dies at
    // the end of this statement while the coroutine may still be waiting; parameters are kept in
    // the coroutine frame, captures would be left dangling.
    detach(
        [](EditorController* owner, std::weak_ptr<int> alive, Tool tool, TemporaryState temporaryState,
           std::function<void(Handler&)> installed) -> QCoro::Task<> {
          auto installing = owner->tools_->changeTemporaryHandler(*owner, tool, std::nullopt, temporaryState);
          const HandlerPtr handler = co_await installing;
          // The token has to be tested first, since owner may point to a destroyed controller once
          // it has expired. Reading disposed_ is valid only after that.
          if (alive.expired() || owner->disposed_ || !handler || !installed) co_return;
          // Only a handler that is still the temporary one, not one that acted and ended.
          if (owner->tools_->state().temporaryHandler == handler) installed(*handler);
        }(&owner_, owner_.alive_, std::move(tool), temporaryState, std::move(installed)),
        QStringLiteral("Changing the temporary tool"));
  }
  void resetTemporaryHandler(bool force) override {
    if (owner_.disposed_) return;
    owner_.tools_->resetTemporaryHandler(owner_, force);
  }
  bool invokeIntent(ApplicationIntent intent) override {
    // False means that no one took the intent, which includes the case where no intent handler is
    // set.
    return owner_.intentHandler_ && owner_.intentHandler_(intent);
  }
  RendererList renderers() const override { return owner_.renderers(); }
  bool writeClipboard(const QString& mimeType, const QByteArray& data) override {
    return owner_.clipboard_->setContent({data, mimeType});
  }
  bool writeClipboardContents(const std::vector<ClipboardContent>& contents) override {
    return owner_.clipboard_->setContents(contents);
  }
  void offerClipboardPictures(RendererList renderers, QRectF rect, std::vector<ClipboardContent> written) override {
    if (owner_.disposed_) return;
    detach(owner_.offerClipboardPictures(std::move(renderers), rect, std::move(written)),
           QStringLiteral("Drawing the copy for other programs"));
  }
  std::optional<QByteArray> readClipboard(const QString& mimeType) const override {
    const std::optional<ClipboardContent> content = owner_.clipboard_->getContent({mimeType});
    if (!content) return std::nullopt;
    return content->data;
  }
  CameraTransform camera() const override { return owner_.camera_.state(); }
  HandlerInputState inputState() const override {
    const EditorInputState& input = owner_.input_->state();
    return HandlerInputState{.moveEnabled = owner_.input_->moveEnabled(),
                             .effectivePenOnlyInput = owner_.input_->effectivePenOnlyInput(),
                             .buttons = int(input.buttons().value_or(0))};
  }
  const QuilletSettings& settings() const override { return owner_.settings_.state(); }
  Scheduler& scheduler() override { return owner_.scheduler_; }
  void showMessage(const QString& text) override {
    if (owner_.messageSink_) owner_.messageSink_(text);
  }
  const AppLocalizations& localizations() const override {
    return owner_.localizations_ ? owner_.localizations_() : HandlerHost::localizations();
  }
  QCoro::Task<RendererList> rayCastPolygon(Polygon polygon, RayCastOptions options) override {
    DocumentBloc* bloc = owner_.activeDocumentBloc();
    if (!bloc || owner_.disposed_) return HandlerHost::rayCastPolygon(std::move(polygon), std::move(options));
    // The quillet:: prefix is needed: without it, name lookup would find this member function and
    // not the free function that takes the bloc and the workers.
    return quillet::rayCastPolygon(*bloc, &owner_.workers_, std::move(polygon), std::move(options));
  }
  PersistentLockState viewLocks() const override { return owner_.view_->state().locks; }
  DocumentBloc* documentBloc() const override { return owner_.disposed_ ? nullptr : owner_.activeDocumentBloc(); }
  QCoro::Task<std::optional<QColor>> pagePixel(QPointF point) override {
    const DocumentLoadedPtr loaded = owner_.disposed_ ? nullptr : owner_.activeDocumentState();
    if (!loaded) return HandlerHost::pagePixel(point);
    // Renders an image of one by one at the point itself: for (40, 25) the options hold x 40, y
    // 25, width 1 and height 1, and pixelOf reads its single pixel.
    return pixelOf(owner_.renderer_->renderImage(
        RuntimeDocument::of(loaded), ImageExportOptions({.width = 1, .height = 1, .x = point.x(), .y = point.y()})));
  }
  QCoro::Task<std::optional<TextStyleSheetItem>> defaultStyleSheet() override {
    const DocumentStatePtr state = owner_.disposed_ ? nullptr : owner_.documentState();
    if (!state || !state->fileSystem()) return HandlerHost::defaultStyleSheet();
    return namedStyleSheet(state->fileSystem());
  }
  void showContextMenu(QPointF localPosition, ContextMenuEntries entries) override {
    if (owner_.contextMenuSink_ && !owner_.disposed_) owner_.contextMenuSink_(localPosition, std::move(entries));
  }
  void pickFiles(FilePickRequest request, std::function<void(std::vector<PickedFile>)> done) override {
    if (owner_.disposed_) return;
    if (!owner_.filePicker_) {
      HandlerHost::pickFiles(std::move(request), std::move(done));
      return;
    }
    // The picker may answer long after this call. If the controller was destroyed or closed
    // meanwhile, done is not called at all, so the caller cannot rely on it for clean-up.
    std::weak_ptr<int> alive = owner_.alive_;
    EditorController* owner = &owner_;
    owner_.filePicker_(std::move(request), [alive, owner, done = std::move(done)](std::vector<PickedFile> files) {
      if (alive.expired() || owner->disposed_) return;
      done(std::move(files));
    });
  }
  void runImportWizard(ImportType type, bool advanced, std::optional<QPointF> position) override {
    if (owner_.disposed_) return;
    if (!owner_.importWizardSink_) {
      HandlerHost::runImportWizard(type, advanced, position);
      return;
    }
    owner_.importWizardSink_(type, advanced, position);
  }
  void exportElement(const PadElement& element) override {
    if (owner_.disposed_) return;
    if (!owner_.elementExportSink_) return HandlerHost::exportElement(element);
    owner_.elementExportSink_(element);
  }
  void showExportDialog(const ExportOptions& options) override {
    if (owner_.disposed_) return;
    if (!owner_.exportDialogSink_) return HandlerHost::showExportDialog(options);
    owner_.exportDialogSink_(options);
  }
  void addToPack(std::vector<PadElement> elements, QRectF rect) override {
    if (owner_.disposed_) return;
    if (!owner_.addToPackSink_) return HandlerHost::addToPack(std::move(elements), rect);
    owner_.addToPackSink_(std::move(elements), rect);
  }
  void showAreaExport(const Area& area, AreaExportFormat format) override {
    if (owner_.disposed_) return;
    if (!owner_.documentDialogs_.areaExport) return HandlerHost::showAreaExport(area, format);
    owner_.documentDialogs_.areaExport(area, format);
  }
  void showMoveToLayer(QStringList elements) override {
    if (owner_.disposed_) return;
    if (!owner_.documentDialogs_.moveToLayer) return HandlerHost::showMoveToLayer(std::move(elements));
    owner_.documentDialogs_.moveToLayer(std::move(elements));
  }
  void showCollections() override {
    if (owner_.disposed_) return;
    if (!owner_.documentDialogs_.collections) return HandlerHost::showCollections();
    owner_.documentDialogs_.collections();
  }
  void showAreaProperties(const Area& area) override {
    if (owner_.disposed_) return;
    owner_.tools_->changeSelection(SelectionItem(area));
  }
  void showTableProperties(std::shared_ptr<RendererBase> table, TableSelectionTarget target) override {
    if (owner_.disposed_ || !table) return;
    // Builds a new selection with this table alone, so whatever was selected before is replaced.
    // The target names the part of the table that the properties are for, and followSelection
    // carries it over when the table gets a new renderer.
    owner_.tools_->setSelection(Selection::from(SelectionItem(std::move(table))).withTableTarget(std::move(target)));
  }
  bool showsTableProperties() const override {
    if (owner_.disposed_) return false;
    const std::optional<Selection>& selection = owner_.tools_->state().selection;
    if (!selection) return false;
    // A single item that is not a table, such as an area, a tool or another element's renderer,
    // makes the answer false.
    for (const SelectionItem& item : selection->selected()) {
      const auto* renderer = std::get_if<std::shared_ptr<RendererBase>>(&item);
      if (!renderer || !std::dynamic_pointer_cast<TableRenderer>(*renderer)) return false;
    }
    return true;
  }
  void closeTableProperties() override {
    // The test keeps a selection of other things: it is cleared only while it stands for table
    // properties.
    if (showsTableProperties()) owner_.tools_->setSelection(std::nullopt);
  }
  void showToolProperties(const Tool& tool) override {
    if (owner_.disposed_) return;
    owner_.tools_->changeSelection(SelectionItem(tool), false);
  }
  void showProperties(const std::vector<std::shared_ptr<RendererBase>>& renderers) override {
    if (owner_.disposed_ || renderers.empty()) return;
    // The first renderer replaces the selection and the rest join it: with three renderers, one
    // change is followed by two inserts. An empty list returned above, so the present selection
    // stays in that case.
    owner_.tools_->changeSelection(SelectionItem(renderers.front()));
    for (std::size_t i = 1; i < renderers.size(); ++i) owner_.tools_->insertSelection(SelectionItem(renderers[i]));
  }
  const Handler* activeHandler() const override {
    // A document that may not be edited has only a hand, which takes no colour.
    if (owner_.disposed_ || !owner_.isEditable()) return nullptr;
    return owner_.tools_->state().handler.get();
  }

 private:
  EditorController& owner_;
};

EditorController::EditorController(SettingsCubit& settings, TransformCubit& camera, Scheduler& scheduler,
                                   Workers& workers, Options options)
    : settings_(settings),
      camera_(camera),
      scheduler_(scheduler),
      workers_(workers),
      session_(options.session),
      collaboration_(options.collaboration) {
  clipboard_ = SysAPI::getClipboardManager();
  renderer_ = std::make_unique<RendererCubit>(scheduler_, settings_);
  renderer_->setWorkers(&workers_);
  std::optional<int> index;
  // Without a session the index stays unset, and reloadTool and changeTool later read that as 0,
  // the first tool.
  if (session_) index = session_->state().selectedTool().toolIndex();
  tools_ = std::make_unique<ToolCubit>(scheduler_, index);
  input_ = std::make_unique<EditorInputCubit>(settings_);
  // Starts with an empty path, which load takes as a document not yet stored until setLocation
  // gives it a place. The full screen flag is read from the embedding only when there is one, so
  // otherwise it is false.
  save_ = std::make_unique<DocumentSaveCubit>(
      settings_, std::move(options.fileSystem), scheduler_, workers_,
      DocumentSaveState(
          {.location = AssetLocation({.path = QString()}),
           .embedding = options.embedding,
           .fullScreen = options.embedding && embedFullScreenFlags(options.embedding->fullScreen()).startFullScreen,
           .saved = options.absolute ? SaveState::absoluteRead : SaveState::saved}),
      options.initialDirectory);
  view_ = std::make_unique<EditorViewCubit>(
      EditorViewState::fromSession(session_ ? std::optional(session_->state()) : std::nullopt), session_);
  host_ = std::make_unique<Host>(*this);
  // Every save, asked for or automatic, takes the edit under way along.
  save_->setBeforeWrite([this] { return commitPendingEdits(); });

  // Bound last, when renderer, tools, input, save, view and host all exist: the runtimes get a way
  // back into this controller, and its callbacks use those parts without testing them for null.
  renderer_->bindController(*this);
  tools_->bindController(this);
  input_->setToolRuntime(this);
  view_->bindToolCubit(tools_.get());
}

// Defined here, where Host is a complete type, because destroying host_ needs its full definition.
EditorController::~EditorController() = default;

// Two things can forbid editing: an embedding that is not editable, and a page that failed to
// load. With no document loaded, the second does not apply and the answer rests on the embedding
// alone.
bool EditorController::isEditable() const {
  const std::optional<SaveEmbedding>& embedding = save_->state().embedding();
  if (embedding && !embedding->editable()) return false;
  // A page that could not be read is shown, not edited.
  const DocumentLoaded* loaded = asLoaded(documentState());
  return !loaded || !loaded->pageReadError();
}

DocumentPorts EditorController::ports() {
  // shared_from_this throws unless a shared_ptr already owns the controller, so this cannot be
  // called from the constructor. The tools and layerView ports are bare pointers to members and
  // are valid only as long as the controller lives.
  return DocumentPorts{.runtime = shared_from_this(),
                       .session = session_,
                       .tools = tools_.get(),
                       .layerView = renderer_.get(),
                       .presentation = this,
                       .collaboration = collaboration_};
}

// bloc_ is not owned. Going through this method covers both a controller that has no bloc attached
// and a bloc that was closed under it, so callers need a single null test.
DocumentBloc* EditorController::activeDocumentBloc() const { return bloc_ && !bloc_->isClosed() ? bloc_ : nullptr; }

DocumentLoadedPtr EditorController::activeDocumentState() const {
  DocumentBloc* bloc = activeDocumentBloc();
  if (!bloc || !asLoaded(bloc->state())) return nullptr;
  // The cast needs no check of its own, as asLoaded has just confirmed the kind of this state.
  // Loaded is wider than editing: load tells the two apart by kind.
  return std::static_pointer_cast<const DocumentLoaded>(bloc->state());
}

bool EditorController::isEditingText() const {
  // Either source is enough. The handler is asked only when the probe is missing or says no.
  if (editingTextProbe_ && editingTextProbe_()) return true;
  const HandlerPtr handler = tools_->getHandler();
  return handler && handler->isEditingText();
}

// --- DocumentRuntime ---

QCoro::Task<> EditorController::stateChanged(DocumentStateChange change) {
  // Stops a bake queued for the earlier state. The branches below decide anew how the images catch
  // up with this change.
  renderer_->cancelDelayedBake();
  // Recorded before the first wait, because reload compares the next state against shown_ to find
  // out what an undo or redo altered.
  shown_ = asEditing(change.state);
  // A removal mends the images where the renderers were, at the cost of
  // the change: an undo of one stroke on a dense page shows at once.
  const bool removedRecent =
      onlyRemoves(change) && renderer_->removeRenderers(RuntimeDocument::of(change.state), change.removedElements);
  // On the quick path only the deselection is filled in. The rest of made stays empty, so the
  // branches below end in adding an empty list, which leaves the mended images as they are.
  RendererChanges made;
  if (removedRecent)
    made.deselected = QStringList(change.removedElements.begin(), change.removedElements.end());
  else
    // Without a removal, change or restack the page's renderers stay as they
    // are: copying their list would cost the page, not the change.
    made = deriveRendererChanges(change, readsRenderers(change) ? renderers() : RendererList(), selectedRenderers());
  if (!made.invalidated.empty()) renderer_->invalidateRenderers(listOf(made.invalidated));
  // Deriving the changes may turn a change into a full reset but cannot take back one that was
  // asked for.
  change.reset = change.reset || made.reset;
  change.resetAllLayers = change.resetAllLayers || made.resetAllLayers;
  // An element whose renderer fails to set up is drawn as a placeholder, so
  // the rest of the change is still shown.
  for (const auto& renderer : made.fresh()) {
    auto preparing = PlaceholderRenderer::setupOrReplace(renderer, change.state->data(),
                                                         change.state->assetService().get(), change.state->page());
    const std::shared_ptr<RendererBase> ready = co_await preparing;
    // The placeholder takes the renderer's place inside made, so the lists used below have to be
    // read after this loop. A list taken earlier would still hold the renderer that failed.
    if (ready != renderer) made.substitute(renderer, ready);
  }
  // After the set-up, so that the selection gets the renderers really in use, and before the
  // handler is told, so that it finds the selection up to date.
  followSelection(made, change.replacedAreas);

  // Read again after the waits above: the bloc may hold a newer state than the change, be closed,
  // or no longer be editing, and then there is nothing left to update.
  const DocumentLoadSuccessPtr current = asEditing(documentState());
  if (!current || disposed_) co_return;
  tools_->state().handler->onDocumentUpdated(current, change.previous);

  const RuntimeDocument document = RuntimeDocument::of(current);
  // Whether the images shown were mended where the change landed, so no bake is due.
  bool mended = false;
  if (made.replaced) {
    RendererList all = *made.replaced;
    // New renderers go to the end of the list, behind those that were there before.
    all.insert(all.end(), made.added.begin(), made.added.end());
    // A restack moves what the change does not name: the page is baked again.
    if (!change.restacked && change.paintOrder.isEmpty()) {
      RendererList fresh = made.fresh();
      std::vector<QRectF> damage;
      bool bounded = true;
      // The damage covers both where old renderers were and where new ones are. An element moved
      // from (0, 0) to (50, 0), sized 10 by 10, gives two rectangles, one to clear and one to
      // draw. If even one renderer cannot tell its reach, the damage has no bounds and the mending
      // is not tried.
      for (const RendererList* list : {&made.dropped, &fresh})
        for (const auto& r : *list) {
          if (const auto reach = r->expandedRect())
            damage.push_back(*reach);
          else
            bounded = false;
        }
      if (bounded) {
        auto replacing = renderer_->replaceBaked(document, listOf(all), made.dropped, std::move(fresh), std::move(damage));
        // False when the renderer runtime could not mend the images. The change is then shown
        // unbaked below, and the bake near the end of this method brings the images up to date.
        mended = co_await replacing;
        if (disposed_) co_return;
      }
    }
    if (!mended) {
      auto replacing = renderer_->replaceUnbaked(document, listOf(all));
      co_await replacing;
    }
  } else if (continuesStroke(made.added)) {
    // Here the full list is handed over, old renderers and new, whereas the plain addition further
    // down passes just the new ones.
    RendererList all = renderer_->renderers().vec();
    all.insert(all.end(), made.added.begin(), made.added.end());
    auto unbaking = renderer_->unbake(document, std::nullopt, listOf(all));
    co_await unbaking;
  } else if (change.unbake || made.backgrounds) {
    std::optional<CameraViewport::Renderers> backgrounds;
    if (made.backgrounds) backgrounds = listOf(*made.backgrounds);
    auto unbaking = renderer_->unbake(document, std::move(backgrounds));
    co_await unbaking;
  } else if (!change.reset) {
    // A reset skips this step, as reloadRuntime below loads all elements of the page again anyway.
    auto adding = renderer_->addUnbaked(document, listOf(made.added));
    co_await adding;
  }
  if (disposed_) co_return;

  // Keep the call on the left of the ||: it also tells the handler about new and updated
  // renderers, and with refreshTool first, a true value would skip that.
  const bool refreshWanted = handlerWantsRefresh(made) || change.refreshTool;
  const bool embedded = save_->state().embedding().has_value();

  if (change.reset) {
    auto reloading = reloadRuntime(change.state, change.bakeAtOnce);
    co_await reloading;
  } else {
    if (refreshWanted) {
      // The refresh may bake only when no renderers were replaced. Where they were, the images are
      // either mended already or about to be baked just below, and baking here would do the work
      // twice. An embedded document does not bake here at all.
      auto refreshing = tools_->refresh(*this, !embedded && !made.replaced);
      co_await refreshing;
    }
    if (made.replaced && !mended && !disposed_) {
      // Asks for the state once more, as it may have moved on during the refresh; the document
      // taken earlier could be out of date by now.
      if (const DocumentLoadSuccessPtr now = asEditing(documentState())) {
        auto baking =
            renderer_->bake(RuntimeDocument::of(now), {.reset = true, .resetAllLayers = change.resetAllLayers});
        co_await baking;
      }
    }
  }
  if (embedded || disposed_) co_return;
  if (change.updateIndex) {
    auto updating = tools_->updateIndex(*this);
    co_await updating;
  }
}

void EditorController::attach(DocumentBloc& bloc) {
  // Kept as a bare pointer: the bloc must stay alive until close clears it, since even the test
  // for a closed bloc reads through it.
  bloc_ = &bloc;
  edits_ = bloc.subscribeEdits([this](const DocumentStatePtr& state) { documentEdited(state); });
}

void EditorController::documentEdited(const DocumentStatePtr& state) { markUnsaved(state, false); }

void EditorController::markUnsaved(const DocumentStatePtr& state, bool editInProgress) {
  if (disposed_) return;
  // Set before the question of autosave is decided, so the document counts as unsaved even where
  // nothing will write it by itself.
  save_->setSaveState({.saved = SaveState::unsaved});
  // An embedded document reaches its host another way.
  if (save_->state().embedding() || !save_->hasAutosave(collaboration_)) return;
  // Not awaited: its outcome shows in the save state.
  detach(autosave(weak_from_this().lock(), saveSource(state), editInProgress),
         QStringLiteral("Autosaving the document"));
}

void EditorController::pendingEditChanged() {
  if (disposed_) return;
  const ToolRuntimeState& tools = tools_->state();
  // Both handlers are asked, because an edit may be under way in a temporary tool while the chosen
  // one rests. With nothing pending the save state is left alone: an edit that ended does not make
  // the document saved.
  const bool pending = (tools.handler && tools.handler->hasPendingEdit()) ||
                       (tools.temporaryHandler && tools.temporaryHandler->hasPendingEdit());
  if (pending) markUnsaved(documentState(), true);
}

QCoro::Task<> EditorController::commitPendingEdits() {
  DocumentBloc* bloc = activeDocumentBloc();
  if (disposed_ || !bloc) co_return;
  const ToolRuntimeState& tools = tools_->state();
  // The braced list holds copies of both pointers, so the handlers stay alive through the loop
  // even if committing one edit makes the tool runtime swap them.
  for (const HandlerPtr& handler : {tools.handler, tools.temporaryHandler})
    if (handler && handler->hasPendingEdit()) handler->commitPendingEdit(*host_);
  // What is written is every edit sent so far, that one included, once the
  // bloc has handled them.
  auto settling = bloc->idle();
  co_await settling;
}

// keepAlive is there only for its lifetime: as a parameter it sits in the coroutine frame, so this
// object, and with it save_, exists until the awaited save is over.
QCoro::Task<> EditorController::autosave(std::shared_ptr<EditorController> keepAlive,
                                         DocumentSaveCubit::DocumentSource source, bool editInProgress) {
  auto saving = save_->save(std::move(source), collaboration_, session_,
                            {.isAutosave = true, .editInProgress = editInProgress});
  co_await saving;
  (void)keepAlive;
}

// The returned function holds a bare this, so it may run only while the controller exists.
// disposed_ covers one that was closed but not yet destroyed; then, or without an open bloc, the
// state given at the time of the request is written.
DocumentSaveCubit::DocumentSource EditorController::saveSource(DocumentStatePtr fallback) const {
  // A delayed autosave reads the bloc's state when it writes, so edits made
  // while it waited are written with it.
  return [this, fallback = std::move(fallback)]() -> DocumentStatePtr {
    if (disposed_) return fallback;
    if (DocumentBloc* bloc = activeDocumentBloc()) return bloc->state();
    return fallback;
  };
}

QCoro::Task<> EditorController::reload(DocumentStatePtr state) {
  // Null stands for the bloc's present state. Three routes follow, in this order: changed asset
  // bytes force a full reload, a difference that can be told as one change goes through
  // stateChanged, and the rest is loaded afresh.
  if (!state) state = documentState();
  // An undo or redo that gives a picture other bytes under the same path:
  // the service forgets the picture it decoded, and what shows it loads it
  // again, as after the operation itself.
  if (const DocumentLoadSuccessPtr next = asEditing(state); next && shown_ && !disposed_) {
    const QStringList assets = changedAssets(shown_->data(), next->data());
    if (!assets.isEmpty()) {
      // The service has to forget the old pictures before the renderers are told, or they could be
      // handed the decoded picture that has just been replaced.
      if (const auto& service = next->assetService())
        for (const QString& path : assets) service->invalidate(path);
      RendererList showing;
      for (const auto& r : renderers())
        if (std::any_of(assets.begin(), assets.end(), [&r](const QString& path) { return r->onAssetUpdate(path); }))
          showing.push_back(r);
      renderer_->invalidateRenderers(listOf(showing));
      auto reloading = reloadRuntime(std::move(state));
      co_await reloading;
      co_return;
    }
  }
  // Works only while shown_ still holds the state before the step; stateChanged and reloadRuntime
  // both overwrite it. An empty result means the difference cannot be told as a single change, so
  // everything is loaded again below.
  if (std::optional<DocumentStateChange> step = historyStep(shown_, asEditing(state)); step && !disposed_) {
    // The tool comes first: the step may have altered the document's tools, and stateChanged goes
    // on to call the current handler, which should belong to the tool the restored state holds.
    auto retooling = reloadTool(step->state);
    co_await retooling;
    if (disposed_) co_return;
    auto changing = stateChanged(std::move(*step));
    co_await changing;
    co_return;
  }
  auto reloading = reloadRuntime(std::move(state));
  co_await reloading;
}

QCoro::Task<> EditorController::reloadRuntime(DocumentStatePtr state, bool bakeAtOnce) {
  if (!state) state = documentState();
  if (!asLoaded(state) || disposed_) co_return;
  const DocumentLoadedPtr loaded = std::static_pointer_cast<const DocumentLoaded>(state);
  // Later steps are compared with this state, so it is set before the waits, as in stateChanged.
  shown_ = asEditing(loaded);
  auto retooling = reloadTool(loaded);
  co_await retooling;
  auto loading = renderer_->loadElements(RuntimeDocument::of(loaded));
  co_await loading;
  if (disposed_) co_return;
  // The loading made a new set of renderers, so the handler gets the new list before it is
  // refreshed and draws from it.
  tools_->state().handler->onRenderersReloaded(renderer_->renderers().vec());
  auto refreshing = tools_->refresh(*this, false);
  co_await refreshing;
  // Not awaited: the bloc's next handler need not wait for it. It follows
  // the last of a burst of changes, unless a new page is to settle at once.
  if (bakeAtOnce) {
    detach(renderer_->bake(RuntimeDocument::of(loaded), {}), QStringLiteral("Baking the viewport"));
  } else {
    detach(renderer_->delayedBake(RuntimeDocument::of(loaded)), QStringLiteral("Baking the viewport"));
  }
}

QCoro::Task<> EditorController::reloadTool(DocumentLoadedPtr state) {
  const int index = tools_->state().index.value_or(0);
  const auto& tools = state->info().tools();
  // The bounds are tested before the tool is read. With four tools, index 5 falls back to the
  // first one; so does index 2 if the tool there is an undo button.
  if (index < 0 || std::size_t(index) >= tools.size() || isActionTool(tools[std::size_t(index)])) {
    auto changing = tools_->changeTool(*this, {.index = 0, .allowBake = false});
    co_await changing;
    co_return;
  }
  // An equal tool keeps its handler, along with whatever state that handler holds. Changing it
  // regardless would replace the handler on every undo.
  if (tools[std::size_t(index)] == tools_->state().handler->tool()) co_return;
  auto changing = tools_->changeTool(*this, {.index = index, .allowBake = false});
  co_await changing;
}

QCoro::Task<> EditorController::load(DocumentLoadedPtr state) {
  const AssetLocation& location = save_->state().location();
  // An empty path means that the document has no file yet, so it is marked as being created.
  // Otherwise it was just read from its place and counts as saved.
  if (location.path().isEmpty()) {
    save_->setSaveState({.isCreating = true});
  } else {
    save_->setSaveState({.saved = SaveState::saved, .isCreating = false, .keepRead = true});
  }
  shown_ = asEditing(state);
  auto loading = renderer_->loadElements(RuntimeDocument::of(state));
  co_await loading;
  if (disposed_) co_return;
  std::optional<int> index = tools_->state().index;
  // When editing, the session alone decides: without one the index becomes empty and so 0, even if
  // the tool runtime already had another. In other loaded states the tool runtime's own index is
  // kept.
  if (state->kind() == DocumentState::Kind::editing) {
    index = session_ ? std::optional<int>(session_->resolveToolIndex(state->info())) : std::nullopt;
  }
  auto changing = tools_->changeTool(*this, {.index = index.value_or(0), .allowBake = false});
  co_await changing;
  if (disposed_) co_return;
  detach(renderer_->delayedBake(RuntimeDocument::of(state)), QStringLiteral("Baking the viewport"));
}

QCoro::Task<std::optional<AssetLocation>> EditorController::save(DocumentStatePtr state, bool force) {
  if (disposed_) co_return std::nullopt;
  // The state passed in is just the fallback of saveSource; while the bloc is open, its state at
  // the time of writing is what gets saved. Edits under way are committed first through the hook
  // set in the constructor.
  auto saving = save_->save(saveSource(std::move(state)), collaboration_, session_, {.force = force});
  const AssetLocation location = co_await saving;
  if (location.path().isEmpty()) co_return std::nullopt;
  // A client in a collaboration is told, once the save has worked, that what was written is a
  // local copy.
  if (collaboration_ && collaboration_->isClient() && messageSink_) {
    const AppLocalizations& texts = localizations_ ? localizations_() : AppLocalizations::english();
    messageSink_(texts.collaborationLocalCopy());
  }
  co_return location;
}

QCoro::Task<> EditorController::close() {
  if (disposed_) co_return;
  // Set before the first wait, so coroutines that resume while the parts shut down see it and
  // stop. It also makes a second call return at once, without waiting for the first to finish.
  disposed_ = true;
  // The tools go first, while bloc_ is still set: addDocumentEvent does not look at disposed_, so
  // what a handler sends as it is disposed still reaches the bloc. The subscription and the bloc
  // are dropped after that, and the renderer runtime follows.
  auto disposing = tools_->disposeRuntime(*host_);
  co_await disposing;
  edits_.cancel();
  bloc_ = nullptr;
  auto releasing = renderer_->disposeRuntime();
  co_await releasing;
  renderer_->close();
  auto closingTools = tools_->close();
  co_await closingTools;
  input_->close();
  save_->close();
  view_->close();
}

void EditorController::setLocation(const AssetLocation& location) { save_->setSaveState({.location = location}); }

void EditorController::pageChanged(const QString& pageName, bool reset) {
  // With a session the page change goes there, whatever reset says. Only without one does a reset
  // put the camera back to the origin, at zoom 1 and with no rotation.
  if (session_) {
    session_->updatePage(pageName);
  } else if (reset) {
    camera_.teleport(QPointF(), 1.0, 0.0);
  }
}

void EditorController::teleport(QPointF position, std::optional<double> zoom) { camera_.teleport(position, zoom); }

QCoro::Task<> EditorController::installPresentationHandler(std::shared_ptr<PresentationStateHandler> handler) {
  if (disposed_) co_return;
  auto installing = tools_->updateHandler(*this, std::move(handler));
  co_await installing;
}

QCoro::Task<> EditorController::changeTool() {
  if (disposed_) co_return;
  // A new handler of the chosen tool: the show's handler is not the tool's.
  auto changing = tools_->changeTool(*this, {.index = tools_->state().index.value_or(0)});
  co_await changing;
}

void EditorController::setFullScreen(bool fullScreen) {
  if (setFullScreen_) setFullScreen_(fullScreen);
}

void EditorController::moveCamera(std::optional<QPointF> position, std::optional<double> zoom,
                                  std::optional<double> rotation) {
  const CameraTransform& now = camera_.state();
  // A missing position is replaced by the present one, so a call that gives just a zoom does not
  // shift the camera. A missing zoom or rotation is handed on as it is.
  camera_.teleport(position.value_or(now.position), zoom, rotation);
  // Frames follow faster than a bake: the bake runs once the camera rests.
  if (const auto document = activeDocument())
    detach(renderer_->delayedBake(*document), QStringLiteral("Baking the viewport"));
}

RendererList EditorController::renderers() const { return renderer_->renderers().vec(); }

RendererList EditorController::renderersIn(const QRectF& rect) const {
  return renderer_->visibleRenderers(rect).toVector();
}

// Empty both when nothing is selected and when the selection holds only areas or tools, so a
// present result has at least one renderer.
std::optional<RendererList> EditorController::selectedRenderers() const {
  const std::optional<Selection>& selection = tools_->state().selection;
  if (!selection) return std::nullopt;
  RendererList selected;
  for (const SelectionItem& item : selection->selected())
    if (const auto* renderer = std::get_if<std::shared_ptr<RendererBase>>(&item)) selected.push_back(*renderer);
  if (selected.empty()) return std::nullopt;
  return selected;
}

void EditorController::followSelection(const RendererChanges& made,
                                       const std::vector<std::pair<Area, Area>>& replacedAreas) {
  if (made.selection) {
    std::vector<SelectionItem> items(made.selection->begin(), made.selection->end());
    // A table part's panel follows its table into the new renderer.
    const std::optional<Selection>& present = tools_->state().selection;
    // withItems keeps what the selection carries besides its items, such as the table part. With
    // no selection at present there is nothing to keep and a new one is built.
    tools_->setSelection(present ? present->withItems(std::move(items)) : Selection::fromList(std::move(items)));
  }
  if (!made.deselected.isEmpty()) {
    if (const std::optional<Selection>& selection = tools_->state().selection) {
      // Collected first and removed afterwards, as taking items off during the loop would alter
      // the list being walked. Matching goes by id, so it does not depend on which renderer object
      // the selection holds.
      std::vector<SelectionItem> gone;
      for (const SelectionItem& item : selection->selected())
        if (const auto* renderer = std::get_if<std::shared_ptr<RendererBase>>(&item);
            renderer && made.deselected.contains((*renderer)->id()))
          gone.push_back(item);
      if (!gone.empty()) tools_->removeSelection(gone);
    }
  }
  // The selection is read anew for each pair, since the pass before may have replaced it. With
  // areas A and B selected and both replaced, the first pass gives A' and B, the second A' and B'.
  for (const auto& [old, replacement] : replacedAreas) {
    const std::optional<Selection>& selection = tools_->state().selection;
    if (!selection || !selection->contains(SelectionItem(old))) continue;
    std::vector<SelectionItem> items;
    for (const SelectionItem& item : selection->selected())
      items.push_back(item == SelectionItem(old) ? replacement : item);
    tools_->setSelection(selection->withItems(std::move(items)));
  }
}

bool EditorController::handlerWantsRefresh(const RendererChanges& made) {
  Handler& handler = *tools_->state().handler;
  bool refresh = !made.added.empty() && handler.onRenderersCreated(made.added);
  // The handler call stands left of the ||, so each update is reported even after one of them has
  // asked for a refresh. With the operands swapped, the first yes would hide the rest from the
  // handler.
  for (const auto& [old, created] : made.updated) refresh = handler.onRendererUpdated(old, created) || refresh;
  return refresh;
}

QCoro::Task<> EditorController::refresh(DocumentLoadSuccessPtr state, bool allowBake) {
  (void)state;
  if (disposed_) co_return;
  // The state passed in is not used: the tool runtime gets this controller and can ask it for the
  // present state. refreshForegrounds works the same way.
  auto refreshing = tools_->refresh(*this, allowBake);
  co_await refreshing;
}

QCoro::Task<> EditorController::refreshToolbar() {
  if (disposed_) co_return;
  auto refreshing = tools_->refreshToolbar(*this);
  co_await refreshing;
}

QCoro::Task<> EditorController::refreshForegrounds(DocumentLoadSuccessPtr state, bool delayed) {
  (void)state;
  if (disposed_) co_return;
  if (delayed) {
    auto refreshing = tools_->delayedRefreshForegrounds(*this);
    co_await refreshing;
  } else {
    auto refreshing = tools_->refreshForegrounds(*this);
    co_await refreshing;
  }
}

QCoro::Task<> EditorController::bake(DocumentLoadedPtr state, std::optional<QSizeF> viewportSize,
                                     std::optional<double> pixelRatio, bool delayed) {
  if (disposed_ || !state) co_return;
  const RuntimeDocument document = RuntimeDocument::of(state);
  if (delayed) {
    auto baking = renderer_->delayedBake(document, viewportSize, pixelRatio);
    co_await baking;
  } else {
    auto baking = renderer_->bake(document, {.viewportSize = viewportSize, .pixelRatio = pixelRatio});
    co_await baking;
  }
}

void EditorController::updateCursor(Qt::CursorShape cursor) { tools_->setCursor(cursor); }

// --- ToolRuntimeController ---

DocumentStatePtr EditorController::documentState() const {
  // Null before attach, after close and once the bloc is closed, so callers need to test it.
  DocumentBloc* bloc = activeDocumentBloc();
  return bloc ? bloc->state() : nullptr;
}

// host_ itself exists from construction on; null tells the tool runtime that there is no open
// document for a handler to act on.
HandlerHost* EditorController::handlerHost() { return activeDocumentBloc() ? host_.get() : nullptr; }

void EditorController::resetInputState() { input_->resetInputState(); }

void EditorController::updateSelectedTool(const Tool& tool, int index) {
  if (session_) session_->updateSelectedTool(tool, index);
}

std::optional<QPointF> EditorController::lastPointerPosition() const { return input_->state().lastPosition(); }

CameraTransform EditorController::camera() const { return camera_.state(); }

QString EditorController::networkingName() const { return view_->state().userName; }

// --- RendererRuntimeHost ---

std::optional<RuntimeDocument> EditorController::activeDocument() const {
  const DocumentLoadedPtr loaded = activeDocumentState();
  if (!loaded) return std::nullopt;
  return RuntimeDocument::of(loaded);
}

void EditorController::viewportUpdated(const CameraViewport& viewport) {
  if (disposed_) return;
  // The tool's handler hears of the viewport in any state of the document; a presentation's own
  // handler is told in addition, below.
  tools_->state().handler->onViewportUpdated(viewport);
  // A show refits its slide once the canvas took its new size.
  if (const auto presenting = asPresenting(documentState()); presenting && presenting->handler())
    presenting->handler()->fitToViewport(*host_);
}

QCoro::Task<> EditorController::offerClipboardPictures(RendererList renderers, QRectF rect,
                                                       std::vector<ClipboardContent> written) {
  const auto document = activeDocument();
  if (!document || written.empty()) co_return;
  // Taken before the drawing starts, as the controller may be destroyed while it runs. After the
  // wait the token is tested before any member is read.
  const std::weak_ptr<int> alive = alive_;
  auto drawing = selectionPictures(*renderer_, *document, std::move(renderers), rect);
  std::vector<ClipboardContent> pictures = co_await drawing;
  if (alive.expired() || disposed_ || pictures.empty()) co_return;
  // A copy made since, here or in another program, is left alone.
  const std::optional<ClipboardContent> held = clipboard_->getContent({written.front().type});
  if (!held || held->data != written.front().data) co_return;
  // The pictures go in behind the first entry, which stays in front as the copy's main form:
  // entries a and b with pictures p and q become a, p, q, b. The whole list is written again
  // because setContents is given the full set of formats.
  written.insert(written.begin() + 1, pictures.begin(), pictures.end());
  clipboard_->setContents(written);
}

QSizeF EditorController::viewportSize() const {
  if (disposed_) return {};
  // A closed editor and a viewport that has no size yet both give a default QSizeF, which is
  // invalid with -1 for width and height, so callers should test it before dividing by it.
  return renderer_->viewport().viewportSize.value_or(QSizeF());
}

void EditorController::scheduleNetworkingState() {
  if (!disposed_) tools_->scheduleNetworkingState();
}

}  // namespace quillet
