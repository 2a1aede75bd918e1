/*
 * Holds the open document as a series of whole states and drives what must follow each change:
 * history, runtime, collaboration channel and edit listeners. An event passes the event hook on
 * its way to its handler; a commit built by write() then puts the new state in place, and
 * handOver() tells the runtime and after it the edit listeners. Undo and redo bypass that path:
 * the transition hook announces a changed page, and steppedThroughHistory() schedules a reload and
 * reports the edit. The public class is a front over a shared core, which tasks keep alive or
 * watch through weak pointers. The core's closing flag, set early by close() and the destructor,
 * is what late callbacks check before they act.
 */
#include <application/bloc/document_bloc.h>

#include <application/bloc/collaboration_channel.h>
#include <application/bloc/document_bloc_core.h>
#include <application/bloc/document_state_defaults.h>
#include <application/bloc/element_handlers.h>
#include <application/bloc/preset_handlers.h>
#include <application/bloc/page_handlers.h>
#include <application/bloc/stored_page.h>
#include <application/bloc/tool_handlers.h>
#include <application/bloc/layer_handlers.h>
#include <application/renderers/asset_service.h>

#include <async_state/async/detach.h>
#include <tov_file_system_api/location/asset_location.h>

#include <algorithm>
#include <utility>

namespace quillet {

namespace {

// An already finished task, for the lambdas below that must return a task but are not coroutines
// themselves.
QCoro::Task<> nothing() { co_return; }

// Presentation states play a track over an editing state and are never
// undone to: entering, ticking and leaving are left out of the history.
bool involvesPresentation(const DocumentStatePtr& before, const DocumentStatePtr& after) {
  return asPresenting(before) || asPresenting(after);
}

// The elements a change copied: those in blocks of the layers' lists it did
// not share with the state before (a page change shares nothing).
std::size_t copiedElements(const DocumentStatePtr& before, const DocumentStatePtr& after) {
  // The result is what the history charges against its budget. It starts at 1, so a change that
  // copies no element still costs something. Switching to a page whose two layers hold 300 and 200
  // elements costs 501; on the same page, a layer counts only the elements it does not share with
  // the layer at the same index before.
  const DocumentLoaded* next = asLoaded(after);
  if (!next) return 1;
  const DocumentLoaded* previous = asLoaded(before);
  const bool samePage = previous && previous->pageName() == next->pageName();
  const auto& layers = next->page().layers();
  std::size_t copied = 1;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const auto& content = layers[i].content();
    copied += samePage && i < previous->page().layers().size()
                  ? content.unsharedWith(previous->page().layers()[i].content())
                  : content.size();
  }
  return copied;
}

// A layer or an area made and then chosen as current is one step: undoing
// the making undoes both. The choice right after the change that added it
// is therefore not recorded on its own.
class NewPartChoice {
 public:
  // Has memory: it must see the changes in order, as each call leaves behind what the next one may
  // be choosing. Adding layer L is recorded and remembers L; making L current right after is
  // excluded; choosing L again later is recorded, since the memory is gone by then.
  bool excluded(const DocumentStatePtr& before, const DocumentStatePtr& after) {
    const auto from = asEditing(before);
    const auto to = asEditing(after);
    // Both memories are emptied before any return, so a remembered part counts for the very next
    // change and no later one.
    const std::optional<QString> layer = std::exchange(layer_, std::nullopt);
    const std::optional<QString> area = std::exchange(area_, std::nullopt);
    if (!from || !to || from->pageName() != to->pageName()) return false;
    // Equal pages mean that at most the view changed. When the current layer and the current area
    // differ together, the layer alone decides.
    if (from->page() == to->page()) {
      if (from->currentLayer() != to->currentLayer()) return layer && to->currentLayer() == layer;
      if (from->currentAreaName() != to->currentAreaName()) return area && to->currentAreaName() == *area;
      return false;
    }
    const auto& layers = to->page().layers();
    const auto& oldLayers = from->page().layers();
    // A new layer is recognised only when the list grew by exactly one and the last entry has an
    // id that no old layer had. Going from two layers to four, or inserting one in the middle,
    // remembers nothing.
    if (layers.size() == oldLayers.size() + 1 && layers.back().id() &&
        std::none_of(oldLayers.begin(), oldLayers.end(),
                     [&](const DocumentLayer& l) { return l.id() == layers.back().id(); }))
      layer_ = layers.back().id();
    const auto& areas = to->page().areas();
    // Areas are told apart by name, so the added last one counts as new only if the old page had
    // no area of that name.
    if (areas.size() == from->page().areas().size() + 1 && !from->page().getAreaByName(areas.back().name()))
      area_ = areas.back().name();
    return false;
  }

