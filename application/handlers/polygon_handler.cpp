/*
 * Turns taps, drags and long presses into edits of one polygon held in element_, and sends it to
 * the document as a single event when it is finished. A gesture either picks an existing point
 * through editPoint or appends one through addPoint, and drags then work on the point that
 * selectedPoint_ names. A change to the points copies the list and stores a new element. Finishing
 * goes through submitElement, where editedId_ decides between a creation and a change, and the
 * state is cleared before the host may dispose the handler.
 */
#include <application/handlers/polygon_handler.h>

#include <application/bloc/ray_cast.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/elements/polygon_renderer.h>
#include <application/renderers/foregrounds/polygon_selection_renderer.h>
#include <application/renderers/shape_points.h>
#include <record_kit/core/unique_id.h>

#include <cmath>

namespace quillet {

namespace {

double polygonPointDistance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

bool isFinitePolygonPosition(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// A zoom of 0, below 0, NaN or infinity counts as 1, since callers divide by the result.
double polygonZoom(const CameraTransform& camera) {
  return std::isfinite(camera.size) && camera.size > 0 ? camera.size : 1;
}

std::optional<SimplePoint> polygonHandleAt(std::optional<QPointF> p) {
  if (!p) return std::nullopt;
  return SimplePoint(p->x(), p->y());
}

}  // namespace

QHash<QString, RendererState> PolygonHandler::rendererStates() const {
  QHash<QString, RendererState> states;
  if (element_ && element_->id()) states.insert(*element_->id(), RendererState::hidden);
  return states;
}

QRectF PolygonHandler::getSelectionRect() const {
  if (!element_ || element_->points().empty()) return QRectF();
  return calculatePolygonRect(element_->points());
}

// Reach in document units for picking points and handles. Dividing by the zoom keeps it constant
// on screen: at zoom 2 and stroke width 5 it is max(10, 5) = 10 units, or 20 pixels. The stroke
// width decides once it exceeds 10.
double PolygonHandler::pickTolerance(const CameraTransform& camera) const {
  const double zoom = polygonZoom(camera);
  return std::max(20 / zoom, 2 * data().property().strokeWidth() / zoom);
}

// A stroke width of 5 widens the bounds by 10 document units on each side, so 0 to 100 becomes -10
// to 110. The margin also lets a single point or a level line be hit, since QRectF::contains finds
// nothing in a rectangle of zero width or height.
bool PolygonHandler::inWorkingArea(QPointF p) const {
  const double margin = 2 * data().property().strokeWidth();
  return getSelectionRect().adjusted(-margin, -margin, margin, margin).contains(p);
}

QPointF PolygonHandler::documentPosition(QPointF localPosition, const EventContext& context) const {
  HandlerHost& host = context.host();
  const CameraTransform camera = host.camera();
  const QPointF snapped = PointerManipulationHandler::calculatePointerPosition(
      host.toggleableHandlers(), localPosition, context.viewportSize(), camera);
  return camera.localToGlobal(snapped);
}

// Expects a view position and maps it itself, so callers must not pass the document position they
// used for picking. The point joins the end of the outline, whichever point was current, and
// becomes the current one.
void PolygonHandler::addPoint(const EventContext& context, QPointF localPosition) {
  HandlerHost& host = context.host();
  const QPointF p = documentPosition(localPosition, context);
  // A broken camera gives no point: the document could never be saved with it.
  if (!isFinitePolygonPosition(p)) return;
  // Created only once a usable position is known, so a rejected first tap leaves no empty polygon
  // behind.
  if (!element_) {
    const auto state = host.state();
    element_ = PolygonElement({.collection = state ? state->currentCollection() : QString(),
                               .id = createUniqueId(),
                               .property = data().property()});
  }
  std::vector<PolygonPoint> points(element_->points().begin(), element_->points().end());
  points.emplace_back(p.x(), p.y(), std::nullopt, std::nullopt);
  element_ = element_->withPoints(List<PolygonPoint>(points));
  selectedPoint_ = points.size() - 1;
  host.refreshForegrounds();
  host.refreshToolbar();
}

// Points are tested in outline order, and the first in reach wins over a nearer one: with a
// tolerance of 20, index 0 at distance 15 beats index 1 at distance 3. Without a hit the selection
// stays as it was.
bool PolygonHandler::editPoint(QPointF p, const EventContext& context) {
  if (!element_ || element_->points().empty()) return false;
  const double tolerance = pickTolerance(context.host().camera());
  const List<PolygonPoint>& points = element_->points();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (polygonPointDistance(points[i].toPoint(), p) > tolerance) continue;
    selectedPoint_ = i;
    context.refreshForegrounds();
    return true;
  }
  return false;
}

// A tap near an existing point only selects it, so tapping the first point does not close the
// outline; finalizeElement does that.
void PolygonHandler::onTapUp(const TapUpDetails& details, const EventContext& context) {
  changeStartedDrawing(context);
  if (!editPoint(documentPosition(details.localPosition, context), context)) addPoint(context, details.localPosition);
}

void PolygonHandler::onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) {
  changeStartedDrawing(context);
  const QPointF p = documentPosition(details.localPosition, context);
  if (!inWorkingArea(p)) {
    submitElement(context.host());
    return;
  }
  if (!editPoint(p, context)) addPoint(context, details.localPosition);
}

