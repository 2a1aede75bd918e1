/*
 * Turns one document state change into the lists of renderers that result from it. The derivation
 * works on a copy of the current list: it drops removed renderers, swaps changed ones for new
 * ones, then sorts at most once, with each helper recording its part in the shared result. Added
 * elements and backgrounds get their renderers after that, and area and asset updates are told
 * last, to the resulting list. Dropped renderers are disposed on the way, while new ones are
 * handed out not yet set up.
 */
#include <application/cubits/renderer_changes.h>

#include <application/renderers/elements/placeholder_renderer.h>
#include <application/renderers/renderer.h>

#include <QHash>
#include <QPair>

#include <algorithm>

namespace quillet {

namespace {

RendererList renderersOf(const List<PadElement>& elements, const std::optional<QString>& layer) {
  RendererList renderers;
  renderers.reserve(elements.size());
  for (const auto& element : elements) renderers.push_back(PlaceholderRenderer::create(element, layer));
  return renderers;
}

// The renderers in the order of their elements on the page, matched by layer
// and id; renderers of no element of the page keep their order after them.
RendererList orderedByPage(const DocumentPage& page, RendererList renderers) {
  // A layer without an id counts as the empty string here and in the lookup below, so both sides
  // agree. Elements without an id take no number: contents a, (no id), b give a 0 and b 1.
  QHash<QPair<QString, QString>, std::size_t> position;
  std::size_t index = 0;
  for (const auto& layer : page.layers())
    for (const auto& element : layer.content())
      if (element.id()) position.insert({layer.id().value_or(QString()), *element.id()}, index++);
  // One more than the highest position given out, so renderers not found on the page sort behind
  // all that were; the stable sort keeps their present order.
  const std::size_t last = index;
  const auto at = [&](const std::shared_ptr<RendererBase>& r) {
    return position.value({r->layer().value_or(QString()), r->id()}, last);
  };
  std::stable_sort(renderers.begin(), renderers.end(), [&](const auto& a, const auto& b) { return at(a) < at(b); });
  return renderers;
}

// The renderers in the order of those ids; the others keep theirs after them.
RendererList orderedByIds(const QStringList& ids, RendererList renderers) {
  // With ids c, a and renderers a, b, c the positions are c 0, a 1 and b 2 (not listed), which
  // gives c, a, b. An id listed twice counts at its later place.
  QHash<QString, qsizetype> position;
  for (qsizetype i = 0; i < ids.size(); ++i) position.insert(ids[i], i);
  const qsizetype last = ids.size();
  const auto at = [&](const std::shared_ptr<RendererBase>& r) { return position.value(r->id(), last); };
  std::stable_sort(renderers.begin(), renderers.end(), [&](const auto& a, const auto& b) { return at(a) < at(b); });
  return renderers;
}

// Matches by id alone, so renderers of one id on several layers all go.
void removeElements(const DocumentStateChange& change, RendererList& list, RendererChanges& out) {
  const DocumentLoadSuccessPtr editing = asEditing(change.state);
  // Outside an editing state there is no current layer, and a removed renderer that has a layer
  // then asks for all layers to be reset.
  const std::optional<QString> currentLayer = editing ? std::optional<QString>(editing->currentLayer()) : std::nullopt;
  out.deselected = QStringList(change.removedElements.begin(), change.removedElements.end());
  RendererList kept;
  for (const auto& renderer : list) {
    if (!change.removedElements.contains(renderer->id())) {
      kept.push_back(renderer);
      continue;
    }
    if (renderer->layer() != currentLayer) out.resetAllLayers = true;
    renderer->dispose();
    out.dropped.push_back(renderer);
  }
  list = std::move(kept);
}

// New renderers go in where the old one stood: a, b, c with b changed into b1 and b2 becomes a,
// b1, b2, c. A change into no elements just drops the renderer.
void changeElements(const DocumentStateChange& change, RendererList& list, const std::optional<RendererList>& selection,
                    RendererChanges& out) {
  RendererList selected = selection.value_or(RendererList());
  RendererList renderers;
  for (const auto& renderer : list) {
    const auto found = change.changedElements.constFind(renderer->id());
    if (found == change.changedElements.constEnd()) {
      renderers.push_back(renderer);
      continue;
    }
    renderer->dispose();
    out.dropped.push_back(renderer);
    RendererList created = renderersOf(*found, renderer->layer());
    renderers.insert(renderers.end(), created.begin(), created.end());
    // The replacement joins the end of the selection, so its order can shift: x, y with x replaced
    // becomes y, x1.
    if (const auto it = std::find(selected.begin(), selected.end(), renderer); it != selected.end()) {
      selected.erase(it);
      // Only the first piece of a split element stays selected.
      if (!created.empty()) selected.push_back(created.front());
    }
    // Must stay the last use of the created list, which is moved from here.
    out.updated.emplace_back(renderer, std::move(created));
  }
  if (selection) out.selection = std::move(selected);
  list = std::move(renderers);
}

// An update without a name to match goes to the whole list. The loop does not stop at the first
// renderer that asks for a reset, as the others must hear of the update too.
void tellAreas(const DocumentStateChange& change, const RendererList& list, RendererChanges& out) {
  for (const AreaUpdate& update : change.areaUpdates)
    for (const auto& renderer : list) {
      if (update.within && !(renderer->area() && renderer->area()->name() == *update.within)) continue;
      if (renderer->onAreaUpdate(update.area)) out.reset = true;
    }
}

}  // namespace

// The replaced list also holds the replacements, so they are taken from the update pairs alone and
// none is listed twice.
RendererList RendererChanges::fresh() const {
  RendererList made = backgrounds.value_or(RendererList());
  for (const auto& [old, created] : updated) made.insert(made.end(), created.begin(), created.end());
  made.insert(made.end(), added.begin(), added.end());
  return made;
}

// One new renderer can stand in the replaced list, an update pair and the selection at once;
// missing one of them would leave the lists pointing at different objects.
void RendererChanges::substitute(const std::shared_ptr<RendererBase>& made,
                                 const std::shared_ptr<RendererBase>& replacement) {
  const auto swap = [&](RendererList& list) { std::replace(list.begin(), list.end(), made, replacement); };
  swap(added);
  if (replaced) swap(*replaced);
  if (backgrounds) swap(*backgrounds);
  for (auto& [old, created] : updated) swap(created);
  if (selection) swap(*selection);
}

RendererChanges deriveRendererChanges(const DocumentStateChange& change, const RendererList& current,
                                      const std::optional<RendererList>& selected) {
  RendererChanges out;
  RendererList list = current;
  // Removal runs before replacement, so an id named in both is just removed.
  if (!change.removedElements.isEmpty()) removeElements(change, list, out);
  if (!change.changedElements.isEmpty()) changeElements(change, list, selected, out);
  // An explicit paint order wins over the page's order. When none of these cases holds, the
  // replaced list stays empty, which means the current list still stands.
  if (!change.paintOrder.isEmpty()) {
    out.replaced = orderedByIds(change.paintOrder, std::move(list));
  } else if (change.restacked || !change.changedElements.isEmpty()) {
    out.replaced = orderedByPage(change.state->page(), std::move(list));
  } else if (!change.removedElements.isEmpty()) {
    out.replaced = std::move(list);
  }
  for (const AddedElements& added : change.addedElements) {
    RendererList made = renderersOf(added.elements, added.layer);
    out.added.insert(out.added.end(), made.begin(), made.end());
  }
  if (change.backgrounds) {
    RendererList backgrounds;
    for (const auto& background : *change.backgrounds) backgrounds.push_back(RendererBase::fromInstance(background));
    out.backgrounds = std::move(backgrounds);
  }
  // Added renderers are not in this list, so they hear of neither the areas nor the asset.
  tellAreas(change, out.replaced.value_or(current), out);
  if (change.updatedAsset)
    for (const auto& renderer : out.replaced.value_or(current))
      if (renderer->onAssetUpdate(*change.updatedAsset)) out.invalidated.push_back(renderer);
  out.reset = out.reset || !out.invalidated.empty();
  return out;
}

}  // namespace quillet
