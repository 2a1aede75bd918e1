/*
 * Runs the active tool handler, an optional temporary one laid over it and toggled ones keyed by
 * their tool's position, together with the foreground renderers they make. State changes go
 * through emitState, which takes an edited copy of the held state and schedules a networking
 * update when the active or temporary foregrounds differ. Handlers and renderers end by an
 * explicit dispose, so code that replaces one has to dispose it as well as drop it from the state.
 * The coroutines check the document and host first, await the setup of new renderers, then install
 * the result. Toggled handlers with a tool id are parked when switched off and taken up again
 * later.
 */
#include <application/cubits/editor_tool.h>

#include <application/cubits/editor_renderer.h>
#include <application/cubits/tool_runtime_controller.h>
#include <application/renderers/renderer.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>

#include <QSet>
#include <QStringList>

namespace quillet {

namespace {

// The pointer returned owns nothing and is good only while the controller still holds that state.
// Code that suspends uses asEditing or loadedState instead, which hand out an owning pointer.
const DocumentLoadSuccess* editingState(ToolRuntimeController& controller) {
  const DocumentStatePtr state = controller.documentState();
  return state && state->kind() == DocumentState::Kind::editing ? static_cast<const DocumentLoadSuccess*>(state.get())
                                                                : nullptr;
}

// The result shares ownership, so references into the document (its tools, its page) stay valid
// across a co_await even if the controller moves on to another state. It is null when no document
// is loaded.
DocumentLoadedPtr loadedState(ToolRuntimeController& controller) {
  DocumentStatePtr state = controller.documentState();
  if (!asLoaded(state)) return nullptr;
  return std::static_pointer_cast<const DocumentLoaded>(state);
}

const std::vector<Tool>& toolsOf(const DocumentLoaded& state) { return state.info().tools().vec(); }

// The cast relies on the kind check above it: only an editing state is a DocumentLoadSuccess with
// a current area name. Other loaded states give no area.
std::optional<Area> areaOf(const DocumentLoaded& state) {
  if (state.kind() != DocumentState::Kind::editing) return std::nullopt;
  return state.page().getAreaByName(static_cast<const DocumentLoadSuccess&>(state).currentAreaName());
}

bool sameList(const Renderers& a, const Renderers& b) { return a == b; }

// The text is built from data and length, so the type value need not end in a zero byte.
QString handlerName(const HandlerPtr& handler) {
  return handler ? QString::fromUtf8(handler->tool().typeValue().data(),
                                     static_cast<qsizetype>(handler->tool().typeValue().size()))
                 : QStringLiteral("null");
}

}  // namespace

// The order is fixed: active, temporary, toggled by ascending position, then networking. With two
// active, one temporary and one toggled renderer at each of positions 0 and 3, the list has five
// entries before the networking ones. sendNetworkingState passes false, so networkingForegrounds
// stay out of what it sends.
Renderers ToolRuntimeState::getAllForegrounds(bool networking) const {
  Renderers all = foregrounds;
  if (temporaryForegrounds) all.insert(all.end(), temporaryForegrounds->begin(), temporaryForegrounds->end());
  for (const auto& [position, list] : toggleableForegrounds) all.insert(all.end(), list.begin(), list.end());
  if (networking) all.insert(all.end(), networkingForegrounds.begin(), networkingForegrounds.end());
  return all;
}

QString ToolRuntimeState::toString() const {
  const auto opt = [](const std::optional<int>& v) { return v ? QString::number(*v) : QStringLiteral("null"); };
  // Indexed by the numeric value of temporaryState, so the order here must match the enum, and a
  // new enumerator needs an entry or the lookup runs past the end.
  static const char* const kTemporary[] = {"allowClick", "removeAfterClick", "removeAfterRelease"};
  QStringList toggled;
  for (const auto& [position, handler] : toggleableHandlers)
    toggled << QStringLiteral("%1: %2").arg(position).arg(handlerName(handler));
  // The first arg call fills %1 to %4 in one pass. Each later call fills the lowest marker still
  // left, so the calls must stay in the order of the numbers.
  return QStringLiteral(
             "ToolRuntimeState(index: %1, handler: %2, temporaryHandler: %3, temporaryIndex: %4, foregrounds: %5, "
             "selection: %6, pinned: %7, temporaryForegrounds: %8, toggleableHandlers: {%9}, "
             "networkingForegrounds: %10, toggleableForegrounds: %11, cursor: %12, temporaryCursor: %13, "
             "temporaryState: TemporaryState.%14, toolbar: %15, temporaryToolbar: %16)")
      .arg(opt(index), handlerName(handler), handlerName(temporaryHandler), opt(temporaryIndex))
      .arg(foregrounds.size())
      .arg(selection ? QString::number(selection->selected().size()) : QStringLiteral("null"))
      .arg(pinned ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(temporaryForegrounds ? QString::number(temporaryForegrounds->size()) : QStringLiteral("null"))
      .arg(toggled.join(QStringLiteral(", ")))
      .arg(networkingForegrounds.size())
      .arg(toggleableForegrounds.size())
      .arg(cursor ? QString::number(int(*cursor)) : QStringLiteral("defer"))
      .arg(temporaryCursor ? QString::number(int(*temporaryCursor)) : QStringLiteral("null"))
      .arg(QString::fromLatin1(kTemporary[int(temporaryState)]))
      .arg(toolbar ? QStringLiteral("set") : QStringLiteral("null"))
      .arg(temporaryToolbar ? QStringLiteral("set") : QStringLiteral("null"));
}

// The hand handler is installed from the start, whatever the index says, which is why the rest of
// the class dereferences state().handler without a null check. The first state calls factory_, so
// factory_ must be initialised before holder_.
ToolCubit::ToolCubit(Scheduler& scheduler, std::optional<int> index, HandlerFactory factory)
    : scheduler_(scheduler),
      factory_(std::move(factory)),
      holder_(ToolRuntimeState{.index = index, .handler = HandlerPtr(factory_(Tool(HandTool())))}),
      foregroundRunner_(scheduler, Duration(0), CoalesceMode::Debounce, QStringLiteral("tool foregrounds")),
      delayedForegroundRunner_(scheduler, Duration(16), CoalesceMode::Throttle,
                               QStringLiteral("delayed tool foregrounds")) {}

ToolCubit::~ToolCubit() = default;

void ToolCubit::emitState(ToolRuntimeState next) {
  // This refers to the state still held, so the comparison has to be finished before holder_ takes
  // the new one.
  const ToolRuntimeState& old = state();
  // The third test is reached only when both sides have temporary foregrounds or neither has, so
  // the dereference of next is covered by the check on old. Changes to toggled or networking
  // foregrounds alone do not schedule a send.
  const bool foregroundsMoved =
      !sameList(old.foregrounds, next.foregrounds) ||
      old.temporaryForegrounds.has_value() != next.temporaryForegrounds.has_value() ||
      (old.temporaryForegrounds && !sameList(*old.temporaryForegrounds, *next.temporaryForegrounds));
  holder_.emitState(std::move(next));
  if (foregroundsMoved) scheduleNetworkingState();
}

// Only edits the copy and disposes nothing; whoever calls it must have ended the handler and
// renderers before. temporaryState keeps its last value, so it means something only while
// temporaryHandler is set.
void ToolCubit::clearTemporary(ToolRuntimeState& next) {
  next.temporaryHandler = nullptr;
  next.temporaryIndex.reset();
  next.temporaryForegrounds.reset();
  next.temporaryCursor.reset();
  next.temporaryToolbar = nullptr;
}

// Disposal comes first because clearing drops the pointers it needs. Without a host the handler
// cannot be told, but its renderers are still disposed and the fields are still cleared. The
// caller has to emit the edited copy.
void ToolCubit::endTemporary(HandlerHost* bloc, ToolRuntimeState& next) {
  if (bloc) disposeHandler(*bloc, next.temporaryHandler);
  if (next.temporaryForegrounds) disposeRenderers(*next.temporaryForegrounds);
  clearTemporary(next);
}

// Takes null, so callers can pass the temporary handler without checking that there is one.
void ToolCubit::disposeHandler(HandlerHost& bloc, const HandlerPtr& handler) {
  if (handler) handler->dispose(bloc);
}

void ToolCubit::disposeRenderers(const Renderers& renderers) {
  for (const auto& renderer : renderers)
    if (renderer) renderer->dispose();
}

// The handler is taken by reference and the coroutine suspends, so the caller must keep a pointer
// to it until the task ends. Without a host the result is an empty list.
QCoro::Task<Renderers> ToolCubit::createForegrounds(ToolRuntimeController& controller, const DocumentLoadedPtr& state,
                                                    Handler& handler) {
  HandlerHost* bloc = controller.handlerHost();
  if (!bloc) co_return Renderers{};
  Renderers renderers = handler.createForegrounds(*bloc, state->page(), areaOf(*state));
  // Declared before the tasks that use its members and kept in the coroutine frame until all of
  // them have been awaited.
  const RuntimeDocument document = RuntimeDocument::of(state);
  // Started together, awaited together.
  std::vector<QCoro::Task<>> setups;
  setups.reserve(renderers.size());
  for (const auto& renderer : renderers)
    setups.push_back(renderer->setup(document.data, document.assets, document.page));
  // The tasks already run when this loop begins, so the wait lasts about as long as the slowest
  // one: setups that wait 10, 30 and 20 ms take about 30 ms, not 60.
  for (auto& setup : setups) co_await setup;
  co_return renderers;
}

// Nothing in here suspends, so both resets are done as soon as the call returns its task.
QCoro::Task<> ToolCubit::resetInput(ToolRuntimeController& controller) {
  if (HandlerHost* bloc = controller.handlerHost()) state().handler->resetInput(*bloc);
  controller.resetInputState();
  co_return;
}

// Installs a tool as the active one and drops the temporary fields in the same emission. It
// disposes nothing: the old handler, its foregrounds and the temporary ones have to be ended by
// the caller beforehand.
void ToolCubit::setActiveTool(ToolCursor cursor, Renderers foregrounds, HandlerPtr handler, std::optional<int> index,
                              HandlerToolbarPtr toolbar) {
  ToolRuntimeState next = state();
  next.cursor = cursor;
  next.foregrounds = std::move(foregrounds);
  next.handler = std::move(handler);
  next.index = index;
  next.toolbar = std::move(toolbar);
  clearTemporary(next);
  emitState(std::move(next));
}

// Resets the input, picks or makes the handler, asks it through onSelected what selecting means,
// and installs it only on a normal answer. Null comes back when the document is not being edited,
// there is no host, or no handler was given and the position is outside the tool list.
QCoro::Task<HandlerPtr> ToolCubit::changeTool(ToolRuntimeController& controller, ChangeToolOptions options) {
  logLine(LogLevel::Verbose, QStringLiteral("Changing tool to index: %1")
                                 .arg(options.index ? QString::number(*options.index) : QStringLiteral("null")));
  co_await resetInput(controller);
  const DocumentStatePtr documentState = controller.documentState();
  // Held as an owning pointer for the whole coroutine, since the tools reference below points into
  // it and is used around several awaits.
  const DocumentLoadSuccessPtr editing = asEditing(documentState);
  HandlerHost* bloc = controller.handlerHost();
  if (!editing || !bloc || !controller.isEditable()) co_return HandlerPtr();
  const std::vector<Tool>& tools = toolsOf(*editing);
  // The asked index wins, then the present one, then 0. With no index in the options and 3 in the
  // state the position is 3; with neither it is 0.
  const int position = options.index.value_or(state().index.value_or(0));
  HandlerPtr handler = options.handler;
  if (!handler) {
    if (position < 0 || position >= int(tools.size())) co_return HandlerPtr();
    handler = makeHandler(tools[size_t(position)]);
  }
  // With select off the handler is not asked at all and is treated as an ordinary tool to install.
  const SelectState answer = options.select ? handler->onSelected(*bloc) : SelectState::normal;
  if (answer == SelectState::toggle) {
    // The toggled handler is made anew (or reused) by the toggle itself.
    disposeHandler(*bloc, handler);
    co_return co_await toggleHandler(controller, position);
  }
  if (answer == SelectState::none) {
    // The tool did its work; it is never installed, so it ends here.
    disposeHandler(*bloc, handler);
    co_return handler;
  }
  // The new foregrounds are ready before anything old goes.
  Renderers foregrounds = co_await createForegrounds(controller, editing, *handler);
  // Taken after the await, so what is disposed is what is installed now, not what was there before
  // the foregrounds were set up. The copy also keeps the old handlers and renderers alive while
  // they are being disposed.
  const ToolRuntimeState old = state();
  disposeHandler(*bloc, old.handler);
  disposeHandler(*bloc, old.temporaryHandler);
  if (old.temporaryForegrounds) disposeRenderers(*old.temporaryForegrounds);
  disposeRenderers(old.foregrounds);
  controller.updateSelectedTool(handler->tool(), position);
  HandlerToolbarPtr toolbar = handler->getToolbar(*bloc);
  setActiveTool(handler->cursor(), std::move(foregrounds), handler, position, std::move(toolbar));
  RendererCubit& renderer = controller.rendererCubit();
  // The temporary states are emptied too, because setActiveTool has just dropped the temporary
  // handler they came from.
  renderer.setRendererStates(handler->rendererStates(), RendererStates{});
  if (options.allowBake) co_await renderer.bake(RuntimeDocument::of(editing), {});
  co_return handler;
}

// Lays a tool over the active one, which stays installed underneath. The handler returned is in
// use only if onSelected answered normal; for the other answers it has already been disposed when
// the caller gets it. The tool reference is read only before the first suspension.
QCoro::Task<HandlerPtr> ToolCubit::changeTemporaryHandler(ToolRuntimeController& controller, const Tool& tool,
                                                          std::optional<int> index, TemporaryState temporaryState) {
  HandlerPtr handler = makeHandler(tool);
  const DocumentLoadSuccessPtr editing = asEditing(controller.documentState());
  HandlerHost* bloc = controller.handlerHost();
  if (!editing || !bloc) co_return HandlerPtr();
  // The present one ends before the new one is asked, and leaves the state
  // with it, so that nothing names a handler already disposed.
  if (state().temporaryHandler) {
    ToolRuntimeState next = state();
    endTemporary(bloc, next);
    emitState(std::move(next));
  }
  const SelectState answer = handler->onSelected(*bloc);
  if (answer == SelectState::normal) {
    Renderers foregrounds = co_await createForegrounds(controller, editing, *handler);
    HandlerToolbarPtr toolbar = handler->getToolbar(*bloc);
    setTemporaryTool(handler->cursor(), std::move(foregrounds), handler, index, std::move(toolbar), temporaryState);
    RendererCubit& renderer = controller.rendererCubit();
    renderer.setRendererStates(std::nullopt, handler->rendererStates());
    co_await renderer.bake(RuntimeDocument::of(editing), {});
  } else {
    disposeHandler(*bloc, handler);
    // A toggle needs a position to act on, so a tool given without an index has no further effect
    // here.
    if (answer == SelectState::toggle && index) co_await toggleHandler(controller, *index);
  }
  co_return handler;
}

// Asking again for the tool that is already temporary returns the running handler, so its input
// and foregrounds are not started over.
QCoro::Task<HandlerPtr> ToolCubit::changeTemporaryHandlerIndex(ToolRuntimeController& controller, int index) {
  const DocumentLoadSuccess* editing = editingState(controller);
  if (!editing || index < 0 || index >= int(toolsOf(*editing).size())) co_return HandlerPtr();
  if (state().temporaryIndex == index && state().temporaryHandler) co_return state().temporaryHandler;
  // Copied because editing owns nothing: the list it points into may be gone once the call below
  // suspends.
  const Tool tool = toolsOf(*editing)[size_t(index)];
  co_return co_await changeTemporaryHandler(controller, tool, index, TemporaryState::removeAfterClick);
}

// Works without a coroutine, so the hand is in place when the call returns: no onSelected, no
// foregrounds and no bake. The temporary index stays empty, so changeTemporaryHandlerIndex never
// takes this hand for one of the document's tools.
void ToolCubit::changeTemporaryHandlerMove(ToolRuntimeController& controller) {
  ToolRuntimeState next = state();
  // What was temporary before is replaced, so it ends here.
  endTemporary(controller.handlerHost(), next);
  next.temporaryHandler = makeHandler(Tool(HandTool()));
  // An unforced resetTemporaryHandler leaves this state alone; resetReleaseHandler is what ends
  // it.
  next.temporaryState = TemporaryState::removeAfterRelease;
  emitState(std::move(next));
  controller.rendererCubit().setRendererStates(std::nullopt, RendererStates{});
}

// Replaces all temporary fields without disposing the earlier ones. When no temporaryState is
// passed the present rule for removal stays, which updateTemporaryTool uses to change the tool
// without changing when it goes.
void ToolCubit::setTemporaryTool(ToolCursor cursor, std::optional<Renderers> foregrounds, HandlerPtr handler,
                                 std::optional<int> index, HandlerToolbarPtr toolbar,
                                 std::optional<TemporaryState> temporaryState) {
  ToolRuntimeState next = state();
  next.temporaryCursor = cursor;
  next.temporaryForegrounds = std::move(foregrounds);
  next.temporaryHandler = std::move(handler);
  next.temporaryIndex = index;
  next.temporaryToolbar = std::move(toolbar);
  if (temporaryState) next.temporaryState = *temporaryState;
  emitState(std::move(next));
}

void ToolCubit::setTemporaryState(TemporaryState temporaryState) {
  ToolRuntimeState next = state();
  next.temporaryState = temporaryState;
  emitState(std::move(next));
}

// Unforced, a handler in allowClick survives one call: the first moves it to removeAfterClick, the
// second ends it. A removeAfterRelease handler is not touched by unforced calls. With force it
// ends at once, whatever its state.
void ToolCubit::resetTemporaryHandler(ToolRuntimeController& controller, bool force) {
  if (!state().temporaryHandler) return;
  if (!force) {
    if (state().temporaryState == TemporaryState::allowClick) {
      setTemporaryState(TemporaryState::removeAfterClick);
      return;
    }
    if (state().temporaryState != TemporaryState::removeAfterClick) return;
  }
  ToolRuntimeState next = state();
  endTemporary(controller.handlerHost(), next);
  emitState(std::move(next));
  controller.rendererCubit().setRendererStates(std::nullopt, RendererStates{});
}

// The force is needed because resetTemporaryHandler otherwise passes over removeAfterRelease. That
// value also outlives the handler, so a second release gets this far and is stopped by the check
// for a missing handler.
void ToolCubit::resetReleaseHandler(ToolRuntimeController& controller) {
  if (state().temporaryState == TemporaryState::removeAfterRelease) resetTemporaryHandler(controller, true);
}

// Null means that the handler was switched off or could not be switched on; a handler means that
// it is on now.
QCoro::Task<HandlerPtr> ToolCubit::toggleHandler(ToolRuntimeController& controller, int index) {
  if (state().toggleableHandlers.contains(index)) {
    disableHandler(controller, index);
    co_return HandlerPtr();
  }
  co_return co_await enableHandler(controller, index);
}

QCoro::Task<HandlerPtr> ToolCubit::enableHandler(ToolRuntimeController& controller, int index) {
  const DocumentLoadedPtr loaded = loadedState(controller);
  HandlerHost* bloc = controller.handlerHost();
  if (!loaded || !bloc || index < 0 || index >= int(toolsOf(*loaded).size())) co_return HandlerPtr();
  // May be the handler parked by an earlier disableHandler rather than a new one.
  HandlerPtr handler = createHandler(*bloc, toolsOf(*loaded)[size_t(index)]);
  Renderers foregrounds = co_await createForegrounds(controller, loaded, *handler);
  // The maps are read only after the await, so a toggle made while the foregrounds were being set
  // up is kept. If position 1 was enabled in the meantime, it is in this copy and is emitted again
  // together with the new index.
  std::map<int, HandlerPtr> handlers = state().toggleableHandlers;
  std::map<int, Renderers> foregroundMap = state().toggleableForegrounds;
  // A handler already there (an overlapping enable) is replaced, so it ends.
  if (auto it = handlers.find(index); it != handlers.end() && it->second != handler) {
    disposeHandler(*bloc, it->second);
    disposeRenderers(foregroundMap[index]);
  }
  handlers[index] = handler;
  foregroundMap[index] = std::move(foregrounds);
  setToggleable(std::move(foregroundMap), std::move(handlers));
  co_return handler;
}

// A handler whose tool has an id is parked in inactiveHandlers_ undisposed, so that createHandler
// can take it up again where it stopped. One without an id could not be found again, so it is
// disposed. Its foregrounds are disposed in both cases and made anew on the next enable. Returns
// false when nothing was on at that index.
bool ToolCubit::disableHandler(ToolRuntimeController& controller, int index) {
  auto handlers = state().toggleableHandlers;
  auto found = handlers.find(index);
  if (found == handlers.end()) return false;
  // Its own pointer, since the map entry is erased further down.
  HandlerPtr handler = found->second;
  HandlerHost* bloc = controller.handlerHost();
  if (const auto& id = handler->tool().id()) {
    // One handler is parked for each id. A different one already there would be lost when the
    // entry is overwritten, so it is disposed first.
    if (auto before = inactiveHandlers_.find(*id); before != inactiveHandlers_.end() && before->second != handler) {
      if (bloc) disposeHandler(*bloc, before->second);
    }
    inactiveHandlers_[*id] = handler;
  } else if (bloc) {
    disposeHandler(*bloc, handler);
  }
  auto foregrounds = state().toggleableForegrounds;
  if (auto it = foregrounds.find(index); it != foregrounds.end()) {
    disposeRenderers(it->second);
    foregrounds.erase(it);
  }
  handlers.erase(found);
  setToggleable(std::move(foregrounds), std::move(handlers));
  return true;
}

// Both maps go out in one emission, so a listener does not see a toggled handler without its
// foregrounds or the reverse.
void ToolCubit::setToggleable(std::map<int, Renderers> foregrounds, std::map<int, HandlerPtr> handlers) {
  ToolRuntimeState next = state();
  next.toggleableForegrounds = std::move(foregrounds);
  next.toggleableHandlers = std::move(handlers);
  emitState(std::move(next));
}

// Takes the parked handler out of inactiveHandlers_ before using it; left there, it would later be
// disposed as inactive while it is running. The tool may have been edited while it was parked, so
// it passes through updateHandlerRecord.
HandlerPtr ToolCubit::createHandler(HandlerHost& bloc, const Tool& tool) {
  if (const auto& id = tool.id()) {
    if (auto it = inactiveHandlers_.find(*id); it != inactiveHandlers_.end()) {
      HandlerPtr kept = it->second;
      inactiveHandlers_.erase(it);
      return updateHandlerRecord(bloc, kept, tool);
    }
  }
  return makeHandler(tool);
}

// Callers must use the returned pointer. If the handler accepts the new tool, it is the same
// object with its progress kept; if it refuses, it is disposed here and a new one takes its place.
HandlerPtr ToolCubit::updateHandlerRecord(HandlerHost& bloc, const HandlerPtr& handler, const Tool& tool) {
  if (handler->replaceTool(tool)) return handler;
  disposeHandler(bloc, handler);
  return makeHandler(tool);
}

// Lets the toggled handlers follow their tools after the list was reordered or shortened, matching
// by id. With tools A, B, C and A and C toggled at 0 and 2, a new list C, A gives C at 0 and A at
// 1. A toggled handler whose tool has no id cannot be followed and ends.
void ToolCubit::syncToggleableHandlers(HandlerHost& bloc, const std::vector<Tool>& tools) {
  QSet<QString> ids;
  for (const Tool& tool : tools)
    if (tool.id()) ids.insert(*tool.id());
  // Parked handlers whose tool has left the document are disposed, since no later enable would ask
  // for them.
  for (auto it = inactiveHandlers_.begin(); it != inactiveHandlers_.end();) {
    if (ids.contains(it->first)) {
      ++it;
      continue;
    }
    disposeHandler(bloc, it->second);
    it = inactiveHandlers_.erase(it);
  }
  std::map<int, HandlerPtr> handlers;
  std::map<int, Renderers> foregrounds;
  bool changed = false;
  // The new maps are built beside the held ones and nothing is emitted inside the loop, so the
  // iteration over state() stays valid.
  for (const auto& [position, handler] : state().toggleableHandlers) {
    const auto fg = state().toggleableForegrounds.find(position);
    const Renderers list = fg == state().toggleableForegrounds.end() ? Renderers{} : fg->second;
    std::optional<int> newPosition;
    if (const auto& id = handler->tool().id()) {
      // The first tool with the id wins, so handlers that share a duplicated id end up at the same
      // position, which is handled below.
      for (size_t i = 0; i < tools.size(); ++i)
        if (tools[i].id() == id) {
          newPosition = int(i);
          break;
        }
    }
    if (!newPosition) {
      disposeHandler(bloc, handler);
      disposeRenderers(list);
      changed = true;
      continue;
    }
    if (*newPosition != position) changed = true;
    // Two handlers of one tool (a duplicated id) cannot share a key: the later one ends.
    if (handlers.contains(*newPosition)) {
      disposeHandler(bloc, handler);
      disposeRenderers(list);
      changed = true;
      continue;
    }
    handlers[*newPosition] = handler;
    foregrounds[*newPosition] = list;
  }
  // When each handler kept its place, no state is emitted.
  if (changed) setToggleable(std::move(foregrounds), std::move(handlers));
}

// Without a host the parked handlers are only forgotten, because dispose needs one.
void ToolCubit::disposeInactiveHandlers(HandlerHost* bloc) {
  if (bloc)
    for (const auto& [id, handler] : inactiveHandlers_) disposeHandler(*bloc, handler);
  inactiveHandlers_.clear();
}

// Brings the runtime in line with a changed tool list: the toggled handlers first, then the active
// one.
QCoro::Task<> ToolCubit::updateIndex(ToolRuntimeController& controller) {
  const DocumentLoadSuccessPtr editing = asEditing(controller.documentState());
  HandlerHost* bloc = controller.handlerHost();
  if (!editing || !bloc) co_return;
  const std::vector<Tool>& tools = toolsOf(*editing);
  syncToggleableHandlers(*bloc, tools);
  std::optional<int> found;
  // The active tool is looked for by full equality, not by id, so a tool that was edited counts as
  // not found just like one that was removed.
  for (size_t i = 0; i < tools.size(); ++i)
    if (tools[i] == state().handler->tool()) {
      found = int(i);
      break;
    }
  if (!found) {
    // The tool now standing at the old index is selected. If B is active at 1 in A, B, C and is
    // removed, index 1 becomes C.
    co_await changeTool(controller, {.index = state().index.value_or(0)});
    co_return;
  }
  // The tool only moved, from 2 to 0 for example, so the index is corrected and the handler keeps
  // running with its foregrounds. If the selection names that tool it is dropped, unless it is
  // pinned.
  if (found != state().index) {
    const Tool active = state().handler->tool();
    setIndex(found);
    if (state().selection && state().selection->contains(SelectionItem(active))) resetSelection();
  }
}

// Empty while no index is set, so the hand handler the class starts with is not reported as a
// chosen tool.
std::optional<Tool> ToolCubit::currentTool() const {
  if (!state().index || !state().handler) return std::nullopt;
  return state().handler->tool();
}

std::optional<Tool> ToolCubit::temporaryTool() const {
  if (!state().temporaryHandler) return std::nullopt;
  return state().temporaryHandler->tool();
}

// A selection that holds other kinds of items but no tool gives nothing, not an empty list, so a
// result always has at least one tool.
std::optional<std::vector<Tool>> ToolCubit::toolSelection() const {
  if (!state().selection) return std::nullopt;
  std::vector<Tool> selected;
  for (const SelectionItem& item : state().selection->selected())
    if (const auto* tool = std::get_if<Tool>(&item)) selected.push_back(*tool);
  if (selected.empty()) return std::nullopt;
  return selected;
}

void ToolCubit::setToolSelection(std::vector<Tool> tools) {
  std::vector<SelectionItem> items(tools.begin(), tools.end());
  setSelection(Selection::fromList(std::move(items)));
}

// This overload takes the tool by value to keep it in its own coroutine frame, because the
// overload it awaits holds only a reference across its suspensions. The two forwarding overloads
// below work the same way, and all three do nothing without an open controller.
QCoro::Task<> ToolCubit::updateTool(Tool tool) {
  if (!controller_ || controller_->isClosed()) co_return;
  auto updating = updateTool(*controller_, tool);
  co_await updating;
}

QCoro::Task<> ToolCubit::updateTogglingTools(std::vector<Tool> changed) {
  if (!controller_ || controller_->isClosed()) co_return;
  auto updating = updateTogglingTools(*controller_, changed);
  co_await updating;
}

QCoro::Task<> ToolCubit::updateTemporaryTool(Tool tool) {
  if (!controller_ || controller_->isClosed()) co_return;
  auto updating = updateTemporaryTool(*controller_, tool);
  co_await updating;
}

void ToolCubit::setIndex(std::optional<int> index) {
  ToolRuntimeState next = state();
  next.index = index;
  emitState(std::move(next));
}

// Applies an edited tool to the active handler, which keeps running if it accepts the change. The
// index stays, and a temporary handler ends, because setActiveTool clears it.
QCoro::Task<> ToolCubit::updateTool(ToolRuntimeController& controller, const Tool& tool) {
  const DocumentLoadSuccessPtr editing = asEditing(controller.documentState());
  HandlerHost* bloc = controller.handlerHost();
  if (!editing || !bloc) co_return;
  HandlerPtr handler = updateHandlerRecord(*bloc, state().handler, tool);
  disposeForegrounds();
  Renderers foregrounds = co_await createForegrounds(controller, editing, *handler);
  HandlerToolbarPtr toolbar = handler->getToolbar(*bloc);
  // setActiveTool drops the temporary handler, which ends with it.
  const ToolRuntimeState old = state();
  if (old.temporaryHandler && old.temporaryHandler != handler) disposeHandler(*bloc, old.temporaryHandler);
  if (old.temporaryForegrounds) disposeRenderers(*old.temporaryForegrounds);
  setActiveTool(handler->cursor(), std::move(foregrounds), handler, old.index, std::move(toolbar));
  controller.rendererCubit().setRendererStates(handler->rendererStates());
}

// Makes a new handler each time instead of offering the tool to the old one as updateTool does.
// The temporary index and the removal rule are carried over.
QCoro::Task<> ToolCubit::updateTemporaryTool(ToolRuntimeController& controller, const Tool& tool) {
  const DocumentLoadSuccessPtr editing = asEditing(controller.documentState());
  HandlerHost* bloc = controller.handlerHost();
  if (!editing || !bloc) co_return;
  disposeHandler(*bloc, state().temporaryHandler);
  HandlerPtr handler = makeHandler(tool);
  disposeTemporaryForegrounds();
  Renderers foregrounds = co_await createForegrounds(controller, editing, *handler);
  HandlerToolbarPtr toolbar = handler->getToolbar(*bloc);
  setTemporaryTool(handler->cursor(), std::move(foregrounds), handler, state().temporaryIndex, std::move(toolbar));
  controller.rendererCubit().setRendererStates(std::nullopt, handler->rendererStates());
}

// Takes the new values of edited tools and passes them to the toggled handlers they belong to.
// Tools without an id, no longer in the document or not toggled are skipped.
QCoro::Task<> ToolCubit::updateTogglingTools(ToolRuntimeController& controller, const std::vector<Tool>& changed) {
  const DocumentLoadSuccessPtr editing = asEditing(controller.documentState());
  HandlerHost* bloc = controller.handlerHost();
  if (!editing || !bloc) co_return;
  const std::vector<Tool>& tools = toolsOf(*editing);
  std::map<int, HandlerPtr> handlers = state().toggleableHandlers;
  std::map<int, Renderers> foregrounds = state().toggleableForegrounds;
  for (const Tool& tool : changed) {
    if (!tool.id()) continue;
    std::optional<int> position;
    for (size_t i = 0; i < tools.size(); ++i)
      if (tools[i].id() == tool.id()) {
        position = int(i);
        break;
      }
    if (!position) continue;
    auto it = handlers.find(*position);
    // A handler that already has an equal tool keeps its renderers; only real changes cost a
    // rebuild.
    if (it == handlers.end() || it->second->tool() == tool) continue;
    disposeRenderers(foregrounds[*position]);
    HandlerPtr handler = updateHandlerRecord(*bloc, it->second, tool);
    handlers[*position] = handler;
    foregrounds[*position] = co_await createForegrounds(controller, editing, *handler);
  }
  // Emitted once after the loop, however many tools changed.
  setToggleable(std::move(foregrounds), std::move(handlers));
}

// For an uneditable document each call makes a new hand handler that the state knows nothing of,
// so it is the caller's to end. Otherwise the temporary handler goes before the active one unless
// disableTemporary is set.
HandlerPtr ToolCubit::getHandler(bool disableTemporary, bool editable) const {
  if (!editable) return makeHandler(Tool(HandTool()));
  if (!disableTemporary && state().temporaryHandler) return state().temporaryHandler;
  return state().handler;
}

// Runs builder exactly once: on the live handler if the index is active or toggled, else on one
// made for the call. That one is disposed right afterwards, so builder must not keep the
// reference.
void ToolCubit::useHandler(ToolRuntimeController& controller, int index, const std::function<void(Handler&)>& builder,
                           bool editable) {
  HandlerPtr live;
  if (index == state().index) {
    // True passes over the temporary handler, since the index names the active tool underneath.
    live = getHandler(true, editable);
    if (!editable) live = nullptr;  // a fresh hand handler is not the tool's
  } else if (auto it = state().toggleableHandlers.find(index); it != state().toggleableHandlers.end()) {
    live = it->second;
  }
  if (live) {
    builder(*live);
    return;
  }
  // Also reached for the active index when editing is off; the handler is then made from the tool
  // in the list. An index outside the list gives a hand handler.
  const DocumentLoadedPtr loaded = loadedState(controller);
  HandlerPtr made = loaded && index >= 0 && index < int(toolsOf(*loaded).size())
                        ? makeHandler(toolsOf(*loaded)[size_t(index)])
                        : makeHandler(Tool(HandTool()));
  builder(*made);
  if (HandlerHost* bloc = controller.handlerHost()) disposeHandler(*bloc, made);
}

// Looks at the active handler first, then at the toggled ones by ascending position. Temporary and
// parked handlers are not searched.
HandlerPtr ToolCubit::getHandlerForTool(const std::optional<Tool>& tool) const {
  if (!tool) return nullptr;
  const auto sameId = [&](const HandlerPtr& handler) { return handler && handler->tool().id() == tool->id(); };
  if (sameId(state().handler)) return state().handler;
  for (const auto& [position, handler] : state().toggleableHandlers)
    if (sameId(handler)) return handler;
  return nullptr;
}

// Like the dispose methods after it, this ends the renderers but leaves them listed in the state.
// The caller must follow with new lists, or the state goes on naming disposed renderers.
void ToolCubit::disposeForegrounds() { disposeRenderers(state().foregrounds); }

void ToolCubit::disposeTemporaryForegrounds() {
  if (state().temporaryForegrounds) disposeRenderers(*state().temporaryForegrounds);
}

void ToolCubit::disposeToggleableForegrounds() {
  for (const auto& [position, list] : state().toggleableForegrounds) disposeRenderers(list);
}

void ToolCubit::disposeNetworkingForegrounds() { disposeRenderers(state().networkingForegrounds); }

void ToolCubit::disposeAllForegrounds() {
  disposeForegrounds();
  disposeTemporaryForegrounds();
  disposeNetworkingForegrounds();
  disposeToggleableForegrounds();
}

// Fields that are absent keep their present value, so this cannot clear the temporary foregrounds;
// clearTemporary does that. The replaced lists are not disposed here.
void ToolCubit::setForegrounds(ForegroundChanges changes) {
  ToolRuntimeState next = state();
  if (changes.cursor) next.cursor = *changes.cursor;
  if (changes.foregrounds) next.foregrounds = std::move(*changes.foregrounds);
  if (changes.networkingForegrounds) next.networkingForegrounds = std::move(*changes.networkingForegrounds);
  if (changes.temporaryCursor) next.temporaryCursor = *changes.temporaryCursor;
  if (changes.temporaryForegrounds) next.temporaryForegrounds = std::move(*changes.temporaryForegrounds);
  if (changes.toggleableForegrounds) next.toggleableForegrounds = std::move(*changes.toggleableForegrounds);
  emitState(std::move(next));
}

// Installs rebuilt foregrounds and brings the renderer states in line with the handlers. The
// changes are held by reference across the awaits, so the caller must keep them until the task
// ends. The parameter hides the method state(), hence this->state().
QCoro::Task<> ToolCubit::applyRendererStates(ToolRuntimeController& controller, const DocumentLoadedPtr& state,
                                             bool bake, bool awaitDelayedBake, const ForegroundChanges& changes) {
  RendererCubit& renderer = controller.rendererCubit();
  const RendererStates newActive = this->state().handler->rendererStates();
  const RendererStates newTemporary =
      this->state().temporaryHandler ? this->state().temporaryHandler->rendererStates() : RendererStates{};
  // Copies of what the renderer had before: they are still needed after setRendererStates below
  // has replaced it.
  const RendererStates presentActive = renderer.state().rendererStates;
  const RendererStates presentTemporary = renderer.state().temporaryRendererStates;
  const bool activeChanged = presentActive != newActive;
  const bool temporaryChanged = presentTemporary != newTemporary;
  // Even a refresh that may not bake paints again the baked renderers that
  // now show or hide: after a change mended into the images (a moved
  // selection) no bake follows that would.
  const bool repaint = (activeChanged || temporaryChanged) && renderer.viewport().isBaked() &&
                       (bake || renderer.rendererStateChangesAffectBaked(presentActive, newActive) ||
                        renderer.rendererStateChangesAffectBaked(presentTemporary, newTemporary));
  setForegrounds(changes);
  renderer.setRendererStates(activeChanged ? newActive : presentActive,
                             temporaryChanged ? newTemporary : presentTemporary);
  // Only the baked renderers that now show or hide are painted again, over
  // the images shown, once a frame however often the states change (an
  // eraser's swipe changes them at every step).
  if (repaint) renderer.repaintStates();
  if (!bake) co_return;
  const RuntimeDocument document = RuntimeDocument::of(state);
  // With the view baked and no element left to draw live, a bake would change nothing.
  if (renderer.viewport().isBaked() && renderer.viewport().unbakedElements.empty()) {
    // Nothing shows live, so nothing to catch up on.
  } else if (awaitDelayedBake) {
    // refresh waits for the bake here, while rebuildForegrounds lets it run detached so that its
    // runner is free for the next rebuild.
    co_await renderer.delayedBake(document);
  } else {
    detach(renderer.delayedBake(document), QStringLiteral("Delayed bake after a tool refresh"));
  }
}

// Rebuilds the foregrounds of the active, temporary and toggled handlers and waits for the bake if
// one is asked for.
QCoro::Task<> ToolCubit::refresh(ToolRuntimeController& controller, bool bake) {
  // A delayed rebuild still waiting would only repeat part of the work done here.
  delayedForegroundRunner_.cancel();
  logLine(LogLevel::Verbose, QStringLiteral("Refreshing tools"));
  const DocumentLoadedPtr loaded = loadedState(controller);
  if (controller.isClosed() || !loaded) co_return;
  disposeForegrounds();
  disposeTemporaryForegrounds();
  disposeToggleableForegrounds();
  // A copy, so that the handlers stay alive and the loop over the toggled ones stays valid while
  // the coroutine is suspended.
  const ToolRuntimeState present = state();
  std::optional<Renderers> temporary;
  if (present.temporaryHandler) temporary = co_await createForegrounds(controller, loaded, *present.temporaryHandler);
  Renderers active = co_await createForegrounds(controller, loaded, *present.handler);
  std::map<int, Renderers> toggled;
  for (const auto& [position, handler] : present.toggleableHandlers)
    toggled[position] = co_await createForegrounds(controller, loaded, *handler);
  ForegroundChanges changes{
      .cursor = ToolCursor(present.handler->cursor()),
      .foregrounds = std::move(active),
      .temporaryCursor = present.temporaryHandler ? present.temporaryHandler->cursor() : ToolCursor(),
      .temporaryForegrounds = std::move(temporary),
      .toggleableForegrounds = std::move(toggled)};
  co_await applyRendererStates(controller, loaded, bake, true, changes);
}

// The lighter form of refresh: toggled foregrounds are neither disposed nor rebuilt, and their
// absence from the changes leaves them in the state as they are.
QCoro::Task<> ToolCubit::rebuildForegrounds(ToolRuntimeController& controller) {
  const DocumentLoadedPtr loaded = loadedState(controller);
  if (controller.isClosed() || !loaded) co_return;
  disposeForegrounds();
  disposeTemporaryForegrounds();
  const ToolRuntimeState present = state();
  std::optional<Renderers> temporary;
  if (present.temporaryHandler) temporary = co_await createForegrounds(controller, loaded, *present.temporaryHandler);
  Renderers active = co_await createForegrounds(controller, loaded, *present.handler);
  ForegroundChanges changes{
      .cursor = ToolCursor(present.handler->cursor()),
      .foregrounds = std::move(active),
      .temporaryCursor = present.temporaryHandler ? present.temporaryHandler->cursor() : ToolCursor(),
      .temporaryForegrounds = std::move(temporary)};
  co_await applyRendererStates(controller, loaded, true, false, changes);
}

// The runner debounces with no delay, so requests made in quick succession join into one rebuild.
// The waiting delayed one is cancelled because this covers it. The controller is captured by
// reference and must outlive the run.
QCoro::Task<> ToolCubit::refreshForegrounds(ToolRuntimeController& controller) {
  delayedForegroundRunner_.cancel();
  co_await foregroundRunner_.schedule([this, &controller]() { return rebuildForegrounds(controller); });
}

// Throttled instead of debounced, so a long stream of requests still gives rebuilds at intervals
// rather than a single one after it stops.
QCoro::Task<> ToolCubit::delayedRefreshForegrounds(ToolRuntimeController& controller) {
  co_await delayedForegroundRunner_.schedule([this, &controller]() { return rebuildForegrounds(controller); });
}

QCoro::Task<> ToolCubit::refreshToolbar(ToolRuntimeController& controller) {
  HandlerHost* bloc = controller.handlerHost();
  if (!bloc) co_return;
  HandlerToolbarPtr toolbar = state().handler->getToolbar(*bloc);
  HandlerToolbarPtr temporary = state().temporaryHandler ? state().temporaryHandler->getToolbar(*bloc) : nullptr;
  setToolbar(std::move(temporary), std::move(toolbar));
}

void ToolCubit::setToolbar(HandlerToolbarPtr temporaryToolbar, HandlerToolbarPtr toolbar) {
  ToolRuntimeState next = state();
  next.temporaryToolbar = std::move(temporaryToolbar);
  next.toolbar = std::move(toolbar);
  emitState(std::move(next));
}

// Swaps the active handler while its index and foregrounds stay. The cursor is reset, so the one
// set for the old handler does not linger. Passing the handler already installed refreshes its
// toolbar and does not dispose it.
QCoro::Task<> ToolCubit::updateHandler(ToolRuntimeController& controller, HandlerPtr handler) {
  HandlerHost* bloc = controller.handlerHost();
  if (!bloc || !handler) co_return;
  HandlerToolbarPtr toolbar = handler->getToolbar(*bloc);
  // Holds the old handler past the emission, so it is disposed only when the state no longer names
  // it.
  const HandlerPtr replaced = state().handler;
  ToolRuntimeState next = state();
  next.handler = handler;
  next.cursor.reset();
  next.toolbar = std::move(toolbar);
  emitState(std::move(next));
  // Handed over: the replaced handler leaves the runtime, so it ends here.
  if (replaced != handler) disposeHandler(*bloc, replaced);
  controller.rendererCubit().setRendererStates(handler->rendererStates());
}

// Setting the cursor already shown ends here and emits nothing.
void ToolCubit::setCursor(ToolCursor cursor) {
  if (cursor == state().cursor) return;
  ToolRuntimeState next = state();
  next.cursor = cursor;
  emitState(std::move(next));
}

void ToolCubit::setSelection(std::optional<Selection> selection) {
  ToolRuntimeState next = state();
  next.selection = std::move(selection);
  emitState(std::move(next));
}

// Makes the item the whole selection. With A and B selected, B without toggle leaves just B; B
// with toggle clears both.
void ToolCubit::changeSelection(const SelectionItem& item, bool toggle) {
  if (toggle && state().selection && state().selection->contains(item)) {
    setSelection(std::nullopt);
    return;
  }
  setSelection(Selection::from(item));
}

// Flips one item and keeps the rest: with A and B selected, B leaves A, while C gives A, B and C.
void ToolCubit::insertSelection(const SelectionItem& item) {
  const std::optional<Selection>& present = state().selection;
  if (!present) return setSelection(Selection::from(item));
  if (present->contains(item)) return setSelection(present->remove(item));
  setSelection(present->insert(item));
}

void ToolCubit::removeSelection(const std::vector<SelectionItem>& items) {
  std::optional<Selection> selection = state().selection;
  if (!selection) return;
  // Removing the last item can leave no selection at all, so the loop stops before it would
  // dereference an empty one. The result is emitted once at the end.
  for (const SelectionItem& item : items) {
    if (!selection) break;
    selection = selection->remove(item);
  }
  setSelection(std::move(selection));
}

// A pinned selection stays unless forced. The pin is checked only here; setSelection replaces the
// selection regardless.
void ToolCubit::resetSelection(bool force) {
  if (state().pinned && !force) return;
  setSelection(std::nullopt);
}

void ToolCubit::togglePin() {
  ToolRuntimeState next = state();
  next.pinned = !next.pinned;
  emitState(std::move(next));
}

void ToolCubit::scheduleNetworkingState() {
  if (!controller_ || controller_->isClosed()) return;
  // The running wait sends the newest state when it ends.
  if (networkingTimer_.isActive()) return;
  networkingTimer_ = scheduler_.start(Duration(50), [this] {
    // Asked again, because the controller may have been dropped or closed during the wait.
    if (controller_ && !controller_->isClosed()) sendNetworkingState(*controller_);
  });
}

// The pointer position goes through the camera into document coordinates, so it does not depend on
// how this view is scrolled or zoomed. With no known position the view's origin is used. Renderers
// that carry no element are left out.
void ToolCubit::sendNetworkingState(ToolRuntimeController& controller) {
  const QPointF position = controller.lastPointerPosition().value_or(QPointF());
  NetworkingUser user{
      .cursor = controller.camera().localToGlobal(position), .foreground = {}, .name = controller.networkingName()};
  // Tools draw their elements in progress with element renderers of their
  // own making (the pen's stroke), so the element is read off the renderer.
  for (const auto& renderer : state().getAllForegrounds(false))
    if (renderer)
      if (std::optional<PadElement> element = elementOf(*renderer)) user.foreground.push_back(std::move(*element));
  controller.sendNetworkingUser(std::move(user));
}

// Ends only the parked handlers; the installed ones and their renderers are the work of
// disposeRuntime. Once controller_ is null, scheduleNetworkingState starts no further timer.
QCoro::Task<> ToolCubit::close() {
  networkingTimer_.cancel();
  disposeInactiveHandlers(controller_ ? controller_->handlerHost() : nullptr);
  controller_ = nullptr;
  holder_.close();
  co_return;
}

// Ends all handlers and renderers, then waits for both runners, so that no rebuild still uses the
// controller when the task is done. The state goes on naming what was disposed, so the runtime
// must not be used afterwards.
QCoro::Task<> ToolCubit::disposeRuntime(HandlerHost& bloc) {
  const ToolRuntimeState present = state();
  disposeHandler(bloc, present.handler);
  disposeHandler(bloc, present.temporaryHandler);
  for (const auto& [position, handler] : present.toggleableHandlers) disposeHandler(bloc, handler);
  disposeRenderers(present.foregrounds);
  if (present.temporaryForegrounds) disposeRenderers(*present.temporaryForegrounds);
  for (const auto& [position, list] : present.toggleableForegrounds) disposeRenderers(list);
  disposeRenderers(present.networkingForegrounds);
  disposeInactiveHandlers(&bloc);
  co_await foregroundRunner_.disposeAndWait();
  co_await delayedForegroundRunner_.disposeAndWait();
  // Cancelled after the runners, since a rebuild finishing during the wait emits new foregrounds
  // and can start this timer again.
  networkingTimer_.cancel();
  controller_ = nullptr;
}

}  // namespace quillet
