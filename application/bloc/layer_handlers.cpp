/*
 * Applies events about layers, collections and the current view to the document. Page changes are
 * plain functions from an event and a page state to a PageWrite, or to nullopt when there is
 * nothing to do; handlePage wraps them with a handler mode and a guard. Hidden layers, the current
 * layer and the current collection go through viewCommit instead, which emits the new state
 * directly and then informs the session and, where needed, the renderers. The SaveOptions in a
 * PageWrite say how the save should treat the renderers, from a list of added elements to a reset.
 */
#include <application/bloc/layer_handlers.h>

#include <application/bloc/area_handlers.h>
#include <application/bloc/document_bloc_core.h>
#include <application/bloc/editor_session_access.h>
#include <application/bloc/layer_view_runtime.h>
#include <application/bloc/page_edit.h>

#include <record_kit/core/unique_id.h>

#include <QHash>
#include <QSet>

namespace quillet {

namespace {

using Ids = QSet<QString>;

Ids idSet(const List<QString>& ids) { return Ids(ids.begin(), ids.end()); }

// An element without an id is never listed, so operations by id leave it where it is.
bool listed(const PadElement& element, const Ids& ids) { return element.id() && ids.contains(*element.id()); }

// A layer's id as the layer dialog names it: "" for a layer without one.
QString dialogId(const DocumentLayer& layer) { return layer.id().value_or(QString()); }

// The port may be null, so callers test the result before using it.
LayerViewRuntime* viewOf(const DocumentBlocCore& core) { return core.ports.layerView; }

// The page without the listed elements, and those elements in page order.
std::pair<DocumentPage, List<PadElement>> takeElements(const DocumentPage& page, const Ids& ids) {
  // Filled by the lambda below, layer by layer, which gives page order whatever the order of the
  // ids. The return must therefore come after mapLayers.
  std::vector<PadElement> taken;
  DocumentPage rest = page.mapLayers([&](const DocumentLayer& layer) {
    std::vector<PadElement> kept;
    for (const auto& element : layer.content()) (listed(element, ids) ? taken : kept).push_back(element);
    // An equal size means nothing was taken, so the layer goes back as it is instead of being
    // rebuilt from the copy.
    return kept.size() == layer.content().size() ? layer : layer.withContent(List<PadElement>(std::move(kept)));
  });
  return {std::move(rest), List<PadElement>(std::move(taken))};
}

// Every element of the page, each through fn; none when nothing changed.
template <class Fn>
std::optional<DocumentPage> mapElements(const DocumentPage& page, Fn fn) {
  // fn may return the element unchanged, a new one, or nullopt to drop it. Layers where each
  // element comes back equal are returned as they were, and changed is set only when at least one
  // layer differs.
  bool changed = false;
  DocumentPage next = page.mapLayers([&](const DocumentLayer& layer) {
    std::vector<PadElement> content;
    bool layerChanged = false;
    for (const auto& element : layer.content()) {
      std::optional<PadElement> mapped = fn(element);
      // The comparison has to come before the move in the next line, which leaves mapped without
      // its value.
      if (!mapped || *mapped != element) layerChanged = true;
      if (mapped) content.push_back(std::move(*mapped));
    }
    if (!layerChanged) return layer;
    changed = true;
    return layer.withContent(List<PadElement>(std::move(content)));
  });
  if (!changed) return std::nullopt;
  return next;
}

// Options for changes that do not list the affected elements one by one, such as removing a layer
// or moving elements between layers.
SaveOptions resetting() {
  SaveOptions options;
  options.reset = true;
  return options;
}

// --- layers ---

std::optional<PageWrite> layerCreated(const LayerCreated& e, const DocumentLoadSuccessPtr& state, bool) {
  // The id of the event is used when there is one; otherwise a new one is made. The layer goes to
  // the end of the list and starts without elements.
  const DocumentLayer layer({.id = e.id().value_or(createUniqueId()), .name = e.name()});
  return PageWrite{state->copyWith({.page = state->page().withLayers(state->page().layers().appended(layer))}), {}};
}

std::optional<PageWrite> layerChanged(const LayerChanged& e, const DocumentLoadSuccessPtr& state, bool) {
  // Set from inside the lambda, since the mapped page alone does not tell whether a layer matched.
  // Without a match nothing is written.
  bool found = false;
  const DocumentPage page = state->page().mapLayers([&](const DocumentLayer& layer) {
    if (layer.id() != e.id()) return layer;
    found = true;
    // An event without a name keeps the layer's old one.
    return layer.withName(e.name().value_or(layer.name()));
  });
  if (!found) return std::nullopt;
  return PageWrite{state->copyWith({.page = page}), {}};
}

std::optional<PageWrite> layerRemoved(const LayerRemoved& e, const DocumentLoadSuccessPtr& state, bool) {
  std::vector<DocumentLayer> kept;
  for (const auto& layer : state->page().layers())
    if (layer.id() != e.id()) kept.push_back(layer);
  // An unchanged count means that no layer had this id, and nothing is written.
  if (kept.size() == state->page().layers().size()) return std::nullopt;
  return PageWrite{state->copyWith({.page = state->page().withLayers(List<DocumentLayer>(std::move(kept)))}),
                   resetting()};
}

std::optional<PageWrite> layerOrderChanged(const LayerOrderChanged& e, const DocumentLoadSuccessPtr& state,
                                           bool onCurrent) {
  std::vector<DocumentLayer> layers = state->page().layers().toVector();
  const auto found = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.id() == e.id(); });
  if (found == layers.end()) return std::nullopt;
  // Copied before the erase, which invalidates the iterator.
  const DocumentLayer moved = *found;
  layers.erase(found);
  // The index counts places in the list without the moved layer. With A, B, C and A moved to 2,
  // the erase leaves B, C; 2 equals the size and is allowed, giving B, C, A. An index of 3 is
  // refused. The check works on a local copy, so refusing leaves the page untouched.
  if (e.index() < 0 || e.index() > static_cast<std::int64_t>(layers.size())) return std::nullopt;
  layers.insert(layers.begin() + e.index(), moved);
  const DocumentPage page = state->page().withLayers(List<DocumentLayer>(std::move(layers)));
  SaveOptions options;
  options.resetAllLayers = true;
  // Only the edited page has renderers to put into the new layer order.
  options.restacked = onCurrent;
  return PageWrite{state->copyWith({.page = page}), std::move(options)};
}