 private:
  std::optional<QString> layer_;
  std::optional<QString> area_;
};

QString transitionText(const DocumentStateBloc::TransitionType& t) {
  QString cause;
  switch (t.cause) {
    case TransitionCause::Event:
      cause = std::visit([](const auto& e) { return kindNameOf<std::decay_t<decltype(e)>>(); }, *t.event);
      break;
    case TransitionCause::Undo: cause = QStringLiteral("undo"); break;
    case TransitionCause::Redo: cause = QStringLiteral("redo"); break;
    case TransitionCause::Direct: cause = QStringLiteral("direct"); break;
  }
  return QStringLiteral("%1: %2 -> %3").arg(cause, t.previous->kindName(), t.next->kindName());
}

// An edit of a page that could not be read would put what is in memory, an
// empty stand-in, in place of its stored entry: it is refused. Leaving the
// page, renaming or moving it keep the entry.
bool changesUnreadablePage(const DocumentStatePtr& current, const DocumentLoadedPtr& next) {
  const auto before = asEditing(current);
  if (!before || !before->pageReadError() || !next) return false;
  // The mark of an edit is that the read error is gone while the page name stayed the same. A
  // state that still carries the error passes, which savePageState() relies on when another page
  // is edited.
  if (next->pageName() != before->pageName() || next->pageReadError()) return false;
  logLine(LogLevel::Warning, QStringLiteral("DocumentBloc: an edit of a page that could not be read was refused"),
          before->pageName());
  return true;
}

}  // namespace

// The parameters are moved from once the body runs, hence the this-> in front of options and
// ports. The hooks capture a plain this because weak_from_this() is still empty during
// construction, and a shared pointer would make the core own itself.
DocumentBlocCore::DocumentBlocCore(DocumentStatePtr initial, DocumentPorts ports,
                                   std::shared_ptr<AssetService> assetService, DocumentBloc::Options options)
    : bloc(QStringLiteral("DocumentBloc"), std::move(initial)),
      ports(std::move(ports)),
      assetService(std::move(assetService)),
      options(std::move(options)) {
  // Shared, so that every copy of the exclusion function works on the same memory of the last
  // added part.
  auto choice = std::make_shared<NewPartChoice>();
  bloc.enableHistory({.cap = this->options.historyCap,
                      .excludeChange =
                          [this, choice](const DocumentStatePtr& before, const DocumentStatePtr& after) {
                            // A state announced in `unrecorded` is matched by address, and the
                            // exchange clears the mark with the first change examined, so it can
                            // exempt one change at most.
                            if (after && after.get() == std::exchange(unrecorded, nullptr)) return true;
                            return involvesPresentation(before, after) || choice->excluded(before, after);
                          },
                      .cost = copiedElements,
                      .budget = this->options.historyBudget});
  reloadRunner =
      // The first undo of a burst shows at once; the ones that follow it
      // quickly are followed together, the last at most a delay later.
      std::make_unique<CoalescedAsyncRunner>(scheduler(), this->options.historyReloadDelay, CoalesceMode::Leading,
                                             QStringLiteral("DocumentBloc history reload"));
  bloc.setEventHook([this](const DocumentEvents& event) {
    if (auto* channel = collaboration())
      channel->onEvent(std::visit([](const auto& e) { return DocumentEvent(e); }, event));
  });
  bloc.setTransitionHook([this](const DocumentStateBloc::TransitionType& t) {
    if (t.cause != TransitionCause::Event) {
      // Undo and redo skip the handlers' frame, so the session and the peers
      // hear here of a page they step onto.
      const auto before = asEditing(t.previous);
      const DocumentLoaded* after = asLoaded(t.next);
      // A direct change also comes through this branch but is no replay: it gets no page
      // announcement, only the testForInits() below.
      const bool replay = t.cause == TransitionCause::Undo || t.cause == TransitionCause::Redo;
      if (replay && before && after && before->pageName() != after->pageName() && !closing) {
        // An event's write brings its own reset choice to handOver(). A step through the history
        // has no such options, so a reset is asked for whenever the page differs.
        if (this->ports.runtime) this->ports.runtime->pageChanged(after->pageName(), true);
        if (auto* channel = collaboration()) channel->onPageChanged(after->pageName());
      }
      if (auto* channel = collaboration()) channel->testForInits(t.next);
    }
    logLine(LogLevel::Verbose, QStringLiteral("DocumentBloc transition"), transitionText(t));
  });
}