void PolygonHandler::onPointerDown(const PointerEvent& event, const EventContext& context) {
  (void)context;
  pressPosition_ = event.localPosition;
}

void PolygonHandler::onPointerUp(const PointerEvent& event, const EventContext& context) {
  (void)event, (void)context;
  pressPosition_.reset();
}

bool PolygonHandler::onScaleStart(const ScaleStartDetails& details, const EventContext& context) {
  // The recorded press serves a drag with one pointer. With several, the focal point is the start,
  // because pressPosition_ holds just the latest press.
  const QPointF start = details.pointerCount == 1 && pressPosition_ ? *pressPosition_ : details.localFocalPoint;
  pressPosition_.reset();
  if (!element_ || !selectedPoint_ || *selectedPoint_ >= element_->points().size()) return true;
  const PolygonPoint& v = element_->points()[*selectedPoint_];
  const QPointF p = context.getCameraTransform().localToGlobal(start);
  const double tolerance = pickTolerance(context.getCameraTransform());
  // Handles are tested before the point, so one that lies close to its point can still be grabbed.
  // A start away from all three pulls out new handles.
  if (v.handleIn() && polygonPointDistance(v.handleIn()->toPoint(), p) <= tolerance)
    dragTarget_ = PolygonDragTarget::handleIn;
  else if (v.handleOut() && polygonPointDistance(v.handleOut()->toPoint(), p) <= tolerance)
    dragTarget_ = PolygonDragTarget::handleOut;
  else if (polygonPointDistance(v.toPoint(), p) <= tolerance)
    dragTarget_ = PolygonDragTarget::point;
  else
    dragTarget_ = PolygonDragTarget::newHandle;
  return true;
}

// Checks nothing: element_ must be set and selectedPoint_ must index one of its points.
void PolygonHandler::replaceCurrentPoint(const PolygonPoint& point) {
  std::vector<PolygonPoint> points(element_->points().begin(), element_->points().end());
  points[*selectedPoint_] = point;
  element_ = element_->withPoints(List<PolygonPoint>(points));
}

void PolygonHandler::onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) {
  changeStartedDrawing(context);
  // The index is checked as well as its presence, since editElement stores 0 for a polygon without
  // points.
  if (!element_ || !selectedPoint_ || *selectedPoint_ >= element_->points().size()) return;
  const PolygonPoint& v = element_->points()[*selectedPoint_];
  const QPointF o = v.toPoint();
  const QPointF p = documentPosition(details.localFocalPoint, context);
  if (!isFinitePolygonPosition(p)) return;
  // The pointer mirrored through the point: the other handle of a smooth pair.
  const QPointF mirrored = o - (p - o);
  const QPointF by = p - o;
  auto moved = [&](const std::optional<SimplePoint>& h) {
    return h ? std::optional(SimplePoint(h->x() + by.x(), h->y() + by.y())) : std::nullopt;
  };
  // With the point at (10, 10) and the pointer at (14, 10), by is (4, 0) and mirrored is (6, 10).
  // Dragging the point shifts its handles by (4, 0) and leaves missing ones missing. Dragging a
  // handle puts it at (14, 10) and the opposite one at (6, 10), whatever that was before.
  switch (dragTarget_) {
    case PolygonDragTarget::point: replaceCurrentPoint(PolygonPoint(p.x(), p.y(), moved(v.handleIn()), moved(v.handleOut()))); break;
    case PolygonDragTarget::handleOut: replaceCurrentPoint(PolygonPoint(o.x(), o.y(), polygonHandleAt(mirrored), polygonHandleAt(p))); break;
    case PolygonDragTarget::handleIn:
    case PolygonDragTarget::newHandle: replaceCurrentPoint(PolygonPoint(o.x(), o.y(), polygonHandleAt(p), polygonHandleAt(mirrored))); break;
  }
  context.refreshForegrounds();
}

