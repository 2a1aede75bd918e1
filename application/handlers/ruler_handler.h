#pragma once

#include <application/handlers/handler_mixins.h>
#include <quillet_api/models/tool/canvas_tools.h>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace quillet {

// The angle normalised to [0, 360); within 5 degrees of a right angle (also
// across 360), that right angle, with 360 read as 0.
double snapRulerRotation(double degrees);

// A straight ruler over the canvas, toggled like the grid. It lives in view
// space: it keeps its place on the screen when the camera moves, and
// pointers that touch it land on its nearer long edge.
class RulerHandler : public ToolHandler<RulerTool>, public PointerManipulationHandler {
 public:
  using ToolHandler::ToolHandler;

  SelectState onSelected(HandlerHost& host) override {
    (void)host;
    return SelectState::toggle;
  }

  // The angle shown, in [0, 360) degrees: snapped to right angles when a
  // gesture turned it last, as typed otherwise.
  double rotation() const;
  // A typed angle, never snapped.
  void setRotation(double degrees);
  // The band twice as wide as the viewport, centred on it at the home
  // position, before its rotation about its centre.
  QRectF getRect(QSizeF viewportSize) const;
  bool isPointerInside(QPointF position, QSizeF viewportSize) const;
  QPointF getPointerPosition(QPointF position, QSizeF viewportSize, const CameraTransform& transform) const override;

  // Starts a drag of the ruler at the pointer's view position.
  void beginTransform(QPointF pointer);
  // Adds a rotation change in degrees (a gesture's, so the angle snaps) and refreshes.
  void transform(const EventContext& context, std::optional<double> rotationChange = std::nullopt);
  // A scale gesture moves the ruler with its focal point and turns it with the gesture.
  void transformWithScaleUpdate(const EventContext& context, const ScaleUpdateDetails& details);
  // A mouse or stylus drag: the secondary button turns the ruler about its
  // centre by the angle the pointer swept, any other moves it.
  void transformWithPointerMove(const EventContext& context, const PointerEvent& event);
  // Ready for the next gesture.
  void endTransform() { gestureRotation_ = 0; }

  // The first toggled ruler, in toggling order, under a view position.
  static RulerHandler* getFirstRuler(const std::vector<Handler*>& toggled, QPointF position, QSizeF viewportSize);
  // The same, but only while the select or a hand-style tool is active:
  // with a drawing tool the press draws along the ruler instead.
  static RulerHandler* getInteractiveRuler(const std::vector<Handler*>& toggled, const Handler* active,
                                           QPointF position, QSizeF viewportSize);

  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override;

  QPointF rulerPosition() const { return rulerPosition_; }

  // An angle slider from 0 to 360 degrees; a finished change sets the
  // rotation and refreshes the view without baking.
  RuntimeProperties getRuntimeProperties(HandlerHost& host) override;

 private:
  QPointF rulerPosition_;
  double rulerRotation_ = 0;
  bool snapRotation_ = false;
  double gestureRotation_ = 0;
  QPointF dragStartRulerPosition_;
  QPointF dragStartPointer_;
  // Where the pointer of a drag was at its previous move.
  QPointF lastPointer_;
};

}  // namespace quillet
