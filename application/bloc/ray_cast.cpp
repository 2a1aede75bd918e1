/*
 * Finds the renderers that a point, rectangle or polygon touches. The bloc overloads pick the
 * state and runtime, points become squares, rectangles become polygons, and all end in one polygon
 * test. That test has three steps: prepareRayCast() gathers candidates and copies out plain
 * values, executeRayCast() tests those, on a worker if there are many, and hitRenderers() maps the
 * indices back. Results keep the order of the candidates.
 */
#include <application/bloc/ray_cast.h>

#include <application/bloc/document_bloc.h>
#include <application/renderers/renderer.h>
#include <quillet_api/models/element/pad_element.h>

#include <async_state/workers/workers.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace quillet {

namespace {

// What a test needs of a renderer; plain values, so it may go to a worker.
struct SmallRenderer {
  HitCalculatorPtr calculator;
  std::optional<QString> layer;
  QString collection;
};

// Filters that are none let everything through; an empty string is a real value to compare with.
struct RayCastParams {
  QSet<QString> invisibleLayers;
  std::vector<SmallRenderer> candidates;
  Polygon polygon;
  std::optional<QString> collection;
  std::optional<QString> layer;
  HitElementMode mode = HitElementMode::touchAnywhere;
};

// Returns indices, not renderers, so a worker never handles the renderers themselves. They come
// out ascending.
std::vector<std::size_t> executeRayCast(const RayCastParams& p) {
  std::vector<std::size_t> hits;
  for (std::size_t i = 0; i < p.candidates.size(); ++i) {
    const SmallRenderer& c = p.candidates[i];
    // A renderer without a layer cannot be hidden by one.
    if (c.layer && p.invisibleLayers.contains(*c.layer)) continue;
    if (p.collection && c.collection != *p.collection) continue;
    // Here no layer counts as the empty name: such a renderer matches the filter "" but not "ink".
    if (p.layer && c.layer.value_or(QString()) != *p.layer) continue;
    if (c.calculator->hitPolygon(p.polygon, p.mode)) hits.push_back(i);
  }
  return hits;
}

// A rectangle's edges, ordered; a side of infinite extent (which QRectF
// itself turns into NaN) stays infinite.
struct Edges {
  double left, top, right, bottom;
  // A span from minus infinity with infinite extent sums to NaN, which becomes plus infinity. A
  // negative extent is put in order: from 10 by -4 gives 6 to 10.
  static std::pair<double, double> span(double from, double extent) {
    double to = from + extent;
    if (std::isnan(to))
      to = extent > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    return {std::min(from, to), std::max(from, to)};
  }
  static Edges of(const QRectF& r) {
    const auto [l, rt] = span(r.x(), r.width());
    const auto [t, b] = span(r.y(), r.height());
    return {l, t, rt, b};
  }
  bool finite() const {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
  }
  QRectF rect() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }
};

}  // namespace

namespace {

// The candidates and the plain values their tests need; none when nothing
// can be hit.
struct PreparedRayCast {
  RendererList candidates;
  RayCastParams params;
};

// The renderers whose bounds meet a rectangle, in paint order.
using Near = std::function<RendererList(const QRectF&)>;

// Does all that needs the state and the renderers. An empty polygon, one with a coordinate that is
// not finite, or a state that is not editing gives none.
std::optional<PreparedRayCast> prepareRayCast(const DocumentStatePtr& state, const Near& near, Polygon polygon,
                                              const RayCastOptions& options) {
  const auto editing = asEditing(state);
  if (!editing || polygon.empty() || !HitCalculator::isFinitePolygon(polygon)) return std::nullopt;
  PreparedRayCast prepared;
  RendererList& candidates = prepared.candidates;
  // Candidates given by the caller skip the search by bounds, but still pass the layer and
  // collection filters.
  if (options.renderers) {
    candidates = *options.renderers;
  } else {
    double left = polygon.front().x(), right = left, top = polygon.front().y(), bottom = top;
    for (const QPointF& p : polygon) {
      left = std::min(left, p.x()), right = std::max(right, p.x());
      top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
    }
    // A single point or a straight line has bounds without width or height, and QRectF treats
    // those as meeting nothing. Grown, the point 5 becomes a span from 4.9999999 to 5.0000001.
    constexpr double grow = 0.0000001;
    const QRectF bounds(QPointF(left - grow, top - grow), QPointF(right + grow, bottom + grow));
    candidates = near(bounds);
  }
  if (candidates.empty()) return std::nullopt;

  RayCastParams& params = prepared.params;
  params.invisibleLayers = editing->invisibleLayers();
  params.candidates.reserve(candidates.size());
  // One entry per renderer, none left out: index i must mean the same in both lists, as
  // hitRenderers() relies on it.
  for (const auto& renderer : candidates) {
    const auto& element = renderer->sourceElement();
    params.candidates.push_back(
        {hitCalculatorOf(*renderer), renderer->layer(), element ? element->collection() : QString()});
  }
  params.polygon = std::move(polygon);
  if (options.useCollection) params.collection = editing->currentCollection();
  if (options.useLayer) params.layer = editing->currentLayer();
  params.mode = options.hitElementMode.value_or(HitElementMode::touchAnywhere);
  return prepared;
}

// The indices must come from a test of this very candidate list.
RendererList hitRenderers(const RendererList& candidates, const std::vector<std::size_t>& hits) {
  RendererList result;
  result.reserve(hits.size());
  for (std::size_t i : hits) result.push_back(candidates[i]);
  return result;
}

}  // namespace