// Made on first use and kept by the core, so the reference stays valid for as long as the core
// lives.
Scheduler& DocumentBlocCore::ownScheduler() {
  if (!timerScheduler_) timerScheduler_ = std::make_unique<TimerScheduler>();
  return *timerScheduler_;
}

void DocumentBlocCore::cancelRunning() {
  // The map is swapped out before the first call, so a cancelled handler that removes its own
  // entry cannot disturb the loop, and a second call finds nothing left to cancel.
  for (auto& [id, cancel] : std::exchange(running_, {})) cancel();
}

void DocumentBlocCore::scheduleHistoryReload() {
  std::weak_ptr<DocumentBlocCore> weak = weak_from_this();
  // The state is read when the reload runs, not when it is scheduled: after several quick undos
  // the delayed run shows the last one. The weak pointer keeps a waiting reload from prolonging
  // the core's life.
  auto scheduled = reloadRunner->schedule([weak]() -> QCoro::Task<> {
    auto core = weak.lock();
    if (!core || core->closing || !core->ports.runtime) return nothing();
    return core->ports.runtime->reload(core->bloc.state());
  });
  detach(std::move(scheduled), QStringLiteral("DocumentBloc history reload"));
}

// Turns an edit into the two halves of a commit. The first computes the new state from the one
// current at its turn; the second, which gets the previous state, hands the result to the runtime.
// They share `plan`, because the options that go with the state are produced in the first half and
// needed in the second.
DocumentCommit DocumentBlocCore::write(EditFn edit) {
  auto plan = std::make_shared<std::optional<StateWrite>>();
  std::weak_ptr<DocumentBlocCore> weak = weak_from_this();
  return DocumentCommit(
      [plan, edit = std::move(edit)](const DocumentStatePtr& current) -> std::optional<DocumentStatePtr> {
        *plan = edit(current);
        if (!*plan) return std::nullopt;
        if (changesUnreadablePage(current, (*plan)->state)) {
          // Emptied as well as refused, so that no rejected write is left for the second half to
          // hand over.
          plan->reset();
          return std::nullopt;
        }
        return DocumentStatePtr((*plan)->state);
      },
      [weak, plan](DocumentStatePtr previous, DocumentStatePtr) -> QCoro::Task<> {
        auto core = weak.lock();
        if (!core || !*plan || core->closing) return nothing();
        // Kept as a statement of its own: as an argument of supervise() it would have no fixed
        // order relative to std::move(core), and the core could be moved away before it was copied
        // here. The write is moved out of the plan, so a commit can be handed over once.
        auto handing = handOver(core, std::move(**plan), std::move(previous));
        return supervise(std::move(core), QStringLiteral("DocumentBloc state change"), std::move(handing));
      });
}

