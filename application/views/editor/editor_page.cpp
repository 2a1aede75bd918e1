/*
 * Shows one document from load to close: a loading face comes first, then the editor or an error
 * page, all in one stacked layout. load() asks the loader for the document, has the environment's
 * factory make a runtime from it, and install() builds the bars, canvas and body around that
 * runtime. A large file may be shown early as a provisional runtime, which the finished load then
 * completes or replaces. loadGeneration_ ties asynchronous steps to the load that began them, so a
 * step that wakes after a reload gives up. Actions are built once and look up the current runtime
 * when they run. Views are destroyed before the runtime they watch, and unsaved work is settled
 * before the page is left or closed.
 */
#include <application/views/canvas/editor_canvas.h>
#include <application/views/editor/editor_page.h>

#include <application/api/messages/user_messages.h>
#include <application/dialogs/background/background_dialog.h>
#include <application/dialogs/templates/template_dialog.h>
#include <application/dialogs/widget_import_dialogs.h>
#include <application/api/open/file_changes.h>
#include <application/api/save/export_helpers.h>
#include <application/dialogs/export/batch_export_dialog.h>
#include <application/bloc/document_bloc.h>
#include <application/bloc/stored_page.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/cubits/saving/embed_options.h>
#include <application/cubits/editor_input.h>
#include <application/handlers/handler_host.h>
#include <application/handlers/presentation_handler.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/transform_cubit.h>
#include <application/views/navigator/document_navigator.h>
#include <application/i18n/app_localizations.h>
#include <application/logging/logger.h>
#include <application/views/navigation/placeholder_page.h>
#include <application/views/editor/full_editor_runtime.h>
#include <application/views/editor/display_calibration.h>
#include <application/views/editor/editor_app_bar.h>
#include <application/views/editor/editor_body.h>
#include <application/views/editor/editor_document_loader.h>
#include <application/views/editor/read_only_preview.h>
#include <application/views/chrome/edit_toolbar.h>
#include <application/views/chrome/toolbar_view.h>
#include <application/dialogs/packs/color_palette_picker_dialog.h>
#include <application/dialogs/packs/packs_dialog.h>
#include <application/views/chrome/main_popup_menu.h>
#include <application/views/chrome/document_search.h>
#include <application/views/chrome/pen_only_toggle.h>
#include <application/views/editor/editor_chrome_host.h>
#include <application/views/editor/global_shortcuts.h>
#include <application/views/editor/zoom_panel.h>
#include <application/views/error/error_page.h>
#include <application/selections/document_panel.h>
#include <application/services/page_preview_cache.h>
#include <application/views/property/property_view.h>
#include <async_state/async/completer.h>
#include <async_state/async/detach.h>
#include <chordkit/shortcut_manager/chordkit.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/window/window_cubit.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/protocol/document_event.h>
#include <tov_sysapi/native/sysapi.h>

#include <QAbstractSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

// One picked file's bytes, for a dialog that takes a single file.
QCoro::Task<std::optional<QByteArray>> pickOneFile(HandlerHost* host, bool svg) {
  // Without a host there is nobody to ask, which counts as nothing picked. Callers can therefore
  // pass the runtime's handler host on unchecked.
  if (!host) co_return std::nullopt;
  Completer<std::optional<QByteArray>> picked;
  host->pickFiles({.nameFilters = {svg ? QStringLiteral("SVG (*.svg)")
                                       : QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)")}},
                  [picked](std::vector<PickedFile> files) mutable {
                    // An empty list, as when the user picks nothing, becomes nullopt; of several
                    // files the first one is taken. The callback's copy of the completer wakes the
                    // wait below, so the coroutine sleeps until this has run.
                    picked.complete(files.empty() ? std::nullopt : std::optional(files.front().bytes));
                  });
  auto waiting = picked.wait();
  co_return co_await waiting;
}

// Closes a runtime the page no longer shows; it owns the runtime meanwhile.
QCoro::Task<> closeRuntime(std::unique_ptr<EditorRuntime> runtime) {
  // The unique_ptr parameter lives in the coroutine's frame, so the runtime is destroyed after its
  // close has finished and not while it is still writing.
  auto closing = runtime->close();
  co_await closing;
}

// Bridges the close guard to the page. The guard may ask after the page is gone, so it holds a
// QPointer; a page that is gone has no question to put, which nullopt says.
QCoro::Task<std::optional<CloseRequest>> askPage(QPointer<EditorPage> page) {
  if (!page) co_return std::nullopt;
  auto asking = page->closeRequest();
  co_return co_await asking;
}

// A page that is gone answers true, as nothing is left that could still be saved; false would
// report work that remains. A living page answers through saveBeforeClose().
QCoro::Task<std::optional<bool>> savePage(QPointer<EditorPage> page) {
  if (!page) co_return true;
  auto saving = page->saveBeforeClose();
  co_return co_await saving;
}

// Lets the guard wait until the document is closed. With the page gone there is nothing to wait
// for here, since its destructor has already handed the runtime to the guard's track().
QCoro::Task<> flushPage(QPointer<EditorPage> page) {
  if (!page) co_return;
  auto flushing = page->flush();
  co_await flushing;
}

// What the user did before the key is in the document first: a stroke
// ended just before it, still on its way to the bloc, is saved with it.
QCoro::Task<> saveDocument(QPointer<EditorPage> page) {
  // The runtime is remembered by address and compared again after the wait: a reload during
  // settle() would otherwise make this save a document other than the one the key was pressed for.
  EditorRuntime* runtime = page ? page->runtime() : nullptr;
  if (!runtime) co_return;
  auto settling = runtime->settle();
  co_await settling;
  if (!page || page->runtime() != runtime) co_return;
  auto saving = runtime->bloc().save(true);
  co_await saving;
}

}  // namespace

// Sets up what outlives single documents: the faces, the actions and the hooks of the close guard.
// The stored options and environment come first, because buildActions() reads them to decide which
// actions exist. No runtime exists yet when this returns, so the other methods have to cope with a
// null runtime_.
EditorPage::EditorPage(ProjectPageOptions options, EditorEnvironment environment, PageNavigator* navigator,
                       QWidget* parent)
    : QWidget(parent), options_(std::move(options)), environment_(std::move(environment)), navigator_(navigator) {
  setObjectName(QStringLiteral("editorPage"));
  if (!environment_.factory) environment_.factory = createEditorRuntime;
  chromeHost_ = std::make_unique<EditorChromeHost>(*this);
  faces_ = new QStackedLayout(this);
  faces_->setContentsMargins(0, 0, 0, 0);
  progress_ = new ProgressPage(this);
  faces_->addWidget(progress_);
  buildActions();
  if (environment_.closeGuard) {
    QPointer<EditorPage> self(this);
    // The guard gets callbacks that hold a QPointer instead of this, so a call that comes late
    // finds null and ends in askPage() or flushPage() instead of touching a destroyed page.
    closeSubscription_ = environment_.closeGuard->onPreventClose(this, [self] { return askPage(self); });
    environment_.closeGuard->addFlush([self] { return flushPage(self); }, this);
  }
  // The display or its mode may have changed while the application was in the background, so the
  // calibration is read again on the way back.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) refreshDisplayCalibration();
  });
  // The first load starts once the page is on screen.
  QTimer::singleShot(0, this, [this] { detach(load(), QStringLiteral("load document")); });
}

EditorPage::~EditorPage() {
  // Raising the generation first makes a coroutine that wakes during the teardown see itself as
  // overtaken. The guard and the shortcut service are let go next, so neither calls into a page
  // whose runtime is being taken away.
  ++loadGeneration_;
  closeSubscription_.dispose();
  shortcutSubscription_.cancel();
  disposeRuntime();
}

