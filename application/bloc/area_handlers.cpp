/*
 * Turns events on a page's areas and waypoints, and the choice of the current area, into changes
 * of the document state. Handlers that may touch several pages or need renderers are coroutines
 * returning a commit, whose edit function works on the state it is given when it runs and returns
 * none to change nothing. The simpler ones are plain functions from an event and a state to a page
 * write. The open page is kept in the state beside the stored data, so a handler has to put a new
 * version where it belongs, and area updates are reported for the open page only.
 */
#include <application/bloc/area_handlers.h>

#include <application/bloc/document_bloc_core.h>
#include <application/bloc/element_arrangement.h>
#include <application/bloc/page_edit.h>
#include <application/helpers/area_helper.h>
#include <application/renderers/renderer.h>

#include <QHash>
#include <QSet>

#include <map>

namespace quillet {

namespace {

// The first free one of the name, "name (1)", "name (2)", ...; "Area" stands
// for an empty name.
QString uniqueName(const QString& name, const QSet<QString>& taken) {
  const QString base = name.isEmpty() ? QStringLiteral("Area") : name;
  if (!taken.contains(base)) return base;
  // Numbering starts at 1 and takes the first gap: with "Area" and "Area (1)" taken, an empty name
  // gives "Area (2)".
  for (int n = 1;; ++n) {
    const QString candidate = QStringLiteral("%1 (%2)").arg(base).arg(n);
    if (!taken.contains(candidate)) return candidate;
  }
}

QSet<QString> areaNames(const std::vector<Area>& areas) {
  QSet<QString> names;
  for (const auto& area : areas) names.insert(area.name());
  return names;
}

// The areas with `added` appended; an initial one among them leaves the
// page no other initial area.
List<Area> withAdded(const List<Area>& existing, const std::vector<Area>& added) {
  const bool initial = std::any_of(added.begin(), added.end(), [](const Area& a) { return a.isInitial(); });
  std::vector<Area> areas;
  // The old areas keep their order and stand before the added ones; they lose the flag only when
  // an added area is initial.
  for (const auto& area : existing) areas.push_back(initial ? area.withIsInitial(false) : area);
  areas.insert(areas.end(), added.begin(), added.end());
  return List<Area>(std::move(areas));
}

// --- AreasCreated ---

QCoro::Task<DocumentCommit> prepareAreasCreated(std::shared_ptr<DocumentBlocCore> core, AreasCreated e,
                                                DocumentStatePtr state, CancelToken) {
  // Creating areas only changes how an embedding can be navigated: no edit guard.
  if (!asEditing(state)) co_return DocumentCommit::none();
  // The edit gets the state current when it runs, which need not be the one checked above, so it
  // tests for editing again and reads the pages from there.
  co_return core->write([e](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    // A vector keeps the pages in the order first met, and grouping lets a page be read and
    // written once for all its presets.
    std::vector<std::pair<QString, std::vector<AreaPreset>>> groups;
    for (const auto& preset : e.areas()) {
      // A preset with no page means the open one; it joins the same group as presets that give
      // that page by name.
      const QString name = preset.page().isEmpty() ? editing->pageName() : preset.page();
      auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == name; });
      if (group == groups.end()) group = groups.insert(groups.end(), {name, {}});
      group->second.push_back(preset);
    }
    NoteData data = editing->data();
    DocumentPage page = editing->page();
    std::vector<AreaUpdate> onCurrent;
    bool changed = false;
    for (const auto& [name, presets] : groups) {
      const bool isCurrent = name == editing->pageName();
      // The open page is taken from the state, another from the stored data; below, each goes back
      // to where it came from.
      std::optional<DocumentPage> target = isCurrent ? std::optional(page) : data.getPage(name);
      if (!target) continue;
      QSet<QString> taken = areaNames(target->areas().vec());
      std::vector<Area> fresh;
      for (const auto& preset : presets) {
        if (!preset.area()) continue;
        const QString unique = uniqueName(preset.area()->name(), taken);
        // Names given in this round count as taken too: two presets named "A" on a page that has
        // "A" become "A (1)" and "A (2)".
        taken.insert(unique);
        fresh.push_back(preset.area()->withName(unique));
      }
      // Presets without an area add nothing, so a page with only such presets is left untouched.
      if (fresh.empty()) continue;
      changed = true;
      const DocumentPage next = target->withAreas(withAdded(target->areas(), fresh));
      if (isCurrent) {
        page = next;
        // An update with only an area reports an addition; a removal gives only within, and a
        // change gives both.
        for (const auto& area : fresh) onCurrent.push_back({.area = area});
      } else {
        data = data.setPage(next, name).first;
      }
    }
    if (!changed) return std::nullopt;
    SaveOptions options;
    options.refreshTool = true;
    options.areaUpdates = std::move(onCurrent);
    return StateWrite{editing->copyWith({.data = data, .page = page}), std::move(options)};
  });
}