// Takes everything by value because the coroutine can outlive its caller's frame.
QCoro::Task<> DocumentBlocCore::handOver(std::shared_ptr<DocumentBlocCore> core, StateWrite write,
                                         DocumentStatePtr previous) {
  // A pointer of its own keeps the runtime alive across the wait, even if close() empties the
  // ports meanwhile. Without an open runtime the function ends here, and the edit listeners are
  // not called either.
  const auto runtime = core->ports.runtime;
  if (!runtime || runtime->isClosed()) co_return;
  SaveOptions o = std::move(write.options);
  const auto before = asEditing(previous);
  const QString& pageName = write.state->pageName();
  const bool pageChanged = before && before->pageName() != pageName;
  // Unbaking implies a reset. This is settled first because pageChanged() is given the flag as
  // well.
  o.reset = o.reset || o.unbake;
  if (pageChanged) runtime->pageChanged(pageName, o.reset);
  if (o.cameraPosition) runtime->teleport(*o.cameraPosition, o.cameraZoom);
  if (pageChanged)
    if (auto* channel = core->collaboration()) channel->onPageChanged(pageName);
  // Read out before the options are moved into the change; the page and camera calls above use
  // them for the same reason before this point.
  const bool documentChanged = o.documentChanged;
  DocumentStateChange change = std::move(o);
  change.state = write.state;
  change.previous = before;
  // The exception is held back instead of passing straight through, so that the edit listeners run
  // first. It is rethrown at the end.
  std::exception_ptr failure;
  try {
    auto changed = runtime->stateChanged(std::move(change));
    co_await changed;
  } catch (...) {
    failure = std::current_exception();
  }
  // The document changed whether or not the runtime could show it.
  if (documentChanged && !core->closing) core->edited(write.state);
  if (failure) std::rethrow_exception(failure);
}

void DocumentBlocCore::steppedThroughHistory(const DocumentStatePtr& before) {
  scheduleHistoryReload();
  // The state stepped to is what the file must hold now: marked unsaved and
  // autosaved like an edit, so that a "saved" document is never one whose
  // undo lives only in memory.
  const DocumentStatePtr after = bloc.state();
  // Compares the state objects by address: a step that moved nothing leaves the same object and
  // reports no edit. The reload above is scheduled either way.
  if (after != before && !closing) edited(after);
}

void DocumentBlocCore::edited(const DocumentStatePtr& state) {
  // Listeners may subscribe or unsubscribe while they are being called. The loop runs over a copy,
  // and the lookup skips those removed since; one added during the loop first hears the next edit.
  // Ids come from a counter, so a removed id is not taken by a newcomer.
  const auto listeners = editListeners;
  for (const auto& [id, listener] : listeners)
    if (editListeners.contains(id)) listener(state);
}

// Gives the state as if the named page were the open one, so an edit can be worked out for a page
// that is not shown; savePageState() brings the result back. Without a name, or with the open
// page's name, it is the editing state itself. Null when nothing is being edited or the document
// has no such page.
DocumentLoadSuccessPtr pageStateOf(const DocumentStatePtr& current, const std::optional<QString>& pageName) {
  const auto editing = asEditing(current);
  if (!editing) return nullptr;
  if (!pageName || *pageName == editing->pageName()) return editing;
  std::optional<DocumentPage> page = editing->data().getPage(*pageName);
  if (!page) return nullptr;
  // The open page is put into the data first, otherwise its latest edits would be missing from the
  // copy. The hidden layers are those of the open page and are therefore cleared.
  return editing->copyWith({.data = editing->dataWithPage(),
                            .invisibleLayers = QSet<QString>(),
                            .page = std::move(*page),
                            .pageName = *pageName});
}

