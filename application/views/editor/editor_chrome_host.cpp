/*
 * Carries out what the tool bar and the main menu ask by passing it to the editor page, its
 * runtime, its actions or the callbacks of its environment. The page is held through a guarded
 * pointer and may be gone, so commands then do nothing and queries answer with a default. Settings
 * and full screen travel as named intents through invokeIntent. Leaving takes two steps:
 * guardLeave hands the page a continuation, and the navigation itself belongs inside that
 * continuation.
 */
#include <application/views/editor/editor_chrome_host.h>
#include <application/dialogs/collaboration/collaboration_dialog.h>
#include <application/services/networking/networking_service.h>

#include <application/api/save/export_helpers.h>
#include <application/cubits/editor_input.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/cubits/saving/embed_options.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/logging/logger.h>
#include <application/views/navigation/open_file.h>
#include <application/views/navigation/route_table.h>
#include <application/views/editor/editor_page.h>
#include <application/views/error/error_page.h>
#include <application/views/editor/navigator_placement.h>
#include <application/views/navigator/document_navigator.h>
#include <async_state/async/detach.h>
#include <material_vireo/window/window_cubit.h>
#include <quillet_api/converter/xopp_export.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>

#include <QDialog>
#include <QVBoxLayout>

namespace quillet {

void EditorChromeHost::changeTool(int index) {
  if (page_ && page_->runtime_) page_->runtime_->changeTool(index);
}

// A missing page, a missing runtime and a runtime that answers false all end in the same log line.
void EditorChromeHost::openAddDialog() {
  if (!page_ || !page_->runtime_ || !page_->runtime_->openAddDialog())
    Logger::instance().info(QStringLiteral("This editor has no catalogue of tools"));
}

// Asks from the inside out: the embedding's own state, then the window cubit, then the widget's
// window. A closed save cubit is skipped, not read.
bool EditorChromeHost::fullScreen() const {
  if (!page_) return false;
  // An embedded editor may be in full screen inside an ordinary window.
  if (page_->runtime_ && !page_->runtime_->saveCubit().isClosed() && page_->runtime_->saveCubit().state().fullScreen())
    return true;
  // When there is a window cubit its state is the answer, even if Qt reports something else for
  // the window.
  if (const WindowCubit* window = page_->environment_.context.windowCubit) return window->state().fullScreen;
  return page_->window()->isFullScreen();
}

QWidget* EditorChromeHost::createMainMenu(QWidget* parent, bool floating) {
  if (!page_) return nullptr;
  return new MainPopupMenu(*this, page_->viewCubit(), floating, parent);
}

// Only an embedding can make the editor read-only. With no page, no runtime, a closed save cubit
// or no embedding the answer is true.
bool EditorChromeHost::editable() const {
  if (!page_ || !page_->runtime_ || page_->runtime_->saveCubit().isClosed()) return true;
  const std::optional<SaveEmbedding>& embedding = page_->runtime_->saveCubit().state().embedding();
  return !embedding || embedding->editable();
}

// Builds a fresh snapshot on each call; nothing here updates a state already handed out. Without a
// page it is the default state.
MainMenuState EditorChromeHost::menuState() const {
  MainMenuState state;
  if (!page_) return state;
  EditorPage& page = *page_;
  state.embedded = page.options_.embedding.has_value();
  state.editable = editable();
  state.canOpen = state.embedded && bool(page.environment_.openFromEmbedding);
  state.fullScreen = fullScreen();
  state.canToggleFullScreen = bool(page.environment_.toggleFullScreen);
  if (page.options_.embedding) {
    // For an embedded editor the flags of its embedding replace the callback test above.
    state.canToggleFullScreen =
        embedFullScreenFlags(embeddingFromQuery(*page.options_.embedding).fullScreen()).allowToggle;
  }
  if (const SettingsCubit* settings = page.environment_.context.settings) {
    // The open document is left out of the recent files: with a, b and c in the history and b
    // open, the menu gets a and c. Without a usable save cubit an empty local path stands in for
    // it.
    const AssetLocation current = page.runtime_ && !page.runtime_->saveCubit().isClosed()
                                      ? page.runtime_->saveCubit().state().location()
                                      : AssetLocation::local(QString());
    for (const AssetLocation& location : settings->state().history())
      if (location != current) state.history.append(location);
  }
  // Uses the page's own placement, so the menu's entries agree with where the page puts the
  // navigator.
  const NavigatorPlacement placement = page.placeNavigator();
  state.navigatorEntries = placement.menuEntries;
  state.entryOpensSidePanel = placement.entryOpensSidePanel;
  state.window = page.window()->size();
  // Having a service enables the collaboration entry; only an active one counts as connected.
  if (NetworkingService* service = page.runtime_ ? page.runtime_->networking() : nullptr) {
    state.collaborationEnabled = true;
    state.collaborationConnected = service->isActive();
  }
  return state;
}

bool EditorChromeHost::invokeIntent(const QString& type, const QVariantMap& arguments) {
  return page_ && page_->actions_.invoke({type, arguments});
}

// The task is detached, so this returns before the page has decided. Code that needs the editor to
// be left belongs in proceed, not after this call. Without a page proceed is dropped and does not
// run.
void EditorChromeHost::guardLeave(std::function<void()> proceed) {
  if (page_) detach(page_->leaveWith(std::move(proceed)), QStringLiteral("leave the editor"));
}

// The two below run only after guardLeave allowed leaving.
void EditorChromeHost::leaveEditor() {
  if (page_ && page_->navigator_) page_->navigator_->go(QStringLiteral("/"));
}

void EditorChromeHost::openFile(const AssetLocation& location) {
  // The qualification is needed: inside the class, the plain name would find this method instead
  // of the free function.
  if (page_ && page_->navigator_) quillet::openFile(*page_->navigator_, true, location);
}

void EditorChromeHost::exportXopp() {
  if (!page_) return;
  // A document without metadata is exported without a name, not refused.
  page_->exportOpenDocument([](QWidget* context, const NoteData& document) {
    const std::optional<FileMetadata> metadata = document.getMetadata();
    return quillet::exportXopp(context, xoppExporter(document),
                               metadata ? std::optional<QString>(metadata->name()) : std::nullopt);
  });
}

void EditorChromeHost::openSettings() { invokeIntent(QStringLiteral("SettingsIntent"), {}); }

void EditorChromeHost::toggleFullScreen() { invokeIntent(QStringLiteral("FullScreenIntent"), {}); }

// The input cubit holds the hidden state when there is one; otherwise the page's own intent does
// the hiding.
void EditorChromeHost::enterTouchHideUI() {
  if (!page_ || !page_->runtime_) return;
  if (EditorInputCubit* input = page_->runtime_->input()) {
    input->enterTouchHideUI();
  } else {
    invokeIntent(QStringLiteral("HideUIIntent"), {});
  }
}

void EditorChromeHost::showCollaboration() {
  if (!page_ || !page_->runtime_) return;
  NetworkingService* service = page_->runtime_->networking();
  if (!service) return;
  // The lambdas below keep this guarded copy instead of the host, because they may run long after
  // this method has returned and the page may be gone by then.
  QPointer<EditorPage> page = page_;
  auto join = [page](const QString& address, std::optional<CollaborationSettings> settings) {
    if (!page) return;
    // The joined document takes this editor's place once it may be left.
    page->chromeHost_->guardLeave([page, address, settings] {
      // Tested again, since the page can go away while the leave guard is waiting.
      if (!page || !page->navigator_) return;
      // An any_cast matches the exact type, so the settings are stored without their optional; an
      // empty any means none were chosen.
      page->navigator_->go(QStringLiteral("/connect"),
                           CollaborationJoin{.url = address, .settings = settings ? std::any(*settings) : std::any()});
    });
  };
  detach(showCollaborationDialog(page_, *service, page_->environment_.context.settings, page_->runtime_->view(),
                                 std::move(join)),
         QStringLiteral("collaboration dialog"));
}

// Where the side panel does not fit: the same pages over the whole window.
void EditorChromeHost::openNavigatorDialog(NavigatorPage) {
  if (!page_ || !page_->runtime_) return;
  auto* dialog = new QDialog(page_->window());
  dialog->setObjectName(QStringLiteral("navigatorDialog"));
  // Closing is what frees the dialog and, as its child, the navigator, so both connections below
  // end in close().
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(0, 0, 0, 0);
  auto* navigator = new DocumentNavigator(page_->navigatorSources(), true, dialog);
  column->addWidget(navigator);
  QObject::connect(navigator, &DocumentNavigator::closeRequested, dialog, &QDialog::close);
  // The pages follow the document: they must not outlive its editor.
  QObject::connect(page_, &QObject::destroyed, dialog, &QDialog::close);
  dialog->resize(page_->window()->size());
  // Returns at once and leaves the dialog open, which is why it lives on the heap and not in this
  // scope.
  dialog->open();
}

// A host page hears nothing on this platform; the navigator's preview
// closes or opens its file through its own actions.
void EditorChromeHost::openFromEmbedding() {
  if (page_ && page_->environment_.openFromEmbedding) page_->environment_.openFromEmbedding();
}

void EditorChromeHost::exitEmbedding() {
  if (page_ && page_->environment_.exitEmbedding) page_->environment_.exitEmbedding();
}

}  // namespace quillet