void PolygonHandler::onLongPressEnd(const LongPressDetails& details, const EventContext& context) {
  changeStartedDrawing(context);
  HandlerHost& host = context.host();
  const CameraTransform camera = host.camera();
  const QPointF p = camera.localToGlobal(details.localPosition);
  if (!isFinitePolygonPosition(p)) return;
  if (!element_) {
    const auto state = host.state();
    if (state) {
      const double zoom = polygonZoom(camera);
      // Half the side of the search square, at least 10 pixels on screen: at zoom 2 and stroke
      // width 3 it is max(5, 3) = 5 units.
      const double radius = std::max(10 / zoom, 2 * data().property().strokeWidth() / zoom);
      const QRectF square(p - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
      const PersistentLockState locks = host.viewLocks();
      RayCastOptions options;
      options.useCollection = locks.lockCollection();
      options.useLayer = locks.lockLayer();
      for (const auto& hit : rayCastPolygonNow(state, host.renderers(), rotatedRectPolygon(square, 0), options)) {
        const auto* polygon = dynamic_cast<const Renderer<PolygonElement>*>(hit.get());
        if (!polygon) continue;
        editElement(polygon->element());
        host.refreshForegrounds();
        host.refreshToolbar();
        return;
      }
    }
    addPoint(context, details.localPosition);
    return;
  }
  if (!inWorkingArea(p)) {
    submitElement(host);
    return;
  }
  if (!editPoint(p, context)) {
    addPoint(context, details.localPosition);
    return;
  }
  // A long press on a point makes it a corner.
  const PolygonPoint& v = element_->points()[*selectedPoint_];
  replaceCurrentPoint(PolygonPoint(v.x(), v.y(), std::nullopt, std::nullopt));
  host.refreshForegrounds();
  host.refreshToolbar();
}

// Drops any polygon in progress without submitting it. editedId_ is set after resetTool has
// cleared it; it makes the later submission a change instead of a creation.
void PolygonHandler::editElement(const PolygonElement& element) {
  resetTool();
  element_ = element;
  editedId_ = element.id();
  selectedPoint_ = element.points().empty() ? 0 : element.points().size() - 1;
}

void PolygonHandler::resetTool() {
  element_.reset();
  editedId_.reset();
  selectedPoint_.reset();
}

void PolygonHandler::deleteCurrentPoint(HandlerHost& host) {
  if (!element_) return;
  const List<PolygonPoint>& points = element_->points();
  if (selectedPoint_ && *selectedPoint_ < points.size() && points.size() >= 2) {
    std::vector<PolygonPoint> rest(points.begin(), points.end());
    rest.erase(rest.begin() + std::ptrdiff_t(*selectedPoint_));
    element_ = element_->withPoints(List<PolygonPoint>(rest));
    // The point before the removed one becomes current: removing index 2 of four selects index 1.
    // Removing index 0 keeps 0, now the former second point.
    selectedPoint_ = *selectedPoint_ == 0 ? 0 : *selectedPoint_ - 1;
    host.refreshForegrounds();
    host.refreshToolbar();
    return;
  }
  // The last point, or none chosen: the whole polygon goes.
  if (editedId_) {
    const auto state = host.state();
    host.addDocumentEvent(ElementsRemoved({.elements = List<QString>({*editedId_}),
                                           .pageName = state ? std::optional(state->pageName()) : std::nullopt}));
    host.refresh(true);
  }
  // Cleared before the host may dispose this handler: dispose calls submitElement, which would
  // otherwise send the discarded polygon.
  resetTool();
  host.refreshForegrounds();
  host.refreshToolbar();
  // Last: ending a borrowed tool disposes this handler.
  host.resetTemporaryHandler(true);
}

void PolygonHandler::changeProperty(HandlerHost& host, const PolygonProperty& property) {
  if (!element_) {
    Handler::changeTool(host, data().withProperty(property));
    return;
  }
  // Only the polygon in progress changes; the tool keeps its property.
  element_ = element_->withProperty(property);
  host.refreshToolbar();
  host.refreshForegrounds();
}

void PolygonHandler::finalizeElement(HandlerHost& host, bool closeShape) {
  if (element_ && !element_->points().empty()) {
    const List<PolygonPoint>& points = element_->points();
    // A last point within 1 document unit of the first counts as closed already. For (0, 0), (10,
    // 0), (10, 10) the gap is about 14.1, so a copy of the first point, handles included, is
    // appended as the fourth.
    if (closeShape && points.size() >= 3 && polygonPointDistance(points.front().toPoint(), points.back().toPoint()) > 1) {
      std::vector<PolygonPoint> closed(points.begin(), points.end());
      closed.push_back(points.front());
      element_ = element_->withPoints(List<PolygonPoint>(closed));
    }
    selectedPoint_.reset();
    dragTarget_ = PolygonDragTarget::newHandle;
    host.refreshForegrounds();
  }
  submitElement(host);
}

void PolygonHandler::submitElement(HandlerHost& host) {
  // An empty polygon is never sent.
  if (!element_ || element_->points().empty()) {
    resetTool();
    return;
  }
  const auto state = host.state();
  const auto pageName = state ? std::optional(state->pageName()) : std::nullopt;
  if (!editedId_) {
    host.addDocumentEvent(ElementsCreated({
        .elements = List<PadElement>({PadElement(*element_)}),
        .pageName = pageName,
        .layer = state ? std::optional(state->currentLayer()) : std::nullopt,
    }));
  } else {
    host.addDocumentEvent(ElementsChanged({
        .elements = Map<List<PadElement>>{{*editedId_, List<PadElement>({PadElement(*element_)})}},
        .pageName = pageName,
    }));
  }
  // Must come after the event, which is built from element_, and before the last call: a disposal
  // there enters submitElement again and must find nothing left, or the polygon would be sent
  // twice.
  resetTool();
  host.refreshForegrounds();
  host.delayedBake();
  host.refreshToolbar();
  // Last: ending a borrowed tool disposes this handler.
  host.resetTemporaryHandler(true);
}

std::shared_ptr<const HandlerToolbar> PolygonHandler::getToolbar(HandlerHost& host) {
  // While a polygon is drawn the bar shows and changes its property; it
  // stays while drawing, since it holds the buttons that finish the polygon.
  auto shown = [this] { return element_ ? data().withProperty(element_->property()) : data(); };
  // shown is evaluated when a callback runs, not when the bar is built, so a new colour or width
  // starts from the property current at that moment. The callbacks refer to this handler and the
  // host, which must both still exist when they run.
  auto bar = makeColorToolbar(
      host, Tool(shown()), false,
      [this, &host, shown](SRGBColor color) { changeProperty(host, polygonToolWithColor(shown(), color).property()); },
      [this, &host, shown](double width) {
        if (auto tool = toolWithStrokeWidth(Tool(shown()), width))
          if (auto polygon = tool->as<PolygonTool>()) changeProperty(host, polygon->property());
      });
  if (!bar) return bar;
  if (element_ && !element_->points().empty()) {
    const AppLocalizations& texts = host.localizations();
    bar->actions = {
        {texts.delete_(), false, [this, &host] { deleteCurrentPoint(host); }},
        {texts.finishShape(), false, [this, &host] { finalizeElement(host, true); }},
        {texts.submit(), false, [this, &host] { finalizeElement(host); }},
    };
  }
  return bar;
}

Renderers PolygonHandler::createForegrounds(HandlerHost& host, const DocumentPage& page,
                                            const std::optional<Area>& area) {
  (void)host, (void)page, (void)area;
  if (!element_) return {};
  // The polygon is shown with or without a selection; the selection renderer follows it only while
  // selectedPoint_ is set, which finalizeElement clears.
  Renderers result{std::make_shared<PolygonRenderer>(*element_)};
  if (selectedPoint_)
    result.push_back(std::make_shared<PolygonSelectionRenderer>(*element_, getSelectionRect(), selectedPoint_));
  return result;
}

}  // namespace quillet