// The way back from pageStateOf(). With page A open and B edited, B is stored into the data and
// the write returned still shows A. Nothing is written when no document is being edited or the
// page state is null.
std::optional<StateWrite> savePageState(const DocumentStatePtr& current, const DocumentLoadSuccessPtr& pageState,
                                        SaveOptions options) {
  const auto editing = asEditing(current);
  if (!editing || !pageState) return std::nullopt;
  if (pageState->pageName() == editing->pageName()) return StateWrite{pageState, std::move(options)};
  const NoteData data = pageState->data().setPage(pageState->page(), pageState->pageName()).first;
  const DocumentPage page =
      editing->pageReadError() ? editing->page() : data.getPage(editing->pageName()).value_or(editing->page());
  const QString area = page.getAreaByName(editing->currentAreaName()) ? editing->currentAreaName() : QString();
  // The runtime needs a reset only if the shown page itself came out different; an edit confined
  // to the other page leaves the view alone.
  const bool reset = page != editing->page();
  // Starts from fresh options: a camera position or an unbake request meant for the other page
  // must not act on the one shown.
  SaveOptions kept;
  kept.documentChanged = options.documentChanged;
  kept.reset = reset;
  // The read error is passed on explicitly. Were it dropped, changesUnreadablePage() would take
  // this for an edit of the unreadable open page and refuse the change to the other one.
  return StateWrite{
      editing->copyWith(
          {.currentAreaName = area, .data = data, .page = page, .pageReadError = editing->pageReadError()}),
      std::move(kept)};
}

// --- DocumentBloc ---

namespace {

// Fills in what the caller left out, the name first because reading the page depends on it.
// Afterwards both the name and the page hold a value, which the constructor dereferences
// unchecked. A page supplied by the caller is kept together with its read error.
DocumentBloc::Opening resolveOpening(DocumentBloc::Opening opening) {
  if (!opening.pageName) {
    const QStringList pages = opening.data.getPages(true);
    opening.pageName = pages.isEmpty() ? QString() : pages.first();
  }
  if (!opening.page) {
    StoredPage stored = readStoredPage(opening.data, *opening.pageName);
    if (stored.readError) logUnreadablePage(*opening.pageName, *stored.readError);
    opening.page = std::move(stored.page);
    opening.pageReadError = std::move(stored.readError);
  }
  return opening;
}

}  // namespace

// Registers no handlers, so on a bloc built this way events reach the event hook and change
// nothing; error() depends on that.
DocumentBloc::DocumentBloc(std::shared_ptr<DocumentBlocCore> core) : core_(std::move(core)) {}

DocumentBloc::DocumentBloc(std::shared_ptr<QuilletFileSystem> fileSystem, DocumentPorts ports, WindowCubit* windowCubit,
                           const AssetLocation& location, std::shared_ptr<AssetService> assetService, Opening opening,
                           Options options) {
  if (ports.runtime) ports.runtime->setLocation(location);
  opening = resolveOpening(std::move(opening));
  auto initial = DocumentLoadSuccess::create(windowCubit, std::move(fileSystem), assetService,
                                             {.data = std::move(opening.data),
                                              .page = std::move(*opening.page),
                                              .pageName = std::move(*opening.pageName),
                                              .pageReadError = std::move(opening.pageReadError)},
                                             {.currentCollection = std::move(opening.currentCollection),
                                              .currentLayer = std::move(opening.currentLayer),
                                              .invisibleLayers = std::move(opening.invisibleLayers)});
  core_ = std::make_shared<DocumentBlocCore>(std::move(initial), std::move(ports), std::move(assetService),
                                             std::move(options));
  // Comes after the core is owned by a shared pointer: write() uses weak_from_this(), which gives
  // an empty pointer before that.
  registerHandlers();
}

std::unique_ptr<DocumentBloc> DocumentBloc::error(std::shared_ptr<QuilletFileSystem> fileSystem, DocumentPorts ports,
                                                  WindowCubit* windowCubit, QString message,
                                                  std::optional<QString> stackTrace, Options options) {
  auto state = std::make_shared<const DocumentLoadFailure>(windowCubit, std::move(fileSystem), std::move(message),
                                                           std::move(stackTrace));
  // Plain new, because std::make_unique has no access to the private constructor. The null is the
  // asset service, which a failed open does not have.
  return std::unique_ptr<DocumentBloc>(new DocumentBloc(
      std::make_shared<DocumentBlocCore>(std::move(state), std::move(ports), nullptr, std::move(options))));
}