// --- AreasDuplicated ---

QCoro::Task<DocumentCommit> prepareAreasDuplicated(std::shared_ptr<DocumentBlocCore> core, AreasDuplicated e,
                                                   DocumentStatePtr state, CancelToken) {
  // Unlike creation, copying an area to pages needs an editable document.
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  co_return core->write([e](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    // The event may list a page by either of its two names, so both are looked up for each page.
    const QSet<QString> listed(e.pages().begin(), e.pages().end());
    // The data is taken with the open page in it, so the loop can treat that page like the others.
    NoteData data = editing->dataWithPage();
    DocumentPage page = editing->page();
    bool changed = false, currentChanged = false;
    for (const auto& [name, stem] : data.getPagesWithNames()) {
      if (!listed.contains(name) && !listed.contains(stem)) continue;
      const std::optional<DocumentPage> target = data.getPage(stem);
      if (!target) continue;
      // The name is made unique page by page, so the copy can be "A" on one page and "A (1)" on
      // another.
      const Area copy = e.area().withName(uniqueName(e.area().name(), areaNames(target->areas().vec())));
      const DocumentPage next = target->withAreas(withAdded(target->areas(), {copy}));
      data = data.setPage(next, stem).first;
      changed = true;
      // The state holds the open page apart from the data, so it must get the new version as well.
      if (stem == editing->pageName()) {
        page = next;
        currentChanged = true;
      }
    }
    if (!changed) return std::nullopt;
    SaveOptions options;
    // Copies made on other pages alone ask for neither a reset nor a tool refresh.
    options.reset = currentChanged;
    options.refreshTool = currentChanged;
    return StateWrite{editing->copyWith({.data = data, .page = page}), std::move(options)};
  });
}

// --- AreasRemoved ---

QCoro::Task<DocumentCommit> prepareAreasRemoved(std::shared_ptr<DocumentBlocCore> core, AreasRemoved e,
                                                DocumentStatePtr state, CancelToken) {
  if (!asEditing(state) || !core->isEditable()) co_return DocumentCommit::none();
  co_return core->write([e](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto editing = asEditing(current);
    if (!editing) return std::nullopt;
    // "" names the page open in the editor, as for creation.
    std::vector<std::pair<QString, QSet<QString>>> groups;
    for (const auto& preset : e.areas()) {
      const QString name = preset.page().isEmpty() ? editing->pageName() : preset.page();
      auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == name; });
      if (group == groups.end()) group = groups.insert(groups.end(), {name, {}});
      // A set for each page: a name listed twice counts once, and a page's removals happen in one
      // pass.
      group->second.insert(preset.name());
    }
    NoteData data = editing->dataWithPage();
    DocumentPage page = editing->page();
    QString currentArea = editing->currentAreaName();
    QSet<QString> removedHere;
    bool changed = false, currentChanged = false;
    for (const auto& [name, names] : groups) {
      const std::optional<DocumentPage> target = data.getPage(name);
      if (!target) continue;
      std::vector<Area> kept;
      for (const auto& area : target->areas())
        if (!names.contains(area.name())) kept.push_back(area);
      // An equal count means that none of the names was there, and the page is not written.
      if (kept.size() == target->areas().size()) continue;
      const DocumentPage next = target->withAreas(List<Area>(std::move(kept)));
      data = data.setPage(next, name).first;
      changed = true;
      if (name == editing->pageName()) {
        currentChanged = true;
        page = next;
        // The current area is kept by name, so the choice is dropped together with the area it
        // names.
        if (names.contains(currentArea)) currentArea.clear();
        removedHere.unite(names);
      }
    }
    if (!changed) return std::nullopt;
    SaveOptions options;
    options.refreshTool = currentChanged;
    for (const auto& name : removedHere) options.areaUpdates.push_back({.within = name});
    return StateWrite{editing->copyWith({.currentAreaName = currentArea, .data = data, .page = page}),
                      std::move(options)};
  });
}

// --- AreaChanged ---

bool overlaps(const QRectF& a, const QRectF& b) {
  // Rectangles that only touch do not overlap: 0 to 10 and 10 to 20 have a common width of 0.
  const QRectF common = a.intersected(b);
  return common.width() > 0 && common.height() > 0;
}

