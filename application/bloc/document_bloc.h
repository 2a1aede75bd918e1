#pragma once

#include <application/bloc/document_ports.h>
#include <application/bloc/document_state.h>

#include <async_state/core/subscription.h>
#include <async_state/time/scheduler.h>

#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class AssetLocation;
class CollaborationChannel;
class DocumentEvent;
class DocumentRuntime;
class Workers;
struct DocumentBlocCore;

// The event-driven holder of the one open document. Every change arrives as
// a DocumentEvent and is applied by the one handler of its kind: an
// asynchronous prepare step (asset import, decoding) from the state of its
// start, then a commit on the state current at its turn, in arrival order, so
// overlapping edits never overwrite each other. Edits are recorded for undo
// and redo over whole states; presentation states never are, and the
// history keeps the newest `historyCap` changes. Kinds without a handler yet
// reach the event hook (and the collaboration service) and change nothing.
// UI thread only.
class DocumentBloc {
 public:
  struct Options {
    // Timers of the history reload and the slow-handler warning.
    Scheduler* scheduler = nullptr;
    // Page encoding and asset import; on the UI thread when none.
    Workers* workers = nullptr;
    std::size_t historyCap = 1000;
    // Element slots the kept changes may hold copies of: a change counts
    // the elements of the list blocks it did not share with the state
    // before (a stroke: one block; a page switch: the whole page).
    std::size_t historyBudget = 10'000'000;
    // A handler still running this long is logged with its event kind.
    Duration slowHandlerAfter = std::chrono::seconds(5);
    Duration historyReloadDelay = Duration(50);
  };

  struct Opening {
    NoteData data;
    // None: the first page in page order ("" for a document without pages).
    std::optional<QString> pageName;
    // None: the stored page of that name, else an empty page.
    std::optional<DocumentPage> page;
    // Why the stored page could not be read; `page` is then a stand-in.
    std::optional<QString> pageReadError;
    std::optional<QString> currentLayer;
    QString currentCollection;
    QSet<QString> invisibleLayers;
  };

  // An opened document, already in its editing state.
  DocumentBloc(std::shared_ptr<QuilletFileSystem> fileSystem, DocumentPorts ports, WindowCubit* windowCubit,
               const AssetLocation& location, std::shared_ptr<AssetService> assetService, Opening opening,
               Options options);
  // A bloc without document that takes no edits: a failed open.
  static std::unique_ptr<DocumentBloc> error(std::shared_ptr<QuilletFileSystem> fileSystem, DocumentPorts ports,
                                             WindowCubit* windowCubit, QString message,
                                             std::optional<QString> stackTrace, Options options);
  // The same with an empty message, for the packs dialog.
  static std::unique_ptr<DocumentBloc> placeholder(std::shared_ptr<QuilletFileSystem> fileSystem, DocumentPorts ports,
                                                   WindowCubit* windowCubit, Options options);
  ~DocumentBloc();

  DocumentBloc(const DocumentBloc&) = delete;
  DocumentBloc& operator=(const DocumentBloc&) = delete;

  const DocumentStatePtr& state() const;
  [[nodiscard]] Subscription subscribe(std::function<void(const DocumentStatePtr&)> listener);
  // Told of every edit that changed the document, with its state, once the
  // runtime has taken it (also when the runtime failed to show it): what is
  // unsaved and what autosave writes follow these, not view changes.
  [[nodiscard]] Subscription subscribeEdits(std::function<void(const DocumentStatePtr&)> listener);

  // Hands the event to the collaboration service, then to its handler.
  // False, with a warning, once the bloc is closing.
  bool add(DocumentEvent event);
  // Events that make one edit together (an import's areas and elements):
  // each goes as add() sends it, and the history records them as one undo
  // step. False, with a warning, once the bloc is closing.
  bool addAsOneStep(std::vector<DocumentEvent> events);
  // Completes when nothing is queued, preparing or being handed to the runtime.
  QCoro::Task<> idle();
  // A change of the bloc's own, outside any handler (the automatic thumbnail,
  // say): applied in turn to the then-current state and recorded like an
  // edit; a null result changes nothing. The runtime is not told.
  void post(std::function<DocumentStatePtr(const DocumentStatePtr& current)> change);

  // The whole of a document whose opening held only its first pages while
  // the rest was read: the state takes the whole data and its metadata, with
  // no step to undo. False, changing nothing, before anything was edited
  // only: after an edit, or when the current page is not in the whole as it
  // is shown.
  bool completeOpening(const NoteData& whole);

  bool canSendUndo() const;
  bool canSendRedo() const;
  // Undo and redo through the collaboration service when it takes them,
  // else on the local history; the runtime is rebuilt once, a short delay
  // after the last of a burst. Nothing while a presentation runs.
  void sendUndo();
  void sendRedo();
  std::size_t undoCount() const;
  std::size_t redoCount() const;

  QCoro::Task<> load();
  QCoro::Task<std::optional<AssetLocation>> save(bool force = false);
  QCoro::Task<> reload();
  QCoro::Task<> refresh(bool allowBake = true);
  QCoro::Task<> refreshToolbar();
  QCoro::Task<> refreshForegrounds();
  QCoro::Task<> delayedRefreshForegrounds();
  QCoro::Task<> bake(std::optional<QSizeF> viewportSize = std::nullopt,
                     std::optional<double> pixelRatio = std::nullopt);
  QCoro::Task<> delayedBake(std::optional<QSizeF> viewportSize = std::nullopt,
                            std::optional<double> pixelRatio = std::nullopt);
  void updateCursor(Qt::CursorShape cursor);

  // Ends the handlers still running, closes the runtime and the asset
  // service, emits the closing state and ends the holder.
  QCoro::Task<> close();
  bool isClosed() const;

  // None without a runtime (after close).
  std::shared_ptr<DocumentRuntime> runtime() const;
  CollaborationChannel* collaboration() const;

 private:
  DocumentBloc(std::shared_ptr<DocumentBlocCore> core);
  void registerHandlers();

  std::shared_ptr<DocumentBlocCore> core_;
};

}  // namespace quillet