// The form of LayersMerged with the duplicate flag set: nothing is merged, and each listed layer
// gets a copy directly after it. Duplicating A and B in A, B gives A, copy of A, B, copy of B. The
// order of the ids in the event plays no part.
std::optional<PageWrite> layersDuplicated(const LayersMerged& e, const DocumentLoadSuccessPtr& state, bool onCurrent) {
  const Ids wanted = idSet(e.layers());
  std::vector<DocumentLayer> layers;
  std::vector<std::pair<QString, QString>> pairs;
  std::vector<AddedElements> copies;
  for (const auto& layer : state->page().layers()) {
    layers.push_back(layer);
    if (!layer.id() || !wanted.contains(*layer.id())) continue;
    const QString id = createUniqueId();
    std::vector<PadElement> content;
    // The copies need ids of their own, because a page never holds two elements under one id.
    for (const auto& element : layer.content()) content.push_back(element.withId(createUniqueId()));
    // Copies content, which the next line moves away; swapping the two would record an empty list.
    copies.push_back({List<PadElement>(content), id});
    layers.push_back(DocumentLayer({.id = id, .name = layer.name(), .content = List<PadElement>(std::move(content))}));
    pairs.emplace_back(*layer.id(), id);
  }
  if (pairs.empty()) return std::nullopt;
  QSet<QString> hidden = state->invisibleLayers();
  // Starts as the last copy made, and the loop replaces it with the copy of the current layer if
  // that was duplicated. With A and B duplicated, current A moves to the copy of A, while a
  // current C moves to the copy of B.
  QString current = pairs.back().second;
  for (const auto& [old, copy] : pairs) {
    // The copy of a hidden layer is hidden as well, so duplicating does not make hidden content
    // appear.
    if (state->invisibleLayers().contains(old)) hidden.insert(copy);
    if (old == state->currentLayer()) current = copy;
  }
  SaveOptions options;
  if (onCurrent) options.addedElements = std::move(copies);
  const DocumentPage page = state->page().withLayers(List<DocumentLayer>(std::move(layers)));
  return PageWrite{state->copyWith({.currentLayer = current, .invisibleLayers = hidden, .page = page}),
                   std::move(options)};
}