// The renderer's element moved by the offset; none when it cannot move.
std::optional<PadElement> movedElement(const RendererBase& renderer, QPointF offset) {
  // The caller must have checked that the renderer has a source element, which is dereferenced
  // below.
  const auto next = renderer.transform({.position = offset});
  if (!next) return std::nullopt;
  // The moved renderer comes back as its base type; visiting the source element supplies the type
  // T to cast to, and a cast that fails gives none.
  return renderer.sourceElement()->visit([&](const auto& e) -> std::optional<PadElement> {
    using T = std::decay_t<decltype(e)>;
    if (auto typed = dynamic_cast<const Renderer<T>*>(next.get())) return PadElement(typed->element());
    return std::nullopt;
  });
}

// The elements of the renderers that lie in the old rectangle, moved by the offset.
QHash<QString, PadElement> movedContents(const RendererList& renderers, const QRectF& old, QPointF offset) {
  // Keyed by element id, because the layers are rebuilt by id afterwards; renderers without an
  // element or an id cannot be matched and are passed over.
  QHash<QString, PadElement> moved;
  for (const auto& renderer : renderers) {
    if (!renderer->sourceElement() || !renderer->sourceElement()->id()) continue;
    const auto bounds = renderer->expandedRect() ? renderer->expandedRect() : renderer->rect();
    // Partial overlap is enough: an element need not lie wholly inside the old rectangle to move
    // with it.
    if (!bounds || !overlaps(*bounds, old)) continue;
    if (auto element = movedElement(*renderer, offset)) moved.insert(*renderer->sourceElement()->id(), *element);
  }
  return moved;
}

// Replaces one area on the open page or another and, when asked, moves the elements in its old
// rectangle along. Moving needs renderers; those of a page that is not open are set up here,
// before the edit, because the edit function itself cannot wait for them.
QCoro::Task<DocumentCommit> prepareAreaChanged(std::shared_ptr<DocumentBlocCore> core, AreaChanged e,
                                               DocumentStatePtr state, CancelToken) {
  const auto editing = asEditing(state);
  if (!editing || !core->isEditable()) co_return DocumentCommit::none();
  auto temporary = std::make_shared<TemporaryRenderers>();
  if (e.moveContents() && e.pageName() && *e.pageName() != editing->pageName()) {
    const auto pageState = pageStateOf(state, e.pageName());
    if (!pageState) co_return DocumentCommit::none();
    auto setup = setUpPageRenderers(pageState, core->assetService.get());
    temporary->list = co_await setup;
  }
  // The edit holds the core weakly, so a commit still waiting does not keep the document alive.
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return core->write([e, temporary, weak](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto pageState = pageStateOf(current, e.pageName());
    if (!pageState) return std::nullopt;
    // The dereference holds because pageStateOf gives a state only when the current one is being
    // edited.
    const bool onCurrent = asEditing(current)->pageName() == pageState->pageName();
    const DocumentPage& page = pageState->page();

    // A new name that another area bears would make one removal take both.
    QSet<QString> others;
    // The area's own name is left out, so an unchanged name stays; renaming "B" to an existing "A"
    // gives "A (1)".
    for (const auto& area : page.areas())
      if (area.name() != e.name()) others.insert(area.name());
    const Area replacement = e.area().withName(uniqueName(e.area().name(), others));

    std::optional<Area> old;
    std::vector<std::pair<Area, Area>> replaced;
    std::vector<Area> areas;
    for (const auto& area : page.areas()) {
      // Only the first area of that name is replaced, and it keeps its place in the list. If the
      // replacement is initial, the other initial areas give up the flag; both kinds of change are
      // noted in replaced.
      if (area.name() == e.name() && !old) {
        old = area;
        areas.push_back(replacement);
        replaced.emplace_back(area, replacement);
      } else if (replacement.isInitial() && area.isInitial()) {
        areas.push_back(area.withIsInitial(false));
        replaced.emplace_back(area, areas.back());
      } else {
        areas.push_back(area);
      }
    }
    DocumentPage next = page.withAreas(List<Area>(std::move(areas)));

    QHash<QString, PadElement> moved;
    // The null offset for a missing area or one that was only resized skips the search for
    // contents below.
    const QPointF offset = old ? replacement.position() - old->position() : QPointF();
    if (e.moveContents() && old && !offset.isNull()) {
      RendererList renderers;
      // The open page has live renderers in the runtime; for another page the ones set up
      // beforehand are used.
      if (onCurrent) {
        if (const auto owner = weak.lock(); owner && owner->ports.runtime)
          renderers = owner->ports.runtime->renderers();
      } else if (temporary->list) {
        renderers = *temporary->list;
      }
      moved = movedContents(renderers, AreaHelper::rect(*old), offset);
    }
    // The moved elements are held by value in the hash, so the temporary renderers are no longer
    // needed.
    temporary->dispose();
    if (!moved.isEmpty())
      next = next.mapLayers([&](const DocumentLayer& layer) {
        // The order within the layer is kept; elements without an id or without a moved version go
        // in as they were.
        std::vector<PadElement> content;
        for (const auto& element : layer.content())
          content.push_back(element.id() ? moved.value(*element.id(), element) : element);
        return layer.withContent(List<PadElement>(std::move(content)));
      });
    // An event that leaves the page equal makes no state, and so no undo step.
    if (next == page) return std::nullopt;

    SaveOptions options;
    options.reset = !moved.isEmpty();
    if (onCurrent) {
      // Within carries the name before the change, the area the new one, which may bear another
      // name.
      options.areaUpdates.push_back({.within = e.name(), .area = replacement});
      options.replacedAreas = replaced;
    }
    // For a page that is not open, savePageState works out its own reset and keeps only
    // documentChanged of these options.
    return savePageState(current, pageState->copyWith({.page = next}), std::move(options));
  });
}