// Takes down everything install() built and resets what was remembered about that document. The
// subscriptions go first, so no state change reaches the page halfway through. The runtime must
// still be alive here; disposeRuntime() and flush() both close it after this call.
void EditorPage::dropViews() {
  // The views go before the runtime: they watch its holders. The pointers
  // are cleared first, so nothing reaches a view while it is destroyed.
  inputSubscription_.cancel();
  windowSubscription_.cancel();
  saveSubscription_.cancel();
  blocSubscription_.cancel();
  saveFullScreen_ = false;
  presenting_ = false;
  toldPage_.clear();
  toldSaveFailure_.reset();
  unreadableNote_ = nullptr;
  QWidget* editor = editor_.data();
  appBar_ = nullptr;
  canvas_ = nullptr;
  zoomPanel_ = nullptr;
  penOnlyToggle_ = nullptr;
  chromeShown_ = true;
  mainMenu_ = nullptr;
  searchButton_ = nullptr;
  body_ = nullptr;
  editor_ = nullptr;
  // The app bar, canvas, zoom panel and body are children of this frame and go with it, as does
  // the note on the canvas. With no document installed the pointer is null and the delete does
  // nothing.
  delete editor;
  // The menu and the tool bar watched it; they are gone now.
  ownView_.reset();
  provisional_ = false;
}

// Ends the current document, provisional or whole, and may be called when there is none.
// provisional_ has to be read before dropViews(), which clears it. Without a runtime the views and
// shortcuts are still cleared, and the rest is skipped.
void EditorPage::disposeRuntime() {
  // The first pages of a file that never opened leave nothing behind.
  if (provisional_ && runtime_) runtime_->discardViewState();
  dropViews();
  // The shortcuts belong to one installed document. bindShortcuts() makes a new object at the next
  // install, and a leftover one would answer the same keys a second time.
  delete shortcuts_;
  shortcuts_ = nullptr;
  if (!runtime_) return;
  // Its pictures in the navigator go with the document.
  clearDocumentPagePreviewCache(runtime_->bloc());
  // The close outlives the page: the window's guard waits for it before the
  // process, or the application's parts, go.
  if (environment_.closeGuard) {
    environment_.closeGuard->track(closeRuntime(std::move(runtime_)), QStringLiteral("close document"));
  } else {
    detach(closeRuntime(std::move(runtime_)), QStringLiteral("close document"));
  }
}

// Opens other options in the same page. The generation rises here before the old runtime goes, and
// once more in load(). If the running load was number 1, this makes it 2 and the new load 3, so
// the old one finds 1 != 3 when it wakes and stops.
void EditorPage::reload(ProjectPageOptions options) {
  options_ = std::move(options);
  ++loadGeneration_;
  disposeRuntime();
  // Deleting through the QPointer also clears it, so setFace() cannot bring back the error page of
  // the earlier load.
  delete errorPage_.data();
  setFace(Face::loading);
  detach(load(), QStringLiteral("load document"));
}

// Records the face, raises its widget and reports it, even when the face is unchanged. face_ is
// more than a picture: shortcutsEnabled() and hasUnsavedWork() decide by it. While a provisional
// document is on screen face_ stays at loading although the editor frame is visible.
void EditorPage::setFace(Face face) {
  face_ = face;
  switch (face) {
    case Face::loading: faces_->setCurrentWidget(progress_); break;
    case Face::failure:
      if (errorPage_) faces_->setCurrentWidget(errorPage_);
      break;
    case Face::editor:
      if (editor_) faces_->setCurrentWidget(editor_);
      break;
  }
  Q_EMIT faceChanged(face);
}

// Runs one load from the options to an installed runtime. After each wait it must check self and
// then the generation before touching a member: the page may have been destroyed, or a reload may
// own runtime_ by now. The order of that test matters, since loadGeneration_ itself is a member.
QCoro::Task<> EditorPage::load() {
  const int generation = ++loadGeneration_;
  QPointer<EditorPage> self(this);
  EditorLoaderHooks hooks;
  hooks.confirmFileVersion = environment_.confirmFileVersion;
  // An environment without its own question gets the page's standard one. This keeps the loader
  // from seeing an empty hook, which would open such a file without asking.
  if (!hooks.confirmFileVersion) {
    hooks.confirmFileVersion = [self](int fileVersion) { return confirmFileChanges(self, fileVersion); };
  }
  hooks.importFailedMessage = AppLocalizations::of(this).errorWhileImportingContent();
  // A password, a chooser or a question about a template opens over the page.
  hooks.dialogs = std::make_shared<WidgetImportDialogs>(this, [self](const QString& text) {
    if (self) self->tell(text);
  });
  // Lets the loader stop work nobody waits for. It turns false as soon as the page is gone or
  // another load, a reload or a flush has raised the generation.
  hooks.wanted = [self, generation] { return self && generation == self->loadGeneration_; };
  hooks.preview = [self, generation](EditorOpening opening) {
    // One early showing at a time: the preview is dropped when a runtime is installed or another
    // one is still being made. If making the first one failed, both are empty again and a later
    // preview gets its chance.
    if (!self || generation != self->loadGeneration_ || self->runtime_ || self->provisionalShown_) return;
    detach(self->showProvisional(std::move(opening), generation), QStringLiteral("show the first pages"));
  };
  applyEmbeddingLanguage();
  auto loading = loadEditorDocument(options_, *environment_.context.fileSystem, hooks);
  EditorLoadResult result = co_await loading;
  // A newer load or the page's end took over: what it showed went with it.
  if (!self || generation != loadGeneration_) co_return;
  // The whole document can arrive while the runtime for its first pages is still being made.
  // Waiting here lets that one be installed or released first, so two runtimes never compete for
  // runtime_. The completer is copied because showProvisional() clears the member before it
  // completes it.
  if (std::optional<Completer<>> shown = provisionalShown_) {
    auto waiting = shown->wait();
    co_await waiting;
    if (!self || generation != loadGeneration_) co_return;
  }
  // Comes before the kinds of result are told apart. For a failure or a cancel get_if gives null,
  // which makes completeProvisional() take the first pages down, and the result is then handled
  // below like one without a preview.
  if (completeProvisional(std::get_if<EditorOpening>(&result))) co_return;
  if (std::holds_alternative<EditorLoadCancelled>(result)) {
    if (navigator_) navigator_->go(QStringLiteral("/"));
    co_return;
  }
  if (const auto* failure = std::get_if<EditorLoadFailure>(&result)) {
    showFailure(*failure);
    co_return;
  }
  std::unique_ptr<EditorRuntime> runtime;
  std::optional<EditorLoadFailure> failed;
  try {
    // The two other kinds of result have returned above, so this get cannot throw. The opening is
    // passed without a move because its notice is still read after the install.
    auto making = environment_.factory(std::get<EditorOpening>(result), runtimeContext());
    runtime = co_await making;
  } catch (const std::exception& error) {
    failed = EditorLoadFailure{QString::fromUtf8(error.what()), std::nullopt};
  }
  if (!self || generation != loadGeneration_) {
    // Overtaken while it was made: what it built is released.
    if (runtime) detach(closeRuntime(std::move(runtime)), QStringLiteral("close document"));
    co_return;
  }
  // A factory can fail in two ways. An exception brings its own text; a null runtime without an
  // exception has none, so the general import message stands in for it.
  if (failed || !runtime) {
    showFailure(failed.value_or(EditorLoadFailure{hooks.importFailedMessage, std::nullopt}));
    co_return;
  }
  runtime->setIntentHandler([this](const ShortcutIntent& intent) { return actions_.invoke(intent); });
  install(std::move(runtime));
  if (const std::optional<QString>& notice = std::get<EditorOpening>(result).notice) tell(*notice);
  // The document starts on the next frame, when the canvas has its size.
  QTimer::singleShot(0, this,
                     [this, generation] { detach(startRuntime(generation), QStringLiteral("start document")); });
}

// Builds the context anew for each runtime, so the pixel ratio is that of the display the page is
// on at that moment. The progress callback holds a QPointer, as it may be called when the loading
// page no longer exists.
EditorRuntimeContext EditorPage::runtimeContext() const {
  EditorRuntimeContext context = environment_.context;
  context.pixelRatio = devicePixelRatioF();
  context.shortcuts = environment_.shortcuts;
  // A large page tells how far its renderers are made.
  context.loadProgress = [progress = QPointer<ProgressPage>(progress_)](double done) {
    if (progress) progress->setProgress(done);
  };
  return context;
}

