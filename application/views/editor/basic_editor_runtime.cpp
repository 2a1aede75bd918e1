/*
 * Ties a document bloc, a save holder and a camera together into an editor that can show, change
 * and save a page. The bloc reports each state change to the document runtime, which updates its
 * renderer list, marks the document unsaved and may start an autosave. The canvas repaints on bloc
 * and camera changes and asks the runtime for the current renderers while painting. The editor
 * runtime owns these parts except the canvas, builds them in order of dependency, loads the
 * document on start and closes them in the reverse direction once pending writes are done.
 */
#include <application/views/editor/basic_editor_runtime.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_runtime.h>
#include <application/bloc/element_arrangement.h>
#include <application/cubits/renderer_changes.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/cubits/transform_cubit.h>
#include <application/renderers/renderer.h>
#include <application/renderers/view_painter.h>
#include <application/renderers/asset_service.h>
#include <application/services/quillet_file_system.h>
#include <application/views/editor/editor_document_loader.h>
#include <async_state/async/detach.h>

#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace quillet {

namespace {

// Paints the page as the camera shows it; repaints on every bloc state and
// camera move.
class BasicCanvas : public QWidget {
 public:
  BasicCanvas(DocumentBloc& bloc, TransformCubit& transform, std::function<RendererList()> renderers, QWidget* parent)
      : QWidget(parent), bloc_(bloc), transform_(transform), renderers_(std::move(renderers)) {
    setObjectName(QStringLiteral("editorCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // widget itself; this is why it fills with white when there is no page to draw.
    setAttribute(Qt::WA_OpaquePaintEvent);
    blocSubscription_ = bloc_.subscribe([this](const DocumentStatePtr&) { update(); });
    cameraSubscription_ = transform_.subscribe([this](const CameraTransform&) { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DocumentLoaded* loaded = asLoaded(bloc_.state());
    // A closed camera is treated like a document that is not loaded, because a repaint can still
    // arrive while the editor shuts down.
    if (!loaded || transform_.isClosed()) {
      painter.fillRect(rect(), Qt::white);
      return;
    }
    auto viewport = std::make_shared<CameraViewport>();
    std::vector<std::shared_ptr<RendererBase>> backgrounds;
    // Background renderers are made anew for each paint, unlike the element renderers, which the
    // runtime keeps between paints.
    for (const Background& background : loaded->page().backgrounds())
      backgrounds.push_back(RendererBase::fromInstance(background));
    viewport->backgrounds = CameraViewport::Renderers(std::move(backgrounds));
    // Asked for at paint time instead of being stored, so the repaint after a state change sees
    // the list the runtime holds at that moment.
    const RendererList live = renderers_();
    // The whole list goes in as unbaked, since bake() in this runtime produces no image that could
    // stand in for any of it.
    viewport->visibleUnbakedElements = CameraViewport::Renderers(live);
    ViewPainter view{.page = loaded->page(), .cameraViewport = viewport, .transform = transform_.state()};
    view.paint(painter, size());
  }

 private:
  DocumentBloc& bloc_;
  TransformCubit& transform_;
  std::function<RendererList()> renderers_;
  Subscription blocSubscription_;
  Subscription cameraSubscription_;
};

// Keeps the renderers of the current page and saves through the save
// holder; selection, tools and baking belong to the full controller.
class BasicDocumentRuntime : public DocumentRuntime {
 public:
  BasicDocumentRuntime(DocumentSaveCubit& save, TransformCubit& transform, std::function<DocumentStatePtr()> current)
      : save_(save), transform_(transform), current_(std::move(current)) {}

  // Brings the list up to date before anything is saved. The changes are derived against the old
  // list, so that call has to come before the list is modified. A reset rebuilds everything from
  // the page and takes precedence over a replacement list; additions go to the end in either case.
  QCoro::Task<> stateChanged(DocumentStateChange change) override {
    const RendererChanges made = deriveRendererChanges(change, list_, std::nullopt);
    if (change.reset || made.reset) {
      list_ = createPageRenderers(change.state->page());
    } else if (made.replaced) {
      list_ = *made.replaced;
    }
    list_.insert(list_.end(), made.added.begin(), made.added.end());
    auto setup = setupRenderers(list_, change.state->data(), change.state->assetService().get(), change.state->page());
    co_await setup;
    // Setup can suspend, so closed_ is read after it: close() may have run in the meantime, and
    // then no new autosave may start. A document in the absoluteRead state is never marked unsaved
    // here and never autosaved from here.
    if (change.documentChanged && !closed_ && save_.state().saved() != SaveState::absoluteRead) {
      save_.setSaveState({.saved = SaveState::unsaved});
      if (save_.hasAutosave(nullptr)) {
        // Kept, so closing waits for the write instead of cutting it off.
        autosaves_.push_back(guardAsync(QStringLiteral("autosave"),
                                        save_.save(current_, nullptr, nullptr, {.isAutosave = true}),
                                        FailurePolicy::LogOnly));
      }
    }
  }
  QCoro::Task<> reload(DocumentStatePtr state) override {
    if (const DocumentLoaded* loaded = asLoaded(state)) {
      list_ = createPageRenderers(loaded->page());
      auto setup = setupRenderers(list_, loaded->data(), loaded->assetService().get(), loaded->page());
      co_await setup;
    }
  }
  QCoro::Task<> load(DocumentLoadedPtr state) override {
    list_ = createPageRenderers(state->page());
    auto setup = setupRenderers(list_, state->data(), state->assetService().get(), state->page());
    co_await setup;
  }
  // The state passed in is ignored; the save holder gets the current_ callback and can ask for the
  // state itself. An empty path in the result is reported to the caller as no location.
  QCoro::Task<std::optional<AssetLocation>> save(DocumentStatePtr, bool force) override {
    auto saving = save_.save(current_, nullptr, nullptr, {.force = force});
    const AssetLocation location = co_await saving;
    if (location.path().isEmpty()) co_return std::nullopt;
    co_return location;
  }
  QCoro::Task<> close() override {
    // Only sets the flag. Autosaves already running go on, and finishWrites() is what waits for
    // them.
    closed_ = true;
    co_return;
  }
  // Completes when every autosave started so far has finished.
  QCoro::Task<> finishWrites() {
    // The tasks are moved out before waiting, because stateChanged() can add an autosave during a
    // wait and growing the vector would invalidate the loop's iterators. With two tasks running
    // and a third added meanwhile, the first round awaits two and the next round one.
    while (!autosaves_.empty()) {
      std::vector<QCoro::Task<bool>> running = std::move(autosaves_);
      autosaves_.clear();
      for (auto& task : running) co_await task;
    }
  }
  bool isClosed() const override { return closed_; }
  void setLocation(const AssetLocation& location) override {
    // Takes effect only while the save holder has no path yet; a location that is already set is
    // kept.
    if (save_.state().location().path().isEmpty()) save_.setSaveState({.location = location, .keepRead = true});
  }
  void pageChanged(const QString&, bool reset) override {
    // The camera goes back to its start only when the caller asks for a reset; otherwise a page
    // change leaves the view where it was.
    if (reset && !transform_.isClosed()) transform_.reset();
  }
  void teleport(QPointF position, std::optional<double> zoom) override {
    if (!transform_.isClosed()) transform_.teleport(position, zoom);
  }
  RendererList renderers() const override { return list_; }
  bool isEditable() const override { return true; }
  // The operations below that do nothing finish at once, so callers can await them as they would
  // in a runtime that bakes or has tools.
  QCoro::Task<> refresh(DocumentLoadSuccessPtr, bool) override { co_return; }
  QCoro::Task<> refreshToolbar() override { co_return; }
  QCoro::Task<> refreshForegrounds(DocumentLoadSuccessPtr, bool) override { co_return; }
  QCoro::Task<> bake(DocumentLoadedPtr, std::optional<QSizeF>, std::optional<double>, bool) override { co_return; }
  void updateCursor(Qt::CursorShape) override {}

 private:
  DocumentSaveCubit& save_;
  TransformCubit& transform_;
  std::function<DocumentStatePtr()> current_;
  RendererList list_;
  std::vector<QCoro::Task<bool>> autosaves_;
  bool closed_ = false;
};

class BasicEditorRuntime : public EditorRuntime {
 public:
  BasicEditorRuntime(const EditorOpening& opening, const EditorRuntimeContext& context)
      : transform_(context.pixelRatio) {
    // absoluteRead wins over markUnsaved when both are set. An opening without a path counts as a
    // document still being created.
    DocumentSaveState initial({.location = opening.location,
                               .saved = opening.absoluteRead  ? SaveState::absoluteRead
                                        : opening.markUnsaved ? SaveState::unsaved
                                                              : SaveState::saved,
                               .isCreating = opening.location.path().isEmpty()});
    // The file system outlives every page; the bloc only borrows it.
    std::shared_ptr<QuilletFileSystem> fileSystem(std::shared_ptr<QuilletFileSystem>(), context.fileSystem);
    // Built before the document runtime, which keeps a reference to it. The file system pointer
    // shares no ownership, so dropping its copies never deletes the file system.
    save_ = std::make_unique<DocumentSaveCubit>(*context.settings, fileSystem, *context.scheduler, *context.workers,
                                                std::move(initial), opening.directory);
    // The bloc needs this runtime to be built, so the callback has to cope with bloc_ still being
    // null and returns an empty state until then.
    runtime_ = std::make_shared<BasicDocumentRuntime>(*save_, transform_,
                                                      [this] { return bloc_ ? bloc_->state() : DocumentStatePtr(); });
    DocumentBloc::Opening open{.data = opening.data};
    DocumentBloc::Options options{.scheduler = context.scheduler, .workers = context.workers};
    bloc_ =
        std::make_unique<DocumentBloc>(fileSystem, DocumentPorts{.runtime = runtime_}, context.windowCubit,
                                       opening.location, std::make_shared<AssetService>(), std::move(open), options);
  }

  DocumentBloc& bloc() override { return *bloc_; }
  DocumentSaveCubit& saveCubit() override { return *save_; }
  TransformCubit& transform() override { return transform_; }
  QWidget* createCanvas(QWidget* parent) override {
    // The callback shares ownership of the document runtime, but the canvas holds plain references
    // to the bloc and the camera, so it must not outlive this object.
    return new BasicCanvas(
        *bloc_, transform_, [runtime = runtime_] { return runtime->renderers(); }, parent);
  }
  QCoro::Task<> start() override {
    auto loading = bloc_->load();
    co_await loading;
  }
  QCoro::Task<> close() override {
    // The flag is set before the first wait, so a second call returns immediately, even while the
    // first is still closing.
    if (closed_) co_return;
    closed_ = true;
    // The order matters: autosaves read the document through the bloc and write through the save
    // holder, so both stay open until the writes have finished. The camera goes last, as the
    // runtime and the canvas may still use it until then.
    auto idle = bloc_->idle();
    co_await idle;
    auto writes = runtime_->finishWrites();
    co_await writes;
    if (!bloc_->isClosed()) {
      auto closing = bloc_->close();
      co_await closing;
    }
    save_->close();
    transform_.close();
  }

 private:
  // Members are destroyed from the bottom up: the bloc goes first, then this object's share of the
  // runtime, and then the save holder and camera the runtime refers to. Reordering them would
  // leave dangling references during destruction.
  TransformCubit transform_;
  std::unique_ptr<DocumentSaveCubit> save_;
  std::shared_ptr<BasicDocumentRuntime> runtime_;
  std::unique_ptr<DocumentBloc> bloc_;
  bool closed_ = false;
};

}  // namespace

QCoro::Task<std::unique_ptr<EditorRuntime>> createBasicEditorRuntime(EditorOpening opening,
                                                                     EditorRuntimeContext context) {
  // Both arguments are taken by value, so the coroutine has its own copies. The document is not
  // loaded here; that happens in start().
  co_return std::make_unique<BasicEditorRuntime>(opening, context);
}

}  // namespace quillet
