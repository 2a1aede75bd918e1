#pragma once

#include <application/handlers/handler_mixins.h>
#include <quillet_api/models/element/polygon_element.h>
#include <quillet_api/models/tool/canvas_tools.h>

#include <optional>

namespace quillet {

// What a drag with the polygon tool moves.
enum class PolygonDragTarget { point, handleIn, handleOut, newHandle };

// Builds one polygon point by point, or edits one of the page: taps add or
// pick points, a drag moves the current point or pulls out its Bézier
// handles, a long press makes a point a corner again, opens the polygon
// under it or, away from the polygon, finishes it. The polygon lives in the
// handler as a foreground until it is finished; then it goes to the
// document as one event (a creation, or a change of the edited element,
// whose stored copy stays hidden meanwhile).
class PolygonHandler : public ColoredHandler<ToolHandler<PolygonTool>> {
 public:
  using ColoredHandler::ColoredHandler;

  std::optional<Qt::CursorShape> cursor() const override { return Qt::CrossCursor; }
  QHash<QString, RendererState> rendererStates() const override;

  void onTapUp(const TapUpDetails& details, const EventContext& context) override;
  void onSecondaryTapUp(const TapUpDetails& details, const EventContext& context) override;
  void onPointerDown(const PointerEvent& event, const EventContext& context) override;
  void onPointerUp(const PointerEvent& event, const EventContext& context) override;
  bool onScaleStart(const ScaleStartDetails& details, const EventContext& context) override;
  void onScaleUpdate(const ScaleUpdateDetails& details, const EventContext& context) override;
  void onLongPressEnd(const LongPressDetails& details, const EventContext& context) override;
  std::shared_ptr<const HandlerToolbar> getToolbar(HandlerHost& host) override;
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;
  // Switching tools finishes the polygon.
  void dispose(HandlerHost& host) override { submitElement(host); }

  // Takes a polygon of the page for editing, its last point current.
  void editElement(const PolygonElement& element);
  void addPoint(const EventContext& context, QPointF localPosition);
  // Removes the current point; the last one (or none selected) discards the
  // whole polygon, and an edited one leaves the document.
  void deleteCurrentPoint(HandlerHost& host);
  // Closes the outline first when asked and it has three points or more.
  void finalizeElement(HandlerHost& host, bool closeShape = false);
  void submitElement(HandlerHost& host);
  // A new property: the polygon in progress takes it, else the tool.
  void changeProperty(HandlerHost& host, const PolygonProperty& property);

  // The bounds of the points and their handles; the empty rectangle at the
  // origin without points.
  QRectF getSelectionRect() const;
  const std::optional<PolygonElement>& element() const { return element_; }
  const std::optional<QString>& editedId() const { return editedId_; }
  const std::optional<std::size_t>& selectedPoint() const { return selectedPoint_; }
  PolygonDragTarget dragTarget() const { return dragTarget_; }

 private:
  // Picks the first point within the tolerance as the current one.
  bool editPoint(QPointF documentPosition, const EventContext& context);
  void resetTool();
  // Within twice the stroke width of the polygon's bounds.
  bool inWorkingArea(QPointF documentPosition) const;
  double pickTolerance(const CameraTransform& camera) const;
  QPointF documentPosition(QPointF localPosition, const EventContext& context) const;
  void replaceCurrentPoint(const PolygonPoint& point);

  std::optional<PolygonElement> element_;
  std::optional<QString> editedId_;
  std::optional<std::size_t> selectedPoint_;
  PolygonDragTarget dragTarget_ = PolygonDragTarget::newHandle;
  // Where the pointer went down: a drag picks what lies there, not where the
  // canvas recognised it a little later.
  std::optional<QPointF> pressPosition_;
};

}  // namespace quillet
