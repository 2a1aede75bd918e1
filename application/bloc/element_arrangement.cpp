/*
 * Restacks elements within their layers and sets up and releases the renderers of a page. An
 * arrangement works on copies of a layer's elements and of the renderer list side by side, then
 * hands back the new page with the renderer ids in paint order. The set-up helpers differ in how
 * they fail: one stops at the first error, one waits for all and then disposes, one lets a
 * placeholder stand for the failed element.
 */
#include <application/bloc/element_arrangement.h>

#include <application/renderers/elements/placeholder_renderer.h>
#include <application/renderers/renderer.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace quillet {

namespace {

using Elements = std::vector<PadElement>;

std::optional<std::size_t> indexOfElement(const Elements& content, const QString& id) {
  for (std::size_t i = 0; i < content.size(); ++i)
    if (content[i].id() == id) return i;
  return std::nullopt;
}

std::optional<std::size_t> indexOfRenderer(const RendererList& renderers, const QString& id) {
  for (std::size_t i = 0; i < renderers.size(); ++i)
    if (renderers[i]->id() == id) return i;
  return std::nullopt;
}

// The renderers whose bounds overlap the moved one's, in list order.
RendererList overlapping(const RendererList& renderers, const RendererBase& moved, const QRectF& bounds) {
  RendererList hits;
  for (const auto& renderer : renderers) {
    // The moved renderer is taken by identity, without the overlap test: QRectF::intersects is
    // false for an empty rectangle, and step needs the renderer's own place among the hits.
    if (renderer.get() == &moved) {
      hits.push_back(renderer);
      continue;
    }
    const auto rect = renderer->expandedRect();
    if (rect && rect->intersects(bounds)) hits.push_back(renderer);
  }
  return hits;
}

// Puts the renderer before the renderer of the element that now follows the
// moved element, else at the end.
void insertRendererBefore(RendererList& working, std::shared_ptr<RendererBase> renderer, const Elements& content,
                          std::size_t elementIndex) {
  if (elementIndex + 1 < content.size() && content[elementIndex + 1].id()) {
    if (const auto next = indexOfRenderer(working, *content[elementIndex + 1].id())) {
      working.insert(working.begin() + std::ptrdiff_t(*next), std::move(renderer));
      return;
    }
  }
  working.push_back(std::move(renderer));
}

// An id that is not in this layer does nothing. Ids sent to the front in turn keep their order: a,
// b, c, d with a and then b gives c, d, a, b.
void toEdge(Elements& content, RendererList& working, const QString& id, bool front) {
  const auto index = indexOfElement(content, id);
  if (!index) return;
  PadElement element = content[*index];
  content.erase(content.begin() + std::ptrdiff_t(*index));
  content.insert(front ? content.end() : content.begin(), std::move(element));
  if (const auto r = indexOfRenderer(working, id)) {
    auto renderer = working[*r];
    working.erase(working.begin() + std::ptrdiff_t(*r));
    working.insert(front ? working.end() : working.begin(), std::move(renderer));
  }
}

// Moves the element past the nearest overlapping one in paint order, not merely by one place. In
// a, b, c where a overlaps just c, a forward step takes a out, finds c at index 1 of b, c and
// inserts at 2: b, c, a.
void step(Elements& content, RendererList& working, const RendererList& all, const QString& id, bool forward) {
  const auto index = indexOfElement(content, id);
  if (!index) return;
  const std::size_t i = *index;
  PadElement element = content[i];
  content.erase(content.begin() + std::ptrdiff_t(i));
  std::shared_ptr<RendererBase> renderer;
  const auto rendererIndex = indexOfRenderer(working, id);
  if (rendererIndex) {
    renderer = working[*rendererIndex];
    working.erase(working.begin() + std::ptrdiff_t(*rendererIndex));
  }
  const std::optional<QRectF> bounds = renderer ? renderer->expandedRect() : std::nullopt;
  // Without bounds no neighbour can be told, so element and renderer go back where they were.
  if (!bounds) {
    content.insert(content.begin() + std::ptrdiff_t(i), std::move(element));
    if (renderer) working.insert(working.begin() + std::ptrdiff_t(*rendererIndex), std::move(renderer));
    return;
  }
  // The search uses the list as it was passed in, since working no longer holds this renderer.
  const RendererList hits = overlapping(all, *renderer, *bounds);
  const auto self = std::find(hits.begin(), hits.end(), renderer);
  std::size_t target = i;
  if (self != hits.end()) {
    const std::size_t h = std::size_t(self - hits.begin());
    std::optional<std::size_t> neighbour;
    if (!forward && h > 0) neighbour = indexOfElement(content, hits[h - 1]->id());
    if (forward && h + 1 < hits.size()) neighbour = indexOfElement(content, hits[h + 1]->id());
    // The element is already out of content, so neighbour + 1 is the place just after the
    // neighbour and at most the end. A neighbour in another layer is not found in content and
    // leaves target at i.
    if (neighbour) target = forward ? *neighbour + 1 : *neighbour;
  }
  content.insert(content.begin() + std::ptrdiff_t(target), std::move(element));
  insertRendererBefore(working, std::move(renderer), content, target);
}

}  // namespace