std::unique_ptr<DocumentBloc> DocumentBloc::placeholder(std::shared_ptr<QuilletFileSystem> fileSystem,
                                                        DocumentPorts ports, WindowCubit* windowCubit,
                                                        Options options) {
  return error(std::move(fileSystem), std::move(ports), windowCubit, QString(), std::nullopt, std::move(options));
}

// Without a prior close() this does the part that needs no waiting: it stops handlers and pending
// reloads. Tasks may still hold the core, and the closing flag tells them to do nothing more.
// Closing the runtime and the asset service is left to close().
DocumentBloc::~DocumentBloc() {
  if (!core_->closing) {
    core_->closing = true;
    core_->cancelRunning();
    core_->reloadRunner->dispose();
  }
}

void DocumentBloc::registerHandlers() {
  // One group per family of events; a kind without a handler passes the
  // event hook and changes nothing.
  registerElementHandlers(*core_);
  registerPresetHandlers(*core_);
  registerPageHandlers(*core_);
  registerToolHandlers(*core_);
  registerLayerHandlers(*core_);
}

const DocumentStatePtr& DocumentBloc::state() const { return core_->bloc.state(); }

Subscription DocumentBloc::subscribe(std::function<void(const DocumentStatePtr&)> listener) {
  return core_->bloc.subscribe(std::move(listener));
}

bool DocumentBloc::add(DocumentEvent event) {
  if (core_->closing) {
    logLine(LogLevel::Warning, QStringLiteral("DocumentBloc: event after close"), QString::fromUtf8(event.typeValue()));
    return false;
  }
  core_->bloc.add(event.variant());
  return true;
}

bool DocumentBloc::addAsOneStep(std::vector<DocumentEvent> events) {
  if (core_->closing) {
    logLine(LogLevel::Warning, QStringLiteral("DocumentBloc: events after close"));
    return false;
  }
  // The events are still queued and handled one by one; the shared step number is what joins them
  // in the history.
  const std::uint64_t step = core_->bloc.newStep();
  for (const DocumentEvent& event : events) core_->bloc.add(event.variant(), step);
  return true;
}

Subscription DocumentBloc::subscribeEdits(std::function<void(const DocumentStatePtr&)> listener) {
  const std::uint64_t id = core_->nextEditListener++;
  core_->editListeners.emplace(id, std::move(listener));
  // Weak, so that a subscription can outlive the bloc: cancelling it then has no effect.
  std::weak_ptr<DocumentBlocCore> weak = core_;
  return Subscription([weak, id] {
    if (const auto core = weak.lock()) core->editListeners.erase(id);
  });
}

QCoro::Task<> DocumentBloc::idle() { return core_->bloc.idle(); }

void DocumentBloc::post(std::function<DocumentStatePtr(const DocumentStatePtr& current)> change) {
  if (core_->closing) return;
  // The change is given the state current at its turn, which can be newer than the one at the time
  // of the call, so it should build on its argument rather than on a captured state. After closing
  // it is dropped without a warning, unlike an event.
  core_->bloc.post([change = std::move(change)](const DocumentStatePtr& current) -> std::optional<DocumentStatePtr> {
    DocumentStatePtr next = change(current);
    if (!next) return std::nullopt;
    return next;
  });
}

void DocumentBlocCore::pageShown(const DocumentLoadSuccess& state) {
  if (closing) return;
  if (!state.pageReadError()) prefetch->read(state.data(), state.pageName(), state.page());
  prefetch->around(workers(), state.data(), state.pageName());
}

