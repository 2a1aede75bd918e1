/*
 * Drags apart the elements on one side of a pressed point, along one screen axis, even when the
 * view is rotated. The press sets an anchor, and each move measures the distance from it, derives
 * the region on the side dragged towards, and starts an asynchronous search when that region
 * changes. The elements found are hidden and drawn as shifted foregrounds until the drag ends,
 * which sends their moved versions as one change. Handler and running search share one state
 * object, and a generation number in it tells a current answer from an outdated one.
 */
#include <application/handlers/spacer_handler.h>
#include <application/handlers/renderer_element.h>

#include <async_state/async/detach.h>
#include <material_vireo/look/color_scheme.h>

#include <QPainter>
#include <QPen>

#include <cmath>
#include <limits>
#include <numbers>

namespace quillet {

namespace {

// Turning by the drag's rotation takes a document vector to screen axes, still in document units;
// turning by its negative brings it back.
QPointF spacerTurned(QPointF p, double angle) {
  const double cs = std::cos(angle), sn = std::sin(angle);
  return QPointF(p.x() * cs - p.y() * sn, p.x() * sn + p.y() * cs);
}

QPointF spacerTurnedAbout(QPointF p, QPointF centre, double angle) { return centre + spacerTurned(p - centre, angle); }

}  // namespace

void SpacerRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera,
                           const ColorScheme* colors) {
  (void)viewSize;
  // Dividing by the zoom holds the line's width steady on screen: at zoom 2 the pen is 2 units
  // wide. A zoom that is not finite and positive counts as 1.
  const double zoom = std::isfinite(camera.size) && camera.size > 0 ? camera.size : 1;
  painter.save();
  QPen pen(colors ? colors->primary : QColor(Qt::black), 4 / zoom);
  painter.setPen(pen);
  painter.drawLine(start_, start_ + vector_);
  painter.restore();
}

// The state of one drag, held by shared pointer so that a search still waiting when the handler is
// destroyed can read the disposed flag.
struct SpacerHandler::Shared {
  Axis2D axis = Axis2D::horizontal;
  bool disposed = false;
  std::optional<QPointF> anchor;
  double distance = 0;
  double rotation = 0;
  std::optional<RendererList> hits;
  std::optional<QRectF> lastRect;
  // Each new region's search; an answer for an older one is dropped.
  std::uint64_t generation = 0;
  bool searching = false;
  // The drag ended while its last search ran.
  std::optional<EventContext> finishing;

  // The shift as a document vector. With a horizontal axis, distance 10 and a rotation of a
  // quarter turn, it is about (0, -10).
  QPointF movement() const {
    const QPointF along = axis == Axis2D::horizontal ? QPointF(distance, 0) : QPointF(0, distance);
    return spacerTurned(along, -rotation);
  }
  void clearDrag() {
    anchor.reset();
    distance = 0;
    hits.reset();
    lastRect.reset();
    // Makes a search that is still running drop its answer, so it cannot put hits back into a
    // cleared drag.
    ++generation;
    searching = false;
    finishing.reset();
  }
};

SpacerHandler::SpacerHandler(SpacerTool tool) : ToolHandler(std::move(tool)), shared_(std::make_shared<Shared>()) {
  shared_->axis = data().axis();
}

SpacerHandler::~SpacerHandler() {
  shared_->disposed = true;
  shared_->clearDrag();
}

QPointF SpacerHandler::movement() const { return shared_->movement(); }
bool SpacerHandler::isSearching() const { return shared_->searching; }

QHash<QString, RendererState> SpacerHandler::rendererStates() const {
  QHash<QString, RendererState> states;
  if (shared_->hits)
    for (const auto& renderer : *shared_->hits) states.insert(renderer->id(), RendererState::hidden);
  return states;
}