std::optional<Arranged> arrangeElements(const DocumentPage& page, const RendererList& renderers, const QStringList& ids,
                                        Arrangement arrangement) {
  RendererList working = renderers;
  bool changed = false;
  const DocumentPage arranged = page.mapLayers([&](const DocumentLayer& layer) {
    Elements content(layer.content().begin(), layer.content().end());
    for (const QString& id : ids) {
      switch (arrangement) {
        case Arrangement::front:
        case Arrangement::back: toEdge(content, working, id, arrangement == Arrangement::front); break;
        case Arrangement::forward:
        case Arrangement::backward: step(content, working, renderers, id, arrangement == Arrangement::forward); break;
      }
    }
    List<PadElement> next(std::move(content));
    // An unchanged layer is returned as it is; when no layer changes, as with the last element
    // brought to the front, the answer is none.
    if (next == layer.content()) return layer;
    changed = true;
    return layer.withContent(std::move(next));
  });
  if (!changed) return std::nullopt;
  QStringList order;
  order.reserve(qsizetype(working.size()));
  for (const auto& renderer : working) order.push_back(renderer->id());
  return Arranged{arranged, std::move(order)};
}

RendererList createPageRenderers(const DocumentPage& page) {
  RendererList renderers;
  for (const auto& layer : page.layers())
    for (const auto& element : layer.content()) renderers.push_back(PlaceholderRenderer::create(element, layer.id()));
  return renderers;
}

// Works one at a time: a set-up that throws ends the loop, and the renderers after it are not set
// up. assets must outlive the task.
QCoro::Task<> setupRenderers(RendererList renderers, NoteData data, AssetService* assets, DocumentPage page) {
  for (const auto& renderer : renderers) {
    auto setup = renderer->setup(data, assets, page);
    co_await setup;
  }
}

QCoro::Task<RendererList> setUpAllOrDispose(RendererList renderers, NoteData data, AssetService* assets,
                                            DocumentPage page) {
  // QCoro tasks start as soon as they are made, so the set-ups can overlap.
  std::vector<QCoro::Task<>> setups;
  setups.reserve(renderers.size());
  for (const auto& renderer : renderers) setups.push_back(renderer->setup(data, assets, page));
  // Every set-up is awaited before anything is disposed: none may still be
  // running on a renderer that is already released.
  std::exception_ptr failure;
  for (auto& setup : setups) {
    try {
      co_await setup;
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) {
    disposeRenderers(renderers);
    std::rethrow_exception(failure);
  }
  co_return renderers;
}

QCoro::Task<RendererList> setUpPageRenderers(DocumentLoadedPtr state, AssetService* assets) {
  // One element whose picture cannot be read stands as a placeholder; the
  // rest of the page still answers.
  RendererList renderers = createPageRenderers(state->page());
  std::vector<QCoro::Task<std::shared_ptr<RendererBase>>> setups;
  setups.reserve(renderers.size());
  for (const auto& renderer : renderers)
    setups.push_back(PlaceholderRenderer::setupOrReplace(renderer, state->data(), assets, state->page()));
  for (std::size_t i = 0; i < setups.size(); ++i) {
    auto& setup = setups[i];
    // The result may be another renderer; it takes the same slot, so the page order holds.
    renderers[i] = co_await setup;
  }
  co_return renderers;
}

void disposeRenderers(const RendererList& renderers) {
  for (const auto& renderer : renderers) renderer->dispose();
}

// The list is emptied before the renderers are disposed, so a second call, or the destructor after
// it, finds nothing to release.
void TemporaryRenderers::dispose() {
  if (list) disposeRenderers(*std::exchange(list, std::nullopt));
}

TemporaryRenderers::~TemporaryRenderers() { dispose(); }

}  // namespace quillet