bool DocumentBloc::completeOpening(const NoteData& whole) {
  const auto editing = asEditing(state());
  // Any step in the history, undone or not, rules this out: the states kept there hold the partial
  // data, and stepping back to one would lose the pages that arrived later.
  if (core_->closing || !editing || core_->bloc.canUndo() || core_->bloc.canRedo()) return false;
  const std::optional<QByteArray> shown = editing->data().getRawPage(editing->pageName());
  // The stored bytes of the shown page must be the same in both documents; a page absent from the
  // partial data refuses too. True then means that the change was handed over, and the posted
  // function checks the state once more at its turn.
  if (!shown || whole.getRawPage(editing->pageName()) != shown) return false;
  std::weak_ptr<DocumentBlocCore> weak = core_;
  core_->bloc.post([weak, whole](const DocumentStatePtr& current) -> std::optional<DocumentStatePtr> {
    const auto core = weak.lock();
    const auto latest = asEditing(current);
    if (!core || !latest) return std::nullopt;
    const DocumentLoadSuccessPtr next = latest->copyWith({.data = whole, .metadata = storedOrDefaultMetadata(whole)});
    // Set before the state is returned, because the history's exclusion check identifies it by
    // this address.
    core->unrecorded = next.get();
    // Its other pages are there now.
    core->pageShown(*next);
    return DocumentStatePtr(next);
  });
  return true;
}

bool DocumentBloc::canSendUndo() const {
  if (asPresenting(state())) return false;
  // A client's undo steps are the server's, so the local history says nothing about whether there
  // is one to take back.
  if (auto* channel = core_->collaboration(); channel && channel->isClient()) return true;
  return core_->bloc.canUndo();
}

bool DocumentBloc::canSendRedo() const {
  if (asPresenting(state())) return false;
  if (auto* channel = core_->collaboration(); channel && channel->isClient()) return true;
  return core_->bloc.canRedo();
}

void DocumentBloc::sendUndo() {
  if (core_->closing || !canSendUndo()) return;
  // The service goes first; if it takes the request, the local history stays untouched. Otherwise
  // the undo is local.
  if (auto* channel = core_->collaboration(); channel && channel->sendUndo()) return;
  // Copies the pointer, since state() returns a reference that need not still show the old state
  // after the undo.
  const DocumentStatePtr before = state();
  core_->bloc.undo();
  core_->steppedThroughHistory(before);
}

void DocumentBloc::sendRedo() {
  if (core_->closing || !canSendRedo()) return;
  if (auto* channel = core_->collaboration(); channel && channel->sendRedo()) return;
  const DocumentStatePtr before = state();
  core_->bloc.redo();
  core_->steppedThroughHistory(before);
}

std::size_t DocumentBloc::undoCount() const { return core_->bloc.undoCount(); }
std::size_t DocumentBloc::redoCount() const { return core_->bloc.redoCount(); }

QCoro::Task<> DocumentBloc::load() {
  const auto runtime = core_->ports.runtime;
  const DocumentStatePtr current = state();
  if (!runtime || !asLoaded(current)) co_return;
  // The cast is valid because asLoaded() has already confirmed the type.
  auto loading = runtime->load(std::static_pointer_cast<const DocumentLoaded>(current));
  co_await loading;
  // Once the page is on its way to the screen, the ones beside it are read.
  if (const auto editing = asEditing(state())) core_->pageShown(*editing);
}

QCoro::Task<std::optional<AssetLocation>> DocumentBloc::save(bool force) {
  const auto runtime = core_->ports.runtime;
  if (!runtime) co_return std::nullopt;
  auto saving = runtime->save(state(), force);
  co_return co_await saving;
}

QCoro::Task<> DocumentBloc::reload() {
  const auto runtime = core_->ports.runtime;
  if (!runtime) co_return;
  auto reloading = runtime->reload(state());
  co_await reloading;
}

QCoro::Task<> DocumentBloc::refresh(bool allowBake) {
  const auto runtime = core_->ports.runtime;
  const auto editing = asEditing(state());
  if (!runtime || !editing) co_return;
  auto refreshing = runtime->refresh(editing, allowBake);
  co_await refreshing;
}

QCoro::Task<> DocumentBloc::refreshToolbar() {
  const auto runtime = core_->ports.runtime;
  if (!runtime) co_return;
  auto refreshing = runtime->refreshToolbar();
  co_await refreshing;
}