// --- reordering ---

// The list with the first item that `matches` moved to index (counted
// without it); none when there is no such item or the index is out of range.
template <class T, class Matches>
std::optional<List<T>> reordered(const List<T>& list, Matches matches, std::int64_t index) {
  std::vector<T> items = list.toVector();
  const auto found = std::find_if(items.begin(), items.end(), matches);
  if (found == items.end()) return std::nullopt;
  T item = *found;
  items.erase(found);
  // The range is checked after the erase. For A, B, C, moving A to 2 inserts at the end of B, C
  // and gives B, C, A, while 3 is refused.
  if (index < 0 || index > static_cast<std::int64_t>(items.size())) return std::nullopt;
  items.insert(items.begin() + index, std::move(item));
  return List<T>(std::move(items));
}

std::optional<PageWrite> areaReordered(const AreaReordered& e, const DocumentLoadSuccessPtr& state, bool) {
  const auto areas = reordered(
      state->page().areas(), [&](const Area& a) { return a.name() == e.name(); }, e.newIndex());
  if (!areas) return std::nullopt;
  return PageWrite{state->copyWith({.page = state->page().withAreas(*areas)}), {}};
}

// --- waypoints ---

// Names of waypoints are their address: a name another waypoint has is made
// unique, and a second origin (no name) is refused.
std::optional<Waypoint> distinctWaypoint(const Waypoint& waypoint, const std::vector<Waypoint>& others) {
  QSet<QString> taken;
  bool origin = false;
  for (const auto& other : others) {
    if (other.name())
      taken.insert(*other.name());
    else
      origin = true;
  }
  // A waypoint without a name is the origin and cannot be told apart by a number, so it passes
  // only if there is none among the others.
  if (!waypoint.name()) return origin ? std::nullopt : std::optional(waypoint);
  if (!taken.contains(*waypoint.name())) return waypoint;
  return waypoint.withName(uniqueName(*waypoint.name(), taken));
}

// The common end of creating, changing and removing: only the page's waypoint list is replaced,
// with default save options.
PageWrite withWaypoints(const DocumentLoadSuccessPtr& state, std::vector<Waypoint> waypoints) {
  return PageWrite{state->copyWith({.page = state->page().withWaypoints(List<Waypoint>(std::move(waypoints)))}), {}};
}

std::optional<PageWrite> waypointCreated(const WaypointCreated& e, const DocumentLoadSuccessPtr& state, bool) {
  std::vector<Waypoint> waypoints = state->page().waypoints().toVector();
  const auto waypoint = distinctWaypoint(e.waypoint(), waypoints);
  if (!waypoint) return std::nullopt;
  waypoints.push_back(*waypoint);
  return withWaypoints(state, std::move(waypoints));
}

std::optional<PageWrite> waypointChanged(const WaypointChanged& e, const DocumentLoadSuccessPtr& state, bool) {
  const auto& existing = state->page().waypoints();
  std::vector<Waypoint> others;
  // The waypoint being changed is not among the others, so keeping its name, or staying the
  // origin, is no clash.
  for (const auto& w : existing)
    if (w.name() != e.name()) others.push_back(w);
  const auto waypoint = distinctWaypoint(e.waypoint(), others);
  if (!waypoint) return std::nullopt;
  // A change to a name the page does not have adds the waypoint at the end instead of being
  // dropped.
  if (!state->page().getWaypointByName(e.name())) {
    std::vector<Waypoint> waypoints = existing.toVector();
    waypoints.push_back(*waypoint);
    return withWaypoints(state, std::move(waypoints));
  }
  // Only one waypoint bears a name, so the one replaced is the only one.
  std::vector<Waypoint> waypoints;
  // The replacement goes where the first match stood, so the order of the list survives the
  // change.
  bool placed = false;
  for (const auto& w : existing) {
    if (w.name() != e.name())
      waypoints.push_back(w);
    else if (!std::exchange(placed, true))
      waypoints.push_back(*waypoint);
  }
  return withWaypoints(state, std::move(waypoints));
}

