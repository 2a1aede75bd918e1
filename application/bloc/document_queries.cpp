/*
 * Answers questions about a state or a page without changing either, and keeps nothing between
 * calls. The two id checks work together: one gathers the new elements' ids in a set, the other
 * looks the page's ids up in it.
 */
#include <application/bloc/document_queries.h>

#include <application/renderers/renderer.h>

#include <QHash>
#include <QSet>

namespace quillet {

bool isInBounds(const DocumentStatePtr& state, QPointF point) {
  const auto editing = asEditing(state);
  if (!editing) return false;
  // The first area of that name decides. A width of -4 at x 10 covers 6 to 10, edges included;
  // zero width or height holds no point.
  for (const auto& area : editing->page().areas())
    if (area.name() == editing->currentAreaName())
      return QRectF(area.position(), QSizeF(area.width(), area.height())).normalized().contains(point);
  return true;
}

QString getInitialArea(const std::optional<DocumentPage>& page) {
  return page ? DocumentLoadSuccess::initialAreaName(*page) : QString();
}

RendererList orderRenderersByPage(const DocumentPage& page, const RendererList& renderers) {
  QHash<QPair<QString, QString>, std::shared_ptr<RendererBase>> byElement;
  for (const auto& renderer : renderers) {
    const auto& element = renderer->sourceElement();
    if (!element || !element->id()) continue;
    // A missing layer id becomes "" here and in the lookup below, so both sides still match. A
    // later renderer with the same key replaces the earlier one.
    byElement.insert({*element->id(), renderer->layer().value_or(QString())}, renderer);
  }
  RendererList ordered;
  for (const auto& layer : page.layers())
    for (const auto& element : layer.content())
      if (element.id())
        if (auto found = byElement.value(QPair<QString, QString>(*element.id(), layer.id().value_or(QString()))))
          ordered.push_back(found);
  return ordered;
}

std::optional<QString> repeatedElementId(const List<PadElement>& elements, QSet<QString>& ids) {
  for (const PadElement& element : elements) {
    if (!element.id() || element.id()->isEmpty()) continue;
    // For a, b, a this returns a and leaves a and b in the set.
    if (ids.contains(*element.id())) return *element.id();
    ids.insert(*element.id());
  }
  return std::nullopt;
}

std::optional<QString> clashingElementId(const DocumentPage& page, const List<PadElement>& elements) {
  QSet<QString> ids;
  // Must run before the page walk, since it also fills the set.
  if (auto repeated = repeatedElementId(elements, ids)) return repeated;
  if (ids.isEmpty()) return std::nullopt;
  for (const DocumentLayer& layer : page.layers())
    for (const PadElement& element : layer.content())
      if (element.id() && ids.contains(*element.id())) return *element.id();
  return std::nullopt;
}

}  // namespace quillet