// Folds the listed layers into the first one named, which keeps its id, name and place. The others
// disappear and their elements join the target in page order.
std::optional<PageWrite> layersMerged(const LayersMerged& e, const DocumentLoadSuccessPtr& state, bool onCurrent) {
  if (e.duplicate()) return layersDuplicated(e, state, onCurrent);
  if (e.layers().size() < 2) return std::nullopt;
  const QString target = e.layers()[0];
  const auto& layers = state->page().layers();
  // Maps a layer id to its index on the page. If an id occurs twice, the first layer counts.
  QHash<QString, std::size_t> position;
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].id() && !position.contains(*layers[i].id())) position.insert(*layers[i].id(), i);
  if (!position.contains(target)) return std::nullopt;
  const std::size_t t = position.value(target);
  std::vector<std::size_t> sources;
  // Starts at 1 because entry 0 is the target. Unknown ids and repeats of the target are skipped;
  // without the latter check the target would be appended twice and then removed as a source.
  for (std::size_t i = 1; i < e.layers().size(); ++i)
    if (position.contains(e.layers()[i]) && e.layers()[i] != target) sources.push_back(position.value(e.layers()[i]));
  // Sorting puts the sources into page order whatever the order in the event, and unique, which
  // only finds neighbours, then drops ids listed twice so that no content is added twice.
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());

  std::vector<PadElement> merged;
  auto append = [&](const DocumentLayer& layer) {
    merged.insert(merged.end(), layer.content().begin(), layer.content().end());
  };
  // Sources before the target go in first, then the target, then those after it, so the elements
  // keep their relative order. For layers A, B, C and the ids B, C, A, t is 1, the sources become
  // 0 and 2, and the result is one layer B holding the elements of A, B and C in that order.
  for (auto i : sources)
    if (i < t) append(layers[i]);
  append(layers[t]);
  for (auto i : sources)
    if (i > t) append(layers[i]);

  const QSet<std::size_t> removed(sources.begin(), sources.end());
  std::vector<DocumentLayer> next;
  // i, t and removed all refer to the old layer list, so the new list is built beside it rather
  // than by erasing, which would shift the indices.
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (removed.contains(i)) continue;
    next.push_back(i == t ? layers[i].withContent(List<PadElement>(merged)) : layers[i]);
  }
  // If the current layer was one of the sources it no longer exists, and the target takes its
  // place as current.
  bool currentMerged = false;
  for (auto i : sources) currentMerged = currentMerged || layers[i].id() == state->currentLayer();
  const DocumentPage page = state->page().withLayers(List<DocumentLayer>(std::move(next)));
  return PageWrite{state->copyWith({.currentLayer = currentMerged ? target : state->currentLayer(), .page = page}), {}};
}

// --- elements, layers and collections ---

std::optional<PageWrite> elementsCollectionChanged(const ElementsCollectionChanged& e,
                                                   const DocumentLoadSuccessPtr& state, bool) {
  // Elements already in the collection come back equal from the mapping, so an event that changes
  // nothing writes nothing.
  const Ids ids = idSet(e.elements());
  const auto page = mapElements(state->page(), [&](const PadElement& element) {
    return listed(element, ids) ? element.withCollection(e.collection()) : element;
  });
  if (!page) return std::nullopt;
  return PageWrite{state->copyWith({.page = *page}), resetting()};
}

std::optional<PageWrite> collectionRenamed(const CollectionRenamed& e, const DocumentLoadSuccessPtr& state, bool) {
  const auto page = mapElements(state->page(), [&](const PadElement& element) {
    return element.collection() == e.oldName() ? element.withCollection(e.newName()) : element;
  });
  // The current collection can carry the old name even if no element on the page does, so it alone
  // is enough for a write. In that case page is empty and value_or falls back to the unchanged
  // page.
  const bool current = state->currentCollection() == e.oldName();
  if (!page && !current) return std::nullopt;
  SaveOptions options = resetting();
  options.refreshTool = true;
  return PageWrite{state->copyWith({.currentCollection = current ? e.newName() : state->currentCollection(),
                                    .page = page.value_or(state->page())}),
                   std::move(options)};
}

std::optional<PageWrite> collectionElementsRemoved(const CollectionElementsRemoved& e,
                                                   const DocumentLoadSuccessPtr& state, bool) {
  const auto page = mapElements(state->page(), [&](const PadElement& element) -> std::optional<PadElement> {
    // Returning nullopt makes mapElements drop the element from its layer.
    if (element.collection() == e.name()) return std::nullopt;
    return element;
  });
  // The state must not go on naming the removed collection as current, so this counts as a change
  // even if the page held none of its elements.
  const bool current = state->currentCollection() == e.name();
  if (!page && !current) return std::nullopt;
  return PageWrite{state->copyWith({.currentCollection = current ? QString() : state->currentCollection(),
                                    .page = page.value_or(state->page())}),
                   resetting()};
}