// Turns the corners about the centre by degrees. For a rectangle at 0, 0 of 4 by 2 and 90 degrees,
// the centre is 2, 1 and the top left corner moves to 3, -1.
Polygon rotatedRectPolygon(const QRectF& rect, double rotation) {
  Polygon polygon{rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
  if (rotation == 0) return polygon;
  const QPointF c = rect.center();
  const double a = rotation * std::numbers::pi / 180, cs = std::cos(a), sn = std::sin(a);
  for (QPointF& p : polygon) {
    const QPointF d = p - c;
    p = c + QPointF(d.x() * cs - d.y() * sn, d.x() * sn + d.y() * cs);
  }
  return polygon;
}

// The immediate form for callers that cannot wait: it searches the given list in order and tests
// on the calling thread.
RendererList rayCastPolygonNow(const DocumentStatePtr& state, const RendererList& renderers, Polygon polygon,
                               const RayCastOptions& options) {
  const Near near = [&renderers](const QRectF& bounds) {
    RendererList found;
    for (const auto& renderer : renderers)
      if (renderer->isVisible(bounds)) found.push_back(renderer);
    return found;
  };
  auto prepared = prepareRayCast(state, near, std::move(polygon), options);
  if (!prepared) return {};
  return hitRenderers(prepared->candidates, executeRayCast(prepared->params));
}

QCoro::Task<RendererList> rayCastPolygon(Workers* workers, DocumentStatePtr state,
                                         std::shared_ptr<DocumentRuntime> runtime, Polygon polygon,
                                         RayCastOptions options) {
  if (!runtime) co_return RendererList();
  // The runtime's index finds what lies near: a hit test of an eraser step
  // on a dense page looks at those, not at every renderer of it.
  const Near near = [&runtime](const QRectF& bounds) { return runtime->renderersIn(bounds); };
  auto prepared = prepareRayCast(state, near, std::move(polygon), options);
  if (!prepared) co_return RendererList();
  std::vector<std::size_t> hits;
  // Below the threshold the test runs in place, as handing it over would cost more than it saves.
  if (workers && prepared->params.candidates.size() >= kRayCastWorkerThreshold) {
    // Only the parameters move to the worker. The candidates stay in this coroutine, which keeps
    // them alive until the indices come back.
    auto testing = workers->run([params = std::move(prepared->params)] { return executeRayCast(params); });
    hits = co_await testing;
  } else {
    hits = executeRayCast(prepared->params);
  }
  co_return hitRenderers(prepared->candidates, hits);
}

QCoro::Task<RendererList> rayCastRect(Workers* workers, DocumentStatePtr state,
                                      std::shared_ptr<DocumentRuntime> runtime, QRectF rect, double rotation,
                                      RayCastOptions options) {
  Edges edges = Edges::of(rect);
  if (!edges.finite()) {
    // Everything: what lies within the bounds of all the runtime's renderers.
    std::optional<QRectF> all;
    if (runtime)
      for (const auto& renderer : runtime->renderers())
        if (const auto r = renderer->expandedRect()) all = all ? all->united(*r) : *r;
    if (!all) co_return RendererList();
    const QRectF grown = all->adjusted(-1, -1, 1, 1);
    // Each side is cut to the grown bounds. With content from 0 to 500, a span from minus infinity
    // to 100 becomes -1 to 100.
    edges = {std::max(edges.left, grown.left()), std::max(edges.top, grown.top()), std::min(edges.right, grown.right()),
             std::min(edges.bottom, grown.bottom())};
    // Sides that have crossed mean the rectangle lies beside all content: minus infinity to -50
    // would become -1 to -50.
    if (!(edges.left <= edges.right) || !(edges.top <= edges.bottom)) co_return RendererList();
  }
  rect = edges.rect();
  co_return co_await rayCastPolygon(workers, std::move(state), std::move(runtime), rotatedRectPolygon(rect, rotation),
                                    std::move(options));
}

// The radius is half the side: 3 around 10, 10 gives a square from 7 to 13. The camera's angle is
// in radians and is negated and turned into degrees, so a quarter turn gives -90.
QCoro::Task<RendererList> rayCast(const DocumentBloc& bloc, Workers* workers, QPointF point, double radius,
                                  double cameraRotation, RayCastOptions options) {
  const QRectF square(point - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
  return rayCastRect(bloc, workers, square, -cameraRotation * 180 / std::numbers::pi, std::move(options));
}

QCoro::Task<RendererList> rayCastRect(const DocumentBloc& bloc, Workers* workers, QRectF rect, double rotation,
                                      RayCastOptions options) {
  // A state given in the options wins over the bloc's. It is read in its own statement because the
  // options are moved away in the call below.
  DocumentStatePtr state = options.docState ? options.docState : bloc.state();
  return rayCastRect(workers, std::move(state), bloc.runtime(), rect, rotation, std::move(options));
}

// Not a coroutine: the state and runtime are fetched during the call, so the bloc reference is not
// needed while the test is awaited.
QCoro::Task<RendererList> rayCastPolygon(const DocumentBloc& bloc, Workers* workers, Polygon polygon,
                                         RayCastOptions options) {
  DocumentStatePtr state = options.docState ? options.docState : bloc.state();
  return rayCastPolygon(workers, std::move(state), bloc.runtime(), std::move(polygon), std::move(options));
}

}  // namespace quillet