std::optional<PageWrite> waypointRemoved(const WaypointRemoved& e, const DocumentLoadSuccessPtr& state, bool) {
  std::vector<Waypoint> waypoints;
  for (const auto& w : state->page().waypoints())
    if (w.name() != e.name()) waypoints.push_back(w);
  // Nothing was left out, so no waypoint had the name and there is nothing to write.
  if (waypoints.size() == state->page().waypoints().size()) return std::nullopt;
  return withWaypoints(state, std::move(waypoints));
}

// Names are compared as optionals, so an event without a name moves the origin.
std::optional<PageWrite> waypointReordered(const WaypointReordered& e, const DocumentLoadSuccessPtr& state, bool) {
  const auto waypoints = reordered(
      state->page().waypoints(), [&](const Waypoint& w) { return w.name() == e.name(); }, e.newIndex());
  if (!waypoints) return std::nullopt;
  return PageWrite{state->copyWith({.page = state->page().withWaypoints(*waypoints)}), {}};
}

// --- the current area ---

QCoro::Task<> noBake() { co_return; }

// Builds its commit directly instead of through write. The choice of an area therefore reaches
// neither stateChanged nor the edit listeners and does not count as an edit of the document; it
// only asks for a bake.
QCoro::Task<DocumentCommit> prepareCurrentArea(std::shared_ptr<DocumentBlocCore> core, CurrentAreaChanged e,
                                               DocumentStatePtr state, CancelToken) {
  const auto editing = asEditing(state);
  if (!editing || (e.pageName() && *e.pageName() != editing->pageName()) || !core->isEditable())
    co_return DocumentCommit::none();
  std::weak_ptr<DocumentBlocCore> weak = core;
  co_return DocumentCommit(
      [e](const DocumentStatePtr& current) -> std::optional<DocumentStatePtr> {
        const auto now = asEditing(current);
        // The page may have changed since the event was accepted, and choosing the area already
        // chosen is no change.
        if (!now || (e.pageName() && *e.pageName() != now->pageName()) || now->currentAreaName() == e.name())
          return std::nullopt;
        return DocumentStatePtr(now->copyWith({.currentAreaName = e.name()}));
      },
      [weak](DocumentStatePtr, DocumentStatePtr next) -> QCoro::Task<> {
        const auto owner = weak.lock();
        const DocumentLoaded* loaded = asLoaded(next);
        // The document may be closing or its runtime gone by the time the new state is in place.
        if (!owner || owner->closing || !owner->ports.runtime || owner->ports.runtime->isClosed() || !loaded)
          return noBake();
        return owner->ports.runtime->bake(std::static_pointer_cast<const DocumentLoaded>(next), std::nullopt,
                                          std::nullopt, true);
      });
}

}  // namespace

// Functions registered through handlePage get their edit guard there; those given to the core
// directly check for themselves, and prepareAreasCreated leaves out the editability check on
// purpose.
void registerAreaHandlers(DocumentBlocCore& core) {
  handlePage<WaypointCreated>(core, HandlerMode::Concurrent, Guard::edit, waypointCreated);
  handlePage<WaypointChanged>(core, HandlerMode::Concurrent, Guard::edit, waypointChanged);
  handlePage<WaypointRemoved>(core, HandlerMode::Concurrent, Guard::edit, waypointRemoved);
  handlePage<WaypointReordered>(core, HandlerMode::Concurrent, Guard::edit, waypointReordered);
  core.handle<AreasCreated>(HandlerMode::Serial, prepareAreasCreated);
  core.handle<AreasDuplicated>(HandlerMode::Serial, prepareAreasDuplicated);
  core.handle<AreasRemoved>(HandlerMode::Concurrent, prepareAreasRemoved);
  core.handle<AreaChanged>(HandlerMode::Concurrent, prepareAreaChanged);
  handlePage<AreaReordered>(core, HandlerMode::Concurrent, Guard::edit, areaReordered);
  core.handle<CurrentAreaChanged>(HandlerMode::Concurrent, prepareCurrentArea);
}

}  // namespace quillet
