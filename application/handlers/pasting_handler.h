#pragma once

#include <application/handlers/handler.h>
#include <application/handlers/handler_mixins.h>
#include <application/renderers/elements/placeholder_renderer.h>
#include <application/renderers/renderer.h>
#include <application/helpers/offset_helper.h>

#include <QPointF>
#include <QRectF>

#include <cmath>
#include <optional>
#include <vector>

namespace quillet {

// A pasting tool's fixed width, fixed height and fixed width-to-height
// ratio; 0 leaves each free.
struct PastingConstraints {
  double width = 0;
  double height = 0;
  double aspectRatio = 0;
};

// The ratio to apply: the tool's own, or with the constraint switched by
// Shift, a square for a free tool and free for a tool with a ratio.
double pastingAspectRatio(double toolRatio, bool constrain);

// The rectangle of a drag from a to b with the constraints and the ratio
// applied. Its corners keep the drag's directions: topLeft() is the side of
// the first corner (its mirror from the centre), bottomRight() the second
// corner, so a line keeps running from the press to the release point.
// Sorted first into left <= right and top <= bottom when `normalize`. From
// the centre a fixed side keeps its length, half on each side of a.
QRectF pastingRectangle(QPointF a, QPointF b, const PastingConstraints& constraints, double ratio, bool fromCenter,
                        bool normalize);

// The second point moved so that the segment keeps its length and points
// along the nearest multiple of 45 degrees.
QPointF snapLineEndPosition(QPointF first, QPointF second);

// What a pasting handler remembers of the drag. Points lie in the camera's
// unrotated frame: document points turned about the origin by the camera
// rotation taken when the drag started, so a rectangle dragged on a turned
// view is straight on screen.
struct PastingDrag {
  std::optional<QPointF> firstPosition;
  std::optional<QPointF> secondPosition;
  std::optional<QPointF> hoverPosition;
  double cameraRotation = 0;
  bool constrainPressed = false;
  bool fromCenter = false;
  QString collection;
};

// The behaviour the tools share that place new elements by a click or a
// dragged rectangle: the drag's corners, the constraints, Shift and Alt,
// the preview as foregrounds and one creation event when the gesture ends.
// The subclass turns a rectangle into elements.
template <class Base>
class PastingHandler : public Base {
 public:
  using Base::Base;

  // The canvas starts a drag once the pointer has moved a little: the press
  // point, not that later one, is the first corner.
  void onPointerDown(const PointerEvent& event, const EventContext& context) override {
    Base::onPointerDown(event, context);
    pressPosition_ = event.localPosition;
  }
  void onPointerUp(const PointerEvent& event, const EventContext& context) override {
    Base::onPointerUp(event, context);
    pressPosition_.reset();
  }
  bool onScaleStart(const ScaleStartDetails& details, const EventContext& context) override {
    startPreparation(context.host());
    const QPointF start = details.pointerCount == 1 && pressPosition_ ? *pressPosition_ : details.localFocalPoint;
    pressPosition_.reset();
    updateDrag(start, context, true);
    return true;
  }
  void onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) override {
    updateDrag(details.localFocalPoint, context, false);
  }
  void onScaleEnd(const ScaleEndDetails& details, const EventContext& context) override {
    (void)details;
    createWhenPrepared(context.host());
  }
  void onScaleStartAbort(const EventContext& context) override {
    drag_.firstPosition.reset();
    drag_.secondPosition.reset();
    context.refreshForegrounds();
  }
  // A tap places the tool's constrained size at the tap point; without
  // constraints most tools place nothing.
  void onTapUp(const TapUpDetails& details, const EventContext& context) override {
    drag_.firstPosition.reset();
    drag_.secondPosition.reset();
    startPreparation(context.host());
    updateDrag(details.localPosition, context, true);
    createWhenPrepared(context.host());
  }
  void onPointerHover(const PointerEvent& event, const EventContext& context) override {
    if (!showsHoverPreview()) return;
    HandlerHost& host = context.host();
    const CameraTransform camera = host.camera();
    drag_.cameraRotation = camera.rotation;
    drag_.hoverPosition = unrotated(globalPosition(event.localPosition, context), camera.rotation);
    drag_.collection = currentCollection(host);
    startPreparation(host);
    context.refreshForegrounds();
  }

  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override {
    (void)page, (void)area;
    Renderers result;
    auto add = [&](const std::vector<PadElement>& elements) {
      for (const PadElement& element : elements) result.push_back(PlaceholderRenderer::create(element, std::nullopt));
    };
    if (drag_.firstPosition && drag_.secondPosition) add(getTransformed(host));
    if (drag_.firstPosition || !showsHoverPreview() || !drag_.hoverPosition) return result;
    std::vector<PadElement> hovered =
        transformElements(QRectF(*drag_.hoverPosition, *drag_.hoverPosition), drag_.collection, host);
    for (PadElement& element : hovered) element = orientCreatedElement(element, drag_.cameraRotation);
    add(hovered);
    return result;
  }