namespace {

// A free coroutine over its own copies, so it touches nothing of the bloc while it waits. A
// delayed refresh therefore works from the state at the time of the call.
QCoro::Task<> refreshForegroundsOf(std::shared_ptr<DocumentRuntime> runtime, DocumentLoadSuccessPtr editing,
                                   bool delayed) {
  if (!runtime || !editing) co_return;
  auto refreshing = runtime->refreshForegrounds(std::move(editing), delayed);
  co_await refreshing;
}

QCoro::Task<> bakeOf(std::shared_ptr<DocumentRuntime> runtime, DocumentStatePtr current,
                     std::optional<QSizeF> viewportSize, std::optional<double> pixelRatio, bool delayed) {
  // Baking asks for a loaded state only, whereas refreshing the foregrounds needs one that is
  // being edited.
  if (!runtime || !asLoaded(current)) co_return;
  auto baking =
      runtime->bake(std::static_pointer_cast<const DocumentLoaded>(current), viewportSize, pixelRatio, delayed);
  co_await baking;
}

}  // namespace

QCoro::Task<> DocumentBloc::refreshForegrounds() {
  return refreshForegroundsOf(core_->ports.runtime, asEditing(state()), false);
}

QCoro::Task<> DocumentBloc::delayedRefreshForegrounds() {
  return refreshForegroundsOf(core_->ports.runtime, asEditing(state()), true);
}

QCoro::Task<> DocumentBloc::bake(std::optional<QSizeF> viewportSize, std::optional<double> pixelRatio) {
  return bakeOf(core_->ports.runtime, state(), viewportSize, pixelRatio, false);
}

QCoro::Task<> DocumentBloc::delayedBake(std::optional<QSizeF> viewportSize, std::optional<double> pixelRatio) {
  return bakeOf(core_->ports.runtime, state(), viewportSize, pixelRatio, true);
}

void DocumentBloc::updateCursor(Qt::CursorShape cursor) {
  if (core_->ports.runtime) core_->ports.runtime->updateCursor(cursor);
}

QCoro::Task<> DocumentBloc::close() {
  // The local copy keeps the core alive until the close has finished, even if the bloc is
  // destroyed during one of the waits.
  const auto core = core_;
  // A repeated call starts no second shutdown; it waits until the holder is idle.
  if (core->closing) {
    auto closed = core->bloc.idle();
    co_await closed;
    co_return;
  }
  core->closing = true;
  // Handlers end with the document: a wait that never ends must not hold up the close.
  core->cancelRunning();
  auto stopped = core->reloadRunner->disposeAndWait();
  co_await stopped;
  core->bloc.clearHistory();
  const DocumentStatePtr last = core->bloc.state();
  const auto runtime = core->ports.runtime;
  if (runtime && !runtime->isClosed()) {
    auto closing = runtime->close();
    co_await closing;
  }
  if (core->assetService) core->assetService->close();
  // Emptied before the closing state goes out, so its listeners no longer find a runtime or a
  // collaboration channel.
  core->ports = DocumentPorts();
  core->assetService.reset();
  if (asLoaded(last)) {
    auto closingState = std::make_shared<const DocumentLoadInProgress>(last->windowCubit(), last->fileSystem());
    // Posted directly to the holder because DocumentBloc::post() refuses once closing is set, and
    // before the holder itself is closed below, so that subscribers still hear it. A bloc without
    // a loaded document skips this state.
    core->bloc.post([closingState](const DocumentStatePtr&) { return std::optional<DocumentStatePtr>(closingState); });
  }
  auto ended = core->bloc.close();
  co_await ended;
  // Cleared a second time: the change to the closing state can itself have been recorded, and that
  // entry would keep the last document in memory.
  core->bloc.clearHistory();
}

// True from the moment close() begins, not only once it has finished.
bool DocumentBloc::isClosed() const { return core_->closing; }

std::shared_ptr<DocumentRuntime> DocumentBloc::runtime() const { return core_->ports.runtime; }

CollaborationChannel* DocumentBloc::collaboration() const { return core_->collaboration(); }

}  // namespace quillet
