#pragma once

#include <application/renderers/renderer.h>
#include <quillet_api/models/tool/canvas_tools.h>

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace quillet {

// The ruler's band in view pixels before its rotation about its centre:
// twice as long as the view is wide, centred on the view at the home
// position, the tool's size thick.
QRectF rulerRect(const RulerTool& tool, QSizeF viewSize, QPointF position);

// The marks' colour: the tool's own, else black or white, whichever stands
// out more against the body.
QColor resolveRulerForegroundColor(const RulerTool& tool, QColor body);

// The ruler drawn in view space over the canvas: its body, outline, centre
// dot and ticks every 50 document units (so the ticks measure the page).
class RulerRenderer : public RendererBase {
 public:
  RulerRenderer(RulerTool tool, QPointF position, double rotationDegrees)
      : tool_(std::move(tool)), position_(position), rotation_(rotationDegrees) {}

  const RulerTool& tool() const { return tool_; }
  QPointF position() const { return position_; }
  // The ruler's own angle in degrees, which build() applies itself; not the
  // element rotation of the base, which the painters would apply again.
  double angle() const { return rotation_; }
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;

 private:
  RulerTool tool_;
  QPointF position_;
  double rotation_;
};

}  // namespace quillet