std::optional<PageWrite> elementsLayerConverted(const ElementsLayerConverted& e, const DocumentLoadSuccessPtr& state,
                                                bool) {
  // The elements leave their old layers first and keep their ids, so none is on the page twice.
  // The new layer goes to the end and holds them in page order, not in the order of the event.
  auto [rest, taken] = takeElements(state->page(), idSet(e.elements()));
  const DocumentLayer layer({.id = createUniqueId(), .name = e.name(), .content = taken});
  return PageWrite{state->copyWith({.page = rest.withLayers(rest.layers().appended(layer))}), resetting()};
}

std::optional<PageWrite> elementsLayerMoved(const ElementsLayerMoved& e, const DocumentLoadSuccessPtr& state, bool) {
  // Without the target layer the elements would be taken off and placed
  // nowhere: nothing moves.
  const auto& layers = state->page().layers();
  if (std::none_of(layers.begin(), layers.end(), [&](const auto& l) { return dialogId(l) == e.layerId(); }))
    return std::nullopt;
  auto [rest, takenElements] = takeElements(state->page(), idSet(e.elements()));
  // None of the ids is on the page, so there is nothing to write.
  if (takenElements.empty()) return std::nullopt;
  const auto taken = takenElements;
  // Several layers can share a dialog id, as those without an id all go by the same one. The flag
  // lets only the first match receive the elements; otherwise each match would get its own set
  // with the same ids.
  bool placed = false;
  const DocumentPage page = rest.mapLayers([&](const DocumentLayer& layer) {
    if (placed || dialogId(layer) != e.layerId()) return layer;
    placed = true;
    std::vector<PadElement> content = layer.content().toVector();
    // Elements that were already in the target layer were taken off as well and return at its end:
    // moving a within a, b, c gives b, c, a.
    content.insert(content.end(), taken.begin(), taken.end());
    return layer.withContent(List<PadElement>(std::move(content)));
  });
  return PageWrite{state->copyWith({.page = page}), resetting()};
}

// --- the view: hidden layers, current layer and collection ---

using ViewFn = std::function<DocumentLoadSuccess::Changes(const DocumentLoadSuccess&)>;
using AfterView = std::function<QCoro::Task<>(std::shared_ptr<DocumentBlocCore>, DocumentLoadSuccessPtr)>;

// Ignores its arguments and finishes at once, so it may be called with null pointers, as
// viewCommit does when there is nobody left to inform.
QCoro::Task<> nothingAfter(std::shared_ptr<DocumentBlocCore>, DocumentLoadSuccessPtr) { co_return; }

// A view change emits directly: the runtime is not told of a new document,
// nothing becomes unsaved; `after` tells the session and the renderers.
DocumentCommit viewCommit(std::shared_ptr<DocumentBlocCore> core, ViewFn change, AfterView after) {
  // Held weakly, so that a commit still waiting does not keep the core alive.
  std::weak_ptr<DocumentBlocCore> weak = core;
  return DocumentCommit(
      [change](const DocumentStatePtr& current) -> std::optional<DocumentStatePtr> {
        const auto editing = asEditing(current);
        if (!editing) return std::nullopt;
        // The change is computed from the state at commit time, so it builds on view changes
        // committed before it. If layer, collection and hidden layers all stay equal, nothing is
        // emitted and the follow-up has no new state to report. A change function that set some
        // other field alone would be dropped here.
        const auto next = editing->copyWith(change(*editing));
        if (next->currentLayer() == editing->currentLayer() &&
            next->currentCollection() == editing->currentCollection() &&
            next->invisibleLayers() == editing->invisibleLayers())
          return std::nullopt;
        return DocumentStatePtr(next);
      },
      [weak, after](DocumentStatePtr, DocumentStatePtr next) -> QCoro::Task<> {
        // The core may have closed between the commit and this step, so it is checked again. The
        // check also guarantees a runtime, on which bakeAll relies.
        auto core = weak.lock();
        const auto editing = asEditing(next);
        if (!core || core->closing || !core->ports.runtime || core->ports.runtime->isClosed() || !editing)
          return nothingAfter({}, {});
        // The session is updated before the follow-up starts, so it already holds the new layers
        // while the renderers are being refreshed.
        if (auto* session = core->ports.session)
          session->updateLayer(editing->currentCollection(), editing->currentLayer(), editing->invisibleLayers());
        // This lambda is not a coroutine itself but passes on the task it gets, so its captures
        // are read only before it returns. The strong core passed along stays alive in that task's
        // frame.
        return after(core, editing);
      });
}

