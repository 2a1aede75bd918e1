/*
 * Shows the elements of an import tool at the pointer and turns each release into document events.
 * The constructor makes the renderers once, and both the preview and the placing transform them to
 * position_. Hover and move only record that position, which the release then uses in place of its
 * own event's point. Disposing clears cached assets that the page does not use.
 */
#include <application/handlers/import_handler.h>

#include <application/handlers/renderer_element.h>
#include <application/renderers/asset_service.h>
#include <application/renderers/renderer.h>
#include <async_state/core/log_sink.h>
#include <record_kit/core/unique_id.h>

#include <QSet>

#include <cmath>
#include <exception>

namespace quillet {

ImportHandler::ImportHandler(ImportTool tool) : ToolHandler(std::move(tool)) {
  for (const PadElement& element : data().elements()) {
    // Caught inside the loop, so a failing element costs only itself and the constructor still
    // completes.
    try {
      renderers_.push_back(RendererBase::fromInstance(element));
    } catch (const std::exception& error) {
      // A kind without a renderer is left out of the preview and the placing.
      logLine(LogLevel::Warning, QStringLiteral("An imported element has no preview"), QString::fromUtf8(error.what()));
    }
  }
}

void ImportHandler::updatePosition(QPointF localPosition, const EventContext& context) {
  const QPointF global = context.getCameraTransform().localToGlobal(localPosition);
  // The last usable position is kept, because a release writes position_ into stored areas and
  // elements.
  if (!std::isfinite(global.x()) || !std::isfinite(global.y())) return;
  position_ = global;
  context.refreshForegrounds();
}

void ImportHandler::onPointerHover(const PointerEvent& event, const EventContext& context) {
  updatePosition(event.localPosition, context);
}

void ImportHandler::onPointerMove(const PointerEvent& event, const EventContext& context) {
  updatePosition(event.localPosition, context);
}

void ImportHandler::onPointerUp(const PointerEvent& event, const EventContext& context) {
  (void)event;
  const auto state = context.getState();
  if (!state) return;
  std::vector<AreaPreset> areas;
  // Areas are shifted by the pointer position: one at (10, 0) placed at (100, 50) lands at (110,
  // 50).
  for (const Area& area : data().areas())
    areas.push_back(AreaPreset({.page = state->pageName(),
                                .name = QString(),
                                .quality = 1,
                                .area = area.withPosition(area.position() + position_)}));
  std::vector<DocumentEvent> placing;
  // No areas: no event, so no empty step in the history.
  if (!areas.empty()) placing.push_back(AreasCreated({.areas = List<AreaPreset>(std::move(areas))}));
  RendererBase::TransformOptions options;
  options.position = position_;
  std::vector<PadElement> elements;
  QSet<QString> ids;
  for (const auto& renderer : renderers_) {
    const auto moved = renderer->transform(options);
    if (!moved) continue;
    const std::optional<PadElement> element = elementOfRenderer(*moved);
    if (!element) continue;
    // Ids are made anew at every release, so two placements of one import never share an id.
    elements.push_back(element->withId(createUniqueId()));
    // Collected for selectWhenCreated, which is called before the creating events are sent.
    ids.insert(*elements.back().id());
  }
  // Placed, they can be moved at once: the select tool takes them.
  if (!ids.isEmpty()) context.host().selectWhenCreated(ids);
  if (!elements.empty())
    placing.push_back(ElementsCreated({.elements = List<PadElement>(std::move(elements)),
                                       .assets = data().assets(),
                                       .pageName = state->pageName(),
                                       .layer = state->currentLayer()}));
  // These follow the areas and elements in the same batch, and clearing them keeps the next
  // release from sending them again. A release without a state returns earlier and leaves them for
  // a later one.
  placing.insert(placing.end(), placedWith_.begin(), placedWith_.end());
  placedWith_.clear();
  // One placement, one undo step: its areas never stay behind its elements.
  if (!placing.empty()) context.addDocumentEvents(std::move(placing));
  context.refresh();
  context.delayedBake();
}

Renderers ImportHandler::createForegrounds(HandlerHost& host, const DocumentPage& page,
                                           const std::optional<Area>& area) {
  (void)host, (void)page, (void)area;
  Renderers result;
  RendererBase::TransformOptions options;
  options.position = position_;
  for (const auto& renderer : renderers_) {
    auto moved = renderer->transform(options);
    // A renderer that cannot be transformed is still shown, where it stands; onPointerUp leaves
    // such a one out.
    result.push_back(moved ? moved : renderer);
  }
  return result;
}

// Starts from the sources of the imported elements and takes away those the page names. If the
// elements use a and b and the page uses b, only a is invalidated.
void ImportHandler::dispose(HandlerHost& host) {
  const auto state = host.state();
  if (!state || !state->assetService()) return;
  QSet<QString> sources;
  for (const PadElement& element : data().elements())
    for (const QString& source : element.sources()) sources.insert(source);
  for (const QString& source : state->page().sources()) sources.remove(source);
  for (const QString& source : sources) state->assetService()->invalidate(source);
}

}  // namespace quillet
