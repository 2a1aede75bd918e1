#pragma once

// The frame of one area while the area tool is active: its colour (or the
// theme's primary), 5 view units wide, with the name above the frame.

#include <application/renderers/renderer.h>
#include <quillet_api/models/page/area.h>

namespace quillet {

class AreaForegroundRenderer : public Renderer<Area> {
 public:
  explicit AreaForegroundRenderer(Area area) : Renderer(std::move(area)) {}

  std::optional<QRectF> rect() const override;
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
};

}  // namespace quillet