QCoro::Task<DocumentCommit> prepareVisibility(std::shared_ptr<DocumentBlocCore> core, LayerVisibilityChanged e,
                                              DocumentStatePtr state, CancelToken) {
  // Unlike the two handlers below, this one does not ask for isEditable, as hiding a layer changes
  // the view and not the document.
  if (!asEditing(state)) co_return DocumentCommit::none();
  co_return viewCommit(
      core,
      [e](const DocumentLoadSuccess& s) {
        QSet<QString> hidden = s.invisibleLayers();
        // Showing a visible layer or hiding a hidden one leaves the set equal, and viewCommit then
        // emits nothing.
        if (e.visible())
          hidden.remove(e.id());
        else
          hidden.insert(e.id());
        return DocumentLoadSuccess::Changes{.invisibleLayers = hidden};
      },
      [](std::shared_ptr<DocumentBlocCore> core, DocumentLoadSuccessPtr next) -> QCoro::Task<> {
        // The coroutine gets what it needs as parameters, which live in its frame; captures would
        // live in the lambda object, which may be gone by the time a coroutine resumes.
        if (auto* view = viewOf(*core)) view->layerVisibilityChanged(std::move(next));
        co_return;
      });
}

// Follow-up to a change of the current layer. The layer view handles it if there is one; otherwise
// the runtime bakes the new state directly. Either way the task ends only when that work is done.
QCoro::Task<> bakeAll(std::shared_ptr<DocumentBlocCore> core, DocumentLoadSuccessPtr next) {
  if (auto* view = viewOf(*core)) {
    auto baking = view->currentLayerChanged(std::move(next));
    co_await baking;
  } else {
    auto baking = core->ports.runtime->bake(std::move(next), std::nullopt, std::nullopt, false);
    co_await baking;
  }
}

QCoro::Task<DocumentCommit> prepareCurrentLayer(std::shared_ptr<DocumentBlocCore> core, CurrentLayerChanged e,
                                                DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  // Despite its name, name() supplies a layer id here: the value becomes currentLayer, which the
  // functions above compare with layer ids.
  co_return viewCommit(
      core, [e](const DocumentLoadSuccess&) { return DocumentLoadSuccess::Changes{.currentLayer = e.name()}; },
      bakeAll);
}

QCoro::Task<DocumentCommit> prepareCurrentCollection(std::shared_ptr<DocumentBlocCore> core, CurrentCollectionChanged e,
                                                     DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  // The session update inside viewCommit is the whole follow-up, as the current collection does
  // not alter what is drawn.
  co_return viewCommit(
      core, [e](const DocumentLoadSuccess&) { return DocumentLoadSuccess::Changes{.currentCollection = e.name()}; },
      nothingAfter);
}

}  // namespace

// Page changes go through handlePage, which takes a guard; the three view events are registered on
// the core directly and check the state in their own prepare functions. The area handlers are
// registered from here too.
void registerLayerHandlers(DocumentBlocCore& core) {
  handlePage<CollectionRenamed>(core, HandlerMode::Concurrent, Guard::edit, collectionRenamed);
  handlePage<CollectionElementsRemoved>(core, HandlerMode::Concurrent, Guard::edit, collectionElementsRemoved);
  // Restacking and hiding layers only changes the view of an embedding.
  handlePage<LayerOrderChanged>(core, HandlerMode::Serial, Guard::none, layerOrderChanged);
  core.handle<LayerVisibilityChanged>(HandlerMode::Concurrent, prepareVisibility);
  handlePage<LayerCreated>(core, HandlerMode::Serial, Guard::edit, layerCreated);
  handlePage<LayerChanged>(core, HandlerMode::Concurrent, Guard::edit, layerChanged);
  handlePage<LayerRemoved>(core, HandlerMode::Serial, Guard::edit, layerRemoved);
  handlePage<LayersMerged>(core, HandlerMode::Serial, Guard::edit, layersMerged);
  core.handle<CurrentLayerChanged>(HandlerMode::Serial, prepareCurrentLayer);
  core.handle<CurrentCollectionChanged>(HandlerMode::Concurrent, prepareCurrentCollection);
  handlePage<ElementsCollectionChanged>(core, HandlerMode::Concurrent, Guard::edit, elementsCollectionChanged);
  handlePage<ElementsLayerConverted>(core, HandlerMode::Concurrent, Guard::none, elementsLayerConverted);
  handlePage<ElementsLayerMoved>(core, HandlerMode::Concurrent, Guard::none, elementsLayerMoved);
  registerAreaHandlers(core);
}

}  // namespace quillet
