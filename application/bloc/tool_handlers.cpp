/*
 * Turns the events that change a document's tool bar, or the backgrounds of one page, into
 * commits. The new state is worked out inside the function given to core->write, from the state
 * passed in there, so the check for a loaded, editing state is made again at that point. Plain
 * tool bar edits share toolBarEdit. A change of tools builds its own commit, because the tool
 * runtime has to follow in the step after the emission. The runtime is reached through a weak
 * pointer to the core, and its part is skipped once the core is gone or has no runtime.
 */
#include <application/bloc/tool_handlers.h>

#include <application/bloc/asset_cleanup.h>
#include <application/bloc/document_bloc_core.h>
#include <application/bloc/tool_runtime_access.h>

#include <record_kit/core/unique_id.h>

#include <QHash>
#include <QSet>

namespace quillet {

namespace {

// Null both for a missing core and for a core without a tool runtime, so callers need one check
// only.
ToolRuntimeAccess* toolsOf(const std::shared_ptr<DocumentBlocCore>& core) { return core ? core->ports.tools : nullptr; }

// An absent id and an empty one both get a fresh id; a tool that has one keeps it.
Tool withId(const Tool& tool) { return tool.id() && !tool.id()->isEmpty() ? tool : tool.withId(createUniqueId()); }

std::vector<Tool> toolsOfBar(const DocumentLoadSuccess& state) {
  return std::vector<Tool>(state.info().tools().begin(), state.info().tools().end());
}

// The rest of the document info is kept, and the options travel with the new state to the save.
StateWrite withTools(const DocumentLoadSuccess& state, std::vector<Tool> tools, SaveOptions options = {}) {
  const DocumentInfo info = state.info().withTools(List<Tool>(std::move(tools)));
  return StateWrite{state.copyWith({.info = info}), std::move(options)};
}

// An edit of the tool bar: loaded and editable, else nothing.
QCoro::Task<DocumentCommit> toolBarEdit(std::shared_ptr<DocumentBlocCore> core, DocumentStatePtr state,
                                        std::function<std::optional<StateWrite>(const DocumentLoadSuccess&)> edit) {
  // Editability is asked only here, while the editing state is checked again below, as the state
  // may have changed by the time the edit is applied.
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  co_return core->write([edit = std::move(edit)](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    return edit(*editing);
  });
}

QCoro::Task<DocumentCommit> prepareToolCreated(std::shared_ptr<DocumentBlocCore> core, ToolCreated event,
                                               DocumentStatePtr state, CancelToken) {
  // The id is made outside the edit, so the edit itself creates nothing new and yields the same
  // tool however often it is applied.
  const Tool tool = withId(event.tool());
  return toolBarEdit(std::move(core), std::move(state), [tool](const DocumentLoadSuccess& editing) {
    auto tools = toolsOfBar(editing);
    tools.push_back(tool);
    return std::optional<StateWrite>(withTools(editing, std::move(tools)));
  });
}

QCoro::Task<DocumentCommit> prepareToolsRemoved(std::shared_ptr<DocumentBlocCore> core, ToolsRemoved event,
                                                DocumentStatePtr state, CancelToken) {
  const QSet<QString> ids(event.tools().begin(), event.tools().end());
  return toolBarEdit(
      std::move(core), std::move(state), [ids](const DocumentLoadSuccess& editing) -> std::optional<StateWrite> {
        auto tools = toolsOfBar(editing);
        // Tools without an id can't be named by the event, so they stay in the bar.
        const auto removed = std::erase_if(tools, [&](const Tool& t) { return t.id() && ids.contains(*t.id()); });
        // Ids that match nothing produce no write at all, rather than a write of an equal list.
        if (removed == 0) return std::nullopt;
        SaveOptions options;
        options.updateIndex = true;
        return withTools(editing, std::move(tools), std::move(options));
      });
}

QCoro::Task<DocumentCommit> prepareToolsReplaced(std::shared_ptr<DocumentBlocCore> core, ToolsReplaced event,
                                                 DocumentStatePtr state, CancelToken) {
  std::vector<Tool> tools;
  // The new list takes the place of the whole bar, so an empty event empties it. Ids are filled in
  // once, before the edit.
  for (const auto& tool : event.tools()) tools.push_back(withId(tool));
  return toolBarEdit(std::move(core), std::move(state), [tools](const DocumentLoadSuccess& editing) {
    SaveOptions options;
    options.updateIndex = true;
    return std::optional<StateWrite>(withTools(editing, tools, std::move(options)));
  });
}

// --- ToolReordered ---

// Where the active tool goes when the tool at `from` moves to `to`.
int followIndex(int current, int from, int to) {
  // For a move from 1 to 3, the active tool at 1 goes to 3, one at 2 drops to 1, and one at 0 or 4
  // stays. For a move from 3 to 1, an active tool at 1 rises to 2. Both positions are final
  // indices in the bar, not gaps.
  if (current == from) return to;
  if (from < current && current <= to) return current - 1;
  if (to <= current && current < from) return current + 1;
  return current;
}

QCoro::Task<DocumentCommit> prepareToolReordered(std::shared_ptr<DocumentBlocCore> core, ToolReordered event,
                                                 DocumentStatePtr state, CancelToken) {
  // Taken before core is moved into toolBarEdit below; afterwards core would be empty.
  std::weak_ptr<DocumentBlocCore> weak = core;
  return toolBarEdit(std::move(core), std::move(state),
                     [event, weak](const DocumentLoadSuccess& editing) -> std::optional<StateWrite> {
                       auto tools = toolsOfBar(editing);
                       const auto found = std::find_if(tools.begin(), tools.end(),
                                                       [&](const Tool& t) { return t.id() == event.id(); });
                       // An id that is no longer in the bar ends the edit before the runtime's
                       // index is touched.
                       if (found == tools.end()) return std::nullopt;
                       const int from = int(found - tools.begin());
                       const auto newIndex = event.newIndex();
                       // The index names a gap, 0 to the number of tools; anything else is refused.
                       if (newIndex < 0 || newIndex > std::int64_t(tools.size())) {
                         logLine(LogLevel::Warning, QStringLiteral("DocumentBloc: ToolReordered refused"),
                                 QStringLiteral("index %1 outside 0 to %2").arg(newIndex).arg(tools.size()));
                         return std::nullopt;
                       }
                       // Taking the tool out shifts the later gaps down by one. With A B C D,
                       // moving B (from 1) to gap 3 gives 2: A C D remains, and inserting at 2
                       // makes A C B D. Gap 4 gives 3, the end of the bar. Gaps 1 and 2 both leave
                       // B where it is.
                       const int to = from < newIndex ? int(newIndex) - 1 : int(newIndex);
                       // Copied before the erase, which invalidates the iterator.
                       Tool moved = *found;
                       tools.erase(found);
                       tools.insert(tools.begin() + to, std::move(moved));
                       // The active position is stored as an index, so without this step the
                       // runtime would point at whichever tool slid into the old place. A runtime
                       // without an active tool is left alone.
                       if (auto* runtime = toolsOf(weak.lock()))
                         if (const auto current = runtime->toolIndex())
                           runtime->setToolIndex(followIndex(*current, from, to));
                       return withTools(editing, std::move(tools));
                     });
}

// --- ToolsChanged ---

// What the commit of a change found of the tool runtime, for the updates
// that follow the emission.
struct ToolUpdates {
  // The commit's edit fills the first three fields and the after step reads them, through one
  // shared object. An empty field means that part of the runtime needs no update.
  std::optional<Tool> current;
  std::optional<Tool> temporary;
  std::optional<std::vector<Tool>> selection;
  std::vector<Tool> changed;
};

// The selection with the old tool given way to its replacement.
std::optional<std::vector<Tool>> updateSelection(std::optional<std::vector<Tool>> selection, const Tool& old,
                                                 const Tool& replacement) {
  // No selection stays none instead of becoming an empty one.
  if (!selection) return selection;
  // Matches by equality, not by id, and replaces only the first equal entry, so the order of the
  // selection holds.
  const auto found = std::find(selection->begin(), selection->end(), old);
  if (found == selection->end()) return selection;
  *found = replacement;
  return selection;
}

// Runs the write's own after step first, then updates the active tool, the toggling tools, the
// temporary tool and last the selection, each finished before the next begins.
QCoro::Task<> afterToolsChanged(DocumentCommit::After frame, DocumentStatePtr previous, DocumentStatePtr next,
                                std::weak_ptr<DocumentBlocCore> weak, std::shared_ptr<ToolUpdates> updates) {
  if (frame) {
    auto framing = frame(previous, next);
    co_await framing;
  }
  // The weak pointer is locked only for the lookup, so the core isn't kept alive across the waits.
  // It can go away during any of them, which is why the runtime is looked up again after each wait
  // instead of reusing the old pointer.
  auto* runtime = toolsOf(weak.lock());
  if (!runtime) co_return;
  if (updates->current) {
    auto updating = runtime->updateTool(*updates->current);
    co_await updating;
  }
  if (!(runtime = toolsOf(weak.lock()))) co_return;
  auto toggling = runtime->updateTogglingTools(updates->changed);
  co_await toggling;
  if (!(runtime = toolsOf(weak.lock()))) co_return;
  if (updates->temporary) {
    auto updating = runtime->updateTemporaryTool(*updates->temporary);
    co_await updating;
  }
  if (!(runtime = toolsOf(weak.lock()))) co_return;
  // The selection comes last and is set without a wait.
  if (updates->selection) runtime->setToolSelection(*updates->selection);
}

QCoro::Task<DocumentCommit> prepareToolsChanged(std::shared_ptr<DocumentBlocCore> core, ToolsChanged event,
                                                DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable() || event.tools().empty()) co_return DocumentCommit::none();
  std::vector<Tool> changed;
  // Every tool has an id from here on, which lets the edit below read the ids unchecked, and the
  // bar and the runtime receive the same ones.
  for (const auto& tool : event.tools()) changed.push_back(withId(tool));
  auto updates = std::make_shared<ToolUpdates>();
  updates->changed = changed;
  std::weak_ptr<DocumentBlocCore> weak = core;
  DocumentCommit frame = core->write([=](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    QHash<QString, Tool> byId;
    // When two changed tools share an id, the later one wins.
    for (const auto& tool : changed) byId.insert(*tool.id(), tool);
    ToolRuntimeAccess* runtime = toolsOf(weak.lock());
    // Stays as it was found while the copy in selection is rewritten in the loop, so the places
    // looked up below don't shift or stop matching.
    const std::optional<std::vector<Tool>> remembered = runtime ? runtime->toolSelection() : std::nullopt;
    std::optional<std::vector<Tool>> selection = remembered;
    const std::optional<Tool> active = runtime ? runtime->currentTool() : std::nullopt;
    const std::optional<Tool> temporary = runtime ? runtime->temporaryTool() : std::nullopt;
    const std::optional<int> index = runtime ? runtime->toolIndex() : std::nullopt;
    const std::optional<int> temporaryIndex = runtime ? runtime->temporaryIndex() : std::nullopt;
    auto tools = toolsOfBar(*editing);
    bool any = false;
    bool differs = false;
    for (int i = 0; i < int(tools.size()); ++i) {
      const Tool old = tools[i];
      std::optional<Tool> replacement;
      // A match by id comes first; the place in the selection is tried only when that finds
      // nothing.
      if (old.id())
        if (const auto found = byId.constFind(*old.id()); found != byId.constEnd()) replacement = *found;
      // Tools without ids are matched by their place in the selection.
      if (!replacement && remembered) {
        // With P and Q selected and P2 and Q2 sent, Q is found at place 1 and takes Q2. A tool
        // that isn't selected gives the size of the selection, which the first bound rejects; the
        // second covers an event with fewer tools than the selection.
        const auto k = std::find(remembered->begin(), remembered->end(), old) - remembered->begin();
        if (k < std::ptrdiff_t(remembered->size()) && k < std::ptrdiff_t(changed.size())) replacement = changed[k];
      }
      if (!replacement) continue;
      any = true;
      differs = differs || !(*replacement == old);
      selection = updateSelection(std::move(selection), old, *replacement);
      // Equal ids are enough, even when the contents differ; without a shared id the tools must be
      // equal as a whole.
      const auto same = [&](const std::optional<Tool>& tool) {
        return tool && ((tool->id() && tool->id() == old.id()) || *tool == old);
      };
      // The position in the bar also counts, for an active tool that matches neither by id nor by
      // content. An absent index equals no position.
      if (same(active) || index == i) updates->current = replacement;
      // A matching temporary index alone is not enough: the runtime must actually have a temporary
      // tool.
      if (temporary && (same(temporary) || temporaryIndex == i)) updates->temporary = replacement;
      tools[i] = *replacement;
    }
    // A tool replaced by an equal one is no edit: no history entry, nothing unsaved.
    if (!any || !differs) return std::nullopt;
    // Stored only once the change is known to be a real edit.
    updates->selection = std::move(selection);
    return withTools(*editing, std::move(tools));
  });
  // Wraps the write's commit: applying is passed straight on, while the after step is extended
  // with the runtime updates. Both functions hold copies, so the updates live as long as the
  // commit does.
  co_return DocumentCommit([frame](const DocumentStatePtr& current) { return frame.apply(current); },
                           [frame, weak, updates](DocumentStatePtr previous, DocumentStatePtr next) {
                             return afterToolsChanged(frame.after(), std::move(previous), std::move(next), weak,
                                                      updates);
                           });
}

// --- DocumentBackgroundsChanged ---

QCoro::Task<DocumentCommit> prepareBackgrounds(std::shared_ptr<DocumentBlocCore> core, DocumentBackgroundsChanged event,
                                               DocumentStatePtr state, CancelToken) {
  // The named page need not be the one on screen, but it must be found in the state.
  if (!pageStateOf(state, event.pageName()) || !core->isEditable()) co_return DocumentCommit::none();
  const auto pageName = event.pageName();
  const List<Background> backgrounds = event.backgrounds();
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return core->write([=](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto pageState = pageStateOf(current, pageName);
    if (!pageState) return std::nullopt;
    // Compares the page being changed with the page the editor shows, for the save options below.
    const bool onCurrent = asEditing(current)->pageName() == pageState->pageName();
    const DocumentPage page = pageState->page().withBackgrounds(backgrounds);
    // The sources of the old backgrounds are the only candidates for removal. They are checked
    // against the page with its new backgrounds, since a source may appear in both.
    QStringList released;
    for (const auto& background : pageState->page().backgrounds())
      for (const auto& source : background.sources()) released.push_back(source);
    const auto owner = weak.lock();
    const QStringList unused = unusedAssets(pageState->data(), pageState->pageName(), page, released);
    // The data is still updated when the core is gone; only the asset service is then passed as
    // null.
    const NoteData data = removeAssets(pageState->data(), unused, owner ? owner->assetService.get() : nullptr);
    SaveOptions options;
    // The view's backgrounds follow only when the changed page is the one shown; otherwise another
    // page's backgrounds would be handed to it.
    if (onCurrent) options.backgrounds = backgrounds;
    return savePageState(current, pageState->copyWith({.data = data, .page = page}), std::move(options));
  });
}

}  // namespace

void registerToolHandlers(DocumentBlocCore& core) {
  core.handle<ToolCreated>(HandlerMode::Concurrent, prepareToolCreated);
  core.handle<ToolsChanged>(HandlerMode::Concurrent, prepareToolsChanged);
  core.handle<ToolsRemoved>(HandlerMode::Concurrent, prepareToolsRemoved);
  core.handle<ToolsReplaced>(HandlerMode::Concurrent, prepareToolsReplaced);
  core.handle<ToolReordered>(HandlerMode::Concurrent, prepareToolReordered);
  core.handle<DocumentBackgroundsChanged>(HandlerMode::Concurrent, prepareBackgrounds);
}

}  // namespace quillet
