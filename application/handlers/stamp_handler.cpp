#include <application/handlers/stamp_handler.h>

#include <application/renderers/elements/placeholder_renderer.h>
#include <async_state/async/detach.h>
#include <record_kit/core/unique_id.h>

#include <cmath>

namespace quillet {

std::pair<double, double> calculateStampScale(const QRectF& bounds, const QRectF& target) {
  if (!(bounds.left() < bounds.right()) || !(bounds.top() < bounds.bottom())) return {1, 1};
  if (std::abs(target.width()) < 1e-10 && std::abs(target.height()) < 1e-10) return {1, 1};
  return {target.width() / bounds.width(), target.height() / bounds.height()};
}

bool ComponentsToolbar::sameAs(const HandlerToolbar& other) const {
  const auto* bar = dynamic_cast<const ComponentsToolbar*>(&other);
  return bar && bar->component == component;
}

StampHandler::~StampHandler() { *alive_ = false; }

std::shared_ptr<const HandlerToolbar> StampHandler::getToolbar(HandlerHost& host) {
  auto bar = std::make_shared<ComponentsToolbar>();
  bar->component = data().component();
  HandlerHost* editor = &host;
  const auto placeOnce = [editor](QuilletComponentItem item) {
    editor->changeTemporaryHandler(Tool(StampTool({.component = std::move(item)})), TemporaryState::removeAfterRelease);
  };
  // A stamp of the tool bar takes the component: the tool runtime builds a
  // new handler from the changed record, which loads it. A stamp without an
  // id places once (from the components page): no tool of the bar is it, so
  // it gives way to one that places the new component once.
  if (data().id())
    bar->onChanged = [this, &host](QuilletComponentItem item) { changeTool(host, data().withComponent(std::move(item))); };
  else
    bar->onChanged = placeOnce;
  bar->onPlaceOnce = placeOnce;
  return bar;
}

void StampHandler::dispose(HandlerHost& host) {
  (void)host;
  for (const auto& renderer : componentRenderers_.value_or(Renderers())) renderer->dispose();
}

void StampHandler::startPreparation(HandlerHost& host) {
  // Loaded once for the handler's life: hover, drag and tap share it.
  if (preparing_) return;
  preparing_ = true;
  detach(loadComponent(alive_, this, &host), QStringLiteral("Loading the stamp's component"));
}

QCoro::Task<> StampHandler::loadComponent(std::shared_ptr<bool> alive, StampHandler* self, HandlerHost* host) {
  const auto state = host->state();
  const auto& component = self->data().component();
  if (state && component) {
    const List<PadElement>& elements = component->item().elements();
    Renderers made;
    std::vector<QCoro::Task<std::shared_ptr<RendererBase>>> setups;
    for (const PadElement& element : elements) {
      // All set up at once, awaited together.
      setups.push_back(PlaceholderRenderer::setupOrReplace(PlaceholderRenderer::create(element, std::nullopt),
                                                           state->data(), state->assetService().get(),
                                                           state->page()));
    }
    for (auto& setup : setups) made.push_back(co_await setup);
    if (!*alive) co_return;
    std::optional<QRectF> bounds;
    for (const auto& renderer : made) {
      const std::optional<QRectF> r = renderer->expandedRect() ? renderer->expandedRect() : renderer->rect();
      if (r) bounds = bounds ? bounds->united(*r) : *r;
    }
    self->componentRenderers_ = std::move(made);
    self->componentBounds_ = bounds.value_or(QRectF());
  }
  if (!*alive) co_return;
  self->prepared_ = true;
  self->preparationDone(*host);
}

std::vector<PadElement> StampHandler::transformElements(const QRectF& rect, const QString& collection,
                                                        HandlerHost& host) const {
  (void)collection, (void)host;
  // Stamped elements keep the collections stored in the component.
  if (!componentRenderers_ || componentRenderers_->empty()) return {};
  const QRectF target = rect.normalized();
  const QRectF& bounds = componentBounds_;
  // Named copies: clang before 16 captures no structured binding.
  const auto scale = calculateStampScale(bounds, target);
  const double sx = scale.first, sy = scale.second;
  auto place = [&](QPointF q) {
    return QPointF((q.x() - bounds.left()) * sx + target.left(), (q.y() - bounds.top()) * sy + target.top());
  };
  std::vector<PadElement> result;
  for (const auto& renderer : *componentRenderers_) {
    const std::optional<PadElement> element = elementOf(*renderer);
    if (!element) continue;
    RendererBase::TransformOptions options;
    options.center = place(renderer->rect().value_or(QRectF()).center());
    options.scaleX = sx;
    options.scaleY = sy;
    const std::shared_ptr<RendererBase> moved = renderer->transform(options);
    const std::optional<PadElement> placed = moved ? elementOf(*moved) : std::nullopt;
    result.push_back(placed.value_or(*element).withId(createUniqueId()));
  }
  return result;
}

}  // namespace quillet