bool SpacerHandler::onScaleStart(const ScaleStartDetails& details, const EventContext& context) {
  if (shared_->disposed) return false;
  const CameraTransform camera = context.getCameraTransform();
  shared_->clearDrag();
  const QPointF anchor = camera.localToGlobal(details.localFocalPoint);
  // Without a finite point the anchor stays empty, and the later updates and the end of this drag
  // do nothing.
  if (std::isfinite(anchor.x()) && std::isfinite(anchor.y())) shared_->anchor = anchor;
  shared_->rotation = std::isfinite(camera.rotation) ? camera.rotation : 0;
  context.refresh();
  return true;
}

void SpacerHandler::onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) {
  Shared& s = *shared_;
  if (s.disposed || !s.anchor || details.pointerCount >= 2) return;
  const QPointF global = context.getCameraTransform().localToGlobal(details.localFocalPoint);
  if (!std::isfinite(global.x()) || !std::isfinite(global.y())) return;
  // Splits the pointer's offset into screen axes. Only the part along the axis becomes distance;
  // the anchor slides by the rest, so the line follows the pointer sideways. Unrotated and
  // horizontal, anchor (100, 50) and pointer (130, 70) give distance 30 and anchor (100, 70).
  const QPointF d = spacerTurned(global - *s.anchor, s.rotation);
  const bool horizontal = s.axis == Axis2D::horizontal;
  s.distance = horizontal ? d.x() : d.y();
  const QPointF across = horizontal ? QPointF(0, d.y()) : QPointF(d.x(), 0);
  *s.anchor += spacerTurned(across, -s.rotation);
  refreshRenderers(context);
  context.refreshForegrounds();
}

std::optional<QRectF> SpacerHandler::movingRegion(const HandlerHost& host) const {
  const Shared& s = *shared_;
  if (!s.anchor || s.distance == 0) return std::nullopt;
  const QPointF anchor = *s.anchor;
  double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
  for (const auto& renderer : host.renderers()) {
    const auto rect = renderer->expandedRect();
    if (!rect) continue;
    for (QPointF corner : {rect->topLeft(), rect->topRight(), rect->bottomLeft(), rect->bottomRight()}) {
      const QPointF p = spacerTurnedAbout(corner, anchor, s.rotation);
      left = std::min(left, p.x()), right = std::max(right, p.x());
      top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
    }
  }
  // With no bounded renderer the edges keep their starting infinities, left above right, and there
  // is no region.
  if (!(left <= right) || !std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) ||
      !std::isfinite(bottom))
    return std::nullopt;
  // The margin gives flat bounds, such as those of a level line, some height, so the emptiness
  // check below does not reject them.
  left -= 1, top -= 1, right += 1, bottom += 1;
  // Cuts the bounds at the anchor, keeping the side dragged towards. With edges at -1 and 201 and
  // the anchor at 100, distance 30 keeps 100 to 201 and distance -30 keeps -1 to 100.
  if (s.axis == Axis2D::horizontal)
    (s.distance > 0 ? left : right) = s.distance > 0 ? std::max(left, anchor.x()) : std::min(right, anchor.x());
  else
    (s.distance > 0 ? top : bottom) = s.distance > 0 ? std::max(top, anchor.y()) : std::min(bottom, anchor.y());
  if (left >= right || top >= bottom) return std::nullopt;
  QRectF region(QPointF(left, top), QPointF(right, bottom));
  // The size stays in screen axes and only the centre returns to document coordinates; the search
  // turns the corners about that centre to match.
  region.moveCenter(spacerTurnedAbout(region.center(), anchor, -s.rotation));
  return region;
}

void SpacerHandler::refreshRenderers(const EventContext& context) {
  Shared& s = *shared_;
  const std::optional<QRectF> region = movingRegion(context.host());
  // The same region is never searched twice in a row.
  if (region == s.lastRect) return;
  s.lastRect = region;
  const std::uint64_t generation = ++s.generation;
  if (!region) {
    s.hits.reset();
    s.searching = false;
    return;
  }
  // Set before the search starts, because the task runs at once up to its first suspension and may
  // already clear the flag.
  s.searching = true;
  detach(search(shared_, generation, *region, context), QStringLiteral("Finding what the spacer moves"));
}

