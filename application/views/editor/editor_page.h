#pragma once

// The editor page: the one screen on which a document is open. It loads the
// document the route names, holds the per-document runtime while it is
// open, shows a progress indicator while loading, the error page when the
// open failed and the editor (app bar and canvas) otherwise, serves the
// editor's intents, binds their shortcuts for the window, and answers the
// window's close request while its document has unsaved work.

#include <application/views/navigation/close_guard.h>
#include <application/views/navigation/page_navigator.h>
#include <application/views/navigation/route_table.h>
#include <application/views/editor/editor_actions.h>
#include <application/views/editor/editor_body_layout.h>
#include <application/views/editor/editor_runtime.h>
#include <application/views/editor/navigator_placement.h>
#include <application/views/navigator/navigator_sources.h>
#include <async_state/async/completer.h>
#include <async_state/core/subscription.h>

#include <application/services/export/export_format.h>

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace quillet {

class Chordkit;
class DocumentBloc;
class EditToolbar;
class DocumentSearchButton;
class EditorAppBar;
class EditorBody;
class EditorChromeHost;
class EditorViewCubit;
class ErrorPage;
class GlobalShortcuts;
class MainPopupMenu;
class NoteData;
class Workers;
class PenOnlyToggle;
class ProgressPage;
class DocumentSaveState;
class DocumentState;
using DocumentStatePtr = std::shared_ptr<const DocumentState>;
class ZoomPanel;
struct EditorLoadFailure;
struct EditorOpening;

struct EditorEnvironment {
  EditorRuntimeContext context;
  // None: the editor runtime over the open document (`createEditorRuntime`).
  EditorRuntimeFactory factory;
  // None: no keyboard shortcuts.
  Chordkit* shortcuts = nullptr;
  // None: the page asks nobody before the window closes.
  CloseGuard* closeGuard = nullptr;
  // The window's part of the app bar (drag strip, window buttons).
  AppBarFactory windowPart;
  // The question before unsaved work is left; none: the alert dialog.
  CloseGuard::Ask ask;
  std::function<void()> openSettings;
  std::function<void()> toggleFullScreen;
  // Asked before a document of an unsupported file version opens; none:
  // the "Breaking changes" dialog over the page.
  std::function<QCoro::Task<bool>(int fileVersion)> confirmFileVersion;
  // An editor embedded in another's navigator: what its main menu's exit
  // and open entries do (the open entry shows only with one).
  std::function<void()> exitEmbedding;
  std::function<void()> openFromEmbedding;
};

class EditorPage : public QWidget {
  Q_OBJECT

 public:
  enum class Face { loading, failure, editor };

  EditorPage(ProjectPageOptions options, EditorEnvironment environment, PageNavigator* navigator,
             QWidget* parent = nullptr);
  ~EditorPage() override;

  Face face() const { return face_; }
  EditorRuntime* runtime() const { return runtime_.get(); }
  EditorAppBar* appBar() const { return appBar_; }
  DocumentSearchButton* searchButton() const { return searchButton_; }
  ErrorPage* errorPage() const { return errorPage_; }
  QWidget* canvas() const { return canvas_; }
  ZoomPanel* zoomPanel() const { return zoomPanel_; }
  PenOnlyToggle* penOnlyToggle() const { return penOnlyToggle_; }
  // The canvas with the bars and panels around it; none without a runtime.
  EditorBody* body() const { return body_; }
  // None with a runtime that has no tool runtime, and while the interface is hidden.
  EditToolbar* toolbar() const;
  MainPopupMenu* mainMenu() const { return mainMenu_; }
  // Where the tool bar sits now, by the settings, the size and the hidden interface.
  using ToolbarPlace = EditorToolbarPlace;
  ToolbarPlace toolbarPlace() const;
  GlobalShortcuts* shortcuts() const { return shortcuts_; }
  const EditorActions& actions() const { return actions_; }
  // Started by the route; a new one replaces the document.
  void reload(ProjectPageOptions options);

  // The document or the view state still has work to lose.
  bool hasUnsavedWork() const;
  // The window's close guard asks this page.
  QCoro::Task<std::optional<CloseRequest>> closeRequest();
  // Saves the document (or only the view state when the document is saved);
  // true when nothing is left unsaved afterwards.
  QCoro::Task<std::optional<bool>> saveBeforeClose();
  // Leaves the editor for `location` once the document is saved, or the
  // user chose to discard or the save failed and the user chose to
  // discard; cancelling stays. Every way out of the editor goes here.
  QCoro::Task<bool> leaveTo(QString location);
  // The template dialog over the open document; its new document replaces this page.
  void openTemplates();
  // The same guard, then `proceed` instead of a route; anything `proceed`
  // leaves through (a route, the New command) does not ask again.
  QCoro::Task<> leaveWith(std::function<void()> proceed);
  // Writes what is pending and closes the runtime; before the process ends.
  QCoro::Task<> flush();

 Q_SIGNALS:
  void faceChanged(Face face);
  void runtimeStarted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class EditorChromeHost;

  QCoro::Task<> load();
  // True when the editor may be left: nothing unsaved, saved now, or discarded.
  QCoro::Task<bool> mayLeave();
  // Until a save that is writing has ended, so it is not asked about.
  QCoro::Task<> waitForWritingSave();
  EditorViewCubit& viewCubit();
  NavigatorPlacement placeNavigator() const;
  // What the navigator's pages read and drive; only while a runtime is open.
  NavigatorSources navigatorSources();
  void showFailure(const EditorLoadFailure& failure);
  EditorRuntimeContext runtimeContext() const;
  // provisional: it shows the first pages of a document still being read,
  // takes no keys and saves nothing until the whole completes it.
  void install(std::unique_ptr<EditorRuntime> runtime, bool provisional = false);
  // The first pages of the document being loaded, shown while the rest is read.
  QCoro::Task<> showProvisional(EditorOpening opening, int generation);
  // The load's result over the first pages shown (none: it failed or was
  // cancelled): true when they became the whole document; otherwise they are
  // gone and the result is shown as if they had never been.
  bool completeProvisional(const EditorOpening* opening);
  void installAppBar(QVBoxLayout& column, QWidget* editor);
  void installCanvasControls(QWidget* editor);
  void installBody(QVBoxLayout& column, QWidget* editor);
  // Follows the runtime's holders: the input's hidden chrome, the window,
  // the save state and the bloc's page.
  void subscribeToRuntime();
  QCoro::Task<> startRuntime(int generation);
  void disposeRuntime();
  void dropViews();
  void buildActions();
  void buildDocumentActions();
  void buildCameraActions();
  void buildPageActions();
  void buildWindowActions();
  void buildToolActions();
  void bindShortcuts();
  bool shortcutsEnabled(const ShortcutIntent& intent) const;
  // The keyboard focus lies in another editor page inside this one (the
  // navigator's read-only preview of another document).
  bool focusIsInNestedPage() const;
  bool isEditingText() const;
  void setFace(Face face);
  // Reads which display shows the page, for the calibrated zoom; only while that is turned on.
  // Reads the display's metrics from the system services, then its profile.
  void refreshDisplayCalibration();
  static QCoro::Task<> readDisplayCalibration(QPointer<EditorPage> page);
  // Exports what the open document holds now (unsaved changes too) through
  // `start`; a failure is told. Nothing without a document.
  using DocumentExport = std::function<QCoro::Task<>(QWidget* context, const NoteData& document)>;
  void exportOpenDocument(DocumentExport start);
  // The export dialog over the current view, starting in that format.
  void openExportDialog(ExportFormat format);
  static QCoro::Task<> showExportAndTell(QPointer<EditorPage> page, DocumentBloc* bloc, ExportFormat format,
                                         QSizeF viewSize, Workers* workers);
  static QCoro::Task<> exportAndTell(QPointer<EditorPage> page, DocumentStatePtr state, Workers* workers,
                                     DocumentExport start);
  void showChrome(bool shown);
  void updateAppBar();
  // Says on screen what the user must know: a page that could not be read,
  // a save that failed.
  void tell(const QString& text);
  void tellOfPage(const DocumentStatePtr& state);
  void tellOfSave(const DocumentSaveState& state);
  void placeUnreadableNote();
  void applyEmbeddingLanguage();

  ProjectPageOptions options_;
  EditorEnvironment environment_;
  PageNavigator* navigator_;
  std::unique_ptr<EditorRuntime> runtime_;
  int loadGeneration_ = 0;
  // The runtime shows the first pages of a document still being read.
  bool provisional_ = false;
  // Done once the first pages being put on screen are there (or failed).
  std::optional<Completer<>> provisionalShown_;
  Face face_ = Face::loading;
  QStackedLayout* faces_ = nullptr;
  ProgressPage* progress_ = nullptr;
  QPointer<ErrorPage> errorPage_;
  QPointer<QWidget> editor_;
  EditorAppBar* appBar_ = nullptr;
  QWidget* canvas_ = nullptr;
  // A tool action that asks the editor back does not run itself again.
  bool runningHandlerAction_ = false;
  ZoomPanel* zoomPanel_ = nullptr;
  QMetaObject::Connection screenConnection_;
  PenOnlyToggle* penOnlyToggle_ = nullptr;
  GlobalShortcuts* shortcuts_ = nullptr;
  EditorBody* body_ = nullptr;
  // The interface is not hidden.
  bool chromeShown_ = true;
  MainPopupMenu* mainMenu_ = nullptr;
  DocumentSearchButton* searchButton_ = nullptr;
  std::unique_ptr<EditorChromeHost> chromeHost_;
  // The view options of a runtime without its own.
  std::unique_ptr<EditorViewCubit> ownView_;
  bool leaveGranted_ = false;
  EditorActions actions_;
  CloseSubscription closeSubscription_;
  Subscription shortcutSubscription_;
  Subscription inputSubscription_;
  Subscription windowSubscription_;
  Subscription saveSubscription_;
  Subscription blocSubscription_;
  // The embedded editor's own full screen, and a running presentation.
  bool saveFullScreen_ = false;
  bool presenting_ = false;
  bool leaving_ = false;
  // What was told last, so a state seen again is not told twice.
  QString toldPage_;
  // Over the canvas while the current page is one that could not be read.
  QPointer<QLabel> unreadableNote_;
  std::optional<QString> toldSaveFailure_;
};

}  // namespace quillet