// Makes and installs a runtime for the first pages while load() still waits for the loader.
// Whatever happens to the factory, the completer has to be completed at the end, since load() may
// be waiting on it and would otherwise never go on.
QCoro::Task<> EditorPage::showProvisional(EditorOpening opening, int generation) {
  QPointer<EditorPage> self(this);
  Completer<> shown;
  // Set before the first wait. The preview hook and load() read this member to learn that a
  // provisional runtime is on its way.
  provisionalShown_ = shown;
  std::unique_ptr<EditorRuntime> runtime;
  try {
    auto making = environment_.factory(std::move(opening), runtimeContext());
    runtime = co_await making;
  } catch (const std::exception& error) {
    // The whole document still comes, or its failure is told.
    Logger::instance().warning(QStringLiteral("Could not show the first pages: ") + QString::fromUtf8(error.what()));
  }
  // The pages are installed if the page lives, the load is still the current one and no other
  // runtime took the place. A runtime that was made but is not wanted is closed, not just dropped,
  // so that its own shutdown runs.
  if (self && generation == loadGeneration_ && runtime && !runtime_) {
    runtime->setIntentHandler([this](const ShortcutIntent& intent) { return actions_.invoke(intent); });
    install(std::move(runtime), true);
    QTimer::singleShot(0, this,
                       [this, generation] { detach(startRuntime(generation), QStringLiteral("start document")); });
  } else if (runtime) {
    detach(closeRuntime(std::move(runtime)), QStringLiteral("close document"));
  }
  // Cleared before complete(), so that whoever wakes from the wait finds no showing under way.
  if (self) provisionalShown_.reset();
  shown.complete();
}

// Turns the provisional document into the whole one in place, which keeps the views already built.
// True means the load is finished. False means that no provisional document is left, either
// because there was none or because it was just disposed of, and load() goes on with the result.
bool EditorPage::completeProvisional(const EditorOpening* opening) {
  if (!provisional_ || !runtime_) return false;
  // A null opening stands for a failed or cancelled load. The bloc may also refuse the data; both
  // ways lead to the disposal below and the usual path with a new runtime.
  if (opening && runtime_->bloc().completeOpening(opening->data)) {
    provisional_ = false;
    // From here face_ is editor, so shortcuts start to work. The runtime is not started again:
    // showProvisional() has already scheduled its start.
    setFace(Face::editor);
    if (opening->notice) tell(*opening->notice);
    if (canvas_) canvas_->setFocus();
    return true;
  }
  // The whole is not the document shown (pages left out of it, say).
  disposeRuntime();
  setFace(Face::loading);
  return false;
}

// Runs from a zero timer after an install, so a reload or a flush may have come in between; the
// generation and the runtime are checked before anything starts. They are checked again after the
// wait, so focus and the runtimeStarted signal belong to the document that was started.
QCoro::Task<> EditorPage::startRuntime(int generation) {
  if (generation != loadGeneration_ || !runtime_) co_return;
  QPointer<EditorPage> self(this);
  auto starting = runtime_->start();
  co_await starting;
  if (!self || generation != loadGeneration_) co_return;
  if (canvas_) canvas_->setFocus();
  Q_EMIT runtimeStarted();
}

// Applies to embedded editors that have settings. A language of "user" leaves everything as it is,
// "system" is translated before it is passed on, and any other value goes through unchanged, so
// "de" switches to "de".
void EditorPage::applyEmbeddingLanguage() {
  if (!options_.embedding || !environment_.context.settings) return;
  const QString language = embeddingFromQuery(*options_.embedding).language();
  // Shown for this run only; the stored setting stays.
  if (language == QStringLiteral("user")) return;
  environment_.context.settings->changeLocaleTemporarily(language == QStringLiteral("system") ? QString() : language);
}

void EditorPage::showFailure(const EditorLoadFailure& failure) {
  // At most one error page exists. The old one is deleted before its successor is made, otherwise
  // each failed reload would leave another widget in the stack.
  delete errorPage_.data();
  errorPage_ = new ErrorPage(failure.message, failure.stackTrace, navigator_,
                             environment_.windowPart ? environment_.windowPart : AppBarFactory(plainAppBar), this);
  faces_->addWidget(errorPage_);
  setFace(Face::failure);
}

// Builds the whole editor around a runtime, and the order is fixed. runtime_ comes first because
// the steps below read it; the app bar and the canvas controls come before the body, which takes
// the toolbar slot, zoom panel and pen toggle from them. The caller must have disposed of any
// earlier runtime and schedules startRuntime() afterwards.
void EditorPage::install(std::unique_ptr<EditorRuntime> runtime, bool provisional) {
  runtime_ = std::move(runtime);
  provisional_ = provisional;
  auto* editor = new QWidget(this);
  editor->setObjectName(QStringLiteral("editorFrame"));
  editor_ = editor;
  auto* column = new QVBoxLayout(editor);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // A runtime without a view holder gets one owned by the page, made before the panels that keep a
  // reference to it. dropViews() releases it after those panels are gone.
  if (!runtime_->view()) ownView_ = std::make_unique<EditorViewCubit>();
  installAppBar(*column, editor);
  installCanvasControls(editor);
  installBody(*column, editor);
  faces_->addWidget(editor);
  // Comes after the views, because it reports the open page at once and a note about an unreadable
  // page needs the canvas as its parent.
  subscribeToRuntime();
  // A read-only embedding keeps its name as the host gave it.
  appBar_->titleField()->setReadOnly(!chromeHost_->editable());
  updateAppBar();
  bindShortcuts();
  // setFace() is left out for a provisional document on purpose: with face_ still at loading,
  // shortcutsEnabled() refuses every key until completeProvisional() sets the editor face.
  if (!provisional_) {
    setFace(Face::editor);
    return;
  }
  // Shown, but the page still loads: no keys, no saving.
  faces_->setCurrentWidget(editor);
}

// The bar receives functions that create the menu and the search button, so it decides on their
// parents, while the page keeps pointers to both for its actions.
void EditorPage::installAppBar(QVBoxLayout& column, QWidget* editor) {
  EditorAppBarParts parts;
  parts.menu = [this](QWidget* parent) {
    // The cast is unchecked and relies on createMainMenu() returning a MainPopupMenu. A host that
    // returns another widget type would have to change this line too.
    mainMenu_ = static_cast<MainPopupMenu*>(chromeHost_->createMainMenu(parent, false));
    return mainMenu_;
  };
  parts.search = [this](QWidget* parent) {
    DocumentSearchSources sources;
    // These functions look runtime_ up at each call instead of keeping the bloc. flush() empties
    // runtime_ before it destroys the views, and a search that asks in that moment gets an empty
    // state.
    sources.state = [this] { return runtime_ ? runtime_->bloc().state() : DocumentStatePtr(); };
    sources.changePage = [this](PageChanged event) {
      if (runtime_) runtime_->bloc().add(std::move(event));
    };
    sources.changeTool = [this](int index) {
      if (runtime_) runtime_->changeTool(index);
    };
    sources.workers = environment_.context.workers;
    searchButton_ = new DocumentSearchButton(std::move(sources), parent);
    return searchButton_;
  };
  appBar_ = new EditorAppBar(*runtime_, actions_, environment_.windowPart, std::move(parts), editor);
  column.addWidget(appBar_);
}