  // The elements the current drag makes, turned to the camera; none without
  // both corners.
  std::vector<PadElement> getTransformed(HandlerHost& host) const {
    if (!drag_.firstPosition || !drag_.secondPosition) return {};
    const QPointF a = *drag_.firstPosition;
    const QPointF b = adjustSecondCorner(a, *drag_.secondPosition);
    const QRectF rect =
        pastingRectangle(a, b, constraints(), effectiveAspectRatio(), drag_.fromCenter, normalizesRectangle());
    std::vector<PadElement> elements = transformElements(rect, drag_.collection, host);
    for (PadElement& element : elements) element = orientCreatedElement(element, drag_.cameraRotation);
    return elements;
  }

  const PastingDrag& drag() const { return drag_; }

 protected:
  // The elements for a rectangle in the camera's unrotated frame; none when
  // nothing can be placed there.
  virtual std::vector<PadElement> transformElements(const QRectF& rect, const QString& collection,
                                                    HandlerHost& host) const = 0;
  virtual PastingConstraints constraints() const { return {}; }
  // Whether a preview follows the hovering pointer before a drag.
  virtual bool showsHoverPreview() const { return false; }
  // Whether the rectangle is sorted before the constraints apply.
  virtual bool normalizesRectangle() const { return false; }
  // Whether a plain drag grows from its centre (Alt then switches it off).
  virtual bool drawsFromCenter() const { return false; }
  virtual double effectiveAspectRatio() const {
    return pastingAspectRatio(constraints().aspectRatio, drag_.constrainPressed);
  }
  // The second corner as the rectangle uses it.
  virtual QPointF adjustSecondCorner(QPointF first, QPointF second) const {
    (void)first;
    return second;
  }
  // Every accepted update of a drag.
  virtual void onDrawingUpdate(const EventContext& context) { (void)context; }

  // The one-time preparation before the first placement; the handler calls
  // preparationDone when it has finished. Ready at once by default.
  virtual void startPreparation(HandlerHost& host) { (void)host; }
  virtual bool isPrepared() const { return true; }
  void preparationDone(HandlerHost& host) {
    host.refreshForegrounds();
    if (!createPending_) return;
    createPending_ = false;
    createElements(host);
  }

  static QPointF unrotated(QPointF point, double rotation) {
    if (rotation == 0) return point;
    return OffsetHelper::rotate(point, QPointF(), rotation);
  }

 private:
  static QString currentCollection(HandlerHost& host) {
    const auto state = host.state();
    return state ? state->currentCollection() : QString();
  }
  static QPointF globalPosition(QPointF localPosition, const EventContext& context) {
    HandlerHost& host = context.host();
    const CameraTransform camera = host.camera();
    const QPointF snapped = PointerManipulationHandler::calculatePointerPosition(
        host.toggleableHandlers(), localPosition, context.viewportSize(), camera);
    return camera.localToGlobal(snapped);
  }

  void updateDrag(QPointF localPosition, const EventContext& context, bool first) {
    onDrawingUpdate(context);
    HandlerHost& host = context.host();
    const QPointF p = globalPosition(localPosition, context);
    // A broken camera gives no point, and one outside the current area none.
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !host.isInBounds(p)) return;
    if (first) {
      drag_.cameraRotation = host.camera().rotation;
      drag_.firstPosition = unrotated(p, drag_.cameraRotation);
    }
    if (!drag_.firstPosition) return;
    drag_.secondPosition = unrotated(p, drag_.cameraRotation);
    drag_.hoverPosition.reset();
    drag_.constrainPressed = context.isShiftPressed();
    drag_.fromCenter = context.isAltPressed() != drawsFromCenter();
    drag_.collection = currentCollection(host);
    context.refreshForegrounds();
  }

  void createWhenPrepared(HandlerHost& host) {
    if (isPrepared()) {
      createElements(host);
      return;
    }
    createPending_ = true;
  }

  void createElements(HandlerHost& host) {
    const std::vector<PadElement> elements = getTransformed(host);
    if (elements.empty()) return;
    const auto state = host.state();
    host.addDocumentEvent(ElementsCreated({
        .elements = List<PadElement>(elements),
        .pageName = state ? std::optional(state->pageName()) : std::nullopt,
        .layer = state ? std::optional(state->currentLayer()) : std::nullopt,
    }));
    drag_.firstPosition.reset();
    drag_.secondPosition.reset();
    host.refresh(true);
  }

  PastingDrag drag_;
  std::optional<QPointF> pressPosition_;
  // A gesture ended before the preparation finished.
  bool createPending_ = false;
};

}  // namespace quillet
