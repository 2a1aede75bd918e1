#pragma once

// The runtime of one open document: creates and owns the renderer, tool,
// input, save and view holders, and is where the document bloc hands over
// every new state (renderers set up, baked and unbaked sets updated, the
// document marked unsaved, the tool refreshed, an autosave started). It
// rebuilds the runtime after undo and redo and tears it down at close.
// UI thread only.

#include <application/bloc/document_ports.h>
#include <application/bloc/document_runtime.h>
#include <application/bloc/presentation_runtime.h>
#include <application/cubits/editor_input.h>
#include <application/cubits/renderer_host.h>
#include <application/cubits/tool_runtime_controller.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/handlers/handler_host.h>

#include <cstdint>
#include <map>

#include <functional>
#include <memory>
#include <optional>

namespace quillet {

class ClipboardManager;
class CollaborationChannel;
class CollaborationSettings;
struct PeerPresence;
class DocumentBloc;
class EditorSessionCubit;
class QuilletFileSystem;
class EditorViewCubit;
class RendererCubit;
struct RendererChanges;
class SettingsCubit;
class ToolCubit;
class TransformCubit;
class Workers;

class EditorController : public DocumentRuntime,
                         public ToolRuntimeController,
                         public RendererRuntimeHost,
                         public NetworkingStateScheduler,
                         public PresentationRuntime,
                         public std::enable_shared_from_this<EditorController> {
 public:
  struct Options {
    // Opened from a path outside every storage connection.
    bool absolute = false;
    // The view state remembered between openings; none keeps nothing.
    EditorSessionCubit* session = nullptr;
    std::optional<SaveEmbedding> embedding;
    // Where a new document's file is created.
    std::optional<QString> initialDirectory;
    // The collaboration service, where one runs; it outlives the controller.
    CollaborationChannel* collaboration = nullptr;
    // Where the document is saved: the stores of its connection.
    std::shared_ptr<QuilletFileSystem> fileSystem;
  };

  // Settings, camera, scheduler, workers and session outlive the controller.
  EditorController(SettingsCubit& settings, TransformCubit& camera, Scheduler& scheduler, Workers& workers,
                   Options options);
  ~EditorController() override;
  EditorController(const EditorController&) = delete;
  EditorController& operator=(const EditorController&) = delete;

  // What the bloc this runtime serves reaches of it: the controller and the
  // holders that answer for themselves (session, tools, renderers).
  DocumentPorts ports();
  // The bloc this runtime serves; it holds the controller, so only a plain
  // reference comes back, cleared by close. Its edits mark the document
  // unsaved and start an autosave where one applies.
  void attach(DocumentBloc& bloc);
  // The bloc while it is attached and not closing.
  DocumentBloc* activeDocumentBloc() const;
  DocumentLoadedPtr activeDocumentState() const;

  SettingsCubit& settingsCubit() { return settings_; }
  TransformCubit& transformCubit() override { return camera_; }
  RendererCubit& rendererCubit() override { return *renderer_; }
  ToolCubit& toolCubit() { return *tools_; }
  EditorInputCubit& inputCubit() { return *input_; }
  DocumentSaveCubit& saveCubit() { return *save_; }
  EditorViewCubit& viewCubit() { return *view_; }
  EditorSessionCubit* editorSessionCubit() { return session_; }

  // A text field of the page has the keyboard focus (the canvas sets it).
  void setEditingTextProbe(std::function<bool()> probe) { editingTextProbe_ = std::move(probe); }
  // Whether keys and pointer input belong to a text field rather than the canvas.
  bool isEditingText() const;
  // Where a handler's floating message goes; dropped when none.
  void setMessageSink(std::function<void(const QString&)> sink) { messageSink_ = std::move(sink); }
  // Where a handler's context menu is shown; dropped when none.
  void setContextMenuSink(std::function<void(QPointF, ContextMenuEntries)> sink) { contextMenuSink_ = std::move(sink); }
  // Shows the file dialog of an import and calls back with the chosen files;
  // without one the handler's request is answered with a message.
  using FilePicker = std::function<void(FilePickRequest, std::function<void(std::vector<PickedFile>)>)>;
  void setFilePicker(FilePicker picker) { filePicker_ = std::move(picker); }
  // Runs the import of a kind for a handler; without one the handler is
  // told the editor cannot import.
  using ImportWizardSink = std::function<void(ImportType, bool advanced, std::optional<QPointF> position)>;
  void setImportWizardSink(ImportWizardSink sink) { importWizardSink_ = std::move(sink); }
  // Where a handler's element export and export dialog go.
  using ElementExportSink = std::function<void(const PadElement&)>;
  void setElementExportSink(ElementExportSink sink) { elementExportSink_ = std::move(sink); }
  using ExportDialogSink = std::function<void(const ExportOptions&)>;
  void setExportDialogSink(ExportDialogSink sink) { exportDialogSink_ = std::move(sink); }
  // Where the document dialogs a handler asks for open; a missing one is
  // answered with a message.
  struct DocumentDialogSinks {
    std::function<void(const Area&, AreaExportFormat)> areaExport;
    std::function<void(QStringList elements)> moveToLayer;
    std::function<void()> collections;
  };
  void setDocumentDialogSinks(DocumentDialogSinks sinks) { documentDialogs_ = std::move(sinks); }
  // Where a handler's name dialog opens; without one the proposed name is taken.
  using AddToPackSink = std::function<void(std::vector<PadElement>, QRectF)>;
  void setAddToPackSink(AddToPackSink sink) { addToPackSink_ = std::move(sink); }

  using NameDialogSink = std::function<QCoro::Task<std::optional<QString>>(NameRequest)>;
  void setNameDialogSink(NameDialogSink sink) { nameDialogSink_ = std::move(sink); }
  // Where a handler's page chooser opens; without one nothing is chosen.
  using PageChooserSink = std::function<QCoro::Task<std::optional<QStringList>>(std::vector<PageChoice>)>;
  void setPageChooserSink(PageChooserSink sink) { pageChooserSink_ = std::move(sink); }
  // Where a handler's list of choices opens; without one nothing is chosen.
  using ChoiceSink = std::function<QCoro::Task<std::optional<int>>(QString, QStringList)>;
  void setChoiceSink(ChoiceSink sink) { choiceSink_ = std::move(sink); }
  // The texts of the editor's language for its handlers, read at each use
  // so they follow a change of language; English without one.
  void setLocalizations(std::function<const AppLocalizations&()> source) { localizations_ = std::move(source); }
  // The window's full-screen state, read and set; none: no window to change.
  void setFullScreenAccess(std::function<bool()> get, std::function<void(bool)> set) {
    isFullScreen_ = std::move(get);
    setFullScreen_ = std::move(set);
  }
  // Runs the editor's commands (paste, select all); false when none does.
  void setIntentHandler(std::function<bool(ApplicationIntent)> handler) { intentHandler_ = std::move(handler); }
  // Where the local participant's presence goes (the collaboration
  // service); dropped when none.
  void setPresenceSink(std::function<void(NetworkingUser)> sink) { presenceSink_ = std::move(sink); }

  // Shows the other participants of a session as they are: the cursors and
  // the elements in progress of those on this page (or on no page), as the
  // settings allow. Renderers of unchanged records stay; only the newest of
  // overlapping calls publishes its result.
  QCoro::Task<> updateNetworkingState(std::map<int, PeerPresence> users, CollaborationSettings settings);

  // bakeAtOnce: bakes as soon as the renderers are set up, not after the burst.
  QCoro::Task<> reloadRuntime(DocumentStatePtr state, bool bakeAtOnce = false);
  QCoro::Task<> reloadTool(DocumentLoadedPtr state);

  // DocumentRuntime.
  QCoro::Task<> stateChanged(DocumentStateChange change) override;
  QCoro::Task<> reload(DocumentStatePtr state) override;
  QCoro::Task<> load(DocumentLoadedPtr state) override;
  QCoro::Task<std::optional<AssetLocation>> save(DocumentStatePtr state, bool force) override;
  QCoro::Task<> close() override;
  bool isClosed() const override { return disposed_; }
  void setLocation(const AssetLocation& location) override;
  void pageChanged(const QString& pageName, bool reset) override;
  void teleport(QPointF position, std::optional<double> zoom) override;
  RendererList renderers() const override;
  RendererList renderersIn(const QRectF& rect) const override;
  // False in an embedding that may not edit.
  bool isEditable() const override;
  QCoro::Task<> refresh(DocumentLoadSuccessPtr state, bool allowBake) override;
  QCoro::Task<> refreshToolbar() override;
  QCoro::Task<> refreshForegrounds(DocumentLoadSuccessPtr state, bool delayed) override;
  QCoro::Task<> bake(DocumentLoadedPtr state, std::optional<QSizeF> viewportSize, std::optional<double> pixelRatio,
                     bool delayed) override;
  void updateCursor(Qt::CursorShape cursor) override;

  // ToolRuntimeController.
  DocumentStatePtr documentState() const override;
  // What handlers reach of the editor, while the bloc is attached.
  HandlerHost* handlerHost() override;
  void resetInputState() override;
  void updateSelectedTool(const Tool& tool, int index) override;
  std::optional<QPointF> lastPointerPosition() const override;
  CameraTransform camera() const override;
  void sendNetworkingUser(NetworkingUser user) override {
    if (presenceSink_ && !disposed_) presenceSink_(std::move(user));
  }
  QString networkingName() const override;

  // RendererRuntimeHost.
  bool isDisposed() const override { return disposed_; }
  std::optional<RuntimeDocument> activeDocument() const override;
  void viewportUpdated(const CameraViewport& viewport) override;

  // NetworkingStateScheduler.
  void scheduleNetworkingState() override;

  // PresentationRuntime.
  QCoro::Task<> installPresentationHandler(std::shared_ptr<PresentationStateHandler> handler) override;
  QCoro::Task<> changeTool() override;
  void setFullScreen(bool fullScreen) override;
  void moveCamera(std::optional<QPointF> position, std::optional<double> zoom,
                  std::optional<double> rotation) override;
  QSizeF viewportSize() const override;

 private:
  class Host;
  // Adds pictures of the copied renderers to the copy written, when still held.
  QCoro::Task<> offerClipboardPictures(RendererList renderers, QRectF rect, std::vector<ClipboardContent> written);
  friend class Host;

  // The renderers of the tool's selection; none without any.
  std::optional<RendererList> selectedRenderers() const;
  // The selection after a change: replaced renderers and areas give way,
  // removed ones leave it.
  void followSelection(const RendererChanges& made, const std::vector<std::pair<Area, Area>>& replacedAreas);
  // Whether the active handler asks for a refresh after the change.
  bool handlerWantsRefresh(const RendererChanges& made);
  // The bloc's state when it is read, else the given one.
  DocumentSaveCubit::DocumentSource saveSource(DocumentStatePtr fallback) const;
  void documentEdited(const DocumentStatePtr& state);
  // The document counts as unsaved; an autosave follows where one applies.
  void markUnsaved(const DocumentStatePtr& state, bool editInProgress);
  // A handler's edit under way changed (HandlerHost::pendingEditChanged).
  void pendingEditChanged();
  // Writes the handlers' edits under way into the document, then waits
  // until the bloc holds every edit sent; before every save.
  QCoro::Task<> commitPendingEdits();
  // Keeps the controller alive while a detached autosave runs.
  QCoro::Task<> autosave(std::shared_ptr<EditorController> keepAlive, DocumentSaveCubit::DocumentSource source,
                         bool editInProgress);

  SettingsCubit& settings_;
  TransformCubit& camera_;
  Scheduler& scheduler_;
  Workers& workers_;
  EditorSessionCubit* session_;
  CollaborationChannel* collaboration_;
  std::unique_ptr<RendererCubit> renderer_;
  std::unique_ptr<ToolCubit> tools_;
  std::unique_ptr<EditorInputCubit> input_;
  std::unique_ptr<DocumentSaveCubit> save_;
  std::unique_ptr<EditorViewCubit> view_;
  std::unique_ptr<Host> host_;
  // The system clipboard for any content (the selection's copies).
  std::unique_ptr<ClipboardManager> clipboard_;
  DocumentBloc* bloc_ = nullptr;
  Subscription edits_;
  bool disposed_ = false;
  // The state the renderers were last made from: an undo or redo is followed
  // from it as a change when it can be.
  DocumentLoadSuccessPtr shown_;
  std::function<bool()> editingTextProbe_;
  std::function<void(const QString&)> messageSink_;
  std::function<void(QPointF, ContextMenuEntries)> contextMenuSink_;
  FilePicker filePicker_;
  ImportWizardSink importWizardSink_;
  ElementExportSink elementExportSink_;
  ExportDialogSink exportDialogSink_;
  AddToPackSink addToPackSink_;
  DocumentDialogSinks documentDialogs_;
  // Dropped with the controller, so a dialog's late answer finds it gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::function<bool(ApplicationIntent)> intentHandler_;
  NameDialogSink nameDialogSink_;
  PageChooserSink pageChooserSink_;
  ChoiceSink choiceSink_;
  std::function<const AppLocalizations&()> localizations_;
  std::function<bool()> isFullScreen_;
  std::function<void(bool)> setFullScreen_;
  std::function<void(NetworkingUser)> presenceSink_;
  std::uint64_t networkingGeneration_ = 0;
};

}  // namespace quillet
