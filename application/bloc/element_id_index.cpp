/*
 * Tells whether new elements would put an id on a page twice, using id sets cached per content
 * list. A list is recognised by sharing its storage, not by comparing elements, so a changed layer
 * counts as a new one. clash fills the cache, and appended extends it only for a list found there,
 * so clash has to run first.
 */
#include <application/bloc/element_id_index.h>

#include <application/bloc/document_queries.h>

#include <algorithm>

namespace quillet {

namespace {

constexpr std::size_t kLayersKept = 8;
// Past this many ids added since the read, they join it, so a look stays two lookups.
constexpr qsizetype kAddedAtMost = 4096;

void addIds(QSet<QString>& ids, const List<PadElement>& elements) {
  for (const PadElement& element : elements)
    if (element.id() && !element.id()->isEmpty()) ids.insert(*element.id());
}

}  // namespace

void ElementIdIndex::keep(Layer layer) {
  // The oldest entry goes. A hit in layerOf doesn't move an entry back to the end.
  if (layers_.size() >= kLayersKept) layers_.erase(layers_.begin());
  layers_.push_back(std::move(layer));
}

const ElementIdIndex::Layer& ElementIdIndex::layerOf(const List<PadElement>& content) {
  const auto found = std::find_if(layers_.begin(), layers_.end(),
                                  [&](const Layer& layer) { return layer.content.sharesWith(content); });
  if (found != layers_.end()) return *found;
  auto read = std::make_shared<QSet<QString>>();
  read->reserve(qsizetype(content.size()));
  addIds(*read, content);
  keep(Layer{content, std::move(read), {}});
  return layers_.back();
}

std::optional<QString> ElementIdIndex::clash(const DocumentPage& page, const List<PadElement>& elements) {
  QSet<QString> ids;
  // Also collects the elements' ids into ids for the search below.
  if (auto repeated = repeatedElementId(elements, ids)) return repeated;
  if (ids.isEmpty()) return std::nullopt;
  for (const DocumentLayer& layer : page.layers()) {
    // Refers into layers_, so it holds only until the next layerOf call, which may erase or add
    // entries.
    const Layer& held = layerOf(layer.content());
    for (const QString& id : ids)
      if (held.holds(id)) return id;
  }
  return std::nullopt;
}

void ElementIdIndex::appended(const List<PadElement>& before, const List<PadElement>& after,
                              const List<PadElement>& added) {
  const auto found = std::find_if(layers_.begin(), layers_.end(),
                                  [&](const Layer& layer) { return layer.content.sharesWith(before); });
  if (found == layers_.end()) return;
  Layer next{after, found->read, found->added};
  addIds(next.added, added);
  if (next.added.size() > kAddedAtMost) {
    // The older versions share the read set, so the join goes into a copy. 4,096 added ids stay
    // apart; the 4,097th triggers it.
    auto joined = std::make_shared<QSet<QString>>(*next.read);
    joined->unite(next.added);
    next.read = std::move(joined);
    next.added.clear();
  }
  keep(std::move(next));
}

}  // namespace quillet