// The controls over the canvas; the body places them.
void EditorPage::installCanvasControls(QWidget* editor) {
  zoomPanel_ = new ZoomPanel(runtime_->transform(), actions_, 1, editor);
  // The panel is made first with a calibration still to come: the reading is asynchronous and puts
  // its result into the view holder, which the panel is given right below.
  refreshDisplayCalibration();
  zoomPanel_->setSources(
      {.bloc = &runtime_->bloc(),
       .settings = environment_.context.settings,
       .window = environment_.context.windowCubit,
       .save = &runtime_->saveCubit(),
       .input = runtime_->input(),
       .view = &viewCubit(),
       .viewportSize = [this] { return canvas_ ? QSizeF(canvas_->size()) : QSizeF(); },
       .bake =
           [this] {
             if (runtime_) runtime_->bakeViewport();
           },
       .constraints = [this] { return runtime_ ? runtime_->cameraConstraints() : CameraConstraints(); }});
  // The toggle needs an input holder. Without one penOnlyToggle_ stays null, and installBody()
  // passes that on as a part that is absent.
  if (EditorInputCubit* input = runtime_->input()) {
    penOnlyToggle_ = new PenOnlyToggle(runtime_->bloc(), *input, *environment_.context.settings, editor);
  }
}

// The body: the canvas under the bars and panels that the layout rule places.
void EditorPage::installBody(QVBoxLayout& column, QWidget* editor) {
  EditorBody::Parts bodyParts;
  bodyParts.canvas = canvas_ = runtime_->createCanvas(editor);
  // The page watches the canvas for two events: a resize moves the note about an unreadable page,
  // and a show reads the display calibration. See eventFilter().
  canvas_->installEventFilter(this);
  bodyParts.zoomMode = [this](bool compact, bool floating) {
    if (!zoomPanel_) return;
    zoomPanel_->setCompact(compact);
    zoomPanel_->setFloating(floating);
  };
  bodyParts.zoom = zoomPanel_;
  bodyParts.penOnly = penOnlyToggle_;
  bodyParts.appBarSlot = appBar_->toolbarSlot();
  // A runtime without tools leaves the toolbar, option bar and property view unset. The functions
  // below capture the raw tools pointer; it stays valid because the body that calls them is
  // destroyed before the runtime.
  if (ToolCubit* tools = runtime_->tools()) {
    bodyParts.toolbar = [this, tools](bool compact, Qt::Orientation direction, bool floating, QWidget* parent) {
      auto* bar = new EditToolbar({.bloc = runtime_->bloc(),
                                   .tools = *tools,
                                   .host = *chromeHost_,
                                   .settings = environment_.context.settings,
                                   .view = &viewCubit()},
                                  {.compact = compact, .direction = direction, .floating = floating}, parent);
      bar->setObjectName(QStringLiteral("editToolbar"));
      return bar;
    };
  }
  if (ToolCubit* tools = runtime_->tools()) {
    bodyParts.optionBar = [this, tools](bool floating, QWidget* parent) -> QWidget* {
      return new ToolbarView(*tools,
                             {.bloc = &runtime_->bloc(),
                              .settings = environment_.context.settings,
                              .fileSystem = environment_.context.fileSystem,
                              .fonts = environment_.context.fonts},
                             floating, parent);
    };
  }
  // The property view needs the handler host as well as the tools, as it takes a reference to it.
  // With either one absent the part is left out.
  if (ToolCubit* tools = runtime_->tools(); tools && runtime_->handlerHost()) {
    bodyParts.propertyView = [this, tools](QWidget* parent) -> QWidget* {
      auto* view = new PropertyView(*tools, *runtime_->handlerHost(), parent);
      view->setDocumentPanelContext(std::make_shared<const DocumentPanelContext>(DocumentPanelContext{
          .bloc = &runtime_->bloc(),
          .controller = runtime_->controller(),
          .fileSystem = environment_.context.fileSystem,
          .viewportSize = [this] { return canvas_ ? QSizeF(canvas_->size()) : QSizeF(); },
          .focusCanvas =
              [this] {
                if (canvas_) canvas_->setFocus();
              }}));
      return view;
    };
  }
  // The navigator is made when the body asks for it, so its sources are gathered from the runtime
  // at that time and not during the install.
  bodyParts.navigatorContent = [this](QWidget* parent) -> QWidget* {
    return new DocumentNavigator(navigatorSources(), false, parent);
  };
  body_ = new EditorBody({.bloc = runtime_->bloc(),
                          .save = runtime_->saveCubit(),
                          .view = viewCubit(),
                          .settings = environment_.context.settings,
                          .window = environment_.context.windowCubit,
                          .input = runtime_->input(),
                          .tools = runtime_->tools()},
                         std::move(bodyParts), editor);
  column.addWidget(body_, 1);
}

// Connects the page to the runtime's holders. The subscriptions are kept in members so that
// dropViews() can cancel them before the runtime goes.
void EditorPage::subscribeToRuntime() {
  if (EditorInputCubit* input = runtime_->input()) {
    // The app bar follows the input holder's hidden-interface state, whoever changed it.
    inputSubscription_ =
        input->subscribe([this](const EditorInputState& state) { showChrome(state.hideUi() == HideState::visible); });
  }
  if (WindowCubit* window = environment_.context.windowCubit) {
    windowSubscription_ = window->subscribe([this](const WindowState&) { updateAppBar(); });
  }
  saveSubscription_ = runtime_->saveCubit().holder().subscribe([this](const DocumentSaveState& state) {
    tellOfSave(state);
    // The save state changes for many reasons besides full screen. The last seen value is kept so
    // that the bar is updated when this flag flips and not at every save.
    if (state.fullScreen() == saveFullScreen_) return;
    saveFullScreen_ = state.fullScreen();
    updateAppBar();
  });
  blocSubscription_ = runtime_->bloc().subscribe([this](const DocumentStatePtr& state) {
    tellOfPage(state);
    // An empty state counts as not presenting. As with full screen, the bar is touched when the
    // value changes and not for each edit in the document.
    const bool presenting = state && state->kind() == DocumentState::Kind::presenting;
    if (presenting == presenting_) return;
    presenting_ = presenting;
    updateAppBar();
  });
  // Covers the page that is already open at this point. Should it be reported a second time,
  // toldPage_ keeps the message from being shown again.
  tellOfPage(runtime_->bloc().state());
}

void EditorPage::tell(const QString& text) {
  // Shown, and kept in the log for later.
  Logger::instance().info(QStringLiteral("Told the user: ") + text);
  if (environment_.context.messages) environment_.context.messages->show({.text = text, .duration = kReadingDuration});
}