// Takes its arguments by value, since they must outlive the caller across the wait. After it, the
// state is checked before anything else is touched.
QCoro::Task<> SpacerHandler::search(std::shared_ptr<Shared> shared, std::uint64_t generation, QRectF region,
                                    EventContext context) {
  HandlerHost& host = context.host();
  const PersistentLockState locks = host.viewLocks();
  RayCastOptions options;
  options.useCollection = locks.lockCollection();
  options.useLayer = locks.lockLayer();
  Polygon polygon{region.topLeft(), region.topRight(), region.bottomRight(), region.bottomLeft()};
  for (QPointF& p : polygon) p = spacerTurnedAbout(p, region.center(), -shared->rotation);
  RendererList hits = co_await host.rayCastPolygon(std::move(polygon), std::move(options));
  if (shared->disposed || generation != shared->generation) co_return;
  shared->hits = std::move(hits);
  shared->searching = false;
  if (shared->finishing) {
    // A copy, because finishing clears the drag and with it the stored context.
    const EventContext finishing = *shared->finishing;
    finish(*shared, finishing);
    co_return;
  }
  context.refreshForegrounds();
}

void SpacerHandler::onScaleEnd(const ScaleEndDetails& details, const EventContext& context) {
  (void)details;
  Shared& s = *shared_;
  if (s.disposed || !s.anchor) return;
  refreshRenderers(context);
  // The moved set must belong to the final distance.
  if (s.searching) {
    s.finishing = context;
    return;
  }
  finish(s, context);
}

void SpacerHandler::finish(Shared& shared, const EventContext& context) {
  const QPointF movement = shared.movement();
  std::vector<std::pair<QString, List<PadElement>>> moved;
  if (shared.hits && (movement.x() != 0 || movement.y() != 0)) {
    RendererBase::TransformOptions options;
    options.position = movement;
    for (const auto& renderer : *shared.hits) {
      const auto& source = renderer->sourceElement();
      if (!source || !source->id()) continue;
      const auto transformed = renderer->transform(options);
      if (!transformed) continue;
      const std::optional<PadElement> result = elementOfRenderer(*transformed);
      if (result) moved.emplace_back(*source->id(), List<PadElement>({*result}));
    }
  }
  // Comes after the moved elements are built, as it empties the hits they are made from.
  shared.clearDrag();
  context.refresh();
  // Nothing moved: no change, so no undo step, no save and nothing for peers.
  if (moved.empty()) return;
  const auto state = context.getState();
  context.addDocumentEvent(ElementsChanged({.elements = Map<List<PadElement>>(std::move(moved)),
                                            .pageName = state ? std::optional(state->pageName()) : std::nullopt}));
}

void SpacerHandler::resetInput(HandlerHost& host) {
  (void)host;
  shared_->clearDrag();
}

void SpacerHandler::dispose(HandlerHost& host) {
  shared_->disposed = true;
  resetInput(host);
}

Renderers SpacerHandler::createForegrounds(HandlerHost& host, const DocumentPage& page,
                                           const std::optional<Area>& area) {
  (void)host, (void)page, (void)area;
  Renderers renderers;
  const Shared& s = *shared_;
  if (!s.anchor) return renderers;
  const QPointF movement = s.movement();
  renderers.push_back(std::make_shared<SpacerRenderer>(*s.anchor, movement));
  if (s.hits) {
    RendererBase::TransformOptions options;
    options.position = movement;
    for (const auto& renderer : *s.hits) {
      auto transformed = renderer->transform(options);
      // A renderer that cannot be transformed is drawn where it is; its original is hidden, so it
      // would otherwise vanish during the drag.
      renderers.push_back(transformed ? transformed : renderer);
    }
  }
  return renderers;
}

}  // namespace quillet
