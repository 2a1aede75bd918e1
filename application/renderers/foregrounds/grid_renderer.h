#pragma once

#include <application/renderers/renderer.h>
#include <quillet_api/models/tool/canvas_tools.h>

#include <QPointF>

#include <optional>

namespace quillet {

// The grid's origin and spacing in document units at a camera: the offset
// follows the view's top-left corner unless the grid is fixed to the
// document, and the spacing stays the same on the screen unless it scales
// with the document.
struct GridGeometry {
  QPointF origin;
  QPointF spacing;
};
GridGeometry gridGeometry(const GridTool& tool, const CameraTransform& camera);

// Whether a spacing takes part in snapping and drawing: a finite number
// above 0. Anything else turns that axis off.
bool usableGridSpacing(double spacing);

// The lines of one axis that a span shows: the first line at or before the
// span's start and the distance between drawn lines. Lines closer than the
// least gap on the screen are thinned to every n-th one, so a tiny spacing
// draws a coarser grid instead of millions of lines; none for an unusable
// spacing or span.
struct GridLines {
  double first = 0;
  double step = 0;
  int count = 0;
};
std::optional<GridLines> gridLines(double origin, double spacing, double spanStart, double spanEnd, double zoom);

// Drawn gaps narrower than this many view pixels are skipped.
inline constexpr double kGridMinimumGap = 2;

// The grid tool's lines over the whole view, in document coordinates (the
// foreground layer applies the camera, so they turn with it).
class GridRenderer : public RendererBase {
 public:
  explicit GridRenderer(GridTool tool) : tool_(std::move(tool)) {}

  const GridTool& tool() const { return tool_; }
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;

 private:
  GridTool tool_;
};

}  // namespace quillet