// Reports an unreadable page once per visit. If page A cannot be read, further states on A stay
// silent; a readable page clears toldPage_ and hides the note, so coming back to A tells it again.
// Going straight from A to an unreadable page B tells of B, as the names differ.
void EditorPage::tellOfPage(const DocumentStatePtr& state) {
  const DocumentLoaded* loaded = asLoaded(state);
  if (!loaded) return;
  if (!loaded->pageReadError()) {
    toldPage_.clear();
    if (unreadableNote_) unreadableNote_->hide();
    return;
  }
  if (loaded->pageName() == toldPage_) return;
  toldPage_ = loaded->pageName();
  const QString text = unreadablePageMessage(loaded->pageName(), *loaded->pageReadError());
  tell(text);
  // The empty page says what it is for as long as it is shown.
  if (!canvas_) return;
  // One label is made on first need and reused for later pages; as a child of the canvas it is
  // destroyed with it. Plain text keeps markup in a page name from being interpreted, and the
  // mouse attribute lets the pointer reach the canvas beneath.
  if (!unreadableNote_) {
    unreadableNote_ = new QLabel(canvas_);
    unreadableNote_->setObjectName(QStringLiteral("unreadablePageNote"));
    unreadableNote_->setWordWrap(true);
    unreadableNote_->setTextFormat(Qt::PlainText);
    unreadableNote_->setAlignment(Qt::AlignCenter);
    unreadableNote_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  unreadableNote_->setText(text);
  placeUnreadableNote();
  unreadableNote_->show();
}

// Centres the note, at most 480 wide and at least 100. On a canvas 1000 wide the width is min(968,
// 480) = 480 and the left edge (1000 - 480) / 2 = 260. At 120 wide, min(88, 480) = 88 is raised to
// 100. The width is fixed before adjustSize(), since the height depends on where the text wraps.
void EditorPage::placeUnreadableNote() {
  if (!unreadableNote_ || !canvas_) return;
  const int width = std::min(canvas_->width() - 32, 480);
  unreadableNote_->setFixedWidth(std::max(width, 100));
  unreadableNote_->adjustSize();
  unreadableNote_->move((canvas_->width() - unreadableNote_->width()) / 2,
                        (canvas_->height() - unreadableNote_->height()) / 2);
}

void EditorPage::tellOfSave(const DocumentSaveState& state) {
  // Compares with the last reason told. Two states with the same failure give one message and
  // another reason gives a new one. A state without a failure clears the memory, so the same
  // reason is told again if it returns later.
  if (state.failure() == toldSaveFailure_) return;
  toldSaveFailure_ = state.failure();
  // One message for a run of failures with the same reason.
  if (toldSaveFailure_) tell(QStringLiteral("The document could not be saved: %1").arg(*toldSaveFailure_));
}

void EditorPage::updateAppBar() {
  // State changes can ask for an update when no document is installed, and then there is no bar to
  // show or hide.
  if (!appBar_) return;
  // Presentations and full screen show the canvas alone.
  appBar_->setVisible(chromeShown_ && !presenting_ && !chromeHost_->fullScreen());
}

// Stores the wish and leaves the decision to updateAppBar(): a bar that is wanted still stays
// hidden during a presentation or in full screen, and appears once that ends.
void EditorPage::showChrome(bool shown) {
  chromeShown_ = shown;
  updateAppBar();
  // Without an input holder the body hears it from here.
  if (body_ && !runtime_->input()) body_->setHideUi(shown ? HideState::visible : HideState::keyboard);
}

EditToolbar* EditorPage::toolbar() const { return body_ ? body_->toolbar() : nullptr; }

EditorPage::ToolbarPlace EditorPage::toolbarPlace() const {
  return body_ ? body_->layoutState().toolbar : ToolbarPlace::hidden;
}

// Needs an installed runtime, as it dereferences runtime_ at once. The holders are passed as
// references for the navigator's lifetime, which ends before the runtime's; values that change,
// such as the viewport size or the location, are passed as functions.
NavigatorSources EditorPage::navigatorSources() {
  NavigatorSources sources{
      .bloc = runtime_->bloc(),
      .transform = runtime_->transform(),
      .view = viewCubit(),
      .settings = environment_.context.settings,
      .viewportSize = [this] { return canvas_ ? QSizeF(canvas_->size()) : QSizeF(); },
      .cameraConstraints = [this] { return runtime_ ? runtime_->cameraConstraints() : CameraConstraints(); },
      .host = runtime_->handlerHost(),
      .bake =
          [this] {
            if (runtime_) runtime_->bakeViewport();
          },
      .embedded = runtime_->saveCubit().state().embedding().has_value(),
      .tools = runtime_->tools(),
      .controller = runtime_->controller(),
      .fileSystem = environment_.context.fileSystem,
      .pages = navigator_,
      .messages = environment_.context.messages,
      .documentLocation =
          [this] { return runtime_ ? runtime_->saveCubit().state().location() : AssetLocation::local(QString()); },
      .workers = environment_.context.workers};
  // A preview opens no further preview.
  if (!options_.embedding) {
    sources.previewDocument = [this](const ReadOnlyPreview& preview, QWidget* parent) -> QWidget* {
      return createReadOnlyPreview(environment_, navigator_, preview, parent);
    };
  }
  return sources;
}

NavigatorPlacement EditorPage::placeNavigator() const {
  // The body's own inputs, so the menu and the side panel never disagree.
  if (body_) return navigatorPlacement(navigatorInputs(body_->inputs()));
  // Before a body exists there are no layout inputs to share. The page's own size and a state of
  // not editing then give a placement to answer with.
  NavigatorPlacementInputs in;
  in.body = QSizeF(size());
  in.editing = false;
  return navigatorPlacement(in);
}

// Gives the runtime's view holder if it has one, else the page's own, made on demand. The
// reference holds until the views are dropped, so it must not be kept beyond that.
EditorViewCubit& EditorPage::viewCubit() {
  if (runtime_ && runtime_->view()) return *runtime_->view();
  if (!ownView_) ownView_ = std::make_unique<EditorViewCubit>();
  return *ownView_;
}

// Both events are observed and not consumed: the base class decides the result. After dropViews()
// canvas_ is null, so late events of the old canvas match nothing here.
bool EditorPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == canvas_ && event->type() == QEvent::Resize) placeUnreadableNote();
  if (watched == canvas_ && event->type() == QEvent::Show) {
    // Shown, the page may sit on another display than the one it was made on.
    refreshDisplayCalibration();
    // Another display, or the same one in another mode, has another calibration.
    if (QWindow* handle = window()->windowHandle(); handle && !screenConnection_) {
      screenConnection_ = connect(handle, &QWindow::screenChanged, this, [this] { refreshDisplayCalibration(); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Does nothing without settings, without the calibratedZoom flag or without a runtime. It may be
// called often: readDisplayCalibration() drops a result that matches the current one.
void EditorPage::refreshDisplayCalibration() {
  const SettingsCubit* settings = environment_.context.settings;
  if (!settings || !settings->state().hasFlag(QStringLiteral("calibratedZoom")) || !runtime_) return;
  detach(readDisplayCalibration(QPointer<EditorPage>(this)), QStringLiteral("Reading the display metrics"));
}

QCoro::Task<> EditorPage::readDisplayCalibration(QPointer<EditorPage> page) {
  const std::optional<DisplayMetrics> metrics = co_await SysAPI::getDisplayMetrics();
  // The page, its runtime or the view holder may have gone while the metrics were read, so each is
  // checked before the result is stored.
  if (!page || !page->runtime_) co_return;
  EditorViewCubit& view = page->viewCubit();
  if (view.isClosed()) co_return;
  auto profile = std::make_shared<const DisplayCalibrationProfile>(readDisplayCalibrationProfile(*page, metrics));
  const auto& current = view.state().displayCalibration;
  // The same key means the same calibration. Returning here avoids a state change, and with it
  // needless updates of those who watch the view holder.
  if (current && current->key == profile->key) co_return;
  if (metrics)
    Logger::instance().info(QStringLiteral("Display metrics: %1 x %2 dpi (%3)")
                                .arg(metrics->dpiX)
                                .arg(metrics->dpiY)
                                .arg(metrics->name.isEmpty() ? metrics->displayId : metrics->name));
  view.setDisplayCalibration(std::move(profile));
}

namespace {

// Tells whether typed keys belong to a text widget. A read-only line edit does not count, so
// shortcuts work while it has the focus; the multi-line editors and spin boxes count even when
// they are read-only.
bool textFieldHasFocus() {
  const QWidget* focus = QApplication::focusWidget();
  if (focus && (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
                qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus))) {
    if (const auto* line = qobject_cast<const QLineEdit*>(focus); !line || !line->isReadOnly()) return true;
  }
  return false;
}

// What the keyboard still does while a label on the canvas is typed: the
// keys that type or edit it never reach these (the canvas takes them first).
bool servedWhileTypingALabel(const ShortcutIntent& intent) {
  return intent.type == QLatin1String("SaveIntent") || intent.type == QLatin1String("ChangeToolIntent");
}

}  // namespace

// Covers both places where text is typed: a focused Qt field and a label on the canvas, which has
// no such widget and is known to the runtime.
bool EditorPage::isEditingText() const { return textFieldHasFocus() || (runtime_ && runtime_->isEditingText()); }

// Climbs from the focused widget towards this page and reports another EditorPage met on the way.
// When this page is itself nested and the focus lies in the page around it, the climb misses this
// one and meets the outer page, which counts as well, so two pages do not serve the same key.
bool EditorPage::focusIsInNestedPage() const {
  for (const QWidget* at = QApplication::focusWidget(); at && at != this; at = at->parentWidget()) {
    if (qobject_cast<const EditorPage*>(at)) return true;
  }
  return false;
}

bool EditorPage::shortcutsEnabled(const ShortcutIntent& intent) const {
  // The face test also shuts out a provisional document, whose frame is visible while face_ is
  // still loading.
  if (!isVisible() || face_ != Face::editor || !runtime_) return false;
  // A dialog above the editor keeps its keys to itself, and so do a popup,
  // another window and a preview of another document inside this page.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  if (const QWidget* active = QApplication::activeWindow(); active && active != window()) return false;
  if (focusIsInNestedPage()) return false;
  if (options_.embedding && embeddedDroppedIntents().contains(intent.type)) return false;
  // A focused text field refuses every intent, save included. While a label on the canvas is typed
  // and no field has the focus, SaveIntent and ChangeToolIntent still pass and UndoIntent, for
  // example, does not.
  if (isEditingText() && (textFieldHasFocus() || !servedWhileTypingALabel(intent))) return false;
  // An intent without an action is refused. SettingsIntent is such a case when the environment
  // gives no openSettings function.
  return actions_.has(intent.type);
}

// Runs at each install, and disposeRuntime() deletes the object made here. The listener takes over
// changed key bindings while the document is open; it checks shortcuts_ because that pointer is
// null between two documents.
void EditorPage::bindShortcuts() {
  if (!environment_.shortcuts) return;
  shortcuts_ = new GlobalShortcuts(
      *this, [this](const ShortcutIntent& intent) { return shortcutsEnabled(intent); },
      [this](const ShortcutIntent& intent) { actions_.invoke(intent); });
  shortcuts_->setShortcuts(environment_.shortcuts->getShortcuts());
  shortcutSubscription_ = environment_.shortcuts->addListener([this] {
    if (shortcuts_ && environment_.shortcuts) shortcuts_->setShortcuts(environment_.shortcuts->getShortcuts());
  });
}

// Called once, from the constructor, before any document exists. The actions therefore survive
// reloads and have to check for a runtime when they run, not when they are set up.
void EditorPage::buildActions() {
  buildDocumentActions();
  buildCameraActions();
  buildPageActions();
  buildWindowActions();
  buildToolActions();
}

void EditorPage::buildDocumentActions() {
  // Paste and select all belong to the tool on the canvas. A tool without
  // its own asks the editor back, which then has nothing more to do.
  for (const auto& [name, intent] : {std::pair(QStringLiteral("PasteIntent"), HandlerIntent::pasteText),
                                     std::pair(QStringLiteral("SelectAllIntent"), HandlerIntent::selectAllText)}) {
    actions_.set(name, [this, intent = intent](const QVariantMap&) {
      auto* canvas = dynamic_cast<EditorCanvas*>(canvas_);
      // runningHandlerAction_ stops a loop: the canvas may hand the intent back to the editor,
      // which would call the canvas again without end. A canvas of another type has no handler
      // action to run.
      if (!canvas || runningHandlerAction_) return;
      runningHandlerAction_ = true;
      canvas->runHandlerAction(intent);
      runningHandlerAction_ = false;
    });
  }
  actions_.set(QStringLiteral("SearchIntent"), [this](const QVariantMap&) {
    if (searchButton_ && searchButton_->isVisibleTo(this)) searchButton_->openView();
  });
  // Both change the document: a read-only preview has neither.
  actions_.set(QStringLiteral("BackgroundIntent"), [this](const QVariantMap&) {
    // The dialog needs a loaded document that may be edited. The handler host may be null all the
    // same; pickOneFile() then gives no file.
    if (!runtime_ || !asLoaded(runtime_->bloc().state()) || !chromeHost_->editable()) return;
    HandlerHost* host = runtime_->handlerHost();
    openBackgroundDialog(
        this, runtime_->bloc(),
        {.pickFile = [host](bool svg) { return pickOneFile(host, svg); },
         .paletteChooser = paletteChooserFor(environment_.context.fileSystem, &runtime_->bloc()),
         .dark = VireoTheme::of(this).scheme.dark});
  });
  // The pack manager with the document's own packs; the palette dialog only to view and edit.
  actions_.set(QStringLiteral("PacksIntent"), [this](const QVariantMap&) {
    if (!runtime_ || !chromeHost_->editable()) return;
    openPacksDialog(this, {.hideDocumentActions = false,
                           .context = {.fileSystem = environment_.context.fileSystem,
                                       .bloc = &runtime_->bloc(),
                                       .fonts = environment_.context.fonts}});
  });
  actions_.set(QStringLiteral("ColorPaletteIntent"), [this](const QVariantMap&) {
    if (!runtime_ || !environment_.context.fileSystem) return;
    openColorPalettePicker(this, environment_.context.fileSystem,
                           {.viewMode = true, .initialColor = SRGBColor(0xFFFFFFFF), .bloc = &runtime_->bloc()});
  });
  actions_.set(QStringLiteral("UndoIntent"), [this](const QVariantMap&) {
    if (runtime_) runtime_->bloc().sendUndo();
  });
  actions_.set(QStringLiteral("RedoIntent"), [this](const QVariantMap&) {
    if (runtime_) runtime_->bloc().sendRedo();
  });
  actions_.set(QStringLiteral("SaveIntent"), [this](const QVariantMap&) {
    if (!runtime_ || !runtime_->bloc().state() || runtime_->bloc().state()->kind() != DocumentState::Kind::editing)
      return;
    const DocumentSaveState& save = runtime_->saveCubit().state();
    // For an embedding whose save() is true the state is set to saved and no write is started
    // here. Other documents go through saveDocument(), which lets pending strokes settle first.
    if (save.embedding() && save.embedding()->save()) {
      runtime_->saveCubit().setSaveState({.saved = SaveState::saved});
      return;
    }
    detach(saveDocument(QPointer<EditorPage>(this)), QStringLiteral("save"));
  });
  actions_.set(QStringLiteral("ExportIntent"), [this](const QVariantMap& arguments) {
    const bool isTextBased = arguments.value(QStringLiteral("isTextBased")).toBool();
    exportOpenDocument([isTextBased](QWidget* context, const NoteData& document) {
      return exportData(context, document, isTextBased);
    });
  });
  // The picture exports open the export dialog over the current view.
  for (const auto& [name, format] : {std::pair(QStringLiteral("ImageExportIntent"), ExportFormat::png),
                                     std::pair(QStringLiteral("SvgExportIntent"), ExportFormat::svg),
                                     std::pair(QStringLiteral("PdfExportIntent"), ExportFormat::pdf)}) {
    actions_.set(name, [this, format = format](const QVariantMap&) { openExportDialog(format); });
  }
  // An embedded editor has no action for new documents, so shortcutsEnabled() refuses the key as
  // well.
  if (!options_.embedding) {
    actions_.set(QStringLiteral("NewIntent"), [this](const QVariantMap& arguments) {
      if (arguments.value(QStringLiteral("fromTemplate")).toBool()) {
        openTemplates();
        return;
      }
      // Leaves through leaveTo(), which settles unsaved work first. Going straight to the route
      // would skip that question.
      detach(leaveTo(QStringLiteral("/new")), QStringLiteral("new document"));
    });
  }
}

void EditorPage::buildCameraActions() {
  actions_.set(QStringLiteral("ZoomIntent"), [this](const QVariantMap& arguments) {
    if (!runtime_ || runtime_->transform().isClosed() || !canvas_) return;
    const QPointF centre(canvas_->width() / 2.0, canvas_->height() / 2.0);
    // The panel's displayZoom() is the size that counts as 100 percent on this display; without a
    // panel it is 1. With a display zoom of 2, a zoom step of 0.1 and a current size of 3, the
    // step is 0.2: zooming in aims at 3.2, zooming out at 2.8, and a reset at 2. The camera
    // constraints may still limit the target.
    const double displayZoom = zoomPanel_ ? zoomPanel_->displayZoom() : 1;
    TransformCubit& transform = runtime_->transform();
    double target = displayZoom;
    if (!arguments.value(QStringLiteral("reset")).toBool()) {
      double step = environment_.context.settings->state().zoomStep() * displayZoom;
      if (arguments.value(QStringLiteral("zoomOut")).toBool()) step = -step;
      target = transform.state().size + step;
    }
    transform.sizeConstrained(centre, runtime_->cameraConstraints(), target);
    // The new zoom is drawn sharp, not the old image scaled.
    runtime_->bakeViewport();
  });
  actions_.set(QStringLiteral("RotateIntent"), [this](const QVariantMap& arguments) {
    if (!runtime_ || runtime_->transform().isClosed() || !canvas_) return;
    const QPointF centre(canvas_->width() / 2.0, canvas_->height() / 2.0);
    // The setting is in degrees and the camera turns in radians: a step of 90 gives about 1.571.
    // Without the argument "right" the sign is reversed, so a missing argument turns left.
    double angle = environment_.context.settings->state().rotationStep() * std::numbers::pi / 180;
    if (!arguments.value(QStringLiteral("right")).toBool()) angle = -angle;
    runtime_->transform().rotateConstrained(centre, runtime_->cameraConstraints(), angle);
    runtime_->bakeViewport();
  });
}

// Moving between pages and out of the presentation.
void EditorPage::buildPageActions() {
  auto switchPage = [this](int delta) {
    if (!runtime_) return;
    const DocumentStatePtr state = runtime_->bloc().state();
    // Pages are switched while editing and not during a presentation, where the keys for next and
    // previous go to the running show.
    if (!state || state->kind() != DocumentState::Kind::editing) return;
    const auto* loaded = asLoaded(state);
    // By stem: the state names its page so, not by the name shown.
    const QStringList pages = loaded->data().getPages(true);
    const qsizetype index = pages.indexOf(loaded->pageName());
    const qsizetype next = index + delta;
    // No wrap-around at either end.
    if (index < 0 || next < 0 || next >= pages.size()) return;
    runtime_->bloc().add(PageChanged({.pageName = pages[next]}));
  };
  actions_.set(QStringLiteral("NextPageIntent"), [switchPage](const QVariantMap&) { switchPage(1); });
  actions_.set(QStringLiteral("PreviousPageIntent"), [switchPage](const QVariantMap&) { switchPage(-1); });
  // The running show's next, previous and toggle; nothing outside a show.
  auto presentation = [this](void (GeneralPresentationHandler::*command)(HandlerHost&)) {
    if (!runtime_) return;
    const auto presenting = asPresenting(runtime_->bloc().state());
    HandlerHost* host = runtime_->handlerHost();
    // The member pointer lets one function serve next, previous and toggle. The show, its handler
    // and the host must all be there, otherwise the key does nothing.
    if (presenting && presenting->handler() && host) (*presenting->handler().*command)(*host);
  };
  actions_.set(QStringLiteral("NextIntent"),
               [presentation](const QVariantMap&) { presentation(&GeneralPresentationHandler::next); });
  actions_.set(QStringLiteral("PreviousIntent"),
               [presentation](const QVariantMap&) { presentation(&GeneralPresentationHandler::previous); });
  actions_.set(QStringLiteral("TogglePresentationIntent"),
               [presentation](const QVariantMap&) { presentation(&GeneralPresentationHandler::toggle); });
  actions_.set(QStringLiteral("ExitIntent"), [this](const QVariantMap&) {
    if (!runtime_) return;
    // Escape also closes the property card that a tool bar button or a
    // selection opened (a pinned card stays).
    if (ToolCubit* tools = runtime_->tools(); tools && tools->state().selection) tools->resetSelection();
    runtime_->bloc().add(PresentationModeExited());
  });
}

// The chrome, full screen and the settings.
void EditorPage::buildWindowActions() {
  actions_.set(QStringLiteral("HideUIIntent"), [this](const QVariantMap&) {
    if (!runtime_) return;
    // With an input holder the change takes a detour: the holder toggles its state, and the
    // subscription from subscribeToRuntime() then calls showChrome(). Calling that here as well
    // would apply the change twice.
    if (EditorInputCubit* input = runtime_->input()) {
      input->toggleKeyboardHideUI();
    } else {
      showChrome(!chromeShown_);
    }
  });
  actions_.set(QStringLiteral("FullScreenIntent"), [this](const QVariantMap&) {
    if (!options_.embedding) {
      if (environment_.toggleFullScreen) environment_.toggleFullScreen();
      return;
    }
    // An embedding switches its own full screen, and the window's only when its mode says so.
    if (!runtime_ || runtime_->saveCubit().isClosed()) return;
    DocumentSaveCubit& save = runtime_->saveCubit();
    const std::optional<SaveEmbedding> embedding = save.state().embedding();
    if (!embedding) return;
    // The embedding's mode decides two things: whether the user may toggle at all, and whether the
    // window follows. The app bar needs no call here, since the save subscription sees the flag
    // flip and updates it.
    const EmbedFullScreenFlags flags = embedFullScreenFlags(embedding->fullScreen());
    if (!flags.allowToggle) return;
    const bool next = !save.state().fullScreen();
    save.changeFullScreen(next);
    if (flags.changeWindow && environment_.context.windowCubit)
      environment_.context.windowCubit->changeFullScreen(next);
  });
  if (environment_.openSettings) {
    actions_.set(QStringLiteral("SettingsIntent"), [this](const QVariantMap&) { environment_.openSettings(); });
  }
}

void EditorPage::buildToolActions() {
  actions_.set(QStringLiteral("ChangeToolIntent"), [this](const QVariantMap& arguments) {
    // A missing index reads as 0, since toInt() on an empty QVariant gives 0; callers have to pass
    // the index they mean.
    if (runtime_) runtime_->changeTool(arguments.value(QStringLiteral("index")).toInt());
  });
  // Served by the canvas input while the keys are held.
  actions_.set(QStringLiteral("RotateDragIntent"), [](const QVariantMap&) {});
}

// The canvas size is taken as the dialog opens, so the export starts from the view the user sees
// at that moment.
void EditorPage::openExportDialog(ExportFormat format) {
  if (!runtime_ || !canvas_ || !asLoaded(runtime_->bloc().state())) return;
  detach(showExportAndTell(this, &runtime_->bloc(), format, QSizeF(canvas_->size()), environment_.context.workers),
         QStringLiteral("export"));
}

// Takes the page as a QPointer because the dialog can outlast it. A failure is kept as text and
// told after the try block, if the page is still there to tell it.
QCoro::Task<> EditorPage::showExportAndTell(QPointer<EditorPage> page, DocumentBloc* bloc, ExportFormat format,
                                            QSizeF viewSize, Workers* workers) {
  QString failure;
  try {
    auto showing = showExportDialog(page, bloc, {.format = format}, viewSize, workers);
    co_await showing;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (!failure.isEmpty() && page) page->tell(QStringLiteral("The export could not be made: %1").arg(failure));
}

// Takes the state once and passes it on, so an export that has started keeps to that state even if
// the bloc moves to another one in the meantime.
void EditorPage::exportOpenDocument(DocumentExport start) {
  if (!runtime_) return;
  DocumentStatePtr state = runtime_->bloc().state();
  if (!asLoaded(state)) return;
  detach(exportAndTell(this, std::move(state), environment_.context.workers, std::move(start)),
         QStringLiteral("export the document"));
}

QCoro::Task<> EditorPage::exportAndTell(QPointer<EditorPage> page, DocumentStatePtr state, Workers* workers,
                                        DocumentExport start) {
  QString failure;
  try {
    // The document as a save would write it: the open page and the name as they are now.
    auto collecting = state->saveData(workers);
    const std::optional<NoteData> document = co_await collecting;
    // Without collected data there is nothing to export, and without the page there is no parent
    // widget for what start opens. Either way this ends without a message.
    if (!document || !page) co_return;
    auto exporting = start(page, *document);
    co_await exporting;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (!failure.isEmpty() && page) page->tell(QStringLiteral("The document could not be exported: %1").arg(failure));
}

// Answers whether leaving now could lose something. A document that is loading or provisional
// counts as unsaved; a closed save holder does not. Otherwise both the save state and the pending
// view state must be settled, so a fully saved document whose camera has moved still gives true.
bool EditorPage::hasUnsavedWork() const {
  // The error page holds no document: nothing to lose.
  if (face_ == Face::failure) return false;
  if (!runtime_ || provisional_) return true;
  if (runtime_->saveCubit().isClosed()) return false;
  return runtime_->saveCubit().state().saved() != SaveState::saved || runtime_->hasPendingViewState();
}

// Gives nullopt when the page may close without a question. The order matters: pending strokes
// enter the document first, then running saves finish, and the state is judged after that. Judged
// earlier, a stroke might be missed, or a question asked about work that is just being written.
QCoro::Task<std::optional<CloseRequest>> EditorPage::closeRequest() {
  QPointer<EditorPage> self(this);
  // A stroke ended just before the close is part of the document first.
  if (runtime_ && !runtime_->bloc().isClosed()) {
    auto settling = runtime_->settle();
    co_await settling;
    if (!self) co_return std::nullopt;
  }
  auto writing = waitForWritingSave();
  co_await writing;
  if (!self) co_return std::nullopt;
  // A document still loading counts as unsaved work too.
  if (!hasUnsavedWork()) co_return std::nullopt;
  // Only the view state (camera, page, tool) waits: it is written without a
  // question, as the user changed nothing in the document.
  if (runtime_ && !runtime_->saveCubit().isClosed() && runtime_->saveCubit().state().saved() == SaveState::saved) {
    auto viewState = runtime_->saveViewState();
    co_await viewState;
    // Asked again after the write, because the view state may still be pending if it could not be
    // stored. Then the question below follows instead of a silent loss.
    if (!self || !runtime_ || !hasUnsavedWork()) co_return std::nullopt;
  }
  co_return CloseRequest{AppLocalizations::of(this).thereAreUnsavedChanges(), [self] { return savePage(self); }};
}

// Saves on behalf of the close question and answers whether everything is now stored. A document
// already saved has at most its view state to write, so a full save is skipped.
QCoro::Task<std::optional<bool>> EditorPage::saveBeforeClose() {
  // A document still loading has nothing of the user's to write yet.
  if (!runtime_ || provisional_ || runtime_->bloc().isClosed()) co_return false;
  QPointer<EditorPage> self(this);
  if (runtime_->saveCubit().state().saved() == SaveState::saved) {
    auto viewState = runtime_->saveViewState();
    co_await viewState;
  } else {
    auto saving = runtime_->bloc().save(true);
    co_await saving;
  }
  if (!self || !runtime_) co_return false;
  // The answer comes from the state and not from the save call, so a save that failed, or an edit
  // made while it ran, gives false and keeps the page from closing as if all were written.
  co_return !hasUnsavedWork();
}

QCoro::Task<> EditorPage::waitForWritingSave() {
  // The file is then whole, and what the saves wrote is no work to lose:
  // the one writing and those waiting for their turn.
  if (!runtime_ || runtime_->saveCubit().isClosed()) co_return;
  auto writing = runtime_->saveCubit().idle();
  co_await writing;
}

// Decides whether the page may be left, asking the user if it must. While one question is open a
// second call gets false at once, so two dialogs cannot stack up. leaving_ has to be cleared on
// every path where the page survives; the early returns in between are those where it is gone.
QCoro::Task<bool> EditorPage::mayLeave() {
  if (leaving_) co_return false;
  leaving_ = true;
  QPointer<EditorPage> self(this);
  auto writing = waitForWritingSave();
  co_await writing;
  if (!self) co_return false;
  bool leave = !hasUnsavedWork();
  const CloseGuard::Ask ask = environment_.ask ? environment_.ask : CloseGuard::Ask(&CloseGuard::askWithDialog);
  const CloseRequest request{AppLocalizations::of(this).thereAreUnsavedChanges(), [self] { return savePage(self); }};
  // There are three ways on: nothing unsaved leaves at once, autosave tries to save first, and
  // otherwise the user is asked first.
  if (!leave && runtime_ && runtime_->saveCubit().hasAutosave(nullptr)) {
    // Saving needs no question when autosave would write it anyway; a
    // failed save says why and asks.
    auto saving = CloseGuard::saveOrDiscard(ask, QPointer<QWidget>(this), request);
    leave = co_await saving;
    if (!self) co_return false;
  } else if (!leave) {
    // The first question carries an empty save function, so it only fetches the answer. The saving
    // follows through saveOrDiscard() with the full request, which can ask again if it fails.
    auto asking = ask(this, CloseRequest{request.message, {}});
    const CloseAnswer answer = co_await asking;
    if (!self) co_return false;
    if (answer == CloseAnswer::save) {
      auto saving = CloseGuard::saveOrDiscard(ask, QPointer<QWidget>(this), request);
      leave = co_await saving;
      if (!self) co_return false;
    } else {
      // Discard leaves and gives up the work. Any other answer that is not save keeps the page
      // open.
      leave = answer == CloseAnswer::discard;
    }
  }
  leaving_ = false;
  co_return leave;
}

void EditorPage::openTemplates() {
  QPointer<EditorPage> self(this);
  // The new document takes this page's place once unsaved work is settled.
  RouteOpener open = [self](const QString& location, std::any extra, bool replace) {
    if (!self || !self->navigator_) return;
    // A pushed route opens on top of this page, so nothing is lost and no question is needed. A
    // replacing route ends the page and therefore goes through leaveWith().
    if (!replace) {
      self->navigator_->push(location, std::move(extra));
      return;
    }
    detach(self->leaveWith([self, location, extra] {
      if (self && self->navigator_) self->navigator_->go(location, extra);
    }),
           QStringLiteral("new document from a template"));
  };
  // The dialog gets the bloc and the controller while a document is loaded; otherwise both are
  // null and it has no open document to work with.
  const bool editing = runtime_ && asLoaded(runtime_->bloc().state());
  showTemplateDialog(this, {.settings = environment_.context.settings,
                            .fileSystem = environment_.context.fileSystem,
                            .navigate = std::move(open),
                            .bloc = editing ? &runtime_->bloc() : nullptr,
                            .controller = editing ? runtime_->controller() : nullptr});
}

// Goes to a route if the page may be left, and answers whether it may. Without a navigator the
// answer is the same but nothing moves.
QCoro::Task<bool> EditorPage::leaveTo(QString location) {
  // Set while leaveWith() runs its function: the user has already answered there, and a second
  // question for the same departure is skipped.
  bool leave = leaveGranted_;
  if (!leave) {
    QPointer<EditorPage> self(this);
    auto asking = mayLeave();
    leave = co_await asking;
    if (!self) co_return false;
  }
  if (leave && navigator_) navigator_->go(location);
  co_return leave;
}

QCoro::Task<> EditorPage::leaveWith(std::function<void()> proceed) {
  QPointer<EditorPage> self(this);
  auto asking = mayLeave();
  if (!co_await asking || !self) co_return;
  // Whatever proceed starts leaves at once: the question was answered.
  leaveGranted_ = true;
  // The permission lasts for this call alone. What proceed starts reads the flag as it begins;
  // anything it puts off until later has to ask again.
  proceed();
  // proceed usually navigates away and may destroy this page, so the flag is reset only if the
  // page still exists.
  if (self) leaveGranted_ = false;
}

// Closes the document and waits until that is done, unlike disposeRuntime(), which hands the close
// on and returns. The raised generation stops a load still under way from installing a runtime
// into the flushed page.
QCoro::Task<> EditorPage::flush() {
  if (!runtime_) co_return;
  ++loadGeneration_;
  if (provisional_) runtime_->discardViewState();
  // The runtime moves into a local before the views go. Functions that look runtime_ up then find
  // none, while holders the views refer to directly stay alive until dropViews() has destroyed
  // those views.
  std::unique_ptr<EditorRuntime> runtime = std::move(runtime_);
  dropViews();
  auto closing = closeRuntime(std::move(runtime));
  co_await closing;
}

}  // namespace quillet
